/*
 * Tests the node classes by parsing short VRML texts with a real TVRMLReader, so the node type
 * table, each class's field reading and its defaults are exercised together. Parse yields the
 * reader, First picks out its first root node, and ErrorCodeOf reduces a parse to a number for the
 * table-driven cases. Nodes are reached through plain pointers, and tests that inspect them hold
 * the reader in a local variable meanwhile. Only the component name test builds a node without a
 * reader.
 */
#include "engine3d/formats/vrml_nodes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The constructor does the whole parse, so a syntax error leaves here as an exception and a
// returned reader already has its nodes. The header line is added here; bodies hold only nodes.
std::unique_ptr<TVRMLReader> Parse(const std::string& body) {
  return std::make_unique<TVRMLReader>(TVRMLSource{"#VRML V2.0 utf8\n" + body, "n"});
}

// Null when the text produced no root node. The tests dereference the result unchecked, so their
// text must begin with a node of type T.
template <class T>
T* First(const TVRMLReader& r) {
  return r.RootNodes().empty() ? nullptr : DynamicCast<T>(r.RootNodes()[0]);
}

// Gives the code of the syntax error raised by body, or -1 when it parses. Other exception types
// pass through and fail the calling test.
int ErrorCodeOf(const std::string& body) {
  try {
    Parse(body);
  } catch (const EVRMLSyntaxError& e) {
    return e.ErrorCode;
  }
  return -1;
}

// Defaults as the VRML 97 standard (ISO/IEC 14772-1, clause 6) gives them.
TEST(VrmlNodeDefaults, EmptyBodiesGiveTheStandardDefaults) {
  auto r = Parse(
      "Box {} Transform {} Collision {} Cone {} Cylinder {} Sphere {} Material {} TimeSensor {} "
      "Viewpoint {} SpotLight {} NavigationInfo {} Extrusion {} Switch {} FontStyle {} Background {}");
  const auto& n = r->RootNodes();
  // Stops the test before the fixed indexes below, which follow the order of the nodes in the
  // text.
  ASSERT_EQ(n.size(), 15u);
  auto* box = DynamicCast<TVRMLBox>(n[0]);
  EXPECT_EQ(box->size.x, 2);
  EXPECT_EQ(box->size.y, 2);
  EXPECT_EQ(box->size.z, 2);
  auto* t = DynamicCast<TVRMLTransform>(n[1]);
  EXPECT_EQ(t->rotation.z, 1);
  EXPECT_EQ(t->rotation.angle, 0);
  EXPECT_EQ(t->scale.x, 1);
  EXPECT_EQ(t->bboxSize.x, -1);
  EXPECT_TRUE(t->children.empty());
  EXPECT_TRUE(DynamicCast<TVRMLCollision>(n[2])->collide);
  auto* cone = DynamicCast<TVRMLCone>(n[3]);
  EXPECT_EQ(cone->bottomRadius, 1);
  EXPECT_EQ(cone->height, 2);
  EXPECT_TRUE(cone->side && cone->bottom);
  auto* cyl = DynamicCast<TVRMLCylinder>(n[4]);
  EXPECT_TRUE(cyl->top && cyl->bottom && cyl->side);
  EXPECT_EQ(cyl->radius, 1);
  EXPECT_EQ(DynamicCast<TVRMLSphere>(n[5])->radius, 1);
  auto* m = DynamicCast<TVRMLMaterial>(n[6]);
  EXPECT_FLOAT_EQ(m->ambientIntensity, 0.2f);
  EXPECT_FLOAT_EQ(m->diffuseColor.g, 0.8f);
  EXPECT_FLOAT_EQ(m->shininess, 0.2f);
  EXPECT_EQ(m->transparency, 0);
  auto* ts = DynamicCast<TVRMLTimeSensor>(n[7]);
  EXPECT_EQ(ts->cycleInterval, 1);
  EXPECT_TRUE(ts->enabled);
  EXPECT_FALSE(ts->loop);
  auto* vp = DynamicCast<TVRMLViewpoint>(n[8]);
  EXPECT_EQ(vp->fieldOfView, 0.785398f);
  EXPECT_EQ(vp->position.z, 10);
  auto* spot = DynamicCast<TVRMLSpotLight>(n[9]);
  EXPECT_EQ(spot->beamWidth, 1.570796f);
  EXPECT_EQ(spot->radius, 100);
  EXPECT_EQ(spot->attenuation.x, 1);
  auto* nav = DynamicCast<TVRMLNavigationInfo>(n[10]);
  // The outer parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the comma inside the braces.
  EXPECT_EQ(nav->type, (TDynStringArray{"WALK", "ANY"}));
  EXPECT_EQ(nav->avatarSize.size(), 3u);
  auto* ex = DynamicCast<TVRMLExtrusion>(n[11]);
  EXPECT_EQ(ex->crossSection.size(), 5u);
  EXPECT_EQ(ex->spine.size(), 2u);
  EXPECT_EQ(ex->spine[1].y, 1);
  EXPECT_EQ(DynamicCast<TVRMLSwitch>(n[12])->whichChoice, -1);
  auto* fs = DynamicCast<TVRMLFontStyle>(n[13]);
  EXPECT_EQ(fs->family, (TDynStringArray{"SERIF"}));
  EXPECT_EQ(fs->style, "PLAIN");
  auto* bg = DynamicCast<TVRMLBackground>(n[14]);
  ASSERT_EQ(bg->skyColor.size(), 1u);
  EXPECT_EQ(bg->skyColor[0].r, 0);
}

TEST(VrmlNodeTable, AllFiftyFourTypesAreKnown) {
  const char* names[] = {"Anchor", "Appearance", "AudioClip", "Background", "Billboard", "Box", "Collision", "Color",
                         "ColorInterpolator", "Cone", "Coordinate", "CoordinateInterpolator", "Cylinder",
                         "CylinderSensor", "DirectionalLight", "ElevationGrid", "Extrusion", "Fog", "FontStyle",
                         "Group", "ImageTexture", "IndexedFaceSet", "IndexedLineSet", "Inline", "LOD", "Material",
                         "MovieTexture", "NavigationInfo", "Normal", "NormalInterpolator", "OrientationInterpolator",
                         "PixelTexture", "PlaneSensor", "PointLight", "PointSet", "PositionInterpolator",
                         "ProximitySensor", "ScalarInterpolator", "Script", "Shape", "Sound", "Sphere",
                         "SphereSensor", "SpotLight", "Switch", "Text", "TextureCoordinate", "TextureTransform",
                         "TimeSensor", "TouchSensor", "Transform", "Viewpoint", "VisibilitySensor", "WorldInfo"};
  // Dropping or adding a name without changing the count breaks the build.
  static_assert(std::size(names) == 54);
  for (const char* name : names) {
    const TVRMLNodeClass* c = FindNodeClass(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(std::string(c->ClassInfo->Name), std::string("TVRML") + name);
    auto r = Parse(std::string(name) + " {}");
    ASSERT_EQ(r->NodeCount(), 1) << name;
    // The table entry and the node the reader creates must agree on the class, so an entry that
    // builds another type fails here.
    EXPECT_EQ(r->Node(0)->ClassType(), c->ClassInfo);
  }
  // Type names are found despite different letter case, unlike field names. The shared base
  // TVRMLParentNode is not a type a file can use.
  EXPECT_EQ(FindNodeClass("transform"), FindNodeClass("Transform"));
  EXPECT_EQ(FindNodeClass("Parent"), nullptr);
  EXPECT_EQ(FindNodeClass("ParentNode"), nullptr);
}

TEST(VrmlNodeFields, ClassRestrictedFieldsAndUnknownProperties) {
  // A code of -1 means the text must parse. The Transform row mixes an inherited field with an own
  // one: children is resolved by the parent class, translation by Transform. Group has no
  // translation, so that name climbs to TVRMLNode and is rejected.
  const std::pair<const char*, int> cases[] = {
      {"Appearance { texture MovieTexture {} }", vseTypeMismatch},
      {"Appearance { material Appearance {} }", vseTypeMismatch},
      {"IndexedFaceSet { coord Normal {} }", vseTypeMismatch},
      {"IndexedLineSet { color Coordinate {} }", vseTypeMismatch},
      {"Appearance { material NULL texture ImageTexture {} }", -1},
      {"Shape { geometry Text { string \"hi\" } }", -1},
      {"PixelTexture {}", -1},
      {"PixelTexture { image 0 0 0 }", vseUnknownProperty},
      {"Box { Size 1 1 1 }", vseUnknownProperty},  // field names keep their letter case
      {"Group { translation 1 2 3 }", vseUnknownProperty},
      {"Transform { children [] translation 1 2 3 }", -1},
  };
  for (const auto& [body, code] : cases) EXPECT_EQ(ErrorCodeOf(body), code) << body;
}

TEST(VrmlNodeFields, ALaterValueReplacesAnEarlierOne) {
  auto r = Parse("Transform { translation 1 2 3 translation 4 5 6 }");
  EXPECT_EQ(First<TVRMLTransform>(*r)->translation.x, 4);
}

TEST(VrmlNodeFields, TimeSensorTimesAreStoredAsFloats) {
  auto r = Parse("TimeSensor { cycleInterval 0.1 startTime 1e9 }");
  auto* t = First<TVRMLTimeSensor>(*r);
  // The float literal matters: 0.1 stored as a float differs from the double 0.1, so comparing
  // with the latter would fail.
  EXPECT_EQ(t->cycleInterval, 0.1f);
  EXPECT_EQ(t->startTime, 1e9f);
}

TEST(VrmlMaterial, ConversionToTheDeviceMaterial) {
  struct TCase {
    const char* body;
    float diffuseAlpha, specularR, power;
  };
  // Row one has red 0.0005, below the 0.001 limit, so power is 0 despite shininess 1. Row two
  // gives 128 x 0.5 = 64. Row three loses its white specular because shininess is 0. Row four
  // gives alpha 1 - 0.25 = 0.75, and the default black specular leaves power 0.
  const TCase cases[] = {
      {"Material { specularColor 0.0005 0 0 shininess 1 }", 1, 0, 0},
      {"Material { specularColor 1 1 1 shininess 0.5 }", 1, 1, 64},
      {"Material { specularColor 1 1 1 shininess 0 }", 1, 0, 0},
      {"Material { transparency 0.25 }", 0.75f, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.body);
    D3DMATERIAL8 m;
    First<TVRMLMaterial>(*r)->GetD3DMaterial(m);
    EXPECT_EQ(m.Diffuse.a, c.diffuseAlpha) << c.body;
    EXPECT_EQ(m.Ambient.a, c.diffuseAlpha) << c.body;
    EXPECT_EQ(m.Specular.r, c.specularR) << c.body;
    EXPECT_EQ(m.Power, c.power) << c.body;
    EXPECT_EQ(m.Emissive.a, 0) << c.body;
  }
  auto r = Parse("Material { diffuseColor 0.1 0.2 0.3 emissiveColor 0.4 0.5 0.6 ambientIntensity 1 }");
  D3DMATERIAL8 m;
  First<TVRMLMaterial>(*r)->GetD3DMaterial(m);
  EXPECT_EQ(m.Ambient.r, 0.1f);  // ambientIntensity is not used
  EXPECT_EQ(m.Ambient.b, 0.3f);
  EXPECT_EQ(m.Emissive.g, 0.5f);
}

TEST(VrmlNode, ComponentNames) {
  // The digit test applies after filtering: "$9-mast" becomes "9mast", then "_9mast". "---"
  // filters down to nothing and gets no underscore. Bytes above 127 are dropped one by one,
  // leaving "t".
  const std::pair<const char*, const char*> cases[] = {
      {"$9-mast", "_9mast"}, {"Hull_1", "Hull_1"}, {"a.b c", "abc"}, {"", ""}, {"\xE9t\xE9", "t"}, {"---", ""},
  };
  for (const auto& [name, expected] : cases) {
    TVRMLNode node("k");
    node.Name = name;
    EXPECT_EQ(node.GetComponentName(), expected) << name;
  }
}

}  // namespace
