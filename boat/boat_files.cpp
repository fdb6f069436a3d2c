#include "boat/boat_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "boat/antennas.h"
#include "boat/boat_frames.h"
#include "boat/flags.h"
#include "boat/radars.h"
#include "boat/vanes.h"
#include "boat/water_squirts.h"
#include "boat/wheels.h"
#include "boat/crew.h"
#include "boat/jet_drive.h"
#include "boat/jet_streams.h"
#include "engine3d/formats/file_formats.h"
#include "boat/bollards.h"
#include "boat/boats.h"
#include "boat/hulls.h"
#include "boat/tanks.h"
#include "boat/water_ballast.h"
#include "boat/axles.h"
#include "boat/electrics.h"
#include "boat/elliptic_beams.h"
#include "boat/fuel_engines.h"
#include "boat/keels.h"
#include "boat/levers.h"
#include "boat/screw_frames.h"
#include "boat/bow_screws.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "boat/genakers.h"
#include "boat/jibs.h"
#include "boat/spinnaker_poles.h"
#include "boat/spinnakers.h"
#include "boat/main_sails.h"
#include "boat/ropes.h"
#include "boat/spars.h"
#include "boat/stays_sheets.h"
#include "engine3d/formats/object_files.h"
#include "engine3d/scenegraph/animation_frames.h"
#include "engine3d/scenegraph/lights.h"
#include "engine3d/scenegraph/collision_spheres.h"
#include "engine3d/scenegraph/scenes.h"
#include "environment/scene_reach.h"
#include "foundation/ini_file.h"
#include "platform/core/content_paths.h"
#include "platform/core/filer.h"
#include "platform/core/folders.h"
#include "platform/core/objtext.h"
#include "platform/core/streams.h"
#include "platform/core/stringlist.h"
#include "platform/core/typinfo.h"

// ---------------------------------------------------------------- file names

std::string BoatFileNamePart(const std::string& Path) {
  const size_t slash = Path.find_last_of("\\/");
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::optional<std::string> ResolveBoatFile(const std::string& BoatFolder, const std::string& ResourceFolder,
                                           const std::string& Name) {
  const std::string name = BoatFileNamePart(Name);
  if (name.empty()) return std::nullopt;
  // Below the boat's folder the resolver walks every component, so that
  // "3DObjects" matches "3dObjects" on disk and nothing steps out of the
  // boat; another folder (a visual style) gives the name part only.
  std::string base = ResourceFolder, relative = name;
  if (!BoatFolder.empty() && ResourceFolder.compare(0, BoatFolder.size(), BoatFolder) == 0) {
    base = BoatFolder;
    relative.assign(ResourceFolder, BoatFolder.size());
    relative.append(name);
  }
  if (base.empty()) base = ".";
  if (!DirectoryExists(base)) return std::nullopt;
  std::optional<std::string> path = TryResolveContentPath(base, relative);
  if (path && !FileExists(*path)) return std::nullopt;
  return path;
}

// ---------------------------------------------------------------- boat files

namespace {

// Bounds of a real boat. The largest yachts are about 100 m long (the
// sailing yacht Black Pearl, 106.7 m; Maltese Falcon, 88 m, whose masts
// stand 58 m above the deck): positions, centres of gravity, the points of
// ropes, tanks and crew, and every length a part gives lie within that
// size of their frame, and no sail is larger than a square of half that
// side (Maltese Falcon's fifteen sails together carry 2400 m²). Rest
// angles lie within half a turn.
constexpr double kMaxSailArea = 2500;
constexpr double kMaxRestAngle = 3.141592653589793;
// Semi-axes of a spar or radii of a rope: a mast of a 100 m yacht is well
// under a metre across.
constexpr double kMaxSparRadius = 2;
constexpr double kMinLength = 0.001;
// Force coefficients of foils, sails and spars: no shape in air or water
// exceeds about 2 (a flat plate across the flow, 1.98 in two dimensions;
// Hoerner, Fluid-Dynamic Drag, 1965, ch. 3).
constexpr double kMaxForceCoefficient = 3;
// The densest matter (osmium, 22 600 kg/m³): no tank holds a heavier fluid.
constexpr double kMaxDensity = 22600;
// No count of faces, segments or cylinders passes the 65535 vertices a
// part's mesh holds.
constexpr double kMaxCount = 65535;
// A model boat's screw is about 5 cm across; no screw has more than 12
// blades, nor blades covering more than 1.3 times its disc.
constexpr double kMinScrewDiameter = 0.05;
constexpr double kMaxBlades = 12;
constexpr double kMaxBladeAreaRatio = 1.3;
const char* const kBeyondBoat = "beyond the 100 m of the largest boat";

// Refuses the boat: the file, the part and the key, and the value.
[[noreturn]] void RefuseValue(const std::string& File, const std::string& Part, const std::string& Key,
                              double Value, const char* Rule) {
  char v[40];
  // Whole numbers in full, a float's own digits otherwise.
  if (Value == std::floor(Value) && std::fabs(Value) < 1e15)
    std::snprintf(v, sizeof v, "%.0f", Value);
  else
    std::snprintf(v, sizeof v, "%.7g", Value);
  throw Exception("The boat file " + File + ": the value " + v + " of " + Part + "." + Key + " is " + Rule + ".");
}

void CheckValue(const std::string& File, const std::string& Part, const std::string& Key, double Value,
                double Low, double High, const char* Rule) {
  if (!std::isfinite(Value)) RefuseValue(File, Part, Key, Value, "not a finite number");
  if (Value < Low || Value > High) RefuseValue(File, Part, Key, Value, Rule);
}

void CheckValue(const std::string& File, const TComponent& Part, const std::string& Key, double Value,
                double Low, double High, const char* Rule) {
  CheckValue(File, Part.Name(), Key, Value, Low, High, Rule);
}

template <class P>
void CheckPoint(const std::string& File, const std::string& Part, const std::string& Key, const P& Point) {
  const double c[3] = {Point.x, Point.y, Point.z};
  for (int i = 0; i < 3; ++i)
    CheckValue(File, Part, Key + "[" + std::to_string(i) + "]", c[i], -kMaxBoatSize, kMaxBoatSize, kBeyondBoat);
}

// What a boat's own hulls allow: the mass they float when wholly under
// water (their boxes full of sea water), the room inside them, their size
// and beam. A boat without a hull is held to the largest boat's.
struct TBoatBounds {
  double FloatMass, Volume, Size, Beam;
};

constexpr double kSeaWater = 1025;  // kg/m³

TBoatBounds BoundsOf(TBoat& Boat) {
  double volume = 0, size = 0, beam = 0;
  if (TBoatFrames* parts = Boat.Parts())
    for (int32_t i = 0; i < parts->GetHullCount(); ++i) {
      const THull& hull = *parts->GetHull(i);
      const TCoord3DDbl lo = hull.HullBoxCorner(0), hi = hull.HullBoxCorner(7);
      const double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
      if (!(dx > 0 && dy > 0 && dz > 0)) continue;
      volume += dx * dy * dz;
      size = std::max(size, std::sqrt(dx * dx + dy * dy + dz * dz));
      beam = std::max(beam, dy);
    }
  if (!(volume > 0) || !std::isfinite(volume)) {
    volume = kMaxBoatSize * kMaxBoatSize * kMaxBoatSize;
    size = beam = kMaxBoatSize;
  }
  return {kSeaWater * volume, volume, std::min(size, kMaxBoatSize), std::min(beam, kMaxBoatSize)};
}

std::string Figure(double Value) {
  char v[40];
  std::snprintf(v, sizeof v, "%.4g", Value);
  return v;
}

// A mass beyond what her hulls float sinks her.
void CheckMass(const std::string& File, const std::string& Part, const std::string& Key, double Value,
               const TBoatBounds& Bounds) {
  CheckValue(File, Part, Key, Value, 0, HUGE_VAL, "below 0");
  CheckValue(File, Part, Key, Value, 0, Bounds.FloatMass,
             ("more than the " + Figure(Bounds.FloatMass) + " kg her hulls can float").c_str());
}

// A number bounded by what it measures and by the boat it belongs to.
void CheckQuantity(const std::string& File, const TComponent& Part, const std::string& Key, double Value,
                   TQuantity Quantity, const TBoatBounds& Bounds) {
  switch (Quantity) {
    case quFactor:
      return CheckValue(File, Part, Key, Value, 0, HUGE_VAL, "below 0");
    case quForceCoefficient:
      return CheckValue(File, Part, Key, Value, 0, kMaxForceCoefficient, "not a force coefficient of 0 to 3");
    case quLength:
      CheckValue(File, Part, Key, Value, 0, HUGE_VAL, "below 0");
      // 0 leaves the size to what the part's mesh gives; a size under a
      // millimetre is no part's and only divides by nearly nothing.
      if (Value > 0) CheckValue(File, Part, Key, Value, kMinLength, HUGE_VAL, "neither 0 nor a length of 1 mm or more");
      [[fallthrough]];
    case quPosition:
      return CheckValue(File, Part, Key, Value, -kMaxBoatSize, kMaxBoatSize, kBeyondBoat);
    case quRadius:
      return CheckValue(File, Part, Key, Value, 0, kMaxSparRadius, "not a radius of 0 to 2 m");
    case quAngle:
      return CheckValue(File, Part, Key, Value, -2 * kMaxRestAngle, 2 * kMaxRestAngle, "beyond a whole turn");
    case quRestAngle:
      return CheckValue(File, Part, Key, Value, -kMaxRestAngle, kMaxRestAngle, "beyond half a turn");
    case quMass:
      return CheckMass(File, Part.Name(), Key, Value, Bounds);
    case quInertia: {
      const double most = Bounds.FloatMass * Bounds.Size * Bounds.Size;
      CheckValue(File, Part, Key, Value, 0, HUGE_VAL, "below 0");
      return CheckValue(File, Part, Key, Value, 0, most,
                        ("more than the " + Figure(most) + " kg·m² of her hulls' floating mass at her size").c_str());
    }
    case quDensity:
      return CheckValue(File, Part, Key, Value, 0, kMaxDensity, "not a density of 0 to 22600 kg/m³");
    case quVolume:
      CheckValue(File, Part, Key, Value, 0, HUGE_VAL, "below 0");
      return CheckValue(File, Part, Key, Value, 0, Bounds.Volume,
                        ("more than the " + Figure(Bounds.Volume) + " m³ inside her hulls").c_str());
    case quArea:
      return CheckValue(File, Part, Key, Value, 0, kMaxSailArea, "not an area of 0 to 2500 m²");
    case quCount:
      return CheckValue(File, Part, Key, Value, 0, kMaxCount, "not a count of 0 to 65535");
    case quUnstated:
    case quNumber:
      break;
  }
  CheckValue(File, Part, Key, Value, -HUGE_VAL, HUGE_VAL, "");
}

// Every published number of a part is finite and keeps to the range of
// what it measures.
void CheckPublishedValues(const std::string& File, TComponent& Part, const TBoatBounds& Bounds) {
  for (const TPropInfo* p : GetPropTable(*Part.ClassType()).Ordered) {
    if (p->IsFloat() && p->FGetFloat)
      CheckQuantity(File, Part, p->Name, static_cast<double>(p->GetFloat(Part)), p->Quantity, Bounds);
    else if ((p->Kind == pkInteger || p->Kind == pkOrdinal || p->Kind == pkInt64) && p->FGetOrd &&
             p->Quantity != quNumber && p->Quantity != quUnstated)
      CheckQuantity(File, Part, p->Name, static_cast<double>(p->GetOrd(Part)), p->Quantity, Bounds);
  }
}

// A screw's or a jet's diameter lies between a model's and her beam, and a
// screw's blades together cover at most a little more than its disc (the
// widest-bladed real screws: an expanded area ratio of about 1.2; Gerr,
// The Propeller Handbook, ch. 6).
void CheckScrew(const std::string& File, const std::string& Part, double Diameter, const TBoatBounds& Bounds) {
  CheckValue(File, Part, "Diameter", Diameter, kMinScrewDiameter, std::max(Bounds.Beam, kMinScrewDiameter),
             ("not a diameter of 0.05 m to her beam of " + Figure(Bounds.Beam) + " m").c_str());
}

void CheckBlades(const std::string& File, const TScrewFrame& Screw, const TBoatBounds& Bounds) {
  CheckScrew(File, Screw.Name(), Screw.Diameter(), Bounds);
  CheckValue(File, Screw.Name(), "NrBlades", Screw.NrBlades(), 1, kMaxBlades, "not a count of 1 to 12 blades");
  const double disc = kMaxBladeAreaRatio * 3.141592653589793 * Screw.Diameter() * Screw.Diameter() / 4;
  const double blade = disc / Screw.NrBlades();
  CheckValue(File, Screw.Name(), "AreaBlade", Screw.AreaBlade(), 0, blade,
             ("more than the " + Figure(blade) + " m² a blade of " + std::to_string(Screw.NrBlades()) +
              " on her screw can have")
                 .c_str());
}

// The values parts read besides their published ones.
void CheckDefinedValues(const std::string& File, TDXComponent& Node, const TBoatBounds& Bounds) {
  const std::string name = Node.Name();
  if (auto* rope = DynamicCast<TRope>(&Node))
    for (int32_t i = 0; i < rope->PointCount(); ++i) {
      CheckPoint(File, name, "Points[" + std::to_string(i) + "].Pos", rope->Point(i).Pos);
      CheckValue(File, name, "Points[" + std::to_string(i) + "].Len", rope->Point(i).Len, -kMaxBoatSize,
                 kMaxBoatSize, kBeyondBoat);
    }
  if (auto* ballast = DynamicCast<TWaterBallast>(&Node))
    for (int i = 0; i < 4; ++i) {
      const TBallastTank& t = ballast->Tanks[i];
      const std::string key = "Tank" + std::to_string(i + 1);
      CheckPoint(File, name, key, t.Position);
      CheckMass(File, name, key + ".DryMass", t.DryMass, Bounds);
      CheckMass(File, name, key + ".Capacity", t.Capacity, Bounds);
      CheckMass(File, name, key + ".Content", t.Content, Bounds);
    }
  if (auto* keel = DynamicCast<TKeel>(&Node); keel && keel->HullClippingDefined)
    for (int i = 0; i < 6; ++i)
      CheckValue(File, name, "HullClipping[" + std::to_string(i) + "]", keel->HullClipping[i], -kMaxBoatSize,
                 kMaxBoatSize, kBeyondBoat);
  if (auto* screw = DynamicCast<TScrewFrame>(&Node)) CheckBlades(File, *screw, Bounds);
  if (auto* nozzle = DynamicCast<TJetNozzle>(&Node)) CheckScrew(File, name, nozzle->Diameter, Bounds);
  if (auto* spinnaker = DynamicCast<TSpinnaker>(&Node)) CheckPoint(File, name, "DeckPos", spinnaker->DeckPos);
  if (auto* pole = DynamicCast<TGenakerPole>(&Node)) CheckPoint(File, name, "OrgPos", pole->OrgPos);
  if (auto* foil = DynamicCast<TAeroFoil>(&Node))
    CheckValue(File, name, "area", foil->FullArea, 0, kMaxSailArea, "beyond the 2500 m² of the largest sail");
  if (auto* parts = DynamicCast<TBoatFrames>(&Node))
    if (TCrewCollection* crew = parts->CrewDef())
      for (int32_t i = 0; i < crew->Count(); ++i) {
        const std::string key = "CrewDef[" + std::to_string(i) + "]";
        const TCrewCollectionItem& m = *crew->Item(i);
        CheckPoint(File, name, key + ".Position", m.Position);
        CheckPoint(File, name, key + ".TrapezePosition", m.TrapezePosition);
        CheckMass(File, name, key + ".Mass", m.Mass, Bounds);
        CheckValue(File, name, key + ".MinX", m.MinX, -kMaxBoatSize, kMaxBoatSize, kBeyondBoat);
        CheckValue(File, name, key + ".MaxX", m.MaxX, -kMaxBoatSize, kMaxBoatSize, kBeyondBoat);
        CheckValue(File, name, key + ".TrapezeRadius", m.TrapezeRadius, 0, kMaxSparRadius, "not a radius of 0 to 2 m");
        // The trapeze rope is made with the crew, after the file is read.
        const int32_t faces = m.TrapezeNrOfFaces > 0 ? m.TrapezeNrOfFaces : TRope::kDefaultFaces;
        const int32_t segments = m.TrapezeNrOfSegments > 0 ? m.TrapezeNrOfSegments : TRope::kDefaultSegments;
        if (!TRope::TubeFits(faces, segments))
          RefuseValue(File, name, key + ".TrapezeNrOfFaces", faces,
                      ("with " + std::to_string(segments) +
                       " segments more than the 65535 vertices and indices of a rope's tube hold")
                          .c_str());
      }
}

// Classes a boat file does not hold where they were read: the program
// makes the crew from the crew definition, a boat is never a part of
// another, and the parts' container sits right under the boat. The scene
// and its cameras belong to the world, not to a boat.
void CheckPlace(const std::string& File, TDXComponent& Node, TDXComponent* Parent) {
  const char* why = nullptr;
  if (DynamicCast<TCrew>(&Node) || DynamicCast<TCrewMember>(&Node))
    why = "which the program makes from the crew definition and never reads";
  else if (Parent && DynamicCast<TBoat>(&Node))
    why = "which is never a part of another boat";
  else if (DynamicCast<TBoatFrames>(&Node) && !(Parent && !Parent->Parent() && DynamicCast<TBoat>(Parent)))
    why = "which holds a boat's parts right under the boat only";
  else if (DynamicCast<TScene>(&Node) || DynamicCast<TCamera>(&Node))
    why = "which is never a part of a boat";
  if (why)
    throw Exception("The boat file " + File + ": " + Node.Name() + " is a " + Node.ClassName() + ", " + why + ".");
}

// Her mass as she starts: her tanks and ballast tanks full, her crew aboard.
double FullMass(TDXComponent& Node) {
  double mass = 0;
  if (auto* tank = DynamicCast<TTank>(&Node))
    mass += static_cast<double>(tank->TankMass) + static_cast<double>(tank->MaxVolume) * tank->FluidDensity;
  else if (auto* frame = DynamicCast<TD3DFrame>(&Node))
    mass += frame->Mass();
  if (auto* ballast = DynamicCast<TWaterBallast>(&Node))
    for (const TBallastTank& t : ballast->Tanks) mass += static_cast<double>(t.DryMass) + t.Capacity;
  if (auto* parts = DynamicCast<TBoatFrames>(&Node))
    if (TCrewCollection* crew = parts->CrewDef())
      for (int32_t i = 0; i < crew->Count(); ++i) mass += crew->Item(i)->Mass;
  for (int32_t c = 0; c < Node.GetChildCount(); ++c) mass += FullMass(*Node.GetChild(c));
  return mass;
}

void CheckPartValues(const std::string& File, TDXComponent& Node, TDXComponent* Parent,
                     const TBoatBounds& Bounds) {
  CheckPlace(File, Node, Parent);
  CheckPublishedValues(File, Node, Bounds);
  CheckDefinedValues(File, Node, Bounds);
  if (auto* frame = DynamicCast<TD3DFrame>(&Node)) {
    CheckMass(File, Node.Name(), "Mass", frame->Mass(), Bounds);
    const TCoord3DDbl& i = frame->Inertia();
    const double inertia[3] = {i.x, i.y, i.z};
    for (int k = 0; k < 3; ++k)
      CheckQuantity(File, Node, "Inertia[" + std::to_string(k) + "]", inertia[k], quInertia, Bounds);
    CheckPoint(File, Node.Name(), "CG", frame->CG());
    CheckPoint(File, Node.Name(), "Position", frame->Position());
  }
  for (int32_t c = 0; c < Node.GetChildCount(); ++c) CheckPartValues(File, *Node.GetChild(c), &Node, Bounds);
}

}  // namespace

void CheckBoatValues(TBoat& Boat, const std::string& FileName) {
  const TBoatBounds bounds = BoundsOf(Boat);
  CheckPartValues(FileName, Boat, nullptr, bounds);
  const double mass = Boat.GetTotalMass();
  if (!(mass > 0)) throw Exception("The boat file " + FileName + " gives the boat no mass.");
  const double full = FullMass(Boat);
  if (!(full <= bounds.FloatMass))
    throw Exception("The boat file " + FileName + ": with her tanks full and her crew aboard she weighs " +
                    Figure(full) + " kg, more than the " + Figure(bounds.FloatMass) + " kg her hulls can float.");
}

TBoat* TBoat::CreateFromFile(TComponent* Owner, const std::string& AFileName, const std::string& AVisualStyle) {
  std::unique_ptr<TBoat> boat(new TBoat(Owner));
  boat->FileName = ExtractFileName(AFileName);
  boat->Folder = ExtractFilePath(AFileName);
  boat->VisualStyle = AVisualStyle;
  // Read-only, and nobody writes the file while it is read.
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  boat->FDescriptions = TLangText{};
  TStringList types;
  types.Add(kBoatFileType);
  std::string fileType;
  bool isText = false;
  RTTIReadHeader(file, &types, fileType, isText, boat->GUID, boat->Version, boat->FDescriptions);
  if (isText) {
    TMemoryStream binary;
    ObjectTextToBinary(file, binary);
    binary.SetPosition(0);
    ReadComponent(binary, boat.get());
  } else {
    ReadComponent(file, boat.get());
  }
  CheckBoatValues(*boat, boat->FileName);
  return boat.release();
}

// ---------------------------------------------------------------- situations

namespace {
const char* const kBoatSection = "Boat";
const char* const kBollardSection = "Bollard";
}  // namespace

void TBoat::WriteSituation(TKorvaalIniFile& Situation) {
  Situation.WriteGUID(kBoatSection, "GUID", GUID);
  const TCoord3DDbl p = Position();
  Situation.WriteFloat(kBoatSection, "PosX", p.x);
  Situation.WriteFloat(kBoatSection, "PosY", p.y);
  Situation.WriteFloat(kBoatSection, "Rz", Rz());
  Situation.WriteString(kBoatSection, "VisualStyle", ExtractFileName(VisualStyle));
  // Foils and boards write their keys once those parts exist.
  if (!FParts) return;
  if (auto* main = DynamicCast<TSail>(FParts->MainSail())) {
    Situation.WriteString(kBoatSection, "MainsailName", main->Name());
    Situation.WriteFloat(kBoatSection, "MainsailReef", main->Hoist);
    Situation.WriteFloat(kBoatSection, "MainsailCurve", main->Shape());
  }
  if (auto* jib = DynamicCast<TSail>(FParts->JibSail())) {
    Situation.WriteString(kBoatSection, "JibName", jib->Name());
    Situation.WriteFloat(kBoatSection, "JibReef", jib->Hoist);
  }
  if (auto* spinnaker = DynamicCast<TSpinnaker>(FParts->SpinnakerSail())) {
    Situation.WriteString(kBoatSection, "SpinnakerName", spinnaker->Name());
    Situation.WriteBool(kBoatSection, "SpinnakerRaised", spinnaker->SpinRaised);
  }
  if (auto* genaker = DynamicCast<TGenaker>(FParts->GenakerSail())) {
    Situation.WriteString(kBoatSection, "GenakerName", genaker->Name());
    Situation.WriteBool(kBoatSection, "GenakerRaised", genaker->GenakerRaised);
  }
  for (int32_t i = 0; i < 2; ++i)
    if (TRudderFoil* foil = FParts->GetRudderFoil(i))
      Situation.WriteFloat(kBoatSection, "RudderFoilRy" + std::to_string(i + 1), foil->Ry());
  for (int32_t i = 0; i < 2; ++i) {
    TKeel* board = FParts->GetBoard(i);
    if (!board) continue;
    if (board->ClassType() == &TRotatingBoard::StaticClassInfo())
      Situation.WriteFloat(kBoatSection, "BoardRy" + std::to_string(i + 1), board->Ry());
    else
      Situation.WriteFloat(kBoatSection, "BoardPosZ" + std::to_string(i + 1), board->Position().z);
  }
  for (int32_t i = 0; i < 2; ++i)
    if (TRotatingBoard* board = FParts->GetRotatingBoard(i))
      Situation.WriteFloat(kBoatSection, "BoardPosX" + std::to_string(i + 1), board->Position().x);
  WriteLightSituation(Situation);
  for (int32_t i = 0; i < FParts->GetBollardCount(); ++i) {
    const std::string key = std::to_string(i);
    Situation.DeleteValue(kBollardSection, key);
    Situation.WriteBool(kBollardSection, key, FParts->GetBollard(i)->Fixed());
  }
}

namespace {
// A value that is no number, or none a single holds, reads as 0; the sail
// setters limit the rest.
float SituationSingle(TKorvaalIniFile& Situation, const char* Name) {
  const double v = Situation.ReadFloat(kBoatSection, Name, 0);
  return std::isfinite(v) && std::fabs(v) <= 3.4e38 ? static_cast<float>(v) : 0.0f;
}

// A part's place from the situation within its range, whichever way round
// the file gives it. Without the key (a situation of an older boat or of
// none that set it), or with one that is no number, the part stays as its
// boat file put it; so does a part of no range.
double PartPlace(TKorvaalIniFile& Situation, const std::string& Name, double Current, double A, double B) {
  const double v = Situation.ReadFloat(kBoatSection, Name, Current);
  if (!std::isfinite(v) || (!(A < B) && !(B < A))) return Current;
  return std::clamp(v, std::min(A, B), std::max(A, B));
}

// The light groups' key: bit i for group i, the bits the session's light
// command carries.
const char* const kLightsKey = "LightGroups";
constexpr int32_t kSituationLightGroups = 8;
}  // namespace

void TBoat::WriteLightSituation(TKorvaalIniFile& Situation) {
  if (GetLightGroupCount() == 0) return;
  int32_t lit = 0;
  for (int32_t i = 0; i < GetLightGroupCount() && i < kSituationLightGroups; ++i)
    if (GetLightGroup(i)->Active()) lit |= 1 << i;
  Situation.WriteInteger(kBoatSection, kLightsKey, lit);
}

void TBoat::ReadLightSituation(TKorvaalIniFile& Situation) {
  const int32_t lit = Situation.ReadInteger(kBoatSection, kLightsKey, 0);
  for (int32_t i = GetLightGroupCount() - 1; i >= 0; --i)
    GetLightGroup(i)->SetActive(i < kSituationLightGroups && (lit >> i & 1) != 0);
}

void TBoat::ReadSituation(TKorvaalIniFile& Situation) {
  // The placement keys are the caller's, and the visual style is not
  // applied. A missing or unreadable key releases the line.
  if (!FParts) return;
  if (auto* main = DynamicCast<TSail>(FParts->MainSail())) {
    main->SetShape(SituationSingle(Situation, "MainsailCurve"));
    main->SetHoist(SituationSingle(Situation, "MainsailReef"));
  }
  if (auto* jib = DynamicCast<TSail>(FParts->JibSail())) jib->SetHoist(SituationSingle(Situation, "JibReef"));
  // A raised spinnaker rigs its pole out when the run starts.
  if (auto* spinnaker = DynamicCast<TSpinnaker>(FParts->SpinnakerSail()))
    spinnaker->SetSpinRaised(Situation.ReadBool(kBoatSection, "SpinnakerRaised", false));
  if (auto* genaker = DynamicCast<TGenaker>(FParts->GenakerSail()))
    genaker->SetGenakerRaised(Situation.ReadBool(kBoatSection, "GenakerRaised", false));
  // A lifting blade, a board raised or swung and a sliding board's place;
  // a value outside the part's range is taken to the nearest end of it.
  for (int32_t i = 0; i < 2; ++i)
    if (TRudderFoil* foil = FParts->GetRudderFoil(i))
      foil->SetRy(PartPlace(Situation, "RudderFoilRy" + std::to_string(i + 1), foil->Ry(), foil->RyMin(), foil->RyMax()));
  for (int32_t i = 0; i < 2; ++i) {
    TKeel* board = FParts->GetBoard(i);
    if (!board) continue;
    const std::string n = std::to_string(i + 1);
    if (board->ClassType() == &TRotatingBoard::StaticClassInfo()) {
      board->SetRy(PartPlace(Situation, "BoardRy" + n, board->Ry(), board->RyMin(), board->RyMax()));
    } else {
      auto* lifting = static_cast<TTranslatingBoard*>(board);
      lifting->SetPositionZ(PartPlace(Situation, "BoardPosZ" + n, lifting->Position().z, lifting->ZMin, lifting->ZMax));
    }
  }
  for (int32_t i = 0; i < 2; ++i)
    if (TRotatingBoard* board = FParts->GetRotatingBoard(i))
      board->SetPositionX(
          PartPlace(Situation, "BoardPosX" + std::to_string(i + 1), board->Position().x, board->XMin, board->XMax));
  ReadLightSituation(Situation);
  for (int32_t i = 0; i < FParts->GetBollardCount(); ++i)
    FParts->GetBollard(i)->SetFixed(Situation.ReadBool(kBollardSection, std::to_string(i), false));
}

// ---------------------------------------------------------------- boat list

KV_IMPLEMENT_CLASS(TBoatList, TObject)

TBoatList::~TBoatList() {
  // Each boat leaves the list in its destructor.
  while (FBoats) {
    TBoat* boat = FBoats->Get<TBoat>(FBoats->Count() - 1);
    delete boat;
  }
}

void TBoatList::AddBoat(TDXComponent* Scene, TBoat* Boat, double X, double Y, double Heading) {
  if (!Boat) return;
  if (Boat->BoatList() && Boat->BoatList() != this) Boat->BoatList()->RemoveBoat(Boat);
  if (!FBoats || FBoats->IndexOf(Boat) < 0) ListAdd(FBoats, Boat);
  Boat->SetBoatList(this);
  Boat->PlaceInScene(Scene, X, Y, Heading);
}

void TBoatList::RemoveBoat(TBoat* Boat) {
  if (!Boat || Boat->BoatList() != this) return;
  ListRemove(FBoats, Boat);
  Boat->SetBoatList(nullptr);
  if (Boat == FActiveBoat) SetActiveBoat(nullptr);
}

void TBoatList::SetActiveBoat(TBoat* Value) {
  if (Value == FActiveBoat) return;
  FActiveBoat = Value;
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------- registration

const std::vector<const TClassInfo*>& BoatFileClasses() {
  static const std::vector<const TClassInfo*> classes{
      // The frames, objects and lights that carry decorations and shapes.
      &TDXComponent::StaticClassInfo(), &TD3DComponent::StaticClassInfo(), &TD3DFrame::StaticClassInfo(),
      &TCollisionSphere::StaticClassInfo(), &TScene::StaticClassInfo(), &TCamera::StaticClassInfo(),
      &TD3DAnimationFrame::StaticClassInfo(), &TD3DObject::StaticClassInfo(), &TDirect3DLight::StaticClassInfo(),
      &TEmissiveLight::StaticClassInfo(), &TLightGroup::StaticClassInfo(),
      // The boat, her hull and her machinery.
      &TBoat::StaticClassInfo(), &TBoatFrames::StaticClassInfo(), &THull::StaticClassInfo(),
      &TTank::StaticClassInfo(), &TAxle::StaticClassInfo(), &TFuelEngine::StaticClassInfo(),
      &TLever::StaticClassInfo(), &TScrewFrame::StaticClassInfo(), &TBowScrew::StaticClassInfo(),
      &TPropulsionUnit::StaticClassInfo(), &TScrewUnit::StaticClassInfo(), &TBollard::StaticClassInfo(),
      &TScrew::StaticClassInfo(), &TRudder::StaticClassInfo(), &TRudderFoil::StaticClassInfo(),
      &TTiller::StaticClassInfo(), &TRudderJoystick::StaticClassInfo(), &TSpreader::StaticClassInfo(),
      &TBattery::StaticClassInfo(), &TElectricLight::StaticClassInfo(), &TWaterBallast::StaticClassInfo(),
      &TKeel::StaticClassInfo(), &TRotatingBoard::StaticClassInfo(), &TTranslatingBoard::StaticClassInfo(),
      &TCrewCollection::StaticClassInfo(), &TCrewCollectionItem::StaticClassInfo(), &TCrew::StaticClassInfo(),
      &TCrewMember::StaticClassInfo(), &TJetPump::StaticClassInfo(), &TJetNozzle::StaticClassInfo(),
      &TJetBucket::StaticClassInfo(), &TJetBucketIntake::StaticClassInfo(),
      &TJetBucketOutletPort::StaticClassInfo(), &TJetBucketOutletStarBoard::StaticClassInfo(),
      &TJetUnit::StaticClassInfo(), &TJetStream::StaticClassInfo(),
      // The small fittings.
      &TWheel::StaticClassInfo(), &TRadar::StaticClassInfo(), &TAntenna::StaticClassInfo(),
      &TVane::StaticClassInfo(), &TD3DFlag::StaticClassInfo(), &TWaterSquirt::StaticClassInfo(),
      // The rig.
      &TRope::StaticClassInfo(), &TRopePoint::StaticClassInfo(), &TRopeSound::StaticClassInfo(),
      &THeadstay::StaticClassInfo(), &TMainsheet::StaticClassInfo(), &TForeSheetP::StaticClassInfo(),
      &TForeSheetS::StaticClassInfo(), &TGenSheetP::StaticClassInfo(), &TGenSheetS::StaticClassInfo(),
      &TSpinSheetP::StaticClassInfo(), &TSpinSheetS::StaticClassInfo(), &TMast::StaticClassInfo(),
      &TBoom::StaticClassInfo(), &TGenakerBoom::StaticClassInfo(), &TGenakerPole::StaticClassInfo(),
      &TGaff::StaticClassInfo(), &TMainSail::StaticClassInfo(), &TJib::StaticClassInfo(),
      &TGenaker::StaticClassInfo(), &TSpinnakerPole::StaticClassInfo(), &TSpinnaker::StaticClassInfo()};
  return classes;
}

void RegisterBoatClasses() {
  // Boats carry their visible shapes as meshes and their crew members as
  // VRML models.
  RegisterObjectFileFormats();
  RegisterVRMLFileFormat();
  for (const TClassInfo* c : BoatFileClasses()) RegisterClass(*c);
}
