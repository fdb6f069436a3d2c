#include "overlaygui/d2d_label.h"

#include <cmath>
#include <numbers>

#include "engine3d/device/d2d_fonts.h"

KV_IMPLEMENT_CLASS(TD2DLabel, TD2DControl)

namespace {

constexpr long double Pi = std::numbers::pi_v<long double>;

// The anchor of a rotated caption, chosen by the quadrant its angle lies
// in so that the text sits against the corner its anchor is nearest to.
// The limits are compared in extended precision: the 32-bit angle nearest
// to pi/2, which lies just above it, counts as the next quadrant.
TD2DPoint LeftAnchor(long double a, const TD2DTextBounds& b, int32_t X, int32_t Y, int32_t W, int32_t H) {
  if (a <= Pi / 2) return {X - b.Left, Y};
  if (a <= Pi) return {X + W, Y - b.Top};
  if (a <= 3 * Pi / 2) return {X + W - b.Right, Y + H};
  return {X, Y + H - b.Bottom};
}

// Right-aligned text pivots on its top-right corner; its limits lie a hair
// above the quadrant boundaries, so that an angle of exactly pi/2, pi or
// 3 pi/2 in 32-bit precision stays in the lower quadrant.
TD2DPoint RightAnchor(long double a, const TD2DTextBounds& b, int32_t X, int32_t Y, int32_t W, int32_t H) {
  if (a <= 0.5000001L * Pi) return {X + W, Y + H - b.Bottom};
  if (a <= 1.000001L * Pi) return {X - b.Left, Y + H};
  if (a <= 1.500001L * Pi) return {X, Y - b.Top};
  return {X + W - b.Right, Y};
}

}  // namespace

void MakeLabelStyle(uint32_t Color, const std::string& FontName, bool Shadow, uint32_t ShadowColor,
                    int32_t ShadowOffsetX, int32_t ShadowOffsetY, TLabelStyle& Style) {
  Style.Color = Color;
  Style.FontName = FontName;
  Style.Shadow = Shadow;
  Style.ShadowColor = ShadowColor;
  Style.ShadowOffsetX = ShadowOffsetX;
  Style.ShadowOffsetY = ShadowOffsetY;
}

TD2DLabel::TD2DLabel(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  FControlOptions &= uint8_t(~coDblClicks);
}

TD2DLabel::~TD2DLabel() { DestroyTree(); }

void TD2DLabel::ApplyStyle(const TLabelStyle& Style) {
  SetColor(Style.Color);
  SetFontName(Style.FontName);
  Shadow = Style.Shadow;
  ShadowColor = Style.ShadowColor;
  ShadowOffsetX = Style.ShadowOffsetX;
  ShadowOffsetY = Style.ShadowOffsetY;
}

float TD2DLabel::NormalizedAngle(float Angle) {
  if (!std::isfinite(Angle)) return 0;
  const long double turn = 2 * Pi;
  if (Angle >= 0 && Angle < float(turn)) return Angle;
  long double a = std::fmod(static_cast<long double>(Angle), turn);
  if (a < 0) a += turn;
  const float f = float(a);
  return f >= float(turn) ? 0.0f : f;
}

void TD2DLabel::Paint(int32_t X, int32_t Y) {
  ID2DFont* font = Font();
  if (!font || Caption.empty()) return;
  const int32_t W = FWidth, H = FHeight;
  const uint32_t color = FColor1;
  // Each draw goes first at the shadow's offset in the shadow colour.
  auto twice = [&](int32_t ax, int32_t ay, auto&& draw) {
    if (Shadow) draw(ShadowColor, float(ax + ShadowOffsetX), float(ay + ShadowOffsetY));
    draw(color, float(ax), float(ay));
  };
  if (Angle == 0) {
    switch (Alignment) {
      case taLeftJustify:
        if (WordWrap) {
          font->DrawWrappedText(W, color, float(X), float(Y), Caption, false);
          return;
        }
        twice(X, Y, [&](uint32_t c, float x, float y) { font->DrawText(c, Caption, x, y, false); });
        return;
      case taRightJustify:
        twice(X + W, Y, [&](uint32_t c, float x, float y) { font->DrawTextRight(c, Caption, x, y, false); });
        return;
      case taCenter:
        twice(X + W / 2, Y + H / 2,
              [&](uint32_t c, float x, float y) { font->DrawTextCentered(c, Caption, x, y, false); });
        return;
      default: return;
    }
  }
  const float a = NormalizedAngle(Angle);
  TD2DTextBounds b;
  switch (Alignment) {
    case taLeftJustify: {
      font->MeasureRotatedText(Caption, false, a, b);
      const TD2DPoint p = LeftAnchor(a, b, X, Y, W, H);
      twice(p.X, p.Y, [&](uint32_t c, float x, float y) { font->DrawTextRotated(c, Caption, a, x, y, false); });
      return;
    }
    case taRightJustify: {
      font->MeasureRotatedTextRight(Caption, false, a, b);
      const TD2DPoint p = RightAnchor(a, b, X, Y, W, H);
      twice(p.X, p.Y, [&](uint32_t c, float x, float y) { font->DrawTextRotatedRight(c, Caption, a, x, y, false); });
      return;
    }
    case taCenter:
      twice(X + W / 2, Y + H / 2,
            [&](uint32_t c, float x, float y) { font->DrawTextRotatedCentered(c, Caption, a, x, y, false); });
      return;
    default: return;
  }
}

void CreateD2DLabel(TD2DLabel*& Label, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                    const TLabelStyle& Style) {
  Label = new TD2DLabel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  Label->SetBounds(X, Y, Width, Height);
  Label->ApplyStyle(Style);
  Label->SetParent(Parent);
}

void CreateD2DCaptionLabel(TD2DLabel*& Label, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                           int32_t Height, const std::string& Caption, uint8_t Alignment, const TLabelStyle& Style) {
  Label = new TD2DLabel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  Label->SetBounds(X, Y, Width, Height);
  Label->ApplyStyle(Style);
  Label->Caption = Caption;
  Label->Alignment = Alignment;
  Label->SetParent(Parent);
}
