/*
 * Checks the projections and their inverses against references that do not share the library's
 * code: worked examples from published manuals, closed forms, and a transverse Mercator and an
 * oblique stereographic written out here. A typical test fills a SGeodeticRef through a
 * GeodeticRefInit function, projects a position, compares the grid point and converts it back.
 * GeoToProj and ProjToGeo choose the projection from the record, while the named functions go
 * straight to one projection. Angles are in radians and lengths in metres, so a tolerance of 1e-10
 * on an angle is about 0.6 mm on the ground. The last tests cover UTM zones and bands and the
 * comparison of references.
 */
#include "kvlib/geodesy/geodetic_projections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geodesy_testing.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/registry_internal.h"

namespace kvlib {
namespace {

// Degrees, minutes and seconds to radians. The three parts are simply added, so an angle south or
// west would need the minus sign on all of them. Dms(52, 9, 22.178) is 52 + 0.15 + 0.0061606 =
// 52.1561606 degrees, or about 0.9102967 rad.
double Dms(double d, double m, double s) { return (d + m / 60 + s / 3600) * Deg; }

class GeodeticProjections : public GeodesyTest {
 protected:
  // A datum on Clarke 1866, the ellipsoid of the USGS manual's examples.
  static const SGeodeticDatum* Clarke1866() { return Datum("NAS-A"); }
};

// Transverse Mercator by Krueger's series in n to fourth order (accurate to
// well below a millimetre within a zone), as an independent reference.
SCoord2DDbl KruegerTM(double lat, double dlon, const SGeodeticEllipsoid& el, double k0) {
  // The third flattening (a - b) / (a + b), written in terms of f. It is about 0.00168 for the
  // earth, so terms beyond the fourth power no longer matter here.
  const double n = el.F / (2 - el.F), n2 = n * n, n3 = n2 * n, n4 = n3 * n;
  // Radius of the circle with the same circumference as the meridian ellipse; it turns the angles
  // xi and eta into metres.
  const double A = el.A / (1 + n) * (1 + n2 / 4 + n4 / 64);
  const double alpha[4] = {n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180,
                           13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440, 61 * n3 / 240 - 103 * n4 / 140,
                           49561 * n4 / 161280};
  // The first eccentricity expressed in n, from e^2 = 4n / (1 + n)^2.
  const double e = 2 * std::sqrt(n) / (1 + n);
  // Tangent of the conformal latitude. atanh(sin(lat)) is infinite at the poles, so the latitude
  // has to stay short of 90 degrees.
  const double t = std::sinh(std::atanh(std::sin(lat)) - e * std::atanh(e * std::sin(lat)));
  // Transverse Mercator on the conformal sphere. The plain atan picks the right branch only while
  // dlon is within 90 degrees of the central meridian.
  const double xi0 = std::atan(t / std::cos(dlon));
  const double eta0 = std::atanh(std::sin(dlon) / std::sqrt(1 + t * t));
  double xi = xi0, eta = eta0;
  // Correction from the sphere to the ellipsoid. Each term is evaluated at the fixed xi0 and eta0;
  // using the running sums xi and eta instead would give a different series.
  for (int j = 1; j <= 4; ++j) {
    xi += alpha[j - 1] * std::sin(2 * j * xi0) * std::cosh(2 * j * eta0);
    eta += alpha[j - 1] * std::cos(2 * j * xi0) * std::sinh(2 * j * eta0);
  }
  // x is east of the central meridian and y north of the equator, without false easting or
  // northing. A reference compared with this needs Lat0 = 0.
  return {k0 * A * eta, k0 * A * xi};
}

TEST_F(GeodeticProjections, TransverseMercatorMatchesTheManualsExample) {
  // USGS Professional Paper 1395, transverse Mercator on Clarke 1866:
  // 40 30 N, 73 30 W, central meridian 75 W, k0 0.9996 -> x 127106.5,
  // y 4484124.4, k 0.9997989.
  SGeodeticRef ref;
  GeodeticRefInitTransverseMercator(ref, 0.9996, 0, -75 * Deg, Clarke1866());
  EXPECT_EQ(ref.System, GEO_SYSTEM_PROJECTED);
  EXPECT_EQ(ref.Projection, GEO_PROJECTION_TRANSVERSE_MERCATOR);
  const SGeoCoord2D geo = {40.5 * Deg, -73.5 * Deg};
  SCoord2DDbl p;
  GeoToProj(p, geo, ref);
  // The manual prints one decimal, so its own rounding accounts for up to 0.05 m of the 0.06 m
  // allowed.
  EXPECT_NEAR(p.x, 127106.5, 0.06);
  EXPECT_NEAR(p.y, 4484124.4, 0.06);
  EXPECT_NEAR(GeoToTransverseMercatorScale(geo, ref), 0.9997989, 1e-7);
  SGeoCoord2D back;
  ProjToGeo(back, p, ref);
  EXPECT_NEAR(back.Lat, geo.Lat, 1e-10);
  EXPECT_NEAR(back.Long, geo.Long, 1e-10);
}

TEST_F(GeodeticProjections, TransverseMercatorAgreesWithKruegerAcrossAUTMZone) {
  const SGeodeticDatum* wge = Datum("WGE");
  SGeodeticRef ref;
  GeodeticRefInitTransverseMercator(ref, 0.9996, 0, 3 * Deg, wge);
  double worst = 0;
  // Covers the whole UTM latitude range and the full 6 degree width of a zone. The steps 4 and 0.5
  // are exact in binary, so the loops do reach 84 and +3: 42 latitudes by 13 longitudes.
  for (double lat = -80; lat <= 84; lat += 4)
    for (double dl = -3; dl <= 3; dl += 0.5) {
      SCoord2DDbl p;
      GeoToTransverseMercator(p, SGeoCoord2D{lat * Deg, (3 + dl) * Deg}, ref);
      const SCoord2DDbl want = KruegerTM(lat * Deg, dl * Deg, *wge->Ellipsoid, 0.9996);
      // Only the largest distance is kept and judged after the loops, which reports one figure for
      // the zone instead of hundreds of failures.
      worst = std::max(worst, std::hypot(p.x - want.x, p.y - want.y));
      SGeoCoord2D back;
      TransverseMercatorToGeo(back, p, ref);
      // 5e-9 rad is about 3 cm on the ground, in line with the 5 cm allowed for the forward
      // direction.
      EXPECT_NEAR(back.Lat, lat * Deg, 5e-9) << lat << " " << dl;
      EXPECT_NEAR(back.Long, (3 + dl) * Deg, 5e-9) << lat << " " << dl;
    }
  EXPECT_LT(worst, 0.05);  // metres, at the zone's edge
}

TEST_F(GeodeticProjections, TransverseMercatorOnTheCentralMeridian) {
  const SGeodeticDatum* wge = Datum("WGE");
  const SGeodeticEllipsoid& el = *wge->Ellipsoid;
  SGeodeticRef ref;
  GeodeticRefInitTransverseMercator(ref, 0.9996, 0, 3 * Deg, wge);
  for (double lat : {-60.0, 0.0, 30.0, 52.0}) {
    SCoord2DDbl p;
    GeoToTransverseMercator(p, SGeoCoord2D{lat * Deg, 3 * Deg}, ref);
    const double phi = lat * Deg;
    // Meridian arc from the equator, with the series coefficients stored in the ellipsoid. A2, A4
    // and A6 are stored positive, so the alternating signs belong to whoever evaluates the series.
    // Because these are the library's own coefficients, the published arc length further down
    // serves as the outside check.
    const double arc = el.A * (el.A0 * phi - el.A2 * std::sin(2 * phi) + el.A4 * std::sin(4 * phi) -
                               el.A6 * std::sin(6 * phi));
    // Exact equality is possible because the point and the reference get the same double for the
    // longitude, which makes their difference exactly zero.
    EXPECT_EQ(p.x, 0);
    EXPECT_NEAR(p.y, 0.9996 * arc, 1e-6);
    EXPECT_DOUBLE_EQ(GeoToTransverseMercatorScale(SGeoCoord2D{phi, 3 * Deg}, ref), 0.9996);
  }
  // Published: the UTM northing of the equator-to-52 N meridian arc on WGS 84
  // is 0.9996 x 5763343.550 m.
  SCoord2DDbl p;
  GeoToTransverseMercator(p, SGeoCoord2D{52 * Deg, 3 * Deg}, ref);
  // 0.9996 x 5763343.550 = 5761038.213 m.
  EXPECT_NEAR(p.y, 0.9996 * 5763343.550, 0.01);
}

TEST_F(GeodeticProjections, MercatorMatchesTheManualsExampleAndWraps) {
  // The example of USGS Professional Paper 1395, ellipsoidal Mercator on
  // Clarke 1866: central meridian 180, 35 N, 75 W -> x 11688673.7; y in the
  // closed form a (atanh(sin phi) - e atanh(e sin phi)).
  SGeodeticRef ref;
  const SGeodeticDatum* clarke = Clarke1866();
  GeodeticRefInitMercator(ref, 180 * Deg, clarke);
  SCoord2DDbl p;
  // The longitude difference is -75 - 180 = -255 degrees, which has to be wrapped to +105 before
  // it is scaled. 105 degrees is 1.8325957 rad, and times the Clarke 1866 semi-major axis this
  // gives the expected 11688673.7 m; without the wrap x would be negative.
  GeoToProj(p, SGeoCoord2D{35 * Deg, -75 * Deg}, ref);
  EXPECT_NEAR(p.x, 11688673.7, 0.06);
  const double a = clarke->Ellipsoid->A, e = clarke->Ellipsoid->E, s = std::sin(35 * Deg);
  EXPECT_NEAR(p.y, a * (std::atanh(s) - e * std::atanh(e * s)), 1e-6);
  SGeoCoord2D back;
  ProjToGeo(back, p, ref);
  EXPECT_NEAR(back.Lat, 35 * Deg, 1e-10);
  // Not wrapped back: 180 + 105 degrees.
  EXPECT_NEAR(back.Long, 285 * Deg, 1e-12);

  GeodeticRefInitMercator(ref, 0.1, Datum("WGE"));
  GeoToMercator(p, SGeoCoord2D{0.7, 0.1}, ref);
  EXPECT_EQ(p.x, 0);
  SCoord2DDbl q;
  // One full turn more than the point projected next. Adding and removing 2 pi costs a few last
  // bits, hence a tolerance of 1e-6 m instead of equality.
  GeoToMercator(q, SGeoCoord2D{0.7, 0.1 + 0.5 + 2 * M_PI}, ref);
  GeoToMercator(p, SGeoCoord2D{0.7, 0.1 + 0.5}, ref);
  EXPECT_NEAR(q.x, p.x, 1e-6);
  MercatorToGeo(back, SCoord2DDbl{0, 0}, ref);
  // The projection's origin has to come back exactly: zero latitude and the central meridian
  // itself, without rounding.
  EXPECT_EQ(back.Lat, 0);
  EXPECT_EQ(back.Long, 0.1);
  GeoToMercator(p, SGeoCoord2D{0.7, std::numeric_limits<double>::infinity()}, ref);
  EXPECT_TRUE(std::isnan(p.x));  // no endless wrapping
}

TEST_F(GeodeticProjections, EquidistantCylindrical) {
  SGeodeticRef ref;
  const SGeodeticDatum* wge = Datum("WGE");
  GeodeticRefInitEquidistantCylindrical(ref, 60 * Deg, 5 * Deg, wge);
  // The cosine of the standard parallel is computed once at initialisation and then scales every
  // x: cos 60 degrees = 0.5.
  EXPECT_NEAR(ref.CosLat1, 0.5, 1e-15);
  SCoord2DDbl p;
  GeoToEquidistantCylindrical(p, SGeoCoord2D{52 * Deg, 6 * Deg}, ref);
  // x = a * (6 - 5 degrees) * 0.5 = 55659.745 m. The major axis serves as the radius in both
  // directions, so y is simply a times the latitude.
  EXPECT_NEAR(p.x, 6378137.0 * 1 * Deg / 2, 1e-6);
  EXPECT_NEAR(p.y, 6378137.0 * 52 * Deg, 1e-6);
  // The same meridian written as -354 degrees. Its difference from the central meridian is -359,
  // which has to wrap to +1 and give the same x.
  GeoToEquidistantCylindrical(p, SGeoCoord2D{52 * Deg, (6 - 360) * Deg}, ref);
  EXPECT_NEAR(p.x, 6378137.0 * 1 * Deg / 2, 1e-6);
  SGeoCoord2D back;
  ProjToGeo(back, p, ref);
  EXPECT_NEAR(back.Lat, 52 * Deg, 1e-15);
  EXPECT_NEAR(back.Long, 6 * Deg, 1e-12);
}

TEST_F(GeodeticProjections, LambertConformalConicMatchesTheManualsExample) {
  // USGS Professional Paper 1395, Lambert conformal conic on Clarke 1866:
  // parallels 33 and 45 N, origin 23 N 96 W; 35 N 75 W -> x 1894410.9,
  // y 1564649.5.
  SGeodeticRef ref;
  GeodeticRefInitLambertConformalConic(ref, 33 * Deg, 45 * Deg, 23 * Deg, -96 * Deg, Clarke1866());
  // The cone constant is checked before any coordinate, so a failure shows whether the set-up or
  // the mapping is at fault.
  EXPECT_NEAR(ref.N, 0.6304965, 1e-7);
  SCoord2DDbl p;
  GeoToProj(p, SGeoCoord2D{35 * Deg, -75 * Deg}, ref);
  EXPECT_NEAR(p.x, 1894410.9, 0.06);
  EXPECT_NEAR(p.y, 1564649.5, 0.06);
  SGeoCoord2D back;
  ProjToGeo(back, p, ref);
  EXPECT_NEAR(back.Lat, 35 * Deg, 1e-10);
  EXPECT_NEAR(back.Long, -75 * Deg, 1e-12);

  // Southern hemisphere cone (n < 0) round trip.
  GeodeticRefInitLambertConformalConic(ref, -20 * Deg, -40 * Deg, -30 * Deg, 140 * Deg, Datum("WGE"));
  // Standard parallels in the south give a negative cone constant. Radius and polar angle then
  // change sign together, and the inverse has to undo this as well, which a northern example would
  // not show.
  EXPECT_LT(ref.N, 0);
  GeoToLambertConformalConic(p, SGeoCoord2D{-35 * Deg, 150 * Deg}, ref);
  LambertConformalConicToGeo(back, p, ref);
  EXPECT_NEAR(back.Lat, -35 * Deg, 1e-10);
  EXPECT_NEAR(back.Long, 150 * Deg, 1e-12);
}

TEST_F(GeodeticProjections, LambertWithoutAConeIsRefused) {
  SGeodeticRef ref;
  // With standard parallels 30 and 30 the two-parallel formula for the cone constant is 0 / 0;
  // with 30 and -30 it is zero, which is a cylinder. Both cases have to raise the same error.
  for (double lat2 : {30.0, -30.0}) {
    try {
      GeodeticRefInitLambertConformalConic(ref, 30 * Deg, lat2 * Deg, 0, 0, Datum("WGE"));
      FAIL() << lat2;
    } catch (const EGeodeticsError& e) {
      EXPECT_EQ(e.Code(), 1);
      EXPECT_STREQ(e.what(),
                   "GeodeticRefInitLambertConformalConic: The standard parallels Lat1 and Lat2 do "
                   "not define a cone.");
    }
  }
}

TEST_F(GeodeticProjections, StereographicIsConformalWithScaleK0AtItsCentre) {
  const SGeodeticDatum* bessel = Datum("RD-OLD");
  const SGeodeticEllipsoid& el = *bessel->Ellipsoid;
  SGeodeticRef ref;
  GeodeticRefInitStereographic(ref, 0.9999079, 52.1 * Deg, 5.4 * Deg, bessel);
  SCoord2DDbl p;
  GeoToProj(p, SGeoCoord2D{52.1 * Deg, 5.4 * Deg}, ref);
  EXPECT_NEAR(p.x, 0, 1e-9);
  EXPECT_NEAR(p.y, 0, 1e-9);
  // 1e-5 rad along the meridian and the parallel: lengths scaled by k0.
  const double phi = 52.1 * Deg, w = 1 - el.E2 * std::sin(phi) * std::sin(phi);
  // Lengths on the ellipsoid of 1e-5 rad, about 64 m: the meridian radius of curvature for the
  // step north, and the radius of the parallel for the step east. Both are taken at the starting
  // point; over so short a step they change by less than the tolerance of 2e-7.
  const double north = el.A * (1 - el.E2) / (w * std::sqrt(w)) * 1e-5;
  const double east = el.A / std::sqrt(w) * std::cos(phi) * 1e-5;
  GeoToProj(p, SGeoCoord2D{phi + 1e-5, 5.4 * Deg}, ref);
  EXPECT_NEAR(p.y / north, 0.9999079, 2e-7);
  EXPECT_NEAR(p.x, 0, 1e-9);
  GeoToProj(p, SGeoCoord2D{phi, 5.4 * Deg + 1e-5}, ref);
  EXPECT_NEAR(p.x / east, 0.9999079, 2e-7);
  // Round trip over a few hundred kilometres.
  for (double dlat = -2; dlat <= 2; dlat += 1)
    for (double dlon = -3; dlon <= 3; dlon += 1.5) {
      const SGeoCoord2D geo = {phi + dlat * Deg, 5.4 * Deg + dlon * Deg};
      GeoToStereographic(p, geo, ref);
      SGeoCoord2D back;
      StereographicToGeo(back, p, ref);
      EXPECT_NEAR(back.Lat, geo.Lat, 1e-9);
      EXPECT_NEAR(back.Long, geo.Long, 1e-12);
    }
  SGeoCoord2D back;
  // At the centre the radius in the plane is zero and the direction from the centre is undefined,
  // so the inverse has to return the centre itself instead of 0 / 0.
  StereographicToGeo(back, SCoord2DDbl{0, 0}, ref);
  EXPECT_NEAR(back.Lat, phi, 1e-9);
  EXPECT_EQ(back.Long, 5.4 * Deg);
}

TEST_F(GeodeticProjections, StereographicOnASphereHasTheClosedFormRadius) {
  // On a sphere the radius from the centre is 2 R k0 tan(c / 2), c being the
  // angular distance (an independent closed form).
  const SGeodeticEllipsoid* sphere =
      GeodeticEllipsoidCreate(6371000, std::numeric_limits<double>::infinity());
  // An inverse flattening of infinity gives F = 1 / infinity = 0, so the eccentricity vanishes and
  // B equals A: an exact sphere. The zero shifts and unit scale merely complete the datum that
  // carries it.
  const SGeodeticDatum* d = GeodeticDatumCreate(sphere, 0, 0, 0, 0, 0, 0, 1);
  SGeodeticRef ref;
  GeodeticRefInitStereographic(ref, 0.98, 40 * Deg, -100 * Deg, d);
  const double lat1 = 40 * Deg;
  for (const SGeoCoord2D geo : {SGeoCoord2D{42.5 * Deg, -90 * Deg}, SGeoCoord2D{10 * Deg, -120 * Deg},
                                SGeoCoord2D{70 * Deg, -100 * Deg}}) {
    // Angular distance by the spherical law of cosines. For the third point, on the central
    // meridian, c is 70 - 40 = 30 degrees and the radius 2 x 6371000 x 0.98 x tan 15 degrees,
    // about 3345924 m.
    const double c = std::acos(std::sin(lat1) * std::sin(geo.Lat) +
                               std::cos(lat1) * std::cos(geo.Lat) * std::cos(geo.Long + 100 * Deg));
    SCoord2DDbl p;
    GeoToStereographic(p, geo, ref);
    EXPECT_NEAR(std::hypot(p.x, p.y), 2 * 6371000 * 0.98 * std::tan(c / 2), 1e-6);
  }
}

TEST_F(GeodeticProjections, OrthographicIsNotImplemented) {
  SGeodeticRef ref;
  // Initialising an orthographic reference succeeds; it is the conversions that raise, each naming
  // the function that refused.
  GeodeticRefInitOrthographic(ref, 50 * Deg, 0, Datum("WGE"));
  EXPECT_EQ(ref.Projection, GEO_PROJECTION_ORTHOGRAPHIC);
  SCoord2DDbl p;
  SGeoCoord2D g;
  try {
    GeoToProj(p, SGeoCoord2D{0, 0}, ref);
    FAIL();
  } catch (const EGeodeticsError& e) {
    EXPECT_EQ(e.Code(), 1);
    EXPECT_STREQ(e.what(), "GeoToOrthographic: Not implemented yet.");
  }
  try {
    ProjToGeo(g, SCoord2DDbl{0, 0}, ref);
    FAIL();
  } catch (const EGeodeticsError& e) {
    EXPECT_EQ(e.Code(), 1);
    EXPECT_STREQ(e.what(), "OrthographicToGeo: Not implemented yet.");
  }
}

TEST_F(GeodeticProjections, ReferencesWithoutAProjectionAreRefused) {
  SGeodeticRef ref;
  GeodeticRefInitGeo(ref, Datum("WGE"));
  SCoord2DDbl p;
  SGeoCoord2D g;
  EXPECT_THROW(GeoToProj(p, SGeoCoord2D{0, 0}, ref), EGeodeticsError);
  // One past GEO_PROJECTION_RD, the highest defined value. System still says geographic, yet the
  // message names the projection number, so that field is what decides here.
  ref.Projection = 8;
  try {
    ProjToGeo(g, SCoord2DDbl{0, 0}, ref);
    FAIL();
  } catch (const EGeodeticsError& e) {
    EXPECT_STREQ(e.what(), "ProjToGeo: Projection 8 is not supported.");
  }
}

// Amersfoort, the RD origin, on the Bessel ellipsoid: 52 09 22.178 N,
// 5 23 15.500 E is (155000, 463000).
TEST_F(GeodeticProjections, AmersfoortIsTheRDOrigin) {
  SGeodeticRef ref;
  GeodeticRefInitRD(ref);
  EXPECT_EQ(ref.Datum, GeodeticRDDatum());
  const SGeoCoord2D amersfoort = {Dms(52, 9, 22.178), Dms(5, 23, 15.5)};
  SCoord2DDbl approx, exact;
  GeoToProj(approx, amersfoort, ref);
  GeoToRDExact(exact, amersfoort);
  EXPECT_NEAR(approx.x, 155000, 1e-3);
  EXPECT_NEAR(approx.y, 463000, 1e-3);
  EXPECT_NEAR(exact.x, 155000, 1e-3);
  EXPECT_NEAR(exact.y, 463000, 1e-3);

  // At these two literals the approximate pair has to hit the grid origin to the last bit and
  // return the same literals, so plain equality is used. The conversion from degrees above only
  // has to agree to a millimetre.
  GeoToRD(approx, SGeoCoord2D{0.9102967269708094, 0.0940320375215393}, ref);
  EXPECT_EQ(approx.x, 155000);
  EXPECT_EQ(approx.y, 463000);
  SGeoCoord2D back;
  RDToGeo(back, SCoord2DDbl{155000, 463000}, ref);
  EXPECT_EQ(back.Lat, 0.9102967269708094);
  EXPECT_EQ(back.Long, 0.0940320375215393);
  // The exact forms are defined at the origin itself too.
  RDToGeoExact(back, SCoord2DDbl{155000, 463000});
  EXPECT_NEAR(back.Lat, amersfoort.Lat, 1e-9);
  EXPECT_NEAR(back.Long, amersfoort.Long, 1e-11);
  // Feeds the library's own inverse result back instead of amersfoort. This tests that the exact
  // pair undoes itself, to a micrometre, apart from how precisely the origin is known.
  GeoToRDExact(exact, SGeoCoord2D{back.Lat, back.Long});
  EXPECT_NEAR(exact.x, 155000, 1e-6);
  EXPECT_NEAR(exact.y, 463000, 1e-6);
}

// The oblique stereographic projection on the Bessel ellipsoid written out
// from its published definition (EPSG guidance note 7-2, method 9809: the
// conformal sphere of the origin, then the stereographic plane), as an
// implementation independent of the library's. Positions in radians on the
// Bessel ellipsoid, grid in metres.
SCoord2DDbl ObliqueStereographicRD(double phi, double lambda) {
  // The Bessel axes are written out instead of read from the registry, so a wrong table entry
  // would show up as a difference.
  const double a = 6377397.155, f = 1 / 299.1528128, e2 = 2 * f - f * f, e = std::sqrt(e2);
  const double phi0 = Dms(52, 9, 22.178), lambda0 = Dms(5, 23, 15.5), k0 = 0.9999079;
  const double s0 = std::sin(phi0);
  // Radii of curvature at the origin, along the meridian and across it. Their geometric mean,
  // below, is the radius of the conformal sphere.
  const double rho0 = a * (1 - e2) / std::pow(1 - e2 * s0 * s0, 1.5), nu0 = a / std::sqrt(1 - e2 * s0 * s0);
  const double r = std::sqrt(rho0 * nu0);
  const double n = std::sqrt(1 + e2 * std::pow(std::cos(phi0), 4) / (1 - e2));
  // Maps the sine of a geodetic latitude to (1 + sin chi) / (1 - sin chi) on the sphere, still
  // without the constant c. The inverse step is therefore sin chi = (w - 1) / (w + 1).
  auto w = [&](double s) { return std::pow((1 + s) / (1 - s) * std::pow((1 - e * s) / (1 + e * s), e), n); };
  const double w1 = w(s0), sinChi00 = (w1 - 1) / (w1 + 1);
  const double c = (n + s0) * (1 - sinChi00) / ((n - s0) * (1 + sinChi00));
  const double chi0 = std::asin((c * w1 - 1) / (c * w1 + 1));
  // Longitudes on the sphere are stretched by n, so differences have to be scaled before they
  // enter the plane formulas.
  const double dl = n * (lambda - lambda0);
  const double ws = c * w(std::sin(phi)), chi = std::asin((ws - 1) / (ws + 1));
  // One plus the cosine of the angular distance from the origin; it vanishes only at the opposite
  // point of the sphere. At the origin itself b is 2 and both numerators below are zero, which
  // leaves 155000 and 463000.
  const double b = 1 + std::sin(chi) * std::sin(chi0) + std::cos(chi) * std::cos(chi0) * std::cos(dl);
  return {155000 + 2 * r * k0 * std::cos(chi) * std::sin(dl) / b,
          463000 + 2 * r * k0 * (std::sin(chi) * std::cos(chi0) - std::cos(chi) * std::sin(chi0) * std::cos(dl)) / b};
}

TEST_F(GeodeticProjections, RDExactMatchesThePublishedProjection) {
  // The guidance note's worked example: 53 N 6 E on the Bessel ellipsoid is
  // E 196105.283, N 557057.739.
  SCoord2DDbl p;
  GeoToRDExact(p, SGeoCoord2D{Dms(53, 0, 0), Dms(6, 0, 0)});
  EXPECT_NEAR(p.x, 196105.283, 1e-3);
  EXPECT_NEAR(p.y, 557057.739, 1e-3);
  SGeoCoord2D back;
  RDToGeoExact(back, SCoord2DDbl{196105.283, 557057.739});
  EXPECT_NEAR(back.Lat, Dms(53, 0, 0), 2e-10);  // 1 mm
  EXPECT_NEAR(back.Long, Dms(6, 0, 0), 2e-10);
  const SCoord2DDbl example = ObliqueStereographicRD(Dms(53, 0, 0), Dms(6, 0, 0));
  // The independent formula has to reproduce the published example before it may serve as a
  // reference. ASSERT ends the test here otherwise, as the grid of comparisons would mean nothing.
  ASSERT_NEAR(example.x, 196105.283, 1e-3);
  ASSERT_NEAR(example.y, 557057.739, 1e-3);
  // Over the country and beyond its corners.
  for (double lat = 50.5; lat <= 54; lat += 0.5)
    for (double lon = 3; lon <= 7.5; lon += 0.75) {
      SCOPED_TRACE(std::to_string(lat) + " " + std::to_string(lon));
      const SCoord2DDbl expected = ObliqueStereographicRD(Dms(lat, 0, 0), Dms(lon, 0, 0));
      GeoToRDExact(p, SGeoCoord2D{Dms(lat, 0, 0), Dms(lon, 0, 0)});
      EXPECT_NEAR(p.x, expected.x, 1e-3);
      EXPECT_NEAR(p.y, expected.y, 1e-3);
      // The inverse starts from the reference grid point, not from p, so that a forward error
      // cannot be cancelled by a matching inverse error.
      RDToGeoExact(back, expected);
      EXPECT_NEAR(back.Lat, Dms(lat, 0, 0), 2e-10);
      EXPECT_NEAR(back.Long, Dms(lon, 0, 0), 2e-10);
    }
}

TEST_F(GeodeticProjections, RDApproximateAndExactAgreeOverTheNetherlands) {
  SGeodeticRef ref;
  GeodeticRefInitRD(ref);
  for (double x = 0; x <= 280000; x += 20000)
    for (double y = 300000; y <= 625000; y += 25000) {
      SCOPED_TRACE(std::to_string(x) + " " + std::to_string(y));
      SGeoCoord2D exactGeo, approxGeo;
      RDToGeoExact(exactGeo, SCoord2DDbl{x, y});
      RDToGeo(approxGeo, SCoord2DDbl{x, y}, ref);
      // 1e-7 rad is about 0.6 m.
      EXPECT_NEAR(approxGeo.Lat, exactGeo.Lat, 2e-8);
      EXPECT_NEAR(approxGeo.Long, exactGeo.Long, 2e-8);
      SCoord2DDbl e, a;
      GeoToRDExact(e, exactGeo);
      // The approximate forward conversion starts from the exact position, so its own error is
      // measured, to 1 mm. Starting from approxGeo would mix in the error of the approximate
      // inverse, which may reach about 0.13 m in latitude.
      GeoToRD(a, exactGeo, ref);
      EXPECT_NEAR(e.x, x, 1e-6);  // the exact pair inverts itself
      EXPECT_NEAR(e.y, y, 1e-6);
      EXPECT_NEAR(a.x, x, 1e-3);
      EXPECT_NEAR(a.y, y, 1e-3);
    }
}

TEST_F(GeodeticProjections, RDScaleAtTheOriginAndDistances) {
  // 1 km north of Amersfoort along the Bessel meridian is 0.9999079 km on
  // the grid (the scale of the RD projection at its origin).
  const SGeodeticEllipsoid& el = *GeodeticRDDatum()->Ellipsoid;
  const double phi = Dms(52, 9, 22.178), w = 1 - el.E2 * std::sin(phi) * std::sin(phi);
  const double meridianRadius = el.A * (1 - el.E2) / (w * std::sqrt(w));
  SCoord2DDbl p;
  // An arc of 1000 m divided by the radius of curvature gives the latitude step in radians.
  GeoToRDExact(p, SGeoCoord2D{phi + 1000 / meridianRadius, Dms(5, 23, 15.5)});
  EXPECT_NEAR(p.y - 463000, 999.9079, 2e-3);
  EXPECT_NEAR(p.x - 155000, 0, 2e-3);
  // Grid distance with the scale removed is the distance on the ellipsoid
  // (chord through the Bessel positions) to about 1e-5.
  const SCoord2DDbl a = {121000, 487000}, b = {140000, 475000};
  SGeoCoord2D ga, gb;
  RDToGeoExact(ga, a);
  RDToGeoExact(gb, b);
  // Both points are converted on the Bessel ellipsoid that RD positions refer to. Over these 22.5
  // km the straight chord is only about a centimetre shorter than the arc, well inside the 0.34 m
  // allowed below.
  SCoord3DDbl xa, xb;
  GeoToGlobal(xa, ga, &el);
  GeoToGlobal(xb, gb, &el);
  const double chord = std::sqrt((xa.x - xb.x) * (xa.x - xb.x) + (xa.y - xb.y) * (xa.y - xb.y) +
                                 (xa.z - xb.z) * (xa.z - xb.z));
  EXPECT_NEAR(RDCalcDistance(a, b), chord, 1.5e-5 * chord);
  // The raw grid distance is 22472.2 m and about 2 m short of the true one, so this shows that
  // RDCalcDistance really removes the scale.
  EXPECT_GT(std::fabs(std::hypot(a.x - b.x, a.y - b.y) - chord), 1.0);  // the raw grid is not
  EXPECT_NEAR(RDCalcDistance(SCoord2DDbl{155000, 463000}, SCoord2DDbl{155000, 463000 + 999.9079}),
              1000, 1e-3);
}

TEST_F(GeodeticProjections, UTMZonesAndBands) {
  struct Case {
    const char* place;
    double lat, lon;
    int zone;
    char band;
  };
  // Published UTM zones of a few places.
  const Case cases[] = {{"Amsterdam", 52.37, 4.90, 31, 'U'},   {"New York", 40.71, -74.01, 18, 'T'},
                        {"Sydney", -33.87, 151.21, 56, 'H'},   {"Rio de Janeiro", -22.91, -43.17, 23, 'K'},
                        {"Reykjavik", 64.15, -21.94, 27, 'W'}, {"Cape Town", -33.92, 18.42, 34, 'H'},
                        {"Tokyo", 35.68, 139.69, 54, 'S'},     {"Quito", -0.18, -78.47, 17, 'M'},
                        {"Singapore", 1.35, 103.82, 48, 'N'}};
  for (const Case& c : cases) {
    // Zones are 6 degrees wide and counted from 180 west: for Amsterdam (4.90 + 180) / 6 = 30.8,
    // which is zone 31.
    EXPECT_EQ(UTMLongToZone(c.lon * Deg), c.zone) << c.place;
    EXPECT_EQ(UTMToZoneChar(c.lat * Deg, c.lon * Deg), c.band) << c.place;
  }
  struct Band {
    double lat, lon;
    char band;
  };
  // Edges of the bands. The southern edge belongs to the band, so 0 is N and 72 is X. X runs on
  // for 12 degrees up to 84, and beyond the ends the letter depends on the hemisphere: A and B in
  // the south, Y and Z in the north, for west and east.
  const Band bands[] = {{-80, 0, 'C'}, {-80.5, -1, 'A'}, {-80.5, 1, 'B'}, {0, 0, 'N'},
                        {71.9, 0, 'W'}, {72, 0, 'X'},    {83.9, 0, 'X'},  {84, -1, 'Y'},
                        {84, 1, 'Z'},   {-0.1, 0, 'M'}};
  for (const Band& b : bands) EXPECT_EQ(UTMToZoneChar(b.lat * Deg, b.lon * Deg), b.band) << b.lat;
  EXPECT_EQ(UTMLongToZone(0), 31);
  EXPECT_EQ(UTMLongToZone(-180 * Deg), 1);
  EXPECT_EQ(UTMLongToZone(179.9 * Deg), 60);
  // The central meridian is 6 x 31 - 183 = 3 degrees. The sign of the zone number has no influence
  // on it.
  EXPECT_DOUBLE_EQ(UTMZoneToLong(31), 3 * Deg);
  EXPECT_DOUBLE_EQ(UTMZoneToLong(-31), 3 * Deg);
  EXPECT_DOUBLE_EQ(UTMZoneToLong(1), -177 * Deg);
  // The middle of the band: U spans 48 to 56. X is the taller band, 72 to 84, hence 78.
  EXPECT_DOUBLE_EQ(UTMZoneToLat('U'), 52 * Deg);
  EXPECT_DOUBLE_EQ(UTMZoneToLat('C'), -76 * Deg);
  EXPECT_DOUBLE_EQ(UTMZoneToLat('X'), 78 * Deg);
  EXPECT_EQ(UTMZoneToLat('I'), -9999);
  EXPECT_EQ(UTMZoneToLat('O'), -9999);
  // Outside input raises instead of reading past the table.
  EXPECT_THROW(UTMZoneToLat('a'), EGeodeticsError);
  EXPECT_THROW(UTMZoneToLat('\0'), EGeodeticsError);
  // NaN fails every ordered comparison, and neither NaN nor 1e300 can be converted to an int, so
  // they have to be caught before the conversion.
  EXPECT_THROW(UTMToZoneChar(std::nan(""), 0), EGeodeticsError);
  EXPECT_THROW(UTMLongToZone(std::nan("")), EGeodeticsError);
  EXPECT_THROW(UTMLongToZone(1e300), EGeodeticsError);
}

TEST_F(GeodeticProjections, ReferenceComparison) {
  const SGeodeticDatum *g = Datum("EUR-G"), *k = Datum("EUR-K"), *a = Datum("EUR-A");
  SGeodeticRef r1, r2;
  GeodeticRefInitTransverseMercator(r1, 0.9996, 0, 3 * Deg, g);
  GeodeticRefInitTransverseMercator(r2, 0.9996, 0, 3 * Deg, k);
  // The two datums are separate records with the same transformation numbers: different for the
  // strict comparison, equal for the one by parameters. EUR-A, below, differs in the numbers too.
  EXPECT_FALSE(GeodeticRefIsEqual(r1, r2));
  EXPECT_TRUE(GeodeticRefIsEqualParams(r1, r2));
  GeodeticRefInitTransverseMercator(r2, 0.9996, 0, 3 * Deg, a);
  EXPECT_FALSE(GeodeticRefIsEqualParams(r1, r2));
  GeodeticRefInitTransverseMercator(r2, 0.9996, 0, 3 * Deg, g);
  EXPECT_TRUE(GeodeticRefIsEqual(r1, r2));
  GeodeticRefInitTransverseMercator(r2, 0.9996, 0, 9 * Deg, g);
  EXPECT_FALSE(GeodeticRefIsEqual(r1, r2));
  // The same central meridian and datum as r1, so only the kind of projection tells them apart.
  GeodeticRefInitMercator(r2, 3 * Deg, g);
  EXPECT_FALSE(GeodeticRefIsEqual(r1, r2));
  // Geographic references compare only their datums.
  GeodeticRefInitGeo(r1, g);
  GeodeticRefInitGeo(r2, k);
  EXPECT_TRUE(GeodeticRefIsEqualParams(r1, r2));
  // Same datum parameters, but geographic against global: the coordinate system has to match as
  // well.
  GeodeticRefInitGlobal(r2, g);
  EXPECT_FALSE(GeodeticRefIsEqualParams(r1, r2));
  GeodeticRefInitScene(r1, SGeoCoord3D{0.9, 0.1, 5});
  GeodeticRefInitScene(r2, SGeoCoord3D{0.9, 0.1, 5});
  EXPECT_TRUE(GeodeticRefIsEqual(r1, r2));
  // Only the height of the origin differs, which has to be enough to make two scenes unequal.
  GeodeticRefInitScene(r2, SGeoCoord3D{0.9, 0.1, 6});
  EXPECT_FALSE(GeodeticRefIsEqual(r1, r2));
  GeodeticRefInitRD(r1);
  GeodeticRefInitRD(r2);
  EXPECT_TRUE(GeodeticRefIsEqual(r1, r2));
}

}  // namespace
}  // namespace kvlib
