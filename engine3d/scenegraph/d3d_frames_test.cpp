// Frames: rotations and matrices, options and modes, streaming, contents
// and file loading.
#include "engine3d/scenegraph/d3d_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine3d/scenegraph/scenegraph_testing.h"
#include "engine3d/scenegraph/scenes.h"
#include "foundation/matrices.h"
#include "platform/core/filer.h"
#include "platform/core/streams.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Treats p as a row vector, so the fourth row of m is added as a translation: with the identity
// and _41 = 4, (1, 2, 3) becomes (5, 2, 3).
TCoord3DDbl Apply(const TD3DMatrixDbl& m, const TCoord3DDbl& p) {
  TCoord3DDbl r;
  Multiply4Fast(r, p, m);
  return r;
}

// A tolerance of 0 demands equal components, which suits values that pass through no rounding; a
// NaN fails at any tolerance.
void ExpectNear(const TCoord3DDbl& a, const TCoord3DDbl& b, double tol, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Turns of a point about one axis, written out from the axis conventions:
// x turns +y towards +z, y turns +z towards +x, z turns +x towards +y.
TCoord3DDbl TurnX(const TCoord3DDbl& p, double a) {
  // A quarter turn takes (0, 1, 0) to (0, 0, 1), up to rounding. These helpers use no engine
  // matrix, so they check the composed matrix independently.
  return {p.x, p.y * std::cos(a) - p.z * std::sin(a), p.y * std::sin(a) + p.z * std::cos(a)};
}
TCoord3DDbl TurnY(const TCoord3DDbl& p, double a) {
  return {p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)};
}
TCoord3DDbl TurnZ(const TCoord3DDbl& p, double a) {
  return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z};
}

// Owner and parent are separate here: FOwner governs lifetime, the parent gives the place in the
// scene graph. Tests leave their frames and spheres to FOwner instead of deleting each one, so
// whatever sits in a shorter-lived parent has to leave it before that parent goes.
class Frames : public ::testing::Test {
 protected:
  void TearDown() override { delete FOwner; }
  TD3DFrame* NewFrame(TD3DFrame* Parent = nullptr) {
    auto* f = new TD3DFrame(FOwner);
    if (Parent) f->SetParent(Parent);
    return f;
  }
  // A frame that streams every value, each exact in Singles as the stream
  // holds them; m answers its local matrix.
  TD3DFrame* NewStreamedFrame(TD3DMatrixDbl& m) {
    RegisterFrameClasses();
    TD3DFrame* f = NewFrame();
    // 0xF8 is 8 + 16 + 32 + 64 + 128, the five foStream bits. The fixed-matrix bit keeps the turn
    // below: no rotation is defined, so a recompose would leave only the position.
    f->SetOptions(0xF8 | foFixedMatrix);
    // The arguments are sine and cosine, so this is an exact quarter turn: the first row is (0, 1,
    // 0) and the second (-1, 0, 0), without the rounding cos(π/2) would bring.
    RotationZMatrix(m, 1.0, 0.0);
    m._41 = 1.5;
    m._42 = -2;
    f->SetLocalMatrix(m);
    f->SetMass(12.5f);
    f->SetCG({0.25, 0, -1});
    f->SetInertia({1, 2, 3});
    return f;
  }
  // Reads the stream from its start into a new frame and checks the values
  // of NewStreamedFrame.
  TD3DFrame* ReadStreamedFrame(TMemoryStream& stream, const TD3DMatrixDbl& m) {
    // Writing leaves the stream position behind the data, so it has to go back before the read.
    stream.SetPosition(0);
    TD3DFrame* g = NewFrame();
    g->SetOptions(0xF8 | foFixedMatrix);
    ReadComponent(stream, g);
    TD3DMatrixDbl read;
    g->GetLocalMatrix(read);
    EXPECT_TRUE(IsEqual(read, m));
    EXPECT_FLOAT_EQ(g->Mass(), 12.5f);
    ExpectNear(g->CG(), {0.25, 0, -1}, 0);
    ExpectNear(g->Inertia(), {1, 2, 3}, 0);
    return g;
  }
  // GoogleTest builds a new fixture object for each test, so no frame or component count carries
  // over from one test to the next.
  TComponent* FOwner = new TComponent(nullptr);
};

TEST_F(Frames, RotationsDefinedZYXTurnFirstAboutX) {
  TD3DFrame* f = NewFrame();
  // The rotation defined last turns the point first, so the order of these three calls is what the
  // test is about. The last argument is the record that SetRz, SetRy and SetRx address (2, 1, 0);
  // the order in which the values are set does not matter.
  f->DefineRotation(raZ, rlNone, 0, 0, 2);
  f->DefineRotation(raY, rlNone, 0, 0, 1);
  f->DefineRotation(raX, rlNone, 0, 0, 0);
  f->SetRz(0.7);
  f->SetRy(0.5);
  f->SetRx(0.3);
  f->SetPosition({1, 2, 3});
  TD3DMatrixDbl m;
  f->GetLocalMatrix(m);
  const TCoord3DDbl p{1, 2, 3};
  // The innermost call is the first turn. Three different non-zero angles make any other order
  // give a different point, and the translation is added after all turns.
  TCoord3DDbl expected = TurnZ(TurnY(TurnX(p, 0.3), 0.5), 0.7);
  expected = {expected.x + 1, expected.y + 2, expected.z + 3};
  ExpectNear(Apply(m, p), expected, 1e-12);
}

TEST_F(Frames, RotationLimits) {
  struct Case {
    const char* what;
    uint8_t mode;
    float min, max;
    double value, expected;
  };
  // DefineRotation takes its limits as Singles, so the bounds are only near ±π; the tolerance of
  // 1e-6 below leaves room for that.
  const float pi = static_cast<float>(kPi);
  // Wrapping moves a value by whole turns into [-π, π): 3π/2 − 2π and −5π/2 + 2π both give −π/2.
  // With rlNone the limits are ignored, so 7 stays although it lies above the maximum of 0.5.
  const Case cases[] = {
      {"clamp above", rlClamp, -0.5f, 0.5f, 2.0, 0.5},
      {"clamp below", rlClamp, -0.5f, 0.5f, -3.0, -0.5},
      {"clamp inside", rlClamp, -0.5f, 0.5f, 0.25, 0.25},
      {"wrap 3π/2", rlWrap, -pi, pi, 1.5 * kPi, -0.5 * kPi},
      {"wrap −5π/2", rlWrap, -pi, pi, -2.5 * kPi, -0.5 * kPi},
      {"no limit", rlNone, -0.5f, 0.5f, 7.0, 7.0},
  };
  for (const Case& c : cases) {
    TD3DFrame* f = NewFrame();
    f->DefineRotation(raZ, c.mode, c.min, c.max, 2);
    f->SetRz(c.value);
    EXPECT_NEAR(f->Rz(), c.expected, 1e-6) << c.what;
  }
}

TEST_F(Frames, RotationLimitsReapplyTheCurrentValue) {
  TD3DFrame* f = NewFrame();
  f->DefineRotation(raY, rlClamp, -1, 1, 1);
  f->SetRy(0.8);
  // Narrowing a limit applies it to the stored value at once: 0.8 is above the new maximum and
  // becomes 0.5 without another SetRy.
  f->SetRyMax(0.5);
  EXPECT_DOUBLE_EQ(f->Ry(), 0.5);
}

TEST_F(Frames, SettingTheCurrentValueDoesNotInvalidate) {
  TD3DFrame* p = NewFrame();
  TD3DFrame* f = NewFrame(p);
  f->DefineRotation(raZ, rlNone, 0, 0, 2);
  f->SetRz(0.4);
  TD3DMatrixDbl m;
  // This getter and the next fill the caches, so the bits saved in before describe an up-to-date
  // frame. If fdWorld were still marked here, the last check would pass without SetRz having done
  // anything.
  f->GetWorldMatrix(m);
  f->GetLocalUp();
  const uint16_t before = f->FrameDirty();
  f->SetRz(0.4);
  EXPECT_EQ(f->FrameDirty(), before);
  // Only a value that differs marks the caches, so setting an unchanged angle costs no
  // recomputation of the matrices below the frame.
  f->SetRz(0.5);
  EXPECT_NE(f->FrameDirty() & fdWorld, 0);
}

TEST_F(Frames, WithoutRotationsOnlyThePositionSurvivesARecompose) {
  TD3DFrame* f = NewFrame();
  TD3DMatrixDbl turned;
  RotationZMatrix(turned, 1.0, 0.0);
  turned._41 = 4;
  // The matrix is stored as given and counts as current, so the first read returns the turn. No
  // rotation record is derived from it, which is why the turn cannot be rebuilt later.
  f->SetLocalMatrix(turned);
  TD3DMatrixDbl m;
  f->GetLocalMatrix(m);
  EXPECT_DOUBLE_EQ(m._12, 1.0);
  f->SetRx(0.1);  // not defined: it only invalidates
  f->GetLocalMatrix(m);
  // With no rotations defined a recompose starts from the identity and keeps only the translation,
  // here x = 4.
  TD3DMatrixDbl expected;
  IdentityMatrix(expected);
  expected._41 = 4;
  EXPECT_TRUE(IsEqual(m, expected));
  // A fixed matrix is never recomposed.
  TD3DFrame* fixed = NewFrame();
  fixed->SetOptions(foFixedMatrix);
  fixed->SetLocalMatrix(turned);
  fixed->SetRx(0.1);
  fixed->GetLocalMatrix(m);
  EXPECT_TRUE(IsEqual(m, turned));
}

TEST_F(Frames, WorldMatricesChainAndARootIsTheIdentity) {
  TD3DFrame* root = NewFrame();
  // The root's own position must not show up in any world position below: world coordinates are
  // the root's own coordinates.
  root->SetPosition({100, 0, 0});
  TD3DFrame* a = NewFrame(root);
  a->DefineRotation(raZ, rlNone, 0, 0, 2);
  a->SetRz(kPi / 2);
  a->SetPosition({1, 0, 0});
  TD3DFrame* b = NewFrame(a);
  b->SetPosition({2, 0, 0});
  TD3DMatrixDbl m;
  root->GetWorldMatrix(m);
  EXPECT_TRUE(IsIdentity(m));
  // The offset (2, 0, 0) turned by 90° is (0, 2, 0), plus the middle frame's (1, 0, 0) gives (1,
  // 2, 0). This call also caches the world matrix of b, which the later turn of a has to mark as
  // outdated.
  ExpectNear(b->WorldPosition(), {1, 2, 0}, 1e-12);
  b->GetInverseWorldMatrix(m);
  ExpectNear(Apply(m, {1, 2, 0}), {0, 0, 0}, 1e-12);
  // Turning the middle frame moves the grandchild.
  a->SetRz(kPi);
  // At 180° the offset becomes (-2, 0, 0), and adding (1, 0, 0) gives (-1, 0, 0).
  ExpectNear(b->WorldPosition(), {-1, 0, 0}, 1e-12);
}

TEST_F(Frames, SeventhRotationIsRefused) {
  TD3DFrame* f = NewFrame();
  for (int i = 0; i < 6; ++i) f->DefineRotation(raX, rlNone, 0, 0, i);
  try {
    // Index 0 is in use already, but the limit counts definitions, so naming an existing record
    // again does not get round it.
    f->DefineRotation(raX, rlNone, 0, 0, 0);
    FAIL();
  } catch (const ED3DFrameError& e) {
    EXPECT_EQ(e.Message(), "TD3DFrame.DefineRotation: Maximum number of rotations per frame exceeded.");
  }
}

TEST_F(Frames, SimModePassesDownAndInsertedFramesTakeTheParentsMode) {
  struct TCounting : TD3DFrame {
    using TD3DFrame::TD3DFrame;
    int changes = 0;
    void SimModeChanged() override { ++changes; }
  };
  TD3DFrame* body = NewFrame();
  auto* part = new TCounting(FOwner);
  part->SetParent(body);
  body->SetSimMode(smRemote);
  EXPECT_EQ(part->SimMode(), smRemote);
  EXPECT_EQ(part->changes, 1);
  // Setting the same mode again stops at the body, so the part's counter stays at 1.
  body->SetSimMode(smRemote);
  EXPECT_EQ(part->changes, 1);
  auto* late = new TCounting(FOwner);
  // Insertion below an ordinary frame passes the parent's mode on, as if it had been set after the
  // child arrived.
  late->SetParent(body);
  EXPECT_EQ(late->SimMode(), smRemote);
  // A scene keeps the mode of what it receives.
  TScene scene(nullptr);
  body->SetParent(&scene);
  EXPECT_EQ(body->SimMode(), smRemote);
  // The scene is a local that ends with this test, while FOwner owns the body. Detaching first
  // keeps the destruction of the scene away from the body.
  body->SetParent(nullptr);
}

TEST_F(Frames, CollisionSpheresPropertyOnlyWhileStreaming) {
  TD3DFrame* f = NewFrame();
  try {
    f->GetCollisionSpheres();
    FAIL();
  } catch (const ED3DFrameError& e) {
    EXPECT_EQ(e.Message(), "Property CollisionSpheres is obsolete.");
  }
}

std::string Written(TD3DFrame* f) {
  TMemoryStream s;
  WriteComponent(s, f);
  // The explicit length matters: the binary stream may hold zero bytes, and a string built from
  // the pointer alone would end at the first of them.
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

TEST_F(Frames, StreamedPropertiesFollowOptionBitsAndDefaults) {
  RegisterFrameClasses();
  struct Case {
    const char* what;
    uint8_t options;
    float mass;
    TCoord3DDbl position;
    std::vector<std::string> present, absent;
  };
  // A property is written only if its bit is set and its value differs from the default. So mass 0
  // is left out despite its bit, and a frame at the origin with no turn writes neither Position
  // nor Matrix. In the last row CG and Inertia are absent because they were never set.
  const Case cases[] = {
      {"no bits", 0, 5, {1, 2, 3}, {}, {"Position", "Matrix", "Mass", "CG", "Inertia"}},
      {"mass 0", foStreamMass | foStreamPosition, 0, {1, 0, 0}, {"Position"}, {"Mass"}},
      {"all bits, defaults", 0xF8, 0, {0, 0, 0}, {}, {"Position", "Matrix", "Mass", "CG", "Inertia"}},
      {"all bits", 0xF8, 3, {1, 0, 0}, {"Position", "Matrix", "Mass"}, {"CG", "Inertia"}},
  };
  for (const Case& c : cases) {
    TD3DFrame* f = NewFrame();
    f->SetOptions(c.options | foFixedMatrix);
    f->SetMass(c.mass);
    f->SetPosition(c.position);
    const std::string bytes = Written(f);
    for (const std::string& name : c.present) EXPECT_NE(bytes.find(name), std::string::npos) << c.what << name;
    for (const std::string& name : c.absent) EXPECT_EQ(bytes.find(name), std::string::npos) << c.what << name;
  }
}

TEST_F(Frames, StreamingRoundTripKeepsValues) {
  TD3DMatrixDbl m;
  TD3DFrame* f = NewStreamedFrame(m);
  TMemoryStream stream;
  WriteComponent(stream, f);

  TD3DFrame* g = ReadStreamedFrame(stream, m);
}

// The spheres' property name ("CollisionSpheres.Items") is longer than 21
// characters, which the binary reader once took for a value type.
TEST_F(Frames, StreamingRoundTripKeepsValuesAndSpheres) {
  TD3DMatrixDbl m;
  TD3DFrame* f = NewStreamedFrame(m);
  for (int i = 0; i < 2; ++i) {
    auto* s = new TCollisionSphere(f);
    // The centre and radius depend on i, so a swap of the two spheres would show: the second has
    // centre (1, 0.5, 0) and radius 0.75 + 1 = 1.75.
    s->SetCentre({double(i), 0.5, 0});
    s->SetRadius(0.75f + i);
    s->SetParent(f);
  }
  TMemoryStream stream;
  WriteComponent(stream, f);
  // The streaming list of the spheres exists only during the write; the sphere children themselves
  // must still be there afterwards.
  EXPECT_EQ(f->GetCollisionSphereCount(), 2);

  TD3DFrame* g = ReadStreamedFrame(stream, m);
  ASSERT_EQ(g->GetCollisionSphereCount(), 2);
  EXPECT_FLOAT_EQ(g->GetCollisionSphere(1)->Radius(), 1.75f);
  ExpectNear(g->GetCollisionSphere(1)->Centre(), {1, 0.5, 0}, 0);
  EXPECT_EQ(g->GetCollisionSphere(2), nullptr);
}

TEST_F(Frames, MalformedMatrixIsAReadError) {
  RegisterFrameClasses();
  TD3DFrame* f = NewFrame();
  f->SetOptions(foStreamPosition | foFixedMatrix);
  f->SetPosition({1, 2, 3});
  TMemoryStream stream;
  WriteComponent(stream, f);
  // Cut the position list to two values: replace the third Single's type
  // byte by the list end.
  std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  const size_t at = bytes.find("Position");
  ASSERT_NE(at, std::string::npos);
  // That is at + 19: 8 characters of the name, 1 byte for the list start, and 2 × 5 bytes for the
  // values. The new byte ends the list where the reader expects a third number.
  const size_t third = at + 8 + 1 + 2 * 5;  // name, vaList, two (type + 4 bytes)
  bytes[third] = static_cast<char>(vaNull);
  TMemoryStream bad;
  bad.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  bad.SetPosition(0);
  TD3DFrame* g = NewFrame();
  EXPECT_THROW(ReadComponent(bad, g), EReadError);
}

TEST_F(Frames, ContentsTakeScaleAndFrameMatricesStayFreeOfIt) {
  TD3DFrame* p = NewFrame();
  TD3DFrame* c = NewFrame(p);
  c->SetOptions(foFixedMatrix);
  TD3DMatrixDbl turned;
  RotationZMatrix(turned, 1.0, 0.0);
  turned._41 = 1;
  c->SetLocalMatrix(turned);
  auto* sphere = new TCollisionSphere(FOwner);
  sphere->SetCentre({1, 0, 0});
  sphere->SetParent(c);
  TD3DMatrixDbl world;
  c->GetWorldMatrix(world);
  // The centre (1, 0, 0) turns to (0, 1, 0), and the child's position adds (1, 0, 0).
  ExpectNear(Apply(world, sphere->Centre()), {1, 1, 0}, 1e-12);

  p->ApplyScale({2, 1, 1});

  c->GetWorldMatrix(world);
  // Doubling the parent's x takes (1, 1, 0) to (2, 1, 0). The child's position supplies the whole
  // change; the sphere lies along the child's x axis, which points along the parent's y and is not
  // stretched.
  ExpectNear(Apply(world, sphere->Centre()), {2, 1, 0}, 1e-12);
  ExpectNear(c->Position(), {2, 0, 0}, 1e-12);
  TD3DMatrixDbl local;
  c->GetLocalMatrix(local);
  // Both rows keep length 1, so the factor 2 has not entered the child's matrix. The stretch
  // belongs in the contents instead.
  EXPECT_NEAR(local._11 * local._11 + local._12 * local._12, 1, 1e-12);
  EXPECT_NEAR(local._21 * local._21 + local._22 * local._22, 1, 1e-12);
}

TEST_F(Frames, TransformContentsMovesChildrenNotTheFrame) {
  TD3DFrame* p = NewFrame();
  p->SetPosition({5, 0, 0});
  TD3DFrame* c = NewFrame(p);
  c->SetOptions(foFixedMatrix);
  c->SetPosition({1, 0, 0});
  TD3DMatrixDbl shift;
  IdentityMatrix(shift);
  shift._42 = 3;
  // The child's matrix is multiplied by the shift, so (1, 0, 0) becomes (1, 3, 0), while the frame
  // whose contents move stays at (5, 0, 0).
  p->TransformContents(shift);
  ExpectNear(c->Position(), {1, 3, 0}, 0);
  ExpectNear(p->Position(), {5, 0, 0}, 0);
}

// The name is the mark by which the test sees that the registered loader ran on the frame that is
// returned.
void LoadNothing(TD3DFrame& Frame, const std::string&, bool) { Frame.SetName("Loaded"); }
// Stands for a reader that fails halfway, so that the new frame has to be freed and the error has
// to arrive with its own type.
void LoadFails(TD3DFrame&, const std::string&, bool) { throw EReadError("Stream read error"); }

TEST_F(Frames, CreateFromFileDispatchesByExtension) {
  struct Case {
    const char* file;
    const char* error;  // null: loads
  };
  RegisterFrameFileLoader(".kv3d", &LoadNothing);
  // The extension starts at the dot in the file name, not at the one in the folder dir.v2. Lookup
  // ignores case, but the error message repeats the extension as it was written.
  const Case cases[] = {
      {"boat.kv3d", nullptr},
      {"BOAT.KV3D", nullptr},
      {"dir.v2/boat.Kv3D", nullptr},
      {"boat.obj", "TD3DFrame.CreateFromFile: Unknown file extension \".obj\""},
      {"boat.OBJ", "TD3DFrame.CreateFromFile: Unknown file extension \".OBJ\""},
      {"noextension", "TD3DFrame.CreateFromFile: Unknown file extension \"\""},
  };
  for (const Case& c : cases) {
    const int before = FOwner->ComponentCount();
    if (!c.error) {
      TD3DFrame* f = TD3DFrame::CreateFromFile(FOwner, c.file, false);
      EXPECT_EQ(f->Name(), "Loaded") << c.file;
      delete f;
    } else {
      try {
        TD3DFrame::CreateFromFile(FOwner, c.file, false);
        ADD_FAILURE() << c.file;
      } catch (const ED3DFrameError& e) {
        EXPECT_EQ(e.Message(), c.error);
      }
    }
    // A refused file must leave no frame with the owner; for a loaded one the delete above
    // restores the count.
    EXPECT_EQ(FOwner->ComponentCount(), before) << c.file;
  }
  RegisterFrameFileLoader(".kv3d", &LoadFails);
  EXPECT_THROW(TD3DFrame::CreateFromFile(FOwner, "x.kv3d", false), EReadError);
  EXPECT_EQ(FOwner->ComponentCount(), 0);
  // Loaders are registered for the whole process, not per fixture, so the test removes its own.
  // From then on the extension counts as unknown and the error type changes from EReadError to
  // ED3DFrameError.
  RegisterFrameFileLoader(".kv3d", nullptr);
  EXPECT_THROW(TD3DFrame::CreateFromFile(FOwner, "x.kv3d", false), ED3DFrameError);
}

TEST(EarthCurvature, DropBelowTheTop) {
  const double R = kEarthRadius;
  struct Case {
    double x, y;
  };
  for (const Case c : {Case{0, 0}, Case{1000, 0}, Case{3000, 4000}, Case{-20000, 15000}}) {
    const double r2 = c.x * c.x + c.y * c.y;
    // The same drop in the form that does not cancel: −r²/(R + √(R² − r²)).
    const double expected = -r2 / (R + std::sqrt(R * R - r2));
    // Neighbouring doubles near 6.4 million are about 9.3e-10 apart, so this tolerance allows the
    // direct subtraction roughly one step of rounding.
    EXPECT_NEAR(EarthCurvatureHeight(c.x, c.y, R, R * R), expected, 1e-9) << c.x;
  }
  // At x = 2R the root would be taken of R² − 4R², which is negative; the answer is −R instead of
  // a NaN.
  EXPECT_DOUBLE_EQ(EarthCurvatureHeight(2 * R, 0, R, R * R), -R);
}

}  // namespace

// A collision sphere of a scaled model must still cover the scaled
// geometry: its centre moves with the scale and its radius takes the
// largest axis scale (exact when the scale is uniform).
TEST_F(Frames, ScaleReachesCollisionSphereRadii) {
  struct Case {
    TCoord3DDbl scale;
    TCoord3DDbl centre;  // expected, in the frame
    float radius;        // expected
  };
  // The radius uses magnitudes: with (0.5, -4, 1) it grows from 0.5 to 0.5 × 4 = 2, while the
  // centre keeps the sign and its y goes from 2 to -8.
  const Case cases[] = {
      {{2, 2, 2}, {2, 4, 6}, 1.0f},
      {{2, 1, 1}, {2, 2, 3}, 1.0f},
      {{0.5, -4, 1}, {0.5, -8, 3}, 2.0f},
      {{1, 1, 1}, {1, 2, 3}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale.y);
    TD3DFrame* f = NewFrame();
    auto* sphere = new TCollisionSphere(FOwner);
    sphere->SetCentre({1, 2, 3});
    sphere->SetRadius(0.5f);
    sphere->SetParent(f);
    f->ApplyScale(c.scale);
    ExpectNear(sphere->Centre(), c.centre, 1e-12);
    EXPECT_FLOAT_EQ(sphere->Radius(), c.radius);
  }
}

TEST_F(Frames, ScaleReachesSpheresOfRotatedChildFrames) {
  // The child is turned 90° about z: the parent's x stretch is the child's
  // y stretch. The radius takes the largest scale either way.
  TD3DFrame* p = NewFrame();
  TD3DFrame* c = NewFrame(p);
  c->SetOptions(foFixedMatrix);
  TD3DMatrixDbl turned;
  RotationZMatrix(turned, 1.0, 0.0);
  c->SetLocalMatrix(turned);
  auto* sphere = new TCollisionSphere(FOwner);
  sphere->SetCentre({0, 1, 0});
  sphere->SetRadius(1);
  sphere->SetParent(c);
  p->ApplyScale({3, 1, 1});
  TD3DMatrixDbl world;
  c->GetWorldMatrix(world);
  // The centre (0, 1, 0) turns to (-1, 0, 0) in the parent, and the stretch by 3 makes it (-3, 0,
  // 0).
  ExpectNear(Apply(world, sphere->Centre()), {-3, 0, 0}, 1e-12);
  EXPECT_FLOAT_EQ(sphere->Radius(), 3.0f);
}

namespace {

// Records, in each hook the insertion runs, its world position and its
// parent frame's total mass; throws from the hook named in ThrowIn.
class THookProbe : public TD3DFrame {
  KV_CLASS(THookProbe, TD3DFrame)
 public:
  explicit THookProbe(TComponent* AOwner) : TD3DFrame(AOwner) {}
  // DestroyTree is called while the object is still a THookProbe; once the base destructor runs,
  // virtual calls no longer reach the overrides of this class.
  ~THookProbe() override { DestroyTree(); }
  struct TSeen {
    std::string Hook;
    TCoord3DDbl World;
    float ParentMass;
  };
  std::vector<TSeen> Seen;
  std::string ThrowIn;

  void See(const char* Hook) {
    // The entry is recorded before a possible throw. Both queries fill caches in the middle of the
    // insertion, so a rollback also has to outdate what was computed here. A probe without a
    // parent frame records -1.
    Seen.push_back({Hook, WorldPosition(), ParentFrame() ? ParentFrame()->GetTotalMass() : -1.0f});
    if (ThrowIn == Hook) throw EComponentError("probe");
  }
  void AttachScene() override {
    // The base version runs first, so a throw from See comes after the frame has attached and
    // leaves real work to undo.
    TD3DFrame::AttachScene();
    See("AttachScene");
  }
  void StartSimulation(const TSimInfo& SimInfo) override {
    TD3DFrame::StartSimulation(SimInfo);
    See("StartSimulation");
  }
};
KV_IMPLEMENT_CLASS(THookProbe, TD3DFrame)

class FrameInsertion : public ::testing::Test {
 protected:
  void SetUp() override {
    FScene->OnFrameInserted = MakeDelegate<&FrameInsertion::Inserted>(this);
    FParent->SetPosition({100, 0, 0});
    FParent->SetMass(10);
    FParent->SetParent(FScene);
    // The scene must already be simulating when the child arrives; that is what makes the
    // insertion call StartSimulation on it.
    FScene->StartSimulationTree(TSimInfo{});
    FChild->SetPosition({5, 0, 0});
    FChild->SetMass(5);
    // Computed while a root: the cached world matrix is the identity.
    ExpectNear(FChild->WorldPosition(), {0, 0, 0}, 0);
  }
  void TearDown() override {
    // The delegate points at this fixture, so it is cleared before anything is torn down. FChild
    // has no owner and is deleted by hand; FParent belongs to FScene.
    FScene->OnFrameInserted = TFrameEvent();
    delete FChild;
    delete FScene;
  }
  void Inserted(TScene*, TD3DFrame* Frame) {
    // The event also fires for other frames, such as FParent entering the scene in SetUp, so those
    // are filtered out.
    if (Frame == FChild) FChild->See("OnFrameInserted");
  }

  // Members are initialised in the order of declaration, and FParent takes FScene as its owner, so
  // the scene has to come first.
  TScene* FScene = new TScene(nullptr);
  TD3DFrame* FParent = new TD3DFrame(FScene);
  THookProbe* FChild = new THookProbe(nullptr);
};

TEST_F(FrameInsertion, HooksSeeTheNewPlacementAndTheParentsMassWithTheChild) {
  FChild->SetParent(FParent);
  ASSERT_EQ(FChild->Seen.size(), 3u);
  for (const auto& seen : FChild->Seen) {
    // The parent's 100 plus the child's 5. A hook that ran before the world matrix cached in SetUp
    // was marked outdated would see 0. The mass is 10 + 5 in the same way.
    ExpectNear(seen.World, {105, 0, 0}, 1e-12, seen.Hook.c_str());
    EXPECT_FLOAT_EQ(seen.ParentMass, 15) << seen.Hook;
  }
}

TEST_F(FrameInsertion, AHookThatThrowsLeavesNoHalfInsertion) {
  // The same child is used for each hook, so anything left over from one failed insertion would
  // disturb the next round.
  for (const char* hook : {"AttachScene", "OnFrameInserted", "StartSimulation"}) {
    FChild->ThrowIn = hook;
    EXPECT_THROW(FChild->SetParent(FParent), EComponentError) << hook;
    EXPECT_EQ(FChild->Parent(), nullptr) << hook;
    EXPECT_EQ(FChild->ParentFrame(), nullptr) << hook;
    EXPECT_EQ(FChild->Scene(), nullptr) << hook;
    EXPECT_FALSE(FChild->Simulating()) << hook;
    EXPECT_EQ(FParent->GetChildCount(), 0) << hook;
    EXPECT_EQ(FParent->GetFrameCount(), 0) << hook;
    EXPECT_EQ(FParent->GetRenderChildCount(), 0) << hook;
    // The hook asked for the total while the child was inside and got 15, so the removal must mark
    // the parent's mass properties again for this to return to 10.
    EXPECT_FLOAT_EQ(FParent->GetTotalMass(), 10) << hook;
    ExpectNear(FChild->WorldPosition(), {0, 0, 0}, 0, hook);
  }
  // Without the failure the same child joins normally afterwards.
  FChild->ThrowIn.clear();
  FChild->SetParent(FParent);
  EXPECT_EQ(FParent->GetFrameCount(), 1);
  EXPECT_FLOAT_EQ(FParent->GetTotalMass(), 15);
  EXPECT_TRUE(FChild->Simulating());
  FChild->SetParent(nullptr);
}

}  // namespace

TEST_F(Frames, OnlyFramesTakeFramesAsChildren) {
  TD3DFrame* holder = NewFrame();
  auto* drawable = new TTestDrawable(FOwner);
  drawable->SetParent(holder);
  TD3DFrame* boat = NewFrame();
  TD3DFrame* part = NewFrame(boat);
  try {
    part->SetParent(drawable);
    FAIL() << "a frame below a drawable was accepted";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(),
              "TTestDrawable.InsertDXComponent: A frame cannot be a child of a component that is not a frame.");
  }
  // Refused before anything changed: the frame stays on its boat.
  EXPECT_EQ(part->Parent(), boat);
  EXPECT_EQ(drawable->GetRenderChildCount(), 0);
  // Calling the insertion directly, without SetParent, must meet the same refusal.
  EXPECT_THROW(drawable->InsertDXComponent(NewFrame()), EComponentError);
  EXPECT_EQ(drawable->GetChildCount(), 0);
}

TEST_F(Frames, SingularOrNonFiniteStreamedMatrixIsRefused) {
  RegisterFrameClasses();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    TD3DMatrixDbl m;
  };
  // The first three matrices have a linear part with determinant 0 and so no inverse. The last two
  // hold a value that is not finite, once in the linear part and once in the translation.
  const Case cases[] = {
      {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"two equal rows", {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}},
      {"a collapsed axis", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
      {"a NaN", {1, 0, 0, 0, 0, std::nan(""), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"an infinite position", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, inf, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    TD3DFrame* f = NewFrame();
    f->SetOptions(foStreamMatrix | foFixedMatrix);
    // Setting such a matrix in code is accepted; the check under test belongs to reading.
    f->SetLocalMatrix(c.m);
    TMemoryStream stream;
    WriteComponent(stream, f);
    stream.SetPosition(0);
    TD3DFrame* g = NewFrame();
    g->SetOptions(foStreamMatrix | foFixedMatrix);
    g->SetPosition({7, 0, 0});
    EXPECT_THROW(ReadComponent(stream, g), EReadError) << c.what;
    ExpectNear(g->WorldPosition(), {0, 0, 0}, 0, c.what);
    // The values are checked before they are stored, so the frame keeps the position it had before
    // the failed read.
    EXPECT_DOUBLE_EQ(g->Position().x, 7) << c.what;
  }
  // A scaled, turned matrix is a valid placement.
  TD3DFrame* f = NewFrame();
  f->SetOptions(foStreamMatrix | foFixedMatrix);
  // Each axis is scaled by 1/1000, so the determinant is only 1e-9 although the matrix is
  // invertible. A check against a fixed small bound would wrongly refuse it.
  const TD3DMatrixDbl scaled{0, 1e-3, 0, 0, -1e-3, 0, 0, 0, 0, 0, 1e-3, 0, 1, 2, 3, 1};
  f->SetLocalMatrix(scaled);
  TMemoryStream stream;
  WriteComponent(stream, f);
  stream.SetPosition(0);
  TD3DFrame* g = NewFrame();
  g->SetOptions(foStreamMatrix | foFixedMatrix);
  EXPECT_NO_THROW(ReadComponent(stream, g));
  EXPECT_DOUBLE_EQ(g->Position().z, 3);
}
