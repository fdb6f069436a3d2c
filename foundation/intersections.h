// Line-plane and ray-triangle intersection tests.
#pragma once

#include "foundation/vectors.h"

// R = where the line through L1 and L2 meets the plane through Q1, Q2 and
// Q3. False, with R untouched, when the line is parallel to the plane (the
// determinant, rounded to the operands' precision, is 0) or when an invalid
// operation on the way leaves a NaN (infinite or NaN coordinates).
bool LinePlaneIntersection(const TCoord3D& L1, const TCoord3D& L2, const TCoord3D& Q1, const TCoord3D& Q2,
                           const TCoord3D& Q3, TCoord3D& R);
bool LinePlaneIntersection(const TCoord3DDbl& L1, const TCoord3DDbl& L2, const TCoord3DDbl& Q1,
                           const TCoord3DDbl& Q2, const TCoord3DDbl& Q3, TCoord3DDbl& R);

// One-sided ray-triangle test after Möller and Trumbore, "Fast, minimum
// storage ray/triangle intersection" (1997): only triangles whose winding
// V0, V1, V2 faces the ray are hit. det = (V1 − V0)·(Dir × (V2 − V0)) must be
// at least 1e-4, an absolute threshold, so very small triangles are missed.
// On a hit, U and V are the barycentric weights of V1 and V2 and T the
// distance along Dir in units of |Dir|, within [TMin, TMax]. T, U and V may
// be written also when the result is false.
bool RayTriangleIntersect(const TCoord3DDbl& Orig, const TCoord3DDbl& Dir, const TCoord3D& V0, const TCoord3D& V1,
                          const TCoord3D& V2, float TMin, float TMax, float& T, float& U, float& V);
