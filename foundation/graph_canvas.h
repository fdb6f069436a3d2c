// The drawing surface that value graphs are drawn on: a pen, MoveTo and
// LineTo in pixel coordinates (x to the right, y down). The window layer
// implements it over its canvas; tests record the calls.
#pragma once

#include <cstdint>

// A pixel rectangle; Right and Bottom lie just outside it.
struct TGraphRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

class TGraphCanvas {
 public:
  virtual ~TGraphCanvas() = default;
  // A solid pen in copy mode. Color is 0x00BBGGRR; Width in pixels.
  virtual void SetPen(uint32_t Color, int32_t Width) = 0;
  virtual void MoveTo(int32_t X, int32_t Y) = 0;
  // A line from the current position to (X, Y), which becomes current.
  virtual void LineTo(int32_t X, int32_t Y) = 0;
};
