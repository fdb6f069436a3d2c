// The catalogue of situation files that can be started: the last
// situation, the demonstrations, the saved and the predefined situations.
//
// Each file is checked against the installed boats and sceneries, so only
// situations that can actually be loaded are offered. A file that names a
// boat or scenery that is not installed, whose recording file is missing,
// or that cannot be read at all is left out; the reason is kept in
// Rejected() for the log, never shown to the user.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/installed_content.h"
#include "foundation/interfaces.h"
#include "platform/core/object.h"
#include "platform/core/stringlist.h"

class TKorvaalIniFile;

// The kind of a catalogue entry, which is also the list it lands in.
using TSituationKind = uint8_t;
inline constexpr TSituationKind skLastSituation = 0;
inline constexpr TSituationKind skDemonstration = 1;
inline constexpr TSituationKind skSavedSituation = 2;
inline constexpr TSituationKind skPredefinedSituation = 3;

class TInstalledSituation : public TObject {
  KV_CLASS(TInstalledSituation, TObject)
 public:
  TInstalledSituation() = default;

  // The [Boat] GUID, or with recordings one GUID per recorded boat.
  std::vector<TGUID> Boats;
  // The installed name of the [Boat] boat, then one name per recorded
  // boat; "" stands for a zero GUID. The first name is the one shown.
  TStringList BoatNames;
  // The file's modification time (local).
  TDateTime Date = 0;
  // The current language's description, else the first one present.
  std::string Description;
  // Full path.
  std::string FileName;
  TGUID Scenery{};
  // "" for a zero GUID.
  std::string SceneryName;
  TSituationKind Kind = skLastSituation;

  // The first boat's name; "" when there is none.
  std::string FirstBoatName() const { return BoatNames.Count() > 0 ? BoatNames[0] : std::string(); }
};

// Where the files of one kind are searched: every file of Folder (not its
// subfolders) matching Mask.
struct TSituationSource {
  std::string Folder;
  std::string Mask;
};

class TInstalledSituations : public TObject {
  KV_CLASS(TInstalledSituations, TObject)
 public:
  // Reads the installed boats and sceneries, then LastSituationFile when
  // it exists and the files of each source; within a source the files are
  // taken in reverse order of the search (by name, descending).
  TInstalledSituations(const std::string& LastSituationFile, const std::string& SceneriesFolder,
                       const std::string& BoatsFolder, const TSituationSource& Demonstrations,
                       const TSituationSource& Saved, const TSituationSource& Predefined);
  ~TInstalledSituations() override;

  // The program's own places: data\situations\default.ini, resource\demos\,
  // data\situations\save????.ini and data\situations\predefined\ under the
  // program folder (data\ resolving into the user's data folder).
  static std::unique_ptr<TInstalledSituations> CreateForProgram();

  // Null when there is no last situation or it was rejected.
  TInstalledSituation* LastSituation() const noexcept { return FLast.get(); }
  // Kinds 1 to 3; 0 for any other kind.
  int GetCount(TSituationKind Kind) const noexcept;
  // EListError for a kind or index outside the lists.
  TInstalledSituation* GetItem(TSituationKind Kind, int Index) const;

  // "<file>: <reason>" for each file left out.
  const std::vector<std::string>& Rejected() const noexcept { return FRejected; }

  // One file as an entry of Kind; null when it is rejected (Reason says
  // why).
  std::unique_ptr<TInstalledSituation> ReadSituation(const std::string& FileName, TSituationKind Kind,
                                                     std::string& Reason) const;

  const TInstalledBoats& Boats() const noexcept { return *FBoats; }
  const TInstalledSceneries& Sceneries() const noexcept { return *FSceneries; }

 private:
  bool BoatName(const TGUID& GUID, std::string& Name) const;
  void AddFile(const std::string& FileName, TSituationKind Kind);
  void AddSource(const TSituationSource& Source, TSituationKind Kind);

  std::unique_ptr<TInstalledBoats> FBoats;
  std::unique_ptr<TInstalledSceneries> FSceneries;
  std::unique_ptr<TInstalledSituation> FLast;
  // Demonstrations, saved and predefined situations (kinds 1 to 3).
  std::array<std::vector<std::unique_ptr<TInstalledSituation>>, 3> FLists;
  std::vector<std::string> FRejected;
};
