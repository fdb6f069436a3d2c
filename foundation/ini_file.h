// The system's INI files: situations, sessions and descriptions.
//
// Sections in square brackets hold lines of name "=" value. The whole file
// is parsed into memory at construction; accesses work on the sections in
// memory, and the file is rewritten whole, sections and values sorted,
// when the object is destroyed after a change or on SaveToFile. Bytes are
// taken as they are (Windows-1252); numbers, coordinates, float arrays and
// GUIDs are stored in the invariant format.
//
// Format: characters 1 to 32 are skipped before the first section and
// after every header and value line. A header is "[" name "]" (the name
// untrimmed, not empty, up to "]", a line end or the end); a value line is
// a name (trimmed, not empty) up to "=", then the value (trimmed, may be
// empty) up to the line end. There are no comments, quotes or escapes: a
// line starting with ";" is a value line like any other. A section that
// appears twice in a file is read as one holding all the values of both.
// Written lines end with CR LF, each section followed by an empty line.
//
// Saving writes a temporary file beside the target and renames it into
// place, so a failure (a full disk) leaves the previous file whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_list.h"
#include "foundation/lang.h"
#include "foundation/math_types.h"
#include "foundation/text_conversions.h"
#include "platform/core/exceptions.h"
#include "platform/core/object.h"
#include "platform/core/stringlist.h"

KV_EXCEPTION(EIniFileError, Exception)
KV_EXCEPTION(EIniFileParseError, EIniFileError)

class TIniValue : public TObject {
  KV_CLASS(TIniValue, TObject)
 public:
  TIniValue(std::string name, std::string value) : Name(std::move(name)), Value(std::move(value)) {}
  std::string Name;
  std::string Value;
};

// Values kept sorted by name, compared ignoring the case of ASCII letters.
class TIniSection : public TObject {
  KV_CLASS(TIniSection, TObject)
 public:
  explicit TIniSection(std::string name) : Name(std::move(name)) {}
  ~TIniSection() override;
  TIniSection(const TIniSection&) = delete;
  TIniSection& operator=(const TIniSection&) = delete;

  // Bisection: true and the index of the value, or false and the index
  // where it would go.
  bool Find(const std::string& name, int& index) const;
  // Raises EListError "TIniSection.Add: Duplicate identifier." when the
  // name exists.
  void Add(const std::string& name, const std::string& value);
  // Adds every value at once (a file's section as read), in n log n;
  // raises Add's EListError when two names are the same or one exists.
  void AddAll(std::vector<std::unique_ptr<TIniValue>> values);
  // Frees the value at index (0 to Count() - 1, else EListError).
  void Delete(int index);
  int Count() const noexcept { return FValues ? FValues->Count() : 0; }
  TIniValue* Values(int index) const;
  // The section's work so far: names compared in its sorts and searches,
  // and values moved along to make room for one inserted.
  uint64_t Work() const noexcept { return FWork; }

  std::string Name;

 private:
  TFastList* FValues = nullptr;
  mutable uint64_t FWork = 0;
};

class TKorvaalIniFile : public TObject {
  KV_CLASS(TKorvaalIniFile, TObject)
 public:
  // Reads and parses the file when it exists (EIniFileParseError on a
  // syntax error, the file stream's error when it cannot be read);
  // otherwise starts empty.
  TKorvaalIniFile(const std::string& fileName, bool readOnly);
  // Deletes an existing file of that name at once (EInOutError "Error
  // deleting <name>" when that fails) and starts empty; with a header,
  // value "Header" of section "Header" holds it. The file is written on
  // destruction even when nothing else is added.
  static std::unique_ptr<TKorvaalIniFile> CreateNew(const std::string& fileName, const std::string& header);
  // SaveToFile when modified. A destructor cannot report a failed save:
  // callers that must know call SaveToFile themselves.
  ~TKorvaalIniFile() override;
  TKorvaalIniFile(const TKorvaalIniFile&) = delete;
  TKorvaalIniFile& operator=(const TKorvaalIniFile&) = delete;

  // EIniFileError "TKorvaalIniFile.SaveToFile: File is read-only." for a
  // read-only file.
  void SaveToFile();

  const std::string& FileName() const noexcept { return FFileName; }
  bool Modified() const noexcept { return FModified; }
  bool ReadOnly() const noexcept { return FReadOnly; }
  // Section names in their sorted order.
  const TStringList& Sections() const noexcept { return FSections; }

  bool SectionExists(const std::string& section);
  // The section named so, ignoring case; the last one found is kept for
  // the next call, since callers read many values of one section in a row.
  bool FindSection(const std::string& section, TIniSection*& sec);

  // Readers never fail for missing sections or values: they give the
  // default. Numbers that do not convert give the default too;
  // coordinates, float arrays and GUIDs that do not convert raise their
  // EConvertError.
  void ReadString(const std::string& section, const std::string& name, const std::string& def, std::string& value);
  std::string ReadString(const std::string& section, const std::string& name, const std::string& def);
  // Decimal, or hexadecimal after "$".
  int32_t ReadInteger(const std::string& section, const std::string& name, int32_t def);
  bool ReadBool(const std::string& section, const std::string& name, bool def);
  double ReadFloat(const std::string& section, const std::string& name, double def);
  // Empty or missing: def.
  void Read3DCoordinate(const std::string& section, const std::string& name, const TCoord3D& def, TCoord3D& value);
  void ReadSingleArray(const std::string& section, const std::string& name, const TDynSingleArray& def,
                       TDynSingleArray& value);
  // Present (even empty: the null GUID) or def.
  void ReadGUID(const std::string& section, const std::string& name, const TGUID& def, TGUID& value);
  // Value of section "Description" named by the language's English name
  // (0 counts as English); when empty and not exactLanguage, the first
  // non-empty one in the order English ... Swedish.
  void ReadDescription(TLanguage language, bool exactLanguage, std::string& value);

  // Adds a value; a value of that name is not replaced but raises
  // EListError "TIniSection.Add: Duplicate identifier." (delete it first).
  // EIniFileError "TKorvaalIniFile.WriteString: File is read-only.".
  void WriteString(const std::string& section, const std::string& name, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& name, int32_t value);
  void WriteBool(const std::string& section, const std::string& name, bool value);
  // Up to 16 significant digits.
  void WriteFloat(const std::string& section, const std::string& name, double value);
  // "(x, y, z)" with 15 significant digits.
  void Write3DCoordinate(const std::string& section, const std::string& name, const TCoord3D& value);
  // 9 significant digits, joined by ",".
  void WriteSingleArray(const std::string& section, const std::string& name, const TDynSingleArray& value);
  void WriteGUID(const std::string& section, const std::string& name, const TGUID& value);
  // Removes the value when it exists. EIniFileError
  // "TKorvaalIniFile.DeleteValue: File is read-only.".
  void DeleteValue(const std::string& section, const std::string& name);
  // Replaces the description of a language (not 0); an empty value only
  // deletes it. EIniFileError "TKorvaalIniFile.SetDescription: File is
  // read-only.".
  void SetDescription(TLanguage language, const std::string& value);

 private:
  struct TNew {};
  TKorvaalIniFile(TNew, const std::string& fileName);
  void Parse(const std::string& text);
  TIniSection* AddSection(const std::string& name);
  // The stored value or nullptr.
  const std::string* FindValue(const std::string& section, const std::string& name);
  void FreeSections() noexcept;

  std::string FFileName;
  // Sorted, ignoring case; each line's object is its owned TIniSection.
  TStringList FSections;
  bool FModified = false;
  bool FReadOnly = false;
  TIniSection* FLastSection = nullptr;
};
