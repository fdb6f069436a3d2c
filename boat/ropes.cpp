#include "boat/ropes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "boat/boat_files.h"
#include "boat/boat_services.h"
#include "boat/boats.h"
#include "boat/part_bytes.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/direct3d.h"
#include "foundation/boxes.h"
#include "foundation/colors.h"
#include "foundation/matrices.h"
#include "platform/core/filer.h"
#include "platform/core/text.h"

KV_IMPLEMENT_ENUM_INFO(TRopeOption, "roForceFeedback", "roStaticGeometry")
KV_IMPLEMENT_ENUM_INFO(TRopeSoundDir, "rsdBoth", "rsdNegative", "rsdPositive")

static const TPropList* RopePointProps() {
  static const TPropList list{
      Prop::Component("Frame", &TRopePoint::Frame, &TRopePoint::SetFrame),
      Prop::Float("Len", &TRopePoint::Len, &TRopePoint::Len).Measures(quPosition),
      Prop::Bool("Fixed", &TRopePoint::Fixed, &TRopePoint::Fixed, false),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRopePoint, TCollectionItem, &RopePointProps)
KV_IMPLEMENT_CLASS(TRopePoints, TCollection)

static const TPropList* RopeSoundProps() {
  static const TPropList list{
      Prop::String("FileName", &TRopeSound::FileName, &TRopeSound::FileName),
      Prop::Bool("Looped", &TRopeSound::Looped, &TRopeSound::Looped, false),
      Prop::Float("TickDist", &TRopeSound::TickDist, &TRopeSound::TickDist).Measures(quPosition),
      Prop::Enum("Direction", &TRopeSound::Direction, &TRopeSound::Direction, rsdBoth),
      Prop::Integer("PointIndex", &TRopeSound::PointIndex, &TRopeSound::PointIndex, 0).Measures(quNumber),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRopeSound, TCollectionItem, &RopeSoundProps)
KV_IMPLEMENT_CLASS(TRopeSounds, TCollection)

static const TPropList* RopeProps() {
  static const TPropList list{
      Prop::Set("Options", &TRope::RopeOptions, &TRope::SetRopeOptions, TRopeOptions{}),
      Prop::Collection("Points", &TRope::Points),
      Prop::Collection("Sounds", &TRope::Sounds),
      Prop::Integer("NrOfFaces", &TRope::NrOfFaces, &TRope::SetNrOfFaces, TRope::kDefaultFaces).Measures(quCount),
      Prop::Integer("NrOfSegments", &TRope::NrOfSegments, &TRope::SetNrOfSegments, TRope::kDefaultSegments)
          .Measures(quCount),
      Prop::Float("RopeLength", &TRope::RopeLength, &TRope::SetRopeLength).Measures(quLength),
      Prop::Float("Radius", &TRope::Radius, &TRope::SetRadius, 0.01L).Measures(quRadius),
      Prop::Float("EFactor", &TRope::EFactor, &TRope::SetEFactor, 1.0L).Measures(quFactor),
      Prop::Float("TextureRepeat", &TRope::TextureRepeat, &TRope::TextureRepeat, 1.0L).Measures(quFactor),
      Prop::String("TextureFile", &TRope::TextureFile, &TRope::TextureFile),
      Prop::String("MaterialName", &TRope::MaterialName, &TRope::SetMaterialName),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRope, TBoatFrame, &RopeProps)

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kRopeFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Below this the run has no length to stretch.
constexpr double kMinRunLength = 1e-6;
// A part's tube is drawn from buffers of 16-bit indices, at most this many
// vertices and indices.
constexpr int64_t kMaxTubeEntries = 65535;

D3DCOLORVALUE ColorValue(uint32_t Color) {
  TD3DColorValue c;
  D3DColorToColorValue(Color, c);
  return {c.r, c.g, c.b, c.a};
}

TCoord3DDbl Sub(const TCoord3DDbl& A, const TCoord3DDbl& B) { return {A.x - B.x, A.y - B.y, A.z - B.z}; }
double Len3(const TCoord3DDbl& V) { return std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z); }
TCoord3DDbl Cross(const TCoord3DDbl& A, const TCoord3DDbl& B) {
  return {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}
TCoord3DDbl Unit(const TCoord3DDbl& V) {
  const double l = Len3(V);
  return l > 0 ? TCoord3DDbl{V.x / l, V.y / l, V.z / l} : TCoord3DDbl{0, 0, 1};
}
// A unit vector perpendicular to the unit vector D.
TCoord3DDbl Perpendicular(const TCoord3DDbl& D) {
  const TCoord3DDbl other = std::fabs(D.z) < 0.9 ? TCoord3DDbl{0, 0, 1} : TCoord3DDbl{1, 0, 0};
  return Unit(Cross(D, other));
}

}  // namespace

const std::vector<TRopeMaterial>& RopeMaterials() {
  static const std::vector<TRopeMaterial> table{
      {"Manilla", 859, 1450, 3.9e8f, 1.01e8f, 0.16f, 0xFFFFFFFF, 0x404040, 40},
      {"Polyamide (Nylon)", 828, 1140, 8.28e8f, 2.58e8f, 0.55f, 0xFFFFFFFF, 0x404040, 40},
      {"Polyethylene", 605, 960, 6.05e8f, 1.34e8f, 0.45f, 0xFFFFFFFF, 0x404040, 40},
      {"Polypropylene", 573, 910, 5.73e8f, 1.67e8f, 0.30f, 0xFFFFFFFF, 0x404040, 40},
      {"Polyester", 1019, 1380, 1.2e8f, 1.97e8f, 0.35f, 0xFFFFFFFF, 0x404040, 40},
      {"Aramide (Kevlar)", 634, 1400, 1.3153e10f, 5.26e8f, 0.04f, 0xFFFFFFFF, 0x404040, 40},
      {"RVS 7*19", 6000, 7800, 8.3e10f, 7.08e8f, 0.0085f, 0xFFC0C0C0, 0x808080, 80},
  };
  return table;
}

// ---------------------------------------------------------------- points

TRope* TRopePoint::Rope() const {
  auto* points = DynamicCast<TRopePoints>(Collection());
  return points ? points->Rope : nullptr;
}

void TRopePoint::SetFrame(TD3DFrame* Value) {
  if (Value == FFrame) return;
  TRope* rope = Rope();
  if (FFrame && rope) FFrame->RemoveFreeNotification(rope);
  FFrame = Value;
  if (FFrame && rope) FFrame->FreeNotification(rope);
}

void TRopePoint::DefineProperties(TFiler& Filer) {
  TCollectionItem::DefineProperties(Filer);
  Filer.DefineProperty("Pos", MakeDelegate<&TRopePoint::ReadPos>(this), MakeDelegate<&TRopePoint::WritePos>(this),
                       true);
}

void TRopePoint::ReadPos(TReader& Reader) {
  float v[3]{};
  const int n = ReadFloatList(Reader, v);
  if (n != 3)
    throw ED3DFrameError("TRopePoint: The Pos list holds " + std::to_string(n) + " values instead of three (x, y, z).");
  Pos = {v[0], v[1], v[2]};
}

void TRopePoint::WritePos(TWriter& Writer) { WriteFloatList(Writer, {Pos.x, Pos.y, Pos.z}); }

// ---------------------------------------------------------------- sounds

void TRopeSound::Update(TRope& Rope) {
  if (PointIndex < 0 || PointIndex >= Rope.PointCount()) return;
  const TRopePoint& p = Rope.Point(PointIndex);
  const float change = p.Len - p.PrevLen;
  const bool allowed = Direction == rsdBoth || (Direction == rsdNegative && change < 0) ||
                       (Direction == rsdPositive && change > 0);
  const bool wasPlaying = Playing;
  bool tick = false;
  if (!p.Fixed && change != 0 && allowed) {
    if (Looped) {
      Playing = true;
    } else {
      TickLeft -= std::fabs(change);
      if (TickLeft <= 0) {
        // One tick per TickDist of rope; a long pull ticks once a frame.
        TickLeft += TickDist;
        if (TickLeft < 0) TickLeft = 0;
        ++Ticks;
        tick = true;
      }
    }
  } else if (Looped) {
    Playing = false;
  }
  if (Samples.empty()) return;
  const bool heard = (Looped && Playing) || tick;
  if (heard) Samples[FNextSample % Samples.size()]->SetPosition(Rope.PointWorldPosition(PointIndex));
  if (Looped) {
    if (Playing && !wasPlaying) Samples[0]->Play();
    if (!Playing && wasPlaying) Samples[0]->Stop();
  } else if (tick) {
    IBoatSound& s = *Samples[FNextSample++ % Samples.size()];
    if (s.Playing()) s.Stop();
    s.Play();
  }
}

void TRopeSound::SetDirectSound(TDirectSound* Device, const std::string& File) {
  Samples.clear();
  FNextSample = 0;
  Playing = false;
  if (!Device || FileName.empty()) return;
  for (int n = Looped ? 1 : 3; n > 0; --n) {
    std::unique_ptr<IBoatSound> s = CreateBoatSound(Device, File, Looped, 2);
    if (!s) break;
    s->SetVolume(-500);
    Samples.push_back(std::move(s));
  }
}

// ---------------------------------------------------------------- rope

TRope::TRope(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetRenderFlags(rfOpaque | rfTransparent | rfManaged);
  FPoints = std::make_unique<TRopePoints>(this);
  FPoints->Rope = this;
  FSounds = std::make_unique<TRopeSounds>(this);
  SetMaterialName("Manilla");
  UpdateDerivedParams();
}

TRope::~TRope() {
  DestroyTree();
  for (int i = 0; i < FPoints->Count(); ++i) FPoints->GetPoint(i)->SetFrame(nullptr);
}

void TRope::DefineProperties(TFiler& Filer) { TBoatFrame::DefineProperties(Filer); }

void TRope::SetRopeOptions(TRopeOptions Value) {
  if (Value.Contains(roForceFeedback)) Value.Exclude(roStaticGeometry);
  FOptions = Value;
  if (ForceFeedback()) WorkingLength = FRopeLength;
}

void TRope::SetNrOfFaces(int32_t Value) { SetTube(Value, FNrOfSegments); }

void TRope::SetNrOfSegments(int32_t Value) { SetTube(FNrOfFaces, Value); }

void TRope::SetTube(int32_t Faces, int32_t Segments) {
  Faces = std::max(Faces, 3);
  Segments = std::max(Segments, 1);
  if (Faces == FNrOfFaces && Segments == FNrOfSegments) return;
  // While a file is read the other count may still follow.
  if (!ComponentState().Contains(csLoading)) CheckTube(Faces, Segments);
  FNrOfFaces = Faces;
  FNrOfSegments = Segments;
  UpdateDerivedParams();
}

namespace {
int64_t TubeVertices(int32_t Faces, int32_t Segments) { return (int64_t{Faces} + 1) * (int64_t{Segments} + 1); }
int64_t TubeIndices(int32_t Faces, int32_t Segments) { return int64_t{Faces} * Segments * 6; }
}  // namespace

bool TRope::TubeFits(int32_t Faces, int32_t Segments) noexcept {
  Faces = std::max(Faces, 3);
  Segments = std::max(Segments, 1);
  return TubeVertices(Faces, Segments) <= kMaxTubeEntries && TubeIndices(Faces, Segments) <= kMaxTubeEntries;
}

void TRope::CheckTube(int32_t Faces, int32_t Segments) const {
  if (TubeFits(Faces, Segments)) return;
  const int64_t vertices = TubeVertices(Faces, Segments), indices = TubeIndices(Faces, Segments);
  throw ED3DFrameError("TRope.SetTube: The tube of the rope " + Name() + ", " + std::to_string(Faces) +
                       " faces round and " + std::to_string(Segments) + " segments along, needs " +
                       std::to_string(vertices) + " vertices and " + std::to_string(indices) +
                       " indices; a part's buffers hold 65535 of each.");
}

void TRope::SetRopeLength(float Value) {
  FRopeLength = Value;
  if (ForceFeedback()) WorkingLength = Value;
}

void TRope::SetRadius(float Value) {
  if (!(Value > 0) || Value == FRadius) return;
  FRadius = Value;
  UpdateDerivedParams();
  InvalidateBounds();
}

void TRope::SetEFactor(float Value) {
  FEFactor = Value;
  UpdateDerivedParams();
}

const std::string& TRope::MaterialName() const noexcept {
  static std::string name;
  name = RopeMaterials()[FMaterial].Name;
  return name;
}

void TRope::SetMaterialName(const std::string& Value) {
  FMaterial = 0;
  const auto& table = RopeMaterials();
  for (size_t i = 0; i < table.size(); ++i)
    if (SameText(Value, table[i].Name)) FMaterial = i;
  const TRopeMaterial& m = table[FMaterial];
  FD3DMaterial = {};
  FD3DMaterial.Diffuse = FD3DMaterial.Ambient = ColorValue(m.Color);
  FD3DMaterial.Specular = ColorValue(m.Specular);
  FD3DMaterial.Power = m.Power;
  UpdateDerivedParams();
  if (FOpaqueBlock) RecordStateBlocks();
}

float TRope::StressOfStrain(double Strain) const {
  double sigma;
  if (Strain < FStrainKnee) {
    sigma = (FStiffnessLow + (double(FStiffnessHigh) - FStiffnessLow) * 0.5 * Strain / FStrainKnee) * Strain;
  } else {
    // The knee's stress, then the full stiffness: the curve stays
    // continuous at the knee.
    sigma = (double(FStiffnessLow) + FStiffnessHigh) * 0.5 * FStrainKnee + FStiffnessHigh * (Strain - FStrainKnee);
  }
  return static_cast<float>(std::min(sigma, double(Material().BreakStress)));
}

void TRope::Loaded() {
  TBoatFrame::Loaded();
  auto* owner = DynamicCast<TD3DFrame>(Owner());
  for (int i = FPoints->Count() - 1; i >= 0; --i) {
    TRopePoint* p = FPoints->GetPoint(i);
    if (p->Frame()) continue;
    if (owner)
      p->SetFrame(owner);
    else
      FPoints->Delete(i);
  }
  if (ForceFeedback()) WorkingLength = FRopeLength;
  UpdateDerivedParams();
}

void TRope::Notification(TComponent* AComponent, TOperation Operation) {
  TBoatFrame::Notification(AComponent, Operation);
  if (Operation != opRemove || !FPoints) return;
  bool changed = false;
  auto* parent = DynamicCast<TD3DFrame>(Parent());
  for (int i = FPoints->Count() - 1; i >= 0; --i) {
    TRopePoint* p = FPoints->GetPoint(i);
    if (p->Frame() != AComponent) continue;
    changed = true;
    if (parent && parent != AComponent)
      p->SetFrame(parent);
    else
      FPoints->Delete(i);
  }
  if (changed && !ComponentState().Contains(csDestroying)) RebuildParts();
}

void TRope::UpdateDerivedParams() {
  TBoatFrame::UpdateDerivedParams();
  FCrossSection = static_cast<float>(kPi * FRadius * FRadius);
  FStiffnessHigh = FEFactor * Material().Modulus;
  FStiffnessLow = 0.35f * FStiffnessHigh;
  FStrainKnee = 0.15f * Material().BreakStrain;
  if (ComponentState().Contains(csLoading)) return;
  CheckTube(FNrOfFaces, FNrOfSegments);
  // The ring of the tube.
  FProfile.assign(static_cast<size_t>(FNrOfFaces + 1), {});
  for (int32_t k = 0; k <= FNrOfFaces; ++k) {
    const double a = k * 2 * kPi / FNrOfFaces;
    TD3DMeshVertex& v = FProfile[static_cast<size_t>(k)];
    v.Position = {static_cast<float>(FRadius * std::cos(a)), static_cast<float>(FRadius * std::sin(a)), 0};
    v.Normal = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0};
    v.u = static_cast<float>(k) / FNrOfFaces;
    v.v = 0;
  }
  RebuildParts();
}

void TRope::RebuildParts() {
  FParts.clear();
  FPartVertices.clear();
  const int n = FPoints ? FPoints->Count() : 0;
  if (n >= 2) {
    FParts.resize(static_cast<size_t>(n - 1));
    FPartVertices.resize(FParts.size());
    for (int i = 0; i + 1 < n; ++i) {
      FParts[static_cast<size_t>(i)].A = i;
      FParts[static_cast<size_t>(i)].B = i + 1;
    }
  }
  if (Direct3D()) CreateBuffers();
  Solve(0);
  BuildVertices();
}

TCoord3DDbl TRope::PointPosition(TRopePoint& P, const TD3DMatrixDbl& ParentInverse) const {
  TCoord3DDbl world{P.Pos.x, P.Pos.y, P.Pos.z};
  if (TD3DFrame* f = P.Frame()) {
    TD3DMatrixDbl w;
    f->GetWorldMatrix(w);
    Multiply4Fast(world, TCoord3DDbl{P.Pos.x, P.Pos.y, P.Pos.z}, w);
  }
  TCoord3DDbl local;
  Multiply4Fast(local, world, ParentInverse);
  return local;
}

void TRope::Solve(float Rate) {
  const int n = FPoints ? FPoints->Count() : 0;
  FPointBox = {};
  FPointBoxEmpty = true;
  if (n < 2) return;
  TD3DMatrixDbl parentInverse;
  if (auto* parent = DynamicCast<TD3DFrame>(Parent()))
    parent->GetInverseWorldMatrix(parentInverse);
  else
    IdentityMatrix(parentInverse);
  const bool feedback = ForceFeedback();
  // Positions and the parts' distances.
  TRopePoint& first = Point(0);
  first.Position = PointPosition(first, parentInverse);
  if (!feedback) first.Len = 0;
  FPointBox.Min = FPointBox.Max = first.Position;
  FPointBoxEmpty = false;
  for (TRopePart& part : FParts) {
    TRopePoint& a = Point(part.A);
    TRopePoint& b = Point(part.B);
    b.Position = PointPosition(b, parentInverse);
    part.Distance = Len3(Sub(b.Position, a.Position));
    if (feedback) {
      part.Length = double(b.Len) - a.Len;
      part.Slack = part.Length - part.Distance;
    } else {
      b.Len = static_cast<float>(a.Len + part.Distance);
      part.Length = part.Distance;
      part.Slack = 0;
    }
    FPointBox.Min = {std::min(FPointBox.Min.x, b.Position.x), std::min(FPointBox.Min.y, b.Position.y),
                     std::min(FPointBox.Min.z, b.Position.z)};
    FPointBox.Max = {std::max(FPointBox.Max.x, b.Position.x), std::max(FPointBox.Max.y, b.Position.y),
                     std::max(FPointBox.Max.z, b.Position.z)};
  }
  InvalidateBounds();
  if (!feedback) {
    WorkingLength = Point(n - 1).Len;
    return;
  }
  // Runs end at a fixed point or at the last part.
  size_t start = 0;
  for (size_t i = 0; i < FParts.size(); ++i) {
    const bool end = Point(FParts[i].B).Fixed || i + 1 == FParts.size();
    if (!end) continue;
    SolveRun(start, i, Rate);
    start = i + 1;
  }
}

void TRope::SolveRun(size_t First, size_t Last, float Rate) {
  TRopePoint& A = Point(FParts[First].A);
  TRopePoint& B = Point(FParts[Last].B);
  const double L = double(B.Len) - A.Len;
  double S = 0, N = 0;
  for (size_t i = First; i <= Last; ++i) {
    S += FParts[i].Distance;
    if (FParts[i].Slack < 0) N -= FParts[i].Slack;
  }
  // Free rope of the run.
  double s;
  if (A.Fixed && B.Fixed) {
    s = L - S;
  } else if (A.Fixed) {
    const double rest = double(WorkingLength) - A.Len - S;
    s = rest < 0 ? rest : 0;
  } else {
    s = S > B.Len ? B.Len - S : 0;
  }
  double e = 0;
  float T = 0;
  if (s < 0 && L > kMinRunLength) {
    e = -s / L;
    T = FCrossSection * StressOfStrain(e);
  }
  // Forces along every part of the run.
  if (T > 0 && Rate > 0) {
    TD3DMatrixDbl parentWorld;
    if (auto* parent = DynamicCast<TD3DFrame>(Parent()))
      parent->GetWorldMatrix(parentWorld);
    else
      IdentityMatrix(parentWorld);
    for (size_t i = First; i <= Last; ++i) {
      const TRopePart& part = FParts[i];
      if (part.Distance <= 0) continue;
      TRopePoint& a = Point(part.A);
      TRopePoint& b = Point(part.B);
      const TCoord3DDbl d = Sub(b.Position, a.Position);
      const TCoord3DDbl f{T * d.x / part.Distance, T * d.y / part.Distance, T * d.z / part.Distance};
      // The force from the rope's parent axes into each point's frame.
      TCoord3DDbl world;
      Multiply3(world, f, parentWorld);
      for (TRopePoint* p : {&a, &b}) {
        TD3DFrame* frame = p->Frame();
        if (!frame) continue;
        TD3DMatrixDbl inv;
        frame->GetInverseWorldMatrix(inv);
        TCoord3DDbl local;
        Multiply3(local, world, inv);
        if (p == &b) local = {-local.x, -local.y, -local.z};
        frame->AddForceAtPoint(local, TCoord3DDbl{p->Pos.x, p->Pos.y, p->Pos.z});
      }
    }
  }
  A.Tension = T;
  for (size_t i = First; i <= Last; ++i) Point(FParts[i].B).Tension = T;
  // Relaxing the length coordinates from the run's fixed end.
  const double r = s > 0 ? (N + s > 0 ? s / (N + s) : 0) : 0;
  auto relax = [&](TRopePart& part, bool Upwards) {
    TRopePoint& a = Point(part.A);
    TRopePoint& b = Point(part.B);
    TRopePoint& moving = Upwards ? b : a;
    if (moving.Fixed) return;
    double target;
    if (s <= 0) {
      target = part.Distance / (1 + e);
    } else if (part.Distance <= part.Length) {
      target = part.Length - part.Slack * r;
    } else {
      target = part.Distance;
    }
    if (Upwards)
      b.Len = static_cast<float>(a.Len + target);
    else
      a.Len = static_cast<float>(b.Len - target);
  };
  if (A.Fixed) {
    for (size_t i = First; i <= Last; ++i) relax(FParts[i], true);
  } else {
    for (size_t i = Last + 1; i-- > First;) relax(FParts[i], false);
  }
}

void TRope::GetLocalBox(TBox3DDbl& Box) {
  TBoatFrame::GetLocalBox(Box);
  if (FPointBoxEmpty) return;
  // The points lie in the parent's coordinates; the rope frame sits at the
  // parent's origin in every boat file, so the box is taken as it is.
  UnionBox(Box, FPointBox);
}

// ---------------------------------------------------------------- simulation

void TRope::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  for (int i = 0; i < FPoints->Count(); ++i) FPoints->GetPoint(i)->PrevLen = FPoints->GetPoint(i)->Len;
  Solve(SimInfo.Rate);
}

void TRope::PreSimulate() {
  TBoatFrame::PreSimulate();
  for (int i = 0; i < FPoints->Count(); ++i) FPoints->GetPoint(i)->PrevLen = FPoints->GetPoint(i)->Len;
}

void TRope::CalcForces(const TSimInfo& SimInfo) {
  TBoatFrame::CalcForces(SimInfo);
  Solve(SimInfo.Rate);
}

void TRope::SetDirectSound(TDirectSound* Value) {
  TBoatFrame::SetDirectSound(Value);
  std::string folder;
  GetResourcePath(this, 1, folder);
  const std::string top = Boat() ? Boat()->Folder : std::string();
  for (int i = FSounds->Count() - 1; i >= 0; --i) {
    auto* sound = static_cast<TRopeSound*>(FSounds->Items(i));
    const std::optional<std::string> file =
        Value && !sound->FileName.empty() ? ResolveBoatFile(top, folder, sound->FileName) : std::nullopt;
    sound->SetDirectSound(file ? Value : nullptr, file ? *file : std::string());
  }
}

TCoord3DDbl TRope::PointWorldPosition(int32_t Index) {
  if (Index < 0 || Index >= FPoints->Count()) return {0, 0, 0};
  TRopePoint& p = Point(Index);
  TD3DMatrixDbl m;
  if (p.Frame())
    p.Frame()->GetWorldMatrix(m);
  else
    GetWorldMatrix(m);
  TCoord3DDbl w;
  Multiply4Fast(w, TCoord3DDbl{p.Pos.x, p.Pos.y, p.Pos.z}, m);
  return w;
}

void TRope::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  if (FPoints->Count() == 0 || FOptions.Contains(roStaticGeometry)) return;
  if (ProjectedSize() > 0.5f) BuildVertices();
  for (int i = FSounds->Count() - 1; i >= 0; --i) static_cast<TRopeSound*>(FSounds->Items(i))->Update(*this);
}

// ---------------------------------------------------------------- mesh

void TRope::BuildVertices() {
  const size_t faces = static_cast<size_t>(FNrOfFaces), segments = static_cast<size_t>(FNrOfSegments);
  for (size_t p = 0; p < FParts.size(); ++p) {
    const TRopePart& part = FParts[p];
    std::vector<TD3DMeshVertex>& out = FPartVertices[p];
    out.assign((segments + 1) * (faces + 1), {});
    const TRopePoint& a = Point(part.A);
    const TRopePoint& b = Point(part.B);
    const TCoord3DDbl d = Sub(b.Position, a.Position);
    // A straight run: every ring has the same direction and reference.
    const TCoord3DDbl dir = Unit(d);
    const TCoord3DDbl ref = Perpendicular(dir);
    const TCoord3DDbl side = Cross(dir, ref);
    for (size_t j = 0; j <= segments; ++j) {
      const double t = static_cast<double>(j) / segments;
      const TCoord3DDbl c{a.Position.x + d.x * t, a.Position.y + d.y * t, a.Position.z + d.z * t};
      float v = 0;
      if (!TextureFile.empty() && FRadius > 0)
        v = static_cast<float>((a.Len + t * (double(b.Len) - a.Len)) / (2 * kPi * FRadius) * TextureRepeat);
      for (size_t k = 0; k <= faces; ++k) {
        const TD3DMeshVertex& pr = FProfile[k];
        TD3DMeshVertex& o = out[j * (faces + 1) + k];
        o.Position = {static_cast<float>(c.x + ref.x * pr.Position.x + side.x * pr.Position.y),
                      static_cast<float>(c.y + ref.y * pr.Position.x + side.y * pr.Position.y),
                      static_cast<float>(c.z + ref.z * pr.Position.x + side.z * pr.Position.y)};
        o.Normal = {static_cast<float>(ref.x * pr.Normal.x + side.x * pr.Normal.y),
                    static_cast<float>(ref.y * pr.Normal.x + side.y * pr.Normal.y),
                    static_cast<float>(ref.z * pr.Normal.x + side.z * pr.Normal.y)};
        o.u = pr.u;
        o.v = v;
      }
    }
  }
}

// ---------------------------------------------------------------- device

void TRope::CreateBuffers() {
  TBoatFrame::CreateBuffers();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  // The counts were checked when they were set.
  const int32_t faces = FNrOfFaces, segments = FNrOfSegments;
  const int32_t vertexCount = (segments + 1) * (faces + 1);
  const int32_t indexCount = faces * segments * 6;
  std::vector<uint16_t> indices;
  indices.reserve(static_cast<size_t>(indexCount));
  for (int32_t j = 0; j < segments; ++j) {
    const int32_t base = j * (faces + 1);
    for (int32_t k = 0; k < faces; ++k) {
      for (int32_t i : {base + k, base + faces + 2 + k, base + faces + 1 + k, base + k, base + k + 1,
                        base + faces + 2 + k})
        indices.push_back(static_cast<uint16_t>(i));
    }
  }
  for (TRopePart& part : FParts) {
    part.VertexBuffer = d3d->BufferManager().CreateVertexBufferDynamic(kRopeFVF, vertexCount, sizeof(TD3DMeshVertex));
    part.IndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, indexCount,
                                                                            indices.data());
  }
}

void TRope::CreateStateBlocks() {
  TBoatFrame::CreateStateBlocks();
  RecordStateBlocks();
}

void TRope::RecordStateBlocks() {
  FOpaqueBlock.reset();
  FTransparentBlock.reset();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  TD3DStateBlockDesc desc;
  desc.FVF = kRopeFVF;
  desc.HasMaterial = true;
  desc.Material = FD3DMaterial;
  desc.SetColorVertex = true;
  desc.ColorVertex = false;
  desc.Name = "Rope (opaque)";
  FOpaqueBlock = d3d->StateBlockManager().CreateStateBlock(desc);
  desc.Name = "Rope (transparent)";
  desc.AlphaBlend = true;
  desc.ColorOp = D3DTOP_SELECTARG2;
  desc.AlphaOp = D3DTOP_SELECTARG2;
  FTransparentBlock = d3d->StateBlockManager().CreateStateBlock(desc);
}

void TRope::ReleaseBuffers() {
  for (TRopePart& part : FParts) {
    part.VertexBuffer.reset();
    part.IndexBuffer.reset();
  }
  TBoatFrame::ReleaseBuffers();
}

void TRope::ReleaseStateBlocks() {
  FOpaqueBlock.reset();
  FTransparentBlock.reset();
  TBoatFrame::ReleaseStateBlocks();
}

void TRope::DrawParts(float Alpha) {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  D3DMATERIAL8 m = FD3DMaterial;
  m.Diffuse.a = m.Ambient.a = Alpha;
  d3d->SetMaterial(m);
  const uint32_t vertexCount = static_cast<uint32_t>((FNrOfSegments + 1) * (FNrOfFaces + 1));
  for (size_t p = 0; p < FParts.size(); ++p) {
    TRopePart& part = FParts[p];
    if (!part.VertexBuffer || !part.IndexBuffer || FPartVertices[p].size() != vertexCount) continue;
    if (void* dst = part.VertexBuffer->Lock(0, 0, D3DLOCK_DISCARD)) {
      std::memcpy(dst, FPartVertices[p].data(), vertexCount * sizeof(TD3DMeshVertex));
      part.VertexBuffer->Unlock();
    }
    d3d->SetStreamSource(part.VertexBuffer.get());
    d3d->SetIndices(part.IndexBuffer.get(), 0);
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0,
                              static_cast<uint32_t>(FNrOfFaces * FNrOfSegments * 2));
  }
}

void TRope::RenderOpaque() {
  TBoatFrame::RenderOpaque();
  if (ProjectedSize() < 1.5f || !FOpaqueBlock) return;
  FOpaqueBlock->Apply();
  DrawParts(1);
}

void TRope::RenderTransparent() {
  TBoatFrame::RenderTransparent();
  if (ProjectedSize() >= 1.5f || !FTransparentBlock) return;
  FTransparentBlock->Apply();
  DrawParts(std::clamp(ProjectedSize() - 0.5f, 0.0f, 1.0f));
}
