// Fixtures of the chart tests: a plain chart picture and the calibration
// that lays it on a square of the scene.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "environment/ext_scene.h"
#include "environment/geodetics.h"
#include "kvlib/geodesy/geodetic_calibration.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/geodetic_projections.h"

namespace chart_testing {

// A grey 24-bit BMP of W x H pixels, its rows padded to 4 bytes.
inline void WriteGreyBmp(const std::string& Path, int32_t W, int32_t H) {
  const int32_t row = (W * 3 + 3) & ~3;
  const uint32_t size = 54 + uint32_t(row * H);
  std::vector<uint8_t> b(size, 0x80);
  auto u32 = [&](size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i) b[At + size_t(i)] = uint8_t(V >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  u32(2, size), u32(6, 0), u32(10, 54), u32(14, 40), u32(18, uint32_t(W)), u32(22, uint32_t(H));
  b[26] = 1, b[27] = 0, b[28] = 24, b[29] = 0;
  u32(30, 0), u32(34, uint32_t(row * H)), u32(38, 2835), u32(42, 2835), u32(46, 0), u32(50, 0);
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A Size x Size chart on the square of 2 Half metres about the scene's
// origin, north up: pixel (0, 0) at the north-west corner. The caller owns
// the calibration.
inline kvlib::IGeodeticCalibration* SquareCalibration(const TExtScene& Scene, double Half, int32_t Size) {
  kvlib::SGeodeticRef projection{};
  if (!GeodeticsInitialised()) GeodeticsInit();
  kvlib::GeodeticRefInitEquidistantCylindrical(projection, 0, 0, WGS84Datum());
  kvlib::SGeoCoord3D nw{}, se{};
  kvlib::SceneToGeoWGS84(nw, kvlib::SCoord3DDbl{Half, -Half, 0}, Scene.GeodeticRef());
  kvlib::SceneToGeoWGS84(se, kvlib::SCoord3DDbl{-Half, Half, 0}, Scene.GeodeticRef());
  kvlib::SCoord2DDbl q1{}, q2{};
  kvlib::GeoToEquidistantCylindrical(q1, {nw.Lat, nw.Long}, projection);
  kvlib::GeoToEquidistantCylindrical(q2, {se.Lat, se.Long}, projection);
  void* created = nullptr;
  kvlib::GeodeticCalibrationCreate(created);
  auto* calibration = static_cast<kvlib::IGeodeticCalibration*>(created);
  calibration->Calibrate2({0, 0}, {double(Size), double(Size)}, q1, q2, Size, Size, projection);
  return calibration;
}

}  // namespace chart_testing
