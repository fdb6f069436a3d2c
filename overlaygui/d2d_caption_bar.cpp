/*
 * Draws a title bar from child buttons and a caption text, and passes clicks on to the host
 * window, the desktop or a callback. Changes of caption, alignment, style or menu state all end in
 * UpdateLayout, which settles visibility, sizes the bar, places the buttons and stores FCaptionX
 * for Paint. Placement waits for the device objects, so CreateDeviceObjects runs the layout again.
 * FCaptionVisible, cleared by MenuOpened and set by MenuClosed, decides whether caption and window
 * buttons take part at all.
 */
#include "overlaygui/d2d_caption_bar.h"

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/direct3d.h"
#include "overlaygui/d2d_desktop.h"
#include "platform/core/host_window.h"

KV_IMPLEMENT_CLASS(TD2DCaptionBar, TD2DPanel)

TD2DCaptionBar::TD2DCaptionBar(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                               IHostWindow* HostForm)
    : TD2DPanel(Direct3D, DirectInput, DirectSound), FHostForm(HostForm) {
  FMarginLeft = FMarginTop = FMarginRight = FMarginBottom = 0;
  FColor1 = FColor2 = FColor3 = FColor4 = 0xD0303080u;
  CloseButton = MakeButton<TD2DImageButton>(&TD2DCaptionBar::CloseClick);
  MaximizeButton = MakeButton<TD2DImageButton>(&TD2DCaptionBar::MaximizeClick);
  MenuButton = MakeButton<TD2DStateButton>(&TD2DCaptionBar::MenuClick);
  // The menu handler reads the button's state to choose between opening
  // and closing; a toggling button would already be down on the click
  // that should open the menu.
  MenuButton->Toggle = false;
  MinimizeButton = MakeButton<TD2DImageButton>(&TD2DCaptionBar::MinimizeClick);
  ExtraButton = MakeButton<TD2DImageButton>(&TD2DCaptionBar::ExtraClick);
  UpdateLayout();
}

// Torn down here, while the object is still a TD2DCaptionBar: a virtual call made from a base
// destructor would no longer reach this class's RemoveChild.
TD2DCaptionBar::~TD2DCaptionBar() { DestroyTree(); }

// Returns a button already parented to the bar, so the caller only stores the pointer. The 11 by
// 11 size holds until ApplyStyle sets another, and UpdateLayout supplies the position.
template <class T>
T* TD2DCaptionBar::MakeButton(void (TD2DCaptionBar::*Handler)(TD2DControl*, uint8_t)) {
  auto* b = new T(Direct3D(), DirectInput(), DirectSound());
  b->SetParent(this);
  b->SetColor(0xFFFFFFFFu);
  b->SetBounds(0, 0, 11, 11);
  // The handler captures the bar itself, so a button must not be clicked after the bar is gone.
  b->OnClick = [this, Handler](TD2DControl* Sender, uint8_t Shift) { (this->*Handler)(Sender, Shift); };
  return b;
}

// Clears the matching pointer before the base class lets go of the child. The null tests in the
// rest of the class depend on this.
void TD2DCaptionBar::RemoveChild(TD2DComponent* Child) {
  for (TD2DImageButton** b : {&CloseButton, &MaximizeButton, &MinimizeButton, &ExtraButton})
    if (*b == Child) *b = nullptr;
  if (MenuButton == Child) MenuButton = nullptr;
  TD2DPanel::RemoveChild(Child);
}

void TD2DCaptionBar::CreateDeviceObjects() {
  TD2DPanel::CreateDeviceObjects();
  // Earlier layouts without device objects stopped after setting visibility, so the measuring and
  // placing is made up for here.
  UpdateLayout();
}

void TD2DCaptionBar::SetCaption(const std::string& Text) {
  if (Text == FCaption) return;
  FCaption = Text;
  UpdateLayout();
}

void TD2DCaptionBar::SetAlignRight(bool Value) {
  if (Value == FAlignRight) return;
  FAlignRight = Value;
  UpdateLayout();
}

void TD2DCaptionBar::ApplyStyle(const TCaptionBarStyle& Style) {
  // The record is copied first, so it may be the skin's live record.
  const TCaptionBarStyle s = Style;
  TD2DPanel::ApplyStyle(s.Panel);
  // Comes after the panel style so that the record's own Color decides the bar's colour.
  SetColor(s.Color);
  AutoSize = s.AutoSize;
  if (CloseButton) CloseButton->ApplyStyle(s.Close.Style);
  if (MaximizeButton) MaximizeButton->ApplyStyle(s.Maximize.Style);
  if (MenuButton) {
    // The down state is carried across the restyle because MenuClick reads it to choose between
    // opening and closing.
    const bool down = MenuButton->Down();
    MenuButton->ApplyStyle(s.Menu.Style);
    MenuButton->SetDown(down);
  }
  if (MinimizeButton) MinimizeButton->ApplyStyle(s.Minimize.Style);
  if (ExtraButton) ExtraButton->ApplyStyle(s.Extra.Style);
  ButtonSpacing = s.ButtonSpacing;
  Buttons = s.Buttons;
  ActiveColor = s.ActiveColor;
  InactiveColor = s.InactiveColor;
  CaptionIndent = s.CaptionIndent;
  CaptionY = s.CaptionY;
  CaptionShadow = s.CaptionShadow;
  ShadowColor = s.ShadowColor;
  ShadowOffset = s.ShadowOffset;
  // Stored directly, since SetAlignRight would run a layout before the button sizes below are set.
  FAlignRight = s.AlignRight;
  const std::pair<TD2DButton*, const TCaptionButtonStyle*> sized[] = {
      {CloseButton, &s.Close}, {MaximizeButton, &s.Maximize}, {MenuButton, &s.Menu},
      {MinimizeButton, &s.Minimize}, {ExtraButton, &s.Extra}};
  // Only the sizes change here; they must be in place before UpdateLayout adds up the widths.
  for (auto [b, bs] : sized)
    if (b) b->SetBounds(b->Left(), b->Top(), bs->Width, bs->Height);
  UpdateLayout();
}

bool TD2DCaptionBar::IsCaptionArea(TD2DPoint P) const {
  // Right and bottom edges are exclusive: on a bar 200 wide, X 199 is inside and 200 is not.
  if (P.X < 0 || P.X >= FWidth || P.Y < 0 || P.Y >= FHeight) return false;
  for (TD2DButton* b : std::initializer_list<TD2DButton*>{CloseButton, MaximizeButton, MinimizeButton, ExtraButton,
                                                          MenuButton}) {
    if (!b) continue;
    const TD2DRect r = b->GetBoundsRect();
    if (P.X >= r.Left && P.X < r.Right && P.Y >= r.Top && P.Y < r.Bottom) return false;
  }
  return true;
}

// Hiding the caption drops text and window buttons from the width sum, so with AutoSize the bar
// narrows to its margins.
void TD2DCaptionBar::MenuOpened() {
  FCaptionVisible = false;
  if (MenuButton) MenuButton->SetDown(true);
  UpdateLayout();
}

void TD2DCaptionBar::MenuClosed() {
  FCaptionVisible = true;
  if (MenuButton) MenuButton->SetDown(false);
  UpdateLayout();
}

void TD2DCaptionBar::UpdateLayout() {
  // 1. Visibility.
  const std::pair<TD2DImageButton*, uint8_t> windowButtons[] = {
      {ExtraButton, cbExtra}, {MinimizeButton, cbMinimize}, {MaximizeButton, cbMaximize}, {CloseButton, cbClose}};
  // With Buttons at 7 (1 + 2 + 4) the extra button, bit 8, is hidden. This must precede the width
  // sum, which counts visible buttons only.
  for (auto [b, bit] : windowButtons)
    if (b) b->SetVisible((Buttons & bit) && FCaptionVisible);
  if (MenuButton) MenuButton->SetVisible(true);
  // 2.
  if (!HasState(dsDeviceObjects)) return;
  // 3.
  int32_t bw = 0;
  // Each visible button brings one gap with it: three of width 11 with spacing 4 give 45.
  for (auto [b, bit] : windowButtons)
    if (b && b->Visible()) bw += b->Width() + ButtonSpacing;
  // 4.
  int32_t tw = 0;
  if (FCaptionVisible) {
    int32_t w = 0, h = 0;
    if (Font()) Font()->MeasureText(FCaption, false, w, h);
    tw = w + 2 * CaptionIndent;
  }
  // 5.
  int32_t width = FWidth, height = FHeight;
  // The text width does not affect the height, which is the sum of the top and bottom margins. A
  // negative bw, possible with negative spacing, is not taken off the width.
  if (AutoSize) {
    width = FMarginLeft + tw + FMarginRight + (bw > 0 ? bw : 0);
    height = FMarginTop + FMarginBottom;
  }
  const int32_t desktopWidth = FDesktop ? FDesktop->Width() : 0;
  // Integer division drops the half pixel: height 20 and button 11 give 4.
  auto centred = [height](TD2DButton* b) { return (height - b->Height()) / 2; };
  if (FAlignRight) {
    // 6. At the desktop's right edge, the menu button at the bar's left
    // end, nearest to the desktop menu.
    SetBounds(desktopWidth - width, 0, width, height);
    // Buttons follow the text, extra first and close last. With no left margin, a text of 100 and
    // indent 5, they start at 110, then 125 and 140 for width 11 and spacing 4.
    int32_t x = FMarginLeft + tw;
    for (auto [b, bit] : windowButtons)
      if (b && b->Visible()) {
        b->SetBounds(x, centred(b), b->Width(), b->Height());
        x += b->Width() + ButtonSpacing;
      }
    if (MenuButton) MenuButton->SetBounds(0, FTop, MenuButton->Width(), MenuButton->Height());
    FCaptionX = FMarginLeft + CaptionIndent;
  } else {
    // 7.
    SetBounds(0, 0, width, height);
    int32_t x = ButtonSpacing;
    // Walks the table backwards so that close comes leftmost. Three buttons of 11 with spacing 4
    // land at 4, 19 and 34; the last ends at 45, which equals bw, so the caption can start at bw
    // plus its indent.
    for (int i = 3; i >= 0; --i) {
      TD2DImageButton* b = windowButtons[i].first;
      if (b && b->Visible()) {
        b->SetBounds(x, centred(b), b->Width(), b->Height());
        x += b->Width() + ButtonSpacing;
      }
    }
    if (MenuButton) MenuButton->SetBounds(FWidth - MenuButton->Width(), FTop, MenuButton->Width(), MenuButton->Height());
    FCaptionX = bw + CaptionIndent;
  }
  Invalidate();
}

void TD2DCaptionBar::Paint(int32_t X, int32_t Y) {
  TD2DPanel::Paint(X, Y);
  if (!FCaptionVisible || !Font() || FCaption.empty()) return;
  // Without a host window the inactive colour is used.
  const uint32_t color = FHostForm && FHostForm->IsActiveWindow() ? ActiveColor : InactiveColor;
  // The shadow goes first so that the caption covers it.
  if (CaptionShadow)
    Font()->DrawText(ShadowColor, FCaption, float(X + FCaptionX + ShadowOffset), float(Y + CaptionY + ShadowOffset),
                     false);
  Font()->DrawText(color, FCaption, float(X + FCaptionX), float(Y + CaptionY), false);
}

// No device counts as windowed, so maximise and minimise still work then.
bool TD2DCaptionBar::DeviceWindowed() const { return !Direct3D() || Direct3D()->Windowed(); }

void TD2DCaptionBar::CloseClick(TD2DControl*, uint8_t) {
  if (FHostForm) FHostForm->PostClose();
}

void TD2DCaptionBar::MaximizeClick(TD2DControl*, uint8_t) {
  if (!FHostForm || !DeviceWindowed()) return;
  // Any state other than Maximized, including Minimized, leads to Maximized.
  FHostForm->SetWindowState(FHostForm->WindowState() == THostWindowState::Maximized ? THostWindowState::Normal
                                                                                   : THostWindowState::Maximized);
}

void TD2DCaptionBar::MinimizeClick(TD2DControl*, uint8_t) {
  if (!FHostForm || !DeviceWindowed()) return;
  // A main or modal window takes the whole application down with it; another window is minimised
  // alone.
  if (FHostForm->IsMainOrModal())
    FHostForm->MinimizeApplication();
  else
    FHostForm->SetWindowState(THostWindowState::Minimized);
}

void TD2DCaptionBar::MenuClick(TD2DControl*, uint8_t) {
  if (!FDesktop || !MenuButton) return;
  // The button does not toggle itself; its state comes from MenuOpened and MenuClosed.
  if (MenuButton->Down())
    FDesktop->CloseMenu();
  else
    FDesktop->ShowMenu();
}

void TD2DCaptionBar::ExtraClick(TD2DControl*, uint8_t) {
  if (OnExtraClick) OnExtraClick(this);
}
