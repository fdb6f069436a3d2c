// What the geodesy tests share: the registry initialised once per suite and
// the built-in ellipsoids and datums looked up by code, a code that is not
// found failing the test at the look-up rather than crashing it later.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "kvlib/geodesy/geodetic_registry.h"

namespace kvlib {

// Radians per degree.
inline constexpr double Deg = M_PI / 180;

class GeodesyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GeodeticsInitialize(); }
  static const SGeodeticDatum* Datum(const char* code) {
    const SGeodeticDatum* d = nullptr;
    EXPECT_TRUE(GeodeticDatumCreate(code, d)) << code;
    return d;
  }
  static const SGeodeticEllipsoid* Ellipsoid(const char* code) {
    const SGeodeticEllipsoid* e = nullptr;
    EXPECT_TRUE(GeodeticEllipsoidCreate(code, e)) << code;
    return e;
  }
};

}  // namespace kvlib
