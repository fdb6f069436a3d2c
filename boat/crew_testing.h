// A crew member model for tests: the twenty named body parts as boxes in
// a VRML file the frame loader reads, with the posture keys of a member
// who hikes out to starboard, and the crew texture beside it.
//
// VRML is y-up: a key value (x, y, z) is the frame's (x, z, y), so the
// root's keys (0 0 0) at key 0 and (0 0 -Reach) at key 1 move the whole
// body Reach metres along −y (the frame's y is VRML's z) as the hiking
// position goes from 0 to 1.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "boat/boats.h"
#include "foundation/file_helpers.h"
#include "platform/core/folders.h"

namespace crew_testing {

struct TModelPart {
  const char* Name;
  const char* Parent;
  // Offset from the parent, VRML axes, m.
  float X, Y, Z;
};

// Parents before their children.
inline const std::vector<TModelPart>& ModelParts() {
  static const std::vector<TModelPart> parts = {
      {"root", "", 0, 0.5f, 0},         {"shoulders", "root", 0, 0.5f, 0},
      {"neck", "shoulders", 0, 0.1f, 0}, {"head", "neck", 0, 0.15f, 0},
      {"hair", "head", 0, 0.1f, 0},     {"leftbicep", "shoulders", 0, -0.1f, 0.2f},
      {"rightbicep", "shoulders", 0, -0.1f, -0.2f},
      {"leftsleeve", "leftbicep", 0, 0, 0}, {"rightsleeve", "rightbicep", 0, 0, 0},
      {"leftforearm", "leftbicep", 0, -0.25f, 0}, {"rightforearm", "rightbicep", 0, -0.25f, 0},
      {"lefthand", "leftforearm", 0, -0.2f, 0}, {"righthand", "rightforearm", 0, -0.2f, 0},
      {"leftthigh", "root", 0.2f, -0.1f, 0.1f}, {"rightthigh", "root", 0.2f, -0.1f, -0.1f},
      {"leftpantalon", "leftthigh", 0, 0, 0}, {"rightpantalon", "rightthigh", 0, 0, 0},
      {"leftshin", "leftthigh", 0.4f, 0, 0}, {"rightshin", "rightthigh", 0.4f, 0, 0},
      {"leftfoot", "leftshin", 0.4f, 0, 0}, {"rightfoot", "rightshin", 0.4f, 0, 0},
  };
  return parts;
}

// The model's text; Omit leaves out one part (and its children), Rename
// gives one part another name.
inline std::string ModelText(float Reach = 0.8f, const std::string& Omit = "", const std::string& Rename = "") {
  const auto& parts = ModelParts();
  std::string out = "#VRML V2.0 utf8\n";
  // Depth-first, children inside their parent.
  auto emit = [&](auto& self, const TModelPart& p, int depth) -> void {
    if (Omit == p.Name) return;
    const std::string pad(static_cast<size_t>(depth) * 2, ' ');
    const std::string name = Rename == p.Name ? std::string(p.Name) + "x" : std::string(p.Name);
    out += pad + "DEF " + name + " Transform {\n";
    out += pad + "  translation " + std::to_string(p.X) + " " + std::to_string(p.Y) + " " + std::to_string(p.Z) + "\n";
    out += pad + "  children [\n";
    out += pad + "    Shape { geometry Box { size 0.1 0.1 0.1 } }\n";
    if (std::string(p.Name) == "root") {
      out += pad + "    DEF HikeClock TimeSensor { cycleInterval 1 }\n";
      out += pad + "    DEF HikeMove PositionInterpolator { key [0 1] keyValue [0 0.5 0, 0 0.5 " +
             std::to_string(-Reach) + "] }\n";
    }
    if (std::string(p.Name) == "shoulders")
      out += pad + "    DEF Lean OrientationInterpolator { key [0 1] keyValue [1 0 0 0, 1 0 0 -0.5] }\n";
    for (const TModelPart& c : parts)
      if (std::string(c.Parent) == p.Name) self(self, c, depth + 2);
    out += pad + "  ]\n" + pad + "}\n";
  };
  emit(emit, parts[0], 0);
  return out;
}

// A boat folder with the model under 3DObjects/ (and the texture file),
// removed with the fixture.
struct TCrewFolder {
  explicit TCrewFolder(const std::string& Name, const std::string& Model = ModelText()) {
    // The models are read through the boat's file readers, whichever test
    // of the program runs first.
    RegisterBoatClasses();
    KvCreateTempDir(Name, Dir);
    ForceDirectories(Dir + "3DObjects");
    std::ofstream(Dir + "3DObjects/sailor.wrl", std::ios::binary) << Model;
    // Only its presence matters without a device.
    std::ofstream(Dir + "3DObjects/crew.dds", std::ios::binary) << "DDS ";
  }
  std::string Models() const { return Dir + "3DObjects/"; }
  std::string Dir;
};

}  // namespace crew_testing
