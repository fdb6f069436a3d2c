// Pixel tests of the OpenGL device on Mesa's software renderer. Expected
// colours are computed here from the fixed-function formulas (lighting,
// fog, stage operations, blending), not taken from stored images.
#include "platform/graphics/gl_device.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>

#include "platform/graphics/texture_loader.h"

namespace {

// Draws small scenes through the Direct3D 8 style device into a 64 x 48 off-screen buffer and
// compares pixels read back with colours worked out from the fixed-function formulas. A drawing
// test usually runs Begin (clear, open the scene), sets states, draws, runs End (close the scene,
// copy the back buffer into Pixels), then looks at pixels through At. A device is made anew for
// each fixture test, but its states last through the loops inside one, so a loop sets again
// whatever its cases change. Other tests check answers without drawing: modes, formats, lost
// states, refusals and the count of GL calls per draw.
struct TLVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
// The format code fixes the order in which the device reads a vertex: position with rhw, then
// diffuse, then one texture coordinate pair. TLVertex must keep its fields in this order.
constexpr uint32_t TLFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Four floats, a 32-bit colour and two floats: 16 + 4 + 8 = 28. Padding or a new field would shift
// what the format code describes, since sizeof(TLVertex) is also passed as the stride.
static_assert(sizeof(TLVertex) == 28);

struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
};
// Matches LitVertex: position, then normal, with no colour, so the lit colour comes from the
// material and the lights.
constexpr uint32_t LitFVF = D3DFVF_XYZ | D3DFVF_NORMAL;

struct ColorVertex {
  float x, y, z;
  D3DCOLOR color;
};
constexpr uint32_t ColorFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

struct Rgb {
  double r, g, b;
};

// Row-vector, left-handed projection with fovY in radians. _34 copies view depth into w, and _33
// and _43 map zn to 0 and zf to 1. With zn 1 and zf 100, _33 is 1.0101 and _43 is -1.0101: depth 1
// gives 0, depth 100 gives 100 / 100 = 1. zn and zf must differ.
D3DMATRIX PerspectiveLH(float fovY, float aspect, float zn, float zf) {
  D3DMATRIX m{};
  const float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
  m._11 = xs;
  m._22 = ys;
  m._33 = zf / (zf - zn);
  m._34 = 1.0f;
  m._43 = -zn * zf / (zf - zn);
  return m;
}

// Takes one byte out of a packed ARGB colour: shift 16 is red, 8 green, 0 blue. The mask drops the
// higher channels left after the shift.
int Channel(D3DCOLOR c, int shift) { return int((c >> shift) & 0xFF); }

// GoogleTest builds a new fixture object per test, so SetUp gives each one a device with default
// states, and nothing set in one test reaches the next.
class GLDeviceTest : public ::testing::Test {
 protected:
  // The 4:3 target size. Several tests write pixel positions as plain numbers (63,47 is the last
  // pixel) and projections use W / H as the aspect, so a change here has to be carried through
  // them.
  static constexpr uint32_t W = 64, H = 48;

  // A skip or a failed assertion here keeps the test body from running, so the bodies use Device
  // without checking it for null.
  void SetUp() override {
    std::string why;
    System = CreateOffscreenGraphicsSystem(&why);
    if (!System) GTEST_SKIP() << "no OpenGL context can be made: " << why;
    D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(W, H);
    ASSERT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, p, Device), D3D_OK);
  }

  // Clears colour and depth before the scene opens and before a test changes the viewport, so the
  // whole target starts from one known colour and depth 1.0. It returns void because the ASSERT
  // macros need that.
  void Begin(D3DCOLOR clear = 0xFF000000) {
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0), D3D_OK);
    ASSERT_EQ(Device->BeginScene(), D3D_OK);
  }

  // Closes the scene and reads the frame into Pixels. The size check matters because At computes
  // its index with W; a buffer of another width would make it pick wrong pixels.
  void End() {
    ASSERT_EQ(Device->EndScene(), D3D_OK);
    uint32_t w, h;
    ASSERT_EQ(Device->ReadBackBuffer(Pixels, w, h), D3D_OK);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
  }

  // Rows lie one after another from the top, W pixels each: (5, 2) is element 2 x 64 + 5 = 133.
  // Valid after End has filled Pixels; there is no range check.
  D3DCOLOR At(uint32_t x, uint32_t y) const { return Pixels[size_t(y) * W + x]; }

  // A pre-transformed quad as a strip.
  void DrawQuad(float x, float y, float w, float h, D3DCOLOR color, float u0 = 0, float v0 = 0, float u1 = 1,
                float v1 = 1) {
    // Corners run top left, top right, bottom left, bottom right. The first triangle therefore
    // winds clockwise on the screen and survives the default culling. Depth 0.5 lies in front of
    // the cleared 1.0, and rhw 1 means no perspective.
    TLVertex q[4] = {{x, y, 0.5f, 1, color, u0, v0},
                     {x + w, y, 0.5f, 1, color, u1, v0},
                     {x, y + h, 0.5f, 1, color, u0, v1},
                     {x + w, y + h, 0.5f, 1, color, u1, v1}};
    // In Direct3D 8 a vertex format code is passed where a vertex shader handle would go. This
    // replaces whatever format the test had set before.
    ASSERT_EQ(Device->SetVertexShader(TLFVF), D3D_OK);
    // Two triangles of a strip take 2 + 2 = 4 vertices, read straight from the local array.
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex)), D3D_OK);
  }

  // Compares red, green and blue in 8-bit steps; alpha is not looked at. Sums over 1 are limited
  // as the pipeline saturates them: an expected 1.2 becomes 255. There is no lower limit, so the
  // caller must pass values of 0 or more.
  void ExpectColor(D3DCOLOR got, Rgb want, int tolerance, const std::string& what) {
    EXPECT_NEAR(Channel(got, 16), std::min(1.0, want.r) * 255, tolerance) << what;
    EXPECT_NEAR(Channel(got, 8), std::min(1.0, want.g) * 255, tolerance) << what;
    EXPECT_NEAR(Channel(got, 0), std::min(1.0, want.b) * 255, tolerance) << what;
  }

  // Declared before Device on purpose: members are destroyed in reverse order, so the device goes
  // before the system that made it. Buffers and textures held as locals of a test body go before
  // both.
  std::unique_ptr<IGfxSystem> System;
  std::unique_ptr<IGfxDevice> Device;
  std::vector<D3DCOLOR> Pixels;
};

// Checks the ends of the mode list: it starts at 640x480 and ends with the desktop's own size,
// which ties the last entry to what GetAdapterDisplayMode reports.
TEST_F(GLDeviceTest, AdapterIsNamedByTheRendererAndModesReachTheDesktop) {
  D3DADAPTER_IDENTIFIER8 id;
  ASSERT_EQ(System->GetAdapterIdentifier(0, 0, id), D3D_OK);
  EXPECT_GT(std::strlen(id.Description), 0u);
  D3DDISPLAYMODE desk;
  ASSERT_EQ(System->GetAdapterDisplayMode(0, desk), D3D_OK);
  const uint32_t n = System->GetAdapterModeCount(0);
  ASSERT_GT(n, 0u);
  D3DDISPLAYMODE first, last;
  ASSERT_EQ(System->EnumAdapterModes(0, 0, first), D3D_OK);
  ASSERT_EQ(System->EnumAdapterModes(0, n - 1, last), D3D_OK);
  EXPECT_EQ(first.Width, 640u);
  EXPECT_EQ(first.Height, 480u);
  EXPECT_EQ(last.Width, desk.Width);
  EXPECT_EQ(last.Height, desk.Height);
  for (uint32_t i = 0; i < n; ++i) {
    D3DDISPLAYMODE m;
    ASSERT_EQ(System->EnumAdapterModes(0, i, m), D3D_OK);
    EXPECT_EQ(GetFormatBitCount(m.Format), 32u);
  }
  // Valid indices run from 0 to n - 1, so n is the first one that must be refused.
  EXPECT_EQ(System->EnumAdapterModes(0, n, first), D3DERR_INVALIDCALL);
}

// Needs no context, since it works on strings alone. The radeonsi name holds "LLVM 15.0.6" just as
// the llvmpipe one does, so LLVM in the name must not decide; the zink name has the rasterizer
// nested in brackets and must still count. An empty name counts as hardware.
TEST(GLSoftwareRenderer, RecognisedByTheRendererString) {
  const struct {
    const char* Renderer;
    bool Software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSoftwareRenderer(c.Renderer), c.Software) << c.Renderer;
}

// On a CPU rasterizer anisotropic filtering multiplies the cost of every
// grazing textured pixel: the caps must not offer it there.
TEST_F(GLDeviceTest, AnisotropyIsNotOfferedOnASoftwareRenderer) {
  D3DADAPTER_IDENTIFIER8 id;
  ASSERT_EQ(System->GetAdapterIdentifier(0, 0, id), D3D_OK);
  // The adapter's description carries the renderer's name, so the same check that decides the caps
  // can decide whether this test applies.
  if (!IsSoftwareRenderer(id.Description)) GTEST_SKIP() << "hardware renderer: " << id.Description;
  D3DCAPS8 caps;
  ASSERT_EQ(Device->GetDeviceCaps(caps), D3D_OK);
  // 1 is the value for plain filtering. The caps bit is checked with it so that a program reading
  // either of the two gets the same answer.
  EXPECT_EQ(caps.MaxAnisotropy, 1u);
  EXPECT_EQ(caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY, 0u);
}

// Asks about each depth format in two ways, by query and by making a device, and expects the same
// code from both. A program that trusts CheckDeviceFormat must not then fail in CreateDevice.
TEST_F(GLDeviceTest, DepthFormatsOfTheFrameBuffer) {
  const struct {
    D3DFORMAT Format;
    HRESULT Expected;
  } cases[] = {{D3DFMT_D16, D3D_OK},          {D3DFMT_D24X8, D3D_OK},
               {D3DFMT_D24S8, D3D_OK},        {D3DFMT_D32, D3D_OK},
               {D3DFMT_D15S1, D3DERR_NOTAVAILABLE}, {D3DFMT_D24X4S4, D3DERR_NOTAVAILABLE},
               {D3DFMT_D16_LOCKABLE, D3DERR_NOTAVAILABLE}};
  for (auto& c : cases) {
    EXPECT_EQ(System->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                        c.Format),
              c.Expected)
        << c.Format;
    // A size unlike the fixture's 64 x 48 shows that the description read below belongs to this
    // device and not to the one made in SetUp.
    D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(32, 16, c.Format);
    std::unique_ptr<IGfxDevice> d;
    EXPECT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, p, d), c.Expected) << c.Format;
    if (c.Expected == D3D_OK) {
      ASSERT_TRUE(d);
      D3DSURFACE_DESC desc;
      ASSERT_EQ(d->GetBackBufferDesc(desc), D3D_OK);
      EXPECT_EQ(desc.Width, 32u);
      EXPECT_EQ(desc.Height, 16u);
      ASSERT_EQ(d->GetDepthStencilDesc(desc), D3D_OK);
      // The reported format must be the one asked for, not a substitute that happens to be as
      // deep.
      EXPECT_EQ(desc.Format, c.Format);
    }
  }
}

// Pixel centres lie on whole coordinates for pre-transformed vertices, and an edge through a
// centre counts on the left and top but not on the right and bottom. The quad {3, 5, 10, 7} thus
// fills columns 3 to 12 and rows 5 to 11. The one-pixel quads, one of them in the last corner,
// catch a shift of a single pixel.
TEST_F(GLDeviceTest, PreTransformedQuadFillsExactlyItsPixels) {
  const struct {
    float X, Y, W, H;
  } quads[] = {{3, 5, 10, 7}, {0, 0, 64, 48}, {20, 30, 1, 1}, {63, 47, 1, 1}, {17, 2, 30, 1}};
  for (auto& q : quads) {
    Begin();
    DrawQuad(q.X, q.Y, q.W, q.H, 0xFFFFFFFF);
    End();
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const bool inside = x >= q.X && x < q.X + q.W && y >= q.Y && y < q.Y + q.H;
        // ASSERT rather than EXPECT: the first wrong pixel ends the test, where a shifted quad
        // would otherwise report a long row of failures.
        ASSERT_EQ(At(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u)
            << "quad " << q.X << "," << q.Y << " " << q.W << "x" << q.H << " at pixel " << x << "," << y;
      }
  }
}

// Pixel i is sampled at coordinate i (not i + 0.5): a two-texel texture
// drawn one texel per pixel with linear filtering and clamping gives the
// first texel, then the average of both.
TEST_F(GLDeviceTest, PreTransformedSamplingFollowsThePixelCentreRule) {
  // Runs the case along u and then along v, because an offset could be right on one axis and wrong
  // on the other, for example through the flipped y of a frame buffer.
  for (int vertical = 0; vertical < 2; ++vertical) {
    std::unique_ptr<IGfxTexture> tex;
    const uint32_t tw = vertical ? 1 : 2, th = vertical ? 2 : 1;
    ASSERT_EQ(Device->CreateTexture(tw, th, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, tex), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, lr, nullptr, 0), D3D_OK);
    uint8_t* bits = static_cast<uint8_t*>(lr.pBits);
    reinterpret_cast<uint32_t*>(bits)[0] = 0xFF000000;
    // The second texel of the tall texture lies on the next row, Pitch bytes further on; the pitch
    // may be larger than the row's own 4 bytes, so it is not computed from the width.
    if (vertical)
      reinterpret_cast<uint32_t*>(bits + lr.Pitch)[0] = 0xFFFFFFFF;
    else
      reinterpret_cast<uint32_t*>(bits)[1] = 0xFFFFFFFF;
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    Begin();
    Device->SetTexture(0, tex.get());
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    // Clamping matters for the first pixel: at u = 0 linear filtering reaches half a texel outside
    // the texture, and wrapping would mix in the white texel from the other end.
    Device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    Device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    // One texel per pixel: the first pixel samples u = 0, the second u = 0.5, halfway between the
    // texel centres 0.25 and 0.75, so black and white average to about 128. Sampling at pixel +
    // 0.5 would give pure black and pure white instead.
    DrawQuad(10, 10, float(tw), float(th), 0xFFFFFFFF);
    End();
    EXPECT_EQ(At(10, 10), 0xFF000000u) << (vertical ? "vertical" : "horizontal");
    const D3DCOLOR second = vertical ? At(10, 11) : At(11, 10);
    EXPECT_NEAR(Channel(second, 8), 128, 6) << (vertical ? "vertical" : "horizontal");
  }
}

TEST_F(GLDeviceTest, ViewportClipsPreTransformedVertices) {
  Begin();
  // X, Y, width, height, depth range: columns 10 to 29 and rows 10 to 19. It is set after Begin,
  // so the clear has already covered the pixels outside, which are checked below.
  D3DVIEWPORT8 vp{10, 10, 20, 10, 0, 1};
  ASSERT_EQ(Device->SetViewport(vp), D3D_OK);
  DrawQuad(0, 0, 64, 48, 0xFFFFFFFF);
  End();
  // The first and last pixel inside, then the neighbours just outside on the left, right and
  // bottom, so an edge that is off by one shows.
  EXPECT_EQ(At(10, 10), 0xFFFFFFFFu);
  EXPECT_EQ(At(29, 19), 0xFFFFFFFFu);
  EXPECT_EQ(At(9, 10), 0xFF000000u);
  EXPECT_EQ(At(30, 19), 0xFF000000u);
  EXPECT_EQ(At(29, 20), 0xFF000000u);
}

// A triangle in clip space that winds clockwise on the screen, and its
// mirror image.
TEST_F(GLDeviceTest, CullingRemovesTheCounterClockwiseSideByDefault) {
  // The transforms stay at identity, so these are clip-space positions with y up: lower left, top,
  // lower right is clockwise as seen. The centre of the screen lies inside, where the triangle
  // spans x from -0.4 to 0.4.
  const ColorVertex cw[3] = {{-0.8f, -0.8f, 0.5f, 0xFFFFFFFF}, {0.0f, 0.8f, 0.5f, 0xFFFFFFFF}, {0.8f, -0.8f, 0.5f, 0xFFFFFFFF}};
  // Swapping the last two vertices turns the winding round and leaves the covered area as it was,
  // so culling alone decides between the two.
  const ColorVertex ccw[3] = {cw[0], cw[2], cw[1]};
  const struct {
    uint32_t Cull;
    bool CwVisible, CcwVisible;
  } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
  for (auto& c : cases) {
    for (int winding = 0; winding < 2; ++winding) {
      Begin();
      Device->SetRenderState(D3DRS_LIGHTING, 0);
      Device->SetRenderState(D3DRS_CULLMODE, c.Cull);
      // With stage 0 off, the vertex colour passes to the pixel untouched and white can be
      // compared exactly.
      Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
      Device->SetVertexShader(ColorFVF);
      ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, winding ? ccw : cw, sizeof(ColorVertex)), D3D_OK);
      End();
      const bool visible = winding ? c.CcwVisible : c.CwVisible;
      EXPECT_EQ(At(W / 2, H / 2), visible ? 0xFFFFFFFFu : 0xFF000000u) << "cull " << c.Cull << " winding " << winding;
    }
  }
}

// The fixed-function lighting formula: emissive + ambient x global ambient
// + per light attenuation x (ambient x La + diffuse x Ld x max(0, N.L) +
// specular x Ls x max(0, N.H)^power).
struct LightCase {
  const char* Name;
  D3DLIGHT8 Light;
  // Chooses the view vector of the specular term: from the vertex to the eye when set, the fixed
  // (0, 0, -1) when not. The expected value below follows the same choice.
  bool LocalViewer;
  bool Specular;
};

TEST_F(GLDeviceTest, LightingFollowsTheFixedFunctionFormula) {
  D3DLIGHT8 dir{};
  dir.Type = D3DLIGHT_DIRECTIONAL;
  dir.Diffuse = {0.8f, 0.6f, 0.4f, 1};
  dir.Ambient = {0.1f, 0.1f, 0.1f, 1};
  dir.Specular = {1, 1, 1, 1};
  const float s = 1.0f / std::sqrt(3.0f);
  // Direction is the way the light travels, a unit vector here; the vector towards the light in
  // the formula is its opposite.
  dir.Direction = {s, -s, s};
  D3DLIGHT8 point{};
  point.Type = D3DLIGHT_POINT;
  point.Diffuse = {1, 1, 1, 1};
  point.Specular = {0.5f, 0.5f, 0.5f, 1};
  point.Position = {1.0f, 1.0f, 2.0f};
  // Far beyond the distance of about 3.2 to the vertex, so that the range does not cut the light
  // off; the range has its own test further down.
  point.Range = 100;
  point.Attenuation0 = 0.5f;
  point.Attenuation1 = 0.1f;
  point.Attenuation2 = 0.02f;
  const LightCase cases[] = {{"directional", dir, true, false},
                             {"directional specular, local viewer", dir, true, true},
                             {"directional specular, orthogonal viewer", dir, false, true},
                             {"point light with attenuation", point, true, true}};
  D3DMATERIAL8 mat{};
  mat.Diffuse = {0.9f, 0.7f, 0.5f, 1};
  mat.Ambient = {0.5f, 0.5f, 0.5f, 1};
  mat.Specular = {0.6f, 0.6f, 0.6f, 1};
  mat.Emissive = {0.05f, 0.0f, 0.1f, 0};
  mat.Power = 8;
  // The same ambient as the render state below, where 51 / 255 = 0.2. The two must be changed
  // together.
  const float globalAmbient[3] = {0.2f, 0.2f, 0.2f};
  // A triangle at z = 5 facing the camera (normal towards -z), tilted so
  // that N.L and N.H vary; flat shading takes the first vertex's colour.
  const float n0[3] = {0.3f, 0.2f, -0.932738f};
  // Vertex 0 comes first because flat shading takes its colour. It projects to about row 19.6 in
  // the middle column, and the triangle widens downwards from there, so the pixel sampled two rows
  // above the centre is covered.
  const LitVertex tri[3] = {{0.0f, 0.5f, 5.0f, n0[0], n0[1], n0[2]},
                            {3.0f, -3.0f, 5.0f, n0[0], n0[1], n0[2]},
                            {-3.0f, -3.0f, 5.0f, n0[0], n0[1], n0[2]}};
  for (const LightCase& c : cases) {
    Begin();
    // World and view stay at identity, which puts the eye at the origin; the expected values rely
    // on that for the view vector.
    const D3DMATRIX proj = PerspectiveLH(1.0f, float(W) / H, 1.0f, 100.0f);
    Device->SetTransform(D3DTS_PROJECTION, proj);
    Device->SetMaterial(mat);
    // Replaces light 0 as a whole, so nothing of the previous case's light remains.
    Device->SetLight(0, c.Light);
    Device->LightEnable(0, true);
    Device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(51, 51, 51));
    // Set in each case, off as well as on, since the device keeps the value from the case before.
    Device->SetRenderState(D3DRS_SPECULARENABLE, c.Specular);
    Device->SetRenderState(D3DRS_LOCALVIEWER, c.LocalViewer);
    Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Device->SetVertexShader(LitFVF);
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex)), D3D_OK);
    End();

    // Expected colour of vertex 0 (view space = world space here).
    const double p[3] = {tri[0].x, tri[0].y, tri[0].z};
    const double nl = std::sqrt(n0[0] * n0[0] + n0[1] * n0[1] + n0[2] * n0[2]);
    const double n[3] = {n0[0] / nl, n0[1] / nl, n0[2] / nl};
    double l[3], atten = 1.0;
    if (c.Light.Type == D3DLIGHT_DIRECTIONAL) {
      l[0] = -c.Light.Direction.x, l[1] = -c.Light.Direction.y, l[2] = -c.Light.Direction.z;
    } else {
      l[0] = c.Light.Position.x - p[0], l[1] = c.Light.Position.y - p[1], l[2] = c.Light.Position.z - p[2];
      const double d = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
      // For the point light d is sqrt(1 + 0.25 + 9) = 3.20, so the factor is 1 / (0.5 + 0.320 +
      // 0.205) = 0.975. A directional light keeps the 1.0 it started with.
      atten = 1.0 / (c.Light.Attenuation0 + c.Light.Attenuation1 * d + c.Light.Attenuation2 * d * d);
    }
    // The formula needs a unit vector. For the point light the distance has already gone into the
    // attenuation, so the length can be divided out now.
    const double ll = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    for (double& x : l) x /= ll;
    // A surface turned away from the light gets nothing; without the limit a negative product
    // would darken the ambient part.
    const double ndotl = std::max(0.0, n[0] * l[0] + n[1] * l[1] + n[2] * l[2]);
    double v[3] = {0, 0, -1};
    if (c.LocalViewer) {
      const double pl = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      // The eye is at the origin, so the direction to it is the position negated: (0, 0.5, 5)
      // gives about (0, -0.0995, -0.995).
      for (int k = 0; k < 3; ++k) v[k] = -p[k] / pl;
    }
    // The sum of the two unit vectors points halfway between them. Its length is divided out in
    // the dot product below, so it need not be normalised here.
    double h[3] = {l[0] + v[0], l[1] + v[1], l[2] + v[2]};
    const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    const double ndoth = std::max(0.0, (n[0] * h[0] + n[1] * h[1] + n[2] * h[2]) / hl);
    // N.H can be positive while the light is behind the surface, so the highlight also depends on
    // N.L being above zero.
    const double specTerm = c.Specular && ndotl > 0 ? std::pow(ndoth, mat.Power) : 0.0;
    // These pointers step through r, g and b as consecutive floats. The loop stops at 3, so alpha
    // is left out.
    const float* md = &mat.Diffuse.r;
    const float* ma = &mat.Ambient.r;
    const float* ms = &mat.Specular.r;
    const float* me = &mat.Emissive.r;
    const float* ld = &c.Light.Diffuse.r;
    const float* la = &c.Light.Ambient.r;
    const float* ls = &c.Light.Specular.r;
    double out[3];
    // The highlight is limited to 1 by itself before it is added, because the specular colour is a
    // separate colour summed after the diffuse one; ExpectColor then limits the total.
    for (int k = 0; k < 3; ++k)
      out[k] = me[k] + ma[k] * globalAmbient[k] +
               atten * (ma[k] * la[k] + md[k] * ld[k] * ndotl) + std::min(1.0, atten * ms[k] * ls[k] * specTerm);
    // Sample near vertex 0 inside the triangle.
    const D3DCOLOR got = At(W / 2, H / 2 - 2);
    ExpectColor(got, Rgb{out[0], out[1], out[2]}, 3, c.Name);
  }
}

// Stage 0 operations on a texture colour T = (0.8, 0.4, 0.2, 0.5), a vertex
// colour D = (0.2, 0.6, 1.0, 0.25) and a texture factor F.
TEST_F(GLDeviceTest, TextureStageOperations) {
  std::unique_ptr<IGfxTexture> tex;
  ASSERT_EQ(Device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, lr, nullptr, 0), D3D_OK);
  // Every texel gets the same value, so filtering and the exact sampling position have no effect
  // on the result. Rows are stepped by Pitch, not by width.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = D3DCOLOR_ARGB(128, 204, 102, 51);
  ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
  // The same colours as the packed ones, as fractions: 204, 102 and 51 over 255 are 0.8, 0.4 and
  // 0.2. These values come out even in 8 bits, so little of the tolerance goes to rounding.
  const Rgb T{0.8, 0.4, 0.2}, D{0.2, 0.6, 1.0}, F{0.0, 1.0, 0.4};
  const double Da = 64 / 255.0;
  const D3DCOLOR diffuse = D3DCOLOR_ARGB(64, 51, 153, 255), factor = D3DCOLOR_ARGB(255, 0, 255, 102);
  // t weighs the first argument and 1 - t the second, as the blend operations do. With the diffuse
  // alpha 64 / 255, red is 0.8 x 0.251 + 0.2 x 0.749 = 0.351, about 89.
  auto mix = [](Rgb a, Rgb b, double t) { return Rgb{a.r * t + b.r * (1 - t), a.g * t + b.g * (1 - t), a.b * t + b.b * (1 - t)}; };
  // The cases include both ends of the range: ADD gives 0.2 + 1.0 = 1.2 in blue and must saturate,
  // SUBTRACT gives 0.4 - 0.6 in green and must stop at 0. The complement case inverts the texture
  // before the product, so red is (1 - 0.8) x 0.2 = 0.04.
  const struct {
    const char* Name;
    uint32_t Op, Arg1, Arg2;
    Rgb Expected;
  } cases[] = {
      {"SELECTARG1 texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, T},
      {"SELECTARG2 diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D},
      {"MODULATE", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, {T.r * D.r, T.g * D.g, T.b * D.b}},
      {"MODULATE2X", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, {2 * T.r * D.r, 2 * T.g * D.g, 2 * T.b * D.b}},
      {"ADD", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, {T.r + D.r, T.g + D.g, T.b + D.b}},
      {"SUBTRACT", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, {T.r - D.r > 0 ? T.r - D.r : 0, 0, 0}},
      {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, mix(T, D, Da)},
      {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, mix(T, D, 128 / 255.0)},
      {"SELECTARG1 factor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, F},
      {"MODULATE complement", D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE,
       {(1 - T.r) * D.r, (1 - T.g) * D.g, (1 - T.b) * D.b}},
  };
  for (auto& c : cases) {
    Begin();
    // The texture is bound for the factor case too, whose first argument is not the texture; the
    // operation's arguments alone must decide what is seen.
    Device->SetTexture(0, tex.get());
    Device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, c.Op);
    Device->SetTextureStageState(0, D3DTSS_COLORARG1, c.Arg1);
    Device->SetTextureStageState(0, D3DTSS_COLORARG2, c.Arg2);
    DrawQuad(0, 0, W, H, diffuse);
    End();
    ExpectColor(At(W / 2, H / 2), c.Expected, 3, c.Name);
  }
}

TEST_F(GLDeviceTest, AlphaTextureModulatesVertexAlphaAndBlends) {
  // The overlay's alpha-mask state: colour from the vertices, alpha =
  // texture alpha x vertex alpha, blended over the background.
  std::unique_ptr<IGfxTexture> tex;
  // A one-byte format with alpha and no colour, which is why the colour operation below takes the
  // vertex colour and not the texture.
  ASSERT_EQ(Device->CreateTexture(1, 1, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, tex), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, lr, nullptr, 0), D3D_OK);
  *static_cast<uint8_t*>(lr.pBits) = 128;
  ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
  Begin(D3DCOLOR_XRGB(0, 0, 255));
  Device->SetTexture(0, tex.get());
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Texture alpha 128 times vertex alpha 255 leaves 128 / 255 = 0.502 as the blend factor. Were
  // the texture alpha ignored, the quad would be solid red.
  Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  DrawQuad(0, 0, W, H, D3DCOLOR_ARGB(255, 255, 0, 0));
  End();
  const double a = 128 / 255.0;
  // Red over the blue clear colour: 0.502 red and 0.498 blue, or 128 and 127.
  ExpectColor(At(5, 5), Rgb{a, 0, 1 - a}, 2, "alpha mask");
}

// The fade overlay: an untextured quad whose vertex alpha blends it over
// the scene.
TEST_F(GLDeviceTest, FadeOverlayBlendsByVertexAlpha) {
  // The ends are as telling as the middle: 0 must leave the scene as it was and 255 must turn it
  // fully black. For 64, red falls from 200 to 200 x 0.749 = 150.
  for (uint32_t alpha : {0u, 64u, 191u, 255u}) {
    Begin(D3DCOLOR_XRGB(200, 100, 0));
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The overlay has to cover the scene whatever depth is stored there, so it is drawn without
    // the depth test.
    Device->SetRenderState(D3DRS_ZENABLE, 0);
    DrawQuad(0, 0, W, H, D3DCOLOR_ARGB(alpha, 0, 0, 0));
    End();
    const double a = alpha / 255.0;
    ExpectColor(At(W / 2, H / 2), Rgb{200 / 255.0 * (1 - a), 100 / 255.0 * (1 - a), 0}, 1,
                "fade alpha " + std::to_string(alpha));
  }
}

// A flush between two passes hands the first to the renderer: what it
// drew stays under the second, which blends over it with the states set
// before the flush.
TEST_F(GLDeviceTest, AFlushMidFrameKeepsWhatWasDrawnAndTheStates) {
  Begin(D3DCOLOR_XRGB(0, 0, 200));
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  Device->SetRenderState(D3DRS_ZENABLE, 0);
  // Covers the left half alone, so the second pass finds two different backgrounds: this red and
  // the blue of the clear.
  DrawQuad(0, 0, W / 2, H, D3DCOLOR_XRGB(200, 0, 0));
  // Set after the first quad and before the flush, and not repeated afterwards: the second quad
  // blends correctly if the flush leaves the device's states in force.
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(Device->Flush(), D3D_OK);
  DrawQuad(0, 0, W, H, D3DCOLOR_ARGB(128, 0, 200, 0));
  End();
  const double a = 128 / 255.0;
  // On the left, 200 x 0.498 = 100 of red stays under 200 x 0.502 = 100 of green. Blue must be 0,
  // since the opaque first quad had replaced the clear colour; if the flush lost that quad, blue
  // would show here.
  ExpectColor(At(W / 4, H / 2), Rgb{200 / 255.0 * (1 - a), 200 / 255.0 * a, 0}, 1, "over the first pass");
  ExpectColor(At(3 * W / 4, H / 2), Rgb{0, 200 / 255.0 * a, 200 / 255.0 * (1 - a)}, 1, "over the clear colour");
}

// Lighting, texturing and fog together, in the order of the pipeline:
// lit colour x texture, then fog towards the fog colour.
TEST_F(GLDeviceTest, LitTexturedFoggedSurface) {
  std::unique_ptr<IGfxTexture> tex;
  // Level count 0 asks for the full chain, here 4x4, 2x2 and 1x1. The trilinear filter set below
  // reads the smaller levels, so they must be filled before the draw.
  ASSERT_EQ(Device->CreateTexture(4, 4, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, tex), D3D_OK);
  TGfxImage img;
  img.Width = img.Height = 4;
  img.Pixels.assign(16, D3DCOLOR_XRGB(255, 128, 64));
  ASSERT_EQ(LoadSurfaceFromImage(*tex, 0, nullptr, img, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
  // Builds the lower levels from level 0. The image has one colour, so each level holds that
  // colour and the result does not depend on which level is chosen.
  ASSERT_EQ(FilterTexture(*tex, 0, D3DX_FILTER_BOX), D3D_OK);
  struct V {
    float x, y, z, nx, ny, nz, u, v;
  };
  // The same depth at the four corners, so the fog factor is constant over the quad and
  // interpolation adds nothing to the expected value.
  const float d = 25.0f;
  // At depth 25 the view reaches about 18 to the side and 14 up, so a quad of 40 each way fills
  // the screen.
  const V quad[4] = {{-40, -40, d, 0, 0, -1, 0, 0}, {-40, 40, d, 0, 0, -1, 0, 1}, {40, -40, d, 0, 0, -1, 1, 0},
                     {40, 40, d, 0, 0, -1, 1, 1}};
  D3DLIGHT8 sun{};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {1, 1, 1, 1};
  // A unit vector. Against the normal (0, 0, -1) it gives N.L = 0.8, the value used in the
  // expected colour.
  sun.Direction = {0, -0.6f, 0.8f};
  D3DMATERIAL8 mat{};
  mat.Diffuse = {0.5f, 1.0f, 1.0f, 1};
  mat.Ambient = {1, 1, 1, 1};
  Begin();
  Device->SetTransform(D3DTS_PROJECTION, PerspectiveLH(1.0f, float(W) / H, 1.0f, 100.0f));
  Device->SetLight(0, sun);
  Device->LightEnable(0, true);
  Device->SetMaterial(mat);
  Device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(25, 25, 25));
  Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Device->SetRenderState(D3DRS_FOGENABLE, 1);
  Device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 0, 255));
  Device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  // A render state is a 32-bit integer, so float settings such as the fog distances go through
  // FloatToStateValue.
  Device->SetRenderState(D3DRS_FOGSTART, FloatToStateValue(0.0f));
  Device->SetRenderState(D3DRS_FOGEND, FloatToStateValue(100.0f));
  Device->SetTexture(0, tex.get());
  Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  Device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
  Device->SetVertexShader(274);
  ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
  End();
  const double ndotl = 0.8, ambient = 25 / 255.0;
  // The lit colour is limited to 1 before the texture multiplies it. Red is 0.5 x 0.8 + 0.098 =
  // 0.498, green and blue 0.898.
  const double lit[3] = {std::min(1.0, 0.5 * ndotl + ambient), std::min(1.0, ndotl + ambient), std::min(1.0, ndotl + ambient)};
  const double texel[3] = {1.0, 128 / 255.0, 64 / 255.0};
  // The share of the surface colour that remains: (100 - 25) / 100 = 0.75. The other 0.25 is fog
  // colour, added to blue alone: 0.75 x 0.898 x 0.251 + 0.25 = 0.419, about 107. Fogging before
  // texturing would darken that blue.
  const double f = (100.0 - d) / 100.0;
  ExpectColor(At(W / 2, H / 2),
              Rgb{f * lit[0] * texel[0], f * lit[1] * texel[1], f * lit[2] * texel[2] + (1 - f)}, 3,
              "lit, textured, fogged");
}

TEST_F(GLDeviceTest, AlphaTestDropsPixelsBelowTheReference) {
  Begin();
  // Colour and alpha both take the second argument, left at its default, which at stage 0 is the
  // vertex colour. The alpha tested is then exactly the one in the vertices.
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  Device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  Device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  // With GREATER the reference itself is dropped too. The quads use 99 and 101, one step to either
  // side of 100, and meet at column 32 without overlapping.
  Device->SetRenderState(D3DRS_ALPHAREF, 100);
  DrawQuad(0, 0, 32, H, D3DCOLOR_ARGB(99, 255, 255, 255));
  DrawQuad(32, 0, 32, H, D3DCOLOR_ARGB(101, 255, 255, 255));
  End();
  EXPECT_EQ(At(10, 10), 0xFF000000u);
  EXPECT_EQ(At(40, 10), 0xFFFFFFFFu);
}

// Fog of a white quad at eye distance 20 into red fog.
TEST_F(GLDeviceTest, FogModes) {
  // The expected factor is the share of white that remains. Linear fog from 10 to 40 gives (40 -
  // 20) / 30 = 0.667, or 170 in green and blue; exponential fog gives exp(-0.05 x 20) = 0.368, or
  // 94.
  const float d = 20.0f;
  const ColorVertex quad[4] = {{-50, -50, d, 0xFFFFFFFF}, {-50, 50, d, 0xFFFFFFFF}, {50, -50, d, 0xFFFFFFFF},
                               {50, 50, d, 0xFFFFFFFF}};
  const struct {
    const char* Name;
    uint32_t Table, Vertex;
    double Factor;
  } cases[] = {
      {"linear vertex fog", D3DFOG_NONE, D3DFOG_LINEAR, (40.0 - d) / (40.0 - 10.0)},
      {"linear table fog", D3DFOG_LINEAR, D3DFOG_NONE, (40.0 - d) / (40.0 - 10.0)},
      {"exp table fog", D3DFOG_EXP, D3DFOG_NONE, std::exp(-0.05 * d)},
      {"exp2 table fog", D3DFOG_EXP2, D3DFOG_NONE, std::exp(-(0.05 * d) * (0.05 * d))},
      {"exp vertex fog", D3DFOG_NONE, D3DFOG_EXP, std::exp(-0.05 * d)},
  };
  for (auto& c : cases) {
    Begin();
    Device->SetTransform(D3DTS_PROJECTION, PerspectiveLH(1.0f, float(W) / H, 1.0f, 100.0f));
    Device->SetRenderState(D3DRS_LIGHTING, 0);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Device->SetRenderState(D3DRS_FOGENABLE, 1);
    Device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(255, 0, 0));
    // Table and vertex mode are both set in each case, one of them to NONE. A mode left over from
    // the previous case would otherwise still apply.
    Device->SetRenderState(D3DRS_FOGTABLEMODE, c.Table);
    Device->SetRenderState(D3DRS_FOGVERTEXMODE, c.Vertex);
    Device->SetRenderState(D3DRS_FOGSTART, FloatToStateValue(10.0f));
    Device->SetRenderState(D3DRS_FOGEND, FloatToStateValue(40.0f));
    Device->SetRenderState(D3DRS_FOGDENSITY, FloatToStateValue(0.05f));
    Device->SetVertexShader(ColorFVF);
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex)), D3D_OK);
    End();
    const double f = c.Factor;
    // The quad is white and the fog red, so red stays at 1 whatever the factor, and green and blue
    // show the factor directly.
    ExpectColor(At(W / 2, H / 2), Rgb{1.0, f, f}, 3, c.Name);
  }
}

TEST_F(GLDeviceTest, RangeFogUsesTheDistanceNotTheDepth) {
  D3DCAPS8 caps;
  ASSERT_EQ(Device->GetDeviceCaps(caps), D3D_OK);
  // Range fog is optional in the caps, so its absence skips the test and does not fail it.
  if (!(caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE)) GTEST_SKIP() << "the renderer has no range fog";
  // A small quad off the axis: depth 20, distance sqrt(20^2 + 10^2).
  const float d = 20.0f, x = 10.0f;
  const ColorVertex quad[4] = {{x - 1, -1, d, 0xFFFFFFFF}, {x - 1, 1, d, 0xFFFFFFFF}, {x + 1, -1, d, 0xFFFFFFFF},
                               {x + 1, 1, d, 0xFFFFFFFF}};
  for (int range = 0; range < 2; ++range) {
    Begin();
    // A wider view than in the other tests: at depth 20 it reaches about 18 to the side, so the
    // quad around x = 10 is on the screen.
    Device->SetTransform(D3DTS_PROJECTION, PerspectiveLH(1.2f, float(W) / H, 1.0f, 100.0f));
    Device->SetRenderState(D3DRS_LIGHTING, 0);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Device->SetRenderState(D3DRS_FOGENABLE, 1);
    Device->SetRenderState(D3DRS_RANGEFOGENABLE, range);
    Device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(255, 0, 0));
    Device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    Device->SetRenderState(D3DRS_FOGSTART, FloatToStateValue(0.0f));
    Device->SetRenderState(D3DRS_FOGEND, FloatToStateValue(50.0f));
    Device->SetVertexShader(ColorFVF);
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex)), D3D_OK);
    End();
    // Column of the quad's centre on screen.
    const float xs = 1.0f / std::tan(0.6f) / (float(W) / H);
    // Projects the quad's centre as the device does: 10 x 1.096 / 20 = 0.548 in clip space, then
    // (0.548 + 1) / 2 x 64 = 49.5, column 49.
    const uint32_t px = uint32_t((x * xs / d + 1) * 0.5f * W);
    // By distance the factor is (50 - 22.36) / 50 = 0.553, by depth (50 - 20) / 50 = 0.6: 141
    // against 153, well apart for a tolerance of 4.
    const double dist = range ? std::sqrt(d * d + x * x) : d;
    const double f = (50.0 - dist) / 50.0;
    ExpectColor(At(px, H / 2), Rgb{1.0, f, f}, 4, range ? "range fog" : "depth fog");
  }
}

TEST_F(GLDeviceTest, DiscardAndNoOverwriteLocksKeepIssuedDraws) {
  std::unique_ptr<IGfxVertexBuffer> vb;
  // Room for two quads. The test writes the first half, then the second, then the first again,
  // drawing after each write without waiting.
  ASSERT_EQ(Device->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, TLFVF,
                                       D3DPOOL_DEFAULT, vb),
            D3D_OK);
  auto quad = [](float x, D3DCOLOR c, TLVertex* q) {
    q[0] = {x, 0, 0.5f, 1, c, 0, 0};
    q[1] = {x + 10, 0, 0.5f, 1, c, 0, 0};
    q[2] = {x, 10, 0.5f, 1, c, 0, 0};
    q[3] = {x + 10, 10, 0.5f, 1, c, 0, 0};
  };
  Begin();
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  Device->SetVertexShader(TLFVF);
  Device->SetStreamSource(0, vb.get(), sizeof(TLVertex));
  uint8_t* p;
  // The discard lock gives up the old contents, so the buffer may hand out fresh storage while
  // earlier draws still read the previous one.
  ASSERT_EQ(vb->Lock(0, 4 * sizeof(TLVertex), p, D3DLOCK_DISCARD), D3D_OK);
  quad(0, 0xFFFF0000, reinterpret_cast<TLVertex*>(p));
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  // No-overwrite is the caller's promise to leave alone the vertices that issued draws use. It
  // holds here: the first draw reads vertices 0 to 3, this lock covers 4 to 7.
  ASSERT_EQ(vb->Lock(4 * sizeof(TLVertex), 4 * sizeof(TLVertex), p, D3DLOCK_NOOVERWRITE), D3D_OK);
  quad(20, 0xFF00FF00, reinterpret_cast<TLVertex*>(p));
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
  // Writes over vertices 0 to 3, which the first draw read. If the discard reused the same memory
  // too early, the red quad would turn up blue at column 40 and be missing at column 0.
  ASSERT_EQ(vb->Lock(0, 4 * sizeof(TLVertex), p, D3DLOCK_DISCARD), D3D_OK);
  quad(40, 0xFF0000FF, reinterpret_cast<TLVertex*>(p));
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  End();
  EXPECT_EQ(At(5, 5), 0xFFFF0000u);
  EXPECT_EQ(At(25, 5), 0xFF00FF00u);
  EXPECT_EQ(At(45, 5), 0xFF0000FFu);
  // The buffer is a local and is destroyed when the test returns, before the device, so it is
  // taken off the stream first.
  Device->SetStreamSource(0, nullptr, 0);
}

TEST_F(GLDeviceTest, IndexedDrawWithBaseVertexAnd32BitIndices) {
  std::unique_ptr<IGfxVertexBuffer> vb;
  std::unique_ptr<IGfxIndexBuffer> ib;
  ASSERT_EQ(Device->CreateVertexBuffer(8 * sizeof(TLVertex), 0, TLFVF, D3DPOOL_MANAGED, vb), D3D_OK);
  ASSERT_EQ(Device->CreateIndexBuffer(6 * 4, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, ib), D3D_OK);
  uint8_t* p;
  ASSERT_EQ(vb->Lock(0, 0, p, 0), D3D_OK);
  TLVertex* v = reinterpret_cast<TLVertex*>(p);
  // Two quads in one buffer: vertices 0 to 3 red at column 0, vertices 4 to 7 green at column 30.
  // The colour and place drawn tell which half the indices reached.
  for (int q = 0; q < 2; ++q) {
    const float x = q * 30.0f;
    const D3DCOLOR c = q ? 0xFF00FF00 : 0xFFFF0000;
    v[q * 4 + 0] = {x, 0, 0.5f, 1, c, 0, 0};
    v[q * 4 + 1] = {x + 10, 0, 0.5f, 1, c, 0, 0};
    v[q * 4 + 2] = {x, 10, 0.5f, 1, c, 0, 0};
    v[q * 4 + 3] = {x + 10, 10, 0.5f, 1, c, 0, 0};
  }
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(ib->Lock(0, 0, p, 0), D3D_OK);
  // Two triangles that share the edge 1-2. The second starts from 2 so that it winds clockwise
  // like the first and neither is culled.
  const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(p, idx, sizeof idx);
  ASSERT_EQ(ib->Unlock(), D3D_OK);
  Begin();
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  Device->SetVertexShader(TLFVF);
  Device->SetStreamSource(0, vb.get(), sizeof(TLVertex));
  // The second argument is added to each index: 0 to 3 become vertices 4 to 7, the green quad.
  Device->SetIndices(ib.get(), 4);
  ASSERT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
  // Indices past the buffer's end are refused, not drawn.
  EXPECT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);
  // The highest index 3 plus base 5 is vertex 8, one past the last of the eight. The refused draw
  // above fails on the index side: 6 indices from position 3 would end at 9 in a buffer of 6.
  Device->SetIndices(ib.get(), 5);
  EXPECT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  End();
  // The red quad must be missing. It would appear here if the base were ignored, since indices 0
  // to 3 would then name it directly.
  EXPECT_EQ(At(5, 5), 0xFF000000u);
  EXPECT_EQ(At(35, 5), 0xFF00FF00u);
}

// Vertex format 0x1018: one blend weight and matrix indices; weight 1
// follows world matrix 0, weight 0 world matrix 1.
TEST_F(GLDeviceTest, TwoMatrixVertexBlending) {
  // Position, one weight, four matrix indices in bytes, normal: 12 + 4 + 4 + 12 = 32 bytes. The
  // weight of the second matrix is not stored; it is 1 minus the stored one.
  struct BlendVertex {
    float x, y, z, weight;
    uint8_t idx[4];
    float nx, ny, nz;
  };
  static_assert(sizeof(BlendVertex) == 32);
  // B2 counts two blend values after the position, and LASTBETA_UBYTE4 makes the last of them the
  // packed indices, which leaves one real weight.
  const uint32_t fvf = D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL;
  ASSERT_EQ(GetFVFVertexSize(fvf), 32u);
  for (int w = 0; w < 2; ++w) {
    const float weight = float(w);
    const BlendVertex tri[3] = {{-0.2f, -0.2f, 0.5f, weight, {0, 1, 0, 0}, 0, 0, -1},
                                {0.0f, 0.2f, 0.5f, weight, {0, 1, 0, 0}, 0, 0, -1},
                                {0.2f, -0.2f, 0.5f, weight, {0, 1, 0, 0}, 0, 0, -1}};
    D3DMATRIX left = IdentityMatrix(), right = IdentityMatrix();
    // With row vectors the translation sits in the fourth row, so _41 moves x: half a unit to the
    // left here, to the right in the other matrix.
    left._41 = -0.5f;
    right._41 = 0.5f;
    Begin();
    Device->SetRenderState(D3DRS_LIGHTING, 0);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Device->SetTransform(D3DTS_WORLD, left);
    Device->SetTransform(D3DTS_WORLD1, right);
    // One stored weight blends two matrices. The state below makes the vertex's index bytes choose
    // which two, here 0 and 1.
    Device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    Device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 1);
    Device->SetVertexShader(fvf);
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(BlendVertex)), D3D_OK);
    End();
    // Clip x -0.5 and 0.5 are pixels 16 and 48, the middles of the two places where the triangle
    // can land. Both are checked, so a triangle drawn halfway between or twice fails.
    const uint32_t leftX = W / 4, rightX = 3 * W / 4;
    EXPECT_EQ(At(leftX, H / 2), w ? 0xFFFFFFFFu : 0xFF000000u) << "weight " << w;
    EXPECT_EQ(At(rightX, H / 2), w ? 0xFF000000u : 0xFFFFFFFFu) << "weight " << w;
  }
}

TEST_F(GLDeviceTest, ResetResizesTheBackBufferAndFailsWhileDefaultPoolObjectsLive) {
  std::unique_ptr<IGfxVertexBuffer> dynamicVb;
  // An object in the default pool stops a Reset until it is released. The managed texture made
  // next does not, and has to live through it.
  ASSERT_EQ(Device->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC, TLFVF, D3DPOOL_DEFAULT, dynamicVb), D3D_OK);
  std::unique_ptr<IGfxTexture> managed;
  ASSERT_EQ(Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, managed), D3D_OK);
  // Moves one state off its default, so that the read after Reset can show that the default came
  // back.
  Device->SetRenderState(D3DRS_LIGHTING, 0);
  D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(40, 30);
  EXPECT_EQ(Device->Reset(p), D3DERR_INVALIDCALL);
  dynamicVb.reset();
  ASSERT_EQ(Device->Reset(p), D3D_OK);
  // fegetexcept returns the floating-point exceptions that trap. 0 means that a division by zero
  // in the program gives infinity and raises no signal.
  EXPECT_EQ(fegetexcept(), 0);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(Device->GetBackBufferDesc(desc), D3D_OK);
  EXPECT_EQ(desc.Width, 40u);
  EXPECT_EQ(desc.Height, 30u);
  uint32_t v = 0;
  ASSERT_EQ(Device->GetRenderState(D3DRS_LIGHTING, v), D3D_OK);
  EXPECT_EQ(v, 1u) << "Reset restores the default states";
  D3DVIEWPORT8 vp;
  // The viewport must follow the new back buffer; one left at 64 x 48 would reach beyond the 40 x
  // 30 target.
  Device->GetViewport(vp);
  EXPECT_EQ(vp.Width, 40u);
  ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0), D3D_OK);
  std::vector<D3DCOLOR> px;
  uint32_t w, h;
  ASSERT_EQ(Device->ReadBackBuffer(px, w, h), D3D_OK);
  EXPECT_EQ(w, 40u);
  EXPECT_EQ(h, 30u);
  // The last pixel, element 29 x 40 + 39 = 1199 of 1200, shows that the clear reached the far
  // corner of the resized buffer.
  EXPECT_EQ(px[size_t(29) * 40 + 39], 0xFF00FF00u);
  // The managed texture survived and can still be drawn.
  EXPECT_EQ(Device->SetTexture(0, managed.get()), D3D_OK);
}

// Walks the sequence a program meets when its device is lost. While Lost, presenting, flushing and
// resetting are all refused; in NotReset the device can be reset, and a successful Reset brings it
// back to normal.
TEST_F(GLDeviceTest, LostStateMachine) {
  EXPECT_EQ(Device->TestCooperativeLevel(), D3D_OK);
  Device->SimulateLostState(TGfxLostState::Lost);
  EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(Device->Present(), D3DERR_DEVICELOST);
  EXPECT_EQ(Device->Flush(), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(W, H);
  EXPECT_EQ(Device->Reset(p), D3DERR_DEVICELOST);
  // The step from Lost to NotReset comes from outside the program, so the test makes it by hand;
  // the Reset refused just before did not cause it.
  Device->SimulateLostState(TGfxLostState::NotReset);
  EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(Device->Reset(p), D3D_OK);
  EXPECT_EQ(Device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(Device->Present(), D3D_OK);
}

// SetUp has already made a device when this body runs, so the check covers what creation did to
// the floating-point environment.
TEST_F(GLDeviceTest, CreationLeavesFloatingPointExceptionsMasked) { EXPECT_EQ(fegetexcept(), 0); }

TEST_F(GLDeviceTest, LoadedTextureIsSampledOneTexelPerPixel) {
  // A 4x4 image of distinct colours drawn as a 4x4 quad with point
  // sampling shows every texel exactly.
  TGfxImage img;
  img.Width = img.Height = 4;
  // The three channels run at different rates, so the 16 colours differ and a swapped row, column
  // or channel shows. Texel 7, for example, is (112, 143, 3), as 7 x 37 = 259 keeps its low 8
  // bits.
  for (uint32_t i = 0; i < 16; ++i) img.Pixels.push_back(D3DCOLOR_XRGB(i * 16, 255 - i * 16, (i * 37) & 255));
  std::unique_ptr<IGfxTexture> tex;
  ASSERT_EQ(CreateTextureEx(*Device, 4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, tex), D3D_OK);
  ASSERT_EQ(LoadSurfaceFromImage(*tex, 0, nullptr, img, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
  Begin();
  Device->SetTexture(0, tex.get());
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // Texture coordinates 0 to 1 over four pixels step by exactly one texel. The corner at 8,8 and
  // not 0,0 also shows that texels follow the quad and not the screen.
  DrawQuad(8, 8, 4, 4, 0xFFFFFFFF);
  End();
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(At(8 + x, 8 + y), img.Pixels[y * 4 + x]) << x << "," << y;
}

// ---------------------------------------------------------------- the vertex pipeline's formulas

// A lit vertex with both colours.
struct ColouredLitVertex {
  float x, y, z, nx, ny, nz;
  D3DCOLOR diffuse, specular;
};
// The format puts diffuse before specular, which is the field order of ColouredLitVertex.
constexpr uint32_t ColouredLitFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;

struct LightingCase {
  const char* Name;
  D3DLIGHT8 Light;
  // Passed to LightEnable even when false, because light 0 stays on from the case before.
  bool LightOn;
  // Which colour feeds the diffuse and the emissive part: the material's, or the vertex's diffuse
  // (COLOR1) or specular (COLOR2) colour.
  uint32_t DiffuseSource, EmissiveSource;
  Rgb Want;
};

// The colour of vertex 0 at (0, 0.5, 5) facing the camera, flat shaded,
// with a white material, vertex colours D = (1, 0.5, 0) and S = (0, 0.5, 1),
// no ambient light.
TEST_F(GLDeviceTest, LightRangeSpotConesAndColourSourcesFollowTheFormulas) {
  auto pointAt = [](float range) {
    // Attenuation is the constant 1 and the light shines straight on to the vertex, so the answer
    // is all or nothing: full white at range 6, black at range 2, since the distance is 5.
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0.5f, 0};  // 5 from the vertex
    l.Range = range;
    l.Attenuation0 = 1;
    return l;
  };
  // A spot at the same place, turned by `degrees` from the vertex: inner
  // cone 40 degrees, outer 80, falloff 2.
  auto spotTurned = [](double degrees) {
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_SPOT;
    l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0.5f, 0};
    const double a = degrees * M_PI / 180;
    // The vertex lies straight along +z from the light, so turning the direction by a in the x-z
    // plane makes a the angle between the cone's axis and the vertex.
    l.Direction = {float(std::sin(a)), 0, float(std::cos(a))};
    l.Range = 100;
    l.Attenuation0 = 1;
    // Theta and Phi are full angles, so the cones end at half of them, 20 and 40 degrees from the
    // axis. The cases at 10, 30 and 50 degrees lie inside, between and outside.
    l.Theta = float(40 * M_PI / 180);
    l.Phi = float(80 * M_PI / 180);
    l.Falloff = 2;
    return l;
  };
  // The falloff works on cosines of the half angles: (0.866 - 0.766) / (0.940 - 0.766) = 0.576,
  // raised to the falloff 2 gives 0.332, about 85 of 255.
  const double between = std::pow((std::cos(30 * M_PI / 180) - std::cos(40 * M_PI / 180)) /
                                      (std::cos(20 * M_PI / 180) - std::cos(40 * M_PI / 180)),
                                  2.0);
  D3DLIGHT8 sun{};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {1, 1, 1, 1};
  sun.Direction = {0, 0, 1};
  const uint32_t M = D3DMCS_MATERIAL, C1 = D3DMCS_COLOR1, C2 = D3DMCS_COLOR2;
  // The last case turns the light off, so with no ambient light the emissive source is the one
  // thing left that can give a colour.
  const LightingCase cases[] = {
      {"point light beyond its range", pointAt(2), true, M, M, {0, 0, 0}},
      {"point light within its range", pointAt(6), true, M, M, {1, 1, 1}},
      {"spot, inside the inner cone", spotTurned(10), true, M, M, {1, 1, 1}},
      {"spot, between the cones", spotTurned(30), true, M, M, {between, between, between}},
      {"spot, outside the outer cone", spotTurned(50), true, M, M, {0, 0, 0}},
      {"diffuse from the specular colour", sun, true, C2, M, {0, 0.5, 1}},
      {"diffuse from the diffuse colour", sun, true, C1, M, {1, 0.5, 0}},
      {"emissive from the specular colour, no light", sun, false, M, C2, {0, 0.5, 1}},
  };
  D3DMATERIAL8 mat{};
  mat.Diffuse = {1, 1, 1, 1};
  mat.Ambient = {1, 1, 1, 1};
  // 128 / 255 is 0.502, not quite the 0.5 in the expected colours; the tolerance of 3 takes up the
  // difference.
  const D3DCOLOR d = D3DCOLOR_XRGB(255, 128, 0), sp = D3DCOLOR_XRGB(0, 128, 255);
  const ColouredLitVertex tri[3] = {{0.0f, 0.5f, 5.0f, 0, 0, -1, d, sp},
                                    {3.0f, -3.0f, 5.0f, 0, 0, -1, d, sp},
                                    {-3.0f, -3.0f, 5.0f, 0, 0, -1, d, sp}};
  for (const LightingCase& c : cases) {
    Begin();
    Device->SetTransform(D3DTS_PROJECTION, PerspectiveLH(1.0f, float(W) / H, 1.0f, 100.0f));
    Device->SetMaterial(mat);
    Device->SetLight(0, c.Light);
    Device->LightEnable(0, c.LightOn);
    Device->SetRenderState(D3DRS_AMBIENT, 0);
    // Without this state the vertex colours are ignored and the material is used whatever the
    // sources say.
    Device->SetRenderState(D3DRS_COLORVERTEX, 1);
    Device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.DiffuseSource);
    // Ambient and specular are tied to the material in each case, so a vertex colour can reach the
    // pixel through the tested sources alone.
    Device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    Device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    Device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, c.EmissiveSource);
    Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Device->SetVertexShader(ColouredLitFVF);
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ColouredLitVertex)), D3D_OK);
    End();
    ExpectColor(At(W / 2, H / 2 - 2), c.Want, 3, c.Name);
  }
}

// Vertex fog is computed at the vertices and interpolated; a quad running
// from depth 5 to depth 40 shows it: the fog at the centre is the mean of
// the vertices' factors, not the factor of the depth there.
TEST_F(GLDeviceTest, Exp2VertexFogIsInterpolatedFromTheVertices) {
  // A wall slanting away to the right: the left edge at x = -10 is at depth 5, the right edge at x
  // = 10 at depth 40. The factors there are exp(-0.0625) = 0.939 and exp(-4) = 0.018.
  const ColorVertex quad[4] = {{-10, -30, 5, 0xFFFFFFFF}, {-10, 30, 5, 0xFFFFFFFF}, {10, -30, 40, 0xFFFFFFFF},
                               {10, 30, 40, 0xFFFFFFFF}};
  const float fov = 1.0f, density = 0.05f;
  Begin();
  Device->SetTransform(D3DTS_PROJECTION, PerspectiveLH(fov, float(W) / H, 1.0f, 100.0f));
  Device->SetRenderState(D3DRS_LIGHTING, 0);
  Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  Device->SetRenderState(D3DRS_FOGENABLE, 1);
  Device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(255, 0, 0));
  Device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2);
  Device->SetRenderState(D3DRS_FOGDENSITY, FloatToStateValue(density));
  Device->SetVertexShader(ColorFVF);
  ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex)), D3D_OK);
  End();
  // The centre pixel's ray x / z = k meets the quad at parameter t from
  // the near edge (x = -10 + 20 t, z = 5 + 35 t); varyings interpolate
  // linearly along the surface.
  const uint32_t px = W / 2;
  const double xs = 1.0 / std::tan(fov / 2) / (double(W) / H);
  // The slope x / z of the ray through the pixel's centre: 0.5 is added to reach the centre, the
  // pixel is mapped to -1..1, and the projection's x scale is divided out.
  const double k = ((px + 0.5) / W * 2 - 1) / xs;
  // Solves -10 + 20 t = k (5 + 35 t) for t. With k = 0.0114 that gives 0.513, a little past the
  // middle of the wall, at a depth of about 23.
  const double t = (10 + 5 * k) / (20 - 35 * k);
  auto fog = [&](double z) { return std::exp(-(density * z) * (density * z)); };
  const double f = (1 - t) * fog(5) + t * fog(40);
  // Checks the test's own setup. Interpolated fog gives 0.467, fog computed for the depth at that
  // point 0.268. If someone changed the quad or the density so that both came close, the
  // comparison below would prove nothing.
  ASSERT_GT(std::abs(f - fog(5 + 35 * t)), 0.1) << "the case must tell the two apart";
  ExpectColor(At(px, H / 2), Rgb{1.0, f, f}, 4, "exp2 vertex fog");
}

// ---------------------------------------------------------------- buffers, textures, contexts

TEST_F(GLDeviceTest, DiscardAndNoOverwriteOnUntransformedGeometryKeepIssuedDraws) {
  // Identity transforms: positions are clip space; a quad of 10 x 10
  // pixels at column x.
  std::unique_ptr<IGfxVertexBuffer> vb;
  ASSERT_EQ(Device->CreateVertexBuffer(8 * sizeof(ColorVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, ColorFVF,
                                       D3DPOOL_DEFAULT, vb),
            D3D_OK);
  auto quad = [](float x, D3DCOLOR c, ColorVertex* q) {
    // Turns pixels into clip space: column 20 becomes 20 / 64 x 2 - 1 = -0.375. A height of 10
    // pixels is 10 / 48 x 2, hence the 20 / H, and it is subtracted because clip-space y points
    // up.
    const float x0 = x / W * 2 - 1, x1 = (x + 10) / W * 2 - 1, y0 = 1, y1 = 1 - 20.0f / H;
    q[0] = {x0, y0, 0.5f, c};
    q[1] = {x1, y0, 0.5f, c};
    q[2] = {x0, y1, 0.5f, c};
    q[3] = {x1, y1, 0.5f, c};
  };
  Begin();
  Device->SetRenderState(D3DRS_LIGHTING, 0);
  Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  // The same three writes and draws as for pre-transformed vertices, but with a format that passes
  // through the transforms, so the buffer's storage is tested with the other kind of vertex stage.
  Device->SetVertexShader(ColorFVF);
  Device->SetStreamSource(0, vb.get(), sizeof(ColorVertex));
  uint8_t* p;
  ASSERT_EQ(vb->Lock(0, 4 * sizeof(ColorVertex), p, D3DLOCK_DISCARD), D3D_OK);
  quad(0, 0xFFFF0000, reinterpret_cast<ColorVertex*>(p));
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  ASSERT_EQ(vb->Lock(4 * sizeof(ColorVertex), 4 * sizeof(ColorVertex), p, D3DLOCK_NOOVERWRITE), D3D_OK);
  quad(20, 0xFF00FF00, reinterpret_cast<ColorVertex*>(p));
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
  // Rewrites the vertices of the first draw, which must still show red at column 0 when the frame
  // is read.
  ASSERT_EQ(vb->Lock(0, 4 * sizeof(ColorVertex), p, D3DLOCK_DISCARD), D3D_OK);
  quad(40, 0xFF0000FF, reinterpret_cast<ColorVertex*>(p));
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  End();
  EXPECT_EQ(At(5, 5), 0xFFFF0000u);
  EXPECT_EQ(At(25, 5), 0xFF00FF00u);
  EXPECT_EQ(At(45, 5), 0xFF0000FFu);
  Device->SetStreamSource(0, nullptr, 0);
}

TEST_F(GLDeviceTest, CompressedTexturesSampleTheirOwnBlocks) {
  // One DXT1 block: magenta and a green as bright, in a chequer.
  std::unique_ptr<IGfxTexture> tex;
  ASSERT_EQ(Device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, tex), D3D_OK);
  const uint8_t block[8] = {0x1F, 0xF8, 0x40, 0x05, 0x44, 0x11, 0x44, 0x11};
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, lr, nullptr, 0), D3D_OK);
  std::memcpy(lr.pBits, block, 8);
  ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
  std::vector<D3DCOLOR> want(16);
  // The expected texels come from decoding the same eight bytes on the CPU, so the test compares
  // the renderer's decoding with the one the rest of the graphics code uses.
  ConvertToARGB(block, 8, D3DFMT_DXT1, 4, 4, want.data());
  Begin();
  Device->SetTexture(0, tex.get());
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
  End();
  // Texel i lies at column i % 4 and row i / 4. Alpha is forced to opaque in the expected value,
  // as the read-back pixels carry 0xFF there.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(At(i % 4, i / 4), want[i] | 0xFF000000u) << "texel " << i;
  // Guards the test itself: if neighbouring texels were equal, a block read in the wrong order
  // could still pass.
  EXPECT_NE(want[0], want[1]);
}

TEST_F(GLDeviceTest, TwoDevicesOnOneContextKeepTheirOwnFramesAndStates) {
  std::unique_ptr<IGfxDevice> other;
  D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(W, H);
  // Made on the same system, so the two devices share one GL context and what one sets in GL is
  // there when the other draws.
  ASSERT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, p, other), D3D_OK);
  // This device draws red through its texture factor; the other one green
  // vertex colours; their draws interleave.
  Begin(0xFF000000);
  // The quads of this device carry green vertices but must come out red through the factor. Green
  // in this frame would mean that the other device's stage state had leaked in.
  Device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000);
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  DrawQuad(0, 0, 16, 16, 0xFF00FF00);
  // A clear in blue, against the black of this device, so that a clear landing in the wrong frame
  // buffer is seen at once.
  ASSERT_EQ(other->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
  ASSERT_EQ(other->BeginScene(), D3D_OK);
  TLVertex q[4] = {{0, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                   {16, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                   {0, 16, 0.5f, 1, 0xFF00FF00, 0, 0},
                   {16, 16, 0.5f, 1, 0xFF00FF00, 0, 0}};
  ASSERT_EQ(other->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
  ASSERT_EQ(other->SetVertexShader(TLFVF), D3D_OK);
  ASSERT_EQ(other->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex)), D3D_OK);
  // Back to this device: its state and frame buffer hold.
  DrawQuad(32, 0, 16, 16, 0xFF00FF00);
  End();
  ASSERT_EQ(other->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> theirs;
  uint32_t w, h;
  ASSERT_EQ(other->ReadBackBuffer(theirs, w, h), D3D_OK);
  // The two red quads lie on either side of the other device's draw, so the second shows that
  // state and target were bound again. Black at 60,40 shows that the blue clear stayed out of this
  // frame.
  EXPECT_EQ(At(5, 5), 0xFFFF0000u);
  EXPECT_EQ(At(40, 5), 0xFFFF0000u);
  EXPECT_EQ(At(60, 40), 0xFF000000u);
  EXPECT_EQ(theirs[5 * W + 5], 0xFF00FF00u);
  // Blue where this device drew its second quad: that draw must not have gone to the other
  // device's buffer.
  EXPECT_EQ(theirs[5 * W + 40], 0xFF0000FFu);
}

// A context that says it cannot map clip-space depth itself.
class TNoClipControlContext final : public IGLContext {
 public:
  // Takes over the wrapped context and frees it with itself, so the system can own the wrapper
  // like any other context.
  explicit TNoClipControlContext(std::unique_ptr<IGLContext> inner) : FInner(std::move(inner)) {}
  // Passed through so that the context really becomes current. The refusal can then come from the
  // clip control answer and not from an earlier failure.
  bool MakeCurrent() override { return FInner->MakeCurrent(); }
  D3DDISPLAYMODE DesktopMode() const override { return FInner->DesktopMode(); }
  bool HasClipControl() const override { return false; }

 private:
  std::unique_ptr<IGLContext> FInner;
};

TEST_F(GLDeviceTest, AContextWithoutClipControlIsRefused) {
  std::unique_ptr<IGLContext> context = CreateOffscreenGLContext();
  ASSERT_NE(context, nullptr);
  // Shows that the wrapped context does have clip control, so the refusal below is due to the
  // wrapper's answer.
  EXPECT_TRUE(context->HasClipControl());
  std::string why;
  // The system takes the context whether or not it is accepted; context is empty after the move
  // and must not be used again.
  EXPECT_EQ(CreateGLGraphicsSystem(std::make_unique<TNoClipControlContext>(std::move(context)), &why), nullptr);
  // The reason must name the cause, not just be filled in. The test looks for this phrase, so a
  // reworded message has to keep it.
  EXPECT_NE(why.find("clip control"), std::string::npos) << why;
}

// ---------------------------------------------------------------- what a draw costs the driver

TEST_F(GLDeviceTest, ADrawSendsOnlyWhatChanged) {
  std::unique_ptr<IGfxVertexBuffer> vb;
  ASSERT_EQ(Device->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, TLFVF,
                                       D3DPOOL_DEFAULT, vb),
            D3D_OK);
  uint8_t* p;
  // Offset and size 0 lock the whole buffer, so both quads are written at once.
  ASSERT_EQ(vb->Lock(0, 0, p, 0), D3D_OK);
  TLVertex* v = reinterpret_cast<TLVertex*>(p);
  // Bits of i give the corner: i % 2 picks the column, (i / 2) % 2 the row, so i = 3 is (10, 10).
  // Vertices 4 to 7 repeat the same corners, which makes the two quads alike except for their
  // place in the buffer.
  for (int i = 0; i < 8; ++i) v[i] = {float(i % 2) * 10, float((i / 2) % 2) * 10, 0.5f, 1, 0xFFFFFFFF, 0, 0};
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  std::unique_ptr<IGfxTexture> tex;
  ASSERT_EQ(Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex), D3D_OK);
  Begin();
  Device->SetTexture(0, tex.get());
  Device->SetVertexShader(TLFVF);
  Device->SetStreamSource(0, vb.get(), sizeof(TLVertex));
  // Not counted: this draw brings GL into line with the device's states, so the steps measured
  // below start from a state already sent.
  ASSERT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  // Runs a step and returns how far the frame's counter of GL calls moved. Both readings must fall
  // in the same frame, so a step must not present.
  auto callsOf = [&](auto&& step) {
    const uint32_t before = Device->GetCurrentFrameStats().GLCalls;
    step();
    return Device->GetCurrentFrameStats().GLCalls - before;
  };
  // The same draw again, and one from further on in the same stream.
  EXPECT_EQ(callsOf([&] { Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); }), 1u);
  // Starting at vertex 4 must cost no more than starting at 0: the offset goes along with the draw
  // call, and the vertex arrays are not set up again.
  EXPECT_EQ(callsOf([&] { Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2); }), 1u);
  // A new quad written into the stream: its bytes, then the draw.
  EXPECT_EQ(callsOf([&] {
              // Nothing is written between Lock and Unlock, yet the locked range counts as changed
              // and is sent, which is the one extra call.
              vb->Lock(4 * sizeof(TLVertex), 4 * sizeof(TLVertex), p, D3DLOCK_NOOVERWRITE);
              vb->Unlock();
              Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2);
            }),
            2u);
  // One render state: that state and the draw.
  EXPECT_EQ(callsOf([&] {
              // The first use of blending also sends the blend function and equation, so one state
              // change costs three calls here and the draw is the fourth.
              Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
              Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
            }),
            4u) << "blend enable, blend function and equation (first used), draw";
  // Untransformed geometry: a new world matrix sends the matrices, not the
  // lights.
  const LitVertex tri[3] = {{0, 0, 5, 0, 0, -1}, {1, 0, 5, 0, 0, -1}, {0, 1, 5, 0, 0, -1}};
  D3DLIGHT8 sun{};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {1, 1, 1, 1};
  sun.Direction = {0, 0, 1};
  Device->SetLight(0, sun);
  Device->LightEnable(0, true);
  Device->SetVertexShader(LitFVF);
  // Drawn twice before measuring, so that the change of vertex format, the light and the first
  // matrices have been sent and do not count in the step below.
  ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex)), D3D_OK);
  ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex)), D3D_OK);
  D3DMATRIX world = IdentityMatrix();
  world._41 = 0.5f;
  // An upper bound, not an exact count. Sending the light again for a changed world matrix would
  // go over 2.
  EXPECT_LE(callsOf([&] {
              Device->SetTransform(D3DTS_WORLD, world);
              Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex));
            }),
            2u) << "the model-view matrix and the draw";
  End();
}

}  // namespace
