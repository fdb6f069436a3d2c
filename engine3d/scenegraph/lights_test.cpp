/*
 * Checks the lights of the scene tree from plain arithmetic up to the device calls they cause.
 * Colour scaling and sector fades are tested from tables; light characters are stepped by calling
 * Simulate with chosen frame times, so no clock is involved. Glow tests either call PlaceQuad with
 * a camera position or let the disc read a scene's camera, and look at its vertices, fades and
 * visibility. Device light tests use a rig with a call log to count what is sent and to read back
 * which lights the device has enabled. Streaming tests write a component to memory and read it
 * into a second one.
 */
#include "engine3d/scenegraph/lights.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "engine3d/device/device_test_support.h"
#include "engine3d/scenegraph/scenegraph_testing.h"
#include "engine3d/scenegraph/scenes.h"
#include "platform/core/content_paths.h"
#include "platform/core/filer.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

TSimInfo Frame(float dt) {
  TSimInfo s;
  s.DT = dt;
  s.RealDT = dt;
  return s;
}

// The stream is binary and may hold zero bytes, so the string is built with an explicit length; a
// search in it would otherwise stop at the first zero. It is a copy, as the stream dies on return.
std::string StreamText(TComponent* c) {
  TMemoryStream s;
  WriteComponent(s, c);
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// A red light body of 1 s, then a dark (non-emitting) red body of 0.5 s.
std::vector<TLightPeriod> RedDark() { return {{1.0f, 1.0f, 0, 0, 255}, {0.5f, 0.0f, 0, 0, 255}}; }

}  // namespace

// In the first case 255, 128 and 64 become 127.5, 64 and 32, giving 0x804020. The last case has a
// factor above the expected range: 128 × 2 = 256 is held at 255 and does not carry into the next
// byte.
TEST(LightColourTest, ScaleColor) {
  struct Case {
    uint32_t Colour;
    float Factor;
    uint32_t Expected;
  };
  // Bytes round to nearest with ties to even: 127.5 → 128, 0.5 → 0,
  // 1.5 → 2; the high byte is dropped.
  const Case cases[] = {
      {0xFF8040, 0.5f, 0x804020}, {0x010101, 0.5f, 0x000000}, {0x030303, 0.5f, 0x020202},
      {0xFFFFFFFF, 1.0f, 0xFFFFFF}, {0x123456, 0.0f, 0},      {0x808080, 2.0f, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleColor(c.Colour, c.Factor), c.Expected) << std::hex << c.Colour << " " << c.Factor;
    // The free function and the static member must agree on every case.
    EXPECT_EQ(TDirect3DLight::ScaleColor(c.Colour, c.Factor), c.Expected);
  }
}

TEST(LightSectorTest, Fades) {
  struct Case {
    double Angle;
    float Min, Max;
    bool Wraps;
    float Fade;
  };
  // The limits are floats while the angle is a double. The edge case passes h itself as the angle,
  // so it lies exactly on the limit and not a rounding error beside it.
  const float h = static_cast<float>(std::numbers::pi / 2);
  // Fades are the distance inside the nearer edge divided by 10°: 2.5° inside gives 0.25, and 70°
  // in a ±75° sector gives 0.5. The sector from 2.5 to -2.5 runs through ±180°, so -2.6 is 0.1 rad
  // inside its upper edge and fades to 0.1 / 0.1745, about 0.57.
  const Case cases[] = {
      {0, -h, h, true, 1},                     // straight ahead
      {h, -h, h, true, 0},                     // on the edge: hidden
      {90 * kDeg - 5 * kDeg, -h, h, true, 0.5f},  // 5° inside the edge
      {-90 * kDeg + 2.5 * kDeg, -h, h, true, 0.25f},
      {2.0, -h, h, true, 0},                   // behind
      {std::numbers::pi, 2.5f, -2.5f, true, 1},   // sector across ±180°: behind is lit
      {0, 2.5f, -2.5f, true, 0},               // and in front dark
      {-2.6, 2.5f, -2.5f, true, float(1 - (-2.6 - (-2.5 - 0.1745329)) / 0.1745329)},
      {90 * kDeg, -1.3089969f, 1.3089969f, false, 0},  // straight above, ±75°
      {70 * kDeg, -1.3089969f, 1.3089969f, false, 0.5f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SectorFade(c.Angle, c.Min, c.Max, c.Wraps), c.Fade, 2e-6) << c.Angle << " " << c.Min << " " << c.Max;
}

// ---------------------------------------------------------------- periods

TEST(EmissiveLightTest, CreatedOffWithItsDisc) {
  TEmissiveLight light(nullptr);
  EXPECT_FALSE(light.LightOn());
  EXPECT_EQ(light.Intensity(), 1.0f);
  EXPECT_EQ(light.CurrentPeriod(), -1);
  // The body draws with the light's own single appearance, because the material has to change with
  // the current period.
  EXPECT_FALSE(light.UseMeshAppearances());
  ASSERT_NE(light.Disc(), nullptr);
  EXPECT_EQ(light.Disc()->Parent(), &light);
  EXPECT_EQ(light.Disc()->RenderFlags(), rfTransparent | rfManaged);
  EXPECT_FLOAT_EQ(light.LongMax(), 1.5707964f);
  EXPECT_FLOAT_EQ(light.LatMin(), -1.3089969f);
  EXPECT_EQ(light.Appearances().GetCount(), 1);
}

TEST(EmissiveLightTest, PeriodsAdvanceWithTheEndingPeriodsDuration) {
  TEmissiveLight light(nullptr);
  light.SetPeriods(RedDark());
  EXPECT_EQ(light.CurrentPeriod(), 0);
  EXPECT_FALSE(light.LightOn());
  // Loaded but off: the red body without emission.
  EXPECT_EQ(light.Material().Diffuse.r, 1.0f);
  // The body colour comes from the period even when the light is off; only the emissive part
  // depends on being on.
  EXPECT_EQ(light.Material().Emissive.r, 0.0f);
  light.SetLightOn(true);
  EXPECT_EQ(light.Material().Emissive.r, 1.0f);
  // The material must also reach the appearance the body is drawn with, not just the light's own
  // record.
  EXPECT_EQ(light.Appearances().GetItem(0)->Material().Emissive.r, 1.0f);
  struct Step {
    float DT;
    int32_t Period;
    float Emissive;
  };
  // Each period lasts the duration of the one before it: the dark one 1 s
  // (four frames), the red one 0.5 s (two frames); the first red period,
  // with nothing carried over, lasts one frame.
  const Step steps[] = {
      {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 0, 1}, {0.25f, 0, 1},
      {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 0, 1},
      {2.0f, 1, 0},   // a long frame changes one period only
      {0.0f, 0, 1},   // the time still owed changes the next
  };
  int i = 0;
  for (const Step& s : steps) {
    // The expected periods follow from a balance: subtract DT, and at zero or below move on and
    // add the duration of the period that ended. Frame 0 gives 0 - 0.25 + 1 = 0.75, and frame 3
    // reaches exactly 0, moves on and adds 0.5. The 2 s frame leaves 0.5 - 2 + 1 = -0.5, so the
    // next frame changes period even with DT 0. These values are exact in binary, so no tolerance
    // is needed.
    light.Simulate(Frame(s.DT));
    EXPECT_EQ(light.CurrentPeriod(), s.Period) << "frame " << i;
    EXPECT_EQ(light.Material().Emissive.r, s.Emissive) << "frame " << i;
    EXPECT_EQ(light.Material().Diffuse.r, 1.0f);
    ++i;
  }
  // A new intensity takes effect at once, without another Simulate. The steps ended in the red
  // period, so the emission becomes 1 × 0.5.
  light.SetIntensity(0.5f);
  EXPECT_EQ(light.Material().Emissive.r, 0.5f);
}

TEST(EmissiveLightTest, PausedOrOffLightsKeepTheirPeriod) {
  TEmissiveLight light(nullptr);
  light.SetPeriods(RedDark());
  // While the light is off, even a frame longer than the whole cycle must not advance it.
  light.Simulate(Frame(5));
  EXPECT_EQ(light.CurrentPeriod(), 0);
  light.SetLightOn(true);
  light.Simulate(Frame(0.25f));
  EXPECT_EQ(light.CurrentPeriod(), 1);
  // A frame of zero length changes the period only when time is already owed; here 0 - 0.25 + 1 =
  // 0.75 s are left, so the period stays.
  light.Simulate(Frame(0));
  light.Simulate(Frame(0));
  EXPECT_EQ(light.CurrentPeriod(), 1);
  EXPECT_EQ(light.Remaining(), 0.75f);
}

TEST(EmissiveLightTest, DrivenDeviceLightShinesOnlyWhileEmitting) {
  // Declared before the emissive light and so destroyed after it: the light never outlives the
  // lamp it points to in this test.
  TDirect3DLight lamp(nullptr);
  TEmissiveLight light(nullptr);
  light.SetLight(&lamp);
  // The last three values are blue, green and red, so the first period is orange and its green
  // byte arrives at the lamp as 128 / 255.
  light.SetPeriods({{1.0f, 1.0f, 0, 128, 255}, {1.0f, 0.0f, 0, 0, 0}});
  // Device lights start enabled, so it is the emissive light, still off, that has switched this
  // one off.
  EXPECT_FALSE(lamp.Enabled());
  light.SetLightOn(true);
  EXPECT_TRUE(lamp.Enabled());
  EXPECT_FLOAT_EQ(lamp.LightRecord().Diffuse.g, 128 / 255.0f);
  EXPECT_EQ(lamp.LightRecord().Diffuse.r, 1.0f);
  // Nothing is carried over when the light comes on, so a frame of 0.1 s is enough to end the
  // first period.
  light.Simulate(Frame(0.1f));
  EXPECT_EQ(light.CurrentPeriod(), 1);
  EXPECT_FALSE(lamp.Enabled());
  light.SetLightOn(false);
  EXPECT_FALSE(lamp.Enabled());
}

TEST(EmissiveLightTest, FreedDeviceLightIsForgotten) {
  TEmissiveLight light(nullptr);
  auto* lamp = new TDirect3DLight(nullptr);
  light.SetLight(lamp);
  delete lamp;
  EXPECT_EQ(light.Light(), nullptr);
  // The light keeps a plain pointer to the lamp. Had it not been cleared, these calls would set
  // the colour and enabled state of a destroyed object.
  light.SetPeriods(RedDark());
  light.SetLightOn(true);
}

TEST(LightGroupTest, SwitchesItsMembers) {
  TComponent owner(nullptr);
  auto* g = new TLightGroup(&owner);
  auto* g2 = new TLightGroup(&owner);
  EXPECT_EQ(g->Name(), "GroupLight");
  EXPECT_EQ(g2->Name(), "GroupLight1");
  EXPECT_TRUE(g->Active());
  TEmissiveLight a(nullptr), b(nullptr);
  a.SetPeriods(RedDark());
  b.SetPeriods(RedDark());
  // Joining takes over the group's state: the lights were off and the active group switches them
  // on.
  a.SetLightGroup(g);
  b.SetLightGroup(g);
  EXPECT_TRUE(a.LightOn());
  EXPECT_TRUE(b.LightOn());
  g->SetActive(false);
  EXPECT_FALSE(a.LightOn());
  EXPECT_FALSE(b.LightOn());
  // Joining an inactive group switches the light off.
  g2->SetActive(false);
  TEmissiveLight c(nullptr);
  c.SetLightOn(true);
  c.SetLightGroup(g2);
  EXPECT_FALSE(c.LightOn());
  // Moving to another group must also remove the light from the old one. Otherwise deleting g
  // below would still treat b as a member and could clear its link to g2.
  b.SetLightGroup(g2);
  EXPECT_EQ(g->GetMemberCount(), 1);
  delete g;
  EXPECT_EQ(a.LightGroup(), nullptr);
  EXPECT_EQ(b.LightGroup(), g2);
}

// ---------------------------------------------------------------- glow disc

namespace {

class DiscTest : public testing::Test {
 protected:
  // The visible range starts at 0 without a body mesh, which would hide the glow at every
  // distance. The periods are set before switching on, so the light starts in the emitting red
  // one.
  void SetUp() override {
    Light.Disc()->SetVisibleRange(1e6f);
    Light.SetPeriods(RedDark());
    Light.SetLightOn(true);
  }
  TEmissiveDisc& Disc() { return *Light.Disc(); }

  TEmissiveLight Light{nullptr};
};

struct P3 {
  double x, y, z;
};

// The mean of the four corners, which is the centre of the quad whatever its orientation.
P3 QuadCentre(const TEmissiveDisc& d) {
  P3 c{0, 0, 0};
  for (const TEmissiveDiscVertex& v : d.Vertices()) c = {c.x + v.x / 4, c.y + v.y / 4, c.z + v.z / 4};
  return c;
}

P3 Edge(const TEmissiveDiscVertex& a, const TEmissiveDiscVertex& b) { return {b.x - a.x, b.y - a.y, b.z - a.z}; }
double Len(P3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
double Dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

TEST_F(DiscTest, QuadStraightAhead) {
  ASSERT_TRUE(Disc().PlaceQuad({100, 0, 0}, 0.6f));
  EXPECT_FLOAT_EQ(Disc().LonFade(), 1);
  EXPECT_FLOAT_EQ(Disc().LatFade(), 1);
  // Half sizes 100 × 0.6 × 0.005 = 0.3, 5 % of the way to the camera.
  const float expected[4][5] = {{5, -0.3f, 0.3f, 0, 0}, {5, -0.3f, -0.3f, 0, 1}, {5, 0.3f, 0.3f, 1, 0},
                                {5, 0.3f, -0.3f, 1, 1}};
  // The corners run left top, left bottom, right top, right bottom as seen from the camera, the
  // order a triangle strip needs. The texture coordinates stay fixed; only the positions are
  // computed.
  for (int i = 0; i < 4; ++i) {
    const TEmissiveDiscVertex& v = Disc().Vertices()[i];
    EXPECT_NEAR(v.x, expected[i][0], 1e-5) << i;
    EXPECT_NEAR(v.y, expected[i][1], 1e-5) << i;
    EXPECT_NEAR(v.z, expected[i][2], 1e-5) << i;
    EXPECT_EQ(v.u, expected[i][3]);
    EXPECT_EQ(v.v, expected[i][4]);
  }
  TBox3DDbl box;
  Disc().GetBox(box);
  EXPECT_NEAR(box.Min.y, -0.3, 1e-6);
  EXPECT_NEAR(box.Max.z, 0.3, 1e-6);
  // The quad is square to the x axis here, so its box has no depth and lies wholly at x = 5.
  EXPECT_NEAR(box.Min.x, 5, 1e-6);
}

TEST_F(DiscTest, QuadFacesTheCamera) {
  // The second camera is at longitude atan2(5, -10), about 2.68 rad, outside the default sector.
  // With limits of ±3 it is 0.32 rad inside the edge, more than the 10° (0.17 rad) over which the
  // glow fades.
  Light.SetLongMin(-3);
  Light.SetLongMax(3);
  Disc().SetCentre({1, 2, 3});
  struct Case {
    P3 Camera;
  };
  const Case cases[] = {{{30, -40, 50}}, {{-10, 5, -3}}, {{0.5, 70, 20}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Camera.x);
    ASSERT_TRUE(Disc().PlaceQuad({c.Camera.x, c.Camera.y, c.Camera.z}, 0.5f));
    const double d = Len(c.Camera);
    const P3 dir{c.Camera.x / d, c.Camera.y / d, c.Camera.z / d};
    // The centre of the quad lies on the line from the body's centre
    // towards the camera, at 5 % of the camera's distance.
    const P3 q = QuadCentre(Disc());
    // The centre is an offset added to 5 % of the camera position. For the first camera this gives
    // (1 + 1.5, 2 - 2, 3 + 2.5) = (2.5, 0, 5.5).
    EXPECT_NEAR(q.x, 1 + 0.05 * d * dir.x, 1e-4);
    EXPECT_NEAR(q.y, 2 + 0.05 * d * dir.y, 1e-4);
    EXPECT_NEAR(q.z, 3 + 0.05 * d * dir.z, 1e-4);
    // Its edges are square to that line, as long as the fades say.
    const auto& v = Disc().Vertices();
    const P3 across = Edge(v[0], v[2]), up = Edge(v[1], v[0]);
    EXPECT_NEAR(Dot(across, dir), 0, 1e-4);
    EXPECT_NEAR(Dot(up, dir), 0, 1e-4);
    // Each side is twice the half size, scaled by its own fade: longitude narrows the width and
    // latitude the height. The first camera is 70.7 away, so a full side is 2 × 70.7 × 0.5 ×
    // 0.005, about 0.354.
    EXPECT_NEAR(Len(across), 2 * Disc().LonFade() * d * 0.5 * 0.005, 1e-4);
    EXPECT_NEAR(Len(up), 2 * Disc().LatFade() * d * 0.5 * 0.005, 1e-4);
    // The width stays horizontal in the frame's space, so the glow faces the camera without
    // rolling.
    EXPECT_NEAR(across.z, 0, 1e-5);
  }
}

TEST_F(DiscTest, HiddenOutsideTheSectorAndRange) {
  struct Case {
    P3 Camera;
    bool Seen;
  };
  const Case cases[] = {
      {{100, 0, 0}, true},
      {{0, 100, 0}, false},         // on the longitude edge
      {{-100, 1, 0}, false},        // behind
      {{0, 0, 100}, false},         // straight above
      {{0.001, 0, 100}, false},     // nearly above: beyond ±75°
      {{2e6, 0, 0}, false},         // beyond the visible range
      {{0, 0, 0}, false},           // at the light
  };
  // The camera at the origin gives no direction to face, so PlaceQuad has to return false there
  // and not divide by a zero distance.
  for (const Case& c : cases)
    EXPECT_EQ(Disc().PlaceQuad({c.Camera.x, c.Camera.y, c.Camera.z}, 0.6f), c.Seen) << c.Camera.x << " " << c.Camera.y;
  // With the minimum above the maximum the sector covers the back, so the two cameras on the x
  // axis swap their results.
  Light.SetLongMin(2.5f);
  Light.SetLongMax(-2.5f);
  EXPECT_TRUE(Disc().PlaceQuad({-100, 0, 0}, 0.6f));
  EXPECT_FALSE(Disc().PlaceQuad({100, 0, 0}, 0.6f));
}

TEST_F(DiscTest, ShownOnlyWhileTheLightEmits) {
  // Simulate takes the camera from the scene, so this test needs a light placed in one; the
  // fixture's light has no parent.
  TScene scene(nullptr);
  auto* light = new TEmissiveLight(&scene);
  light->SetParent(&scene);
  light->Disc()->SetVisibleRange(1e6f);
  light->SetPeriods(RedDark());
  scene.DefaultCamera()->SetPosition({100, 10, 0});
  TEmissiveDisc& disc = *light->Disc();
  disc.Simulate(Frame(0.1f));
  EXPECT_FALSE(disc.GetVisible());  // off
  light->SetLightOn(true);
  disc.Simulate(Frame(0.1f));
  EXPECT_TRUE(disc.GetVisible());
  EXPECT_NEAR(disc.Distance(), std::sqrt(100.0 * 100 + 100), 1e-3);
  // The light is simulated before the disc: the disc reads the current period when it decides on
  // visibility, so it follows a change only at its own next Simulate.
  light->Simulate(Frame(0.1f));  // into the dark period
  disc.Simulate(Frame(0.1f));
  EXPECT_FALSE(disc.GetVisible());
}

TEST(DiscRenderTest, MaterialFadesWithDistance) {
  TDeviceRig rig;
  rig.Create();
  ASSERT_TRUE(rig.D3D.BeginScene3D());
  TEmissiveLight light(nullptr);
  light.SetDirect3D(&rig.D3D);
  light.SetPeriods({{1.0f, 1.0f, 0, 255, 255}});
  light.SetIntensity(0.5f);
  light.SetLightOn(true);
  TEmissiveDisc& disc = *light.Disc();
  disc.SetVisibleRange(200);
  // Stands in for Simulate and supplies the distance and fades that RenderTransparent uses for the
  // material.
  ASSERT_TRUE(disc.PlaceQuad({100, 0, 0}, 0.6f));
  rig.Log().Clear();
  disc.RenderTransparent();
  // cos(π/2 × 100 / 200), full fades.
  EXPECT_NEAR(disc.Material().Diffuse.a, std::cos(std::numbers::pi / 4), 1e-6);
  // The intensity scales only the emissive colour, while the diffuse colour stays full and its
  // alpha carries the fade.
  EXPECT_EQ(disc.Material().Emissive.r, 0.5f);
  EXPECT_EQ(disc.Material().Emissive.g, 0.5f);
  EXPECT_EQ(disc.Material().Emissive.a, 0.0f);
  EXPECT_EQ(disc.Material().Diffuse.g, 1.0f);
  // Type 5 is a triangle strip: the four vertices make two triangles.
  EXPECT_EQ(rig.Log().Texts("DrawPrimitive"), (std::vector<std::string>{"DrawPrimitive(5, 0, 2)"}));
  light.SetDirect3D(nullptr);
}

// ---------------------------------------------------------------- body file

TEST(EmissiveBodyTest, GlowCentreIsTheAreaWeightedCentre) {
  // The process number keeps test runs at the same time from sharing a folder.
  const std::string dir = testing::TempDir() + "lights_body_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/objects");
  {
    TD3DMeshPtr mesh(new TD3DMesh);
    // Areas 2 and 0.5 with centroids (2/3, 2/3, 0) and (31/3, 1/3, 0).
    const TD3DMeshVertex v[6] = {{{0, 0, 0}, {0, 0, 1}, 0, 0},  {{2, 0, 0}, {0, 0, 1}, 0, 0},
                                 {{0, 2, 0}, {0, 0, 1}, 0, 0},  {{10, 0, 0}, {0, 0, 1}, 0, 0},
                                 {{11, 0, 0}, {0, 0, 1}, 0, 0}, {{10, 1, 0}, {0, 0, 1}, 0, 0}};
    const TD3DMeshFace f[2] = {{{0, 1, 2}, 0}, {{3, 4, 5}, 0}};
    mesh->GetAppearances()->Add(new TD3DAppearance);
    mesh->AddLOD()->SetArrays(v, 6, f, 2, true);
    mesh->SaveToFile(dir + "/objects/Lamp.mesh");
  }
  TFolderOwner owner(dir + "/objects");
  auto* light = new TEmissiveLight(&owner);
  // The case differs from the saved name on purpose: the file must be found regardless of case.
  light->SetFileName("lamp.MESH");
  EXPECT_EQ(light->GetFaceCount(-1), 2);
  // Weighting the centroids by area gives x = (2 × 2/3 + 0.5 × 31/3) / 2.5 = 2.6 and y = (2 × 2/3
  // + 0.5 × 1/3) / 2.5 = 0.6. A plain mean of the vertices would give x = 5.5.
  EXPECT_NEAR(light->Disc()->Centre().x, 2.6, 1e-5);
  EXPECT_NEAR(light->Disc()->Centre().y, 0.6, 1e-5);
  // The range is 100000 times the distance from the glow centre to the farthest corner of the
  // body's bounding box, here (11, 2, 0), not to a vertex.
  EXPECT_NEAR(light->Disc()->VisibleRange(), std::sqrt(8.4 * 8.4 + 1.4 * 1.4) * 1e5, 1);
  EXPECT_THROW(light->SetFileName("/etc/lamp.mesh"), EContentPathError);
  light->SetFileName("");
  EXPECT_EQ(light->GetFaceCount(-1), 0);
  EXPECT_EQ(light->Disc()->VisibleRange(), 0.0f);
  delete light;
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- device light

TEST(Direct3DLightTest, Defaults) {
  TDirect3DLight l(nullptr);
  EXPECT_EQ(l.RenderFlags(), 0);
  EXPECT_EQ(l.LightType(), D3DLIGHT_POINT);
  EXPECT_TRUE(l.Enabled());
  EXPECT_EQ(l.LightRecord().Diffuse.r, 1.0f);
  // The white default leaves alpha at 0, as the colour setters do not touch it.
  EXPECT_EQ(l.LightRecord().Diffuse.a, 0.0f);
  EXPECT_EQ(l.LightRecord().Direction.z, 1.0f);
  EXPECT_FLOAT_EQ(l.Range(), 1.8439089e18f);
  EXPECT_EQ(l.SlotIndex(), -1);
}

TEST(Direct3DLightTest, StreamsOnlyWhatItsTypeUses) {
  RegisterLightClasses();
  TDirect3DLight point(nullptr), sun(nullptr);
  sun.SetLightType(D3DLIGHT_DIRECTIONAL);
  // The values differ from the defaults (Direction.z is 1, the type is point), so the checks on
  // the copy can pass only if the stream was really read.
  sun.SetDirection({0, 0, -1});
  sun.SetDiffuse(0.9f, 0.8f, 0.7f);
  const std::string p = StreamText(&point), s = StreamText(&sun);
  EXPECT_EQ(p.find("Direction"), std::string::npos);
  EXPECT_NE(p.find("Position"), std::string::npos);
  EXPECT_NE(s.find("Direction"), std::string::npos);
  EXPECT_EQ(s.find("Position"), std::string::npos);
  for (const char* name : {"Ambient", "Diffuse", "Specular", "Range", "LightType", "Attenuation0"})
    EXPECT_NE(s.find(name), std::string::npos) << name;
  TMemoryStream stream;
  WriteComponent(stream, &sun);
  // Writing leaves the position at the end, so the stream is rewound before reading.
  stream.SetPosition(0);
  TDirect3DLight back(nullptr);
  ReadComponent(stream, &back);
  EXPECT_EQ(back.LightType(), D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(back.LocalDirection().z, -1.0f);
  EXPECT_EQ(back.LightRecord().Diffuse.g, 0.8f);
  EXPECT_FLOAT_EQ(back.Range(), 1.8439089e18f);
}

TEST(EmissiveLightTest, PeriodsStreamWithoutTheEmissiveFlag) {
  RegisterLightClasses();
  TEmissiveLight light(nullptr);
  light.SetPeriods({{0.5f, 1.0f, 3, 2, 1}, {1.5f, 0.0f, 30, 20, 10}});
  light.SetLongMin(-1);
  const std::string text = StreamText(&light);
  EXPECT_NE(text.find("Periods"), std::string::npos);
  // Property names are short strings: a length byte, then the name.
  EXPECT_NE(text.find("\x09Intensity"), std::string::npos);
  EXPECT_EQ(text.find("\x08Emissive"), std::string::npos);
  TMemoryStream stream;
  WriteComponent(stream, &light);
  stream.SetPosition(0);
  TEmissiveLight back(nullptr);
  ReadComponent(stream, &back);
  ASSERT_EQ(back.Periods().size(), 2u);
  EXPECT_EQ(back.Periods()[1].Period, 1.5f);
  // Red and blue differ in every period, so a swap of the byte order between the stream and the
  // record would show.
  EXPECT_EQ(back.Periods()[1].Red, 10);
  EXPECT_EQ(back.Periods()[1].Blue, 30);
  EXPECT_EQ(back.Periods()[0].Intensity, 1.0f);
  EXPECT_EQ(back.CurrentPeriod(), 0);
  EXPECT_FALSE(back.LightOn());
  EXPECT_EQ(back.LongMin(), -1.0f);
  // The disc is not streamed: still exactly one child.
  EXPECT_EQ(back.GetChildCount(), 1);
}

TEST(Direct3DLightTest, FollowsItsFrameAndPushesChanges) {
  TDeviceRig rig;
  rig.Create();
  TScene scene(nullptr);
  auto* boat = new TD3DFrame(&scene);
  boat->SetParent(&scene);
  boat->SetPosition({10, 0, 0});
  auto* lamp = new TDirect3DLight(&scene);
  lamp->SetLightType(D3DLIGHT_SPOT);
  lamp->SetPosition({1, 2, 3});
  lamp->SetDirection({0, 1, 0});
  lamp->SetParent(boat);
  EXPECT_EQ(scene.GetLightCount(), 1);
  lamp->SetDirect3D(&rig.D3D);
  EXPECT_EQ(lamp->SlotIndex(), 0);
  lamp->Update();
  EXPECT_EQ(lamp->LightRecord().Position.x, 11.0f);
  EXPECT_EQ(lamp->LightRecord().Position.z, 3.0f);
  // The boat turns 90° and moves: the lamp follows at the next update.
  boat->DefineRotation(raZ, rlNone, 0, 0, 2);
  boat->SetRz(std::numbers::pi / 2);
  boat->SetPosition({20, 0, 0});
  EXPECT_TRUE(lamp->Moved());
  rig.Log().Clear();
  lamp->Update();
  // The quarter turn about z takes the local (1, 2, 3) to (-2, 1, 3), and the boat's position is
  // then added. The direction (0, 1, 0) is only turned, to (-1, 0, 0).
  EXPECT_NEAR(lamp->LightRecord().Position.x, 20 - 2, 1e-5);
  EXPECT_NEAR(lamp->LightRecord().Position.y, 1, 1e-5);
  EXPECT_NEAR(lamp->LightRecord().Direction.x, -1, 1e-6);
  // Turning and moving the boat only mark the lamp, so both changes go out in one call.
  EXPECT_EQ(rig.Log().Count("SetLight"), 1u);
  // Nothing changed: nothing sent.
  rig.Log().Clear();
  lamp->Update();
  EXPECT_EQ(rig.Log().Count("SetLight"), 0u);
  lamp->SetRange(50);
  lamp->Update();
  EXPECT_EQ(rig.Log().Count("SetLight"), 1u);
  // Disabled lights are not updated; enabling switches the device light.
  lamp->SetEnabled(false);
  // Starts as the opposite of the expected answer, so a query that wrote nothing would fail the
  // check.
  bool on = true;
  rig.D3D.DeviceInterface()->GetLightEnable(0, on);
  EXPECT_FALSE(on);
  lamp->SetEnabled(true);
  rig.D3D.DeviceInterface()->GetLightEnable(0, on);
  EXPECT_TRUE(on);
  lamp->SetDirect3D(nullptr);
  EXPECT_EQ(lamp->SlotIndex(), -1);
  delete lamp;
  EXPECT_EQ(scene.GetLightCount(), 0);
}

TEST(Direct3DLightTest, NoMoreLitThanTheDeviceAllows) {
  TDeviceRig rig;
  rig.Create();
  const uint32_t limit = rig.D3D.DeviceCaps().MaxActiveLights;
  // With a limit of 0 the counts below would prove nothing.
  ASSERT_GT(limit, 0u);
  std::vector<std::unique_ptr<TDirect3DLight>> lamps;
  for (uint32_t i = 0; i < limit + 3; ++i) {
    lamps.push_back(std::make_unique<TDirect3DLight>(nullptr));
    lamps.back()->SetDirect3D(&rig.D3D);
  }
  uint32_t lit = 0;
  for (const auto& l : lamps) {
    bool on = false;
    rig.D3D.DeviceInterface()->GetLightEnable(uint32_t(l->SlotIndex()), on);
    lit += on;
  }
  EXPECT_EQ(lit, limit);
  // Slots and places to shine are counted apart: the lamps over the limit are dark but still hold
  // slots, numbered from 0.
  EXPECT_EQ(lamps.back()->SlotIndex(), int32_t(limit + 2));
  // Switching one off frees its place for another.
  lamps[0]->SetEnabled(false);
  // Nothing calls Update here, so the lamp is switched off and on to make it try again for a
  // place.
  lamps.back()->SetEnabled(false);
  lamps.back()->SetEnabled(true);
  bool on = false;
  rig.D3D.DeviceInterface()->GetLightEnable(uint32_t(lamps.back()->SlotIndex()), on);
  EXPECT_TRUE(on);
  for (auto& l : lamps) l->SetDirect3D(nullptr);
}

// A light enabled while every place was taken comes on once one frees,
// at the next render, without being switched off and on again.
TEST(Direct3DLightTest, DarkLightComesOnWhenAPlaceFrees) {
  TDeviceRig rig;
  rig.Create();
  const uint32_t limit = rig.D3D.DeviceCaps().MaxActiveLights;
  TScene scene(nullptr);
  std::vector<TDirect3DLight*> lamps;
  for (uint32_t i = 0; i < limit + 2; ++i) {
    lamps.push_back(new TDirect3DLight(&scene));
    lamps.back()->SetParent(&scene);
    lamps.back()->SetDirect3D(&rig.D3D);
  }
  // Asks the device itself, because Enabled tells only what was requested.
  auto lit = [&](TDirect3DLight* l) {
    bool on = false;
    rig.D3D.DeviceInterface()->GetLightEnable(uint32_t(l->SlotIndex()), on);
    return on;
  };
  TDirect3DLight* late = lamps[limit];
  TDirect3DLight* later = lamps[limit + 1];
  EXPECT_TRUE(late->Enabled());
  EXPECT_TRUE(late->Dark());
  EXPECT_FALSE(lit(late));
  scene.Render();
  // Rendering retries the dark lamps, but every place is still taken.
  EXPECT_FALSE(lit(late));
  // One lamp goes out, one is freed: both places go to the waiting lamps.
  lamps[0]->SetEnabled(false);
  // The scene owns the lamps and the vector only points to them, so lamps[1] must not be used
  // after this.
  delete lamps[1];
  scene.Render();
  EXPECT_TRUE(lit(late));
  EXPECT_TRUE(lit(later));
  EXPECT_FALSE(late->Dark());
  // The lamp switched off stays off and now finds no place when back on.
  lamps[0]->SetEnabled(true);
  // Both freed places went to the waiting lamps during the render, so switching on finds none and
  // the lamp is marked dark at once.
  EXPECT_TRUE(lamps[0]->Dark());
  scene.SetDirect3D(nullptr);
}
