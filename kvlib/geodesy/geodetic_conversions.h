// Conversions between geographic coordinates, the earth-centred global frame
// and local scene frames, and datum transforms through WGS 84.
//
// Global frame: earth-centred, x towards latitude 0 longitude 0, z towards
// the north pole, and y mirrored: y = -(N + h) cos(lat) sin(long), so a point
// at longitude +90 degrees has negative y. All datum parameters are in it.
//
// Scene frame (a reference from GeodeticRefInitScene): origin at the
// reference's latitude, longitude and height on WGS 84; x north, y east, z up.
//
// All functions are pure and may run on any thread. Out and in records may be
// the same object. Double precision throughout.
#pragma once

#include "kvlib/core/kvlib_api.h"
#include "kvlib/geodesy/geo_records.h"
#include "kvlib/geodesy/geodetic_ref.h"
#include "kvlib/geodesy/geodetic_registry.h"

namespace kvlib {

// Geographic to global on an ellipsoid (the 2D form at height 0).
KVLIB_API void GeoToGlobal(SCoord3DDbl& out, const SGeoCoord2D& in, const SGeodeticEllipsoid* ellipsoid);
KVLIB_API void GeoToGlobal(SCoord3DDbl& out, const SGeoCoord3D& in, const SGeodeticEllipsoid* ellipsoid);
// Global to geographic by one step of Bowring's method, without iteration:
// within 1e-9 rad and 1 mm of the exact solution for heights from -10 km to
// +10 km. Points on the polar axis give latitude +-pi/2 and longitude 0; the
// earth's centre has no answer (NaN).
KVLIB_API void GlobalToGeo(SGeoCoord3D& out, const SCoord3DDbl& in, const SGeodeticEllipsoid* ellipsoid);

// A position on the reference's datum to scene coordinates.
KVLIB_API void GeoToScene(SCoord3DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref);
KVLIB_API void GeoToScene(SCoord3DDbl& out, const SGeoCoord3D& in, const SGeodeticRef& ref);
// A WGS 84 position to scene coordinates. Geographic to global uses the
// ellipsoid of the reference's own datum; scene references are always on
// WGS 84, so for them this equals GeoToScene.
KVLIB_API void GeoWGS84ToScene(SCoord3DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref);
KVLIB_API void GeoWGS84ToScene(SCoord3DDbl& out, const SGeoCoord3D& in, const SGeodeticRef& ref);
// Scene coordinates to a position on the reference's datum.
KVLIB_API void SceneToGeo(SGeoCoord3D& out, const SCoord3DDbl& in, const SGeodeticRef& ref);
// Scene coordinates to WGS 84 (global to geographic on the ellipsoid of the
// reference's datum, the inverse of GeoWGS84ToScene).
KVLIB_API void SceneToGeoWGS84(SGeoCoord3D& out, const SCoord3DDbl& in, const SGeodeticRef& ref);

// Datum transforms through WGS 84. Note the argument order: the output, the
// target datum, the input, the source datum.
// Global coordinates of the source datum to those of the target datum.
KVLIB_API void GeodeticDatumTransform(SCoord3DDbl& out, const SGeodeticDatum* target,
                                      const SCoord3DDbl& in, const SGeodeticDatum* source);
// Geographic positions; the 2D input is taken at height 0. Between two WGS 84
// identical datums the position is copied (the 2D form with height 0).
KVLIB_API void GeodeticDatumTransform(SGeoCoord3D& out, const SGeodeticDatum* target,
                                      const SGeoCoord2D& in, const SGeodeticDatum* source);
KVLIB_API void GeodeticDatumTransform(SGeoCoord3D& out, const SGeodeticDatum* target,
                                      const SGeoCoord3D& in, const SGeodeticDatum* source);

}  // namespace kvlib
