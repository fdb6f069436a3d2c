// The frame physics protocol: pass orders, gravity, wrenches, mass model
// and sphere contacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/scenes.h"
#include "foundation/matrices.h"
#include "platform/core/numbers.h"

namespace {

// One list shared by all recording bodies, so the order of calls between different bodies can be
// compared. It outlives a test, which is why the fixture clears it.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Records the physics calls it receives; optionally adds a fixed force at
// its origin.
class TRecordingBody : public TD3DFrame {
  KV_CLASS(TRecordingBody, TD3DFrame)
 public:
  explicit TRecordingBody(TComponent* AOwner) : TD3DFrame(AOwner) {}
  // Torn down here while the object is still a TRecordingBody; once the base destructor runs,
  // virtual calls no longer reach these overrides.
  ~TRecordingBody() override { DestroyTree(); }
  TCoord3DDbl OwnForce{};
  // Copies taken at Integrate, since the accumulators are cleared and filled anew in each pass.
  TCoord3DDbl ForceAtIntegrate{}, MomentAtIntegrate{};
  int collided = 0;

  void CalcForces(const TSimInfo& s) override {
    Add("CalcForces");
    // The base adds the weight, which is nothing while the mass is left at its default.
    TD3DFrame::CalcForces(s);
    AddForce(OwnForce);
  }
  void BeginPhysicsStep(const TSimInfo& s) override { Add("Begin " + FloatToStr(s.DT)); }
  void EndPhysicsStep(const TSimInfo& s) override { Add("End " + FloatToStr(s.DT)); }
  void SimulateRemote(const TSimInfo&) override { Add("Remote"); }
  void SimulateReplay(const TSimInfo&) override { Add("Replay"); }
  // The base is not called, so a body stays where it was put and each pass sees the same geometry.
  // The sub-step in the entry tells the passes apart.
  void Integrate(const TSimInfo& s) override {
    Add("Integrate " + IntToStr(Scene()->SubStep()) + " " + FloatToStr(s.DT));
    ForceAtIntegrate = Force();
    MomentAtIntegrate = Moment();
  }
  void Collided(TD3DFrame*) override { ++collided; }

 private:
  void Add(const std::string& s) { Log().push_back(Name() + " " + s); }
};
KV_IMPLEMENT_CLASS(TRecordingBody, TD3DFrame)

void ExpectNear(const TCoord3DDbl& a, const TCoord3DDbl& b, double tol, const std::string& what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

class Physics : public ::testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    FScene = new TScene(nullptr);
    FScene->SetPhysicsEnabled(true);
    // Not exact as a float: printed as a double it reads 0.0199999995529652, the text the expected
    // log entries carry.
    FInfo.DT = 0.02f;
    FScene->StartSimulationTree(FInfo);
  }
  void TearDown() override { delete FScene; }
  // The scene owns every body, whatever its parent, so TearDown needs no list of them. Options are
  // set before the parent, so that the body joins the scene with its flags in place. A null parent
  // means the scene itself.
  TRecordingBody* Body(const std::string& name, TD3DFrame* parent, uint8_t options = 0) {
    auto* b = new TRecordingBody(FScene);
    b->SetName(name);
    b->SetOptions(options);
    b->SetParent(parent ? parent : FScene);
    return b;
  }
  TScene* FScene = nullptr;
  TSimInfo FInfo{};
};

// Replayed and remote bodies get one call of their own per step and take no part in the passes.
// Sail sits below the replayed body and is expected to log nothing, although its own mode is
// unchanged.
TEST_F(Physics, ModeZeroBodiesRunThreePassesOneEndAndFullSteps) {
  TRecordingBody* boat = Body("Boat", nullptr, foPhysicsBody);
  Body("Hull", boat);
  TRecordingBody* replay = Body("Replay", nullptr, foPhysicsBody);
  Body("Sail", replay);
  replay->SetSimMode(smReplay);
  TRecordingBody* remote = Body("Remote", nullptr, foPhysicsBody);
  remote->SetSimMode(smRemote);
  // Drops whatever the set-up may have logged.
  Log().clear();

  FScene->SimulateTree(FInfo);

  std::vector<std::string> expected = {"Boat Begin 0.0199999995529652", "Replay Replay", "Remote Remote"};
  // Each of the three passes integrates with the full DT, not a third of it.
  for (int pass = 0; pass < 3; ++pass) {
    // Children last to first: the body's frame, then its part.
    expected.push_back("Boat CalcForces");
    expected.push_back("Hull CalcForces");
    expected.push_back("Boat Integrate " + IntToStr(pass) + " 0.0199999995529652");
  }
  expected.push_back("Boat End 0.0199999995529652");
  EXPECT_EQ(Log(), expected);
  // Outside a step the sub-step reads -1.
  EXPECT_EQ(FScene->SubStep(), -1);
}

TEST_F(Physics, NoPhysicsCallsWhenSwitchedOffOrWithoutBodies) {
  // A frame without foPhysicsBody, and with no body above it, starts no pass even though physics
  // is on.
  Body("Part", nullptr);
  FScene->SimulateTree(FInfo);
  EXPECT_TRUE(Log().empty());
  Body("Boat", nullptr, foPhysicsBody);
  FScene->SetPhysicsEnabled(false);
  FScene->SimulateTree(FInfo);
  EXPECT_TRUE(Log().empty());
}

TEST_F(Physics, ClearingTheBodyOptionLeavesTheBodyListAtOnce) {
  TRecordingBody* boat = Body("Boat", nullptr, foPhysicsBody);
  EXPECT_EQ(FScene->GetBodyCount(), 1);
  boat->SetOptions(0);
  EXPECT_EQ(FScene->GetBodyCount(), 0);
  boat->SetOptions(foPhysicsBody);
  // Changing another option while the body flag stays set must not enter the body a second time.
  boat->SetOptions(foPhysicsBody | foCollider);
  EXPECT_EQ(FScene->GetBodyCount(), 1);
  delete boat;
  EXPECT_EQ(FScene->GetBodyCount(), 0);
}

TEST_F(Physics, PartForcesReachTheBodyInItsAxes) {
  // A part at (1, 0, 0) pushing (0, 0, 10) at its origin.
  TRecordingBody* boat = Body("Boat", nullptr, foPhysicsBody);
  TRecordingBody* part = Body("Part", boat);
  part->SetPosition({1, 0, 0});
  part->OwnForce = {0, 0, 10};
  FScene->SimulateTree(FInfo);
  // The result is 10 and not 30 after three passes, which shows that the forces are cleared
  // between them.
  ExpectNear(boat->ForceAtIntegrate, {0, 0, 10}, 1e-12);
  ExpectNear(boat->MomentAtIntegrate, {0, -10, 0}, 1e-12);
  // The part keeps its own accumulator.
  ExpectNear(part->Force(), {0, 0, 10}, 1e-12);
}

TEST(WrenchToParent, Table) {
  struct Case {
    const char* what;
    double angleZ;
    TCoord3DDbl position, force, moment, parentForce, parentMoment;
  };
  // In the third row the force turns from x to y and then runs parallel to the offset (0, 2, 0),
  // so the lever arm adds no moment. The fourth row keeps force and offset at right angles and
  // gets -2 about z.
  const Case cases[] = {
      {"offset along x", 0, {1, 0, 0}, {0, 0, 10}, {0, 0, 0}, {0, 0, 10}, {0, -10, 0}},
      {"turned 90° about z", M_PI / 2, {0, 0, 0}, {1, 0, 0}, {0, 0, 2}, {0, 1, 0}, {0, 0, 2}},
      {"turned and offset", M_PI / 2, {0, 2, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
      {"lever arm along y", 0, {0, 2, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, -2}},
  };
  for (const Case& c : cases) {
    TD3DFrame f(nullptr);
    f.DefineRotation(raZ, rlNone, 0, 0, 2);
    f.SetRz(c.angleZ);
    f.SetPosition(c.position);
    TCoord3DDbl pf, pm;
    f.WrenchToParent(c.force, c.moment, pf, pm);
    ExpectNear(pf, c.parentForce, 1e-12, c.what);
    ExpectNear(pm, c.parentMoment, 1e-12, c.what);
  }
}

TEST(Weight, MassTimesGravityAlongLocalUpAtTheCG) {
  struct Case {
    float mass;
    TCoord3DDbl cg, force, moment;
  };
  // At the world origin local up is +z, so mass 2 weighs 2 · 9.81 = 19.62 downwards. Moving the CG
  // to (1, 0, 0) leaves the force alone and adds (1, 0, 0) × (0, 0, -19.62) = (0, 19.62, 0).
  const Case cases[] = {{0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                        {2, {0, 0, 0}, {0, 0, -19.62}, {0, 0, 0}},
                        {2, {1, 0, 0}, {0, 0, -19.62}, {0, 19.62, 0}}};
  for (const Case& c : cases) {
    TD3DFrame f(nullptr);
    f.SetMass(c.mass);
    f.SetCG(c.cg);
    // Called directly, without a scene or a pass, so the accumulators hold the weight alone.
    f.CalcForces(TSimInfo{});
    ExpectNear(f.Force(), c.force, 1e-9);
    ExpectNear(f.Moment(), c.moment, 1e-9);
  }
}

TEST(LocalUp, PointsAwayFromTheEarthsCentre) {
  TD3DFrame root(nullptr);
  TD3DFrame* f = new TD3DFrame(&root);
  f->SetParent(&root);
  f->SetPosition({1000, 0, 0});
  const TCoord3DDbl up = f->GetLocalUp();
  // The distance from the earth's centre to the frame: 1000 m sideways tilts up by 1000 / 6367400,
  // about 1.57e-4 rad.
  const double n = std::hypot(1000.0, 6367400.0);
  ExpectNear(up, {1000 / n, 0, 6367400 / n}, 1e-15);
  EXPECT_NEAR(std::atan2(up.x, up.z), 1.5705e-4, 1e-8);
  // In the axes of a frame turned 90° about z the tilt shows along −y.
  f->DefineRotation(raZ, rlNone, 0, 0, 2);
  f->SetRz(M_PI / 2);
  // The first call left the vector cached, so this one also checks that a rotation marks it dirty.
  const TCoord3DDbl turned = f->GetLocalUp();
  ExpectNear(turned, {0, -1000 / n, 6367400 / n}, 1e-12);
}

TEST(MassProperties, ChildrenArePointMasses) {
  struct Case {
    const char* what;
    float parentMass, childMass;
    TCoord3DDbl childPos, childCG, childInertia;
    float totalMass;
    TCoord3DDbl totalCG, totalInertia;
  };
  // In the second row the child's CG (0, 0, 1) is carried to (0, 1, 1) in the parent. Mass 2 then
  // adds 2 · (1 + 1) = 4 about x and 2 about y and z to the parent's own 1, giving (5, 3, 3). The
  // child inertia of 5 in the first row must not show up in the totals.
  const Case cases[] = {
      {"point mass at 2 m", 1, 3, {2, 0, 0}, {0, 0, 0}, {5, 5, 5}, 4, {1.5, 0, 0}, {1, 13, 13}},
      {"child CG carried", 0, 2, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 2, {0, 1, 1}, {5, 3, 3}},
      {"all zero", 0, 0, {3, 3, 3}, {1, 1, 1}, {0, 0, 0}, 0, {0, 0, 0}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    TD3DFrame parent(nullptr);
    parent.SetMass(c.parentMass);
    parent.SetInertia({1, 1, 1});
    auto* child = new TD3DFrame(&parent);
    child->SetParent(&parent);
    child->SetPosition(c.childPos);
    child->SetMass(c.childMass);
    child->SetCG(c.childCG);
    child->SetInertia(c.childInertia);
    EXPECT_FLOAT_EQ(parent.GetTotalMass(), c.totalMass) << c.what;
    ExpectNear(parent.GetTotalCG(), c.totalCG, 1e-12, c.what);
    ExpectNear(parent.GetTotalInertia(), c.totalInertia, 1e-12, c.what);
  }
}

TEST(MassProperties, ChangesBelowMarkTheTotalsDirty) {
  TD3DFrame top(nullptr);
  auto* mid = new TD3DFrame(&top);
  mid->SetParent(&top);
  // Owner and parent differ here: top owns the leaf, but its mass reaches top by way of mid.
  auto* leaf = new TD3DFrame(&top);
  leaf->SetParent(mid);
  leaf->SetMass(1);
  // Reading the total caches it in all three frames; without this the checks below could not
  // reveal a missing invalidation.
  EXPECT_FLOAT_EQ(top.GetTotalMass(), 1);
  leaf->SetMass(4);
  EXPECT_FLOAT_EQ(top.GetTotalMass(), 4);
  // Moving a frame changes no mass but shifts the CG above it, so position changes have to dirty
  // the totals as well.
  leaf->SetPosition({0, 0, 2});
  ExpectNear(top.GetTotalCG(), {0, 0, 2}, 1e-12);
  delete leaf;
  EXPECT_FLOAT_EQ(top.GetTotalMass(), 0);
}

// Centre and radius are set before the sphere joins the frame, so it arrives complete.
TCollisionSphere* Sphere(TD3DFrame* f, const TCoord3DDbl& c, float r) {
  auto* s = new TCollisionSphere(f);
  s->SetCentre(c);
  s->SetRadius(r);
  s->SetParent(f);
  return s;
}

TEST(CollisionBounds, Table) {
  struct TS {
    TCoord3DDbl c;
    float r;
  };
  struct Case {
    const char* what;
    std::vector<TS> spheres;
    TCoord3DDbl centre;
    double radius;
  };
  // The spheres are walked last to first, so "first" in the zero radius rows means last in the
  // list. For two apart, the box from 0 to 4 gives centre 2 and half diagonal 2, plus radius 1
  // makes 3.
  const Case cases[] = {
      {"none", {}, {0, 0, 0}, 0},
      {"one", {{{1, 2, 3}, 0.5f}}, {1, 2, 3}, 0.5},
      {"two apart", {{{0, 0, 0}, 1}, {{4, 0, 0}, 1}}, {2, 0, 0}, 3},
      {"largest radius counts", {{{0, 0, 0}, 2}, {{0, 6, 8}, 1}}, {0, 3, 4}, 7},
      {"zero radius after the first is left out", {{{0, 0, 0}, 0}, {{10, 0, 0}, 2}}, {10, 0, 0}, 2},
      {"a zero last sphere restarts", {{{5, 0, 0}, 1}, {{0, 0, 0}, 0}}, {5, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    TD3DFrame f(nullptr);
    for (const TS& s : c.spheres) Sphere(&f, s.c, s.r);
    ExpectNear(f.GetBoundsCentre(), c.centre, 1e-12, c.what);
    EXPECT_NEAR(f.GetBoundsRadius(), c.radius, 1e-12) << c.what;
  }
}

TEST(ContactForce, SeriesSpringsAndContactPoint) {
  struct Case {
    const char* what;
    float kA, kB;
    double force, pointX;
  };
  // A at (1.5, 0, 0), B at the origin, radii 1 and 1: penetration 0.5.
  const Case cases[] = {
      {"equal stiffness", 100, 100, 0.25 * 100, 0.75},
      {"much stiffer other", 1, 1e6f, 0.5 * 1e6 / (1e6 + 1), 0.5 + 0.5 / (1e6 + 1)},
      {"much stiffer self", 1e6f, 1, 0.5 * 1e6 / (1e6 + 1), 1.0 - 0.5 / (1e6 + 1)},
  };
  for (const Case& c : cases) {
    TCoord3DDbl f, p;
    ASSERT_TRUE(ContactForce({1.5, 0, 0}, {0, 0, 0}, f, 1, 1, c.kA, c.kB, p));
    // The tolerance scales with the expected force, which ranges from about 0.5 to 25.
    ExpectNear(f, {c.force, 0, 0}, 1e-6 * c.force, c.what);
    ExpectNear(p, {c.pointX, 0, 0}, 1e-9, c.what);
  }
  TCoord3DDbl f{7, 7, 7}, p{7, 7, 7};
  // Without a direction between the centres the push falls back to x. Overlap 2 times series
  // stiffness 2 · 2 / (2 + 2) = 1 gives 2.
  EXPECT_TRUE(ContactForce({0, 0, 0}, {0, 0, 0}, f, 1, 1, 2, 2, p));
  ExpectNear(f, {2, 0, 0}, 1e-12, "equal centres push along x");
  // The spheres do overlap here; the refusal comes from both stiffnesses being 0, which leaves no
  // spring to push with.
  EXPECT_FALSE(ContactForce({0, 0, 0}, {1, 0, 0}, f, 1, 1, 0, 0, p));
}

TEST_F(Physics, SpheresThatTouchDoNotCollideAndOverlappingOnesPush) {
  struct Case {
    double distance;
    bool contact;
  };
  for (const Case& c : {Case{2.0, false}, Case{2.5, false}, Case{1.5, true}}) {
    TRecordingBody* a = Body("A", nullptr, foCollider);
    TRecordingBody* b = Body("B", nullptr);
    Sphere(a, {0, 0, 0}, 1);
    Sphere(b, {0, 0, 0}, 1);
    b->SetPosition({c.distance, 0, 0});
    // B counts although it lacks foCollider, so the list also holds frames that can only be hit.
    EXPECT_EQ(FScene->GetColliderCount(), 2);
    a->ClearForce();
    a->CheckCollision(b);
    EXPECT_EQ(a->collided, c.contact ? 1 : 0) << c.distance;
    if (c.contact) {
      // Series stiffness of two 1e12 springs times the 0.5 m overlap, away
      // from B, applied 0.75 m from B's centre.
      const double k = 999999995904.0 / 2;
      ExpectNear(a->Force(), {-k * 0.5, 0, 0}, 1.0);
      ExpectNear(a->Moment(), {0, 0, 0}, 1e-3);
    } else {
      ExpectNear(a->Force(), {0, 0, 0}, 0);
    }
    // Deleted in each round so that the next pair does not meet the old spheres.
    delete a;
    delete b;
    EXPECT_EQ(FScene->GetColliderCount(), 0);
  }
}

TEST_F(Physics, ColliderTestsDuringTheComputePass) {
  TRecordingBody* a = Body("A", nullptr, foCollider | foPhysicsBody);
  TRecordingBody* b = Body("B", nullptr);
  Sphere(a, {0, 0, 0}, 1);
  Sphere(b, {0, 0, 0}, 1);
  b->SetPosition({0, 1.5, 0});
  // A is both body and collider, so a contact found in the compute pass is already in the force it
  // integrates in the same pass. B lies towards +y, hence the push along -y.
  FScene->SimulateTree(FInfo);
  // One contact per pass; B is no collider and gets nothing.
  EXPECT_EQ(a->collided, 3);
  EXPECT_EQ(b->collided, 0);
  EXPECT_LT(a->ForceAtIntegrate.y, 0);
}

}  // namespace

namespace {

// The passes start at the bodies: a scenery of frames that belong to no
// body is not walked, a body nested in another body is walked once, and
// a collider outside every body still tests its contacts.
TEST_F(Physics, ForcePassesCoverTheBodiesAndLooseCollidersOnly) {
  TRecordingBody* island = Body("Island", nullptr);
  Body("Rock", island);
  TRecordingBody* boat = Body("Boat", nullptr, foPhysicsBody);
  // A body inside a body: it could be reached both from the boat and on its own, which would show
  // as six CalcForces calls instead of three.
  TRecordingBody* dinghy = Body("Dinghy", boat, foPhysicsBody);
  TRecordingBody* pier = Body("Pier", nullptr, foCollider);
  Sphere(boat, {0, 0, 0}, 1);
  Sphere(pier, {0, 0, 0}, 1);
  pier->SetPosition({1.5, 0, 0});
  Log().clear();

  FScene->SimulateTree(FInfo);

  auto count = [](const std::string& entry) { return std::count(Log().begin(), Log().end(), entry); };
  EXPECT_EQ(count("Island CalcForces"), 0);
  EXPECT_EQ(count("Rock CalcForces"), 0);
  // A loose collider is tested for contacts without a force walk of its own, so no CalcForces is
  // logged while collided still reaches 3.
  EXPECT_EQ(count("Pier CalcForces"), 0);
  EXPECT_EQ(count("Boat CalcForces"), 3);
  EXPECT_EQ(count("Dinghy CalcForces"), 3);
  EXPECT_EQ(count("Dinghy Integrate 2 0.0199999995529652"), 1);
  EXPECT_EQ(pier->collided, 3);
  // The pier is no body and does not integrate, so the force is read from its accumulator, which
  // still holds the last pass's contact after the step.
  EXPECT_GT(pier->Force().x, 0);
  (void)dinghy;
}

}  // namespace
