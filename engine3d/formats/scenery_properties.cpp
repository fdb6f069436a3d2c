/*
 * Applies one property of a scenery object's text to the scenery, starting at the value under
 * Read.Cursor. SetSceneryProperty tries the table of plain values first, which are set through the
 * published properties, then a chain of names with a reader of their own. Those readers fill a
 * height colour list, call ISceneryReadTarget, or only check a value and drop it. They all move
 * the same cursor by reference, so each must consume its value completely before the next property
 * name can be read. Read.Datum is the one piece of state that a later property takes from an
 * earlier one. Errors are raised as exceptions, and what was applied before them is not taken
 * back.
 */
#include "engine3d/formats/scenery_properties.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine3d/scenegraph/d3d_frames.h"
#include "foundation/dynamic_list.h"
#include "foundation/single_list.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/geodetic_projections.h"
#include "kvlib/geodesy/geodetic_registry.h"
#include "platform/core/streams.h"
#include "platform/core/text.h"
#include "platform/core/typinfo.h"

namespace {

// The syntax of a value follows from its property name, so the value of an unknown name cannot be
// skipped and reading has to stop here.
[[noreturn]] void UnknownProperty(const std::string& Name) {
  throw ERTTIError("Unknown property \"" + Name + "\"");
}

// A cast across from the frame class to the interface, which depends on the object's real class.
// Casting the pointer lets a mismatch be reported as ERTTIError instead of std::bad_cast.
ISceneryReadTarget& Target(TD3DFrame& Scenery) {
  auto* target = dynamic_cast<ISceneryReadTarget*>(&Scenery);
  if (!target) throw ERTTIError("Class types do not match");
  return *target;
}

// Finds a published property by name, and raises if there is none or if it must be written and has
// no setter. Pass Writable = false for an object property whose object is changed in place.
const TPropInfo& Published(TD3DFrame& Scenery, const char* Name, bool Writable = true) {
  const TPropInfo* p = GetPropInfo(Scenery, Name);
  if (!p || (Writable && !p->CanWrite())) throw EPropertyError(RtlConsts::SUnknownProperty, Name);
  return *p;
}

// Integer values are handed on as their low 32 bits.
void SetIntegerProperty(TD3DFrame& Scenery, const char* Name, int64_t Value) {
  // The two casts differ from $80000000 upwards: $FF00FF00 is handed on as 4278255360 to a
  // pkOrdinal property and as -16711936 to another kind.
  const TPropInfo& p = Published(Scenery, Name);
  if (p.Kind == pkOrdinal) p.SetOrd(Scenery, static_cast<uint32_t>(Value));
  else p.SetOrd(Scenery, static_cast<int32_t>(Value));
}

// The value is rounded to single precision before it reaches the property, whatever precision the
// property itself has.
void SetFloatProperty(TD3DFrame& Scenery, const char* Name, Extended Value) {
  Published(Scenery, Name).SetFloat(Scenery, static_cast<float>(Value));
}

// The properties that take one plain value, by the syntax of the value.
enum class TValueKind { Integer, Number, String, Boolean, TimeZone };
// One row per property. The name serves both to match the text, ignoring case, and to look up the
// published property, so it must be the name the scenery class publishes.
struct TPlainProperty {
  const char* Name;
  TValueKind Kind;
};
constexpr TPlainProperty kPlainProperties[] = {
    {"PatchColCount", TValueKind::Integer},   {"PatchRowCount", TValueKind::Integer},
    {"Alpha", TValueKind::Integer},           {"AirPressure", TValueKind::Number},
    {"ChartFile", TValueKind::String},        {"CliffEnabled", TValueKind::Boolean},
    {"CliffThreshold", TValueKind::Number},   {"CliffColor", TValueKind::Integer},
    {"MgnVariation", TValueKind::Number},     {"MgnRefYear", TValueKind::Integer},
    {"MgnAnnualDrift", TValueKind::Number},   {"TextureFile", TValueKind::String},
    {"TextureSize", TValueKind::Number},      {"TilesPerPatch", TValueKind::Integer},
    {"TileSize", TValueKind::Number},         {"TimeZone", TValueKind::TimeZone},
    {"Viscosity", TValueKind::Number},        {"WaterLevel", TValueKind::Number},
    {"WaterTextureFile", TValueKind::String}, {"WaterTextureSize", TValueKind::Number},
    {"WaterTextureAlpha", TValueKind::Integer},
};

// Returns false with the cursor unmoved if the name is not in the table; the caller relies on that
// to try its other names on the same value.
bool SetPlainProperty(TD3DFrame& Scenery, const std::string& Name, const char*& P) {
  for (const TPlainProperty& prop : kPlainProperties) {
    if (!SameText(Name, prop.Name)) continue;
    switch (prop.Kind) {
      case TValueKind::Integer: SetIntegerProperty(Scenery, prop.Name, ReadIntegerValue(P)); break;
      case TValueKind::Number: SetFloatProperty(Scenery, prop.Name, ReadNumberValue(P)); break;
      case TValueKind::String: Published(Scenery, prop.Name).SetStr(Scenery, ReadStringValue(P)); break;
      case TValueKind::Boolean: Published(Scenery, prop.Name).SetOrd(Scenery, ReadBooleanValue(P) ? 1 : 0); break;
      case TValueKind::TimeZone: Published(Scenery, prop.Name).SetOrd(Scenery, ReadTimeZone(P)); break;
    }
    return true;
  }
  return false;
}

// ---- height colours

void ReadHeightColors(TD3DFrame& Scenery, const char* ListName, const char*& P) {
  // The list property may be read-only, because the items are added to the list the scenery
  // already has.
  const TPropInfo& prop = Published(Scenery, ListName, false);
  auto* list = DynamicCast<TDynamicList>(prop.IsObject() ? prop.GetObject(Scenery) : nullptr);
  // Add gets a bare pointer, so the list's item size must be that of THeightColorItem, 24 bytes.
  // This check is all that ties the two together.
  if (!list || list->GetItemSize() != static_cast<int32_t>(sizeof(THeightColorItem)))
    throw EPropertyError(RtlConsts::SInvalidPropertyType, ListName);
  ExpectChar(P, '(');
  SkipTextBlanks(P);
  while (*P != ')') {
    // At the end of the text this call is bound to fail; it makes the error name the missing ')'.
    // Any other stray text fails on the '(' below.
    if (*P == '\0') ExpectChar(P, ')');
    ExpectChar(P, '(');
    SkipTextBlanks(P);
    THeightColorItem item{};
    item.Height = ReadSingleValue(P);
    item.Flag = ReadBooleanValue(P);
    for (float& c : item.Color) c = ReadSingleValue(P);
    ExpectChar(P, ')');
    SkipTextBlanks(P);
    // Items go behind those already in the list, one by one, so an error in the third item leaves
    // the first two added.
    list->Add(&item);
  }
  ++P;
  SkipTextBlanks(P);
}

// ---- geodesy

const kvlib::SGeodeticDatum* WGS84() {
  // Looked up by the short datum code, while files give the long names that ReadDatumName handles.
  const kvlib::SGeodeticDatum* datum = nullptr;
  if (!kvlib::GeodeticDatumCreate("WGE", datum) || !datum) throw ERTTIError("Datum \"WGE\" not found.");
  return datum;
}

void ReadDatumName(TObjectTextRead& Read) {
  std::string name = ReadStringValue(Read.Cursor);
  const kvlib::SGeodeticDatum* datum = nullptr;
  if (!kvlib::GeodeticDatumCreateFromOldName(name.c_str(), datum) || !datum)
    throw ERTTIError("Unknown datum \"" + name + "\"");
  // Set only after the lookup succeeded. It stays in force for all later geodetic values until
  // another datum name is read, whichever of the two names set it.
  Read.Datum = datum;
}

// Callers ask for the datum after they have read the whole value, so a syntax error in the value
// is reported before a missing datum.
const kvlib::SGeodeticDatum* CurrentDatum(const TObjectTextRead& Read, const std::string& Property) {
  if (!Read.Datum) throw ERTTIError(Property + ": No datum name given before it.");
  return Read.Datum;
}

// Reads (latitude longitude height), for instance (0.9 0.08 10s): the first two are plain numbers,
// the height is a single with its "s".
void ReadSceneCenter(TD3DFrame& Scenery, TObjectTextRead& Read, const std::string& Property) {
  const char*& P = Read.Cursor;
  ExpectChar(P, '(');
  SkipTextBlanks(P);
  kvlib::SGeoCoord3D geo;
  geo.Lat = static_cast<double>(ReadNumberValue(P));
  geo.Long = static_cast<double>(ReadNumberValue(P));
  geo.Height = ReadSingleValue(P);
  ExpectChar(P, ')');
  SkipTextBlanks(P);
  kvlib::SGeoCoord3D wgs;
  // The result and its datum come first, then the source. The scene reference is built from WGS 84
  // coordinates, so without this step the terrain would be displaced by the distance between the
  // two datums.
  kvlib::GeodeticDatumTransform(wgs, WGS84(), geo, CurrentDatum(Read, Property));
  kvlib::SGeodeticRef ref;
  kvlib::GeodeticRefInitScene(ref, wgs);
  Target(Scenery).SetDEMRef(ref);
}

// Ten integers, then four numbers. With (0 0 1000 800 0 0 0 0 1000 800 0.91 0.08 0.90 0.10), pixel
// (0, 0) lies at latitude 0.91, longitude 0.08 and pixel (1000, 800) at 0.90, 0.10; i[8] and i[9]
// give the chart's size.
void ReadChartCalibration(TD3DFrame& Scenery, TObjectTextRead& Read, const std::string& Property) {
  const char*& P = Read.Cursor;
  ExpectChar(P, '(');
  SkipTextBlanks(P);
  int32_t i[10];
  for (int32_t& v : i) v = static_cast<int32_t>(ReadIntegerValue(P));
  double g[4];
  for (double& v : g) v = static_cast<double>(ReadNumberValue(P));
  ExpectChar(P, ')');
  SkipTextBlanks(P);
  // i[4]..i[7] are carried by the file and not used.
  const kvlib::SCoord2DDbl p1{static_cast<double>(i[0]), static_cast<double>(i[1])};
  const kvlib::SCoord2DDbl p2{static_cast<double>(i[2]), static_cast<double>(i[3])};
  kvlib::SGeodeticRef ref;
  kvlib::GeodeticRefInitEquidistantCylindrical(ref, 0, 0, CurrentDatum(Read, Property));
  kvlib::SCoord2DDbl q1, q2;
  // Calibrate2 pairs pixels with plane coordinates, so both points are projected first, with the
  // same reference that is then passed to it.
  kvlib::GeoToEquidistantCylindrical(q1, kvlib::SGeoCoord2D{g[0], g[1]}, ref);
  kvlib::GeoToEquidistantCylindrical(q2, kvlib::SGeoCoord2D{g[2], g[3]}, ref);
  kvlib::IGeodeticCalibration* calibration = Target(Scenery).GetChartCalibration();
  if (!calibration) throw ERTTIError(Property + ": The scenery has no chart calibration.");
  // Two equal pixel points, such as (5 5 5 5 ...), are refused here. Both valid results are
  // accepted.
  kvlib::CALIBRATIONRESULT status = calibration->Calibrate2(p1, p2, q1, q2, i[8], i[9], ref);
  if (status != kvlib::crValid && status != kvlib::crValidSmall)
    throw ERTTIError(Property + ": Calibration failed (status " + ::IntToStr(static_cast<int64_t>(status)) + ").");
}

// ---- buoys and placed objects

// "<" item ... end ... ">"; ReadItemProperty reads one property of an item,
// EndItem runs at each item's "end".
template <class ItemProperty, class EndItem>
void ReadCollection(const char*& P, ItemProperty ReadItemProperty, EndItem FinishItem) {
  // An empty "<>" calls neither function. Collections may nest: ReadItemProperty can call
  // ReadCollection again on the same cursor.
  ExpectChar(P, '<');
  SkipTextBlanks(P);
  while (*P != '>') {
    if (*P == '\0') ExpectChar(P, '>');
    ExpectWord(P, "item");
    while (!IsEndKeyword(P)) ReadItemProperty(ReadPropertyName(P));
    // IsEndKeyword has moved past "end" by now, so the next character is either the closing '>' or
    // the start of another "item".
    FinishItem();
  }
  ++P;
  SkipTextBlanks(P);
}

// The light periods are checked and dropped. They still have to be parsed, because the cursor must
// get past them to the buoy's next property.
void ReadLightPeriods(const char*& P) {
  ReadCollection(
      P,
      [&](const std::string& name) {
        if (SameText(name, "Red") || SameText(name, "Green") || SameText(name, "Blue")) ReadIntegerValue(P);
        else if (SameText(name, "Emissive")) ReadBooleanValue(P);
        else if (SameText(name, "Period")) ReadSingleValue(P);
        else UnknownProperty(name);
      },
      [] {});
}

void ReadBuoys(TD3DFrame& Scenery, const char*& P) {
  std::string fileName;
  float position[3] = {0, 0, 0};
  ReadCollection(
      P,
      [&](const std::string& name) {
        if (SameText(name, "FileName")) fileName = ReadStringValue(P);
        else if (SameText(name, "Description")) ReadStringValue(P);
        else if (SameText(name, "Periods")) ReadLightPeriods(P);
        else if (SameText(name, "Position")) ReadSingleTuple(P, 3, position);
        else UnknownProperty(name);
      },
      [&] {
        // The buoy is added at "end", since its properties may come in any order and may be
        // absent.
        Target(Scenery).AddBuoy(fileName, {position[0], position[1], position[2]});
        // Without the reset, an item that gives no Position or FileName would take over those of
        // the buoy before it.
        fileName.clear();
        position[0] = position[1] = position[2] = 0;
      });
}

// Row by row, with the translation in elements 12 to 14, which are _41 to _43 of the matrix.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Matrix, Position and Rz work on the same m in the order they are read, so a later one overrides
// what it shares with an earlier one. Position is also kept apart, because Rz builds m anew.
void ReadObjects(TD3DFrame& Scenery, const char*& P) {
  std::string fileName, description;
  float m[16];
  float position[3];
  auto reset = [&] {
    fileName.clear();
    description.clear();
    std::copy(std::begin(kIdentity), std::end(kIdentity), m);
    position[0] = position[1] = position[2] = 0;
  };
  // Gives m and position their first values; later resets run at each item's "end".
  reset();
  ReadCollection(
      P,
      [&](const std::string& name) {
        if (SameText(name, "FileName")) fileName = ReadStringValue(P);
        else if (SameText(name, "Description")) description = ReadStringValue(P);
        else if (SameText(name, "Collision")) ReadBooleanValue(P);
        else if (SameText(name, "Matrix")) ReadSingleTuple(P, 16, m);
        else if (SameText(name, "Position")) {
          // Replaces only the translation, so a rotation or matrix read before it is kept.
          ReadSingleTuple(P, 3, position);
          m[12] = position[0], m[13] = position[1], m[14] = position[2];
        } else if (SameText(name, "Rz")) {
          // Row vectors: x' = x cos - y sin, y' = x sin + y cos.
          float rz = ReadSingleValue(P);
          // Rz starts from the identity and takes the translation from the last Position, not from
          // a Matrix read earlier. An Rz of 1.5707964 gives m[1] = 1 and m[4] = -1, which turns
          // (1, 0) into (0, 1).
          std::copy(std::begin(kIdentity), std::end(kIdentity), m);
          m[0] = m[5] = std::cos(rz);
          m[1] = std::sin(rz);
          m[4] = -m[1];
          m[12] = position[0], m[13] = position[1], m[14] = position[2];
        } else {
          UnknownProperty(name);
        }
      },
      [&] {
        TD3DMatrixDbl matrix;
        // Filling through one pointer needs TD3DMatrixDbl to hold its sixteen doubles one after
        // another, from _11 to _44 by rows.
        double* d = &matrix._11;
        for (int i = 0; i < 16; ++i) d[i] = m[i];
        Target(Scenery).AddObject(fileName, description, matrix);
        reset();
      });
}

}  // namespace

void SetSceneryProperty(TD3DFrame& Scenery, const std::string& Name, TObjectTextRead& Read) {
  const char*& P = Read.Cursor;
  if (SetPlainProperty(Scenery, Name, P)) return;
  if (SameText(Name, "DEMRef.CoordSystem") || SameText(Name, "ChartCalibration.Ref.CoordSystem")) {
    // Only checks that the identifier is a known one; the result has no effect on the projection
    // used.
    ReadCoordSystem(P);
  } else if (SameText(Name, "DEMRef.DatumName") || SameText(Name, "ChartCalibration.Ref.DatumName")) {
    ReadDatumName(Read);
  } else if (SameText(Name, "DEMRef.SceneCenterGeo")) {
    ReadSceneCenter(Scenery, Read, Name);
  } else if (SameText(Name, "ChartCalibration.InitParams")) {
    ReadChartCalibration(Scenery, Read, Name);
  } else if (SameText(Name, "HeightColors.Items")) {
    ReadHeightColors(Scenery, "HeightColors", P);
  } else if (SameText(Name, "HeightColorsChart.Items")) {
    ReadHeightColors(Scenery, "HeightColorsChart", P);
  } else if (SameText(Name, "Thumbnail.Data")) {
    std::string bytes = ReadBinaryData(P);
    // The bitmap's streamed data begins with its 32-bit length.
    TPointerStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The minimum keeps the position inside the data if there are fewer than four bytes; the
    // thumbnail then gets an empty remainder.
    stream.SetPosition(std::min<int64_t>(4, static_cast<int64_t>(bytes.size())));
    Target(Scenery).LoadThumbnail(stream);
  } else if (SameText(Name, "Buoys")) {
    ReadBuoys(Scenery, P);
  } else if (SameText(Name, "DefaultBoatPos")) {
    float v[2];
    ReadSingleTuple(P, 2, v);
    Target(Scenery).SetDefaultBoatPos(v[0], v[1]);
  } else if (SameText(Name, "DefaultBoatRz")) {
    Target(Scenery).SetDefaultBoatRz(ReadSingleValue(P));
  } else if (SameText(Name, "Objects")) {
    ReadObjects(Scenery, P);
  } else if (SameText(Name, "PatchMaxList") || SameText(Name, "PatchMinList")) {
    // Owned here until the setter has returned, so the list is freed if Target raises.
    std::unique_ptr<TSingleList> list(ReadSingleListValue(P));
    if (SameText(Name, "PatchMaxList")) Target(Scenery).SetPatchMaxList(list.get());
    else Target(Scenery).SetPatchMinList(list.get());
    // The scenery owns the list from here on; without the release it would be freed twice.
    list.release();
  } else {
    UnknownProperty(Name);
  }
}
