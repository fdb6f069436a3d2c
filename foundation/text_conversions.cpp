/*
 * Converts coordinates, float arrays, GUIDs and version numbers to text and back, and streams
 * float arrays as component lists. The coordinate, array and version parsers walk a char cursor
 * over s.c_str() with the scanners of text_scanner.h, which answer false on bad input; the callers
 * here turn that into EConvertError. Values parsed from text are gathered in locals and handed
 * over after the last check, so a throw leaves the target as it was. GUID text has fixed offsets
 * and is read by index instead.
 */
#include "foundation/text_conversions.h"

#include <cmath>

#include "foundation/text_scanner.h"
#include "platform/core/filer.h"
#include "platform/core/hex_digits.h"

namespace {

std::string ValueText(Extended v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  return FloatToStrF(v, format, precision, digits, fs);
}

// n hexadecimal digits at s; false when one is not a digit.
bool HexField(std::string_view s, size_t at, size_t n, uint64_t& out) {
  out = 0;
  // s must hold at least at + n characters; TryStrToGUID tests the length before the first call.
  for (size_t i = 0; i < n; ++i) {
    int h = HexDigitValue(s[at + i]);
    if (h < 0) return false;
    out = (out << 4) | static_cast<uint64_t>(h);
  }
  return true;
}

[[noreturn]] void VersionError() { throw EConvertError("SetVersionStr: Invalid version number."); }

uint32_t VersionPart(const char*& p) {
  int32_t v;
  // Hex is off, so "$10" fails. The range test keeps a part within its byte, because StrToVersion
  // ORs the shifted parts without masking them.
  if (!ReadInteger(p, false, v) || v < 0 || v > 255) VersionError();
  return static_cast<uint32_t>(v);
}

}  // namespace

std::string FloatTupleToStr(int N, TFloatFormat format, int precision, int digits, Extended x, Extended y,
                            Extended z, const TFormatSettings& fs) {
  std::string sep(1, fs.ListSeparator);
  sep += ' ';
  std::string s = "(" + ValueText(x, format, precision, digits, fs) + sep + ValueText(y, format, precision, digits, fs);
  if (N > 2) s += sep + ValueText(z, format, precision, digits, fs);
  return s + ")";
}

std::string Coord3DToStr(const TCoord3D& v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  return FloatTupleToStr(3, format, precision, digits, v.x, v.y, v.z, fs);
}

std::string Coord3DToStr(const TCoord3DDbl& v, TFloatFormat format, int precision, int digits,
                         const TFormatSettings& fs) {
  return FloatTupleToStr(3, format, precision, digits, v.x, v.y, v.z, fs);
}

void StrToCoord3D(const std::string& s, const TFormatSettings& fs, TCoord3D& v) {
  const char* p = s.c_str();
  if (!ReadCoord3D(p, fs, v)) throw EConvertError("'" + s + "' is not a valid 3D-coordinate");
}

std::string SingleArrayToStr(const TDynSingleArray& a, TFloatFormat format, int precision, int digits,
                             const TFormatSettings& fs) {
  std::string s;
  // The text can be read back only if the list separator differs from the decimal separator: with
  // ',' for both, the elements 1 and 5 would give "1,5", which scans as one number.
  for (size_t i = 0; i < a.size(); ++i) {
    if (i > 0) s += fs.ListSeparator;
    s += ValueText(a[i], format, precision, digits, fs);
  }
  return s;
}

void StrToSingleArray(const std::string& s, const TFormatSettings& fs, TDynSingleArray& a) {
  TDynSingleArray values;
  const char* p = s.c_str();
  // Each pass must find a number and then takes at most one separator. In "1,,2" the second pass
  // starts on a ',' and ReadFloat refuses it.
  while (*p) {
    SkipBlanks(p);
    Extended v;
    // A value beyond the Single range would be stored as infinity.
    float f;
    if (!ReadFloat(p, fs, v) || !std::isfinite(f = static_cast<float>(v)))
      throw EConvertError("'" + s + "' is not a valid SingleArray");
    if (values.size() == values.capacity()) values.reserve(values.empty() ? 4 : values.capacity() * 2);
    values.push_back(f);
    SkipBlanks(p);
    if (*p == fs.ListSeparator) ++p;
  }
  a = std::move(values);
}

void WriteSingleArray(TWriter& writer, int count, const float* values) {
  writer.WriteListBegin();
  for (int i = 0; i < count; ++i) writer.WriteSingle(values[i]);
  writer.WriteListEnd();
}

void ReadSingleArray(TReader& reader, int count, float* values) {
  reader.ReadListBegin();
  for (int i = 0; i < count; ++i) {
    // Without this test ReadSingle would meet the end marker where a value is due. Values read
    // before the throw are already stored; a surplus value is left for ReadListEnd to refuse.
    if (reader.EndOfList()) throw EReadError(RtlConsts::SReadError);
    values[i] = reader.ReadSingle();
  }
  reader.ReadListEnd();
}

int FindFirstNotLess(const float* values, int count, float x) {
  if (count <= 0) return -1;
  for (int i = 0; i < count; ++i)
    if (values[i] >= x) return i;
  // For {1, 2, 3}, both x = 3 and x = 9 give 2, so the index alone does not tell whether the value
  // found reaches x.
  return count - 1;
}

SGeoCoord2D GeoCoord2D(double latitude, double longitude) { return SGeoCoord2D{latitude, longitude}; }

SGeoCoord3D GeoCoord3D(double latitude, double longitude, double height) {
  return SGeoCoord3D{latitude, longitude, height};
}

std::string GUIDToStr(const TGUID& g) {
  std::string s = "{" + IntToHex(g.D1, 8) + "-" + IntToHex(g.D2, 4) + "-" + IntToHex(g.D3, 4) + "-";
  for (int i = 0; i < 8; ++i) {
    if (i == 2) s += '-';
    s += IntToHex(g.D4[i], 2);
  }
  return s + "}";
}

bool TryStrToGUID(std::string_view s, TGUID& g) {
  // The length must be tested first, since the other tests index up to s[37].
  if (s.size() != 38 || s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
    return false;
  uint64_t d1, d2, d3, b;
  TGUID r;
  if (!HexField(s, 1, 8, d1) || !HexField(s, 10, 4, d2) || !HexField(s, 15, 4, d3)) return false;
  r.D1 = static_cast<uint32_t>(d1);
  r.D2 = static_cast<uint16_t>(d2);
  r.D3 = static_cast<uint16_t>(d3);
  // D4 fills two groups: bytes 0 and 1 at 20 and 22, then, past the dash at 24, six bytes from 25
  // to 35.
  static constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!HexField(s, kByteAt[i], 2, b)) return false;
    r.D4[i] = static_cast<uint8_t>(b);
  }
  g = r;
  return true;
}

void StrToGUID(const std::string& s, TGUID& g) {
  if (s.empty()) {
    g = GUID_NULL;
    return;
  }
  if (!TryStrToGUID(s, g)) throw EConvertError("StrToGUID: Cannot convert string to GUID");
}

uint32_t StrToVersion(const std::string& s) {
  const char* p = s.c_str();
  SkipBlanks(p);
  uint32_t parts[4] = {VersionPart(p), 0, 0, 0};
  int n = 1;
  // The loop ends at the fourth part without looking at what follows it, so "1.2.3.4.5" is
  // accepted. Before that, left-over text must lead to a '.', so "1.2 " fails on its trailing
  // blank.
  while (*p && n < 4) {
    SkipBlanks(p);
    if (*p != '.') VersionError();
    ++p;
    SkipBlanks(p);
    parts[n++] = VersionPart(p);
  }
  return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
}

std::string VersionToStr(uint32_t version, int parts) {
  // A fifth pass would shift by 24 - 32 = -8, which is undefined.
  if (parts > 4) parts = 4;
  std::string s;
  for (int i = 0; i < parts; ++i) {
    if (i > 0) s += '.';
    s += IntToStr((version >> (24 - 8 * i)) & 0xFF);
  }
  return s;
}
