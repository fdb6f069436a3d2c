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

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "boat/arrows.h"
#include "boat/axles.h"
#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/bollards.h"
#include "boat/crew.h"
#include "boat/crew_testing.h"
#include "boat/crew_tracker.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "boat/hulls.h"
#include "boat/spars.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/scenes.h"
#include "environment/environment_block.h"
#include "environment/ext_scene.h"
#include "environment/scenery.h"
#include "foundation/ini_file.h"
#include "foundation/matrices.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "foundation/wire_io.h"
#include "simulator/core_registrations.h"
#include "simulator/screen_cursor.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSkiffGUID = "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}";
constexpr const char* kCrewedGUID = "{0C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E}";
constexpr const char* kBargeGUID = "{515E8A63-62FF-416E-895A-A63D56182F6E}";
constexpr const char* kKittiwakeGUID = "{5B2E9C47-1A3D-4F86-B7C0-8D4E6A19F3B2}";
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
    fs::copy(content / "boats/Kittiwake", boats / "Kittiwake", fs::copy_options::recursive);
    fs::create_directories(boats / "Barge");
    fs::copy(content / "boats/Barge/3DObjects", boats / "Barge/3DObjects", fs::copy_options::recursive);
    fs::copy_file(content / "boats/Barge/Barge.boat", boats / "Barge/Barge.shp");
    // The skiff with two crew definitions, under a GUID of its own.
    fs::copy(content / "boats/Skiff", boats / "Crewed", fs::copy_options::recursive);
    fs::remove(boats / "Crewed/Skiff.shp");
    std::string crewed = ReadText(content / "boats/Skiff/Skiff.shp");
    Replace(crewed, kSkiffGUID, kCrewedGUID);
    Replace(crewed, "    EngineIntrument = eiInstr3\r\n",
            "    EngineIntrument = eiInstr3\r\n    CrewDef = <\r\n      item\r\n        FileName = 'helm.wrl'\r\n"
            "        Name = 'Helm'\r\n        Mass = 80\r\n      end\r\n      item\r\n        FileName = 'crew.x'\r\n"
            "        Name = 'Crew'\r\n        Mass = 65\r\n      end>\r\n");
    std::ofstream(boats / "Crewed/Crewed.shp", std::ios::binary) << crewed;
    // The helm's model is there, the crew's is not.
    std::ofstream(boats / "Crewed/3DObjects/helm.wrl", std::ios::binary) << crew_testing::ModelText();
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

TEST_F(BoatSimSettings, TheOwnBoatSailsWithTheCrewItsSettingsMake) {
  int created = 0;
  TObject* told = nullptr;
  struct TListener {
    int* Count;
    TObject** Crew;
    void Created(TObject* Sender, TObject* Crew) { (void)Sender, ++*Count, *this->Crew = Crew; }
  } listener{&created, &told};
  Sim->OnCrewCreated = MakeDelegate<&TListener::Created>(&listener);
  TBoat* boat = Load(kCrewedGUID);
  ASSERT_NE(boat, nullptr);
  TBoatFrames* parts = boat->Parts();
  ASSERT_TRUE(parts->HasCrew()) << "the helm's model is in the boat's folder";
  EXPECT_EQ(parts->Crew()->GetMemberCount(), 1) << "the crew's model is missing";
  EXPECT_TRUE(parts->Crew()->Automatic());
  EXPECT_EQ(told, parts->Crew());
  TCrewMember* helm = parts->Crew()->GetMember(0);
  EXPECT_EQ(helm->Name(), "Helm");
  EXPECT_FLOAT_EQ(helm->Mass(), 80);
  EXPECT_EQ(helm->Mode, 3);
  // New settings make the crew anew.
  std::vector<TCrewMemberSettings> crew = Sim->GetCrewSettings();
  crew[0].MassFactor = 1.25f;
  crew[0].Range = 0.5f;
  const int before = created;
  Sim->WriteCrewSettings(crew);
  ASSERT_TRUE(parts->HasCrew());
  EXPECT_EQ(created, before + 1);
  EXPECT_FLOAT_EQ(parts->Crew()->GetMember(0)->Mass(), 100);
  EXPECT_FLOAT_EQ(parts->Crew()->GetMember(0)->Hiking(), 0.5f);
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

// The boat's default place is the scenery's (the Testbay names
// (-160, -160) heading 0.785): a scenery loaded during the run takes the
// own boat there, as a reset of her place does; with no scenery her
// place is the origin, heading 0.
TEST_F(BoatSimSettings, TheOwnBoatStartsAtTheScenerysDefaultPlace) {
  TBoat* skiff = Load(kSkiffGUID);
  skiff->SetPositionAndHeading(50, 60, 1.0);
  skiff->ResetPosition();
  EXPECT_NEAR(skiff->Position().x, 0, 1e-9);
  EXPECT_NEAR(skiff->Position().y, 0, 1e-9);
  EXPECT_NEAR(skiff->Rz(), 0, 1e-9);
  skiff->SetPositionAndHeading(50, 60, 1.0);
  Sim->LoadScenery(Guid(kTestbayGUID));
  ASSERT_NE(Sim->Scenery(), nullptr);
  auto at = [&](const char* When) {
    SCOPED_TRACE(When);
    EXPECT_NEAR(skiff->Position().x, -160, 1e-6);
    EXPECT_NEAR(skiff->Position().y, -160, 1e-6);
    EXPECT_NEAR(skiff->Rz(), 0.785, 1e-6);
  };
  at("the scenery loaded");
  skiff->SetPositionAndHeading(50, 60, 1.0);
  skiff->ResetPosition();
  at("her place reset");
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


// ---------------------------------------------------------------- cameras

constexpr double kPi = 3.141592653589793;

TCamera* AddCamera(TBoatSim& Sim) {
  auto* camera = new TCamera(Sim.Scene());
  camera->SetParent(Sim.Scene());
  return camera;
}

// What the scene does with a requested camera at the end of its frame.
void SwitchCameras(TScene* Scene) {
  TCamera* wanted = Scene->Camera();
  if (!wanted || wanted == Scene->ActiveCamera()) return;
  if (Scene->ActiveCamera()) Scene->ActiveCamera()->SetActive(false);
  wanted->SetActive(true);
}

// A second boat in the scene beside the own one, as a session adds them.
TBoat* AddOtherBoat(TBoatSim& Sim, const fs::path& Root, const char* File, double X, double Y) {
  TBoat* boat = TBoat::CreateFromFile(nullptr, (Root / File).string());
  Sim.BoatList()->AddBoat(Sim.Scene(), boat, X, Y, 0);
  return boat;
}


TEST_F(BoatSimSettings, EveryCameraCarriesSixTrackersAimedAtTheBoat) {
  TBoat* skiff = Load(kSkiffGUID);
  TCamera* camera = AddCamera(*Sim);
  for (TCamera* c : {Sim->Scene()->DefaultCamera(), camera}) {
    ASSERT_EQ(c->GetTrackerCount(), kTrackerModeCount);
    EXPECT_TRUE(Free(c)->YawController()->Reverse()) << "the free camera's turn is reversed";
    EXPECT_FALSE(Free(c)->PitchController()->Reverse());
    EXPECT_FALSE(LookAt(c)->SmoothPosition());
    EXPECT_FALSE(LookAt(c)->SmoothRotation());
    for (int32_t k : {kTrackerFollowLookAt, kTrackerFollow}) {
      EXPECT_TRUE(Follow(c, k)->DistanceController()->Reverse()) << k;
      EXPECT_NEAR(Follow(c, k)->PitchMax(), kPi / 2, 1e-9);
      EXPECT_NEAR(Follow(c, k)->PitchMin(), -kPi / 2, 1e-9);
    }
  }
  // The camera made after the boat aims at its part container; tracker 2
  // turns with the boat, tracker 3 does not.
  EXPECT_EQ(LookAt(camera)->TargetFrame(), skiff->Parts());
  EXPECT_EQ(LookAt(camera)->EyeFrame(), Sim->Scene());
  EXPECT_EQ(Follow(camera, kTrackerFollowLookAt)->Followed(), skiff->Parts());
  EXPECT_EQ(Follow(camera, kTrackerFollowLookAt)->HeadingFrame(), skiff);
  EXPECT_EQ(Follow(camera, kTrackerFollow)->HeadingFrame(), nullptr);
  EXPECT_NEAR(Follow(camera, kTrackerFollow)->Yaw(), -kPi, 1e-9);
  EXPECT_NEAR(Follow(camera, kTrackerFollow)->Pitch(), 0.0349066, 1e-9);

  // The two derived values, from the hull's box and place.
  TBox3DDbl box;
  THull* hull = skiff->Parts()->GetHull(0);
  hull->GetLocalBox(box);
  TD3DMatrixDbl m;
  hull->GetLocalMatrix(m);
  const double quarter = (box.Max.x - box.Min.x) / 4;
  const TCoord3DDbl offset = TBoatSim::TargetOffset(skiff->Parts());
  EXPECT_NEAR(offset.x, quarter * m._31 + m._41, 1e-9);
  EXPECT_EQ(offset.y, 0);
  EXPECT_NEAR(offset.z, quarter * m._33 + m._43, 1e-9);
  const double lowestX = std::min(box.Min.x * m._11 + box.Min.y * m._21 + box.Min.z * m._31 + m._41,
                                  box.Max.x * m._11 + box.Max.y * m._21 + box.Max.z * m._31 + m._41);
  ASSERT_LT(lowestX, 0) << "the skiff's hull reaches aft of the container's origin";
  EXPECT_NEAR(TBoatSim::FollowDistance(skiff->Parts()), -2.5 * lowestX, 1e-9);
  // Anything but a part container: no offset, the standard distance.
  EXPECT_EQ(TBoatSim::TargetOffset(skiff).z, 0);
  EXPECT_EQ(TBoatSim::FollowDistance(skiff), 20.0);
  EXPECT_EQ(TBoatSim::FollowDistance(nullptr), 20.0);
}

// A sailing boat's follow view stands back from her mast: the Kittiwake's
// mast stands 0.8 m ahead of her container's origin, which puts her view
// 2.5 × 0.8 = 2 m further out than her hull alone would.
TEST_F(BoatSimSettings, TheFollowDistanceReachesFromTheMastToTheStern) {
  TBoat* kittiwake = Load(kKittiwakeGUID);
  ASSERT_NE(kittiwake, nullptr);
  TBoatFrames* parts = kittiwake->Parts();
  ASSERT_TRUE(parts->HasMast());
  const double mastX = parts->Mast()->Position().x;
  EXPECT_NEAR(mastX, 0.35, 1e-6);  // as her boat file stands it
  double minX = 1e20;
  for (int32_t i = 0; i < parts->GetHullCount(); ++i) {
    TBox3DDbl box;
    parts->GetHull(i)->GetLocalBox(box);
    TD3DMatrixDbl m;
    parts->GetHull(i)->GetLocalMatrix(m);
    for (double x : {box.Min.x, box.Max.x}) minX = std::min(minX, x * m._11 + m._41);
  }
  EXPECT_NEAR(TBoatSim::FollowDistance(parts), 2.5 * (mastX - minX), 1e-6);
  // The follow view the run starts with stands that far out.
  TCamera* camera = Sim->Scene()->DefaultCamera();
  Sim->SelectCameraTracker(kTrackerFree);
  Sim->ViewOwnBoat();
  ASSERT_EQ(TBoatSim::TrackerIndex(camera), kTrackerFollowLookAt);
  EXPECT_NEAR(Follow(camera, kTrackerFollowLookAt)->Distance(), 2.5 * (mastX - minX), 1e-6);
}

TEST_F(BoatSimSettings, TrackersAreChosenByWhatTheOwnBoatOffers) {
  struct TCase {
    const char* Boat;
    int32_t Asked, Taken;
  };
  // Modes 1 to 3 need a boat, 4 and 5 a boat with a crew.
  const char* none = nullptr;
  const TCase cases[] = {{none, 0, 0},       {none, 1, 0},        {none, 2, 0},       {none, 3, 0},
                         {none, 4, 0},       {none, 5, 0},        {none, 6, 0},       {none, -1, 0},
                         {kSkiffGUID, 0, 0}, {kSkiffGUID, 1, 1},  {kSkiffGUID, 2, 2}, {kSkiffGUID, 3, 3},
                         {kSkiffGUID, 4, 0}, {kSkiffGUID, 5, 0},  {kSkiffGUID, 99, 0}, {kCrewedGUID, 4, 4},
                         {kCrewedGUID, 5, 5}, {kCrewedGUID, 6, 0}};
  for (const TCase& c : cases) {
    MakeSim();
    if (c.Boat) Load(c.Boat);
    TCamera* camera = Sim->Scene()->DefaultCamera();
    Sim->SelectCameraTracker(kTrackerFree);
    EXPECT_EQ(Sim->SelectCameraTracker(c.Asked), c.Taken) << (c.Boat ? c.Boat : "-") << " " << c.Asked;
    EXPECT_EQ(TBoatSim::TrackerIndex(camera), c.Taken) << (c.Boat ? c.Boat : "-") << " " << c.Asked;
  }

  // Back to the own boat from wherever the view was.
  MakeSim();
  Sim->ViewOwnBoat();
  EXPECT_EQ(TBoatSim::TrackerIndex(Sim->Scene()->DefaultCamera()), kTrackerFree) << "no boat: nothing";
  TBoat* skiff = Load(kSkiffGUID);
  TCamera* camera = Sim->Scene()->DefaultCamera();
  Sim->SelectCameraTracker(kTrackerFollow);
  Follow(camera, kTrackerFollowLookAt)->SetYaw(1.0);
  Follow(camera, kTrackerFollowLookAt)->SetDistance(70);
  Sim->SelectCameraTracker(kTrackerFree);
  Sim->ViewOwnBoat();
  ASSERT_EQ(TBoatSim::TrackerIndex(camera), kTrackerFollowLookAt);
  TFollowLookAtTracker* follow = Follow(camera, kTrackerFollowLookAt);
  EXPECT_EQ(follow->Followed(), skiff->Parts());
  EXPECT_EQ(follow->HeadingFrame(), skiff);
  EXPECT_NEAR(follow->Yaw(), -kPi, 1e-9);
  EXPECT_NEAR(follow->Distance(), TBoatSim::FollowDistance(skiff->Parts()), 1e-9);
}

TEST_F(BoatSimSettings, TheNextBoatIsTakenInSceneOrderKeepingTheViewAndScalingTheDistance) {
  TBoat* skiff = Load(kSkiffGUID);
  TBoat* barge = AddOtherBoat(*Sim, Root, "program/boats/Barge/Barge.shp", 40, 0);
  TCamera* camera = Sim->Scene()->DefaultCamera();
  const double skiffDistance = TBoatSim::FollowDistance(skiff->Parts());
  const double bargeDistance = TBoatSim::FollowDistance(barge->Parts());
  ASSERT_NE(skiffDistance, bargeDistance);
  // In the free view there is nothing to go on from.
  Sim->SelectCameraTracker(kTrackerFree);
  Sim->ViewNextBoat();
  EXPECT_EQ(LookAt(camera)->TargetFrame(), skiff->Parts());

  Sim->SelectCameraTracker(kTrackerFollowLookAt);
  TFollowLookAtTracker* follow = Follow(camera, kTrackerFollowLookAt);
  follow->SetDistance(10);
  follow->SetYaw(0.5);
  follow->SetPitch(0.2);
  Sim->ViewNextBoat();
  EXPECT_EQ(LookAt(camera)->TargetFrame(), barge->Parts());
  EXPECT_EQ(follow->Followed(), barge->Parts());
  EXPECT_EQ(follow->HeadingFrame(), barge);
  EXPECT_EQ(Follow(camera, kTrackerFollow)->Followed(), barge->Parts());
  EXPECT_NEAR(follow->Distance(), std::min(10 * bargeDistance / skiffDistance, 250.0), 1e-9);
  EXPECT_NEAR(follow->Yaw(), 0.5, 1e-9);
  EXPECT_NEAR(follow->Pitch(), 0.2, 1e-9);
  EXPECT_NEAR(Follow(camera, kTrackerFollow)->Distance(), bargeDistance, 1e-9) << "the inactive one";
  // After the last boat the first again.
  Sim->ViewNextBoat();
  EXPECT_EQ(LookAt(camera)->TargetFrame(), skiff->Parts());
  EXPECT_NEAR(follow->Distance(), 10, 1e-6);
}

TEST_F(BoatSimSettings, SwitchingBetweenTheFollowViewsKeepsTheViewInTheScene) {
  TKorvaalIniFile empty("", true);
  TBoat* skiff = Sim->LoadBoat(Guid(kSkiffGUID), "", 10, 20, 0.5, 0, &empty);
  ASSERT_NEAR(skiff->Rz(), 0.5, 1e-9);
  TCamera* camera = Sim->Scene()->DefaultCamera();
  Sim->SelectCameraTracker(kTrackerFollowLookAt);
  TFollowLookAtTracker* relative = Follow(camera, kTrackerFollowLookAt);
  TFollowLookAtTracker* fixed = Follow(camera, kTrackerFollow);
  relative->Setup(skiff->Parts(), skiff, false, 0.3, 0.25, 35, relative->Offset());
  const TCoord3D before = camera->Front();
  const TCoord3DDbl placeBefore = camera->WorldPosition();
  Sim->SelectCameraTracker(kTrackerFollow);
  EXPECT_NEAR(fixed->Yaw(), 0.8, 1e-9);
  EXPECT_NEAR(fixed->Pitch(), 0.25, 1e-9);
  EXPECT_NEAR(fixed->Distance(), 35, 1e-9);
  const TCoord3D after = camera->Front();
  EXPECT_NEAR(after.x, before.x, 1e-5);
  EXPECT_NEAR(after.y, before.y, 1e-5);
  EXPECT_NEAR(after.z, before.z, 1e-5);
  EXPECT_NEAR(camera->WorldPosition().x, placeBefore.x, 1e-6);
  EXPECT_NEAR(camera->WorldPosition().y, placeBefore.y, 1e-6);
  Sim->SelectCameraTracker(kTrackerFollowLookAt);
  EXPECT_NEAR(relative->Yaw(), 0.3, 1e-9);
  // From the free view the follow view starts behind the boat again.
  Sim->SelectCameraTracker(kTrackerFree);
  EXPECT_NEAR(camera->WorldPosition().x, placeBefore.x, 1e-6) << "the free view starts where the camera is";
  EXPECT_NEAR(Free(camera)->Yaw(), LookHeading({before.x, before.y, before.z}), 1e-5);
  Sim->SelectCameraTracker(kTrackerFollowLookAt);
  EXPECT_NEAR(relative->Yaw(), -kPi, 1e-9);
  EXPECT_NEAR(relative->Distance(), TBoatSim::FollowDistance(skiff->Parts()), 1e-9);
}

TEST_F(BoatSimSettings, AFollowedBoatThatLeavesHandsTheTrackersOnOrClearsThem) {
  TBoat* skiff = Load(kSkiffGUID);
  TBoat* barge = AddOtherBoat(*Sim, Root, "program/boats/Barge/Barge.shp", 40, 0);
  TCamera* camera = Sim->Scene()->DefaultCamera();
  Sim->SelectCameraTracker(kTrackerFollowLookAt);
  Sim->ViewNextBoat();
  ASSERT_EQ(Follow(camera, kTrackerFollowLookAt)->Followed(), barge->Parts());
  Follow(camera, kTrackerFollowLookAt)->SetDistance(120);
  Follow(camera, kTrackerFollowLookAt)->SetYaw(0.4);
  delete barge;
  // The camera keeps watching the way it did, now the own boat, so that
  // the next-boat key still reaches it; the trackers take the skiff, the
  // active one at its distance, the other at the skiff's own.
  EXPECT_EQ(TBoatSim::TrackerIndex(camera), kTrackerFollowLookAt);
  EXPECT_EQ(camera->ActiveTracker(), Follow(camera, kTrackerFollowLookAt));
  EXPECT_EQ(Follow(camera, kTrackerFollowLookAt)->Followed(), skiff->Parts());
  EXPECT_EQ(Follow(camera, kTrackerFollowLookAt)->HeadingFrame(), skiff);
  EXPECT_NEAR(Follow(camera, kTrackerFollowLookAt)->Distance(), 120, 1e-9);
  EXPECT_NEAR(Follow(camera, kTrackerFollowLookAt)->Yaw(), 0.4, 1e-9);
  EXPECT_NEAR(Follow(camera, kTrackerFollow)->Distance(), TBoatSim::FollowDistance(skiff->Parts()), 1e-9);
  EXPECT_EQ(LookAt(camera)->TargetFrame(), skiff->Parts());
  // The last boat goes: the camera goes free where it was, and every
  // tracker that followed the boat is cleared.
  Sim->SelectCameraTracker(kTrackerFollowLookAt);
  const TCoord3DDbl place = camera->WorldPosition();
  delete skiff;
  EXPECT_EQ(TBoatSim::TrackerIndex(camera), kTrackerFree);
  EXPECT_NEAR(Free(camera)->Position().x, place.x, 1e-6);
  EXPECT_NEAR(Free(camera)->Position().y, place.y, 1e-6);
  EXPECT_EQ(Follow(camera, kTrackerFollowLookAt)->Followed(), nullptr);
  EXPECT_NEAR(Follow(camera, kTrackerFollowLookAt)->Distance(), 20, 1e-9);
  EXPECT_EQ(LookAt(camera)->TargetFrame(), nullptr);
  EXPECT_EQ(LookAt(camera)->EyeFrame(), nullptr);
}

TEST_F(BoatSimSettings, ANewBoatTakesTheViewOverAtItsScale) {
  TBoat* skiff = Sim->LoadBoat(Guid(kSkiffGUID), "", 0, 0, 0, 0, nullptr);
  TCamera* camera = Sim->Scene()->DefaultCamera();
  EXPECT_EQ(TBoatSim::TrackerIndex(camera), kTrackerFollowLookAt) << "the first boat is shown from behind";
  const double skiffDistance = TBoatSim::FollowDistance(skiff->Parts());
  Follow(camera, kTrackerFollowLookAt)->SetDistance(12);
  Follow(camera, kTrackerFollowLookAt)->SetYaw(0.7);
  Follow(camera, kTrackerFollow)->SetDistance(33);
  TBoat* barge = Sim->LoadBoat(Guid(kBargeGUID), "", 0, 0, 0, 0, nullptr);
  const double bargeDistance = TBoatSim::FollowDistance(barge->Parts());
  EXPECT_EQ(Follow(camera, kTrackerFollowLookAt)->Followed(), barge->Parts());
  EXPECT_EQ(Follow(camera, kTrackerFollowLookAt)->HeadingFrame(), barge);
  EXPECT_NEAR(Follow(camera, kTrackerFollowLookAt)->Distance(), std::min(12 * bargeDistance / skiffDistance, 250.0),
              1e-9);
  EXPECT_NEAR(Follow(camera, kTrackerFollowLookAt)->Yaw(), 0.7, 1e-9);
  EXPECT_EQ(Follow(camera, kTrackerFollow)->Followed(), barge->Parts());
  EXPECT_NEAR(Follow(camera, kTrackerFollow)->Distance(), 33, 1e-9) << "an inactive tracker keeps its distance";
  EXPECT_EQ(LookAt(camera)->TargetFrame(), barge->Parts());
}

TEST_F(BoatSimSettings, TheAutomaticChoicePrefersAFixedCameraInRangeAndElseCyclesTheFollowCameras) {
  TBoat* skiff = Load(kSkiffGUID);
  TScene* scene = Sim->Scene();
  TCamera* fixed = scene->DefaultCamera();
  TCamera* first = AddCamera(*Sim);
  TCamera* second = AddCamera(*Sim);
  Sim->SelectCameraTracker(first, kTrackerFollowLookAt);
  Sim->SelectCameraTracker(second, kTrackerFollow);
  Sim->SelectCameraTracker(fixed, kTrackerLookAt);
  fixed->SetAutoCamRadius(100);
  // The fixed camera 30 m from the boat: in range.
  const TCoord3DDbl boat = skiff->Parts()->WorldPosition();
  LookAt(fixed)->SetEyeOffset({boat.x + 30, boat.y, 5});
  fixed->SetWorldPosition({boat.x + 30, boat.y, 5});
  scene->SetCamera(second);
  SwitchCameras(scene);
  ASSERT_EQ(scene->ActiveCamera(), second);
  TSimInfo info;
  info.DT = 0.5f;
  Sim->AutoSelectCamera(scene, info);
  SwitchCameras(scene);
  EXPECT_EQ(scene->ActiveCamera(), fixed);
  // It stays while in range.
  for (int i = 0; i < 40; ++i) {
    Sim->AutoSelectCamera(scene, info);
    SwitchCameras(scene);
    ASSERT_EQ(scene->ActiveCamera(), fixed) << i;
  }
  // Out of range of it: the two follow cameras take turns every 8 s.
  LookAt(fixed)->SetEyeOffset({boat.x + 3000, boat.y, 5});
  fixed->SetWorldPosition({boat.x + 3000, boat.y, 5});
  std::vector<std::pair<double, TCamera*>> switches;
  TCamera* was = scene->ActiveCamera();
  for (int i = 0; i < 80; ++i) {
    Sim->AutoSelectCamera(scene, info);
    SwitchCameras(scene);
    if (scene->ActiveCamera() != was) switches.emplace_back(i * 0.5, was = scene->ActiveCamera());
  }
  ASSERT_GE(switches.size(), 4u);
  EXPECT_EQ(switches[0].second, first) << "the first follow camera in scene order";
  for (size_t i = 1; i < switches.size(); ++i) {
    EXPECT_NEAR(switches[i].first - switches[i - 1].first, 8.0, 1e-9) << i;
    EXPECT_NE(switches[i].second, switches[i - 1].second) << i;
  }
}

TEST_F(BoatSimSettings, CameraSectionsLoadWithNamesOfTheirOwnAndComeBack) {
  TBoat* skiff = Load(kSkiffGUID);
  TKorvaalIniFile in("", false);
  in.WriteInteger("Camera0", "Mode", 2);
  in.WriteFloat("Camera0", "TrackDistance", 31);
  in.WriteFloat("Camera0", "TrackLong", 0.6);
  in.WriteFloat("Camera0", "TrackLat", 0.3);
  in.WriteFloat("Camera0", "FieldOfView", 0.9);
  in.WriteInteger("Camera1", "Mode", 0);
  in.Write3DCoordinate("Camera1", "DstPoint", {5, 6, 7});
  in.WriteFloat("Camera1", "TrackLong", 1.25);
  in.WriteFloat("Camera1", "AutoCamRadius", 250);
  in.WriteInteger("Camera1", "Selected", 1);
  in.WriteInteger("Camera2", "Mode", 1);
  in.Write3DCoordinate("Camera2", "DstPoint", {50, 60, 4});
  // Values out of range take their defaults.
  in.WriteFloat("Camera2", "FieldOfView", 5);
  in.WriteFloat("Camera2", "TrackLat", 9);
  in.WriteInteger("Camera3", "Mode", 3);
  in.WriteFloat("Camera3", "TrackDistance", -4);
  in.WriteFloat("Camera3", "FieldOfView", 0.001);
  Sim->ReadCameraSituation(in);
  TScene* scene = Sim->Scene();
  ASSERT_EQ(scene->GetCameraCount(), 4);
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) names.push_back(scene->GetCamera(i)->Name());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "every camera has a name of its own";
  EXPECT_EQ(scene->Camera(), scene->GetCamera(1)) << "Selected";
  TCamera* c2 = scene->GetCamera(2);
  EXPECT_EQ(LookAt(c2)->TargetFrame(), skiff->Parts());
  EXPECT_NEAR(LookAt(c2)->EyeOffset().x, 50, 1e-6);
  EXPECT_NEAR(c2->FOV(), 0.6108652, 1e-6);
  EXPECT_NEAR(Follow(scene->GetCamera(3), kTrackerFollow)->Distance(), 20, 1e-9);
  EXPECT_NEAR(scene->GetCamera(3)->FOV(), 0.6108652, 1e-6);

  TKorvaalIniFile out("", false);
  Sim->WriteCameras(out);
  MakeSim();
  Load(kSkiffGUID);
  Sim->ReadCameraSituation(out);
  scene = Sim->Scene();
  ASSERT_EQ(scene->GetCameraCount(), 4);
  const int32_t modes[4] = {2, 0, 1, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(TBoatSim::TrackerIndex(scene->GetCamera(i)), modes[i]) << i;
  TCamera* c0 = scene->GetCamera(0);
  EXPECT_NEAR(Follow(c0, kTrackerFollowLookAt)->Distance(), 31, 1e-5);
  EXPECT_NEAR(Follow(c0, kTrackerFollowLookAt)->Yaw(), 0.6, 1e-5);
  EXPECT_NEAR(Follow(c0, kTrackerFollowLookAt)->Pitch(), 0.3, 1e-5);
  EXPECT_NEAR(c0->FOV(), 0.9, 1e-5);
  TCamera* c1 = scene->GetCamera(1);
  EXPECT_NEAR(Free(c1)->Position().y, 6, 1e-5);
  EXPECT_NEAR(Free(c1)->Yaw(), 1.25, 1e-5);
  EXPECT_NEAR(c1->AutoCamRadius(), 250, 1e-5);
  EXPECT_EQ(scene->Camera(), c1);
  EXPECT_NEAR(LookAt(scene->GetCamera(2))->EyeOffset().y, 60, 1e-5);
}

TCrewMemberTracker* Crew(TCamera* C, int32_t K) { return dynamic_cast<TCrewMemberTracker*>(C->GetTracker(K)); }

TEST_F(BoatSimSettings, TheCrewViewsLookFromTheHelmsHeadAndFollowTheCrewAsItIsMadeAnew) {
  TKorvaalIniFile empty("", true);
  TBoat* boat = Sim->LoadBoat(Guid(kCrewedGUID), "", 10, 20, 0.5, 0, &empty);
  ASSERT_TRUE(boat && boat->Parts()->HasCrew());
  TCrewMember* helm = boat->Parts()->Crew()->GetMember(0);
  TCamera* camera = Sim->Scene()->DefaultCamera();
  for (int32_t k : {kTrackerCrew1, kTrackerCrew2}) {
    TCrewMemberTracker* crew = Crew(camera, k);
    ASSERT_NE(crew, nullptr) << k;
    EXPECT_EQ(crew->Member(), helm) << k;
    EXPECT_EQ(crew->Relative(), k == kTrackerCrew1) << "view 1 turns with the boat";
    EXPECT_NEAR(crew->PitchMax(), kPi / 2, 1e-9);
    EXPECT_NEAR(crew->PitchMin(), -kPi / 2, 1e-9);
    EXPECT_TRUE(crew->PitchController()->Reverse());
  }

  // The eye is the head's centre in the scene, looking over the bow.
  ASSERT_EQ(Sim->SelectCameraTracker(kTrackerCrew1), kTrackerCrew1);
  EXPECT_FALSE(helm->GetVisible()) << "the member does not see his own figure";
  TCrewMemberTracker* relative = Crew(camera, kTrackerCrew1);
  TCrewMemberTracker* fixed = Crew(camera, kTrackerCrew2);
  EXPECT_NEAR(relative->Yaw(), 0, 1e-9);
  EXPECT_NEAR(relative->Pitch(), 0.0349066, 1e-7);
  const TBodyPart& head = helm->Part(bpHead);
  TCoord3DDbl inMember, expected, eye;
  Multiply4Fast(inMember, head.Centre, head.MemberMatrix);
  TD3DMatrixDbl world;
  helm->GetWorldMatrix(world);
  Multiply4Fast(expected, inMember, world);
  ASSERT_TRUE(relative->EyePoint(eye));
  EXPECT_NEAR(eye.x, expected.x, 1e-9);
  EXPECT_NEAR(eye.z, expected.z, 1e-9);
  EXPECT_GT(eye.z, boat->WorldPosition().z) << "the head stands above the boat's origin";
  TSimInfo info{};
  TD3DMatrixDbl m;
  camera->GetWorldMatrix(m);
  relative->Track(info, m);
  EXPECT_NEAR(m._41, eye.x, 1e-6);
  EXPECT_NEAR(m._42, eye.y, 1e-6);
  EXPECT_NEAR(m._43, eye.z, 1e-6);
  camera->SetWorldMatrix(m);
  const TCoord3D front = camera->Front();
  EXPECT_NEAR(LookHeading({front.x, front.y, front.z}), 0.5, 1e-5) << "the boat's heading";

  // From view 1 to view 0 the view direction in the scene stays.
  relative->SetYaw(0.25);
  Sim->SelectCameraTracker(kTrackerCrew2);
  EXPECT_NEAR(fixed->Yaw(), 0.75, 1e-9);
  EXPECT_NEAR(fixed->Heading(), 0.75, 1e-9);
  Sim->SelectCameraTracker(kTrackerCrew1);
  EXPECT_NEAR(relative->Yaw(), 0.25, 1e-9);
  // Leaving the crew views shows the figure again.
  Sim->SelectCameraTracker(kTrackerFollowLookAt);
  EXPECT_TRUE(helm->GetVisible());

  // A crew made anew: the trackers take its first member, and the view
  // through its eyes keeps the figure hidden.
  Sim->SelectCameraTracker(kTrackerCrew2);
  Sim->WriteCrewSettings(Sim->GetCrewSettings());
  TCrewMember* again = boat->Parts()->Crew()->GetMember(0);
  EXPECT_EQ(relative->Member(), again);
  EXPECT_EQ(fixed->Member(), again);
  EXPECT_FALSE(again->GetVisible());
  EXPECT_EQ(TBoatSim::TrackerIndex(camera), kTrackerCrew2);

  // The sensitivity of rotation reaches both crew views.
  Sim->SetSensRotate(0.5f);
  EXPECT_FLOAT_EQ(relative->YawController()->Sensitivity(), 0.5f);
  EXPECT_FLOAT_EQ(fixed->PitchController()->Sensitivity(), 0.5f);

  // A crew view in a situation comes back with its angles; a boat without
  // crew takes the free view instead.
  fixed->SetTarget(fixed->Member(), false, 1.5, 0.4);
  TKorvaalIniFile out("", false);
  Sim->WriteCameras(out);
  EXPECT_EQ(out.ReadInteger("Camera0", "Mode", -1), kTrackerCrew2);
  MakeSim();
  Load(kCrewedGUID);
  Sim->ReadCameraSituation(out);
  camera = Sim->Scene()->DefaultCamera();
  ASSERT_EQ(TBoatSim::TrackerIndex(camera), kTrackerCrew2);
  EXPECT_NEAR(Crew(camera, kTrackerCrew2)->Yaw(), 1.5, 1e-5);
  EXPECT_NEAR(Crew(camera, kTrackerCrew2)->Pitch(), 0.4, 1e-5);
  MakeSim();
  Load(kSkiffGUID);
  Sim->ReadCameraSituation(out);
  EXPECT_EQ(TBoatSim::TrackerIndex(Sim->Scene()->DefaultCamera()), kTrackerFree);
}

}  // namespace

TEST_F(BoatSimSettings, AJoinedUserSailsTheSessionsSceneryAtItsStartAmongRemoteBoats) {
  TBoat* own = Sim->ClientJoined(Guid(kTestbayGUID), {}, Guid(kSkiffGUID), "Me", 10, 20, 0.5, 3);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(Sim->Scenery(), nullptr);
  EXPECT_TRUE(Sim->Scenery()->GUID() == Guid(kTestbayGUID));
  EXPECT_EQ(Sim->OwnBoat(), own);
  EXPECT_NEAR(own->Position().x, 10, 1e-6);
  EXPECT_NEAR(own->Position().y, 20, 1e-6);

  TBoat* other = Sim->AddRemoteBoat(Guid(kSkiffGUID), "You", -5, 7, 1.0, 4);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Sim->OwnBoat(), own);
  EXPECT_EQ(Sim->BoatList()->GetCount(), 2);
  EXPECT_NEAR(other->Position().x, -5, 1e-6);
  // Users without a boat, or with one not installed here, get none.
  EXPECT_EQ(Sim->AddRemoteBoat(GUID_NULL, "Walker", 0, 0, 0, 5), nullptr);
  EXPECT_EQ(Sim->AddRemoteBoat(Guid(kTestbayGUID), "Stranger", 0, 0, 0, 6), nullptr);
  Sim->RemoveRemoteBoat(other);
  EXPECT_EQ(Sim->BoatList()->GetCount(), 1);
  EXPECT_EQ(Sim->OwnBoat(), own);
  // The own boat is not a remote one.
  Sim->RemoveRemoteBoat(own);
  EXPECT_EQ(Sim->OwnBoat(), own);
}

TEST_F(BoatSimSettings, AUserJoinedWithoutABoatLooksOnWithTheFreeCamera) {
  EXPECT_EQ(Sim->ClientJoined(Guid(kTestbayGUID), {}, GUID_NULL, "Me", 0, 0, 0, 1), nullptr);
  EXPECT_EQ(Sim->OwnBoat(), nullptr);
  ASSERT_NE(Sim->Scene()->ActiveCamera(), nullptr);
  EXPECT_EQ(TBoatSim::TrackerIndex(Sim->Scene()->ActiveCamera()), kTrackerFree);
  // A malformed block, and a hostile server's block of well-formed values
  // no environment window allows (a gust of 131072 m/s threw the keelboat
  // out of the water), are refused with the reader's words: the environment
  // stays as it was and the user sails the session on it.
  struct TListener {
    std::vector<std::string>* Lines;
    void Line(TObject*, const std::string& Text, int32_t, uint32_t) { Lines->push_back(Text); }
  };
  std::vector<std::string> lines;
  TListener listener{&lines};
  Sim->OnMessage = MakeDelegate<&TListener::Line>(&listener);
  TEnvironmentBlock hostile;
  hostile.Weather.WindSpeedVar = 131072;
  std::vector<uint8_t> block(kEnvironmentBlockMaxBytes);
  block.resize(WriteEnvironmentBlock(block.data(), block.size(), hostile));
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Block;
    const char* Said;
  };
  const TCase cases[] = {{"malformed", {0xFF}, "The session's weather and water were refused: Environment block"},
                         {"hostile", block, "wind speed variation 131072"}};
  for (const TCase& c : cases) {
    lines.clear();
    const float gusts = Sim->Scene()->WindSpeedVar();
    EXPECT_NE(Sim->ClientJoined(GUID_NULL, c.Block, Guid(kSkiffGUID), "Me", 0, 0, 0, 1), nullptr) << c.Name;
    ASSERT_EQ(lines.size(), 1u) << c.Name;
    EXPECT_NE(lines[0].find(c.Said), std::string::npos) << c.Name << ": " << lines[0];
    EXPECT_EQ(Sim->Scene()->WindSpeedVar(), gusts) << c.Name;
    EXPECT_NE(Sim->OwnBoat(), nullptr) << c.Name;
  }
  Sim->OnMessage = {};
}

TEST_F(BoatSimSettings, TheChartsCamerasStandFiveMetresAboveTheWaterAndKeepTheirHeightWhenMoved) {
  Load(kSkiffGUID);
  const int32_t before = Sim->Scene()->GetCameraCount();
  TCamera* camera = Sim->AddChartCamera(40, -30);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Sim->Scene()->GetCameraCount(), before + 1);
  EXPECT_EQ(camera->GetTrackerCount(), kTrackerModeCount);
  EXPECT_EQ(TBoatSim::TrackerIndex(camera), kTrackerFree);
  EXPECT_FLOAT_EQ(camera->AutoCamRadius(), 100);
  const TWaveEngine& waves = Sim->Scene()->WaveEngine();
  const TCoord3DDbl at = Free(camera)->Position();
  EXPECT_EQ(at.x, 40);
  EXPECT_NEAR(at.z, waves.GetBaseHeight(40, -30) + 5.0, 1e-6);
  EXPECT_TRUE(TBoatSim::ChartCameraMovable(camera));

  // Raised by hand to 12 m, then moved: 12 m above the water there.
  Free(camera)->Setup(Sim->Scene(), {40, -30, waves.GetBaseHeight(40, -30) + 12.0}, 0.3, -0.1);
  Sim->MoveChartCamera(camera, -60, 80);
  const TCoord3DDbl to = Free(camera)->Position();
  EXPECT_EQ(to.y, 80);
  EXPECT_NEAR(to.z, waves.GetBaseHeight(-60, 80) + 12.0, 1e-6);
  EXPECT_NEAR(Free(camera)->Yaw(), 0.3, 1e-9) << "the view direction stays";

  // A camera following the boat is not the chart's to move.
  Sim->SelectCameraTracker(camera, kTrackerFollow);
  EXPECT_FALSE(TBoatSim::ChartCameraMovable(camera));
  Sim->MoveChartCamera(camera, 500, 500);
  EXPECT_EQ(Free(camera)->Position().y, 80);
}
