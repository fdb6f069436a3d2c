// The catalogues of installed boats and sceneries, each entry identified
// by the GUID in its object file's header.
//
// TInstalledBoats lists every boat file ("*.shp") below a folder;
// TInstalledSceneries every scenery file ("*.scn") below a folder plus
// every scenery registered under the shared key that is not found there.
// Only the header of each file is read. They are built when needed
// (selection windows, joining a session, loading situations) and freed
// afterwards.
//
// Object files belong to the 3D engine and the scenery registrations to
// the environment, both above this library, so each installs its part at
// start-up: the header reader (SetObjectHeaderReader) and the maker of the
// scenery registrations (SetSceneryRegFactory). Without a header reader no
// file can be read and every file is skipped; without a factory no
// registered scenery is listed.
//
// A file whose header cannot be read is skipped and reported to the log
// handler, so that one broken file does not hide all others.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_list.h"
#include "foundation/file_helpers.h"
#include "foundation/interfaces.h"
#include "foundation/lang.h"
#include "platform/core/object.h"

class TStream;
class TObjectReg;

// Reads the header of an object file from the stream's start, without a
// file-type check; raises the reader's errors.
using TObjectHeaderReader = void (*)(TStream& Stream, TGUID& GUID, uint32_t& Version, TLangText& Desc);
void SetObjectHeaderReader(TObjectHeaderReader Reader);
TObjectHeaderReader GetObjectHeaderReader() noexcept;

// A new catalogue of the registered sceneries (its registrations loaded),
// owned by the caller.
using TSceneryRegFactory = std::unique_ptr<TObjectReg> (*)();
void SetSceneryRegFactory(TSceneryRegFactory Factory);

// Receives one line per skipped file ("<file>: <message>"); the default
// writes it to the standard error stream.
using TInstalledContentLog = void (*)(const std::string& Line);
void SetInstalledContentLog(TInstalledContentLog Log);

// The description to show: the current language's, else the first
// non-empty one in language order, else empty.
std::string ChooseDescription(const TLangText& Desc);

class TInstalledBoat : public TObject {
  KV_CLASS(TInstalledBoat, TObject)
 public:
  TGUID GUID{};
  std::string Description;
  // Full path of the object file.
  std::string FileName;
  uint32_t Version = 0;
  // The file's modification time.
  TDateTime Date = 0;
};

class TInstalledScenery : public TObject {
  KV_CLASS(TInstalledScenery, TObject)
 public:
  TGUID GUID{};
  std::string Description;
  std::string FileName;
  uint32_t Version = 0;
  TDateTime Date = 0;
};

// Read the header with the installed reader and choose the description.
void ReadBoatFileHeader(TStream& Stream, TGUID& GUID, uint32_t& Version, std::string& Description);
void ReadSceneryFileHeader(TStream& Stream, TGUID& GUID, uint32_t& Version, std::string& Description);

// The entries of one catalogue, owned; a file skipped while building is
// remembered with its message.
template <class TEntry>
class TInstalledList : public TObject {
 public:
  ~TInstalledList() override { ListFreeAll<TEntry>(Items); }
  // Searches from the last entry; Index -1 when nothing matches.
  bool IndexOfGUID(const TGUID& GUID, int32_t& Index) const {
    for (Index = GetCount() - 1; Index >= 0; --Index)
      if (Items->Get<TEntry>(Index)->GUID == GUID) return true;
    return false;
  }
  int32_t GetCount() const noexcept { return Items ? Items->Count() : 0; }
  // Index in 0 .. GetCount() - 1, else EListError.
  TEntry* GetItem(int32_t Index) const;
  // "<file>: <message>" for each file whose header could not be read.
  const std::vector<std::string>& Skipped() const noexcept { return FSkipped; }

  // Nil while empty.
  TFastList* Items = nullptr;

 protected:
  void Append(TEntry* Entry) { ListAdd(Items, Entry); }
  void Skip(const std::string& FileName, const std::string& Message);
  // Lists the files of Mask below Folder, last to first, and appends
  // every file whose GUID is not listed yet.
  void AddFilesBelow(const std::string& Folder, const char* Mask,
                     void (*ReadHeader)(TStream&, TGUID&, uint32_t&, std::string&));

 private:
  std::vector<std::string> FSkipped;
};

class TInstalledBoats : public TInstalledList<TInstalledBoat> {
  KV_CLASS(TInstalledBoats, TObject)
 public:
  explicit TInstalledBoats(const std::string& Folder);
};

class TInstalledSceneries : public TInstalledList<TInstalledScenery> {
  KV_CLASS(TInstalledSceneries, TObject)
 public:
  explicit TInstalledSceneries(const std::string& Folder);
};
