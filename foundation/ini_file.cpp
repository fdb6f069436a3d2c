#include "foundation/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "foundation/file_helpers.h"
#include "foundation/text_scanner.h"
#include "platform/core/file_contents.h"
#include "platform/core/folders.h"
#include "platform/core/streams.h"
#include "platform/core/text.h"

namespace {

const char* const kDescription = "Description";

// The name at p up to one of the stop characters (or the end).
std::string ReadItem(const char*& p, const TCharSet& stop) {
  std::string s;
  ReadUntil(p, s, stop);
  return s;
}

std::string ReadWholeFile(const std::string& fileName) {
  std::string text;
  if (const int error = ReadFileContents(ToNativePath(fileName), text))
    throw EFOpenError(RtlConsts::SFOpenError, fileName, std::string(std::strerror(error)));
  return text;
}

// Readers see the old file or the new one, never a part of it.
void ReplaceFile(const std::string& fileName, const std::string& text) {
  if (const int error = ReplaceFileContents(ToNativePath(fileName), text, DefaultNewFileMode()))
    throw EFCreateError(RtlConsts::SFCreateError, fileName, std::string(std::strerror(error)));
}

}  // namespace

KV_IMPLEMENT_CLASS(TIniValue, TObject)
KV_IMPLEMENT_CLASS(TIniSection, TObject)
KV_IMPLEMENT_CLASS(TKorvaalIniFile, TObject)

// ---- TIniSection

TIniSection::~TIniSection() { ListFreeAll<TIniValue>(FValues); }

bool TIniSection::Find(const std::string& name, int& index) const {
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareText(FValues->Get<TIniValue>(mid)->Name, name);
    ++FWork;
    if (c == 0) {
      index = mid;
      return true;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  index = lo;
  return false;
}

void TIniSection::Add(const std::string& name, const std::string& value) {
  int index;
  if (Find(name, index)) throw EListError("TIniSection.Add: Duplicate identifier.");
  auto* v = new TIniValue(name, value);
  try {
    FWork += static_cast<uint64_t>(Count() - index);
    ListInsert(FValues, index, v);
  } catch (...) {
    delete v;
    throw;
  }
}

void TIniSection::AddAll(std::vector<std::unique_ptr<TIniValue>> values) {
  // One sort of the whole lot instead of an insertion per value: a file
  // whose names come in descending order would otherwise move every value
  // already read for each new one.
  if (values.empty()) return;
  auto less = [this](const std::unique_ptr<TIniValue>& a, const std::unique_ptr<TIniValue>& b) {
    ++FWork;
    return CompareText(a->Name, b->Name) < 0;
  };
  // Names a writer kept in order (either way) cost one pass; any other
  // order a stable sort, equal names in file order. A strictly falling
  // run turned round keeps that order too.
  if (!std::is_sorted(values.begin(), values.end(), less)) {
    const auto notFalling = [&](const auto& a, const auto& b) { return !less(b, a); };
    if (std::adjacent_find(values.begin(), values.end(), notFalling) == values.end())
      std::reverse(values.begin(), values.end());
    else
      std::stable_sort(values.begin(), values.end(), less);
  }
  FWork += values.size() - 1;
  for (size_t i = 1; i < values.size(); ++i)
    if (CompareText(values[i - 1]->Name, values[i]->Name) == 0)
      throw EListError("TIniSection.Add: Duplicate identifier.");
  int index = 0;
  for (const auto& v : values)
    if (Find(v->Name, index)) throw EListError("TIniSection.Add: Duplicate identifier.");
  if (Count() == 0) {
    if (!FValues) FValues = new TFastList;
    FValues->SetCapacity(static_cast<int32_t>(values.size()));
    for (auto& v : values) {
      FValues->Add(v.get());
      v.release();
    }
    return;
  }
  for (auto& v : values) {
    Find(v->Name, index);
    FWork += static_cast<uint64_t>(Count() - index);
    ListInsert(FValues, index, v.get());
    v.release();
  }
}

void TIniSection::Delete(int index) {
  if (index < 0 || index >= Count()) throw EListError(RtlConsts::SListIndexError, index);
  ListDeleteAndFree<TIniValue>(FValues, index);
}

TIniValue* TIniSection::Values(int index) const {
  if (index < 0 || index >= Count()) throw EListError(RtlConsts::SListIndexError, index);
  return FValues->Get<TIniValue>(index);
}

// ---- TKorvaalIniFile

TKorvaalIniFile::TKorvaalIniFile(const std::string& fileName, bool readOnly)
    : FFileName(fileName), FReadOnly(readOnly) {
  FSections.SetSorted(true);
  if (!FileExists(fileName)) return;
  try {
    Parse(ReadWholeFile(fileName));
  } catch (...) {
    FreeSections();
    throw;
  }
}

TKorvaalIniFile::TKorvaalIniFile(TNew, const std::string& fileName) : FFileName(fileName) {
  FSections.SetSorted(true);
}

std::unique_ptr<TKorvaalIniFile> TKorvaalIniFile::CreateNew(const std::string& fileName, const std::string& header) {
  const std::string native = ToNativePath(fileName);
  struct stat st {};
  if (::lstat(native.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) ::chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR);
    DeleteFileOrFail(fileName);
  }
  std::unique_ptr<TKorvaalIniFile> ini(new TKorvaalIniFile(TNew{}, fileName));
  if (!header.empty()) ini->WriteString("Header", "Header", header);
  ini->FModified = true;
  return ini;
}

TKorvaalIniFile::~TKorvaalIniFile() {
  if (FModified && !FReadOnly) {
    try {
      SaveToFile();
    } catch (const Exception&) {
      // See the declaration: SaveToFile reports to callers that ask.
    }
  }
  FreeSections();
}

void TKorvaalIniFile::FreeSections() noexcept {
  FLastSection = nullptr;
  for (int i = FSections.Count() - 1; i >= 0; --i) {
    delete static_cast<TIniSection*>(FSections.Objects(i));
    FSections.PutObject(i, nullptr);
  }
  FSections.Clear();
}

TIniSection* TKorvaalIniFile::AddSection(const std::string& name) {
  auto section = std::make_unique<TIniSection>(name);
  FSections.AddObject(name, section.get());
  return section.release();
}

void TKorvaalIniFile::Parse(const std::string& text) {
  static const TCharSet kHeaderEnd{']', '\r', '\n'};
  static const TCharSet kNameEnd{'=', '\r', '\n'};
  static const TCharSet kLineEnd{'\r', '\n'};
  // The scanner stops at a zero byte: refuse the file rather than lose the
  // rest of it, and with it those sections on the next save.
  if (text.find('\0') != std::string::npos) throw EIniFileParseError("zero byte in the file.");
  // Sections and values are gathered in the file's order and sorted once
  // at the end: n log n in the number of names whatever their order.
  struct TParsed {
    TIniSection* Section;
    std::vector<std::unique_ptr<TIniValue>> Values;
  };
  struct TAnsiLess {
    bool operator()(const std::string& a, const std::string& b) const { return AnsiCompareText(a, b) < 0; }
  };
  std::vector<TParsed> parsed;
  std::map<std::string, size_t, TAnsiLess> byName;
  FSections.SetSorted(false);
  const char* p = text.c_str();
  SkipBlanks(p);
  while (*p) {
    if (*p != '[') throw EIniFileParseError("'[' expected.");
    ++p;
    std::string name = ReadItem(p, kHeaderEnd);
    if (name.empty()) throw EIniFileParseError("section name expected.");
    if (*p != ']') throw EIniFileParseError("']' expected.");
    ++p;
    SkipBlanks(p);
    // A repeated header continues the section of that name.
    auto [at, added] = byName.try_emplace(name, parsed.size());
    if (added) parsed.push_back({AddSection(name), {}});
    std::vector<std::unique_ptr<TIniValue>>& values = parsed[at->second].Values;
    while (*p && *p != '[') {
      std::string valueName = Trim(ReadItem(p, kNameEnd));
      if (valueName.empty()) throw EIniFileParseError("value name expected.");
      if (*p != '=') throw EIniFileParseError("'=' expected.");
      ++p;
      std::string value = Trim(ReadItem(p, kLineEnd));
      SkipBlanks(p);
      values.push_back(std::make_unique<TIniValue>(std::move(valueName), std::move(value)));
    }
  }
  FSections.SetSorted(true);
  for (TParsed& section : parsed) section.Section->AddAll(std::move(section.Values));
}

void TKorvaalIniFile::SaveToFile() {
  if (FReadOnly) throw EIniFileError("TKorvaalIniFile.SaveToFile: File is read-only.");
  std::string text;
  for (int i = 0; i < FSections.Count(); ++i) {
    auto* section = static_cast<TIniSection*>(FSections.Objects(i));
    text += "[" + section->Name + "]\r\n";
    for (int j = 0; j < section->Count(); ++j) {
      const TIniValue* v = section->Values(j);
      text += v->Name + "=" + v->Value + "\r\n";
    }
    text += "\r\n";
  }
  ReplaceFile(FFileName, text);
  FModified = false;
}

bool TKorvaalIniFile::SectionExists(const std::string& section) {
  TIniSection* sec;
  return FindSection(section, sec);
}

bool TKorvaalIniFile::FindSection(const std::string& section, TIniSection*& sec) {
  if (FLastSection && AnsiSameText(FLastSection->Name, section)) {
    sec = FLastSection;
    return true;
  }
  int index;
  if (!FSections.Find(section, index)) return false;
  sec = static_cast<TIniSection*>(FSections.Objects(index));
  FLastSection = sec;
  return true;
}

const std::string* TKorvaalIniFile::FindValue(const std::string& section, const std::string& name) {
  TIniSection* sec;
  int index;
  if (!FindSection(section, sec) || !sec->Find(name, index)) return nullptr;
  return &sec->Values(index)->Value;
}

void TKorvaalIniFile::ReadString(const std::string& section, const std::string& name, const std::string& def,
                                 std::string& value) {
  const std::string* stored = FindValue(section, name);
  value = stored ? *stored : def;
}

std::string TKorvaalIniFile::ReadString(const std::string& section, const std::string& name, const std::string& def) {
  std::string value;
  ReadString(section, name, def, value);
  return value;
}

int32_t TKorvaalIniFile::ReadInteger(const std::string& section, const std::string& name, int32_t def) {
  const std::string* stored = FindValue(section, name);
  int32_t v;
  return stored && TryStrToInt(*stored, v) ? v : def;
}

bool TKorvaalIniFile::ReadBool(const std::string& section, const std::string& name, bool def) {
  const std::string* stored = FindValue(section, name);
  int32_t v;
  return stored && TryStrToInt(*stored, v) ? v != 0 : def;
}

double TKorvaalIniFile::ReadFloat(const std::string& section, const std::string& name, double def) {
  const std::string* stored = FindValue(section, name);
  double v;
  return stored && TryStrToFloat(*stored, v) ? v : def;
}

void TKorvaalIniFile::Read3DCoordinate(const std::string& section, const std::string& name, const TCoord3D& def,
                                       TCoord3D& value) {
  const std::string* stored = FindValue(section, name);
  if (stored && !stored->empty())
    StrToCoord3D(*stored, InvariantFormatSettings(), value);
  else
    value = def;
}

void TKorvaalIniFile::ReadSingleArray(const std::string& section, const std::string& name,
                                      const TDynSingleArray& def, TDynSingleArray& value) {
  const std::string* stored = FindValue(section, name);
  if (stored && !stored->empty())
    StrToSingleArray(*stored, InvariantFormatSettings(), value);
  else
    value = def;
}

void TKorvaalIniFile::ReadGUID(const std::string& section, const std::string& name, const TGUID& def, TGUID& value) {
  const std::string* stored = FindValue(section, name);
  if (stored)
    StrToGUID(*stored, value);
  else
    value = def;
}

void TKorvaalIniFile::ReadDescription(TLanguage language, bool exactLanguage, std::string& value) {
  ReadString(kDescription, LanguageName(language == lngNone ? lngEnglish : language), "", value);
  if (!value.empty() || exactLanguage) return;
  for (TLanguage l = lngEnglish; l <= LanguageCount; ++l) {
    ReadString(kDescription, LanguageName(l), "", value);
    if (!value.empty()) return;
  }
}

void TKorvaalIniFile::WriteString(const std::string& section, const std::string& name, const std::string& value) {
  if (FReadOnly) throw EIniFileError("TKorvaalIniFile.WriteString: File is read-only.");
  TIniSection* sec;
  if (!FindSection(section, sec)) sec = AddSection(section);
  sec->Add(name, value);
  FModified = true;
}

void TKorvaalIniFile::WriteInteger(const std::string& section, const std::string& name, int32_t value) {
  WriteString(section, name, IntToStr(value));
}

void TKorvaalIniFile::WriteBool(const std::string& section, const std::string& name, bool value) {
  WriteString(section, name, value ? "1" : "0");
}

void TKorvaalIniFile::WriteFloat(const std::string& section, const std::string& name, double value) {
  WriteString(section, name, FloatToStr(value, 16));
}

void TKorvaalIniFile::Write3DCoordinate(const std::string& section, const std::string& name, const TCoord3D& value) {
  WriteString(section, name, Coord3DToStr(value, ffGeneral, 15, 0, InvariantFormatSettings()));
}

void TKorvaalIniFile::WriteSingleArray(const std::string& section, const std::string& name,
                                       const TDynSingleArray& value) {
  WriteString(section, name, SingleArrayToStr(value, ffGeneral, 9, 0, InvariantFormatSettings()));
}

void TKorvaalIniFile::WriteGUID(const std::string& section, const std::string& name, const TGUID& value) {
  WriteString(section, name, GUIDToStr(value));
}

void TKorvaalIniFile::DeleteValue(const std::string& section, const std::string& name) {
  if (FReadOnly) throw EIniFileError("TKorvaalIniFile.DeleteValue: File is read-only.");
  TIniSection* sec;
  int index;
  if (!FindSection(section, sec) || !sec->Find(name, index)) return;
  sec->Delete(index);
  FModified = true;
}

void TKorvaalIniFile::SetDescription(TLanguage language, const std::string& value) {
  if (FReadOnly) throw EIniFileError("TKorvaalIniFile.SetDescription: File is read-only.");
  if (language == lngNone) return;
  const std::string name = LanguageName(language);
  if (name.empty()) return;
  DeleteValue(kDescription, name);
  if (!value.empty()) WriteString(kDescription, name, value);
}
