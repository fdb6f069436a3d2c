// The geodetic reference record: in which coordinate system positions are
// given. Owned by the caller and passed by reference; the GeodeticRefInit*
// functions fill it (every one zeroes it first).
#pragma once

#include "kvlib/geodesy/geo_records.h"

namespace kvlib {

struct SGeodeticDatum;

// System of a reference.
enum : int {
  GEO_SYSTEM_GEOGRAPHIC = 0,
  GEO_SYSTEM_GLOBAL = 1,
  GEO_SYSTEM_SCENE = 2,
  GEO_SYSTEM_PROJECTED = 3,
};

// Projection of a projected reference (system 3).
enum : int {
  GEO_PROJECTION_NONE = 0,
  GEO_PROJECTION_MERCATOR = 1,
  GEO_PROJECTION_TRANSVERSE_MERCATOR = 2,
  GEO_PROJECTION_EQUIDISTANT_CYLINDRICAL = 3,
  GEO_PROJECTION_LAMBERT_CONFORMAL_CONIC = 4,
  GEO_PROJECTION_ORTHOGRAPHIC = 5,
  GEO_PROJECTION_STEREOGRAPHIC = 6,
  GEO_PROJECTION_RD = 7,
};

struct SGeodeticRef {
  int System;      // GEO_SYSTEM_*
  int Projection;  // GEO_PROJECTION_*; 0 unless System is projected
  // A record of the geodetic registry; lives until the library is unloaded.
  const SGeodeticDatum* Datum;
  double K0;    // scale factor (transverse Mercator, stereographic)
  double Lat0;  // latitude of origin (transverse Mercator, Lambert), radians
  double Long0; // central meridian (every projection), scene origin longitude
  // Standard parallel (equidistant cylindrical, Lambert's first); origin
  // latitude (orthographic, stereographic, scene). Radians.
  double Lat1;
  double Lat2;          // Lambert's second standard parallel, radians
  double OriginHeight;  // scene origin height above WGS 84, metres
  // Scene references only; zero otherwise (scene conversions are then
  // meaningless). Row-vector convention, see SGeoMatrix.
  SGeoMatrix SceneToGlobal;
  SGeoMatrix GlobalToScene;
  double CosLat1;  // equidistant cylindrical
  double M0;       // transverse Mercator: meridian arc of Lat0, metres
  double N;        // Lambert cone constant
  double F;        // Lambert
  double Rho0;     // Lambert radius of the origin, metres
  double Chi1;     // stereographic: conformal latitude of Lat1
  double SinChi1;
  double CosChi1;
  double M1;  // stereographic: cos Lat1 / sqrt(1 - e^2 sin^2 Lat1)
};

static_assert(sizeof(SGeodeticRef) == 16 + 6 * 8 + 2 * 128 + 9 * 8);

}  // namespace kvlib
