// Border tiling lives with the device, which owns the control borders.
#pragma once

#include "engine3d/device/d2d_border_tiles.h"
