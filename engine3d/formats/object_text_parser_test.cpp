/*
 * Runs object texts, both inline strings and files written to the temporary folder, through the
 * parser and checks the frames, spheres, meshes, cursor position and error messages that result.
 * Many tests go through the fixture's Read, which calls RTTIReadObject with Root as owner; others
 * call it directly to vary the owner, or load a whole file. Meshes don't end up in real visuals:
 * RecordVisual takes them from the parser and stores them in gVisuals, which is emptied around
 * each test so that its indices count from that test's first mesh. The last part tests the value
 * readers of the lexer on their own.
 */
#include "engine3d/formats/object_text_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

#include "engine3d/formats/object_files.h"
#include "engine3d/meshes/d3d_appearances.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/scenegraph/collision_spheres.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "foundation/file_helpers.h"

// Stand-in for the environment's buoy: what the parser needs is its class
// name in the registry.
class TBuoy : public TD3DFrame {
  // The parser picks the buoy property handler by comparing an object's class with the one
  // registered as "TBuoy", so both this name and the registration in SetUpTestSuite matter.
  KV_CLASS(TBuoy, TD3DFrame)
 public:
  explicit TBuoy(TComponent* AOwner) : TD3DFrame(AOwner) {}
};
KV_IMPLEMENT_CLASS(TBuoy, TD3DFrame)

namespace {

// The meshes handed to the visual factory, with their frames.
struct TMadeVisual {
  // A plain pointer, good only while the frame's owner lives. Mesh, in contrast, keeps its mesh
  // after the parser's own local pointer goes at the end of the item.
  TD3DFrame* Frame;
  TD3DMeshPtr Mesh;
};
// Global because the factory is a bare function pointer and has no way to carry a fixture along.
std::vector<TMadeVisual> gVisuals;
void RecordVisual(TD3DFrame& Frame, ID3DMesh* Mesh) { gVisuals.push_back({&Frame, TD3DMeshPtr(Mesh)}); }

class ObjectTextParserTest : public ::testing::Test {
 protected:
  // ClassForName looks up "TBuoyType" through GetClass("TBuoy"). Without the registration it would
  // get null, and buoy texts would fail with "Unknown class type".
  static void SetUpTestSuite() {
    RegisterClass(TD3DFrame::StaticClassInfo());
    RegisterClass(TBuoy::StaticClassInfo());
  }
  // ReadMeshes refuses the first mesh item when no factory is installed, so the factory has to be
  // set before any text with Meshes is read.
  void SetUp() override {
    gVisuals.clear();
    SetMeshVisualFactory(&RecordVisual);
    // Used both as the texture folder and as a prefix joined directly to file names, so it has to
    // end with a separator.
    Folder = GetTempDirectory();
  }
  // Runs before the fixture's members are destroyed, so the recorded meshes and frame pointers are
  // dropped while Root and its frames still exist.
  void TearDown() override {
    gVisuals.clear();
    SetMeshVisualFactory(nullptr);
  }

  // Reads Text into a new object owned by Root.
  TComponent* Read(const std::string& Text, TComponent* Instance = nullptr) {
    // The cursor points into Text, which is often a temporary, so what remains is copied into
    // Rest. After a throw Rest keeps its former value. With an Instance the owner passed is null,
    // and the instance itself then owns the objects nested in it.
    const char* cursor = Text.c_str();
    TComponent* obj = RTTIReadObject(cursor, Instance, Instance ? nullptr : &Root, Folder);
    Rest = cursor;
    return obj;
  }

  // Owns what Read creates, including objects left over from a read that failed; they are freed
  // with the fixture.
  TComponent Root{nullptr};
  std::string Folder;
  std::string Rest;
};

// The second mesh item gives two texture coordinates before its single vertex, and the third gives
// none, to show how list order and the texture flag act across items. The word after the last
// "end" shows where reading stops.
const char* kBoatShed = R"(object Shed: TD3DObject
  Position = (1s 2s 3s)
  Mass = 250.5
  CG = (0s 0s 1.5s)
  Inertia = (10s 20s 30s)
  CollisionSphere = (0s 0s 0s 1s)
  CollisionSpheres.Items = (
    ((1s 2s 3s) 0.5s)
    ((-1s -2s -3s) 2s))
  Meshes = <
    item
      Name = 'Roof' + 'Top'
      Vertices = (3 0s 0s 0s 1s 0s 0s 0s 1s 0s)
      Normals = (3 0s 0s 1s 0s 0s 1s 0s 0s 1s)
      Faces = (2 0 1 2 2 1 0)
      Materials = <
        item
          Name = 'Tiles'
          FaceCount = 1
          Power = 8
          Diffuse = (1s 0s 0s 0.5s)
          Emissive = (0s 0s 0.25s 1s)
        end
        item
          Name = 'Edge'
          FaceCount = 0
        end
        item
          FaceCount = 1
          Specular = (0.5s 0.5s 0.5s 1s)
        end>
    end
    item
      TextureCoords = (2 0.5s 0.25s 1s 1s)
      Vertices = (1 7s 8s 9s)
    end
    item
      Vertices = (1 1s 1s 1s)
    end>
  object Door: TD3DFrame
    Position = (0s 1s 0s)
  end
end
tail)";

TEST_F(ObjectTextParserTest, ThreeDObjectWithMeshesMaterialsAndSpheres) {
  auto* frame = DynamicCast<TD3DFrame>(Read(kBoatShed));
  ASSERT_NE(frame, nullptr);
  // The blanks after the closing "end" are consumed too, so the cursor stands directly on the next
  // word.
  EXPECT_EQ(Rest, "tail");
  EXPECT_EQ(frame->Name(), "Shed");
  EXPECT_EQ(frame->Owner(), &Root);
  EXPECT_TRUE(frame->Options() & foFixedMatrix);
  EXPECT_EQ(frame->Position().x, 1.0);
  EXPECT_EQ(frame->Position().z, 3.0);
  EXPECT_EQ(frame->Mass(), 250.5f);
  EXPECT_EQ(frame->CG().z, 1.5);
  EXPECT_EQ(frame->Inertia().y, 20.0);

  ASSERT_EQ(frame->GetCollisionSphereCount(), 2);
  EXPECT_EQ(frame->GetCollisionSphere(0)->Centre().y, 2.0);
  EXPECT_EQ(frame->GetCollisionSphere(0)->Radius(), 0.5f);
  EXPECT_EQ(frame->GetCollisionSphere(1)->Centre().x, -1.0);
  EXPECT_EQ(frame->GetCollisionSphere(1)->Radius(), 2.0f);

  // The two spheres are children of the frame as well but are not counted here; only Door is.
  ASSERT_EQ(frame->GetFrameCount(), 1);
  TD3DFrame* door = frame->GetFrame(0);
  EXPECT_EQ(door->Name(), "Door");
  // The owner is handed down unchanged to nested objects, so Door belongs to Root although its
  // parent is the shed.
  EXPECT_EQ(door->Owner(), &Root);
  EXPECT_TRUE(door->Options() & foFixedMatrix);
  EXPECT_EQ(door->Position().y, 1.0);

  ASSERT_EQ(gVisuals.size(), 3u);
  for (const TMadeVisual& v : gVisuals) EXPECT_EQ(v.Frame, frame);
  ID3DMesh* roof = gVisuals[0].Mesh.Get();
  EXPECT_EQ(roof->GetName(), "RoofTop");
  ASSERT_EQ(roof->GetLODCount(), 1);
  TD3DMeshLOD* lod = roof->GetLOD(0);
  ASSERT_EQ(lod->VertexCount(), 3);
  EXPECT_EQ(lod->Vertices[1].Position.x, 1.0f);
  EXPECT_EQ(lod->Vertices[2].Normal.z, 1.0f);
  EXPECT_FALSE(lod->HasTexCoords());
  ASSERT_EQ(lod->FaceCount(), 2);
  // First FaceCount faces to the first material, the next to the third
  // (the second has none).
  EXPECT_EQ(lod->Faces[0].Appearance, 0u);
  // The FaceCounts 1, 0 and 1 build the face material list {0, 2}, which is then paired with the
  // faces by position; face 1 therefore gets appearance 2.
  EXPECT_EQ(lod->Faces[1].Appearance, 2u);
  EXPECT_EQ(lod->Faces[1].V[0], 2u);
  TD3DAppearanceList* apps = roof->GetAppearances();
  ASSERT_EQ(apps->GetCount(), 3);
  EXPECT_EQ(apps->GetItem(0)->Name(), "Tiles");
  const D3DMATERIAL8& m = apps->GetItem(0)->Material();
  EXPECT_EQ(m.Diffuse.r, 1.0f);
  EXPECT_EQ(m.Diffuse.a, 0.5f);
  EXPECT_EQ(m.Ambient.r, 1.0f);  // the appearance's white ambient stays
  EXPECT_EQ(m.Emissive.b, 0.25f);
  EXPECT_EQ(m.Power, 8.0f);
  EXPECT_EQ(apps->GetItem(2)->Material().Specular.g, 0.5f);

  // The texture coordinates came first and fixed the size; the flag then
  // stays set for the rest of the collection.
  TD3DMeshLOD* second = gVisuals[1].Mesh->GetLOD(0);
  // A later list may be shorter than the first but not longer. With Vertices = (1 ...) ahead of
  // TextureCoords = (2 ...) the same item would be refused.
  ASSERT_EQ(second->VertexCount(), 2);
  EXPECT_EQ(second->Vertices[0].u, 0.5f);
  EXPECT_EQ(second->Vertices[0].Position.z, 9.0f);
  EXPECT_EQ(second->Vertices[1].Position.x, 0.0f);
  EXPECT_TRUE(second->HasTexCoords());
  EXPECT_TRUE(gVisuals[2].Mesh->GetLOD(0)->HasTexCoords());
}

TEST_F(ObjectTextParserTest, MaterialTextureGoesThroughThePathResolver) {
  // A 1 x 1 24-bit BMP.
  const unsigned char bmp[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                                 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0};
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the parser needs it.
  std::ofstream(Folder + "Planks.BMP", std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
  auto* frame = DynamicCast<TD3DFrame>(Read(
      "object TD3DFrame Meshes = < item Materials = < item Texture = 'planks.bmp' end > end > end"));
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(gVisuals.size(), 1u);
  // The text says 'planks.bmp', yet the path has the spelling of the file on disk, because the
  // resolver matches names without regard to letter case.
  EXPECT_EQ(gVisuals[0].Mesh->GetAppearances()->GetItem(0)->TexturePath(), Folder + "Planks.BMP");
  // An absolute name would leave the texture folder. The test asks only for some Exception, not
  // for a particular class.
  EXPECT_THROW(Read("object TD3DFrame Meshes = < item Materials = < item Texture = '/etc/x.bmp' end > end > end"),
               Exception);
}

TEST_F(ObjectTextParserTest, BuoyFileGoesToTheBuoyHandler) {
  std::string path = Folder + "cardinal.buo";
  std::ofstream(path) << "Korvaal Vellomar Craft Buoy 1.0A\r\n{6F1D2A91-3C47-4B8E-A5D2-91C7E04B3F16}\r\nx\r\n1\r\n"
                         "English = 'North cardinal'\r\n"
                         "object North: TBuoyType\r\n"
                         "  FontName = 'Arial'\r\n  FontHeight = 12\r\n  FontStyle = [fsBold, fsItalic]\r\n"
                         "  FontColor = clBlack\r\n  TextCenterX = 0.5\r\n  TextCenterY = 0.5\r\n"
                         "  TextMaterial = 2\r\n  Mass = 40\r\nend\r\n";
  TBuoy buoy(nullptr);
  // The label properties are read and dropped by the buoy handler, while Mass falls through to
  // SetFrameProperty. Each dropped value must still be parsed with its own syntax, or the cursor
  // would not reach the next property.
  RTTILoadBuoyFile(buoy, path);
  EXPECT_EQ(buoy.Name(), "North");
  EXPECT_EQ(buoy.Mass(), 40.0f);
  // Read into an existing buoy, the fixed-matrix option is not added.
  EXPECT_FALSE(buoy.Options() & foFixedMatrix);
}

TEST_F(ObjectTextParserTest, ClassRules) {
  // Only the outermost "object" may be in any letter case. The inner "Object" is taken for a
  // property name, so the parser asks for a "." when it meets "Child". In "A: B: TD3DFrame" A is
  // the name and B already the class, hence the unknown class "B".
  struct Case {
    const char* Text;
    bool IntoBuoy;
    const char* Message;  // empty: read
  } cases[] = {
      {"OBJECT TD3DFileObject end", false, ""},
      {"object TD3DObjectType end", false, ""},
      {"object TBuoyType end", true, ""},
      {"object TBuoy end", true, "Unknown class type \"TBuoy\""},
      {"object TD3DFrame end", true, ""},  // a buoy is a frame
      {"object TBuoyType end", false, ""},
      {"object Name: TBuoyType FontHeight = 1 end", false, ""},
      {"object Frame: TD3DFrame FontHeight = 1 end", false, "Unknown property \"FontHeight\""},
      {"object TD3DFrame Object Child: TD3DFrame end end", false, "\".\" expected"},
      {"object A: B: TD3DFrame end", false, "Unknown class type \"B\""},
  };
  for (const Case& c : cases) {
    // A new buoy for each case, so that no name or property carries over from the one before.
    TBuoy buoy(nullptr);
    try {
      TComponent* obj = Read(c.Text, c.IntoBuoy ? &buoy : nullptr);
      // Reached only when the read succeeds, so a case that expects an error fails here because
      // its Message is not empty.
      EXPECT_STREQ(c.Message, "") << c.Text;
      if (c.IntoBuoy) {
        EXPECT_EQ(obj, &buoy);
      }
    } catch (const ERTTIError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Text;
    }
  }
  // A buoy read into a plain frame: the classes do not match.
  TD3DFrame frame(nullptr);
  try {
    // The class check comes before the name or any property is set, so the frame is left as it
    // was.
    Read("object TBuoyType end", &frame);
    FAIL();
  } catch (const ERTTIError& e) {
    EXPECT_EQ(e.Message(), "Class types do not match");
  }
}

TEST_F(ObjectTextParserTest, MalformedTextsRaiseCleanly) {
  // List counts are compared with the characters left divided by the shortest record. Multiplying
  // would fail: 3074457345618258603 * 6 is 2^64 + 2 and wraps to 2, which would pass. The count 2
  // with only three values does pass, as 19 characters allow 3 vertices, and the error comes from
  // the missing fourth value. Upper bounds of face indices are checked at the end of the item,
  // once all its lists are known.
  struct Case {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"", "\"object\" expected"},
      {"object TD3DFrame", "Identifier expected."},
      {"object TD3DFrame Position = (1 2 3) end", "\"s\" expected"},
      {"object TD3DFrame Position = (1s 2s) end", "Single expected"},
      {"object TD3DFrame Mass = heavy end", "Number expected"},
      {"object TD3DFrame Colour = 1 end", "Unknown property \"Colour\""},
      {"object TD3DFrame Mass 1 end", "\".\" expected"},
      {"object TD3DFrame Mass", "\"=\" expected"},
      {"object TD3DFrame Mesh.  = 1 end", "Identifier expected."},
      {"object TD3DFrame CollisionSpheres.Items = (((0s 0s 0s) 1s)", "\")\" expected"},
      {"object TD3DFrame Meshes = < item Vertices = (2 0s 0s 0s) end > end", "Single expected"},
      {"object TD3DFrame Meshes = < item Vertices = (99999999 0s 0s 0s) end > end",
       "Vertex count out of range (99999999)."},
      {"object TD3DFrame Meshes = < item Vertices = (-1) end > end", "Vertex count out of range (-1)."},
      // Counts whose product with a record's size wraps round 64 bits.
      {"object TD3DFrame Meshes = < item Vertices = (3074457345618258603 0s 0s 0s) end > end",
       "Vertex count out of range (3074457345618258603)."},
      {"object TD3DFrame Meshes = < item TextureCoords = (4611686018427387905 0s 0s) end > end",
       "Vertex count out of range (4611686018427387905)."},
      {"object TD3DFrame Meshes = < item Faces = (3689348814741910324 0 0 0) end > end",
       "Face count out of range (3689348814741910324)."},
      {"object TD3DFrame Meshes = < item Vertices = (1 0s 0s 0s) Normals = (2 0s 0s 0s 0s 0s 0s) end > end",
       "Vertex count out of range (2)."},
      {"object TD3DFrame Meshes = < item Vertices = (1 0s 0s 0s) Faces = (1 0 0 1) end > end",
       "Face index out of range (1)."},
      {"object TD3DFrame Meshes = < item Faces = (1 0 0 -1) end > end", "Face index out of range (-1)."},
      {"object TD3DFrame Meshes = < item Materials = < item FaceCount = 4000000000 end > end > end",
       "Face count out of range (4000000000)."},
      {"object TD3DFrame Meshes = < thing end > end", "\"item\" expected"},
      {"object TD3DFrame Meshes = < item end", "\">\" expected"},
      {"object TD3DFrame Meshes = < item Colour = 1 end > end", "Unknown property \"Colour\""},
      {"object TD3DFrame Meshes = < item Name = 'open", "Unterminated string."},
      {"object TD3DFrame Meshes = < item Name = open end > end", "String expected."},
      {"object TD3DFrame Meshes = < item Name = #300 end > end", "ASCII-code out of range."},
      {"object TD3DFrame Meshes = < item Name = 'a' + end > end", "String expected."},
      {"object TD3DFrame Meshes = < item Name = #x end > end", "Integer expected"},
      {"object TBuoyType FontColor = clPink end", "Unknown identifier"},
      {"object TBuoyType FontStyle = [fsHeavy] end", "Unknown identifier"},
      {"object TBuoyType TextMaterial = x end", "Integer expected"},
      // Past the largest 32-bit float: refused, never read as infinity.
      {"object TD3DFrame Position = (1s 3.4028236e38s 0s) end", "Single out of range"},
      {"object TD3DFrame Meshes = < item Vertices = (1 0s -1e39s 0s) end > end", "Single out of range"},
  };
  // Only ERTTIError is caught; an exception of another class would escape the loop and fail the
  // test.
  for (const Case& c : cases) {
    try {
      Read(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const ERTTIError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Text;
    }
  }
}

TEST_F(ObjectTextParserTest, SinglesAtTheEdgeOfTheirRangeAreKept) {
  // Floats near the maximum lie about 2e31 apart, so 3.4028235e38 and 3.4028234e38 both round to
  // it, whereas 3.4028236e38 is past the halfway point and is refused. 1e-50 is below the smallest
  // float and becomes zero without an error. Position holds doubles, but its values are read as
  // floats first.
  auto* frame = static_cast<TD3DFrame*>(Read("object TD3DFrame Position = (3.4028235e38s -3.4028234e38s 1e-50s) end"));
  EXPECT_EQ(frame->Position().x, std::numeric_limits<float>::max());
  EXPECT_EQ(frame->Position().y, -std::numeric_limits<float>::max());
  EXPECT_EQ(frame->Position().z, 0.0f);
}

// The appearance joins its list before it is named, so the list's own
// check refuses a name it already holds.
TEST_F(ObjectTextParserTest, DuplicateMaterialNamesAreRefused) {
  try {
    // 'HULL' clashes with 'Hull', so names are compared without regard to letter case. The error
    // is raised by SetName and reaches the caller with its own class, not as an ERTTIError.
    Read("object TD3DFrame Meshes = < item Materials = < item Name = 'Hull' end item Name = 'deck' end "
         "item Name = 'HULL' end > end > end");
    ADD_FAILURE() << "accepted";
  } catch (const ED3DAppearanceError& e) {
    EXPECT_EQ(e.Message(), "TD3DAppearance.SetName: Duplicate appearance name");
  }
  // Empty names may repeat; only real names must be unique.
  EXPECT_NO_THROW(Read("object TD3DFrame Meshes = < item Materials = < item Name = '' end item Name = '' end "
                       "item Name = 'a' end > end > end"));
}

// Errors in a whole file name the line and column where reading stopped.
TEST_F(ObjectTextParserTest, FileErrorsNameTheirPlace) {
  const std::string path = Folder + "broken.buo";
  const std::string head =
      "Korvaal Vellomar Craft Buoy 1.0A\r\n{6F1D2A91-3C47-4B8E-A5D2-91C7E04B3F16}\r\nx\r\n1\r\n"
      "English = 'North cardinal'\r\nobject North: TBuoyType\r\n";
  struct TCase {
    std::string body;
    std::string message;
  } cases[] = {
      {"  Mass = 40\r\n  Position = (1s 2e39s 0s)\r\nend\r\n", "Single out of range (line 8, column 18)"},
      {"  Mass = heavy\r\nend\r\n", "Number expected (line 7, column 10)"},
      {"  Mass = 1\n\n  Colour = 1\rend", "Unknown property \"Colour\" (line 9, column 12)"},
  };
  for (const auto& c : cases) {
    // Binary mode keeps the mixed line ends exactly as written, which the line count depends on.
    // Opening the file again also discards the previous case's text.
    std::ofstream(path, std::ios::binary) << head << c.body;
    TBuoy buoy(nullptr);
    try {
      RTTILoadBuoyFile(buoy, path);
      ADD_FAILURE() << c.message;
    } catch (const ERTTIError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  std::remove(path.c_str());
}

TEST_F(ObjectTextParserTest, MaterialFaceCountsTogetherAreBoundedByTheText) {
  // Each count alone fits the text; together they claim far more faces
  // than a text of this size could hold.
  std::string text = "object TD3DFrame Meshes = < item Materials = <";
  for (int i = 0; i < 100; ++i) text += " item FaceCount = 5000 end";
  text += " > end > end";
  ASSERT_LT(text.size(), 5000u * 2);
  try {
    Read(text);
    FAIL();
  } catch (const ERTTIError& e) {
    // The message gives the refused item's own FaceCount, not a running total.
    EXPECT_EQ(e.Message(), "Face count out of range (5000).");
  }
}

TEST_F(ObjectTextParserTest, WithoutOwnerTheObjectOwnsItsChildrenOrIsFreedOnError) {
  // Read without owner: the caller gets the object, which owns what was
  // made inside it.
  const std::string good = "object Top: TD3DFrame object Inner: TD3DFrame end end";
  const char* cursor = good.c_str();
  std::unique_ptr<TComponent> top(RTTIReadObject(cursor, nullptr, nullptr, Folder));
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->ComponentCount(), 1);
  // With no owner given, the outer object takes that role as soon as it is made, so Inner goes
  // when top is deleted.
  EXPECT_EQ(top->Components(0)->Owner(), top.get());
  // A failed read leaves nothing behind (the leak checker of the
  // sanitizer build sees any object left).
  const std::string bad = "object Top: TD3DFrame object Inner: TD3DFrame end Mass = x end";
  // The error comes after Inner is complete, so freeing Top has to take a finished child with it.
  cursor = bad.c_str();
  EXPECT_THROW(RTTIReadObject(cursor, nullptr, nullptr, Folder), ERTTIError);
}

TEST_F(ObjectTextParserTest, EveryTruncationOfAFileRaisesCleanly) {
  // A file cut short anywhere (a partial download, a full disk) must end
  // in the reader's error, never in a read past the text.
  const std::string whole(kBoatShed);
  // Everything before this position is a complete object that would read without error, so the
  // loop stops one character short, at a text ending in "en".
  const size_t complete = whole.rfind("\ntail");
  for (size_t n = 0; n < complete; ++n) {
    const std::string cut = whole.substr(0, n);
    const char* cursor = cut.c_str();
    // A fresh owner for each cut frees the partly read objects at once instead of gathering them
    // in Root.
    TComponent owner(nullptr);
    // A shortened value may still be accepted, such as "Mass = 25", but the closing "end" is then
    // missing and the read fails all the same.
    EXPECT_THROW(RTTIReadObject(cursor, nullptr, &owner, Folder), Exception) << "cut at " << n;
  }
}

TEST_F(ObjectTextParserTest, DeepNestingIsRefused) {
  std::string text;
  // No "end" is needed: the depth is checked on entering each object, so the 257th is refused
  // before the missing ends could matter.
  for (int i = 0; i < 2000; ++i) text += "object TD3DFrame ";
  try {
    Read(text);
    FAIL();
  } catch (const ERTTIError& e) {
    EXPECT_EQ(e.Message(), "Objects nested too deeply.");
  }
}

TEST_F(ObjectTextParserTest, ValueReaders) {
  // A doubled quote inside a string stands for one quote, # gives a character by its decimal code
  // or, with $, its hexadecimal code, and + joins parts across line breaks.
  struct StringCase {
    const char* Text;
    const char* Value;
  } strings[] = {
      {"'ab''c'", "ab'c"},
      {"#65#66", "AB"},
      {"#$41'x'#66", "AxB"},
      {"'one' +\r\n  ' two'", "one two"},
      {"''", ""},
  };
  for (const StringCase& c : strings) {
    const char* p = c.Text;
    EXPECT_EQ(ReadStringValue(p), c.Value) << c.Text;
    EXPECT_EQ(*p, '\0');
  }
  struct ColorCase {
    const char* Text;
    uint32_t Value;
  } colors[] = {{"clRed", 0x0000FF}, {"CLBTNFACE", 0xFF00000F}, {"clNone", 0x1FFFFFFF}, {"$00FF8000", 0xFF8000}, {"12", 12}};
  for (const ColorCase& c : colors) {
    const char* p = c.Text;
    EXPECT_EQ(ReadColorValue(p), c.Value) << c.Text;
  }
  const char* p = "[fsBold,fsUnderline , fsStrikeOut] x";
  // The styles are bits: 1 for bold, 4 for underline and 8 for strike-out make 13. The blank after
  // "]" is skipped as well.
  EXPECT_EQ(ReadFontStyles(p), 13u);
  EXPECT_STREQ(p, "x");
  p = "tzNZST";
  EXPECT_EQ(ReadTimeZone(p), 52);
  p = "tzcest";
  EXPECT_EQ(ReadTimeZone(p), 17);
  p = "cpRD";
  EXPECT_EQ(ReadCoordSystem(p), 7);
  p = "{0A ff\r\n 10}";
  // Blanks and line breaks may separate the digit pairs. None of the bytes is zero, so building
  // the expected string from a literal doesn't cut it short.
  EXPECT_EQ(ReadBinaryData(p), std::string("\x0A\xFF\x10"));
  p = "{0A F}";
  // The last digit has no partner, so it cannot form a byte.
  EXPECT_THROW(ReadBinaryData(p), ERTTIError);
  p = "False";
  EXPECT_FALSE(ReadBooleanValue(p));
  // A boolean has to be a word; a digit is not taken for True.
  p = "1";
  try {
    ReadBooleanValue(p);
    FAIL();
  } catch (const ERTTIError& e) {
    EXPECT_EQ(e.Message(), "Identifier expected");
  }
}

TEST_F(ObjectTextParserTest, ThreeDObjectFileLoadsThroughTheFrameTree) {
  // Done before the load so that the frame class can find a reader for the file.
  RegisterObjectFileFormats();
  std::string path = Folder + "shed.k3d";
  std::ofstream(path) << "Korvaal 3D File 1.0A\r\n{6F1D2A91-3C47-4B8E-A5D2-91C7E04B3F16}\r\nx\r\n0\r\n" << kBoatShed;
  TD3DFrame* frame = TD3DFrame::CreateFromFile(&Root, path, false);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Name(), "Shed");
  EXPECT_EQ(frame->GetCollisionSphereCount(), 2);
  // One for each mesh item, as when the same text is read from memory.
  EXPECT_EQ(gVisuals.size(), 3u);
}

}  // namespace
