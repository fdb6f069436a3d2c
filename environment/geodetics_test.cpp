/*
 * Checks the geodesy start-up, the error for unknown datum codes, the axes of a scene reference
 * and the reference count of a new calibration. Each test calls GeodeticsInit itself, so they pass
 * in any order.
 */
#include "environment/geodetics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(Geodetics, InitMakesTheTwoDatumsAndTheGeographicReference) {
  GeodeticsInit();
  GeodeticsInit();  // a second call changes nothing
  ASSERT_TRUE(GeodeticsInitialised());
  EXPECT_STREQ(WGS84Datum()->Code, "WGE");
  EXPECT_TRUE(WGS84Datum()->WGS84Identical);
  EXPECT_STRCASEEQ(RDDatum()->Code, "RD-OLD");
  EXPECT_EQ(WGS84GeoRef().System, kvlib::GEO_SYSTEM_GEOGRAPHIC);
  EXPECT_EQ(WGS84GeoRef().Datum, WGS84Datum());
}

TEST(Geodetics, UnknownDatumCodeNamesItInQuotes) {
  GeodeticsInit();
  try {
    GeodeticDatumCreateSafe("XYZ");
    FAIL() << "no exception";
  } catch (const EGeodeticsError& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_EQ(e.Message(), "GeodeticDatumCreateSafe: Unknown datum code \"XYZ\"");
  }
  // Asking again for a known code gives the same handle, so datums can be compared by pointer.
  EXPECT_EQ(GeodeticDatumCreateSafe("WGE"), WGS84Datum());
}

TEST(Geodetics, SceneReferenceAtTheCentrePutsNorthOnX) {
  GeodeticsInit();
  const double deg = std::numbers::pi / 180;
  kvlib::SGeodeticRef scene{};
  // The library takes angles in radians, hence the factor deg.
  kvlib::GeodeticRefInitScene(scene, kvlib::SGeoCoord3D{52 * deg, 5 * deg, 0});
  kvlib::SCoord3DDbl p{};
  // 0.01° further north: about 1113 m along +x (a meridian degree is
  // 111.25 km at 52°N on WGS 84).
  kvlib::GeoWGS84ToScene(p, kvlib::SGeoCoord3D{52.01 * deg, 5 * deg, 0}, scene);
  EXPECT_NEAR(p.x, 1112.6, 2.0);
  EXPECT_NEAR(p.y, 0, 0.01);
}

TEST(Geodetics, CalibrationComesWithOneReference) {
  GeodeticsInit();
  IGeodeticCalibration* c = CreateGeodeticCalibration();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetRefCount(), 1);
  // Release returns the remaining count, so 0 shows that the caller held the only reference.
  EXPECT_EQ(c->Release(), 0);
}

}  // namespace
