/*
 * Checks TD3DVisual against the logged calls of a test device, and against VRML nodes built in
 * memory with image files in a temporary folder. The device fixture attaches a visual and then
 * clears the log, so a test sees only the calls it causes itself. MakeMesh gives each appearance
 * its own quad with a known place, index range and red value, from which the expected numbers
 * follow. The VRML tests need no device.
 */
#include "engine3d/scenegraph/visuals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "engine3d/device/device_test_support.h"
#include "engine3d/formats/vrml_nodes.h"
#include "engine3d/scenegraph/lights.h"
#include "platform/graphics/image_file.h"

namespace {

using Texts = std::vector<std::string>;

// Alpha goes into the diffuse colour only; a value below 1 makes the appearance transparent in
// these tests.
D3DMATERIAL8 Tinted(float Red, float Alpha = 1) {
  D3DMATERIAL8 m{};
  m.Diffuse = {Red, 0, 0, Alpha};
  m.Ambient = {Red, 0, 0, 1};
  return m;
}

// A mesh of GroupCount appearances, with two triangles per appearance in
// LOD 0 (faces of appearance a at indices 6a..6a+5) and, when TwoLODs, a
// second LOD of one triangle.
TD3DMeshPtr MakeMesh(int GroupCount, bool TwoLODs = false) {
  TD3DMeshPtr mesh(new TD3DMesh);
  std::vector<TD3DMeshVertex> v;
  std::vector<TD3DMeshFace> f;
  for (int a = 0; a < GroupCount; ++a) {
    const float x = float(a);
    // Quad a covers x from a to a + 1 and y from 0 to 1 at z = 0. Its vertices are not shared with
    // the neighbour, so three quads have 12, and two quads reach x = 2.
    const uint32_t b = uint32_t(v.size());
    v.push_back({{x, 0, 0}, {0, 0, 1}, 0, 0});
    v.push_back({{x + 1, 0, 0}, {0, 0, 1}, 1, 0});
    v.push_back({{x, 1, 0}, {0, 0, 1}, 0, 1});
    v.push_back({{x + 1, 1, 0}, {0, 0, 1}, 1, 1});
    f.push_back({{b, b + 1, b + 2}, uint32_t(a)});
    f.push_back({{b + 1, b + 3, b + 2}, uint32_t(a)});
    auto* app = new TD3DAppearance;
    app->SetMaterial(Tinted(0.25f * float(a + 1)));
    mesh->GetAppearances()->Add(app);
  }
  mesh->AddLOD()->SetArrays(v.data(), int32_t(v.size()), f.data(), int32_t(f.size()), true);
  if (TwoLODs) mesh->AddLOD()->SetArrays(v.data(), 3, f.data(), 1, true);
  return mesh;
}

// Owns one visual per test; NewVisual is to be called once, since TearDown deletes what the
// pointer holds last.
class VisualTest : public testing::Test {
 protected:
  void SetUp() override {
    Rig.Create();
    ASSERT_TRUE(Rig.D3D.BeginScene3D());
    Rig.Log().Clear();
  }
  // Runs before Rig is destroyed, so the visual releases its device copy while the device still
  // exists.
  void TearDown() override { delete Visual; }

  TD3DVisual* NewVisual(const TD3DMeshPtr& Mesh) {
    Visual = new TD3DVisual(nullptr);
    Visual->SetMesh(Mesh.Get());
    Visual->SetDirect3D(&Rig.D3D);
    Rig.Log().Clear();
    return Visual;
  }

  TDeviceRig Rig;
  TD3DVisual* Visual = nullptr;
};

}  // namespace

TEST_F(VisualTest, NewVisualIsOpaqueWithTheSharedEmptyMesh) {
  TD3DVisual a(nullptr), b(nullptr);
  EXPECT_EQ(a.RenderFlags(), rfOpaque | rfManaged);
  EXPECT_TRUE(a.UseMeshAppearances());
  ASSERT_NE(a.Mesh(), nullptr);
  EXPECT_EQ(a.Mesh(), b.Mesh());
  EXPECT_EQ(a.Mesh()->GetLODCount(), 0);
  // Nothing to draw: no device calls.
  a.SetDirect3D(&Rig.D3D);
  Rig.Log().Clear();
  a.RenderOpaque();
  EXPECT_EQ(Rig.Log().Count("DrawIndexedPrimitive"), 0u);
  a.SetDirect3D(nullptr);
}

TEST_F(VisualTest, PassFollowsTheAppearancesInUse) {
  TD3DMeshPtr mesh = MakeMesh(2);
  NewVisual(mesh);
  TD3DAppearance* first = mesh->GetAppearances()->GetItem(0);
  struct Step {
    const char* What;
    std::function<void()> Do;
    uint8_t Flags;
  };
  // Kept as a raw pointer because two steps use it; the list owns it once the first of them has
  // added it.
  auto* own = new TD3DAppearance;
  // The steps run in order and build on each other: "back to the mesh" is transparent because of
  // the alpha 0.3 set two steps earlier, which was ignored at the time.
  const Step steps[] = {
      {"opaque mesh", [] {}, rfOpaque | rfManaged},
      {"mesh appearance half transparent", [&] { first->SetMaterial(Tinted(0.5f, 0.5f)); },
       rfTransparent | rfManaged},
      {"back to opaque", [&] { first->SetMaterial(Tinted(0.5f)); }, rfOpaque | rfManaged},
      {"mesh transparent again", [&] { first->SetMaterial(Tinted(0.5f, 0.2f)); }, rfTransparent | rfManaged},
      {"own list (empty, opaque)", [&] { Visual->SetUseMeshAppearances(false); }, rfOpaque | rfManaged},
      {"the mesh no longer counts", [&] { first->SetMaterial(Tinted(0.5f, 0.3f)); }, rfOpaque | rfManaged},
      {"own transparent appearance", [&] {
         own->SetMaterial(Tinted(1, 0.5f));
         Visual->Appearances().Add(own);
       },
       rfTransparent | rfManaged},
      {"back to the mesh (transparent)", [&] { Visual->SetUseMeshAppearances(true); },
       rfTransparent | rfManaged},
      {"own list ignored now", [&] { own->SetMaterial(Tinted(1)); }, rfTransparent | rfManaged},
  };
  for (const Step& s : steps) {
    s.Do();
    EXPECT_EQ(Visual->RenderFlags(), s.Flags) << s.What;
  }
  // Without managed visibility the bit stays clear.
  Visual->SetRenderFlags(rfTransparent);
  // The mesh's appearance still has alpha 0.3, so this is a real change and reaches the handler.
  first->SetMaterial(Tinted(0.5f));
  EXPECT_EQ(Visual->RenderFlags(), rfOpaque);
}

TEST_F(VisualTest, SubsetsAreDrawnLastToFirst) {
  // Three groups start at indices 0, 6 and 12 and are drawn from the last, so 12 comes first. The
  // logged numbers are primitive type, first vertex, vertex count, start index and face count.
  NewVisual(MakeMesh(3));
  Visual->RenderOpaque();
  // Groups of 2 faces (6 indices) each; appearance a has red 0.25 (a + 1).
  EXPECT_EQ(Rig.Log().Texts("DrawIndexedPrimitive"),
            (Texts{"DrawIndexedPrimitive(4, 0, 12, 12, 2)", "DrawIndexedPrimitive(4, 0, 12, 6, 2)",
                   "DrawIndexedPrimitive(4, 0, 12, 0, 2)"}));
  // Same order as the draws: entry 0 belongs to appearance 2, red 0.25 × 3 = 0.75. The rfind
  // checks compare only the beginning of each text.
  const Texts materials = Rig.Log().Texts("SetMaterial");
  ASSERT_EQ(materials.size(), 3u);
  EXPECT_EQ(materials[0].rfind("SetMaterial(0.75 0 0 1", 0), 0u) << materials[0];
  EXPECT_EQ(materials[2].rfind("SetMaterial(0.25 0 0 1", 0), 0u) << materials[2];
  // The world matrix is set first, then the opaque mesh state block.
  EXPECT_EQ(Rig.Log().Count("SetTransform"), 1u);
}

TEST_F(VisualTest, TransparentPassDrawsTheSameSubsets) {
  TD3DMeshPtr mesh = MakeMesh(2);
  NewVisual(mesh);
  // One transparent appearance puts the whole visual in the transparent pass, so the opaque group
  // 0 must be drawn there too.
  mesh->GetAppearances()->GetItem(1)->SetMaterial(Tinted(0.5f, 0.5f));
  Visual->RenderTransparent();
  EXPECT_EQ(Rig.Log().Texts("DrawIndexedPrimitive"),
            (Texts{"DrawIndexedPrimitive(4, 0, 8, 6, 2)", "DrawIndexedPrimitive(4, 0, 8, 0, 2)"}));
}

TEST_F(VisualTest, FillModeIsSetAndRestoredPerVisual) {
  NewVisual(MakeMesh(1));
  struct Case {
    uint8_t Mode;
    Texts States;
  };
  // State 8 is the fill mode: 1 point, 2 wireframe, 3 solid. vfmDevice sets nothing, and vfmSolid
  // logs nothing because the device is solid already; the other two show the change and the way
  // back.
  const Case cases[] = {
      {vfmDevice, {}},
      {vfmWireframe, {"SetRenderState(8, 2)", "SetRenderState(8, 3)"}},
      {vfmPoint, {"SetRenderState(8, 1)", "SetRenderState(8, 3)"}},
      {vfmSolid, {}},
  };
  for (const Case& c : cases) {
    Rig.Log().Clear();
    Visual->SetFillMode(c.Mode);
    Visual->RenderOpaque();
    Texts fill;
    for (const std::string& s : Rig.Log().Texts("SetRenderState"))
      if (s.rfind("SetRenderState(8,", 0) == 0) fill.push_back(s);
    EXPECT_EQ(fill, c.States) << int(c.Mode);
    EXPECT_EQ(Rig.D3D.FillMode(), D3DFILL_SOLID);
    EXPECT_EQ(Rig.Log().Count("DrawIndexedPrimitive"), 1u);
  }
  Visual->SetFillMode(7);
  EXPECT_EQ(Visual->FillMode(), vfmDevice);
}

TEST_F(VisualTest, OwnAppearancesShorterThanTheMeshSkipTheRest) {
  NewVisual(MakeMesh(3));
  auto* own = new TD3DAppearance;
  own->SetMaterial(Tinted(0.9f));
  Visual->Appearances().Add(own);
  // From here the own list of one decides: groups 2 and 1 find no appearance and are skipped, and
  // group 0 is drawn with red 0.9 instead of the mesh's 0.25.
  Visual->SetUseMeshAppearances(false);
  Rig.Log().Clear();
  Visual->RenderOpaque();
  EXPECT_EQ(Rig.Log().Texts("DrawIndexedPrimitive"), (Texts{"DrawIndexedPrimitive(4, 0, 12, 0, 2)"}));
  ASSERT_EQ(Rig.Log().Texts("SetMaterial").size(), 1u);
  EXPECT_EQ(Rig.Log().Texts("SetMaterial")[0].rfind("SetMaterial(0.9 0 0 1", 0), 0u);
}

TEST_F(VisualTest, LevelOfDetailAndCountsComeFromTheMesh) {
  NewVisual(MakeMesh(2, true));
  EXPECT_EQ(Visual->GetLODCount(), 2);
  EXPECT_EQ(Visual->GetLODIndex(1000), 0);
  EXPECT_EQ(Visual->GetLODIndex(10), 1);
  // -1 adds up the levels: 4 faces in LOD 0 and 1 in LOD 1.
  EXPECT_EQ(Visual->GetFaceCount(-1), 5);
  EXPECT_EQ(Visual->GetFaceCount(1), 1);
  EXPECT_EQ(Visual->GetVertexCount(0), 8);
  Visual->SetLOD(1);
  // LOD 0 takes 4 × 3 = 12 indices, so LOD 1 starts at index 12.
  Visual->RenderOpaque();
  // LOD 1 follows LOD 0's 8 vertices in the shared buffer.
  EXPECT_EQ(Rig.Log().Texts("DrawIndexedPrimitive"), (Texts{"DrawIndexedPrimitive(4, 8, 3, 12, 1)"}));
}

TEST_F(VisualTest, MeshChangesAndBounds) {
  TD3DMeshPtr mesh = MakeMesh(2);
  NewVisual(mesh);
  // Reading the box clears cdOwnBox; the checks below use the bit to see whether an action marked
  // the bounds again.
  const TBox3DDbl& box = Visual->GetBoxCached();
  EXPECT_EQ(box.Max.x, 2.0);
  EXPECT_EQ(Visual->Dirty() & cdOwnBox, 0);
  Visual->SetMesh(mesh.Get());
  EXPECT_EQ(Visual->Dirty() & cdOwnBox, 0);
  // Changes the mesh directly, so only the handler registered by SetMesh can tell the visual. The
  // right edge goes from 2 to 3.
  mesh->Translate({1, 0, 0});
  EXPECT_NE(Visual->Dirty() & cdOwnBox, 0);
  EXPECT_EQ(Visual->GetBoxCached().Max.x, 3.0);
  TD3DMeshPtr other = MakeMesh(1);
  Visual->SetMesh(other.Get());
  EXPECT_EQ(Visual->GetBoxCached().Max.x, 1.0);
  // The old mesh no longer reaches the visual.
  mesh->GetAppearances()->GetItem(0)->SetMaterial(Tinted(1, 0.1f));
  // With a handler left on the old mesh, alpha 0.1 would have moved the visual to the transparent
  // pass.
  EXPECT_EQ(Visual->RenderFlags(), rfOpaque | rfManaged);
}

TEST_F(VisualTest, PickTagsTheVisual) {
  NewVisual(MakeMesh(1));
  TFastList* hits = nullptr;
  // Straight down from z = 5 onto the quad at z = 0, hence distance 5. The point (0.25, 0.25) lies
  // inside one triangle only, hence one hit.
  Visual->Pick({0.25, 0.25, 5}, {0, 0, -1}, 0, 100, hits, true);
  ASSERT_NE(hits, nullptr);
  ASSERT_EQ(hits->Count(), 1);
  auto* hit = hits->Get<TPickedFace>(0);
  EXPECT_EQ(hit->Tag, Visual);
  EXPECT_NEAR(hit->Distance, 5, 1e-5);
  ListFreeAll<TPickedFace>(hits);
}

TEST_F(VisualTest, PickKeepsToTheRayInterval) {
  NewVisual(MakeMesh(1));
  struct Case {
    float MinT, MaxT;
    bool NearestOnly;
    int Hits;
  };
  // The face lies 5 along the ray.
  const Case cases[] = {{0, 100, true, 1}, {4.5f, 100, true, 1}, {5.5f, 100, true, 0},
                        {5.5f, 100, false, 0}, {0, 4.5f, false, 0}, {4.5f, 5.5f, false, 1}};
  // Rows with MinT 0 go straight to the mesh test, the others through Pick's filter. A list that
  // is still null afterwards counts as no hit.
  for (const Case& c : cases) {
    TFastList* hits = nullptr;
    Visual->Pick({0.25, 0.25, 5}, {0, 0, -1}, c.MinT, c.MaxT, hits, c.NearestOnly);
    EXPECT_EQ(hits ? hits->Count() : 0, c.Hits) << c.MinT << ".." << c.MaxT;
    ListFreeAll<TPickedFace>(hits);
  }
}

TEST_F(VisualTest, OnlyGlowDiscsAreChildren) {
  NewVisual(MakeMesh(1));
  TD3DVisual child(nullptr);
  try {
    child.SetParent(Visual);
    FAIL() << "accepted a visual as child";
  } catch (const ED3DVisualError& e) {
    EXPECT_STREQ(e.what(), "TD3DVisual.InsertDXComponent: Cannot contain any children except TEmissiveDisc.");
  }
  EXPECT_EQ(Visual->GetChildCount(), 0);
  auto* disc = new TEmissiveDisc(nullptr);
  disc->SetParent(Visual);
  EXPECT_EQ(Visual->GetChildCount(), 1);
}

TEST_F(VisualTest, AssignAndCopyMesh) {
  TD3DMeshPtr mesh = MakeMesh(2);
  NewVisual(mesh);
  Visual->Appearances().Add(new TD3DAppearance);
  TD3DVisual copy(nullptr);
  // Assign shares: both visuals then hold the same mesh object.
  copy.Assign(Visual);
  EXPECT_EQ(copy.Mesh(), mesh.Get());
  EXPECT_EQ(copy.Appearances().GetCount(), 1);
  // CopyMesh on an empty visual does not write into the shared empty mesh.
  TD3DVisual empty(nullptr), other(nullptr);
  // CopyMesh copies: 2 appearances × 2 faces = 4, in a mesh of its own, while other still shows
  // the shared empty one.
  empty.CopyMesh(*Visual);
  EXPECT_EQ(empty.Mesh()->GetFaceCount(-1), 4);
  EXPECT_NE(empty.Mesh(), mesh.Get());
  EXPECT_EQ(other.Mesh()->GetFaceCount(-1), 0);
  EXPECT_EQ(SharedEmptyMesh()->GetLODCount(), 0);
}

// ---------------------------------------------------------------- from VRML

namespace {

class VisualFromVRMLTest : public testing::Test {
 protected:
  void SetUp() override {
    Top = testing::TempDir() + "visuals_vrml_" + std::to_string(::getpid());
    Model = Top + "/model";
    std::filesystem::create_directories(Model + "/maps");
    TGfxImage image;
    image.Width = image.Height = 2;
    image.Pixels.assign(4, 0xFF808080u);
    const std::vector<uint8_t> png = EncodePng(image);
    // secret.png really exists one folder above the model, so a lookup that followed "../" would
    // find it. The two textures differ in letter case from the names asked for.
    for (const std::string& f : {Model + "/Wood.PNG", Model + "/maps/Deck.png", Top + "/secret.png"})
      std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  void TearDown() override { std::filesystem::remove_all(Top); }

  std::string Top, Model;
};

}  // namespace

TEST_F(VisualFromVRMLTest, OnlyShapesMakeVisuals) {
  TVRMLSphere sphere("k");
  try {
    delete TD3DVisual::CreateFromVRMLNode(Model, &sphere, false);
    FAIL();
  } catch (const ED3DVisualError& e) {
    EXPECT_STREQ(e.what(), "TD3DVisual.CreateFromVRMLNode: Unknown node type.");
  }
  // Null fails the same cast and raises the same error class.
  EXPECT_THROW(TD3DVisual::CreateFromVRMLNode(Model, nullptr, false), ED3DVisualError);
}

TEST_F(VisualFromVRMLTest, TexturedSphereGetsAnUntintedMaterial) {
  struct Case {
    std::string Url;
    std::string Texture;
  };
  // The file-name part after the last '\' or ':'; '/' keeps a sub-folder;
  // letter case is matched on disk; nothing leaves the model's folder.
  const Case cases[] = {
      {"wood.png", Model + "/Wood.PNG"},
      {"C:\\models\\textures\\WOOD.png", Model + "/Wood.PNG"},
      {"maps/deck.PNG", Model + "/maps/Deck.png"},
      {"../secret.png", ""},
      {"/etc/secret.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Url);
    TVRMLSphere sphere("sphere-key");
    TVRMLMaterial material("m");
    material.diffuseColor = {0.2f, 0.4f, 0.6f};
    material.transparency = 0.25f;
    TVRMLImageTexture texture("t");
    // Only the first URL is used; "other.png" is there to be ignored.
    texture.url = {c.Url, "other.png"};
    TVRMLAppearance appearance("a");
    appearance.material = &material;
    appearance.texture = &texture;
    TVRMLShape shape("s");
    shape.Name = "Hull-1";
    shape.geometry = &sphere;
    shape.appearance = &appearance;
    std::unique_ptr<TD3DVisual> v(TD3DVisual::CreateFromVRMLNode(Model, &shape, false));
    // The hyphen of "Hull-1" is dropped on the way to the component name.
    EXPECT_EQ(v->Name(), "Hull1");
    EXPECT_GT(v->Mesh()->GetFaceCount(-1), 0);
    TD3DAppearanceList* list = v->Mesh()->GetAppearances();
    ASSERT_EQ(list->GetCount(), 1);
    const TD3DAppearance* a = list->GetItem(0);
    // A refused name may give no path or one inside the model's folder; what counts is that it
    // does not lead outside.
    if (c.Texture.empty())
      EXPECT_TRUE(a->TexturePath().empty() || a->TexturePath().rfind(Model + "/", 0) == 0) << a->TexturePath();
    else
      EXPECT_EQ(a->TexturePath(), c.Texture);
    // White in each row, also when the texture name was refused: a non-empty URL is enough to
    // replace the colours.
    EXPECT_EQ(a->Material().Diffuse.r, 1.0f);
    EXPECT_EQ(a->Material().Diffuse.g, 1.0f);
    EXPECT_EQ(a->Material().Ambient.b, 1.0f);
    EXPECT_EQ(a->Material().Diffuse.a, 0.75f);
    EXPECT_EQ(v->RenderFlags(), rfTransparent | rfManaged);
  }
}

TEST_F(VisualFromVRMLTest, ShapeWithoutGeometryKeepsTheSharedMeshClean) {
  TVRMLMaterial material("m");
  TVRMLAppearance appearance("a");
  appearance.material = &material;
  TVRMLShape shape("s");
  shape.appearance = &appearance;
  std::unique_ptr<TD3DVisual> v(TD3DVisual::CreateFromVRMLNode(Model, &shape, false));
  EXPECT_EQ(v->Mesh()->GetAppearances()->GetCount(), 1);
  // Without a texture the material keeps its colours; 0.8 is VRML's default diffuse value.
  EXPECT_EQ(v->Mesh()->GetAppearances()->GetItem(0)->Material().Diffuse.r, 0.8f);
  // The appearance went to the visual's own mesh; in the shared one, the other empty visuals would
  // get it too.
  EXPECT_EQ(SharedEmptyMesh()->GetAppearances()->GetCount(), 0);
}
