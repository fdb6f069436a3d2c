// The geodetic functions the programs import, called as the programs call
// them: through libkvlib.so and its public header only.
#include "kvlib/kvlib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kvlib;

constexpr double Deg = M_PI / 180;

// The registry has to be filled before a datum can be looked up by code, so it is initialised once
// for the whole suite.
class GeodesyAbi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GeodeticsInitialize(); }
};

TEST_F(GeodesyAbi, DatumsByCodeAndOldName) {
  const SGeodeticDatum* wge = nullptr;
  ASSERT_TRUE(GeodeticDatumCreate("WGE", wge));
  EXPECT_STREQ(wge->Name, "WGS 1984");
  const SGeodeticDatum* rd = nullptr;
  ASSERT_TRUE(GeodeticDatumCreate("RD-OLD", rd));
  const SGeodeticDatum* byName = nullptr;
  ASSERT_TRUE(GeodeticDatumCreateFromOldName("Bessel (NL.RD)", byName));
  // Compares addresses, not contents: the old name must lead to the very record that the code
  // RD-OLD gives, since references hold their datum by pointer.
  EXPECT_EQ(byName, rd);
  EXPECT_FALSE(GeodeticDatumCreate("no such", wge));
  // wge held a valid record until this call, so the check shows that a failed look-up overwrites
  // the pointer with null.
  EXPECT_EQ(wge, nullptr);
}

TEST_F(GeodesyAbi, SceneConversionsOfBothPrograms) {
  SGeodeticRef scene;
  GeodeticRefInitScene(scene, SGeoCoord3D{52.1 * Deg, 5.2 * Deg, 0});
  // Simulator: WGS 84 forms.
  SCoord3DDbl s2, s3;
  GeoWGS84ToScene(s2, SGeoCoord2D{52.1 * Deg + 1e-4, 5.2 * Deg}, scene);
  GeoWGS84ToScene(s3, SGeoCoord3D{52.1 * Deg + 1e-4, 5.2 * Deg, 10}, scene);
  EXPECT_NEAR(s2.x, 637.6, 0.1);  // 1e-4 rad north: meridian radius 1e-4
  // The two points differ only in height, so the gap between their z values is the height itself.
  EXPECT_NEAR(s3.z - s2.z, 10, 1e-3);
  SGeoCoord3D geo;
  SceneToGeoWGS84(geo, s3, scene);
  EXPECT_NEAR(geo.Lat, 52.1 * Deg + 1e-4, 1e-12);
  EXPECT_NEAR(geo.Height, 10, 1e-6);
  // Server: datum forms.
  SCoord3DDbl s;
  GeoToScene(s, SGeoCoord2D{52.1 * Deg, 5.2 * Deg + 1e-4}, scene);
  EXPECT_NEAR(s.y, 392.62, 0.01);  // east: N cos(lat) 1e-4
  SceneToGeo(geo, s, scene);
  EXPECT_NEAR(geo.Long, 5.2 * Deg + 1e-4, 1e-12);
}

TEST_F(GeodesyAbi, ChartReferencesAndDatumTransforms) {
  const SGeodeticDatum *wge = nullptr, *rd = nullptr;
  GeodeticDatumCreate("WGE", wge);
  GeodeticDatumCreate("RD-OLD", rd);
  SGeodeticRef geoRef, cyl;
  GeodeticRefInitGeo(geoRef, wge);
  EXPECT_EQ(geoRef.System, GEO_SYSTEM_GEOGRAPHIC);
  GeodeticRefInitEquidistantCylindrical(cyl, 60 * Deg, 0, wge);
  SCoord2DDbl p;
  GeoToEquidistantCylindrical(p, SGeoCoord2D{10 * Deg, 2 * Deg}, cyl);
  // On the 60 degree parallel a degree of longitude is cos 60 = 0.5 times its length on the
  // equator, hence the final division by 2: about 111319.5 m.
  EXPECT_NEAR(p.x, 6378137.0 * 2 * Deg / 2, 1e-6);
  SGeoCoord2D back;
  ProjToGeo(back, p, cyl);
  EXPECT_NEAR(back.Long, 2 * Deg, 1e-12);

  SGeoCoord3D bessel, wgs;
  GeodeticDatumTransform(bessel, rd, SGeoCoord2D{52 * Deg, 5 * Deg}, wge);
  // Arguments run output, target datum, input, source datum. The 3D result is fed back whole, so
  // the height gained in the first shift takes part in the return.
  GeodeticDatumTransform(wgs, wge, bessel, rd);
  EXPECT_NEAR(wgs.Lat, 52 * Deg, 1e-9);
  EXPECT_NEAR(wgs.Long, 5 * Deg, 1e-9);
  EXPECT_GT(std::fabs(bessel.Lat - 52 * Deg), 1e-6);  // about 100 m apart
}

// The slots the programs call by number: 9 WGS 84 to pixel, 13 height,
// 19 status, 20 width, 21 Calibrate2.
TEST_F(GeodesyAbi, CalibrationSlots) {
  void* p = nullptr;
  GeodeticCalibrationCreate(p);
  // The cast is valid because GeodeticCalibrationCreate stores an IGeodeticCalibration pointer in
  // the void pointer, not one to the implementing class.
  auto* cal = static_cast<IGeodeticCalibration*>(p);
  EXPECT_EQ(cal->GetRefCount(), 1);
  // The object starts with its vtable pointer. Adding or reordering virtual functions in the
  // interface would shift the slot numbers used below.
  void** vtable = *reinterpret_cast<void***>(cal);
  using Calibrate2Fn = CALIBRATIONRESULT (*)(IGeodeticCalibration*, const SCoord2DDbl&,
                                             const SCoord2DDbl&, const SCoord2DDbl&,
                                             const SCoord2DDbl&, int32_t, int32_t,
                                             const SGeodeticRef&);
  using IntFn = int32_t (*)(IGeodeticCalibration*);
  using ToPixelFn = void (*)(IGeodeticCalibration*, SCoord2DDbl&, const SGeoCoord2D&);
  const SGeodeticDatum* wge = nullptr;
  GeodeticDatumCreate("WGE", wge);
  SGeodeticRef merc;
  GeodeticRefInitMercator(merc, 0, wge);
  EXPECT_EQ(reinterpret_cast<IntFn>(vtable[19])(cal), crNotInitialized);
  const auto status = reinterpret_cast<Calibrate2Fn>(vtable[21])(cal, {0, 0}, {1000, 800}, {0, 800},
                                                                 {1000, 0}, 1000, 800, merc);
  EXPECT_EQ(status, crValid);
  EXPECT_EQ(reinterpret_cast<IntFn>(vtable[13])(cal), 800);
  EXPECT_EQ(reinterpret_cast<IntFn>(vtable[20])(cal), 1000);
  EXPECT_EQ(reinterpret_cast<IntFn>(vtable[19])(cal), crValid);
  SCoord2DDbl pixel;
  reinterpret_cast<ToPixelFn>(vtable[9])(cal, pixel, SGeoCoord2D{0, 0});
  EXPECT_NEAR(pixel.x, 0, 1e-9);
  // The two pairs give scales 1 and -1 and the offset (0, 800). Latitude 0, longitude 0 projects
  // to (0, 0) and so lands on pixel (0, 800).
  EXPECT_NEAR(pixel.y, 800, 1e-9);
  EXPECT_EQ(cal->Release(), 0);
}

TEST_F(GeodesyAbi, GeodesyErrorsCrossTheBoundary) {
  const SGeodeticDatum* wge = nullptr;
  GeodeticDatumCreate("WGE", wge);
  SGeodeticRef ortho;
  GeodeticRefInitOrthographic(ortho, 0, 0, wge);
  SCoord2DDbl p;
  try {
    GeoToProj(p, SGeoCoord2D{0, 0}, ortho);
    FAIL();
  } catch (const EGeodeticsError& e) {
    EXPECT_EQ(e.Code(), 1);
    EXPECT_STREQ(e.ClassName(), "EGeodeticsError");
  }
  // The same call again, now caught by the base class, so a program that handles only Exception
  // also receives geodesy errors.
  EXPECT_THROW(GeoToProj(p, SGeoCoord2D{0, 0}, ortho), ::Exception);
}

}  // namespace
