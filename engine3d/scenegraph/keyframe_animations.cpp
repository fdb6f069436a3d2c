/*
 * Builds the position and rotation key lists of a reference-counted animation, from single keys or
 * whole VRML interpolator nodes. Each new key stores the inverse of the time since its
 * predecessor, and a position key also the step in value, so playback need not divide. The
 * predecessor is then linked to it through Next, so keys have to be added in order of time.
 */
#include "engine3d/scenegraph/keyframe_animations.h"

#include <algorithm>
#include <cmath>

#include "engine3d/formats/vrml_nodes.h"

KV_IMPLEMENT_CLASS(TD3DAnimation, TObject)

float KeyIntervalFactor(float PreviousTime, float Time) noexcept {
  const double interval = static_cast<double>(Time) - PreviousTime;
  // Equal, backward or NaN times give 0 instead of a negative or infinite factor; 0.25 to 0.75
  // gives 2.
  if (!(interval > 0)) return 0;
  const float factor = static_cast<float>(1.0 / interval);
  // A tiny interval can overflow the float.
  return std::isfinite(factor) ? factor : 0;
}

HRESULT TD3DAnimation::QueryInterface(const TGUID& IID, void** Obj) {
  if (!Obj) return E_NOINTERFACE;
  if (IID == IID_ID3DAnimation) {
    *Obj = static_cast<ID3DAnimation*>(this);
  } else if (IID == IID_IInterface) {
    *Obj = static_cast<IInterface*>(this);
  } else {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  // Each successful query hands out a reference the caller must release.
  AddRef();
  return S_OK;
}

int32_t TD3DAnimation::AddRef() { return ++FRefCount; }

int32_t TD3DAnimation::Release() {
  // Kept in a local because the member is gone after delete this.
  const int32_t count = --FRefCount;
  if (count == 0) delete this;
  return count;
}

void TD3DAnimation::AddPositionInterpolator(const TVRMLPositionInterpolator& Node) {
  // Surplus entries of the longer list are ignored.
  const size_t count = std::min(Node.key.size(), Node.keyValue.size());
  for (size_t i = 0; i < count; ++i) {
    const TCoord3D& v = Node.keyValue[i];
    // Swaps y and z, from VRML's y-up axes to z-up.
    AddPositionKey({v.x, v.z, v.y}, Node.key[i]);
  }
}

void TD3DAnimation::AddOrientationInterpolator(const TVRMLOrientationInterpolator& Node) {
  const size_t count = std::min(Node.key.size(), Node.keyValue.size());
  for (size_t i = 0; i < count; ++i) {
    const TVRMLRotation& r = Node.keyValue[i];
    // Swapping two axes mirrors the space, so the angle changes sign to keep the same turn.
    AddRotationKey({r.x, r.z, r.y}, -r.angle, Node.key[i]);
  }
}

void TD3DAnimation::AddPositionKey(const TCoord3D& Value, float Time) {
  TAnimationPositionKey key{nullptr, Time, 0, {0, 0, 0}, Value};
  if (!FPositionKeys.empty()) {
    TAnimationPositionKey& last = FPositionKeys.back();
    key.InvDT = KeyIntervalFactor(last.Time, Time);
    key.Delta = {Value.x - last.Value.x, Value.y - last.Value.y, Value.z - last.Value.z};
  }
  FPositionKeys.push_back(key);
  // Next holds the address of the element in the list, so elements must stay in place as it grows.
  if (FPositionKeys.size() > 1) FPositionKeys[FPositionKeys.size() - 2].Next = &FPositionKeys.back();
}

void TD3DAnimation::AddRotationKey(const TCoord3D& Axis, float Angle, float Time) {
  TAnimationRotationKey key{nullptr, Time, 0, kIdentityQuaternion};
  QuaternionRotationAxis(key.Rotation, {Axis.x, Axis.y, Axis.z}, Angle);
  if (!FRotationKeys.empty()) key.InvDT = KeyIntervalFactor(FRotationKeys.back().Time, Time);
  FRotationKeys.push_back(key);
  if (FRotationKeys.size() > 1) FRotationKeys[FRotationKeys.size() - 2].Next = &FRotationKeys.back();
}
