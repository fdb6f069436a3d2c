/*
 * Keeps position and percentage as two forms of one value: setting either recomputes the other
 * over the range. The gradient is rendered in advance at the full inner size, again whenever size,
 * colours, orientation or border change. Painting then copies only the part the percentage covers
 * and fills the rest with the control's colour.
 */
#include "foundation/vcl/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "foundation/format_settings.h"
#include "foundation/rounding.h"
#include "platform/core/numbers.h"

KV_IMPLEMENT_CLASS(TProgressBarEx, TCustomControl)

TProgressBarEx::TProgressBarEx(TComponent* AOwner) : TCustomControl(AOwner) {
  SetClickEvents(true);
  // The size has to be set before the gradient is built from it: 150 by 16 with the single border
  // gives an image of 148 by 14.
  SetBounds(Left(), Top(), 150, 16);
  SetColor(clBtnFace);
  BuildGradient();
}

void TProgressBarEx::Changed() { Invalidate(); }

void TProgressBarEx::SetMin(int Value) {
  // Min stays strictly below Max, so the range used as a divisor is never zero. To move 0..100 up
  // to 200..300, set Max first; Min 200 would be ignored while Max is 100.
  if (Value >= FMax) return;
  FMin = Value;
  // Fits the old position into the new range and recomputes the percentage: position 10 with Min
  // raised to 20 becomes 20, at 0 percent.
  SetPosition(FPosition);
}

void TProgressBarEx::SetMax(int Value) {
  if (Value <= FMin) return;
  FMax = Value;
  SetPosition(FPosition);
}

void TProgressBarEx::SetPosition(int Value) {
  FPosition = std::clamp(Value, FMin, FMax);
  const double range = static_cast<double>(int64_t{FMax} - FMin);
  // For 50..250 and position 100 this is 50 / 200, or 25 percent.
  FPercentage =
      std::clamp(static_cast<float>(static_cast<double>(int64_t{FPosition} - FMin) / range * 100.0), 0.0f, 100.0f);
  Changed();
}

void TProgressBarEx::SetPercentage(float Value) {
  // Written as a negation because every comparison with NaN is false, which sends NaN to 0 too.
  if (!(Value > 0)) Value = 0;
  FPercentage = std::min(Value, 100.0f);
  const double range = static_cast<double>(int64_t{FMax} - FMin);
  // Only the position is rounded. Over 0..5, 50 percent gives 2.5 and so position 2, while the
  // percentage stays 50.
  const double offset = std::nearbyint(range / 100.0 * FPercentage);
  FPosition = static_cast<int>(std::clamp<int64_t>(int64_t{FMin} + static_cast<int64_t>(offset), FMin, FMax));
  Changed();
}

void TProgressBarEx::SetOrientation(TProgressBarOrientation Value) {
  FOrientation = Value;
  BuildGradient();
}
void TProgressBarEx::SetColorStart(TColor Value) {
  FColorStart = Value;
  BuildGradient();
}
void TProgressBarEx::SetColorEnd(TColor Value) {
  FColorEnd = Value;
  BuildGradient();
}
void TProgressBarEx::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  BuildGradient();
}
void TProgressBarEx::SetShowCaption(bool Value) {
  FShowCaption = Value;
  Changed();
}
void TProgressBarEx::SetCaptionPrefix(const std::string& Value) {
  FCaptionPrefix = Value;
  Changed();
}
void TProgressBarEx::SetCaptionSuffix(const std::string& Value) {
  FCaptionSuffix = Value;
  Changed();
}
void TProgressBarEx::SetDigits(int Value) {
  FDigits = std::clamp(Value, 0, 18);
  Changed();
}

std::string TProgressBarEx::CaptionText() const {
  std::string number = FloatToStrF(FPercentage, ffFixed, 7, FDigits);
  const char sep = LocaleFormatSettings().DecimalSeparator;
  // Done before joining, so dots in the prefix and suffix are kept.
  std::replace(number.begin(), number.end(), '.', sep);
  return FCaptionPrefix + number + FCaptionSuffix;
}

void TProgressBarEx::Resize() {
  BuildGradient();
  TCustomControl::Resize();
}

void TProgressBarEx::BuildGradient() {
  const int inset = FBorderStyle == TBorderStyle::bsSingle ? 2 : 0;
  const int w = std::max(Width() - inset, 0), h = std::max(Height() - inset, 0);
  if (w == 0 || h == 0) {
    // A null image is the sign for BarLength and Paint that there is no room for a bar.
    FGradient = QImage();
    Changed();
    return;
  }
  FGradient = QImage(w, h, QImage::Format_RGB32);
  const int32_t c0 = ColorToRGB(FColorStart), c1 = ColorToRGB(FColorEnd);
  const bool horizontal = FOrientation == pbHorizontal;
  const int n = horizontal ? w : h;
  // Dividing by n - 1 makes the last line exactly the end colour. The minimum of 2 avoids a
  // division by zero when the length is one pixel.
  const float last = static_cast<float>(std::max(n, 2) - 1);
  auto channel = [](int32_t rgb, int shift) { return static_cast<float>((rgb >> shift) & 0xFF); };
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / last;
    int v[3];
    for (int c = 0; c < 3; ++c) {
      const float a = channel(c0, 8 * c), b = channel(c1, 8 * c);
      v[c] = FastRound(a + (b - a) * t);
    }
    // $00BBGGRR: red is the low byte.
    const QRgb rgb = qRgb(v[0], v[1], v[2]);
    if (horizontal)
      for (int y = 0; y < h; ++y) FGradient.setPixel(i, y, rgb);
    else
      for (int x = 0; x < w; ++x) FGradient.setPixel(x, i, rgb);
  }
  Changed();
}

int TProgressBarEx::BarLength() const {
  if (FGradient.isNull()) return 0;
  const int n = FOrientation == pbHorizontal ? FGradient.width() : FGradient.height();
  // For example, 148 pixels at 25 percent give 37.
  return FastRound(static_cast<float>(n) * FPercentage / 100.0f);
}

void TProgressBarEx::Paint(TPaintCanvas& Canvas) {
  TRect r{0, 0, Width(), Height()};
  // BF_ADJUST shrinks r to the area inside the border, which everything below except the caption
  // is placed by.
  if (FBorderStyle == TBorderStyle::bsSingle) Canvas.DrawEdge(r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  int bar = 0;
  if (!FGradient.isNull()) {
    bar = BarLength();
    const bool horizontal = FOrientation == pbHorizontal;
    const int bw = horizontal ? bar : FGradient.width(), bh = horizontal ? FGradient.height() : bar;
    // Copied one to one, so a growing bar uncovers the gradient and shows the end colour only when
    // full.
    if (bw > 0 && bh > 0) Canvas.CopyRect({r.Left, r.Top, r.Left + bw, r.Top + bh}, FGradient, {0, 0, bw, bh});
  }
  Canvas.Brush.Color = Color();
  if (FOrientation == pbHorizontal)
    Canvas.FillRect({r.Left + bar, r.Top, r.Right, r.Bottom});
  else
    Canvas.FillRect({r.Left, r.Top + bar, r.Right, r.Bottom});
  if (FShowCaption) {
    const std::string text = CaptionText();
    const TSize size = Canvas.TextExtent(text);
    // A clear brush lets the bar show through behind the caption.
    Canvas.Brush.Style = TBrushStyle::bsClear;
    Canvas.Font.Assign(Font());
    Canvas.TextOut((Width() - size.cx) / 2, (Height() - size.cy) / 2, text);
  }
}
