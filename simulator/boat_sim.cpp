#include "simulator/boat_sim.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "boat/arrows.h"
#include "boat/axles.h"
#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "boat/hulls.h"
#include "boat/sails.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/lights.h"
#include "engine3d/sound/sounds.h"
#include "environment/cloud_layers.h"
#include "environment/environment_frames.h"
#include "environment/ext_scene.h"
#include "environment/floating_objects.h"
#include "environment/scenery.h"
#include "environment/sky_dome.h"
#include "environment/wave_field.h"
#include "environment/wind_layer.h"
#include "foundation/ini_file.h"
#include "foundation/matrices.h"
#include "foundation/program_files.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "foundation/wire_io.h"
#include "multiplayer/mp_client.h"
#include "platform/core/folders.h"
#include "simulator/boat_styles.h"
#include "simulator/match_race.h"
#include "simulator/screen_cursor.h"

KV_IMPLEMENT_CLASS(TBoatSim, TObject)

namespace {

constexpr int32_t kSceneryResTable[14] = {500, 750, 1000, 1250, 1500, 1750, 2000,
                                          2250, 2500, 3000, 3500, 4000, 4500, 5000};
constexpr int32_t kSprayResTable[14] = {100, 200, 300, 400, 500, 750, 1000, 1250, 1500, 2000, 2500, 3000, 4000, 5000};
constexpr int32_t kSprayResJetTable[14] = {50, 75, 100, 125, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600};
constexpr float kWaveCellSize = 50.0f;
constexpr float kDefaultFOV = 0.6108652f;
// The main sail's trim shape of a session's boat: the middle of its range,
// as the situations of a single run under sail set it.
constexpr float kSessionMainsailCurve = 0.5f;

int32_t Clamped(int32_t Index, int32_t Count) noexcept { return std::clamp(Index, 0, Count - 1); }

bool FileExists(const std::string& File) {
  std::error_code ec;
  return !File.empty() && std::filesystem::is_regular_file(File, ec);
}

// A sound that cannot be made (a missing or unreadable file) leaves the run
// silent there; it is told on the error stream once.
template <class TMake>
auto MakeSoundOrNone(const std::string& File, TMake Make) -> decltype(Make()) {
  if (File.empty()) return nullptr;
  if (!FileExists(File)) {
    std::cerr << "Sound file not found: " << File << "\n";
    return nullptr;
  }
  try {
    return Make();
  } catch (const std::exception& e) {
    std::cerr << File << ": " << e.what() << "\n";
    return nullptr;
  }
}

// Restores the loading flag on every path out of a load.
class TLoadingGuard {
 public:
  TLoadingGuard(bool& Flag, bool Value) : FFlag(Flag), FSaved(Flag) { FFlag = Value; }
  ~TLoadingGuard() { FFlag = FSaved; }
  TLoadingGuard(const TLoadingGuard&) = delete;
  TLoadingGuard& operator=(const TLoadingGuard&) = delete;

 private:
  bool& FFlag;
  bool FSaved;
};

// The screw that propulsion unit Index drives, or null (no such unit, no
// engine, or a water jet).
TAxle* UnitScrew(const TBoat& Boat, int32_t Index) {
  TBoatFrames* parts = Boat.Parts();
  if (!parts || Index >= parts->GetPropulsionUnitCount()) return nullptr;
  TFuelEngine* engine = parts->GetEngine(Index);
  TAxle* axle = engine ? engine->Axle() : nullptr;
  return axle && axle->IsScrewFrame() ? axle : nullptr;
}

int32_t ScrewDirOf(const TBoat& Boat, int32_t Index) {
  const TAxle* screw = UnitScrew(Boat, Index);
  return screw ? (screw->Dir() < 0 ? -1 : 1) : 0;
}

// A stored turning sense: its sign; 0 keeps the boat's own.
int32_t StoredScrewDir(int32_t Stored, int32_t Default) {
  if (Default == 0) return 0;
  return Stored > 0 ? 1 : Stored < 0 ? -1 : Default;
}

std::string BoatSettingsKey(const TGUID& GUID) { return "Boats\\" + GUIDToStr(GUID); }
std::string CrewSettingsKey(const TGUID& GUID) { return "Crew\\" + GUIDToStr(GUID); }

// The status-line colour of what went wrong: a crew that could not be made,
// a session environment refused.
constexpr uint32_t kErrorLineColour = 0xFFFF4040u;
constexpr const char* kEnvironmentRefused = "The session's weather and water were refused: ";

}  // namespace

int32_t SceneryResBudget(int32_t Index) noexcept { return kSceneryResTable[Clamped(Index, 14)]; }
int32_t SprayResParticles(int32_t Index) noexcept { return kSprayResTable[Clamped(Index, 14)]; }
int32_t SprayResJetParticles(int32_t Index) noexcept { return kSprayResJetTable[Clamped(Index, 14)]; }

TBoatSimFiles DefaultBoatSimFiles() {
  TBoatSimFiles f;
  const std::string env = ProgramFile("resource\\environment\\");
  const std::string gui = ProgramFile("resource\\interface\\");
  f.BoatsFolder = ProgramFile("boats\\");
  f.SceneriesFolder = ProgramFile("sceneries\\");
  f.CloudFolder = env;
  f.WindSound = env + "wind.wav";
  f.SeagullSound1 = env + "seagul1.wav";
  f.SeagullSound2 = env + "seagul2.wav";
  f.BeepSound = gui + "beep.wav";
  f.StartSound = gui + "start.wav";
  f.SceneTexture = f.SunTexture = f.MoonTexture = env + "sun.tga";
  f.WindLayerTexture = env + "windlayer.tga";
  f.WaterTexture = env + "wave.tga";
  f.SprayTexture = env + "particle.tga";
  const char* sky[6] = {"back.bmp", "bottom.bmp", "front.bmp", "left.bmp", "right.bmp", "top.bmp"};
  for (int i = 0; i < 6; ++i) f.SkyBox[i] = env + sky[i];
  return f;
}

// ---------------------------------------------------------------- life

TBoatSim::TBoatSim(TSimLoop* SimLoop, uint8_t Mode, TClient* Client, const TBoatSimFiles& Files,
                   TBoatSimCameraEvent OnCameraCreated, TBoatSimCameraEvent OnCameraRemoved,
                   TNotifyEvent OnActiveCameraChanged, TNotifyEvent OnCameraChanged)
    : FSimLoop(SimLoop),
      FMode(Mode),
      FClient(Client),
      FOnCameraCreated(OnCameraCreated),
      FOnCameraRemoved(OnCameraRemoved),
      FOnActiveCameraChanged(OnActiveCameraChanged),
      FOnCameraChanged(OnCameraChanged) {
  ReadSettings();
  FInstalledBoats = std::make_unique<TInstalledBoats>(Files.BoatsFolder);
  FInstalledSceneries = std::make_unique<TInstalledSceneries>(Files.SceneriesFolder);
  FBoatList = std::make_unique<TBoatList>();
  FBoatList->OnChange = MakeDelegate<&TBoatSim::BoatListChanged>(this);
  BuildScene(Files);
  if (FMode == 1) {
    FMatchRace = std::make_unique<TMatchRace>();
    FMatchRace->OnCountdown = MakeDelegate<&TBoatSim::MatchCountdown>(this);
    FMatchRace->OnStartLinePassed = MakeDelegate<&TBoatSim::MatchStartLinePassed>(this);
    FMatchRace->OnBuoyPassed = MakeDelegate<&TBoatSim::MatchBuoyPassed>(this);
    FMatchRace->OnFinished = MakeDelegate<&TBoatSim::MatchFinished>(this);
  }
  if (FClient) LinkClient();
  CreateSounds(Files);
  FMarker.reset(TD3DArrow::CreateArrow(nullptr, {0, 0, 0}, {0, 0, 1}, 0.2f, 0.4f, 1.0f, 0xFFFF0000u));
}

TBoatSim::~TBoatSim() {
  FBoatList->OnChange = nullptr;
  if (FClient) {
    FClient->OnUserMessage = nullptr;
    FClient->OnSessionMessage = nullptr;
  }
  // The marker is the controller's, wherever it stands.
  if (FMarker) FMarker->SetParent(nullptr);
  TExtScene* scene = FScene;
  FScene = nullptr;
  FScenery = nullptr;
  // The sounds sit on the scene: they go before it.
  FSeagullSound1.reset();
  FSeagullSound2.reset();
  FStartSound.reset();
  FBeepSound.reset();
  if (scene) {
    scene->OnCameraInserted = nullptr;
    scene->OnCameraRemoved = nullptr;
    scene->OnCameraSwitched = nullptr;
    scene->OnCameraChanged = nullptr;
    scene->OnAutoCamera = nullptr;
    for (int32_t c = 0; c < scene->GetCameraCount(); ++c) scene->GetCamera(c)->OnTrackerChanged = nullptr;
    scene->OnFrameInserted = nullptr;
    scene->OnFrameRemoved = nullptr;
    if (FSimLoop && FSimLoop->Scene() == scene)
      FSimLoop->SetScene(nullptr);
    else
      delete scene;
  }
  // Boats still listed were freed with the scene's tree only when they sat
  // in it; the list frees the rest.
  FBoatList.reset();
}

void TBoatSim::ReadSettings() {
  FObjectDetail = RegReadInteger(rsUserProgram, "Environment", "ObjectDetail", 10);
  FSceneryRes = Clamped(RegReadInteger(rsUserProgram, "Environment", "SceneryRes", 4), 14);
  FSprayRes = Clamped(RegReadInteger(rsUserProgram, "Environment", "SprayRes", 8), 14);
  FTextureMipFilter = Clamped(RegReadInteger(rsUserProgram, "Devices", "TextureMipFilter", 1), 2);
  FWaveFieldRes = Clamped(RegReadInteger(rsUserProgram, "Environment", "WaveFieldRes", 4), 9);
  auto sens = [](const char* Name) {
    const double v = RegReadFloatDef(rsUserProgram, "Camera", Name, 1.0);
    return std::isfinite(v) && std::fabs(v) <= 1e6 ? float(v) : 1.0f;
  };
  FSensMoveHorz = sens("SensMoveHorz");
  FSensMoveVert = sens("SensMoveVert");
  FSensChangeDist = sens("SensChangeDist");
  FSensRotate = sens("SensRotate");
  FSensZoom = sens("SensZoom");
  if (FSimLoop && FSimLoop->Direct3D()) FSimLoop->Direct3D()->SetMipFilter(uint8_t(FTextureMipFilter + 1));
}

void TBoatSim::BuildScene(const TBoatSimFiles& Files) {
  FScene = new TExtScene(nullptr);
  FScene->SetName("Scene");
  // Bodies (the boats, the floating buoys) integrate their forces.
  FScene->SetPhysicsEnabled(true);
  const TEnvironmentFrames frames = CreateEnvironmentFrames(*FScene);
  FScene->SetWindSoundFile(Files.WindSound);
  FScene->SetEmissiveTexture(Files.SceneTexture);
  FScene->SetSunTextureFile(Files.SunTexture);
  FScene->SetMoonTextureFile(Files.MoonTexture);
  frames.WindLayer->SetTextureFile(Files.WindLayerTexture);
  frames.WaveField->SetWaterTextureFile(Files.WaterTexture);
  frames.SkyDome->SetSkyBoxFiles(Files.SkyBox);
  frames.Clouds->SetTextureFolder(Files.CloudFolder);
  // Without its texture the field draws none of the hulls' spray and foam
  // nor the breakers.
  frames.WaveField->SetSprayTextureFile(Files.SprayTexture);

  FScene->OnCameraInserted = MakeDelegate<&TBoatSim::CreateCameras>(this);
  FScene->OnCameraRemoved = MakeDelegate<&TBoatSim::SceneCameraRemoved>(this);
  FScene->OnCameraSwitched = MakeDelegate<&TBoatSim::SceneActiveCameraChanged>(this);
  FScene->OnCameraChanged = MakeDelegate<&TBoatSim::SceneCameraChanged>(this);
  FScene->OnAutoCamera = MakeDelegate<&TBoatSim::AutoSelectCamera>(this);
  FScene->OnFrameInserted = MakeDelegate<&TBoatSim::SceneFrameAttached>(this);
  FScene->OnFrameRemoved = MakeDelegate<&TBoatSim::SceneFrameDetached>(this);

  TCamera* camera = FScene->DefaultCamera();
  TD3DMatrixDbl m;
  camera->GetLocalMatrix(m);
  m._43 = 5.0;
  camera->SetLocalMatrix(m);
  camera->SetFOV(kDefaultFOV);
  frames.SkyDome->SetViewDistance(10000.0f);
  frames.WaveField->SetResolution(FWaveFieldRes, kWaveCellSize);
  frames.WaveField->SetSprayRes(SprayResParticles(FSprayRes));

  const uint32_t colour = uint32_t(RegReadInteger(rsUserProgram, "Environment", "WindLayerColor", 0xD0D0D0));
  const double height = RegReadFloatDef(rsUserProgram, "Environment", "WindLayerHeight", 3.0);
  frames.WindLayer->SetColor(0xFF000000u | (colour & 0xFFFFFFu));
  frames.WindLayer->SetHeight(std::isfinite(height) ? float(height) : 3.0f);
  frames.WindLayer->SetVisible(RegReadBool(rsUserProgram, "Environment", "WindLayerVisible", false));

  if (FSimLoop) {
    FSimLoop->SetScene(FScene);
    if (FSimLoop->Direct3D()) {
      FSimLoop->Direct3D()->Camera().SetFarPlane(10000.0f);
      FSimLoop->Direct3D()->Camera().SetNearPlane(1.0f);
    }
  }
  // The default camera was inserted before the event was hooked.
  CreateCameras(FScene, camera);
  SelectCameraTracker(camera, kTrackerFree);
}

void TBoatSim::CreateSounds(const TBoatSimFiles& Files) {
  TDirectSound* ds = FSimLoop ? FSimLoop->DirectSound() : nullptr;
  if (!ds) return;
  FSeagullSound1 = MakeSoundOrNone(Files.SeagullSound1,
                                   [&] { return T3DSound::CreateSound(ds, Files.SeagullSound1, false, FScene, 1); });
  FSeagullSound2 = MakeSoundOrNone(Files.SeagullSound2,
                                   [&] { return T3DSound::CreateSound(ds, Files.SeagullSound2, false, FScene, 1); });
  for (T3DSound* s : {FSeagullSound1.get(), FSeagullSound2.get()})
    if (s) s->SetMinDistance(15.0f), s->SetSoundGroup(6);
  FBeepSound = MakeSoundOrNone(Files.BeepSound, [&] { return TSound::CreateSound(ds, Files.BeepSound, false, 1); });
  if (FBeepSound) FBeepSound->SetSoundGroup(0);
  FStartSound =
      MakeSoundOrNone(Files.StartSound, [&] { return T3DSound::CreateSound(ds, Files.StartSound, false, FScene, 1); });
  if (FStartSound) FStartSound->SetSoundGroup(0), FStartSound->SetMinDistance(100.0f);
}

// ---------------------------------------------------------------- frames

void TBoatSim::SimStart() {
  SeagullTimer1 = 4.0f;
  SeagullTimer2 = 15.0f;
}

void TBoatSim::SimCalculate(const TSimInfo& SimInfo) {
  if (OwnBoat()) {
    PlaySeagull(FSeagullSound1.get(), SeagullTimer1, SimInfo);
    PlaySeagull(FSeagullSound2.get(), SeagullTimer2, SimInfo);
  }
  if (FMode == 1) {
    if (FMatchRace) FMatchRace->Update(SimInfo);
    if (MessageTime > 0)
      MessageTime -= SimInfo.DT;
    else
      MessageText.clear();
    if (FClient) FClient->ProcessLocked(SimInfo);
  }
}

void TBoatSim::PlaySeagull(T3DSound* Sound, float& Timer, const TSimInfo& SimInfo) {
  if (!Sound) return;
  Timer -= SimInfo.DT;
  if (Timer >= 0) return;
  // A cry somewhere around the boat: a random direction as well as a
  // random distance, so the birds do not all sit on one line.
  std::uniform_int_distribution<int> distance(0, 299), height(0, 9), wait(0, 14);
  std::uniform_real_distribution<double> angle(0, 2 * 3.141592653589793);
  const double a = angle(FRandom), d = distance(FRandom);
  const TCoord3DDbl p = OwnBoat()->Position();
  Sound->Offset = {p.x + d * std::cos(a), p.y + d * std::sin(a), 2.0 + height(FRandom)};
  Sound->Play();
  Timer = 5.0f + float(wait(FRandom));
}

// ---------------------------------------------------------------- sceneries

void TBoatSim::LoadScenery(const TGUID& GUID) { LoadScenery(GUID, true); }

void TBoatSim::LoadScenery(const TGUID& GUID, bool KeepLocalTime) {
  if (FScenery ? FScenery->GUID() == GUID : GUID == GUID_NULL) return;
  const THourGlassCursor busy;
  if (OnSceneryChanging) OnSceneryChanging(this);
  const TTimeSettings time = FScene->GetTimeSettings();
  const double local = time.DateTimeUTC + TimeZoneOffset(FScene->TimeZone()) / 24.0;
  int32_t index = -1;
  std::unique_ptr<TScenery> next;
  if (FInstalledSceneries->IndexOfGUID(GUID, index))
    next = std::make_unique<TScenery>(nullptr, FInstalledSceneries->GetItem(index)->FileName);
  delete FScenery;
  FScenery = nullptr;
  if (next) {
    FScenery = next.release();
    FScenery->SetParent(FScene);
    FScenery->SetSceneryRes(SceneryResBudget(FSceneryRes));
    if (KeepLocalTime) {
      TTimeSettings kept = time;
      kept.DateTimeUTC = local - TimeZoneOffset(FScene->TimeZone()) / 24.0;
      FScene->SetTimeSettings(kept);
    }
  }
  // The own boat starts again at the new scenery's default place (the
  // origin without a scenery).
  if (TBoat* boat = OwnBoat()) boat->ResetPosition();
  if (OnSceneryChanged) OnSceneryChanged(this);
}

// ---------------------------------------------------------------- boats

TBoat* TBoatSim::OwnBoat() const noexcept { return FBoatList ? FBoatList->ActiveBoat() : nullptr; }

int32_t TBoatSim::GetBoatCount() const noexcept { return int32_t(FSceneBoats.size()); }

TBoat* TBoatSim::CreateBoatObject(const TGUID& GUID, const std::string& StyleName) {
  int32_t index = -1;
  if (!FInstalledBoats->IndexOfGUID(GUID, index))
    throw EBoatSimError("TBoatSim.LoadBoat: " + GUIDToStr(GUID) + " is not an installed boat.");
  const std::string& file = FInstalledBoats->GetItem(index)->FileName;
  TBoat* boat = TBoat::CreateFromFile(nullptr, file, BoatStyleFile(file, StyleName));
  for (int32_t i = 0; i < boat->GetLightGroupCount(); ++i) boat->GetLightGroup(i)->SetActive(false);
  return boat;
}

TBoat* TBoatSim::LoadBoat(const TGUID& GUID, const std::string& UserName, double X, double Y, double Heading,
                          int32_t UserId, TKorvaalIniFile* Situation, const std::string& StyleName) {
  const THourGlassCursor busy;
  TBoat* old = OwnBoat();
  TLoadingGuard loading(FLoading, old != nullptr);
  // The situation stores the style's file name; only its name counts.
  std::string style = StyleName;
  if (style.empty() && Situation)
    style = ChangeFileExt(ExtractFileName(Situation->ReadString("Boat", "VisualStyle", "")), "");
  // Built before the old boat goes: a boat file that does not read leaves
  // the run with the boat it had.
  std::unique_ptr<TBoat> boat(CreateBoatObject(GUID, style));
  if (!Situation && !FClient) {
    if (old) {
      const TCoord3DDbl p = old->Position();
      X = p.x, Y = p.y, Heading = old->Rz();
    } else {
      const TBoatPlace place = FScenery ? FScenery->DefaultBoatPlace() : TBoatPlace{};
      X = place.X, Y = place.Y, Heading = place.Rz;
    }
  }
  if (Situation) boat->ReadSituation(*Situation);
  ApplyCrew(*boat);
  // What the cameras pointed at goes with the old boat: noted first.
  const TCameraAimMemo memo = RememberCameraAim(old);
  if (old) {
    FBoatList->RemoveBoat(old);
    delete old;
  }
  FLoadFrame = nullptr;
  if (!Situation) {
    if (FClient)
      boat->SetLocalPlayer(nullptr, UserName, UserId);
    else if (FScene->Simulating())
      FScene->WaveEngine().StartSimulation(FScene->SimInfo());
  }
  TBoat* added = boat.release();
  FBoatList->AddBoat(FScene, added, X, Y, Heading);
  FBoatList->SetActiveBoat(added);
  // The window switches a new boat's lights off; the situation's lights
  // (a night situation's navigation lights) are switched on again.
  if (Situation) added->ReadLightSituation(*Situation);
  if (TBoatFrames* parts = added->Parts()) {
    auto* load = new TBoatFrame(added);
    load->SetName("Load");
    load->SetParent(parts);
    FLoadFrame = load;
  }
  ApplyBoatSettings(*added);
  if (FMoored) added->SetFreedoms(28);
  ReaimCamerasAfterLoad(memo, added);
  return added;
}

// ---------------------------------------------------------------- sessions

TBoat* TBoatSim::ClientJoined(const TGUID& SceneryGUID, const std::vector<uint8_t>& EnvironmentBlock,
                              const TGUID& BoatGUID, const std::string& UserName, double X, double Y, double Heading,
                              int32_t UserId) {
  // The block is checked before the run changes. A bad one (a server out of
  // its own ranges, or a hostile one) is refused whole with the reader's
  // words, and the user sails the session on the environment the run had:
  // refusing the join would only leave the user in it without a boat.
  bool blockSound = !EnvironmentBlock.empty();
  if (blockSound) {
    try {
      TEnvironmentBlock block;
      TExtScene::ReadEnvironmentBlock(EnvironmentBlock.data(), EnvironmentBlock.size(), block);
    } catch (const EWireFormatError& e) {
      blockSound = false;
      if (OnMessage)
        OnMessage(this, std::string(kEnvironmentRefused) + e.what(), 0, kErrorLineColour);
    }
  }
  // The clock already runs in the session's universal time, set from the
  // server's answer: the scenery's time zone changes the local reading,
  // never the clock.
  LoadScenery(SceneryGUID, false);
  if (blockSound) FScene->ApplyEnvironmentBlock(EnvironmentBlock.data(), EnvironmentBlock.size());
  int32_t index = -1;
  if (BoatGUID == GUID_NULL || !FInstalledBoats->IndexOfGUID(BoatGUID, index)) {
    SelectCameraTracker(FScene->ActiveCamera(), kTrackerFree);
    return nullptr;
  }
  // An empty situation places the boat where the session put it.
  TKorvaalIniFile none("", true);
  TBoat* boat = LoadBoat(BoatGUID, UserName, X, Y, Heading, UserId, &none);
  // A session has no situation of its own, and the empty one would leave
  // the sails lowered with nothing there to hoist them: the boat carries
  // what a single run's situation sets, main and jib hoisted and the main
  // at its middle trim. The others see them from her states.
  if (TBoatFrames* parts = boat->Parts()) {
    if (auto* main = DynamicCast<TSail>(parts->MainSail())) {
      main->SetShape(kSessionMainsailCurve);
      main->SetHoist(1.0f);
    }
    if (auto* jib = DynamicCast<TSail>(parts->JibSail())) jib->SetHoist(1.0f);
  }
  boat->SetLocalPlayer(nullptr, UserName, UserId);
  return boat;
}

TBoat* TBoatSim::AddRemoteBoat(const TGUID& BoatGUID, const std::string& UserName, double X, double Y,
                               double Heading, int32_t UserId) {
  int32_t index = -1;
  if (BoatGUID == GUID_NULL || !FInstalledBoats->IndexOfGUID(BoatGUID, index)) return nullptr;
  const THourGlassCursor busy;
  TBoat* active = OwnBoat();
  std::unique_ptr<TBoat> boat(CreateBoatObject(BoatGUID));
  boat->SetRemotePlayer(UserName, UserId);
  TBoat* added = boat.release();
  FBoatList->AddBoat(FScene, added, X, Y, Heading);
  // Adding may not change which boat the user steers.
  if (FBoatList->ActiveBoat() != active) FBoatList->SetActiveBoat(active);
  return added;
}

void TBoatSim::RemoveRemoteBoat(TBoat* Boat) {
  if (!Boat || Boat == OwnBoat()) return;
  FBoatList->RemoveBoat(Boat);
  delete Boat;
}

void TBoatSim::ReadBoatSettings(const TGUID& GUID, TBoatSettings& Settings) {
  // The screws' defaults are the boat's own turning senses.
  int32_t dir1 = 0, dir2 = 0;
  TBoat* own = OwnBoat();
  int32_t index = -1;
  if (own && own->GUID == GUID) {
    dir1 = ScrewDirOf(*own, 0), dir2 = ScrewDirOf(*own, 1);
  } else if (FInstalledBoats->IndexOfGUID(GUID, index)) {
    const std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(nullptr, FInstalledBoats->GetItem(index)->FileName));
    dir1 = ScrewDirOf(*boat, 0), dir2 = ScrewDirOf(*boat, 1);
  }
  const std::string key = BoatSettingsKey(GUID);
  const double mass = RegReadFloatDef(rsUserProgram, key, "LoadMass", 0.0);
  Settings.LoadMass = std::isfinite(mass) && mass > 0 ? mass : 0.0;
  auto fraction = [&](const char* Name) {
    const double v = RegReadFloatDef(rsUserProgram, key, Name, 0.5);
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5;
  };
  Settings.LoadPos = {fraction("LoadPosX"), fraction("LoadPosY"), fraction("LoadPosZ")};
  const double limit = RegReadFloatDef(rsUserProgram, key, "MooringSpeedLimit", 0.5);
  Settings.MooringSpeedLimit = std::isfinite(limit) && limit >= 0 ? limit : 0.5;
  Settings.ScrewDir1 = StoredScrewDir(RegReadInteger(rsUserProgram, key, "ScrewDir1", dir1), dir1);
  Settings.ScrewDir2 = StoredScrewDir(RegReadInteger(rsUserProgram, key, "ScrewDir2", dir2), dir2);
}

void TBoatSim::WriteBoatSettings(const TGUID& GUID, const TBoatSettings& Settings) {
  const std::string key = BoatSettingsKey(GUID);
  RegWriteFloat(rsUserProgram, key, "LoadMass", Settings.LoadMass);
  RegWriteFloat(rsUserProgram, key, "LoadPosX", Settings.LoadPos.x);
  RegWriteFloat(rsUserProgram, key, "LoadPosY", Settings.LoadPos.y);
  RegWriteFloat(rsUserProgram, key, "LoadPosZ", Settings.LoadPos.z);
  RegWriteFloat(rsUserProgram, key, "MooringSpeedLimit", Settings.MooringSpeedLimit);
  RegWriteInteger(rsUserProgram, key, "ScrewDir1", Settings.ScrewDir1);
  RegWriteInteger(rsUserProgram, key, "ScrewDir2", Settings.ScrewDir2);
  if (TBoat* own = OwnBoat(); own && own->GUID == GUID) ApplyBoatSettings(*own);
}

void TBoatSim::ApplyBoatSettings(TBoat& Boat) {
  TBoatSettings settings;
  ReadBoatSettings(Boat.GUID, settings);
  MooringSpeedLimit = float(settings.MooringSpeedLimit);
  // The blade model takes the turning sense into account: a left-handed
  // screw turned the other way still pushes ahead in forward gear.
  for (int32_t unit : {0, 1})
    if (TAxle* screw = UnitScrew(Boat, unit)) {
      const int32_t dir = unit == 0 ? settings.ScrewDir1 : settings.ScrewDir2;
      if (dir != 0) screw->SetDir(dir);
    }
  TBoatFrames* parts = Boat.Parts();
  auto* load = dynamic_cast<TBoatFrame*>(FLoadFrame);
  if (!parts || !load) return;
  TCoord3DDbl lo{1e20, 1e20, 1e20}, hi{-1e20, -1e20, -1e20};
  for (int32_t i = 0; i < parts->GetHullCount(); ++i) {
    THull* hull = parts->GetHull(i);
    TBox3DDbl box;
    hull->GetLocalBox(box);
    TD3DMatrixDbl m;
    hull->GetLocalMatrix(m);
    TCoord3DDbl a, b;
    Multiply4Fast(a, box.Min, m);
    Multiply4Fast(b, box.Max, m);
    lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
    hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
  }
  if (parts->GetHullCount() == 0) lo = hi = {0, 0, 0};
  hi = {std::max(hi.x, lo.x), std::max(hi.y, lo.y), std::max(hi.z, lo.z)};
  const TCoord3DDbl& f = settings.LoadPos;
  load->SetPosition({lo.x + (hi.x - lo.x) * f.x, lo.y + (hi.y - lo.y) * f.y, lo.z + (hi.z - lo.z) * f.z});
  load->SetMass(float(settings.LoadMass));
}

std::vector<TCrewMemberSettings> TBoatSim::ReadCrewSettings(TBoat& Boat) {
  std::vector<TCrewMemberSettings> crew;
  TCrewCollection* def = Boat.Parts() ? Boat.Parts()->CrewDef() : nullptr;
  if (!def) return crew;
  const std::string key = CrewSettingsKey(Boat.GUID);
  auto factor = [&](const std::string& Name) {
    const double v = RegReadFloatDef(rsUserProgram, key, Name, 1.0);
    return std::isfinite(v) && std::fabs(v) <= 1e6 ? float(v) : 1.0f;
  };
  for (int32_t i = 0; i < def->Count(); ++i) {
    TCrewMemberSettings m;
    const std::string n = std::to_string(i);
    m.Active = i == 0 || RegReadBool(rsUserProgram, key, "Active" + n, true);
    m.MassFactor = factor("MassFactor" + n);
    if (auto* item = dynamic_cast<TCrewCollectionItem*>(def->Items(i))) m.Mass = item->Mass;
    m.Range = factor("Range" + n);
    m.Activity = factor("Activity" + n);
    crew.push_back(m);
  }
  return crew;
}

void TBoatSim::ApplyCrew(TBoat& Boat) {
  TBoatFrames* parts = Boat.Parts();
  if (!parts) return;
  std::vector<TCrewMemberSetting> settings;
  for (const TCrewMemberSettings& m : ReadCrewSettings(Boat))
    settings.push_back({m.Active, m.MassFactor, m.Mass, m.Activity, m.Range});
  try {
    parts->CreateCrew(static_cast<int32_t>(settings.size()), settings);
  } catch (const Exception& e) {
    // A broken crew model leaves the boat without crew; the run goes on.
    if (OnMessage) OnMessage(this, std::string("The crew could not be made: ") + e.what(), 0, kErrorLineColour);
  }
  if (parts->HasCrew()) {
    parts->Crew()->SetAutomatic(true);
    if (OnCrewCreated) OnCrewCreated(this, parts->Crew());
  }
  if (&Boat == OwnBoat()) AimCrewTrackers();
}

std::vector<TCrewMemberSettings> TBoatSim::GetCrewSettings() {
  TBoat* own = OwnBoat();
  return own ? ReadCrewSettings(*own) : std::vector<TCrewMemberSettings>();
}

void TBoatSim::WriteCrewSettings(const std::vector<TCrewMemberSettings>& Settings) {
  TBoat* own = OwnBoat();
  TCrewCollection* def = own && own->Parts() ? own->Parts()->CrewDef() : nullptr;
  if (!def) return;
  const std::string key = CrewSettingsKey(own->GUID);
  const size_t count = std::min(Settings.size(), size_t(def->Count()));
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) RegWriteBool(rsUserProgram, key, "Active" + n, Settings[i].Active);
    RegWriteFloat(rsUserProgram, key, "MassFactor" + n, Settings[i].MassFactor);
    RegWriteFloat(rsUserProgram, key, "Range" + n, Settings[i].Range);
    RegWriteFloat(rsUserProgram, key, "Activity" + n, Settings[i].Activity);
  }
  ApplyCrew(*own);
}

void TBoatSim::SetMoored(bool Value) {
  if (Value == FMoored) return;
  FMoored = Value;
  if (TBoat* boat = OwnBoat()) boat->SetFreedoms(Value ? 28 : 63);
}

TBuoy* TBoatSim::PlaceBuoy(const std::string& BuoyFolder, int32_t Kind, double X, double Y) {
  if (Kind < 0 || Kind >= kBuoyKindCount)
    throw EBoatSimError("TBoatSim.PlaceBuoy: buoy kind " + std::to_string(Kind) + " is not 0 to 3.");
  std::string folder = BuoyFolder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  std::unique_ptr<TBuoy> buoy = std::make_unique<TBuoy>(FScene, folder + BuoyKindName(Kind) + ".buo");
  buoy->SetFloatModeWanted(fmBody);
  buoy->SetPosition({X, Y, 0});
  buoy->SetParent(FScene);
  TBuoy* placed = buoy.release();
  if (FMatchRace) FMatchRace->AddBuoy(uint8_t(Kind), placed);
  return placed;
}

// ---------------------------------------------------------------- settings

void TBoatSim::SetSceneryRes(int32_t Value) {
  Value = Clamped(Value, 14);
  if (Value == FSceneryRes) return;
  FSceneryRes = Value;
  RegWriteInteger(rsUserProgram, "Environment", "SceneryRes", Value);
  if (FScenery) FScenery->SetSceneryRes(SceneryResBudget(Value));
}

void TBoatSim::SetSprayRes(int32_t Value) {
  Value = Clamped(Value, 14);
  if (Value == FSprayRes) return;
  FSprayRes = Value;
  RegWriteInteger(rsUserProgram, "Environment", "SprayRes", Value);
  if (auto* field = dynamic_cast<TWaveField*>(&FScene->WaveField())) field->SetSprayRes(SprayResParticles(Value));
}

void TBoatSim::SetWaveFieldRes(int32_t Value) {
  Value = Clamped(Value, 9);
  if (Value == FWaveFieldRes) return;
  FWaveFieldRes = Value;
  RegWriteInteger(rsUserProgram, "Environment", "WaveFieldRes", Value);
  if (auto* field = dynamic_cast<TWaveField*>(&FScene->WaveField())) field->SetResolution(Value, field->TextureSize());
}

void TBoatSim::SetTextureMipFilter(int32_t Value) {
  Value = Clamped(Value, 2);
  if (Value == FTextureMipFilter) return;
  FTextureMipFilter = Value;
  RegWriteInteger(rsUserProgram, "Devices", "TextureMipFilter", Value);
  if (FSimLoop && FSimLoop->Direct3D()) FSimLoop->Direct3D()->SetMipFilter(uint8_t(Value + 1));
}

void TBoatSim::SetObjectDetail(int32_t Value) {
  if (Value == FObjectDetail) return;
  FObjectDetail = Value;
  RegWriteInteger(rsUserProgram, "Environment", "ObjectDetail", Value);
}

// ---------------------------------------------------------------- events

void TBoatSim::SceneCameraRemoved(TScene* Sender, TCamera* Camera) {
  if (FOnCameraRemoved) FOnCameraRemoved(Sender, Camera);
}
void TBoatSim::SceneActiveCameraChanged(TScene*) {
  if (FOnActiveCameraChanged) FOnActiveCameraChanged(this);
}

void TBoatSim::SceneFrameAttached(TScene* Sender, TD3DFrame* Frame) {
  if (auto* boat = dynamic_cast<TBoat*>(Frame)) {
    if (std::find(FSceneBoats.begin(), FSceneBoats.end(), boat) == FSceneBoats.end()) FSceneBoats.push_back(boat);
    if (OnBoatAdded) OnBoatAdded(Sender, boat);
  } else if (auto* parts = dynamic_cast<TBoatFrames*>(Frame); parts && !FLoading) {
    ReaimCamerasOnEntry(parts);
  }
}

void TBoatSim::SceneFrameDetached(TScene* Sender, TD3DFrame* Frame) {
  if (FMatchRace && (dynamic_cast<TBoat*>(Frame) || dynamic_cast<TBuoy*>(Frame))) FMatchRace->ForgetFrame(Frame);
  if (auto* boat = dynamic_cast<TBoat*>(Frame)) {
    std::erase(FSceneBoats, boat);
    if (OnBoatRemoved) OnBoatRemoved(Sender, boat);
  } else if (auto* parts = dynamic_cast<TBoatFrames*>(Frame); parts && !FLoading) {
    ReaimCamerasOnExit(parts);
  } else if (Frame == static_cast<TD3DFrame*>(FScenery)) {
    FScenery = nullptr;
  }
}

void TBoatSim::BoatListChanged(TBoatList*) {
  // Told before a boat that is going frees its parts.
  if (FMarker) FMarker->SetParent(nullptr);
  if (!FLoading) AimCrewTrackers();
  if (OnActiveBoatChanged) OnActiveBoatChanged(this);
}
