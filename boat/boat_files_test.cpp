// Boat files, the boat list and the situation keys, on the barge of the
// default content.
#include "boat/boat_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "boat/boat_frames.h"
#include "boat/boat_testing.h"
#include "boat/crew.h"
#include "boat/keels.h"
#include "boat/rudders.h"
#include "engine3d/scenegraph/lights.h"
#include "boat/ropes.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/scenegraph/visuals.h"
#include "engine3d/formats/object_files.h"
#include "foundation/file_helpers.h"
#include "foundation/ini_file.h"
#include "platform/core/folders.h"
#include "platform/core/objtext.h"
#include "platform/core/streams.h"

using namespace boat_testing;

namespace {

// Ends in a slash because the tests append file names straight to it, and because TBoat::Folder is
// expected to come back in this same form.
const std::string kBargeFolder = std::string(KV_SOURCE_DIR) + "/content/boats/Barge/";

// Reads in binary mode so the CRLF line ends survive, since the edits below search for text
// containing "\r\n". A file that cannot be opened gives an empty string, not an error, so a wrong
// path shows up later as a search that finds nothing.
std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A boat folder of its own: the barge's file with Body as its body, and
// the barge's hull mesh.
class BoatFolder {
 public:
  // KvCreateTempDir fills Dir, which must end in a separator because names are appended directly.
  // The mesh folder is made as "3dobjects" while the content folder and the reader's messages say
  // "3DObjects", so on a case-sensitive file system loading from here also tests that letter case
  // is ignored.
  explicit BoatFolder(const std::string& Name) {
    KvCreateTempDir(Name, Dir);
    ForceDirectories(Dir + "3dobjects");
    // The temporary stream closes at the end of the statement, so the mesh is completely on disk
    // before a boat is read from the folder.
    std::ofstream(Dir + "3dobjects/BargeHull.mesh", std::ios::binary) << ReadAll(kBargeFolder + "3DObjects/BargeHull.mesh");
  }
  // Replaces a file of the same name, so a loop of cases can reuse the default. The returned path
  // goes straight to TBoat::CreateFromFile, and its last part is the file name expected in error
  // messages.
  std::string Write(const std::string& Data, const std::string& Name = "Test.boat") {
    std::ofstream(Dir + Name, std::ios::binary) << Data;
    return Dir + Name;
  }
  std::string Dir;
};

// The header part (signature line and header object) and the body text of
// the barge's text file.
void SplitBargeText(std::string& Header, std::string& Body) {
  // Splits at the first "object Barge", which is the root object of the body. "object BargeParts"
  // starts with the same text but is nested inside the root and so comes later. The header
  // therefore keeps the signature line and its own object, and Header + Body gives the file back
  // unchanged.
  const std::string text = ReadAll(kBargeFolder + "Barge.boat");
  const size_t body = text.find("object Barge");
  Header = text.substr(0, body);
  Body = text.substr(body);
}

// Converts one root object. A boat file holds two, the header and the boat, so callers convert
// them separately and join the results.
std::string TextToBinary(const std::string& Text) {
  TStringStream in(Text), out;
  ObjectTextToBinary(in, out);
  return out.DataString();
}

}  // namespace


TEST(BoatFiles, TheDefaultBargeLoadsWithItsHeaderAndParts) {
  // The reader looks up the class names in the file by name, so the boat classes must be
  // registered before the first load. The tests here that read boat files each do this themselves
  // and do not depend on running in a certain order.
  RegisterBoatClasses();
  std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(nullptr, kBargeFolder + "Barge.boat"));
  EXPECT_EQ(boat->FileName, "Barge.boat");
  EXPECT_EQ(boat->Folder, kBargeFolder);
  EXPECT_EQ(boat->Version, 0x01000000u);
  EXPECT_EQ(GUIDToStr(boat->GUID), "{515E8A63-62FF-416E-895A-A63D56182F6E}");
  EXPECT_EQ(boat->GetDescription(1), "Barge: a 10 m box that floats and motors");
  EXPECT_FLOAT_EQ(boat->Z0(), 0.4946f);
  ASSERT_NE(boat->Parts(), nullptr);
  EXPECT_FLOAT_EQ(boat->Parts()->Mass(), 20000);
  EXPECT_DOUBLE_EQ(boat->Parts()->CG().z, 1);
  ASSERT_EQ(boat->Parts()->GetHullCount(), 1);
  THull* hull = boat->Parts()->GetHull(0);
  EXPECT_EQ(hull->Boat(), boat.get());
  EXPECT_EQ(hull->HullHydroFileName(), "BargeHull.mesh");
  EXPECT_FLOAT_EQ(hull->WaterlineLen(), 10);
  EXPECT_FLOAT_EQ(hull->LengthOA(), 10);
  EXPECT_FLOAT_EQ(hull->BeamOA(), 4);
  // A closed box has six faces of two triangles each, which gives 12.
  EXPECT_EQ(hull->HullEngine()->TriangleCount(), 12);
  // Half the projected areas of the closed box.
  EXPECT_NEAR(hull->FrontalArea(), 8, 1e-4);
  // The three areas fit one box 10 m long, 4 m wide and 2 m high: 4 x 2 = 8 from the front, 10 x 2
  // = 20 from the side and 10 x 4 = 40 from above. Opposite faces both project onto the same
  // plane, hence the halving.
  EXPECT_NEAR(hull->LateralArea(), 20, 1e-4);
  EXPECT_NEAR(hull->TopArea(), 40, 1e-4);
  EXPECT_EQ(boat->Features()[0], 1);
}

TEST(BoatFiles, TheDefaultBargeFloatsAtItsDraft) {
  RegisterBoatClasses();
  TExtScene scene(nullptr);
  TWaveRecord calm;
  calm.WaveMode = wmNone;
  // With no waves and no wind, weight and buoyancy alone decide where the barge comes to rest, so
  // the result can be compared with a draft worked out by hand.
  scene.WaveEngine().SetWaveParams(calm);
  scene.SetWindSpeed(0);
  scene.SetPhysicsEnabled(true);
  TSimInfo info{};
  // DT and Rate describe the same step and must agree: 1 / 50 = 0.02 s.
  info.DT = 0.02f;
  info.Rate = 50;
  scene.StartSimulationTree(info);
  // Declared after the scene and so destroyed before it: the list frees its boat while the scene
  // that holds the boat still exists. The boat is kept as a raw pointer below because the list
  // owns it from AddBoat on.
  TBoatList list;
  TBoat* boat = TBoat::CreateFromFile(nullptr, kBargeFolder + "Barge.boat");
  list.AddBoat(&scene, boat, 100, -50, 0.3);
  // 1500 steps of 0.02 s are 30 s of simulated time, in which the barge has to settle. The clock
  // moves on before each step, and PreSimulateTree comes before SimulateTree.
  for (int i = 0; i < 1500; ++i) {
    info.Time += info.DT;
    scene.PreSimulateTree();
    scene.SimulateTree(info);
  }
  // Archimedes for a box: mass over water density times waterplane area, 20000 / (1011 x 10 x 4) =
  // 0.4946 m. That is also the Z0 in the barge's file, so she starts close to her rest position.
  const double draft = 20000 / (1011.0 * 10 * 4);
  TD3DMatrixDbl w;
  boat->Parts()->GetWorldMatrix(w);
  // _41 to _43 are the translation of the parts' frame in the world. Its origin lies at the bottom
  // of the box, so the water height above it is the draft. The tolerance of 1 % is about 5 mm.
  EXPECT_NEAR(scene.WaveEngine().GetHeight({w._41, w._42, w._43}) - w._43, draft, 0.01 * draft);
  EXPECT_NEAR(boat->Position().x, 100, 1e-3);
  EXPECT_NEAR(boat->Position().y, -50, 1e-3);
  EXPECT_NEAR(boat->Rz(), 0.3, 1e-4);
  // The boat's origin is the parts' centre of gravity.
  EXPECT_NEAR(boat->Parts()->Position().z, -1, 1e-9);
}

TEST(BoatFiles, TextAndBinaryBodiesLoadTheSameBoat) {
  RegisterBoatClasses();
  BoatFolder folder("boat_files_forms");
  std::string header, body;
  SplitBargeText(header, body);
  // Drops the signature line, which is not part of the object text and would not convert. The
  // binary file begins with the binary signature in its place.
  const std::string headerText = header.substr(header.find("object"));
  const std::string binary = std::string(kRTTISignatureBinary) + TextToBinary(headerText) + TextToBinary(body);
  std::unique_ptr<TBoat> text(TBoat::CreateFromFile(nullptr, folder.Write(header + body, "Text.boat")));
  std::unique_ptr<TBoat> bin(TBoat::CreateFromFile(nullptr, folder.Write(binary, "Binary.boat")));
  for (TBoat* b : {text.get(), bin.get()}) {
    EXPECT_EQ(GUIDToStr(b->GUID), "{515E8A63-62FF-416E-895A-A63D56182F6E}");
    EXPECT_EQ(b->GetDescription(3), "Schute: ein schwimmender Kasten von 10 m");
    ASSERT_EQ(b->Parts()->GetHullCount(), 1);
    // This is the roll inertia of a solid box about the parts' origin at its bottom, not about its
    // centre: 20000 / 12 x (4² + 2²) = 33333.33, plus 20000 x 1² for the centre of gravity 1 m up,
    // gives 53333.33.
    EXPECT_NEAR(b->Parts()->Inertia().x, 53333.33, 0.01);
    EXPECT_EQ(b->Parts()->GetHull(0)->HullEngine()->TriangleCount(), 12);
  }
}

TEST(BoatFiles, BadFilesAreRefusedWithTheReadersMessages) {
  RegisterBoatClasses();
  BoatFolder folder("boat_files_bad");
  std::string header, body;
  SplitBargeText(header, body);
  std::string otherType = header;
  // Both names are 17 characters long, so the rest of the header stays as it was and the file type
  // is the one thing that differs.
  otherType.replace(otherType.find("Korvaal Boat 1.00"), 17, "Korvaal Buoy 1.00");
  std::string twoContainers = body;
  // The extra container goes in ahead of the barge's own, so BargeParts becomes the second one and
  // is the object that gets refused.
  twoContainers.insert(twoContainers.find("  object BargeParts"), "  object Second: TBoatFrames\r\n  end\r\n");
  std::string unknownClass = body;
  unknownClass.insert(unknownClass.find("  object BargeParts"), "  object Mast: TNoSuchPart\r\n  end\r\n");
  std::string escaping = body;
  // 16 is the length of the quoted name including both quotes. After C++ escaping the file holds
  // ..\..\..\Elsewhere.mesh, of which Elsewhere.mesh alone is looked up, as the expected message
  // shows.
  escaping.replace(escaping.find("'BargeHull.mesh'"), 16, "'..\\..\\..\\Elsewhere.mesh'");
  struct Case {
    std::string Data, Message;
  };
  const Case cases[] = {
      {otherType + body, "RTTIReadHeader: Unknown header."},
      {"KORVAAL RTTIFile001C\r\n" + body, "RTTIReadHeader: Unknown file type."},
      {header + twoContainers, "TBoat.InsertDXComponent: The boat already has a TBoatFrames child object."},
      {header + unknownClass, "Class TNoSuchPart not found"},
      // Only the name part of a file named inside the boat counts, and it
      // is looked for in the boat's own 3D-object folder.
      {header + escaping, "THull: Cannot find the hydro mesh \"Elsewhere.mesh\" in the boat's folder \"" + folder.Dir +
                              "3DObjects/\"."},
  };
  for (const Case& c : cases) {
    try {
      // A refused file throws before there is a pointer to delete. If the load succeeds instead,
      // the boat is freed and the next line reports the missing error.
      delete TBoat::CreateFromFile(nullptr, folder.Write(c.Data));
      ADD_FAILURE() << c.Message;
    } catch (const Exception& e) {
      // Compares by substring, so a reader may put more text around the expected message without
      // breaking the case.
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
  // A missing file fails in the file stream.
  EXPECT_THROW(delete TBoat::CreateFromFile(nullptr, folder.Dir + "Missing.boat"), Exception);
}

// A value no part can have refuses the boat when its file is read, with
// the file, the part and the key; the sound barge loads.
TEST(BoatFiles, ValuesOutOfTheirRangeRefuseTheBoatNamingFilePartAndKey) {
  RegisterBoatClasses();
  BoatFolder folder("kv_boat_values_");
  std::string header, body;
  SplitBargeText(header, body);
  struct TCase {
    const char* Name;
    // From is replaced by To at its first occurrence in the body; an empty From leaves the barge
    // as she is.
    std::string From, To;
    const char* Message;  // "" when the boat loads
  };
  // This line serves as an anchor inside the BargeHull object: the cases put it back and add a
  // property after it, so the added key belongs to the hull.
  const std::string hull = "      HullHydroFileName = 'BargeHull.mesh'\r\n";
  // Some anchors include the start of the next key, such as "1)" followed by Inertia, to pick out
  // one vector's last number among similar lines. Indices in the messages count from 0, so CG[2]
  // is the height. 1e999 is too large for a double and so reads as not finite.
  const TCase cases[] = {
      {"sound", "", "", ""},
      {"negative damping", hull, hull + "      HydroDamping = -5\r\n",
       "Test.boat: the value -5 of BargeHull.HydroDamping is not a force coefficient of 0 to 3"},
      {"huge heel", "  Z0 = 0.4946", "  Z0 = 0.4946\r\n  Rx0 = 1e30", "of Barge.Rx0 is beyond half a turn"},
      {"negative mass", "    Mass = 20000", "    Mass = -20000", "of BargeParts.Mass is below 0"},
      {"no mass", "    Mass = 20000", "    Mass = 0", "Test.boat gives the boat no mass"},
      {"far centre of gravity", "      1)\r\n    Inertia", "      1e30)\r\n    Inertia",
       "of BargeParts.CG[2] is beyond the 100 m of the largest boat"},
      {"negative inertia", "      193333.33)", "      -193333.33)", "of BargeParts.Inertia[2] is below 0"},
      {"far part", hull, hull + "      Position = (\r\n        0\r\n        2000\r\n        0)\r\n",
       "of BargeHull.Position[1] is beyond the 100 m of the largest boat"},
      {"no number", hull, hull + "      CwDeck = 1e999\r\n", "of BargeHull.CwDeck is not a finite number"},
  };
  for (const TCase& c : cases) {
    std::string text = body;
    if (!c.From.empty()) {
      // Fails with the case's name when the barge's file no longer contains the anchor; otherwise
      // the replacement below would start from an invalid position.
      ASSERT_NE(text.find(c.From), std::string::npos) << c.Name;
      text.replace(text.find(c.From), c.From.size(), c.To);
    }
    try {
      delete TBoat::CreateFromFile(nullptr, folder.Write(header + text));
      // Reached when the boat loaded. That is right for an empty message, and any other message
      // makes the comparison fail. The handler below checks the opposite direction.
      EXPECT_STREQ(c.Message, "") << c.Name << " loaded";
    } catch (const Exception& e) {
      EXPECT_NE(*c.Message, 0) << c.Name << ": " << e.Message();
      if (*c.Message) {
        EXPECT_NE(e.Message().find(c.Message), std::string::npos) << c.Name << ": " << e.Message();
      }
    }
  }
}

const std::string kKittiwakeFolder = std::string(KV_SOURCE_DIR) + "/content/boats/Kittiwake/";

// A folder holding the keelboat's meshes, for variants of her file.
struct TKittiwakeFolder {
  explicit TKittiwakeFolder(const std::string& Name) {
    KvCreateTempDir(Name, Dir);
    // Copies the meshes so a test can add its own beside them without touching the content folder.
    // The copy creates the target folder, which therefore must not be made beforehand.
    std::filesystem::copy(kKittiwakeFolder + "3DObjects", Dir + "3DObjects");
  }
  // Each call overwrites Test.shp, the name the refusal messages are checked for.
  std::string Write(const std::string& Data) {
    std::ofstream(Dir + "Test.shp", std::ios::binary) << Data;
    return Dir + "Test.shp";
  }
  std::string Dir;
};

// The keelboat's file with each of From replaced by To, in order.
std::string KittiwakeVariant(const std::vector<std::pair<std::string, std::string>>& Edits) {
  std::string text = ReadAll(kKittiwakeFolder + "Kittiwake.shp");
  for (const auto& [from, to] : Edits) {
    // Finds the first occurrence in the text as already edited, searching from the start. A later
    // edit can therefore match text put in by an earlier one, and an anchor must be specific
    // enough that its first match is the intended one.
    const size_t at = text.find(from);
    if (at == std::string::npos) {
      ADD_FAILURE() << "not in the keelboat's file: " << from;
      continue;
    }
    text.replace(at, from.size(), to);
  }
  return text;
}

// Values no real boat has, each once measured to throw the keelboat out of
// the water, make her position NaN or hang the flag's phase: each refuses
// the file with the part and the value, whether read as published
// properties or through the parts' own readers.
TEST(BoatFiles, ValuesNoRealBoatHasRefuseTheFileNamingPartAndValue) {
  RegisterBoatClasses();
  TKittiwakeFolder folder("kv_boat_rig_values_");
  {
    // A main sail of about 1e9 m².
    TD3DMeshPtr main(TD3DMesh::CreateFromFile(folder.Dir + "3DObjects/KittiwakeMain.mesh"));
    // Scaling by 1e4 along each axis multiplies areas by 1e8, so a sail of about 10 m² becomes one
    // of about 1e9 m². The area is not a key in the file; it comes from the mesh, so a mesh is
    // needed to test its limit.
    main->TransformLODs(1e4, 1e4, 1e4);
    main->SaveToFile(folder.Dir + "3DObjects/HugeMain.mesh");
  }
  // An anchor in the properties of KittiwakeParts, after which crew lists are inserted. It must
  // match the boat file letter for letter.
  const std::string parts = "    EngineIntrument = eiInstr1\r\n";
  auto crew = [&](const std::string& Z) {
    return parts + "    CrewDef = <\r\n      item\r\n        FileName = 'sailor.wrl'\r\n        Position = (\r\n"
                   "          0\r\n          0\r\n          " + Z + ")\r\n      end>\r\n";
  };
  // Objects follow the properties: the tank goes before the hull.
  const std::string hull = "    object KittiwakeHull: THull\r\n";
  // Builds a complete TWaterBallast object and ends with the hull's opening line, which the edit
  // replaced and which must be put back. Z becomes Tank1[2] in the messages and Mass becomes
  // Tank1.DryMass.
  auto ballast = [&](const std::string& Z, const std::string& Mass) {
    return "    object KittiwakeBallast: TWaterBallast\r\n      Tank1 = (\r\n        (\r\n          0\r\n"
           "          0\r\n          " + Z + ")\r\n        " + Mass + "\r\n        100\r\n        50)\r\n    end\r\n" + hull;
  };
  const std::string sail = "          SailFileName = 'KittiwakeMain.mesh'\r\n";
  const std::string headstayTop = "            0\r\n            7.9)";
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Edits;
    const char* Message;  // "" when the boat loads
  };
  // The first two cases must load. The second uses the same crew and ballast text as the refused
  // cases further down, which shows that those are refused for their numbers and not for the
  // inserted text.
  const TCase cases[] = {
      {"the keelboat", {}, ""},
      {"sound crew and ballast", {{parts, crew("0.6")}, {hull, ballast("0.3", "10")}}, ""},
      {"mast 1000 m high", {{"Height = 8.5", "Height = 1000"}},
       "the value 1000 of KittiwakeMast.Height is beyond the 100 m of the largest boat"},
      {"main sail of 1e9 m²", {{"'KittiwakeMain.mesh'", "'HugeMain.mesh'"}},
       "of KittiwakeMainsail.area is beyond the 2500 m² of the largest sail"},
      {"main sail Cl90 65536", {{sail, sail + "          Cl90 = 65536\r\n"}},
       "the value 65536 of KittiwakeMainsail.Cl90 is not a force coefficient of 0 to 3"},
      {"headstay point 1e30 m up", {{headstayTop, "            0\r\n            1e30)"}},
       "of KittiwakeHeadstay.Points[1].Pos[2] is beyond the 100 m of the largest boat"},
      {"jib origin 1e38 m", {{"JibOrigin = 0.1", "JibOrigin = 1e38"}},
       "of KittiwakeHeadstay.JibOrigin is beyond the 100 m of the largest boat"},
      {"headstay radius 50 m", {{"Radius = 0.004", "Radius = 50"}},
       "the value 50 of KittiwakeHeadstay.Radius is not a radius of 0 to 2 m"},
      {"spar semi-axis 1e6 m", {{"RadiusBottomX = 0.06", "RadiusBottomX = 1e6"}},
       "of KittiwakeMast.RadiusBottomX is not a radius of 0 to 2 m"},
      {"centre of gravity 1000 m up", {{"      0.45)\r\n    Inertia", "      1000)\r\n    Inertia"}},
       "the value 1000 of KittiwakeParts.CG[2] is beyond the 100 m of the largest boat"},
      {"crew 2^31 m down", {{parts, crew("-2147483648")}},
       "of KittiwakeParts.CrewDef[0].Position[2] is beyond the 100 m of the largest boat"},
      {"ballast tank 65536 m up", {{hull, ballast("65536", "10")}},
       "the value 65536 of KittiwakeBallast.Tank1[2] is beyond the 100 m of the largest boat"},
      {"ballast tank of 1e30 kg", {{hull, ballast("0.3", "1e30")}},
       "of KittiwakeBallast.Tank1.DryMass is more than the 1.759e+04 kg her hulls can float"},
  };
  for (const TCase& c : cases) {
    try {
      delete TBoat::CreateFromFile(nullptr, folder.Write(KittiwakeVariant(c.Edits)));
      EXPECT_STREQ(c.Message, "") << c.Name << " loaded";
    } catch (const Exception& e) {
      EXPECT_NE(*c.Message, 0) << c.Name << ": " << e.Message();
      if (*c.Message) {
        EXPECT_NE(e.Message().find(c.Message), std::string::npos) << c.Name << ": " << e.Message();
        // Checked for each refusal, because some come from the parts' own readers and must name
        // the boat file just as those for published properties do.
        EXPECT_NE(e.Message().find("The boat file Test.shp"), std::string::npos) << c.Name << ": " << e.Message();
      }
    }
  }
}

// A spar or a rope is drawn as a tube of its faces round and segments
// along, whose vertices 16-bit indices reach: counts that need more than
// 65535 refuse the file while it is read, naming the part, instead of
// building a tube of billions of nodes first (a fuzzed file once took
// 19 GB) or overflowing the rope's count of vertices. Counts that fit load
// as before.
TEST(BoatFiles, TubeCountsBeyondWhatAMeshHoldsAreRefusedWhileTheFileIsRead) {
  RegisterBoatClasses();
  TKittiwakeFolder folder("kv_boat_tube_counts_");
  // Includes the following object's opening line to pin the edit to the pole; "NrOfFaces = 8"
  // alone could match another part first.
  const std::string poleFaces = "        NrOfFaces = 8\r\n        object KittiwakeSpinnaker";
  auto pole = [&](const std::string& Faces) {
    return std::pair{poleFaces, "        NrOfFaces = " + Faces + "\r\n        object KittiwakeSpinnaker"};
  };
  const std::string stay = "      Radius = 0.004\r\n";
  // Adds counts after the headstay's radius. A count that is not given keeps its usual value,
  // which is why the cases that set faces alone are named with 10 segments.
  auto headstay = [&](const std::string& Counts) { return std::pair{stay, stay + Counts}; };
  const std::string parts = "    EngineIntrument = eiInstr1\r\n";
  auto trapeze = [&](const std::string& Faces) {
    return std::pair{parts, parts + "    CrewDef = <\r\n      item\r\n        FileName = 'sailor.wrl'\r\n"
                                    "        TrapezeFrame = KittiwakeMast\r\n        TrapezeNrOfFaces = " +
                                Faces + "\r\n      end>\r\n"};
  };
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Edits;
    // Parts of the message; none when the boat loads.
    std::vector<std::string> Message;
  };
  // Ropes are limited by indices, six per face and segment: 1093 x 10 x 6 = 65580 is refused,
  // while 1092 x 10 x 6 = 65520 and 10922 x 1 x 6 = 65532 fit. Spars are limited by vertices, with
  // one more ring than segments: 12 x 5462 = 65544 is too many. A mast of 1000 segments loads with
  // 12 x 1001 = 12012, though six indices per face would make 72000.
  const TCase cases[] = {
      {"spinnaker pole of 2^31 - 1 faces", {pole("2147483647")}, {"KittiwakeSpinnakerPole.NrOfFaces", "65535"}},
      {"mast of 2^31 - 1 segments", {{"NrOfSegments = 4", "NrOfSegments = 2147483647"}},
       {"KittiwakeMast.NrOfSegments", "65535"}},
      {"mast of 12 faces and 5461 segments", {{"NrOfSegments = 4", "NrOfSegments = 5461"}},
       {"KittiwakeMast.NrOfSegments", "65535"}},
      {"headstay of 2^31 - 1 faces", {headstay("      NrOfFaces = 2147483647\r\n")},
       {"rope KittiwakeHeadstay", "65535"}},
      {"headstay of 2^31 - 1 segments", {headstay("      NrOfSegments = 2147483647\r\n")},
       {"rope KittiwakeHeadstay", "65535"}},
      {"headstay of 1093 faces and 10 segments", {headstay("      NrOfFaces = 1093\r\n")},
       {"rope KittiwakeHeadstay", "65580 indices"}},
      {"trapeze of 2^31 - 1 faces", {trapeze("2147483647")},
       {"The boat file Test.shp", "KittiwakeParts.CrewDef[0].TrapezeNrOfFaces", "65535"}},
      // Counts that fit, for a rope the most.
      {"spinnaker pole of 1000 faces", {pole("1000")}, {}},
      {"mast of 12 faces and 1000 segments", {{"NrOfSegments = 4", "NrOfSegments = 1000"}}, {}},
      {"headstay of 1092 faces and 10 segments", {headstay("      NrOfFaces = 1092\r\n")}, {}},
      {"headstay of 10922 faces and 1 segment", {headstay("      NrOfFaces = 10922\r\n      NrOfSegments = 1\r\n")},
       {}},
      {"trapeze of 1092 faces and 10 segments", {trapeze("1092")}, {}},
  };
  for (const TCase& c : cases) {
    try {
      delete TBoat::CreateFromFile(nullptr, folder.Write(KittiwakeVariant(c.Edits)));
      EXPECT_TRUE(c.Message.empty()) << c.Name << " loaded";
    } catch (const Exception& e) {
      EXPECT_FALSE(c.Message.empty()) << c.Name << ": " << e.Message();
      // The pieces are looked for one by one, so the wording between them is free to change.
      for (const std::string& part : c.Message)
        EXPECT_NE(e.Message().find(part), std::string::npos) << c.Name << ": " << e.Message();
    }
  }
}

// A collection given twice replaces the first list; the references its
// items queued must not be set on the freed items (ASan: use after free).
TEST(BoatFiles, ACollectionGivenTwiceKeepsTheSecondListAndItsReferences) {
  RegisterBoatClasses();
  TKittiwakeFolder folder("kv_boat_twice_");
  const std::string points = ReadAll(kKittiwakeFolder + "Kittiwake.shp");
  // The search for the list starts at the headstay, so another rope's points cannot be taken by
  // mistake.
  const size_t from = points.find("      Points = <", points.find("object KittiwakeHeadstay"));
  // 6 is the length of "end>" with its CRLF, so the cut ends after the line break and two lists
  // can be joined without a blank or broken line.
  const size_t to = points.find("end>\r\n", from) + 6;
  ASSERT_NE(from, std::string::npos);
  const std::string list = points.substr(from, to - from);
  std::string shifted = list;
  // Lowers the second point from 7.9 to 7.5, so the height tells which of the two lists survived.
  shifted.replace(shifted.find("7.9)"), 4, "7.5)");
  const std::string parts = "    EngineIntrument = eiInstr1\r\n";
  const std::string crew = "    CrewDef = <\r\n      item\r\n        FileName = 'sailor.wrl'\r\n"
                           "        TrapezeFrame = KittiwakeMast\r\n      end>\r\n";
  const std::string crew2 = "    CrewDef = <\r\n      item\r\n        FileName = 'sailor.wrl'\r\n"
                            "        TrapezeFrame = KittiwakeBoom\r\n      end>\r\n";
  // The two point lists, and the two crew lists, stand directly one after the other in the same
  // object. The first crew member hangs from the mast and the second from the boom, so the frame
  // found at the end shows whose reference was set.
  std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(
      nullptr, folder.Write(KittiwakeVariant({{list, list + shifted}, {parts, parts + crew + crew2}}))));
  auto* stay = DynamicCast<TRope>(boat->FindComponent("KittiwakeHeadstay"));
  ASSERT_NE(stay, nullptr);
  // Two points and not four: the second list replaces the first and is not appended to it.
  ASSERT_EQ(stay->PointCount(), 2);
  EXPECT_FLOAT_EQ(stay->Point(1).Pos.z, 7.5f);
  EXPECT_EQ(stay->Point(0).Frame(), boat->FindComponent("KittiwakeParts"));
  EXPECT_EQ(stay->Point(1).Frame(), boat->FindComponent("KittiwakeMast"));
  TCrewCollection* crewDef = boat->Parts()->CrewDef();
  ASSERT_EQ(crewDef->Count(), 1);
  EXPECT_EQ(crewDef->Item(0)->TrapezeFrame(), boat->FindComponent("KittiwakeBoom"));
}

TEST(BoatFiles, DescriptionsFallBackToEnglishThenToTheFirstGiven) {
  TBoat boat(nullptr);
  struct Case {
    std::array<const char*, 8> Texts;
    int32_t Language;
    const char* Expected;
  };
  // Languages count from 1, so language n reads Texts[n - 1]: 2 gives "Dutch" and 7 gives
  // "Danish". Language 4 is empty and falls back to English. Language 1 with no English text takes
  // the first one given, "Italian". 0 lies outside the range just as 9 and -1 do.
  const Case cases[] = {
      {{"English", "Dutch", "", "", "", "", "", ""}, 2, "Dutch"},
      {{"English", "Dutch", "", "", "", "", "", ""}, 0, "English"},
      {{"English", "", "", "", "", "", "", ""}, 4, "English"},
      {{"", "", "", "", "", "Italian", "Danish", ""}, 1, "Italian"},
      {{"", "", "", "", "", "Italian", "Danish", ""}, 7, "Danish"},
      // Outside the eight languages: English.
      {{"English", "Dutch", "", "", "", "", "", ""}, 9, "English"},
      {{"English", "Dutch", "", "", "", "", "", ""}, -1, "English"},
      {{"", "", "", "", "", "", "", ""}, 3, ""},
  };
  for (const Case& c : cases) {
    // One boat serves all cases, so the eight texts are overwritten together and nothing is left
    // from the case before.
    for (int i = 0; i < 8; ++i) boat.Descriptions().Texts[static_cast<size_t>(i)] = c.Texts[static_cast<size_t>(i)];
    EXPECT_EQ(boat.GetDescription(c.Language), c.Expected) << c.Language;
  }
}

TEST(BoatFiles, ASituationOfABoatWithoutSailsHoldsOnlyThePlacementKeys) {
  TBargeSetup s;
  TBargeWorld w(s);
  w.Boat->SetPositionAndHeading(12.5, -7.25, 1.25);
  StrToGUID("{515E8A63-62FF-416E-895A-A63D56182F6E}", w.Boat->GUID);
  std::string dir;
  KvCreateTempDir("boat_situation", dir);
  {
    // The inner block ends the writer's life after SaveToFile, so the second TKorvaalIniFile reads
    // what is really on disk.
    TKorvaalIniFile ini(dir + "s.sit", false);
    w.Boat->WriteSituation(ini);
    ini.SaveToFile();
  }
  TKorvaalIniFile ini(dir + "s.sit", true);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Boat", "PosX", 0), 12.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Boat", "PosY", 0), -7.25);
  EXPECT_NEAR(ini.ReadFloat("Boat", "Rz", 0), 1.25, 1e-9);
  EXPECT_EQ(ini.ReadString("Boat", "GUID", ""), "{515E8A63-62FF-416E-895A-A63D56182F6E}");
  EXPECT_EQ(ini.ReadString("Boat", "VisualStyle", "<none>"), "");
  for (const char* key : {"MainsailName", "JibName", "RudderFoilRy1", "BoardRy1", "BoardPosZ1"})
    EXPECT_EQ(ini.ReadString("Boat", key, "<none>"), "<none>") << key;
  EXPECT_FALSE(ini.SectionExists("Bollard"));
  // Reading it back leaves the boat where it is.
  w.Boat->ReadSituation(ini);
  EXPECT_NEAR(w.Boat->Position().x, 12.5, 1e-9);
}

// A situation sets the dinghy's lifting board and kick-up blade within
// their ranges and the cruiser's lights; a key that is missing or no
// number leaves the part as her boat file has it, and one beyond a range
// takes its nearest end. Written back, the keys give the same boat.
TEST(BoatFiles, ASituationSetsTheLiftingPartsWithinTheirRangesAndTheLights) {
  RegisterBoatClasses();
  const std::string boats = std::string(KV_SOURCE_DIR) + "/content/boats/";
  std::string dir;
  KvCreateTempDir("boat_situation_parts", dir);
  // Overwrites s.ini with one [Boat] section and opens it. The returned object lives until the end
  // of the calling statement, which is long enough for ReadSituation.
  auto situation = [&](const std::string& Keys) {
    std::ofstream(dir + "s.ini", std::ios::binary) << "[Boat]\r\n" << Keys;
    return std::make_unique<TKorvaalIniFile>(dir + "s.ini", true);
  };
  struct TCase {
    const char* Keys;
    // The board's height runs from -1.0 (down) to -0.45 and the blade's angle from 0 (down) to
    // 1.2. So 5 becomes -0.45, 1e30 becomes 1.2, -9 becomes -1.0 and -2 becomes 0. "nan" and "up"
    // count as no number and give the file's values.
    double BoardZ, BladeRy;
  } const cases[] = {
      {"", -1.0, 0.0},  // her file's board down, blade down
      {"BoardPosZ1=-0.65\r\nRudderFoilRy1=0.6\r\n", -0.65, 0.6},
      {"BoardPosZ1=5\r\nRudderFoilRy1=1e30\r\n", -0.45, 1.2},
      {"BoardPosZ1=-9\r\nRudderFoilRy1=-2\r\n", -1.0, 0.0},
      {"BoardPosZ1=nan\r\nRudderFoilRy1=up\r\n", -1.0, 0.0},
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TBoat> petrel(TBoat::CreateFromFile(nullptr, boats + "Petrel/Petrel.shp"));
    TBoatFrames& parts = *petrel->Parts();
    ASSERT_NE(parts.GetBoard(0), nullptr);
    ASSERT_NE(parts.GetRudderFoil(0), nullptr) << "the Petrel's blade kicks up";
    petrel->ReadSituation(*situation(c.Keys));
    EXPECT_NEAR(parts.GetBoard(0)->Position().z, c.BoardZ, 1e-6) << c.Keys;
    EXPECT_NEAR(parts.GetRudderFoil(0)->Ry(), c.BladeRy, 1e-6) << c.Keys;
    // Removes the previous case's file, so a key that is not written this time cannot be read back
    // from an earlier one.
    std::filesystem::remove(dir + "w.ini");
    {
      TKorvaalIniFile out(dir + "w.ini", false);
      petrel->WriteSituation(out);
      out.SaveToFile();
    }
    // A newly loaded boat stands at her file's values, so the positions checked below can have
    // come from the written keys alone.
    std::unique_ptr<TBoat> again(TBoat::CreateFromFile(nullptr, boats + "Petrel/Petrel.shp"));
    TKorvaalIniFile back(dir + "w.ini", true);
    again->ReadSituation(back);
    EXPECT_NEAR(again->Parts()->GetBoard(0)->Position().z, c.BoardZ, 1e-6) << c.Keys;
    EXPECT_NEAR(again->Parts()->GetRudderFoil(0)->Ry(), c.BladeRy, 1e-6) << c.Keys;
    EXPECT_EQ(back.ReadString("Boat", "LightGroups", "<none>"), "<none>") << "the dinghy carries no lights";
  }

  struct TLights {
    const char* Keys;
    // LightGroups is a bit mask: bit 0 is the first group and bit 1 the second. 1 lights the
    // first, 2 the second, and -1 has both bits set.
    bool UnderWay, AtAnchor;
  } const lights[] = {
      {"", false, false}, {"LightGroups=1\r\n", true, false}, {"LightGroups=2\r\n", false, true},
      {"LightGroups=abc\r\n", false, false}, {"LightGroups=-1\r\n", true, true},
  };
  for (const TLights& c : lights) {
    std::unique_ptr<TBoat> gannet(TBoat::CreateFromFile(nullptr, boats + "Gannet/Gannet.shp"));
    ASSERT_EQ(gannet->GetLightGroupCount(), 2);
    // Lit beforehand to show that reading a situation without a usable LightGroups key turns the
    // group off and does not leave it as it was.
    gannet->GetLightGroup(0)->SetActive(true);
    gannet->ReadSituation(*situation(c.Keys));
    EXPECT_EQ(gannet->GetLightGroup(0)->Active(), c.UnderWay) << c.Keys;
    EXPECT_EQ(gannet->GetLightGroup(1)->Active(), c.AtAnchor) << c.Keys;
    std::filesystem::remove(dir + "w.ini");
    {
      TKorvaalIniFile out(dir + "w.ini", false);
      gannet->WriteSituation(out);
      out.SaveToFile();
    }
    TKorvaalIniFile back(dir + "w.ini", true);
    // -7 cannot result from the two bits, so a key that was not written fails the check. With both
    // groups dark the key is still written, as 0, and -1 comes back as 3.
    EXPECT_EQ(back.ReadInteger("Boat", "LightGroups", -7), (c.UnderWay ? 1 : 0) | (c.AtAnchor ? 2 : 0)) << c.Keys;
  }
}

TEST(BoatFiles, TheListFreesItsBoatsAndForgetsTheActiveOne) {
  TExtScene scene(nullptr);
  int changes = 0;
  struct Counter {
    int* N;
    void Changed(TBoatList*) { ++*N; }
  } counter{&changes};
  auto* list = new TBoatList;
  // The delegate keeps the counter's address, so the counter must outlive the list; the list is
  // deleted before the test ends.
  list->OnChange = MakeDelegate<&Counter::Changed>(&counter);
  auto* a = new TBoat(nullptr);
  auto* b = new TBoat(nullptr);
  list->AddBoat(&scene, a, 0, 0, 0);
  list->AddBoat(&scene, b, 50, 0, 0);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(a->BoatList(), list);
  list->SetActiveBoat(b);
  list->SetActiveBoat(b);
  // One change after two added boats and two calls with the same value: adding a boat fires
  // nothing, and neither does setting the boat that is already active.
  EXPECT_EQ(changes, 1);
  // Destroying the active boat takes it out and clears the active boat.
  delete b;
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->ActiveBoat(), nullptr);
  // Clearing the active boat counts as a change too, so listeners hear of it when the active boat
  // is destroyed.
  EXPECT_EQ(changes, 2);
  // A boat of another list is not removed.
  TBoatList other;
  other.RemoveBoat(a);
  EXPECT_EQ(list->GetCount(), 1);
  // Frees boat a as well, so the test must not delete it.
  delete list;
  EXPECT_EQ(scene.GetChildCount() > 0, true);
}

TEST(BoatFiles, TheTubLidIsBlackWithoutDarkeningTheHullThatSharesItsFile) {
  RegisterBoatClasses();
  BoatFolder folder("boat_files_lid");
  std::string header, body;
  SplitBargeText(header, body);
  // Placed before WaterlineLen to land among the hull's own properties. Lid and hull then name the
  // same mesh file, the one situation in which blackening the lid could reach the hull's material.
  body.insert(body.find("      WaterlineLen"), "      TubLidFileName = 'BargeHull.mesh'\r\n");
  std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(nullptr, folder.Write(header + body)));
  THull* hull = boat->Parts()->GetHull(0);
  ASSERT_NE(hull->TubLidVisual(), nullptr);
  const D3DMATERIAL8& lid = hull->TubLidVisual()->Mesh()->GetAppearances()->GetItem(0)->Material();
  // The channels are added up so that one check covers them; a sum of 0 stands for black with no
  // alpha.
  EXPECT_EQ(lid.Diffuse.r + lid.Diffuse.g + lid.Diffuse.b + lid.Diffuse.a, 0);
  EXPECT_EQ(lid.Ambient.r + lid.Ambient.g + lid.Ambient.b + lid.Ambient.a, 0);
  const D3DMATERIAL8& own = hull->HullVisual()->Mesh()->GetAppearances()->GetItem(0)->Material();
  EXPECT_GT(own.Diffuse.r + own.Diffuse.g + own.Diffuse.b + own.Diffuse.a, 0);
  EXPECT_FALSE(hull->TubLidVisual()->GetVisible());
}
