// Colour blending for the sky, sun and light colours, and packed colours
// as four floating-point channels.
//
// Colours are 32-bit words in the Direct3D layout: alpha 24-31, red 16-23,
// green 8-15, blue 0-7.
#pragma once

#include <cstdint>

#include "platform/core/object.h"

// A linear blend from ColorStart (T = 0) to ColorEnd (T = 1) of red, green
// and blue; alpha never reaches the result.
class TColorInterpolator : public TObject {
  KV_CLASS(TColorInterpolator, TObject)
 public:
  TColorInterpolator() = default;
  void SetColors(uint32_t ColorStart, uint32_t ColorEnd);
  uint32_t ColorStart() const noexcept { return FColorStart; }
  uint32_t ColorEnd() const noexcept { return FColorEnd; }
  // T is limited to 0..1 (NaN counts as 0); each channel is rounded to
  // nearest, ties to even. Alpha is 0.
  uint32_t GetColor(float T) const;

 private:
  uint32_t FColorStart = 0, FColorEnd = 0;
  int32_t FStart[3] = {};
  float FDelta[3] = {};
};

struct TD3DColorValue {
  float r, g, b, a;
};

// Each channel byte times 1/255 (as a Single).
void D3DColorToColorValue(uint32_t Color, TD3DColorValue& Value);
