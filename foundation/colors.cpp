/*
 * Blends two packed colours and unpacks a colour into floats. SetColors stores each channel's
 * start and signed difference, which GetColor scales by T; before SetColors runs, all fields are
 * zero and the result is black.
 */
#include "foundation/colors.h"

#include <cmath>

#include "foundation/rounding.h"

KV_IMPLEMENT_CLASS(TColorInterpolator, TObject)

namespace {
// Red, green, blue.
constexpr int kShift[3] = {16, 8, 0};
}  // namespace

void TColorInterpolator::SetColors(uint32_t ColorStart, uint32_t ColorEnd) {
  FColorStart = ColorStart;
  FColorEnd = ColorEnd;
  for (int c = 0; c < 3; ++c) {
    FStart[c] = static_cast<int32_t>((ColorStart >> kShift[c]) & 0xFF);
    FDelta[c] = static_cast<float>(static_cast<int32_t>((ColorEnd >> kShift[c]) & 0xFF) - FStart[c]);
  }
}

uint32_t TColorInterpolator::GetColor(float T) const {
  // The negated test also catches NaN, which fails every comparison. Limiting T keeps each channel
  // within 0..255, so it cannot spill into its neighbour's bits.
  if (!(T > 0)) T = 0;
  if (T > 1) T = 1;
  uint32_t result = 0;
  for (int c = 0; c < 3; ++c) {
    const float v = static_cast<float>(FStart[c]) + FDelta[c] * T;
    result |= static_cast<uint32_t>(FastRound(v)) << kShift[c];
  }
  return result;
}

void D3DColorToColorValue(uint32_t Color, TD3DColorValue& Value) {
  constexpr float k = 1.0f / 255.0f;
  Value.r = static_cast<float>((Color >> 16) & 0xFF) * k;
  Value.g = static_cast<float>((Color >> 8) & 0xFF) * k;
  Value.b = static_cast<float>(Color & 0xFF) * k;
  Value.a = static_cast<float>(Color >> 24) * k;
}
