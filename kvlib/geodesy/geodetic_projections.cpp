/*
 * Converts between geodetic latitude and longitude in radians and plane coordinates in metres, and
 * derives UTM bands and zones. A GeodeticRefInit function fills a reference with its parameters
 * and the constants computed from them; the converters only read it, so changing a parameter by
 * hand leaves its constants stale. GeoToProj and ProjToGeo pick the converter pair from the
 * reference's Projection, and most converters take their series coefficients from the ellipsoid of
 * its datum. The RD functions work from constants kept here instead, either by polynomials or by
 * an exact route over a sphere. No mutable state is kept between calls.
 */
#include "kvlib/geodesy/geodetic_projections.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geo_checks.h"
#include "kvlib/geodesy/geo_matrix.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/registry_internal.h"

namespace kvlib {

using namespace geo_detail;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegToRad = Pi / 180.0;

// RD origin (Amersfoort) on the Bessel ellipsoid, and its false origin.
constexpr double RDLat0 = 0.9102967269708094;
// About 5.3876 degrees east; the latitude above is about 52.1562 degrees north.
constexpr double RDLong0 = 0.0940320375215393;
constexpr double RDX0 = 155000.0;
constexpr double RDY0 = 463000.0;
constexpr double ArcSecond = 4.84813681109536e-6;

// Also raised for parallels without a cone, a bad zone letter, a NaN latitude and an unusable zone
// longitude, so ecNotImplemented alone does not mean an unsupported projection. The text tells the
// cases apart.
[[noreturn]] void NotImplemented(const char* operation, const std::string& what) {
  throw EGeodeticsError(EGeodeticsError::ecNotImplemented, std::string(operation) + ": " + what);
}

// Every field zero but the system, the projection and the datum.
void ResetRef(SGeodeticRef& ref, int system, int projection, const SGeodeticDatum* datum) {
  // Clears the constants and matrices of a reference that is being reused for another system. The
  // struct must stay trivially copyable for this to be defined.
  std::memset(static_cast<void*>(&ref), 0, sizeof ref);
  ref.System = system;
  ref.Projection = projection;
  ref.Datum = datum;
}

// Brings a longitude difference into [-pi, pi). For example 3.5 becomes 3.5 - 6.2832 = -2.7832,
// and pi itself becomes -pi, so the meridian opposite Long0 lands on the western edge.
double WrapLongitude(double dl) {
  // Stepwise for the usual few turns; fmod for huge inputs, where stepping
  // would take long, and NaN for infinite ones, where it would never end.
  if (!std::isfinite(dl)) return std::numeric_limits<double>::quiet_NaN();
  // fmod keeps the sign and leaves less than one full turn, so the loops below then need at most
  // one step.
  if (std::fabs(dl) > 64 * Pi) dl = std::fmod(dl, 2 * Pi);
  while (dl < -Pi) dl += 2 * Pi;
  while (dl >= Pi) dl -= 2 * Pi;
  return dl;
}

// Geodetic to conformal latitude as a truncated sine series. The correction vanishes at the
// equator and the poles and changes sign with the latitude, so both hemispheres mirror each other.
double Conformal(const SGeodeticEllipsoid& el, double phi) {
  return phi + el.C2 * std::sin(2 * phi) + el.C4 * std::sin(4 * phi) + el.C6 * std::sin(6 * phi) +
         el.C8 * std::sin(8 * phi);
}

// The reverse series with its own D coefficients. Both series are cut off after the eighth
// multiple, so a round trip is close but not bit for bit.
double GeodeticFromConformal(const SGeodeticEllipsoid& el, double chi) {
  return chi + el.D2 * std::sin(2 * chi) + el.D4 * std::sin(4 * chi) + el.D6 * std::sin(6 * chi) +
         el.D8 * std::sin(8 * chi);
}

// Turns a rectifying latitude, which is proportional to distance along the meridian, into the
// geodetic latitude at that distance from the equator. TransverseMercatorToGeo expands its series
// around the result.
double Footpoint(const SGeodeticEllipsoid& el, double mu) {
  return mu + el.G2 * std::sin(2 * mu) + el.G4 * std::sin(4 * mu) + el.G6 * std::sin(6 * mu) +
         el.G8 * std::sin(8 * mu);
}

// Signed distance in metres along the meridian from the equator to phi, negative in the south.
// Footpoint undoes it once the length has been multiplied by InvAA0.
double MeridianArc(const SGeodeticEllipsoid& el, double phi) {
  return el.A * (el.A0 * phi - el.A2 * std::sin(2 * phi) + el.A4 * std::sin(4 * phi) -
                 el.A6 * std::sin(6 * phi));
}

// Lambert's t and m (Snyder 15-9 and 14-15).
double LambertT(double e, double phi) {
  // The result is 1 at the equator, falls to 0 at the north pole and grows without bound towards
  // the south pole.
  const double s = std::sin(phi);
  return std::sqrt(((1 - s) / (1 + s)) * std::pow((1 + e * s) / (1 - e * s), e));
}

// Radius of the parallel at phi as a fraction of the semi-major axis. It takes the squared
// eccentricity where LambertT takes the plain one; mixing them up still compiles.
double LambertM(double e2, double phi) {
  const double s = std::sin(phi);
  return std::cos(phi) / std::sqrt(1 - e2 * s * s);
}

// Compares only the parameters a caller passes in. The derived constants follow from these and the
// datum, which the callers compare themselves. Equality is exact, so a NaN parameter makes a
// reference differ even from itself.
bool SameParams(const SGeodeticRef& a, const SGeodeticRef& b) {
  if (a.System != b.System || a.Projection != b.Projection) return false;
  switch (a.System) {
    case GEO_SYSTEM_SCENE:
      return a.Lat1 == b.Lat1 && a.Long0 == b.Long0 && a.OriginHeight == b.OriginHeight;
    case GEO_SYSTEM_PROJECTED:
      break;
    default:
      // Geographic and global references have no parameters beyond their datum.
      return true;
  }
  switch (a.Projection) {
    case GEO_PROJECTION_MERCATOR:
      return a.Long0 == b.Long0;
    case GEO_PROJECTION_TRANSVERSE_MERCATOR:
      return a.K0 == b.K0 && a.Lat0 == b.Lat0 && a.Long0 == b.Long0;
    case GEO_PROJECTION_EQUIDISTANT_CYLINDRICAL:
    case GEO_PROJECTION_ORTHOGRAPHIC:
      return a.Lat1 == b.Lat1 && a.Long0 == b.Long0;
    case GEO_PROJECTION_LAMBERT_CONFORMAL_CONIC:
      return a.Lat1 == b.Lat1 && a.Lat2 == b.Lat2 && a.Lat0 == b.Lat0 && a.Long0 == b.Long0;
    case GEO_PROJECTION_STEREOGRAPHIC:
      return a.K0 == b.K0 && a.Lat1 == b.Lat1 && a.Long0 == b.Long0;
    // RD has no parameters either. A new projection that falls through to here would make
    // references with different parameters compare equal.
    default:
      return true;
  }
}

}  // namespace

// --- references -------------------------------------------------------------

void GeodeticRefInitGeo(SGeodeticRef& ref, const SGeodeticDatum* datum) {
  ResetRef(ref, GEO_SYSTEM_GEOGRAPHIC, GEO_PROJECTION_NONE, datum);
}

void GeodeticRefInitGlobal(SGeodeticRef& ref, const SGeodeticDatum* datum) {
  ResetRef(ref, GEO_SYSTEM_GLOBAL, GEO_PROJECTION_NONE, datum);
}

void GeodeticRefInitScene(SGeodeticRef& ref, const SGeoCoord3D& origin) {
  // The datum comes from the registry, so GeodeticsInitialize must have run; otherwise this
  // raises. The argument is evaluated before ResetRef starts, so ref is then still unchanged.
  ResetRef(ref, GEO_SYSTEM_SCENE, GEO_PROJECTION_NONE, GeodeticWGS84Datum());
  ref.Lat1 = origin.Lat;
  ref.Long0 = origin.Long;
  ref.OriginHeight = origin.Height;
  // Rows of the 3x3 part: north, east and up in the global frame.
  const SGeoMatrix p = {{{0, 0, 1, 0}, {0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
  SGeoMatrix m =
      MatrixMultiply3x3(MatrixMultiply3x3(MatrixRotateY(origin.Lat), MatrixRotateX(-origin.Long)), p);
  SCoord3DDbl o;
  GeoToGlobal(o, origin, &EllipsoidOf(ref.Datum, "GeodeticRefInitScene"));
  // Row 3 holds the translation, which makes points row vectors and sends scene point (0, 0, 0) to
  // the origin's global position. It must be in place before the inverse is taken, or
  // GlobalToScene would lack the shift.
  m.M[3][0] = o.x;
  m.M[3][1] = o.y;
  m.M[3][2] = o.z;
  ref.SceneToGlobal = m;
  ref.GlobalToScene = MatrixInverseAffine(m);
}

void GeodeticRefInitMercator(SGeodeticRef& ref, double long0, const SGeodeticDatum* datum) {
  ResetRef(ref, GEO_SYSTEM_PROJECTED, GEO_PROJECTION_MERCATOR, datum);
  ref.Long0 = long0;
}

void GeodeticRefInitTransverseMercator(SGeodeticRef& ref, double k0, double lat0, double long0,
                                       const SGeodeticDatum* datum) {
  ResetRef(ref, GEO_SYSTEM_PROJECTED, GEO_PROJECTION_TRANSVERSE_MERCATOR, datum);
  ref.K0 = k0;
  ref.Lat0 = lat0;
  ref.Long0 = long0;
  // The arc length up to lat0 is subtracted from each northing, so the point (lat0, long0) gets y
  // = 0.
  ref.M0 = MeridianArc(EllipsoidOf(datum, "GeodeticRefInitTransverseMercator"), lat0);
}

void GeodeticRefInitEquidistantCylindrical(SGeodeticRef& ref, double lat1, double long0,
                                           const SGeodeticDatum* datum) {
  ResetRef(ref, GEO_SYSTEM_PROJECTED, GEO_PROJECTION_EQUIDISTANT_CYLINDRICAL, datum);
  ref.Lat1 = lat1;
  ref.Long0 = long0;
  // EquidistantCylindricalToGeo divides by this, so lat1 has to stay away from the poles.
  ref.CosLat1 = std::cos(lat1);
}

void GeodeticRefInitLambertConformalConic(SGeodeticRef& ref, double lat1, double lat2, double lat0,
                                          double long0, const SGeodeticDatum* datum) {
  ResetRef(ref, GEO_SYSTEM_PROJECTED, GEO_PROJECTION_LAMBERT_CONFORMAL_CONIC, datum);
  ref.Lat1 = lat1;
  ref.Lat2 = lat2;
  ref.Lat0 = lat0;
  ref.Long0 = long0;
  const SGeodeticEllipsoid& el = EllipsoidOf(datum, "GeodeticRefInitLambertConformalConic");
  const double m1 = LambertM(el.E2, lat1), m2 = LambertM(el.E2, lat2);
  const double t1 = LambertT(el.E, lat1), t2 = LambertT(el.E, lat2);
  // Equal parallels give 0/0, which is NaN. Mirrored ones share the same m but differ in t, which
  // gives 0. Otherwise N is positive for two northern parallels and negative for two southern
  // ones. When the check below raises, ref is already partly filled and must not be used.
  ref.N = (std::log(m1) - std::log(m2)) / (std::log(t1) - std::log(t2));
  // Equal parallels, or parallels mirrored about the equator, span no cone;
  // every later conversion would be NaN.
  if (!std::isfinite(ref.N) || ref.N == 0.0)
    NotImplemented("GeodeticRefInitLambertConformalConic",
                   "The standard parallels Lat1 and Lat2 do not define a cone.");
  // Chosen so that the radius at lat1 comes out as A * m1 / N, which keeps that parallel true to
  // scale. F takes the sign of N.
  ref.F = m1 / (ref.N * std::pow(t1, ref.N));
  // Radius of the parallel at lat0; measuring y from it puts the origin at (0, 0).
  ref.Rho0 = el.A * ref.F * std::pow(LambertT(el.E, lat0), ref.N);
}

void GeodeticRefInitOrthographic(SGeodeticRef& ref, double lat1, double long0,
                                 const SGeodeticDatum* datum) {
  ResetRef(ref, GEO_SYSTEM_PROJECTED, GEO_PROJECTION_ORTHOGRAPHIC, datum);
  ref.Lat1 = lat1;
  ref.Long0 = long0;
}

void GeodeticRefInitStereographic(SGeodeticRef& ref, double k0, double lat1, double long0,
                                  const SGeodeticDatum* datum) {
  ResetRef(ref, GEO_SYSTEM_PROJECTED, GEO_PROJECTION_STEREOGRAPHIC, datum);
  ref.K0 = k0;
  ref.Lat1 = lat1;
  ref.Long0 = long0;
  const SGeodeticEllipsoid& el = EllipsoidOf(datum, "GeodeticRefInitStereographic");
  // The projection runs on the conformal sphere, so the centre is needed as a conformal latitude
  // too. Both directions use its sine and cosine, and the forward one divides by CosChi1, so the
  // centre must not be a pole.
  ref.Chi1 = Conformal(el, lat1);
  ref.SinChi1 = std::sin(ref.Chi1);
  ref.CosChi1 = std::cos(ref.Chi1);
  ref.M1 = LambertM(el.E2, lat1);
}

void GeodeticRefInitRD(SGeodeticRef& ref) {
  ResetRef(ref, GEO_SYSTEM_PROJECTED, GEO_PROJECTION_RD, GeodeticRDDatum());
}

bool GeodeticRefIsEqual(const SGeodeticRef& a, const SGeodeticRef& b) {
  return SameParams(a, b) && a.Datum == b.Datum;
}

bool GeodeticRefIsEqualParams(const SGeodeticRef& a, const SGeodeticRef& b) {
  return SameParams(a, b) && GeodeticDatumIsEqualParams(a.Datum, b.Datum);
}

// --- dispatch -----------------------------------------------------------------

void GeoToProj(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref) {
  // Only Projection is tested, not System. A new projection needs a case here, in ProjToGeo and in
  // SameParams.
  switch (ref.Projection) {
    case GEO_PROJECTION_MERCATOR: return GeoToMercator(out, in, ref);
    case GEO_PROJECTION_TRANSVERSE_MERCATOR: return GeoToTransverseMercator(out, in, ref);
    case GEO_PROJECTION_EQUIDISTANT_CYLINDRICAL: return GeoToEquidistantCylindrical(out, in, ref);
    case GEO_PROJECTION_LAMBERT_CONFORMAL_CONIC: return GeoToLambertConformalConic(out, in, ref);
    case GEO_PROJECTION_ORTHOGRAPHIC: return GeoToOrthographic(out, in, ref);
    case GEO_PROJECTION_STEREOGRAPHIC: return GeoToStereographic(out, in, ref);
    case GEO_PROJECTION_RD: return GeoToRD(out, in, ref);
    default:
      NotImplemented("GeoToProj", "Projection " + std::to_string(ref.Projection) + " is not supported.");
  }
}

void ProjToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref) {
  switch (ref.Projection) {
    case GEO_PROJECTION_MERCATOR: return MercatorToGeo(out, in, ref);
    case GEO_PROJECTION_TRANSVERSE_MERCATOR: return TransverseMercatorToGeo(out, in, ref);
    case GEO_PROJECTION_EQUIDISTANT_CYLINDRICAL: return EquidistantCylindricalToGeo(out, in, ref);
    case GEO_PROJECTION_LAMBERT_CONFORMAL_CONIC: return LambertConformalConicToGeo(out, in, ref);
    case GEO_PROJECTION_ORTHOGRAPHIC: return OrthographicToGeo(out, in, ref);
    case GEO_PROJECTION_STEREOGRAPHIC: return StereographicToGeo(out, in, ref);
    case GEO_PROJECTION_RD: return RDToGeo(out, in, ref);
    default:
      NotImplemented("ProjToGeo", "Projection " + std::to_string(ref.Projection) + " is not supported.");
  }
}

// --- Mercator (Snyder 7-7, 7-9 with the conformal latitude series) --------------

void GeoToMercator(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref) {
  const SGeodeticEllipsoid& el = EllipsoidOf(ref.Datum, "GeoToMercator");
  const double s = std::sin(in.Lat), es = el.E * s;
  const double x = el.A * WrapLongitude(in.Long - ref.Long0);
  // Unbounded towards the poles: a sine of exactly 1 gives positive infinity and -1 gives negative
  // infinity.
  const double y = el.A / 2 * std::log(((1 + s) / (1 - s)) * std::pow((1 - es) / (1 + es), el.E));
  out = {x, y};
}

void MercatorToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref) {
  const SGeodeticEllipsoid& el = EllipsoidOf(ref.Datum, "MercatorToGeo");
  // At y = 0 this is 1 and chi is 0; as y grows it tends to 0 and chi to pi / 2.
  const double t = std::exp(-in.y / el.A);
  const double chi = Pi / 2 - 2 * std::atan(t);
  // The longitude is not wrapped: with Long0 = 3 and x / A = 0.5 it comes out as 3.5.
  out = {GeodeticFromConformal(el, chi), in.x / el.A + ref.Long0};
}

// --- transverse Mercator (Snyder 8-9 to 8-10, 8-17 to 8-25) ------------------------

void GeoToTransverseMercator(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref) {
  const SGeodeticEllipsoid& el = EllipsoidOf(ref.Datum, "GeoToTransverseMercator");
  const double ep2 = el.E2Prime;
  const double s = std::sin(in.Lat), c = std::cos(in.Lat), tn = std::tan(in.Lat);
  // Radius of curvature in the prime vertical, the east-west direction.
  const double n = el.A / std::sqrt(1 - el.E2 * s * s);
  const double t = tn * tn, cc = ep2 * c * c;
  // The difference is used unwrapped, so the caller must give the longitude on the same turn as
  // Long0. The series runs in powers of this value and holds only while it is small.
  const double a = c * (in.Long - ref.Long0);
  const double a2 = a * a, a3 = a2 * a, a4 = a3 * a, a5 = a4 * a, a6 = a5 * a;
  const double x = ref.K0 * n *
                   (a + (1 - t + cc) * a3 / 6 + (5 - 18 * t + t * t + 72 * cc - 58 * ep2) * a5 / 120);
  const double y =
      ref.K0 * (MeridianArc(el, in.Lat) - ref.M0 +
                n * tn *
                    (a2 / 2 + (5 - t + 9 * cc + 4 * cc * cc) * a4 / 24 +
                     (61 - 58 * t + t * t + 600 * cc - 330 * ep2) * a6 / 720));
  out = {x, y};
}

// On the central meridian a is 0 and the result is K0 itself, for example 0.9996. The auxiliary
// values t, cc and a are defined as in GeoToTransverseMercator.
double GeoToTransverseMercatorScale(const SGeoCoord2D& in, const SGeodeticRef& ref) {
  const SGeodeticEllipsoid& el = EllipsoidOf(ref.Datum, "GeoToTransverseMercatorScale");
  const double ep2 = el.E2Prime;
  const double c = std::cos(in.Lat), tn = std::tan(in.Lat);
  const double t = tn * tn, cc = ep2 * c * c;
  const double a = c * (in.Long - ref.Long0);
  const double a2 = a * a, a4 = a2 * a2, a6 = a4 * a2;
  return ref.K0 * (1 + (1 + cc) * a2 / 2 + (5 - 4 * t + 42 * cc + 13 * cc * cc - 28 * ep2) * a4 / 24 +
                   (61 - 148 * t + 16 * t * t) * a6 / 720);
}

void TransverseMercatorToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref) {
  const SGeodeticEllipsoid& el = EllipsoidOf(ref.Datum, "TransverseMercatorToGeo");
  const double ep2 = el.E2Prime;
  // Undoes the scale and the offset of lat0, leaving the arc length from the equator as an angle.
  const double mu = (in.y / ref.K0 + ref.M0) * el.InvAA0;
  const double phi1 = Footpoint(el, mu);
  const double s = std::sin(phi1), c = std::cos(phi1);
  const double t1 = (s / c) * (s / c), c1 = ep2 * c * c;
  const double w = 1 - el.E2 * s * s;
  const double n1 = el.A / std::sqrt(w);
  // Radius of curvature along the meridian at the footpoint; its ratio to n1 converts the easting
  // terms into a latitude change.
  const double r1 = el.A * (1 - el.E2) / (w * std::sqrt(w));
  // Easting as an angle at the footpoint. At x = 0 all corrections vanish and the result is (phi1,
  // Long0).
  const double d = in.x / (n1 * ref.K0);
  const double d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d, d6 = d5 * d;
  const double lat =
      phi1 - (n1 * (s / c) / r1) *
                 (d2 / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * ep2) * d4 / 24 +
                  (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * ep2 - 3 * c1 * c1) * d6 / 720);
  const double lon =
      ref.Long0 + (d - (1 + 2 * t1 + c1) * d3 / 6 +
                   (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * ep2 + 24 * t1 * t1) * d5 / 120) /
                      c;
  out = {lat, lon};
}

// --- equidistant cylindrical -------------------------------------------------------

void GeoToEquidistantCylindrical(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref) {
  const double a = EllipsoidOf(ref.Datum, "GeoToEquidistantCylindrical").A;
  // Only x is scaled by the cosine of lat1; y is the plain latitude times the axis, whatever lat1
  // is.
  out = {a * WrapLongitude(in.Long - ref.Long0) * ref.CosLat1, a * in.Lat};
}

void EquidistantCylindricalToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref) {
  const double a = EllipsoidOf(ref.Datum, "EquidistantCylindricalToGeo").A;
  out = {in.y / a, in.x / (a * ref.CosLat1) + ref.Long0};
}

// --- Lambert conformal conic (Snyder 15-1 to 15-11) ---------------------------------

void GeoToLambertConformalConic(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref) {
  const SGeodeticEllipsoid& el = EllipsoidOf(ref.Datum, "GeoToLambertConformalConic");
  const double rho = el.A * ref.F * std::pow(LambertT(el.E, in.Lat), ref.N);
  // Not wrapped: a longitude given a full turn away would land at another angle on the cone, since
  // N scales the turn as well.
  const double theta = ref.N * (in.Long - ref.Long0);
  out = {rho * std::sin(theta), ref.Rho0 - rho * std::cos(theta)};
}

void LambertConformalConicToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref) {
  const SGeodeticEllipsoid& el = EllipsoidOf(ref.Datum, "LambertConformalConicToGeo");
  const double dy = ref.Rho0 - in.y;
  double rho = std::sqrt(in.x * in.x + dy * dy);
  // For a southern cone N and F are negative, and so is the forward radius. Restoring the sign
  // keeps the base of pow positive; a negative base with a fractional exponent would give NaN.
  if (ref.N < 0) rho = -rho;
  const double t = std::pow(rho / (el.A * ref.F), 1 / ref.N);
  const double chi = Pi / 2 - 2 * std::atan(t);
  // Both x and dy carry the sign of rho, which cancels in the quotient, so one formula serves
  // either sign of N.
  out = {GeodeticFromConformal(el, chi), std::atan(in.x / dy) / ref.N + ref.Long0};
}

// --- orthographic ----------------------------------------------------------------

void GeoToOrthographic(SCoord2DDbl&, const SGeoCoord2D&, const SGeodeticRef&) {
  NotImplemented("GeoToOrthographic", "Not implemented yet.");
}

void OrthographicToGeo(SGeoCoord2D&, const SCoord2DDbl&, const SGeodeticRef&) {
  NotImplemented("OrthographicToGeo", "Not implemented yet.");
}

// --- oblique stereographic through the conformal sphere (Snyder 21-2 to 21-4, 21-15) --

void GeoToStereographic(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef& ref) {
  const SGeodeticEllipsoid& el = EllipsoidOf(ref.Datum, "GeoToStereographic");
  const double chi = Conformal(el, in.Lat);
  const double sc = std::sin(chi), cc = std::cos(chi);
  const double dl = in.Long - ref.Long0;
  const double cdl = std::cos(dl);
  // The inner bracket is 1 plus the cosine of the angular distance from the centre: 2 at the
  // centre, falling to 0 at the opposite point of the sphere, where the coordinates have no bound.
  const double a = 2 * el.A * ref.K0 * ref.M1 /
                   (ref.CosChi1 * (1 + ref.SinChi1 * sc + ref.CosChi1 * cc * cdl));
  out = {a * cc * std::sin(dl), a * (ref.CosChi1 * sc - ref.SinChi1 * cc * cdl)};
}

void StereographicToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef& ref) {
  const SGeodeticEllipsoid& el = EllipsoidOf(ref.Datum, "StereographicToGeo");
  const double rho = std::sqrt(in.x * in.x + in.y * in.y);
  double chi = ref.Chi1, lon = ref.Long0;
  // The formulas divide by rho, so a point within a micrometre of the centre gets the centre
  // itself.
  if (rho > 1e-6) {
    // Angular distance from the centre on the conformal sphere.
    const double ce = 2 * std::atan(rho * ref.CosChi1 / (2 * el.A * ref.K0 * ref.M1));
    const double sce = std::sin(ce), cce = std::cos(ce);
    chi = std::asin(cce * ref.SinChi1 + in.y * sce * ref.CosChi1 / rho);
    lon = ref.Long0 + std::atan(in.x * sce / (rho * ref.CosChi1 * cce - in.y * ref.SinChi1 * sce));
  }
  out = {GeodeticFromConformal(el, chi), lon};
}

// --- RD, approximate ----------------------------------------------------------------

namespace {

// One term, Coefficient * u^P * v^Q. Both exponents must lie in 0 to 5, because RDPolynomial uses
// them as indexes into six-entry tables.
struct SRDTerm {
  int P, Q;
  double Coefficient;
};

// Polynomials of the Dutch grid in units of 10000 arc seconds (forward) and
// 100 km (inverse).
constexpr SRDTerm RDTermsX[] = {{0, 1, 190066.98903}, {1, 1, -11830.85831}, {2, 1, -114.19754},
                                {0, 3, -32.3836},     {3, 1, -2.34078},     {1, 3, -0.60639},
                                {2, 3, 0.15774},      {4, 1, -0.04158},     {0, 5, -0.00661}};
// Here u is the latitude difference and v the longitude difference. Q is even in each row, and odd
// in each row of RDTermsX, so mirroring a point about the meridian of Amersfoort flips its x
// offset and keeps y.
constexpr SRDTerm RDTermsY[] = {{1, 0, 309020.3181}, {0, 2, 3638.36193}, {1, 2, -157.95222},
                                {2, 0, 72.97141},    {3, 0, 59.79734},   {2, 2, -6.43481},
                                {0, 4, 0.09351},     {3, 2, -0.07379},   {1, 4, -0.05419},
                                {4, 0, -0.03444}};
constexpr SRDTerm RDTermsLat[] = {{0, 1, 3236.0331637}, {2, 0, -32.5915821}, {0, 2, -0.2472814},
                                  {2, 1, -0.8501341},   {0, 3, -0.0655238},  {2, 2, -0.0171137},
                                  {4, 0, 0.0052771},    {2, 3, -0.0003859},  {4, 1, 0.0003314},
                                  {0, 4, 3.71e-5},      {4, 2, 1.43e-5},     {2, 4, -9e-6}};
// Here u is the x offset and v the y offset, and the sums are arc seconds. P is odd throughout,
// and even throughout RDTermsLat, which is the same symmetry in reverse. No table has a constant
// term, so the origin maps exactly onto itself.
constexpr SRDTerm RDTermsLong[] = {{1, 0, 5261.3028966}, {1, 1, 105.9780241}, {1, 2, 2.4576469},
                                   {3, 0, -0.8192156},   {3, 1, -0.0560092},  {1, 3, 0.0560089},
                                   {3, 2, -0.0025614},   {1, 4, 0.001277},    {5, 0, 0.0002574},
                                   {3, 3, -9.73e-5},     {5, 1, 2.93e-5},     {1, 5, 2.91e-5}};

template <size_t N>
double RDPolynomial(const SRDTerm (&terms)[N], double u, double v) {
  double powU[6] = {1, u, u * u, u * u * u, u * u * u * u, u * u * u * u * u};
  double powV[6] = {1, v, v * v, v * v * v, v * v * v * v, v * v * v * v * v};
  double sum = 0;
  for (const SRDTerm& t : terms) sum += t.Coefficient * powU[t.P] * powV[t.Q];
  return sum;
}

}  // namespace

void GeoToRD(SCoord2DDbl& out, const SGeoCoord2D& in, const SGeodeticRef&) {
  // The factor turns radians into units of 10000 arc seconds. One degree east of the origin gives
  // dLong = 0.36 and dLat = 0, so x = 155000 + 68422.605 and y = 463000 + 471.533.
  const double dLat = (in.Lat - RDLat0) * 20.626480624709636;
  const double dLong = (in.Long - RDLong0) * 20.626480624709636;
  out = {RDX0 + RDPolynomial(RDTermsX, dLat, dLong), RDY0 + RDPolynomial(RDTermsY, dLat, dLong)};
}

void RDToGeo(SGeoCoord2D& out, const SCoord2DDbl& in, const SGeodeticRef&) {
  // Metres to units of 100 km. A point 100 km east of the origin has dx = 1 and dy = 0, and its
  // longitude sum is 5261.3028966 - 0.8192156 + 0.0002574 = 5260.4839 arc seconds.
  const double dx = (in.x - RDX0) * 1e-5, dy = (in.y - RDY0) * 1e-5;
  out = {RDLat0 + ArcSecond * RDPolynomial(RDTermsLat, dx, dy),
         RDLong0 + ArcSecond * RDPolynomial(RDTermsLong, dx, dy)};
}

// --- RD, exact double projection (Schreiber) ------------------------------------------

namespace {
// RDE is the eccentricity, RDB0 the origin's latitude on the sphere, RDN and RDM the linear map
// between the isometric latitudes of ellipsoid and sphere, RDR the sphere's radius in metres and
// RDK the scale at the origin. Both directions share them, so a change to one value keeps them
// inverse to each other, but RDCalcDistance repeats the scale as a literal.
constexpr double RDE = 0.081696831222;
constexpr double RDB0 = 0.9096847567472088;
constexpr double RDN = 1.00047585668;
constexpr double RDM = 0.003773953832;
constexpr double RDR = 6382644.571;
constexpr double RDK = 0.9999079;
}  // namespace

void GeoToRDExact(SCoord2DDbl& out, const SGeoCoord2D& in) {
  const double s = std::sin(in.Lat);
  // Isometric latitude on the ellipsoid; the next two lines carry it to the sphere and turn it
  // back into a latitude there.
  const double q = 0.5 * std::log((1 + s) / (1 - s)) - RDE / 2 * std::log((1 + RDE * s) / (1 - RDE * s));
  const double w = RDN * q + RDM;
  const double b = 2 * std::atan(std::exp(w)) - Pi / 2;
  const double dl = RDN * (in.Long - RDLong0);
  const double sb = std::sin((b - RDB0) / 2), sl = std::sin(dl / 2);
  // The haversine form, the squared sine of half the angular distance psi. It keeps its precision
  // near the origin, where a cosine would round to 1.
  const double h = sb * sb + sl * sl * std::cos(b) * std::cos(RDB0);
  const double sinPsi = 2 * std::sqrt(h) * std::sqrt(1 - h);
  const double cosPsi = 1 - 2 * h;
  const double tanHalfPsi = std::sqrt(h) / std::sqrt(1 - h);
  // At the origin itself the direction is undefined (0/0) but the distance
  // is zero, so any direction gives the false origin.
  double sinA = 0, cosA = 1;
  if (sinPsi != 0) {
    // Sine and cosine of the direction seen from the origin, clockwise from north, by the sine and
    // cosine rules of the spherical triangle.
    sinA = std::sin(dl) * std::cos(b) / sinPsi;
    cosA = (std::sin(b) - std::sin(RDB0) * cosPsi) / (sinPsi * std::cos(RDB0));
  }
  const double r = 2 * RDK * RDR * tanHalfPsi;
  out = {r * sinA + RDX0, r * cosA + RDY0};
}

void RDToGeoExact(SGeoCoord2D& out, const SCoord2DDbl& in) {
  const double dx = in.x - RDX0, dy = in.y - RDY0;
  const double r = std::sqrt(dx * dx + dy * dy);
  double sinA = 0, cosA = 1;  // any direction at the origin
  if (r != 0) {
    sinA = dx / r;
    cosA = dy / r;
  }
  const double psi = 2 * std::atan(r / (2 * RDK * RDR));
  // The cosine rule gives the latitude on the sphere from the distance and direction; the
  // longitude difference then follows from the sine rule.
  const double sinB = cosA * std::cos(RDB0) * std::sin(psi) + std::sin(RDB0) * std::cos(psi);
  const double b = std::asin(sinB);
  const double dl = std::asin(sinA * std::sin(psi) / std::sqrt(1 - sinB * sinB));
  const double lon = dl / RDN + RDLong0;
  const double q = (std::log(std::tan(b / 2 + Pi / 4)) - RDM) / RDN;
  // First guess, which leaves out the eccentricity.
  double phi = 2 * std::atan(std::exp(q)) - Pi / 2;
  // The eccentricity term depends on phi itself, so it is solved by repetition. Each pass shrinks
  // the error by a factor of at most about RDE squared, 0.0067, so five fixed passes need no
  // convergence test.
  for (int i = 0; i < 5; ++i) {
    const double es = RDE * std::sin(phi);
    phi = 2 * std::atan(std::exp(q + RDE / 2 * std::log((1 + es) / (1 - es)))) - Pi / 2;
  }
  out = {phi, lon};
}

double RDCalcDistance(const SCoord2DDbl& a, const SCoord2DDbl& b) {
  // Moves a point along its direction from the origin to the radius it has
  // on the sphere, removing the stereographic scale.
  auto unscale = [](const SCoord2DDbl& p) {
    const double dx = p.x - RDX0, dy = p.y - RDY0;
    const double d = std::sqrt(dx * dx + dy * dy);
    // At 100 km from the origin the divisor is 0.9999079 + 0.00006135 = 0.99996925, so the point
    // moves outward by about 3 m. Beyond roughly 122.5 km the factor drops below 1 and points move
    // inward.
    const double f = 1.0 / (0.9999079 + 6.135e-15 * d * d);
    return SCoord2DDbl{dx * f, dy * f};
  };
  const SCoord2DDbl p = unscale(a), q = unscale(b);
  return std::hypot(p.x - q.x, p.y - q.y);
}

// --- UTM helpers ---------------------------------------------------------------

char UTMToZoneChar(double lat, double lon) {
  const double g = lat * 57.29577951308232;
  if (g < -80) return lon < 0 ? 'A' : 'B';
  // Band X spans 12 degrees, from 72 to 84, so it is handled apart from the 8-degree bands in the
  // table.
  if (g >= 72) return g < 84 ? 'X' : (lon < 0 ? 'Y' : 'Z');
  // False only for NaN, as smaller values have already returned. Converting a NaN to int below
  // would be undefined.
  if (!(g >= -80)) NotImplemented("UTMToZoneChar", "The latitude is not a number.");
  static constexpr char Bands[] = "CDEFGHJKLMNPQRSTUVW";
  return Bands[static_cast<int>(std::trunc(g + 80)) / 8];
}

int32_t UTMLongToZone(double lon) {
  // Longitude 5.4 degrees gives 188.4 / 6 + 0.5 = 31.9 and so zone 31. Nothing is wrapped: 180
  // degrees gives 61, so callers keep the longitude below pi.
  const double zone = std::floor((lon * 57.29577951308232 + 183) / 6 + 0.5);
  // Any finite longitude in radians of a sane size gives a small zone; this
  // only keeps NaN and absurd values from an undefined conversion.
  if (!(std::fabs(zone) < 2e9)) NotImplemented("UTMLongToZone", "The longitude is out of range.");
  return static_cast<int32_t>(zone);
}

double UTMZoneToLat(char letter) {
  // Indexed by letter from A, in degrees. X holds 78, the middle of its wider band, and the polar
  // pairs A, B and Y, Z each share a value.
  static constexpr double BandCentres[26] = {-85, -85, -76, -68, -60, -52,    -44, -36, -9999,
                                             -28, -20, -12, -4,  4,   -9999, 12,  20,  28,
                                             36,  44,  52,  60,  68,  78,     87,  87};
  // Lowercase letters are refused too; this check keeps the table index in range.
  if (letter < 'A' || letter > 'Z')
    NotImplemented("UTMZoneToLat", std::string("'") + letter + "' is not a zone letter.");
  const double v = BandCentres[letter - 'A'];
  return v == -9999 ? v : v * DegToRad;
}

double UTMZoneToLong(int32_t zone) {
  // Zone 31 gives 186 - 183 = 3 degrees. Converting to double before taking the absolute value
  // avoids overflow for the smallest int32_t. The zone number is not range checked.
  return (6.0 * std::fabs(static_cast<double>(zone)) - 183.0) * DegToRad;
}

}  // namespace kvlib
