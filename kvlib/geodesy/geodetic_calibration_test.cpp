/*
 * These tests pin down how a calibration is validated, stored and used for conversion, working
 * through the exported creation function, the two validators and PixTransform. A holder gives each
 * test its own counted object, and a fixture helper supplies a fresh Mercator reference. A typical
 * test first calibrates and checks the returned status, because the conversions run on whatever
 * transforms are stored, and only then compares pixels, projection metres and geographic
 * positions. Expected values come from hand-picked round numbers, from a known affine map written
 * out in the test, or from a round trip. The last tests show conversions raising EGeodeticsError,
 * including one where the calibration itself was accepted.
 */
#include "kvlib/geodesy/geodetic_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geodesy_testing.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/geodetic_projections.h"

namespace kvlib {
namespace {

// Owns one reference of a calibration from the export.
struct CalibrationHolder {
  IGeodeticCalibration* Cal = nullptr;
  CalibrationHolder() {
    // The export hands the object out as a void pointer that already is an IGeodeticCalibration
    // pointer, so the static_cast needs no adjustment.
    void* p = nullptr;
    GeodeticCalibrationCreate(p);
    Cal = static_cast<IGeodeticCalibration*>(p);
  }
  // Gives back the reference received from the export; a test that took further references would
  // have to release those itself.
  ~CalibrationHolder() { Cal->Release(); }
  IGeodeticCalibration* operator->() const { return Cal; }
};

class GeodeticCalibration : public GeodesyTest {
 protected:
  // Returned by value, so a test may change its copy, as the one that nulls Datum does, without
  // touching other tests. The copy still points to the shared datum.
  static SGeodeticRef Mercator() {
    SGeodeticRef ref;
    GeodeticRefInitMercator(ref, 0, Datum("WGE"));
    return ref;
  }
};

TEST_F(GeodeticCalibration, StatusTexts) {
  struct Case {
    int status;
    const char* twoPoints;
    const char* threePoints;  // null: as for two points
  };
  // Statuses 2 and 3 are worded without a projection name, since none can be relied on there; 4 to
  // 16 start with it. Only 12 to 14 depend on the point count, because two points must differ in
  // both x and y while three need only be distinct. The numbers just outside the enum, 17 and -1,
  // get a fallback text.
  const Case cases[] = {
      {0, "", nullptr},
      {1, "", nullptr},
      {2, "Calibration not intialized.", nullptr},
      {3, "Calibration has an invalid projection.", nullptr},
      {4, "Mercator calibration has an invalid datum.", nullptr},
      {5, "Mercator calibration has an invalid k0.", nullptr},
      {6, "Mercator calibration has an invalid Lat0.", nullptr},
      {7, "Mercator calibration has an invalid Long0.", nullptr},
      {8, "Mercator calibration has an invalid Lat1.", nullptr},
      {9, "Mercator calibration has an invalid Lat2.", nullptr},
      {10, "Mercator calibration has a width smaller than 1.", nullptr},
      {11, "Mercator calibration has a height smaller than 1.", nullptr},
      {12, "Mercator calibration points are too close together.",
       "Mercator calibration points are too close together or too much on the same line."},
      {13, "Mercator calibration points are on the same pixel row or pixel column.",
       "Mercator calibration points are at the same pixel position."},
      {14, "Mercator calibration's projection coordinate values are the same in X or Y direction.",
       "Mercator calibration's projection coordinates are equal."},
      {15, "Mercator calibration is upside-down.", nullptr},
      {16, "Mercator calibration is mirrored.", nullptr},
      {17, "Unknown calibration status.", nullptr},
      {-1, "Unknown calibration status.", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalibrationStatusText(c.status, 1, 2), c.twoPoints) << c.status;
    // A null threePoints falls back to the two-point text, so the table spells out only the three
    // statuses whose wording differs.
    EXPECT_EQ(CalibrationStatusText(c.status, 1, 3), c.threePoints ? c.threePoints : c.twoPoints)
        << c.status;
  }
  // Indexed by projection number. 8 is past the last known projection and, like a negative number,
  // reads "Invalid", while 0 has its own name, "Unknown".
  const char* names[] = {"Unknown", "Mercator", "Transverse mercator", "Equidistant cylindrical",
                         "Lambert conformal conic", "Orthographic", "Stereographic", "RD", "Invalid"};
  // Status 16 serves here because its text begins with the projection name and does not vary with
  // the point count.
  for (int p = 0; p <= 8; ++p)
    EXPECT_EQ(CalibrationStatusText(16, p, 2), std::string(names[p]) + " calibration is mirrored.");
  EXPECT_EQ(CalibrationStatusText(16, -3, 2), "Invalid calibration is mirrored.");
}

TEST_F(GeodeticCalibration, FreshCalibrationIsNotInitialized) {
  CalibrationHolder cal;
  EXPECT_EQ(cal->GetRefCount(), 1);
  EXPECT_EQ(cal->GetStatus(), crNotInitialized);
  EXPECT_EQ(cal->GetPointCount(), 0);
  EXPECT_EQ(cal->GetWidth(), 0);
  try {
    CalibrationStatusToStr("Chart.Load", cal.Cal);
    // Reached only if nothing was raised; without it a missing exception would let the test pass.
    FAIL();
  } catch (const EGeodeticsError& e) {
    EXPECT_EQ(e.Code(), 4);
    EXPECT_STREQ(e.what(), "Chart.Load: Calibration not intialized.");
  }
  // A null calibration counts as nothing to report, so a caller may pass one without checking it
  // first.
  EXPECT_NO_THROW(CalibrationStatusToStr("x", nullptr));
}

TEST_F(GeodeticCalibration, TwoPointMercatorCalibration) {
  CalibrationHolder cal;
  const SGeodeticRef ref = Mercator();
  // Projection y is 800 at the top row and 0 at the bottom, so y gets scale -1 and offset 800,
  // while x maps one to one. Pixel (10, 20) therefore becomes (10, 800 - 20) = (10, 780).
  EXPECT_EQ(cal->Calibrate2({0, 0}, {1000, 800}, {0, 800}, {1000, 0}, 1000, 800, ref), crValid);
  EXPECT_NO_THROW(CalibrationStatusToStr("x", cal.Cal));
  SCoord2DDbl q;
  cal->PixelToProj(q, {500, 400});
  EXPECT_DOUBLE_EQ(q.x, 500);
  EXPECT_DOUBLE_EQ(q.y, 400);
  cal->PixelToProj(q, {10, 20});  // scales 1 and -1
  EXPECT_DOUBLE_EQ(q.x, 10);
  EXPECT_DOUBLE_EQ(q.y, 780);
  SCoord2DDbl p;
  cal->ProjToPixel(p, {0, 0});
  EXPECT_DOUBLE_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(p.y, 800);
  POINT pt;
  // The unrounded pixel is (10.5, 800 - 799.4) = (10.5, 0.6). Adding 0.5 and taking the floor
  // gives 11 and 1.
  cal->ProjToPixelPt(pt, {10.5, 799.4});
  EXPECT_EQ(pt.x, 11);  // floor(v + 0.5)
  EXPECT_EQ(pt.y, 1);
  // Halves go upwards for negative values too: floor(-10.5 + 0.5) is -10, where rounding away from
  // zero would give -11.
  cal->ProjToPixelPt(pt, {-10.5, 800});
  EXPECT_EQ(pt.x, -10);
  EXPECT_EQ(cal->GetRotation(), 0);
  SCoord2DDbl p1, p2, p3;
  EXPECT_EQ(cal->GetPixelPoints(p1, p2, p3), 2);
  EXPECT_EQ(p2.x, 1000);
  EXPECT_EQ(p3.x, 0);
  // The same three variables are reused, so from here p1 holds the first projection point, (0,
  // 800), and no longer a pixel.
  EXPECT_EQ(cal->GetProjPoints(p1, p2, p3), 2);
  EXPECT_EQ(p1.y, 800);
  EXPECT_EQ(cal->GetReference()->Projection, GEO_PROJECTION_MERCATOR);
  EXPECT_EQ(cal->GetHeight(), 800);
}

TEST_F(GeodeticCalibration, TwoPointValidation) {
  const SGeodeticRef ref = Mercator();
  struct Case {
    const char* what;
    SCoord2DDbl p1, p2, q1, q2;
    int width, height, status;
  };
  // Each row departs from the valid one in one respect. Upside-down has projection y growing with
  // pixel y; mirrored has projection x falling as pixel x grows. Ten pixels in x are too few even
  // with the full height in y, so a good spread along one axis does not make up for the other. The
  // small case spans 200 of 1000 columns and 400 of 800 rows, 0.1 of the area, and remains usable.
  const Case cases[] = {
      {"valid", {0, 0}, {1000, 800}, {0, 800}, {1000, 0}, 1000, 800, crValid},
      {"upside-down", {0, 0}, {1000, 800}, {0, 0}, {1000, 800}, 1000, 800, crUpsideDown},
      {"mirrored", {0, 0}, {1000, 800}, {1000, 800}, {0, 0}, 1000, 800, crMirrored},
      {"10 pixels apart", {0, 0}, {10, 800}, {0, 800}, {10, 0}, 1000, 800, crPointsTooClose},
      {"small", {0, 0}, {200, 400}, {0, 400}, {200, 0}, 1000, 800, crValidSmall},
      {"same column", {5, 0}, {5, 800}, {0, 800}, {1000, 0}, 1000, 800, crPixelPointsEqual},
      {"same projection y", {0, 0}, {1000, 800}, {0, 800}, {1000, 800}, 1000, 800, crProjPointsEqual},
      {"width 0", {0, 0}, {1000, 800}, {0, 800}, {1000, 0}, 0, 800, crInvalidWidth},
      {"height -1", {0, 0}, {1000, 800}, {0, 800}, {1000, 0}, 1000, -1, crInvalidHeight},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValidateCalibration2(c.p1, c.p2, c.q1, c.q2, c.width, c.height, ref), c.status) << c.what;
}

TEST_F(GeodeticCalibration, ReferenceChecks) {
  const SGeodeticDatum* wge = Datum("WGE");
  // The references in the table keep a pointer to this local copy, so it has to be declared before
  // the cases and outlive them. Changing the copy leaves the registered EUR-A datum as it was.
  SGeodeticDatum unregistered = *Datum("EUR-A");
  unregistered.Code = "";
  struct Case {
    const char* what;
    SGeodeticRef ref;
    int status;
  };
  // The init functions fill an existing reference, so this wrapper turns one into an expression
  // that fits inside the table.
  auto make = [](auto init) {
    SGeodeticRef r;
    init(r);
    return r;
  };
  // The bad numbers lie just past a limit: k0 0.0009 is below 0.001 and 1001 above 1000, 3.2
  // exceeds pi (3.1416) and 6.3 exceeds 2 pi (6.2832). NaN needs its own row because every ordered
  // comparison with it is false: a test for "too small or too large" would let it through, so the
  // check has to reject whatever is not inside the range.
  const Case cases[] = {
      {"geographic", make([&](SGeodeticRef& r) { GeodeticRefInitGeo(r, wge); }), crInvalidProjection},
      {"scene", make([&](SGeodeticRef& r) { GeodeticRefInitScene(r, {0.9, 0.1, 0}); }), crInvalidProjection},
      {"projection 9", make([&](SGeodeticRef& r) { GeodeticRefInitMercator(r, 0, wge); r.Projection = 9; }),
       crInvalidProjection},
      {"unregistered datum", make([&](SGeodeticRef& r) { GeodeticRefInitMercator(r, 0, &unregistered); }),
       crInvalidDatum},
      {"user datum", make([&](SGeodeticRef& r) {
         // A datum built from a pair of positions is accepted although it is not one looked up by
         // code.
         GeodeticRefInitMercator(r, 0, GeodeticDatumCreate(SGeoCoord2D{0.9, 0.1}, SGeoCoord2D{0, 0}));
       }),
       crValid},
      {"k0", make([&](SGeodeticRef& r) { GeodeticRefInitTransverseMercator(r, 0.0009, 0, 0, wge); }),
       crInvalidK0},
      {"k0 NaN", make([&](SGeodeticRef& r) { GeodeticRefInitTransverseMercator(r, std::nan(""), 0, 0, wge); }),
       crInvalidK0},
      {"Lat0", make([&](SGeodeticRef& r) { GeodeticRefInitTransverseMercator(r, 1, 3.2, 0, wge); }),
       crInvalidLat0},
      {"Long0", make([&](SGeodeticRef& r) { GeodeticRefInitTransverseMercator(r, 1, 0, 6.3, wge); }),
       crInvalidLong0},
      {"Lat1", make([&](SGeodeticRef& r) { GeodeticRefInitEquidistantCylindrical(r, -3.2, 0, wge); }),
       crInvalidLat1},
      {"Lat2", make([&](SGeodeticRef& r) {
         GeodeticRefInitLambertConformalConic(r, 0.5, 0.8, 0.6, 0, wge);
         // Overwritten after the init, so the validator sees exactly this value; 4 is beyond pi.
         r.Lat2 = 4;
       }),
       crInvalidLat2},
      {"stereographic k0", make([&](SGeodeticRef& r) { GeodeticRefInitStereographic(r, 1001, 0.9, 0, wge); }),
       crInvalidK0},
      {"RD", make([&](SGeodeticRef& r) { GeodeticRefInitRD(r); }), crValid},
      {"RD on WGS 84", make([&](SGeodeticRef& r) { GeodeticRefInitRD(r); r.Datum = wge; }), crInvalidDatum},
      // RD skips the further checks.
      {"RD with Long0 9", make([&](SGeodeticRef& r) { GeodeticRefInitRD(r); r.Long0 = 9; }), crValid},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValidateCalibration2({0, 0}, {1000, 800}, {0, 800}, {1000, 0}, 1000, 800, c.ref), c.status)
        << c.what;
}

TEST_F(GeodeticCalibration, ThreePointValidation) {
  const SGeodeticRef ref = Mercator();
  struct Case {
    const char* what;
    SCoord2DDbl p1, p2, p3;
    int status;
  };
  // The judgement rests on the triangle's share of the 800000 pixel image: 400000 is one half and
  // valid, 20000 is 1/40 and below the 1/16 limit. Two points may share a row or column here,
  // which a two-point calibration refuses. The same-pixel row also has zero area, so equality has
  // to win over the closeness result for the status to be precise.
  const Case cases[] = {
      {"collinear", {0, 0}, {500, 400}, {1000, 800}, crPointsTooClose},
      {"half the image", {0, 0}, {1000, 0}, {0, 800}, crValid},
      {"small", {0, 0}, {200, 0}, {0, 200}, crValidSmall},  // 1/40 of the image
      {"same pixel", {0, 0}, {1000, 0}, {0, 0}, crPixelPointsEqual},
  };
  // Projection y grows downwards along with pixel y in these points. Two points laid out like that
  // are reported as upside-down, but three are accepted.
  for (const Case& c : cases)
    EXPECT_EQ(ValidateCalibration3(c.p1, c.p2, c.p3, {0, 0}, {10, 0}, {0, 10}, 1000, 800, ref), c.status)
        << c.what;
  EXPECT_EQ(ValidateCalibration3({0, 0}, {1000, 0}, {0, 800}, {0, 0}, {10, 0}, {10, 0}, 1000, 800, ref),
            crProjPointsEqual);
  EXPECT_EQ(ValidateCalibration3({0, 0}, {1000, 0}, {0, 800}, {0, 0}, {10, 0}, {0, 10}, 0, 800, ref),
            crInvalidWidth);
  // Collinear projection points cannot be interpolated however spread the
  // pixels are.
  EXPECT_EQ(ValidateCalibration3({0, 0}, {1000, 0}, {0, 800}, {0, 0}, {10, 10}, {20, 20}, 1000, 800, ref),
            crPointsTooClose);
}

// Three pairs taken from a known affine map (rotation, scales, offset): the
// calibration must reproduce that map everywhere, including the corners of
// the points' bounding box that lie beyond a vertex of their triangle.
TEST_F(GeodeticCalibration, ThreePointCalibrationReproducesTheAffineMap) {
  const SGeodeticRef ref = Mercator();
  struct Case {
    double angleDeg;
    SCoord2DDbl q1, q2, q3;  // projection metres around 500 km east, 6000 km north
  };
  const Case cases[] = {
      {0, {0, 0}, {10000, 0}, {0, 8000}},
      {12, {0, 0}, {10000, 10000}, {5000, 10000}},  // two points share the top
      {-25, {2000, 0}, {9000, 3000}, {0, 7000}},
      {170, {0, 0}, {10000, 8000}, {1000, 7000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angleDeg);
    // In pixels per metre; sy is negative because pixel y runs down while projection y runs north.
    const double a = c.angleDeg * Deg, sx = 0.08, sy = -0.1;
    const SCoord2DDbl origin = {500000, 6000000}, offset = {400, 350};
    // Scales first, then rotates, then shifts. At angle 0 a point 10000 m east of the origin lands
    // at (400 + 800, 350). For a positive angle a northward step, with v negative, moves to larger
    // x, so north leans to the right.
    auto pixelOf = [&](const SCoord2DDbl& q) {
      const double u = (q.x - origin.x) * sx, v = (q.y - origin.y) * sy;
      return SCoord2DDbl{offset.x + std::cos(a) * u - std::sin(a) * v,
                         offset.y + std::sin(a) * u + std::cos(a) * v};
    };
    const SCoord2DDbl q1 = {origin.x + c.q1.x, origin.y + c.q1.y},
                      q2 = {origin.x + c.q2.x, origin.y + c.q2.y},
                      q3 = {origin.x + c.q3.x, origin.y + c.q3.y};
    CalibrationHolder cal;
    const int status = cal->Calibrate3(pixelOf(q1), pixelOf(q2), pixelOf(q3), q1, q2, q3, 2000, 2000, ref);
    // Accepts 0 as well as 1, since some of these triangles are small: in the 12 degree case it
    // covers 200000 of 4000000 pixels, 1/20, below the 1/16 limit. The transforms are built either
    // way.
    ASSERT_LE(status, crValid);
    EXPECT_NEAR(cal->GetRotation(), std::remainder(a, 2 * M_PI), 1e-9);
    // Runs from 5 km before the origin to 15 km past it, so much of the grid lies outside the
    // points and tests extrapolation. Steps of 0.25 are exact in binary, so the end value 1.5 is
    // reached.
    for (double fx = -0.5; fx <= 1.5; fx += 0.25)
      for (double fy = -0.5; fy <= 1.5; fy += 0.25) {
        const SCoord2DDbl q = {origin.x + fx * 10000, origin.y + fy * 10000};
        SCoord2DDbl p, back;
        cal->ProjToPixel(p, q);
        const SCoord2DDbl want = pixelOf(q);
        // At 10 to 12.5 metres a pixel, 1e-6 pixel is about 1e-5 metre, which matches the
        // tolerance used for the way back.
        EXPECT_NEAR(p.x, want.x, 1e-6);
        EXPECT_NEAR(p.y, want.y, 1e-6);
        cal->PixelToProj(back, p);
        EXPECT_NEAR(back.x, q.x, 1e-5);
        EXPECT_NEAR(back.y, q.y, 1e-5);
      }
  }
}

TEST_F(GeodeticCalibration, PixelPositionPixelRoundTrips) {
  // Both references use a datum other than WGS 84, so the datum conversions and the WGS 84
  // conversions take different paths and each needs its own round trip.
  SGeodeticRef tm, rd;
  GeodeticRefInitTransverseMercator(tm, 0.9996, 0, 3 * Deg, Datum("EUR-A"));
  GeodeticRefInitRD(rd);
  // Chart of 4000 x 3000 pixels around Amsterdam.
  SCoord2DDbl q1, q2, q3;
  // The first point is north-west of the second, matching pixels at the upper left and lower
  // right; any other layout would be refused as mirrored or upside-down.
  GeoToProj(q1, SGeoCoord2D{52.5 * Deg, 4.6 * Deg}, tm);
  GeoToProj(q2, SGeoCoord2D{52.2 * Deg, 5.2 * Deg}, tm);
  GeoToProj(q3, SGeoCoord2D{52.25 * Deg, 4.7 * Deg}, tm);
  SCoord2DDbl r1, r2, r3;
  GeoToProj(r1, SGeoCoord2D{52.5 * Deg, 4.6 * Deg}, rd);
  GeoToProj(r2, SGeoCoord2D{52.2 * Deg, 5.2 * Deg}, rd);
  GeoToProj(r3, SGeoCoord2D{52.25 * Deg, 4.7 * Deg}, rd);
  CalibrationHolder two, three, rdTwo, rdThree;
  ASSERT_EQ(two->Calibrate2({100, 150}, {3900, 2850}, q1, q2, 4000, 3000, tm), crValid);
  // A third point where the two-point chart shows it: the three-point
  // calibration then gives the same chart.
  SCoord2DDbl p3;
  two->ProjToPixel(p3, q3);
  ASSERT_EQ(three->Calibrate3({100, 150}, {3900, 2850}, p3, q1, q2, q3, 4000, 3000, tm), crValid);
  ASSERT_EQ(rdTwo->Calibrate2({100, 150}, {3900, 2850}, r1, r2, 4000, 3000, rd), crValid);
  // This third pixel is chosen freely instead of derived from the two-point chart, so the map may
  // be rotated or skewed. Only the round trip is checked for it.
  ASSERT_EQ(rdThree->Calibrate3({100, 150}, {3900, 2850}, {400, 2500}, r1, r2, r3, 4000, 3000, rd), crValid);
  for (IGeodeticCalibration* cal : {two.Cal, three.Cal, rdTwo.Cal, rdThree.Cal})
    for (double x = 0; x <= 4000; x += 500)
      for (double y = 0; y <= 3000; y += 500) {
        SGeoCoord2D geo, wgs;
        SCoord2DDbl back, backWgs;
        // The grid includes the image corners, which lie outside the calibration points, so
        // positions there are extrapolated and must still come back within 0.01 pixel.
        cal->PixelToGeo(geo, {x, y});
        cal->GeoToPixel(back, geo);
        EXPECT_NEAR(back.x, x, 0.01);
        EXPECT_NEAR(back.y, y, 0.01);
        cal->PixelToGeoWGS84(wgs, {x, y});
        cal->GeoWGS84ToPixel(backWgs, wgs);
        EXPECT_NEAR(backWgs.x, x, 0.01);
        EXPECT_NEAR(backWgs.y, y, 0.01);
      }
  SCoord2DDbl p;
  // Starts from the geographic position of the third point, so it checks the projection and the
  // affine map together against a pixel known beforehand.
  three->GeoToPixel(p, SGeoCoord2D{52.25 * Deg, 4.7 * Deg});
  EXPECT_NEAR(p.x, p3.x, 1e-6);
  EXPECT_NEAR(p.y, p3.y, 1e-6);
  EXPECT_NEAR(three->GetRotation(), 0, 1e-12);
}

TEST_F(GeodeticCalibration, NorthAngleAndPixelSize) {
  // Unrotated Mercator chart: 1 pixel = 100 projection metres.
  CalibrationHolder cal;
  const SGeodeticRef ref = Mercator();
  const double y0 = 6800000;  // about 52 N
  ASSERT_EQ(cal->Calibrate2({0, 0}, {1000, 1000}, {0, y0 + 100000}, {100000, y0}, 1000, 1000, ref), crValid);
  EXPECT_NEAR(cal->GetNorthAngle({500, 500}), 0, 1e-9);
  SGeoCoord2D geo;
  cal->PixelToGeo(geo, {500, 500});
  // Ground metres per Mercator metre: 1 / k with k = sqrt(1 - e^2 sin^2) / cos.
  const double e2 = Datum("WGE")->Ellipsoid->E2, s = std::sin(geo.Lat);
  // A pixel covers 100 projection metres, and Mercator stretches the ground by k, so at about 52
  // degrees north this comes to roughly 61 metres.
  const double ground = 100 * std::cos(geo.Lat) / std::sqrt(1 - e2 * s * s);
  EXPECT_NEAR(cal->GetPixelSize({500, 500}, {1, 0}), ground, 1e-3);
  // The direction's length must not matter: (0, -3) gives the size of one pixel, not of three. The
  // result equals the horizontal one because Mercator has the same scale in every direction at a
  // point.
  EXPECT_NEAR(cal->GetPixelSize({500, 500}, {0, -3}), ground, 0.01);
  EXPECT_GE(cal->GetMaxPixelSize({500, 500}), cal->GetPixelSize({500, 500}, {1, 0}));
  EXPECT_NEAR(cal->GetMaxPixelSize({500, 500}), ground, 0.01);

  // Rotated three-point chart: north leans by the rotation.
  CalibrationHolder rotated;
  const double a = 30 * Deg;
  // Puts (0, y0) at pixel (500, 500), scales by 1/100 with y flipped and turns by 30 degrees about
  // that pixel.
  auto pixelOf = [&](const SCoord2DDbl& q) {
    const double u = q.x / 100, v = -(q.y - y0) / 100;
    return SCoord2DDbl{500 + std::cos(a) * u - std::sin(a) * v, 500 + std::sin(a) * u + std::cos(a) * v};
  };
  const SCoord2DDbl q1 = {0, y0}, q2 = {20000, y0 + 5000}, q3 = {5000, y0 + 30000};
  ASSERT_LE(rotated->Calibrate3(pixelOf(q1), pixelOf(q2), pixelOf(q3), q1, q2, q3, 1000, 1000, ref), crValid);
  EXPECT_NEAR(rotated->GetRotation(), a, 1e-9);
  // Mercator's north is projection +y; its pixel direction gives the angle.
  const SCoord2DDbl up = pixelOf({0, y0 + 1}), base = pixelOf({0, y0});
  // One metre north moves the pixel by about (0.005, -0.0087). With x as the first argument and
  // negated y as the second, atan2 measures from straight up, positive to the right, which gives
  // 30 degrees.
  EXPECT_NEAR(rotated->GetNorthAngle(pixelOf({0, y0})), std::atan2(up.x - base.x, -(up.y - base.y)), 1e-6);
  EXPECT_NEAR(rotated->GetNorthAngle(pixelOf({0, y0})), a, 1e-6);
}

TEST_F(GeodeticCalibration, NorthAngleOnAnRDChartFollowsTheGridConvergence) {
  // North-up RD chart, 10 m a pixel, covering x 0..300 km, y 300..650 km.
  SGeodeticRef rd;
  GeodeticRefInitRD(rd);
  CalibrationHolder cal;
  ASSERT_EQ(cal->Calibrate2({0, 0}, {30000, 35000}, {0, 650000}, {300000, 300000}, 30000, 35000, rd),
            crValid);
  // The inverse of the calibration just made, written out by hand: x 155000, y 463000 becomes
  // pixel (15500, 18700).
  auto pixelOf = [](double x, double y) { return SCoord2DDbl{x / 10, (650000 - y) / 10}; };
  // On the central meridian grid north is true north (north is taken on
  // WGS 84 and shifted to the chart's datum, which tilts it by about 1").
  EXPECT_NEAR(cal->GetNorthAngle(pixelOf(155000, 463000)), 0, 2e-5);
  EXPECT_NEAR(cal->GetNorthAngle(pixelOf(155000, 600000)), 0, 2e-5);
  // East of it true north turns left of grid north by about dLong sin(lat).
  SGeoCoord2D geo;
  cal->PixelToGeo(geo, pixelOf(255000, 463000));
  // The difference is the longitude east of the central meridian in radians. 100 km east at about
  // 52 degrees north it yields roughly 0.02, far above the 2e-5 allowed on the meridian itself, so
  // the sign is really tested.
  const double convergence = (geo.Long - 0.0940320375215393) * std::sin(geo.Lat);
  EXPECT_NEAR(cal->GetNorthAngle(pixelOf(255000, 463000)), -convergence, 0.03 * convergence);
  // The same distance to the west mirrors the case, so the value computed for the east serves with
  // the opposite sign.
  EXPECT_NEAR(cal->GetNorthAngle(pixelOf(55000, 463000)), convergence, 0.03 * convergence);
}

TEST_F(GeodeticCalibration, FailedCalibrationKeepsTheTransformsAndAssignCopies) {
  CalibrationHolder cal, copy;
  const SGeodeticRef ref = Mercator();
  ASSERT_EQ(cal->Calibrate2({0, 0}, {1000, 800}, {0, 800}, {1000, 0}, 1000, 800, ref), crValid);
  // Only the projection y values are swapped, which is enough to be refused. The status, points
  // and reference are replaced while the old transforms stay.
  EXPECT_EQ(cal->Calibrate2({0, 0}, {1000, 800}, {0, 0}, {1000, 800}, 1000, 800, ref), crUpsideDown);
  EXPECT_EQ(cal->GetStatus(), crUpsideDown);
  SCoord2DDbl q;
  // The old map gives 800 - 20 = 780; had the refused points been used, y would be 20.
  cal->PixelToProj(q, {10, 20});  // still the first calibration's map
  EXPECT_DOUBLE_EQ(q.y, 780);
  SCoord2DDbl p1, p2, p3;
  cal->GetProjPoints(p1, p2, p3);
  EXPECT_EQ(p1.y, 0);  // but the new points are stored
  try {
    CalibrationStatusToStr("Chart", cal.Cal);
    FAIL();
  } catch (const EGeodeticsError& e) {
    EXPECT_STREQ(e.what(), "Chart: Mercator calibration is upside-down.");
  }

  // The copy takes over the mixed state as it is: the refused status and points together with the
  // transforms of the earlier success.
  copy->Assign(cal.Cal);
  EXPECT_EQ(copy->GetStatus(), crUpsideDown);
  EXPECT_EQ(copy->GetWidth(), 1000);
  copy->PixelToProj(q, {10, 20});
  EXPECT_DOUBLE_EQ(q.y, 780);
  EXPECT_EQ(copy->GetRefCount(), 1);  // the count is not copied
  // Assign needs a source and raises for null, unlike CalibrationStatusToStr, which ignores it.
  EXPECT_THROW(copy->Assign(nullptr), EGeodeticsError);
}

TEST_F(GeodeticCalibration, PixTransformBetweenCalibrations) {
  SGeodeticRef tm;
  GeodeticRefInitTransverseMercator(tm, 0.9996, 0, 3 * Deg, Datum("WGE"));
  SCoord2DDbl q1, q2;
  GeoToProj(q1, SGeoCoord2D{52.5 * Deg, 4.6 * Deg}, tm);
  GeoToProj(q2, SGeoCoord2D{52.2 * Deg, 5.2 * Deg}, tm);
  // All three show the same ground between q1 and q2. a and b have identical maps, so a pixel
  // should return unchanged, while half has half the pixels each way and should halve the
  // coordinates.
  CalibrationHolder a, b, half;
  ASSERT_EQ(a->Calibrate2({0, 0}, {4000, 3000}, q1, q2, 4000, 3000, tm), crValid);
  ASSERT_EQ(b->Calibrate2({0, 0}, {4000, 3000}, q1, q2, 4000, 3000, tm), crValid);
  ASSERT_EQ(half->Calibrate2({0, 0}, {2000, 1500}, q1, q2, 2000, 1500, tm), crValid);
  // Through WGS 84 and back the projection's series leave a few 1e-5 pixel.
  SCoord2DDbl out;
  // The target calibration comes before the input and the source after it: the pixel is read in b
  // and the result is a pixel of a.
  PixTransform(out, a.Cal, SCoord2DDbl{1234.5, 987.25}, b.Cal);
  EXPECT_NEAR(out.x, 1234.5, 1e-3);
  EXPECT_NEAR(out.y, 987.25, 1e-3);
  POINT pt;
  // Rounding to the nearest pixel absorbs the small error of the trip; plain truncation could turn
  // 1233.99999 into 1233.
  PixTransform(pt, a.Cal, POINT{1234, 987}, b.Cal);
  EXPECT_EQ(pt.x, 1234);
  EXPECT_EQ(pt.y, 987);
  PixTransform(out, half.Cal, POINT{1000, 600}, a.Cal);  // same chart at half size
  EXPECT_NEAR(out.x, 500, 1e-3);
  EXPECT_NEAR(out.y, 300, 1e-3);
  PixTransform(pt, half.Cal, SCoord2DDbl{1001.2, 601.4}, a.Cal);
  EXPECT_EQ(pt.x, 501);  // 500.6
  EXPECT_EQ(pt.y, 301);  // 300.7
}

TEST_F(GeodeticCalibration, ReferenceWithoutDatumRaisesOnConversion) {
  SGeodeticRef broken = Mercator();
  broken.Datum = nullptr;  // as a damaged chart file could give it
  CalibrationHolder cal;
  // The refused reference is stored all the same, so the conversions below meet the null datum and
  // have to raise instead of following it.
  EXPECT_EQ(cal->Calibrate2({0, 0}, {1000, 800}, {0, 800}, {1000, 0}, 1000, 800, broken), crInvalidDatum);
  SGeoCoord2D geo;
  SCoord2DDbl p;
  EXPECT_THROW(cal->PixelToGeo(geo, {1, 1}), EGeodeticsError);
  EXPECT_THROW(cal->PixelToGeoWGS84(geo, {1, 1}), EGeodeticsError);
  EXPECT_THROW(cal->GeoWGS84ToPixel(p, {0, 0}), EGeodeticsError);
  EXPECT_THROW(cal->GetMaxPixelSize({1, 1}), EGeodeticsError);
  // A fresh calibration has no reference yet.
  CalibrationHolder fresh;
  EXPECT_THROW(fresh->GeoToPixel(p, {0, 0}), EGeodeticsError);
  // Passes as long as nothing is raised. The result is not compared, because no calibration of
  // this object has succeeded and its transforms were never built.
  cal->PixelToProj(p, {1, 1});  // pixel and projection need no datum
}

TEST_F(GeodeticCalibration, OrthographicCalibrationThrowsOnConversion) {
  SGeodeticRef ortho;
  GeodeticRefInitOrthographic(ortho, 0.9, 0.1, Datum("WGE"));
  CalibrationHolder cal;
  // Validation accepts this projection, so a status of 1 does not guarantee that geographic
  // conversions work; callers have to expect the exception in both directions.
  ASSERT_EQ(cal->Calibrate2({0, 0}, {1000, 800}, {0, 800}, {1000, 0}, 1000, 800, ortho), crValid);
  SGeoCoord2D geo;
  SCoord2DDbl p;
  EXPECT_THROW(cal->PixelToGeo(geo, {1, 1}), EGeodeticsError);
  EXPECT_THROW(cal->GeoToPixel(p, {0.9, 0.1}), EGeodeticsError);
}

}  // namespace
}  // namespace kvlib
