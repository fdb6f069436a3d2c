/*
 * Loads the rest of a stream into memory, checks its 20-byte header and then hands out named,
 * typed values at a cursor that moves forward through the data. Callers ask for properties in file
 * order; a header routine checks name and type, then an element routine decodes each value, with
 * separate text and binary routines behind the same public calls. All of them share the buffer,
 * the cursor and the text flag set by the constructor. Failed checks after the header end in one
 * error routine, which derives the place from the cursor, so where the cursor stands when a check
 * fails matters.
 */
#include "engine3d/formats/typed_files.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "foundation/format_settings.h"
#include "foundation/text_conversions.h"
#include "foundation/text_scanner.h"
#include "kvlib/core/dates.h"
#include "platform/core/filer.h"
#include "platform/core/text.h"

namespace {

// Size drives both how many bytes a binary element consumes and the plausibility check on array
// counts. For tuples it must equal element count times element size, as in Coord3DEx: 3 x 10 = 30.
constexpr TKTDTypeDesc kTypes[] = {
    {ktObject, 4, "Object"},        {ktInt8, 1, "Int8"},           {ktUInt8, 1, "UInt8"},
    {ktInt16, 2, "Int16"},          {ktUInt16, 2, "UInt16"},       {ktInt32, 4, "Int32"},
    {ktUInt32, 4, "UInt32"},        {ktInt64, 8, "Int64"},         {ktFloat, 4, "Float"},
    {ktFloatDbl, 8, "FloatDbl"},    {ktFloatEx, 10, "FloatEx"},    {ktDate, 8, "Date"},
    {ktTime, 8, "Time"},            {ktDateTime, 8, "DateTime"},   {ktBoolean, 1, "Boolean"},
    {ktChar, 1, "Char"},            {ktString, 4, "String"},       {ktGUID, 16, "GUID"},
    {ktVersion, 4, "Version"},      {ktPoint, 8, "Point"},         {ktCoord2D, 8, "Coord2D"},
    {ktCoord2DDbl, 16, "Coord2DDbl"}, {ktCoord2DEx, 20, "Coord2DEx"}, {ktCoord3D, 12, "Coord3D"},
    {ktCoord3DDbl, 24, "Coord3DDbl"}, {ktCoord3DEx, 30, "Coord3DEx"}, {ktMatrix4x4, 64, "Matrix4x4"},
    {ktMatrix4x4Dbl, 128, "Matrix4x4Dbl"}, {ktMatrix4x4Ex, 160, "Matrix4x4Ex"},
};

// Range texts of the integer types, as the messages show them.
struct TIntRange {
  // Both bounds are inclusive.
  int64_t Min, Max;
  const char* Text;
};
const TIntRange* IntegerRange(uint8_t Type) noexcept {
  // Indexed by Type - ktInt8, so the rows must stay in the order of the consecutive codes ktInt8
  // to ktInt64. The Int64 row has no text because its values are read without the ranged check.
  static const TIntRange ranges[] = {
      {-128, 127, "-128..127"},
      {0, 255, "0..255"},
      {-32768, 32767, "-32768..32767"},
      {0, 65535, "0..65535"},
      {INT32_MIN, INT32_MAX, "-2147483648..2147483647"},
      {0, 4294967295LL, "0..4294967295"},
      {INT64_MIN, INT64_MAX, ""},
  };
  if (Type < ktInt8 || Type > ktInt64) return nullptr;
  return &ranges[Type - ktInt8];
}

// Element counts of the float tuple types (coordinates and matrices) and
// the element type they are made of.
int TupleCount(uint8_t Type) noexcept {
  // Zero doubles as the answer "not a tuple", which callers test before they read elements.
  switch (Type) {
    case ktCoord2D: case ktCoord2DDbl: case ktCoord2DEx: return 2;
    case ktCoord3D: case ktCoord3DDbl: case ktCoord3DEx: return 3;
    case ktMatrix4x4: case ktMatrix4x4Dbl: case ktMatrix4x4Ex: return 16;
    default: return 0;
  }
}
uint8_t TupleElementType(uint8_t Type) noexcept {
  switch (Type) {
    case ktCoord2D: case ktCoord3D: case ktMatrix4x4: return ktFloat;
    case ktCoord2DDbl: case ktCoord3DDbl: case ktMatrix4x4Dbl: return ktFloatDbl;
    // Also reached by types that are no tuples, so the result means something only when TupleCount
    // is above zero.
    default: return ktFloatEx;
  }
}

// Element readers of these types skip the blanks after themselves, so an
// array may hold blanks between such an element and the next "," or ")".
bool SkipsTrailingBlanks(uint8_t Type) noexcept {
  return Type == ktString || Type == ktBoolean || Type == ktPoint || TupleCount(Type) > 0;
}

// Code 140 (128 + 12) gives "Int32 [..]". A code missing from the table is shown as its
// hexadecimal number without the array bit.
std::string TypeNameOf(uint8_t Code) {
  const TKTDTypeDesc* d = KTDTypeByCode(Code);
  std::string name = d ? d->Name : "$" + IntToHex(Code & 0x7F, 2);
  if (Code & ktArray) name += " [..]";
  return name;
}

// What A and B hold depends on the code: for name and type mismatches A is what the caller
// expected and B what the file holds, while for range errors A is the range text.
std::string MessageOf(uint8_t Code, const std::string& A, const std::string& B) {
  switch (Code) {
    case kecExpected: return "\"" + A + "\" expected.";
    case kecCharExpression: return "Character expression expected.";
    case kecEndExpected: return "\"end\" expected but " + A + " found.";
    case kecEndOfLine: return "End of line expected.";
    case kecBoolean: return "\"False\" or \"True\" expected.";
    case kecFloat: return "Floating-point value expected.";
    case kecIdentifier: return "Identifier expected.";
    case kecInteger: return "Integer value expected.";
    case kecObjectExpected: return "\"object\" expected but " + A + " found.";
    case kecReservedObject: return "Property name expected but reserved word \"object\" found.";
    case kecString: return "String expression expected.";
    case kecTypeIdentifier: return "Type identifier expected.";
    case kecInvalidDate: return "Invalid date.";
    case kecInvalidTime: return "Invalid time.";
    case kecPropertyName: return "Property name \"" + A + "\" expected but \"" + B + "\" found.";
    case kecPropertyType: return "Property type \"" + A + "\" expected but \"" + B + "\" found.";
    case kecFloatRange: return "Floating-point value out of range (" + A + ").";
    case kecIntegerRange: return "Integer value out of range (" + A + ").";
    case kecEndOfData: return "Unexpected end of data.";
    default: return "Unknown error.";
  }
}

bool IsDecimalDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsHexDigitChar(char c) noexcept {
  return IsDecimalDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Copying with memcpy allows p to be at an odd address, which is usual here because names and
// strings of varying length precede the values. The bytes are taken in host order, so the result
// relies on a little-endian host.
template <class T>
T LoadLE(const char* p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

const TKTDTypeDesc* KTDTypeByCode(uint8_t Code) noexcept {
  // Drops the array bit, so an array code finds the entry of its element type.
  Code &= 0x7F;
  for (const TKTDTypeDesc& d : kTypes)
    if (d.Code == Code) return &d;
  return nullptr;
}

const TKTDTypeDesc* KTDTypeByName(std::string_view Name) noexcept {
  for (const TKTDTypeDesc& d : kTypes)
    if (SameText(d.Name, Name)) return &d;
  return nullptr;
}

// ---- reader

TKTDFileReader::TKTDFileReader(TStream& Stream, bool BinaryOnly) {
  int64_t size = Stream.Size() - Stream.Position();
  if (size > 0) {
    FData.resize(static_cast<size_t>(size));
    Stream.ReadBuffer(FData.data(), size);
  }
  // 16 identifier bytes plus 4 version bytes; later header accesses rely on this check.
  if (FData.size() < 20) throw EKTDFileInvalidHeader("Invalid header");
  // The cast matters where char is signed: a byte of 128 or more would otherwise be negative and
  // fail the test.
  for (size_t i = 0; i < 16; ++i)
    if (static_cast<unsigned char>(FData[i]) < 32) throw EKTDFileInvalidHeader("Invalid header");
  FIdentifier = FData.substr(0, 16);
  std::string_view version(FData.data() + 16, 4);
  // With BinaryOnly set, a text file fails this test and the "1.0B" test as well, and so ends in
  // the invalid header branch.
  if (SameText(version, "1.0A") && !BinaryOnly) {
    FText = true;
    FPos = 20;
    while (FPos < FData.size() && (FData[FPos] == ' ' || FData[FPos] == '\t')) ++FPos;
    // Only spaces and tabs may follow the version on its line. The line must end in CR, a zero
    // byte or the end of the data; a lone LF is refused.
    if (FPos < FData.size() && FData[FPos] != '\r' && FData[FPos] != '\0') Error(kecEndOfLine);
    // Leaves the cursor on the first property name, where the text header routine expects it.
    SkipBlanks();
  } else if (SameText(version, "1.0B")) {
    FPos = 20;
  } else {
    throw EKTDFileInvalidHeader("Invalid header");
  }
}

// Moves the cursor back to the start of the offending item first, because Error reports wherever
// the cursor stands.
void TKTDFileReader::ErrorAt(size_t Pos, uint8_t Code, const std::string& Detail, const std::string& Detail2) {
  FPos = Pos;
  Error(Code, Detail, Detail2);
}

void TKTDFileReader::Error(uint8_t Code, const std::string& Detail, const std::string& Detail2) {
  const size_t pos = std::min(FPos, FData.size());
  std::string prefix;
  int32_t line = 0, column = 0, charPos = 0;
  if (FText) {
    line = 1;
    column = 1;
    for (size_t i = 0; i < pos; ++i) {
      char c = FData[i];
      if (c == '\n') continue;
      ++charPos;
      if (c == '\r') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    prefix = "Error in line " + IntToStr(line) + ", " + IntToStr(column) + ": ";
  } else {
    prefix = "Error at offset $" + IntToHex(pos, 4) + ": ";
  }
  throw EKTDFileParseError(prefix + MessageOf(Code, Detail, Detail2), Code, column, line,
                           static_cast<int32_t>(pos), charPos);
}

// ---- text form

void TKTDFileReader::SkipBlanks() noexcept {
  // Blanks are the codes 1 to 32, line breaks included. A zero byte is not skipped, so it stops
  // the reading like an unexpected character.
  while (FPos < FData.size() && static_cast<unsigned char>(FData[FPos]) >= 1 &&
         static_cast<unsigned char>(FData[FPos]) <= 32)
    ++FPos;
}

// The cursor must already be on C, since blanks before it are an error; blanks after it are
// skipped. Callers whose last read may stop before blanks have to call SkipBlanks first.
void TKTDFileReader::Expect(char C) {
  if (FPos >= FData.size() || FData[FPos] != C) Error(kecExpected, std::string(1, C));
  ++FPos;
  SkipBlanks();
}

int64_t TKTDFileReader::ReadTextInteger(bool AllowHex) {
  // The scanner gets a pointer into the zero-terminated buffer and advances it; FPos follows only
  // on success, so a failed read can be examined again from the same place.
  const char* p = FData.c_str() + FPos;
  int64_t v;
  if (!::ReadInt64(p, AllowHex, v)) {
    // A number too long for 64 bits is consumed by the scanner's rules but
    // refused; report it as out of range rather than as no number.
    const char* q = FData.c_str() + FPos;
    // An optional sign followed by a digit means a number was there but did not fit:
    // 99999999999999999999 is reported as out of range, with the cursor behind its last digit.
    if (*q == '+' || *q == '-') ++q;
    if (IsDecimalDigit(*q)) {
      while (IsDecimalDigit(*q)) ++q;
      FPos = static_cast<size_t>(q - FData.c_str());
      Error(kecIntegerRange, "-9223372036854775808..9223372036854775807");
    }
    Error(kecInteger);
  }
  FPos = static_cast<size_t>(p - FData.c_str());
  return v;
}

int64_t TKTDFileReader::ReadRangedInteger(int64_t Min, int64_t Max, const char* Range, bool AllowHex) {
  int64_t v = ReadTextInteger(AllowHex);
  // The cursor has already passed the number, so a range error such as 256 for a UInt8 is placed
  // just behind it.
  if (v < Min || v > Max) Error(kecIntegerRange, Range);
  return v;
}

Extended TKTDFileReader::ReadTextFloat(uint8_t Type) {
  const char* p = FData.c_str() + FPos;
  Extended v;
  if (!::ReadFloat(p, InvariantFormatSettings(), v)) Error(kecFloat);
  FPos = static_cast<size_t>(p - FData.c_str());
  // The limits are tested before narrowing; 1e39 as a Float is refused here instead of turning
  // into infinity below.
  if (Type == ktFloat && std::fabs(v) > FLT_MAX) Error(kecFloatRange, "-3.4E38..+3.4E38");
  if (Type == ktFloatDbl && std::fabs(v) > DBL_MAX) Error(kecFloatRange, "-1.7e308..1.7e308");
  // Narrowing drops the extra digits, so the value has the precision of the declared type even
  // though it is returned as Extended.
  if (Type == ktFloat) return static_cast<float>(v);
  if (Type == ktFloatDbl) return static_cast<double>(v);
  return v;
}

// Fills Floats[0] to Floats[Count - 1]; Count must not exceed the 16 slots. The closing Expect
// also skips the blanks after the tuple.
void TKTDFileReader::ReadFloatTuple(uint8_t ElementType, int Count, TKTDValue& Value) {
  Expect('(');
  for (int i = 0; i < Count; ++i) {
    if (i > 0) Expect(',');
    Value.Floats[static_cast<size_t>(i)] = ReadTextFloat(ElementType);
  }
  Expect(')');
}

// The order is day-month-year, as in 24-12-2000.
double TKTDFileReader::ReadTextDate() {
  int64_t day = ReadRangedInteger(1, 31, "1..31", false);
  Expect('-');
  int64_t month = ReadRangedInteger(1, 12, "1..12", false);
  Expect('-');
  // Kept so that an impossible date such as 31-2-2000, whose parts are each in range, is reported
  // at its year and not behind it.
  size_t yearPos = FPos;
  int64_t year = ReadTextInteger(false);
  kvlib::TDateTime date;
  if (year < 1 || year > 9999 || !kvlib::TryEncodeDate(static_cast<int>(year), static_cast<int>(month),
                                                       static_cast<int>(day), date))
    ErrorAt(yearPos, kecInvalidDate);
  return date;
}

// Seconds and milliseconds are optional and each follows a further colon: 14:30 leaves both at 0,
// while 14:30:05:250 sets 5 and 250. The result is a fraction of a day, so 12:00 gives 0.5.
double TKTDFileReader::ReadTextTime() {
  int64_t hour = ReadRangedInteger(0, 23, "0..23", false);
  Expect(':');
  int64_t minute = ReadRangedInteger(0, 59, "0..59", false);
  int64_t second = 0, ms = 0;
  if (FPos < FData.size() && FData[FPos] == ':') {
    ++FPos;
    second = ReadRangedInteger(0, 59, "0..59", false);
    if (FPos < FData.size() && FData[FPos] == ':') {
      ++FPos;
      ms = ReadRangedInteger(0, 999, "0..999", false);
    }
  }
  kvlib::TDateTime time;
  if (!kvlib::TryEncodeTime(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second),
                            static_cast<int>(ms), time))
    Error(kecInvalidTime);
  return time;
}

// Joins quoted parts and character codes. 'A'#66 + 'C' gives "ABC": the first group yields A and
// B, then the plus sign demands another group. Blanks after the last group are consumed while
// looking for that plus sign.
std::string TKTDFileReader::ReadTextString() {
  auto at = [this]() { return FPos < FData.size() ? FData[FPos] : '\0'; };
  if (at() != '\'' && at() != '#') Error(kecString);
  std::string s;
  for (;;) {
    // One group: quoted parts and character codes written together.
    while (at() == '\'' || at() == '#') {
      if (at() == '\'') {
        ++FPos;
        for (;;) {
          // Only the end of the data or a zero byte counts as an unclosed string; line breaks
          // inside the quotes become part of the text.
          if (FPos >= FData.size() || FData[FPos] == '\0') Error(kecExpected, "'");
          if (FData[FPos] == '\'') {
            // A doubled quote stands for one quote character, so '''' yields a single quote and ''
            // an empty string.
            if (FPos + 1 < FData.size() && FData[FPos + 1] == '\'') {
              s += '\'';
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          s += FData[FPos++];
        }
      } else {
        ++FPos;
        s += static_cast<char>(ReadRangedInteger(0, 255, "0..255", true));
      }
    }
    SkipBlanks();
    if (at() != '+') break;
    ++FPos;
    SkipBlanks();
    if (at() != '\'' && at() != '#') Error(kecString);
  }
  return s;
}

int64_t TKTDFileReader::ReadTextChar() {
  // Reads past the end give a zero, which the checks below refuse like any other control
  // character.
  auto at = [this](size_t i) { return i < FData.size() ? FData[i] : '\0'; };
  if (at(FPos) == '#') {
    ++FPos;
    return ReadRangedInteger(0, 255, "0..255", true);
  }
  if (at(FPos) != '\'') Error(kecCharExpression);
  size_t start = FPos;
  char c = at(FPos + 1);
  size_t next;
  // A quote as the character must be doubled, so '''' is four characters long and the closing
  // quote is at offset 3 instead of 2. An empty pair '' is refused here.
  if (c == '\'') {
    if (at(FPos + 2) != '\'') ErrorAt(start + 1, kecCharExpression);
    next = FPos + 3;
  } else {
    if (static_cast<unsigned char>(c) < 32) ErrorAt(start + 1, kecCharExpression);
    next = FPos + 2;
  }
  if (at(next) != '\'') ErrorAt(next, kecExpected, "'");
  FPos = next + 1;
  return static_cast<unsigned char>(c);
}

TKTDValue TKTDFileReader::ReadTextElement(uint8_t Type) {
  TKTDValue v;
  if (const TIntRange* r = IntegerRange(Type)) {
    // Any value that fits 64 bits is valid for Int64, so it skips the range check.
    v.Integer = Type == ktInt64 ? ReadTextInteger(true) : ReadRangedInteger(r->Min, r->Max, r->Text, true);
    return v;
  }
  if (int n = TupleCount(Type)) {
    ReadFloatTuple(TupleElementType(Type), n, v);
    return v;
  }
  switch (Type) {
    case ktFloat: case ktFloatDbl: case ktFloatEx: v.Floats[0] = ReadTextFloat(Type); break;
    case ktDate: v.Floats[0] = ReadTextDate(); break;
    case ktTime: v.Floats[0] = ReadTextTime(); break;
    case ktDateTime: {
      double date = ReadTextDate();
      // The time part does not skip blanks itself, so those between date and time go here. The sum
      // is days plus day fraction: 18:00 adds 0.75.
      SkipBlanks();
      v.Floats[0] = date + ReadTextTime();
      break;
    }
    case ktBoolean: {
      const char* p = FData.c_str() + FPos;
      std::string ident;
      if (!::ReadIdentifier(p, ident)) Error(kecIdentifier);
      if (SameText(ident, "True")) v.Integer = 1;
      else if (!SameText(ident, "False")) Error(kecBoolean);
      // Moved only once the word is accepted, so a wrong word is reported at its start. False
      // needs no assignment because Integer starts at 0.
      FPos = static_cast<size_t>(p - FData.c_str());
      SkipBlanks();
      break;
    }
    case ktChar: v.Integer = ReadTextChar(); break;
    case ktString: v.Str = ReadTextString(); break;
    case ktGUID: {
      if (FPos >= FData.size() || FData[FPos] != '{') Error(kecExpected, "{");
      // Only collects hexadecimal digits and hyphens up to the closing brace; the layout between
      // the braces is left to StrToGUID, which gets the braces too.
      size_t start = FPos++;
      while (FPos < FData.size() && (FData[FPos] == '-' || IsHexDigitChar(FData[FPos]))) ++FPos;
      if (FPos >= FData.size() || FData[FPos] != '}') Error(kecExpected, "}");
      ++FPos;
      StrToGUID(FData.substr(start, FPos - start), v.GUID);
      break;
    }
    case ktVersion: {
      uint32_t version = 0;
      for (int part = 0; part < 4; ++part) {
        uint32_t n = static_cast<uint32_t>(ReadRangedInteger(0, 255, "0..255", false));
        // The first part lands in the highest byte and parts left out stay 0: 1.2 becomes
        // 0x01020000.
        version |= n << (24 - 8 * part);
        if (part == 3 || FPos >= FData.size() || FData[FPos] != '.') break;
        ++FPos;
      }
      v.Integer = version;
      break;
    }
    case ktPoint: {
      Expect('(');
      v.Integer = ReadRangedInteger(INT32_MIN, INT32_MAX, "-2147483648..2147483647", true);
      Expect(',');
      v.Integer2 = ReadRangedInteger(INT32_MIN, INT32_MAX, "-2147483648..2147483647", true);
      Expect(')');
      break;
    }
    default: Error(kecTypeIdentifier);
  }
  return v;
}

// Expects the cursor on the property name and leaves it on the first character of the value,
// behind "=" and any blanks.
int32_t TKTDFileReader::ReadTextPropertyHeader(std::string_view Name, uint8_t Type) {
  const size_t namePos = FPos;
  const char* p = FData.c_str() + FPos;
  std::string found;
  if (!::ReadIdentifier(p, found)) Error(kecIdentifier);
  FPos = static_cast<size_t>(p - FData.c_str());
  SkipBlanks();
  // Tested before the name comparison, so a property called "object" can't be read even if the
  // caller asks for it.
  if (SameText(found, "object")) ErrorAt(namePos, kecReservedObject);
  if (!SameText(found, Name)) ErrorAt(namePos, kecPropertyName, std::string(Name), found);
  Expect(':');
  p = FData.c_str() + FPos;
  std::string typeName;
  if (!::ReadIdentifier(p, typeName)) Error(kecTypeIdentifier);
  const TKTDTypeDesc* desc = KTDTypeByName(typeName);
  if (!desc) Error(kecTypeIdentifier);
  FPos = static_cast<size_t>(p - FData.c_str());
  SkipBlanks();
  uint8_t code = desc->Code;
  int64_t count = 1;
  if (FPos < FData.size() && FData[FPos] == '[') {
    Expect('[');
    count = ReadRangedInteger(0, INT32_MAX, "0..2147483647", true);
    // The number may be followed by blanks, and Expect accepts none before the bracket.
    SkipBlanks();
    Expect(']');
    code |= ktArray;
  }
  // The array bit takes part in the comparison, so a single value where an array is wanted, or the
  // reverse, is a type error too.
  if (code != Type) Error(kecPropertyType, TypeNameOf(Type), TypeNameOf(code));
  Expect('=');
  return static_cast<int32_t>(count);
}

void TKTDFileReader::ReadTextPropertyEnd() {
  // Some elements end right behind their last character, so blanks before the semicolon are
  // skipped here. Expect then skips those after it and puts the cursor on the next property name.
  SkipBlanks();
  Expect(';');
}

// ---- binary form

void TKTDFileReader::Need(size_t Count) {
  // Subtracting from the size can't wrap, whereas FPos + Count could for a huge Count. This needs
  // FPos <= size, which holds because Take moves the cursor only after this check.
  if (FData.size() - FPos < Count) Error(kecEndOfData);
}

// The pointer leads into the reader's own buffer, which is not changed after construction; no
// bytes are copied.
const char* TKTDFileReader::Take(size_t Count) {
  Need(Count);
  const char* p = FData.data() + FPos;
  FPos += Count;
  return p;
}

// Reads the type byte, the length-prefixed name and, for arrays, the count. The start of each
// field is remembered so that an error names the field and not the byte after it.
int32_t TKTDFileReader::ReadBinaryPropertyHeader(std::string_view Name, uint8_t Type) {
  const size_t typePos = FPos;
  uint8_t code = static_cast<uint8_t>(*Take(1));
  if (code != Type) ErrorAt(typePos, kecPropertyType, TypeNameOf(Type), TypeNameOf(code));
  const size_t namePos = FPos;
  size_t n = static_cast<uint8_t>(*Take(1));
  std::string stored(Take(n), n);
  if (n > Name.size() || !SameText(stored, Name.substr(0, n)))
    ErrorAt(namePos, kecPropertyName, std::string(Name), stored);
  if (!(Type & ktArray)) return 1;
  const size_t countPos = FPos;
  int32_t count = LoadLE<int32_t>(Take(4));
  // Every element takes at least one byte (a string its 4-byte length), so
  // a count beyond the bytes left cannot be true.
  const TKTDTypeDesc* desc = KTDTypeByCode(Type);
  size_t minSize = desc ? desc->Size : 1;
  // With 100 bytes left, a Coord3D array may claim at most 8 elements (96 bytes); 9 would need
  // 108. The product is formed in 64 bits so that a large count can't overflow it.
  if (count < 0 || static_cast<uint64_t>(count) * minSize > FData.size() - FPos) ErrorAt(countPos, kecEndOfData);
  return count;
}

void TKTDFileReader::ReadBinaryString(std::string* Keep) {
  const size_t lengthPos = FPos;
  int32_t length = LoadLE<int32_t>(Take(4));
  // A length that is negative or reaches past the end is reported at the length field, before the
  // cursor moves over the text.
  if (length < 0 || static_cast<size_t>(length) > FData.size() - FPos) ErrorAt(lengthPos, kecEndOfData);
  const char* bytes = Take(static_cast<size_t>(length));
  if (Keep) Keep->assign(bytes, static_cast<size_t>(length));
}

TKTDValue TKTDFileReader::ReadBinaryElement(uint8_t Type) {
  TKTDValue v;
  const TKTDTypeDesc* desc = KTDTypeByCode(Type);
  // Object has a table entry but no value that can be read, so it is refused along with unknown
  // codes. Type must come without the array bit, because the lookup ignores that bit but the
  // switch does not.
  if (!desc || Type == ktObject) Error(kecTypeIdentifier);
  if (Type == ktString) {
    ReadBinaryString(&v.Str);
    return v;
  }
  const char* p = Take(desc->Size);
  switch (Type) {
    case ktInt8: v.Integer = LoadLE<int8_t>(p); break;
    case ktUInt8: v.Integer = LoadLE<uint8_t>(p); break;
    case ktInt16: v.Integer = LoadLE<int16_t>(p); break;
    case ktUInt16: v.Integer = LoadLE<uint16_t>(p); break;
    case ktInt32: v.Integer = LoadLE<int32_t>(p); break;
    case ktUInt32: case ktVersion: v.Integer = LoadLE<uint32_t>(p); break;
    case ktInt64: v.Integer = LoadLE<int64_t>(p); break;
    // Any byte other than zero counts as True and is stored as 1.
    case ktBoolean: v.Integer = *p != 0; break;
    case ktChar: v.Integer = static_cast<uint8_t>(*p); break;
    case ktFloat: v.Floats[0] = LoadLE<float>(p); break;
    case ktFloatDbl: case ktDate: case ktTime: case ktDateTime: v.Floats[0] = LoadLE<double>(p); break;
    case ktFloatEx: {
      uint8_t bytes[10];
      std::memcpy(bytes, p, 10);
      v.Floats[0] = DecodeExtended(bytes);
      break;
    }
    case ktGUID: std::memcpy(&v.GUID, p, 16); break;
    case ktPoint:
      v.Integer = LoadLE<int32_t>(p);
      v.Integer2 = LoadLE<int32_t>(p + 4);
      break;
    // Only coordinates and matrices get here. Elements lie next to each other, so the offsets stay
    // inside the bytes taken as long as the table's Size is count times element size.
    default: {
      const int n = TupleCount(Type);
      const uint8_t element = TupleElementType(Type);
      for (int i = 0; i < n; ++i) {
        Extended& f = v.Floats[static_cast<size_t>(i)];
        if (element == ktFloat) {
          f = LoadLE<float>(p + 4 * i);
        } else if (element == ktFloatDbl) {
          f = LoadLE<double>(p + 8 * i);
        } else {
          uint8_t bytes[10];
          std::memcpy(bytes, p + 10 * i, 10);
          f = DecodeExtended(bytes);
        }
      }
    }
  }
  return v;
}

// ---- properties

int32_t TKTDFileReader::ReadPropertyHeader(std::string_view Name, uint8_t Type) {
  return FText ? ReadTextPropertyHeader(Name, Type) : ReadBinaryPropertyHeader(Name, Type);
}

TKTDValue TKTDFileReader::ReadValue(std::string_view Name, uint8_t Type) {
  // The array bit is dropped, so this call asks for a single value whatever the caller passes.
  Type &= 0x7F;
  ReadPropertyHeader(Name, Type);
  // Binary properties have no end mark; the next one starts right after the element.
  if (!FText) return ReadBinaryElement(Type);
  TKTDValue v = ReadTextElement(Type);
  ReadTextPropertyEnd();
  return v;
}

std::vector<TKTDValue> TKTDFileReader::ReadArray(std::string_view Name, uint8_t Type) {
  Type &= 0x7F;
  int32_t count = ReadPropertyHeader(Name, Type | ktArray);
  std::vector<TKTDValue> values;
  // The text form's count is only a claim until the elements are there.
  values.reserve(static_cast<size_t>(std::min<int32_t>(count, 1024)));
  if (!FText) {
    for (int32_t i = 0; i < count; ++i) values.push_back(ReadBinaryElement(Type));
    return values;
  }
  // The claimed count must match the list exactly: with too few elements the comma is missing,
  // with too many a comma stands where ")" is expected. A count of 0 needs "()".
  Expect('(');
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) Expect(',');
    values.push_back(ReadTextElement(Type));
    if (SkipsTrailingBlanks(Type)) SkipBlanks();
  }
  Expect(')');
  ReadTextPropertyEnd();
  return values;
}

void TKTDFileReader::ReadGUID(std::string_view Name, TGUID& Value) { Value = ReadValue(Name, ktGUID).GUID; }

void TKTDFileReader::ReadString(std::string_view Name, std::string& Value) {
  Value = ReadValue(Name, ktString).Str;
}

// Elements beyond Keep are still parsed, so the cursor ends behind the property in any case: with
// 10 elements and Keep 8, ten are read and eight stored.
void TKTDFileReader::ReadStringArray(std::string_view Name, std::vector<std::string>& Values, size_t Keep) {
  const int32_t count = ReadPropertyHeader(Name, ktString | ktArray);
  std::vector<std::string> values;
  // The text form's count is only a claim until the elements are there.
  values.reserve(std::min<size_t>({static_cast<size_t>(count), Keep, 1024}));
  if (!FText) {
    for (int32_t i = 0; i < count; ++i) {
      const bool keep = values.size() < Keep;
      // The slot is created first so that the bytes are copied straight into it; surplus elements
      // pass null and are only stepped over.
      if (keep) values.emplace_back();
      ReadBinaryString(keep ? &values.back() : nullptr);
    }
  } else {
    Expect('(');
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0) Expect(',');
      std::string s = ReadTextString();
      if (values.size() < Keep) values.push_back(std::move(s));
      SkipBlanks();
    }
    Expect(')');
    ReadTextPropertyEnd();
  }
  Values = std::move(values);
}

uint32_t TKTDFileReader::ReadVersion(std::string_view Name) {
  // Nothing is lost in the cast, since both forms store a version as an unsigned 32-bit number.
  return static_cast<uint32_t>(ReadValue(Name, ktVersion).Integer);
}

// ---- typed 3D files

void ReadTyped3DHeader(const std::string& FileName, bool BinaryOnly, TD3DFrame* Frame, TGUID& GUID,
                       uint32_t& Version, TLangText& Desc, std::string& Thumb) {
  (void)Frame;
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  // The constructor loads the whole file, so the reads below work on memory.
  TKTDFileReader reader(stream, BinaryOnly);
  // The four properties must come in just this order. Each output is set as soon as its property
  // is read, so an error further on leaves the earlier ones already changed.
  reader.ReadGUID("GUID", GUID);
  Version = reader.ReadVersion("Version");
  std::vector<std::string> desc;
  reader.ReadStringArray("Desc", desc, TLangText().Texts.size());
  // Clears the caller's old texts, so slots without an entry in the file don't keep them: two
  // entries fill slots 0 and 1 and the others stay at their default.
  Desc = TLangText();
  for (size_t i = 0; i < desc.size() && i < Desc.Texts.size(); ++i) Desc.Texts[i] = desc[i];
  reader.ReadString("Thumb", Thumb);
}
