// KvLib's public interface: what the programs and the ABI tests include.
//
// The library's objects cross the boundary as reference-counted interfaces
// (kvlib/core/interfaced.h); every export is a free function in namespace
// kvlib whose records are passed by reference.
#pragma once

#include "kvlib/core/kvlib_api.h"
#include "kvlib/core/errors.h"
#include "kvlib/core/interfaced.h"
#include "kvlib/core/cstr.h"
#include "kvlib/units/units.h"
#include "kvlib/geodesy/geodesy.h"

// NMEA 0183 parser and sentence decoders.
#include "kvlib/nmea/nmea_parser.h"

// Chart engine: bitmaps, chart metadata objects and their factories, charts.
#include "kvlib/charts/bmp.h"
#include "kvlib/charts/chart_metadata.h"
#include "kvlib/charts/chart.h"
