// Compass points and degrees-minutes-seconds as text.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/format_settings.h"
#include "foundation/lang.h"

// The 16-point compass index of an angle in radians clockwise from north:
// round(angle * 8 / pi) modulo 16 with the sign of the dividend, so 0 to
// 15 for angles in [0, 2 pi); normalise negative angles first.
int32_t CompassPointIndex(float angle);
// The point's abbreviation in the current language ("NNE", Dutch "NNO",
// Swedish "NNV"); any index outside 0 to 15 leaves s unchanged.
void CompassPointText(int32_t index, std::string& s);
// The same in a given language (0 or above 8: English).
std::string CompassPointTextIn(int32_t index, TLanguage language);

// Sign 1 for value >= 0, else -1; degrees, minutes and seconds of |value|.
void SplitDegrees(Extended value, int32_t& sign, int32_t& degrees, int32_t& minutes, double& seconds);
// Seconds rounded half to even, 60 seconds carried into the minutes and 60
// minutes into the degrees.
void SplitDegreesRounded(Extended value, int32_t& sign, int32_t& degrees, int32_t& minutes, int32_t& seconds);
// degStr "52", minStr "30" (two digits), secStr "00" or, with decimals 1 to
// 9, "00.00" with fs's decimal separator; hemisphere posChar for value >= 0,
// else negChar. Decimals outside 0 to 9 raise EInvalidArgument.
void FormatDegrees(Extended value, int decimals, char posChar, char negChar, const TFormatSettings& fs,
                   char& hemisphere, std::string& degStr, std::string& minStr, std::string& secStr);
