/*
 * Builds the number and date format records and applies their separators when numbers are turned
 * into text and back. The invariant record comes from constants; a locale record starts as a copy
 * of it and is then overwritten with what the system's locale data supplies. Both shared records
 * are built at their first use and handed out as const references. The number functions leave the
 * real work to the overloads without a record, which use '.' as decimal separator, and only
 * exchange characters around them.
 */
#include "foundation/format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include "platform/core/text.h"

namespace {

TFormatSettings MakeInvariant() {
  TFormatSettings fs;
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 12;
  fs.ThousandSeparator = ',';
  fs.DecimalSeparator = '.';
  fs.CurrencyDecimals = 2;
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
  fs.ListSeparator = ',';
  fs.CurrencyString = "$";
  fs.ShortDateFormat = "m/d/yyyy";
  fs.LongDateFormat = "mmmm d yyyy";
  fs.TimeAMString = "am";
  fs.TimePMString = "pm";
  fs.ShortTimeFormat = "hh:nn:ss";
  fs.LongTimeFormat = "hh:nn:ss";
  // Index 0 is January here and Sunday below, the same order in which FillFromLocale reads the
  // system's names.
  fs.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  fs.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                       "July",    "August",   "September", "October", "November", "December"};
  fs.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  fs.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  fs.TwoDigitYearCenturyWindow = 50;
  return fs;
}

// A locale's separator is UTF-8 and may be a multi-byte character (the
// narrow no-break space of some locales); one Windows-1252 byte stands in.
char SeparatorChar(const char* utf8, char fallback) {
  if (!utf8 || !*utf8) return fallback;
  std::string cp = Utf8ToCp1252(utf8);
  // A character without a single-byte form becomes a blank, so the separator always fits the
  // record's char field.
  if (cp.size() != 1 || cp[0] == '?') return ' ';
  return cp[0];
}

// Turns a strftime picture into the runtime's date/time picture letters.
std::string RuntimePicture(const char* picture, std::string_view fallback) {
  if (!picture || !*picture) return std::string(fallback);
  std::string out;
  for (const char* p = picture; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // Flags and the E and O modifiers are passed over, so "%-d" reads as "%d". As an example of
    // the whole, "%d.%m.%Y" becomes "dd.mm.yyyy".
    ++p;
    while (*p == '-' || *p == '_' || *p == '0' || *p == 'E' || *p == 'O') ++p;
    switch (*p) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "mm"; break;
      case 'b': case 'h': out += "mmm"; break;
      case 'B': out += "mmmm"; break;
      case 'y': out += "yy"; break;
      case 'Y': out += "yyyy"; break;
      case 'H': case 'I': out += "hh"; break;
      // Minutes are "nn" because "mm" already stands for the month.
      case 'M': out += "nn"; break;
      case 'S': out += "ss"; break;
      case 'p': out += "ampm"; break;
      case 'a': out += "ddd"; break;
      case 'A': out += "dddd"; break;
      case 'D': out += "mm/dd/yy"; break;
      case 'T': out += "hh:nn:ss"; break;
      case 'R': out += "hh:nn"; break;
      // A picture that ends in '%' has to return here, because the loop's own step would move past
      // the terminating zero.
      case '\0': return out.empty() ? std::string(fallback) : out;
      // Other conversions are dropped without a trace.
      default: break;
    }
  }
  // A picture made up only of dropped conversions, such as "%r", leaves nothing and yields the
  // fallback.
  return out.empty() ? std::string(fallback) : out;
}

char FirstSeparator(const std::string& picture, char fallback) {
  // The first character that is neither an ASCII letter nor a blank counts: '.' for "dd.mm.yyyy".
  for (char c : picture)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != ' ') return c;
  return fallback;
}

// Returns a copy, since the text from nl_langinfo_l may not outlive the locale object.
std::string LocaleText(nl_item item, locale_t loc) { return Utf8ToCp1252(nl_langinfo_l(item, loc)); }

// Expects fs to hold the invariant record already: LongDateFormat, CurrencyFormat, NegCurrFormat
// and CurrencyDecimals are not set here. The decimal separator comes first because the thousands
// and list separators are chosen from it.
void FillFromLocale(locale_t loc, TFormatSettings& fs) {
  fs.DecimalSeparator = SeparatorChar(nl_langinfo_l(RADIXCHAR, loc), '.');
  fs.ThousandSeparator = SeparatorChar(nl_langinfo_l(THOUSEP, loc), fs.DecimalSeparator == ',' ? '.' : ',');
  // Equal marks would make a number ambiguous, for instance when both were reduced to a blank.
  if (fs.ThousandSeparator == fs.DecimalSeparator) fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
  fs.ListSeparator = fs.DecimalSeparator == ',' ? ';' : ',';
  fs.ShortDateFormat = RuntimePicture(nl_langinfo_l(D_FMT, loc), "m/d/yyyy");
  fs.DateSeparator = FirstSeparator(fs.ShortDateFormat, '/');
  fs.LongTimeFormat = RuntimePicture(nl_langinfo_l(T_FMT, loc), "hh:nn:ss");
  fs.ShortTimeFormat = fs.LongTimeFormat;
  fs.TimeSeparator = FirstSeparator(fs.LongTimeFormat, ':');
  fs.TimeAMString = LocaleText(AM_STR, loc);
  fs.TimePMString = LocaleText(PM_STR, loc);
  std::string currency = LocaleText(CRNCYSTR, loc);
  // The first byte says where the symbol goes ('-' before, '+' after).
  if (!currency.empty() && (currency[0] == '-' || currency[0] == '+' || currency[0] == '.')) currency.erase(0, 1);
  // A locale without a currency symbol keeps the invariant "$".
  if (!currency.empty()) fs.CurrencyString = currency;
  for (int i = 0; i < 12; ++i) {
    // Counting up from ABMON_1 relies on the month constants being consecutive; the day names
    // below do the same.
    fs.ShortMonthNames[static_cast<size_t>(i)] = LocaleText(static_cast<nl_item>(ABMON_1 + i), loc);
    fs.LongMonthNames[static_cast<size_t>(i)] = LocaleText(static_cast<nl_item>(MON_1 + i), loc);
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[static_cast<size_t>(i)] = LocaleText(static_cast<nl_item>(ABDAY_1 + i), loc);
    fs.LongDayNames[static_cast<size_t>(i)] = LocaleText(static_cast<nl_item>(DAY_1 + i), loc);
  }
  fs.TwoDigitYearCenturyWindow = 50;
}

}  // namespace

const TFormatSettings& InvariantFormatSettings() {
  static const TFormatSettings settings = MakeInvariant();
  return settings;
}

bool GetLocaleFormatSettings(const std::string& localeName, TFormatSettings& settings) {
  // Filled in before the locale is looked up, so a failure leaves a complete invariant record and
  // success has defaults for the fields no locale sets.
  settings = InvariantFormatSettings();
  // Creates a separate locale object; the process's global locale stays as it is.
  locale_t loc = newlocale(LC_ALL_MASK, localeName.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return false;
  FillFromLocale(loc, settings);
  freelocale(loc);
  return true;
}

const TFormatSettings& LocaleFormatSettings() {
  static const TFormatSettings settings = [] {
    TFormatSettings fs;
    // The empty name selects the locale from the environment. The result can be ignored, since on
    // failure fs holds the invariant record.
    GetLocaleFormatSettings("", fs);
    return fs;
  }();
  return settings;
}

std::string FloatToStrF(Extended value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  std::string s = FloatToStrF(value, format, precision, digits);
  if (fs.DecimalSeparator == '.' && fs.ThousandSeparator == ',') return s;
  // Both marks are exchanged in a single pass, so "1,234.50" becomes "1.234,50"; two replacements
  // one after the other would mix them up.
  for (char& c : s) {
    if (c == '.')
      c = fs.DecimalSeparator;
    else if (c == ',')
      c = fs.ThousandSeparator;
  }
  return s;
}

std::string FloatToStr(Extended value, int precision, const TFormatSettings& fs) {
  return FloatToStrF(value, ffGeneral, precision, 0, fs);
}

bool TryStrToFloat(std::string_view s, Extended& value, const TFormatSettings& fs) {
  if (fs.DecimalSeparator == '.') return TryStrToFloat(s, value);
  std::string text(s);
  for (char& c : text) {
    // With ',' as decimal separator "1,5" is parsed as "1.5", while "1.234,5" is refused here
    // before value is touched.
    if (c == '.') return false;
    if (c == fs.DecimalSeparator) c = '.';
  }
  return TryStrToFloat(text, value);
}
