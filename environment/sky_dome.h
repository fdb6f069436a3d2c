// TSkyDome: the frame that holds the sky, a dome of vertex-coloured
// triangles whose colour runs from the horizon colour to the zenith colour,
// and the sun and moon that light the scene. Every frame it places both
// bodies, balances their weights and scales the sky colours by the total
// light; the root scene turns its numbers into lights, background and fog.
//
// Inserted into the root scene as "skydome" and registered with
// TExtScene::SetSkyDome. Radius in metres: the view distance clamped to
// 7500..100000 (7071.068 until the first one arrives).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/scenegraph/d3d_frames.h"
#include "environment/celestial_bodies.h"
#include "environment/environment_hooks.h"
#include "foundation/colors.h"

// One dome vertex: position (relative to the dome), packed colour.
class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DTexture;
class TD3DVertexBufferDynamic;

struct TSkyDomeVertex {
  float x, y, z;
  uint32_t Color;
};
static_assert(sizeof(TSkyDomeVertex) == 16);

// The two weights of the sun and the moon after balancing: the weaker one
// is dropped when it is less than half the stronger, else both are scaled
// so that they sum to the larger one.
void BalanceWeights(float& X, float& Y);

class TSkyDome final : public TD3DFrame, public ISkyDome {
  KV_CLASS(TSkyDome, TD3DFrame)
 public:
  explicit TSkyDome(TComponent* AOwner);
  ~TSkyDome() override;

  // ---- ISkyDome
  float Range() override { return FRadius; }
  void SetViewDistance(float Distance) override;
  void UpdateLighting(const TSimInfo& SimInfo, double Latitude, double Longitude, const TCoord3DDbl& Camera,
                      TSkyLighting& Out) override;
  uint32_t HorizonColor() override { return FColors.ColorStart(); }
  void SetColors(uint32_t Horizon, uint32_t Zenith) override;
  void SetSunTextureFile(const std::string& File) override { FSun.SetTextureFile(File); }
  void SetMoonTextureFile(const std::string& File) override { FMoon.SetTextureFile(File); }
  void SetHazeDistance(float Distance) override;
  void Place(const TCoord3DDbl& Position, const TCoord3DDbl& Camera) override;

  // The six sky-box faces the program hands over; kept for the content,
  // not drawn.
  void SetSkyBoxFiles(const std::string (&Files)[6]);
  const std::string (&SkyBoxFiles() const noexcept)[6] { return FSkyBoxFiles; }

  uint32_t ZenithColor() const noexcept { return FColors.ColorEnd(); }
  uint32_t HorizonBase() const noexcept { return FHorizonBase; }
  uint32_t ZenithBase() const noexcept { return FZenithBase; }
  void SetBaseColors(uint32_t Horizon, uint32_t Zenith);
  const TSun& Sun() const noexcept { return FSun; }
  const TMoon& Moon() const noexcept { return FMoon; }
  const std::vector<TSkyDomeVertex>& Vertices() const noexcept { return FVertices; }
  const std::vector<uint16_t>& Indices() const;

  // ---- device
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void LoadTextures() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void ReleaseTextures() override;
  // The dome, then the sun's square over it without depth test; the moon's
  // square is built but not drawn.
  void RenderOpaque() override;

 private:
  void PlaceVertices();
  void ColorVertices();

  TColorInterpolator FColors;
  uint32_t FHorizonBase = 0xFFFFFF, FZenithBase = 0x7070FF;
  TMoon FMoon;
  TSun FSun;
  float FRadius = 7071.068f;
  std::vector<TSkyDomeVertex> FVertices;
  std::string FSkyBoxFiles[6];
  std::unique_ptr<TD3DIndexBufferStatic> FIndexBuffer;
  std::unique_ptr<TD3DVertexBufferDynamic> FDomeBuffer, FBodyBuffer;
  std::unique_ptr<TD3DStateBlock> FDomeBlock, FCelestialBlock;
  std::unique_ptr<TD3DTexture> FSunTexture, FMoonTexture;
};
