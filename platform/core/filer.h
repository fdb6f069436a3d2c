// Reader and writer of the binary component stream ("TPF0").
//
// A stream holds the signature "TPF0" and one component: an optional
// prefix byte ($F0 | filer flags, then the child position when ffChildPos
// is set), the class name and the component name as short strings (one
// length byte), the properties as (short-string name, value) pairs ending
// in vaNull, and the nested components, also ending in vaNull. A value is
// one TValueType byte followed by its data, little-endian:
//
//   vaInt8/16/32/64      1/2/4/8-byte signed integer
//   vaExtended           10-byte x87 extended (see EncodeExtended)
//   vaSingle, vaDouble   4- and 8-byte IEEE floats
//   vaCurrency           8-byte integer, value x 10000
//   vaDate               8-byte double, days since 1899-12-30
//   vaString             length byte and bytes; vaLString: 4-byte length
//   vaWString            4-byte count and UTF-16 units; vaUTF8String: 4-byte
//                        length and UTF-8 bytes (both read as Windows-1252)
//   vaIdent              length byte and identifier; vaFalse, vaTrue, vaNil,
//                        vaNull carry no data
//   vaBinary             4-byte size and bytes
//   vaSet                short strings ending in an empty one
//   vaList               values ending in vaNull
//   vaCollection         items (optional integer index, vaList of
//                        properties ending in vaNull) ending in vaNull
//
// Reading checks every length and count against the bytes left, so a
// truncated or corrupt stream raises EReadError (EInvalidImage for a bad
// signature) and never allocates beyond the stream's size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/classes.h"
#include "platform/core/delegates.h"
#include "platform/core/numbers.h"
#include "platform/core/streams.h"
#include "platform/core/typinfo.h"

enum class TValueType : uint8_t {
  vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary,
  vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64,
  vaUTF8String, vaDouble,
};
using enum TValueType;
inline constexpr uint8_t kMaxValueType = static_cast<uint8_t>(vaDouble);

// Component header flags.
enum class TFilerFlag : uint8_t { ffInherited, ffChildPos, ffInline };
using enum TFilerFlag;
using TFilerFlags = TEnumSet<TFilerFlag>;

inline constexpr char kFilerSignature[4] = {'T', 'P', 'F', '0'};
// Deepest nesting of components or lists that a stream may hold; deeper
// input is refused as invalid rather than exhausting the call stack.
inline constexpr int kMaxStreamNesting = 512;

// The 10-byte x87 extended format: 64-bit mantissa with explicit integer
// bit, 15-bit exponent biased by 16383, sign bit; little-endian. Exact for
// every double; long double values keep what fits in 64 mantissa bits.
void EncodeExtended(Extended Value, uint8_t (&Bytes)[10]) noexcept;
Extended DecodeExtended(const uint8_t (&Bytes)[10]) noexcept;

class TFiler;
using TReaderProc = TDelegate<void(TReader& Reader)>;
using TWriterProc = TDelegate<void(TWriter& Writer)>;
using TStreamProc = TDelegate<void(TStream& Stream)>;

class TFiler : public TObject {
  KV_CLASS(TFiler, TObject)
 public:
  explicit TFiler(TStream& Stream) : FStream(Stream) {}

  TStream& Stream() const noexcept { return FStream; }
  // The component whose stream this is, and the one that component
  // references are resolved against.
  TComponent* Root() const noexcept { return FRoot; }
  TComponent* LookupRoot() const noexcept { return FLookupRoot; }
  // Always null: streams are written without ancestors.
  TPersistent* Ancestor() const noexcept { return nullptr; }

  // Called from DefineProperties. A reader calls ReadData when the stream
  // holds a property of that name; a writer writes the name and calls
  // WriteData when HasData is true. A binary property's data is handed
  // over as a stream.
  virtual void DefineProperty(std::string_view Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) = 0;
  virtual void DefineBinaryProperty(std::string_view Name, TStreamProc ReadData, TStreamProc WriteData,
                                    bool HasData) = 0;

 protected:
  // An object's owner, for the reader's walk from an item to its collection.
  static TPersistent* OwnerOf(TPersistent* Object) { return Object->GetOwner(); }

  TStream& FStream;
  TComponent* FRoot = nullptr;
  TComponent* FLookupRoot = nullptr;
};

// Currency's scaled integer for a float: value x 10000 rounded half to even,
// as the currency type converts. False for NaN and values outside the
// currency range (about +-9.2e14).
bool FloatToCurrency(Extended value, int64_t& scaled) noexcept;

class TReader : public TFiler {
  KV_CLASS(TReader, TFiler)
 public:
  explicit TReader(TStream& Stream);
  // Puts the stream back at the first byte the reader did not use.
  ~TReader() override;

  // Reads "TPF0" and one component into Root (created from its class name
  // through the registry, without owner, when Root is null); nested
  // components are created with Root as owner. References by name are
  // fixed up and Loaded runs for every component read, after the whole
  // stream. On failure the components created by the read are freed.
  TComponent* ReadRootComponent(TComponent* Root);
  // One component header, properties and children; the component is made
  // through the registry with Owner and Parent unless given (or found by
  // name for inherited and inline headers).
  TComponent* ReadComponent(TComponent* Component);
  // Properties up to vaNull, then the nested components up to vaNull.
  void ReadData(TComponent* Instance);
  void ReadSignature();
  void ReadPrefix(TFilerFlags& Flags, int& AChildPos);
  void ReadProperty(TPersistent* Instance);
  void ReadCollection(TCollection* Collection);

  // Owner and parent of the components being created.
  TComponent* Owner() const noexcept { return FOwner; }
  void SetOwner(TComponent* Value) noexcept { FOwner = Value; }
  TComponent* Parent() const noexcept { return FParent; }
  void SetParent(TComponent* Value) noexcept { FParent = Value; }

  TValueType ReadValue();
  TValueType NextValue();
  // Reads a value type and raises EReadError unless it is Value.
  void CheckValue(TValueType Value);
  bool EndOfList();
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }

  int32_t ReadInteger();
  int64_t ReadInt64();
  bool ReadBoolean();
  // The float readers accept any float or integer value.
  Extended ReadFloat();
  float ReadSingle() { return static_cast<float>(ReadFloat()); }
  double ReadDouble() { return static_cast<double>(ReadFloat()); }
  // Currency as its scaled 64-bit integer (value x 10000); a float value is
  // converted as FloatToCurrency does, EReadError when it cannot be.
  int64_t ReadCurrency();
  double ReadDate();
  // Any string value, as Windows-1252 bytes.
  std::string ReadString();
  // vaIdent, or the names of vaFalse, vaTrue, vaNil and vaNull.
  std::string ReadIdent();
  // A short string without value type.
  std::string ReadStr();
  char ReadChar();
  // Skips one value of any type.
  void SkipValue();

  void Read(void* Buffer, int64_t Count);
  uint8_t ReadByte();
  // Bytes of the stream not yet read.
  int64_t BytesLeft() const noexcept { return FStreamLeft + static_cast<int64_t>(FBufEnd - FBufPos); }
  // Nesting bookkeeping shared with the text converter.
  void EnterNesting();
  void LeaveNesting() noexcept { --FNesting; }

  void DefineProperty(std::string_view Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
  void DefineBinaryProperty(std::string_view Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;

 private:
  struct TFixup {
    TPersistent* Instance;
    const TPropInfo* Prop;
    std::string Name;
  };

  bool Fill();
  void CheckCount(int64_t Count);
  [[noreturn]] void InvalidValue();
  void ReadPropValue(TPersistent* Instance, const TPropInfo& Prop);
  uint64_t ReadSetBits(const TEnumInfo& Info);
  TComponent* ResolveReference(const std::string& Name) const;
  // Forgets the queued references of the items Collection holds, before
  // they are freed.
  void DropFixupsWithin(TCollection* Collection);
  void DoFixupReferences();
  void ReadDataInner(TComponent* Instance);

  std::array<uint8_t, 4096> FBuf;
  size_t FBufPos = 0;
  size_t FBufEnd = 0;
  int64_t FStreamLeft = 0;
  TComponent* FOwner = nullptr;
  TComponent* FParent = nullptr;
  // Name of the property being read, until a DefineProperty takes it.
  std::string FPropName;
  std::vector<TFixup> FFixups;
  std::vector<TComponent*> FLoaded;
  int FNesting = 0;
};

class TWriter : public TFiler {
  KV_CLASS(TWriter, TFiler)
 public:
  explicit TWriter(TStream& Stream) : TFiler(Stream) {}

  // "TPF0" and Root with its children.
  void WriteRootComponent(TComponent* Root) { WriteDescendent(Root, nullptr); }
  // Ancestors (inherited forms) are not supported: AAncestor must be null.
  void WriteDescendent(TComponent* Root, TComponent* AAncestor);
  void WriteComponent(TComponent* Component);
  // Header, properties, vaNull, children (GetChildren), vaNull.
  void WriteData(TComponent* Instance);
  void WriteSignature();
  void WritePrefix(TFilerFlags Flags, int AChildPos);
  // Published properties that are stored and not default, then the
  // defined ones (DefineProperties).
  void WriteProperties(TPersistent* Instance);
  void WritePropName(std::string_view Name);
  void WriteCollection(TCollection* Collection);

  void WriteValue(TValueType Value);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  // The smallest of vaInt8, vaInt16, vaInt32, vaInt64 that holds Value.
  void WriteInteger(int64_t Value);
  void WriteInt64(int64_t Value) { WriteInteger(Value); }
  void WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }
  void WriteFloat(Extended Value);
  void WriteSingle(float Value);
  void WriteDouble(double Value);
  void WriteCurrency(int64_t Scaled);
  void WriteDate(double Value);
  // vaString up to 255 bytes, vaLString above.
  void WriteString(std::string_view Value);
  // vaFalse, vaTrue, vaNil, vaNull for those names, else vaIdent.
  void WriteIdent(std::string_view Ident);
  // A short string; raises EWriteError above 255 bytes.
  void WriteStr(std::string_view Value);
  void WriteChar(char Value) { WriteString(std::string_view(&Value, 1)); }
  void WriteBinaryData(const void* Data, int64_t Size);
  void Write(const void* Buffer, int64_t Count) { FStream.WriteBuffer(Buffer, Count); }

  void DefineProperty(std::string_view Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
  void DefineBinaryProperty(std::string_view Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;

 private:
  void WriteProperty(TPersistent* Instance, const TPropInfo& Prop);
  std::string ReferenceName(TComponent* Component) const;
  // Dotted prefix of the nested object whose properties are written.
  std::string FPropPath;
};

// Reads one component from a binary component stream at its position
// (TReader::ReadRootComponent) and leaves the stream right after it.
TComponent* ReadComponent(TStream& Stream, TComponent* Instance);
// Writes the component as a binary component stream.
void WriteComponent(TStream& Stream, TComponent* Component);
