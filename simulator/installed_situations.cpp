/*
 * Builds a catalogue of stored situations from ini files: one last situation, plus three lists for
 * demonstrations, saved and predefined ones. The constructor first sets up the boat and scenery
 * catalogues, then passes each file found through AddFile to ReadSituation, which checks the GUIDs
 * and recordings it names against them. An entry that passes goes to FLast or to its kind's list,
 * while a failing one leaves a line with its reason in FRejected. The scan runs only at
 * construction, so files added later need a new object.
 */
#include "simulator/installed_situations.h"

#include "foundation/file_helpers.h"
#include "foundation/ini_file.h"
#include "foundation/lang.h"
#include "foundation/program_files.h"
#include "foundation/text_conversions.h"
#include "platform/core/content_paths.h"
#include "platform/core/exceptions.h"
#include "platform/core/folders.h"

KV_IMPLEMENT_CLASS(TInstalledSituation, TObject)
KV_IMPLEMENT_CLASS(TInstalledSituations, TObject)

namespace {

constexpr TGUID ZeroGUID{};

// The list of kinds 1 to 3.
int ListIndex(TSituationKind Kind) noexcept {
  // The lists count from 0, so kind 1 maps to 0 and kind 3 to 2. Other kinds, the last situation
  // among them, give -1, which callers must test before indexing.
  return Kind >= skDemonstration && Kind <= skPredefinedSituation ? Kind - 1 : -1;
}

// A recording is looked up relative to the folder of its situation file, so a situation named
// without a folder fails here, as does an empty recording name.
bool RecordingExists(const std::string& SituationFile, const std::string& Recording) {
  const std::string folder = ExtractFilePath(SituationFile);
  if (folder.empty() || Recording.empty()) return false;
  const std::optional<std::string> path = TryResolveContentPath(folder, Recording);
  return path && FileExists(*path);
}

}  // namespace

TInstalledSituations::TInstalledSituations(const std::string& LastSituationFile, const std::string& SceneriesFolder,
                                           const std::string& BoatsFolder, const TSituationSource& Demonstrations,
                                           const TSituationSource& Saved, const TSituationSource& Predefined)
    : FBoats(std::make_unique<TInstalledBoats>(BoatsFolder)),
      FSceneries(std::make_unique<TInstalledSceneries>(SceneriesFolder)) {
  // A missing last situation is passed over without an entry in FRejected; one that exists but
  // cannot be used is listed there.
  if (!LastSituationFile.empty() && FileExists(LastSituationFile)) AddFile(LastSituationFile, skLastSituation);
  AddSource(Demonstrations, skDemonstration);
  AddSource(Saved, skSavedSituation);
  AddSource(Predefined, skPredefinedSituation);
}

TInstalledSituations::~TInstalledSituations() = default;

std::unique_ptr<TInstalledSituations> TInstalledSituations::CreateForProgram() {
  // default.ini shares its folder with the saved situations, but the mask asks for names that
  // begin with "save", which keeps it out of that list.
  return std::make_unique<TInstalledSituations>(
      ProgramFile("data\\situations\\default.ini"), ProgramFile("sceneries\\"), ProgramFile("boats\\"),
      TSituationSource{ProgramFile("resource\\demos\\"), "*.ini"},
      TSituationSource{ProgramFile("data\\situations\\"), "save????.ini"},
      TSituationSource{ProgramFile("data\\situations\\predefined"), "*.ini"});
}

int TInstalledSituations::GetCount(TSituationKind Kind) const noexcept {
  const int list = ListIndex(Kind);
  return list < 0 ? 0 : static_cast<int>(FLists[static_cast<size_t>(list)].size());
}

// The entry stays owned by its list, so the pointer is good only while this object lives. The last
// situation is in no list, and asking for it here throws.
TInstalledSituation* TInstalledSituations::GetItem(TSituationKind Kind, int Index) const {
  const int list = ListIndex(Kind);
  if (list < 0 || Index < 0 || Index >= GetCount(Kind))
    throw EListError("TInstalledSituations.GetItem: List index out of bounds (" + std::to_string(Index) + ")");
  return FLists[static_cast<size_t>(list)][static_cast<size_t>(Index)].get();
}

bool TInstalledSituations::BoatName(const TGUID& GUID, std::string& Name) const {
  Name.clear();
  // A zero GUID means no boat is named: that is valid and yields an empty name. Only a GUID that
  // is set but not found counts as a failure.
  if (GUID == ZeroGUID) return true;
  int32_t index = -1;
  if (!FBoats->IndexOfGUID(GUID, index)) return false;
  Name = FBoats->GetItem(index)->Description;
  return true;
}

// Returns null with Reason filled at the first check that fails; on success Reason is empty.
std::unique_ptr<TInstalledSituation> TInstalledSituations::ReadSituation(const std::string& FileName,
                                                                         TSituationKind Kind,
                                                                         std::string& Reason) const {
  Reason.clear();
  auto entry = std::make_unique<TInstalledSituation>();
  try {
    TKorvaalIniFile ini(FileName, true);

    // 1. The own boat.
    TGUID boat{};
    ini.ReadGUID("Boat", "GUID", ZeroGUID, boat);
    std::string name;
    if (!BoatName(boat, name)) {
      Reason = "boat " + GUIDToStr(boat) + " is not installed";
      return nullptr;
    }
    entry->Boats.push_back(boat);
    entry->BoatNames.Add(name);

    // 2. The recorded boats. The GUID list grows one checked recording at
    // a time, so a count that the file does not back up costs nothing.
    const int32_t replayCount = ini.ReadInteger("Replay", "ReplayCount", 0);
    // With a count of zero or less the loop does not run, and the own boat remains the single
    // entry in Boats.
    for (int32_t i = 0; i < replayCount; ++i) {
      const std::string n = std::to_string(i);
      TGUID recorded{};
      ini.ReadGUID("Replay", "BoatGUID" + n, ZeroGUID, recorded);
      if (!BoatName(recorded, name)) {
        Reason = "recorded boat " + GUIDToStr(recorded) + " is not installed";
        return nullptr;
      }
      const std::string recording = ini.ReadString("Replay", "File" + n, "");
      if (!RecordingExists(FileName, recording)) {
        Reason = "recording file \"" + recording + "\" does not exist";
        return nullptr;
      }
      if (i == 0)
        entry->Boats[0] = recorded;
      else
        entry->Boats.push_back(recorded);
      entry->BoatNames.Add(name);
    }

    // 3. The scenery.
    ini.ReadGUID("Scenery", "GUID", ZeroGUID, entry->Scenery);
    // A situation may go without a scenery; the lookup is only for a GUID that is set.
    if (!(entry->Scenery == ZeroGUID)) {
      int32_t index = -1;
      if (!FSceneries->IndexOfGUID(entry->Scenery, index)) {
        Reason = "scenery " + GUIDToStr(entry->Scenery) + " is not installed";
        return nullptr;
      }
      entry->SceneryName = FSceneries->GetItem(index)->Description;
    }

    // 4. The rest.
    ini.ReadDescription(GetLanguage(), false, entry->Description);
    entry->Date = GetFileDateTime(FileName);
  } catch (const std::exception& e) {
    // An exception while reading becomes an ordinary rejection, so one unreadable file does not
    // end the scan of the others.
    Reason = e.what();
    return nullptr;
  }
  entry->FileName = FileName;
  entry->Kind = Kind;
  return entry;
}

void TInstalledSituations::AddFile(const std::string& FileName, TSituationKind Kind) {
  std::string reason;
  std::unique_ptr<TInstalledSituation> entry = ReadSituation(FileName, Kind, reason);
  if (!entry) {
    FRejected.push_back(FileName + ": " + reason);
    return;
  }
  // The last situation must branch off first, because ListIndex gives -1 for it.
  if (Kind == skLastSituation)
    FLast = std::move(entry);
  else
    FLists[static_cast<size_t>(ListIndex(Kind))].push_back(std::move(entry));
}

void TInstalledSituations::AddSource(const TSituationSource& Source, TSituationKind Kind) {
  if (Source.Folder.empty() || !DirectoryExists(Source.Folder)) return;
  TStringList files;
  FindFiles(Source.Folder, Source.Mask, false, false, &files);
  // Goes through the found files backwards: a, b, c from FindFiles enter the list as c, b, a.
  for (int i = files.Count() - 1; i >= 0; --i) AddFile(files[i], Kind);
}
