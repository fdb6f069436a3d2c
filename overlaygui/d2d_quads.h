// The overlay's screen-space quad builders live with the device, whose
// control borders draw through them.
#pragma once

#include "engine3d/device/d2d_quads.h"
