/*
 * Turns floating-point numbers and integers into text and back, and rounds Extended values to
 * int64. Number to text runs in two stages: FloatToDecimal rounds the binary value into a
 * TDecimal, and the text builders then only place its digits. FormatFloat takes the same route,
 * with a picture split into sections and parsed into items that steer the placing. Text to number
 * rests on two templates, ParseFloat and ParseInteger; the public functions around them add only
 * what happens on failure. No state is kept between calls, and the C locale plays no part.
 */
#include "platform/core/numbers.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>
#include <system_error>
#include <vector>

namespace {

// A finite value rounded to a number of decimal digits: value = 0.Digits *
// 10^Exponent. Digits has no leading or trailing zeros; empty means zero.
struct TDecimal {
  bool Negative = false;
  // Places the point relative to the first digit: 123.4 is Digits "1234" with Exponent 3, and 0.05
  // is "5" with Exponent -1. FloatToDecimal leaves it at 0 for a zero.
  int Exponent = 0;
  std::string Digits;
};

// The runtime keeps at most 18 significant digits of an Extended.
constexpr int kMaxPrecision = 18;
// No decimal limit: round to the precision alone.
constexpr int kNoDecimals = 9999;

int ClampPrecision(int precision) { return std::clamp(precision, 1, kMaxPrecision); }

// Reads the text that std::to_chars wrote in scientific or fixed notation
// into digits and an exponent.
TDecimal ParseCharsOutput(const char* first, const char* last) {
  TDecimal d;
  std::string digits;
  int pointAt = -1;
  int exp10 = 0;
  for (const char* p = first; p < last; ++p) {
    if (*p == '.') {
      pointAt = static_cast<int>(digits.size());
    } else if (*p == 'e' || *p == 'E') {
      // from_chars refuses a leading '+', which to_chars writes for exponents of zero and above,
      // so the plus is stepped over; a '-' is left for it to read.
      std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, last, exp10);
      break;
    } else {
      digits.push_back(*p);
    }
  }
  if (pointAt < 0) pointAt = static_cast<int>(digits.size());
  size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) return d;
  size_t trail = digits.find_last_not_of('0');
  d.Digits = digits.substr(lead, trail - lead + 1);
  // Dropping leading zeros moves the point left by as many places. For "1.5e-07" the digits are
  // "15", the point is at 1 and exp10 is -7, which gives Exponent -6: 0.15 * 10^-6.
  d.Exponent = pointAt - static_cast<int>(lead) + exp10;
  return d;
}

// Rounds |value| (finite) to at most `precision` significant digits and at
// most `decimals` digits after the point, the coarser of the two winning,
// like the runtime's FloatToDecimal. Digits come from the binary value's
// exact decimal expansion (41 significant digits are more than any tie
// needs); a tie rounds away from zero, as the runtime's texts do, unlike
// Round.
TDecimal FloatToDecimal(Extended value, int precision, int decimals) {
  TDecimal d;
  if (value == 0) return d;
  char buf[80];
  // The sign is left out because ParseCharsOutput would take a '-' for a digit; it is set at the
  // end from the value.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 40);
  const TDecimal exact = ParseCharsOutput(buf, r.ptr);
  int keep = precision;
  // exact.Exponent counts the digits before the point, so adding decimals gives the digits up to
  // the last wanted place: 123.456 with 2 decimals has Exponent 3 and keeps 5, unless the
  // precision is smaller.
  if (decimals < kNoDecimals) keep = std::min(keep, exact.Exponent + decimals);
  // With keep below 0 the value is under a tenth of the last place and becomes zero. With keep at
  // 0 the first digit still decides: 0.006 to 2 decimals has Exponent -2, keeps nothing, and is
  // then rounded up to 0.01.
  if (keep < 0) return d;
  d.Exponent = exact.Exponent;
  d.Digits = exact.Digits.substr(0, std::min<size_t>(exact.Digits.size(), keep));
  if (static_cast<size_t>(keep) < exact.Digits.size() && exact.Digits[keep] >= '5') {
    int i = static_cast<int>(d.Digits.size()) - 1;
    while (i >= 0 && d.Digits[i] == '9') d.Digits[i--] = '0';
    if (i >= 0) {
      ++d.Digits[i];
    } else {
      // Every kept digit was 9, or none was kept, so the carry becomes a new leading 1 and the
      // point moves one place: 99.96 to 1 decimal turns "999" into "1000" with Exponent 3.
      d.Digits.insert(0, 1, '1');
      ++d.Exponent;
    }
  }
  size_t trail = d.Digits.find_last_not_of('0');
  d.Digits.resize(trail == std::string::npos ? 0 : trail + 1);
  if (d.Digits.empty()) d.Exponent = 0;
  d.Negative = value < 0 && !d.Digits.empty();
  return d;
}

std::string NonFiniteText(Extended value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// "E" followed by the exponent with at least minDigits digits; the sign is
// written for negative exponents, and for positive ones when plusSign.
std::string ExponentText(int exponent, int minDigits, bool plusSign) {
  std::string s = "E";
  if (exponent < 0)
    s += '-';
  else if (plusSign)
    s += '+';
  std::string n = std::to_string(exponent < 0 ? -exponent : exponent);
  if (static_cast<int>(n.size()) < minDigits) s.append(minDigits - n.size(), '0');
  return s + n;
}

// d.dddE<exp> with the digits given (at least one).
std::string ScientificText(const TDecimal& d, int mantissaDigits, int minExpDigits, bool plusSign) {
  std::string digits = d.Digits.empty() ? std::string("0") : d.Digits;
  if (static_cast<int>(digits.size()) < mantissaDigits) digits.append(mantissaDigits - digits.size(), '0');
  std::string s = d.Negative ? "-" : "";
  s += digits[0];
  if (digits.size() > 1) {
    s += '.';
    s.append(digits, 1);
  }
  // The exponent drops by one because TDecimal puts the point before the first digit and this form
  // puts it after: 1.5E-7 is held as 0.15 * 10^-6.
  return s + ExponentText(d.Digits.empty() ? 0 : d.Exponent - 1, minExpDigits, plusSign);
}

// Inserts ',' every three digits of an integer text.
std::string GroupThousands(const std::string& intPart) {
  std::string out;
  const size_t n = intPart.size();
  for (size_t i = 0; i < n; ++i) {
    out += intPart[i];
    size_t left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

// Fixed notation with exactly `decimals` digits after the point.
std::string FixedText(const TDecimal& d, int decimals, bool thousands) {
  std::string intPart, fracPart;
  if (d.Exponent > 0) {
    intPart = d.Digits.substr(0, std::min<size_t>(d.Digits.size(), d.Exponent));
    if (static_cast<int>(intPart.size()) < d.Exponent) intPart.append(d.Exponent - intPart.size(), '0');
    if (static_cast<int>(d.Digits.size()) > d.Exponent) fracPart = d.Digits.substr(d.Exponent);
  } else {
    intPart = "0";
    if (!d.Digits.empty()) fracPart = std::string(-d.Exponent, '0') + d.Digits;
  }
  if (static_cast<int>(fracPart.size()) < decimals) fracPart.append(decimals - fracPart.size(), '0');
  fracPart.resize(decimals);
  std::string s = d.Negative ? "-" : "";
  s += thousands ? GroupThousands(intPart) : intPart;
  if (decimals > 0) s += '.' + fracPart;
  return s;
}

std::string GeneralText(const TDecimal& d, int precision, int minExpDigits) {
  if (d.Digits.empty()) return "0";
  if (d.Exponent > precision || d.Exponent < -3) return ScientificText(d, 1, minExpDigits, false);
  const int decimals = std::max(0, static_cast<int>(d.Digits.size()) - d.Exponent);
  return FixedText(d, decimals, false);
}

[[noreturn]] void RaiseInvalidOp() { throw EInvalidOp(RtlConsts::SInvalidOp); }

// Expects a value already rounded to an integer and raises EInvalidOp when it does not fit. The
// test runs before the cast because converting an out-of-range value is undefined in C++.
int64_t CheckedInt64(Extended r) {
  // 2^63 is exact in long double; the range is [-2^63, 2^63).
  constexpr Extended kLimit = 9223372036854775808.0L;
  if (!(r >= -kLimit && r < kLimit)) RaiseInvalidOp();
  return static_cast<int64_t>(r);
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses [sign] digits [. digits] [(E|e) [sign] digits] with at least one
// mantissa digit, nothing else. Values too small for T become zero; values
// too large fail.
template <class T>
bool ParseFloat(std::string_view text, T& value) {
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  size_t i = 0;
  int intDigits = 0, fracDigits = 0, significantIntDigits = 0, leadingFracZeros = 0;
  bool nonZeroSeen = false;
  while (i < s.size() && IsDigit(s[i])) {
    if (s[i] != '0' || nonZeroSeen) {
      nonZeroSeen = true;
      ++significantIntDigits;
    }
    ++intDigits;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) {
      if (s[i] == '0' && !nonZeroSeen) ++leadingFracZeros;
      if (s[i] != '0') nonZeroSeen = true;
      ++fracDigits;
      ++i;
    }
  }
  if (intDigits + fracDigits == 0) return false;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      expNegative = s[i] == '-';
      ++i;
    }
    if (i >= s.size() || !IsDigit(s[i])) return false;
    while (i < s.size() && IsDigit(s[i])) {
      // Stops growing once it reaches 100000, so a very long exponent can't overflow; the number
      // serves only to tell too large from too small.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != s.size()) return false;

  T result{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), result, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    if (!nonZeroSeen) {
      result = 0;
    } else {
      // from_chars reports too large and too small with the same code, so the decimal magnitude
      // tells them apart. For "1e5000" it is 1 + 5000, and the text fails; for "0.001e-5000" it is
      // -5000 - 2, and the result is zero.
      const long magnitude = significantIntDigits > 0 ? significantIntDigits + exponent
                                                      : exponent - leadingFracZeros;
      if (magnitude > 0) return false;
      result = 0;
    }
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return false;
  }
  // The output is written only here, after the checks, so a failed parse leaves it as it was.
  value = negative ? -result : result;
  return true;
}

// Decimal or hexadecimal ("$", "0x", "x") integer into an unsigned 64-bit
// magnitude with a sign. Hexadecimal texts may use all `bits` bits.
template <class T>
bool ParseInteger(std::string_view text, T& value) {
  using U = std::make_unsigned_t<T>;
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && (s.front() == 'x' || s.front() == 'X')) {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  U magnitude = 0;
  // Reading into an unsigned type makes a second sign fail, as in "--1", and sets the width limit
  // for hexadecimal: "$100000000" overflows 32 bits and is refused.
  auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  const U maxPositive = static_cast<U>(std::numeric_limits<T>::max());
  if (base == 10) {
    // The negative range reaches one further: for int32 "-2147483648" passes and "2147483648" does
    // not.
    if (negative ? magnitude > maxPositive + 1 : magnitude > maxPositive) return false;
  }
  // Two's complement wrap, as the runtime reads "$FFFFFFFF" as -1.
  U bits = negative ? static_cast<U>(U{0} - magnitude) : magnitude;
  value = static_cast<T>(bits);
  return true;
}

}  // namespace

// Splits x into its floor and the fraction above it, then settles a half by whether the floor is
// even: 2.5 gives 2 and 3.5 gives 4. This holds below zero too, since -2.5 has floor -3, which is
// odd, and goes up to -2.
int64_t Round(Extended x) {
  if (!std::isfinite(x)) RaiseInvalidOp();
  const Extended f = std::floor(x);
  const Extended frac = x - f;
  Extended r = f;
  if (frac > 0.5L) {
    r = f + 1;
  } else if (frac == 0.5L) {
    r = std::fmod(f, 2.0L) == 0 ? f : f + 1;
  }
  return CheckedInt64(r);
}

int64_t Trunc(Extended x) {
  if (!std::isfinite(x)) RaiseInvalidOp();
  return CheckedInt64(std::trunc(x));
}

int64_t RoundAway(Extended x) {
  if (!std::isfinite(x)) RaiseInvalidOp();
  return CheckedInt64(std::round(x));
}

std::string FloatToStr(Extended value, int precision) {
  return FloatToStrF(value, ffGeneral, precision, 0);
}

// What digits means depends on the format: the least number of exponent digits, held to 0..4, for
// ffGeneral and ffExponent, and the number of decimals, held to 0..18, for the rest. NaN and
// infinities leave first because FloatToDecimal needs a finite value.
std::string FloatToStrF(Extended value, TFloatFormat format, int precision, int digits) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  precision = ClampPrecision(precision);
  switch (format) {
    case ffGeneral:
      return GeneralText(FloatToDecimal(value, precision, kNoDecimals), precision, std::clamp(digits, 0, 4));
    case ffExponent:
      return ScientificText(FloatToDecimal(value, precision, kNoDecimals), precision, std::clamp(digits, 0, 4),
                            true);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = std::clamp(digits, 0, kMaxPrecision);
      TDecimal d = FloatToDecimal(value, precision, digits);
      // More integer digits than the precision allows can't be written in fixed notation without
      // made-up zeros, so 1e20 at precision 15 comes out as "1E20".
      if (d.Exponent > precision) return GeneralText(d, precision, 0);
      return FixedText(d, digits, format != ffFixed);
    }
  }
  return GeneralText(FloatToDecimal(value, precision, kNoDecimals), precision, 0);
}

// ---------------------------------------------------------------------------
// FormatFloat pictures.

namespace {

// One section of a picture, split into literal text and placeholders.
struct TPicture {
  // The section's characters with quotes removed; placeholders keep their
  // character ('0', '#', '.', ','), literals are flagged.
  struct TItem {
    char Ch;
    bool Literal;
  };
  std::vector<TItem> Items;
  int IntPlaceholders = 0;
  // Index among the integer placeholders of the first '0'; -1 when none.
  int FirstIntZero = -1;
  int FracPlaceholders = 0;
  // Fraction digits always shown: up to the last '0' after the point.
  int FracRequired = 0;
  bool Thousands = false;
  bool Scientific = false;
  bool ExpPlus = false;
  int ExpDigits = 0;
};

// Cuts the picture at each ';' outside quotes, keeping the quotes for ParsePicture. There is
// always at least one section, and ";;" gives three empty ones.
std::vector<std::string_view> SplitSections(std::string_view picture) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    char c = picture[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(picture.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(picture.substr(start));
  return sections;
}

// Reads one section from left to right into items and counts. Characters with no meaning where
// they stand become literals: a second '.', a ',' after the point, an E without a sign or without
// a placeholder before it, and unquoted text after the exponent. For "#,##0.0" it counts 4 integer
// placeholders with the first '0' at index 3, and one required fraction digit.
TPicture ParsePicture(std::string_view s) {
  TPicture p;
  bool inFraction = false, done = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      size_t end = s.find(c, i + 1);
      if (end == std::string_view::npos) end = s.size();
      for (size_t k = i + 1; k < end; ++k) p.Items.push_back({s[k], true});
      i = end;
      continue;
    }
    if (!done && (c == '0' || c == '#')) {
      if (inFraction) {
        ++p.FracPlaceholders;
        if (c == '0') p.FracRequired = p.FracPlaceholders;
      } else {
        if (c == '0' && p.FirstIntZero < 0) p.FirstIntZero = p.IntPlaceholders;
        ++p.IntPlaceholders;
      }
      p.Items.push_back({c, false});
    } else if (!done && c == '.' && !inFraction) {
      inFraction = true;
      p.Items.push_back({c, false});
    } else if (!done && c == ',' && !inFraction) {
      p.Thousands = true;
    } else if (!done && (c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-') &&
               p.IntPlaceholders + p.FracPlaceholders > 0) {
      p.Scientific = true;
      p.ExpPlus = s[i + 1] == '+';
      size_t k = i + 2;
      while (k < s.size() && s[k] == '0') ++k;
      p.ExpDigits = std::min<int>(4, static_cast<int>(k - (i + 2)));
      p.Items.push_back({'E', false});
      i = k - 1;
      done = true;
    } else {
      p.Items.push_back({c, true});
    }
  }
  return p;
}

// Formats a non-negative value with one section.
std::string ApplyPicture(const TPicture& p, Extended value, TDecimal* rounded) {
  constexpr int kFormatPrecision = 15;
  std::string intDigits, fracDigits, expText;
  if (p.Scientific) {
    const int intCount = std::max(1, p.IntPlaceholders);
    TDecimal d = FloatToDecimal(value, std::clamp(intCount + p.FracPlaceholders, 1, kMaxPrecision), kNoDecimals);
    *rounded = d;
    std::string digits = d.Digits;
    if (static_cast<int>(digits.size()) < intCount) digits.append(intCount - digits.size(), '0');
    intDigits = digits.substr(0, intCount);
    fracDigits = digits.substr(intCount);
    // Exponent places the point before all digits, but here intCount of them stand before it.
    // 1234.5 in "0.00E+00" has digits "123", Exponent 4 and one integer digit, so the exponent
    // written is 3.
    const int exponent = d.Digits.empty() ? 0 : d.Exponent - intCount;
    expText = ExponentText(exponent, p.ExpDigits, p.ExpPlus);
    // Leading zeros of the mantissa's integer part follow the placeholders.
    size_t lead = intDigits.find_first_not_of('0');
    intDigits = lead == std::string::npos ? std::string() : intDigits.substr(lead);
  } else {
    TDecimal d = FloatToDecimal(value, kFormatPrecision, p.FracPlaceholders);
    *rounded = d;
    if (d.Exponent > 0) {
      intDigits = d.Digits.substr(0, std::min<size_t>(d.Digits.size(), d.Exponent));
      if (static_cast<int>(intDigits.size()) < d.Exponent) intDigits.append(d.Exponent - intDigits.size(), '0');
      if (static_cast<int>(d.Digits.size()) > d.Exponent) fracDigits = d.Digits.substr(d.Exponent);
    } else if (!d.Digits.empty()) {
      fracDigits = std::string(-d.Exponent, '0') + d.Digits;
    }
  }
  while (static_cast<int>(fracDigits.size()) > p.FracRequired && !fracDigits.empty() && fracDigits.back() == '0')
    fracDigits.pop_back();
  // Drops the point when no fraction digit follows, so "0.###" writes 2 as "2".
  const bool showFraction = static_cast<int>(fracDigits.size()) > 0 || p.FracRequired > 0;

  // Integer digits are placed from the right onto the integer placeholders;
  // those that do not fit go out at the first placeholder. Placeholders from
  // the first '0' on always show a digit.
  const int nInt = static_cast<int>(intDigits.size());
  // Counts the integer placeholders from the first '0' on: "#,##0" forces one digit, "000" forces
  // three and "#.##" none, which is why 0.5 comes out there as ".5".
  const int forced = p.FirstIntZero < 0 ? 0 : p.IntPlaceholders - p.FirstIntZero;
  const int shown = std::max(nInt, forced);
  std::string out;
  auto digitAt = [&](int posFromRight) -> char {
    return posFromRight < nInt ? intDigits[nInt - 1 - posFromRight] : '0';
  };
  auto emitIntDigit = [&](int pos) {
    out += digitAt(pos);
    if (p.Thousands && pos > 0 && pos % 3 == 0) out += ',';
  };
  int intIndex = 0, fracIndex = 0;
  for (const auto& item : p.Items) {
    if (item.Literal) {
      out += item.Ch;
      continue;
    }
    switch (item.Ch) {
      case '0':
      case '#':
        if (intIndex < p.IntPlaceholders) {
          // The first placeholder also writes the digits too many for the picture: 12345 in "00"
          // has positions 4 to 2 written before position 1.
          int pos = p.IntPlaceholders - 1 - intIndex;
          if (intIndex == 0)
            for (int k = shown - 1; k > pos; --k) emitIntDigit(k);
          if (pos < shown) emitIntDigit(pos);
          ++intIndex;
        } else {
          if (fracIndex < static_cast<int>(fracDigits.size()))
            out += fracDigits[fracIndex];
          else if (fracIndex < p.FracRequired)
            out += '0';
          ++fracIndex;
        }
        break;
      case '.':
        // Without integer placeholders the point has to write the integer part itself, so ".00"
        // turns 12.5 into "12.50".
        if (intIndex == 0 && p.IntPlaceholders == 0)
          for (int k = shown - 1; k >= 0; --k) emitIntDigit(k);
        if (showFraction) out += '.';
        break;
      case 'E':
        out += expText;
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace

// Chooses a section by sign, formats the magnitude with it and looks at the rounded digits
// afterwards. Only then is the third section taken if the result is zero, so 0.001 under
// "0.00;;'zero'" also gives "zero".
std::string FormatFloat(std::string_view picture, Extended value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (picture.empty()) return FloatToStr(value);
  std::vector<std::string_view> sections = SplitSections(picture);
  const bool negative = value < 0;
  const Extended magnitude = std::fabs(value);
  TDecimal rounded;
  std::string text;
  // The negative section is written without a sign; the first section gets
  // one in front unless the value rounds to zero.
  if (negative && sections.size() >= 2 && !sections[1].empty()) {
    text = ApplyPicture(ParsePicture(sections[1]), magnitude, &rounded);
  } else {
    text = ApplyPicture(ParsePicture(sections[0]), magnitude, &rounded);
    if (negative && !rounded.Digits.empty()) text.insert(0, 1, '-');
  }
  if (rounded.Digits.empty() && sections.size() >= 3 && !sections[2].empty())
    text = ApplyPicture(ParsePicture(sections[2]), 0, &rounded);
  return text;
}

// ---------------------------------------------------------------------------
// Text to number.

bool TryStrToFloat(std::string_view s, Extended& value) { return ParseFloat(s, value); }
bool TryStrToFloat(std::string_view s, double& value) { return ParseFloat(s, value); }
bool TryStrToFloat(std::string_view s, float& value) { return ParseFloat(s, value); }

Extended StrToFloat(std::string_view s) {
  Extended v;
  if (!ParseFloat(s, v)) throw EConvertError(RtlConsts::SInvalidFloat, std::string(s));
  return v;
}

Extended StrToFloatDef(std::string_view s, Extended def) {
  Extended v;
  return ParseFloat(s, v) ? v : def;
}

bool TryStrToInt(std::string_view s, int32_t& value) { return ParseInteger(s, value); }
bool TryStrToInt64(std::string_view s, int64_t& value) { return ParseInteger(s, value); }

int32_t StrToInt(std::string_view s) {
  int32_t v;
  if (!ParseInteger(s, v)) throw EConvertError(RtlConsts::SInvalidInteger, std::string(s));
  return v;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!ParseInteger(s, v)) throw EConvertError(RtlConsts::SInvalidInteger, std::string(s));
  return v;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  return ParseInteger(s, v) ? v : def;
}

std::string IntToStr(int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string IntToHex(uint64_t value, int digits) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  // Padding stops at 64 characters. The number itself has at most 16, so the subtraction stays
  // above zero.
  if (static_cast<int>(s.size()) < digits) s.insert(0, std::min(digits, 64) - s.size(), '0');
  return s;
}
