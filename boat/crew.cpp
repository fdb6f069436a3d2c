#include "boat/crew.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/hulls.h"
#include "boat/keels.h"
#include "boat/ropes.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/scenegraph/keyframe_animations.h"
#include "engine3d/scenegraph/visuals.h"
#include "environment/ext_scene.h"
#include "foundation/boxes.h"
#include "foundation/matrices.h"
#include "foundation/number_packing.h"
#include "foundation/scalars.h"
#include "platform/core/folders.h"
#include "platform/core/filer.h"
#include "platform/core/typinfo.h"

// ---------------------------------------------------------------- definition

static const TPropList* CrewCollectionItemProps() {
  static const TPropList list{
      Prop::Float("Mass", &TCrewCollectionItem::Mass, &TCrewCollectionItem::Mass).Measures(quMass),
      Prop::String("FileName", &TCrewCollectionItem::FileName, &TCrewCollectionItem::FileName),
      Prop::String("Name", &TCrewCollectionItem::Name, &TCrewCollectionItem::Name),
      Prop::Float("MaxX", &TCrewCollectionItem::MaxX, &TCrewCollectionItem::MaxX).Measures(quPosition),
      Prop::Float("MinX", &TCrewCollectionItem::MinX, &TCrewCollectionItem::MinX).Measures(quPosition),
      Prop::Component("TrapezeFrame", &TCrewCollectionItem::TrapezeFrame, &TCrewCollectionItem::SetTrapezeFrame),
      Prop::String("TrapezeMaterialName", &TCrewCollectionItem::TrapezeMaterialName,
                   &TCrewCollectionItem::TrapezeMaterialName)
          .StoredIf(&TCrewCollectionItem::HasTrapeze),
      Prop::Integer("TrapezeNrOfFaces", &TCrewCollectionItem::TrapezeNrOfFaces, &TCrewCollectionItem::TrapezeNrOfFaces)
          .Measures(quCount)
          .StoredIf(&TCrewCollectionItem::HasTrapeze),
      Prop::Integer("TrapezeNrOfSegments", &TCrewCollectionItem::TrapezeNrOfSegments,
                    &TCrewCollectionItem::TrapezeNrOfSegments).Measures(quCount)
          .StoredIf(&TCrewCollectionItem::HasTrapeze),
      Prop::Float("TrapezeRadius", &TCrewCollectionItem::TrapezeRadius, &TCrewCollectionItem::TrapezeRadius)
          .Measures(quRadius)
          .StoredIf(&TCrewCollectionItem::HasTrapeze),
      Prop::Float("TrapezeTextureRepeat", &TCrewCollectionItem::TrapezeTextureRepeat,
                  &TCrewCollectionItem::TrapezeTextureRepeat).Measures(quFactor)
          .StoredIf(&TCrewCollectionItem::HasTrapeze),
      Prop::String("TrapezeTexture", &TCrewCollectionItem::TrapezeTexture, &TCrewCollectionItem::TrapezeTexture)
          .StoredIf(&TCrewCollectionItem::HasTrapeze),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TCrewCollectionItem, TCollectionItem, &CrewCollectionItemProps)
KV_IMPLEMENT_CLASS(TCrewCollection, TCollection)
KV_IMPLEMENT_CLASS(TCrewMember, TBoatFrame)
KV_IMPLEMENT_CLASS(TCrew, TBoatFrame)

namespace {
bool IsZero(const TCoord3D& V) { return V.x == 0 && V.y == 0 && V.z == 0; }

TCoord3D ReadTriple(TReader& Reader, const char* Name) {
  float v[3]{};
  int n = 0;
  Reader.ReadListBegin();
  while (!Reader.EndOfList()) {
    const float x = static_cast<float>(Reader.ReadFloat());
    if (n < 3) v[n] = x;
    ++n;
  }
  Reader.ReadListEnd();
  if (n != 3 || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
    throw ECrewError(std::string("TCrewCollectionItem: The property \"") + Name + "\" must hold three numbers.");
  return {v[0], v[1], v[2]};
}

void WriteTriple(TWriter& Writer, const TCoord3D& V) {
  Writer.WriteListBegin();
  Writer.WriteSingle(V.x);
  Writer.WriteSingle(V.y);
  Writer.WriteSingle(V.z);
  Writer.WriteListEnd();
}
}  // namespace

void TCrewCollectionItem::Assign(TPersistent* Source) {
  auto* other = DynamicCast<TCrewCollectionItem>(Source);
  if (!other) {
    TCollectionItem::Assign(Source);
    return;
  }
  Mass = other->Mass;
  FileName = other->FileName;
  Name = other->Name;
  MaxX = other->MaxX;
  MinX = other->MinX;
  FTrapezeFrame = other->FTrapezeFrame;
  TrapezeMaterialName = other->TrapezeMaterialName;
  TrapezeNrOfFaces = other->TrapezeNrOfFaces;
  TrapezeNrOfSegments = other->TrapezeNrOfSegments;
  TrapezeRadius = other->TrapezeRadius;
  TrapezeTextureRepeat = other->TrapezeTextureRepeat;
  TrapezeTexture = other->TrapezeTexture;
  Position = other->Position;
  TrapezePosition = other->TrapezePosition;
}

void TCrewCollectionItem::DefineProperties(TFiler& Filer) {
  TCollectionItem::DefineProperties(Filer);
  Filer.DefineProperty("Position", MakeDelegate<&TCrewCollectionItem::ReadPosition>(this),
                       MakeDelegate<&TCrewCollectionItem::WritePosition>(this), !IsZero(Position));
  Filer.DefineProperty("TrapezePosition", MakeDelegate<&TCrewCollectionItem::ReadTrapezePosition>(this),
                       MakeDelegate<&TCrewCollectionItem::WriteTrapezePosition>(this), !IsZero(TrapezePosition));
}

void TCrewCollectionItem::ReadPosition(TReader& Reader) { Position = ReadTriple(Reader, "Position"); }
void TCrewCollectionItem::WritePosition(TWriter& Writer) { WriteTriple(Writer, Position); }
void TCrewCollectionItem::ReadTrapezePosition(TReader& Reader) {
  TrapezePosition = ReadTriple(Reader, "TrapezePosition");
}
void TCrewCollectionItem::WriteTrapezePosition(TWriter& Writer) { WriteTriple(Writer, TrapezePosition); }

// ---------------------------------------------------------------- body parts

namespace {
struct TSlotInfo {
  const char* Name;
  // The slot among whose children the part is looked up; -1 the root.
  int32_t Parent;
  // Share of the member's mass.
  float Share;
  // Texture area: (u, v) → (s·u + du, s·v + dv).
  float S, Du, Dv;
};

// In the order of TBodyPartSlot; a part's parent comes before it, so the
// lookup runs down the table.
constexpr TSlotInfo kSlots[bpSlotCount] = {
    {"root", -1, 0.16f, 0.25f, 0.5f, 0.5f},
    {"shoulders", bpRoot, 0.22f, 0.5f, 0, 0},
    {"neck", bpShoulders, 0.02f, 0.25f, 0.25f, 0.75f},
    {"head", bpNeck, 0.12f, 0.5f, 0.5f, 0},
    {"hair", bpHead, 0, 0.25f, 0, 0.75f},
    {"leftbicep", bpShoulders, 0.03f, 0.25f, 0.25f, 0.75f},
    {"rightbicep", bpShoulders, 0.03f, 0.25f, 0.25f, 0.75f},
    {"leftsleeve", bpLeftBicep, 0, 0.25f, 0, 0.5f},
    {"rightsleeve", bpRightBicep, 0, 0.25f, 0, 0.5f},
    {"leftforearm", bpLeftBicep, 0.02f, 0.25f, 0.25f, 0.75f},
    {"rightforearm", bpRightBicep, 0.02f, 0.25f, 0.25f, 0.75f},
    {"lefthand", bpLeftForearm, 0.005f, 0.25f, 0.25f, 0.75f},
    {"righthand", bpRightForearm, 0.005f, 0.25f, 0.25f, 0.75f},
    {"leftthigh", bpRoot, 0.10f, 0.25f, 0.25f, 0.75f},
    {"rightthigh", bpRoot, 0.10f, 0.25f, 0.25f, 0.75f},
    {"leftpantalon", bpLeftThigh, 0, 0.25f, 0.75f, 0.5f},
    {"rightpantalon", bpRightThigh, 0, 0.25f, 0.75f, 0.5f},
    {"leftshin", bpLeftThigh, 0.06f, 0.25f, 0.25f, 0.75f},
    {"rightshin", bpRightThigh, 0.06f, 0.25f, 0.25f, 0.75f},
    {"leftfoot", bpLeftShin, 0.025f, 0.25f, 0.25f, 0.5f},
    {"rightfoot", bpRightShin, 0.025f, 0.25f, 0.25f, 0.5f},
};

// The FVF of the crew's vertices: position, normal, one texture pair.
constexpr uint32_t kCrewFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

TD3DMatrixDbl QuaternionMatrix(const TQuaternion& Q) {
  D3DMATRIX m;
  MatrixRotationQuaternion(m, Q);
  TD3DMatrixDbl d;
  double* out = &d._11;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = m.m[r][c];
  return d;
}

// The two keys around T and the fraction between them; a single key gives
// that key. Times need not be strictly increasing: an interval that is
// not positive steps.
void KeysAround(const std::vector<float>& Times, float T, size_t& A, size_t& B, float& F) {
  const size_t n = Times.size();
  A = B = 0;
  F = 0;
  if (n <= 1 || T <= Times.front()) return;
  if (T >= Times.back()) {
    A = B = n - 1;
    return;
  }
  size_t i = 0;
  while (i + 1 < n && Times[i + 1] <= T) ++i;
  A = i;
  B = std::min(i + 1, n - 1);
  const float span = Times[B] - Times[A];
  F = span > 0 ? (T - Times[A]) / span : 1;
}

}  // namespace

// Whether a name from a boat file stays inside the folder it is taken from.
bool CrewModelInside(const std::string& Name) {
  if (Name.empty() || Name[0] == '/' || Name[0] == '\\' || Name.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= Name.size()) {
    size_t end = Name.find_first_of("/\\", start);
    if (end == std::string::npos) end = Name.size();
    if (Name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string CrewFileName(std::string Name) {
  std::replace(Name.begin(), Name.end(), '\\', '/');
  return Name;
}

// ---------------------------------------------------------------- member

TCrewMember::TCrewMember(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetRenderFlags(rfOpaque | rfManaged);
  SetOptions(Options() | foPhysicsBody);
  FSlots.fill(0);
}

TCrewMember::~TCrewMember() {
  if (FCrew) FCrew->MemberGone(this);
  FCrew = nullptr;
  delete TrapezeRope;
  TrapezeRope = nullptr;
  DestroyTree();
}

void TCrewMember::Notification(TComponent* AComponent, TOperation Operation) {
  TBoatFrame::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == static_cast<TComponent*>(TrapezeRope)) TrapezeRope = nullptr;
}

void TCrewMember::MakeTrapezeRope(TBoat& Boat, TDXComponent& Parent) {
  delete TrapezeRope;
  TrapezeRope = nullptr;
  if (!TrapezeFrame) return;
  auto rope = std::make_unique<TRope>(&Boat);
  TDXComponent::UniqueName("TrapezeRope", rope.get(), &Boat);
  rope->SetRopeOptions({});
  rope->SetTube(TrapezeNrOfFaces > 0 ? TrapezeNrOfFaces : rope->NrOfFaces(),
                TrapezeNrOfSegments > 0 ? TrapezeNrOfSegments : rope->NrOfSegments());
  rope->SetRadius(TrapezeRadius);
  rope->TextureRepeat = TrapezeTextureRepeat;
  rope->TextureFile = TrapezeTexture;
  rope->SetMaterialName(TrapezeMaterialName);
  auto* fixing = static_cast<TRopePoint*>(rope->Points()->Add());
  fixing->SetFrame(TrapezeFrame);
  fixing->Pos = TrapezePosition;
  fixing->Fixed = true;
  auto* harness = static_cast<TRopePoint*>(rope->Points()->Add());
  harness->SetFrame(this);
  harness->Fixed = true;
  rope->FreeNotification(this);
  TrapezeRope = rope.release();
  TrapezeRope->SetParent(&Parent);
  PlaceTrapezeEnd();
  TrapezeRope->UpdateDerivedParams();
}

void TCrewMember::PlaceTrapezeEnd() {
  if (!TrapezeRope || TrapezeRope->PointCount() < 2 || FParts.empty()) return;
  const TBodyPart& root = FParts[FSlots[bpRoot]];
  TCoord3DDbl c;
  Multiply4Fast(c, root.Centre, root.MemberMatrix);
  TrapezeRope->Point(1).Pos = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)};
}

TCrewMember* TCrewMember::CreateFromFile(TCrew* Crew, const std::string& FileName) {
  auto member = std::make_unique<TCrewMember>(Crew);
  member->FCrew = Crew;
  member->FFileName = FileName;
  member->FFolder = ExtractFilePath(FileName);
  // His body's parts, their texture and his hiking range, from the model.
  member->LoadModel(FileName);
  // Hiking by himself.
  member->Mode = 2;
  // A grown man's weight, half crouched, his colours untinted.
  member->SetMass(70.0f);
  member->SetPosture(0.5f);
  member->Colour = {1, 1, 1, 1};
  return member.release();
}

void TCrewMember::LoadModel(const std::string& FileName) {
  std::unique_ptr<TD3DFrame> tree(TD3DFrame::CreateFromFile(nullptr, FileName, false));
  // The loaded frames become body parts, parents before their children.
  FParts.clear();
  std::function<void(TD3DFrame&, int32_t)> take = [&](TD3DFrame& Frame, int32_t ParentIndex) {
    TBodyPart part;
    part.Name = Frame.Name();
    part.ParentIndex = ParentIndex;
    Frame.GetLocalMatrix(part.RestMatrix);
    part.LocalMatrix = part.RestMatrix;
    for (int32_t v = 0; v < Frame.GetVisualCount(); ++v) {
      auto* visual = DynamicCast<TD3DVisual>(Frame.GetVisual(v));
      ID3DMesh* mesh = visual ? visual->Mesh() : nullptr;
      TD3DMeshLOD* lod = mesh && mesh->GetLODCount() > 0 ? mesh->GetLOD(0) : nullptr;
      if (!lod) continue;
      const size_t base = part.Vertices.size();
      if (base + lod->Vertices.size() > 65535)
        throw ECrewError("TCrewMember.CreateFromFile: " + part.Name + " has more than 65535 vertices.");
      part.Vertices.insert(part.Vertices.end(), lod->Vertices.begin(), lod->Vertices.end());
      for (const TD3DMeshFace& f : lod->Faces)
        for (uint32_t k : f.V)
          part.Indices.push_back(static_cast<uint16_t>(base + std::min<uint32_t>(k, lod->VertexCount() - 1)));
    }
    part.Box = {{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    for (const TD3DMeshVertex& v : part.Vertices) {
      part.Box.Min = {std::min(part.Box.Min.x, double(v.Position.x)), std::min(part.Box.Min.y, double(v.Position.y)),
                      std::min(part.Box.Min.z, double(v.Position.z))};
      part.Box.Max = {std::max(part.Box.Max.x, double(v.Position.x)), std::max(part.Box.Max.y, double(v.Position.y)),
                      std::max(part.Box.Max.z, double(v.Position.z))};
    }
    if (part.Vertices.empty()) part.Box = {{0, 0, 0}, {0, 0, 0}};
    part.Centre = {(part.Box.Min.x + part.Box.Max.x) / 2, (part.Box.Min.y + part.Box.Max.y) / 2,
                   (part.Box.Min.z + part.Box.Max.z) / 2};
    if (auto* animation = dynamic_cast<ID3DAnimation*>(Frame.Animation())) {
      for (auto* k = animation->GetRotationKeys(); k; k = k->Next) {
        part.RotationTimes.push_back(k->Time);
        part.Rotations.push_back(k->Rotation);
      }
      for (auto* k = animation->GetPositionKeys(); k; k = k->Next) {
        part.TranslationTimes.push_back(k->Time);
        part.Translations.push_back(k->Value);
      }
    }
    const int32_t index = static_cast<int32_t>(FParts.size());
    FParts.push_back(std::move(part));
    for (int32_t c = 0; c < Frame.GetFrameCount(); ++c) take(*Frame.GetFrame(c), index);
  };
  take(*tree, -1);
  tree.reset();
  // The named parts, each among the children of its parent's part.
  FSlots[bpRoot] = 0;
  for (int32_t s = 1; s < bpSlotCount; ++s) {
    const int32_t parent = FSlots[kSlots[s].Parent];
    int32_t found = -1;
    for (int32_t i = 0; i < PartCount() && found < 0; ++i)
      if (FParts[i].ParentIndex == parent && FParts[i].Name == kSlots[s].Name) found = i;
    if (found < 0) throw ECrewError(std::string("TCrewMember.CreateFromFile: ") + kSlots[s].Name + " missing.");
    FSlots[s] = found;
  }
  // One texture for all parts.
  for (int32_t s = 0; s < bpSlotCount; ++s)
    for (TD3DMeshVertex& v : FParts[FSlots[s]].Vertices) {
      v.u = kSlots[s].S * v.u + kSlots[s].Du;
      v.v = kSlots[s].S * v.v + kSlots[s].Dv;
    }
  // The hiking range: the root's translation key times.
  const std::vector<float>& times = FParts[0].TranslationTimes;
  if (!times.empty()) {
    FHikeMin = *std::min_element(times.begin(), times.end());
    FHikeMax = *std::max_element(times.begin(), times.end());
  }
  if (!std::isfinite(FHikeMin) || !std::isfinite(FHikeMax)) FHikeMin = FHikeMax = 0;
  FHikePos = FHikePosPrev = std::clamp(0.0f, FHikeMin, FHikeMax);
}

void TCrewMember::SetMass(float Value) {
  if (!std::isfinite(Value) || Value < 0) Value = 0;
  TBoatFrame::SetMass(Value);
  // A member without mass has no weight to place.
  FCGScale = Value > 0 ? 1.0f / Value : 0.0f;
  for (TBodyPart& p : FParts) p.Mass = 0;
  if (FParts.empty()) return;
  for (int32_t s = 0; s < bpSlotCount; ++s) FParts[FSlots[s]].Mass = kSlots[s].Share * Value;
}

void TCrewMember::SetPosture(float P) {
  if (std::isnan(P)) return;
  P = std::clamp(P, 0.0f, 1.0f);
  if (P == FPosture) return;
  FPosture = P;
  for (int32_t s = 0; s < bpSlotCount; ++s) {
    // Hair, sleeves and trouser legs follow their parent.
    if (kSlots[s].Share == 0) continue;
    TBodyPart& part = FParts[FSlots[s]];
    if (part.Rotations.empty() && part.Translations.empty()) continue;
    TD3DMatrixDbl m = part.RestMatrix;
    if (!part.Rotations.empty()) {
      size_t a, b;
      float f;
      KeysAround(part.RotationTimes, P, a, b, f);
      TQuaternion q;
      QuaternionSlerp(q, part.Rotations[a], part.Rotations[b], f);
      const TD3DMatrixDbl r = QuaternionMatrix(q);
      m._11 = r._11, m._12 = r._12, m._13 = r._13;
      m._21 = r._21, m._22 = r._22, m._23 = r._23;
      m._31 = r._31, m._32 = r._32, m._33 = r._33;
    }
    if (!part.Translations.empty()) {
      size_t a, b;
      float f;
      KeysAround(part.TranslationTimes, P, a, b, f);
      const TCoord3D &ta = part.Translations[a], &tb = part.Translations[b];
      m._41 = ta.x + (tb.x - ta.x) * f;
      m._42 = ta.y + (tb.y - ta.y) * f;
      m._43 = ta.z + (tb.z - ta.z) * f;
    }
    part.LocalMatrix = m;
  }
  UpdateMemberMatrices();
  InvalidateBounds();
  PlaceTrapezeEnd();
}

void TCrewMember::UpdateMemberMatrices() {
  for (TBodyPart& p : FParts) {
    if (p.ParentIndex < 0)
      p.MemberMatrix = p.LocalMatrix;
    else
      MatrixMultiply(p.MemberMatrix, p.LocalMatrix, FParts[static_cast<size_t>(p.ParentIndex)].MemberMatrix);
  }
}

void TCrewMember::SetHikePos(float X) {
  if (std::isnan(X)) return;
  FHikePos = std::clamp(X, FHikeMin, FHikeMax);
  const float range = FHikeMax - FHikeMin;
  const float factor = range > 0 ? 1.0f / range : 0.0f;
  SetPosture(0.5f + ((FHikePos - FHikeMin) * factor - 0.5f) * FHiking);
}

void TCrewMember::SetHiking(float H) {
  if (std::isnan(H)) return;
  FHiking = H;
  SetHikePos(FHikePos);
}

void TCrewMember::SetPositionXLimited(double X) {
  if (std::isnan(X)) return;
  SetPositionX(std::clamp(X, double(std::min(MinX, MaxX)), double(std::max(MinX, MaxX))));
}

void TCrewMember::GetLocalBox(TBox3DDbl& Box) {
  TBoatFrame::GetLocalBox(Box);
  for (const TBodyPart& p : FParts) {
    if (p.Vertices.empty()) continue;
    TBox3DDbl moved;
    TransformBox(moved, p.Box, p.MemberMatrix);
    UnionBox(Box, moved);
  }
}

void TCrewMember::CalcForces(const TSimInfo& SimInfo) {
  TCoord3DDbl cg{0, 0, 0};
  for (const TBodyPart& p : FParts) {
    if (p.Mass == 0) continue;
    TCoord3DDbl c;
    Multiply4Fast(c, p.Centre, p.MemberMatrix);
    cg.x += c.x * p.Mass, cg.y += c.y * p.Mass, cg.z += c.z * p.Mass;
  }
  SetCG({cg.x * FCGScale, cg.y * FCGScale, cg.z * FCGScale});
  TBoatFrame::CalcForces(SimInfo);
  // The wind on his body, at his centre of gravity. A man standing has
  // some 0.85 m² of drag area (S. F. Hoerner, Fluid-Dynamic Drag, 1965);
  // seated, hiking or on the wire he shows the wind about half of it.
  if (SimMode() != smPhysics || !(SimInfo.DT > 0)) return;
  constexpr double kDragArea = 0.45;  // m²
  const TCoord3D at{static_cast<float>(CG().x), static_cast<float>(CG().y), static_cast<float>(CG().z)};
  TCoord3D w;
  WindAtFramePoint(SimInfo, *this, at, w, FWindPoint, FPrevWindPoint);
  const double k = 0.5 * AirDensity * kDragArea * std::sqrt(double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z);
  AddForceAtPoint({k * w.x, k * w.y, k * w.z}, {at.x, at.y, at.z});
}

void TCrewMember::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  FHikePos = std::clamp(0.0f, FHikeMin, FHikeMax);
  FHikeSpeed = 0;
  SetPosture(0.5f);
  if (SimMode() == smPhysics) FControlDelay = 2;
  FHeelPrev = std::numeric_limits<double>::quiet_NaN();
  TD3DMatrixDbl w;
  GetWorldMatrix(w);
  Multiply4Fast(FWindPoint, TCoord3DDbl{CG().x, CG().y, CG().z}, w);
  FPrevWindPoint = FWindPoint;
}

void TCrewMember::PreSimulate() {
  TBoatFrame::PreSimulate();
  FHikePosPrev = FHikePos;
  FHikeSpeedPrev = FHikeSpeed;
  FPrevWindPoint = FWindPoint;
}

void TCrewMember::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  if (SimMode() != smRemote && FControlDelay > 0) --FControlDelay;
}

void TCrewMember::ReceiveState(uint8_t X, uint16_t Pos, const TNetReceiveInfo& Info) {
  FRemoteValidUntil = Info.EndTime;
  FRemoteX0 = FRemoteX1;
  FRemoteX1 = MinX + (MaxX - MinX) * X / 255.0f;
  FRemotePos0 = FRemotePos1;
  FRemotePos1 = FHikeMin + (FHikeMax - FHikeMin) * Pos / 65535.0f;
  FRemoteTime0 = FRemoteTime1;
  FRemoteTime1 = Info.TimeStamp;
  if ((Info.Flags & kNetBoatReset) && !FRemoteSnapped) {
    FRemoteX0 = FRemoteX1;
    FRemotePos0 = FRemotePos1;
    FRemoteTime0 = FRemoteTime1;
    SetPositionX(FRemoteX1);
    SetHikePos(FRemotePos1);
    FRemoteSnapped = true;
  } else {
    FRemoteSnapped = false;
  }
}

void TCrewMember::Integrate(const TSimInfo& SimInfo) {
  TBoatFrame::Integrate(SimInfo);
  if (!(Mode & 2) || FControlDelay != 0 || !FCrew) return;
  TBoat* boat = Boat();
  auto* parts = boat ? boat->Parts() : nullptr;
  if (!parts || !parts->Mast()) return;
  const double heel = boat->Rx();
  const double rate = std::isfinite(FHeelPrev) ? (heel - FHeelPrev) * SimInfo.Rate : 0;
  FHeelPrev = heel;
  // The wind over her deck across her heading (the air's motion towards
  // +y positive): the windward side is the other. Her roll does not
  // count, as it would at the masthead.
  const TCoord3D& wind = parts->MastheadWind();
  const TCoord3DDbl& v = boat->Velocity();
  const double across = -(wind.x - v.x) * std::sin(boat->Rz()) + (wind.y - v.y) * std::cos(boat->Rz());
  const double windward = across < 0 ? 1 : across > 0 ? -1 : 0;
  double crew = 0;
  for (int32_t i = 0; i < FCrew->GetMemberCount(); ++i) crew += FCrew->GetMember(i)->Mass();
  const double total = boat->GetTotalMass();
  const double seat = parts->WorkingHeel() > 0 ? (FCrew->GetMember(0) == this ? kHelmsmanSeat : kHandSeat) : 0;
  HikeStep(heel, rate, windward, SimInfo.DT, parts->WorkingHeel(), total > 0 ? crew / total : 0, seat);
}

void TCrewMember::HikeStep(double Heel, double HeelRate, double Windward, float DT, double WorkingHeel,
                           double CrewShare, double Seat) {
  if (!(DT > 0) || !(CrewShare > 0)) return;
  // The lighter the crew beside the boat, the further he must go for a
  // degree of heel.
  const double gain = 1 / std::min(CrewShare, 1.0);

  // The side he sails on: to windward, or in no wind the one she heels
  // away from. Out there he goes further out while she heels past her
  // working heel and comes in while she heels less, meeting her roll as
  // it starts; on his seat (the centre line on a dinghy) he stays until
  // she heels past it. From the leeward side (after a tack) or the centre
  // line he crosses over to his seat.
  const double side = Windward != 0 ? (Windward > 0 ? 1 : -1) : (Heel > 0 ? 1 : Heel < 0 ? -1 : 0);
  const double past = side * Heel - WorkingHeel;
  const double out = side * FHikePos;
  // His seat, in hiking positions out to windward from the centre line.
  const double seat =
      Windward != 0 ? std::clamp(Seat, -1.0, 1.0) * (Seat * side > 0 ? FHikeMax : -FHikeMin) : 0;
  // Within a float's rounding he is on it.
  constexpr double kOnSeat = 1e-5;
  const bool short_of_seat = out < seat - kOnSeat;
  double aim = 0;
  if (short_of_seat || (seat >= 0 && out < 0))
    aim = side * kCrossingSpeed;
  else if (side != 0 && (out > seat + kOnSeat || past > 0))
    aim = gain * (side * kWorkingHeelGain * past + kHeelRateGain * HeelRate);
  if (!std::isfinite(aim)) aim = 0;
  // The aim, limited; small ones rest in the dead band.
  aim = std::clamp(aim, -kMaxHikeSpeed, kMaxHikeSpeed);
  if (std::fabs(aim) < gain * kWorkingHeelGain * kHikeDeadBand) aim = 0;
  // The speed he moves at follows the aim, with his agility, as a body
  // shifts its weight: in a few tenths of a second.
  FHikeSpeed = FilterStep(static_cast<float>(aim) * Agility, FHikeSpeedPrev, kHikeLag, DT);
  SetHikePos(FHikePosPrev + FHikeSpeed * DT);
  // Coming in, he stops on his seat (the centre line on a dinghy): he
  // never goes further to leeward. Crossing to it, he stops there too.
  if ((out > seat + kOnSeat && side * FHikePos < seat) || (seat != 0 && short_of_seat && side * FHikePos > seat)) {
    SetHikePos(static_cast<float>(side * seat));
    FHikeSpeed = 0;
  }
  if (FHikePos == FHikePosPrev) FHikeSpeed = FHikeSpeedPrev = 0;
}

// Between two received states the member moves towards the state one send
// period behind, with a filtered speed. Each step moves it once.
void TCrewMember::SimulateRemote(const TSimInfo& SimInfo) {
  const double t = SimInfo.Time;
  const float dt = SimInfo.DT, rate = SimInfo.Rate;
  if (t >= FRemoteValidUntil || !(dt > 0)) return;
  const double d = SendPeriod();
  if (FRemoteTime0 == 0) {
    SetPositionX(FRemoteX1);
    SetHikePos(FRemotePos1);
    return;
  }
  if (t - d <= FRemoteTime0) {
    SetPositionX(FRemoteX0);
    SetHikePos(FRemotePos0);
    return;
  }
  // Equal time stamps give the newer state. A member goes no farther than
  // it: carrying his last motion on while no newer state comes would take
  // him out through the boat's side.
  const double span = FRemoteTime1 - FRemoteTime0;
  const float f = span > 0 ? static_cast<float>(std::min((t - d - FRemoteTime0) / span, 1.0)) : 1.0f;
  const float targetX = FRemoteX0 + (FRemoteX1 - FRemoteX0) * f;
  const float x = static_cast<float>(Position().x);
  FRemoteSpeedX = FilterStep((targetX - x) * rate, FRemoteSpeedX, 0.1f, dt);
  SetPositionXLimited(x + FRemoteSpeedX * dt);
  const float targetPos = FRemotePos0 + (FRemotePos1 - FRemotePos0) * f;
  FHikeSpeed = FilterStep((targetPos - FHikePos) * rate, FHikeSpeed, 0.1f, dt);
  SetHikePos(FHikePos + FHikeSpeed * dt);
}

// ---------------------------------------------------------------- member drawing

void TCrewMember::LoadTextures() {
  TBoatFrame::LoadTextures();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FCrew) return;
  const std::string file = FCrew->ModelFolder() + "crew.dds";
  if (FileExists(file)) FTexture = d3d->TextureManager().CreateTexture(file, D3DFMT_UNKNOWN, true, {});
}

void TCrewMember::ReleaseTextures() {
  FTexture.reset();
  TBoatFrame::ReleaseTextures();
}

void TCrewMember::RenderOpaque() {
  TBoatFrame::RenderOpaque();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FCrew || !FCrew->StateBlock()) return;
  FCrew->StateBlock()->Apply();
  D3DMATERIAL8 material{};
  material.Diffuse = {Colour[0], Colour[1], Colour[2], Colour[3]};
  material.Ambient = material.Diffuse;
  d3d->SetMaterial(material);
  d3d->SetTexture(0, FTexture.get());
  TD3DMatrixDbl world, m;
  GetWorldMatrix(world);
  for (const TBodyPart& p : FParts) {
    if (!p.Visible || p.Indices.empty()) continue;
    MatrixMultiply(m, p.MemberMatrix, world);
    d3d->SetWorldMatrix(m);
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<uint32_t>(p.BaseVertex),
                              static_cast<uint32_t>(p.Vertices.size()), static_cast<uint32_t>(p.FirstIndex),
                              static_cast<uint32_t>(p.Indices.size() / 3));
  }
  d3d->SetTexture(0, nullptr);
}

// ---------------------------------------------------------------- crew

TCrew::TCrew(TComponent* AOwner) : TBoatFrame(AOwner) {
  FMoveController = std::make_unique<TDIControllerRel>();
  FMoveController->SetEnabled(true);
  FMoveController->SetActive(true);
  FMoveController->OnChange = MakeDelegate<&TCrew::MoveChanged>(this);
  FHikeController = std::make_unique<TDIControllerRel>();
  FHikeController->SetEnabled(true);
  FHikeController->SetActive(true);
  FHikeController->OnChange = MakeDelegate<&TCrew::HikeChanged>(this);
}

TCrew::~TCrew() {
  // Out of the boat first, then the members, the last one first.
  if (Owner()) Owner()->RemoveComponent(this);
  SetParent(nullptr);
  while (!FMembers.empty()) delete FMembers.back();
  DestroyTree();
}

void TCrew::SetModelFolder(const std::string& Folder) {
  FModelFolder = Folder;
  if (!FModelFolder.empty() && FModelFolder.back() != '/' && FModelFolder.back() != '\\') FModelFolder += '/';
}

TCrewMember* TCrew::AddMember(const std::string& FileName) {
  TCrewMember* member = TCrewMember::CreateFromFile(this, FModelFolder + CrewFileName(FileName));
  FMembers.push_back(member);
  member->SetParent(this);
  UpdateModes();
  if (FVertexBuffer) FillBuffers();
  return member;
}

void TCrew::MemberGone(TCrewMember* Member) {
  std::erase(FMembers, Member);
  UpdateModes();
  if (FVertexBuffer) FillBuffers();
}

void TCrew::InsertDXComponent(TDXComponent* Child) {
  TBoatFrame::InsertDXComponent(Child);
  if (auto* member = DynamicCast<TCrewMember>(Child); member && member->FCrew != this) {
    member->FCrew = this;
    if (std::find(FMembers.begin(), FMembers.end(), member) == FMembers.end()) FMembers.push_back(member);
    UpdateModes();
  }
}

void TCrew::RemoveDXComponent(TDXComponent* Child) { TBoatFrame::RemoveDXComponent(Child); }

void TCrew::SetAutomatic(bool On) {
  if (On == FAutomatic) return;
  FAutomatic = On;
  FHikeController->SetActive(!On);
  UpdateModes();
}

void TCrew::UpdateModes() {
  for (size_t i = 0; i < FMembers.size(); ++i)
    FMembers[i]->Mode = static_cast<uint8_t>((FAutomatic ? 2 : 0) | (i == 0 ? 1 : 0));
}

void TCrew::InsertIntoBoat(TBoat& Boat) {
  // The boat owns the crew, whose frame hangs from her container.
  if (Owner() != &Boat) {
    if (Owner()) Owner()->RemoveComponent(this);
    Boat.InsertComponent(this);
  }
  TBoatFrames* parts = Boat.Parts();
  SetParent(parts ? static_cast<TDXComponent*>(parts) : &Boat);
  // The members in the crew's frame, each with his trapeze wire.
  for (size_t i = FMembers.size(); i-- > 0;) {
    FMembers[i]->SetParent(this);
    FMembers[i]->MakeTrapezeRope(Boat, *Parent());
  }
  UpdateModes();
  // The beam across all her hulls' waterlines.
  double lo = 0, hi = 0;
  for (int32_t h = parts ? parts->GetHullCount() - 1 : -1; h >= 0; --h) {
    THull* hull = parts->GetHull(h);
    const double y = hull->Position().y, half = hull->WaterlineWidth() / 2.0;
    lo = std::min(lo, y - half);
    hi = std::max(hi, y + half);
  }
  FBeam = static_cast<float>(hi - lo);
}

void TCrew::MoveChanged(TObject* Sender, float Value) {
  (void)Sender;
  for (TCrewMember* m : FMembers) m->SetPositionXLimited(m->Position().x + (m->MaxX - m->MinX) * Value);
}

void TCrew::HikeChanged(TObject* Sender, float Value) {
  (void)Sender;
  for (size_t i = FMembers.size(); i-- > 0;) {
    TCrewMember* m = FMembers[i];
    m->SetHikePos(m->HikePos() + (m->HikeMax() - m->HikeMin()) * Value);
  }
}

// ---------------------------------------------------------------- network state

void TCrew::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Flags, (void)TimeStamp;
  if (!Cursor.Fits(3)) return;
  // The member with the widest range speaks for the crew.
  const TCrewMember *xm = nullptr, *hm = nullptr;
  float xr = 0, hr = 0;
  for (const TCrewMember* m : FMembers) {
    if (m->MaxX - m->MinX > xr) xr = m->MaxX - m->MinX, xm = m;
    if (m->HikeMax() - m->HikeMin() > hr) hr = m->HikeMax() - m->HikeMin(), hm = m;
  }
  double x = 0, pos = 0;
  if (xm) x = std::nearbyint(std::clamp((xm->Position().x - xm->MinX) / xr, 0.0, 1.0) * 255);
  if (hm) pos = std::nearbyint(std::clamp(double(hm->HikePos() - hm->HikeMin()) / hr, 0.0, 1.0) * 65535);
  if (std::isnan(x)) x = 0;
  if (std::isnan(pos)) pos = 0;
  const uint16_t p = static_cast<uint16_t>(pos);
  Cursor.Pos[0] = static_cast<uint8_t>(x);
  Cursor.Pos[1] = static_cast<uint8_t>(p);
  Cursor.Pos[2] = static_cast<uint8_t>(p >> 8);
  Cursor.Pos += 3;
}

void TCrew::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(3)) return;
  const uint8_t x = Cursor.Pos[0];
  const uint16_t pos = static_cast<uint16_t>(Cursor.Pos[1] | (Cursor.Pos[2] << 8));
  Cursor.Pos += 3;
  for (size_t i = FMembers.size(); i-- > 0;) FMembers[i]->ReceiveState(x, pos, Info);
}

// ---------------------------------------------------------------- crew device

void TCrew::CreateBuffers() {
  TBoatFrame::CreateBuffers();
  FillBuffers();
}

void TCrew::FillBuffers() {
  FVertexBuffer.reset();
  FIndexBuffer.reset();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  size_t vertices = 0, indices = 0;
  for (TCrewMember* m : FMembers)
    for (TBodyPart& p : m->Parts()) {
      p.BaseVertex = static_cast<int32_t>(vertices);
      p.FirstIndex = static_cast<int32_t>(indices);
      vertices += p.Vertices.size();
      indices += p.Indices.size();
    }
  // 16-bit indices reach 65535 vertices: a larger crew is not drawn.
  if (vertices == 0 || indices == 0 || vertices > 65535) return;
  std::vector<TD3DMeshVertex> vb;
  std::vector<uint16_t> ib;
  vb.reserve(vertices);
  ib.reserve(indices);
  for (TCrewMember* m : FMembers)
    for (const TBodyPart& p : m->Parts()) {
      vb.insert(vb.end(), p.Vertices.begin(), p.Vertices.end());
      for (uint16_t i : p.Indices) ib.push_back(static_cast<uint16_t>(i + p.BaseVertex));
    }
  FIndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, static_cast<uint32_t>(ib.size()),
                                                                      ib.data());
  FVertexBuffer = d3d->BufferManager().CreateVertexBufferStatic(kCrewFVF, static_cast<uint32_t>(vb.size()),
                                                                sizeof(TD3DMeshVertex));
  if (FVertexBuffer)
    if (void* dst = FVertexBuffer->Lock(0, 0)) {
      std::memcpy(dst, vb.data(), vb.size() * sizeof(TD3DMeshVertex));
      FVertexBuffer->Unlock();
    }
  if (FStateBlock) CreateStateBlocks();
}

void TCrew::CreateStateBlocks() {
  TBoatFrame::CreateStateBlocks();
  FStateBlock.reset();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FVertexBuffer || !FIndexBuffer) return;
  TD3DStateBlockDesc desc;
  desc.Name = "Crew";
  desc.VertexBuffer = FVertexBuffer.get();
  desc.IndexBuffer = FIndexBuffer.get();
  desc.FVF = kCrewFVF;
  desc.ColorOp = D3DTOP_MODULATE;
  desc.ColorArg1 = D3DTA_TEXTURE;
  desc.ColorArg2 = D3DTA_DIFFUSE;
  desc.SetColorVertex = true;
  desc.ColorVertex = false;
  desc.AlphaBlend = false;
  FStateBlock = d3d->StateBlockManager().CreateStateBlock(desc);
}

void TCrew::ReleaseBuffers() {
  FStateBlock.reset();
  FVertexBuffer.reset();
  FIndexBuffer.reset();
  TBoatFrame::ReleaseBuffers();
}

void TCrew::ReleaseStateBlocks() {
  FStateBlock.reset();
  TBoatFrame::ReleaseStateBlocks();
}

void RegisterCrewClasses() {
  RegisterClasses({&TCrewCollection::StaticClassInfo(), &TCrewCollectionItem::StaticClassInfo(),
                   &TCrew::StaticClassInfo(), &TCrewMember::StaticClassInfo()});
}
