// The registry's built-in tables as plain rows, before conversion to records.
// Internal to the library: the registry turns them into SGeodeticEllipsoid and
// SGeodeticDatum records once, in GeodeticsInitialize.
#pragma once

namespace kvlib::geo_detail {

inline constexpr int BuiltinEllipsoidCount = 25;
inline constexpr int BuiltinDatumCount = 232;
inline constexpr int PLMDatumCount = 224;
inline constexpr int OldDatumNameCount = 230;

struct SBuiltinEllipsoidRow {
  const char* Code;  // one to four capital letters
  const char* Name;
  const char* Area;
  const char* Reference;
  double A;     // semi-major axis, metres
  double InvF;  // inverse flattening
};

// A datum row as published: shifts and rotations towards WGS 84 in the usual
// right-handed earth frame. The registry converts them to its mirrored frame.
struct SBuiltinDatumRow {
  const char* Code;
  const char* Name;
  const char* Area;
  const char* EllipsoidCode;
  double DX, DY, DZ;  // metres
  double RX, RY, RZ;  // arc seconds
  double Ppm;         // scale difference, parts per million
  const char* Reference;
};

struct SOldDatumNameRow {
  const char* Name;  // exact text as it appears in scenery and object files
  const char* Code;  // the built-in datum it stands for
};

// Sorted by packed code.
extern const SBuiltinEllipsoidRow BuiltinEllipsoids[BuiltinEllipsoidCount];
// Sorted by code, ignoring case.
extern const SBuiltinDatumRow BuiltinDatums[BuiltinDatumCount];
// Indexed by PLM chart datum number; null where the number has no datum.
extern const char* const PLMDatumCodes[PLMDatumCount];
extern const SOldDatumNameRow OldDatumNames[OldDatumNameCount];

}  // namespace kvlib::geo_detail
