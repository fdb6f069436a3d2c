// The graphics layer on Mesa's software renderer, 1024x768 back buffer:
// - many visuals of a 2048-triangle mesh with two appearances (material
//   and texture each), one directional light and linear fog, laid out so
//   that every visual is in view;
// - 2000 pre-transformed textured quads per frame through a ring buffer,
//   one draw each as the overlay draws its controls, and the same quads
//   in one draw for comparison;
// - one draw repeated with nothing changed between, and one after a single
//   render state change;
// - the vertex-cache optimisation of a 45k-triangle mesh, and the library
//   call it makes alone.
// Reported per frame: time (the benchmark's), draw calls and interface
// state changes counted by the layer, and the GL calls the layer made (all,
// and those that set state).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <meshoptimizer.h>

#include "platform/graphics/gfx_mesh.h"
#include "platform/graphics/gl_device.h"

namespace {

// Draws test scenes through the layer's device interfaces and reads back its own counters, then
// times mesh optimisation without a device. Scene() opens one TScene on first use, and the drawing
// benchmarks share its device, buffers and textures, so a state set by one is still set when the
// next begins. Each drawing benchmark sets up, runs whole frames in the timed loop and reports the
// counts of the last one; BM_DrawCost instead keeps one frame open and counts around single draws.
// The two optimiser benchmarks build the same grid mesh, so their times can be compared.
struct MeshVertex {
  float x, y, z, nx, ny, nz, u, v;
};

// Field order and size must match D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1: position with rhw,
// then colour, then one texture coordinate pair.
struct QuadVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};

// Members are destroyed in reverse order of declaration, so textures and buffers go before Device,
// and Device before System. Keep that order when adding resources.
struct TScene {
  std::unique_ptr<IGfxSystem> System;
  std::unique_ptr<IGfxDevice> Device;
  std::unique_ptr<IGfxVertexBuffer> MeshVB, QuadVB, BatchVB;
  std::unique_ptr<IGfxIndexBuffer> MeshIB;
  std::unique_ptr<IGfxTexture> Textures[2];
  D3DMATERIAL8 Materials[2]{};
  // Set by BuildMesh from the generated lists: 2048 faces and 33 x 33 = 1089 vertices.
  uint32_t Faces = 0, Vertices = 0;
  std::string Error;

  // On failure the reason is left in Error. Scene() drops the result, so the benchmarks test
  // Device instead.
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
      // A checkerboard of 8 x 8 texel squares: at (8, 0) the sum is 1, which gives the texture's
      // colour, and at (8, 8) it is 2, which gives white. Pitch is in bytes, so the row is found
      // before the cast to 32-bit texels.
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
              ((x / 8 + y / 8) & 1) ? (i ? 0xFF3060C0 : 0xFFC08030) : 0xFFFFFFFF;
      Textures[i]->UnlockRect(0);
      Materials[i].Diffuse = {i ? 0.4f : 0.9f, 0.6f, i ? 0.9f : 0.3f, 1};
      Materials[i].Ambient = Materials[i].Diffuse;
    }
    // Room for 4096 / 4 = 1024 quads. DrawQuads wraps at the same 4096, so the two numbers must
    // change together.
    Device->CreateVertexBuffer(4096 * sizeof(QuadVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                               D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_DEFAULT, QuadVB);
    // Six vertices a quad, since a triangle list without indices repeats the two corners its
    // triangles share.
    Device->CreateVertexBuffer(QuadsBatched * 6 * sizeof(QuadVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                               D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_DEFAULT, BatchVB);
    return true;
  }

  // A sphere of 32 x 32 quads: 2048 triangles; the upper half is the first
  // appearance, the lower half the second.
  void BuildMesh() {
    // Each ring has n + 1 vertices: the first and last coincide in space but need u = 0 and u = 1,
    // or the texture would run backwards across the seam.
    const int n = 32;
    std::vector<MeshVertex> v;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        // th runs from the top pole (y = 1) to the bottom one, ph once around. The radius is 1, so
        // the position also serves as the normal.
        const float th = float(M_PI) * j / n, ph = 2 * float(M_PI) * i / n;
        const float x = std::sin(th) * std::cos(ph), y = std::cos(th), z = std::sin(th) * std::sin(ph);
        v.push_back({x, y, z, x, y, z, float(i) / n, float(j) / n});
      }
    std::vector<uint16_t> idx;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // Corners of one quad: a and b on ring j, c and d below them on ring j + 1. The first quad
        // has a = 0, b = 1, c = 33, d = 34. The highest index is 1088, well within 16 bits.
        const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
        const uint16_t t[6] = {a, b, c, b, d, c};
        // Rings are appended from the top down, so the first 1024 triangles are the upper half.
        // DrawVisuals depends on this to split the sphere into two index ranges.
        idx.insert(idx.end(), t, t + 6);
      }
    Vertices = uint32_t(v.size());
    Faces = uint32_t(idx.size() / 3);
    uint8_t* p;
    // The format code 274 is given again to SetVertexShader in DrawVisuals; both must describe
    // MeshVertex.
    Device->CreateVertexBuffer(uint32_t(v.size() * sizeof(MeshVertex)), 0, 274, D3DPOOL_MANAGED, MeshVB);
    MeshVB->Lock(0, 0, p, 0);
    std::memcpy(p, v.data(), v.size() * sizeof(MeshVertex));
    MeshVB->Unlock();
    Device->CreateIndexBuffer(uint32_t(idx.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, MeshIB);
    MeshIB->Lock(0, 0, p, 0);
    std::memcpy(p, idx.data(), idx.size() * 2);
    MeshIB->Unlock();
  }

  // Capacity of BatchVB in quads, and so the largest count DrawQuadsBatched can take.
  static constexpr int QuadsBatched = 2000;
  // Half the view's extent at depth 1 (vertical field of view 0.61 rad).
  static constexpr float TanY = 0.31504f, TanX = TanY * 1024.0f / 768.0f;

  void SetUpScene() {
    D3DMATRIX proj{};
    // _34 = 1 copies the view depth into w. After the divide, depth zn = 1 maps to 0 and zf = 1000
    // to 1.
    const float ys = 1.0f / TanY, xs = ys * 768.0f / 1024.0f, zn = 1, zf = 1000;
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
    // Render state values are 32-bit integers, so float distances are converted first. The range
    // of 40 to 250 holds both benchmark grids, which start at depths of about 50 (250 visuals) and
    // 99 (1000 visuals).
    Device->SetRenderState(D3DRS_FOGSTART, FloatToStateValue(40.0f));
    Device->SetRenderState(D3DRS_FOGEND, FloatToStateValue(250.0f));
    Device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  }

  void DrawVisuals(int count) {
    // The clear colour equals the fog colour, so spheres fade into the background.
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8090A0, 1.0f, 0);
    Device->BeginScene();
    Device->SetVertexShader(274);
    Device->SetStreamSource(0, MeshVB.get(), sizeof(MeshVertex));
    Device->SetIndices(MeshIB.get(), 0);
    // A grid of columns x rows at the depth where it fills 90 % of the
    // view, every sphere (radius 0.8) a cell of 2 wide; depths vary by up
    // to 6 behind it, which only shrinks the grid on screen.
    const int cols = int(std::ceil(std::sqrt(double(count) * TanX / TanY))), rows = (count + cols - 1) / cols;
    const float cell = 2.0f;
    // The larger of the depths needed for width and height. For 250 visuals there are 19 columns
    // and 14 rows, needing about 50.3 and 49.4, so depth is 50.3.
    const float depth = std::max(cols * cell / 2 / (0.9f * TanX), rows * cell / 2 / (0.9f * TanY));
    for (int k = 0; k < count; ++k) {
      D3DMATRIX world = IdentityMatrix();
      world._11 = world._22 = world._33 = 0.8f;
      const float z = depth + float(k % 7);
      // The offset grows with z and the projection divides by z, so a sphere further back keeps
      // its centre on screen and just looks smaller. With 19 columns, k % cols - 9 runs from -9 to
      // 9.
      world._41 = (float(k % cols) - (cols - 1) / 2.0f) * cell * z / depth;
      world._42 = (float(k / cols) - (rows - 1) / 2.0f) * cell * z / depth;
      world._43 = z;
      Device->SetTransform(D3DTS_WORLD, world);
      // Material and texture change before each draw, which makes two draws and two appearance
      // switches a visual.
      for (int a = 0; a < 2; ++a) {
        Device->SetMaterial(Materials[a]);
        Device->SetTexture(0, Textures[a].get());
        // The start index is 0 for the upper half and 2048 * 3 / 2 = 3072 for the lower; each draw
        // has 1024 triangles.
        Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, Vertices, a * Faces * 3 / 2, Faces / 2);
      }
    }
    Device->EndScene();
    Device->Present();
  }

  // Corners are in strip order: top left, top right, bottom left, bottom right. The moduli keep
  // quads on the 1024 x 768 target: the right edge is at most 999 + 24 = 1023 and the bottom edge
  // 739 + 16 = 755.
  static void Quad(int k, QuadVertex q[4]) {
    const float x = float((k * 37) % 1000), y = float((k * 53) % 740), w = 24, h = 16;
    // Alpha is fixed at 0xC0 so that blending has work to do; the unsigned product wraps and
    // varies the colour with k.
    const D3DCOLOR c = 0xC0000000u | uint32_t(k * 2654435761u & 0xFFFFFF);
    q[0] = {x, y, 0, 1, c, 0, 0};
    q[1] = {x + w, y, 0, 1, c, 1, 0};
    q[2] = {x, y + h, 0, 1, c, 0, 1};
    q[3] = {x + w, y + h, 0, 1, c, 1, 1};
  }

  // Leaves the scene open: the caller must draw, then call EndScene and Present. Depth testing is
  // off, so later quads blend over earlier ones and the depth buffer needs no clearing.
  void BeginQuads() {
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Device->BeginScene();
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Device->SetRenderState(D3DRS_ZENABLE, 0);
    Device->SetTexture(0, Textures[0].get());
    Device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  }

  void DrawQuads(int count) {
    BeginQuads();
    Device->SetStreamSource(0, QuadVB.get(), sizeof(QuadVertex));
    uint32_t pos = 0;
    for (int k = 0; k < count; ++k) {
      QuadVertex q[4];
      Quad(k, q);
      uint32_t flags = D3DLOCK_NOOVERWRITE;
      // After 1024 quads pos is 4096, so the next quad goes to the start with DISCARD, which lets
      // the layer supply new storage while earlier draws keep their vertices. A frame of 2000
      // quads wraps once, at k = 1024.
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

  // The same quads as one triangle list.
  void DrawQuadsBatched(int count) {
    BeginQuads();
    Device->SetStreamSource(0, BatchVB.get(), sizeof(QuadVertex));
    uint8_t* p;
    // One lock covers the whole frame's vertices, where DrawQuads locks once for each quad.
    BatchVB->Lock(0, uint32_t(count) * 6 * sizeof(QuadVertex), p, D3DLOCK_DISCARD);
    auto* out = reinterpret_cast<QuadVertex*>(p);
    for (int k = 0; k < count; ++k) {
      QuadVertex q[4];
      Quad(k, q);
      // The second triangle is q2, q1, q3 to keep the winding a strip gives its second triangle,
      // so both versions cover the same pixels with the same facing.
      const QuadVertex list[6] = {q[0], q[1], q[2], q[2], q[1], q[3]};
      std::memcpy(out + size_t(k) * 6, list, sizeof list);
    }
    BatchVB->Unlock();
    Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, uint32_t(count) * 2);
    Device->EndScene();
    Device->Present();
  }
};

// Both statics are initialised on the first call, scene before opened. Open runs once even when it
// fails; later callers find the same Error.
TScene& Scene() {
  static TScene scene;
  static bool opened = scene.Open();
  (void)opened;
  return scene;
}

// Reads one frame's counts after the loop, not an average, which suits frames that repeat the same
// calls.
void Report(benchmark::State& state, IGfxDevice& device) {
  const TGfxFrameStats s = device.GetLastFrameStats();
  state.counters["draws/frame"] = s.DrawCalls;
  state.counters["states/frame"] = s.StateChanges;
  state.counters["triangles/frame"] = s.Primitives;
  state.counters["GL calls/frame"] = s.GLCalls;
  state.counters["GL state calls/frame"] = s.GLStateCalls;
}

void BM_MeshVisuals(benchmark::State& state) {
  TScene& scene = Scene();
  if (!scene.Device) {
    state.SkipWithError(("no OpenGL device: " + scene.Error).c_str());
    return;
  }
  // Done once outside the timed loop, since transforms, lights and render states stay set on the
  // device from frame to frame.
  scene.SetUpScene();
  for (auto _ : state) scene.DrawVisuals(int(state.range(0)));
  Report(state, *scene.Device);
}
// Wall-clock time, because the default CPU time covers the benchmark's own thread and a software
// renderer may work on others.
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

void BM_PreTransformedQuadsBatched(benchmark::State& state) {
  TScene& scene = Scene();
  if (!scene.Device) {
    state.SkipWithError(("no OpenGL device: " + scene.Error).c_str());
    return;
  }
  for (auto _ : state) scene.DrawQuadsBatched(int(state.range(0)));
  Report(state, *scene.Device);
}
// The count must not exceed QuadsBatched.
BENCHMARK(BM_PreTransformedQuadsBatched)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// GL calls of one draw: the same draw again (arg 0), or after one render
// state changed (arg 1, alpha test reference toggled).
void BM_DrawCost(benchmark::State& state) {
  TScene& scene = Scene();
  if (!scene.Device) {
    state.SkipWithError(("no OpenGL device: " + scene.Error).c_str());
    return;
  }
  IGfxDevice& d = *scene.Device;
  scene.BeginQuads();
  d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  d.SetStreamSource(0, scene.QuadVB.get(), sizeof(QuadVertex));
  uint8_t* p;
  scene.QuadVB->Lock(0, 4 * sizeof(QuadVertex), p, D3DLOCK_DISCARD);
  TScene::Quad(0, reinterpret_cast<QuadVertex*>(p));
  scene.QuadVB->Unlock();
  // This draw comes before counting starts, so the GL calls that apply the setup above are not
  // charged to the loop.
  d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  uint64_t calls = 0, draws = 0;
  uint32_t ref = 0;
  for (auto _ : state) {
    // Toggling between 1 and 0 makes the value differ from the previous one at each draw, so the
    // change cannot be skipped as redundant.
    if (state.range(0)) d.SetRenderState(D3DRS_ALPHAREF, ref ^= 1);
    // Read after the state change, so the difference covers the calls made inside DrawPrimitive
    // and leaves out any made by SetRenderState itself.
    const uint32_t before = d.GetCurrentFrameStats().GLCalls;
    d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    calls += d.GetCurrentFrameStats().GLCalls - before;
    ++draws;
  }
  // The device is shared, so alpha testing is switched off again before the frame is closed.
  d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  d.EndScene();
  d.Present();
  state.counters["GL calls/draw"] = draws ? double(calls) / double(draws) : 0.0;
}
BENCHMARK(BM_DrawCost)->Arg(0)->Arg(1);

// A mesh of 45 000 triangles in 4 attributes over a 150 x 150 grid of
// vertices, its faces in column order.
std::unique_ptr<TGfxMesh> BigMesh() {
  const uint32_t n = 150;
  std::unique_ptr<TGfxMesh> mesh;
  // 149 x 149 x 2 = 44402 faces on 22500 vertices. D3DXMESH_32BIT must stay, because the index
  // buffer is written as uint32_t below.
  CreateMeshFVF((n - 1) * (n - 1) * 2, n * n, D3DXMESH_32BIT, 274, mesh);
  auto* v = reinterpret_cast<MeshVertex*>(mesh->LockVertexBuffer());
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) v[y * n + x] = {float(x), float(y), 0, 0, 0, 1, 0, 0};
  auto* ix = reinterpret_cast<uint32_t*>(mesh->LockIndexBuffer());
  uint32_t* attr = mesh->LockAttributeBuffer();
  uint32_t f = 0;
  for (uint32_t x = 0; x + 1 < n; ++x)
    for (uint32_t y = 0; y + 1 < n; ++y) {
      const uint32_t a = y * n + x, b = a + 1, c = a + n, d = c + 1;
      const uint32_t tri[6] = {a, c, b, b, c, d};
      std::memcpy(ix + f * 3, tri, sizeof tri);
      // Splits the columns into four bands: x up to 37 gives 0, 38 gives 152 / 150 = 1, and the
      // last, 148, gives 3. With x as the outer loop, the faces are already in ascending attribute
      // order.
      attr[f] = attr[f + 1] = (x * 4) / n;
      f += 2;
    }
  return mesh;
}

void BM_OptimizeVertexCache(benchmark::State& state) {
  const auto mesh = BigMesh();
  for (auto _ : state) {
    // A new result each round, so freeing the optimised mesh is part of the measured time.
    std::unique_ptr<TGfxMesh> out;
    mesh->Optimize(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr, out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["triangles"] = mesh->GetNumFaces();
}
BENCHMARK(BM_OptimizeVertexCache)->Unit(benchmark::kMillisecond);

// The library's optimisation of the same index list, alone.
void BM_OptimizeVertexCacheLibraryAlone(benchmark::State& state) {
  const auto mesh = BigMesh();
  const uint32_t count = mesh->GetNumFaces() * 3;
  // Separate input and output lists let each iteration reorder the same original order instead of
  // an already optimised one.
  std::vector<uint32_t> in(count), out(count);
  for (uint32_t i = 0; i < count; ++i) in[i] = mesh->Index(i);
  for (auto _ : state) {
    meshopt_optimizeVertexCache(out.data(), in.data(), count, mesh->GetNumVertices());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_OptimizeVertexCacheLibraryAlone)->Unit(benchmark::kMillisecond);

}  // namespace
