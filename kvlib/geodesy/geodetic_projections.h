// Geodetic references and map projections.
//
// Angles are radians; projected coordinates are metres, x east and y north.
// No projection adds a false easting or northing except RD, whose origin
// Amersfoort is (155000, 463000). The ellipsoidal series (conformal latitude,
// footpoint latitude, meridian arc) and the projection formulas are those of
// Snyder, "Map Projections - A Working Manual", USGS Professional Paper 1395
// (1987). All functions are pure and may run on any thread.
#pragma once

#include "kvlib/core/kvlib_api.h"
#include "kvlib/geodesy/geo_records.h"
#include "kvlib/geodesy/geodetic_ref.h"
#include "kvlib/geodesy/geodetic_registry.h"

namespace kvlib {

// Initializers: each zeroes the reference, then sets system, projection,
// datum, the parameters and the constants derived from them.
KVLIB_API void GeodeticRefInitGeo(SGeodeticRef& ref, const SGeodeticDatum* datum);
KVLIB_API void GeodeticRefInitGlobal(SGeodeticRef& ref, const SGeodeticDatum* datum);
// Scene frame on WGS 84 with its origin at origin: x north, y east, z up.
KVLIB_API void GeodeticRefInitScene(SGeodeticRef& ref, const SGeoCoord3D& origin);
KVLIB_API void GeodeticRefInitMercator(SGeodeticRef& ref, double long0, const SGeodeticDatum* datum);
KVLIB_API void GeodeticRefInitTransverseMercator(SGeodeticRef& ref, double k0, double lat0,
                                                 double long0, const SGeodeticDatum* datum);
KVLIB_API void GeodeticRefInitEquidistantCylindrical(SGeodeticRef& ref, double lat1, double long0,
                                                     const SGeodeticDatum* datum);
// Two standard parallels lat1 and lat2, origin (lat0, long0). Raises
// EGeodeticsError when the parallels give no cone (lat1 = lat2 or -lat2).
KVLIB_API void GeodeticRefInitLambertConformalConic(SGeodeticRef& ref, double lat1, double lat2,
                                                    double lat0, double long0,
                                                    const SGeodeticDatum* datum);
KVLIB_API void GeodeticRefInitOrthographic(SGeodeticRef& ref, double lat1, double long0,
                                           const SGeodeticDatum* datum);
// Oblique stereographic through the conformal sphere, centred on (lat1, long0).
KVLIB_API void GeodeticRefInitStereographic(SGeodeticRef& ref, double k0, double lat1,
                                            double long0, const SGeodeticDatum* datum);
// The Dutch national grid on the registry's RD datum ("RD-OLD").
KVLIB_API void GeodeticRefInitRD(SGeodeticRef& ref);

// Same system, projection and parameters (exact equality), and the same datum
// record (IsEqual) or datums with equal parameters (IsEqualParams).
KVLIB_API bool GeodeticRefIsEqual(const SGeodeticRef& a, const SGeodeticRef& b);
KVLIB_API bool GeodeticRefIsEqualParams(const SGeodeticRef& a, const SGeodeticRef& b);

// Through the reference's projection (1 to 7); raises EGeodeticsError for a
// reference without one.
KVLIB_API void GeoToProj(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref);
KVLIB_API void ProjToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref);

// Ellipsoidal Mercator; longitudes wrap into [-pi, pi) around Long0.
KVLIB_API void GeoToMercator(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref);
KVLIB_API void MercatorToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref);
// Transverse Mercator by Snyder's series (8-5 to 8-10 and 8-17 to 8-25):
// within 5 cm of the exact projection across a UTM zone (3 degrees either
// side of the central meridian), worsening quickly beyond it.
KVLIB_API void GeoToTransverseMercator(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref);
KVLIB_API void TransverseMercatorToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref);
// Point scale factor of the transverse Mercator projection at a position.
KVLIB_API double GeoToTransverseMercatorScale(const SGeoCoord2D& in, const SGeodeticRef& ref);
// Plate carree scaled by cos Lat1; forward longitudes wrap into [-pi, pi).
KVLIB_API void GeoToEquidistantCylindrical(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref);
KVLIB_API void EquidistantCylindricalToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref);
KVLIB_API void GeoToLambertConformalConic(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref);
KVLIB_API void LambertConformalConicToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref);
// Not implemented: both raise EGeodeticsError (code 1).
KVLIB_API void GeoToOrthographic(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref);
KVLIB_API void OrthographicToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref);
KVLIB_API void GeoToStereographic(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref);
KVLIB_API void StereographicToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref);

// RD by the polynomial approximation of the Dutch grid (positions on the
// Bessel 1841 ellipsoid of the RD datum); the reference is not used. Within
// a millimetre of the exact projection over the Netherlands (x 0..280 km,
// y 300..625 km).
KVLIB_API void GeoToRD(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref);
KVLIB_API void RDToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref);
// RD by the exact double projection: Bessel ellipsoid to the Gaussian sphere,
// then oblique stereographic. The inverse returns the input of the forward
// to about 1e-9 rad.
KVLIB_API void GeoToRDExact(SCoord2DDbl& out, const SGeoCoord2D& in);
KVLIB_API void RDToGeoExact(SGeoCoord2D& out, const SCoord2DDbl& in);
// Distance in metres between two RD points, with the stereographic scale of
// the grid removed radially; within about 1e-5 of the distance on the
// ellipsoid over the Netherlands.
KVLIB_API double RDCalcDistance(const SCoord2DDbl& a, const SCoord2DDbl& b);

// UTM latitude band letter ('C'..'X', and the polar 'A', 'B', 'Y', 'Z').
KVLIB_API char UTMToZoneChar(double lat, double lon);
// UTM zone number of a longitude: 1 at -180 degrees, 31 at 0.
KVLIB_API int32_t UTMLongToZone(double lon);
// Latitude of a band's centre; -9999 (as it stands, not in radians) for the
// letters that name no band ('I', 'O').
KVLIB_API double UTMZoneToLat(char letter);
// Central meridian of a zone (the zone's sign is ignored).
KVLIB_API double UTMZoneToLong(int32_t zone);

}  // namespace kvlib
