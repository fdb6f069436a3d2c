// What a boat file may hold: the classes it names where it names them, and
// numbers each bounded by what it measures and by the boat it describes.
// The cases are one-line edits of the shipped boats' own files, each once
// measured to crash the simulator, sink the boat or make her NaN; each is
// refused with the file, the part and the value, or sails finite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boat/boat_files.h"
#include "boat/boat_testing.h"
#include "boat/boats.h"
#include "boat/ropes.h"
#include "foundation/file_helpers.h"
#include "platform/core/exceptions.h"
#include "platform/core/testing/test_folders.h"
#include "platform/core/typinfo.h"

namespace {

namespace fs = std::filesystem;

// A shipped boat's folder copied, so that variants of her file find her
// meshes and models.
struct TBoatCopy {
  explicit TBoatCopy(const std::string& Name) {
    std::string dir;
    KvCreateTempDir("kv_boat_limits_" + Name + "_", dir);
    Dir = dir;
    const fs::path from = fs::path(KV_SOURCE_DIR) / "content/boats" / Name;
    fs::copy(from, Dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Text = ReadFileBytes((from / (Name == "Barge" ? "Barge.boat" : Name + ".shp")).string());
  }
  ~TBoatCopy() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  std::string Write(const std::string& Data) const {
    const fs::path file = Dir / "Test.shp";
    std::ofstream(file, std::ios::binary) << Data;
    return file.string();
  }
  fs::path Dir;
  std::string Text;
};

const char* const kShippedBoats[] = {"Kittiwake", "Petrel", "Shearwater", "Puffin",
                                     "Skiff",     "Gannet", "Tern",       "Barge"};

struct TEdit {
  const char* Name;
  const char* Boat;
  std::string From, To;
  // Parts of the refusal; none when she loads and must sail.
  std::vector<std::string> Message;
};

void Check(const TEdit& E) {
  SCOPED_TRACE(E.Name);
  TBoatCopy copy(E.Boat);
  std::string text = copy.Text;
  const size_t at = text.find(E.From);
  ASSERT_NE(at, std::string::npos) << "not in her file: " << E.From;
  text.replace(at, E.From.size(), E.To);
  TBoat* boat = nullptr;
  try {
    boat = TBoat::CreateFromFile(nullptr, copy.Write(text));
  } catch (const Exception& e) {
    EXPECT_FALSE(E.Message.empty()) << "refused: " << e.Message();
    EXPECT_NE(e.Message().find("The boat file Test.shp"), std::string::npos) << e.Message();
    for (const std::string& part : E.Message) EXPECT_NE(e.Message().find(part), std::string::npos) << e.Message();
    return;
  }
  EXPECT_TRUE(E.Message.empty()) << "loaded";
  EXPECT_EQ(boat_testing::SailsFiniteAndBounded(boat, 200), "");
}

// The first part in her container, which objects put before it join.
const char* const kFirstPart = "\r\n    object ";
std::string Before(const std::string& Object) { return "\r\n" + Object + kFirstPart; }

}  // namespace

// Every shipped boat loads and lies on calm water as a boat does.
TEST(BoatFileLimits, EveryShippedBoatLoadsAndFloats) {
  RegisterBoatClasses();
  for (const char* name : kShippedBoats) Check({name, name, "object ", "object ", {}});
}

// A crew member read from a file has no body (she was made from the crew
// definition); a boat nested among another's parts is NaN at her first
// step. Neither is a part a boat file holds.
TEST(BoatFileLimits, ClassesAFileDoesNotHoldWhereItNamesThemAreRefused) {
  RegisterBoatClasses();
  const TEdit edits[] = {
      {"a jet stream that is a crew member", "Tern", "PortNozzleStream: TJetStream", "PortNozzleStream: TCrewMember",
       {"PortNozzleStream is a TCrewMember", "crew definition"}},
      {"a crew among the parts", "Petrel", kFirstPart, Before("    object OwnCrew: TCrew\r\n    end"),
       {"OwnCrew is a TCrew"}},
      {"a boat among the parts", "Skiff", kFirstPart, Before("    object Dinghy: TBoat\r\n    end"),
       {"Dinghy is a TBoat", "never a part of another boat"}},
      {"a parts container among the parts", "Skiff", kFirstPart, Before("    object MoreParts: TBoatFrames\r\n    end"),
       {"MoreParts is a TBoatFrames"}},
      {"a scene among the parts", "Kittiwake", kFirstPart, Before("    object World: TScene\r\n    end"),
       {"World is a TScene"}},
      // A collision sphere given as an object of its own once left the
      // reader holding a freed sphere; it is kept and she sails.
      {"a collision sphere as an object", "Tern", "PortNozzleStream: TJetStream", "PortNozzleStream: TCollisionSphere",
       {}},
  };
  for (const TEdit& e : edits) Check(e);
}

// Values that once sank a boat, overflowed her mass or made her NaN within
// a few steps: each refuses the file with the part, the value and the
// bound her own hulls give.
TEST(BoatFileLimits, ValuesBeyondWhatHerHullCarriesAreRefused) {
  RegisterBoatClasses();
  const std::string ballast = "        (\r\n          0.3\r\n          0.2\r\n          0.15)\r\n        5\r\n        240\r\n";
  const TEdit edits[] = {
      {"fuel of 1e30 kg/m³", "Shearwater", "FluidDensity = 740", "FluidDensity = 1e30",
       {"ShearwaterTank.FluidDensity", "not a density"}},
      {"a tank of 1e30 m³", "Shearwater", "MaxVolume = 0.025", "MaxVolume = 1e30",
       {"ShearwaterTank.MaxVolume", "inside her hulls"}},
      {"a full tank heavier than she floats", "Shearwater", "MaxVolume = 0.025\r\n      FluidDensity = 740",
       "MaxVolume = 9\r\n      FluidDensity = 20000", {"with her tanks full", "her hulls can float"}},
      {"a ballast tank of 1e9 kg", "Shearwater", ballast,
       "        (\r\n          0.3\r\n          0.2\r\n          0.15)\r\n        5\r\n        1e9\r\n",
       {"ShearwaterBallast.Tank1.Capacity", "her hulls can float"}},
      {"a container of 1e30 kg", "Shearwater", "    Mass = 680", "    Mass = 1e30",
       {"ShearwaterParts.Mass", "her hulls can float"}},
      {"a blade of 65535 m²", "Shearwater", "AreaBlade = 0.01", "AreaBlade = 65535", {"AreaBlade", "65535"}},
      {"a blade of 1 m² on a 0.22 m screw", "Shearwater", "AreaBlade = 0.01", "AreaBlade = 1",
       {"ShearwaterShaft.AreaBlade", "a blade of 3 on her screw"}},
      {"a blade of -1e38 m²", "Shearwater", "AreaBlade = 0.01", "AreaBlade = -1e38", {"AreaBlade", "-1e+38"}},
      {"2^31 - 1 blades", "Shearwater", "NrBlades = 3", "NrBlades = 2147483647", {"NrBlades", "2147483647"}},
      {"a screw 1e-7 m across", "Shearwater", "Diameter = 0.22", "Diameter = 1e-07",
       {"ShearwaterShaft.Diameter", "1e-07"}},
      {"a screw 1 cm across", "Shearwater", "Diameter = 0.22", "Diameter = 0.01",
       {"ShearwaterShaft.Diameter", "not a diameter of 0.05 m to her beam"}},
      // Found by the fuzz loops: a waterline of nearly nothing divides by
      // it, a keel's clipping plane or a rope's length of 1e39 overflows.
      {"a waterline of 1e-40 m", "Tern", "WaterlineLen = 5.8", "WaterlineLen = 1e-40",
       {"TernHull.WaterlineLen", "1 mm"}},
      {"a keel clipped 1e39 m away", "Kittiwake", "HullClipping = (\r\n          1.35",
       "HullClipping = (\r\n          1e39", {"KittiwakeKeel.HullClipping[0]", "not a finite number"}},
      {"a rope 1e39 m long", "Kittiwake", "Len = 2.2", "Len = 1e39", {"Points[", ".Len", "not a finite number"}},
      {"a screw wider than she is", "Gannet", "Diameter = 0.5", "Diameter = 40", {"Diameter", "to her beam"}},
      // What real boats carry still loads and sails.
      {"a larger fuel tank", "Shearwater", "MaxVolume = 0.025", "MaxVolume = 0.1", {}},
      {"four blades", "Shearwater", "NrBlades = 3", "NrBlades = 4", {}},
  };
  for (const TEdit& e : edits) Check(e);
}

// Every number a boat file may carry says what it measures where it is
// declared, so that a new part's length or mass cannot be read unbounded.
TEST(BoatFileLimits, EveryNumberAFileMayCarrySaysWhatItMeasures) {
  for (const TClassInfo* c : BoatFileClasses())
    for (const TPropInfo* p : GetPropTable(*c).Ordered) {
      const bool number = p->IsFloat() || p->Kind == pkInteger || p->Kind == pkOrdinal || p->Kind == pkInt64;
      if (number) EXPECT_NE(p->Quantity, quUnstated) << c->Name << "." << p->Name;
    }
}

// Every part kind a boat file may hold is on a shipped boat, so that a user
// meets it: the crew and its members, whom the program makes from the
// crew definition, the frame kinds beneath the boat's parts (the scene,
// the camera, collision spheres, lights) and the bases whose own kinds the
// boats carry (the light of the navigation lights, the shaft of the
// propeller and the jet pump, the drive of the outboard and the jet) are
// the reader's, not a boat's.
TEST(BoatFileLimits, EveryPartKindABoatFileMayHoldIsOnAShippedBoat) {
  RegisterBoatClasses();
  std::set<std::string> used;
  std::function<void(TComponent&)> walk = [&](TComponent& C) {
    used.insert(C.ClassName());
    // A rope's points and sounds are its collections' items.
    if (const auto* rope = DynamicCast<TRope>(&C)) {
      if (rope->PointCount() > 0) used.insert("TRopePoint");
      if (rope->Sounds()->Count() > 0) used.insert("TRopeSound");
    }
    for (int i = 0; i < C.ComponentCount(); ++i) walk(*C.Components(i));
  };
  for (const char* name : kShippedBoats) {
    const std::string file = std::string(KV_SOURCE_DIR) + "/content/boats/" + name + "/" + name +
                             (std::string(name) == "Barge" ? ".boat" : ".shp");
    std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(nullptr, file));
    walk(*boat);
  }
  const std::set<std::string> notParts = {"TDXComponent",   "TD3DComponent",   "TD3DFrame",
                                          "TCollisionSphere", "TScene",         "TCamera",
                                          "TD3DAnimationFrame", "TDirect3DLight", "TCrewCollection",
                                          "TCrewCollectionItem", "TCrew",       "TCrewMember",
                                          "TEmissiveLight",  "TAxle",           "TPropulsionUnit"};
  for (const TClassInfo* c : BoatFileClasses())
    if (!notParts.contains(c->Name)) EXPECT_TRUE(used.contains(c->Name)) << c->Name << " is on no shipped boat";
}
