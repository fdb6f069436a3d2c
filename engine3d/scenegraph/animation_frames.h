// Two small frame classes: TD3DAnimationFrame, a frame moved by a
// key-frame animation, and TD3DObject, a frame whose contents come from a
// named 3D file.
//
// TD3DAnimationFrame:
// The frame plays the position and rotation tracks of an ID3DAnimation
// (keyframe_animations.h) over a normalised time 0..1: each frame it
// advances Time by Speed × the simulated step, wraps (Loop) or clamps it,
// and sets its local matrix from the interpolated keys. Its matrix is
// fixed (the fixed-matrix option): it comes from the keys, not from the
// frame's named rotations.
//
// Units: Time is a cycle fraction, Speed cycle fractions per second.
#pragma once

#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/keyframe_animations.h"

class TD3DVisual;

class TD3DAnimationFrame : public TD3DFrame {
  KV_CLASS(TD3DAnimationFrame, TD3DFrame)
 public:
  explicit TD3DAnimationFrame(TComponent* AOwner);
  ~TD3DAnimationFrame() override;

  // Stores a different animation, takes its loop flag and resets. An
  // interface that is not an ID3DAnimation is kept but gives no tracks.
  void SetAnimation(IInterface* Animation) override;
  // The component step, then, while playing with tracks, SetTime with
  // Time + Speed × step.
  void Simulate(const TSimInfo& SimInfo) override;

  // Time 0, both cursors at the heads of the tracks, Speed 1 / duration
  // (0 when the duration is not positive).
  void Reset();
  // Wraps (Loop: into [0, 1)) or clamps (into [0, 1]) T, then, when it
  // differs from Time, places the frame at it. A non-finite T is ignored.
  void SetTime(float T);

  float Time() const noexcept { return FTime; }
  float Speed() const noexcept { return FSpeed; }
  void SetSpeed(float Value) noexcept { FSpeed = Value; }
  bool Playing() const noexcept { return FPlaying; }
  void SetPlaying(bool Value) noexcept { FPlaying = Value; }
  bool Loop() const noexcept { return FLoop; }
  void SetLoop(bool Value) noexcept { FLoop = Value; }
  ID3DAnimation* AnimationTracks() const noexcept { return FTracks.Get(); }

 private:
  void PlaceRotation(float T);
  void PlacePosition(float T);

  bool FPlaying = true;
  float FSpeed = 1.0f;
  bool FLoop = true;
  TAnimationPositionKey* FPositionKeys = nullptr;
  TAnimationRotationKey* FRotationKeys = nullptr;
  TAnimationPositionKey* FPositionCursor = nullptr;
  TAnimationRotationKey* FRotationCursor = nullptr;
  float FTime = 0;
  // The animation as its own interface (the frame keeps the IInterface).
  TInterfacePtr<ID3DAnimation> FTracks;
};

// A frame showing a 3D file: one visual with the file's mesh (shared
// through the mesh manager) and, for files other than ".mesh", copies of
// the file's collision spheres. Sceneries use it for their objects, boats
// for decorations. Its placement is streamed as a whole matrix.
class TD3DObject : public TD3DFrame {
  KV_CLASS(TD3DObject, TD3DFrame)
 public:
  explicit TD3DObject(TComponent* AOwner);
  ~TD3DObject() override;

  // The frame assign, then Description and FileName (through its setter);
  // the contents come from the file again, not as copies.
  void Assign(TPersistent* Source) override;
  // Forgets the visual when it leaves.
  void RemoveDXComponent(TDXComponent* Child) override;

  const std::string& Description() const noexcept { return FDescription; }
  void SetDescription(const std::string& Value) { FDescription = Value; }
  const std::string& FileName() const noexcept { return FFileName; }
  // A changed name frees the visual and the collision spheres, then loads
  // the file named below the owner's 3D-object folder (the resource path
  // of kind 2), which the name may not leave (EContentPathError). Loader
  // errors pass unchanged.
  void SetFileName(const std::string& Value);
  TD3DVisual* Visual() const noexcept { return FVisual; }

 private:
  void FreeContents();
  void LoadContents();

  std::string FDescription;
  std::string FFileName;
  TD3DVisual* FVisual = nullptr;
};

// The cursor for cycle fraction T: restarts at Head when T lies before
// Cursor, then moves on while the next key's time is at or below T.
template <class Key>
Key* AdvanceKeyCursor(Key* Head, Key* Cursor, float T) noexcept {
  if (!Cursor || T < Cursor->Time) Cursor = Head;
  while (Cursor && Cursor->Next && Cursor->Next->Time <= T) Cursor = Cursor->Next;
  return Cursor;
}

// Registers TD3DFrame, TD3DAnimationFrame and TD3DObject for streaming.
void RegisterAnimationFrameClasses();
