#include "boat/spinnakers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "boat/boat_frames.h"
#include "boat/interpolators.h"
#include "boat/part_bytes.h"
#include "boat/replay_channels.h"
#include "boat/spars.h"
#include "boat/spinnaker_poles.h"
#include "boat/stays_sheets.h"
#include "environment/hydro_engine.h"
#include "foundation/matrices.h"
#include "foundation/number_packing.h"
#include "foundation/scalars.h"
#include "platform/core/filer.h"
#include "platform/core/typinfo.h"

KV_IMPLEMENT_CLASS(TSpinnaker, TAeroFoil)

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

double SafeArcSin(double V) { return std::asin(std::clamp(V, -1.0, 1.0)); }

double Distance(const TCoord3D& A, const TCoord3D& B) {
  const double x = double(A.x) - B.x, y = double(A.y) - B.y, z = double(A.z) - B.z;
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

TSpinnaker::TSpinnaker(TComponent* AOwner)
    : TAeroFoil(AOwner), FReplayRaised(std::make_unique<TBoolInterpolator>()) {
  SetVisible(false);
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
  DefineRotation(raZ, rlNone, -std::numbers::pi_v<float>, std::numbers::pi_v<float>, 2);
  NetMask = kSpinnakerNetMask;
  SetOptions(Options() | foPhysicsBody);
}

TSpinnaker::~TSpinnaker() { DestroyTree(); }

void TSpinnaker::DefineProperties(TFiler& Filer) {
  TAeroFoil::DefineProperties(Filer);
  Filer.DefineProperty("DeckPos", MakeDelegate<&TSpinnaker::ReadDeckPos>(this),
                       MakeDelegate<&TSpinnaker::WriteDeckPos>(this), true);
}

void TSpinnaker::ReadDeckPos(TReader& Reader) {
  float v[3]{};
  const int n = ReadFloatList(Reader, v);
  if (n != 3 || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
    throw ED3DFrameError("TSpinnaker: The DeckPos list holds " + std::to_string(n) +
                         " values instead of three finite numbers (x, y, z).");
  DeckPos = {v[0], v[1], v[2]};
}

void TSpinnaker::WriteDeckPos(TWriter& Writer) { WriteFloatList(Writer, {DeckPos.x, DeckPos.y, DeckPos.z}); }

float TSpinnaker::FlowAngleLimit() const { return static_cast<float>(3 * kPi / 4); }

bool TSpinnaker::Backed(double Alpha1) const {
  const uint8_t side = PoleSide();
  return (side == 1 && Alpha1 > 0) || (side == 2 && Alpha1 < 0);
}

TSpinnakerPole* TSpinnaker::Pole() const { return DynamicCast<TSpinnakerPole>(Parent()); }

TBoatFrames* TSpinnaker::Container() const {
  for (TDXComponent* p = Parent(); p; p = p->Parent())
    if (auto* c = DynamicCast<TBoatFrames>(p)) return c;
  return nullptr;
}

TMast* TSpinnaker::Mast() const {
  TBoatFrames* c = Container();
  return c ? c->Mast() : nullptr;
}

uint8_t TSpinnaker::PoleSide() const {
  TSpinnakerPole* p = Pole();
  return p ? p->PoleSide : 0;
}

TCoord3D TSpinnaker::GetCornerPoint() const {
  return Corner >= 0 && Corner < VertexCount() ? FrontVertices[static_cast<size_t>(Corner)].Position : TCoord3D{};
}

TCoord3D TSpinnaker::GetClewPoint() const {
  return ClewVertex >= 0 && ClewVertex < VertexCount() ? FrontVertices[static_cast<size_t>(ClewVertex)].Position
                                                       : TCoord3D{};
}

// ---------------------------------------------------------------- fitting

void TSpinnaker::UpdateDerivedParams() {
  // 1.
  TAeroFoil::UpdateDerivedParams();
  if (FrontVertices.empty()) {
    HoistLength = 0;
    Trim = 0.5f;
    return;
  }
  // 2. The two corners, farthest from the mesh's mid height on either side.
  double h0 = 0;
  for (const TSailShapeVertex& v : ShapeVertices) h0 = std::max(h0, double(v.Base.z));
  const TCoord3D mid{0, 0, static_cast<float>(h0 / 2)};
  Corner = ClewVertex = -1;
  double bestCorner = -1, bestClew = -1;
  for (size_t i = 0; i < ShapeVertices.size(); ++i) {
    const TCoord3D& b = ShapeVertices[i].Base;
    const double d = Distance(b, mid);
    if (b.x > 0 && d > bestCorner) bestCorner = d, Corner = static_cast<int32_t>(i);
    if (b.x < 0 && d > bestClew) bestClew = d, ClewVertex = static_cast<int32_t>(i);
  }
  if (Corner < 0 || ClewVertex < 0)
    throw ED3DFrameError("TSpinnaker.UpdateDerivedParams: The sail mesh needs vertices on both sides of x = 0.");
  // 3. The rig's measures: the pole's length and the head above its heel.
  TMast* mast = Mast();
  TSpinnakerPole* pole = Pole();
  if (!mast || !pole) return;
  const double P = pole->TopZ(), H = double(mast->SpinnakerTopPosZ) - mast->SpinnakerPolePosZ;
  SpinLength = static_cast<float>(std::sqrt(H * H + P * P));
  const double cornerLength = Distance(ShapeVertices[static_cast<size_t>(Corner)].Base, TCoord3D{0, 0, 0});
  if (!(SpinLength > 0) || !(cornerLength > 0) || !(P > 0)) return;
  // 4.
  const double scale = SpinLength / cornerLength;
  for (TSailShapeVertex& v : ShapeVertices)
    v.Base = {static_cast<float>(v.Base.x * scale), static_cast<float>(v.Base.y * scale),
              static_cast<float>(v.Base.z * scale)};
  // 5.
  const TCoord3D& corner = ShapeVertices[static_cast<size_t>(Corner)].Base;
  HalfSpread = static_cast<float>(SafeArcSin(corner.x / SpinLength));
  Tilt = static_cast<float>(-SafeArcSin(P / SpinLength));
  SetRy(Tilt);
  SwingAngle = static_cast<float>(2 * SafeArcSin(corner.x / P));
  // 6.
  SideBase = ShapeVertices;
  TAreaSums sums;
  TCoord3D second{};
  CalcMeshMassProperties(&ShapeVertices[0].Base, VertexCount(), sizeof(TSailShapeVertex), FrontIndices.data(),
                         IndexCount(), sums, second);
  FullArea = sums.Area > 1e-6 ? static_cast<float>(sums.Area) : 0;
  SetSpinArea();
  // 7.
  const double c = std::cos(HalfSpread), s = std::sin(HalfSpread);
  const TCoord3DDbl& k = sums.Centroid;
  Centroid = {k.x * c + k.z * s, -k.y, -k.x * s + k.z * c};
  SetCG(Centroid);
  // 8.
  double maxY = 0;
  for (const TSailShapeVertex& v : ShapeVertices) maxY = std::max(maxY, double(v.Base.y));
  MeshBox.Min.z = -SpinLength;
  MeshBox.Max.y = maxY;
  ShapeBox = MeshBox;
  // 9.
  SpinChord = 4.0f / 3 * FullArea / SpinLength;
  PlaceSamplePoints();
  // 10.
  HoistLength = (mast->SpinnakerPolePosZ - DeckPos.z) * 0.75f + SpinLength;
  // 11.
  SpinState |= ssTrimScales | ssApplyShape | ssSideBase;
  // The shape at once (no step: the luffing does not advance).
  if (Parent()) RunShapeSteps(TSimInfo{});
  RzRate = PrevRzRate = 0;
  Trim = 0.5f;
}

void TSpinnaker::SetSpinArea() {
  SpinArea = Hoist * FullArea;
  // The set sail makes force through the aerofoil's area and chord.
  Area = SpinArea;
  MeanChord = Hoist > 0 ? SpinChord : 0;
  InvArea = Area > 1e-12f ? 1 / Area : 0;
}

void TSpinnaker::PlaceSamplePoints() {
  const double y = PoleSide() == 2 ? -Centroid.y : Centroid.y;
  const double z = 1.2 * Centroid.z;
  FFoilPoints = {TCoord3DDbl{-0.25 * SpinChord, y, z}, TCoord3DDbl{-0.375 * SpinChord, y, z},
                 TCoord3DDbl{-0.5 * SpinChord, y, z}};
  SetFlowVelocities({});
  UpdateFoilPointsWorld();
  FPrevFoilPointsWorld = FFoilPointsWorld;
}

// ---------------------------------------------------------------- shape steps

void TSpinnaker::TurnSideBase() {
  if (SideBase.size() != ShapeVertices.size()) SideBase = ShapeVertices;
  const double c = std::cos(HalfSpread), s = std::sin(HalfSpread);
  const bool one = PoleSide() == 1;
  for (size_t i = 0; i < ShapeVertices.size(); ++i) {
    TCoord3D p = ShapeVertices[i].Base, n = ShapeVertices[i].BaseNormal;
    TSailShapeVertex& out = SideBase[i];
    if (one) {
      out.Base = {static_cast<float>(p.x * c + p.z * s), -p.y, static_cast<float>(-p.x * s + p.z * c)};
      out.BaseNormal = {static_cast<float>(-(n.x * c + n.z * s)), n.y, static_cast<float>(-(-n.x * s + n.z * c))};
    } else {
      p.x = -p.x;
      n.y = -n.y, n.z = -n.z;
      out.Base = {static_cast<float>(p.x * c + p.z * s), p.y, static_cast<float>(-p.x * s + p.z * c)};
      out.BaseNormal = {static_cast<float>(n.x * c + n.z * s), n.y, static_cast<float>(-n.x * s + n.z * c)};
    }
  }
  double lo = 1e20, hi = -1e20;
  for (const TSailShapeVertex& v : SideBase) lo = std::min(lo, double(v.Base.x)), hi = std::max(hi, double(v.Base.x));
  MeshBox.Min.x = ShapeBox.Min.x = lo;
  MeshBox.Max.x = ShapeBox.Max.x = hi;
  InvalidateBounds();
  SetCG({Centroid.x, one ? Centroid.y : -Centroid.y, Centroid.z});
  SpinState |= ssApplyShape;
  HoistGeometry();
  PlaceSamplePoints();
}

void TSpinnaker::HoistGeometry() {
  if (FrontVertices.size() != SideBase.size()) return;
  const float d = (1 - Hoist) * HoistLength;
  const float k = std::max(1 - 5 * (1 - Hoist), 0.5f);
  for (size_t i = 0; i < SideBase.size(); ++i) {
    const TSailShapeVertex& b = SideBase[i];
    FrontVertices[i].Position = {b.Base.x * k * XScale, b.Base.y * k * YScale, b.Base.z - d};
    FrontVertices[i].Normal = b.BaseNormal;
  }
  SpinState |= ssBackSide;
  if (TSpinnakerPole* p = Pole()) p->FollowCorner();
  // The cloth below the set sail's length lies bagged towards the deck.
  const float bag = HoistLength - SpinLength;
  Foot = Depth = TopZ = MaxX = 0;
  float minX = 0;
  for (TD3DMeshVertex& v : FrontVertices) {
    TCoord3D& p = v.Position;
    if (p.z < -SpinLength) {
      const float f = bag > 0 ? std::max(1 - (-p.z - SpinLength) / bag, 0.0f) : 0.0f;
      p = {DeckLocal.x + (p.x - DeckLocal.x) * f, DeckLocal.y + (p.y - DeckLocal.y) * f,
           DeckLocal.z + (p.z - DeckLocal.z) * f};
    }
    minX = std::min(minX, p.x);
    Depth = std::max(Depth, std::fabs(p.y));
    TopZ = std::max(TopZ, p.z);
    MaxX = std::max(MaxX, p.x);
  }
  Foot = std::fabs(minX);
  SetEntryAngle();
}

void TSpinnaker::ApplyShape() {
  if (FrontVertices.size() != SideBase.size()) return;
  MaxX = 0;
  for (size_t i = 0; i < SideBase.size(); ++i) {
    const TSailShapeVertex& b = SideBase[i];
    FrontVertices[i].Position = {b.Base.x * XScale, b.Base.y * YScale, b.Base.z};
    FrontVertices[i].Normal = b.BaseNormal;
    MaxX = std::max(MaxX, FrontVertices[i].Position.x);
  }
  SpinState |= ssBackSide;
  if (TSpinnakerPole* p = Pole()) p->FollowCorner();
  SetEntryAngle();
}

void TSpinnaker::SetEntryAngle() {
  // The balloon is the deepest sail aboard, and its entry angle is what
  // lets it fill, draw and luff as cloth does; a flat plate at the few
  // degrees it streams at gives no lift and never shows a luff to trim by.
  float depth = 0;
  for (const TD3DMeshVertex& v : FrontVertices) depth = std::max(depth, std::fabs(v.Position.y));
  const float chord = SpinChord * XScale;
  Cloth = Hoist > 0 && chord > 0 ? TClothShape{depth / chord, ClothEntryAngle(depth, chord)} : TClothShape{};
}

void TSpinnaker::AnimateLuffing(const TSimInfo& SimInfo) {
  const float x0 = MaxX - Luff * MaxX;
  const float s = PoleSide() == 1 ? 1.0f : -1.0f;
  if (Luff > 0.85f && SpinChord > 0) {
    // The luffing wave.
    const double lambda = 0.5 + 0.5 * ApparentWindSpeed;
    const double omega = 2 * kPi * lambda * 1.75 / ((0.1 + Luff) * SpinChord);
    FlapPhase += static_cast<float>(omega * SimInfo.DT);
    if (FlapPhase > 2 * kPi) FlapPhase -= static_cast<float>(2 * kPi);
    if (FlapPhase < 0) FlapPhase += static_cast<float>(2 * kPi);
    const float a = (0.95f - Luff) / 0.1f, b = 1 - a;
    for (TD3DMeshVertex& v : FrontVertices) {
      float offset = 0;
      if (v.Position.x > 0.05f) {
        v.Position.x = 2 * x0 - v.Position.x;
        offset = 0.1f * s;
      }
      const double x = v.Position.x;
      const double phase = omega * x / lambda + FlapPhase, across = kPi * x / (2 * SpinChord);
      const double W = std::sin(phase) * std::sin(across);
      const double slope = (std::cos(phase) * omega / lambda * std::sin(across) +
                            std::sin(phase) * std::cos(across) * kPi / (2 * SpinChord)) * s;
      if (Luff > 0.95f) {
        v.Position.y = static_cast<float>(W + offset);
        v.Normal.x = static_cast<float>(-slope);
      } else {
        v.Position.y = static_cast<float>(b * W + a * v.Position.y + offset);
        v.Normal.x = static_cast<float>(-slope * b + a * v.Normal.x);
      }
      NormalizeSafe(v.Normal, v.Normal);
    }
  } else {
    // The luff folds back.
    for (TD3DMeshVertex& v : FrontVertices)
      if (v.Position.x > x0 && v.Position.z > -SpinLength) {
        v.Position.x = 2 * x0 - v.Position.x;
        v.Normal.x = -v.Normal.x, v.Normal.y = -v.Normal.y;
      }
  }
  SpinState |= ssBackSide;
}

void TSpinnaker::RunShapeSteps(const TSimInfo& SimInfo) {
  const uint8_t side = PoleSide();
  // 1. The deck point in the sail's axes.
  if (SpinState & ssDeckPoint) {
    TBoatFrames* c = Container();
    if (c) {
      TD3DMatrixDbl world, inverse;
      c->GetWorldMatrix(world);
      GetInverseWorldMatrix(inverse);
      TCoord3DDbl w, l;
      Multiply4Fast(w, TCoord3DDbl{DeckPos.x, DeckPos.y, DeckPos.z}, world);
      Multiply4Fast(l, w, inverse);
      DeckLocal = {static_cast<float>(l.x), static_cast<float>(l.y), static_cast<float>(l.z)};
    }
  }
  // 2. The side base.
  if (SpinState & ssSideBase) TurnSideBase();
  // 3. The trim scales.
  if (SpinState & ssTrimScales) {
    XScale = 1.15f - 0.25f * Trim;
    YScale = 0.4f + 1.6f * Trim;
    if (side == 2) {
      ShapeBox.Min.y = MeshBox.Min.y * YScale;
      ShapeBox.Max.y = MeshBox.Max.y * YScale;
    } else if (side == 1) {
      ShapeBox.Min.y = -MeshBox.Max.y * YScale;
      ShapeBox.Max.y = -MeshBox.Min.y * YScale;
    }
    InvalidateBounds();
  }
  // 4. and 5. Hoisting, or the set shape with its luffing.
  if (SpinState & (ssRaising | ssLowering)) {
    HoistGeometry();
  } else if (SpinState & (ssApplyShape | ssLuffing)) {
    ApplyShape();
    if (SpinState & ssLuffing) AnimateLuffing(SimInfo);
  }
  // 6. The weight moves from the bag to the set sail.
  if (SpinState & ssCentreOfGravity) {
    const double cy = side == 2 ? -Centroid.y : Centroid.y;
    SetCG({DeckLocal.x + (Centroid.x - DeckLocal.x) * Hoist, DeckLocal.y + (cy - DeckLocal.y) * Hoist,
           DeckLocal.z + (Centroid.z - DeckLocal.z) * Hoist});
  }
  // 7.
  if (SpinState & ssBackSide) UpdateBackSide();
  // 8.
  if ((SpinState & ssRaising) && Hoist < 1)
    SpinState = ssRaising;
  else if ((SpinState & ssLowering) && Hoist > 0)
    SpinState = ssLowering;
  else
    SpinState = 0;
}

// ---------------------------------------------------------------- simulation

void TSpinnaker::SetSpinRaised(bool Value) {
  if (Value == SpinRaised) return;
  SpinRaised = Value;
  if (Value)
    SpinState = static_cast<uint16_t>((SpinState | ssRaising) & ~ssLowering);
  else
    SpinState = static_cast<uint16_t>((SpinState | ssLowering) & ~ssRaising);
}

void TSpinnaker::SetTrim(float Value) {
  if (!std::isfinite(Value) || Value == Trim) return;
  Trim = 0.2f * Value + 0.8f * Trim;
  SpinState |= ssTrimScales | ssApplyShape;
}

void TSpinnaker::StartSwing(float Target) {
  Gybing = true;
  SwingTarget = Target;
  RzRate = PrevRzRate = 0;
}

void TSpinnaker::ResetSwing() {
  PrevPrevRz = PrevRz = Rz();
  RzRate = PrevRzRate = 0;
}

void TSpinnaker::PoleSideChanged() { SpinState |= ssSideBase | ssTrimScales | ssApplyShape; }

void TSpinnaker::RaisedChanged() {
  if (Raised()) return;
  SpinRaised = false;
  Hoist = 0;
}

void TSpinnaker::StartSimulation(const TSimInfo& SimInfo) {
  TAeroFoil::StartSimulation(SimInfo);
  TMast* mast = Mast();
  TSpinnakerPole* pole = Pole();
  if (mast && pole) SetPositionZ(mast->SpinnakerTopPosZ - pole->Position().z);
  SpinState = ssTrimScales | ssApplyShape | ssBackSide | ssDeckPoint | ssSideBase | ssCentreOfGravity;
  const bool remote = SimMode() == smRemote;
  if (SpinRaised) {
    Hoist = 1;
    SpinState |= ssRaising;
    if (remote) SetOptions(Options() | foPhysicsBody);
  } else {
    Hoist = 0;
    SpinState |= ssLowering;
    if (remote) SetOptions(Options() & ~foPhysicsBody);
  }
  SetRaised(Hoist > 0);
  SetVisible(Hoist > 0);
  SetSpinArea();
  PrevPrevRz = PrevRz = Rz();
  RzRate = PrevRzRate = 0;
  RunShapeSteps(SimInfo);
}

void TSpinnaker::PreSimulate() {
  TAeroFoil::PreSimulate();
  PrevPrevRz = PrevRz;
  PrevRz = Rz();
  PrevRzRate = RzRate;
}

void TSpinnaker::SwingToPoleSide(float DT) {
  const uint8_t side = PoleSide();
  const double t = side == 1 ? SwingTarget : side == 2 ? -SwingTarget : 0.0;
  const double e = std::remainder(t - Rz(), 2 * kPi);
  RzRate = 0.9 * RzRate + 0.1 * e;
  RzRate += RzRate > 0 ? 0.02 : -0.02;
  if (RzRate * e < 0) {
    // The target is passed: the swing ends there.
    RzRate = PrevRzRate = 0;
    SetRz(t);
    PrevPrevRz = PrevRz = Rz();
    Gybing = false;
    return;
  }
  SetRz(Rz() + RzRate * DT);
}

void TSpinnaker::Simulate(const TSimInfo& SimInfo) {
  TAeroFoil::Simulate(SimInfo);
  const float step = std::isfinite(SimInfo.DT) ? SimInfo.DT : 0.0f;
  TSpinnakerPole* pole = Pole();
  if (SimMode() == smReplay) {
    // 1. The replayed hoist.
    if (Hoist != ReplayHoist) {
      if (pole && ReplayHoist > 0 && Hoist == 0) pole->Deploy();
      if (pole && ReplayHoist == 0 && Hoist > 0) pole->Stow();
      Hoist = std::clamp(ReplayHoist, 0.0f, 1.0f);
      SpinState |= ssRaising | ssDeckPoint;
      SetVisible(Hoist > 0);
      SetSpinArea();
    }
  } else if (SpinState & (ssRaising | ssLowering)) {
    // 2. Up or down in one second.
    if (SpinState & ssRaising) {
      if (Hoist == 0 && pole) pole->Deploy();
      // Steps that should add up to 1 may miss it by a rounding.
      Hoist = Hoist + step > 1 - 1e-5f ? 1.0f : Hoist + step;
      if (Hoist >= 1 && SimMode() == smRemote) SetOptions(Options() | foPhysicsBody);
      SetRaised(true);
    } else {
      Hoist = Hoist - step < 1e-5f ? 0.0f : Hoist - step;
      if (Hoist <= 0) {
        if (pole) pole->Stow();
        SetRaised(false);
      }
    }
    SetSpinArea();
    SpinState |= ssApplyShape | ssDeckPoint | ssCentreOfGravity;
    SetVisible(Hoist > 0);
  }
  // 3.
  if (SimMode() == smRemote) {
    if (SimInfo.Time < RemoteTime) SetRz(Rz() + RzRate * step);
    ApparentWindSpeed = 0.9f * ApparentWindSpeed + 0.1f * RemoteWindSpeed;
  } else if (SimMode() == smPhysics && Gybing) {
    SwingToPoleSide(step);
  }
  // 4.
  Luff = FilterStep(LuffTarget, Luff, 0.3f, std::fabs(step));
  Leech = FilterStep(LeechTarget, Leech, 0.3f, std::fabs(step));
  if (Luff > 0.001f) SpinState |= ssLuffing;
  // 5.
  UpdateFlapSound(Hoist > 0 && Luff > 0.85f, Luff > 0.95f ? 1.0f : 1 - (0.95f - Luff) / 0.1f, false);
  // 6.
  RunShapeSteps(SimInfo);
}

void TSpinnaker::GetLocalBox(TBox3DDbl& Box) {
  Box = ShapeBox;
  Box.Min.y *= 1.5;
}

void TSpinnaker::CalcForces(const TSimInfo& SimInfo) {
  if (Hoist == 0) {
    // Bagged on deck it lies with the hull, whose figures carry it: no
    // wind and no weight of its own, only the sample points kept moving
    // with her so that the first hoisting step sees no jump of apparent
    // wind.
    FLastForce = {};
    UpdateFoilPointsWorld();
    return;
  }
  TAeroFoil::CalcForces(SimInfo);
  AddedInertia = 0;
  TBoatFrames* c = Container();
  TSpinnakerPole* pole = Pole();
  if (!c || !pole) return;
  for (TSheet* s : {static_cast<TSheet*>(c->SpinSheetP()), static_cast<TSheet*>(c->SpinSheetS())})
    if (s && s->Tension() > 0) AddedInertia = pole->InertiaAddZ;
}

void TSpinnaker::AttachScene() {
  TAeroFoil::AttachScene();
  if (SimMode() != smReplay) return;
  FReplayRaised->Clear();
  const TReplayChannels* list = GetReplayChannels();
  if (const TReplayChannel* c = list ? list->Find(rcSpinnakerRaised) : nullptr)
    FillReplayTrack(*list, *c, ReplayStartSimTime(*c, Scene()), *FReplayRaised);
}

void TSpinnaker::SimulateReplay(const TSimInfo& SimInfo) {
  TAeroFoil::SimulateReplay(SimInfo);
  const TBoolInterpolator& track = *FReplayRaised;
  if (track.GetPointCount() == 0) return;
  const double t = SimInfo.Time - GetReplayStartTime();
  const bool v = track.GetValue(t);
  if (v == track.GetValue(t - 1)) {
    ReplayHoist = v ? 1.0f : 0.0f;
    return;
  }
  // The change lies within the last second: f counts from the first
  // sample of the present run, so that samples closer than a second
  // apart do not restart the rise.
  auto value = [&](int32_t i) { return static_cast<const TBoolInterpolatorPoint*>(track.GetPoint(i))->Value; };
  int32_t i = track.IndexOfTime(t);
  if (i < 0) i = track.LastIndexBefore(t);
  i = std::clamp(i, 0, track.GetPointCount() - 1);
  while (i > 0 && value(i - 1) == value(i) && track.GetPoint(i - 1)->Time > t - 1) --i;
  const double f = std::clamp(t - track.GetPoint(i)->Time, 0.0, 1.0);
  ReplayHoist = static_cast<float>(v ? f : 1 - f);
}

void TSpinnaker::BeginPhysicsStep(const TSimInfo& SimInfo) {
  TAeroFoil::BeginPhysicsStep(SimInfo);
  SetRz(PrevRz + RzRate * SimInfo.DT);
}

void TSpinnaker::Integrate(const TSimInfo& SimInfo) {
  TAeroFoil::Integrate(SimInfo);
  const double dt = SimInfo.DT;
  if (!(dt > 0) || Gybing || Hoist == 0) return;
  TSpinnakerPole* pole = Pole();
  const double M = Moment().z;
  const double I = std::max(GetTotalInertia().z + AddedInertia, kMinSwingInertia);
  if (pole && pole->SheetDriven) {
    SwingSheetDriven(*this, PrevRz, PrevPrevRz, RzRate, PrevRzRate, pole->InertiaAddZ, M, I, dt);
  } else {
    MaxSwing = std::max(std::fabs(RzMin()), std::fabs(RzMax()));
    SwingFree(*this, PrevRz, RzRate, PrevRzRate, MaxSwing, M, I, dt, SimInfo.Rate);
  }
}

// ---------------------------------------------------------------- silhouette

bool TSpinnaker::GetOutline(std::array<TCoord3DDbl, 3>& Local) const {
  if (Hoist == 0 || Corner < 0 || ClewVertex < 0 || FrontVertices.empty()) return false;
  const TCoord3D corner = GetCornerPoint(), clew = GetClewPoint();
  Local = {TCoord3DDbl{0, Centroid.y, 0}, TCoord3DDbl{corner.x, Centroid.y, corner.z},
           TCoord3DDbl{clew.x, Centroid.y, clew.z}};
  return true;
}

// ---------------------------------------------------------------- state bytes

void TSpinnaker::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)TimeStamp;
  if (!SpinRaised || !Cursor.Fits(8)) return;
  Flags |= kSpinnakerNetMask;
  uint8_t* p = Cursor.Pos;
  PutNet16(p, PackAngle(static_cast<float>(Rz())));
  p[2] = LuffLeechByte(LuffTarget, LeechTarget);
  PutNet16(p + 3, Pack16Float(ApparentWindSpeed));
  p[5] = static_cast<uint8_t>(std::lround(std::clamp(Trim, 0.0f, 1.0f) * 255));
  PutNet16(p + 6, PackAngle(SwingTarget));
  Cursor.Pos += 8;
}

void TSpinnaker::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  RemoteTime = Info.EndTime;
  if ((Info.Flags & kSpinnakerNetMask) && Cursor.Fits(8)) {
    const uint8_t* p = Cursor.Pos;
    Cursor.Pos += 8;
    RzRate = AngleRate(static_cast<float>(Rz()), UnpackAngle(GetNet16(p)));
    ReadLuffLeechByte(p[2], LuffTarget, LeechTarget);
    RemoteWindSpeed = Unpack16Float(GetNet16(p + 3));
    SetSpinRaised(true);
    SetTrim(p[5] / 255.0f);
    SwingTarget = UnpackAngle(GetNet16(p + 6));
  } else {
    RzRate = AngleRate(static_cast<float>(Rz()), 0);
    LuffTarget = 0;
    LeechTarget = 1;
    RemoteWindSpeed = 0;
    SetSpinRaised(false);
    SetTrim(0);
    SwingTarget = 0;
  }
}
