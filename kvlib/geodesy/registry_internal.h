// The geodetic registry's records as the library's own code reaches them.
// Internal to KvLib: not exported, and not included by kvlib/kvlib.h, so a
// program cannot name what it could not link.
#pragma once

#include "kvlib/geodesy/geodetic_registry.h"

namespace kvlib {

// The registry's own records, for the library's conversions; they raise
// EGeodeticsError (code 1) when GeodeticsInitialize has not run, as every
// function of geodetic_registry.h does.
const SGeodeticEllipsoid* GeodeticWGS84Ellipsoid();
const SGeodeticDatum* GeodeticWGS84Datum();
const SGeodeticDatum* GeodeticRDDatum();
// Built-in records by code, raising EGeodeticsError (codes 2 and 3) when
// absent.
const SGeodeticEllipsoid* GeodeticEllipsoidCreateSafe(const char* code);
const SGeodeticDatum* GeodeticDatumCreateSafe(const char* code);


namespace geo_detail {
// The matrices of a datum record from its seven values (and the WGS 84
// identity flag, which must be set first).
void BuildDatumMatrices(SGeodeticDatum& datum);
}  // namespace geo_detail

}  // namespace kvlib
