/*
 * Maps an integer position to a thumb rectangle on a track, and mouse input back to a position.
 * UpdateLayout places the arrow buttons and works out FTrackLength; UpdateThumb turns that length,
 * the range and the page size into FThumbRect, which Paint draws and MouseDown tests against.
 * Arrow clicks, presses beside the thumb, drags and wheel turns go through SetPosition, which
 * clamps, moves the thumb and then reports. ApplyStyle picks its half by the kind the bar has at
 * that moment, so SetKind comes first.
 */
#include "overlaygui/d2d_scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/d2d_ctrl_border.h"
#include "overlaygui/d2d_border_paint.h"

KV_IMPLEMENT_CLASS(TD2DScrollBar, TD2DControl)

namespace {
// Halves go to the even neighbour in the default rounding mode: 21.5 gives 22, 20.5 gives 20.
int32_t RoundEven(double V) { return int32_t(std::nearbyint(V)); }
int32_t PieceWidth(const TCtrlBorder* B, TBorderPiece P) {
  if (!B) return 0;
  const TGfxRect& r = B->Pieces().Rect[P];
  return r.right - r.left;
}
int32_t PieceHeight(const TCtrlBorder* B, TBorderPiece P) {
  if (!B) return 0;
  const TGfxRect& r = B->Pieces().Rect[P];
  return r.bottom - r.top;
}
}  // namespace

TD2DScrollBar::TD2DScrollBar(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  // Assigned, not added to the base class's options, so no other option bit survives.
  FControlOptions = coHitTest;
  auto makeArrow = [&](int32_t Step) {
    auto* b = new TD2DImageButton(Direct3D, DirectInput, DirectSound);
    b->SetControlOptions(uint8_t(b->ControlOptions() & ~coFocusable));
    // Square until a style sizes them: an unstyled bar must not cover its
    // owner with arrows of a control's default size.
    b->SetBounds(0, 0, 16, 16);
    // The button is a control of its own, so the bar's FEnabled is tested here. SmallChange is
    // read at each click, so a later change to it applies at once.
    b->OnClick = [this, Step](TD2DControl*, uint8_t) {
      if (FEnabled) SetPosition(FPosition + Step * SmallChange);
    };
    b->SetParent(this);
    return b;
  };
  DecButton = makeArrow(-1);
  DecButton2 = makeArrow(-1);
  IncButton = makeArrow(+1);
  SetParams(0, 0, 100);
  UpdateLayout();
}

// Called here, while the object is still a TD2DScrollBar, so that a RemoveChild call made during
// the teardown reaches the override below.
TD2DScrollBar::~TD2DScrollBar() { DestroyTree(); }

// Clears the member that points at a leaving button. UpdateLayout, SetArrowRects and ApplyStyle
// test these pointers, so they stay usable after a button has gone.
void TD2DScrollBar::RemoveChild(TD2DComponent* Child) {
  if (Child == IncButton) IncButton = nullptr;
  if (Child == DecButton) DecButton = nullptr;
  if (Child == DecButton2) DecButton2 = nullptr;
  TD2DControl::RemoveChild(Child);
}

// ---- values

void TD2DScrollBar::SetPosition(int32_t Value) {
  if (Value > FMax)
    Value = FMax;
  else if (Value < FMin)
    Value = FMin;
  if (Value == FPosition) return;
  FPosition = Value;
  // The thumb moves before OnChange runs, so a handler that reads ThumbRect sees the new place.
  UpdateThumb();
  if (OnChange) OnChange(this);
}

void TD2DScrollBar::SetParams(int32_t APosition, int32_t AMin, int32_t AMax) {
  FMin = AMin;
  FMax = AMax;
  FRange = FMax - FMin;
  SetPosition(APosition);
  // SetPosition returns early when the position stays the same, yet a new range still changes the
  // thumb's length and offset.
  UpdateThumb();
}

void TD2DScrollBar::SetMax(int32_t Value) {
  if (Value == FMax || Value < FMin) return;
  FMax = Value;
  if (Value < FPosition)
    SetPosition(Value);
  else
    UpdateThumb();
}

void TD2DScrollBar::SetPageSize(int32_t Value) {
  if (Value == FPageSize) return;
  FPageSize = Value;
  UpdateThumb();
}

void TD2DScrollBar::SetKind(uint8_t Value) {
  if (Value == FKind) return;
  FKind = Value;
  // FKind is already the new one here, because ConstrainBounds reads it to decide which side the
  // border fixes. The explicit layout afterwards also serves a square bar, whose exchanged sides
  // are equal.
  SetBounds(FLeft, FTop, FHeight, FWidth);
  UpdateLayout();
}

void TD2DScrollBar::SetArrows(uint8_t Value) {
  if (Value == FArrows) return;
  FArrows = Value;
  UpdateLayout();
}

// ---- style

void TD2DScrollBar::SetBorder(TCtrlBorder* B) {
  TD2DControl::SetBorder(B);
  SetBounds(FLeft, FTop, FWidth, FHeight);
}

// With a border, the thickness across the bar comes from its top left piece and the requested
// value is overwritten: a vertical bar asked to be 40 wide becomes 13 with a 13 wide piece. The
// length along the bar is left as asked.
void TD2DScrollBar::ConstrainBounds(int32_t&, int32_t&, int32_t& AWidth, int32_t& AHeight) {
  if (!FBorder) return;
  if (FKind == sbHorizontal)
    AHeight = PieceHeight(FBorder, bpTopLeft);
  else
    AWidth = PieceWidth(FBorder, bpTopLeft);
}

void TD2DScrollBar::SetArrowRects(int32_t ArrowWidth, int32_t ArrowHeight, const TD2DRect& DecPressed,
                                  const TD2DRect& DecNormal, const TD2DRect& IncPressed,
                                  const TD2DRect& IncNormal) {
  auto give = [&](TD2DImageButton* b, const TD2DRect& pressed, const TD2DRect& normal) {
    if (!b) return;
    b->SetBounds(b->Left(), b->Top(), ArrowWidth, ArrowHeight);
    // The disabled, normal and hot states share one rectangle; only the pressed state has its own.
    for (TD2DPanel* p : {b->DisabledImage, b->NormalImage, b->HotImage})
      if (p) p->SetTextureRect(normal);
    if (b->PressedImage) b->PressedImage->SetTextureRect(pressed);
  };
  give(DecButton, DecPressed, DecNormal);
  give(DecButton2, DecPressed, DecNormal);
  give(IncButton, IncPressed, IncNormal);
  UpdateLayout();
}

void TD2DScrollBar::ApplyStyle(const TScrollBarStyle& S) {
  for (TD2DImageButton* b : {DecButton, DecButton2, IncButton})
    if (b) b->SetImageFile(S.ArrowImageFile);
  if (FKind == sbHorizontal) {
    // Set before SetBorder and SetArrowRects, since the layout they lead to measures the thumb
    // with this border. SetArrowRects comes last and lays out again with the final arrow sizes.
    ThumbBorder = S.HorzThumbBorder;
    SetBorder(S.HorzBorder);
    SetArrowRects(S.HorzArrowWidth, S.HorzArrowHeight, S.LeftArrowPressed, S.LeftArrowNormal, S.RightArrowPressed,
                  S.RightArrowNormal);
  } else {
    ThumbBorder = S.VertThumbBorder;
    SetBorder(S.VertBorder);
    SetArrowRects(S.VertArrowWidth, S.VertArrowHeight, S.UpArrowPressed, S.UpArrowNormal, S.DownArrowPressed,
                  S.DownArrowNormal);
  }
}

// ---- layout

void TD2DScrollBar::UpdateLayout() {
  // Layout can be asked for before the constructor has made all three buttons, or after one has
  // been removed.
  if (!DecButton || !DecButton2 || !IncButton) return;
  const bool vertical = FKind == sbVertical;
  if (vertical) {
    const double cx = FMarginLeft + (FWidth - FMarginLeft - FMarginRight) / 2.0;
    auto x = [&](TD2DImageButton* b) { return RoundEven(cx - b->Width() / 2.0); };
    DecButton->SetLeft(x(DecButton)), DecButton->SetTop(FMarginTop);
    IncButton->SetLeft(x(IncButton)), IncButton->SetTop(FHeight - IncButton->Height() - FMarginBottom);
    DecButton2->SetLeft(x(DecButton2));
    // The second decrement button sits directly before the increment button. Hidden buttons are
    // placed too, so showing one later needs only its visibility and the track length updated.
    DecButton2->SetTop(FHeight - IncButton->Height() - DecButton2->Height() - FMarginBottom);
  } else {
    const double cy = FMarginTop + (FHeight - FMarginTop - FMarginBottom) / 2.0;
    auto y = [&](TD2DImageButton* b) { return RoundEven(cy - b->Height() / 2.0); };
    DecButton->SetLeft(FMarginLeft), DecButton->SetTop(y(DecButton));
    IncButton->SetLeft(FWidth - IncButton->Width() - FMarginRight), IncButton->SetTop(y(IncButton));
    DecButton2->SetLeft(IncButton->Left() - DecButton2->Width()), DecButton2->SetTop(y(DecButton2));
  }
  auto length = [&](TD2DImageButton* b) { return vertical ? b->Height() : b->Width(); };
  int32_t l = vertical ? FHeight : FWidth;
  DecButton->SetVisible(FArrows == saDecInc || FArrows == saAll);
  DecButton2->SetVisible(FArrows == saDec2Inc || FArrows == saAll);
  IncButton->SetVisible(FArrows != saNone);
  // Only visible arrows take room from the track. A bar 100 high with arrows of 12 and no margins
  // keeps 100 - 36 = 64 with all three, and 76 with two.
  for (TD2DImageButton* b : {DecButton, DecButton2, IncButton})
    if (b->Visible()) l -= length(b);
  l -= vertical ? FMarginTop + FMarginBottom : FMarginLeft + FMarginRight;
  FTrackLength = l;
  if (ThumbBorder) UpdateThumb();
}

int32_t TD2DScrollBar::ThumbLength() const {
  return FKind == sbVertical ? FThumbRect.Bottom - FThumbRect.Top : FThumbRect.Right - FThumbRect.Left;
}

// Example: Max 100, page 50 and a track of 64 give a ratio of 50 / 150 and a length of 21, which
// leaves 43 free. Position 50 of 0 to 100 is then offset by 21.5, rounded to 22, and a leading
// arrow of 12 puts the thumb at 34 to 55.
void TD2DScrollBar::UpdateThumb() {
  FRange = FMax - FMin;
  // The denominator is Max, not Range: a range that does not start at 0
  // gets the thumb of one that does.
  const double den = double(FMax) + double(FPageSize);
  const double ratio = den >= 1 ? std::min(double(FPageSize) / den, 1.0) : 1.0;
  int32_t len = RoundEven(FTrackLength * ratio);
  const TCtrlBorder* t = ThumbBorder;
  const int32_t least =
      FKind == sbVertical
          ? PieceWidth(t, bpTopLeft) + PieceWidth(t, bpTopRight)
          : PieceHeight(t, bpTopLeft) + (t ? t->Pieces().Rect[bpBottomLeft].bottom - t->Pieces().Rect[bpBottomRight].top
                                           : 0);
  // The least length may exceed the track: 13 on a track of 4 makes free -9, and the test below
  // then keeps the thumb at the start.
  len = std::max(len, least);
  const int32_t free = FTrackLength - len;
  // A range of 0 (or a reversed one) puts the thumb at the start instead
  // of dividing by it.
  const double offset = free >= 1 && FRange > 0 ? double(FPosition - FMin) / FRange * free : 0.0;
  // Only DecButton lies before the track. DecButton2 sits at the far end, so it shortens the track
  // without shifting its start.
  const int32_t start = (FArrows == saDecInc || FArrows == saAll) && DecButton
                            ? (FKind == sbVertical ? DecButton->Height() : DecButton->Width())
                            : 0;
  if (FKind == sbHorizontal) {
    const double cy = FMarginTop + (FHeight - FMarginTop - FMarginBottom) / 2.0;
    // Without a ThumbBorder the thickness is 0. The rectangle is then empty and no press can hit
    // it, so each press counts as one beside the thumb.
    const int32_t h = PieceHeight(t, bpTop);
    const int32_t left = RoundEven(offset) + start + FMarginLeft;
    const int32_t top = RoundEven(cy - h / 2.0);
    FThumbRect = {left, top, left + len, top + h};
  } else {
    const double cx = FMarginLeft + (FWidth - FMarginLeft - FMarginRight) / 2.0;
    const int32_t w = PieceWidth(t, bpLeft);
    const int32_t left = RoundEven(cx - w / 2.0);
    const int32_t top = RoundEven(offset) + start + FMarginTop;
    FThumbRect = {left, top, left + w, top + len};
  }
}

// ---- drawing

void TD2DScrollBar::Paint(int32_t X, int32_t Y) {
  if (FBorder) DrawCtrlBorder(FBorder, X, Y, FWidth, FHeight);
  if (FEnabled && ThumbBorder)
    DrawCtrlBorder(ThumbBorder, X + FThumbRect.Left, Y + FThumbRect.Top, FThumbRect.Right - FThumbRect.Left,
                   FThumbRect.Bottom - FThumbRect.Top);
}

// ---- mouse

void TD2DScrollBar::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DControl::MouseDown(Button, Shift, X, Y);
  if (!FEnabled || Button != mbLeft) return;
  const TD2DRect& r = FThumbRect;
  // X and Y are relative to the bar, as FThumbRect is. The right and bottom edges are outside,
  // matching the width and height that Paint draws.
  if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) {
    FDragging = true;
    FDragStartPosition = FPosition;
    FDragFrom = {X, Y};
    return;
  }
  if (FKind == sbVertical)
    SetPosition(Y < r.Top ? FPosition - LargeChange : FPosition + LargeChange);
  else
    SetPosition(X < r.Left ? FPosition - LargeChange : FPosition + LargeChange);
}

void TD2DScrollBar::MouseMove(uint8_t Shift, int32_t X, int32_t Y) {
  TD2DControl::MouseMove(Shift, X, Y);
  if (!FDragging || !FLeftDown || FRange <= 0) return;
  // A thumb that fills the track has nowhere to go.
  const int32_t free = FTrackLength - ThumbLength();
  if (free <= 0) return;
  const int32_t moved = FKind == sbVertical ? Y - FDragFrom.Y : X - FDragFrom.X;
  // Measured from the press, not from the last move, so rounding does not add up and the thumb
  // finds the pointer again after an overshoot. With 43 free pixels and a range of 100, a move of
  // 10 gives 23.26, so 23.
  SetPosition(FDragStartPosition + RoundEven(double(FRange) * moved / free));
}

void TD2DScrollBar::MouseWheel(uint8_t Shift, int16_t WheelDelta, int32_t X, int32_t Y) {
  TD2DControl::MouseWheel(Shift, WheelDelta, X, Y);
  WheelScroll(WheelDelta);
}

void TD2DScrollBar::WheelScroll(int16_t WheelDelta) {
  if (!Enabled() || !Visible() || WheelDelta == 0) return;
  // The division drops the fraction: a delta of 60 gives 1 step and -100 gives -2. A delta of 30
  // gives 0, which the next line raises to one step in the direction of the turn.
  int32_t steps = int32_t(WheelDelta) * 3 / 120;
  if (steps == 0) steps = WheelDelta > 0 ? 1 : -1;
  SetPosition(FPosition - steps * SmallChange);
}

void TD2DScrollBar::MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  // The release of any button ends the drag, and does so before the base class handles the event.
  FDragging = false;
  TD2DControl::MouseUp(Button, Shift, X, Y);
}
