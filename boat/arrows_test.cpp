// The 3D arrow: its geometry for a table of sizes (extents, tip, windings
// against the normals, a shaft of length zero), its direction for a table
// of vectors, its colour and passes, the lazy rebuild, and one drawing on
// the off-screen OpenGL device seen from above.
#include "boat/arrows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/bollards.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/scenegraph/scenes.h"
#include "platform/graphics/gl_device.h"

namespace {

TCoord3D Sub(const TCoord3D& A, const TCoord3D& B) { return {A.x - B.x, A.y - B.y, A.z - B.z}; }
TCoord3D Cross(const TCoord3D& A, const TCoord3D& B) {
  return {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}
double Dot(const TCoord3D& A, const TCoord3D& B) { return double(A.x) * B.x + double(A.y) * B.y + double(A.z) * B.z; }

TEST(Arrow, GeometryForATableOfSizes) {
  struct Case {
    const char* what;
    float width, height, length;
    // Expected by hand: shaft half extents, head half extents, tip.
    double shaftY, shaftZ, headY, headZ, tip;
  };
  const Case cases[] = {
      // The simulator's marker: a shaft 0.1 wide and 0.2 high, a head 0.2
      // by 0.4 at its base, the tip 1.0 + 3 × 0.2 from the tail.
      {"the simulator's marker", 0.2f, 0.4f, 1.0f, 0.05, 0.1, 0.1, 0.2, 1.6},
      // A mooring arrow under a 12 cm bollard: size / 3 = 0.04 for both.
      {"a mooring arrow", 0.04f, 0.04f, 0.8f, 0.01, 0.01, 0.02, 0.02, 0.86},
      {"a flat wide head", 0.6f, 0.2f, 2.0f, 0.15, 0.05, 0.3, 0.1, 2.9},
      // No pull: the shaft vanishes, the head stays.
      {"a shaft of length zero", 0.1f, 0.1f, 0.0f, 0.025, 0.025, 0.05, 0.05, 0.15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TArrowVertex v[kArrowVertexCount];
    BuildArrowVertices(c.width, c.height, c.length, v);
    // The shaft (vertices 0 to 19) runs from the tail to the head's base.
    for (int i = 0; i < 20; ++i) {
      EXPECT_NEAR(std::fabs(v[i].Position.y), c.shaftY, 1e-6) << i;
      EXPECT_NEAR(std::fabs(v[i].Position.z), c.shaftZ, 1e-6) << i;
      EXPECT_TRUE(v[i].Position.x == 0 || std::fabs(v[i].Position.x - c.length) < 1e-6) << i;
    }
    // The head's base (20 to 23) and sides: corners at the base, one tip.
    int tips = 0;
    for (int i = 20; i < kArrowVertexCount; ++i) {
      if (std::fabs(v[i].Position.x - c.tip) < 1e-6) {
        ++tips;
        EXPECT_EQ(v[i].Position.y, 0) << i;
        EXPECT_EQ(v[i].Position.z, 0) << i;
      } else {
        EXPECT_NEAR(v[i].Position.x, c.length, 1e-6) << i;
        EXPECT_NEAR(std::fabs(v[i].Position.y), c.headY, 1e-6) << i;
        EXPECT_NEAR(std::fabs(v[i].Position.z), c.headZ, 1e-6) << i;
      }
    }
    EXPECT_EQ(tips, 4);
    // Every triangle that has an area faces the way its normal points.
    int faced = 0;
    for (int t = 0; t < kArrowTriangleCount; ++t) {
      const TArrowVertex& p0 = v[kArrowIndices[3 * t]];
      const TArrowVertex& p1 = v[kArrowIndices[3 * t + 1]];
      const TArrowVertex& p2 = v[kArrowIndices[3 * t + 2]];
      EXPECT_TRUE(p0.Normal.x == p1.Normal.x && p1.Normal.x == p2.Normal.x) << "triangle " << t;
      const TCoord3D n = Cross(Sub(p1.Position, p0.Position), Sub(p2.Position, p0.Position));
      if (std::sqrt(Dot(n, n)) < 1e-9) continue;
      EXPECT_GT(Dot(n, p0.Normal), 0) << "triangle " << t << " faces inwards";
      ++faced;
    }
    EXPECT_EQ(faced, c.length > 0 ? kArrowTriangleCount : kArrowTriangleCount - 8);
    // The box holds every vertex and is as large as the arrow.
    TD3DArrow arrow(nullptr);
    arrow.SetWidth(c.width);
    arrow.SetHeight(c.height);
    arrow.SetLength(c.length);
    const TBox3DDbl& box = arrow.GetLocalBoxCached();
    EXPECT_NEAR(box.Min.x, 0, 1e-9);
    EXPECT_NEAR(box.Max.x, c.tip, 1e-6);
    EXPECT_NEAR(box.Max.y, c.headY, 1e-6);
    EXPECT_NEAR(box.Min.z, -c.headZ, 1e-6);
  }
  // The head's normals are fixed whatever the proportions, all unit long.
  TArrowVertex v[kArrowVertexCount];
  BuildArrowVertices(5, 0.1f, 1, v);
  EXPECT_FLOAT_EQ(v[24].Normal.x, 0.447214f);
  EXPECT_FLOAT_EQ(v[24].Normal.y, 0.894427f);
  for (const TArrowVertex& p : v) EXPECT_NEAR(Dot(p.Normal, p.Normal), 1, 1e-6);
  // The index table reaches every vertex and no other.
  bool used[kArrowVertexCount] = {};
  for (uint16_t i : kArrowIndices) {
    ASSERT_LT(i, kArrowVertexCount);
    used[i] = true;
  }
  EXPECT_TRUE(std::all_of(std::begin(used), std::end(used), [](bool b) { return b; }));
}

TEST(Arrow, PointsAlongItsDirectionAndKeepsItsPosition) {
  struct Case {
    const char* what;
    TCoord3DDbl direction;
    TCoord3DDbl axis;  // where +x must point
  };
  const double r3 = 1 / std::sqrt(3.0);
  const Case cases[] = {
      {"straight up", {0, 0, 1}, {0, 0, 1}},
      {"towards +y", {0, 1, 0}, {0, 1, 0}},
      {"along +x", {2, 0, 0}, {1, 0, 0}},
      {"back along -x", {-1, 0, 0}, {-1, 0, 0}},
      {"diagonally up", {1, 1, 1}, {r3, r3, r3}},
      {"down and to the left", {0.3, -0.4, -1.2}, {0.3 / 1.3, -0.4 / 1.3, -1.2 / 1.3}},
      {"straight down", {0, 0, -2}, {0, 0, -1}},
      // Heading and elevation of (0, 0) are both -π/2: down, no NaN.
      {"a zero direction", {0, 0, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TD3DArrow arrow(nullptr);
    arrow.SetPosition({3, -4, 5});
    arrow.SetDirection(c.direction);
    TD3DMatrixDbl m;
    arrow.GetLocalMatrix(m);
    EXPECT_NEAR(m._11, c.axis.x, 1e-12);
    EXPECT_NEAR(m._12, c.axis.y, 1e-12);
    EXPECT_NEAR(m._13, c.axis.z, 1e-12);
    // The other two axes stay a right-angled unit frame.
    const TCoord3D x{float(m._11), float(m._12), float(m._13)}, y{float(m._21), float(m._22), float(m._23)},
        z{float(m._31), float(m._32), float(m._33)};
    EXPECT_NEAR(Dot(y, y), 1, 1e-6);
    EXPECT_NEAR(Dot(z, z), 1, 1e-6);
    EXPECT_NEAR(Dot(x, y), 0, 1e-6);
    EXPECT_NEAR(Dot(y, z), 0, 1e-6);
    EXPECT_NEAR(Dot(Cross(x, y), z), 1, 1e-6);
    EXPECT_EQ(arrow.Position().x, 3);
    EXPECT_EQ(arrow.Position().y, -4);
    EXPECT_EQ(arrow.Position().z, 5);
  }
}

TEST(Arrow, ColourPassesAndTheSimulatorsMarker) {
  std::unique_ptr<TD3DArrow> arrow(
      TD3DArrow::CreateArrow(nullptr, {0, 0, 0}, {0, 0, 1}, 0.2f, 0.4f, 1.0f, 0xFFFF0000u));
  EXPECT_EQ(arrow->Owner(), nullptr);
  EXPECT_EQ(arrow->Width(), 0.2f);
  EXPECT_EQ(arrow->Height(), 0.4f);
  EXPECT_EQ(arrow->Length(), 1.0f);
  EXPECT_EQ(arrow->RenderFlags(), rfOpaque | rfManaged);
  EXPECT_EQ(arrow->Options(), foFixedMatrix);
  const D3DMATERIAL8& m = arrow->Material();
  EXPECT_EQ(m.Diffuse.r, 1.0f);
  EXPECT_EQ(m.Diffuse.g, 0.0f);
  EXPECT_EQ(m.Diffuse.a, 1.0f);
  EXPECT_EQ(m.Ambient.r, m.Diffuse.r);
  EXPECT_EQ(m.Ambient.a, m.Diffuse.a);
  // Half alpha moves it to the transparent pass; the same colour again
  // changes nothing; full alpha moves it back.
  arrow->SetColor(0x8000FF00u);
  EXPECT_EQ(arrow->RenderFlags(), rfTransparent | rfManaged);
  EXPECT_NEAR(arrow->Material().Diffuse.a, 128 / 255.0, 1e-6);
  EXPECT_EQ(arrow->Material().Ambient.g, 1.0f);
  arrow->SetRenderFlags(rfTransparent);
  arrow->SetColor(0x8000FF00u);
  EXPECT_EQ(arrow->RenderFlags(), rfTransparent);
  arrow->SetColor(0xFF00FF00u);
  EXPECT_EQ(arrow->RenderFlags(), rfOpaque);
}

TEST(Arrow, VerticesAreRebuiltAtTheNextOpaqueDrawingAfterAChange) {
  // A device owner without a device: buffers and blocks exist, nothing is
  // drawn.
  TDirect3D d3d(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  TD3DArrow arrow(nullptr);
  arrow.SetDirect3D(&d3d);
  EXPECT_FALSE(arrow.GeometryDirty()) << "built with the buffers";
  EXPECT_NEAR(arrow.Vertices()[25].Position.x, 1.3, 1e-6);
  arrow.SetWidth(0.2f);
  EXPECT_FALSE(arrow.GeometryDirty()) << "the same width";
  arrow.SetLength(2.0f);
  EXPECT_TRUE(arrow.GeometryDirty());
  EXPECT_NEAR(arrow.GetLocalBoxCached().Max.x, 2.3, 1e-6) << "the bounds follow at once";
  arrow.RenderTransparent();
  EXPECT_TRUE(arrow.GeometryDirty()) << "the transparent pass keeps the last vertices";
  EXPECT_NEAR(arrow.Vertices()[25].Position.x, 1.3, 1e-6);
  arrow.RenderOpaque();
  EXPECT_FALSE(arrow.GeometryDirty());
  EXPECT_NEAR(arrow.Vertices()[25].Position.x, 2.3, 1e-6);
  arrow.SetDirection({0, 1, 0});
  EXPECT_TRUE(arrow.GeometryDirty());
  arrow.SetDirect3D(nullptr);
}

TEST(Arrow, AnArrowUnderABollardOutlivesTheBollardAndItsBoat) {
  RegisterBoatClasses();
  TScene scene(nullptr);
  auto arrow = std::make_unique<TD3DArrow>(nullptr);
  for (bool wholeBoat : {false, true}) {
    SCOPED_TRACE(wholeBoat ? "the boat goes" : "the bollard goes");
    auto* boat = new TBoat(&scene);
    auto* parts = new TBoatFrames(boat);
    parts->SetParent(boat);
    auto* bollard = new TBollard(boat);
    bollard->SetParent(parts);
    boat->SetParent(&scene);
    arrow->SetParent(bollard);
    ASSERT_EQ(arrow->Scene(), &scene);
    if (wholeBoat) {
      delete boat;
    } else {
      delete bollard;
      EXPECT_EQ(parts->GetBollardCount(), 0);
      delete boat;
    }
    EXPECT_EQ(arrow->Parent(), nullptr);
    EXPECT_EQ(arrow->Scene(), nullptr);
  }
  // Still whole: it can be hung up again and freed by its owner.
  const int32_t before = scene.GetChildCount();
  arrow->SetParent(&scene);
  EXPECT_EQ(scene.GetChildCount(), before + 1);
  arrow.reset();
  EXPECT_EQ(scene.GetChildCount(), before);
}

// ------------------------------------------------------------ on the device

class ArrowGL : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 64;
  static constexpr uint32_t kClear = 0xFF00FF00u;
  // The camera 4 m above (1.75, 0), looking down with +x up the picture
  // and +y to the right.
  static constexpr double kEyeX = 1.75, kEyeZ = 4;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    ASSERT_GT(List->GetCount(), 0);
    CreateOffscreenDevice(kSize, kClear, MakeDelegate<&ArrowGL::Render3D>(this));
    D3D->Camera().SetFOV(float(std::numbers::pi / 2));
    D3D->Camera().SetCameraMatrix({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, kEyeX, 0, kEyeZ, 1});
    // Head 1 × 1, shaft 0.5 × 0.5 from x = 0 to 2, tip at 3.5.
    Arrow.reset(TD3DArrow::CreateArrow(nullptr, {0, 0, 0}, {1, 0, 0}, 1, 1, 2, 0xFFFF0000u));
    Arrow->SetDirect3D(D3D.get());
  }
  void TearDown() override {
    if (Arrow) Arrow->SetDirect3D(nullptr);
    Arrow.reset();
    CloseOffscreenDevice();
  }
  void Render3D(TObject*) {
    // No lights: the arrow shows its ambient colour under white ambient
    // light.
    D3D->SetLighting(true);
    D3D->SetAmbient(0xFFFFFFFFu);
    Arrow->RenderOpaque();
  }
  // The pixel of the world point (X, Y, Z), from the camera above.
  uint32_t PixelAt(const std::vector<D3DCOLOR>& Pixels, uint32_t W, double X, double Y, double Z) {
    const TD3DMatrixDbl& p = D3D->Camera().Projection();
    const double depth = kEyeZ - Z;
    const int px = int(std::floor(kSize * (1 + Y / depth * p._11) / 2));
    const int py = int(std::floor(kSize * (1 - (X - kEyeX) / depth * p._22) / 2));
    return Pixels.at(size_t(py) * W + size_t(px)) & 0xFFFFFFu;
  }

  std::unique_ptr<TD3DArrow> Arrow;
};

TEST_F(ArrowGL, TheArrowCoversItsShaftAndHeadAndNothingBeyond) {
  D3D->Render();
  std::vector<D3DCOLOR> pixels;
  uint32_t w = 0, h = 0;
  ASSERT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
  ASSERT_EQ(w, uint32_t(kSize));
  struct Probe {
    const char* what;
    double x, y, z;
    bool covered;
  };
  const Probe probes[] = {
      {"the shaft's middle", 1.0, 0.0, 0.25, true},
      {"the shaft near the tail", 0.4, 0.1, 0.25, true},
      {"beside the shaft", 1.0, 0.45, 0.0, false},
      {"behind the tail", -0.4, 0.0, 0.0, false},
      {"the head near its base", 2.2, 0.35, 0.5, true},
      {"near the tip", 3.0, 0.0, 0.15, true},
      {"beyond the tip", 3.8, 0.0, 0.0, false},
      {"beside the head", 2.2, 0.8, 0.0, false},
  };
  for (const Probe& p : probes) {
    const uint32_t c = PixelAt(pixels, w, p.x, p.y, p.z);
    if (p.covered)
      EXPECT_EQ(c, 0xFF0000u) << p.what << std::hex << " shows " << c;
    else
      EXPECT_EQ(c, kClear & 0xFFFFFFu) << p.what << std::hex << " shows " << c;
  }
  // A new colour and a longer shaft show at the next drawing.
  Arrow->SetColor(0xFF0000FFu);
  Arrow->SetLength(2.4f);
  D3D->Render();
  ASSERT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
  EXPECT_EQ(PixelAt(pixels, w, 1.0, 0.0, 0.25), 0x0000FFu);
  EXPECT_EQ(PixelAt(pixels, w, 3.5, 0.0, 0.1), 0x0000FFu) << "the tip moved on from 3.5 to 3.9";
}

}  // namespace
