// Text forms of coordinates, float tuples and arrays, GUIDs and packed
// version numbers, and the streaming of float arrays.
//
// Texts that go into files use InvariantFormatSettings(); the user
// interface passes LocaleFormatSettings(). Parsers raise EConvertError
// with the texts below and return no partial result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/format_settings.h"
#include "foundation/interfaces.h"
#include "foundation/math_types.h"
#include "kvlib/geodesy/geo_records.h"

class TReader;
class TWriter;

using TDynSingleArray = std::vector<float>;
using SGeoCoord2D = kvlib::SGeoCoord2D;
using SGeoCoord3D = kvlib::SGeoCoord3D;

// "(x, y)" or, for N > 2, "(x, y, z)": fs's list separator and one blank
// between the values, each written as FloatToStrF(v, format, precision,
// digits) with fs's decimal separator.
std::string FloatTupleToStr(int N, TFloatFormat format, int precision, int digits, Extended x, Extended y,
                            Extended z, const TFormatSettings& fs);
std::string Coord3DToStr(const TCoord3D& v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
std::string Coord3DToStr(const TCoord3DDbl& v, TFloatFormat format, int precision, int digits,
                         const TFormatSettings& fs);
// A tuple of three numbers right at the start of s; text after the ")" is
// ignored. Raises EConvertError "'<s>' is not a valid 3D-coordinate".
void StrToCoord3D(const std::string& s, const TFormatSettings& fs, TCoord3D& v);

// The elements joined by fs's list separator without blanks.
std::string SingleArrayToStr(const TDynSingleArray& a, TFloatFormat format, int precision, int digits,
                             const TFormatSettings& fs);
// Numbers separated by blanks, by the list separator or both; one trailing
// separator is accepted, two in a row are not. Raises EConvertError
// "'<s>' is not a valid SingleArray"; a is then left unchanged.
void StrToSingleArray(const std::string& s, const TFormatSettings& fs, TDynSingleArray& a);

// A component-stream list of count singles (the count itself is not
// written: the reader knows it).
void WriteSingleArray(TWriter& writer, int count, const float* values);
// Exactly count singles between list begin and list end; a list that holds
// another number of values raises EReadError.
void ReadSingleArray(TReader& reader, int count, float* values);

// Index of the first of count ascending values that is >= x; count - 1
// when there is none, -1 for count <= 0.
int FindFirstNotLess(const float* values, int count, float x);

SGeoCoord2D GeoCoord2D(double latitude, double longitude);
SGeoCoord3D GeoCoord3D(double latitude, double longitude, double height);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
std::string GUIDToStr(const TGUID& g);
// The braced form (either letter case); an empty s gives the null GUID.
// Raises EConvertError "StrToGUID: Cannot convert string to GUID".
void StrToGUID(const std::string& s, TGUID& g);
// True and g set for a braced GUID text; false otherwise.
bool TryStrToGUID(std::string_view s, TGUID& g);
inline constexpr TGUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// "a.b.c.d" (at most four parts 0 to 255, missing parts 0) packed as
// a<<24 | b<<16 | c<<8 | d. Raises EConvertError "SetVersionStr: Invalid
// version number.".
uint32_t StrToVersion(const std::string& s);
// The first `parts` bytes from the most significant one, joined by ".";
// 4 or more give all four, 0 or less "".
std::string VersionToStr(uint32_t version, int parts);
