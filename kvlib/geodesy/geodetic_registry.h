// Ellipsoids, datums and the process-wide geodetic registry.
//
// The registry owns every ellipsoid and datum record: 25 built-in ellipsoids,
// 232 built-in datums, and those that callers create from parameters. Callers
// keep plain pointers, valid until the library is unloaded, and never free
// them. Call GeodeticsInitialize once before anything else of this header;
// afterwards the built-in tables are read without locks, and creating user
// records is serialised by the registry's lock, so every function here may be
// called from any thread.
#pragma once

#include <cstdint>

#include "kvlib/core/kvlib_api.h"
#include "kvlib/geodesy/geo_records.h"

namespace kvlib {

enum : int {
  GEO_KIND_BUILTIN = 0,
  // Ellipsoid created from a and 1/f; datum created from position and offset.
  GEO_KIND_USER = 1,
  GEO_KIND_SEVEN_PARAMETERS = 2,  // datums only
};

struct SGeodeticEllipsoid {
  // One to four letters packed big-end first ("WE" is 0x57450000); 0 for
  // user ellipsoids.
  uint32_t Code;
  const char* Name;       // e.g. "WGS 1984"; empty for user ellipsoids
  const char* Area;       // region of use, or empty
  const char* Reference;  // source citation, or empty
  int Kind;               // GEO_KIND_BUILTIN or GEO_KIND_USER
  int Reserved;
  double A;        // semi-major axis, metres
  double B;        // semi-minor axis a - a f, metres
  double E;        // first eccentricity
  double E2Prime;  // second eccentricity squared, e^2 / (1 - e^2)
  double E2;       // first eccentricity squared, 2f - f^2
  double F;        // flattening
  double InvF;     // inverse flattening as given
  // Series of the USGS map projection working manual (Snyder, Professional
  // Paper 1395): geodetic to conformal latitude (C), conformal to geodetic
  // (D), footpoint latitude from rectifying latitude (G) and meridian arc
  // (A0..A6). Accurate to well below 1e-9 rad for the earth's flattening.
  double C2, C4, C6, C8;
  double D2, D4, D6, D8;
  double G2, G4, G6, G8;
  double A0, A2, A4, A6;
  double InvAA0;  // 1 / (a A0): meridian arc length to rectifying latitude
};

struct SGeodeticDatum {
  const char* Code;  // e.g. "WGE"; empty for user datums
  const char* Area;
  const char* Name;  // e.g. "WGS 1984"
  const char* Reference;
  const SGeodeticEllipsoid* Ellipsoid;
  int Kind;  // GEO_KIND_*
  // The built-in "WE" ellipsoid, no shift, no rotation and scale exactly 1:
  // every transform skips such a datum.
  bool WGS84Identical;
  uint8_t Reserved1;
  uint16_t Reserved2;
  int32_t Reserved3;
  // Towards WGS 84, in the library's mirrored global frame (y negated).
  double DX, DY, DZ;  // metres
  double RX, RY, RZ;  // radians
  double Scale;       // factor, 1 = none
  SGeoMatrix FromWGS84;  // inverse of ToWGS84
  SGeoMatrix ToWGS84;    // p_wgs84 = Scale (p R) + (DX, DY, DZ)
  SGeoCoord2D Position;  // kind 1 only: the position given at creation
  SGeoCoord2D Offset;    // kind 1 only: the offset given at creation
};

// Builds the registry (and registers its cleanup at library unload). A
// second call does nothing.
KVLIB_API void GeodeticsInitialize();

// Built-in ellipsoid by its code of one to four letters (case-sensitive;
// letters past the fourth are ignored). False and null when there is none.
KVLIB_API bool GeodeticEllipsoidCreate(const char* code, const SGeodeticEllipsoid*& ellipsoid);
// User ellipsoid from a (metres) and 1/f: the same record for the same two
// values, never a built-in one.
KVLIB_API const SGeodeticEllipsoid* GeodeticEllipsoidCreate(double a, double invF);
// count < 25: count = 25 and false, nothing written. Else count = 25, the
// built-in ellipsoids in code order, true.
KVLIB_API bool GeodeticEllipsoidGetList(int32_t& count, const SGeodeticEllipsoid** list);
// Writes the letters of a packed code and a terminating zero into buffer, as
// far as length allows; length becomes letters + 1; true when all fitted.
KVLIB_API bool GeodeticEllipsoidCodeToStr(uint32_t code, int& length, char* buffer);

// Built-in datum by code, ignoring case. False and null when there is none.
KVLIB_API bool GeodeticDatumCreate(const char* code, const SGeodeticDatum*& datum);
// User datum from an ellipsoid and seven values already in the record's frame
// (metres, radians, factor); the same record for the same arguments.
KVLIB_API const SGeodeticDatum* GeodeticDatumCreate(const SGeodeticEllipsoid* ellipsoid, double dX,
                                                    double dY, double dZ, double rX, double rY,
                                                    double rZ, double scale);
// User datum on WGS 84 in which a point at position lies at position + offset
// in WGS 84 (radians); the same record for the same arguments.
KVLIB_API const SGeodeticDatum* GeodeticDatumCreate(const SGeoCoord2D& position,
                                                    const SGeoCoord2D& offset);
// Datum of a PLM chart datum number (0..223); null for the numbers without
// one and for numbers outside the range.
KVLIB_API const SGeodeticDatum* GeodeticDatumCreateFromPLM(int16_t number);
// Datum by its older display name (exact, case-sensitive), as scenery and
// object files name it. False and null when there is none.
KVLIB_API bool GeodeticDatumCreateFromOldName(const char* name, const SGeodeticDatum*& datum);
// The older display name of a datum (empty when it has none). length is the
// buffer size in; the needed size (bytes + terminating zero) out. False, with
// nothing written, when the buffer is too small.
KVLIB_API bool GeodeticDatumGetOldName(const SGeodeticDatum* datum, int32_t& length, char* buffer);
// As GeodeticEllipsoidGetList, with the 232 built-in datums in code order.
KVLIB_API bool GeodeticDatumGetList(int32_t& count, const SGeodeticDatum** list);
// True for a built-in datum's code or a user datum of this registry.
KVLIB_API bool GeodeticDatumIsValid(const SGeodeticDatum* datum);
// True when both are the same record, both are WGS 84 identical, or their
// seven values are exactly equal (ellipsoids are not compared).
KVLIB_API bool GeodeticDatumIsEqualParams(const SGeodeticDatum* a, const SGeodeticDatum* b);

}  // namespace kvlib
