/*
 * Reads the headers of object files in their current and older layouts, binary or text, and
 * registers the loaders that need them. There are two routes: RTTIReadHeader works on a stream and
 * RTTIReadHdr on a cursor into text in memory. Both first match a signature, then either read a
 * TRTTIFileHeader object or go through the older fixed sequence of fields. They leave the stream
 * or cursor behind the header, and callers such as RTTIReadBoatFile read the body from there, so
 * the header must be read first.
 */
#include "engine3d/formats/object_files.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "engine3d/formats/object_text_parser.h"
#include "engine3d/formats/typed_files.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/visuals.h"
#include "foundation/installed_content.h"
#include "foundation/text_conversions.h"
#include "foundation/text_scanner.h"
#include "platform/core/filer.h"
#include "platform/core/objtext.h"
#include "platform/core/stringlist.h"
#include "platform/core/text.h"
#include "platform/core/typinfo.h"

// ---- the header component

std::string TRTTIFileHeader::GetGUIDStr() const { return GUIDToStr(GUID); }
void TRTTIFileHeader::SetGUIDStr(const std::string& Value) { StrToGUID(Value, GUID); }

// ReadComponent fills the header through this list. ReadRTTIFileHeaderText knows the same names by
// hand, so a property added here must be added there too, or that parser throws "Unknown
// property".
static const TPropList* RTTIFileHeaderProps() {
  static const TPropList list{
      Prop::String("Header", &TRTTIFileHeader::Header, &TRTTIFileHeader::Header),
      Prop::String("GUIDStr", &TRTTIFileHeader::GetGUIDStr, &TRTTIFileHeader::SetGUIDStr, false),
      Prop::Integer("Version", &TRTTIFileHeader::Version, &TRTTIFileHeader::Version).Measures(quNumber),
      Prop::String("DescEnglish", &TRTTIFileHeader::GetDescEnglish, &TRTTIFileHeader::SetDescEnglish),
      Prop::String("DescDutch", &TRTTIFileHeader::GetDescDutch, &TRTTIFileHeader::SetDescDutch),
      Prop::String("DescGerman", &TRTTIFileHeader::GetDescGerman, &TRTTIFileHeader::SetDescGerman),
      Prop::String("DescFrench", &TRTTIFileHeader::GetDescFrench, &TRTTIFileHeader::SetDescFrench),
      Prop::String("DescSpanish", &TRTTIFileHeader::GetDescSpanish, &TRTTIFileHeader::SetDescSpanish),
      Prop::String("DescItalian", &TRTTIFileHeader::GetDescItalian, &TRTTIFileHeader::SetDescItalian),
      Prop::String("DescDanish", &TRTTIFileHeader::GetDescDanish, &TRTTIFileHeader::SetDescDanish),
      Prop::String("DescSwedish", &TRTTIFileHeader::GetDescSwedish, &TRTTIFileHeader::SetDescSwedish),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRTTIFileHeader, TComponent, &RTTIFileHeaderProps)

namespace {

// The signatures a stream may start with, in the order they are tried.
struct TSignature {
  const char* Text;
  // True when the header is a stored TRTTIFileHeader component, false for the older sequence of
  // separate fields.
  bool Current;
  // Chooses the text or binary reader for the header; RTTIReadHeader passes it on so that the
  // caller can read the body the same way.
  bool IsText;
};
// Among the signatures spelled out here, the ones ending in B are binary and the ones ending in A
// are text.
constexpr TSignature kSignatures[] = {
    {kRTTISignatureBinary, true, false},
    {kRTTISignatureText, true, true},
    {"Korvaal Vellomar Craft Boat 1.0B", false, false},
    {"Korvaal Vellomar Craft Buoy 1.0B", false, false},
    {"Korvaal Scenery File 1.0B", false, false},
    {"Korvaal 3D File 1.0B", false, false},
    {"Korvaal Vellomar Craft Boat 1.0A", false, true},
    {kOldBuoySignatureText, false, true},
    {"Korvaal Scenery File 1.0A", false, true},
    {kOld3DSignatureText, false, true},
};

// On a match the stream stays just behind the signature, ready for the header. On a mismatch or a
// short read it goes back to where it was, so that the next signature can be tried from the same
// place.
bool MatchSignature(TStream& Stream, const char* Signature) {
  const int64_t start = Stream.Position();
  const size_t n = std::strlen(Signature);
  std::string bytes(n, '\0');
  if (Stream.Read(bytes.data(), static_cast<int64_t>(n)) == static_cast<int64_t>(n) && SameText(bytes, Signature))
    return true;
  Stream.SetPosition(start);
  return false;
}

// NUL is deliberately not a blank: it marks the end of a line, and the loops that skip blanks stop
// on it.
bool IsBlank(char c) noexcept { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; }

// Parses one old description line ("Dutch = 'Een boot'"). Returns the
// error text, or null with Language and Text set; Language 0 stands for a
// name that is none of the eight.
const char* ParseDescriptionLine(std::string_view Line, TLanguage& Language, std::string& Text) {
  size_t i = 0;
  // Yields NUL past the end, so the loops below that skip blanks need no bounds check of their
  // own.
  auto at = [&](size_t k) { return k < Line.size() ? Line[k] : '\0'; };
  while (IsBlank(at(i))) ++i;
  size_t nameStart = i;
  while (i < Line.size() && !IsBlank(at(i)) && at(i) != '=' && at(i) != '\0') ++i;
  std::string_view name = Line.substr(nameStart, i - nameStart);
  while (IsBlank(at(i))) ++i;
  if (at(i) != '=') return "Error reading description (\"=\" expected).";
  ++i;
  while (IsBlank(at(i))) ++i;
  if (at(i) != '\'') return "Error reading description (\"'\" expected).";
  ++i;
  Text.clear();
  bool inQuotes = true;
  // After a closing quote: whether only a quote (which reopens) may follow
  // directly; any blank in between ends that chance.
  bool justClosed = false;
  for (; i < Line.size() && Line[i] != '\0'; ++i) {
    char c = Line[i];
    if (inQuotes) {
      if (c == '\'') {
        inQuotes = false;
        justClosed = true;
      } else {
        Text += c;
      }
    } else if (c == '\'' && justClosed) {
      // A doubled quote stands for one quote: in 'It''s' the second quote closes the text, the
      // third directly follows it, adds a quote and reopens, giving It's. With a blank between
      // them, as in 'a' 'b', the later quote is an error.
      Text += '\'';
      inQuotes = true;
      justClosed = false;
    } else if (IsBlank(c)) {
      justClosed = false;
    } else {
      return "Error reading description (Eol expected).";
    }
  }
  // An unknown name is not an error here. It gives 0, which StoreDescription drops, so the
  // remaining descriptions can still be read.
  Language = LanguageFromName(name);
  return nullptr;
}

// Languages count from 1 and slots from 0, so language 3 goes to slot 2. Empty text leaves the
// slot as it was, and a repeated language replaces the earlier text.
void StoreDescription(TLangText& Desc, TLanguage Language, std::string Text) {
  if (Language >= 1 && Language <= LanguageCount && !Text.empty())
    Desc.Texts[static_cast<size_t>(Language - 1)] = std::move(Text);
}

// A stream line: the bytes up to the next LF (consumed, not kept) or the
// end of the stream, without trailing CRs.
std::string ReadStreamLine(TStream& Stream) {
  // Reads byte by byte so that nothing after the LF is consumed; the lines that follow, and the
  // body after them, are read from the same stream. At the end of the stream the result is an
  // empty line.
  std::string line;
  char c;
  while (Stream.Read(&c, 1) == 1 && c != '\n') line += c;
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int64_t BytesLeft(TStream& Stream) { return Stream.Size() - Stream.Position(); }

// Checks a stored length before anyone allocates or seeks by it: a length of 100 with 40 bytes
// left throws instead of reserving memory or moving past the end.
int32_t ReadBoundedLength(TStream& Stream) {
  int32_t n = Stream.ReadValue<int32_t>();
  if (n < 0 || n > BytesLeft(Stream)) throw EReadError(RtlConsts::SReadError);
  return n;
}

// The layout goes by line position: rest of the signature line, GUID, one line that is dropped,
// number of descriptions, then one line for each. Blank lines count here, unlike in RTTIReadHdr.
void ReadOldTextHeader(TStream& Stream, TGUID& GUID, TLangText& Desc) {
  ReadStreamLine(Stream);  // the rest of the signature line
  StrToGUID(ReadStreamLine(Stream), GUID);
  ReadStreamLine(Stream);
  int32_t count = StrToInt(ReadStreamLine(Stream));
  for (int32_t i = 0; i < count; ++i) {
    TLanguage language;
    std::string text;
    if (const char* error = ParseDescriptionLine(ReadStreamLine(Stream), language, text)) throw EStreamError(error);
    StoreDescription(Desc, language, std::move(text));
  }
}

// Field order: the GUID as raw bytes, a block with its length in front that is skipped, a 32-bit
// count, then for each description a language byte, a length and the text.
void ReadOldBinaryHeader(TStream& Stream, TGUID& GUID, TLangText& Desc) {
  Stream.ReadBuffer(&GUID, sizeof GUID);
  int32_t skipped = ReadBoundedLength(Stream);
  Stream.Seek(skipped, soCurrent);
  // Tested against the remaining bytes before the loop starts: a count of 1000 needs at least 5000
  // bytes. The product is formed in 64 bits so that a large count cannot overflow it.
  int32_t count = Stream.ReadValue<int32_t>();
  // An entry takes at least five bytes (language and length).
  if (count < 0 || static_cast<int64_t>(count) * 5 > BytesLeft(Stream)) throw EReadError(RtlConsts::SReadError);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t language = Stream.ReadValue<uint8_t>();
    int32_t length = ReadBoundedLength(Stream);
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0) Stream.ReadBuffer(text.data(), length);
    // A number that is none of the eight languages has no slot: skipped.
    StoreDescription(Desc, language, std::move(text));
  }
}

// In-memory text helpers of RTTIReadHdr: a line ends at NUL, LF or CR, and
// the CRs and LFs after it are skipped, so blank lines vanish.
bool IsLineEnd(char c) noexcept { return c == '\0' || c == '\n' || c == '\r'; }
void SkipLineBreaks(const char*& P) noexcept {
  while (*P == '\r' || *P == '\n') ++P;
}
// Needs text that ends in NUL. At the NUL it returns an empty line and does not advance, so
// repeated calls cannot run past the end.
std::string ReadTextLine(const char*& P) {
  const char* start = P;
  while (!IsLineEnd(*P)) ++P;
  std::string line(start, static_cast<size_t>(P - start));
  SkipLineBreaks(P);
  return line;
}

}  // namespace

// ---- readers

void RTTIReadHeader(TStream& Stream, const TStrings* FileTypes, std::string& FileType, bool& IsText, TGUID& GUID,
                    uint32_t& Version, TLangText& Desc) {
  FileType.clear();
  Desc = TLangText();
  // Points at the matching table row; its two flags decide everything that follows.
  const TSignature* kind = nullptr;
  for (const TSignature& s : kSignatures)
    if (MatchSignature(Stream, s.Text)) {
      kind = &s;
      break;
    }
  if (!kind) throw EStreamError("RTTIReadHeader: Unknown file type.");
  IsText = kind->IsText;

  if (kind->Current) {
    TRTTIFileHeader header(nullptr);
    if (kind->IsText) {
      // ReadComponent takes only the binary form, so a text header is first converted in memory.
      // The copy must be rewound before reading, as writing leaves its position at the end.
      TMemoryStream binary;
      ObjectTextToBinary(Stream, binary);
      binary.SetPosition(0);
      ReadComponent(binary, &header);
    } else {
      ReadComponent(Stream, &header);
    }
    // A null FileTypes accepts any header. The check comes before the GUID and version are handed
    // out, so a refused file leaves those two arguments unchanged.
    if (FileTypes && FileTypes->IndexOf(header.Header) < 0)
      throw ERTTIFileHeaderError("RTTIReadHeader: Unknown header.", header.Header);
    FileType = header.Header;
    GUID = header.GUID;
    Version = header.Version;
    Desc = header.Desc;
    return;
  }

  // The older layouts hold no version number, so this constant is reported instead. FileType also
  // stays empty for them, and the FileTypes list is not consulted.
  Version = kOldHeaderVersion;
  if (kind->IsText) ReadOldTextHeader(Stream, GUID, Desc);
  else ReadOldBinaryHeader(Stream, GUID, Desc);
}

// Parses the header object straight from the text, without building a component, and moves the
// caller's cursor along as it goes. Properties may come in any order; a missing one keeps the
// default set here, and a repeated one takes its last value.
void ReadRTTIFileHeaderText(const char*& Cursor, TGUID& GUID, uint32_t& Version, TLangText& Desc) {
  static constexpr const char* kDescNames[8] = {"DescEnglish", "DescDutch",   "DescGerman", "DescFrench",
                                                "DescSpanish", "DescItalian", "DescDanish", "DescSwedish"};
  GUID = GUID_NULL;
  Version = 0;
  Desc = TLangText();
  SkipTextBlanks(Cursor);
  ExpectWord(Cursor, "object");
  ExpectWord(Cursor, "TRTTIFileHeader");
  while (!IsEndKeyword(Cursor)) {
    std::string name;
    if (!ReadIdentifier(Cursor, name)) throw ERTTIError("Identifier expected.");
    SkipTextBlanks(Cursor);
    ExpectChar(Cursor, '=');
    SkipTextBlanks(Cursor);
    if (SameText(name, "Header")) {
      // The value is not used, but it has to be read to bring the cursor to the next property.
      ReadStringValue(Cursor);
    } else if (SameText(name, "GUIDStr")) {
      StrToGUID(ReadStringValue(Cursor), GUID);
    } else if (SameText(name, "Version")) {
      Version = static_cast<uint32_t>(ReadIntegerValue(Cursor));
    } else {
      // The position in kDescNames is the index into Desc.Texts, so both must keep the same
      // language order: "DescGerman" is at 2 and fills slot 2.
      int slot = -1;
      for (int i = 0; i < 8; ++i)
        if (SameText(name, kDescNames[i])) slot = i;
      if (slot < 0) throw ERTTIError("Unknown property \"" + name + "\"");
      Desc.Texts[static_cast<size_t>(slot)] = ReadStringValue(Cursor);
    }
  }
}

// Tries the current signature first, whatever FileType says; FileType is the older signature the
// caller also accepts. Cursor must point at text ending in NUL.
void RTTIReadHdr(const std::string& FileType, const char*& Cursor, TGUID& GUID, uint32_t& Version, TLangText& Desc) {
  Desc = TLangText();
  const size_t signatureLength = std::strlen(kRTTISignatureText);
  if (std::strncmp(Cursor, kRTTISignatureText, signatureLength) == 0) {
    Cursor += signatureLength;
    ReadRTTIFileHeaderText(Cursor, GUID, Version, Desc);
    return;
  }
  // An empty FileType is refused explicitly, because comparing zero characters would match any
  // text. The cursor has not moved when this throws.
  if (FileType.empty() || std::strncmp(Cursor, FileType.c_str(), FileType.size()) != 0)
    throw ERTTIError("RTTIReadHdr: Unknown file type.");
  Cursor += FileType.size();
  Version = kOldHeaderVersion;
  while (!IsLineEnd(*Cursor)) ++Cursor;
  SkipLineBreaks(Cursor);
  StrToGUID(ReadTextLine(Cursor), GUID);
  ReadTextLine(Cursor);
  int32_t count = StrToInt(ReadTextLine(Cursor));
  for (int32_t i = 0; i < count; ++i) {
    TLanguage language;
    std::string text;
    if (const char* error = ParseDescriptionLine(ReadTextLine(Cursor), language, text)) throw ERTTIError(error);
    StoreDescription(Desc, language, std::move(text));
  }
}

// For callers that only want to get past the header: its values are read into locals and dropped,
// and the cursor ends up behind it.
void RTTIReadBuoyHeader(const char*& Cursor) {
  TGUID guid;
  uint32_t version;
  TLangText desc;
  RTTIReadHdr(kOldBuoySignatureText, Cursor, guid, version, desc);
}

void RTTIRead3DHeader(const char*& Cursor) {
  TGUID guid;
  uint32_t version;
  TLangText desc;
  RTTIReadHdr(kOld3DSignatureText, Cursor, guid, version, desc);
}

void RTTIReadSceneryHeader(const char*& Cursor, TGUID& GUID, uint32_t& Version, TLangText& Desc) {
  RTTIReadHdr(kScenerySignature200, Cursor, GUID, Version, Desc);
}

// Converts one component and leaves the stream behind it, which lets RTTIReadSceneryFile call this
// twice in a row for the header and the scenery object.
void ComponentStreamToText(TStream& Stream, std::string& Text) {
  TStringStream text;
  ObjectBinaryToText(Stream, text);
  Text = text.DataString();
}

// Gives the scenery as text whichever form the file has. A text file is passed through unchanged,
// signature included; a binary one is converted.
void RTTIReadSceneryFile(const std::string& FileName, std::string& Text) {
  std::string data;
  {
    // The inner block closes the file as soon as its bytes are in memory, before any conversion
    // begins.
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    int64_t size = file.Size();
    data.resize(static_cast<size_t>(size));
    if (size > 0) file.ReadBuffer(data.data(), size);
  }
  const size_t n = std::strlen(kRTTISignatureText);
  // A file shorter than the signature, even an empty one, compares unequal here and below and ends
  // in the exception.
  if (data.compare(0, n, kRTTISignatureText) == 0) {
    Text = std::move(data);
    return;
  }
  // The length of the text signature is used for the binary one too, so the two signatures must
  // stay equally long.
  if (data.compare(0, n, kRTTISignatureBinary) != 0) throw ERTTIError("Unknown scenery format.");
  TPointerStream body(data.data() + n, static_cast<int64_t>(data.size() - n));
  std::string header, object;
  ComponentStreamToText(body, header);
  ComponentStreamToText(body, object);
  // Rebuilds the layout of a text file, signature line, header object, scenery object, so that a
  // caller can parse both kinds alike.
  Text = std::string(kRTTISignatureText) + "\r\n" + header + object;
}

// Fills a Boat the caller has already created. For files with a current header only kBoatFileType
// is accepted.
void RTTIReadBoatFile(const std::string& FileName, TComponent* Boat) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  TStringList types;
  types.Add(kBoatFileType);
  std::string fileType;
  bool isText;
  TGUID guid;
  uint32_t version;
  TLangText desc;
  RTTIReadHeader(file, &types, fileType, isText, guid, version, desc);
  if (isText) {
    // The header reader has consumed the first object, so this converts the next one in the file,
    // the boat itself.
    TMemoryStream binary;
    ObjectTextToBinary(file, binary);
    binary.SetPosition(0);
    ReadComponent(binary, Boat);
  } else {
    ReadComponent(file, Boat);
  }
}

// ---- registration

namespace {

// ".k3d": a 3D object file in text form whose body is read by the object
// text parser, with the file's folder as texture folder.
void Load3DObjectFileInto(TD3DFrame& Frame, const std::string& FileName, bool Shared) {
  (void)Shared;
  // Sharing has no effect on this format; the flag is there only because the loader signature
  // requires it.
  RTTILoad3DObjectFile(Frame, FileName);
}

// ".kv3d": only the header of a typed 3D file is read.
void LoadTyped3DFileInto(TD3DFrame& Frame, const std::string& FileName, bool Shared) {
  (void)Shared;
  // ReadTyped3DHeader has to be given places for these values; the loader itself has no use for
  // them and drops them.
  TGUID guid;
  uint32_t version;
  TLangText desc;
  std::string thumb;
  ReadTyped3DHeader(FileName, true, &Frame, guid, version, desc, thumb);
}

// The header reader of the installed-content catalogues: no file-type
// check.
void ReadObjectFileHeader(TStream& Stream, TGUID& GUID, uint32_t& Version, TLangText& Desc) {
  std::string fileType;
  bool isText;
  RTTIReadHeader(Stream, nullptr, fileType, isText, GUID, Version, Desc);
}

// The visual of an inline mesh: no owner, a child of its frame only.
void MakeMeshVisual(TD3DFrame& Frame, ID3DMesh* Mesh) {
  // Held by the unique_ptr until SetParent succeeds, so an exception on the way does not leak it.
  // After that the frame is responsible for it.
  auto visual = std::make_unique<TD3DVisual>(nullptr);
  visual->SetMesh(Mesh);
  visual->SetParent(&Frame);
  visual.release();
}

}  // namespace

// May be called repeatedly and from several threads: call_once runs the body a single time, and
// other callers wait until it is finished.
void RegisterObjectFileFormats() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Makes the header class known by name before any of the loaders below can be called.
    RegisterClass(TRTTIFileHeader::StaticClassInfo());
    RegisterFrameFileLoader(".k3d", &Load3DObjectFileInto);
    RegisterFrameFileLoader(".kv3d", &LoadTyped3DFileInto);
    SetObjectHeaderReader(&ReadObjectFileHeader);
    // Only fills a gap: a factory the program installed earlier stays in place.
    if (!GetMeshVisualFactory()) SetMeshVisualFactory(&MakeMeshVisual);
  });
}
