/*
 * Converts between date-time serials and calendar fields, reads the local clock, fills format
 * settings and prints numbers with fixed decimals. Encoding sums the days of the elapsed years and
 * months and adds the time as a fraction of a day; the raising forms wrap the Try forms. Decoding
 * goes through TimeStampOf, which splits a serial into a day count and rounded milliseconds, so
 * date and time agree next to midnight. The two settings records are the only state kept between
 * calls.
 */
#include "kvlib/core/dates.h"

#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "kvlib/core/errors.h"
#include "kvlib/core/geometry.h"

namespace kvlib {

namespace {

// Days between 1 January of year 1 (day 1) and serial 0.
constexpr int kDateDelta = 693594;
constexpr int kMsPerDay = 86400000;
// Day count (from 1 January of year 1, day 1) of 31 December 9999.
constexpr int kLastDay = 3652059;

// The first index is the result of IsLeapYear used as a number: 0 for a common year, 1 for a leap
// year.
constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// A serial split into whole numbers. Time stays below kMsPerDay, but Date can still lie outside
// the calendar, so DecodeDateFully checks its range.
struct STimeStamp {
  int Time;  // ms of the day
  int Date;  // days from 1 January of year 1, counted from 1
};

// A serial outside the calendar (or not finite) gives date 0.
STimeStamp TimeStampOf(TDateTime serial) noexcept {
  // This bound keeps the conversion to int below in range. It is wider than the calendar: 3000000
  // passes here and is turned away in DecodeDateFully.
  if (!std::isfinite(serial) || std::fabs(serial) > kLastDay) return {0, 0};
  double whole;
  // The fraction is taken from the magnitude, so -1.5 gives 0.5, which is noon, while trunc below
  // gives day -1, 29 December 1899.
  const double fraction = std::modf(std::fabs(serial), &whole);
  int time = static_cast<int>(std::floor(fraction * kMsPerDay + 0.5));
  int date = static_cast<int>(std::trunc(serial)) + kDateDelta;
  // Within half a millisecond of the next midnight: that midnight, away
  // from the epoch as the serial runs, not 24:00 of this day.
  if (time == kMsPerDay) {
    time = 0;
    date += serial < 0 ? -1 : 1;
  }
  return {time, date};
}

}  // namespace

bool IsLeapYear(int year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool TryEncodeDate(int year, int month, int day, TDateTime& out) noexcept {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  const int* days = kMonthDays[IsLeapYear(year)];
  if (day < 1 || day > days[month - 1]) return false;
  // Turns the day of the month into the day of the year, counted from 1.
  for (int m = 0; m < month - 1; ++m) day += days[m];
  const int y = year - 1;
  // Each elapsed year gives 365 days plus its leap days. For 1 January 2000, y is 1999: 729635 +
  // 499 - 19 + 4 + 1 = 730120, less 693594 is 36526.
  out = y * 365 + y / 4 - y / 100 + y / 400 + day - kDateDelta;
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out) noexcept {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || ms < 0 || ms >= 1000)
    return false;
  // The factors are doubles because an integer division would give 0 for each valid time; 18:00 is
  // 64800000 / 86400000 = 0.75.
  out = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / kMsPerDay;
  return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms,
                       TDateTime& out) noexcept {
  // Both halves go into locals first, so out keeps its value when either is refused.
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, ms, time)) return false;
  out = date + time;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime out;
  if (!TryEncodeDate(year, month, day, out)) throw EDateTimeError("EncodeDate: Error encoding date.");
  return out;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  TDateTime out;
  if (!TryEncodeTime(hour, minute, second, ms, out)) throw EDateTimeError("EncodeTime: Error encoding time.");
  return out;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  TDateTime out;
  if (!TryEncodeDateTime(year, month, day, hour, minute, second, ms, out))
    throw EDateTimeError("EncodeDateTime: Error encoding date and time.");
  return out;
}

bool DecodeDateFully(TDateTime serial, int& year, int& month, int& day, int& dayOfWeek) noexcept {
  int d = TimeStampOf(serial).Date;
  if (d <= 0 || d > kLastDay) {
    year = month = day = dayOfWeek = 0;
    return false;
  }
  // Day 1 of the count is a Monday and gives 2. Serial 36526 is day 730120, whose remainder by 7
  // is 6, so 7, Saturday.
  dayOfWeek = d % 7 + 1;
  // Counted from 0, the divisions below give completed periods. The loop takes off whole 400-year
  // cycles of 146097 days.
  --d;
  int y = 1;
  while (d >= 146097) {
    d -= 146097;
    y += 400;
  }
  uint16_t i, rest;
  DivMod(static_cast<uint32_t>(d), 36524, i, rest);
  // The fourth century of a cycle is a day longer, so its last day divides out as a fifth century.
  // 31 December 2000 leaves 146096 = 4 * 36524 and is put back as century 3, day 36524.
  if (i == 4) {
    i = 3;
    rest += 36524;
  }
  y += 100 * i;
  DivMod(rest, 1461, i, rest);
  y += 4 * i;
  DivMod(rest, 365, i, rest);
  // The same correction for the 366th day of a leap year: 1460 / 365 gives 4, which becomes year 3
  // of the group, day 365.
  if (i == 4) {
    i = 3;
    rest += 365;
  }
  y += i;
  const bool leap = IsLeapYear(y);
  const int* days = kMonthDays[leap];
  // Takes off month lengths until the rest falls inside a month. In a leap year 59 - 31 = 28,
  // which is below 29, so the date is 29 February.
  int m = 0;
  while (rest >= days[m]) rest = static_cast<uint16_t>(rest - days[m++]);
  year = y;
  month = m + 1;
  day = rest + 1;
  return leap;
}

void DecodeDate(TDateTime serial, int& year, int& month, int& day) noexcept {
  int dayOfWeek;
  DecodeDateFully(serial, year, month, day, dayOfWeek);
}

void DecodeTime(TDateTime serial, int& hour, int& minute, int& second, int& ms) noexcept {
  const int time = TimeStampOf(serial).Time;
  const int minutes = time / 60000, rest = time % 60000;
  hour = minutes / 60;
  minute = minutes % 60;
  second = rest / 1000;
  ms = rest % 1000;
}

void DecodeDateTime(TDateTime serial, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& ms) noexcept {
  DecodeDate(serial, year, month, day);
  DecodeTime(serial, hour, minute, second, ms);
}

int DayOfWeek(TDateTime serial) noexcept { return TimeStampOf(serial).Date % 7 + 1; }

void DateTimeToSystemTime(TDateTime serial, SYSTEMTIME& out) noexcept {
  int year, month, day, dayOfWeek, hour, minute, second, ms;
  DecodeDateFully(serial, year, month, day, dayOfWeek);
  DecodeTime(serial, hour, minute, second, ms);
  out.wYear = static_cast<uint16_t>(year);
  out.wMonth = static_cast<uint16_t>(month);
  // A refused serial has day of week 0; without the test, 0 - 1 would be stored as 65535.
  out.wDayOfWeek = static_cast<uint16_t>(dayOfWeek ? dayOfWeek - 1 : 0);
  out.wDay = static_cast<uint16_t>(day);
  out.wHour = static_cast<uint16_t>(hour);
  out.wMinute = static_cast<uint16_t>(minute);
  out.wSecond = static_cast<uint16_t>(second);
  out.wMilliseconds = static_cast<uint16_t>(ms);
}

TDateTime SystemTimeToDateTime(const SYSTEMTIME& t) {
  const TDateTime date = EncodeDate(t.wYear, t.wMonth, t.wDay);
  const TDateTime time = EncodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  // Before serial 0 the time moves the serial away from zero: 29 December 1899, 12:00 is -1 - 0.5
  // = -1.5. The record's day of week is not read.
  return date >= 0 ? date + time : date - time;
}

namespace {

// One clock reading serves both parts, so Now cannot join the date of one day to the time of the
// next.
TDateTime LocalClock(bool withDate, bool withTime) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  TDateTime result = 0;
  if (withDate) result += EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // A leap second shows as second 59.
  if (withTime)
    result += EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(now.tv_nsec / 1000000));
  return result;
}

}  // namespace

TDateTime Date() { return LocalClock(true, false); }
TDateTime Time() { return LocalClock(false, true); }
TDateTime Now() { return LocalClock(true, true); }

CFormatSettings& DefaultFormatSettings() {
  static CFormatSettings settings;
  return settings;
}

CFormatSettings& LocaleFormatSettings() {
  static CFormatSettings settings;
  return settings;
}

void GetLocaleFormatSettings(uint32_t, CFormatSettings& s) {
  static const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
  static const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // The name arrays are used from index 1; element 0 is left as it was.
  for (int i = 1; i <= 12; ++i) {
    s.ShortMonthNames[i] = kShortMonths[i - 1];
    s.LongMonthNames[i] = kLongMonths[i - 1];
  }
  for (int i = 1; i <= 7; ++i) {
    s.ShortDayNames[i] = kShortDays[i - 1];
    s.LongDayNames[i] = kLongDays[i - 1];
  }
  s.CurrencyString = "$";
  s.CurrencyFormat = 0;
  s.NegCurrFormat = 0;
  s.ThousandSeparator = ',';
  s.DecimalSeparator = '.';
  s.CurrencyDecimals = 2;
  s.DateSeparator = '/';
  s.ShortDateFormat = "m/d/yy";
  s.LongDateFormat = "mmmm d, yyyy";
  s.TimeSeparator = ':';
  s.TimeAMString = "AM";
  s.TimePMString = "PM";
  s.ListSeparator = ',';
  // 12-hour clock without a leading zero, the marker as a suffix.
  s.ShortTimeFormat = "h:mm AMPM";
  s.LongTimeFormat = "h:mm:ss AMPM";
  s.TwoDigitYearCenturyWindow = 50;
}

CStr FloatToStrFixed(double value, int decimals, const CFormatSettings& settings) {
  if (std::isnan(value)) return CStr("NAN");
  if (std::isinf(value)) return CStr(value < 0 ? "-INF" : "INF");
  decimals = std::clamp(decimals, 0, 30);
  const char separator = settings.DecimalSeparator ? settings.DecimalSeparator : '.';

  // The value's 18 significant digits and the position p of the decimal
  // point after the first of them.
  char buffer[64];
  // Precision 17 in scientific form gives one digit, a point and 17 more digits. 12.5 has exponent
  // 1, so p becomes 2.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 17);
  const std::string text(buffer, result.ptr);
  std::string digits = text.substr(0, 1) + text.substr(2, 17);
  int p = std::stoi(text.substr(text.find('e') + 1)) + 1;

  // Keep p + decimals digits, rounding half away from zero on the next one.
  const int keep = p + decimals;
  if (keep < 0) {
    digits.clear();
  } else if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      // Carries through trailing nines. 999.95 with one decimal keeps "9999", which turns to
      // "0000"; the inserted 1 and the raised p make it 1000.0.
      int i = keep - 1;
      for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i) digits[static_cast<size_t>(i)] = '0';
      if (i >= 0)
        ++digits[static_cast<size_t>(i)];
      else {
        digits.insert(digits.begin(), '1');
        ++p;
      }
    }
  } else {
    digits.append(static_cast<size_t>(keep) - digits.size(), '0');
  }

  std::string out;
  // Tested before the sign is written, so -0.001 with two decimals gives "0.00". An empty digit
  // string lands here too.
  if (digits.find_first_not_of('0') == std::string::npos) {
    out = "0";
    if (decimals) out += separator + std::string(static_cast<size_t>(decimals), '0');
    return CStr(out);
  }
  if (value < 0) out = "-";
  if (p > 0) {
    out += digits.substr(0, static_cast<size_t>(p));
    if (decimals) out += separator + digits.substr(static_cast<size_t>(p));
  } else {
    // Here decimals is at least 1, since without decimals a value that rounds up has had p raised
    // to 1. For 0.05, p is -1, so one zero goes before the digit 5.
    out += "0";
    out += separator;
    out += std::string(static_cast<size_t>(-p), '0') + digits;
  }
  return CStr(out);
}

}  // namespace kvlib
