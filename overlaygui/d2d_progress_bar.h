// TD2DProgressBar: fills a bar in proportion to an integer Position
// between Min and Max, to the right or upwards, as one bar or a row of
// equal segments, coloured from a TD2DGradient, with an optional caption
// centred on it. The owner writes the fields and adds the gradient's
// stops; the next frame shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/dynamic_list.h"
#include "overlaygui/d2d_control.h"

// 8 bytes, the gradient list's item.
struct TGradientStop {
  uint32_t Color = 0;
  // 0 at the start of the bar, 1 at its end.
  float Position = 0;
};
static_assert(sizeof(TGradientStop) == 8);

// Colour stops in the order they were added (callers add rising
// positions), interpolated channel by channel; streams in binary form.
class TD2DGradient : public TDynamicList {
  KV_CLASS(TD2DGradient, TDynamicList)
 public:
  TD2DGradient() : TDynamicList(sizeof(TGradientStop), true) {}

  int32_t AddStop(uint32_t Color, float Position);
  TGradientStop GetStop(int32_t Index) const;
  // One stop: its colour; none, or Pos past the last stop: opaque white.
  // Between two stops each channel is interpolated and rounded half to
  // even; before the first stop the nearest colour is extrapolated and
  // clamped to a byte. Stops at one position give the later one's colour.
  uint32_t GetColorAt(float Pos) const;
};

enum TD2DProgressBarOrientation : uint8_t { pbHorizontal = 0, pbVertical = 1 };

class TD2DProgressBar : public TD2DControl {
  KV_CLASS(TD2DProgressBar, TD2DControl)
 public:
  TD2DProgressBar(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DProgressBar() override;

  void Paint(int32_t X, int32_t Y) override;
  // The bands or segments at the screen origin (X, Y): six vertices per
  // quad, a triangle list.
  void BuildBars(int32_t X, int32_t Y);
  const std::vector<TD2DVertex>& BarVertices() const { return FBarVertices; }

  std::string Caption;
  // Without a gradient the bar's colour; with one the base of the bands.
  uint32_t BarColor = 0xFF000080u;
  uint32_t TextColor = 0xFFFFFFFFu;
  TD2DGradient Gradient;
  int32_t Max = 100;
  int32_t Min = 0;
  uint8_t Orientation = pbHorizontal;
  int32_t Position = 0;
  // Segments over the full bar; below 1 counts as 1.
  int32_t SegmentCount = 10;
  bool Segmented = false;

 private:
  std::vector<TD2DVertex> FBarVertices;
};
