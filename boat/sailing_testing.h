// The fixture of the sailing tests and benchmark: the default keelboat (or
// another sailing boat of the content, by her boat file) on a flat sea in
// a constant true wind, headless, in a boat list, stepped at a fixed
// 0.02 s. A cat-rigged boat has no jib (Jib is then null).
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/crew.h"
#include "boat/jibs.h"
#include "boat/main_sails.h"
#include "boat/rudders.h"
#include "boat/sheet_trim.h"
#include "boat/spars.h"
#include "boat/spinnakers.h"
#include "boat/stays_sheets.h"
#include "environment/ext_scene.h"

namespace sailing_testing {

inline const std::string kKeelboatFile = std::string(KV_SOURCE_DIR) + "/content/boats/Kittiwake/Kittiwake.shp";
// The trapeze dinghy, sailed by a crew of two.
inline const std::string kDinghyFile = std::string(KV_SOURCE_DIR) + "/content/boats/Petrel/Petrel.shp";

// Puts every member of the boat's crew definition aboard with automatic
// hiking and the members' own masses from the boat file, as the simulator
// does for a new user; Hiking is the share of their hiking animation they
// use (0: they sit on the centre line whatever the heel).
inline void CrewAboard(TBoat& Boat, float Hiking = 1) {
  TCrewCollection* def = Boat.Parts()->CrewDef();
  std::vector<TCrewMemberSetting> settings;
  for (int32_t i = 0; i < def->Count(); ++i) settings.push_back({true, 1, def->Item(i)->Mass, 1, Hiking});
  Boat.Parts()->CreateCrew(static_cast<int32_t>(settings.size()), settings);
  if (Boat.Parts()->HasCrew()) Boat.Parts()->Crew()->SetAutomatic(true);
}

// How she sails: the sea, who is aboard and which sails are set.
struct TKeelboatRig {
  // Three small waves instead of the flat sea.
  bool Waves = false;
  // Her crew of two from the boat file, hiking by themselves as the
  // simulator sails them; without it nobody is aboard.
  bool Crew = false;
  // The boat file sailed.
  std::string File = kKeelboatFile;
  // The spinnaker raised (rigged out as the run starts) with the jib down.
  bool Spinnaker = false;
};

class TKeelboatWorld {
 public:
  // WindSpeed m/s; the true wind blows from the bearing WindFrom (rad,
  // from +x towards +y) relative to the boat's heading 0. Waves: three
  // small waves instead of the flat sea. File: the boat file sailed; Fit
  // dresses the boat once loaded, before the start, as the simulator puts
  // her crew aboard.
  TKeelboatWorld(float WindSpeed, double WindFrom, bool Waves = false, const std::string& File = kKeelboatFile,
                 const std::function<void(TBoat&)>& Fit = {})
      : TKeelboatWorld(WindSpeed, WindFrom, TKeelboatRig{.Waves = Waves, .File = File}, Fit) {}
  TKeelboatWorld(float WindSpeed, double WindFrom, const TKeelboatRig& Rig,
                 const std::function<void(TBoat&)>& Fit = {}) {
    const bool Waves = Rig.Waves;
    RegisterBoatClasses();
    if (Waves) {
      const float lengths[] = {15, 20, 9};
      for (int i = 0; i < 3; ++i) Scene.WaveEngine().AddWaveFieldWave(0.4f * i, 0.02f * lengths[i], lengths[i]);
    } else {
      TWaveRecord sea;
      sea.WaveMode = wmNone;
      Scene.WaveEngine().SetWaveParams(sea);
    }
    Scene.SetWindSpeedVar(0);
    Scene.SetWindRzVar(0);
    SetWind(WindSpeed, WindFrom);
    Scene.SetPhysicsEnabled(true);
    Boat = TBoat::CreateFromFile(nullptr, Rig.File);
    Parts = Boat->Parts();
    if (Fit) Fit(*Boat);
    Main = static_cast<TMainSail*>(Parts->MainSail());
    Jib = static_cast<TJib*>(Parts->JibSail());
    Main->SetShape(0.5f);
    Main->SetHoist(1);
    if (Jib) Jib->SetHoist(Rig.Spinnaker ? 0 : 1);
    Spinnaker = static_cast<TSpinnaker*>(Parts->SpinnakerSail());
    if (Rig.Spinnaker && Spinnaker) Spinnaker->SetSpinRaised(true);
    if (Rig.Crew) CrewAboard(*Boat);
    Info.DT = 0.02f;
    Info.Rate = 50;
    Scene.StartSimulationTree(Info);
    List.AddBoat(&Scene, Boat, 0, 0, 0);
  }
  // The air moves towards WindFrom + π.
  void SetWind(float Speed, double From) {
    Scene.SetWindSpeed(Speed);
    Scene.SetWindRz(static_cast<float>(From + std::numbers::pi));
  }
  // Holds the heading with the rudder (proportional to the error) while
  // HoldHeading is set.
  bool HoldHeading = false;
  double Heading = 0;
  // rad of rudder per rad of heading error (a positive rudder angle turns
  // the boat to starboard).
  float HelmGain = -1.0f;
  // Trims the sheets as a sailor does while SailorTrims is set: once a
  // second each sheet is eased a little while its sail stands full and
  // hauled in when its luff lifts ("ease till it luffs, trim till it
  // stops"), so each sail sits just on the edge of luffing, where a
  // sail's telltales stream on both sides.
  bool SailorTrims = false;
  void TrimSheets() {
    TrimMainsheet(*Parts, Main->Luff > 0.05f ? -0.12f : 0.04f);
    // The fore-sail hands work the spinnaker's sheet while it is set.
    if (SpinnakerWorkingSheet(*Parts))
      TrimJibSheet(*Parts, Spinnaker->Luff > 0.05f ? -0.12f : 0.04f);
    else if (Jib)
      TrimJibSheet(*Parts, Jib->Luff > 0.05f ? -0.12f : 0.04f);
  }
  void Step() {
    if (SailorTrims && ++FTrimCount % 50 == 0) TrimSheets();
    if (HoldHeading) {
      double e = Heading - Boat->Rz();
      e = std::remainder(e, 2 * std::numbers::pi);
      Parts->SetSteering(static_cast<float>(std::clamp(HelmGain * e, -0.6, 0.6)));
    }
    Info.Time += Info.DT;
    Scene.PreSimulateTree();
    Scene.SimulateTree(Info);
  }
  // Holds her heading for Seconds while she gathers way from rest: with
  // no way on her the rudder cannot.
  void GatherWay(double Seconds) {
    Boat->SetFreedoms(static_cast<uint8_t>(63 & ~bfHeading));
    Run(Seconds);
    Boat->SetFreedoms(63);
  }
  void Run(double Seconds) {
    for (int n = static_cast<int>(std::lround(Seconds / 0.02)); n > 0; --n) Step();
  }
  double Speed() const { return Boat->BoatVelocity().x; }
  double Heel() const { return Boat->Rx(); }
  double MainBoom() const { return Parts->Mast()->Boom()->Rz(); }
  double JibBoom() const { return Parts->JibBoom()->Rz(); }

  TExtScene Scene{nullptr};
  TBoatList List;
  TBoat* Boat = nullptr;
  TBoatFrames* Parts = nullptr;
  TMainSail* Main = nullptr;
  TJib* Jib = nullptr;
  // Null on a boat file without one.
  TSpinnaker* Spinnaker = nullptr;
  TSimInfo Info{};

 private:
  int FTrimCount = 0;
};

// A run at the true wind angle Twa (rad) in Wind m/s with the heading
// held and the sheets trimmed as a sailor trims them, measured as the
// mean of the last Measure seconds; Rig says which boat file, crew and
// sails.
struct TCourse {
  double Speed = 0, MadeGood = 0, Heel = 0;
  // Her boat file's working heel, rad.
  double WorkingHeel = 0;
};
inline TCourse SailCourse(float Wind, double Twa, double Settle = 70, double Measure = 6,
                          const TKeelboatRig& Rig = {}, const std::function<void(TBoat&)>& Fit = {}) {
  TKeelboatWorld w(Wind, Twa, Rig, Fit);
  w.HoldHeading = true;
  w.SailorTrims = true;
  // Close to the wind the sheets start hauled in, off it eased.
  const float start = Twa < 70 * std::numbers::pi / 180 ? -10.0f : 10.0f;
  TrimMainsheet(*w.Parts, start);
  if (w.Jib) TrimJibSheet(*w.Parts, start);
  w.GatherWay(20);
  w.Run(Settle - 20);
  TCourse c;
  c.WorkingHeel = w.Parts->WorkingHeel();
  const int n = static_cast<int>(Measure);
  for (int i = 0; i < n; ++i) {
    w.Run(1);
    const TCoord3DDbl v = w.Boat->Velocity();
    c.Speed += w.Speed() / n;
    c.MadeGood += (v.x * std::cos(Twa) + v.y * std::sin(Twa)) / n;
    c.Heel += std::fabs(w.Heel()) / n;
  }
  return c;
}

}  // namespace sailing_testing
