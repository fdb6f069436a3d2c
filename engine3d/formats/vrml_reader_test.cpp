/*
 * Tests the VRML 2.0 reader from the header line to the finished node graph. Small texts held in
 * memory cover the header, error codes and positions, value formats and the rules for names,
 * routes and nesting. A larger boat model is then read from plain and gzip files in a temporary
 * folder, where the same graph, the size limit and the memory peak are checked. Table-driven tests
 * run row by row and name the failing row through SCOPED_TRACE or the message of the check.
 */
#include "engine3d/formats/vrml_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "engine3d/formats/allocation_meter_test_support.h"
#include "engine3d/formats/vrml_nodes.h"
#include "foundation/gzip_stream.h"
#include "platform/core/streams.h"
#include "platform/core/testing/test_folders.h"

namespace {

const std::string kHeader = "#VRML V2.0 utf8\n";

// The reader parses in its constructor, so a syntax error leaves this call as an exception. The id
// becomes the front part of the node keys.
std::unique_ptr<TVRMLReader> Parse(const std::string& body, const std::string& id = "id") {
  return std::make_unique<TVRMLReader>(TVRMLSource{kHeader + body, id});
}

// Fetches a top-level node as class T. A bad index or another class records a failure and gives
// null; the checks are the EXPECT kind because the ASSERT macros cannot be used in a function that
// returns a value.
template <class T>
T* Root(const TVRMLReader& r, size_t i = 0) {
  EXPECT_LT(i, r.RootNodes().size());
  // EXPECT_LT records the failure but carries on, so a bad index has to be stopped here before it
  // is used.
  if (i >= r.RootNodes().size()) return nullptr;
  T* node = DynamicCast<T>(r.RootNodes()[i]);
  EXPECT_NE(node, nullptr) << "root " << i << " has another class";
  return node;
}

struct THeaderCase {
  const char* text;
  int code;  // -1: accepted
};

TEST(VrmlHeader, VariantsAreAcceptedOrRefusedWithTheirCode) {
  // Code 0 means the text does not open with the exact signature: a byte order mark, a leading
  // line break, lower case or a missing blank is enough. Code 1 is the 1.0 header, and code 2 a
  // good version with another encoding word, compared with case, so UTF8 fails. Words after utf8
  // and a blank or tab are ignored, and the closing line break may be absent.
  const THeaderCase cases[] = {
      {"#VRML V2.0 utf8\n", -1},
      {"#VRML V2.0 utf8", -1},
      {"#VRML V2.0 utf8 CosmoWorlds V1.0\nGroup {}", -1},
      {"#VRML V2.0 utf8\tignored words\r\nGroup {}", -1},
      {"\xEF\xBB\xBF#VRML V2.0 utf8\n", 0},
      {"\n#VRML V2.0 utf8\n", 0},
      {"#vrml V2.0 utf8\n", 0},
      {"#VRML V2.0utf8\n", 0},
      {"", 0},
      {"#VRML V1.0 ascii\n", 1},
      {"#VRML V2.0 UTF8\n", 2},
      {"#VRML V2.0 utf-8\n", 2},
      {"#VRML V2.0 \n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.code < 0) {
      EXPECT_NO_THROW(TVRMLReader(TVRMLSource{c.text, "x"}));
      continue;
    }
    // Only the header error is caught; another exception type would leave the test body and count
    // as a failure.
    try {
      TVRMLReader r(TVRMLSource{c.text, "x"});
      ADD_FAILURE() << "accepted";
    } catch (const EVRMLHeaderError& e) {
      EXPECT_EQ(e.ErrorCode, c.code);
      EXPECT_EQ(e.Message(), "Header error: " + e.ErrorText);
    }
  }
}

// Builds the errors from bare codes, which pins the user-visible texts without any parsing.
TEST(VrmlHeader, MessagesNameTheProblem) {
  EXPECT_EQ(EVRMLHeaderError(1).Message(), "Header error: VRML 1.0 files are not supported");
  EXPECT_EQ(EVRMLHeaderError(2).Message(), "Header error: Encoding not supported (only utf-8 is supported)");
}

struct TErrorCase {
  const char* body;  // after a one-line header, so line 2 is the body's first line
  int code, line, column;
};

// Each row must fail with exactly one code at one position, so a change in how far the reader has
// moved on before it complains shows up here even when the code stays right.
TEST(VrmlSyntax, ErrorsCarryCodeLineAndColumn) {
  // Unknown names are reported at the token that follows them: in "Gruop {}" the name fills
  // columns 1 to 5 and the error stands at the brace in column 7. Malformed or oversized numbers
  // are reported at their own first character. When the text runs out, the column is one past its
  // end, so the seven characters of "Group {" give column 8.
  const TErrorCase cases[] = {
      {"}", 0, 2, 1},
      {"\r\n  }", 0, 3, 3},  // the carriage return does not count
      {"Gruop {}", 1, 2, 7},
      {"Group { children [ Box {} }", 0, 2, 27},
      {"Group { children [ Box {}", 5, 2, 26},
      {"Box }", 4, 2, 5},
      {"Box { size 1 2 }", 8, 2, 16},
      {"Box { size 1 2 x }", 8, 2, 16},
      {"Box { colour 1 }", 9, 2, 14},
      {"Box { exposedField SFFloat a 1 }", 9, 2, 20},
      {"Box { field SFFlot a 1 }", 2, 2, 20},
      {"Box { field 1 }", 0, 2, 13},
      {"Group { children USE nothing }", 3, 2, 30},
      {"Appearance { texture MovieTexture {} }", 10, 2, 38},
      {"WorldInfo { title unquoted }", 11, 2, 19},
      {"WorldInfo { title \"open }", 11, 2, 26},
      {"Cone { side true }", 12, 2, 18},
      {"Cone { side 1 }", 0, 2, 13},
      {"PROTO P [] {}", 14, 2, 1},
      {"EXTERNPROTO P [] \"x\"", 15, 2, 1},
      {"DEF A Group {} ROUTE A.x B.y", 13, 2, 26},
      {"DEF A Group {} ROUTE A x TO A.y", 7, 2, 24},
      {"DEF A Group {} ROUTE A.x TO B.y", 3, 2, 30},
      {"Switch { whichChoice 2147483648 }", 8, 2, 22},
      {"Switch { whichChoice 0x }", 8, 2, 22},
      {"Switch { whichChoice 0x80000000 }", 8, 2, 22},
      {"Switch { whichChoice - 1 }", 8, 2, 22},
      {"Box { size 1.2.3 0 0 }", 8, 2, 12},
      {"Group {", 0, 2, 8},
      {"DEF", 0, 2, 4},
      // Past the largest 32-bit float: refused at the number, never
      // turned into infinity.
      {"Box { size 1 3.4028236e38 1 }", 17, 2, 14},
      {"Transform { rotation 0 1 0 -1e39 }", 17, 2, 28},
      {"Coordinate { point [ 0 0 0, 1 1e300 1 ] }", 17, 2, 31},
      {"Box { size 1 1e400 1 }", 8, 2, 14},  // beyond even a double
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      Parse(c.body);
      ADD_FAILURE() << "accepted";
    } catch (const EVRMLSyntaxError& e) {
      // The message is added to the three checks because it shows the actual text and position
      // together, while the trace only names the body.
      EXPECT_EQ(e.ErrorCode, c.code) << e.Message();
      EXPECT_EQ(e.Line, c.line) << e.Message();
      EXPECT_EQ(e.Column, c.column) << e.Message();
    }
  }
}

// The constructor takes code, line, column, and the message prints line before column. A code
// without a text, such as 200, gives "Unknown error".
TEST(VrmlSyntax, MessageFormatAndTexts) {
  EVRMLSyntaxError e(3, 12, 7);
  EXPECT_EQ(e.Message(), "Syntax error (12, 7): Undeclared identifier");
  EXPECT_EQ(VRMLSyntaxErrorText(14), "\"PROTO\" found. Prototypes are not supported.");
  EXPECT_EQ(VRMLSyntaxErrorText(4), "\"{\" expected");
  EXPECT_EQ(VRMLSyntaxErrorText(200), "Unknown error");
}

// The sign comes before the 0x and counts in the range check: -0x80000000 is INT32_MIN, while
// 0x80000000 without the sign is refused in the error table.
TEST(VrmlValues, Int32Forms) {
  const std::pair<const char*, int32_t> cases[] = {
      {"0x1F", 31}, {"0X1f", 31}, {"-0x10", -16}, {"+7", 7}, {"-7", -7}, {"0", 0},
      {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"0x7FFFFFFF", INT32_MAX}, {"-0x80000000", INT32_MIN},
  };
  for (const auto& [text, value] : cases) {
    auto r = Parse(std::string("Switch { whichChoice ") + text + " }");
    EXPECT_EQ(Root<TVRMLSwitch>(*r)->whichChoice, value) << text;
  }
}

TEST(VrmlValues, FloatsStringsAndSeparators) {
  // Commas count as blanks, with or without spaces around them. The C++ literal adds one layer of
  // escapes: the reader sees a\"b and drops the backslash, sees back\\slash and keeps one of the
  // two, and sees x\ny with a backslash and an n, which both stay. A real line break inside a
  // string is kept as well.
  auto r = Parse(
      "Transform { translation 1,2,3 scale 4 , 5 ,6 center -.5 +2.5e1 1E-2 rotation 0 1 0 3.14159 }\n"
      "WorldInfo { title \"a\\\"b\" info [ \"back\\\\slash\", \"x\\ny\", \"two\nlines\" ] }\n"
      "Material { diffuseColor -1 0.5 7 }");
  auto* t = Root<TVRMLTransform>(*r, 0);
  EXPECT_EQ(t->translation.x, 1);
  EXPECT_EQ(t->translation.y, 2);
  EXPECT_EQ(t->translation.z, 3);
  EXPECT_EQ(t->scale.y, 5);
  EXPECT_EQ(t->center.x, -0.5f);
  EXPECT_EQ(t->center.y, 25.0f);
  // 1E-2 has no exact binary form, so the f suffix matters: the stored float would not equal the
  // double 0.01.
  EXPECT_EQ(t->center.z, 0.01f);
  EXPECT_EQ(t->rotation.angle, 3.14159f);
  auto* w = Root<TVRMLWorldInfo>(*r, 1);
  EXPECT_EQ(w->title, "a\"b");
  ASSERT_EQ(w->info.size(), 3u);
  EXPECT_EQ(w->info[0], "back\\slash");
  EXPECT_EQ(w->info[1], "x\\ny");
  EXPECT_EQ(w->info[2], "two\nlines");
  auto* m = Root<TVRMLMaterial>(*r, 2);
  // Colour parts outside 0..1 are clamped without an error: -1 becomes 0 and 7 becomes 1.
  EXPECT_EQ(m->diffuseColor.r, 0);
  EXPECT_EQ(m->diffuseColor.g, 0.5f);
  EXPECT_EQ(m->diffuseColor.b, 1);
}

// The bound lies where rounding to float would leave the finite range: 3.4028235e38 still rounds
// down to the largest float, while 3.4028236e38 in the error table is refused.
TEST(VrmlValues, FloatsAtTheEdgeOfTheSingleRangeAreKept) {
  // FLT_MAX as printed with nine digits lies just above it and rounds to it.
  auto r = Parse("Transform { translation 3.4028235e38 -3.4028234e38 1e-46 scale 1 1 1 }");
  auto* t = Root<TVRMLTransform>(*r, 0);
  EXPECT_EQ(t->translation.x, std::numeric_limits<float>::max());
  EXPECT_EQ(t->translation.y, -std::numeric_limits<float>::max());
  EXPECT_EQ(t->translation.z, 0.0f);  // below the range a value is rounded to 0
  EXPECT_EQ(VRMLSyntaxErrorText(vseNumberOutOfRange), "Number out of range");
}

TEST(VrmlValues, MultipleValueFields) {
  // A list may be bracketed, with or without commas, or be one bare value such as key 0.5. Empty
  // brackets give an empty list. In the point list the commas stand between triples, and the
  // fifteen numbers make five points.
  auto r = Parse(
      "ScalarInterpolator { key [0 1] keyValue [ 2.5, 3.5 ] }\n"
      "ScalarInterpolator { key 0.5 keyValue [] }\n"
      "Group { children [ NULL ] }\n"
      "Coordinate { point [ 0 0 0, 1 1 1, 2 2 2, 3 3 3, 4 4 4 ] }");
  auto* a = Root<TVRMLScalarInterpolator>(*r, 0);
  EXPECT_EQ(a->key, (TDynSingleArray{0, 1}));
  EXPECT_EQ(a->keyValue, (TDynSingleArray{2.5f, 3.5f}));
  auto* b = Root<TVRMLScalarInterpolator>(*r, 1);
  EXPECT_EQ(b->key, (TDynSingleArray{0.5f}));
  // One key with no key values is accepted, so the reader does not compare the lengths of the two
  // lists; code that uses them must.
  EXPECT_TRUE(b->keyValue.empty());
  auto* g = Root<TVRMLGroup>(*r, 2);
  ASSERT_EQ(g->children.size(), 1u);
  // NULL takes up an entry, so code that walks children has to expect null pointers.
  EXPECT_EQ(g->children[0], nullptr);
  auto* c = Root<TVRMLCoordinate>(*r, 3);
  ASSERT_EQ(c->point.size(), 5u);
  EXPECT_EQ(c->point[4].z, 4);
}

TEST(VrmlStructure, TypeNamesIgnoreCaseKeywordsDoNot) {
  auto r = Parse("transform { } GROUP { } NULL");
  ASSERT_EQ(r->RootNodes().size(), 3u);
  EXPECT_NE(DynamicCast<TVRMLTransform>(r->RootNodes()[0]), nullptr);
  EXPECT_NE(DynamicCast<TVRMLGroup>(r->RootNodes()[1]), nullptr);
  // NULL at the top level also takes up a root entry, which keeps the count at 3.
  EXPECT_EQ(r->RootNodes()[2], nullptr);
  // "def" is not the keyword: it is taken as a node type name.
  EXPECT_THROW(Parse("def A Group {}"), EVRMLSyntaxError);
}

TEST(VrmlStructure, DefNamesIgnoreCaseAndTheFirstDefinitionStays) {
  // Both USE spellings find node 0, since the second DEF with an equal name does not replace the
  // first.
  auto r = Parse("DEF A Group {} DEF a Transform {} Group { children [ USE A USE a ] }");
  auto* user = Root<TVRMLGroup>(*r, 2);
  ASSERT_EQ(user->children.size(), 2u);
  EXPECT_EQ(user->children[0], r->RootNodes()[0]);
  EXPECT_EQ(user->children[1], r->RootNodes()[0]);
  // The later node still carries its own name as written, although USE does not reach it.
  EXPECT_EQ(r->RootNodes()[1]->Name, "a");
  EXPECT_EQ(r->NodeCount(), 3);  // USE shares, it creates nothing
}

// A name can be used only once its node's body has closed. Otherwise a node could become its own
// child, and a walk down the graph would not end.
TEST(VrmlStructure, UseOfANodeInsideItsOwnBodyIsRefused) {
  try {
    Parse("DEF Loop Group { children [ USE Loop ] }");
    FAIL();
  } catch (const EVRMLSyntaxError& e) {
    // The same code as for a name that was never declared.
    EXPECT_EQ(e.ErrorCode, 3);
  }
  // After the body has closed the name may be used anywhere.
  EXPECT_NO_THROW(Parse("DEF Done Group {} Group { children USE Done }"));
}

TEST(VrmlStructure, RoutesAreCheckedThenDropped) {
  // Both ends must name known nodes, but the event names are not checked: a and b pass. The second
  // route stands inside a node body and is written in lower case, and it is counted too.
  auto r = Parse(
      "DEF T TimeSensor {} DEF P PositionInterpolator {}\n"
      "ROUTE T.fraction_changed TO P.set_fraction\n"
      "Group { route T.a TO P.b }");
  EXPECT_EQ(r->RouteCount(), 2);
  EXPECT_EQ(r->RootNodes().size(), 3u);
  // The three nodes are T, P and the Group; routes add no nodes and no roots.
  EXPECT_EQ(r->NodeCount(), 3);
}

TEST(VrmlStructure, InterfaceDeclarationsAreSkipped) {
  // The declared default values must still be read by their type to find where the next item
  // begins: the SFNode one is a whole Box node, the MFInt32 one a bracketed list. Only then is url
  // recognised as a field of the Script itself.
  auto r = Parse(
      "Script { eventIn SFFloat set_x eventOut SFVec3f pos_changed field SFNode helper Box {} "
      "field MFInt32 list [1 2 3] field SFString s \"x\" url \"s.js\" }");
  auto* s = Root<TVRMLScript>(*r);
  EXPECT_EQ(s->url, (TDynStringArray{"s.js"}));
}

// A stray closing bracket ends reading without an error, unlike a stray closing brace, which the
// error table expects to fail with code 0.
TEST(VrmlStructure, TopLevelBracketEndsTheFileSilently) {
  auto r = Parse("Group {} ] this is ignored {{{");
  EXPECT_EQ(r->RootNodes().size(), 1u);
}

TEST(VrmlStructure, ZeroByteEndsTheText) {
  std::string body = "Group {}";
  // The zero is appended as a character because a string built from a literal would stop at it.
  // The unclosed text behind it would raise an error if it were read.
  body += '\0';
  body += "garbage {";
  auto r = Parse(body);
  EXPECT_EQ(r->RootNodes().size(), 1u);
}

TEST(VrmlStructure, KeysAreFileIdAndCreationNumber) {
  // The number follows the id with no separator, so "file.wrl4D2" and 0 give "file.wrl4D20".
  // Nested nodes are numbered along with the roots: Cone is the second root but has number 3.
  auto r = Parse("Group { children [ Box {} Sphere {} ] } Cone {}", "file.wrl4D2");
  ASSERT_EQ(r->NodeCount(), 4);
  EXPECT_EQ(r->Node(0)->Key, "file.wrl4D20");
  EXPECT_EQ(r->Node(2)->Key, "file.wrl4D22");
  EXPECT_EQ(r->Node(3)->Key, "file.wrl4D23");
  EXPECT_NE(DynamicCast<TVRMLCone>(r->Node(3)), nullptr);
}

// The nesting limit turns very deep input into an ordinary syntax error before the call stack runs
// out. The body is also never closed, yet the depth error has to come first.
TEST(VrmlStructure, DeepNestingIsRefusedNotOverflowed) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "Group { children ";
  try {
    Parse(body);
    FAIL();
  } catch (const EVRMLSyntaxError& e) {
    EXPECT_EQ(e.ErrorCode, vseNestingTooDeep);
  }
}

// Carries its own header and goes to the reader as it stands. CheckModel relies on the order of
// the children and on the values here, so the two must be changed together.
const char* const kModel =
    "#VRML V2.0 utf8\n"
    "# a small boat\n"
    "DEF Hull Transform {\n"
    "  translation 0 1 0\n"
    "  children [\n"
    "    Shape {\n"
    "      appearance Appearance {\n"
    "        material Material { diffuseColor 1 0 0 transparency 0.25 }\n"
    "        texture ImageTexture { url \"wood.jpg\" }\n"
    "      }\n"
    "      geometry IndexedFaceSet {\n"
    "        coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
    "        coordIndex [ 0 1 2 3 -1 ]\n"
    "        texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
    "        solid FALSE\n"
    "      }\n"
    "    }\n"
    "    Shape { geometry Box { size 1 2 3 } }\n"
    "    Shape { geometry Cone { height 4 } }\n"
    "    Shape { geometry Cylinder { top FALSE } }\n"
    "    Shape { geometry Sphere { radius 0.5 } }\n"
    "    DEF Clock TimeSensor { cycleInterval 2.5 loop TRUE }\n"
    "    DEF Mover PositionInterpolator { key [0 1] keyValue [0 0 0, 0 0 5] }\n"
    "    DEF Turner OrientationInterpolator { key [0 1] keyValue [0 1 0 0, 0 1 0 3.14] }\n"
    "  ]\n"
    "}\n"
    "ROUTE Clock.fraction_changed TO Mover.set_fraction\n";

// Shared by the plain, gzip and size tests. A failed ASSERT leaves only this function, so the
// calling test goes on after it.
void CheckModel(const TVRMLReader& r) {
  ASSERT_EQ(r.RootNodes().size(), 1u);
  auto* hull = DynamicCast<TVRMLTransform>(r.RootNodes()[0]);
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(hull->Name, "Hull");
  EXPECT_EQ(hull->translation.y, 1);
  // Five shapes followed by the three named nodes; the fixed indices below depend on this order.
  ASSERT_EQ(hull->children.size(), 8u);
  auto* shape = DynamicCast<TVRMLShape>(hull->children[0]);
  ASSERT_NE(shape, nullptr);
  auto* app = DynamicCast<TVRMLAppearance>(shape->appearance);
  ASSERT_NE(app, nullptr);
  auto* tex = DynamicCast<TVRMLImageTexture>(app->texture);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->url, (TDynStringArray{"wood.jpg"}));
  auto* ifs = DynamicCast<TVRMLIndexedFaceSet>(shape->geometry);
  ASSERT_NE(ifs, nullptr);
  EXPECT_FALSE(ifs->solid);
  // The -1 that closes a face is kept in the list as it was read.
  EXPECT_EQ(ifs->coordIndex, (TDynLongintArray{0, 1, 2, 3, -1}));
  auto* coord = DynamicCast<TVRMLCoordinate>(ifs->coord);
  ASSERT_NE(coord, nullptr);
  EXPECT_EQ(coord->point.size(), 4u);
  auto* box = DynamicCast<TVRMLBox>(DynamicCast<TVRMLShape>(hull->children[1])->geometry);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size.z, 3);
  EXPECT_EQ(DynamicCast<TVRMLCone>(DynamicCast<TVRMLShape>(hull->children[2])->geometry)->height, 4);
  EXPECT_FALSE(DynamicCast<TVRMLCylinder>(DynamicCast<TVRMLShape>(hull->children[3])->geometry)->top);
  EXPECT_EQ(DynamicCast<TVRMLSphere>(DynamicCast<TVRMLShape>(hull->children[4])->geometry)->radius, 0.5f);
  auto* clock = DynamicCast<TVRMLTimeSensor>(hull->children[5]);
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->cycleInterval, 2.5f);
  EXPECT_TRUE(clock->loop);
  auto* mover = DynamicCast<TVRMLPositionInterpolator>(hull->children[6]);
  ASSERT_NE(mover, nullptr);
  // Six numbers make two positions; for the rotations below, eight numbers make two entries of
  // axis and angle.
  EXPECT_EQ(mover->keyValue.size(), 2u);
  auto* turner = DynamicCast<TVRMLOrientationInterpolator>(hull->children[7]);
  ASSERT_NE(turner, nullptr);
  EXPECT_EQ(turner->keyValue[1].angle, 3.14f);
  EXPECT_EQ(r.RouteCount(), 1);
}

// Gives each test a folder of its own. Files written through the helpers are noted in Files so
// that they can be removed afterwards.
class VrmlFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/vrml_testXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Dir = dir;
  }
  void TearDown() override {
    // The files go first because rmdir removes only an empty folder. A path noted twice does no
    // harm, as the result of remove is ignored.
    for (const auto& f : Files) std::remove(f.c_str());
    rmdir(Dir.c_str());
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = Dir + "/" + name;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    Files.push_back(path);
    return path;
  }
  std::string WriteGz(const std::string& name, const std::string& text) {
    std::string path = Dir + "/" + name;
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    // gzclose writes out the remaining data and the trailer; until then the file is incomplete.
    gzclose(gz);
    Files.push_back(path);
    return path;
  }
  std::string Dir;
  std::vector<std::string> Files;
};

TEST_F(VrmlFiles, PlainAndGzippedFilesGiveTheSameGraph) {
  TVRMLReader plain(Write("boat.wrl", kModel));
  CheckModel(plain);
  // The packed file also ends in .wrl, so the name does not tell the reader that it is compressed.
  TVRMLReader packed(WriteGz("boatz.wrl", kModel));
  CheckModel(packed);
  EXPECT_EQ(packed.NodeCount(), plain.NodeCount());
}

TEST_F(VrmlFiles, KeysRepeatForTheSameUnchangedFile) {
  const std::string path = Write("same.wrl", kModel);
  TVRMLReader a(path), b(path);
  ASSERT_EQ(a.NodeCount(), b.NodeCount());
  EXPECT_EQ(a.Node(3)->Key, b.Node(3)->Key);
  // For a reader made from a path the key begins with the file name without its folder. What
  // follows the name is not pinned, only that it is equal for both readers.
  EXPECT_EQ(a.Node(0)->Key.substr(0, 8), "same.wrl");
}

TEST_F(VrmlFiles, BadFilesRaiseClearErrors) {
  EXPECT_THROW(TVRMLReader(Dir + "/missing.wrl"), EStreamError);
  std::string corrupt = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage";
  try {
    TVRMLReader r(Write("bad.wrl", corrupt));
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_NE(e.Message().find("Error reading "), std::string::npos);
  }
  // The file can be read but is shorter than the signature, so this is a header error and not a
  // stream error.
  EXPECT_THROW(TVRMLReader(Write("short.wrl", "#")), EVRMLHeaderError);
}

TEST_F(VrmlFiles, GzipFilesPastTheSizeLimitAreRefused) {
  // The padding is a comment line, so the graph stays that of kModel. Blanks pack very tightly,
  // which makes the inflated size, not the file size, the one that passes the limit.
  const std::string text = std::string(kModel) + "\n#" + std::string(200000, ' ') + "\n";
  const std::string path = WriteGz("big.wrl", text);
  // The limit belongs to no single reader, so it has to be put back for the tests that follow.
  const int64_t saved = GetGZipSizeLimit();
  SetGZipSizeLimit(100000);
  try {
    TVRMLReader r(path);
    ADD_FAILURE() << "read past the limit";
  } catch (const EStreamError& e) {
    EXPECT_NE(e.Message().find("exceeds the size limit of 100000 bytes"), std::string::npos) << e.Message();
  }
  // A text of exactly the limit is still accepted.
  SetGZipSizeLimit(int64_t(text.size()));
  EXPECT_NO_THROW(CheckModel(TVRMLReader(path)));
  SetGZipSizeLimit(saved);
}

// A model text of about Bytes bytes that compresses as model text does
// (comment lines of numbers from a fixed pseudo-random sequence).
std::string NumberText(size_t Bytes) {
  std::string text = std::string(kModel) + "\n";
  uint32_t x = 12345;
  // A line takes at most 32 characters, as the whole parts have up to two digits and the fractions
  // six, so it is not cut off.
  char line[96];
  while (text.size() < Bytes) {
    // Unsigned arithmetic wraps by definition, so the sequence and the text are the same on every
    // run.
    x = x * 1103515245u + 12345u;
    const uint32_t y = x * 1103515245u + 12345u;
    x = y * 1103515245u + 12345u;
    std::snprintf(line, sizeof line, "# %u.%06u %u.%06u %u.%06u\n", x % 100, y % 1000000, y % 97, x % 1000000,
                  (x ^ y) % 89, (x + y) % 1000000);
    text += line;
  }
  return text;
}

// A compressed file is read once and inflated straight into the text: the
// peak stays near the size of the text, not a multiple of it.
TEST_F(VrmlFiles, GzipFilesTakeAboutTheMemoryOfTheirText) {
  // 16 MiB, large enough for the text to outweigh the nodes and buffers in the peak.
  const std::string text = NumberText(16u << 20);
  const std::string path = WriteGz("large.wrl", text);
  // Started after the text and the packed file have been made, so that the peak reflects the
  // reader's work.
  allocation_meter::TPeakMeter meter;
  {
    TVRMLReader r(path);
    CheckModel(r);
  }
  // A quarter above the text is about 20 MiB here, which leaves no room for a second full copy of
  // the text.
  EXPECT_LT(meter.Peak(), int64_t(text.size()) * 5 / 4) << text.size() << " bytes of text";
}

// A length field that claims far more than the data gives is not what
// decides the memory taken.
TEST_F(VrmlFiles, AGzipLengthFieldThatLiesDecidesNoMemory) {
  const std::string text = NumberText(2u << 20);
  std::string packed = ReadFileBytes(WriteGz("liar.wrl", text));
  // A gzip file ends with the unpacked length in four bytes. Filled with 0xFE they claim
  // 4278124286 bytes, while the data gives about 2 MiB.
  for (int i = 0; i < 4; ++i) packed[packed.size() - 4 + size_t(i)] = char(0xFE);
  const std::string path = Write("liar.wrl", packed);
  allocation_meter::TPeakMeter meter;
  EXPECT_THROW(TVRMLReader r(path), EStreamError);  // the length does not match
  // The bound is built from the true packed and unpacked sizes, so a buffer sized by the claimed
  // length would go far beyond it.
  EXPECT_LT(meter.Peak(), 16 * int64_t(packed.size()) + 3 * int64_t(text.size())) << packed.size();
}

TEST(VrmlRobustness, EveryPrefixOfAModelParsesOrRaises) {
  const std::string model = kModel;
  // Runs from the empty text to the whole model, which cuts the input inside names, numbers,
  // strings and the header.
  for (size_t n = 0; n <= model.size(); ++n) {
    try {
      TVRMLReader r(TVRMLSource{model.substr(0, n), "p"});
    } catch (const EVRMLError&) {
    }
  }
}

}  // namespace
