// The overlay pass's vertex arena on the recording device: strips, fans
// and quads unrolled into lists with their facing kept, draws joined only
// when no state changed between them, state changes that change nothing
// skipped, texts of one font joined, and everything drawn before the state
// moves on and before the frame ends. The control border's pieces and its
// one draw.
#include "engine3d/device/d2d_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "engine3d/device/device_test_support.h"
#include "platform/graphics/image_file.h"

namespace {

using Texts = std::vector<std::string>;

// Vertex i carries i in x, so orders can be read back.
std::vector<Vertex2D> Numbered(size_t n, float first = 0) {
  std::vector<Vertex2D> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = {first + float(i), 0, 0.9f, 1, 0xFFFFFFFFu, 0, 0};
  return v;
}

std::vector<int> XsOf(const TD2DBatch& b) {
  std::vector<int> out;
  for (uint32_t i = 0; i < b.VertexCount(); ++i) out.push_back(int(b.Vertices()[i].x));
  return out;
}

TEST(D2DBatch, PrimitivesBecomeListsInDrawingOrder) {
  const struct {
    D3DPRIMITIVETYPE Type;
    uint32_t Primitives;
    D3DPRIMITIVETYPE List;
    std::vector<int> Order;
  } rows[] = {
      // Odd strip triangles swap their first two vertices to keep facing.
      {D3DPT_TRIANGLESTRIP, 3, D3DPT_TRIANGLELIST, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {D3DPT_TRIANGLEFAN, 3, D3DPT_TRIANGLELIST, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {D3DPT_TRIANGLELIST, 2, D3DPT_TRIANGLELIST, {0, 1, 2, 3, 4, 5}},
      {D3DPT_LINESTRIP, 3, D3DPT_LINELIST, {0, 1, 1, 2, 2, 3}},
      {D3DPT_LINELIST, 2, D3DPT_LINELIST, {0, 1, 2, 3}},
      {D3DPT_POINTLIST, 3, D3DPT_POINTLIST, {0, 1, 2}},
  };
  for (const auto& r : rows) {
    TD2DBatch b;
    const auto v = Numbered(GetVertexCount(r.Type, r.Primitives));
    b.Append(r.Type, r.Primitives, v.data());
    EXPECT_EQ(b.PendingType(), r.List) << r.Type;
    EXPECT_EQ(XsOf(b), r.Order) << r.Type;
  }
}

TEST(D2DBatch, QuadsFollowTheSharedIndexBuffer) {
  TD2DBatch b;
  const auto v = Numbered(8);
  b.AppendQuads(8, v.data());
  EXPECT_EQ(XsOf(b), (std::vector<int>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5}));
  const auto more = Numbered(4, 100);
  b.Append(D3DPT_TRIANGLESTRIP, 2, more.data());
  EXPECT_EQ(b.VertexCount(), 18u);
  EXPECT_EQ(b.Requests(), 2u);
  b.Clear();
  EXPECT_FALSE(b.Pending());
}

// A device inside its overlay pass, batching.
class D2DPass : public ::testing::Test {
 protected:
  void SetUp() override {
    Rig.Create();
    ASSERT_TRUE(Rig.D3D.BeginScene3D());
    Rig.D3D.Begin2D();
    Rig.Log().Clear();
  }
  Texts Draws() { return Rig.Log().Texts("DrawPrimitive"); }
  // The log reduced to the calls that matter for order.
  Texts Order() {
    Texts out;
    for (const TGfxCall& c : Rig.Log().Calls())
      if (c.Name == "DrawPrimitive" || c.Name == "ApplyStateBlock" || c.Name == "SetViewport" ||
          c.Name == "SetTexture" || c.Name == "CaptureStateBlock" || c.Name == "EndScene")
        out.push_back(c.Name);
    return out;
  }
  uint32_t Block(TD3DInternalBlock b) { return Rig.D3D.InternalBlock(b); }
  void Quad(float x = 0) {
    const auto v = Numbered(4, x);
    Rig.D3D.DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, v.data());
  }
  void Text(TD3DBaseTexture* t, uint32_t flags = 0) {
    Rig.D3D.DrawWithStateBlock(
        t,
        [this](uint8_t, int32_t) {
          const auto v = Numbered(8);
          Rig.D3D.DrawIndexedPrimitiveCtrl(D3DPT_TRIANGLELIST, 4, 8, v.data());
        },
        flags, 2);
  }
  std::unique_ptr<TD3DTexture> Blank(const char* name) {
    return Rig.D3D.TextureManager().CreateBlankTexture(name, 8, 8, D3DFMT_A8R8G8B8, false, nullptr);
  }
  TDeviceRig Rig;
};

TEST_F(D2DPass, DrawsJoinOnlyWhileNothingChanges) {
  auto texA = Blank("A");
  auto texB = Blank("B");
  const uint32_t untextured = Block(TD3DInternalBlock::UntexturedBlock);
  const uint32_t textured = Block(TD3DInternalBlock::TexturedBlock);
  const struct {
    const char* Name;
    std::function<void()> Between;
    size_t Draws;
  } rows[] = {
      {"nothing", [] {}, 1},
      {"the same scissor", [&] { Rig.D3D.SetViewportRect(10, 10, 50, 20); }, 1},
      {"another scissor", [&] { Rig.D3D.SetViewportRect(10, 10, 51, 20); }, 2},
      {"the same block", [&] { Rig.D3D.ApplyStateBlock(untextured); }, 1},
      {"another block", [&] { Rig.D3D.ApplyStateBlock(textured); }, 2},
      {"the same texture", [&] { Rig.D3D.SetTexture(0, texA.get()); }, 1},
      {"another texture", [&] { Rig.D3D.SetTexture(0, texB.get()); }, 2},
      {"a filter", [&] { Rig.D3D.SetTextureFilters(1, 1, 0); }, 2},
      {"a capture", [&] { Rig.D3D.CaptureStateBlock(Block(TD3DInternalBlock::UntexturedFrameBlock)); }, 2},
      {"a render state", [&] { Rig.D3D.SetFogEnable(!Rig.D3D.FogEnable()); }, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    Rig.D3D.SetViewportRect(10, 10, 50, 20);
    Rig.D3D.ApplyStateBlock(untextured);
    Rig.D3D.SetTexture(0, texA.get());
    Rig.D3D.RestoreTextureFilters();
    Rig.D3D.Flush2D();
    Rig.Log().Clear();
    Quad();
    r.Between();
    Rig.D3D.ApplyStateBlock(untextured);
    Rig.D3D.SetTexture(0, texA.get());
    Quad(100);
    Rig.D3D.Flush2D();
    EXPECT_EQ(Draws().size(), r.Draws);
  }
}

TEST_F(D2DPass, JoinedDrawsKeepTheirOrderAndAStateChangeDrawsFirst) {
  const uint32_t untextured = Block(TD3DInternalBlock::UntexturedBlock);
  Rig.D3D.ApplyStateBlock(untextured);
  Quad(0);
  Quad(10);
  // Nothing reached the device yet.
  EXPECT_TRUE(Draws().empty());
  Rig.D3D.ApplyStateBlock(Block(TD3DInternalBlock::TexturedBlock));
  EXPECT_EQ(Draws(), (Texts{"DrawPrimitive(4, 0, 4)"}));
  // The draw came before the block that followed it.
  EXPECT_EQ(Order(), (Texts{"ApplyStateBlock", "DrawPrimitive", "ApplyStateBlock"}));
  IGfxVertexBuffer* vb = Rig.D3D.Stream2D()->DeviceBuffer();
  uint8_t* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, data, D3DLOCK_READONLY), D3D_OK);
  const auto* w = reinterpret_cast<const Vertex2D*>(data);
  const int expected[12] = {0, 1, 2, 2, 1, 3, 10, 11, 12, 12, 11, 13};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(int(w[i].x), expected[i]) << i;
  vb->Unlock();
  EXPECT_EQ(Rig.D3D.Overlay2DRequests(), 2u);
  EXPECT_EQ(Rig.D3D.Overlay2DDraws(), 1u);
}

TEST_F(D2DPass, ListsOfAnotherPrimitiveStartANewDraw) {
  Quad();
  const auto lines = Numbered(5);
  Rig.D3D.DrawPrimitiveCtrl(D3DPT_LINESTRIP, 4, lines.data());
  Quad();
  Rig.D3D.Flush2D();
  EXPECT_EQ(Draws(), (Texts{"DrawPrimitive(4, 0, 2)", "DrawPrimitive(2, 6, 4)", "DrawPrimitive(4, 14, 2)"}));
}

TEST_F(D2DPass, TextsOfOneFontJoinAndTheSavedStateComesBackAfterThem) {
  auto font = Blank("Font");
  auto other = Blank("Other");
  Text(font.get());
  Text(font.get());
  Text(font.get());
  EXPECT_TRUE(Draws().empty());
  // One capture and one text block for the three texts.
  EXPECT_EQ(Rig.Log().Count("CaptureStateBlock"), 1u);
  // Another image: the first three are drawn, their state put back, and
  // the new text set up.
  Text(other.get());
  EXPECT_EQ(Draws(), (Texts{"DrawPrimitive(4, 0, 12)"}));
  // A filtered text is another state.
  Text(other.get(), 2);
  Quad();
  Rig.D3D.Flush2D();
  EXPECT_EQ(Draws(), (Texts{"DrawPrimitive(4, 0, 12)", "DrawPrimitive(4, 36, 4)", "DrawPrimitive(4, 48, 4)",
                            "DrawPrimitive(4, 60, 2)"}));
  const Texts applies = Rig.Log().Texts("ApplyStateBlock");
  const std::string saved = "ApplyStateBlock(" + std::to_string(Block(TD3DInternalBlock::SavedTextOpsBlock)) + ")";
  // Each text state is followed by the saved state before the next one.
  EXPECT_EQ(std::count(applies.begin(), applies.end(), saved), 3);
  EXPECT_EQ(Rig.Log().Count("CaptureStateBlock"), 3u);
}

TEST_F(D2DPass, TheFrameEndDrawsWhatIsLeftBeforeRestoringTheSavedState) {
  auto font = Blank("Font");
  Quad();
  Text(font.get());
  Rig.D3D.EndFrame();
  const Texts order = Order();
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(Draws().size(), 2u);
  // The last draw, then the text's saved state, then the pass's saved state,
  // then the scene ends.
  const auto last = std::find(order.rbegin(), order.rend(), "DrawPrimitive");
  EXPECT_EQ(std::count(order.rbegin(), last, "ApplyStateBlock"), 2);
  EXPECT_EQ(order.back(), "EndScene");
  const Texts applies = Rig.Log().Texts("ApplyStateBlock");
  EXPECT_EQ(applies.back(), "ApplyStateBlock(" + std::to_string(Block(TD3DInternalBlock::SavedStateBlock)) + ")");
}

TEST_F(D2DPass, AFailedDrawRaisesAndLeavesNothingPending) {
  Quad();
  Rig.Log().FailNext("DrawPrimitive", D3DERR_INVALIDCALL);
  EXPECT_THROW(Rig.D3D.Flush2D(), EDirect3DError);
  Rig.Log().Clear();
  Rig.D3D.Flush2D();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(D2DPass, WithoutBatchingEveryDrawGoesOutAtOnce) {
  Rig.D3D.EndFrame();
  Rig.D3D.SetBatch2D(false);
  ASSERT_TRUE(Rig.D3D.BeginScene3D());
  Rig.D3D.Begin2D();
  Rig.Log().Clear();
  Quad();
  Quad();
  EXPECT_EQ(Draws(), (Texts{"DrawPrimitive(5, 0, 2)", "DrawPrimitive(5, 4, 2)"}));
}

// A 64 x 32 skin image on disk.
std::string WriteSkin(const char* name = "d2d_batch_test_skin.tga") {
  TGfxImage img;
  img.Width = 64;
  img.Height = 32;
  img.Pixels.assign(64 * 32, 0xFF808080u);
  const auto bytes = EncodeTga(img);
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

TEST_F(D2DPass, ABorderDrawsItsPiecesAsOneTexturedList) {
  const std::string skin = WriteSkin();
  auto border = Rig.D3D.CreateCtrlBorder();
  ASSERT_EQ(Rig.D3D.CtrlBorders().size(), 1u);
  // Corners 4 x 4, edges 8 long and 4 thick.
  border->SetTopLeft({0, 0, 4, 4});
  border->SetTop({4, 0, 12, 4});
  border->SetTopRight({12, 0, 16, 4});
  border->SetLeft({0, 4, 4, 12});
  border->SetRight({12, 4, 16, 12});
  border->SetBottomLeft({0, 12, 4, 16});
  border->SetBottom({4, 12, 12, 16});
  border->SetBottomRight({12, 12, 16, 16});
  EXPECT_EQ(border->DirtyPieces(), 0xFF);
  border->Texture()->SetFileName(skin);
  border->Draw(10, 20, 28, 24);
  EXPECT_EQ(border->DirtyPieces(), 0);
  // The top piece in texture coordinates of the 64 x 32 image.
  const TTexRect& top = border->Pieces().Tex[bpTop];
  EXPECT_FLOAT_EQ(top.U1, 4 / 64.f);
  EXPECT_FLOAT_EQ(top.U2, 12 / 64.f);
  EXPECT_FLOAT_EQ(top.V2, 4 / 32.f);
  // Width 28: 20 between the corners, two and a half tiles, three drawn;
  // height 24: 16, two tiles. 4 corners + 3 + 3 + 2 + 2 tiles = 14 quads.
  Rig.D3D.Flush2D();
  EXPECT_EQ(Draws(), (Texts{"DrawPrimitive(4, 0, 28)"}));
  const Texts blocks = Rig.Log().Texts("ApplyStateBlock");
  EXPECT_EQ(blocks.front(), "ApplyStateBlock(" + std::to_string(Block(TD3DInternalBlock::TexturedBlock)) + ")");
  EXPECT_EQ(Rig.Log().Count("SetTexture"), 1u);
  EXPECT_EQ(border->GetFrameHeight(), 16);

  // The same rectangle again marks nothing; a reloaded image marks all.
  border->SetTop({4, 0, 12, 4});
  EXPECT_EQ(border->DirtyPieces(), 0);
  border->SetBottom({4, 12, 13, 16});
  EXPECT_EQ(border->DirtyPieces(), 1 << bpBottom);
  const std::string reskin = WriteSkin("d2d_batch_test_reskin.tga");
  border->Texture()->SetFileName(reskin);
  EXPECT_EQ(border->DirtyPieces(), 0xFF);
  border.reset();
  EXPECT_TRUE(Rig.D3D.CtrlBorders().empty());
  std::filesystem::remove(skin);
  std::filesystem::remove(reskin);
}

TEST(D2DBorder, ABorderOutlivingItsDeviceOwnerIsInert) {
  auto rig = std::make_unique<TDeviceRig>();
  rig->Create();
  auto border = rig->D3D.CreateCtrlBorder();
  border->SetTop({0, 0, 8, 4});
  rig.reset();
  EXPECT_EQ(border->Direct3D(), nullptr);
  border->Draw(0, 0, 100, 100);
  border.reset();
}

}  // namespace
