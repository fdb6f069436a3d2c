// Where the camera's view volume meets a horizontal plane, and what part of
// the water plane around the camera that region covers: the wave field
// lays its grid over exactly that part.
//
// The view volume is given by its eight world corners in the device
// camera's order: the near plane (−x −y, +x −y, +x +y, −x +y), then the far
// plane in the same order. Metres; azimuths in radians from the x axis
// (north) towards y (east).
#pragma once

#include <cstdint>

#include "foundation/math_types.h"

// A convex cut through the volume: at most one point per edge.
struct TClipPolygon {
  int32_t Count = 0;
  TCoord3DDbl Points[12];
};

// Points closer than this in every coordinate count once, m.
inline constexpr double kClipMergeDistance = 0.001;

// Cuts the twelve edges of the volume with the plane z = Z and orders the
// points around their centre. Points within kClipMergeDistance merge; an
// edge lying in the plane gives both its ends. Fewer than three distinct
// points give an empty polygon (Count 0).
void IntersectVolumeWithPlane(const TCoord3DDbl (&Corners)[8], double Z, TClipPolygon& Out);

struct TClipExtents {
  // The point below or above the camera lies in a polygon: the whole
  // circle, from distance 0.
  bool Inside = false;
  // First and last direction, rad; First ≤ Last.
  double FirstAzimuth = 0, LastAzimuth = 0;
  // m, horizontal from the camera.
  double NearDistance = 0, FarDistance = 0;
};

// The horizontal extents of the polygons seen from (CX, CY), whose view
// direction has the azimuth ViewAzimuth. The range always includes the view
// direction. Polygons with Count 0 are skipped; none at all give Far 0.
TClipExtents GetIntersectionExtents(const TClipPolygon* Polygons, int32_t Count, double CX, double CY,
                                    double ViewAzimuth);
