// The frame of the device owner on the recording device: call order, the
// fade, the splitting of 2D batches, the draw calls' error texts, the
// camera's projection and frustum tests, light slots, the viewport helper
// and the meshes in memory.
#include "engine3d/device/direct3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/device/device_test_support.h"
#include "foundation/matrices.h"

namespace {

using Texts = std::vector<std::string>;

// Runs a device owner on a rig that logs device calls as text and callbacks as events. The clock
// is the Now field, so tests move time by assigning to it.
class Direct3DFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    Rig.Create();
    Rig.D3D.SetTickSource([this] { return Now; }, 1e-3);  // milliseconds
    // Creating the device leaves calls and events of its own; clearing them lets tests compare
    // complete lists.
    Rig.Events.clear();
    Rig.Log().Clear();
  }
  // Inside a frame's 2D pass, as the overlay draws. These tests look at
  // each draw as it reaches the device, so the pass does not batch.
  void Begin2D() {
    Rig.D3D.SetBatch2D(false);
    ASSERT_TRUE(Rig.D3D.BeginScene3D());
    Rig.D3D.Begin2D();
    // Starting the scene and the pass also makes device calls, which are dropped so that the log
    // begins with the test's own.
    Rig.Log().Clear();
  }
  std::vector<std::string> Draws() { return Rig.System.Log().Texts("DrawPrimitive"); }

  // A triangle bound for the indexed mesh draws.
  void BindMesh() {
    // Format 0x112 is position, normal and one texture coordinate pair: 8 floats or 32 bytes a
    // vertex. The values can stay zero, as the tests look at calls and not at pixels.
    const float v[3][8] = {};
    const uint16_t i[3] = {0, 1, 2};
    MeshVB = Rig.D3D.BufferManager().CreateVertexBufferStaticFromData(0x112, 3, 32, v);
    MeshIB = Rig.D3D.BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, 3, i);
    Rig.D3D.ApplyInternalBlock(TD3DInternalBlock::MeshOpaqueBlock);
    Rig.D3D.SetStreamSource(MeshVB.get());
    Rig.D3D.SetIndices(MeshIB.get(), 0);
  }

  // Declared before the buffers, so it is destroyed after them and the device outlives what was
  // created from it.
  TDeviceRig Rig;
  int64_t Now = 0;
  std::unique_ptr<TD3DVertexBufferStatic> MeshVB;
  std::unique_ptr<TD3DIndexBufferStatic> MeshIB;
};

// The 3D pass is handed to the renderer (Flush) before the 2D pass is
// built.
TEST_F(Direct3DFrame, OneFrameRunsTheThreeDThenTheTwoDPassThenPresents) {
  Rig.D3D.Render();
  Texts names;
  for (const TGfxCall& c : Rig.Log().Calls()) names.push_back(c.Name);
  // The capture and the first applied block belong to Begin2D, the second applied block to
  // EndFrame. The callbacks draw nothing here, so no draw call appears between them.
  EXPECT_EQ(names, (Texts{"TestCooperativeLevel", "Clear", "BeginScene", "SetTransform", "Flush",
                          "CaptureStateBlock", "ApplyStateBlock", "ApplyStateBlock", "EndScene", "Present"}));
  EXPECT_EQ(Rig.Events, (Texts{"render3d", "render2d"}));
  // Clear: target (doClearRenderTarget), depth (automatic depth buffer);
  // no stencil with D32.
  EXPECT_EQ(Rig.Log().Texts("Clear")[0], "Clear(0, 3, $00000000, 1, 0)");
}

// Checks that Render passes the exception on and still leaves the owner ready for another frame.
TEST_F(Direct3DFrame, AnExceptionInARenderCallbackEndsTheScene) {
  struct TThrower {
    void Render3D(TObject*) { throw Exception("scene failed"); }
  } thrower;
  // A separate owner is needed because the 3D callback is given to the constructor. It borrows the
  // rig's device list and viewer, which have to be set before Initialize.
  TDirect3D d3d(nullptr, nullptr, nullptr, nullptr, MakeDelegate<&TThrower::Render3D>(&thrower), nullptr);
  d3d.SetDeviceList(&Rig.List);
  d3d.SetViewer(&Rig.View);
  d3d.Initialize();
  EXPECT_THROW(d3d.Render(), Exception);
  // Stage 0 shows that the scene was ended on the way out.
  EXPECT_EQ(d3d.FrameStage(), 0);
  // The next frame can begin again.
  EXPECT_TRUE(d3d.BeginScene3D());
}

// Follows one fade through its delay, its fall and its end, with 7 passed through to the callback
// as user data.
TEST_F(Direct3DFrame, FadeInStaysOpaqueForTheDelayThenFallsLinearly) {
  Rig.D3D.FadeIn(7, 2.0f);
  const struct {
    int64_t ms;
    // The values fit a fade of 1.2 s after the 2 s delay. At 2600 ms, 0.6 s have passed, alpha is
    // 0.5 and 127.5 rounds to 128; at 2900 ms alpha is 0.25, giving 64. At 3300 ms the fade is
    // over and the callback is not called.
    const char* event;
  } frames[] = {{0, "fade 255 7"}, {1900, "fade 255 7"}, {2600, "fade 128 7"}, {2900, "fade 64 7"}, {3300, nullptr}};
  for (const auto& f : frames) {
    // The clock begins at 10000 rather than 0, so the test fails if the fade measured from zero
    // instead of from its first frame.
    Now = 10000 + f.ms;
    Rig.Events.clear();
    Rig.D3D.Render();
    if (f.event)
      EXPECT_EQ(Rig.Events, (Texts{"render3d", "render2d", f.event})) << f.ms << " ms";
    else
      EXPECT_EQ(Rig.Events, (Texts{"render3d", "render2d"})) << f.ms << " ms";
  }
  // The frame that finds the fade finished also switches the mode off.
  EXPECT_EQ(Rig.D3D.FadeMode(), 0);
}

TEST_F(Direct3DFrame, FullOverlayWithoutImageIsOneBlackQuad) {
  Rig.D3D.SetFadeMode(1);
  Rig.D3D.Render();
  // The overlay pass records the strip as a list of its two triangles.
  EXPECT_EQ(Draws(), (Texts{"DrawPrimitive(4, 0, 2)"}));
  // Without a call to FadeIn the user data is still 0.
  EXPECT_EQ(Rig.Events.back(), "fade 255 0");
  Rig.Log().Clear();
  Rig.D3D.RenderOverlayOnly(3);
  // The first frame's quad took six vertices as a list, so this one starts at vertex 6 of the
  // shared stream. It also shows that the stream goes on from frame to frame.
  EXPECT_EQ(Draws(), (Texts{"DrawPrimitive(4, 6, 2)"}));
  EXPECT_EQ(Rig.Events.back(), "fade 255 3");
}

TEST(Direct3DQuad, TheFadeQuadCoversTheBackBufferClockwise) {
  Vertex2D v[4];
  const float whole[4] = {0, 0, 1, 1};
  // The corners come in strip order: top left, top right, bottom left, bottom right.
  BuildTexturedQuadVertices(v, 0, 0, 800, 600, 0x80FFFFFFu, whole);
  EXPECT_EQ(v[0].x, 0);
  EXPECT_EQ(v[1].x, 800);
  EXPECT_EQ(v[2].y, 600);
  EXPECT_EQ(v[3].u, 1);
  EXPECT_EQ(v[3].v, 1);
  // An rhw of 1 marks vertices already in screen space, with no perspective division to undo.
  EXPECT_EQ(v[0].rhw, 1);
  // (v0, v1, v2) turns clockwise on a screen whose y runs down.
  const float cross = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
  // Here 800 x 600 - 0 x 0 = 480000. A positive value means clockwise because y grows downwards.
  EXPECT_GT(cross, 0);
}

// A primitive count and the exact draw calls it must lead to, written as type, start vertex and
// primitives.
struct TSplitCase {
  D3DPRIMITIVETYPE type;
  uint32_t primitives;
  Texts draws;
};

// Adds the case as a parameter to the frame fixture, so each case gets a fresh device and an empty
// stream.
class Direct3DSplit : public Direct3DFrame, public ::testing::WithParamInterface<TSplitCase> {};

TEST_P(Direct3DSplit, BatchesLargerThanTheStreamAreDrawnInChunks) {
  Begin2D();
  const TSplitCase& c = GetParam();
  // Sized by the same function the drawing code uses, so the source array is exactly long enough
  // for the draw.
  std::vector<Vertex2D> vertices(GetVertexCount(c.type, c.primitives));
  Rig.D3D.DrawPrimitiveCtrl(c.type, c.primitives, vertices.data());
  EXPECT_EQ(Draws(), c.draws);
}

// The expected numbers follow from a stream of 4096 vertices. The strip of 6000 draws 4094
// triangles, then 1904 from the remaining 1906 vertices. The fan of 5000 draws 4094, then 904 from
// the centre and 905 rim vertices. Start 0 throughout shows that each large piece begins the
// stream again.
INSTANTIATE_TEST_SUITE_P(
    Batches, Direct3DSplit,
    ::testing::Values(
        // Fits: one write.
        TSplitCase{D3DPT_TRIANGLELIST, 1364, {"DrawPrimitive(4, 0, 1364)"}},
        // 10000 vertices: three chunks sharing their joining vertices.
        TSplitCase{D3DPT_LINESTRIP, 9999,
                   {"DrawPrimitive(3, 0, 4095)", "DrawPrimitive(3, 0, 4095)", "DrawPrimitive(3, 0, 1809)"}},
        // 4998 vertices: 4095 and 903.
        TSplitCase{D3DPT_TRIANGLELIST, 1666, {"DrawPrimitive(4, 0, 1365)", "DrawPrimitive(4, 0, 301)"}},
        // 9000 vertices: 4096, 4096 and 808.
        TSplitCase{D3DPT_LINELIST, 4500,
                   {"DrawPrimitive(2, 0, 2048)", "DrawPrimitive(2, 0, 2048)", "DrawPrimitive(2, 0, 404)"}},
        TSplitCase{D3DPT_TRIANGLESTRIP, 5998, {"DrawPrimitive(5, 0, 4094)", "DrawPrimitive(5, 0, 1904)"}},
        TSplitCase{D3DPT_TRIANGLEFAN, 4998, {"DrawPrimitive(6, 0, 4094)", "DrawPrimitive(6, 0, 904)"}}));

TEST_F(Direct3DFrame, SplitStripsKeepTheirVerticesInOrder) {
  Begin2D();
  // Each vertex carries its index in x; the chunks must continue where the
  // previous one ended.
  std::vector<Vertex2D> vertices(6000);
  // Numbered vertices make a gap or a repeated vertex visible in the buffer, which the draw calls
  // alone would not show.
  for (size_t i = 0; i < vertices.size(); ++i) vertices[i].x = float(i);
  Rig.D3D.DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 5998, vertices.data());
  // The second chunk (written last, at 0) starts two vertices before the
  // end of the first: vertex 4094.
  IGfxVertexBuffer* vb = Rig.D3D.Stream2D()->DeviceBuffer();
  uint8_t* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, data, D3DLOCK_READONLY), D3D_OK);
  const auto* written = reinterpret_cast<const Vertex2D*>(data);
  EXPECT_EQ(written[0].x, 4094.0f);
  // The second piece holds 6000 - 4094 = 1906 vertices, so its last one is at 1905.
  EXPECT_EQ(written[1905].x, 5999.0f);
  vb->Unlock();
}

TEST_F(Direct3DFrame, SplitFansRepeatTheCentre) {
  Begin2D();
  std::vector<Vertex2D> vertices(5000);
  for (size_t i = 0; i < vertices.size(); ++i) vertices[i].x = float(i);
  Rig.D3D.DrawPrimitiveCtrl(D3DPT_TRIANGLEFAN, 4998, vertices.data());
  IGfxVertexBuffer* vb = Rig.D3D.Stream2D()->DeviceBuffer();
  uint8_t* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, data, D3DLOCK_READONLY), D3D_OK);
  const auto* written = reinterpret_cast<const Vertex2D*>(data);
  EXPECT_EQ(written[0].x, 0.0f);
  // After the centre comes rim vertex 4095, the last of the first piece. Without that shared
  // vertex the triangle between the two pieces would be missing.
  EXPECT_EQ(written[1].x, 4095.0f);
  // The centre at 0 and 905 rim vertices behind it put the final vertex, 4999, at position 905.
  EXPECT_EQ(written[905].x, 4999.0f);
  vb->Unlock();
}

// The device call that is made to fail, the draw that should run into it, and the operation name
// expected in the message.
struct TErrorCase {
  const char* call;
  std::function<void(TDirect3D&)> draw;
  const char* text;
};

class Direct3DDrawErrors : public Direct3DFrame, public ::testing::WithParamInterface<TErrorCase> {};

TEST_P(Direct3DDrawErrors, AFailedDrawNamesItsOperation) {
  Begin2D();
  // Armed after Begin2D, so that the failure meets the draw under test and not the preparation of
  // the pass.
  Rig.Log().FailNext(GetParam().call, D3DERR_INVALIDCALL);
  try {
    GetParam().draw(Rig.D3D);
    // Reached only if the draw did not throw. FAIL records the failure and returns, so the handler
    // below does not see it.
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(), std::string(GetParam().text) + ": " + DXGetErrorDescription(D3DERR_INVALIDCALL));
  }
}

// Large enough for the biggest case below, a strip of 5000 triangles that reads 5002 vertices. It
// lives at namespace scope because the case lambdas capture nothing.
std::vector<Vertex2D> gVertices(12000);
const D3DMATERIAL8 gMaterial{};

// The counts of 5000 are chosen to exceed the 4096 vertices of the stream, which leads to the
// texts with a bracketed suffix. The indexed 2D draw reports the same name as the plain one, and
// both mesh draws report the indexed draw's name.
INSTANTIATE_TEST_SUITE_P(
    Calls, Direct3DDrawErrors,
    ::testing::Values(
        TErrorCase{"DrawPrimitive", [](TDirect3D& d) { d.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); },
                   "TDirect3D.DrawPrimitive"},
        TErrorCase{"DrawIndexedPrimitive", [](TDirect3D& d) { d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1); },
                   "TDirect3D.DrawIndexedPrimitive"},
        TErrorCase{"DrawPrimitive", [](TDirect3D& d) { d.DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, 2, gVertices.data()); },
                   "TDirect3D.DrawPrimitiveCtrl"},
        TErrorCase{"DrawPrimitive",
                   [](TDirect3D& d) { d.DrawPrimitiveCtrl(D3DPT_POINTLIST, 5000, gVertices.data()); },
                   "TDirect3D.DrawPrimitiveCtrl [Lists]"},
        TErrorCase{"DrawPrimitive",
                   [](TDirect3D& d) { d.DrawPrimitiveCtrl(D3DPT_LINESTRIP, 5000, gVertices.data()); },
                   "TDirect3D.DrawPrimitiveCtrl [LineStrip]"},
        TErrorCase{"DrawPrimitive",
                   [](TDirect3D& d) { d.DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 5000, gVertices.data()); },
                   "TDirect3D.DrawPrimitiveCtrl [TriangleStrip]"},
        TErrorCase{"DrawIndexedPrimitive",
                   [](TDirect3D& d) { d.DrawIndexedPrimitiveCtrl(D3DPT_TRIANGLELIST, 2, 4, gVertices.data()); },
                   "TDirect3D.DrawPrimitiveCtrl"},
        TErrorCase{"DrawIndexedPrimitive",
                   [](TDirect3D& d) { d.DrawMeshSubset(gMaterial, nullptr, 0, 3, 0, 1); },
                   "TDirect3D.DrawIndexedPrimitive"},
        TErrorCase{"DrawIndexedPrimitive",
                   [](TDirect3D& d) { d.DrawMeshSubsetTransparent(gMaterial, nullptr, 0, 3, 0, 1); },
                   "TDirect3D.DrawIndexedPrimitive"}));

// Five primitives tell the formulas apart: lists multiply, a line strip adds 1, and triangle
// strips and fans add 2.
TEST(Direct3DVertexCount, ByPrimitiveType) {
  EXPECT_EQ(GetVertexCount(D3DPT_POINTLIST, 5), 5u);
  EXPECT_EQ(GetVertexCount(D3DPT_LINELIST, 5), 10u);
  EXPECT_EQ(GetVertexCount(D3DPT_LINESTRIP, 5), 6u);
  EXPECT_EQ(GetVertexCount(D3DPT_TRIANGLELIST, 5), 15u);
  EXPECT_EQ(GetVertexCount(D3DPT_TRIANGLESTRIP, 5), 7u);
  EXPECT_EQ(GetVertexCount(D3DPT_TRIANGLEFAN, 5), 7u);
  try {
    // 9 lies outside the primitive types, which run from 1 to 6.
    GetVertexCount(9, 1);
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(), "GetVertexCount: Unknown primitive type.");
  }
}

TEST_F(Direct3DFrame, IndexedTwoDDrawsUseTheWrittenPositionAsBaseVertex) {
  Begin2D();
  std::vector<Vertex2D> quads(8);
  // Eight vertices with four triangles would be recorded as quads while batching. Begin2D has
  // switched that off, so the index buffer is really used.
  Rig.D3D.DrawIndexedPrimitiveCtrl(D3DPT_TRIANGLELIST, 4, 8, quads.data());
  Rig.D3D.DrawIndexedPrimitiveCtrl(D3DPT_TRIANGLELIST, 4, 8, quads.data());
  const Texts indices = Rig.Log().Texts("SetIndices");
  ASSERT_EQ(indices.size(), 2u);
  // The last argument is the base vertex: 0 for the first write and 8 for the second, which
  // follows it in the stream.
  EXPECT_NE(indices[0].find(", 0)"), std::string::npos);
  EXPECT_NE(indices[1].find(", 8)"), std::string::npos);
  // The quad index buffer holds 4i, 4i+1, 4i+2, 4i+3, 4i+2, 4i+1.
  IGfxIndexBuffer* ib = Rig.D3D.QuadIndexBuffer()->DeviceBuffer();
  uint8_t* data = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, data, D3DLOCK_READONLY), D3D_OK);
  const auto* idx = reinterpret_cast<const uint16_t*>(data);
  // Quad 7 starts at vertex 4 x 7 = 28, and its indices at 6 x 7 = 42.
  const uint16_t quad7[6] = {28, 29, 30, 31, 30, 29};
  EXPECT_TRUE(std::equal(quad7, quad7 + 6, idx + 42));
  // Index 6143 is the last one of quad 1023: 4 x 1023 + 1 = 4093.
  EXPECT_EQ(idx[6143], 4093);
  ib->Unlock();
}

// Runs outside a 2D pass, where nothing is batched, so the state is set and put back within the
// one call.
TEST_F(Direct3DFrame, AlphaTextureDrawingSwitchesFiltersAroundTheRoutine) {
  std::vector<std::string> seen;
  // Only the low byte of the flags reaches the routine, so 0x102 arrives as 2. That bit also asks
  // for linear filtering.
  Rig.D3D.DrawWithStateBlock(nullptr, [&](uint8_t flags, int32_t count) {
    seen.push_back(std::to_string(flags) + " " + std::to_string(count));
  }, 0x102, 3);
  EXPECT_EQ(seen, (Texts{"2 3"}));
  const Texts stages = Rig.Log().Texts("SetTextureStageState");
  // States 16 and 17 are the magnification and minification filters: linear (2) during the
  // routine, then point (1) again.
  EXPECT_EQ(stages, (Texts{"SetTextureStageState(0, 16, 2)", "SetTextureStageState(0, 17, 2)",
                           "SetTextureStageState(0, 16, 1)", "SetTextureStageState(0, 17, 1)"}));
  Rig.Log().Clear();
  // A count of 0 returns before any state is touched, and the routine is not called.
  Rig.D3D.DrawWithStateBlock(nullptr, [&](uint8_t, int32_t) { seen.push_back("again"); }, 0, 0);
  EXPECT_TRUE(Rig.Log().Calls().empty());
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Direct3DFrame, MeshSubsetsChooseTheStageOperations) {
  Begin2D();
  BindMesh();
  // Binding the mesh sets stage states too; clearing the log leaves those of the subset draws.
  Rig.Log().Clear();
  // X8R8G8B8 has no alpha channel, which is what selects the second alpha operation below.
  auto texture = Rig.D3D.TextureManager().CreateBlankTexture("T", 4, 4, D3DFMT_X8R8G8B8, false, nullptr);
  Rig.D3D.DrawMeshSubset(gMaterial, nullptr, 0, 3, 0, 1);
  // Without a texture, the colour operation (state 1) is disabled (1), and no alpha operation is
  // set.
  EXPECT_EQ(Rig.Log().Texts("SetTextureStageState"), (Texts{"SetTextureStageState(0, 1, 1)"}));
  Rig.Log().Clear();
  Rig.D3D.DrawMeshSubsetTransparent(gMaterial, texture.get(), 0, 3, 0, 1);
  // No alpha in the texture: the material's alpha.
  EXPECT_EQ(Rig.Log().Texts("SetTextureStageState"),
            (Texts{"SetTextureStageState(0, 1, 4)", "SetTextureStageState(0, 4, 3)"}));
}

// The requested rectangle, whether a viewport should be set, and the clipped edges as left, top,
// right and bottom.
struct TViewportCase {
  int32_t x, y, w, h;
  bool set;
  TGfxRect clipped;
};

class Direct3DViewport : public Direct3DFrame, public ::testing::WithParamInterface<TViewportCase> {};

TEST_P(Direct3DViewport, ClippedToTheBackBuffer) {
  const TViewportCase& c = GetParam();
  TGfxRect r{};
  // No 2D pass is open, so an accepted rectangle reaches the device at once and can be counted
  // below.
  EXPECT_EQ(Rig.D3D.SetViewportRect(c.x, c.y, c.w, c.h, &r), c.set);
  EXPECT_EQ(r.left, c.clipped.left);
  EXPECT_EQ(r.top, c.clipped.top);
  EXPECT_EQ(r.right, c.clipped.right);
  EXPECT_EQ(r.bottom, c.clipped.bottom);
  // An empty result must not reach the device.
  EXPECT_EQ(Rig.Log().Count("SetViewport"), c.set ? 1u : 0u);
}

// The back buffer is 800 by 600. The first two cases are cut at the left and top and at the right.
// The last three come out empty: starting at the right edge, having no width, and lying wholly to
// the left. Their edges are still reported.
INSTANTIATE_TEST_SUITE_P(Rects, Direct3DViewport,
                         ::testing::Values(TViewportCase{-10, -10, 100, 100, true, {0, 0, 90, 90}},
                                           TViewportCase{790, 0, 100, 100, true, {790, 0, 800, 100}},
                                           TViewportCase{800, 0, 10, 10, false, {800, 0, 800, 10}},
                                           TViewportCase{0, 0, 0, 10, false, {0, 0, 0, 10}},
                                           TViewportCase{-200, 0, 100, 100, false, {0, 0, 0, 100}}));

TEST_F(Direct3DFrame, LightSlotsTakeTheLowestFreeIndex) {
  std::vector<std::unique_ptr<TD3DLight>> lights;
  // Fills all 2048 slots, so the next registration has to fail.
  for (int i = 0; i < 2048; ++i) lights.push_back(Rig.D3D.RegisterLight(nullptr));
  EXPECT_EQ(lights[2047]->Index(), 2047u);
  try {
    Rig.D3D.RegisterLight(nullptr);
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(), "TDirect3D.RegisterLight: All lights are already in use.");
  }
  lights[5].reset();
  // The returned light is a temporary that is destroyed at the end of the statement and frees slot
  // 5 again, so 2047 lights remain below.
  EXPECT_EQ(Rig.D3D.RegisterLight(nullptr)->Index(), 5u);
  EXPECT_EQ(Rig.D3D.Lights().size(), 2047u);
}

TEST_F(Direct3DFrame, LightsAreReappliedLastFirstAfterEveryRestore) {
  // Declared before the lights, so it outlives them; their delegates point to it.
  struct TOrder {
    std::vector<uint32_t> seen;
    void Restore(TD3DLight* l) { seen.push_back(l->Index()); }
  } order;
  auto a = Rig.D3D.RegisterLight(MakeDelegate<&TOrder::Restore>(&order));
  auto b = Rig.D3D.RegisterLight(MakeDelegate<&TOrder::Restore>(&order));
  // A changed viewer size makes CheckViewerSize restore the device, and with it the lights.
  Rig.View.Width = 640;
  Rig.D3D.CheckViewerSize();
  EXPECT_EQ(order.seen, (std::vector<uint32_t>{1, 0}));
}

TEST_F(Direct3DFrame, ProjectionAndPixelScaleOfTheDefaultCamera) {
  TD3DCamera& cam = Rig.D3D.Camera();
  // The default field of view is 0.6108652 rad, or 35 degrees, and is vertical: _22 is the plain
  // cotangent, while _11 is scaled by 600 / 800.
  const double cot = 1.0 / std::tan(0.6108652 / 2);
  EXPECT_NEAR(cam.Projection()._22, cot, 1e-6);
  EXPECT_NEAR(cam.Projection()._11, cot * 600 / 800, 1e-6);
  // Near 1 and far 10000 give far / (far - near) here and -near x far / (far - near) below.
  EXPECT_NEAR(cam.Projection()._33, 10000.0 / 9999.0, 1e-9);
  EXPECT_NEAR(cam.Projection()._43, -10000.0 / 9999.0, 1e-9);
  EXPECT_EQ(cam.Projection()._34, 1.0);
  // One metre at one metre covers height / 2 x cot(fov / 2) pixels.
  EXPECT_NEAR(cam.PixelScale(), 300 * cot, 1e-3);
  // Size 2 at distance 10 covers 300 x cot x 2 / 10 pixels.
  EXPECT_NEAR(cam.ProjectedSize(10, 2), 60 * cot, 1e-3);
  EXPECT_NEAR(cam.DepthRange(), 9999, 1e-3);
}

// Checks the smallest near plane, 0.001, and the limit on the ratio of far to near, 1000000. The
// plane set last wins and the other one follows.
TEST_F(Direct3DFrame, ClipPlanesKeepTheirRatio) {
  TD3DCamera& cam = Rig.D3D.Camera();
  cam.SetNearPlane(0);
  EXPECT_FLOAT_EQ(cam.NearPlane(), 0.001f);
  EXPECT_FLOAT_EQ(cam.FarPlane(), 1000.0f);
  cam.SetFarPlane(10000);
  // 10000 / 1000000 raises the near plane to 0.01.
  EXPECT_FLOAT_EQ(cam.NearPlane(), 0.01f);
  cam.SetNearPlane(1);
  cam.SetNearPlane(0.005f);
  // Near was 1 with far at 10000; lowering it to 0.005 pulls the far plane in to 0.005 x 1000000 =
  // 5000.
  EXPECT_NEAR(cam.FarPlane(), 5000.0f, 0.01f);
  cam.SetNearPlane(1.0f);
  cam.SetFarPlane(0.5f);
  // A far plane in front of the near plane at 1 is moved behind it, to 2.
  EXPECT_FLOAT_EQ(cam.FarPlane(), 2.0f);
}

TEST_F(Direct3DFrame, FrustumTestsAndScreenConversions) {
  TD3DCamera& cam = Rig.D3D.Camera();
  // A camera at (5, 0, 0) looking along +z (identity rotation).
  TD3DMatrixDbl m;
  IdentityMatrix(m);
  // The translation stands in the fourth row, so this moves the camera to x = 5.
  m._41 = 5;
  cam.SetCameraMatrix(m);
  const auto box = [](double x0, double y0, double z0, double x1, double y1, double z1) {
    std::vector<TCoord3DDbl> c;
    // The bits of i choose the low or high x, y and z, which gives the eight corners.
    for (int i = 0; i < 8; ++i) c.push_back({i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0});
    return c;
  };
  EXPECT_FALSE(cam.BoxInView(box(4, -1, -10, 6, 1, -2).data()));     // behind
  EXPECT_TRUE(cam.BoxInView(box(-5, -5, -5, 15, 5, 5).data()));      // around the camera
  EXPECT_TRUE(cam.BoxInView(box(4, -1, 10, 6, 1, 12).data()));       // ahead
  EXPECT_FALSE(cam.BoxInView(box(500, -1, 10, 510, 1, 12).data()));  // far to the right
  float px = 0, py = 0;
  // A point straight ahead falls on the middle of the 800 by 600 screen.
  ASSERT_TRUE(cam.WorldToScreen({5, 0, 50}, px, py));
  EXPECT_NEAR(px, 400, 1e-3);
  EXPECT_NEAR(py, 300, 1e-3);
  EXPECT_FALSE(cam.WorldToScreen({5, 0, -50}, px, py));
  TCoord3DDbl dir, origin;
  cam.ScreenToRay(400, 300, dir, origin);
  EXPECT_NEAR(dir.x, 0, 1e-9);
  EXPECT_NEAR(dir.z, 1, 1e-9);
  EXPECT_EQ(origin.x, 5);
  // The ray through a pixel meets the point that maps to it.
  ASSERT_TRUE(cam.WorldToScreen({7, 1, 20}, px, py));
  cam.ScreenToRay(px, py, dir, origin);
  // Going 20 units of depth along the ray has to arrive back at x = 7, starting from the camera at
  // x = 5.
  EXPECT_NEAR(origin.x + dir.x * 20, 7, 1e-3);
  EXPECT_NEAR(origin.y + dir.y * 20, 1, 1e-3);
}

TEST_F(Direct3DFrame, WithoutADeviceTheProjectionIsTheIdentity) {
  // With the device gone there is no back buffer size to project onto, so changing the field of
  // view must give the neutral values.
  Rig.D3D.Finalize();
  Rig.D3D.Camera().SetFOV(1.0f);
  EXPECT_TRUE(IsIdentity(Rig.D3D.Camera().Projection()));
  EXPECT_EQ(Rig.D3D.Camera().PixelScale(), 0);
}

TEST_F(Direct3DFrame, MeshesAreMadeFilledAndOptimised) {
  const float vertices[4][8] = {{0, 0, 0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, -1, 1, 0},
                                {0, 1, 0, 0, 0, -1, 0, 1}, {1, 1, 0, 0, 0, -1, 1, 1}};
  const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  // The first face has the higher attribute, so sorting has to swap the two faces.
  const uint32_t attributes[2] = {1, 0};
  std::unique_ptr<TGfxMesh> mesh;
  Rig.D3D.CreateMesh(0x112, 4, 2, vertices, indices, attributes, false, false, true, true, mesh);
  ASSERT_NE(mesh, nullptr);
  // No software processing flag appears, as the rig's device reports hardware transform.
  EXPECT_EQ(mesh->GetOptions(), D3DXMESH_VB_MANAGED | D3DXMESH_IB_MANAGED | D3DXMESH_VB_WRITEONLY |
                                    D3DXMESH_IB_WRITEONLY);
  // Position 4 is the second index of the second face, which shows that the index data was copied.
  EXPECT_EQ(mesh->Index(4), 2u);
  std::unique_ptr<TGfxMesh> optimized;
  Rig.D3D.CreateMeshOptimized(0x112, 4, 2, vertices, indices, attributes, false, false, false, false, false,
                              optimized);
  ASSERT_NE(optimized, nullptr);
  // Sorted by attribute: the face of attribute 0 comes first.
  EXPECT_EQ(optimized->Attributes()[0], 0u);
  EXPECT_EQ(optimized->GetNumFaces(), 2u);
  try {
    // A mesh without vertices and faces is refused at creation. The null data pointers are allowed
    // and are not the cause.
    Rig.D3D.CreateMesh(0x112, 0, 0, nullptr, nullptr, nullptr, false, false, false, false, mesh);
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    // rfind from position 0 tests that the text starts this way, leaving the rest of the message
    // open.
    EXPECT_EQ(e.Message().rfind("TDirect3D.CreateMesh(D3DXCreateMeshFVF): ", 0), 0u);
  }
}

}  // namespace
