// The registry's life: before GeodeticsInitialize, a second initialize, and
// the cleanup that runs at library unload. Its own program, so that nothing
// has initialized the registry before the first test.
#include <gtest/gtest.h>

#include "kvlib/core/errors.h"
#include "kvlib/core/interfaced.h"
#include "kvlib/geodesy/geodetic_registry.h"
#include "kvlib/geodesy/registry_internal.h"

namespace kvlib {
namespace {

TEST(GeodeticLifecycle, LookupsBeforeInitializeRaiseInsteadOfCrashing) {
  const SGeodeticDatum* d = nullptr;
  try {
    GeodeticDatumCreate("WGE", d);
    FAIL();
  } catch (const EGeodeticsError& e) {
    EXPECT_STREQ(e.what(), "Geodetics: GeodeticsInitialize has not been called.");
  }
  EXPECT_THROW(GeodeticWGS84Datum(), EGeodeticsError);
  EXPECT_THROW(GeodeticEllipsoidCreate(6378137, 298.257223563), EGeodeticsError);
}

TEST(GeodeticLifecycle, SecondInitializeIsIgnoredAndCleanupFreesTheRegistry) {
  GeodeticsInitialize();
  const SGeodeticDatum* first = GeodeticWGS84Datum();
  const SGeodeticEllipsoid* user = GeodeticEllipsoidCreate(6400000, 300);
  GeodeticsInitialize();
  EXPECT_EQ(GeodeticWGS84Datum(), first);
  EXPECT_EQ(GeodeticEllipsoidCreate(6400000, 300), user);  // the same registry

  RunExitProcs();  // what unloading the library does
  EXPECT_THROW(GeodeticWGS84Datum(), EGeodeticsError);

  GeodeticsInitialize();  // a fresh registry after the cleanup
  const SGeodeticDatum* d = nullptr;
  EXPECT_TRUE(GeodeticDatumCreate("RD-OLD", d));
  EXPECT_EQ(d, GeodeticRDDatum());
}

}  // namespace
}  // namespace kvlib
