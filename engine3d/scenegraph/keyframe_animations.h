// Key tracks of an animated frame.
//
// TD3DAnimation holds a named animation with a position track and a
// rotation track built from VRML 97 interpolator nodes, and hands them out
// through the reference-counted interface ID3DAnimation. The animation
// frame (animation_frames.h) finds the frame it drives by FrameName and
// interpolates the tracks every frame; this unit only builds and holds the
// keys.
//
// Key times are fractions 0..1 of the animation's cycle. Each key also
// carries InvDT = 1 / (its time − the previous key's time), and a position
// key the step Delta from the previous key's value, so that a consumer at
// cycle fraction t between a key k and its successor n computes
//   position  k.Value + n.Delta × (t − k.Time) × n.InvDT
//   rotation  slerp(k.Rotation, n.Rotation, (t − k.Time) × n.InvDT).
// The first key has InvDT 0 and Delta 0. A key whose time does not exceed
// its predecessor's (a zero or backward interval) also gets InvDT 0, so
// the value steps at that time instead of receiving an infinite factor.
//
// Axes: VRML content is y-up and right-handed, frames are z-up; positions
// and rotation axes exchange y and z, and rotation angles change sign
// because that exchange mirrors the handedness.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "foundation/interfaces.h"
#include "foundation/math_types.h"
#include "platform/core/object.h"
#include "platform/graphics/d3dx_math.h"

class TVRMLPositionInterpolator;
class TVRMLOrientationInterpolator;

struct TAnimationPositionKey {
  TAnimationPositionKey* Next;
  // Cycle fraction 0..1.
  float Time;
  // 1 / (Time − previous Time); 0 for the first key and for an interval
  // that is not positive.
  float InvDT;
  // Value − previous Value; 0 for the first key. Metres.
  TCoord3D Delta;
  TCoord3D Value;
};

struct TAnimationRotationKey {
  TAnimationRotationKey* Next;
  float Time;
  float InvDT;
  // Unit quaternion.
  TQuaternion Rotation;
};

// {6F1C3A52-9B0E-4C1D-8A77-3E2D5B9C0A11}
inline constexpr TGUID IID_ID3DAnimation = {0x6F1C3A52, 0x9B0E, 0x4C1D, {0x8A, 0x77, 0x3E, 0x2D, 0x5B, 0x9C, 0x0A, 0x11}};

class ID3DAnimation : public IInterface {
 public:
  // Cycle length, s.
  virtual float GetDuration() = 0;
  virtual void GetFrameName(std::string& Name) = 0;
  virtual bool GetLoop() = 0;
  virtual void GetName(std::string& Name) = 0;
  // First key of each track; null when the track is empty. The keys live
  // as long as the animation.
  virtual TAnimationPositionKey* GetPositionKeys() = 0;
  virtual TAnimationRotationKey* GetRotationKeys() = 0;
  virtual void SetFrameName(const std::string& Name) = 0;

 protected:
  ~ID3DAnimation() = default;
};

// Counted from 0: the first TInterfacePtr that takes it holds it, and the
// last Release frees it.
class TD3DAnimation final : public TObject, public ID3DAnimation {
  KV_CLASS(TD3DAnimation, TObject)
 public:
  TD3DAnimation() = default;
  ~TD3DAnimation() override = default;

  // ---- IInterface
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t AddRef() override;
  int32_t Release() override;

  // ---- ID3DAnimation
  float GetDuration() override { return FDuration; }
  void GetFrameName(std::string& Name) override { Name = FFrameName; }
  bool GetLoop() override { return FLoop; }
  void GetName(std::string& Name) override { Name = FName; }
  TAnimationPositionKey* GetPositionKeys() override { return FPositionKeys.empty() ? nullptr : &FPositionKeys.front(); }
  TAnimationRotationKey* GetRotationKeys() override { return FRotationKeys.empty() ? nullptr : &FRotationKeys.front(); }
  void SetFrameName(const std::string& Name) override { FFrameName = Name; }

  // Filled by the frame builder from the VRML TimeSensor (cycleInterval,
  // loop) and the names it gives.
  void SetName(const std::string& Value) { FName = Value; }
  void SetDuration(float Seconds) { FDuration = Seconds; }
  void SetLoop(bool Value) { FLoop = Value; }

  // One position key per key of the node, its value with y and z
  // exchanged. Keys beyond the end of keyValue are ignored.
  void AddPositionInterpolator(const TVRMLPositionInterpolator& Node);
  // One rotation key per key of the node: axis with y and z exchanged,
  // angle negated. Keys beyond the end of keyValue are ignored.
  void AddOrientationInterpolator(const TVRMLOrientationInterpolator& Node);
  // Appends a key at cycle fraction Time (see the file comment for InvDT
  // and Delta).
  void AddPositionKey(const TCoord3D& Value, float Time);
  // Appends the rotation of Angle (radians) about Axis; a zero axis is no
  // rotation.
  void AddRotationKey(const TCoord3D& Axis, float Angle, float Time);

  int32_t RefCount() const noexcept { return FRefCount; }
  int32_t PositionKeyCount() const noexcept { return static_cast<int32_t>(FPositionKeys.size()); }
  int32_t RotationKeyCount() const noexcept { return static_cast<int32_t>(FRotationKeys.size()); }

 private:
  std::string FName;
  std::string FFrameName;
  float FDuration = 0;
  // Deques keep the keys in place as they are appended, so the Next links
  // stay valid.
  std::deque<TAnimationPositionKey> FPositionKeys;
  std::deque<TAnimationRotationKey> FRotationKeys;
  bool FLoop = false;
  int32_t FRefCount = 0;
};

// 1 / (Time − PreviousTime), or 0 when that interval is not positive or
// its inverse is not finite.
float KeyIntervalFactor(float PreviousTime, float Time) noexcept;
