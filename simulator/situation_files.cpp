#include "simulator/situation_files.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "boat/boats.h"
#include "environment/environment_block.h"
#include "environment/environment_ranges.h"
#include "environment/ext_scene.h"
#include "environment/scene_reach.h"
#include "environment/scenery.h"
#include "environment/situation_settings.h"
#include "foundation/ini_file.h"
#include "foundation/lang.h"
#include "foundation/text_conversions.h"
#include "foundation/texts_client.h"
#include "simulator/boat_sim.h"

namespace fs = std::filesystem;

void TSituationSwitches::BuoyPlaced(int32_t Kind, TBuoy* Buoy) {
  if (!Buoy) return;
  const TCoord3DDbl p = Buoy->Position();
  Buoys.push_back({Kind, p.x, p.y});
}

namespace {

constexpr float kCloudHeights[kCloudLayerSlots] = {500, 1100, 1500, 3000};
constexpr bool kCloudVisible[kCloudLayerSlots] = {true, false, false, false};

std::string Indexed(const char* Name, int32_t I) { return Name + std::to_string(I); }

float ReadSingle(TKorvaalIniFile& Ini, const std::string& Section, const char* Name, float Default) {
  const double v = Ini.ReadFloat(Section, Name, Default);
  return std::isfinite(v) && std::fabs(v) <= 3.4e38 ? float(v) : Default;
}

// A GUID that does not convert reads as the null GUID, with a warning.
TGUID ReadGUIDOrNull(TKorvaalIniFile& Ini, const char* Section, ISituationWindow& Window) {
  TGUID g{};
  try {
    Ini.ReadGUID(Section, "GUID", GUID_NULL, g);
  } catch (const EConvertError&) {
    Window.SituationWarning("The situation's " + std::string(Section) + " GUID \"" +
                            Ini.ReadString(Section, "GUID", "") + "\" is not a valid GUID.");
    g = GUID_NULL;
  }
  return g;
}

void ReadApplication(TKorvaalIniFile& Ini, TBoatSim& Sim, ISituationWindow& Window) {
  Sim.SetAutoCam(Ini.ReadBool("Application", "AutoCam", false));
  Window.SetStatusBarVisible(Ini.ReadBool("Application", "StatusBar", true));
  Window.SetSteeringWheelMode(Ini.ReadInteger("Application", "SteeringWheelMode", 1));
  Window.SetMooring(Ini.ReadBool("Application", "Mooring", false));
}

void ReadScenery(TKorvaalIniFile& Ini, TBoatSim& Sim, ISituationWindow& Window) {
  Window.RenderStage(kStageLoadingScenery);
  const TGUID guid = ReadGUIDOrNull(Ini, "Scenery", Window);
  try {
    Sim.LoadScenery(guid);
  } catch (const std::exception& e) {
    Window.SituationWarning("The scenery could not be loaded: " + std::string(e.what()));
  }
}

void ReadBuoys(TKorvaalIniFile& Ini, TBoatSim& Sim, ISituationWindow& Window, const std::string& BuoyFolder) {
  int32_t count = Ini.ReadInteger("Buoys", "BuoyCount", 0);
  if (count < 0) count = 0;
  if (count > kMaxSituationBuoys) {
    Window.SituationWarning("The situation lists " + std::to_string(count) + " buoys; only the first " +
                            std::to_string(kMaxSituationBuoys) + " are placed.");
    count = kMaxSituationBuoys;
  }
  bool fileReported = false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t kind = Ini.ReadInteger("Buoys", Indexed("type", i), 0);
    if (kind < 0 || kind >= kBuoyKindCount) {
      Window.SituationWarning("Buoy " + std::to_string(i) + " has the unknown kind " + std::to_string(kind) +
                              " and is not placed.");
      continue;
    }
    const double x = Ini.ReadFloat("Buoys", Indexed("x", i), 0);
    const double y = Ini.ReadFloat("Buoys", Indexed("y", i), 0);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    try {
      Window.BuoyPlaced(kind, Sim.PlaceBuoy(BuoyFolder, kind, x, y));
    } catch (const std::exception& e) {
      if (!fileReported) Window.SituationWarning("A buoy could not be placed: " + std::string(e.what()));
      fileReported = true;
    }
  }
}

// The scenery's default place of the boat; the scene origin without one.
TBoatPlace DefaultBoatPlace(TBoatSim& Sim) {
  TScenery* scenery = Sim.Scenery();
  return scenery ? scenery->DefaultBoatPlace() : TBoatPlace{};
}

void ReadBoat(TKorvaalIniFile& Ini, TBoatSim& Sim, ISituationWindow& Window) {
  const TGUID guid = ReadGUIDOrNull(Ini, "Boat", Window);
  double x = ReadSingle(Ini, "Boat", "PosX", 0);
  double y = ReadSingle(Ini, "Boat", "PosY", 0);
  double rz = ReadSingle(Ini, "Boat", "Rz", 0);
  int32_t index = -1;
  if (!Sim.InstalledBoats().IndexOfGUID(guid, index)) return;
  // A place no scenery reaches (-1e9 put the boat 6367 km below the sea),
  // or a heading of many turns, starts the boat at the scenery's own place.
  if (!WithinSceneReach(x, y) || !(std::fabs(rz) <= environment_range::Direction.Hi)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "The situation places the boat at (%g, %g) heading %g, beyond the scenery's reach; it starts at the "
                  "scenery's default place.",
                  x, y, rz);
    Window.SituationWarning(text);
    const TBoatPlace place = DefaultBoatPlace(Sim);
    x = place.X, y = place.Y, rz = place.Rz;
  }
  Window.RenderStage(kStageLoadingBoat);
  try {
    Sim.LoadBoat(guid, "", x, y, rz, 0, &Ini);
  } catch (const std::exception& e) {
    Window.SituationWarning("The boat could not be loaded: " + std::string(e.what()));
  }
}

void ReadClouds(TKorvaalIniFile& Ini, TExtScene& Scene, ISituationWindow& Window) {
  TCloudLayerSlot slots[kCloudLayerSlots];
  for (int32_t i = 0; i < kCloudLayerSlots; ++i) {
    const std::string s = Indexed("CloudLayer", i);
    slots[i].Altitude = ReadSingle(Ini, s, "Height", kCloudHeights[i]);
    const int32_t type = Ini.ReadInteger(s, "CloudType", 0);
    if (type < 0 || type >= kCloudTypeCount) {
      Window.SituationWarning("Cloud layer " + std::to_string(i) + " has the unknown cloud type " +
                              std::to_string(type) + "; type 0 is used.");
      slots[i].CloudType = 0;
    } else {
      slots[i].CloudType = uint8_t(type);
    }
    slots[i].Present = Ini.ReadBool(s, "Visible", kCloudVisible[i]) ? 1 : 0;
  }
  Scene.SetCloudLayers(slots);
}

void ReadEnvironment(TKorvaalIniFile& Ini, TBoatSim& Sim, ISituationWindow& Window) {
  TExtScene& scene = *Sim.Scene();
  scene.SetTimeSettings(ReadTimeSettings(Ini, TimeZoneOffset(scene.TimeZone())));
  ReadClouds(Ini, scene, Window);
  const TSettingWarning warn = [&Window](const std::string& Text) { Window.SituationWarning(Text); };
  ReadWeatherSettings(Ini, scene, warn);
  scene.WaveEngine().SetWaveParams(ReadWaveRecord(Ini, warn));
}

void WriteApplication(TKorvaalIniFile& Ini, TBoatSim& Sim, ISituationWindow& Window) {
  Ini.WriteBool("Application", "AutoCam", Sim.GetAutoCam());
  Ini.WriteBool("Application", "StatusBar", Window.StatusBarVisible());
  Ini.WriteInteger("Application", "SteeringWheelMode", Window.SteeringWheelMode());
  Ini.WriteBool("Application", "Mooring", Window.Mooring());
}

void WriteWorld(TKorvaalIniFile& Ini, TBoatSim& Sim, ISituationWindow& Window) {
  if (TScenery* scenery = Sim.Scenery()) Ini.WriteGUID("Scenery", "GUID", scenery->GUID());
  const std::vector<TPlacedBuoy> buoys = Window.PlacedBuoys();
  Ini.WriteInteger("Buoys", "BuoyCount", int32_t(buoys.size()));
  for (size_t i = 0; i < buoys.size(); ++i) {
    Ini.WriteInteger("Buoys", Indexed("type", int32_t(i)), buoys[i].Kind);
    Ini.WriteFloat("Buoys", Indexed("x", int32_t(i)), buoys[i].X);
    Ini.WriteFloat("Buoys", Indexed("y", int32_t(i)), buoys[i].Y);
  }
  if (TBoat* boat = Sim.OwnBoat()) boat->WriteSituation(Ini);
}

void WriteEnvironment(TKorvaalIniFile& Ini, TBoatSim& Sim) {
  TExtScene& scene = *Sim.Scene();
  WriteTimeSettings(Ini, scene.GetTimeSettings());
  const auto& clouds = scene.CloudLayers();
  for (int32_t i = 0; i < kCloudLayerSlots; ++i) {
    const std::string s = Indexed("CloudLayer", i);
    Ini.WriteFloat(s, "Height", clouds[i].Altitude);
    Ini.WriteInteger(s, "CloudType", clouds[i].CloudType);
    Ini.WriteBool(s, "Visible", clouds[i].Present != 0);
  }
  WriteWaveRecord(Ini, scene.WaveEngine().WaveParams());
  WriteWeatherSettings(Ini, scene);
}

}  // namespace

void TInstrumentSettings::LoadSettings(TKorvaalIniFile& Ini) {
  FSections.clear();
  for (const char* name : kInstrumentSections) {
    TIniSection* section = nullptr;
    if (!Ini.FindSection(name, section) || !section) continue;
    TSection kept{name, {}};
    for (int i = 0; i < section->Count(); ++i)
      kept.Values.emplace_back(section->Values(i)->Name, section->Values(i)->Value);
    FSections.push_back(std::move(kept));
  }
}

void TInstrumentSettings::SaveSettings(TKorvaalIniFile& Ini) const {
  for (const TSection& s : FSections)
    for (const auto& [name, value] : s.Values) Ini.WriteString(s.Name, name, value);
}

std::string FadeStageText(uint32_t Stage) {
  static const TLangText* const kTexts[] = {&StrClient::StatusInitializing, &StrClient::StatusLoadingSituation,
                                            &StrClient::StatusLoadingScenery, &StrClient::StatusLoadingBoat,
                                            &StrClient::StatusUpdatingEnvironment};
  return Stage < 5 ? LangText(*kTexts[Stage]) : std::string();
}

void ReadSituation(const std::string& FileName, TBoatSim& Sim, ISituationWindow& Window,
                   const std::string& BuoyFolder) {
  std::unique_ptr<TKorvaalIniFile> ini;
  try {
    ini = std::make_unique<TKorvaalIniFile>(FileName, true);
  } catch (const std::exception& e) {
    // Read only: the file stays as it is for the user to mend.
    Window.SituationWarning("The situation file " + FileName + " could not be read (" + e.what() +
                            "); the defaults are used.");
    ini = std::make_unique<TKorvaalIniFile>(std::string(), true);
    ReadSituation(*ini, Sim, Window, BuoyFolder);
    // The defaults hold for the boat too: one left from before starts at
    // the scenery's default place, not where the last run left it.
    if (TBoat* boat = Sim.OwnBoat(); boat && !Window.SessionRun()) boat->ResetPosition();
    return;
  }
  ReadSituation(*ini, Sim, Window, BuoyFolder);
}

void ReadSituation(TKorvaalIniFile& Ini, TBoatSim& Sim, ISituationWindow& Window, const std::string& BuoyFolder) {
  ReadApplication(Ini, Sim, Window);
  if (!Window.SessionRun()) {
    ReadScenery(Ini, Sim, Window);
    ReadBuoys(Ini, Sim, Window, BuoyFolder);
    ReadBoat(Ini, Sim, Window);
  }
  Window.LoadInstrumentSettings(Ini);
  Sim.ReadCameraSituation(Ini);
  if (Window.SessionRun()) return;
  Window.RenderStage(kStageUpdatingEnvironment);
  ReadEnvironment(Ini, Sim, Window);
}

void WriteSituation(const std::string& FileName, const std::string& Description, TBoatSim& Sim,
                    ISituationWindow& Window) {
  const fs::path target(FileName);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  // The whole file is made beside the target and renamed over it.
  const std::string temporary = FileName + ".new~";
  {
    std::unique_ptr<TKorvaalIniFile> ini = TKorvaalIniFile::CreateNew(temporary, kSituationHeaderGUID);
    if (!Description.empty()) ini->SetDescription(GetLanguage() == lngNone ? lngEnglish : GetLanguage(), Description);
    if (Window.SessionRun()) {
      WriteApplication(*ini, Sim, Window);
      Window.SaveInstrumentSettings(*ini);
      Sim.WriteCameras(*ini);
    } else if (!Window.SessionModeWithoutClient()) {
      WriteApplication(*ini, Sim, Window);
      WriteWorld(*ini, Sim, Window);
      Window.SaveInstrumentSettings(*ini);
      Sim.WriteCameras(*ini);
      WriteEnvironment(*ini, Sim);
    }
    try {
      ini->SaveToFile();
    } catch (...) {
      std::error_code ec;
      fs::remove(temporary, ec);
      throw;
    }
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    // The rename's reason is the user's; the clean-up's is not.
    std::error_code cleanup;
    fs::remove(temporary, cleanup);
    throw EInOutError("Error writing " + FileName + ": " + ec.message());
  }
}
