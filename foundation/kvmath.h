// The math unit in one include: vector, box and matrix types and
// operations, rounding, angles, scalar helpers, interpolation, linear
// solvers, plane geometry and intersections.
#pragma once

#include "foundation/math_types.h"
#include "foundation/vectors.h"
#include "foundation/matrices.h"
#include "foundation/boxes.h"
#include "foundation/rounding.h"
#include "foundation/angles.h"
#include "foundation/scalars.h"
#include "foundation/interpolation.h"
#include "foundation/linear_solvers.h"
#include "foundation/plane_geometry.h"
#include "foundation/intersections.h"
