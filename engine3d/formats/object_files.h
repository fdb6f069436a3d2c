// Object files: the container of boats, buoys, sceneries and 3D objects.
//
// A file starts with a signature, then a header (file type, GUID, version,
// eight descriptions), then the body that describes the object. The
// current generation begins with "KORVAAL RTTIFile001A" (header and body
// in component text form) or "KORVAAL RTTIFile001B" (both as binary
// component streams); its header is a streamed TRTTIFileHeader. The older
// generation begins with one whole-type signature per kind of file
// ("Korvaal Vellomar Craft Boat 1.0A", ...) followed by a line-based (text)
// or length-prefixed (binary) header; it always gives version 1.0.0.0 and
// no file type.
//
// The readers here recognise a file, read and check its header and leave
// the body for the next reader: the platform's component streaming
// (boats) or the object text parser (buoys, sceneries, 3D objects). The
// system writes no object files.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/formats/object_text_lexer.h"
#include "foundation/interfaces.h"
#include "foundation/lang.h"
#include "platform/core/classes.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"

class TStrings;

// An unknown file type in a current header; FileType is the header's text.
class ERTTIFileHeaderError : public Exception {
 public:
  ERTTIFileHeaderError(std::string Message, std::string FoundFileType)
      : Exception(std::move(Message)), FileType(std::move(FoundFileType)) {}
  const char* ClassName() const noexcept override { return "ERTTIFileHeaderError"; }
  std::string FileType;
};

inline constexpr const char* kRTTISignatureText = "KORVAAL RTTIFile001A";
inline constexpr const char* kRTTISignatureBinary = "KORVAAL RTTIFile001B";
inline constexpr const char* kBoatFileType = "Korvaal Boat 1.00";
inline constexpr const char* kOldBuoySignatureText = "Korvaal Vellomar Craft Buoy 1.0A";
inline constexpr const char* kOld3DSignatureText = "Korvaal 3D File 1.0A";
inline constexpr const char* kScenerySignature200 = "Korvaal Scenery 2.00";
// The version every old header gives: 1.0.0.0.
inline constexpr uint32_t kOldHeaderVersion = 0x01000000;

// The current header as a streamed component. Published, in this order:
// Header, GUIDStr, Version, DescEnglish ... DescSwedish.
class TRTTIFileHeader : public TComponent {
  KV_CLASS(TRTTIFileHeader, TComponent)
 public:
  explicit TRTTIFileHeader(TComponent* AOwner) : TComponent(AOwner) {}

  // The file type, for example "Korvaal Boat 1.00".
  std::string Header;
  TGUID GUID{};
  // a.b.c.d with a in the most significant byte.
  uint32_t Version = 0;
  // Slot 0 English ... slot 7 Swedish.
  TLangText Desc;

  std::string GetGUIDStr() const;
  // Raises the conversion error of StrToGUID for a malformed text.
  void SetGUIDStr(const std::string& Value);
  const std::string& GetDescEnglish() const { return Desc.Texts[0]; }
  const std::string& GetDescDutch() const { return Desc.Texts[1]; }
  const std::string& GetDescGerman() const { return Desc.Texts[2]; }
  const std::string& GetDescFrench() const { return Desc.Texts[3]; }
  const std::string& GetDescSpanish() const { return Desc.Texts[4]; }
  const std::string& GetDescItalian() const { return Desc.Texts[5]; }
  const std::string& GetDescDanish() const { return Desc.Texts[6]; }
  const std::string& GetDescSwedish() const { return Desc.Texts[7]; }
  void SetDescEnglish(const std::string& V) { Desc.Texts[0] = V; }
  void SetDescDutch(const std::string& V) { Desc.Texts[1] = V; }
  void SetDescGerman(const std::string& V) { Desc.Texts[2] = V; }
  void SetDescFrench(const std::string& V) { Desc.Texts[3] = V; }
  void SetDescSpanish(const std::string& V) { Desc.Texts[4] = V; }
  void SetDescItalian(const std::string& V) { Desc.Texts[5] = V; }
  void SetDescDanish(const std::string& V) { Desc.Texts[6] = V; }
  void SetDescSwedish(const std::string& V) { Desc.Texts[7] = V; }
};

// Reads the header of an object file from the stream's start and leaves
// the stream at the first byte of the body. FileTypes lists the accepted
// Header texts (ignoring case) or is null (no check; old headers are never
// checked). Raises EStreamError "RTTIReadHeader: Unknown file type." when
// no signature matches and ERTTIFileHeaderError "RTTIReadHeader: Unknown
// header." for a Header outside FileTypes.
void RTTIReadHeader(TStream& Stream, const TStrings* FileTypes, std::string& FileType, bool& IsText, TGUID& GUID,
                    uint32_t& Version, TLangText& Desc);

// The same for a file loaded as text; Cursor starts at the text's start and
// is left at the body. FileType is the old whole-type signature that the
// caller accepts (exact case); the current text signature is always
// accepted. Raises ERTTIError "RTTIReadHdr: Unknown file type.".
void RTTIReadHdr(const std::string& FileType, const char*& Cursor, TGUID& GUID, uint32_t& Version, TLangText& Desc);
void RTTIReadBuoyHeader(const char*& Cursor);
void RTTIRead3DHeader(const char*& Cursor);
void RTTIReadSceneryHeader(const char*& Cursor, TGUID& GUID, uint32_t& Version, TLangText& Desc);

// A current header in text form, the cursor right after the signature:
// "object TRTTIFileHeader", property lines, "end".
void ReadRTTIFileHeaderText(const char*& Cursor, TGUID& GUID, uint32_t& Version, TLangText& Desc);

// A scenery file as text in the current text form; a binary file is
// converted. Raises ERTTIError "Unknown scenery format." for anything else.
void RTTIReadSceneryFile(const std::string& FileName, std::string& Text);

// The binary component stream at the stream's position as component text;
// the stream is left after it.
void ComponentStreamToText(TStream& Stream, std::string& Text);

// Reads a boat file into Boat: the header must be "Korvaal Boat 1.00"
// (any case); the body is streamed into Boat by the component reader.
void RTTIReadBoatFile(const std::string& FileName, TComponent* Boat);

// Registers TRTTIFileHeader with the class registry and the file loaders
// of ".k3d" and ".kv3d" with the frame tree. Called once at start-up;
// further calls do nothing.
void RegisterObjectFileFormats();
