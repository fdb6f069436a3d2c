/*
 * Turns mouse, focus and enabled changes into what a button shows. The base button draws a glyph
 * quad or a caption itself, shifted while pressed. The image button adds four child panels; its
 * input overrides call the base first and then ShowState to pick the visible panel. ShowState is
 * virtual, so the state button steers the same events to its up or down panels according to FDown.
 * The panel pointers are shared by the state, size and style methods and turn null as children
 * leave, hence the null checks.
 */
#include "overlaygui/d2d_button.h"

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "overlaygui/d2d_desktop.h"

KV_IMPLEMENT_CLASS(TD2DButton, TD2DControl)
KV_IMPLEMENT_CLASS(TD2DImageButton, TD2DButton)
KV_IMPLEMENT_CLASS(TD2DStateButton, TD2DImageButton)

using namespace KvD2DUtils;

void MakeButtonGlyphLayout(const TD2DRect& EnabledRect, const TD2DRect& DisabledRect, const TD2DPoint& UpOffset,
                           const TD2DPoint& DownOffset, TButtonGlyphLayout& Layout) {
  Layout.EnabledRect = EnabledRect;
  Layout.DisabledRect = DisabledRect;
  Layout.UpOffset = UpOffset;
  Layout.DownOffset = DownOffset;
}

// ---------------------------------------------------------------- push button

TD2DButton::TD2DButton(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  FControlOptions = uint8_t((FControlOptions & ~coDblClicks) | coFocusable);
  SetTabStop(true);
  // Without a device no texture is made and FTexture stays null, so ApplyStyle tests it before
  // setting a file name. The delegate is bound to this button and lets a texture change invalidate
  // it.
  if (Direct3D)
    FTexture = Direct3D->TextureManager().CreateTexture("", D3DFMT_UNKNOWN, false,
                                                        MakeDelegate<&TD2DButton::TextureChanged>(this));
}

TD2DButton::~TD2DButton() {
  DestroyTree();
  FTexture.reset();
}

void TD2DButton::SetTextColor(uint32_t C) {
  if (C != FTextColor) FTextColor = C, Invalidate();
}
void TD2DButton::SetDisabledTextColor(uint32_t C) {
  if (C != FDisabledTextColor) FDisabledTextColor = C, Invalidate();
}
void TD2DButton::SetButtonOptions(uint8_t O) {
  if (O != FButtonOptions) FButtonOptions = O, Invalidate();
}
void TD2DButton::SetGlyphLayout(const TButtonGlyphLayout& L) {
  if (!(L == FGlyphLayout)) FGlyphLayout = L, Invalidate();
}

void TD2DButton::ApplyStyle(const TButtonStyle& Style) {
  SetCursor(Style.Cursor);
  CaptionOffsetX = Style.CaptionOffsetX;
  CaptionOffsetY = Style.CaptionOffsetY;
  FocusFrameColor = Style.FocusFrameColor;
  FocusFrameWidth = Style.FocusFrameWidth;
  SetFontName(Style.FontName);
  SetTextColor(Style.TextColor);
  SetDisabledTextColor(Style.DisabledTextColor);
  // Style options only add bits: the default boCenterCaption (1) with a style's boGlyph (2) gives
  // 3, and Paint then takes the glyph branch. A later style without boGlyph does not bring the
  // caption back; SetButtonOptions can, as it replaces the whole value.
  SetButtonOptions(uint8_t(Style.Options | FButtonOptions));
  SetGlyphLayout(Style.GlyphLayout);
  if (FTexture) FTexture->SetFileName(Style.TextureFile);
  Invalidate();
}

// The quad takes its size from the source rectangle, so the glyph is drawn unscaled: a rectangle
// from 10 to 26 across, with X 100 and an offset of 4, gives a quad 16 wide starting at 104.
// Position and colour are baked into the vertices, so a change to them shows only once this has
// run again.
void TD2DButton::UpdateVertices(int32_t X, int32_t Y) {
  TD2DControl::UpdateVertices(X, Y);
  if (!(FButtonOptions & boGlyph)) return;
  const TD2DRect& r = FEnabled ? FGlyphLayout.EnabledRect : FGlyphLayout.DisabledRect;
  const TD2DPoint& o = FLeftDown ? FGlyphLayout.DownOffset : FGlyphLayout.UpOffset;
  BuildTexturedQuadVertices(FGlyphVertices, float(X + o.X), float(Y + o.Y), float(r.Right - r.Left),
                            float(r.Bottom - r.Top), FEnabled ? FTextColor : FDisabledTextColor,
                            PixelRectToTex(FTexture.get(), r));
}

void TD2DButton::Paint(int32_t X, int32_t Y) {
  TDirect3D* d3d = Direct3D();
  // A glyph wins over a caption even when boCenterCaption is set too.
  if (FButtonOptions & boGlyph) {
    if (!d3d) return;
    // The glyph image acts as an alpha mask tinted by the vertex colour.
    d3d->ApplyInternalBlock(TD3DInternalBlock::TextureAlphaBlock);
    d3d->SetTexture(0, FTexture.get());
    d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, FGlyphVertices);
  } else if (!Caption.empty() && Font()) {
    int32_t dx, dy;
    if (FButtonOptions & boCenterCaption) {
      int32_t tw = 0, th = 0;
      Font()->MeasureTextAccel(Caption, false, tw, th);
      // Half the spare room goes on each side, plus one pixel while pressed: in a width of 100,
      // text 41 wide starts at 29, or at 30 when pressed. Text wider than the button gives a
      // negative dx and sticks out on both sides.
      dx = (FWidth - tw) / 2 + (FLeftDown ? 1 : 0);
      dy = (FHeight - th) / 2 + (FLeftDown ? 1 : 0);
    } else {
      const TD2DPoint& o = FLeftDown ? FGlyphLayout.DownOffset : FGlyphLayout.UpOffset;
      dx = o.X;
      dy = o.Y;
    }
    const uint32_t c = FEnabled ? FTextColor : FDisabledTextColor;
    Font()->DrawTextAccel(c, c, float(X + dx + CaptionOffsetX), float(Y + dy + CaptionOffsetY), Caption, false);
  }
  if (FDrawsFocusFrame && Focused() && FocusFrameWidth > 0)
    DrawFrame(TD2DRect{0, 0, FWidth, FHeight}, FocusFrameWidth, FocusFrameColor);
}

void TD2DButton::KeyPress(char& Key) {
  TD2DControl::KeyPress(Key);
  // A disabled button takes no Enter: controls fire no events then.
  if (Key == 13 && FEnabled && OnClick) OnClick(this, 0);
}

void TD2DButton::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DControl::MouseDown(Button, Shift, X, Y);
  Invalidate();  // the glyph moves to its pressed offset
}

void TD2DButton::MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DControl::MouseUp(Button, Shift, X, Y);
  Invalidate();
}

// ---------------------------------------------------------------- image button

TD2DImageButton::TD2DImageButton(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DButton(Direct3D, DirectInput, DirectSound) {
  FDrawsFocusFrame = false;
  // Children must draw before the button's own Paint, or the panels would cover the caption or
  // glyph.
  FControlOptions |= coRenderChildrenFirst;
  DisabledImage = MakeStatePanel();
  PressedImage = MakeStatePanel();
  HotImage = MakeStatePanel();
  NormalImage = MakeStatePanel();
  FCursor = crD2DHandPoint;
  SetColor(0xFF000000u);
  TD2DImageButton::ShowState(false, false, false, true);
}

TD2DImageButton::~TD2DImageButton() { DestroyTree(); }

// The panel gives up coHitTest so that the mouse addresses the button and not the image on it.
// SetParent puts it in the child list, which owns it; the returned pointer is for access only.
TD2DPanel* TD2DImageButton::MakeStatePanel() {
  auto* p = new TD2DPanel(Direct3D(), DirectInput(), DirectSound());
  p->SetControlOptions(uint8_t(p->ControlOptions() & ~coHitTest));
  p->SetColor(0xFFFFFFFFu);
  p->SetBounds(0, 0, FWidth, FHeight);
  p->SetParent(this);
  return p;
}

namespace {
// Compares addresses without reading from Child; a child that is no state panel matches nothing.
void ForgetPanel(TD2DComponent* Child, std::initializer_list<TD2DPanel**> Refs) {
  for (TD2DPanel** r : Refs)
    if (*r == Child) *r = nullptr;
}
}  // namespace

void TD2DImageButton::RemoveChild(TD2DComponent* Child) {
  ForgetPanel(Child, {&DisabledImage, &PressedImage, &HotImage, &NormalImage});
  TD2DButton::RemoveChild(Child);
}

void TD2DStateButton::RemoveChild(TD2DComponent* Child) {
  ForgetPanel(Child, {&DownDisabledImage, &DownPressedImage, &DownHotImage, &DownNormalImage});
  TD2DImageButton::RemoveChild(Child);
}

void TD2DImageButton::ShowPanel(TD2DPanel* P, bool V) {
  if (P && P->Parent()) P->SetVisible(V);
}

// Callers raise one flag, or none to hide the whole set as SetDown does; nothing here enforces
// that.
void TD2DImageButton::ShowState(bool Disabled, bool Pressed, bool Hot, bool Normal) {
  ShowPanel(DisabledImage, Disabled);
  ShowPanel(PressedImage, Pressed);
  ShowPanel(HotImage, Hot);
  ShowPanel(NormalImage, Normal);
}

// A focused button rests on its hot image, which stands in for the focus frame it does not draw.
void TD2DImageButton::ShowIdle() {
  const bool hot = Focused();
  ShowState(false, false, hot, !hot);
}

void TD2DImageButton::MouseEnter(uint8_t Shift, int32_t X, int32_t Y) {
  TD2DButton::MouseEnter(Shift, X, Y);
  if (FEnabled) ShowState(false, false, true, false);
}

void TD2DImageButton::MouseLeave() {
  TD2DButton::MouseLeave();
  if (FEnabled) ShowIdle();
}

void TD2DImageButton::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DButton::MouseDown(Button, Shift, X, Y);
  if (FEnabled) ShowState(false, true, false, false);
}

void TD2DImageButton::MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DButton::MouseUp(Button, Shift, X, Y);
  // Read after the base call because a click handler may have disabled the button; the disabled
  // image must then stay.
  if (!FEnabled) return;
  // After a release outside, an unfocused button returns to normal, while a focused one stays hot.
  const bool hot = (FDesktop && FDesktop->HoverControl() == this) || Focused();
  ShowState(false, false, hot, !hot);
}

void TD2DImageButton::SetEnabled(bool V) {
  // Compared before the base call, while FEnabled still has its old value. Setting the same value
  // again must not replace a hot or pressed image.
  const bool changed = V != FEnabled;
  TD2DButton::SetEnabled(V);
  if (!changed) return;
  if (V)
    ShowIdle();
  else
    ShowState(true, false, false, false);
}

bool TD2DImageButton::SetFocused(bool Value) {
  const bool ok = TD2DButton::SetFocused(Value);
  if (ok && FEnabled) {
    // A focus change during a press must not wipe out the pressed image; MouseUp chooses the next
    // one.
    const bool pressedShown = PressedImage && PressedImage->Visible();
    if (!pressedShown) ShowState(false, false, Value, !Value);
  }
  return ok;
}

void TD2DImageButton::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  TD2DButton::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Uses the size the control holds after the base call, not the arguments. The panels sit at 0, 0
  // because their position is relative to the button.
  for (TD2DPanel* p : {DisabledImage, PressedImage, HotImage, NormalImage})
    if (p) p->SetBounds(0, 0, FWidth, FHeight);
}

void TD2DImageButton::ApplyStyle(const TButtonStyle& Style) {
  TD2DButton::ApplyStyle(Style);
  // The order must match TButtonStateImage, siDisabled (0) to siNormal (3), because the index
  // selects the style.
  TD2DPanel* panels[4] = {DisabledImage, PressedImage, HotImage, NormalImage};
  for (int i = 0; i < 4; ++i)
    if (panels[i]) panels[i]->ApplyStyle(Style.StateImages[i]);
}

void TD2DImageButton::SetImageFile(const std::string& FileName) {
  for (TD2DPanel* p : {DisabledImage, PressedImage, HotImage, NormalImage})
    if (p) p->SetTextureFile(FileName);
}

void TD2DImageButton::SetImageBlendMode(uint8_t Mode) {
  for (TD2DPanel* p : {DisabledImage, PressedImage, HotImage, NormalImage})
    if (p) p->SetBlendMode(Mode);
}

// ---------------------------------------------------------------- state button

TD2DStateButton::TD2DStateButton(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DImageButton(Direct3D, DirectInput, DirectSound) {
  DownDisabledImage = MakeStatePanel();
  DownPressedImage = MakeStatePanel();
  DownHotImage = MakeStatePanel();
  DownNormalImage = MakeStatePanel();
  for (TD2DPanel* p : {DownDisabledImage, DownPressedImage, DownHotImage, DownNormalImage}) p->SetVisible(false);
}

// DestroyTree has to run at this level too: once this destructor ends, virtual calls no longer
// reach this class's RemoveChild, and the down pointers would not be cleared.
TD2DStateButton::~TD2DStateButton() { DestroyTree(); }

void TD2DStateButton::ShowState(bool Disabled, bool Pressed, bool Hot, bool Normal) {
  // While down, the up panels are left alone, since SetDown has already hidden them. While up, the
  // "&& FDown" terms below turn each down panel off.
  if (!FDown) TD2DImageButton::ShowState(Disabled, Pressed, Hot, Normal);
  ShowPanel(DownDisabledImage, Disabled && FDown);
  ShowPanel(DownPressedImage, Pressed && FDown);
  ShowPanel(DownHotImage, Hot && FDown);
  ShowPanel(DownNormalImage, Normal && FDown);
}

void TD2DStateButton::SetDown(bool Value) {
  if (Value == FDown) return;
  FDown = Value;
  // The image set of the new state shows (its disabled image while
  // disabled); the other set hides whole.
  const bool disabled = !FEnabled;
  // FDown is already updated, because ShowState picks the set by it. Going down while enabled
  // shows DownNormalImage; going up shows NormalImage and hides the down set in the same call.
  ShowState(disabled, false, false, !disabled);
  // The qualified call is needed: the override skips the up panels while FDown is set, so they
  // would stay visible under the down set.
  if (FDown) TD2DImageButton::ShowState(false, false, false, false);
}

// The bounds are half open: with a width of 80, a release at X 79 toggles and one at 80 does not.
// Auto-repeat buttons never toggle here.
void TD2DStateButton::MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  // Only a release that clicks toggles (a right click or a release
  // outside would otherwise flip the state without telling anyone); the
  // click then already sees the new state.
  const bool clicks = FEnabled && Button == mbLeft && !(FControlOptions & coAutoRepeat) && FDesktop &&
                      FDesktop->PressedControl() && X >= 0 && X < FWidth && Y >= 0 && Y < FHeight;
  if (clicks && Toggle) SetDown(!FDown);
  TD2DImageButton::MouseUp(Button, Shift, X, Y);
}

void TD2DStateButton::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  TD2DImageButton::SetBounds(ALeft, ATop, AWidth, AHeight);
  for (TD2DPanel* p : {DownDisabledImage, DownPressedImage, DownHotImage, DownNormalImage})
    if (p) p->SetBounds(0, 0, FWidth, FHeight);
}

void TD2DStateButton::ApplyStyle(const TButtonStyle& Style) {
  TD2DImageButton::ApplyStyle(Style);
  Toggle = Style.Toggle;
  // Same order as the up set, four places on: i = 2 gives DownHotImage the style at index 6,
  // siDownHot.
  TD2DPanel* panels[4] = {DownDisabledImage, DownPressedImage, DownHotImage, DownNormalImage};
  for (int i = 0; i < 4; ++i)
    if (panels[i]) panels[i]->ApplyStyle(Style.StateImages[4 + i]);
}

void TD2DStateButton::SetImageFile(const std::string& FileName) {
  TD2DImageButton::SetImageFile(FileName);
  for (TD2DPanel* p : {DownDisabledImage, DownPressedImage, DownHotImage, DownNormalImage})
    if (p) p->SetTextureFile(FileName);
}

void TD2DStateButton::SetImageBlendMode(uint8_t Mode) {
  TD2DImageButton::SetImageBlendMode(Mode);
  for (TD2DPanel* p : {DownDisabledImage, DownPressedImage, DownHotImage, DownNormalImage})
    if (p) p->SetBlendMode(Mode);
}

// ---------------------------------------------------------------- creation

namespace {
// Parent must not be null, as its device objects are passed on to the new button. SetParent comes
// last, so the button joins the tree with its size, style and handler in place.
template <class T>
void CreateButton(T*& Button, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                  TD2DClickEvent OnClick, const TButtonStyle& Style) {
  Button = new T(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  Button->SetBounds(X, Y, Width, Height);
  Button->ApplyStyle(Style);
  Button->OnClick = std::move(OnClick);
  Button->SetParent(Parent);
}
}  // namespace

void CreateD2DImageButton(TD2DImageButton*& Button, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                          int32_t Height, TD2DClickEvent OnClick, const TButtonStyle& Style) {
  CreateButton(Button, Parent, X, Y, Width, Height, std::move(OnClick), Style);
}

void CreateD2DStateButton(TD2DStateButton*& Button, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                          int32_t Height, TD2DClickEvent OnClick, const TButtonStyle& Style) {
  CreateButton(Button, Parent, X, Y, Width, Height, std::move(OnClick), Style);
}
