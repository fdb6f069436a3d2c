/*
 * Builds the catalogues of boats and sceneries inside their constructors. The files below a folder
 * are walked from last to first, the installed reader fills a new entry from each header, and the
 * entry is appended when its GUID is not in the list yet. Sceneries then go through the
 * registrations in the same way, so a file takes precedence over a registration. The reader, the
 * factory and the log are process-wide function pointers, which have to be set before a catalogue
 * is constructed.
 */
#include "foundation/installed_content.h"

#include <cstdio>
#include <exception>
#include <new>

#include "foundation/registry_settings.h"
#include "platform/core/exceptions.h"
#include "platform/core/stringlist.h"
#include "platform/core/streams.h"

KV_IMPLEMENT_CLASS(TInstalledBoat, TObject)
KV_IMPLEMENT_CLASS(TInstalledScenery, TObject)
KV_IMPLEMENT_CLASS(TInstalledBoats, TObject)
KV_IMPLEMENT_CLASS(TInstalledSceneries, TObject)

namespace {

TObjectHeaderReader gHeaderReader = nullptr;
TSceneryRegFactory gSceneryRegFactory = nullptr;

void LogToStandardError(const std::string& Line) { std::fprintf(stderr, "%s\n", Line.c_str()); }
// Never null: SetInstalledContentLog puts the default back when given null, so Skip calls it
// without a check.
TInstalledContentLog gLog = &LogToStandardError;

void ReadHeader(TStream& Stream, TGUID& GUID, uint32_t& Version, std::string& Description) {
  // Raised for each file and caught in AddFilesBelow, so a missing reader gives an empty list with
  // each file reported.
  if (!gHeaderReader) throw EInvalidOperation("No object file reader is installed.");
  TLangText desc;
  gHeaderReader(Stream, GUID, Version, desc);
  // The language is applied here, once; an entry keeps its text when the language changes later.
  Description = ChooseDescription(desc);
}

// "/srv/lake" becomes "/srv/lake/". An empty folder stays empty, as a separator would turn a
// relative name into one at the root.
std::string WithSeparator(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == '/' || Folder.back() == '\\') return Folder;
  return Folder + '/';
}

}  // namespace

void SetObjectHeaderReader(TObjectHeaderReader Reader) { gHeaderReader = Reader; }
TObjectHeaderReader GetObjectHeaderReader() noexcept { return gHeaderReader; }
void SetSceneryRegFactory(TSceneryRegFactory Factory) { gSceneryRegFactory = Factory; }
void SetInstalledContentLog(TInstalledContentLog Log) { gLog = Log ? Log : &LogToStandardError; }

std::string ChooseDescription(const TLangText& Desc) {
  TLanguage current = GetLanguage();
  // Languages count from 1 and Texts from 0, so language 2 reads Texts[1]. The range check sends 0
  // to the loop below instead of to index -1.
  if (current >= 1 && current <= LanguageCount && !Desc.Texts[current - 1].empty()) return Desc.Texts[current - 1];
  for (const std::string& s : Desc.Texts)
    if (!s.empty()) return s;
  return std::string();
}

void ReadBoatFileHeader(TStream& Stream, TGUID& GUID, uint32_t& Version, std::string& Description) {
  ReadHeader(Stream, GUID, Version, Description);
}

void ReadSceneryFileHeader(TStream& Stream, TGUID& GUID, uint32_t& Version, std::string& Description) {
  ReadHeader(Stream, GUID, Version, Description);
}

template <class TEntry>
TEntry* TInstalledList<TEntry>::GetItem(int32_t Index) const {
  // Also covers the empty list, where Items is nil but the count is 0.
  if (Index < 0 || Index >= GetCount()) throw EListError(RtlConsts::SListIndexError, Index);
  return Items->Get<TEntry>(Index);
}

template <class TEntry>
void TInstalledList<TEntry>::Skip(const std::string& FileName, const std::string& Message) {
  // Stored first and logged from the stored copy, so the log line and Skipped() hold the same
  // text.
  FSkipped.push_back(FileName + ": " + Message);
  gLog(FSkipped.back());
}

template <class TEntry>
void TInstalledList<TEntry>::AddFilesBelow(const std::string& Folder, const char* Mask,
                                           void (*ReadFileHeader)(TStream&, TGUID&, uint32_t&, std::string&)) {
  TStringList files;
  FindFiles(Folder, Mask, true, false, &files);
  // From the last file to the first: of two files with one GUID the later
  // one in the list wins.
  for (int i = files.Count() - 1; i >= 0; --i) {
    const std::string& fileName = files[i];
    auto entry = std::make_unique<TEntry>();
    // Opening, header and date all have to succeed before the entry is appended; on a failure the
    // unique_ptr frees the half-filled entry.
    try {
      TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
      ReadFileHeader(stream, entry->GUID, entry->Version, entry->Description);
      entry->Date = GetFileDateTime(fileName);
    } catch (const Exception& e) {
      Skip(fileName, e.Message());
      continue;
    } catch (const std::bad_alloc&) {
      // A header too large to hold ends this entry, not the catalogue.
      Skip(fileName, "Out of memory");
      continue;
    } catch (const std::exception& e) {
      Skip(fileName, e.what());
      continue;
    }
    int32_t index;
    // A repeated GUID is not an error: the entry is dropped without a line in the log.
    if (IndexOfGUID(entry->GUID, index)) continue;
    entry->FileName = fileName;
    Append(entry.release());
  }
}

// The member templates are defined in this source file, so they must be instantiated here for both
// entry types; a third type would need its own line.
template class TInstalledList<TInstalledBoat>;
template class TInstalledList<TInstalledScenery>;

TInstalledBoats::TInstalledBoats(const std::string& Folder) {
  AddFilesBelow(Folder, "*.shp", &ReadBoatFileHeader);
}

TInstalledSceneries::TInstalledSceneries(const std::string& Folder) {
  AddFilesBelow(Folder, "*.scn", &ReadSceneryFileHeader);
  if (!gSceneryRegFactory) return;
  std::unique_ptr<TObjectReg> registered = gSceneryRegFactory();
  if (!registered) return;
  for (int i = 0; i < registered->Count(); ++i) {
    TRegObject* obj = registered->Objects(i);
    int32_t index;
    if (IndexOfGUID(obj->GUID, index)) continue;
    // The fields are copied into a new entry because the registrations are freed when the
    // constructor ends.
    auto entry = std::make_unique<TInstalledScenery>();
    entry->GUID = obj->GUID;
    entry->Description = obj->Description;
    entry->FileName = WithSeparator(obj->Folder) + "scenery.scn";
    entry->Version = obj->Version;
    entry->Date = obj->Date;
    Append(entry.release());
  }
}
