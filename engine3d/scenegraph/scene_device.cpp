/*
 * Forwards the frame tree's device calls to TDirect3D and its camera, through one replaceable
 * global pointer. The default implementation holds no state, so a single static instance serves
 * whichever device is passed in.
 */
#include "engine3d/scenegraph/scene_device.h"

#include "engine3d/device/direct3d.h"

namespace {

class TDirect3DSceneDevice final : public ISceneDevice {
 public:
  void SetWorldMatrix(TDirect3D& Device, const TD3DMatrixDbl& Matrix) override { Device.SetWorldMatrix(Matrix); }
  void SetAmbient(TDirect3D& Device, uint32_t Colour) override { Device.SetAmbient(Colour); }
  bool BoxInView(TDirect3D& Device, const TCoord3DDbl (&Corners)[8]) override {
    return Device.Camera().BoxInView(Corners);
  }
  float ProjectionScale(TDirect3D& Device) override { return Device.Camera().PixelScale(); }
  float FarPlane(TDirect3D& Device) override { return Device.Camera().FarPlane(); }
  void SetCameraFOV(TDirect3D& Device, float FOV) override { Device.Camera().SetFOV(FOV); }
  void SetCameraMatrix(TDirect3D& Device, const TD3DMatrixDbl& Matrix) override {
    Device.Camera().SetCameraMatrix(Matrix);
  }
};

TDirect3DSceneDevice gDirect3DSceneDevice;
ISceneDevice* gSceneDevice = &gDirect3DSceneDevice;

}  // namespace

ISceneDevice& SceneDevice() noexcept { return *gSceneDevice; }

// Null is turned into the default here, so that SceneDevice() can dereference the pointer without
// a check.
void SetSceneDevice(ISceneDevice* Device) noexcept { gSceneDevice = Device ? Device : &gDirect3DSceneDevice; }
