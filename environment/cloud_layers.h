// TClouds: up to four cloud layers, each a large disc of textured
// triangles at its altitude above the water, bent with the earth's
// curvature, whose texture drifts with the wind at that height.
//
// Inserted into the root scene as "clouds" (transparent pass, sort key 100)
// and registered with TExtScene::SetClouds. Metres, radians, m/s.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/scenegraph/d3d_frames.h"
#include "environment/environment_block.h"
#include "environment/environment_hooks.h"

class TClouds;
class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DTexture;
class TD3DVertexBufferDynamic;

// Earth radius of the layers' curvature, m.
inline constexpr double kCloudEarthRadius = 6367400;

// Texture size (m) of cloud type 0..5.
float CloudTypeTextureSize(uint8_t Type);
// "cloud003.tga" for type 3, joined to Folder.
std::string CloudTextureFile(const std::string& Folder, uint8_t Type);

// One vertex: position, packed colour, texture coordinates (24 bytes).
struct TCloudVertex {
  float x, y, z;
  uint32_t Color;
  float u, v;
};
static_assert(sizeof(TCloudVertex) == 24);

class TCloudLayer {
 public:
  // Altitude above the scene's zero level, m (at least 1).
  TCloudLayer(TClouds& Clouds, uint8_t Type, float Altitude);

  void BuildVertices();
  void Recolor();
  void UpdateWind();
  // One step of DT s with the wind speed and direction at the water.
  void Drift(float DT, float WindSpeed, float WindRz);

  uint8_t CloudType() const noexcept { return FType; }
  float Altitude() const noexcept { return FAltitude; }
  // m: the texture repeats every RepeatLength.
  float RepeatLength() const noexcept { return FRepeatLength; }
  float TextureScale() const noexcept { return FTextureScale; }
  float WindFactor() const noexcept { return FWindFactor; }
  float Veering() const noexcept { return FVeering; }
  float DriftSpeed() const noexcept { return FDriftSpeed; }
  float DriftRz() const noexcept { return FDriftRz; }
  float OffsetU() const noexcept { return FOffsetU; }
  float OffsetV() const noexcept { return FOffsetV; }
  const std::vector<TCloudVertex>& Vertices() const noexcept { return FVertices; }
  // The layer's texture on the device; none while unloaded or missing.
  TD3DTexture* Texture() const noexcept { return FTexture.get(); }
  void SetTexture(std::unique_ptr<TD3DTexture> Texture);

 private:
  TClouds& FClouds;
  float FWindFactor = 1, FVeering = 0;
  uint8_t FType;
  uint32_t FColor = 0xFFFFFFFF;
  float FTextureScale, FAltitude;
  float FDriftRz = 0, FDriftSpeed = 0;
  float FSpeedTimeConstant = 10;
  float FOffsetU = 0, FOffsetV = 0;
  float FRepeatLength;
  std::vector<TCoord2D> FBaseUV;
  std::vector<TCloudVertex> FVertices;
  std::unique_ptr<TD3DTexture> FTexture;
};

class TClouds final : public TD3DFrame, public ICloudLayers {
  KV_CLASS(TClouds, TD3DFrame)
 public:
  explicit TClouds(TComponent* AOwner);
  ~TClouds() override;

  // ---- ICloudLayers
  void SetBrightness(float Brightness) override;
  // Below 7500 m counts as 7500 m.
  void SetViewDistance(float Distance) override;
  void SetGeoPosition(double Latitude) override;
  // Present slots at or above 1 m and of a type 0..5 become layers, in
  // slot order, listed by altitude; a layer nearer the water has no usable
  // texture scale and is dropped. Layers are rebuilt only when the present
  // slots change in number, altitude or type.
  void SetLayers(const TCloudLayerSlot (&Slots)[kCloudLayerSlots]) override;
  void Place(const TCoord3DDbl& Position) override { SetPosition(Position); }

  void Simulate(const TSimInfo& SimInfo) override;

  // ---- device
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void LoadTextures() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void ReleaseTextures() override;
  // Every layer from the highest down, each with its own texture.
  void RenderTransparent() override;

  int32_t GetLayerCount() const noexcept { return static_cast<int32_t>(FLayers.size()); }
  const TCloudLayer& Layer(int32_t I) const { return *FLayers.at(I); }
  float Brightness() const noexcept { return FBrightness; }
  float ViewDistance() const noexcept { return FViewDistance; }
  double Latitude() const noexcept { return FLatitude; }
  bool HasLayers() const noexcept { return !FLayers.empty(); }
  const std::string& TextureFolder() const noexcept { return FTextureFolder; }
  void SetTextureFolder(const std::string& Folder) { FTextureFolder = Folder; }
  // The shared unit disc: x, y of each vertex and the triangle list.
  static const std::vector<TCoord2D>& UnitVertices();
  static const std::vector<uint16_t>& Indices();

 private:
  double FLatitude = 0;
  float FBrightness = 1;
  std::vector<std::unique_ptr<TCloudLayer>> FLayers;
  TCloudLayerSlot FSlots[kCloudLayerSlots] = {};
  std::string FTextureFolder;
  float FViewDistance = 7500;
  std::vector<TCloudVertex> FDrawn;
  std::unique_ptr<TD3DIndexBufferStatic> FIndexBuffer;
  std::unique_ptr<TD3DVertexBufferDynamic> FVertexBuffer;
  std::unique_ptr<TD3DStateBlock> FCloudBlock;
};
