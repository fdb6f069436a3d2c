/*
 * Turns the text of single sentence fields into characters, numbers, times, dates and signed
 * angles, each with a validity byte. The readers first check that the field is present, then cut
 * it into pieces and hand these to NMEAAtoi or NMEAAtof, which yield 0 for text without a number.
 * For a plain character or number the validity byte therefore says only that the field was not
 * empty; times, dates and angles are also checked for range. A value that fails its range check
 * stays in the output, so callers must look at the validity byte. No state is kept between calls.
 */
#include "kvlib/nmea/nmea_fields.h"

#include <charconv>
#include <cmath>

namespace kvlib {

namespace {

constexpr bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// substr throws when the start lies past the end, which would terminate the program in these
// noexcept functions. Here a short field yields an empty piece, which reads as 0.
std::string_view Sub(std::string_view s, size_t start, size_t n = std::string_view::npos) noexcept {
  return start >= s.size() ? std::string_view{} : s.substr(start, n);
}

// An unsigned compare of a signed integer, as the records hold them.
uint32_t AsUnsigned(int32_t v) noexcept { return static_cast<uint32_t>(v); }

// A real into an unsigned member: truncated when it fits, else 0 (and the
// caller marks the value invalid).
uint32_t TruncToUnsigned(double v, bool& fits) noexcept {
  // Converting a real outside the target's range is undefined, so the range is tested first. A NaN
  // fails both comparisons and gives 0.
  fits = v >= 0 && v < 4294967296.0;
  return fits ? static_cast<uint32_t>(v) : 0;
}

bool Present(const NMEAFieldList& f, int i) noexcept {
  return i >= 0 && i < f.Count() && !f.Field(i).empty();
}

bool Exists(const NMEAFieldList& f, int i) noexcept { return i >= 0 && i < f.Count(); }

// Degrees of `degreeDigits` characters then minutes; hemisphere letters.
void Angle(const NMEAFieldList& f, int i, size_t degreeDigits, double limit, char positive,
           char negative, double& value, uint8_t& valid) noexcept {
  value = 0;
  valid = 0;
  if (!Exists(f, i + 1) || !Present(f, i)) return;
  std::string_view text = f.Field(i);
  // With two degree digits "4807.038" splits into 48 and 7.038, giving 48.1173.
  double degrees = NMEAAtof(Sub(text, 0, degreeDigits));
  double minutes = NMEAAtof(Sub(text, degreeDigits));
  value = degrees + minutes / 60;
  std::string_view hemisphere = f.Field(i + 1);
  char h = hemisphere.empty() ? '\0' : hemisphere[0];
  if (h == negative) value = -value;
  // The limit is tested on the sum as well: 90 degrees 30 minutes passes the test on degrees but
  // not the one on 90.5.
  valid = degrees >= 0 && degrees <= limit && minutes >= 0 && minutes < 60 &&
          std::fabs(value) <= limit && (h == positive || h == negative);
}

constexpr uint32_t DaysInMonth(uint32_t month, uint32_t year) noexcept {
  constexpr uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must be 1 to 12, or the index leaves the table; the caller tests this first.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool NMEAIsFieldChar(unsigned char c) noexcept {
  if (c < 32 || c > 126) return false;
  switch (c) {
    case '!': case '$': case '*': case ',': case '\\': case '^': case '~':
      return false;
    default:
      return true;
  }
}

bool NMEAIsSentenceChar(unsigned char c) noexcept { return c == ',' || NMEAIsFieldChar(c); }

int32_t NMEAAtoi(std::string_view text) noexcept {
  size_t p = 0;
  while (p < text.size() && IsBlank(text[p])) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  int64_t v = 0;
  for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
    v = v * 10 + (text[p] - '0');
    // Clamping after each digit keeps the product within 64 bits however long the text is. The
    // clamp is one above INT32_MAX so that -2147483648 still comes out exactly.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

double NMEAAtof(std::string_view text) noexcept {
  size_t p = 0;
  while (p < text.size() && IsBlank(text[p])) ++p;
  bool negative = false;
  if (p < text.size() && text[p] == '+') {
    ++p;
  } else if (p < text.size() && text[p] == '-') {
    negative = true;
    ++p;
  }
  // from_chars takes no sign of its own here, so "+-1" stays 0 as in atof.
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) return 0;
  double v = 0;
  auto [end, error] = std::from_chars(text.data() + p, text.data() + text.size(), v);
  if (error == std::errc::result_out_of_range) {
    v = HUGE_VAL;
  } else if (error != std::errc()) {
    v = 0;
  }
  (void)end;
  return negative ? -v : v;
}

void NMEAFieldChar(const NMEAFieldList& f, int i, char& value, uint8_t& valid) noexcept {
  value = 0;
  valid = Present(f, i);
  if (valid) value = f.Field(i)[0];
}

void NMEAFieldInt(const NMEAFieldList& f, int i, uint32_t& value, uint8_t& valid) noexcept {
  value = 0;
  valid = Present(f, i);
  // A negative number wraps: "-1" is stored as 4294967295.
  if (valid) value = AsUnsigned(NMEAAtoi(f.Field(i)));
}

void NMEAFieldDouble(const NMEAFieldList& f, int i, double& value, uint8_t& valid) noexcept {
  value = 0;
  valid = Present(f, i);
  if (valid) value = NMEAAtof(f.Field(i));
}

void NMEAFieldTime(const NMEAFieldList& f, int i, uint32_t& hour, uint32_t& minute,
                   uint32_t& second, uint32_t& millisecond, uint8_t& valid) noexcept {
  hour = minute = second = millisecond = 0;
  valid = 0;
  if (!Present(f, i)) return;
  std::string_view text = f.Field(i);
  // "123519.25" gives 12, 35, 19 and, from ".25" times 1000, 250 milliseconds. Without a fraction
  // the last piece is empty and gives 0.
  hour = AsUnsigned(NMEAAtoi(Sub(text, 0, 2)));
  minute = AsUnsigned(NMEAAtoi(Sub(text, 2, 2)));
  second = AsUnsigned(NMEAAtoi(Sub(text, 4, 2)));
  bool fits = false;
  millisecond = TruncToUnsigned(NMEAAtof(Sub(text, 6)) * 1000, fits);
  // Upper bounds are enough, because a negative piece has become a huge unsigned number.
  valid = fits && hour <= 23 && minute <= 59 && second <= 59 && millisecond <= 999;
}

void NMEAFieldDate(const NMEAFieldList& f, int i, uint32_t& year, uint32_t& month,
                   uint32_t& day, uint8_t& valid) noexcept {
  year = month = day = 0;
  valid = 0;
  if (!Present(f, i)) return;
  std::string_view text = f.Field(i);
  day = AsUnsigned(NMEAAtoi(Sub(text, 0, 2)));
  month = AsUnsigned(NMEAAtoi(Sub(text, 2, 2)));
  // The year is the last two characters and stays without its century: "230394" gives 23, 3 and
  // 94.
  year = AsUnsigned(NMEAAtoi(text.size() >= 2 ? text.substr(text.size() - 2) : text));
  // The order matters: the year bound keeps 2000 + year from wrapping, and the month is checked
  // before it indexes the table of days.
  valid = year <= 63535 && month >= 1 && month <= 12 && day >= 1 &&
          day <= DaysInMonth(month, 2000 + year);
}

void NMEAFieldLatitude(const NMEAFieldList& f, int i, double& value, uint8_t& valid) noexcept {
  Angle(f, i, 2, 90, 'N', 'S', value, valid);
}

void NMEAFieldLongitude(const NMEAFieldList& f, int i, double& value, uint8_t& valid) noexcept {
  // Longitudes have three degree digits: "01131.000" is 11 + 31 / 60 = 11.5167.
  Angle(f, i, 3, 180, 'E', 'W', value, valid);
}

void NMEAFieldSignedEW(const NMEAFieldList& f, int i, double& value, uint8_t& valid) noexcept {
  value = 0;
  valid = 0;
  if (!Exists(f, i + 1) || !Present(f, i)) return;
  value = NMEAAtof(f.Field(i));
  std::string_view d = f.Field(i + 1);
  char h = d.empty() ? '\0' : d[0];
  // Tested before the sign is applied, since a westerly value would otherwise fail the lower
  // bound.
  valid = value >= 0 && value <= 180 && (h == 'E' || h == 'W');
  if (h == 'W') value = -value;
}

}  // namespace kvlib
