// KvLib's geodesy: ellipsoids and datums, conversions between geographic,
// global and scene coordinates, map projections and image calibration.
// kvlib/kvlib.h includes this header.
#pragma once

#include "kvlib/geodesy/geo_records.h"
#include "kvlib/geodesy/geodetic_calibration.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/geodetic_projections.h"
#include "kvlib/geodesy/geodetic_ref.h"
#include "kvlib/geodesy/geodetic_registry.h"
