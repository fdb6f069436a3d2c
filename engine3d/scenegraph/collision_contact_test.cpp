// Contact forces of collision spheres: two springs in series.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine3d/scenegraph/collision_spheres.h"
#include "engine3d/scenegraph/d3d_frames.h"

namespace {

struct V3 {
  double x, y, z;
};

struct ContactCase {
  const char* What;
  TCoord3DDbl A, B;
  float RadiusA, RadiusB, StiffnessA, StiffnessB;
  // Expected force on A and contact point.
  V3 Force, Point;
};

// A frame with a contact stiffness of its own, N/m.
class TSpringFrame : public TD3DFrame {
 public:
  TSpringFrame(float Stiffness) : TD3DFrame(nullptr), FStiffness(Stiffness) {}
  ~TSpringFrame() override { DestroyTree(); }
  float GetStiffness() override { return FStiffness; }

 private:
  float FStiffness;
};

TCollisionSphere* AddSphere(TD3DFrame& Frame, const TCoord3DDbl& Centre, float Radius) {
  auto* s = new TCollisionSphere(&Frame);
  s->SetCentre(Centre);
  s->SetRadius(Radius);
  s->SetParent(&Frame);
  TD3DMatrixDbl world;
  Frame.GetWorldMatrix(world);
  s->UpdateWorldCentre(world);
  return s;
}

}  // namespace

TEST(SphereContactTest, SeriesSpringForceAndContactPoint) {
  // k = kA·kB/(kA + kB); p = rA + rB − |A − B|; s = p·kB/(kA + kB); the
  // point lies at rB − s from B towards A.
  const ContactCase cases[] = {
      {"equal springs, 1.5 apart", {1.5, 0, 0}, {0, 0, 0}, 1, 1, 1000, 1000, {250, 0, 0}, {0.75, 0, 0}},
      {"series 1000 and 3000", {0, 0, 0}, {0, 1.5, 0}, 1, 1, 1000, 3000, {0, -375, 0}, {0, 1.5 - 0.625, 0}},
      {"unequal radii", {0, 0, 3}, {0, 0, 0}, 2, 1.5f, 200, 200, {0, 0, 50}, {0, 0, 1.25}},
      {"equal centres push along +x", {1, 1, 1}, {1, 1, 1}, 0.5f, 0.5f, 100, 100, {50, 0, 0}, {1.0, 1, 1}},
      {"diagonal", {3, 4, 0}, {0, 0, 0}, 3, 3, 10, 10, {0.6 * 5, 0.8 * 5, 0}, {0.6 * 2.5, 0.8 * 2.5, 0}},
  };
  for (const ContactCase& c : cases) {
    SCOPED_TRACE(c.What);
    TCoord3DDbl f{}, p{};
    ASSERT_TRUE(ContactForce(c.A, c.B, f, c.RadiusA, c.RadiusB, c.StiffnessA, c.StiffnessB, p));
    EXPECT_NEAR(f.x, c.Force.x, 1e-9);
    EXPECT_NEAR(f.y, c.Force.y, 1e-9);
    EXPECT_NEAR(f.z, c.Force.z, 1e-9);
    EXPECT_NEAR(p.x, c.Point.x, 1e-9);
    EXPECT_NEAR(p.y, c.Point.y, 1e-9);
    EXPECT_NEAR(p.z, c.Point.z, 1e-9);
  }
}

TEST(SphereContactTest, StifferBodyMovesTheContactPoint) {
  TCoord3DDbl f, p;
  // Much stiffer other body: the point lies almost on this sphere's own
  // surface (A − rA along the normal), deep inside the other.
  ContactForce({1.5, 0, 0}, {0, 0, 0}, f, 1, 1, 1, 1e9f, p);
  EXPECT_NEAR(p.x, 0.5, 1e-6);
  EXPECT_NEAR(f.x, 0.5, 1e-6);  // the softer spring decides: k ≈ kA
  // Much stiffer own body: almost on the other sphere's surface.
  ContactForce({1.5, 0, 0}, {0, 0, 0}, f, 1, 1, 1e9f, 1, p);
  EXPECT_NEAR(p.x, 1.0, 1e-6);
}

TEST(SphereContactTest, FramesTouchOnlyWhenTheSpheresOverlap) {
  struct Case {
    double Gap;
    bool Touch;
  };
  // Radii 1 and 1: exactly 2 apart does not touch (the test is strict).
  const Case cases[] = {{2.0, false}, {1.999, true}, {2.5, false}, {0.0, true}};
  for (const Case& c : cases) {
    // A root frame does not place itself: the two frames hang below one.
    TD3DFrame root(nullptr);
    TSpringFrame a(1000), b(3000);
    a.SetParent(&root);
    b.SetParent(&root);
    b.SetPosition({c.Gap, 0, 0});
    TCollisionSphere* sa = AddSphere(a, {0, 0, 0}, 1);
    TCollisionSphere* sb = AddSphere(b, {0, 0, 0}, 1);
    TCoord3DDbl f{7, 7, 7}, p{7, 7, 7};
    EXPECT_EQ(sa->Collide(*sb, f, p), c.Touch) << c.Gap;
    if (!c.Touch) EXPECT_EQ(f.x, 7.0) << "no output without contact";
  }
}

TEST(SphereContactTest, ForceIsGivenInTheOwnFramesAxes) {
  // Frame A is turned 90° about z, so a world push along −x reads as +y
  // in A's axes.
  TD3DFrame root(nullptr);
  TSpringFrame a(1000), b(1000);
  a.SetParent(&root);
  b.SetParent(&root);
  a.DefineRotation(raZ, rlNone, 0, 0, 2);
  a.SetRz(std::numbers::pi / 2);
  b.SetPosition({1.5, 0, 0});
  TCollisionSphere* sa = AddSphere(a, {0, 0, 0}, 1);
  TCollisionSphere* sb = AddSphere(b, {0, 0, 0}, 1);
  TCoord3DDbl f, p;
  ASSERT_TRUE(sa->Collide(*sb, f, p));
  // World force on A: 250 N along −x. A's x axis points along world +y,
  // its y axis along world −x.
  EXPECT_NEAR(f.x, 0, 1e-9);
  EXPECT_NEAR(f.y, 250, 1e-9);
  EXPECT_NEAR(f.z, 0, 1e-9);
  // The point, 0.75 from B towards A, in A's axes.
  EXPECT_NEAR(p.x, 0, 1e-9);
  EXPECT_NEAR(p.y, -0.75, 1e-9);
}

TEST(SphereContactTest, SettersInvalidateOnlyOnChange) {
  TSpringFrame f(1);
  TCollisionSphere* s = AddSphere(f, {1, 2, 3}, 0.5f);
  f.GetBoundsRadius();
  EXPECT_EQ(f.FrameDirty() & fdBoundsCentre, 0);
  s->SetRadius(0.5f);
  EXPECT_EQ(f.FrameDirty() & fdBoundsCentre, 0);
  s->SetRadius(0.75f);
  EXPECT_NE(f.FrameDirty() & fdBoundsCentre, 0);
}
