/*
 * Converts positions between geographic coordinates, the global frame and scene frames, and shifts
 * them between datums. Global coordinates are the hub: datum shifts and scene placement are matrix
 * steps on them, with GeoToGlobal and GlobalToGeo at the geographic ends. BuildDatumMatrices has
 * to fill a datum's matrices before a transform uses them; datums flagged WGS84Identical skip that
 * step. A null datum or ellipsoid raises through the checking helpers before the output is
 * written.
 */
#include "kvlib/geodesy/geodetic_conversions.h"

#include <cmath>
#include <numbers>

#include "kvlib/geodesy/geo_checks.h"
#include "kvlib/geodesy/geo_matrix.h"
#include "kvlib/geodesy/registry_internal.h"

namespace kvlib {

using namespace geo_detail;

namespace geo_detail {

void BuildDatumMatrices(SGeodeticDatum& d) {
  if (d.WGS84Identical) {
    d.ToWGS84 = d.FromWGS84 = MatrixIdentity();
    return;
  }
  // Points multiply as row vectors (the translation sits in row 3), so the X rotation acts first,
  // then Y, then Z.
  SGeoMatrix to = MatrixMultiply3x3(
      MatrixMultiply3x3(MatrixRotateX(-d.RX), MatrixRotateY(-d.RY)), MatrixRotateZ(-d.RZ));
  // Scale only the 3x3 part, before the translation goes in, so that DX, DY and DZ stay unscaled.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) to.M[i][j] *= d.Scale;
  to.M[3][0] = d.DX;
  to.M[3][1] = d.DY;
  to.M[3][2] = d.DZ;
  d.ToWGS84 = to;
  // Inverting the finished matrix, rather than negating the parameters, makes a round trip exact
  // up to rounding.
  d.FromWGS84 = MatrixInverseAffine(to);
}

}  // namespace geo_detail

void GeoToGlobal(SCoord3DDbl& out, const SGeoCoord3D& in, const SGeodeticEllipsoid* ellipsoid) {
  const SGeodeticEllipsoid* el = &CheckedEllipsoid(ellipsoid, "GeoToGlobal");
  const double sinLat = std::sin(in.Lat), cosLat = std::cos(in.Lat);
  // Radius of curvature in the prime vertical: A at the equator, growing to A / sqrt(1 - E2) at
  // the poles.
  const double n = el->A / std::sqrt(1.0 - el->E2 * sinLat * sinLat);
  const double r = (n + in.Height) * cosLat;
  // The factor 1 - E2 makes z at the pole come out as B + Height.
  out = {r * std::cos(in.Long), -r * std::sin(in.Long), (n * (1.0 - el->E2) + in.Height) * sinLat};
}

void GeoToGlobal(SCoord3DDbl& out, const SGeoCoord2D& in, const SGeodeticEllipsoid* el) {
  GeoToGlobal(out, SGeoCoord3D{in.Lat, in.Long, 0.0}, el);
}

// Bowring, "Transformation from spatial to geographical coordinates", Survey
// Review 23 (1976), one step from the parametric latitude of the point's
// projection on the ellipsoid.
void GlobalToGeo(SGeoCoord3D& out, const SCoord3DDbl& in, const SGeodeticEllipsoid* ellipsoid) {
  const SGeodeticEllipsoid* el = &CheckedEllipsoid(ellipsoid, "GlobalToGeo");
  const double x = in.x, y = in.y, z = in.z;
  const double p = std::sqrt(x * x + y * y);
  // Near the axis cos(lat) tends to 0 and the height formula below breaks down, so height is
  // measured along z. At z = 6356752 m this catches p below about 0.6 mm. The z test avoids a
  // division by zero on the equator.
  if (z != 0.0 && std::fabs(p / z) < 1e-10) {
    out = {z >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2, 0.0, std::fabs(z) - el->B};
    return;
  }
  const double a = el->A, b = el->B;
  // Since p is never negative, atan already gives the right quadrant. With z = 0 and p > 0, theta
  // and lat are 0 and the height becomes p - a.
  const double theta = std::atan(z * a / (p * b));
  const double s = std::sin(theta), c = std::cos(theta);
  const double lat =
      std::atan((z + el->E2Prime * b * s * s * s) / (p - el->E2 * a * c * c * c));
  const double sinLat = std::sin(lat);
  const double n = a / std::sqrt(1.0 - el->E2 * sinLat * sinLat);
  // Negating y undoes the mirrored axis; longitude comes out in -pi to pi.
  out = {lat, std::atan2(-y, x), p / std::cos(lat) - n};
}

void GeodeticDatumTransform(SCoord3DDbl& out, const SGeodeticDatum* target, const SCoord3DDbl& in,
                            const SGeodeticDatum* source) {
  CheckedDatum(source, "GeodeticDatumTransform");
  CheckedDatum(target, "GeodeticDatumTransform");
  // Work on a copy, so out may alias in. From EUR-A to EUR-B, x first changes by -87 to reach WGS
  // 84, then by +84.
  SCoord3DDbl g = in;
  if (!source->WGS84Identical) g = TransformPoint(g, source->ToWGS84);
  if (!target->WGS84Identical) g = TransformPoint(g, target->FromWGS84);
  out = g;
}

void GeodeticDatumTransform(SGeoCoord3D& out, const SGeodeticDatum* target, const SGeoCoord3D& in,
                            const SGeodeticDatum* source) {
  // If the source is not WGS 84 identical, the target goes unchecked here; the global overload
  // below checks it before target->Ellipsoid is read.
  if (CheckedDatum(source, "GeodeticDatumTransform").WGS84Identical &&
      CheckedDatum(target, "GeodeticDatumTransform").WGS84Identical) {
    out = in;
    return;
  }
  SCoord3DDbl g;
  GeoToGlobal(g, in, source->Ellipsoid);
  GeodeticDatumTransform(g, target, g, source);
  GlobalToGeo(out, g, target->Ellipsoid);
}

void GeodeticDatumTransform(SGeoCoord3D& out, const SGeodeticDatum* target, const SGeoCoord2D& in,
                            const SGeodeticDatum* source) {
  GeodeticDatumTransform(out, target, SGeoCoord3D{in.Lat, in.Long, 0.0}, source);
}

void GeoToScene(SCoord3DDbl& out, const SGeoCoord3D& in, const SGeodeticRef& ref) {
  SCoord3DDbl g;
  GeoToGlobal(g, in, &EllipsoidOf(ref.Datum, "GeoToScene"));
  out = TransformPoint(g, ref.GlobalToScene);
}

void GeoToScene(SCoord3DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref) {
  GeoToScene(out, SGeoCoord3D{in.Lat, in.Long, 0.0}, ref);
}

void GeoWGS84ToScene(SCoord3DDbl& out, const SGeoCoord3D& in, const SGeodeticRef& ref) {
  SCoord3DDbl g;
  // EllipsoidOf raises on a null datum, so it must run before ref.Datum is dereferenced below.
  GeoToGlobal(g, in, &EllipsoidOf(ref.Datum, "GeoWGS84ToScene"));
  // GlobalToScene expects global coordinates of the reference's own datum, so the shift comes
  // first.
  if (!ref.Datum->WGS84Identical) g = TransformPoint(g, ref.Datum->FromWGS84);
  out = TransformPoint(g, ref.GlobalToScene);
}

void GeoWGS84ToScene(SCoord3DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref) {
  GeoWGS84ToScene(out, SGeoCoord3D{in.Lat, in.Long, 0.0}, ref);
}

void SceneToGeo(SGeoCoord3D& out, const SCoord3DDbl& in, const SGeodeticRef& ref) {
  const SCoord3DDbl g = TransformPoint(in, ref.SceneToGlobal);
  GlobalToGeo(out, g, &EllipsoidOf(ref.Datum, "SceneToGeo"));
}

void SceneToGeoWGS84(SGeoCoord3D& out, const SCoord3DDbl& in, const SGeodeticRef& ref) {
  // Fetched first because this also checks ref.Datum, which is dereferenced below.
  const SGeodeticEllipsoid& el = EllipsoidOf(ref.Datum, "SceneToGeoWGS84");
  SCoord3DDbl g = TransformPoint(in, ref.SceneToGlobal);
  if (!ref.Datum->WGS84Identical) g = TransformPoint(g, ref.Datum->ToWGS84);
  GlobalToGeo(out, g, &el);
}

}  // namespace kvlib
