// VRML models as frame trees, flattened frames and meshes from model files.
//
// The expected placements below were worked out by hand in VRML's own
// y-up axes (rotation about +y by +90° maps (x, y, z) to (z, y, −x)) and
// then written in frame axes by exchanging y and z.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/vrml_nodes.h"
#include "engine3d/meshes/mesh_manager.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/keyframe_animations.h"
#include "engine3d/scenegraph/visuals.h"
#include "foundation/matrices.h"

namespace {

const std::string kHeader = "#VRML V2.0 utf8\n";

// A hull box turned a quarter about the up axis and moved, with a DEF'd
// Group defined under Left and USE'd under Right and Top.
const std::string kWorld = kHeader + R"(
DEF World Transform {
  translation 1 2 3
  rotation 0 1 0 1.5707963267948966
  children [
    DEF Hull Shape {
      appearance Appearance { material Material { diffuseColor 1 0 0 } }
      geometry Box { size 2 4 6 }
    }
    DEF Left Transform { translation 10 0 0 children [
      DEF Fender Group { children [ Shape { geometry Box { size 1 1 1 } } ] }
    ] }
    DEF Right Transform { translation -10 0 0 children [ USE Fender ] }
    DEF Top Transform { translation 0 5 0 children [ USE Fender ] }
  ]
}
)";

constexpr double kTol = 1e-5;

void ExpectNear(const TCoord3DDbl& Actual, const TCoord3DDbl& Expected, const std::string& What) {
  EXPECT_NEAR(Actual.x, Expected.x, kTol) << What;
  EXPECT_NEAR(Actual.y, Expected.y, kTol) << What;
  EXPECT_NEAR(Actual.z, Expected.z, kTol) << What;
}

TCoord3DDbl Dbl(const TCoord3D& V) { return {V.x, V.y, V.z}; }

void ExpectBox(const TBox3DSgl& Box, const TCoord3DDbl& Min, const TCoord3DDbl& Max, const std::string& What) {
  ExpectNear(Dbl(Box.Min), Min, What + " min");
  ExpectNear(Dbl(Box.Max), Max, What + " max");
}

TD3DVisual* VisualOf(TD3DFrame& Frame, int32_t Index = 0) { return DynamicCast<TD3DVisual>(Frame.GetVisual(Index)); }

// A visual's mesh box in the coordinates M leads to.
TBox3DSgl BoxUnder(TD3DVisual& Visual, const TD3DMatrixDbl& M) { return Visual.Mesh()->GetTransformedBox(M); }

TD3DMatrixDbl Identity() {
  TD3DMatrixDbl m;
  IdentityMatrix(m);
  return m;
}

class VRMLFrames : public testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineFileFormats(); }
  void SetUp() override {
    Dir = testing::TempDir() + "vrml_frames_" + std::to_string(::getpid());
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string Write(const std::string& Name, const std::string& Text) {
    const std::string path = Dir + "/" + Name;
    std::ofstream(path, std::ios::binary) << Text;
    return path;
  }
  std::string WriteGz(const std::string& Name, const std::string& Text) {
    const std::string path = Dir + "/" + Name;
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, Text.data(), static_cast<unsigned>(Text.size()));
    gzclose(gz);
    return path;
  }
  std::unique_ptr<TD3DFrame> Load(const std::string& Path, bool Shared = false) {
    return std::unique_ptr<TD3DFrame>(TD3DFrame::CreateFromFile(nullptr, Path, Shared));
  }

  std::string Dir;
};

TD3DFrame* Named(TD3DFrame& Root, const std::string& Name) {
  return DynamicCast<TD3DFrame>(Root.FindComponent(Name));
}

// Checks the tree and world placement of kWorld loaded into Root, which is
// put below a scene-like parent so that its own matrix places it.
void ExpectWorldTree(TD3DFrame& Root) {
  EXPECT_EQ(Root.Name(), "World");
  EXPECT_TRUE(Root.Options() & foFixedMatrix);
  ASSERT_EQ(Root.GetVisualCount(), 1);
  ASSERT_EQ(Root.GetFrameCount(), 3);
  // Root stays the caller's: taken back from the parent on every exit.
  TD3DFrame parent(nullptr);
  struct TakeBack {
    TD3DFrame& Frame;
    ~TakeBack() { Frame.SetParent(nullptr); }
  } takeBack{Root};
  Root.SetParent(&parent);
  struct {
    const char* Frame;
    const char* Parent;
    TCoord3DDbl World;
  } const cases[] = {
      {"World", "", {1, 3, 2}},        {"Left", "World", {1, -7, 2}},    {"Right", "World", {1, 13, 2}},
      {"Top", "World", {1, 3, 7}},     {"Fender", "Left", {1, -7, 2}},   {"Fender1", "Right", {1, 13, 2}},
      {"Fender2", "Top", {1, 3, 7}},
  };
  for (const auto& c : cases) {
    TD3DFrame* f = Named(Root, c.Frame);
    if (std::string(c.Frame) == "World") f = &Root;
    ASSERT_NE(f, nullptr) << c.Frame;
    if (*c.Parent) {
      ASSERT_NE(f->ParentFrame(), nullptr) << c.Frame;
      EXPECT_EQ(f->ParentFrame()->Name(), c.Parent) << c.Frame;
    }
    ExpectNear(f->WorldPosition(), c.World, c.Frame);
    // Frame matrices carry no scale.
    TD3DMatrixDbl m;
    f->GetLocalMatrix(m);
    EXPECT_NEAR(m._11 * m._11 + m._12 * m._12 + m._13 * m._13, 1, 1e-12) << c.Frame;
    EXPECT_NEAR(m._31 * m._31 + m._32 * m._32 + m._33 * m._33, 1, 1e-12) << c.Frame;
  }
  // Each fender instance: one unit box at its frame's origin.
  for (const char* name : {"Fender", "Fender1", "Fender2"}) {
    TD3DFrame* f = Named(Root, name);
    ASSERT_EQ(f->GetVisualCount(), 1) << name;
    EXPECT_EQ(f->GetVisual(0)->GetFaceCount(0), 12) << name;
  }
  // The hull: VRML x ±1, y (up) ±2, z ±3, turned and moved.
  TD3DVisual* hull = VisualOf(Root);
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(hull->Name(), "Hull");
  TD3DMatrixDbl world;
  Root.GetWorldMatrix(world);
  ExpectBox(BoxUnder(*hull, world), {-2, 2, 0}, {4, 4, 4}, "hull");
  const D3DMATERIAL8& red = hull->Mesh()->GetAppearances()->GetItem(0)->Material();
  EXPECT_FLOAT_EQ(red.Diffuse.r, 1);
  EXPECT_FLOAT_EQ(red.Diffuse.g, 0);
}

TEST_F(VRMLFrames, WorldLoadsIntoTheExpectedTreeAndPlacement) {
  auto root = Load(Write("world.wrl", kWorld));
  ExpectWorldTree(*root);
}

TEST_F(VRMLFrames, GzippedAndCapitalisedFilesLoadAlike) {
  for (const std::string& path : {WriteGz("world.wrz", kWorld), WriteGz("packed.wrl", kWorld),
                                  Write("WORLD.WRL", kWorld), WriteGz("PACKED.WRZ", kWorld)}) {
    SCOPED_TRACE(path);
    auto root = Load(path);
    ExpectWorldTree(*root);
  }
}

TEST_F(VRMLFrames, RootNodesThatCount) {
  struct {
    const char* Body;
    const char* RootName;
    int32_t Frames, Visuals;
  } const cases[] = {
      // One grouping node or Shape: the frame itself takes it.
      {"DEF A Transform { }", "A", 0, 0},
      {"DEF A Group { children [ Shape { } Shape { } ] }", "A", 0, 2},
      {"DEF L LOD { level [ Shape { } DEF Far Group { } ] }", "L", 1, 1},
      {"DEF C Collision { children [ DEF In Group { } ] }", "C", 1, 0},
      {"DEF S Shape { geometry Box { } }", "", 0, 1},
      // Several: one child frame each; other root nodes are passed over.
      {"DEF A Transform { } WorldInfo { } DEF B Transform { }", "", 2, 0},
      {"Shape { } Shape { }", "", 2, 0},
      // None: the frame stays empty.
      {"WorldInfo { } Switch { choice [ Shape { } ] } NULL", "", 0, 0},
      // Sensors without interpolators, lights and viewpoints are skipped.
      {"DEF A Group { children [ TimeSensor { } PointLight { } Viewpoint { } ] }", "A", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    auto root = Load(Write("roots.wrl", kHeader + c.Body));
    EXPECT_EQ(root->Name(), c.RootName);
    EXPECT_EQ(root->GetFrameCount(), c.Frames);
    EXPECT_EQ(root->GetVisualCount(), c.Visuals);
    EXPECT_EQ(root->Animation(), nullptr);
  }
}

TEST_F(VRMLFrames, TwoRootTransformsGiveTwoNamedChildFramesOwnedByTheGivenOwner) {
  TD3DFrame owner(nullptr);
  std::unique_ptr<TD3DFrame> root(TD3DFrame::CreateFromFile(
      &owner, Write("two.wrl", kHeader + "DEF A Transform { translation 0 1 0 } DEF B Transform { }"), false));
  ASSERT_EQ(root->GetFrameCount(), 2);
  EXPECT_EQ(root->GetFrame(0)->Name(), "A");
  EXPECT_EQ(root->GetFrame(1)->Name(), "B");
  EXPECT_EQ(root->GetFrame(0)->Owner(), &owner);
  ExpectNear(root->GetFrame(0)->Position(), {0, 0, 1}, "A");
}

// One Transform around a unit box: where the box ends up in the frame
// (mesh box) and in the parent (mesh box under the frame's matrix).
TEST_F(VRMLFrames, TransformFieldsSplitBetweenMatrixAndContents) {
  struct {
    const char* Fields;
    TCoord3DDbl MeshMin, MeshMax, PlacedMin, PlacedMax;
  } const cases[] = {
      {"", {-.5, -.5, -.5}, {.5, .5, .5}, {-.5, -.5, -.5}, {.5, .5, .5}},
      {"scale 2 1 1", {-1, -.5, -.5}, {1, .5, .5}, {-1, -.5, -.5}, {1, .5, .5}},
      // VRML's y scale stretches the height, the frame's z.
      {"scale 1 3 1", {-.5, -.5, -1.5}, {.5, .5, 1.5}, {-.5, -.5, -1.5}, {.5, .5, 1.5}},
      // Half a turn about the up axis through (1, 0, 0): the box moves to x = 2.
      {"center 1 0 0 rotation 0 1 0 3.141592653589793", {-1.5, -.5, -.5}, {-.5, .5, .5}, {1.5, -.5, -.5},
       {2.5, .5, .5}},
      // Scaling along VRML z (the scale axes turned about up): frame y.
      {"scale 2 1 1 scaleOrientation 0 1 0 1.5707963267948966", {-.5, -1, -.5}, {.5, 1, .5}, {-.5, -1, -.5},
       {.5, 1, .5}},
      // A zero axis turns nothing.
      {"rotation 0 0 0 1 translation 1 2 3", {-.5, -.5, -.5}, {.5, .5, .5}, {.5, 2.5, 1.5}, {1.5, 3.5, 2.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fields);
    auto root = Load(Write("t.wrl", kHeader + "Transform { " + c.Fields +
                                        " children [ Shape { geometry Box { size 1 1 1 } } ] }"));
    ASSERT_EQ(root->GetVisualCount(), 1);
    TD3DMatrixDbl local;
    root->GetLocalMatrix(local);
    for (const double* row : {&local._11, &local._21, &local._31})
      EXPECT_NEAR(row[0] * row[0] + row[1] * row[1] + row[2] * row[2], 1, 1e-12);
    ExpectBox(BoxUnder(*VisualOf(*root), Identity()), c.MeshMin, c.MeshMax, "mesh");
    ExpectBox(BoxUnder(*VisualOf(*root), local), c.PlacedMin, c.PlacedMax, "placed");
  }
}

TEST_F(VRMLFrames, RotationAboutVRMLXTurnsUpTowardsVRMLZ) {
  auto root = Load(Write("r.wrl", kHeader + "Transform { rotation 1 0 0 1.5707963267948966 translation 1 2 3 }"));
  TD3DMatrixDbl m;
  root->GetLocalMatrix(m);
  // VRML y (frame z) turns to VRML z (frame y); VRML z (frame y) to −VRML y.
  ExpectNear({m._31, m._32, m._33}, {0, 1, 0}, "up");
  ExpectNear({m._21, m._22, m._23}, {0, 0, -1}, "VRML z");
  ExpectNear({m._11, m._12, m._13}, {1, 0, 0}, "x");
  ExpectNear({m._41, m._42, m._43}, {1, 3, 2}, "translation");
}

TEST_F(VRMLFrames, InterpolatorsMakeTheFrameAnimation) {
  auto root = Load(Write("a.wrl", kHeader + R"(
DEF Boat Group { children [
  DEF Flag Transform { children [
    TimeSensor { cycleInterval 4 loop TRUE }
    PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 0 1 2 ] }
  ] }
  DEF Clock Transform { children [ TimeSensor { cycleInterval 9 } ] }
] }
)"));
  EXPECT_EQ(root->Animation(), nullptr);
  TD3DFrame* flag = Named(*root, "Flag");
  ASSERT_NE(flag, nullptr);
  auto* animation = dynamic_cast<ID3DAnimation*>(flag->Animation());
  ASSERT_NE(animation, nullptr);
  std::string frameName;
  animation->GetFrameName(frameName);
  EXPECT_EQ(frameName, "Flag");
  EXPECT_FLOAT_EQ(animation->GetDuration(), 4);
  EXPECT_TRUE(animation->GetLoop());
  TAnimationPositionKey* key = animation->GetPositionKeys();
  ASSERT_NE(key, nullptr);
  ASSERT_NE(key->Next, nullptr);
  ExpectNear(Dbl(key->Next->Value), {0, 2, 1}, "second key");
  // A time sensor alone makes no animation.
  EXPECT_EQ(Named(*root, "Clock")->Animation(), nullptr);
}

TEST_F(VRMLFrames, UnknownNodesAreRefused) {
  TVRMLReader reader(TVRMLSource{kHeader + "Box { } Group { children [ NULL ] } WorldInfo { }", "mem"});
  for (const TVRMLNode* node : {reader.RootNodes()[0], reader.RootNodes()[2], static_cast<TVRMLNode*>(nullptr)}) {
    TD3DFrame frame(nullptr);
    try {
      frame.AssignVRMLNode("", node, false);
      ADD_FAILURE() << "no error";
    } catch (const ED3DFrameError& e) {
      EXPECT_STREQ(e.Message().c_str(), "TD3DFrame.AssignVRMLNode: Unknown VRML node.");
    }
  }
  // A null entry of a node list, through the file loader, which frees
  // what it built.
  try {
    Load(Write("null.wrl", kHeader + "Group { children [ Shape { } NULL ] }"));
    ADD_FAILURE() << "no error";
  } catch (const ED3DFrameError& e) {
    EXPECT_EQ(e.Message(), "TD3DFrame.AssignVRMLNode: Unknown VRML node.");
  }
}

TEST_F(VRMLFrames, ReaderErrorsPassUnchanged) {
  EXPECT_THROW(Load(Write("bad.wrl", kHeader + "Transform { translation 1 }")), EVRMLSyntaxError);
  EXPECT_THROW(Load(Write("old.wrl", "#VRML V1.0 ascii\n")), EVRMLHeaderError);
  EXPECT_THROW(Load(Dir + "/missing.wrl"), Exception);
}

TEST_F(VRMLFrames, NestedUsesThatWouldExplodeAreRefused) {
  std::string text = kHeader + "DEF A0 Group { children [ Shape { } ] }\n";
  for (int i = 1; i <= 16; ++i)
    text += "DEF A" + std::to_string(i) + " Group { children [ USE A" + std::to_string(i - 1) + " USE A" +
            std::to_string(i - 1) + " ] }\n";
  try {
    Load(Write("bomb.wrl", text));
    ADD_FAILURE() << "no error";
  } catch (const ED3DFrameError& e) {
    EXPECT_EQ(e.Message(), "TD3DFrame.AssignVRMLNode: Too many nodes.");
  }
  // A chain of USEs deeper than any nesting the reader accepts in text.
  std::string chain = kHeader + "DEF C0 Group { }\n";
  for (int i = 1; i <= kVRMLMaxNesting + 1; ++i)
    chain += "DEF C" + std::to_string(i) + " Group { children [ USE C" + std::to_string(i - 1) + " ] }\n";
  try {
    Load(Write("chain.wrl", chain));
    ADD_FAILURE() << "no error";
  } catch (const ED3DFrameError& e) {
    EXPECT_EQ(e.Message(), "TD3DFrame.AssignVRMLNode: Nodes nested too deeply.");
  }
  // A node USE'd many times gets the first free numbers, as UniqueName
  // gives them.
  std::string many = kHeader + "Group { children [ DEF P Group { }";
  for (int i = 0; i < 300; ++i) many += " USE P";
  auto root = Load(Write("many.wrl", many + " ] }"));
  ASSERT_EQ(root->GetFrameCount(), 301);
  EXPECT_EQ(root->GetFrame(0)->Name(), "P");
  EXPECT_EQ(root->GetFrame(1)->Name(), "P1");
  EXPECT_EQ(root->GetFrame(300)->Name(), "P300");
}

TEST_F(VRMLFrames, FlattenBakesPlacementIntoOneFrameAndMergesVisuals) {
  auto root = Load(Write("world.wrl", kWorld));
  TD3DMatrixDbl before;
  root->GetLocalMatrix(before);
  root->Flatten();
  EXPECT_EQ(root->GetFrameCount(), 0);
  EXPECT_EQ(root->FindComponent("Left"), nullptr);
  ASSERT_EQ(root->GetVisualCount(), 1);
  TD3DVisual* visual = VisualOf(*root);
  ID3DMesh* mesh = visual->Mesh();
  ASSERT_EQ(mesh->GetLODCount(), 1);
  EXPECT_EQ(mesh->GetVertexCount(0), 4 * 24);
  EXPECT_EQ(mesh->GetFaceCount(0), 4 * 12);
  // In the frame's own coordinates: its matrix is not baked in.
  TD3DMatrixDbl after;
  root->GetLocalMatrix(after);
  EXPECT_TRUE(IsEqual(before, after));
  ExpectBox(BoxUnder(*visual, Identity()), {-10.5, -3, -2}, {10.5, 3, 5.5}, "flattened");
  // The hull's faces keep its red appearance; each fender brought its own.
  ASSERT_EQ(mesh->GetAppearances()->GetCount(), 4);
  EXPECT_FLOAT_EQ(mesh->GetAppearances()->GetItem(0)->Material().Diffuse.g, 0);
  const auto& faces = mesh->GetLOD(0)->Faces;
  for (size_t f = 0; f < faces.size(); ++f) EXPECT_EQ(faces[f].Appearance, f / 12) << f;
  // Nothing left to do a second time.
  root->Flatten();
  EXPECT_EQ(mesh->GetFaceCount(0), 48);
}

TEST_F(VRMLFrames, FlattenMovesSpheresAndKeepsSharedMeshesIntact) {
  const std::string path = Write("pair.wrl", kHeader + R"(
DEF R Group { children [
  DEF A Transform { translation 5 0 0 children [ DEF S Shape { geometry Box { size 1 1 1 } } ] }
  DEF B Transform { translation 0 0 5 children [ USE S ] }
] }
)");
  auto shared = Load(path, true);
  auto flat = Load(path, true);
  TD3DFrame* a = Named(*flat, "A");
  ASSERT_NE(a, nullptr);
  auto* sphere = new TCollisionSphere(flat.get());
  sphere->SetCentre({0, 0, 1});
  sphere->SetParent(a);
  flat->Flatten();
  ASSERT_EQ(flat->GetCollisionSphereCount(), 1);
  ExpectNear(flat->GetCollisionSphere(0)->Centre(), {5, 0, 1}, "sphere");
  ExpectBox(BoxUnder(*VisualOf(*flat), Identity()), {-.5, -.5, -.5}, {5.5, 5.5, .5}, "flat");
  // The other load still shows the shared box where it was.
  ExpectBox(BoxUnder(*VisualOf(*Named(*shared, "A")), Identity()), {-.5, -.5, -.5}, {.5, .5, .5}, "shared");
  ExpectBox(BoxUnder(*VisualOf(*Named(*shared, "B")), Identity()), {-.5, -.5, -.5}, {.5, .5, .5}, "shared");
}

TEST_F(VRMLFrames, SharedMeshesAreScaledOnceHoweverOftenTheyAreLoaded) {
  const std::string path =
      Write("scaled.wrl", kHeader + "Transform { scale 2 1 1 children [ Shape { geometry Box { size 1 1 1 } } ] }");
  auto first = Load(path, true);
  auto second = Load(path, true);
  first.reset();
  auto third = Load(path, true);
  for (TD3DFrame* f : {second.get(), third.get()})
    ExpectBox(BoxUnder(*VisualOf(*f), Identity()), {-1, -.5, -.5}, {1, .5, .5}, "scaled");
  // Without anything to bake, loads keep sharing one mesh.
  const std::string plain = Write("plain.wrl", kHeader + "Transform { children [ Shape { geometry Box { } } ] }");
  auto p1 = Load(plain, true);
  auto p2 = Load(plain, true);
  EXPECT_EQ(VisualOf(*p1)->Mesh(), VisualOf(*p2)->Mesh());
}

TEST_F(VRMLFrames, ModelFileLoadsAsOneMesh) {
  const std::string path = Write("world.wrl", kWorld);
  TD3DMeshPtr mesh(TD3DMesh::CreateFromFile(path));
  EXPECT_EQ(mesh->GetFileName(), path);
  ASSERT_EQ(mesh->GetLODCount(), 1);
  EXPECT_EQ(mesh->GetFaceCount(0), 48);
  EXPECT_EQ(mesh->GetAppearances()->GetCount(), 4);
  // Placed by the model's root Transform too.
  ExpectBox(mesh->GetTransformedBox(Identity()), {-2, -7.5, 0}, {4, 13.5, 7.5}, "mesh");
  // The hull's +x side (VRML +x) faces frame −y after the quarter turn.
  const TD3DMeshVertex& v = mesh->GetLOD(0)->Vertices[0];
  ExpectNear(Dbl(v.Normal), {0, -1, 0}, "normal");
  // Through the manager and a visual, as objects load their bodies.
  std::unique_ptr<TD3DVisual> visual(TD3DVisual::CreateFromFile(path, true));
  EXPECT_EQ(visual->GetFaceCount(0), 48);
  // A model without geometry gives an empty mesh.
  TD3DMeshPtr empty(TD3DMesh::CreateFromFile(Write("empty.wrl", kHeader + "WorldInfo { }")));
  EXPECT_EQ(empty->GetFaceCount(-1), 0);
}

TEST_F(VRMLFrames, MeshFilesLoadAsAFrameWithOneVisual) {
  TD3DMeshPtr source(TD3DMesh::CreateFromFile(Write("world.wrl", kWorld)));
  const std::string path = Dir + "/world.mesh";
  source->SaveToFile(path);
  auto frame = Load(path);
  ASSERT_EQ(frame->GetVisualCount(), 1);
  EXPECT_EQ(frame->GetFrameCount(), 0);
  EXPECT_EQ(frame->GetVisual(0)->GetFaceCount(0), 48);
}

}  // namespace
