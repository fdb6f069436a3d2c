/*
 * Converts between a day count held in a double and its date text, and reads the local clock into
 * the same count. Writing rounds to whole seconds, splits off the days and turns them into year,
 * month and day; reading parses the fields, checks them and goes the other way. The calendar steps
 * count days from 1970, so the offset UnixEpochDay is added or subtracted at each crossing.
 * Nothing is kept between calls.
 */
#include "server/session_date_text.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/core/exceptions.h"

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, so that a leap day is the last day
  // of its year.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1, keeping yoe within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of a year that starts on 1 March: 1 March gives 0, 1 January gives (153 * 10 + 2) / 5 =
  // 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same 400-year eras of 146097 days and years starting
// in March.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

constexpr long long UnixEpochDay = 25569;  // 1970-01-01 as a day count

bool IsLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table unchecked.
unsigned DaysInMonth(long long y, unsigned m) {
  static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Reads 1 to maxDigits decimal digits.
bool ReadNumber(const std::string& s, size_t& pos, int maxDigits, long long& value) {
  size_t start = pos;
  value = 0;
  // A digit beyond maxDigits stays unread, so in "123/1/2020" the caller meets 3 where it wants a
  // slash and fails.
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && static_cast<int>(pos - start) < maxDigits)
    value = value * 10 + (s[pos++] - '0');
  return pos > start;
}

}  // namespace

std::string SessionDateTimeToStr(double dateTime) {
  // NaN and infinities have no whole-second value and are written as day 0, 12/30/1899.
  if (!std::isfinite(dateTime)) dateTime = 0;
  // Rounding before the split lets a time carry into the next day: 1.999999 becomes 172800 s,
  // written as 1/1/1900 without a time.
  long long seconds = std::llround(dateTime * 86400.0);
  // Rounds down, so secOfDay stays within 0 to 86399: -1 s is day -1 with 86399 s left.
  long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  long long secOfDay = seconds - days * 86400;
  long long y;
  unsigned m, d;
  CivilFromDays(days - UnixEpochDay, y, m, d);
  char buf[64];
  if (secOfDay == 0)
    std::snprintf(buf, sizeof buf, "%u/%u/%04lld", m, d, y);
  else
    std::snprintf(buf, sizeof buf, "%u/%u/%04lld %02lld:%02lld:%02lld", m, d, y, secOfDay / 3600, secOfDay / 60 % 60,
                  secOfDay % 60);
  return buf;
}

double SessionStrToDateTime(const std::string& text) {
  // Always throws; the double return type only lets callers write "return fail()".
  auto fail = [&]() -> double { throw EConvertError("'" + text + "' is not a valid date and time"); };
  size_t pos = 0;
  long long mo, da, yr, hh = 0, nn = 0, ss = 0;
  if (!ReadNumber(text, pos, 2, mo) || pos >= text.size() || text[pos++] != '/') return fail();
  if (!ReadNumber(text, pos, 2, da) || pos >= text.size() || text[pos++] != '/') return fail();
  // The year is taken as written, with no century added: "1/2/24" lies in year 24.
  if (!ReadNumber(text, pos, 4, yr)) return fail();
  if (pos < text.size()) {
    if (text[pos++] != ' ') return fail();
    if (!ReadNumber(text, pos, 2, hh) || pos >= text.size() || text[pos++] != ':') return fail();
    if (!ReadNumber(text, pos, 2, nn)) return fail();
    if (pos < text.size()) {
      if (text[pos++] != ':' || !ReadNumber(text, pos, 2, ss)) return fail();
    }
    if (pos != text.size()) return fail();
  }
  // The month is checked before DaysInMonth uses it as an index.
  if (yr < 1 || mo < 1 || mo > 12 || da < 1 || da > DaysInMonth(yr, static_cast<unsigned>(mo)) || hh > 23 ||
      nn > 59 || ss > 59)
    return fail();
  const long long days = DaysFromCivil(yr, static_cast<unsigned>(mo), static_cast<unsigned>(da)) + UnixEpochDay;
  // The time always counts forward from midnight, also before day 0, matching the rounding down in
  // SessionDateTimeToStr.
  const double frac = static_cast<double>(hh * 3600 + nn * 60 + ss) / 86400.0;
  return static_cast<double>(days) + frac;
}

double SessionLocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  const long long days = DaysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                                       static_cast<unsigned>(local.tm_mday)) +
                         UnixEpochDay;
  return days + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}
