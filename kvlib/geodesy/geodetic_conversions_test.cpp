#include "kvlib/geodesy/geodetic_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>

#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geodesy_testing.h"
#include "kvlib/geodesy/geodetic_projections.h"
#include "kvlib/geodesy/registry_internal.h"

namespace kvlib {
namespace {

constexpr double ArcSec = Deg / 3600;

using GeodeticConversions = GeodesyTest;

// Geodetic latitude and height of a global point by fixed-point iteration to
// convergence (an algorithm independent of the single Bowring step).
SGeoCoord3D IterativeGlobalToGeo(const SCoord3DDbl& g, const SGeodeticEllipsoid* el) {
  const double p = std::hypot(g.x, g.y);
  double lat = std::atan2(g.z, p * (1 - el->E2)), h = 0;
  for (int i = 0; i < 50; ++i) {
    const double n = el->A / std::sqrt(1 - el->E2 * std::sin(lat) * std::sin(lat));
    h = p / std::cos(lat) - n;
    lat = std::atan2(g.z, p * (1 - el->E2 * n / (n + h)));
  }
  return {lat, std::atan2(-g.y, g.x), h};
}

// A failed look-up hands back null; a reference read from a damaged file may
// name no datum. Every use raises instead of reading through null.
TEST_F(GeodeticConversions, MissingDatumsAndEllipsoidsRaise) {
  SGeodeticRef noDatum;
  GeodeticRefInitGeo(noDatum, nullptr);
  SGeodeticRef sceneNoDatum;
  GeodeticRefInitScene(sceneNoDatum, {0.9, 0.1, 0});
  sceneNoDatum.Datum = nullptr;
  const SGeodeticDatum* wgs = Datum("WGE");
  SGeodeticDatum userless = *wgs;
  userless.Ellipsoid = nullptr;
  userless.WGS84Identical = false;
  SGeodeticRef ref;
  SCoord3DDbl g{6378137, 0, 0};
  SGeoCoord3D geo{};
  SCoord2DDbl xy{};
  SGeoCoord2D ll{0.9, 0.1};
  const std::function<void()> datumFailures[] = {
      [&] { GeodeticRefInitTransverseMercator(ref, 0.9996, 0, 0, nullptr); },
      [&] { GeodeticRefInitLambertConformalConic(ref, 0.5, 0.7, 0.6, 0, nullptr); },
      [&] { GeodeticRefInitStereographic(ref, 1, 0.9, 0.1, nullptr); },
      [&] { GeoToScene(g, geo, sceneNoDatum); },
      [&] { GeoWGS84ToScene(g, geo, sceneNoDatum); },
      [&] { SceneToGeo(geo, g, sceneNoDatum); },
      [&] { SceneToGeoWGS84(geo, g, sceneNoDatum); },
      [&] { GeodeticDatumTransform(g, nullptr, g, wgs); },
      [&] { GeodeticDatumTransform(g, wgs, g, nullptr); },
      [&] { GeodeticDatumTransform(geo, wgs, geo, nullptr); },
      [&] { GeodeticDatumTransform(geo, nullptr, ll, wgs); },
  };
  for (size_t i = 0; i < std::size(datumFailures); ++i) {
    SCOPED_TRACE(i);
    try {
      datumFailures[i]();
      ADD_FAILURE() << "no error";
    } catch (const EGeodeticsError& e) {
      EXPECT_EQ(e.Code(), EGeodeticsError::ecDatumNotFound);
    }
  }
  for (int projection = GEO_PROJECTION_MERCATOR; projection <= GEO_PROJECTION_STEREOGRAPHIC; ++projection) {
    if (projection == GEO_PROJECTION_ORTHOGRAPHIC) continue;  // raises as not implemented
    SCOPED_TRACE(projection);
    noDatum.System = GEO_SYSTEM_PROJECTED;
    noDatum.Projection = projection;
    try {
      GeoToProj(xy, ll, noDatum);
      ADD_FAILURE() << "no error";
    } catch (const EGeodeticsError& e) {
      EXPECT_EQ(e.Code(), EGeodeticsError::ecDatumNotFound);
      EXPECT_NE(e.Message().find(": No datum given."), std::string::npos) << e.Message();
    }
    EXPECT_THROW(ProjToGeo(ll, xy, noDatum), EGeodeticsError);
  }
  const std::function<void()> ellipsoidFailures[] = {
      [&] { GeoToGlobal(g, geo, nullptr); },
      [&] { GeoToGlobal(g, ll, nullptr); },
      [&] { GlobalToGeo(geo, g, nullptr); },
      [&] { GeodeticDatumTransform(geo, &userless, geo, wgs); },
      [&] { GeodeticRefInitTransverseMercator(ref, 0.9996, 0, 0, &userless); },
      [&] { GeodeticDatumCreate(nullptr, 1, 2, 3, 0, 0, 0, 1); },
  };
  for (size_t i = 0; i < std::size(ellipsoidFailures); ++i) {
    SCOPED_TRACE(i);
    try {
      ellipsoidFailures[i]();
      ADD_FAILURE() << "no error";
    } catch (const EGeodeticsError& e) {
      EXPECT_EQ(e.Code(), EGeodeticsError::ecEllipsoidNotFound);
    }
  }
  try {
    GeoToGlobal(g, geo, nullptr);
  } catch (const EGeodeticsError& e) {
    EXPECT_EQ(e.Message(), "GeoToGlobal: No ellipsoid given.");
  }
}

TEST_F(GeodeticConversions, GeoToGlobalMatchesPublishedWGS84Example) {
  // Geographic/geocentric example of the EPSG guidance note 7-2 on WGS 84:
  // 53 48 33.82 N, 2 07 46.38 W, h 73 m -> X 3771793.968, Y -140253.342,
  // Z 5124304.349 in the usual right-handed frame. Ours mirrors y.
  const SGeoCoord3D in = {(53 + 48 / 60.0 + 33.82 / 3600) * Deg, -(2 + 7 / 60.0 + 46.38 / 3600) * Deg,
                          73.0};
  SCoord3DDbl g;
  GeoToGlobal(g, in, Ellipsoid("WE"));
  EXPECT_NEAR(g.x, 3771793.968, 2e-3);
  EXPECT_NEAR(g.y, 140253.342, 2e-3);
  EXPECT_NEAR(g.z, 5124304.349, 2e-3);
  SGeoCoord3D back;
  GlobalToGeo(back, g, Ellipsoid("WE"));
  EXPECT_NEAR(back.Lat, in.Lat, 1e-11);
  EXPECT_NEAR(back.Long, in.Long, 1e-12);
  EXPECT_NEAR(back.Height, 73.0, 1e-4);
}

TEST_F(GeodeticConversions, MirroredYAxisAndPoles) {
  const SGeodeticEllipsoid* we = Ellipsoid("WE");
  SCoord3DDbl g;
  GeoToGlobal(g, SGeoCoord2D{0, 90 * Deg}, we);
  EXPECT_NEAR(g.x, 0, 1e-9);
  EXPECT_DOUBLE_EQ(g.y, -6378137.0);
  EXPECT_EQ(g.z, 0);
  GeoToGlobal(g, SGeoCoord2D{0, -90 * Deg}, we);
  EXPECT_DOUBLE_EQ(g.y, 6378137.0);

  SGeoCoord3D geo;
  GlobalToGeo(geo, SCoord3DDbl{0, 0, 6356752.314}, we);
  EXPECT_DOUBLE_EQ(geo.Lat, M_PI / 2);
  EXPECT_EQ(geo.Long, 0);
  EXPECT_NEAR(geo.Height, 0, 1e-3);
  GlobalToGeo(geo, SCoord3DDbl{0, 0, -6356752.314}, we);
  EXPECT_DOUBLE_EQ(geo.Lat, -M_PI / 2);
  GlobalToGeo(geo, SCoord3DDbl{6378137.0, 0, 0}, we);  // z = 0 takes the general path
  EXPECT_EQ(geo.Lat, 0);
  EXPECT_NEAR(geo.Height, 0, 1e-9);
}

TEST_F(GeodeticConversions, GlobalPointsLieOnTheEllipsoidAlongItsNormal) {
  // Independent of the code's formula: a surface point satisfies the
  // ellipse equation, its normal has the geodetic latitude, and a height
  // moves the point along that normal.
  for (const char* code : {"WE", "BR"}) {
    const SGeodeticEllipsoid* el = Ellipsoid(code);
    for (double latDeg : {-89.0, -45.0, 0.0, 12.5, 52.0, 89.9}) {
      SCOPED_TRACE(std::string(code) + " " + std::to_string(latDeg));
      const SGeoCoord2D on = {latDeg * Deg, 33 * Deg};
      SCoord3DDbl g, gh;
      GeoToGlobal(g, on, el);
      const double p = std::hypot(g.x, g.y);
      EXPECT_NEAR(p * p / (el->A * el->A) + g.z * g.z / (el->B * el->B), 1.0, 1e-15);
      EXPECT_NEAR(std::atan2(g.z / (el->B * el->B), p / (el->A * el->A)), on.Lat, 1e-14);
      EXPECT_NEAR(std::atan2(-g.y, g.x), on.Long, 1e-15);
      GeoToGlobal(gh, SGeoCoord3D{on.Lat, on.Long, 1000}, el);
      EXPECT_NEAR(std::sqrt((gh.x - g.x) * (gh.x - g.x) + (gh.y - g.y) * (gh.y - g.y) +
                            (gh.z - g.z) * (gh.z - g.z)),
                  1000, 1e-7);
      EXPECT_NEAR(std::atan2(gh.z - g.z, std::hypot(gh.x - g.x, gh.y - g.y)), on.Lat, 1e-9);
    }
  }
}

TEST_F(GeodeticConversions, BowringStepAgreesWithIterationForTerrestrialHeights) {
  for (const char* code : {"WE", "BR"}) {
    const SGeodeticEllipsoid* el = Ellipsoid(code);
    for (double latDeg = -89.5; latDeg <= 89.5; latDeg += 7.3)
      for (double h : {-10000.0, -100.0, 0.0, 250.0, 10000.0}) {
        const SGeoCoord3D in = {latDeg * Deg, -171.3 * Deg + latDeg * Deg, h};
        SCoord3DDbl g;
        GeoToGlobal(g, in, el);
        SGeoCoord3D got;
        GlobalToGeo(got, g, el);
        const SGeoCoord3D want = IterativeGlobalToGeo(g, el);
        EXPECT_NEAR(got.Lat, want.Lat, 1e-9) << code << latDeg << " " << h;
        EXPECT_NEAR(got.Long, want.Long, 1e-12);
        EXPECT_NEAR(got.Height, want.Height, 1e-3);
        EXPECT_NEAR(got.Lat, in.Lat, 1e-9);
        EXPECT_NEAR(got.Height, in.Height, 1e-3);
      }
  }
}

TEST_F(GeodeticConversions, SceneFrameIsNorthEastUp) {
  SGeodeticRef ref;
  const SGeoCoord3D origin = {52 * Deg, 5 * Deg, 0};
  GeodeticRefInitScene(ref, origin);
  EXPECT_EQ(ref.System, GEO_SYSTEM_SCENE);
  EXPECT_EQ(ref.Datum, GeodeticWGS84Datum());
  const SGeodeticEllipsoid* we = Ellipsoid("WE");
  const double w = 1 - we->E2 * std::pow(std::sin(origin.Lat), 2);
  const double meridianRadius = we->A * (1 - we->E2) / (w * std::sqrt(w));
  const double primeRadius = we->A / std::sqrt(w);

  SCoord3DDbl s;
  GeoToScene(s, origin, ref);
  EXPECT_NEAR(s.x, 0, 1e-8);
  EXPECT_NEAR(s.y, 0, 1e-8);
  EXPECT_NEAR(s.z, 0, 1e-8);

  const double d = 0.001 * Deg;
  GeoToScene(s, SGeoCoord2D{origin.Lat + d, origin.Long}, ref);
  EXPECT_NEAR(s.x, meridianRadius * d, 1e-3);  // about 111.27 m north
  EXPECT_NEAR(s.x, 111.27, 0.01);
  EXPECT_NEAR(s.y, 0, 1e-6);
  EXPECT_LT(s.z, 0);  // the earth curves away below the horizontal plane

  GeoToScene(s, SGeoCoord2D{origin.Lat, origin.Long + d}, ref);
  EXPECT_NEAR(s.y, primeRadius * std::cos(origin.Lat) * d, 1e-3);  // east is +y
  EXPECT_GT(s.y, 0);
  EXPECT_NEAR(s.x, 0, 1e-3);

  GeoToScene(s, SGeoCoord3D{origin.Lat, origin.Long, 25}, ref);
  EXPECT_NEAR(s.x, 0, 1e-8);
  EXPECT_NEAR(s.y, 0, 1e-8);
  EXPECT_NEAR(s.z, 25, 1e-8);  // up is +z

  // The matrix rows are north, east and up in the mirrored global frame.
  const double sp = std::sin(origin.Lat), cp = std::cos(origin.Lat);
  const double sl = std::sin(origin.Long), cl = std::cos(origin.Long);
  const double rows[3][3] = {{-sp * cl, sp * sl, cp}, {-sl, -cl, 0}, {cp * cl, -cp * sl, sp}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(ref.SceneToGlobal.M[i][j], rows[i][j], 1e-15);
}

TEST_F(GeodeticConversions, WGS84SceneRoundTripIsExact) {
  SGeodeticRef ref;
  GeodeticRefInitScene(ref, SGeoCoord3D{52.37 * Deg, 4.89 * Deg, 3});
  for (double dn = -20000; dn <= 20000; dn += 5000)
    for (double de = -20000; de <= 20000; de += 5000) {
      const SCoord3DDbl scene = {dn, de, 12.5};
      SGeoCoord3D geo, plain;
      SceneToGeoWGS84(geo, scene, ref);
      SceneToGeo(plain, scene, ref);
      EXPECT_EQ(geo.Lat, plain.Lat);
      EXPECT_EQ(geo.Long, plain.Long);
      SCoord3DDbl back, back2D, back0;
      GeoWGS84ToScene(back, geo, ref);
      // Rounding only: 10 nm over 20 km (the single Bowring step adds no
      // error this close to the ellipsoid).
      EXPECT_NEAR(back.x, scene.x, 1e-8);
      EXPECT_NEAR(back.y, scene.y, 1e-8);
      EXPECT_NEAR(back.z, scene.z, 1e-8);
      // The 2D form is the position at height 0.
      GeoWGS84ToScene(back2D, SGeoCoord2D{geo.Lat, geo.Long}, ref);
      GeoWGS84ToScene(back0, SGeoCoord3D{geo.Lat, geo.Long, 0}, ref);
      EXPECT_EQ(back2D.x, back0.x);
      EXPECT_EQ(back2D.z, back0.z);
    }
}

// The table's rotations follow the coordinate frame convention (EPSG method
// 1032/9607): written in the usual right-handed frame with the published
// arc seconds, X' = T + (1 + s) R X with
//   R = [[1, rz, -ry], [-rz, 1, rx], [ry, -rx, 1]].
SCoord3DDbl CoordinateFrameHelmert(const SCoord3DDbl& p, double tx, double ty, double tz, double rxSec,
                                   double rySec, double rzSec, double ppm) {
  const double rx = rxSec * ArcSec, ry = rySec * ArcSec, rz = rzSec * ArcSec, m = 1 + ppm * 1e-6;
  return {tx + m * (p.x + rz * p.y - ry * p.z), ty + m * (-rz * p.x + p.y + rx * p.z),
          tz + m * (ry * p.x - rx * p.y + p.z)};
}

TEST_F(GeodeticConversions, SevenParameterRowsUseTheCoordinateFrameConvention) {
  struct Row {
    const char* code;
    double tx, ty, tz, rx, ry, rz, ppm;
  };
  const Row rows[] = {
      {"RD", 565.04, 49.91, 465.84, 0.4094, -0.3597, 1.8685, 4.0772},
      {"PD", 591.28, 81.35, 396.39, -1.47685601, 0.07363654, 1.45829218, -9.819},
      {"RTS", 414.1, 41.3, 603.1, 0.855, -2.141, 7.023, 0},
  };
  const SGeodeticDatum* wge = Datum("WGE");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const SGeodeticDatum* d = Datum(r.code);
    SCoord3DDbl local;
    GeoToGlobal(local, SGeoCoord3D{55 * Deg, 12 * Deg, 40}, d->Ellipsoid);
    SCoord3DDbl wgs;
    GeodeticDatumTransform(wgs, wge, local, d);
    // The same point in the right-handed frame (y back to its usual sign).
    const SCoord3DDbl want = CoordinateFrameHelmert({local.x, -local.y, local.z}, r.tx, r.ty, r.tz,
                                                    r.rx, r.ry, r.rz, r.ppm);
    // The linearised rotation is good to about a centimetre for these angles.
    EXPECT_NEAR(wgs.x, want.x, 1e-2);
    EXPECT_NEAR(-wgs.y, want.y, 1e-2);
    EXPECT_NEAR(wgs.z, want.z, 1e-2);
    // The position vector convention (rotations negated) would land metres away.
    const SCoord3DDbl other = CoordinateFrameHelmert({local.x, -local.y, local.z}, r.tx, r.ty, r.tz,
                                                     -r.rx, -r.ry, -r.rz, r.ppm);
    EXPECT_GT(std::hypot(wgs.x - other.x, -wgs.y - other.y, wgs.z - other.z), 10.0);
    // And back.
    SCoord3DDbl again;
    GeodeticDatumTransform(again, d, wgs, wge);
    EXPECT_NEAR(again.x, local.x, 1e-6);
    EXPECT_NEAR(again.y, local.y, 1e-6);
    EXPECT_NEAR(again.z, local.z, 1e-6);
  }
}

TEST_F(GeodeticConversions, ThreeParameterDatumIsAPureShift) {
  const SGeodeticDatum* eur = Datum("EUR-A");
  const SCoord3DDbl in = {3900000, -300000, 5000000};
  SCoord3DDbl out;
  GeodeticDatumTransform(out, Datum("WGE"), in, eur);
  EXPECT_NEAR(out.x, in.x - 87, 1e-8);
  EXPECT_NEAR(out.y, in.y + 96, 1e-8);  // published dY -96, mirrored
  EXPECT_NEAR(out.z, in.z - 120, 1e-8);
  // Between two non-WGS 84 datums: through WGS 84.
  GeodeticDatumTransform(out, Datum("EUR-B"), in, eur);
  EXPECT_NEAR(out.x, in.x - 87 + 84, 1e-8);
  EXPECT_NEAR(out.y, in.y + 96 - 95, 1e-8);
  EXPECT_NEAR(out.z, in.z - 120 + 130, 1e-8);
}

TEST_F(GeodeticConversions, GeographicTransforms) {
  const SGeodeticDatum *wge = Datum("WGE"), *kgs = Datum("KGS"), *rdOld = Datum("RD-OLD");
  SGeoCoord3D out;
  const SGeoCoord3D in = {0.9, 0.1, 55};
  GeodeticDatumTransform(out, kgs, in, wge);
  EXPECT_EQ(out.Lat, in.Lat);
  EXPECT_EQ(out.Long, in.Long);
  EXPECT_EQ(out.Height, 55);
  GeodeticDatumTransform(out, kgs, SGeoCoord2D{0.9, 0.1}, wge);
  EXPECT_EQ(out.Height, 0);

  GeodeticDatumTransform(out, rdOld, in, rdOld);
  EXPECT_NEAR(out.Lat, in.Lat, 1e-12);
  EXPECT_NEAR(out.Long, in.Long, 1e-12);
  EXPECT_NEAR(out.Height, in.Height, 1e-4);

  // In place: out and in the same record.
  SGeoCoord3D inout = in;
  GeodeticDatumTransform(inout, wge, inout, Datum("EUR-A"));
  GeodeticDatumTransform(out, wge, in, Datum("EUR-A"));
  EXPECT_EQ(inout.Lat, out.Lat);
  EXPECT_EQ(inout.Height, out.Height);
}

TEST_F(GeodeticConversions, WGS84AmersfoortLandsOnTheRDOrigin) {
  // The RD origin in WGS 84 / ETRS89 as the published approximation gives it
  // (52.15517440 N, 5.38720621 E); both Dutch datums bring it within half a
  // metre of (155000, 463000), the accuracy of that approximation.
  const SGeoCoord2D wgs = {52.15517440 * Deg, 5.38720621 * Deg};
  for (const char* code : {"RD", "RD-OLD"}) {
    SCOPED_TRACE(code);
    SGeoCoord3D bessel;
    GeodeticDatumTransform(bessel, Datum(code), wgs, Datum("WGE"));
    SCoord2DDbl rd;
    GeoToRDExact(rd, SGeoCoord2D{bessel.Lat, bessel.Long});
    EXPECT_NEAR(std::hypot(rd.x - 155000, rd.y - 463000), 0, 0.5);
  }
}

TEST_F(GeodeticConversions, SceneOnAnotherDatumUsesThatDatumsEllipsoid) {
  // A reference whose datum is not WGS 84 (made by hand; the library itself
  // only makes WGS 84 scenes): the WGS 84 forms shift through the datum.
  SGeodeticRef ref;
  GeodeticRefInitScene(ref, SGeoCoord3D{52 * Deg, 5 * Deg, 0});
  ref.Datum = Datum("EUR-A");
  const SGeoCoord3D wgs = {52.01 * Deg, 5.02 * Deg, 0};
  SCoord3DDbl s;
  GeoWGS84ToScene(s, wgs, ref);
  SGeoCoord3D back;
  SceneToGeoWGS84(back, s, ref);
  EXPECT_NEAR(back.Lat, wgs.Lat, 1e-9);
  EXPECT_NEAR(back.Long, wgs.Long, 1e-9);
  SCoord3DDbl plain;
  GeoToScene(plain, wgs, ref);
  EXPECT_GT(std::hypot(plain.x - s.x, plain.y - s.y), 50);  // the shift is ~170 m
}

}  // namespace
}  // namespace kvlib
