// TWaveField: the frame that draws the sea. Every frame it lays the
// projected grid over the water the camera sees, samples the wave engine at
// every grid vertex, shades each vertex from the sky, sun and moon and
// rewrites a dynamic vertex stream that one indexed triangle list draws.
//
// Inserted into the root scene as "wavefield" (transparency sort key 99)
// and registered with TExtScene::SetWaveField. Near the camera the vertices
// follow the waves; beyond 100 m the surface is flat and only its shading
// carries them. The field owns the breakers and steps and draws the hulls'
// sprays, which their hulls own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/scenegraph/d3d_frames.h"
#include "environment/breakers.h"
#include "environment/environment_hooks.h"
#include "environment/wave_field_grid.h"
#include "environment/wave_samples.h"
#include "foundation/colors.h"

class TExtScene;
struct TLightingInfo;
class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DTexture;
class TD3DVertexBufferDynamic;
class TD3DVertexStream;
class THydroEngine;
class TSpray;

// One grid vertex as the device reads it: position relative to the frame,
// diffuse and specular colours (ARGB), texture set 0 and a second,
// three-component set that nothing writes or reads.
struct TWaveFieldVertex {
  float x, y, z;
  uint32_t Diffuse, Specular;
  float u, v;
  float Unused[3];
};
static_assert(sizeof(TWaveFieldVertex) == 40);

// The grid's triangle indices, columns inner: two triangles per quad, the
// diagonal mirrored about the middle column so that the grid is symmetric
// about the view direction; double-sided adds each triangle again with the
// opposite winding.
std::vector<uint16_t> WaveFieldIndices(int32_t Columns, int32_t Rows, bool DoubleSided);

// What the shading of one vertex reads.
struct TWaveShadeInput {
  TCoord3D Normal{0, 0, 1};
  // Unit vector from the vertex towards the camera.
  TCoord3D Eye{0, 0, 1};
  // The camera's depression angle, rad (0 when it looks up).
  float CameraDepression = 0;
  float Foam = 0;
};

// Diffuse and specular colour (ARGB) of a sea vertex under the scene's
// lighting, from the water colour ramp.
void ShadeWaveVertex(const TColorInterpolator& Ramp, const TLightingInfo& Light, const TWaveShadeInput& In,
                     uint32_t& Diffuse, uint32_t& Specular);

class TWaveField final : public TD3DFrame, public IWaveFieldSurface {
  KV_CLASS(TWaveField, TD3DFrame)
 public:
  explicit TWaveField(TExtScene* Scene);
  ~TWaveField() override;

  // ---- IWaveFieldSurface
  bool Visible() override { return FVisible; }
  void SetHeight(float Height) override;
  float Height() override { return static_cast<float>(Position().z); }
  void SetWaterTextureFile(const std::string& File) override;
  void SetViewDistance(float Distance) override { FViewDistance = Distance; }

  // Level clamped to 0..8; texture size in metres (the water texture
  // repeats every texture size metres).
  void SetResolution(int32_t Level, float TextureSize);
  void SetDoubleSided(bool Value);
  // The scenery's own water texture, used instead of the default when it
  // exists.
  void SetSceneryWaterTexture(const std::string& File);
  // The spray's texture; only its alpha is used.
  void SetSprayTextureFile(const std::string& File);

  // Particles of every spray, clamped to kMinSprayParticles ..
  // kMaxSprayParticles; the program maps its "SprayRes" setting to it.
  void SetSprayRes(int32_t Count);
  int32_t SprayParticleCount() const noexcept { return FSprayParticleCount; }
  // A spray thrown from a hull's waterline, with the field's particle
  // count; listed until the caller frees it (which is how it is removed).
  std::unique_ptr<TSpray> AddSpray(TD3DFrame* HullFrame, THydroEngine* Engine, float WaterlineLength,
                                   float SprayFactor);
  void RemoveSpray(TSpray* Spray);
  const std::vector<TSpray*>& Sprays() const noexcept { return FSprays; }
  TWaveFieldBreakers& Breakers() noexcept { return *FBreakers; }
  // Grows the spray vertex stream to the largest vertex count among the
  // breakers and the sprays, so that none of them writes more at once
  // than it holds.
  void ResizeSprayStream();
  int32_t SprayVertexCount() const;

  // The surface under a point, with the scene camera as viewer.
  void GetSurfaceAt(TSurfaceSample& Sample);
  // Visuals whose transparent pass (the water masks of hulls) is drawn
  // before the water; not owned. Adding one twice keeps one entry.
  void AddMaskVisual(TD3DComponent* Visual);
  void RemoveMaskVisual(TD3DComponent* Visual);
  const std::vector<TD3DComponent*>& MaskVisuals() const noexcept { return FMaskVisuals; }

  // Steps 2 to 6 of a frame for a given view: region, rows, placement,
  // sampling and shading. Simulate calls it with the device camera's view;
  // answers Visible().
  bool UpdateField(const TWaveFieldView& View, double Time);

  // ---- frame overrides
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void LoadTextures() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void ReleaseTextures() override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void RenderOpaque() override;
  void RenderTransparent() override;

  const TWaveFieldGrid& Grid() const noexcept { return FGrid; }
  int32_t TriangleCount() const noexcept { return FTriangleCount; }
  bool DoubleSided() const noexcept { return FDoubleSided; }
  float TextureSize() const noexcept { return FTextureSize; }
  float ViewDistance() const noexcept { return FViewDistance; }
  const std::vector<TWaveFieldVertex>& Vertices() const noexcept { return FVertices; }
  const std::vector<TWaveGridSample>& Samples() const noexcept { return FSamples; }
  const std::vector<uint16_t>& Indices() const noexcept { return FIndices; }
  const TColorInterpolator& ColorRamp() const noexcept { return FColors; }
  const std::string& WaterTextureFile() const noexcept { return FWaterTextureFile; }
  const std::string& SprayTextureFile() const noexcept { return FSprayTextureFile; }
  TExtScene* ExtScene() const noexcept { return FScene; }

 private:
  bool MakeView(TWaveFieldView& View);
  void RebuildIndices();
  void ReloadDeviceObjects();

  TExtScene* FScene;
  TColorInterpolator FColors;
  TWaveFieldGrid FGrid;
  bool FDoubleSided = true;
  bool FVisible = false;
  int32_t FTriangleCount = 0;
  float FTextureSize = 50, FInverseTextureSize = 1.0f / 50;
  float FViewDistance = 10000;
  float FOriginU = 0, FOriginV = 0, FScrollU = 0, FScrollV = 0;
  std::vector<TWaveGridSample> FSamples;
  std::vector<TWaveFieldVertex> FVertices;
  std::vector<uint16_t> FIndices;
  std::string FWaterTextureFile, FSceneryWaterTexture;
  std::vector<TD3DComponent*> FMaskVisuals;
  std::unique_ptr<TD3DVertexBufferDynamic> FVertexBuffer;
  std::unique_ptr<TD3DTexture> FWaterTexture;
  std::unique_ptr<TD3DIndexBufferStatic> FIndexBuffer;
  std::unique_ptr<TD3DStateBlock> FWaterBlock;
  std::unique_ptr<TWaveFieldBreakers> FBreakers;
  int32_t FSprayParticleCount = 1024;
  // Not owned: each hull frees its own.
  std::vector<TSpray*> FSprays;
  std::string FSprayTextureFile;
  std::unique_ptr<TD3DTexture> FSprayTexture;
  // Owned by the device's buffer manager.
  TD3DVertexStream* FSprayStream = nullptr;
  std::unique_ptr<TD3DIndexBufferStatic> FSprayIndexBuffer;
  std::unique_ptr<TD3DStateBlock> FSprayBlock, FSprayIndexedBlock;
};
