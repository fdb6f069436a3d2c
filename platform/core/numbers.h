// Numbers to text and back, independent of the C locale.
//
// Files always use the invariant format: '.' as decimal separator and no
// thousands separator. The formats are the runtime's, since the system's
// files were written with them: FloatToStr(0.1) is "0.1", FloatToStr(1e15)
// is "1E15".
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/exceptions.h"

using Extended = long double;

// Round half to even, as the runtime's Round (the FPU's default rounding).
// Raises EInvalidOp for NaN, infinity and values outside int64.
int64_t Round(Extended x);
// Towards zero. Raises like Round.
int64_t Trunc(Extended x);
// Half away from zero.
int64_t RoundAway(Extended x);

// Floating-point display formats of the runtime's FloatToStrF.
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
using enum TFloatFormat;

// Shortest general form with at most `precision` significant digits (15 as
// the runtime's FloatToStr; 16 or 18 where a caller asks for more).
// Scientific form "1.5E-7" when the exponent is below -5 or not less than
// precision. NaN, INF and -INF as the runtime writes them.
std::string FloatToStr(Extended value, int precision = 15);
std::string FloatToStrF(Extended value, TFloatFormat format, int precision, int digits);
// The runtime's FormatFloat with a picture such as "0.00", "#,##0.0" or
// "0.###E+00"; ',' in the picture groups thousands with ','.
std::string FormatFloat(std::string_view picture, Extended value);

// Text to number in the invariant format. Leading and trailing blanks are
// accepted. The Str* forms raise EConvertError with the runtime's texts;
// the Try* forms return false and leave the output unchanged.
bool TryStrToFloat(std::string_view s, Extended& value);
bool TryStrToFloat(std::string_view s, double& value);
bool TryStrToFloat(std::string_view s, float& value);
Extended StrToFloat(std::string_view s);
Extended StrToFloatDef(std::string_view s, Extended def);

// Decimal and "$" or "0x" hexadecimal integers, as the runtime's StrToInt.
bool TryStrToInt(std::string_view s, int32_t& value);
bool TryStrToInt64(std::string_view s, int64_t& value);
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t def);

std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);
