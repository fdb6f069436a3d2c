#include "boat/boats.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/foils.h"
#include "boat/hulls.h"
#include "boat/jet_drive.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "boat/sails.h"
#include "boat/spars.h"
#include "engine3d/scenegraph/lights.h"
#include "environment/ext_scene.h"
#include "foundation/angles.h"
#include "foundation/matrices.h"
#include "foundation/scalars.h"
#include "foundation/vectors.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "platform/core/folders.h"
#include "platform/core/typinfo.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
// Beyond this roll (100°) the boat counts as capsized for the rate limits.
constexpr double kCapsizedRoll = 1.7453292519943295;
// Mast-axis elevation below which the capsize watch runs (20°).
constexpr double kCapsizeElevation = 0.349;
constexpr double kCapsizeRestart = 15.0;

}  // namespace

static const TPropList* BoatProps() {
  static const TPropList list{
      Prop::Float("Rx0", &TBoat::Rx0, &TBoat::SetRx0).Measures(quRestAngle),
      Prop::Float("Ry0", &TBoat::Ry0, &TBoat::SetRy0).Measures(quRestAngle),
      Prop::Float("Z0", &TBoat::Z0, &TBoat::SetZ0).Measures(quPosition),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TBoat, TBoatFrame, &BoatProps)

TBoat::TBoat(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetRenderFlags(rfManaged);
  SetOptions(Options() | foPhysicsBody);
  DefineRotation(raZ, rlWrap, static_cast<float>(-kPi), static_cast<float>(kPi), 2);
  DefineRotation(raY, rlClamp, -0.5236f, 0.5236f, 1);
  DefineRotation(raX, rlWrap, static_cast<float>(-kPi), static_cast<float>(kPi), 0);
  FReplayX = std::make_unique<TValueInterpolator>();
  FReplayY = std::make_unique<TValueInterpolator>();
  FReplayRx = std::make_unique<TValueInterpolator>();
  FReplayRy = std::make_unique<TValueInterpolator>();
  FReplayRz = std::make_unique<TValueInterpolator>(true);
  SetBoat(this);
}

TBoat::~TBoat() {
  if (FBoatList) FBoatList->RemoveBoat(this);
  DestroyTree();
  FreeWakeTrack();
  delete FLightGroups;
  FLightGroups = nullptr;
}

TExtScene* TBoat::EnvironmentScene() const {
  TScene* scene = Scene();
  return scene && scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(scene) : nullptr;
}

// ---------------------------------------------------------------- tree

void TBoat::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  TBoatFrame::InsertDXComponent(Child);
  if (!fresh || Child->Parent() != this) return;
  if (auto* group = DynamicCast<TLightGroup>(Child)) ListAdd(FLightGroups, group);
  if (auto* parts = DynamicCast<TBoatFrames>(Child)) {
    if (FParts)
      throw ED3DFrameError("TBoat.InsertDXComponent: The boat already has a " + std::string(Child->ClassName()) +
                           " child object.");
    FParts = parts;
    UpdateFeatures();
  }
}

void TBoat::RemoveDXComponent(TDXComponent* Child) {
  if (Child && Child->Parent() == this) {
    ListRemove(FLightGroups, Child);
    if (Child == FParts) FParts = nullptr;
  }
  TBoatFrame::RemoveDXComponent(Child);
  UpdateFeatures();
}

void TBoat::DescendantInserted(TDXComponent* Component) {
  TBoatFrame::DescendantInserted(Component);
  UpdateFeatures();
}

void TBoat::DescendantRemoved(TDXComponent* Component) {
  TBoatFrame::DescendantRemoved(Component);
  UpdateFeatures();
}

void TBoat::UpdateFeatures() {
  FFeatures = {};
  if (!FParts) return;
  const int32_t hulls = FParts->GetHullCount();
  if (hulls >= 1) FFeatures[0] |= 1;
  if (hulls >= 2) FFeatures[0] |= 2;
  for (int32_t i = 0; i < 2; ++i)
    if (FParts->GetRudderFoil(i)) FFeatures[2] |= static_cast<uint8_t>(4 << i);
  for (int32_t b = 0; b < 2; ++b)
    if (FParts->GetBoard(b)) FFeatures[2] |= static_cast<uint8_t>(0x10 << b);
  for (int32_t u = 0; u < std::min(FParts->GetPropulsionUnitCount(), 2); ++u) {
    if (FParts->GetEngine(u)) FFeatures[2] |= static_cast<uint8_t>(0x40 << u);
    if (!FParts->GetEngine(u)) continue;
    if (auto* screw = DynamicCast<TScrewUnit>(FParts->GetPropulsionUnit(u)); screw && screw->RyMaxTrim() > 0)
      FFeatures[3] |= static_cast<uint8_t>(2 << u);
    if (TJetUnit* jet = FParts->GetJetUnit(u)) {
      if (jet->Bucket()) {
        FFeatures[2] &= static_cast<uint8_t>(~(0x40 << u));
        FFeatures[3] |= static_cast<uint8_t>(8 << u);
      } else {
        FFeatures[3] |= static_cast<uint8_t>(0x20 << u);
      }
    }
  }
  if (FParts->WaterBallast()) FFeatures[3] |= 0x80;
  if (FParts->BowThruster()) FFeatures[3] |= 1;
  if (FParts->HasCrew()) FFeatures[4] |= 1;
}

// ---------------------------------------------------------------- resources

void TBoat::GetResourcePath(TComponent* Asker, int32_t Kind, std::string& Path) {
  (void)Asker;
  switch (Kind) {
    case 1: Path = Folder + "Sounds/"; break;
    case 0: Path = Folder + "3DObjects/"; break;
    case 2: Path = VisualStyle.empty() ? Folder + "3DObjects/" : ExtractFilePath(VisualStyle); break;
    default: Path = Folder; break;
  }
}

float TBoat::GetStiffness() { return 100 * GetTotalMass(); }

std::string TBoat::GetDescription(int32_t Language) const {
  const int32_t lang = Language == 0 ? 1 : Language;
  // A language outside the eight answers English.
  const std::string& own = lang >= 1 && lang <= LanguageCount ? FDescriptions.Texts[lang - 1] : FDescriptions.Texts[0];
  if (!own.empty()) return own;
  if (!FDescriptions.Texts[0].empty()) return FDescriptions.Texts[0];
  for (int32_t i = 1; i < LanguageCount; ++i)
    if (!FDescriptions.Texts[i].empty()) return FDescriptions.Texts[i];
  return {};
}

// ---------------------------------------------------------------- sounds

void TBoat::SetDirectSound(TDirectSound* Value) {
  FCollisionSound.reset();
  FHornSound.reset();
  FWindSound.reset();
  FSoundFlags = 0;
  TBoatFrame::SetDirectSound(Value);
  if (!Value) return;
  std::string folder;
  GetResourcePath(this, 1, folder);
  auto sound = [&](const char* name, bool looping, float minDistance) -> std::unique_ptr<IBoatSound> {
    const std::optional<std::string> file = ResolveBoatFile(Folder, folder, name);
    return file ? CreateBoatSound(Value, *file, looping, minDistance) : nullptr;
  };
  FCollisionSound = sound("BuoyCollision.wav", false, 15);
  FHornSound = sound("Horn.wav", true, 30);
  FWindSound = sound("Wind.wav", true, 30);
}

void TBoat::HornOn() {
  if (!FHornSound || FHornSound->Playing()) return;
  FSoundFlags |= 2;
  if (SimMode() == smPhysics && FClient) FClient->SendSoundEvent(seHornOn);
  FHornSound->Play();
}

void TBoat::HornOff() {
  if (SimMode() == smPhysics && FClient) FClient->SendSoundEvent(seHornOff);
  FSoundFlags &= static_cast<uint8_t>(~2);
  if (FHornSound) FHornSound->Stop();
}

void TBoat::PlayCollisionSound() {
  // One knock, and one event to the session, every two seconds while the
  // hull touches: the contact is found in each of a step's three passes.
  if (FCollisionTimer > 0) return;
  FCollisionTimer = 2;
  if (SimMode() == smPhysics && FClient) FClient->SendSoundEvent(seCollision);
  if (FCollisionSound) FCollisionSound->Play();
}

void TBoat::SetTimerSwitch1(bool Value) {
  if (Value == FTimerSwitch1) return;
  FTimerSwitch1 = Value;
  if (Value && !FTimerSwitch2) FRunTime = 0;
}

void TBoat::SetTimerSwitch2(bool Value) {
  if (Value == FTimerSwitch2) return;
  FTimerSwitch2 = Value;
  if (Value && !FTimerSwitch1) FRunTime = 0;
}

void TBoat::SetLocalPlayer(IBoatClient* Client, const std::string& AUserName, int32_t AUserIndex) {
  SetSimMode(smPhysics);
  FClient = Client;
  UserIndex = AUserIndex;
  UserName = AUserName;
}

void TBoat::SetRemotePlayer(const std::string& AUserName, int32_t AUserIndex) {
  SetSimMode(smRemote);
  UserName = AUserName;
  UserIndex = AUserIndex;
}

// ---------------------------------------------------------------- placement

void TBoat::CentreParts() {
  if (!FParts) return;
  const TCoord3DDbl c = FParts->GetTotalCG();
  FParts->SetPosition({-c.x, -c.y, -c.z});
}

void TBoat::UpdateInertia() {
  if (!FParts) {
    FInertia = {0, 0, 0};
    return;
  }
  const double m = FParts->GetTotalMass();
  const TCoord3DDbl c = FParts->GetTotalCG();
  const TCoord3DDbl total = FParts->GetTotalInertia();
  FInertia = {total.x - m * (c.y * c.y + c.z * c.z), total.y - m * (c.x * c.x + c.z * c.z),
              total.z - m * (c.x * c.x + c.y * c.y)};
  // She rolls the water her keel, boards and blades swing across with
  // her: about the fore-and-aft axis through her centre of gravity.
  {
    TD3DMatrixDbl w;
    FParts->GetWorldMatrix(w);
    TCoord3DDbl cg, ahead, axis;
    Multiply4Fast(cg, c, w);
    Multiply4Fast(ahead, TCoord3DDbl{c.x + 1, c.y, c.z}, w);
    Sub3D(axis, ahead, cg);
    FInertia.x += WaterAddedInertia(*FParts, cg, axis);
  }
  // A file without inertia, or with the inertia about the centre of
  // gravity, leaves nothing (or less than nothing) here; the roll update
  // divides by it.
  const double floor = std::max(kMinInertiaPerKg * m, 1e-6);
  double* axes[3] = {&FInertia.x, &FInertia.y, &FInertia.z};
  for (double* a : axes)
    if (!(*a > floor)) {
      *a = floor;
      if (!FInertiaFloored) {
        FInertiaFloored = true;
        FWarning = "The boat's inertia about its centre of gravity is not positive; the boat file gives it "
                   "about the wrong point or not at all. A small inertia is used instead.";
      }
    }
}

void TBoat::PlaceOnWater() {
  // 1.
  CentreParts();
  // 2.
  double lowest = 0;
  bool any = false;
  if (FParts) {
    TD3DMatrixDbl inverse;
    GetInverseWorldMatrix(inverse);
    for (int32_t i = 0; i < FParts->GetHullCount(); ++i) {
      THull* hull = FParts->GetHull(i);
      TD3DMatrixDbl world;
      hull->GetWorldMatrix(world);
      TCoord3DDbl w, b;
      Multiply4Fast(w, hull->HullBoxCorner(0), world);
      Multiply4Fast(b, w, inverse);
      if (!any || b.z < lowest) lowest = b.z;
      any = true;
    }
  }
  // 3. and 4.
  const TCoord3DDbl p = Position();
  double terrain = -1e6, water = -FZ0;
  if (TExtScene* scene = EnvironmentScene()) {
    if (ISceneryLink* scenery = scene->Scenery()) terrain = scenery->GetHeight(p.x, p.y) - lowest;
    water = scene->WaveEngine().GetHeight(p) - FZ0;
  }
  if (FParts) water -= FParts->Position().z;
  // 5.
  SetPositionZ(std::max(terrain, water));
  SetRx(FRx0);
  SetRy(FRy0);
}

void TBoat::SetPositionAndHeading(double X, double Y, double Heading) {
  SetPositionX(X);
  SetPositionY(Y);
  SetRz(Heading);
  if (Simulating() && EnvironmentScene()) {
    TSimInfo info;
    EnvironmentScene()->GetSimInfo(info);
    RestartSimulation(info);
  } else {
    PlaceOnWater();
  }
}

void TBoat::ResetPosition() {
  if (FParts) FParts->ResetParts();
  // The scenery's default place and heading; without a scenery the
  // origin, heading 0.
  TExtScene* scene = EnvironmentScene();
  ISceneryLink* scenery = scene ? scene->Scenery() : nullptr;
  const TBoatPlace place = scenery ? scenery->DefaultBoatPlace() : TBoatPlace{};
  SetPositionAndHeading(place.X, place.Y, place.Rz);
}

void TBoat::PlaceInScene(TDXComponent* AScene, double X, double Y, double Heading) {
  SetParent(AScene);
  SetPositionAndHeading(X, Y, Heading);
  FPlacedX = X, FPlacedY = Y;
  LoadReplayChannels();
}

void TBoat::LoadReplayChannels() {
  for (TValueInterpolator* track : {FReplayX.get(), FReplayY.get(), FReplayRx.get(), FReplayRy.get(), FReplayRz.get()})
    track->Clear();
  if (!FReplayChannels) return;
  const TReplayChannels& list = *FReplayChannels;
  // Positions need the scene's geodetic reference.
  TExtScene* scene = EnvironmentScene();
  if (const TReplayChannel* c = scene ? list.Find(rcPosition) : nullptr) {
    const double t0 = ReplayStartSimTime(*c, Scene());
    int32_t repeated = 0, invalid = 0;
    for (size_t i = 0; i < c->Positions.size(); ++i) {
      const double t = t0 + static_cast<double>(i) * c->Interval;
      const kvlib::SGeoCoord3D& geo = c->Positions[i];
      kvlib::SCoord3DDbl p{NAN, NAN, NAN};
      if (std::isfinite(geo.Lat) && std::isfinite(geo.Long) && std::isfinite(geo.Height))
        GeoWGS84ToScene(p, geo, scene->GeodeticRef());
      if (!std::isfinite(t) || !std::isfinite(p.x) || !std::isfinite(p.y)) {
        ++invalid;
      } else if (FReplayX->IndexOfTime(t) >= 0) {
        ++repeated;
      } else {
        FReplayX->AddValue(t, p.x);
        FReplayY->AddValue(t, p.y);
      }
    }
    list.NoteSkipped(rcPosition, repeated, "repeated time");
    list.NoteSkipped(rcPosition, invalid, "not a finite number");
  }
  const std::pair<int32_t, TValueInterpolator*> angles[] = {
      {rcRoll, FReplayRx.get()}, {rcPitch, FReplayRy.get()}, {rcHeading, FReplayRz.get()}};
  for (const auto& [id, track] : angles)
    if (const TReplayChannel* c = list.Find(id)) FillReplayTrack(list, *c, ReplayStartSimTime(*c, Scene()), *track);
}

void TBoat::SimulateReplay(const TSimInfo& SimInfo) {
  const double r = SimInfo.Time - FReplayStartTime;
  // 1.
  TCoord3DDbl p = Position();
  if (FReplayX->GetPointCount() > 0) p.x = FReplayX->GetValue(r);
  if (FReplayY->GetPointCount() > 0) p.y = FReplayY->GetValue(r);
  // 2.
  TExtScene* scene = EnvironmentScene();
  p.z = (scene ? scene->WaveEngine().WaterLevel() : 0.0) - FZ0 - (FParts ? FParts->Position().z : 0.0);
  // 3.
  SetPosition(p);
  if (FReplayRx->GetPointCount() > 0) SetRx(FReplayRx->GetValue(r));
  if (FReplayRy->GetPointCount() > 0) SetRy(FReplayRy->GetValue(r));
  if (FReplayRz->GetPointCount() > 0) SetRz(FReplayRz->GetValue(r));
}

void TBoat::SetMotion(const TCoord3DDbl& AVelocity, const TCoord3DDbl& ARates) {
  FVelocity = FStartVelocity = AVelocity;
  FRates = FStartRates = ARates;
  TD3DMatrixDbl inverse;
  GetInverseLocalMatrix(inverse);
  Multiply3(FBoatVelocity, FVelocity, inverse);
  FStartBoatVelocity = FBoatVelocity;
}

// ---------------------------------------------------------------- simulation

void TBoat::FreeWakeTrack() {
  if (!FWakeTrack) return;
  for (int32_t i = 0; i < FWakeTrack->Count(); ++i) delete FWakeTrack->Get<TWakePoint>(i);
  delete FWakeTrack;
  FWakeTrack = nullptr;
}

void TBoat::MergeSilhouette(TSilhouette& Into, const TSilhouette& Other, float S, float C) {
  const double a = double(Into.Max.x - Into.Min.x) * (Into.Max.y - Into.Min.y);
  const double b = double(Other.Max.x - Other.Min.x) * (Other.Max.y - Other.Min.y);
  const double sum = a + b;
  if (sum > 1e-6) {
    const TCoord3DDbl &p = Into.Centre, &q = Other.Centre;
    Into.Centre = {(a * p.x + b * q.x) / sum, (a * p.y + b * q.y) / sum, (a * p.z + b * q.z) / sum};
  } else {
    Into.Centre = {(Into.Centre.x + Other.Centre.x) / 2, (Into.Centre.y + Other.Centre.y) / 2,
                   (Into.Centre.z + Other.Centre.z) / 2};
  }
  const double ox = std::max(0.0, double(std::min(Into.Max.x, Other.Max.x)) - std::max(Into.Min.x, Other.Min.x));
  const double oy = std::max(0.0, double(std::min(Into.Max.y, Other.Max.y)) - std::max(Into.Min.y, Other.Min.y));
  const double united = sum - ox * oy;
  const double W = double(std::max(Into.Max.x, Other.Max.x)) - std::min(Into.Min.x, Other.Min.x);
  const double H = double(std::max(Into.Max.y, Other.Max.y)) - std::min(Into.Min.y, Other.Min.y);
  const double k = W * H > 1e-6 ? united / (W * H) : 0.0;
  const double across = -Into.Centre.x * S + Into.Centre.y * C;
  const float halfW = static_cast<float>(W * k / 2), halfH = static_cast<float>(H * k / 2);
  Into.Min = {static_cast<float>(across) - halfW, static_cast<float>(Into.Centre.z) - halfH};
  Into.Max = {static_cast<float>(across) + halfW, static_cast<float>(Into.Centre.z) + halfH};
}

// The track the air carries away from the sails: point 0 rides at the
// sails' centre, the others drift with the wind, a new one is laid each
// time the newest has drifted 1.1 mast lengths, and the track ends 22 mast
// lengths downwind.
void TBoat::UpdateWakeTrack(const TSimInfo& SimInfo) {
  TExtScene* scene = EnvironmentScene();
  TMast* mast = FParts ? FParts->Mast() : nullptr;
  if (!scene || !mast || !FWakeTrack || FWakeTrack->Count() == 0) return;
  const double L = mast->Height();
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  // 1.
  TWakePoint& head = *FWakeTrack->Get<TWakePoint>(0);
  Multiply4Fast(head.Position, FWakeAnchor, world);
  // 2.
  const int32_t n = FWakeTrack->Count();
  for (int32_t i = 1; i < n; ++i) {
    TWakePoint& p = *FWakeTrack->Get<TWakePoint>(i);
    const TWakePoint& prev = *FWakeTrack->Get<TWakePoint>(i - 1);
    const TCoord3D w = scene->GetWindVector(p.Position, SimInfo.Time);
    p.Position = {p.Position.x + w.x * SimInfo.DT, p.Position.y + w.y * SimInfo.DT, p.Position.z + w.z * SimInfo.DT};
    const double dx = p.Position.x - prev.Position.x, dy = p.Position.y - prev.Position.y,
                 dz = p.Position.z - prev.Position.z;
    p.Distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) + prev.Distance);
  }
  // 3.
  if (n > 2 && FWakeTrack->Get<TWakePoint>(n - 2)->Distance > 22 * L) {
    delete FWakeTrack->Get<TWakePoint>(n - 1);
    FWakeTrack->Delete(n - 1);
  }
  // 4.
  if (FWakeTrack->Count() != 1 && !(FWakeTrack->Get<TWakePoint>(1)->Distance > 22 * L / 20)) return;
  TD3DMatrixDbl partsWorld;
  FParts->GetWorldMatrix(partsWorld);
  const TCoord3D& rw = FParts->RelativeWind();
  TCoord3DDbl across;
  Multiply3(across, TCoord3DDbl{rw.x, rw.y, rw.z}, partsWorld);
  const double angle = Angle2D(TCoord2DDbl{across.x, across.y});
  const float S = static_cast<float>(std::sin(angle)), C = static_cast<float>(std::cos(angle));
  TSilhouette merged, more;
  bool any = false;
  if (TAeroFoil* main = FParts->MainSail()) any = main->GetSilhouetteBounds(S, C, merged.Min, merged.Max, merged.Centre);
  for (TAeroFoil* sail : {FParts->SpinnakerSail(), FParts->JibSail()}) {
    if (!sail || !(sail->Hoist > 0.025f) || !sail->GetSilhouetteBounds(S, C, more.Min, more.Max, more.Centre)) continue;
    if (any)
      MergeSilhouette(merged, more, S, C);
    else
      merged = more;
    any = true;
  }
  // No sail set: nothing casts a wake yet.
  if (!any) return;
  TD3DMatrixDbl inverse;
  GetInverseWorldMatrix(inverse);
  Multiply4Fast(FWakeAnchor, merged.Centre, inverse);
  auto* point = new TWakePoint{merged.Centre, 0, merged.Max.x - merged.Min.x, merged.Max.y - merged.Min.y};
  head = *point;
  FWakeTrack->Insert(1, point);
}

void TBoat::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  if (EnvironmentScene()) PlaceOnWater();
  FreeWakeTrack();
  FWakeTrack = new TFastList;
  FWakeTrack->Add(new TWakePoint{});
  FWakeAnchor = Position();
  FVelocity = FStartVelocity = FBoatVelocity = FStartBoatVelocity = {0, 0, 0};
  FRates = FStartRates = {0, 0, 0};
  FBottomContact = false;
  FForce = FStartForce = FStartMoment = {0, 0, 0};
  // The inertia about the centre of gravity: the parts' own inertia, which
  // counting the container as a point mass would leave out.
  UpdateInertia();
  FStartInertia = FInertia;
  FStartPosition = Position();
  FStartPartsPosition = FParts ? FParts->Position() : TCoord3DDbl{0, 0, 0};
  FStartRotation = {Rx(), Ry(), Rz()};
  if (FInstrumentPanel) FInstrumentPanel->SetChartBoatPosition(Position());
  FWindGustTimer = 0;
  FResetCount = 4;
  FPartsVelocity = {0, 0, 0};
}

void TBoat::StopSimulation() {
  TBoatFrame::StopSimulation();
  if (FWindSound) FWindSound->Stop();
  FreeWakeTrack();
}

void TBoat::PreSimulate() {
  TBoatFrame::PreSimulate();
  FBottomContact = false;
  FStartPosition = Position();
  FStartPartsPosition = FParts ? FParts->Position() : TCoord3DDbl{0, 0, 0};
  if (SimMode() != smPhysics) return;
  FStartVelocity = FVelocity;
  FStartBoatVelocity = FBoatVelocity;
  FStartRates = FRates;
  FStartRotation = {Rx(), Ry(), Rz()};
  FStartForce = FForce;
  FStartMoment = Moment();
  FStartInertia = FInertia;
}

void TBoat::AdvanceRotations(double DT) {
  double roll = FStartRotation.x + FRates.x * DT;
  const double pitch = FStartRotation.y + FRates.y * DT;
  double heading = FStartRotation.z + FRates.z * DT;
  // Whole turns leave the start values too, so that the next pass of the
  // step integrates from the same side of the wrap.
  auto wrap = [](double& value, double& start, double lo) {
    const double turns = std::floor((value - lo) / kTwoPi);
    if (turns != 0) {
      value -= turns * kTwoPi;
      start -= turns * kTwoPi;
    }
  };
  wrap(roll, FStartRotation.x, Rotation(0).Min);
  wrap(heading, FStartRotation.z, Rotation(2).Min);
  SetRx(roll);
  SetRy(pitch);
  SetRz(heading);
}

void TBoat::BeginPhysicsStep(const TSimInfo& SimInfo) {
  const double dt = SimInfo.DT;
  if (!(dt > 0)) return;
  // 1.
  SetPosition({FStartPosition.x + FVelocity.x * dt, FStartPosition.y + FVelocity.y * dt,
               FStartPosition.z + FVelocity.z * dt});
  // 2.
  AdvanceRotations(dt);
  // 3.
  const double w = std::min(0.02 * SimInfo.Rate * 5 / (std::fabs(FBoatVelocity.x) + 5), 0.5);
  FRelax = static_cast<float>(w);
  FRelax2 = static_cast<float>(std::min(2 * w, 0.5));
}

void TBoat::Integrate(const TSimInfo& SimInfo) {
  const float dt = SimInfo.DT;
  if (!(dt > 0)) return;
  const double w = FRelax, w2 = FRelax2;
  // 1. and 2.
  CentreParts();
  UpdateInertia();
  // 3. Moments for the Euler rates; row vectors turned by the roll, then
  // the pitch rotation.
  const TCoord3DDbl M = Moment();
  const TFrameRotation& r = Rotation(0);
  const TFrameRotation& p = Rotation(1);
  const double rolled[3] = {M.x, M.y * r.Cosine - M.z * r.Sine, M.y * r.Sine + M.z * r.Cosine};
  const double rollMoment = M.x;
  const double pitchMoment = rolled[1];
  const double headingMoment = -rolled[0] * p.Sine + rolled[2] * p.Cosine;
  const bool capsized = std::fabs(Rx()) > kCapsizedRoll;
  const float twoPi = static_cast<float>(kTwoPi);
  // 4.
  if (FFreedoms & bfRoll) {
    FRates.x = (1 - w) * FRates.x + w * (FStartInertia.x * FStartRates.x + dt * rollMoment) / FInertia.x;
    FRates.x = MoveTowards(static_cast<float>(FStartRates.x), static_cast<float>(FRates.x), capsized ? 0.2f : 3.0f,
                           twoPi, dt);
  } else {
    FRates.x = 0;
  }
  // 5.
  if (FFreedoms & bfPitch) {
    FRates.y = (1 - w) * FRates.y + w * (FStartRates.y + dt * pitchMoment / FInertia.y);
    FRates.y = MoveTowards(static_cast<float>(FStartRates.y), static_cast<float>(FRates.y), 3.0f, twoPi, dt);
  } else {
    FRates.y = 0;
  }
  // 6.
  if (FFreedoms & bfHeading) {
    FRates.z = (1 - w2) * FRates.z + w2 * (FStartRates.z + dt * headingMoment / FInertia.z);
    FRates.z = MoveTowards(static_cast<float>(FStartRates.z), static_cast<float>(FRates.z), capsized ? 0.05f : 2.0f,
                           twoPi, dt);
  } else {
    FRates.z = 0;
  }
  // 7.
  AdvanceRotations(dt);
  // 8.
  TD3DMatrixDbl local;
  GetLocalMatrix(local);
  Multiply3(FForce, Force(), local);
  const double m = GetTotalMass();
  // 9. A boat without mass has nothing to accelerate: its velocity stays.
  if (m > 0) {
    auto axis = [&](double& v, double start, double force, double weight, float maxValue, float maxRate) {
      v = (1 - weight) * v + weight * (start + dt * force / m);
      v = MoveTowards(static_cast<float>(start), static_cast<float>(v), maxValue, maxRate, dt);
    };
    if (FFreedoms & bfX) axis(FVelocity.x, FStartVelocity.x, FForce.x, w2, 25.0f, 19.62f);
    if (FFreedoms & bfY) axis(FVelocity.y, FStartVelocity.y, FForce.y, w2, 25.0f, 19.62f);
    if (FFreedoms & bfZ) axis(FVelocity.z, FStartVelocity.z, FForce.z, w, 10.0f, 29.43f);
  }
  if (!(FFreedoms & bfX)) FVelocity.x = 0;
  if (!(FFreedoms & bfY)) FVelocity.y = 0;
  if (!(FFreedoms & bfZ)) FVelocity.z = 0;
  // 10.
  SetPositionZ(FStartPosition.z + FVelocity.z * dt);
  // 11.
  if (std::fabs(Rx()) > kCapsizedRoll) {
    FStartVelocity.x = FStartVelocity.y = FVelocity.x = FVelocity.y = 0;
  }
  // 12.
  TD3DMatrixDbl inverse;
  GetInverseLocalMatrix(inverse);
  Multiply3(FBoatVelocity, FVelocity, inverse);
}

void TBoat::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  if (SimMode() != smReplay) {
    UpdateWakeTrack(SimInfo);
    UpdateWindSound(SimInfo);
  }
  if (SimMode() == smPhysics) {
    if (FInstrumentPanel) FeedInstruments(SimInfo);
    FRunTime += SimInfo.DT;
    WatchCapsize(SimInfo);
  }
  if (FCollisionTimer > 0) FCollisionTimer -= SimInfo.DT;
}

void TBoat::WatchCapsize(const TSimInfo& SimInfo) {
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  const double up = std::clamp(world._33, -1.0, 1.0);
  if (std::asin(up) >= kCapsizeElevation) {
    FCapsizeFlag = 0;
    return;
  }
  if (!FCapsizeFlag) {
    FCapsizeFlag = 1;
    FCapsizeTime = SimInfo.Time;
  } else if (SimInfo.Time - FCapsizeTime > kCapsizeRestart) {
    FCapsizeFlag = 0;
    RestartSimulation(SimInfo);
  }
}

void TBoat::UpdateWindSound(const TSimInfo& SimInfo) {
  TExtScene* scene = EnvironmentScene();
  if (!FWindSound || !scene || !FParts) return;
  TD3DMatrixDbl world;
  FParts->GetWorldMatrix(world);
  TCoord3DDbl ear;
  Multiply4Fast(ear, TCoord3DDbl{0, 0, 3}, world);
  const TCoord3D wind = scene->GetWindVector(ear, SimInfo.Time);
  const TCoord3DDbl p = Position();
  const double rate = SimInfo.Rate;
  const double dx = wind.x - (p.x - FStartPosition.x) * rate, dy = wind.y - (p.y - FStartPosition.y) * rate,
               dz = wind.z - (p.z - FStartPosition.z) * rate;
  const double s = std::min(std::sqrt(dx * dx + dy * dy + dz * dz), 25.0);
  FWindGustTimer -= SimInfo.DT;
  if (FWindGustTimer < 0) {
    FWindGustTimer = 0.25f;
    const uint32_t range = static_cast<uint32_t>(std::nearbyint(s / 25 * 300 + 300));
    FWindRandom = FWindRandom * 1103515245u + 12345u;
    FWindFrequencyTarget = 2500.0f + static_cast<float>((FWindRandom >> 8) % std::max(range, 1u));
  }
  FWindFrequency = 0.9f * FWindFrequency + 0.1f * FWindFrequencyTarget;
  FWindSound->SetFrequency(static_cast<int32_t>(std::nearbyint(s / 25 * 1000 + FWindFrequency)));
  FWindSound->SetVolume(
      static_cast<int32_t>(std::nearbyint(6250 * std::pow(std::sin(kPi / 2 * s / 25), 0.3))) - 7000);
  if (!FWindSound->Playing()) FWindSound->Play();
}

void TBoat::FeedInstruments(const TSimInfo& SimInfo) {
  TExtScene* scene = EnvironmentScene();
  IBoatInstrumentPanel& panel = *FInstrumentPanel;
  const float dt = SimInfo.DT;
  const TCoord3DDbl p = Position();
  TD3DMatrixDbl inverse;
  GetInverseLocalMatrix(inverse);
  // Depth.
  float depth = 25;
  TCoord3D current{0, 0, 0};
  if (scene) {
    const float water = scene->WaveEngine().GetHeight(p);
    if (ISceneryLink* scenery = scene->Scenery()) depth = std::max(0.0f, water - scenery->GetHeight(p.x, p.y));
    current = scene->WaveEngine().GetWaterVelocity(p);
  }
  panel.SetDepth(depth, dt);
  // Water speed.
  TCoord3DDbl waterSpeed;
  Multiply3(waterSpeed, TCoord3DDbl{FVelocity.x - current.x, FVelocity.y - current.y, FVelocity.z - current.z},
            inverse);
  const TCoord3D ws{static_cast<float>(waterSpeed.x), static_cast<float>(waterSpeed.y),
                    static_cast<float>(waterSpeed.z)};
  panel.SetLogSpeed(ws.x, dt);
  panel.SetVector(1, ws, dt);
  // Winds and air.
  const TCoord3D trueWind = FParts ? FParts->MastheadWind() : TCoord3D{0, 0, 0};
  panel.SetWind(trueWind, dt);
  panel.SetApparentWind(FParts ? FParts->ApparentWind() : TCoord3D{0, 0, 0}, dt);
  if (scene) {
    panel.SetAirPressure(scene->TotalAirPressure());
    panel.SetTemperature(scene->AirTemperature());
  }
  TCoord3DDbl track;
  Multiply3(track, TCoord3DDbl{trueWind.x - FVelocity.x, trueWind.y - FVelocity.y, 0}, inverse);
  const TCoord3D tr{static_cast<float>(track.x), static_cast<float>(track.y), static_cast<float>(track.z)};
  panel.SetVector(3, tr, dt);
  panel.SetVector(2, {tr.x + ws.x, tr.y + ws.y, tr.z + ws.z}, dt);
  // GPS.
  if (panel.GPSPositionMode()) {
    const TCoord3DDbl origin = FParts ? FParts->WorldPosition() : p;
    panel.SetGPSScenePosition(origin);
    if (scene) {
      kvlib::SGeoCoord3D geo{};
      SceneToGeoWGS84(geo, kvlib::SCoord3DDbl{origin.x, origin.y, origin.z}, scene->GeodeticRef());
      panel.SetGPSGeoPosition(geo);
    }
  } else {
    panel.SetGPSSpeed(static_cast<float>(std::hypot(FVelocity.x, FVelocity.y)));
    panel.SetGPSCourse(static_cast<float>(Rz()));
  }
  // Compass: the heading plus the scenery's magnetic variation.
  const ISceneryLink* scenery = scene ? scene->Scenery() : nullptr;
  panel.SetHeading(static_cast<float>(Rz() + (scenery ? scenery->MgnVariation() : 0.0f)), dt);
  panel.SetChartBoatPosition(p);
  panel.SetChartTime(trueWind, dt);
  panel.UpdateFromBoat();
}
