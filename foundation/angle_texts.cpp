#include "foundation/angle_texts.h"

#include <cmath>
#include <numbers>

#include "foundation/rounding.h"
#include "foundation/texts_kv.h"

namespace {

std::string TwoDigits(int32_t v) { return v < 10 ? "0" + IntToStr(v) : IntToStr(v); }

}  // namespace

int32_t CompassPointIndex(float angle) {
  // Rounded to Single before the nearest-even step, as the display always
  // did: an angle right on a boundary picks the same point everywhere.
  float scaled = static_cast<float>(static_cast<Extended>(angle) * (8.0L / std::numbers::pi_v<Extended>));
  return FastRound(scaled) % 16;
}

void CompassPointText(int32_t index, std::string& s) {
  if (index < 0 || index > 15) return;
  s = LangText(*KvStrings::CompassPoints[index]);
}

std::string CompassPointTextIn(int32_t index, TLanguage language) {
  if (index < 0 || index > 15) return std::string();
  return LangTextIn(*KvStrings::CompassPoints[index], language);
}

void SplitDegrees(Extended value, int32_t& sign, int32_t& degrees, int32_t& minutes, double& seconds) {
  Extended a = std::fabs(value);
  // Whole degrees are an Integer, with room for the carry of rounding.
  if (!(a < 2147483647.0L)) throw EConvertError("'" + FloatToStr(value) + "' is not a valid angle in degrees");
  sign = value >= 0 ? 1 : -1;
  Extended whole = std::trunc(a);
  degrees = static_cast<int32_t>(Trunc(a));
  Extended m = (a - whole) * 60;
  Extended wholeMinutes = std::trunc(m);
  minutes = static_cast<int32_t>(wholeMinutes);
  seconds = static_cast<double>((m - wholeMinutes) * 60);
}

void SplitDegreesRounded(Extended value, int32_t& sign, int32_t& degrees, int32_t& minutes, int32_t& seconds) {
  double s;
  SplitDegrees(value, sign, degrees, minutes, s);
  seconds = static_cast<int32_t>(Round(s));
  if (seconds == 60) {
    seconds = 0;
    ++minutes;
  }
  if (minutes == 60) {
    minutes = 0;
    ++degrees;
  }
}

void FormatDegrees(Extended value, int decimals, char posChar, char negChar, const TFormatSettings& fs,
                   char& hemisphere, std::string& degStr, std::string& minStr, std::string& secStr) {
  if (decimals < 0 || decimals > 9)
    throw EInvalidArgument("FormatDegrees: Decimals must lie between 0 and 9 (%d).", decimals);
  int32_t sign, degrees, minutes, wholeSeconds;
  int64_t fraction = 0;
  if (decimals == 0) {
    SplitDegreesRounded(value, sign, degrees, minutes, wholeSeconds);
  } else {
    int64_t p = 1;
    for (int i = 0; i < decimals; ++i) p *= 10;
    double seconds;
    SplitDegrees(value, sign, degrees, minutes, seconds);
    Extended whole = std::trunc(static_cast<Extended>(seconds));
    wholeSeconds = static_cast<int32_t>(whole);
    fraction = Round((static_cast<Extended>(seconds) - whole) * p);
    if (fraction == p) {
      fraction = 0;
      ++wholeSeconds;
    }
    if (wholeSeconds == 60) {
      wholeSeconds = 0;
      ++minutes;
    }
    if (minutes == 60) {
      minutes = 0;
      ++degrees;
    }
  }
  degStr = IntToStr(degrees);
  minStr = TwoDigits(minutes);
  secStr = TwoDigits(wholeSeconds);
  if (decimals > 0) {
    std::string f = IntToStr(fraction);
    if (static_cast<int>(f.size()) < decimals) f.insert(0, static_cast<size_t>(decimals) - f.size(), '0');
    secStr += fs.DecimalSeparator + f;
  }
  hemisphere = sign == 1 ? posChar : negChar;
}
