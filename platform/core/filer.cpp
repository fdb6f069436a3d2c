/*
 * Stores component trees as tagged binary data and builds them again. After a signature, each
 * component has an optional prefix, class name, name, property list and child list, both lists
 * ending in vaNull. TReader takes its bytes through one buffer, and ReadData moves FOwner and
 * FParent down a level while it reads children. References between components wait in FFixups
 * until the whole tree exists; then they are set and Loaded is called. TWriter produces the same
 * layout, so a change to one side needs its match on the other and in SkipValue.
 */
#include "platform/core/filer.h"

#include "platform/core/text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little, "stream values are read in place as little-endian");

KV_IMPLEMENT_CLASS(TFiler, TObject)
KV_IMPLEMENT_CLASS(TReader, TFiler)
KV_IMPLEMENT_CLASS(TWriter, TFiler)

namespace {
constexpr const char* SReadOnlyProperty = "Property is read-only";
constexpr const char* SAncestorNotFound = "Ancestor for '%s' not found";

// The writer picks the narrowest integer that fits, so readers must accept the group and not one
// particular width.
bool IsIntegerValue(TValueType v) noexcept { return v == vaInt8 || v == vaInt16 || v == vaInt32 || v == vaInt64; }

// Copies because the bytes may be unaligned for T. T also decides the sign: the byte 0xFF gives -1
// as int8_t.
template <class T>
T FromBytes(const uint8_t* p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The tag byte and the value's bytes, in one write.
template <class T>
void WriteTagged(TWriter& w, TValueType type, const T& value) {
  // A byte array has no padding, which a struct of tag and value could have. 300 as vaInt16
  // becomes the tag, 0x2C, 0x01.
  uint8_t b[1 + sizeof(T)];
  b[0] = static_cast<uint8_t>(type);
  std::memcpy(b + 1, &value, sizeof(T));
  w.Write(b, sizeof b);
}

// Counts a level of recursion for the lifetime of the guard.
struct TNestingGuard {
  // If EnterNesting throws, the guard was never constructed and its destructor does not run;
  // EnterNesting therefore takes back its own count.
  explicit TNestingGuard(TReader& r) : R(r) { R.EnterNesting(); }
  ~TNestingGuard() { R.LeaveNesting(); }
  TReader& R;
};
}  // namespace

// ---- 10-byte extended

void EncodeExtended(Extended Value, uint8_t (&Bytes)[10]) noexcept {
  uint64_t mant = 0;
  uint16_t exp = 0;
  // Every NaN is stored with this one mantissa, so its payload is lost; the sign is still added
  // below.
  if (std::isnan(Value)) {
    exp = 0x7FFF;
    mant = 0xC000000000000000ull;
  } else if (std::isinf(Value)) {
    exp = 0x7FFF;
    mant = 0x8000000000000000ull;
  } else if (Value != 0) {
    int e = 0;
    Extended m = std::frexp(std::fabs(Value), &e);  // |Value| = m * 2^e, m in [0.5, 1)
    // frexp's mantissa lies in [0.5, 1) while the format counts from 1, hence e - 1. For 1.0, m is
    // 0.5 and e is 1, so biased is 16383 and the mantissa 0.5 * 2^64 = 0x8000000000000000: the
    // leading one is stored, not implied.
    int biased = e - 1 + 16383;
    if (biased >= 0x7FFF) {
      exp = 0x7FFF;
      mant = 0x8000000000000000ull;
    } else if (biased <= 0) {
      // Denormal: |Value| = mant * 2^(-16382 - 63).
      mant = static_cast<uint64_t>(std::ldexp(std::fabs(Value), 16382 + 63));
      exp = 0;
    } else {
      mant = static_cast<uint64_t>(std::ldexp(m, 64));
      exp = static_cast<uint16_t>(biased);
    }
  }
  // signbit rather than a comparison with zero, so that -0.0 keeps its sign. For -1.0 the exponent
  // word 0x3FFF becomes 0xBFFF.
  if (std::signbit(Value)) exp |= 0x8000;
  std::memcpy(Bytes, &mant, 8);
  std::memcpy(Bytes + 8, &exp, 2);
}

Extended DecodeExtended(const uint8_t (&Bytes)[10]) noexcept {
  uint64_t mant;
  uint16_t se;
  std::memcpy(&mant, Bytes, 8);
  std::memcpy(&se, Bytes + 8, 2);
  bool negative = (se & 0x8000) != 0;
  int exp = se & 0x7FFF;
  Extended v;
  // The shift drops the stored leading one: nothing left means infinity, any fraction bit means
  // NaN. Other values treat the mantissa as an integer, hence the extra -63: 1.0 is 2^63 *
  // 2^(16383 - 16383 - 63).
  if (exp == 0x7FFF)
    v = (mant << 1) == 0 ? std::numeric_limits<Extended>::infinity() : std::numeric_limits<Extended>::quiet_NaN();
  else if (exp == 0)
    v = std::ldexp(static_cast<Extended>(mant), -16382 - 63);
  else
    v = std::ldexp(static_cast<Extended>(mant), exp - 16383 - 63);
  return negative ? -v : v;
}

// ---- TReader

TReader::TReader(TStream& Stream) : TFiler(Stream) {
  // The size is taken once, so data appended to the stream later is not seen by this reader. A
  // position beyond the end counts as nothing left.
  int64_t pos = Stream.Position();
  int64_t size = Stream.Size();
  FStreamLeft = size > pos ? size - pos : 0;
}

// The buffer reads ahead of what was asked for, so the surplus is handed back by seeking: with
// 1000 bytes buffered and 120 used, the stream moves back 880 and its next user starts right after
// the data consumed.
TReader::~TReader() {
  auto unread = static_cast<int64_t>(FBufEnd - FBufPos);
  if (unread > 0) {
    try {
      FStream.Seek(-unread, soCurrent);
    } catch (...) {
      // Nothing to report from a destructor; the stream position is then
      // past the data read.
    }
  }
}

// Call with the buffer used up, since it is overwritten from the start. False means no more data,
// and the callers turn that into EReadError.
bool TReader::Fill() {
  if (FStreamLeft <= 0) return false;
  int64_t want = std::min<int64_t>(FStreamLeft, static_cast<int64_t>(FBuf.size()));
  int64_t got = FStream.Read(FBuf.data(), want);
  if (got <= 0) {
    // Makes the end final: later calls fail without asking the stream again.
    FStreamLeft = 0;
    return false;
  }
  FBufPos = 0;
  FBufEnd = static_cast<size_t>(got);
  FStreamLeft -= got;
  return true;
}

// Tests a length found in the stream before memory is reserved for it. A string claiming
// 2000000000 bytes with 100 left fails here and not in the allocation.
void TReader::CheckCount(int64_t Count) {
  if (Count < 0 || Count > BytesLeft()) throw EReadError(RtlConsts::SReadError);
}

// Must throw: the default branches of the value-returning methods end in this call and have no
// return of their own.
void TReader::InvalidValue() { throw EReadError(RtlConsts::SInvalidPropertyValue); }

void TReader::EnterNesting() {
  if (++FNesting > kMaxStreamNesting) {
    --FNesting;
    throw EReadError(RtlConsts::SInvalidImage);
  }
}

// The whole count is checked before the first byte is copied, so a request beyond the end consumes
// nothing.
void TReader::Read(void* Buffer, int64_t Count) {
  CheckCount(Count);
  auto* out = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    if (FBufPos == FBufEnd) {
      // With the buffer empty, a request at least as large as it goes straight to the caller's
      // memory and saves a copy.
      if (Count >= static_cast<int64_t>(FBuf.size())) {
        int64_t got = FStream.Read(out, Count);
        // A negative result must not make the remaining count grow.
        FStreamLeft -= std::max<int64_t>(got, 0);
        if (got != Count) throw EReadError(RtlConsts::SReadError);
        return;
      }
      if (!Fill()) throw EReadError(RtlConsts::SReadError);
    }
    size_t n = std::min(static_cast<size_t>(Count), FBufEnd - FBufPos);
    std::memcpy(out, FBuf.data() + FBufPos, n);
    FBufPos += n;
    out += n;
    Count -= static_cast<int64_t>(n);
  }
}

uint8_t TReader::ReadByte() {
  if (FBufPos == FBufEnd && !Fill()) throw EReadError(RtlConsts::SReadError);
  return FBuf[FBufPos++];
}

// Looks at the tag without consuming it, for callers that choose a method which reads the tag
// itself. ReadValue does the same check but moves on.
TValueType TReader::NextValue() {
  if (FBufPos == FBufEnd && !Fill()) throw EReadError(RtlConsts::SReadError);
  uint8_t b = FBuf[FBufPos];
  if (b > kMaxValueType) InvalidValue();
  return static_cast<TValueType>(b);
}

TValueType TReader::ReadValue() {
  uint8_t b = ReadByte();
  if (b > kMaxValueType) InvalidValue();
  return static_cast<TValueType>(b);
}

void TReader::CheckValue(TValueType Value) {
  if (ReadValue() != Value) InvalidValue();
}

// The byte after a list element is either vaNull or the start of the next
// element, which may be a property or component name's length byte rather
// than a value type, so it is compared, not validated.
bool TReader::EndOfList() {
  if (FBufPos == FBufEnd && !Fill()) throw EReadError(RtlConsts::SReadError);
  return FBuf[FBufPos] == static_cast<uint8_t>(vaNull);
}

// Accepts any stored width and extends the sign to 64 bits. The tag is consumed even when it turns
// out not to be an integer.
int64_t TReader::ReadInt64() {
  uint8_t b[8];
  switch (ReadValue()) {
    case vaInt8: Read(b, 1); return FromBytes<int8_t>(b);
    case vaInt16: Read(b, 2); return FromBytes<int16_t>(b);
    case vaInt32: Read(b, 4); return FromBytes<int32_t>(b);
    case vaInt64: Read(b, 8); return FromBytes<int64_t>(b);
    default: InvalidValue();
  }
}

int32_t TReader::ReadInteger() {
  int64_t v = ReadInt64();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) InvalidValue();
  return static_cast<int32_t>(v);
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
    case vaTrue: return true;
    case vaFalse: return false;
    default: InvalidValue();
  }
}

// Peeks first because ReadInt64 wants the tag still unread; for the other types the tag is then
// consumed here. Whole numbers are valid floats in the stream.
Extended TReader::ReadFloat() {
  TValueType t = NextValue();
  if (IsIntegerValue(t)) return static_cast<Extended>(ReadInt64());
  ReadValue();
  uint8_t b[10];
  switch (t) {
    case vaExtended: Read(b, 10); return DecodeExtended(b);
    case vaDouble:
    case vaDate: Read(b, 8); return FromBytes<double>(b);
    case vaSingle: Read(b, 4); return FromBytes<float>(b);
    // Currency is stored as an integer count of ten-thousandths: 12345 is 1.2345.
    case vaCurrency: Read(b, 8); return static_cast<Extended>(FromBytes<int64_t>(b)) / 10000;
    default: InvalidValue();
  }
}

bool FloatToCurrency(Extended value, int64_t& scaled) noexcept {
  // 2^63 is exact in Extended, and nearbyint rounds half to even in the
  // default rounding mode.
  const Extended r = std::nearbyint(value * 10000);
  // Written as a negated range so that NaN, which fails every comparison, is refused too. The
  // upper bound is exclusive because 2^63 itself does not fit in int64_t. On refusal scaled stays
  // untouched.
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) return false;
  scaled = static_cast<int64_t>(r);
  return true;
}

// A stored currency is copied as its 64-bit integer without passing through floating point. Other
// numbers are scaled and rounded: 2.5 gives 25000.
int64_t TReader::ReadCurrency() {
  if (NextValue() != vaCurrency) {
    int64_t scaled;
    if (!FloatToCurrency(ReadFloat(), scaled)) InvalidValue();
    return scaled;
  }
  ReadValue();
  uint8_t b[8];
  Read(b, 8);
  return FromBytes<int64_t>(b);
}

double TReader::ReadDate() { return static_cast<double>(ReadFloat()); }

// A bare string with no tag: one length byte, then up to 255 bytes. Names use this form, and an
// empty one ends a set.
std::string TReader::ReadStr() {
  uint8_t len = ReadByte();
  std::string s(len, '\0');
  Read(s.data(), len);
  return s;
}

// UTF-8 and UTF-16 values are converted to Windows-1252; vaString and vaLString are returned byte
// for byte. Length prefixes are checked before the memory is allocated.
std::string TReader::ReadString() {
  uint8_t b[4];
  TValueType type = ReadValue();
  switch (type) {
    case vaString: return ReadStr();
    case vaLString:
    case vaUTF8String: {
      bool utf8 = type == vaUTF8String;
      Read(b, 4);
      int32_t len = FromBytes<int32_t>(b);
      CheckCount(len);
      std::string s(static_cast<size_t>(len), '\0');
      Read(s.data(), len);
      return utf8 ? Utf8ToCp1252(s) : s;
    }
    case vaWString: {
      Read(b, 4);
      int32_t count = FromBytes<int32_t>(b);
      if (count < 0) InvalidValue();
      // Widened before doubling, since 1500000000 units are 3000000000 bytes, more than int32_t
      // holds.
      CheckCount(int64_t{count} * 2);
      std::u16string units(static_cast<size_t>(count), u'\0');
      Read(units.data(), int64_t{count} * 2);
      return Utf16ToCp1252(units);
    }
    default: InvalidValue();
  }
}

// Counterpart of WriteIdent: four words have tags of their own with no text after them and are
// turned back into names here.
std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return "False";
    case vaTrue: return "True";
    case vaNil: return "nil";
    case vaNull: return "Null";
    default: InvalidValue();
  }
}

char TReader::ReadChar() {
  std::string s = ReadString();
  // Checked after conversion, so a letter stored as two UTF-8 bytes still counts as one character.
  if (s.size() != 1) InvalidValue();
  return s[0];
}

// Steps over one value of any type without keeping it, so it has to know the layout behind each
// tag. There is no default branch: a new value type without a case here would lose its tag and
// leave its data to be read as the next item.
void TReader::SkipValue() {
  uint8_t b[10];
  auto skip = [&](int64_t n) {
    // Checks the full length first, so a negative one raises an error instead of skipping nothing.
    // The bytes then go through b in pieces: 25 as 10, 10 and 5.
    CheckCount(n);
    while (n > 0) {
      int64_t k = std::min<int64_t>(n, sizeof b);
      Read(b, k);
      n -= k;
    }
  };
  auto length32 = [&]() {
    Read(b, 4);
    return int64_t{FromBytes<int32_t>(b)};
  };
  switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil: break;
    case vaList: {
      TNestingGuard guard(*this);
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      break;
    }
    case vaInt8: skip(1); break;
    case vaInt16: skip(2); break;
    case vaInt32:
    case vaSingle: skip(4); break;
    case vaInt64:
    case vaCurrency:
    case vaDate:
    case vaDouble: skip(8); break;
    case vaExtended: skip(10); break;
    case vaString:
    case vaIdent: skip(ReadByte()); break;
    case vaBinary:
    case vaLString:
    case vaUTF8String: skip(length32()); break;
    case vaWString: {
      int64_t n = length32();
      if (n < 0) InvalidValue();
      skip(n * 2);
      break;
    }
    case vaSet:
      // A set is a run of names closed by an empty one; the loop consumes that terminator as well.
      while (!ReadStr().empty()) {
      }
      break;
    case vaCollection: {
      TNestingGuard guard(*this);
      while (!EndOfList()) {
        // An item may be preceded by an integer. It is optional, so it is recognised by its tag.
        if (IsIntegerValue(NextValue())) SkipValue();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      break;
    }
  }
}

void TReader::ReadSignature() {
  char sig[4];
  // Without this test a stream shorter than four bytes would raise EReadError from Read instead of
  // the EInvalidImage given for a wrong signature.
  if (BytesLeft() < 4) throw EInvalidImage(RtlConsts::SInvalidImage);
  Read(sig, 4);
  if (std::memcmp(sig, kFilerSignature, 4) != 0) throw EInvalidImage(RtlConsts::SInvalidImage);
}

// The prefix byte is optional and known by its high four bits being set. Any other byte is the
// length of the class name that follows and stays unread. AChildPos changes only when the flag
// says that a position follows, so callers set their own default beforehand.
void TReader::ReadPrefix(TFilerFlags& Flags, int& AChildPos) {
  Flags = TFilerFlags();
  if (FBufPos == FBufEnd && !Fill()) throw EReadError(RtlConsts::SReadError);
  uint8_t b = FBuf[FBufPos];
  if ((b & 0xF0) != 0xF0) return;
  ++FBufPos;
  Flags = TFilerFlags::FromBits(b & 0x07);
  if (Flags.Contains(ffChildPos)) AChildPos = ReadInteger();
}

// The streamed class name chooses the class only when Root is null. On failure a root created here
// is deleted, while one passed in stays with the caller, partly read but with its reading and
// loading flags cleared.
TComponent* TReader::ReadRootComponent(TComponent* Root) {
  ReadSignature();
  TFilerFlags flags;
  int childPos = 0;
  ReadPrefix(flags, childPos);
  std::string className = ReadStr();
  std::string name = ReadStr();
  bool created = false;
  if (!Root) {
    Root = CreateComponent(FindClass(className), nullptr);
    created = true;
  }
  FRoot = Root;
  FLookupRoot = Root;
  FOwner = Root;
  FParent = Root;
  try {
    Root->IncludeState(csLoading);
    Root->IncludeState(csReading);
    if (!SameIdent(Root->Name(), name)) {
      // The root keeps the streamed name when its owner has none of that
      // name; otherwise it gets the first free "<name>_<n>", as the runtime
      // does for a second instance of a module.
      std::string unique = name;
      TComponent* owner = Root->Owner();
      for (int i = 1; owner && !unique.empty(); ++i) {
        TComponent* other = owner->FindComponent(unique);
        // Finding Root itself counts as free. With X and X_1 taken by others, the third round
        // settles on X_2.
        if (!other || other == Root) break;
        unique = name + "_" + std::to_string(i);
      }
      Root->SetName(unique);
    }
    // Entered before its contents are read, so Loaded later reaches the root before its children;
    // ReadComponent keeps the same order.
    FLoaded.push_back(Root);
    Root->ReadState(*this);
    Root->ExcludeState(csReading);
    // References are set before any Loaded call, so those methods can already use them.
    DoFixupReferences();
    std::vector<TComponent*> loaded;
    // The list is moved to a local, so nothing that a Loaded method does to FLoaded can disturb
    // the loop.
    loaded.swap(FLoaded);
    for (TComponent* c : loaded) c->Loaded();
  } catch (...) {
    // Both lists hold plain pointers into the tree, so they are emptied before the root may be
    // deleted.
    FFixups.clear();
    FLoaded.clear();
    if (created) {
      delete Root;
    } else {
      Root->ExcludeState(csReading);
      Root->ExcludeState(csLoading);
    }
    FRoot = FLookupRoot = FOwner = FParent = nullptr;
    throw;
  }
  return Root;
}

TComponent* TReader::ReadComponent(TComponent* Component) {
  TNestingGuard guard(*this);
  TFilerFlags flags;
  int childPos = -1;
  ReadPrefix(flags, childPos);
  std::string className = ReadStr();
  std::string name = ReadStr();
  TComponent* result = Component;
  bool created = false;
  if (!result) {
    // An inherited or inline component should exist already and is looked up by name in the
    // current owner. It is not created from the class name if missing.
    if (flags.Contains(ffInherited) || flags.Contains(ffInline)) {
      result = FOwner ? FOwner->FindComponent(name) : nullptr;
      if (!result) throw EReadError(SAncestorNotFound, name);
    } else {
      result = CreateComponent(FindClass(className), FOwner);
      created = true;
    }
  }
  try {
    result->IncludeState(csLoading);
    result->IncludeState(csReading);
    // Name, parent and child order are settled before ReadState, so the properties are read into a
    // component already in its place. An inherited one keeps the name by which it was found.
    if (!flags.Contains(ffInherited)) result->SetName(name);
    if (FParent && FParent != result && result->GetParentComponent() != FParent) result->SetParentComponent(FParent);
    if (flags.Contains(ffChildPos) && FParent) FParent->SetChildOrder(result, childPos);
    // A component read a second time must not be listed twice, or Loaded would run twice for it.
    if (std::find(FLoaded.begin(), FLoaded.end(), result) == FLoaded.end()) FLoaded.push_back(result);
    result->ReadState(*this);
    result->ExcludeState(csReading);
  } catch (...) {
    if (created) {
      // The queues hold plain pointers, so entries for this component go before it is deleted. One
      // found rather than created is left alive.
      FLoaded.erase(std::remove(FLoaded.begin(), FLoaded.end(), result), FLoaded.end());
      FFixups.erase(std::remove_if(FFixups.begin(), FFixups.end(),
                                   [&](const TFixup& f) { return f.Instance == result; }),
                    FFixups.end());
      delete result;
    } else {
      result->ExcludeState(csReading);
    }
    throw;
  }
  return result;
}

// Reads the two lists that follow a component's names: properties, then children. For the children
// FParent and FOwner are replaced by what Instance answers, with the root as owner of last resort.
// Both are restored on success and failure, because the siblings that follow are read with the
// outer values.
void TReader::ReadData(TComponent* Instance) {
  while (!EndOfList()) ReadProperty(Instance);
  ReadListEnd();
  TComponent* oldParent = FParent;
  TComponent* oldOwner = FOwner;
  FParent = Instance->GetChildParent();
  FOwner = Instance->GetChildOwner();
  if (!FOwner) FOwner = FRoot;
  try {
    while (!EndOfList()) ReadComponent(nullptr);
    ReadListEnd();
  } catch (...) {
    FParent = oldParent;
    FOwner = oldOwner;
    throw;
  }
  FParent = oldParent;
  FOwner = oldOwner;
}

// Follows a dotted path to its last segment and reads the value there. For "Font.Size", Font must
// be a class property with an object behind it, and Size is then looked up in that object.
void TReader::ReadProperty(TPersistent* Instance) {
  std::string path = ReadStr();
  try {
    TPersistent* obj = Instance;
    size_t start = 0;
    for (;;) {
      size_t dot = path.find('.', start);
      std::string_view segment(path.data() + start, (dot == std::string::npos ? path.size() : dot) - start);
      const TPropInfo* prop = GetPropInfo(*obj, segment);
      if (dot == std::string::npos) {
        if (prop) {
          ReadPropValue(obj, *prop);
        } else {
          // A name missing from the property table may be one the object defines itself.
          // DefineProperties offers those to DefineProperty, which clears FPropName when it takes
          // one; if the name is still set afterwards, nobody knew it.
          FPropName.assign(segment);
          obj->DefineProperties(*this);
          if (!FPropName.empty()) {
            FPropName.clear();
            throw EReadError(RtlConsts::SUnknownProperty, std::string(segment));
          }
        }
        break;
      }
      if (!prop || prop->Kind != pkClass) throw EReadError(RtlConsts::SUnknownProperty, std::string(segment));
      auto* sub = static_cast<TPersistent*>(prop->GetObject(*obj));
      if (!sub) InvalidValue();
      obj = sub;
      start = dot + 1;
    }
  } catch (Exception& e) {
    // Each failure names the object and property once, innermost first.
    if (e.Message().rfind("Error reading ", 0) != 0) {
      std::string owner = Instance->GetNamePath();
      // The exception is caught by reference, so the bare throw below passes on the new text with
      // the original class.
      e.SetMessage(Format(RtlConsts::SPropertyException, owner, std::string(owner.empty() ? "" : "."), path,
                          e.Message()));
    }
    throw;
  }
}

// A name sets the bit of its index in the enumeration: indexes 0 and 3 give 9. An unknown name is
// an error, not a skipped element.
uint64_t TReader::ReadSetBits(const TEnumInfo& Info) {
  CheckValue(vaSet);
  uint64_t bits = 0;
  for (;;) {
    std::string name = ReadStr();
    if (name.empty()) break;
    int i = Info.IndexOf(name);
    if (i < 0 || i >= 64) InvalidValue();
    bits |= uint64_t{1} << i;
  }
  return bits;
}

void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo& Prop) {
  TObject& obj = *Instance;
  // Collections and class properties need no setter because the existing object is filled in
  // place.
  if (!Prop.CanWrite() && Prop.Kind != pkCollection && Prop.Kind != pkClass) throw EReadError(SReadOnlyProperty);
  switch (Prop.Kind) {
    case pkInteger: {
      int64_t v = ReadInt64();
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) InvalidValue();
      Prop.SetOrd(obj, v);
      break;
    }
    case pkOrdinal: {
      int64_t v = ReadInt64();
      // Covers both ways to store 32 bits, signed and unsigned: -1 and 4294967295 end up as the
      // same value.
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max()) InvalidValue();
      // A negative 32-bit value is the unsigned value's bit pattern.
      Prop.SetOrd(obj, v < 0 ? static_cast<int64_t>(static_cast<uint32_t>(v)) : v);
      break;
    }
    case pkInt64: Prop.SetOrd(obj, ReadInt64()); break;
    case pkBoolean: {
      // A boolean may be stored as its own tag, as an integer where anything but 0 is true, or as
      // an identifier.
      TValueType t = NextValue();
      if (t == vaTrue || t == vaFalse)
        Prop.SetOrd(obj, ReadBoolean() ? 1 : 0);
      else if (IsIntegerValue(t))
        Prop.SetOrd(obj, ReadInt64() != 0 ? 1 : 0);
      else if (t == vaIdent) {
        int i = BooleanEnumInfo().IndexOf(ReadIdent());
        if (i < 0) InvalidValue();
        Prop.SetOrd(obj, i);
      } else
        InvalidValue();
      break;
    }
    case pkEnumeration: {
      if (IsIntegerValue(NextValue())) {
        int64_t v = ReadInt64();
        if (v < 0 || v >= Prop.Enum->Count()) InvalidValue();
        Prop.SetOrd(obj, v);
        break;
      }
      int i = Prop.Enum->IndexOf(ReadIdent());
      if (i < 0) InvalidValue();
      Prop.SetOrd(obj, i);
      break;
    }
    case pkSet: Prop.SetOrd(obj, static_cast<int64_t>(ReadSetBits(*Prop.Enum))); break;
    case pkSingle:
    case pkDouble:
    case pkExtended: Prop.SetFloat(obj, ReadFloat()); break;
    case pkString: Prop.SetStr(obj, ReadString()); break;
    case pkComponent: {
      TValueType t = NextValue();
      if (t == vaNil) {
        ReadValue();
        Prop.SetObject(obj, nullptr);
      } else if (t == vaIdent) {
        // The component named may come later in the stream, so the name is only queued;
        // DoFixupReferences sets the property when the tree is complete.
        FFixups.push_back(TFixup{Instance, &Prop, ReadIdent()});
      } else {
        InvalidValue();
      }
      break;
    }
    case pkCollection: {
      auto* collection = DynamicCast<TCollection>(Prop.GetObject(obj));
      // Peeks at the tag, since ReadCollection consumes it.
      if (!collection || NextValue() != vaCollection) InvalidValue();
      ReadCollection(collection);
      break;
    }
    // A class property has no value of its own; its parts arrive under dotted names through
    // ReadProperty.
    case pkClass: InvalidValue();
  }
}

void TReader::ReadCollection(TCollection* Collection) {
  TNestingGuard guard(*this);
  CheckValue(vaCollection);
  Collection->BeginUpdate();
  try {
    // An empty list in the stream leaves the collection's present items alone; they are cleared
    // only when at least one item follows.
    if (!EndOfList()) {
      // A collection given twice frees the first list's items: references
      // they queued would be set on freed memory.
      DropFixupsWithin(Collection);
      Collection->Clear();
    }
    while (!EndOfList()) {
      // The optional number before an item is read and dropped, so items take their place from the
      // order in the stream.
      if (IsIntegerValue(NextValue())) ReadInteger();
      TCollectionItem* item = Collection->Add();
      ReadListBegin();
      while (!EndOfList()) ReadProperty(item);
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    try {
      Collection->EndUpdate();
    } catch (...) {
      // The first failure is the one reported.
    }
    throw;
  }
  Collection->EndUpdate();
}

void TReader::DropFixupsWithin(TCollection* Collection) {
  std::erase_if(FFixups, [Collection](const TFixup& f) {
    // Items reach their collection through their owners, also through
    // collections nested in items.
    for (TPersistent* p = f.Instance; p; p = OwnerOf(p))
      if (p == Collection) return true;
    return false;
  });
}

// The first segment is searched among the root's components; if none matches, "Owner" or the
// root's own name means the root. Later segments are searched within the component found so far,
// so "Owner.Edit1" is Edit1 in the root. Null when any step fails.
TComponent* TReader::ResolveReference(const std::string& Name) const {
  if (!FRoot) return nullptr;
  TComponent* c = nullptr;
  size_t start = 0;
  while (start <= Name.size()) {
    size_t dot = Name.find('.', start);
    std::string_view segment(Name.data() + start, (dot == std::string::npos ? Name.size() : dot) - start);
    if (!c) {
      c = FRoot->FindComponent(segment);
      if (!c && (SameIdent(segment, "Owner") || SameIdent(segment, FRoot->Name()))) c = FRoot;
    } else {
      c = c->FindComponent(segment);
    }
    if (!c || dot == std::string::npos) break;
    start = dot + 1;
  }
  return c;
}

void TReader::DoFixupReferences() {
  std::vector<TFixup> fixups;
  fixups.swap(FFixups);
  for (const TFixup& f : fixups) {
    // A name that matches nothing leaves the reference unset.
    TComponent* target = ResolveReference(f.Name);
    if (!target) continue;
    // The stream can name any component, so its class is checked before the setter gets it. No
    // ReadProperty surrounds this call, so the message with the property's name is built here.
    if (!target->InheritsFrom(*f.Prop->PropClass)) {
      std::string owner = f.Instance->GetNamePath();
      throw EReadError(RtlConsts::SPropertyException, owner, std::string(owner.empty() ? "" : "."),
                       std::string(f.Prop->Name), std::string(RtlConsts::SInvalidPropertyValue));
    }
    f.Prop->SetObject(*f.Instance, target);
  }
}

// Called once for each property an object defines itself; all but the one being looked for do
// nothing. The name is cleared before the handler runs, which marks it as taken and leaves
// FPropName free for properties read inside.
void TReader::DefineProperty(std::string_view Name, TReaderProc ReadData, TWriterProc, bool) {
  if (!FPropName.empty() && ReadData && SameIdent(Name, FPropName)) {
    FPropName.clear();
    ReadData(*this);
  }
}

// The handler gets a memory copy of the block. It cannot read past its own data, and the reader
// stands after the block however little the handler uses.
void TReader::DefineBinaryProperty(std::string_view Name, TStreamProc ReadData, TStreamProc, bool) {
  if (FPropName.empty() || !ReadData || !SameIdent(Name, FPropName)) return;
  FPropName.clear();
  CheckValue(vaBinary);
  uint8_t b[4];
  Read(b, 4);
  int32_t size = FromBytes<int32_t>(b);
  CheckCount(size);
  TMemoryStream data;
  data.SetSize(size);
  Read(data.Memory(), size);
  data.SetPosition(0);
  ReadData(data);
}

// ---- TWriter

void TWriter::WriteValue(TValueType Value) {
  auto b = static_cast<uint8_t>(Value);
  Write(&b, 1);
}

// Uses the narrowest type that holds the value: 127 takes one byte, 128 two, 40000 four.
void TWriter::WriteInteger(int64_t Value) {
  if (Value >= INT8_MIN && Value <= INT8_MAX)
    WriteTagged(*this, vaInt8, static_cast<int8_t>(Value));
  else if (Value >= INT16_MIN && Value <= INT16_MAX)
    WriteTagged(*this, vaInt16, static_cast<int16_t>(Value));
  else if (Value >= INT32_MIN && Value <= INT32_MAX)
    WriteTagged(*this, vaInt32, static_cast<int32_t>(Value));
  else
    WriteTagged(*this, vaInt64, Value);
}

void TWriter::WriteFloat(Extended Value) {
  uint8_t x[10];
  EncodeExtended(Value, x);
  WriteTagged(*this, vaExtended, x);
}

void TWriter::WriteSingle(float Value) { WriteTagged(*this, vaSingle, Value); }

void TWriter::WriteDouble(double Value) { WriteTagged(*this, vaDouble, Value); }

void TWriter::WriteCurrency(int64_t Scaled) { WriteTagged(*this, vaCurrency, Scaled); }

void TWriter::WriteDate(double Value) { WriteTagged(*this, vaDate, Value); }

void TWriter::WriteStr(std::string_view Value) {
  // The length has to fit in one byte. The error quotes at most 64 characters of the name.
  if (Value.size() > 255) throw EWriteError("Name too long for the stream: %s", std::string(Value.substr(0, 64)));
  auto len = static_cast<uint8_t>(Value.size());
  Write(&len, 1);
  Write(Value.data(), len);
}

// 255 bytes still use the short form, 256 the long one with a four-byte length. The text is stored
// unconverted, as ReadString expects for both tags.
void TWriter::WriteString(std::string_view Value) {
  if (Value.size() <= 255) {
    WriteValue(vaString);
    WriteStr(Value);
    return;
  }
  if (Value.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError(RtlConsts::SWriteError);
  WriteValue(vaLString);
  auto len = static_cast<int32_t>(Value.size());
  Write(&len, 4);
  Write(Value.data(), len);
}

void TWriter::WriteIdent(std::string_view Ident) {
  if (SameIdent(Ident, "False"))
    WriteValue(vaFalse);
  else if (SameIdent(Ident, "True"))
    WriteValue(vaTrue);
  else if (SameIdent(Ident, "nil"))
    WriteValue(vaNil);
  else if (SameIdent(Ident, "Null"))
    WriteValue(vaNull);
  else {
    WriteValue(vaIdent);
    WriteStr(Ident);
  }
}

void TWriter::WriteBinaryData(const void* Data, int64_t Size) {
  if (Size < 0 || Size > INT32_MAX) throw EWriteError(RtlConsts::SWriteError);
  WriteValue(vaBinary);
  auto size = static_cast<int32_t>(Size);
  Write(&size, 4);
  if (size > 0) Write(Data, size);
}

void TWriter::WriteSignature() { Write(kFilerSignature, 4); }

void TWriter::WritePrefix(TFilerFlags Flags, int AChildPos) {
  // Without flags no byte is written at all; the reader notices the absence by the high bits of
  // the next byte.
  if (Flags.Empty()) return;
  auto b = static_cast<uint8_t>(0xF0 | (Flags.Bits() & 0x07));
  Write(&b, 1);
  if (Flags.Contains(ffChildPos)) WriteInteger(AChildPos);
}

// FPropPath is empty or ends in a dot, so joining gives "Font." + "Size".
void TWriter::WritePropName(std::string_view Name) {
  if (FPropPath.empty()) {
    WriteStr(Name);
  } else {
    std::string full = FPropPath;
    full.append(Name);
    WriteStr(full);
  }
}

void TWriter::WriteDescendent(TComponent* Root, TComponent* AAncestor) {
  if (AAncestor) throw ENotSupportedException("TWriter.WriteDescendent: streams are written without ancestors");
  if (!Root) throw EWriteError(RtlConsts::SWriteError);
  FRoot = Root;
  FLookupRoot = Root;
  WriteSignature();
  WriteComponent(Root);
}

void TWriter::WriteComponent(TComponent* Component) {
  if (!Component) return;
  // The flag doubles as a guard: a component reached again while it is still being written raises
  // an error instead of recursing without end.
  if (Component->ComponentState().Contains(csWriting))
    throw EWriteError("%s is already being written", Component->ClassName());
  Component->IncludeState(csWriting);
  try {
    Component->WriteState(*this);
  } catch (...) {
    Component->ExcludeState(csWriting);
    throw;
  }
  Component->ExcludeState(csWriting);
}

void TWriter::WriteData(TComponent* Instance) {
  WritePrefix(TFilerFlags(), 0);
  WriteStr(Instance->ClassName());
  WriteStr(Instance->Name());
  WriteProperties(Instance);
  WriteListEnd();
  // GetChildren hands the children to WriteComponent, which is how the walk goes down the tree. It
  // must stand between the two list ends, as ReadData expects properties first and children
  // second.
  Instance->GetChildren(MakeDelegate<&TWriter::WriteComponent>(this), FRoot);
  WriteListEnd();
}

void TWriter::WriteProperties(TPersistent* Instance) {
  for (const TPropInfo* p : GetPropTable(*Instance->ClassType()).Ordered) WriteProperty(Instance, *p);
  Instance->DefineProperties(*this);
}

void TWriter::WriteProperty(TPersistent* Instance, const TPropInfo& Prop) {
  TObject& obj = *Instance;
  if (!Prop.IsStored(obj)) return;
  if (Prop.IsObject()) {
    TObject* value = Prop.GetObject(obj);
    if (!value) return;
    switch (Prop.Kind) {
      case pkClass: {
        // The path grows by one level while the sub-object's properties are written and is
        // restored on both ways out, or later properties would carry the wrong prefix.
        std::string saved = FPropPath;
        FPropPath.append(Prop.Name).push_back('.');
        try {
          WriteProperties(static_cast<TPersistent*>(value));
        } catch (...) {
          FPropPath = saved;
          throw;
        }
        FPropPath = saved;
        break;
      }
      case pkComponent: {
        if (!Prop.CanWrite()) return;
        std::string name = ReferenceName(static_cast<TComponent*>(value));
        // A component that cannot be named from the root is left out of the stream altogether.
        if (name.empty()) return;
        WritePropName(Prop.Name);
        WriteIdent(name);
        break;
      }
      default:
        WritePropName(Prop.Name);
        WriteCollection(static_cast<TCollection*>(value));
        break;
    }
    return;
  }
  if (!Prop.CanWrite() || Prop.IsDefault(obj)) return;
  WritePropName(Prop.Name);
  switch (Prop.Kind) {
    case pkInteger:
    case pkOrdinal:
    case pkInt64: WriteInteger(Prop.GetOrd(obj)); break;
    case pkBoolean: WriteBoolean(Prop.GetOrd(obj) != 0); break;
    case pkEnumeration: {
      int64_t v = Prop.GetOrd(obj);
      std::string_view name = Prop.Enum->NameOf(v);
      if (name.empty())
        WriteInteger(v);
      else
        WriteIdent(name);
      break;
    }
    case pkSet: {
      auto bits = static_cast<uint64_t>(Prop.GetOrd(obj));
      WriteValue(vaSet);
      for (int i = 0; i < 64; ++i)
        if (bits & (uint64_t{1} << i)) {
          // Bits without a name are passed over: writing an empty string for one would end the set
          // early.
          std::string_view name = Prop.Enum->NameOf(i);
          if (!name.empty()) WriteStr(name);
        }
      WriteStr("");
      break;
    }
    case pkSingle: WriteSingle(static_cast<float>(Prop.GetFloat(obj))); break;
    case pkDouble: WriteDouble(static_cast<double>(Prop.GetFloat(obj))); break;
    case pkExtended: WriteFloat(Prop.GetFloat(obj)); break;
    case pkString: WriteString(Prop.GetStr(obj)); break;
    default: break;
  }
}

void TWriter::WriteCollection(TCollection* Collection) {
  WriteValue(vaCollection);
  if (Collection) {
    std::string saved;
    // Item properties are read relative to the item, so the outer path is set aside while items
    // are written. A null collection is written as an empty list.
    saved.swap(FPropPath);
    try {
      for (int i = 0; i < Collection->Count(); ++i) {
        WriteListBegin();
        WriteProperties(Collection->Items(i));
        WriteListEnd();
      }
    } catch (...) {
      FPropPath.swap(saved);
      throw;
    }
    FPropPath.swap(saved);
  }
  WriteListEnd();
}

// Gives the names ResolveReference understands: the bare name for components the root owns,
// "Owner" for the root, and "owner.name" for those owned elsewhere. An empty result means no
// usable name.
std::string TWriter::ReferenceName(TComponent* Component) const {
  if (Component->Owner() == FLookupRoot) return Component->Name();
  if (Component == FLookupRoot) return "Owner";
  TComponent* owner = Component->Owner();
  if (owner && !owner->Name().empty() && !Component->Name().empty()) return owner->Name() + "." + Component->Name();
  return std::string();
}

void TWriter::DefineProperty(std::string_view Name, TReaderProc, TWriterProc WriteData, bool HasData) {
  if (HasData && WriteData) {
    WritePropName(Name);
    WriteData(*this);
  }
}

void TWriter::DefineBinaryProperty(std::string_view Name, TStreamProc, TStreamProc WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  // The length comes before the data in the stream, so the handler writes to memory first to make
  // the size known.
  TMemoryStream data;
  WriteData(data);
  WriteBinaryData(data.Memory(), data.Size());
}

// ---- Stream helpers

TComponent* ReadComponent(TStream& Stream, TComponent* Instance) {
  // The reader's destructor gives back the bytes it read ahead, so several components can be read
  // from one stream in turn.
  TReader reader(Stream);
  return reader.ReadRootComponent(Instance);
}

void WriteComponent(TStream& Stream, TComponent* Component) {
  TWriter writer(Stream);
  writer.WriteRootComponent(Component);
}
