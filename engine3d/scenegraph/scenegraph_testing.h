// Test doubles of the frame tree's tests: a recording scene device with a
// one-plane frustum, a stand-in device handle, a box-shaped drawable and
// a root frame that answers a model folder. Included by test programs only.
#pragma once

#include <string>
#include <vector>

#include "engine3d/scenegraph/d3d_components.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/scene_device.h"
#include "foundation/math_types.h"
#include "platform/core/numbers.h"

// The tree only stores and hands on the device owner; logic tests give it
// this address, which nothing dereferences while a TRecordingSceneDevice
// is installed.
inline TDirect3D* FakeDirect3D() {
  alignas(64) static unsigned char storage[64];
  return reinterpret_cast<TDirect3D*>(storage);
}

// Records the calls the tree makes of the device. The frustum is the half
// space x >= PlaneX: a box is out of view only when all eight corners lie
// at x < PlaneX.
class TRecordingSceneDevice final : public ISceneDevice {
 public:
  TRecordingSceneDevice() { SetSceneDevice(this); }
  ~TRecordingSceneDevice() override { SetSceneDevice(nullptr); }

  std::vector<std::string> Calls;
  double PlaneX = -1e300;
  float Scale = 1000.0f;
  float Far = 10000.0f;
  bool Record = true;

  void SetWorldMatrix(TDirect3D&, const TD3DMatrixDbl& M) override {
    Log("SetWorldMatrix(" + FloatToStr(M._41) + ", " + FloatToStr(M._42) + ", " + FloatToStr(M._43) + ")");
  }
  void SetAmbient(TDirect3D&, uint32_t Colour) override { Log("SetAmbient(" + IntToHex(Colour, 6) + ")"); }
  bool BoxInView(TDirect3D&, const TCoord3DDbl (&Corners)[8]) override {
    for (const TCoord3DDbl& c : Corners)
      if (c.x >= PlaneX) return true;
    return false;
  }
  float ProjectionScale(TDirect3D&) override { return Scale; }
  float FarPlane(TDirect3D&) override { return Far; }
  void SetCameraFOV(TDirect3D&, float FOV) override { Log("SetCameraFOV(" + FloatToStr(FOV, 7) + ")"); }
  void SetCameraMatrix(TDirect3D&, const TD3DMatrixDbl& M) override {
    Log("SetCameraMatrix(" + FloatToStr(M._41) + ", " + FloatToStr(M._42) + ", " + FloatToStr(M._43) + ")");
  }

 private:
  void Log(std::string s) {
    if (Record) Calls.push_back(std::move(s));
  }
};

// A drawable box of half-size Half around its parent's origin, in the
// passes Flags; counts its draws.
class TTestDrawable : public TD3DComponent {
  KV_CLASS(TTestDrawable, TD3DComponent)
 public:
  explicit TTestDrawable(TComponent* AOwner) : TD3DComponent(AOwner) {}
  ~TTestDrawable() override { DestroyTree(); }

  void Setup(const TCoord3DDbl& Centre, double Half, uint8_t Flags) {
    FCentre = Centre;
    FHalf = Half;
    SetRenderFlags(Flags);
    InvalidateBounds();
  }
  void GetLocalBox(TBox3DDbl& Box) override {
    Box = {{FCentre.x - FHalf, FCentre.y - FHalf, FCentre.z - FHalf},
           {FCentre.x + FHalf, FCentre.y + FHalf, FCentre.z + FHalf}};
  }
  void GetBox(TBox3DDbl& Box) override { Box = GetLocalBoxCached(); }
  TFrameContentKind FrameContentKind() const override { return TFrameContentKind::fkVisual; }
  // Level i for sizes at or above LODSizes[i].
  int32_t GetLODIndex(float Size) override {
    int32_t lod = static_cast<int32_t>(LODSizes.size());
    for (size_t i = 0; i < LODSizes.size(); ++i)
      if (Size >= LODSizes[i]) return static_cast<int32_t>(i);
    return lod;
  }
  void LODChanged() override { ++LODChanges; }
  void RenderOpaque() override {
    TD3DComponent::RenderOpaque();
    ++OpaqueDraws;
  }
  void RenderTransparent() override {
    TD3DComponent::RenderTransparent();
    ++TransparentDraws;
  }

  std::vector<float> LODSizes;
  int LODChanges = 0;
  int OpaqueDraws = 0;
  int TransparentDraws = 0;

 private:
  TCoord3DDbl FCentre{};
  double FHalf = 0.5;
};
inline KV_IMPLEMENT_CLASS(TTestDrawable, TD3DComponent)

// A root frame that answers its 3D-object folder (with a trailing "/") for
// resource kind 2, as sceneries and boats do, and nothing for other kinds.
class TFolderOwner : public TD3DFrame {
 public:
  explicit TFolderOwner(const std::string& Folder) : TD3DFrame(nullptr), FFolder(Folder) {}
  ~TFolderOwner() override { DestroyTree(); }
  void GetResourcePath(TComponent*, int32_t Kind, std::string& Path) override {
    Path = Kind == 2 ? FFolder + "/" : std::string();
  }

 private:
  std::string FFolder;
};
