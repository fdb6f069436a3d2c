// TBoat: the root frame of one boat and its rigid-body integration.
//
// A physics body directly under the environment root scene. Under it lies
// exactly one part container (TBoatFrames) and the boat's light groups.
// The boat integrates its six degrees of freedom from the forces its parts
// sum into it: the world position and three Euler angles, roll Rx, pitch
// Ry (clamped to ±30°) and heading Rz; a point of the boat is turned first
// by roll, then pitch, then heading. Its origin is kept at the parts'
// centre of gravity by shifting the container every pass.
//
// The integrator recomputes the step in each of the three force passes
// from the state saved at the start of the frame and relaxes between
// passes with weights w and w2 (at most 0.5). With w = 0.5 three passes
// give the force a weight of 1 − (1 − w)³ = 0.875, so oscillations run
// about √(1/0.875) ≈ 1.069 times slower than the undamped formula says.
//
// In a session the boat writes and reads its network state (38 bytes, then
// the part states; boat_net_state.cpp) and a remote boat moves smoothly
// towards the two newest received states.
//
// Units: m, s, kg, N, N·m, rad, kg·m². Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boat/boat_frame.h"
#include "boat/boat_services.h"
#include "boat/interpolators.h"
#include "boat/replay_channels.h"
#include "environment/scene_reach.h"
#include "foundation/lang.h"
#include "foundation/rate_budget.h"

class TBoatFrames;
class TBoatList;
class TExtScene;
class TKorvaalIniFile;
class TLightGroup;

// Bits of TBoat::Freedoms: a cleared bit freezes that degree.
inline constexpr uint8_t bfX = 1, bfY = 2, bfZ = 4, bfRoll = 8, bfPitch = 16, bfHeading = 32;

// Bits of the boat state's flag word that the boat itself reads or writes.
inline constexpr uint32_t kNetPartsFollow = 0x10;
inline constexpr uint32_t kNetBoatReset = 0x20000;
// The boat's own record: 38 bytes, of which the first 14 (type, user,
// time stamp, flags) belong to the session's header.
inline constexpr size_t kNetStateSize = 38;
inline constexpr size_t kNetHeaderSize = 14;
inline constexpr size_t kNetBodySize = kNetStateSize - kNetHeaderSize;

// What became of a received state.
enum class TNetStateResult : uint8_t {
  Accepted,
  // Too short, or a number that is not finite.
  Malformed,
  // Not newer than the newest state kept.
  Stale,
  // A position beyond the reach of any scenery, or farther from the
  // newest state kept than the fastest boat could have gone.
  Implausible,
};

// One received state of a remote boat.
struct TRemoteState {
  double Time = 0;  // the sender's simulated time, s; 0: none
  TCoord3DDbl Position{}, PartsPosition{};
  float Rx = 0, Ry = 0, Rz = 0;
};

// One point of the wake track, laid behind a boat with sails.
struct TWakePoint {
  TCoord3DDbl Position;  // world, m
  float Distance;        // along the track from the boat, m
  float Width, Height;   // of the sails' silhouette, m
};

// A sail's silhouette across a horizontal viewing direction: its rectangle
// (x across, y up, m) and the centre of its world positions.
struct TSilhouette {
  TCoord2D Min{}, Max{};
  TCoord3DDbl Centre{};
};

// The lowest inertia about the centre of gravity the integration accepts,
// per kilogram of the boat (kg·m² / kg): a boat file that gives no inertia,
// or gives it about the centre of gravity instead of the container's
// origin, would otherwise divide by zero or a negative value.
inline constexpr double kMinInertiaPerKg = 0.01;

class TBoat : public TBoatFrame {
  KV_CLASS(TBoat, TBoatFrame)
 public:
  explicit TBoat(TComponent* AOwner);
  ~TBoat() override;

  // ---- boat files (boat_files.cpp)
  // A new boat read from a boat file: header "Korvaal Boat 1.00", then the
  // body. Errors of opening, of the header and of the body pass unchanged;
  // the partly built boat is freed.
  // VisualStyle: the style file whose folder holds the visual meshes and
  // textures ("" for the boat's own 3DObjects folder); set before the
  // parts are read, since they load their visuals while being read.
  static TBoat* CreateFromFile(TComponent* Owner, const std::string& FileName,
                               const std::string& VisualStyle = std::string());
  // The "Boat" and "Bollard" sections of a situation file. Reading leaves
  // the placement to the caller; missing numbers read as 0.
  void ReadSituation(TKorvaalIniFile& Situation);
  void WriteSituation(TKorvaalIniFile& Situation);
  // The light groups switched on, key "LightGroups" of [Boat] (bit i for
  // group i; groups from the ninth on are off). Without the key every
  // group is off.
  void ReadLightSituation(TKorvaalIniFile& Situation);
  void WriteLightSituation(TKorvaalIniFile& Situation);

  // ---- overrides
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void StopSimulation() override;
  void PreSimulate() override;
  void DescendantInserted(TDXComponent* Component) override;
  void DescendantRemoved(TDXComponent* Component) override;
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void SetDirectSound(TDirectSound* Value) override;
  void GetResourcePath(TComponent* Asker, int32_t Kind, std::string& Path) override;
  float GetStiffness() override;
  void BeginPhysicsStep(const TSimInfo& SimInfo) override;
  void Integrate(const TSimInfo& SimInfo) override;
  void EndPhysicsStep(const TSimInfo& SimInfo) override { (void)SimInfo; }
  TReplayChannels* GetReplayChannels() override { return FReplayChannels; }
  // Places the boat from its channels at the simulated time − the replay
  // start: x and y, the mean water level, the three angles.
  void SimulateReplay(const TSimInfo& SimInfo) override;
  // The whole record from its start: the time stamp at offset 2, bytes 14
  // to 37, then (with kNetPartsFollow in Flags) the part states. Sets
  // kNetBoatReset in Flags for the first four states after a start.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  // The whole record from its start; see ReadNetBody.
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;
  void SimulateRemote(const TSimInfo& SimInfo) override;

  // ---- network state after the session's header (boat_net_state.cpp)
  // Bytes 14 to 37 and the part states; false, writing nothing, when they
  // do not fit.
  bool WriteNetBody(TNetWriteCursor& Cursor, uint32_t& Flags);
  // Bytes 14 to 37 and the part states. A state too short for the boat's
  // record (and the container's share when parts follow), with a number
  // that is not finite, or not newer than the newest kept, is dropped
  // whole and the cursor stays.
  TNetStateResult ReadNetBody(TNetReadCursor& Cursor, const TNetReceiveInfo& Info);
  // How far her parts lie from her origin at most: the length of her
  // longest hull (at least a metre), the largest boat's without a hull.
  double OwnSize() const;
  const TRemoteState& RemoteStateA() const noexcept { return FRemoteA; }
  const TRemoteState& RemoteStateB() const noexcept { return FRemoteB; }
  double RemoteEndTime() const noexcept { return FRemoteEndTime; }
  // The state inter- or extrapolated from A and B at simulated time T: A
  // alone before A's time, B while only B has come.
  TRemoteState RemoteTargetAt(double T) const;

  // ---- placement
  // Sets x, y and the heading; under an environment root scene the
  // simulation restarts (which puts the boat on the water), otherwise the
  // boat is put on the water at once.
  void SetPositionAndHeading(double X, double Y, double Heading);
  void ResetPosition();
  void PlaceOnWater();
  // Joins Scene at the given placement (the boat list calls it).
  void PlaceInScene(TDXComponent* Scene, double X, double Y, double Heading);

  // ---- replay
  // The channels a replayed boat follows; not owned (the recording loader
  // keeps them while the boat replays). Read when the boat is placed in a
  // scene (and by its parts when they attach in replay mode).
  void SetReplayChannels(TReplayChannels* Value) noexcept { FReplayChannels = Value; }
  // The simulated time at which the recording's time 0 plays, s.
  double ReplayStartTime() const noexcept { return FReplayStartTime; }
  double GetReplayStartTime() override { return FReplayStartTime; }
  void SetReplayStartTime(double Value) noexcept { FReplayStartTime = Value; }
  // Refills the five interpolators from the channels (the end of
  // PlaceInScene); without channels they stay empty.
  void LoadReplayChannels();
  TValueInterpolator& ReplayX() const noexcept { return *FReplayX; }
  TValueInterpolator& ReplayY() const noexcept { return *FReplayY; }
  TValueInterpolator& ReplayRz() const noexcept { return *FReplayRz; }

  // ---- players, sounds
  void SetLocalPlayer(IBoatClient* Client, const std::string& UserName, int32_t UserIndex);
  void SetRemotePlayer(const std::string& UserName, int32_t UserIndex);
  void HornOn();
  void HornOff();
  void PlayCollisionSound();
  void SetTimerSwitch1(bool Value);
  void SetTimerSwitch2(bool Value);

  // ---- descriptions: language 1..8, 0 meaning 1
  std::string GetDescription(int32_t Language) const;
  TLangText& Descriptions() noexcept { return FDescriptions; }

  // ---- published
  float Rx0() const noexcept { return FRx0; }
  float Ry0() const noexcept { return FRy0; }
  float Z0() const noexcept { return FZ0; }
  void SetRx0(float V) noexcept { FRx0 = V; }
  void SetRy0(float V) noexcept { FRy0 = V; }
  void SetZ0(float V) noexcept { FZ0 = V; }

  // ---- state
  TBoatFrames* Parts() const noexcept { return FParts; }
  TBoatList* BoatList() const noexcept { return FBoatList; }
  void SetBoatList(TBoatList* Value) noexcept { FBoatList = Value; }
  int32_t GetLightGroupCount() const noexcept { return FLightGroups ? FLightGroups->Count() : 0; }
  TLightGroup* GetLightGroup(int32_t Index) const noexcept { return FLightGroups->Get<TLightGroup>(Index); }
  uint8_t Freedoms() const noexcept { return FFreedoms; }
  void SetFreedoms(uint8_t Value) noexcept { FFreedoms = Value & 63; }
  const std::array<uint8_t, 5>& Features() const noexcept { return FFeatures; }
  void UpdateFeatures();
  const TCoord3DDbl& Velocity() const noexcept { return FVelocity; }
  const TCoord3DDbl& BoatVelocity() const noexcept { return FBoatVelocity; }
  const TCoord3DDbl& Rates() const noexcept { return FRates; }
  const TCoord3DDbl& InertiaCG() const noexcept { return FInertia; }
  // Sets the world velocity and rates of a simulating boat, as if the
  // frame had started with them (tests and the reset of a situation).
  void SetMotion(const TCoord3DDbl& Velocity, const TCoord3DDbl& Rates);
  float Relax() const noexcept { return FRelax; }
  float Relax2() const noexcept { return FRelax2; }
  double RunTime() const noexcept { return FRunTime; }
  uint8_t SoundFlags() const noexcept { return FSoundFlags; }
  IBoatSound* HornSound() const noexcept { return FHornSound.get(); }
  IBoatSound* WindSound() const noexcept { return FWindSound.get(); }
  IBoatSound* CollisionSound() const noexcept { return FCollisionSound.get(); }
  void SetInstrumentPanel(IBoatInstrumentPanel* Value) noexcept { FInstrumentPanel = Value; }
  int32_t GetWakePointCount() const noexcept { return FWakeTrack ? FWakeTrack->Count() : 0; }
  const TWakePoint& GetWakePoint(int32_t Index) const noexcept { return *FWakeTrack->Get<TWakePoint>(Index); }
  // Merges Other into Into: the centre weighted by the two areas, the
  // bounding rectangle of both shrunk in each direction by the share of
  // it that the two cover together, its vertical range centred on the
  // centre's z and its horizontal range on the centre seen across the
  // direction of sine S and cosine C.
  static void MergeSilhouette(TSilhouette& Into, const TSilhouette& Other, float S, float C);
  // True once the inertia about the centre of gravity came out at or below
  // the floor and was raised to it; Warning() says so in words.
  bool InertiaFloored() const noexcept { return FInertiaFloored; }
  const std::string& Warning() const noexcept { return FWarning; }
  // True while a keel, a rudder blade or another foil of the boat touched
  // the ground in this step: set by the foils' ground contact, cleared at
  // the start of every step (and at a start of the simulation).
  bool BottomContact() const noexcept { return FBottomContact; }
  void ReportBottomContact() noexcept { FBottomContact = true; }

  std::string FileName, Folder, VisualStyle, UserName;
  TGUID GUID{};
  uint32_t Version = 0;
  int32_t UserIndex = 0;

 protected:
  void DefineProperties(TFiler& Filer) override { TBoatFrame::DefineProperties(Filer); }

 private:
  void AdvanceRotations(double DT);
  void CentreParts();
  void UpdateInertia();
  void UpdateWindSound(const TSimInfo& SimInfo);
  void FeedInstruments(const TSimInfo& SimInfo);
  void WatchCapsize(const TSimInfo& SimInfo);
  void FreeWakeTrack();
  void UpdateWakeTrack(const TSimInfo& SimInfo);
  TExtScene* EnvironmentScene() const;

  float FRx0 = 0, FRy0 = 0, FZ0 = 0;
  float FRelax = 0, FRelax2 = 0;
  TBoatFrames* FParts = nullptr;
  TBoatList* FBoatList = nullptr;
  uint8_t FCapsizeFlag = 0;
  double FCapsizeTime = 0;
  std::unique_ptr<TValueInterpolator> FReplayX, FReplayY, FReplayRx, FReplayRy, FReplayRz;
  IBoatClient* FClient = nullptr;
  std::array<uint8_t, 5> FFeatures{};
  TLangText FDescriptions;
  uint8_t FFreedoms = 63;
  TCoord3DDbl FStartForce{}, FForce{};
  TCoord3DDbl FStartInertia{}, FInertia{};
  IBoatInstrumentPanel* FInstrumentPanel = nullptr;
  TFastList* FLightGroups = nullptr;
  TCoord3DDbl FStartMoment{};
  double FRunTime = 0;
  bool FTimerSwitch1 = true, FTimerSwitch2 = true;
  TCoord3DDbl FStartPosition{}, FStartPartsPosition{};
  TReplayChannels* FReplayChannels = nullptr;
  double FReplayStartTime = 0;
  TCoord3DDbl FStartRotation{};
  TRemoteState FRemoteA, FRemoteB;
  // States refused in a row as older than FRemoteB: a stamp from the far
  // future (corrupt or hostile) would otherwise hold the boat for good.
  uint16_t FStaleRun = 0;
  // Where the session placed her (a remote boat: her user's start), and
  // the jumps her resets may still make elsewhere.
  double FPlacedX = 0, FPlacedY = 0;
  TRateBudget FResetJumps{kResetJumpRate, kResetJumpBurst};
  double FRemoteEndTime = 0;
  int32_t FResetCount = 0;
  uint8_t FSnapped = 0;
  TCoord3DDbl FPartsVelocity{};
  std::unique_ptr<IBoatSound> FCollisionSound, FHornSound, FWindSound;
  float FCollisionTimer = 0;
  uint8_t FSoundFlags = 0;
  TCoord3DDbl FStartBoatVelocity{}, FBoatVelocity{};
  TCoord3DDbl FStartVelocity{}, FVelocity{};
  TCoord3DDbl FStartRates{}, FRates{};
  float FWindFrequency = 2500, FWindGustTimer = 0, FWindFrequencyTarget = 2500;
  uint32_t FWindRandom = 20061;
  TFastList* FWakeTrack = nullptr;
  TCoord3DDbl FWakeAnchor{};
  bool FInertiaFloored = false;
  bool FBottomContact = false;
  std::string FWarning;
};

// Every class a boat file may name, registered for streaming by
// RegisterBoatClasses.
const std::vector<const TClassInfo*>& BoatFileClasses();
void RegisterBoatClasses();
