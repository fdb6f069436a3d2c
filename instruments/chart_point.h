// TChartPoint: one point of the chart's track or route, a doubly linked
// list allocated and freed by the chart. The GPS walks the route through
// Next and reads Scene; it never owns a point.
#pragma once

#include <cstdint>

#include "foundation/math_types.h"
#include "overlaygui/d2d_quads.h"

struct TChartPoint {
  // Latitude and longitude on the chart's datum, radians.
  TCoord2DDbl Geo{};
  // Chart image position, pixels.
  TCoord2DDbl Image{};
  // Scene position (X north, Y east), m.
  TCoord2DDbl Scene{};
  // Vertices of the point's proximity circle (route points), owned by the
  // chart; none until drawn.
  int32_t CircleSize = 0;
  TD2DVertex* CircleVertices = nullptr;
  TChartPoint* Next = nullptr;
  TChartPoint* Previous = nullptr;
};
