// The unit disc that the cloud layers and the wind layer are drawn on: a
// hemisphere flattened to its x and y, 15 rings from the rim (radius 1) to
// the centre, 32 sectors, and the centre point last. Rings are spaced by
// latitude, so they crowd towards the rim, where the discs are seen at a
// grazing angle.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math_types.h"

struct TUnitDisc {
  std::vector<TCoord2D> Points;
  // Triangle list; front faces point up (+z) or, for a disc seen from
  // below, down.
  std::vector<uint16_t> Indices;
};

// The disc with its front faces up (seen from above).
const TUnitDisc& UnitDiscFacingUp();
// The disc with its front faces down (seen from below).
const TUnitDisc& UnitDiscFacingDown();
