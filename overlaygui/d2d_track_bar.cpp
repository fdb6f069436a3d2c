/*
 * Slides a child button, Thumb, along a track and turns its place into an integer position. The
 * thumb's mouse events come back through ThumbDown and ThumbMove, which feed SetPosition; that
 * clamps, places the button through UpdateThumb and fires OnChange. Drawing has two stages:
 * UpdateVertices builds the background, track and tick geometry, and Paint draws what was last
 * built. Horizontal bars grow to the right and vertical ones upwards, so the vertical formulas
 * count from Max.
 */
#include "overlaygui/d2d_track_bar.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/direct3d.h"
#include "overlaygui/d2d_border_paint.h"

KV_IMPLEMENT_CLASS(TD2DTrackBar, TD2DControl)

using namespace KvD2DUtils;

namespace {
int32_t RoundEven(double V) { return int32_t(std::nearbyint(V)); }
// More tick lines than this are closer than a pixel on any screen.
constexpr int32_t MaxTicks = 4096;
}  // namespace

TD2DTrackBar::TD2DTrackBar(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  // Changes two bits and keeps the rest of the base class's options.
  FControlOptions = uint8_t((FControlOptions | coFocusable) & ~coDblClicks);
  SetTabStop(true);
  SetMargins({0, 0, 0, 0});
  SetColor(0);
  Thumb = new TD2DImageButton(Direct3D, DirectInput, DirectSound);
  Thumb->FocusFrameWidth = 0;
  // The handlers capture the bar itself, so the thumb must not outlive it; the destructor takes
  // the tree down while the bar still exists.
  Thumb->OnMouseDown = [this](TD2DControl*, uint8_t Button, uint8_t, int32_t X, int32_t Y) { ThumbDown(Button, X, Y); };
  Thumb->OnMouseMove = [this](TD2DControl*, uint8_t Shift, int32_t X, int32_t Y) { ThumbMove(Shift, X, Y); };
  Thumb->OnMouseUp = [this](TD2DControl*, uint8_t, uint8_t, int32_t, int32_t) { FThumbDragging = false; };
  Thumb->SetBounds(0, 0, FThumbWidth, FThumbHeight);
  Thumb->SetParent(this);
  UpdateThumb();
}

TD2DTrackBar::~TD2DTrackBar() { DestroyTree(); }

void TD2DTrackBar::RemoveChild(TD2DComponent* Child) {
  // UpdateThumb and the size setters test this pointer, so they do nothing to a thumb that has
  // been removed.
  if (Child == Thumb) Thumb = nullptr;
  TD2DControl::RemoveChild(Child);
}

void TD2DTrackBar::CreateDeviceObjects() {
  TD2DControl::CreateDeviceObjects();
  UpdateThumb();
}

// ---- values

void TD2DTrackBar::SetPosition(int32_t Value) {
  // std::clamp needs a lower bound not above the upper one, so a Max below Min is raised to Min
  // here. With Min 10 and Max 5, each request gives 10.
  Value = std::clamp(Value, FMin, std::max(FMin, FMax));
  if (Value == FPosition) return;
  FPosition = Value;
  UpdateThumb();
  if (OnChange) OnChange(this);
}

void TD2DTrackBar::SetParams(int32_t APosition, int32_t AMin, int32_t AMax) {
  FMin = AMin;
  FMax = AMax;
  if (APosition < FMin)
    APosition = FMin;
  else if (APosition > FMax)
    APosition = FMax;
  // Stored directly instead of through SetPosition, so setting the parameters does not fire
  // OnChange.
  FPosition = APosition;
  UpdateThumb();
  Invalidate();
}

void TD2DTrackBar::SetMax(int32_t Value) {
  FMax = Value;
  // FMax is already the new value, so SetPosition clamps against it. A Max below Min leaves the
  // position at Min: with Min 0, SetMax(-5) moves it to 0.
  if (Value < FPosition) SetPosition(Value);
  Invalidate();
}

void TD2DTrackBar::SetTickStep(float Value) {
  if (Value != FTickStep) FTickStep = Value, Invalidate();
}

void TD2DTrackBar::SetTickLength(int32_t Value) {
  if (Value != FTickLength) FTickLength = Value, Invalidate();
}

void TD2DTrackBar::SetThumbWidth(int32_t Value) {
  FThumbWidth = Value;
  if (Thumb) Thumb->SetBounds(Thumb->Left(), Thumb->Top(), FThumbWidth, FThumbHeight);
}

void TD2DTrackBar::SetThumbHeight(int32_t Value) {
  FThumbHeight = Value;
  if (Thumb) Thumb->SetBounds(Thumb->Left(), Thumb->Top(), FThumbWidth, FThumbHeight);
}

void TD2DTrackBar::SetOrientation(uint8_t Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  UpdateThumb();
  Invalidate();
}

void TD2DTrackBar::ApplyStyle(const TTrackBarStyle& S) {
  SetBorder(S.Border);
  // The margins have to be in place before the UpdateThumb call at the end, which scales the
  // position over the length between them.
  SetMargins(S.Margins);
  TickColor = S.TickColor;
  TrackColor = S.TrackColor;
  SetColor(S.Color);
  SetCursor(S.Cursor);
  if (Thumb) {
    Thumb->ApplyStyle(S.Thumb);
    Thumb->SetBounds(Thumb->Left(), Thumb->Top(), S.ThumbWidth, S.ThumbHeight);
    // Read back from the button, so the stored size is the one it really took and UpdateThumb
    // passes that same size on.
    FThumbWidth = Thumb->Width();
    FThumbHeight = Thumb->Height();
  }
  UpdateThumb();
  Invalidate();
}

// ---- layout

void TD2DTrackBar::UpdateThumb() {
  if (!Thumb) return;
  // Max not above Min leaves the thumb at the start.
  const int32_t span = Span();
  int32_t x, y;
  if (FOrientation == tbHorizontal) {
    const float scale = span > 0 ? float(FWidth - FMarginLeft - FMarginRight) / float(span) : 0.0f;
    x = RoundEven(double(float(FPosition - FMin) * scale)) + FMarginLeft - Thumb->Width() / 2;
    y = RoundEven(FHeight / 2.0 - FThumbHeight / 2.0);
  } else {
    const float scale = span > 0 ? float(FHeight - FMarginTop - FMarginBottom) / float(span) : 0.0f;
    x = RoundEven(FWidth / 2.0 - FThumbWidth / 2.0);
    // Counted down from Max, which puts the largest value at the top.
    y = RoundEven(double(float(FMax - FPosition) * scale)) + FMarginTop - Thumb->Height() / 2;
  }
  Thumb->SetBounds(x, y, FThumbWidth, FThumbHeight);
}

// ---- drawing

void TD2DTrackBar::UpdateVertices(int32_t X, int32_t Y) {
  FTickVertices.clear();
  // The first quad fills the whole control. The returned pointer is where the track's quad goes,
  // and the two together are the 4 triangles that Paint draws.
  TD2DVertex* v = BuildQuadTriangles(FBarVertices, float(X), float(Y), float(FWidth), float(FHeight), FColor1);
  const bool horizontal = FOrientation == tbHorizontal;
  const int32_t iw = FWidth - FMarginLeft - FMarginRight, ih = FHeight - FMarginTop - FMarginBottom;
  // The track leaves a strip of FTickLength free for the ticks: at the bottom of a horizontal bar,
  // at the right of a vertical one.
  if (horizontal)
    BuildQuadTriangles(v, float(X + FMarginLeft), float(Y + FMarginTop), float(iw), float(ih - FTickLength),
                       TrackColor);
  else
    BuildQuadTriangles(v, float(X + FMarginLeft), float(Y + FMarginTop), float(iw - FTickLength), float(ih),
                       TrackColor);
  // Written as a negated comparison so that a NaN step is refused along with 0 and negative ones.
  if (!(FTickStep > 0)) return;
  // A bar without a range has one tick, at the start.
  const double steps = Span() > 0 ? double(Span()) / double(FTickStep) : 0.0;
  // The cap is applied while the value is still a double, since a tiny tick step could give a
  // count too large for int32_t.
  const int32_t n = int32_t(std::min<double>(std::nearbyint(steps), MaxTicks));
  // In pixels, unlike Span(). Ticks start half a thumb in from the margin and spread over the
  // rest: an inner width of 200, a thumb of 20, a span of 100 and a tick step of 25 give 4 steps
  // of 45 pixels, so 5 ticks at 10, 55, 100, 145 and 190.
  const double span = horizontal ? iw - FThumbWidth : ih - FThumbHeight;
  const double step = steps > 0 ? span / steps : 0.0;
  // One tick more than there are steps, with two vertices for each line.
  FTickVertices.resize(size_t(n + 1) * 2);
  for (int32_t i = 0; i <= n; ++i) {
    TD2DVertex* t = &FTickVertices[size_t(i) * 2];
    if (horizontal) {
      const double x0 = std::nearbyint(X + FMarginLeft + FThumbWidth / 2.0);
      const auto x = float(RoundEven(i * step + x0));
      BuildLineVertices(t, x, float(Y + FHeight - FMarginBottom - FTickLength), x, float(Y + FHeight - FMarginBottom),
                        TickColor);
    } else {
      const double y0 = std::nearbyint(Y + FMarginTop + FThumbHeight / 2.0);
      const auto y = float(RoundEven(i * step + y0));
      BuildLineVertices(t, float(X + FWidth - FMarginRight - FTickLength), y, float(X + FWidth - FMarginRight), y,
                        TickColor);
    }
  }
}

void TD2DTrackBar::Paint(int32_t X, int32_t Y) {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, 4, FBarVertices);
  // ShowTicks is looked at only here, so turning the ticks on or off needs no new vertices.
  if (ShowTicks && FTickStep > 0 && !FTickVertices.empty())
    d3d->DrawPrimitiveCtrl(D3DPT_LINELIST, uint32_t(FTickVertices.size() / 2), FTickVertices.data());
  if (FBorder) DrawCtrlBorder(FBorder, X, Y, FWidth, FHeight);
}

// ---- mouse

void TD2DTrackBar::ThumbDown(uint8_t Button, int32_t X, int32_t Y) {
  if (Button != mbLeft || !FEnabled) return;
  FThumbDragging = true;
  // Kept unchanged for the whole drag, as the point of the thumb that should stay under the
  // pointer.
  FThumbDownAt = {X, Y};
}

void TD2DTrackBar::ThumbMove(uint8_t, int32_t X, int32_t Y) {
  if (!FThumbDragging || !Thumb || !Thumb->LeftDown() || !FEnabled) return;
  const int32_t span = Span();
  const int32_t inner = FOrientation == tbHorizontal ? FWidth - FMarginLeft - FMarginRight
                                                     : FHeight - FMarginTop - FMarginBottom;
  // No range or no track: nothing to slide along.
  if (span <= 0 || inner <= 0) return;
  const double pixelsPerUnit = double(inner) / span;
  const double moved = FOrientation == tbHorizontal ? X - FThumbDownAt.X : FThumbDownAt.Y - Y;
  // Added to the current position, not to one saved at the press, so X and Y have to be relative
  // to the thumb, which moves along. A move too small for a unit is not lost: at 4 pixels a unit,
  // 1 pixel rounds to 0 but still counts in the next event's distance.
  SetPosition(FPosition + RoundEven(moved / pixelsPerUnit));
}

void TD2DTrackBar::MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  const int32_t iw = FWidth - FMarginLeft - FMarginRight;
  const int32_t half = FThumbWidth / 2;
  if (FEnabled && ClickToPosition && Button == mbLeft && iw > 0 && FMarginLeft - half < X &&
      X < iw + 2 * half && FMarginTop < Y && Y < FHeight - FMarginTop - FMarginBottom)
    SetPosition(FMin + RoundEven(double(Span()) * (X - FMarginLeft) / iw));
  TD2DControl::MouseUp(Button, Shift, X, Y);
}

// ---- creation

void CreateD2DTrackBar(TD2DTrackBar*& TrackBar, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                       int32_t Height, uint8_t Orientation, const TTrackBarStyle& Style) {
  // Parent is dereferenced at once and must not be null. It also supplies the three devices, so
  // both controls share them.
  TrackBar = new TD2DTrackBar(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  TrackBar->SetBounds(X, Y, Width, Height);
  TrackBar->SetOrientation(Orientation);
  TrackBar->ApplyStyle(Style);
  // Attached last, so the bar joins its parent with its bounds, orientation and style already set.
  TrackBar->SetParent(Parent);
}

void CreateD2DTrackBarEx(TD2DTrackBar*& TrackBar, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                         int32_t Height, uint8_t Orientation, TD2DNotifyEvent OnChange, int32_t TickStep,
                         const TTrackBarStyle& Style) {
  TrackBar = new TD2DTrackBar(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  TrackBar->SetBounds(X, Y, Width, Height);
  TrackBar->SetOrientation(Orientation);
  // The step is a whole number of position units here; 0 or less gives a bar without ticks.
  TrackBar->SetTickStep(float(TickStep));
  TrackBar->ApplyStyle(Style);
  TrackBar->OnChange = std::move(OnChange);
  TrackBar->SetParent(Parent);
}
