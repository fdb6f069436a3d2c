// Mooring bollards: the pick ray test, the mooring spring and the user's
// pull on a barge, the highlight of a fast line, the container's list and
// the "Bollard" section of a situation, on the default motor boat's file.
#include "boat/bollards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <limits>
#include <numbers>

#include "boat/boat_testing.h"
#include "boat/bollard_testing.h"
#include "engine3d/meshes/d3d_appearances.h"
#include "engine3d/scenegraph/scenegraph_testing.h"
#include "engine3d/scenegraph/scenes.h"
#include "engine3d/scenegraph/visuals.h"
#include "foundation/ini_file.h"
#include "foundation/vectors.h"
#include "foundation/file_helpers.h"

using namespace boat_testing;

inline KV_IMPLEMENT_CLASS(boat_testing::TPushPart, TBoatFrame)

namespace {

const std::string kSkiffFile = std::string(KV_SOURCE_DIR) + "/content/boats/Skiff/Skiff.shp";

// Distance of point C from the line through O along D, from |(C − O) × D| / |D|.
double LineDistance(const TCoord3DDbl& O, const TCoord3DDbl& D, const TCoord3DDbl& C) {
  const TCoord3DDbl v{C.x - O.x, C.y - O.y, C.z - O.z};
  const TCoord3DDbl c{v.y * D.z - v.z * D.y, v.z * D.x - v.x * D.z, v.x * D.y - v.y * D.x};
  return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) / std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
}

// Two bollards with a small drawable each, in a scene whose camera sees
// everything (a recording device), after one visibility pass.
class BollardPick : public testing::Test {
 protected:
  void SetUp() override {
    RegisterBoatClasses();
    Scene = new TScene(nullptr);
    Scene->SetDirect3D(FakeDirect3D());
    Container = new TBoatFrames(Scene);
    Container->SetParent(Scene);
    A = AddBollard({10, 0, 0});
    B = AddBollard({10, 0.5, 0.2});
    Scene->StartSimulationTree(Info);
    Frame();
  }
  void TearDown() override { delete Scene; }
  TBollard* AddBollard(const TCoord3DDbl& At) { return AddTestBollard(Scene, Container, At); }
  void Frame() {
    Scene->PreSimulateTree();
    Scene->SimulateTree(Info);
  }

  TRecordingSceneDevice Device;
  TSimInfo Info{};
  TScene* Scene = nullptr;
  TBoatFrames* Container = nullptr;
  TBollard* A = nullptr;
  TBollard* B = nullptr;
};

TEST_F(BollardPick, TheContainerListsItsBollardsInOrder) {
  ASSERT_EQ(Container->GetBollardCount(), 2);
  EXPECT_EQ(Container->GetBollard(0), A);
  EXPECT_EQ(Container->GetBollard(1), B);
  delete A;
  ASSERT_EQ(Container->GetBollardCount(), 1);
  EXPECT_EQ(Container->GetBollard(0), B);
}

TEST_F(BollardPick, ARayHitsWithinThePickRadius) {
  struct Case {
    const char* what;
    TCoord3DDbl origin, direction;
    bool hit;
  };
  // A's origin is (10, 0, 0); PickRadius 1 m.
  const Case cases[] = {
      {"straight at it", {0, 0, 0}, {1, 0, 0}, true},
      {"at a slant, unnormalised", {0, 0, 5}, {20, 0.4, -10}, true},
      {"passing exactly the pick radius away", {0, 1, 0}, {1, 0, 0}, true},
      {"passing a millimetre further out", {0, 1.001, 0}, {1, 0, 0}, false},
      {"from above", {10, 0.5, 30}, {0, 0, -1}, true},
      {"far off", {0, 5, 0}, {1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    float d = -1;
    EXPECT_EQ(A->HitTest(c.origin, c.direction, d), c.hit) << c.what;
    EXPECT_NEAR(d, LineDistance(c.origin, c.direction, A->WorldPosition()), 1e-5) << c.what;
  }
}

TEST_F(BollardPick, NothingIsHitByAZeroRayOrWhenNotInView) {
  float d = 0;
  EXPECT_FALSE(A->HitTest({0, 0, 0}, {0, 0, 0}, d));
  A->SetVisible(false);
  EXPECT_FALSE(A->HitTest({0, 0, 0}, {1, 0, 0}, d));
  A->SetVisible(true);
  // Behind the view's frustum plane after the next visibility pass.
  Device.PlaneX = 20;
  Frame();
  EXPECT_FALSE(A->HitTest({0, 0, 0}, {1, 0, 0}, d));
  Device.PlaneX = -1e300;
  Frame();
  EXPECT_TRUE(A->HitTest({0, 0, 0}, {1, 0, 0}, d));
}

TEST_F(BollardPick, TheNearestOfTwoHitsIsPicked) {
  float d = 0;
  // Both within reach; the ray passes 0.1 m from B and 0.41 m from A.
  const TCoord3DDbl o{0, 0.4, 0.2}, dir{1, 0.01, 0};
  TBollard* picked = PickBollard(*Container, o, dir, d);
  EXPECT_EQ(picked, B);
  EXPECT_NEAR(d, LineDistance(o, dir, B->WorldPosition()), 1e-5);
  EXPECT_EQ(PickBollard(*Container, {0, 0, 0}, {1, -0.01, 0}, d), A);
  EXPECT_EQ(PickBollard(*Container, {0, 9, 0}, {1, 0, 0}, d), nullptr);
}

// The spring and the pull on a barge of 2000 kg turned to heading 90°: its
// bollard's x axis points along world y.
class BollardForces : public testing::Test {
 protected:
  BollardForces() : W(BargeOf2000Kg()) {
    Bollard = new TBollard(W.Boat);
    Bollard->SetPosition({0, 0, W.S.KG});
    Bollard->SetParent(W.Parts);
    W.Boat->SetPositionAndHeading(100, 200, std::numbers::pi / 2);
    Mass = W.Boat->GetTotalMass();
  }
  static TBargeSetup BargeOf2000Kg() {
    TBargeSetup s;
    s.Mass = 2000;
    return s;
  }
  // The bollard's force in one pass, bollard axes, after the boat moved by
  // (DX, DY) in world axes from where the line was made fast.
  TCoord3DDbl ForceAfterMove(double DX, double DY, float DT) {
    Bollard->SetFixed(true);
    const TCoord3DDbl p = W.Boat->Position();
    W.Boat->SetPosition({p.x + DX, p.y + DY, p.z});
    TSimInfo info{};
    info.DT = DT;
    info.Rate = 1 / DT;
    Bollard->ClearForce();
    Bollard->CalcForces(info);
    W.Boat->SetPosition(p);
    Bollard->SetFixed(false);
    return Bollard->Force();
  }

  TBargeWorld W;
  TBollard* Bollard = nullptr;
  double Mass = 0;
};

TEST_F(BollardForces, TheSpringPullsTowardsTheFixedPointUpToTheBoatsWeight) {
  ASSERT_NEAR(Mass, 2000, 1e-3);
  struct Case {
    const char* what;
    double dx, dy;
    float dt;
    // Expected world force.
    double fx, fy;
  };
  const double weight = 9.81 * Mass;
  const Case cases[] = {
      {"0.3 m north at 60 Hz", 0.3, 0, 1 / 60.0f, -25 * Mass * 0.3, 0},
      {"0.3 m east", 0, 0.3, 1 / 60.0f, 0, -25 * Mass * 0.3},
      {"0.5 m north: capped at the weight", 0.5, 0, 1 / 60.0f, -weight, 0},
      {"0.4 m north-east: capped along the diagonal", 0.4, 0.4, 0.02f, -weight / std::sqrt(2.0),
       -weight / std::sqrt(2.0)},
      {"a 0.2 s step: a quarter of the spring", 0.3, 0, 0.2f, -25 * Mass * 0.3 / 4, 0},
      {"at the fixed point", 0, 0, 0.02f, 0, 0},
  };
  for (const Case& c : cases) {
    const TCoord3DDbl f = ForceAfterMove(c.dx, c.dy, c.dt);
    // Heading 90°: bollard x is world y, bollard y is world −x.
    EXPECT_NEAR(f.x, c.fy, 0.01) << c.what;
    EXPECT_NEAR(f.y, -c.fx, 0.01) << c.what;
    EXPECT_NEAR(f.z, 0, 1e-9) << c.what;
  }
}

TEST_F(BollardForces, ThePullAddsInBollardAxesFastOrNot) {
  Bollard->SetPullForce(30, -40);
  TSimInfo info{};
  info.DT = 0.02f;
  Bollard->ClearForce();
  Bollard->CalcForces(info);
  EXPECT_NEAR(Bollard->Force().x, 30, 1e-9);
  EXPECT_NEAR(Bollard->Force().y, -40, 1e-9);
  const TCoord3DDbl f = ForceAfterMove(0.1, 0, 0.02f);
  EXPECT_NEAR(f.x, 30, 0.01);
  EXPECT_NEAR(f.y, 25 * Mass * 0.1 - 40, 0.01);
  // A pull that is not a number pulls nothing.
  Bollard->SetPullForce(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Bollard->PullForce().x, 0);
  EXPECT_EQ(Bollard->PullForce().y, 0);
}

TEST_F(BollardForces, AMooredBargeHoldsItsPlaceAgainstASteadyPush) {
  // 2000 N along the barge for 10 s: free, it drifts away; moored, it
  // stays within the spring's stretch F / k = 2000 / (25 × 2000) = 4 cm,
  // with room for the swing of the start.
  W.Push->Push = {2000, 0, 0};
  const TCoord3DDbl start = W.Boat->Position();
  Bollard->SetFixed(true);
  W.Run(10);
  const TCoord3DDbl fixed = Bollard->FixedPoint();
  EXPECT_LT(std::hypot(Bollard->WorldPos().x - fixed.x, Bollard->WorldPos().y - fixed.y), 0.15);
  EXPECT_NEAR(std::hypot(fixed.x - start.x, fixed.y - start.y), 0, 1e-6);
  Bollard->SetFixed(false);
  W.Run(10);
  EXPECT_GT(std::hypot(W.Boat->Position().x - start.x, W.Boat->Position().y - start.y), 1.0);
  // The velocity follows the bollard's world motion.
  EXPECT_GT(std::hypot(Bollard->Velocity().x, Bollard->Velocity().y), 0.05);
}

TEST_F(BollardForces, AMooredBargeSwingsWithThePeriodOfTheSpringAndTheRelaxedIntegrator) {
  // k = 25 m; the boat's relaxed passes apply 1 − (1 − 0.5)³ = 0.875 of
  // each impulse, so the period is 2π √(m / (0.875 k)) ≈ 1.343 s. Started
  // at 1 m/s through the fixed point, the swing's amplitude (0.21 m) stays
  // below the weight cap's 0.392 m.
  const double expected = 2 * std::numbers::pi * std::sqrt(1 / (0.875 * 25));
  for (float dt : {1 / 60.0f, 0.02f, 0.04f}) {
    W.Info.DT = dt;
    W.Info.Rate = 1 / dt;
    W.Run(1);
    Bollard->SetFixed(false);
    Bollard->SetFixed(true);
    W.Boat->SetMotion({0, 1, 0}, {0, 0, 0});
    // Crossings of the fixed point's y, interpolated within the step.
    std::vector<double> crossings;
    double t = 0, previous = 0;
    for (int n = 0; n < static_cast<int>(8 / dt); ++n) {
      W.Info.Time += dt;
      W.Scene.PreSimulateTree();
      W.Scene.SimulateTree(W.Info);
      t += dt;
      const double y = Bollard->WorldPos().y - Bollard->FixedPoint().y;
      if (n > 0 && (previous < 0) != (y < 0)) crossings.push_back(t - dt * y / (y - previous));
      previous = y;
    }
    ASSERT_GE(crossings.size(), 6u) << dt;
    const double period = 2 * (crossings[5] - crossings[1]) / 4;
    EXPECT_NEAR(period, expected, 0.02 * expected) << "dt " << dt;
    Bollard->SetFixed(false);
  }
}

// The default motor boat's two bollards, read from its boat file.
TEST(BollardFiles, TheSkiffHasABowAndASternBollardThatGlowWhenFast) {
  RegisterBoatClasses();
  std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(nullptr, kSkiffFile));
  TBoatFrames* parts = boat->Parts();
  ASSERT_EQ(parts->GetBollardCount(), 2);
  TBollard* bow = parts->GetBollard(0);
  TBollard* stern = parts->GetBollard(1);
  EXPECT_GT(bow->Position().x, 2.0);
  EXPECT_LT(stern->Position().x, -2.0);
  EXPECT_FLOAT_EQ(bow->PickRadius(), 0.4f);
  EXPECT_FLOAT_EQ(bow->MaxPullForce, 200.0f);
  EXPECT_EQ(bow->FixedColor, 0xFF505000u);
  ASSERT_NE(bow->Mesh(), nullptr);
  ASSERT_GE(bow->Mesh()->Appearances().GetCount(), 1);
  EXPECT_FALSE(bow->Mesh()->UseMeshAppearances());

  TD3DAppearance* first = bow->Mesh()->Appearances().GetItem(0);
  const D3DMATERIAL8 before = first->Material();
  bow->SetFixed(true);
  EXPECT_TRUE(bow->Fixed());
  const D3DMATERIAL8 lit = first->Material();
  EXPECT_FLOAT_EQ(lit.Emissive.r, 0x50 / 255.0f);
  EXPECT_FLOAT_EQ(lit.Emissive.g, 0x50 / 255.0f);
  EXPECT_FLOAT_EQ(lit.Emissive.b, 0);
  EXPECT_FLOAT_EQ(lit.Emissive.a, 1);
  EXPECT_FLOAT_EQ(lit.Specular.r + lit.Specular.g + lit.Specular.b + lit.Specular.a, 0);
  EXPECT_FLOAT_EQ(lit.Diffuse.r, before.Diffuse.r);
  // The other bollard shares the mesh file but not the highlight.
  EXPECT_TRUE(MaterialsEqual(stern->Mesh()->Appearances().GetItem(0)->Material(), before));
  // Fast twice changes nothing; releasing restores the appearance exactly.
  bow->SetFixed(true);
  EXPECT_TRUE(MaterialsEqual(first->Material(), lit));
  bow->SetFixed(false);
  EXPECT_FALSE(bow->Fixed());
  EXPECT_TRUE(MaterialsEqual(first->Material(), before));
}

TEST(BollardFiles, TheBollardSectionRoundTrips) {
  RegisterBoatClasses();
  std::string dir;
  KvCreateTempDir("bollard_situation", dir);
  std::unique_ptr<TBoat> first(TBoat::CreateFromFile(nullptr, kSkiffFile));
  first->Parts()->GetBollard(1)->SetFixed(true);
  {
    TKorvaalIniFile ini(dir + "s.sit", false);
    first->WriteSituation(ini);
    ini.SaveToFile();
  }
  TKorvaalIniFile ini(dir + "s.sit", true);
  EXPECT_EQ(ini.ReadString("Bollard", "0", ""), "0");
  EXPECT_EQ(ini.ReadString("Bollard", "1", ""), "1");
  EXPECT_EQ(ini.ReadString("Bollard", "2", "<none>"), "<none>");
  std::unique_ptr<TBoat> second(TBoat::CreateFromFile(nullptr, kSkiffFile));
  second->Parts()->GetBollard(0)->SetFixed(true);
  second->ReadSituation(ini);
  EXPECT_FALSE(second->Parts()->GetBollard(0)->Fixed());
  EXPECT_TRUE(second->Parts()->GetBollard(1)->Fixed());

  // Unreadable values and missing keys release the line; keys beyond the
  // boat's bollards are ignored.
  {
    TKorvaalIniFile bad(dir + "bad.sit", false);
    bad.WriteString("Bollard", "0", "fast");
    bad.WriteString("Bollard", "7", "1");
    bad.SaveToFile();
  }
  TKorvaalIniFile bad(dir + "bad.sit", true);
  second->ReadSituation(bad);
  EXPECT_FALSE(second->Parts()->GetBollard(0)->Fixed());
  EXPECT_FALSE(second->Parts()->GetBollard(1)->Fixed());
}

}  // namespace
