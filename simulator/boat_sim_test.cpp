// The boat simulation controller's settings without a window: a program
// folder with the skiff (one screw unit), a crewed copy of it, the box
// barge (no engine) and the test bay, a private settings folder and no
// device. The boat settings go to the settings store and back and take
// effect at once on the own boat only; the crew settings likewise; the
// camera sensitivities reach every controller they name, on every camera;
// and the hourglass shown while a boat or a scenery loads gives way to the
// cursor it replaced, also when the load fails.
#include "simulator/boat_sim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "boat/arrows.h"
#include "boat/axles.h"
#include "boat/boat_frames.h"
#include "boat/bollards.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "boat/hulls.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/scenes.h"
#include "environment/ext_scene.h"
#include "environment/scenery.h"
#include "foundation/ini_file.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "simulator/core_registrations.h"
#include "simulator/screen_cursor.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSkiffGUID = "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}";
constexpr const char* kCrewedGUID = "{0C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E}";
constexpr const char* kBargeGUID = "{515E8A63-62FF-416E-895A-A63D56182F6E}";
constexpr const char* kTestbayGUID = "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}";
constexpr const char* kBrokenGUID = "{6E2F8B4C-1A3D-4B5E-9C7F-0D1E2F3A4B5C}";

TGUID Guid(const char* Text) {
  TGUID g{};
  StrToGUID(Text, g);
  return g;
}

std::string ReadText(const fs::path& F) {
  std::ifstream in(F, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Replace(std::string& Text, const std::string& From, const std::string& To) {
  const size_t at = Text.find(From);
  ASSERT_NE(at, std::string::npos) << From;
  Text.replace(at, From.size(), To);
}

// Records every cursor asked for.
class TCursorProbe : public IScreenCursor {
 public:
  int16_t Cursor() const override { return Current; }
  void SetCursor(int16_t Value) override {
    Current = Value;
    Shown.push_back(Value);
  }
  int16_t Current = 7;
  std::vector<int16_t> Shown;
};

class BoatSimSettings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Root = fs::temp_directory_path() / ("kv_boat_sim_" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "config");
    ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (Root / "cache").c_str(), 1);
    SetMainRegistryKeys("Boat sim test", "1.0");
    const fs::path content = fs::path(KV_SOURCE_DIR) / "content";
    const fs::path boats = Root / "program/boats";
    fs::create_directories(boats);
    fs::copy(content / "boats/Skiff", boats / "Skiff", fs::copy_options::recursive);
    fs::create_directories(boats / "Barge");
    fs::copy(content / "boats/Barge/3DObjects", boats / "Barge/3DObjects", fs::copy_options::recursive);
    fs::copy_file(content / "boats/Barge/Barge.boat", boats / "Barge/Barge.shp");
    // The skiff with two crew definitions, under a GUID of its own.
    fs::copy(content / "boats/Skiff", boats / "Crewed", fs::copy_options::recursive);
    fs::remove(boats / "Crewed/Skiff.shp");
    std::string crewed = ReadText(content / "boats/Skiff/Skiff.shp");
    Replace(crewed, kSkiffGUID, kCrewedGUID);
    Replace(crewed, "    EngineIntrument = eiInstr1\r\n",
            "    EngineIntrument = eiInstr1\r\n    CrewDef = <\r\n      item\r\n        FileName = 'helm.x'\r\n"
            "        Name = 'Helm'\r\n        Mass = 80\r\n      end\r\n      item\r\n        FileName = 'crew.x'\r\n"
            "        Name = 'Crew'\r\n        Mass = 65\r\n      end>\r\n");
    std::ofstream(boats / "Crewed/Crewed.shp", std::ios::binary) << crewed;
    fs::create_directories(Root / "program/sceneries");
    fs::copy(content / "sceneries/Testbay", Root / "program/sceneries/Testbay", fs::copy_options::recursive);
    // A scenery whose header reads but whose body does not.
    std::string broken = ReadText(content / "sceneries/Testbay/scenery.scn");
    broken = broken.substr(0, broken.find("  PatchColCount"));
    Replace(broken, kTestbayGUID, kBrokenGUID);
    fs::create_directories(Root / "program/sceneries/Broken");
    std::ofstream(Root / "program/sceneries/Broken/scenery.scn", std::ios::binary) << broken << "  PatchColCount = \r\n";
    RegisterSimulatorCoreClasses();
  }
  static void TearDownTestSuite() { fs::remove_all(Root); }

  void SetUp() override {
    DeleteRegistryKey(rsUserProgram, "Boats");
    DeleteRegistryKey(rsUserProgram, "Crew");
    DeleteRegistryKey(rsUserProgram, "Camera");
    MakeSim();
  }
  void MakeSim() {
    Sim.reset();
    TBoatSimFiles files;
    files.BoatsFolder = (Root / "program/boats/").string();
    files.SceneriesFolder = (Root / "program/sceneries/").string();
    Sim = std::make_unique<TBoatSim>(nullptr, 0, nullptr, files);
  }
  void TearDown() override {
    SetScreenCursor(nullptr);
    Sim.reset();
  }

  TBoat* Load(const char* GUID) {
    TKorvaalIniFile empty("", true);
    return Sim->LoadBoat(Guid(GUID), "", 10, 20, 0.5, 0, &empty);
  }

  static inline fs::path Root;
  std::unique_ptr<TBoatSim> Sim;
};

TFreeTracker* Free(TCamera* C) { return dynamic_cast<TFreeTracker*>(C->GetTracker(kTrackerFree)); }
TLookAtTracker* LookAt(TCamera* C) { return dynamic_cast<TLookAtTracker*>(C->GetTracker(kTrackerLookAt)); }
TFollowLookAtTracker* Follow(TCamera* C, int32_t K) { return dynamic_cast<TFollowLookAtTracker*>(C->GetTracker(K)); }

int32_t ScrewDir(TBoat* Boat) { return Boat->Parts()->GetEngine(0)->Axle()->Dir(); }

TEST_F(BoatSimSettings, BoatSettingsRoundTripAndTakeEffectOnTheOwnBoatAtOnce) {
  TBoat* skiff = Load(kSkiffGUID);
  ASSERT_NE(Sim->LoadFrame(), nullptr);
  // Nothing stored: the defaults, the screws' from the boats themselves.
  TBoatSettings s;
  Sim->ReadBoatSettings(Guid(kSkiffGUID), s);
  EXPECT_EQ(s.LoadMass, 0);
  EXPECT_EQ(s.LoadPos.x, 0.5);
  EXPECT_EQ(s.MooringSpeedLimit, 0.5);
  EXPECT_EQ(s.ScrewDir1, 1) << "the skiff's screw turns left";
  EXPECT_EQ(s.ScrewDir2, 0) << "the skiff has one unit";
  TBoatSettings barge;
  Sim->ReadBoatSettings(Guid(kBargeGUID), barge);
  EXPECT_EQ(barge.ScrewDir1, 0) << "the barge has no engine";

  TBoatSettings w;
  w.LoadMass = 80;
  w.LoadPos = {0.25, 1.0, 0.0};
  w.MooringSpeedLimit = 1.5;
  w.ScrewDir1 = -1;
  w.ScrewDir2 = -1;
  Sim->WriteBoatSettings(Guid(kSkiffGUID), w);
  // All seven values are stored under the boat's key.
  const std::string key = std::string("Boats\\") + kSkiffGUID;
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "LoadMass", 0), 80);
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "LoadPosX", 0), 0.25);
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "LoadPosY", 0), 1.0);
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "LoadPosZ", 1), 0.0);
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "MooringSpeedLimit", 0), 1.5);
  EXPECT_EQ(RegReadInteger(rsUserProgram, key, "ScrewDir1", 0), -1);
  EXPECT_EQ(RegReadInteger(rsUserProgram, key, "ScrewDir2", 0), -1);
  TBoatSettings r;
  Sim->ReadBoatSettings(Guid(kSkiffGUID), r);
  EXPECT_EQ(r.LoadMass, 80);
  EXPECT_EQ(r.LoadPos.x, 0.25);
  EXPECT_EQ(r.LoadPos.y, 1.0);
  EXPECT_EQ(r.LoadPos.z, 0.0);
  EXPECT_EQ(r.MooringSpeedLimit, 1.5);
  EXPECT_EQ(r.ScrewDir1, -1);
  EXPECT_EQ(r.ScrewDir2, 0) << "no second screw to turn";

  // Taken over at once: the screw, the mooring limit and the load, whose
  // place is the fraction of the hull's box (the hull sits at the part
  // container's origin unturned).
  EXPECT_EQ(ScrewDir(skiff), -1);
  EXPECT_EQ(Sim->MooringSpeedLimit, 1.5f);
  TBox3DDbl box;
  skiff->Parts()->GetHull(0)->GetLocalBox(box);
  const TCoord3DDbl p = Sim->LoadFrame()->Position();
  EXPECT_NEAR(p.x, box.Min.x + 0.25 * (box.Max.x - box.Min.x), 1e-6);
  EXPECT_NEAR(p.y, box.Max.y, 1e-6);
  EXPECT_NEAR(p.z, box.Min.z, 1e-6);
  EXPECT_EQ(Sim->LoadFrame()->Mass(), 80.0f);

  // Another boat's settings leave the own boat alone.
  TBoatSettings other = w;
  other.LoadMass = 5;
  other.MooringSpeedLimit = 3;
  Sim->WriteBoatSettings(Guid(kBargeGUID), other);
  EXPECT_EQ(Sim->LoadFrame()->Mass(), 80.0f);
  EXPECT_EQ(Sim->MooringSpeedLimit, 1.5f);

  // A new skiff takes the stored settings when it loads.
  TBoat* again = Sim->LoadBoat(Guid(kSkiffGUID), "", 0, 0, 0, 0, nullptr);
  EXPECT_NE(again, skiff);
  EXPECT_EQ(ScrewDir(again), -1);
  EXPECT_EQ(Sim->LoadFrame()->Mass(), 80.0f);
}

TEST_F(BoatSimSettings, StoredBoatSettingsOutOfRangeReadAsTheirDefaults) {
  const std::string key = std::string("Boats\\") + kSkiffGUID;
  RegWriteFloat(rsUserProgram, key, "LoadMass", -20);
  RegWriteFloat(rsUserProgram, key, "LoadPosX", 7);
  RegWriteFloat(rsUserProgram, key, "LoadPosY", -1);
  RegWriteFloat(rsUserProgram, key, "MooringSpeedLimit", -2);
  RegWriteInteger(rsUserProgram, key, "ScrewDir1", 0);
  RegWriteInteger(rsUserProgram, key, "ScrewDir2", 1);
  TBoatSettings s;
  Sim->ReadBoatSettings(Guid(kSkiffGUID), s);
  EXPECT_EQ(s.LoadMass, 0);
  EXPECT_EQ(s.LoadPos.x, 1.0);
  EXPECT_EQ(s.LoadPos.y, 0.0);
  EXPECT_EQ(s.MooringSpeedLimit, 0.5);
  EXPECT_EQ(s.ScrewDir1, 1) << "0 keeps the screw's own sense";
  EXPECT_EQ(s.ScrewDir2, 0);
  TBoatSettings unknown;
  Sim->ReadBoatSettings(Guid("{00000000-1111-2222-3333-444444444444}"), unknown);
  EXPECT_EQ(unknown.ScrewDir1, 0);
}

TEST_F(BoatSimSettings, CrewSettingsAreKeptPerCrewDefinitionOfTheOwnBoat) {
  EXPECT_TRUE(Sim->GetCrewSettings().empty()) << "no boat";
  Load(kCrewedGUID);
  std::vector<TCrewMemberSettings> crew = Sim->GetCrewSettings();
  ASSERT_EQ(crew.size(), 2u);
  EXPECT_EQ(crew[0].Mass, 80.0f);
  EXPECT_EQ(crew[1].Mass, 65.0f);
  EXPECT_TRUE(crew[1].Active);
  EXPECT_EQ(crew[1].MassFactor, 1.0f);
  crew[0].Active = false;
  crew[0].MassFactor = 1.25f;
  crew[1].Active = false;
  crew[1].Range = 0.5f;
  crew[1].Activity = 0.75f;
  crew.push_back(crew[1]);  // more records than definitions
  Sim->WriteCrewSettings(crew);
  const std::string key = std::string("Crew\\") + kCrewedGUID;
  EXPECT_EQ(RegReadBool(rsUserProgram, key, "Active0", true), true) << "member 0 always sails: not stored";
  EXPECT_EQ(RegReadBool(rsUserProgram, key, "Active1", true), false);
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "MassFactor0", 0), 1.25);
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "Range1", 0), 0.5);
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "Activity1", 0), 0.75);
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "Range2", -1), -1);
  const std::vector<TCrewMemberSettings> back = Sim->GetCrewSettings();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0].Active);
  EXPECT_EQ(back[0].MassFactor, 1.25f);
  EXPECT_FALSE(back[1].Active);
  EXPECT_EQ(back[1].Range, 0.5f);
  EXPECT_EQ(back[1].Activity, 0.75f);
}

TEST_F(BoatSimSettings, SensitivitiesReachTheControllersOfEveryCamera) {
  // A second camera, as a situation adds them.
  auto* second = new TCamera(Sim->Scene());
  second->SetParent(Sim->Scene());
  Sim->CreateCameras(Sim->Scene(), second);
  ASSERT_EQ(Sim->Scene()->GetCameraCount(), 2);
  Sim->SetSensMoveHorz(2);
  Sim->SetSensMoveVert(3);
  Sim->SetSensChangeDist(4);
  Sim->SetSensRotate(5);
  Sim->SetSensZoom(6);
  for (const char* name : {"SensMoveHorz", "SensMoveVert", "SensChangeDist", "SensRotate", "SensZoom"})
    EXPECT_NE(RegReadFloatDef(rsUserProgram, "Camera", name, 1), 1) << name;

  struct TCase {
    const char* Name;
    TDIController* (*Get)(TCamera*);
    float Expected;
  };
  const TCase cases[] = {
      {"zoom", [](TCamera* C) -> TDIController* { return C->ZoomController(); }, 6},
      {"free forward", [](TCamera* C) -> TDIController* { return Free(C)->ForwardController(); }, 2},
      {"free sideways", [](TCamera* C) -> TDIController* { return Free(C)->SidewaysController(); }, 2},
      {"free vertical", [](TCamera* C) -> TDIController* { return Free(C)->VerticalController(); }, 3},
      {"free pitch", [](TCamera* C) -> TDIController* { return Free(C)->PitchController(); }, 5},
      {"free yaw", [](TCamera* C) -> TDIController* { return Free(C)->YawController(); }, 5},
      {"look-at forward", [](TCamera* C) -> TDIController* { return LookAt(C)->ForwardController(); }, 2},
      {"look-at sideways", [](TCamera* C) -> TDIController* { return LookAt(C)->SidewaysController(); }, 2},
      {"look-at vertical", [](TCamera* C) -> TDIController* { return LookAt(C)->VerticalController(); }, 3},
      {"follow-look-at distance", [](TCamera* C) -> TDIController* { return Follow(C, kTrackerFollowLookAt)->DistanceController(); }, 4},
      {"follow-look-at pitch", [](TCamera* C) -> TDIController* { return Follow(C, kTrackerFollowLookAt)->PitchController(); }, 5},
      {"follow-look-at yaw", [](TCamera* C) -> TDIController* { return Follow(C, kTrackerFollowLookAt)->YawController(); }, 5},
      {"follow distance", [](TCamera* C) -> TDIController* { return Follow(C, kTrackerFollow)->DistanceController(); }, 4},
      {"follow pitch", [](TCamera* C) -> TDIController* { return Follow(C, kTrackerFollow)->PitchController(); }, 5},
      {"follow yaw", [](TCamera* C) -> TDIController* { return Follow(C, kTrackerFollow)->YawController(); }, 5},
  };
  for (int32_t c = 0; c < 2; ++c)
    for (const TCase& k : cases) {
      TDIController* controller = k.Get(Sim->Scene()->GetCamera(c));
      ASSERT_NE(controller, nullptr) << k.Name;
      EXPECT_EQ(controller->Sensitivity(), k.Expected) << "camera " << c << ": " << k.Name;
    }

  // A camera made later takes them too, and a new run reads them back.
  auto* third = new TCamera(Sim->Scene());
  third->SetParent(Sim->Scene());
  Sim->CreateCameras(Sim->Scene(), third);
  EXPECT_EQ(third->ZoomController()->Sensitivity(), 6.0f);
  MakeSim();
  EXPECT_EQ(Sim->SensRotate(), 5.0f);
  EXPECT_EQ(Sim->Scene()->DefaultCamera()->ZoomController()->Sensitivity(), 6.0f);
}

TEST_F(BoatSimSettings, TheHourglassGivesWayToTheCursorItReplacedOnEveryPath) {
  TCursorProbe probe;
  SetScreenCursor(&probe);
  // A boat that loads, one that is not installed, a scenery that loads
  // and one whose file breaks off.
  Load(kSkiffGUID);
  EXPECT_EQ(probe.Shown, (std::vector<int16_t>{kScreenCursorHourGlass, 7}));
  probe.Shown.clear();
  EXPECT_THROW(Load("{00000000-1111-2222-3333-444444444444}"), EBoatSimError);
  EXPECT_EQ(probe.Shown, (std::vector<int16_t>{kScreenCursorHourGlass, 7}));
  EXPECT_FALSE(Sim->Loading());
  probe.Shown.clear();
  Sim->LoadScenery(Guid(kTestbayGUID));
  ASSERT_NE(Sim->Scenery(), nullptr);
  EXPECT_EQ(probe.Shown, (std::vector<int16_t>{kScreenCursorHourGlass, 7}));
  probe.Shown.clear();
  EXPECT_ANY_THROW(Sim->LoadScenery(Guid(kBrokenGUID)));
  EXPECT_EQ(probe.Shown, (std::vector<int16_t>{kScreenCursorHourGlass, 7}));
  EXPECT_EQ(probe.Current, 7);
  // The loaded scenery is the same: nothing to do, no hourglass.
  probe.Shown.clear();
  if (Sim->Scenery()) Sim->LoadScenery(Sim->Scenery()->GUID());
  EXPECT_TRUE(probe.Shown.empty());
}

TEST_F(BoatSimSettings, TheMarkerIsOwnedByTheControllerAndLeavesEveryBoatThatGoes) {
  TD3DArrow* marker = Sim->Marker();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->Owner(), nullptr);
  EXPECT_EQ(marker->Parent(), nullptr);
  EXPECT_EQ(marker->Color(), 0xFFFF0000u);
  EXPECT_EQ(marker->Width(), 0.2f);
  EXPECT_EQ(marker->Height(), 0.4f);
  EXPECT_EQ(marker->Length(), 1.0f);
  TD3DMatrixDbl m;
  marker->GetLocalMatrix(m);
  EXPECT_NEAR(m._13, 1, 1e-12) << "pointing up";
  EXPECT_EQ(m._41, 0);
  EXPECT_EQ(m._43, 0);
  // On the skiff's bow, then the barge takes the skiff's place.
  TBoat* skiff = Load(kSkiffGUID);
  marker->SetParent(skiff->Parts()->GetBollard(0));
  ASSERT_EQ(marker->Scene(), Sim->Scene());
  Load(kBargeGUID);
  EXPECT_EQ(marker->Parent(), nullptr);
  EXPECT_EQ(marker->Scene(), nullptr);
  // On a new skiff's stern: the boat freed outright, then the controller.
  skiff = Load(kSkiffGUID);
  marker->SetParent(skiff->Parts()->GetBollard(1));
  delete skiff;
  EXPECT_EQ(Sim->OwnBoat(), nullptr);
  EXPECT_EQ(marker->Parent(), nullptr);
  skiff = Load(kSkiffGUID);
  marker->SetParent(skiff->Parts()->GetBollard(0));
  Sim.reset();
}

}  // namespace
