/*
 * Looks up the water surface under effect particles and wraps the device resources they are drawn
 * with. Both surface lookups try the scene's wave field first and fall back to its wave engine. On
 * the drawing side, LoadTexture has to run before CreateStateBlock, because the block is built
 * from the texture pointer held at that moment. Draw then relies on the stream, the index buffer
 * and the block all being in place.
 */
#include "boat/effect_support.h"

#include <fstream>

#include "boat/water_squirts.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"

#include "environment/ext_scene.h"
#include "environment/wave_field.h"
#include "environment/wave_samples.h"
#include "foundation/matrices.h"

// Built on the first call. Callers share one sequence, so a seeded run repeats only if the draws
// also come in the same order.
TEffectRandom& EffectRandom() noexcept {
  static TEffectRandom source;
  return source;
}

// The class must match exactly: a scene of a class derived from TExtScene gives null as well.
TExtScene* EffectScene(TScene* Scene) noexcept {
  return Scene && Scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(Scene) : nullptr;
}

void WaterSurfaceAt(TExtScene& Scene, const TCoord3DDbl& Point, float& Height, TCoord3D& Velocity) {
  if (auto* field = dynamic_cast<TWaveField*>(&Scene.WaveField())) {
    TSurfaceSample s;
    s.x = Point.x;
    s.y = Point.y;
    field->GetSurfaceAt(s);
    Height = s.Height;
    Velocity = s.Velocity;
    return;
  }
  Height = Scene.WaveEngine().GetHeight(Point);
  Velocity = Scene.WaveEngine().GetWaterVelocity(Point);
}

void WaterSurfacesAt(TExtScene& Scene, int32_t Count, TWaterSample* Samples) {
  if (Count <= 0) return;
  if (auto* field = dynamic_cast<TWaveField*>(&Scene.WaveField())) {
    // The drawn surface: each point's waves fade with its distance from
    // the viewer.
    for (int32_t i = 0; i < Count; ++i) {
      TSurfaceSample s;
      s.x = Samples[i].x;
      s.y = Samples[i].y;
      field->GetSurfaceAt(s);
      Samples[i].Height = s.Height;
      Samples[i].Velocity = s.Velocity;
    }
    return;
  }
  Scene.WaveEngine().GetHeightsAndVelocities(Count, Samples);
}

std::string SprayTextureFile(TExtScene& Scene) {
  auto* field = dynamic_cast<TWaveField*>(&Scene.WaveField());
  return field ? field->SprayTextureFile() : std::string();
}

TEffectResources::TEffectResources() = default;
TEffectResources::~TEffectResources() = default;

void TEffectResources::CreateStateBlock(TDirect3D* D3D, const char* Name) {
  if (!D3D || !VertexStream) return;
  StateBlock = D3D->StateBlockManager().CreateStateBlock(EffectStateBlock(Name, VertexStream, Texture.get()));
}

// A missing or unreadable file leaves Texture as it was; if that is null, CreateStateBlock passes
// null on.
void TEffectResources::LoadTexture(TDirect3D* D3D, TScene* Scene) {
  TExtScene* scene = EffectScene(Scene);
  if (!D3D || !scene) return;
  const std::string file = SprayTextureFile(*scene);
  if (!file.empty() && std::ifstream(file).good())
    Texture = D3D->TextureManager().CreateTexture(file, D3DFMT_A8, true, {});
}

void TEffectResources::Draw(TDirect3D* D3D, const TEffectVertex* Vertices, uint32_t VertexCount,
                            uint32_t PrimitiveCount) {
  D3D->SetZWriteEnable(false);
  StateBlock->Apply();
  TD3DMatrixDbl identity;
  IdentityMatrix(identity);
  D3D->SetWorldMatrix(identity);
  // Write returns where this batch starts in the stream. Used as the base vertex, it lets the same
  // static indices serve a batch wherever it lands.
  const uint32_t base = VertexStream->Write(static_cast<int32_t>(VertexCount), Vertices);
  D3D->SetIndices(IndexBuffer.get(), base);
  D3D->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, VertexCount, 0, PrimitiveCount);
  D3D->SetZWriteEnable(true);
}

void TEffectResources::ReleaseBuffers() noexcept {
  // The stream is a plain pointer and is only dropped here, whereas the index buffer is owned and
  // destroyed.
  VertexStream = nullptr;
  IndexBuffer.reset();
}

void TEffectResources::ReleaseStateBlock() noexcept { StateBlock.reset(); }

void TEffectResources::ReleaseTexture() noexcept { Texture.reset(); }
