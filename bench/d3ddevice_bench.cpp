// Frames through the device owner on Mesa's software renderer, off screen
// at 1024 x 768: N visuals of a 2k-triangle mesh with two textured
// appearances, one light and fog, every visual in view; and 2000
// pre-transformed quads through the shared 2D stream. Reported: ms per
// frame, draw calls and state changes per frame, and the GL calls the
// graphics layer made (all, and those that set state).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "foundation/matrices.h"
#include "platform/graphics/gl_device.h"

namespace {

// A form without a window: the client area is fixed at 1024 x 768, the window handle is null and
// the setters do nothing, so nothing done to it can change the size a run is measured at.
class TForm : public TD3DViewerForm {
 public:
  TD3DViewerControl* ParentControl() const override { return nullptr; }
  int32_t ClientWidth() const override { return 1024; }
  int32_t ClientHeight() const override { return 768; }
  bool Showing() const override { return true; }
  TGfxWindow* WindowHandle() const override { return nullptr; }
  TD3DWindowState WindowState() const override { return TD3DWindowState::wsNormal; }
  void SetWindowState(TD3DWindowState) override {}
  TD3DWindowRect NormalRect() const override { return {0, 0, 1024, 768}; }
  void SetBounds(int32_t, int32_t, int32_t, int32_t) override {}
  uint32_t WindowStyle() const override { return 0; }
  void SetWindowStyle(uint32_t) override {}
  TD3DWindowRect Bounds() const override { return NormalRect(); }
};

// A control filling the whole form. Its parent chain ends at TForm, which returns null for its own
// parent. FParent is borrowed, not owned.
class TView : public TD3DViewerControl {
 public:
  explicit TView(TD3DViewerControl* parent) : FParent(parent) {}
  TD3DViewerControl* ParentControl() const override { return FParent; }
  int32_t ClientWidth() const override { return 1024; }
  int32_t ClientHeight() const override { return 768; }
  bool Showing() const override { return true; }
  TGfxWindow* WindowHandle() const override { return nullptr; }

 private:
  TD3DViewerControl* FParent;
};

// Eight packed floats, 32 bytes: position, normal, one texture coordinate pair. The order and size
// must agree with the format code and the stride BuildMesh hands to the vertex buffer.
struct TVertex {
  float x, y, z, nx, ny, nz, u, v;
};

// A device owner with one mesh of 2 x 32 x 32 triangles (two appearances:
// the two halves of the face list) and what the frame draws.
class TRig {
 public:
  bool Ok() const { return D3D != nullptr; }

  // Without a graphics system the constructor returns early, leaving D3D null and the reason in
  // Error; test Ok() before using anything else.
  TRig() {
    System = CreateOffscreenGraphicsSystem(&Error);
    if (!System) return;
    List = std::make_unique<TD3DDeviceList>(640, 800, 480, 600, 0, 3, 0, 0, System.get());
    // Both callbacks are bound to this object's address, so a rig must not be copied or moved.
    D3D = std::make_unique<TDirect3D>(nullptr, nullptr, nullptr, MakeDelegate<&TRig::Render2D>(this),
                                      MakeDelegate<&TRig::Render3D>(this), nullptr);
    D3D->SetDeviceList(List.get());
    D3D->SetViewer(&View);
    D3D->Initialize();
    BuildMesh();
    Light = D3D->RegisterLight(nullptr);
    for (int i = 0; i < 2; ++i) {
      Materials[i].Diffuse = Materials[i].Ambient = {i ? 0.3f : 0.9f, 0.6f, i ? 0.9f : 0.3f, 1};
      // A chequer of 64 x 64 texels each.
      Textures[i] = D3D->TextureManager().CreateBlankTexture("bench" + std::to_string(i), 64, 64, D3DFMT_X8R8G8B8,
                                                             true, nullptr);
      IGfxTexture* t = Textures[i]->DeviceInterface();
      if (!t) continue;
      // Each mip level is filled on its own, with the same 8 x 8 cells: cells of 8 texels at 64 x
      // 64, of one texel at 8 x 8. At 4 x 4 and below both terms are even, so the level is plain
      // white.
      for (uint32_t level = 0; level < t->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT lr;
        if (Failed(t->GetLevelDesc(level, desc)) || Failed(t->LockRect(level, lr, nullptr, 0))) continue;
        for (uint32_t y = 0; y < desc.Height; ++y)
          for (uint32_t x = 0; x < desc.Width; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * uint32_t(lr.Pitch))[x] =
                ((x * 8 / desc.Width + y * 8 / desc.Height) & 1) ? (i ? 0xFF3060C0u : 0xFFC08030u) : 0xFFFFFFFFu;
        t->UnlockRect(level);
      }
    }
  }

  // 33 x 33 = 1089 vertices and 2048 triangles, so the indices fit in 16 bits. The surface ripples
  // in z, but every normal is (0, 0, -1).
  void BuildMesh() {
    constexpr int n = 32;
    std::vector<TVertex> v;
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x) {
        const float fx = float(x) / n - 0.5f, fy = float(y) / n - 0.5f;
        v.push_back({fx, fy, 0.1f * std::sin(6 * fx), 0, 0, -1, fx, fy});
      }
    std::vector<uint16_t> idx;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // The corners of one cell; for x = y = 0 they are a = 0, b = 1, c = 33, d = 34, giving
        // triangles 33, 34, 0 and 0, 34, 1.
        const auto a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
        idx.insert(idx.end(), {c, d, a, a, d, b});
      }
    FaceCount = uint32_t(idx.size() / 3);
    VertexCount = uint32_t(v.size());
    Vertices = D3D->BufferManager().CreateVertexBufferStaticFromData(0x112, int32_t(v.size()), sizeof(TVertex),
                                                                     v.data());
    Indices = D3D->BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, int32_t(idx.size()), idx.data());
  }

  void Render3D(TObject*) {
    TDirect3D& d = *D3D;
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0.3f, -0.4f, 0.8f};
    d.SetLight(Light->Index(), light);
    d.EnableLight(Light->Index(), true);
    d.SetFogMode(0);
    d.SetFogStart(20);
    d.SetFogEnd(200);
    d.SetFogColor(0xFF8090A0u);
    d.SetFogEnable(true);
    d.SetAmbient(0xFF303030u);
    d.ApplyInternalBlock(TD3DInternalBlock::MeshOpaqueBlock);
    d.SetStreamSource(Vertices.get());
    d.SetIndices(Indices.get(), 0);
    // A grid of columns x rows at the depth where it fills 90 % of the
    // camera's view (vertical field of view 0.61 rad, 4:3), every visual
    // (1 wide) a cell of 1.2; depths vary by up to 6 behind it, which only
    // shrinks the grid on screen.
    const double tanY = std::tan(0.6108652 / 2), tanX = tanY * 1024.0 / 768.0, cell = 1.2;
    // max() keeps cols above zero for the division below when a 2D run has no visuals. For 250
    // visuals: sqrt(250 * 4 / 3) = 18.3, so 19 columns and 14 rows, at a depth of about 30.1.
    const int cols = int(std::ceil(std::sqrt(double(std::max(Visuals, 1)) * tanX / tanY)));
    const int rows = (Visuals + cols - 1) / cols;
    const double depth = std::max(cols * cell / 2 / (0.9 * tanX), rows * cell / 2 / (0.9 * tanY));
    TD3DMatrixDbl world;
    IdentityMatrix(world);
    for (int i = 0; i < Visuals; ++i) {
      const double z = depth + i % 7;
      // Scaling the offset by z / depth cancels the perspective division, so a visual's centre
      // keeps its place on screen whatever its depth; only its size shrinks.
      world._41 = (i % cols - (cols - 1) / 2.0) * cell * z / depth;
      world._42 = (i / cols - (rows - 1) / 2.0) * cell * z / depth;
      world._43 = z;
      d.SetWorldMatrix(world);
      // 1024 of the 2048 faces; the second draw therefore starts at index 3072. Switching material
      // and texture between the halves makes every visual cost two draws and two changes of
      // appearance.
      const uint32_t half = FaceCount / 2;
      d.DrawMeshSubset(Materials[0], Textures[0].get(), 0, VertexCount, 0, half);
      d.DrawMeshSubset(Materials[1], Textures[1].get(), 0, VertexCount, half * 3, FaceCount - half);
    }
  }

  void Render2D(TObject*) {
    if (Quads == 0) return;
    D3D->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
    static constexpr float kWhole[4] = {0, 0, 1, 1};
    // Batches of up to 1024 quads through the shared quad index buffer.
    for (int first = 0; first < Quads; first += QuadIndexBufferQuads) {
      // 2000 quads make batches of 1024 and 976.
      const int count = std::min(QuadIndexBufferQuads, Quads - first);
      QuadVertices.resize(size_t(count) * 4);
      for (int q = 0; q < count; ++q) {
        const int i = first + q;
        // 64 quads to a row, 16 pixels apart and 12 wide, span the 1024 pixels. Quad 1999 lands in
        // column 15, row 31, at (240, 496), so 2000 quads stay inside the view.
        BuildTexturedQuadVertices(&QuadVertices[size_t(q) * 4], float(i % 64 * 16), float(i / 64 * 16), 12, 12,
                                  0xC0FFFFFFu, kWhole);
      }
      D3D->DrawIndexedPrimitiveCtrl(D3DPT_TRIANGLELIST, uint32_t(count) * 2, uint32_t(count) * 4,
                                    QuadVertices.data());
    }
  }

  std::string Error;
  // Members are destroyed in reverse order: the textures, light and buffers go before D3D, and D3D
  // before the view, list and system it was given. Keep this order when adding members.
  std::unique_ptr<IGfxSystem> System;
  std::unique_ptr<TD3DDeviceList> List;
  TForm Form;
  TView View{&Form};
  std::unique_ptr<TDirect3D> D3D;
  std::unique_ptr<TD3DVertexBufferStatic> Vertices;
  std::unique_ptr<TD3DIndexBufferStatic> Indices;
  std::unique_ptr<TD3DLight> Light;
  D3DMATERIAL8 Materials[2]{};
  std::unique_ptr<TD3DTexture> Textures[2];
  // Kept between frames so that its capacity is reused and later frames need no allocation for it.
  std::vector<Vertex2D> QuadVertices;
  uint32_t FaceCount = 0, VertexCount = 0;
  int Visuals = 0, Quads = 0;
};

// Building the rig stays outside the timed loop. The counters taken from stats describe the last
// frame alone, while ms/frame is a wall-clock average over all iterations.
void RunFrames(benchmark::State& state, int visuals, int quads) {
  TRig rig;
  if (!rig.Ok()) {
    state.SkipWithError(("no OpenGL context: " + rig.Error).c_str());
    return;
  }
  rig.Visuals = visuals;
  rig.Quads = quads;
  TGfxFrameStats stats{};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    rig.D3D->Render();
    stats = rig.D3D->DeviceInterface()->GetLastFrameStats();
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  state.counters["ms/frame"] = state.iterations() ? ms / double(state.iterations()) : 0.0;
  state.counters["draws/frame"] = stats.DrawCalls;
  state.counters["states/frame"] = stats.StateChanges;
  state.counters["GL calls/frame"] = stats.GLCalls;
  state.counters["GL state calls/frame"] = stats.GLStateCalls;
}

void BM_Visuals(benchmark::State& state) { RunFrames(state, int(state.range(0)), 0); }
void BM_Quads2D(benchmark::State& state) { RunFrames(state, 0, int(state.range(0))); }

// 500 and 2000 mesh draws per frame, or 512,000 and 2,048,000 triangles.
BENCHMARK(BM_Visuals)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quads2D)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
