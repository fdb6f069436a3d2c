/*
 * Plays key-frame tracks onto a frame's local matrix, and fills another kind of frame from a named
 * 3D file. Simulate advances the cycle time and hands it to SetTime, which brings it into range
 * and then places rotation and position. One cursor per track is kept between calls, so forward
 * play goes on from the last key instead of searching from the head. For file objects SetFileName
 * is the way to the contents: it frees the old ones before it loads, and Assign goes through it
 * too.
 */
#include "engine3d/scenegraph/animation_frames.h"

#include <cmath>

#include "engine3d/scenegraph/visuals.h"
#include "platform/core/classes.h"
#include "platform/core/content_paths.h"
#include "platform/core/folders.h"
#include "platform/core/text.h"
#include "platform/core/typinfo.h"

KV_IMPLEMENT_CLASS(TD3DAnimationFrame, TD3DFrame)

namespace {

// The interpolation factor between a key at KeyTime and its successor.
// Before the first key the factor would be negative and extrapolate; the
// track holds its first value there instead.
float SegmentFactor(float T, float KeyTime, float NextInvDT) {
  const float f = (T - KeyTime) * NextInvDT;
  // Written as a negated test so that NaN gives 0 as well. With keys at 0.25 and 0.75 and an
  // inverse span of 2, T = 0.5 gives 0.5 and T = 0.1 gives −0.3, held at 0.
  if (!(f > 0)) return 0;
  return f < 1 ? f : 1;
}

}  // namespace

TD3DAnimationFrame::TD3DAnimationFrame(TComponent* AOwner) : TD3DFrame(AOwner) {
  SetOptions(Options() | foFixedMatrix);
}

TD3DAnimationFrame::~TD3DAnimationFrame() { DestroyTree(); }

void TD3DAnimationFrame::SetAnimation(IInterface* Animation) {
  if (Animation == TD3DFrame::Animation()) return;
  TD3DFrame::SetAnimation(Animation);
  FTracks = QueryAs<ID3DAnimation>(Animation, IID_ID3DAnimation);
  // Without tracks the loop flag keeps its earlier value.
  if (FTracks) FLoop = FTracks->GetLoop();
  Reset();
}

void TD3DAnimationFrame::Reset() {
  // Only the playing state is reset here. The matrix stays as it is until SetTime gets a time
  // other than 0.
  FTime = 0;
  FPositionKeys = FTracks ? FTracks->GetPositionKeys() : nullptr;
  FRotationKeys = FTracks ? FTracks->GetRotationKeys() : nullptr;
  FPositionCursor = FPositionKeys;
  FRotationCursor = FRotationKeys;
  const float duration = FTracks ? FTracks->GetDuration() : 0;
  // A 4 s animation runs at 0.25 cycles per second.
  FSpeed = duration > 0 ? 1 / duration : 0;
}

void TD3DAnimationFrame::Simulate(const TSimInfo& SimInfo) {
  TD3DFrame::Simulate(SimInfo);
  if ((FPositionKeys || FRotationKeys) && FPlaying) SetTime(FTime + FSpeed * SimInfo.DT);
}

void TD3DAnimationFrame::SetTime(float T) {
  if (!std::isfinite(T)) return;
  // 1. Whole cycles are removed at once rather than one at a time, so a
  // large step cannot keep the loop busy.
  if (FLoop) {
    if (T < 0 || T >= 1) {
      // 2.25 becomes 0.25 and −0.25 becomes 0.75.
      T = static_cast<float>(static_cast<double>(T) - std::floor(static_cast<double>(T)));
      // A tiny negative time such as −1e-9 ends just below 1 as a double but rounds to 1 as a
      // float, which would fall outside [0, 1).
      if (T >= 1) T = 0;
    }
  } else if (T < 0) {
    T = 0;
  } else if (T > 1) {
    T = 1;
  }
  // 2.
  if (T == FTime) return;
  FTime = T;
  // 3. and 4.
  if (FRotationCursor) PlaceRotation(T);
  if (FPositionCursor) PlacePosition(T);
}

void TD3DAnimationFrame::PlaceRotation(float T) {
  // SetTime has checked the cursor, which comes from the head, so the result is not null and can
  // be dereferenced.
  FRotationCursor = AdvanceKeyCursor(FRotationKeys, FRotationCursor, T);
  const TAnimationRotationKey& key = *FRotationCursor;
  TQuaternion q = key.Rotation;
  // The last key has no successor, so its rotation is held to the end of the cycle.
  if (const TAnimationRotationKey* next = key.Next)
    QuaternionSlerp(q, key.Rotation, next->Rotation, SegmentFactor(T, key.Time, next->InvDT));
  D3DMATRIX r;
  MatrixRotationQuaternion(r, q);
  const TCoord3DDbl p = Position();
  // The translation row repeats the current position, so an animation with rotation keys alone
  // turns the frame without moving it.
  const TD3DMatrixDbl m = {r._11, r._12, r._13, 0, r._21, r._22, r._23, 0, r._31, r._32, r._33, 0, p.x, p.y, p.z, 1};
  SetLocalMatrix(m);
}

void TD3DAnimationFrame::PlacePosition(float T) {
  FPositionCursor = AdvanceKeyCursor(FPositionKeys, FPositionCursor, T);
  const TAnimationPositionKey& key = *FPositionCursor;
  TCoord3DDbl p{key.Value.x, key.Value.y, key.Value.z};
  if (const TAnimationPositionKey* next = key.Next) {
    const double f = SegmentFactor(T, key.Time, next->InvDT);
    // Delta on the later key is the whole step from the current one: x = 10 with Delta 4 and a
    // factor of 0.25 gives 11.
    p = {key.Value.x + f * next->Delta.x, key.Value.y + f * next->Delta.y, key.Value.z + f * next->Delta.z};
  }
  SetPosition(p);
}

// ================================================================ TD3DObject

static const TPropList* ObjectProps() {
  static const TPropList list{
      Prop::String("Description", &TD3DObject::Description, &TD3DObject::SetDescription),
      Prop::String("FileName", &TD3DObject::FileName, &TD3DObject::SetFileName),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TD3DObject, TD3DFrame, &ObjectProps)

TD3DObject::TD3DObject(TComponent* AOwner) : TD3DFrame(AOwner) {
  SetOptions(Options() | foFixedMatrix | foStreamMatrix);
}

TD3DObject::~TD3DObject() {
  delete FVisual;
  FVisual = nullptr;
  DestroyTree();
}

void TD3DObject::Assign(TPersistent* Source) {
  auto* source = DynamicCast<TD3DObject>(Source);
  if (!source || source == this) {
    TD3DFrame::Assign(Source);
    return;
  }
  // Read before the frame assign, because the copy of the visual is found by its position among
  // the children; −1 means the source has no visual.
  const int32_t visualIndex = source->FVisual ? source->IndexOfChild(source->FVisual) : -1;
  TD3DFrame::Assign(Source);
  // The frame assign copied the source's children; the copies of its file
  // contents give way to the file itself, loaded below, so that the object
  // does not end up with both.
  if (visualIndex >= 0 && visualIndex < GetChildCount()) delete GetChild(visualIndex);
  FreeContents();
  FDescription = source->FDescription;
  // Cleared so that SetFileName sees a change even when both objects name the same file; otherwise
  // it would return early and leave this object empty.
  FFileName.clear();
  SetFileName(source->FFileName);
}

void TD3DObject::RemoveDXComponent(TDXComponent* Child) {
  TD3DFrame::RemoveDXComponent(Child);
  // A visual that still has this object as its parent after the base call is kept.
  if (Child == FVisual && Child->Parent() != this) FVisual = nullptr;
}

void TD3DObject::SetFileName(const std::string& Value) {
  if (Value == FFileName) return;
  // Stored before the load, since LoadContents reads the name from this field.
  FFileName = Value;
  FreeContents();
  if (!Value.empty()) LoadContents();
}

// Removes all collision spheres of the object, whether they came from the file or not. It must
// also work on an empty object, as Assign runs it just before SetFileName does.
void TD3DObject::FreeContents() {
  delete FVisual;
  FVisual = nullptr;
  while (GetCollisionSphereCount() > 0) delete GetCollisionSphere(GetCollisionSphereCount() - 1);
}

void TD3DObject::LoadContents() {
  std::string folder;
  GetResourcePath(this, 2, folder);
  const std::string path = ResolveContentPath(folder, FFileName);
  TD3DVisual* visual = TD3DVisual::CreateFromFile(path, true);
  FVisual = visual;
  visual->SetParent(this);
  if (SameText(ExtractFileExt(path), ".mesh")) return;
  // The file's collision spheres: loaded once as a frame, copied, freed.
  std::unique_ptr<TD3DFrame> loaded(TD3DFrame::CreateFromFile(nullptr, path, false));
  for (int32_t i = 0; i < loaded->GetCollisionSphereCount(); ++i) {
    // The originals go away with the temporary frame at the end of this method, so the object
    // needs spheres of its own.
    auto* sphere = new TCollisionSphere(this);
    sphere->Assign(loaded->GetCollisionSphere(i));
    sphere->SetParent(this);
  }
}

void RegisterAnimationFrameClasses() { RegisterClasses<TD3DFrame, TD3DAnimationFrame, TD3DObject>(); }
