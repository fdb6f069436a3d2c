// Typed files: the system's own property file format, and the header of
// typed 3D files (".kv3d").
//
// A typed file starts with a 16-character identifier (every character
// code 32 or above; nothing here interprets it) and the version text
// "1.0A" (text form) or "1.0B" (binary form), compared ignoring case. Then
// come named, typed properties that TKTDFileReader hands out one by one in
// file order: the caller names the property and its type, the reader
// checks both and returns the value.
//
// Text property:   Name : TypeName [ "[" count "]" ] = value ;
//                  (an array value is "(" values separated by "," ")")
// Binary property: type byte (bit 7 = array), name length byte, name,
//                  for arrays a signed 32-bit count, then the elements;
//                  little-endian, strings as a 32-bit length and bytes.
//
// Errors give their place: "Error in line L, C: " (text; CR counts a line,
// LF is not counted) or "Error at offset $XXXX: " (binary), followed by
// the message of the error code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/interfaces.h"
#include "foundation/lang.h"
#include "platform/core/exceptions.h"
#include "platform/core/numbers.h"
#include "platform/core/streams.h"

KV_EXCEPTION(EKTDFileError, Exception)
KV_EXCEPTION(EKTDFileInvalidHeader, EKTDFileError)

// A parse error with its place. Line and Column are 1-based (0 in binary
// files); Offset is the byte offset of the cursor from the start of the
// file; CharPos counts the characters before it without line feeds (0 in
// binary files).
class EKTDFileParseError : public EKTDFileError {
 public:
  EKTDFileParseError(std::string Message, uint8_t ErrorCode, int32_t Column, int32_t Line, int32_t Offset,
                     int32_t CharPos)
      : EKTDFileError(std::move(Message)),
        ErrorCode(ErrorCode),
        Column(Column),
        Line(Line),
        Offset(Offset),
        CharPos(CharPos) {}
  const char* ClassName() const noexcept override { return "EKTDFileParseError"; }

  uint8_t ErrorCode;
  int32_t Column;
  int32_t Line;
  int32_t Offset;
  int32_t CharPos;
};

// Error codes of EKTDFileParseError (the message texts are in the .cpp).
enum TKTDErrorCode : uint8_t {
  kecExpected = 0,             // "<x>" expected.
  kecCharExpression = 1,
  kecEndExpected = 2,          // not raised by these reads
  kecEndOfLine = 3,
  kecBoolean = 4,
  kecFloat = 5,
  kecIdentifier = 6,
  kecInteger = 7,
  kecObjectExpected = 8,       // not raised by these reads
  kecReservedObject = 9,
  kecString = 10,
  kecTypeIdentifier = 11,
  kecUnknown = 12,             // not raised by these reads
  kecInvalidDate = 13,
  kecInvalidTime = 14,
  kecPropertyName = 15,
  kecPropertyType = 16,
  kecFloatRange = 17,
  kecIntegerRange = 18,
  // A binary file that ends inside a property, or whose length or count
  // field reaches beyond its end.
  kecEndOfData = 19,
};

// Value type codes; bit 7 (ktArray) marks an array of that type.
enum TKTDType : uint8_t {
  ktObject = 3,
  ktInt8 = 8,
  ktUInt8 = 9,
  ktInt16 = 10,
  ktUInt16 = 11,
  ktInt32 = 12,
  ktUInt32 = 13,
  ktInt64 = 14,
  ktFloat = 15,
  ktFloatDbl = 16,
  ktFloatEx = 17,
  ktDate = 18,
  ktTime = 19,
  ktDateTime = 20,
  ktBoolean = 21,
  ktChar = 22,
  ktString = 23,
  ktGUID = 24,
  ktVersion = 25,
  ktPoint = 26,
  ktCoord2D = 27,
  ktCoord2DDbl = 28,
  ktCoord2DEx = 29,
  ktCoord3D = 30,
  ktCoord3DDbl = 31,
  ktCoord3DEx = 32,
  ktMatrix4x4 = 33,
  ktMatrix4x4Dbl = 34,
  ktMatrix4x4Ex = 35,
};
inline constexpr uint8_t ktArray = 128;

struct TKTDTypeDesc {
  uint8_t Code;
  // Binary size of one element in bytes ("String" 4: its length field).
  uint8_t Size;
  const char* Name;
};

// The entry of a code 0..35 (bit 7 ignored); null for unused codes.
const TKTDTypeDesc* KTDTypeByCode(uint8_t Code) noexcept;
// The entry of a type name, ignoring case; null when unknown.
const TKTDTypeDesc* KTDTypeByName(std::string_view Name) noexcept;

// One value as read. Which fields hold it depends on the type:
//   integer types, Boolean (0/1), Char (code), Version: Integer
//   Point: Integer (x) and Integer2 (y)
//   Float types, Date, Time, DateTime (days since 1899-12-30): Floats[0]
//   coordinates and matrices: Floats[0..n-1], matrices row by row
//   String: Str; GUID: GUID
struct TKTDValue {
  int64_t Integer = 0;
  int64_t Integer2 = 0;
  std::array<Extended, 16> Floats{};
  std::string Str;
  TGUID GUID{};
};

class TKTDFileReader {
 public:
  // Reads the whole stream from its position and the header. Raises
  // EKTDFileInvalidHeader "Invalid header" for a bad identifier or version
  // text, and for a text file when BinaryOnly is set.
  TKTDFileReader(TStream& Stream, bool BinaryOnly);

  const std::string& Identifier() const noexcept { return FIdentifier; }
  bool IsText() const noexcept { return FText; }

  // The next property, which must be called Name and be of exactly the
  // type Type (an element type; the array forms take the element type).
  TKTDValue ReadValue(std::string_view Name, uint8_t Type);
  std::vector<TKTDValue> ReadArray(std::string_view Name, uint8_t Type);

  void ReadGUID(std::string_view Name, TGUID& Value);
  void ReadString(std::string_view Name, std::string& Value);
  // Every element is read and checked; only the first Keep are stored, each
  // straight into its string (no value record per element), so memory
  // follows the text that is kept rather than the element count. Values
  // is replaced only when the whole property has been read.
  void ReadStringArray(std::string_view Name, std::vector<std::string>& Values, size_t Keep = SIZE_MAX);
  uint32_t ReadVersion(std::string_view Name);

 private:
  // Property header: checks name and type and returns the element count
  // (1 for a single value).
  int32_t ReadPropertyHeader(std::string_view Name, uint8_t Type);
  int32_t ReadTextPropertyHeader(std::string_view Name, uint8_t Type);
  int32_t ReadBinaryPropertyHeader(std::string_view Name, uint8_t Type);
  TKTDValue ReadTextElement(uint8_t Type);
  TKTDValue ReadBinaryElement(uint8_t Type);
  // A binary string element; its bytes are copied only when Keep is set.
  void ReadBinaryString(std::string* Keep);
  void ReadTextPropertyEnd();

  // Text-form lexical helpers.
  void Expect(char C);
  void SkipBlanks() noexcept;
  int64_t ReadTextInteger(bool AllowHex);
  int64_t ReadRangedInteger(int64_t Min, int64_t Max, const char* Range, bool AllowHex);
  Extended ReadTextFloat(uint8_t Type);
  void ReadFloatTuple(uint8_t ElementType, int Count, TKTDValue& Value);
  double ReadTextDate();
  double ReadTextTime();
  std::string ReadTextString();
  int64_t ReadTextChar();

  // Binary-form helpers.
  void Need(size_t Count);
  const char* Take(size_t Count);

  [[noreturn]] void Error(uint8_t Code, const std::string& Detail = std::string(),
                          const std::string& Detail2 = std::string());
  [[noreturn]] void ErrorAt(size_t Pos, uint8_t Code, const std::string& Detail = std::string(),
                            const std::string& Detail2 = std::string());

  std::string FData;
  size_t FPos = 0;
  std::string FIdentifier;
  bool FText = false;
};

// The header of a typed 3D file: GUID, Version, Desc (a String array, the
// first eight entries into the language slots) and Thumb (a String, not
// interpreted). The frame argument is not used.
class TD3DFrame;
void ReadTyped3DHeader(const std::string& FileName, bool BinaryOnly, TD3DFrame* Frame, TGUID& GUID,
                       uint32_t& Version, TLangText& Desc, std::string& Thumb);
