// The graphics layer on Mesa's software renderer, 1024x768 back buffer:
// - many visuals of a 2048-triangle mesh with two appearances (material
//   and texture each), one directional light and linear fog;
// - 2000 pre-transformed quads per frame through a ring buffer, one draw
//   each, as the overlay draws its controls.
// Reported per frame: time (the benchmark's), draw calls and state changes
// counted by the layer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/graphics/gl_device.h"

namespace {

struct MeshVertex {
  float x, y, z, nx, ny, nz, u, v;
};

struct QuadVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};

struct TScene {
  std::unique_ptr<IGfxSystem> System;
  std::unique_ptr<IGfxDevice> Device;
  std::unique_ptr<IGfxVertexBuffer> MeshVB, QuadVB;
  std::unique_ptr<IGfxIndexBuffer> MeshIB;
  std::unique_ptr<IGfxTexture> Textures[2];
  D3DMATERIAL8 Materials[2]{};
  uint32_t Faces = 0, Vertices = 0;
  std::string Error;

  bool Open() {
    System = CreateOffscreenGraphicsSystem(&Error);
    if (!System) return false;
    D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(1024, 768);
    if (Failed(System->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, p, Device))) {
      Error = "device creation failed";
      return false;
    }
    BuildMesh();
    for (int i = 0; i < 2; ++i) {
      Device->CreateTexture(64, 64, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, Textures[i]);
      D3DLOCKED_RECT lr;
      Textures[i]->LockRect(0, lr, nullptr, 0);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
              ((x / 8 + y / 8) & 1) ? (i ? 0xFF3060C0 : 0xFFC08030) : 0xFFFFFFFF;
      Textures[i]->UnlockRect(0);
      Materials[i].Diffuse = {i ? 0.4f : 0.9f, 0.6f, i ? 0.9f : 0.3f, 1};
      Materials[i].Ambient = Materials[i].Diffuse;
    }
    Device->CreateVertexBuffer(4096 * sizeof(QuadVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                               D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_DEFAULT, QuadVB);
    return true;
  }

  // A sphere of 32 x 32 quads: 2048 triangles; the upper half is the first
  // appearance, the lower half the second.
  void BuildMesh() {
    const int n = 32;
    std::vector<MeshVertex> v;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const float th = float(M_PI) * j / n, ph = 2 * float(M_PI) * i / n;
        const float x = std::sin(th) * std::cos(ph), y = std::cos(th), z = std::sin(th) * std::sin(ph);
        v.push_back({x, y, z, x, y, z, float(i) / n, float(j) / n});
      }
    std::vector<uint16_t> idx;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
        const uint16_t t[6] = {a, b, c, b, d, c};
        idx.insert(idx.end(), t, t + 6);
      }
    Vertices = uint32_t(v.size());
    Faces = uint32_t(idx.size() / 3);
    uint8_t* p;
    Device->CreateVertexBuffer(uint32_t(v.size() * sizeof(MeshVertex)), 0, 274, D3DPOOL_MANAGED, MeshVB);
    MeshVB->Lock(0, 0, p, 0);
    std::memcpy(p, v.data(), v.size() * sizeof(MeshVertex));
    MeshVB->Unlock();
    Device->CreateIndexBuffer(uint32_t(idx.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, MeshIB);
    MeshIB->Lock(0, 0, p, 0);
    std::memcpy(p, idx.data(), idx.size() * 2);
    MeshIB->Unlock();
  }

  void SetUpScene() {
    D3DMATRIX proj{};
    const float ys = 1.0f / std::tan(0.3054f), xs = ys * 768.0f / 1024.0f, zn = 1, zf = 1000;
    proj._11 = xs, proj._22 = ys, proj._33 = zf / (zf - zn), proj._34 = 1, proj._43 = -zn * zf / (zf - zn);
    Device->SetTransform(D3DTS_PROJECTION, proj);
    D3DLIGHT8 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1, 1, 0.9f, 1};
    sun.Ambient = {0.2f, 0.2f, 0.2f, 1};
    sun.Direction = {0.3f, -0.8f, 0.5f};
    Device->SetLight(0, sun);
    Device->LightEnable(0, true);
    Device->SetRenderState(D3DRS_AMBIENT, 0xFF303030);
    Device->SetRenderState(D3DRS_FOGENABLE, 1);
    Device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    Device->SetRenderState(D3DRS_FOGCOLOR, 0xFF8090A0);
    Device->SetRenderState(D3DRS_FOGSTART, FloatToStateValue(20.0f));
    Device->SetRenderState(D3DRS_FOGEND, FloatToStateValue(120.0f));
    Device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  }

  void DrawVisuals(int count) {
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8090A0, 1.0f, 0);
    Device->BeginScene();
    Device->SetVertexShader(274);
    Device->SetStreamSource(0, MeshVB.get(), sizeof(MeshVertex));
    Device->SetIndices(MeshIB.get(), 0);
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int k = 0; k < count; ++k) {
      D3DMATRIX world = IdentityMatrix();
      world._11 = world._22 = world._33 = 0.8f;
      world._41 = float(k % side - side / 2) * 2.5f;
      world._42 = float(k / side - side / 2) * 2.0f;
      world._43 = 30.0f + float(k % 7) * 10.0f;
      Device->SetTransform(D3DTS_WORLD, world);
      for (int a = 0; a < 2; ++a) {
        Device->SetMaterial(Materials[a]);
        Device->SetTexture(0, Textures[a].get());
        Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, Vertices, a * Faces * 3 / 2, Faces / 2);
      }
    }
    Device->EndScene();
    Device->Present();
  }

  void DrawQuads(int count) {
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Device->BeginScene();
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Device->SetRenderState(D3DRS_ZENABLE, 0);
    Device->SetTexture(0, Textures[0].get());
    Device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    Device->SetStreamSource(0, QuadVB.get(), sizeof(QuadVertex));
    uint32_t pos = 0;
    for (int k = 0; k < count; ++k) {
      const float x = float((k * 37) % 1000), y = float((k * 53) % 740), w = 24, h = 16;
      const D3DCOLOR c = 0xC0000000u | uint32_t(k * 2654435761u & 0xFFFFFF);
      const QuadVertex q[4] = {{x, y, 0, 1, c, 0, 0}, {x + w, y, 0, 1, c, 1, 0}, {x, y + h, 0, 1, c, 0, 1},
                               {x + w, y + h, 0, 1, c, 1, 1}};
      uint32_t flags = D3DLOCK_NOOVERWRITE;
      if (pos + 4 > 4096) pos = 0, flags = D3DLOCK_DISCARD;
      uint8_t* p;
      QuadVB->Lock(pos * sizeof(QuadVertex), sizeof q, p, flags);
      std::memcpy(p, q, sizeof q);
      QuadVB->Unlock();
      Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, pos, 2);
      pos += 4;
    }
    Device->EndScene();
    Device->Present();
  }
};

TScene& Scene() {
  static TScene scene;
  static bool opened = scene.Open();
  (void)opened;
  return scene;
}

void Report(benchmark::State& state, IGfxDevice& device) {
  const TGfxFrameStats s = device.GetLastFrameStats();
  state.counters["draws/frame"] = s.DrawCalls;
  state.counters["states/frame"] = s.StateChanges;
  state.counters["triangles/frame"] = s.Primitives;
}

void BM_MeshVisuals(benchmark::State& state) {
  TScene& scene = Scene();
  if (!scene.Device) {
    state.SkipWithError(("no OpenGL device: " + scene.Error).c_str());
    return;
  }
  scene.SetUpScene();
  for (auto _ : state) scene.DrawVisuals(int(state.range(0)));
  Report(state, *scene.Device);
}
BENCHMARK(BM_MeshVisuals)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreTransformedQuads(benchmark::State& state) {
  TScene& scene = Scene();
  if (!scene.Device) {
    state.SkipWithError(("no OpenGL device: " + scene.Error).c_str());
    return;
  }
  for (auto _ : state) scene.DrawQuads(int(state.range(0)));
  Report(state, *scene.Device);
}
BENCHMARK(BM_PreTransformedQuads)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
