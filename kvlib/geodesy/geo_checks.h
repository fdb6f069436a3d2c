// Checks of the records a conversion reads through. A failed registry
// lookup hands back null, and a reference read from a damaged file may name
// no datum: the conversions raise EGeodeticsError instead of reading
// through null. Internal to KvLib.
#pragma once

#include <string>

#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geodetic_registry.h"

namespace kvlib::geo_detail {

inline const SGeodeticEllipsoid& CheckedEllipsoid(const SGeodeticEllipsoid* ellipsoid, const char* operation) {
  if (!ellipsoid)
    throw EGeodeticsError(EGeodeticsError::ecEllipsoidNotFound, std::string(operation) + ": No ellipsoid given.");
  return *ellipsoid;
}

inline const SGeodeticDatum& CheckedDatum(const SGeodeticDatum* datum, const char* operation) {
  if (!datum) throw EGeodeticsError(EGeodeticsError::ecDatumNotFound, std::string(operation) + ": No datum given.");
  return *datum;
}

inline const SGeodeticEllipsoid& EllipsoidOf(const SGeodeticDatum* datum, const char* operation) {
  return CheckedEllipsoid(CheckedDatum(datum, operation).Ellipsoid, operation);
}

}  // namespace kvlib::geo_detail
