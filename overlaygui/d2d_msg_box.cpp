#include "overlaygui/d2d_msg_box.h"

#include <algorithm>

#include "engine3d/device/d2d_fonts.h"
#include "foundation/message_dlg.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_label.h"

KV_IMPLEMENT_CLASS(TD2DMsgBox, TD2DWindow)

namespace {

// Inner spacing around the text: top, bottom and each side, pixels.
struct TTextSpacing {
  int32_t Top, Bottom, Side;
};
constexpr TTextSpacing kNoteSpacing{1, 1, 5};
constexpr TTextSpacing kBoxSpacing{10, 10, 10};

TD2DDesktop* DesktopOf(TD2DControl* Control) {
  if (auto* desktop = dynamic_cast<TD2DDesktop*>(Control)) return desktop;
  return Control ? Control->Desktop() : nullptr;
}

}  // namespace

TD2DMsgBox::TD2DMsgBox(TD2DDesktop* Desktop, const std::string& Msg, const TD2DGUIStyle& AStyle)
    : TD2DWindow(Desktop->Direct3D(), Desktop->DirectInput(), Desktop->DirectSound()), Style(AStyle) {
  (void)Msg;
  OnMouseDown = [this](TD2DControl* Sender, uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
    TimedClick(Sender, Button, Shift, X, Y);
  };
  CloseAction = caFree;
}

TD2DMsgBox::~TD2DMsgBox() { DestroyTree(); }

void TD2DMsgBox::Simulate(const TSimInfo& SimInfo) {
  TD2DWindow::Simulate(SimInfo);
  if (!Timed) return;
  RemainingTime -= SimInfo.RealDT;
  if (RemainingTime < 0.0f) {
    // Once: the closed note is only waiting for the desktop to free it.
    Timed = false;
    Close(mrNone);
  }
}

void TD2DMsgBox::ArrangeText(TD2DDesktop* Desktop, const std::string& Msg) {
  const TTextSpacing s = Timed ? kNoteSpacing : kBoxSpacing;
  const TD2DRect margins = Margins();
  CreateD2DCaptionLabel(FText, this, s.Side, margins.Top + s.Top, 100, 20, Msg, taLeftJustify, Style.Label);
  FText->WordWrap = true;
  int32_t w = 0, h = 0;
  if (ID2DFont* font = FText->Font()) {
    font->MeasureText(Msg, false, w, h);
    w = std::min(w, Desktop->Width() * 3 / 4 - 2 * s.Side);
    // A desktop too narrow for any text still gets a box that holds its
    // frame.
    w = std::max(w, 1);
    font->MeasureWrappedText(w, Msg, h, w, false);
  }
  int32_t boxWidth = w + 2 * s.Side;
  int32_t boxHeight = h + margins.Top + margins.Bottom + s.Top + s.Bottom;
  if (!Timed) {
    boxWidth = std::max(boxWidth, kMinWidth);
    boxHeight = std::max(boxHeight, kMinHeight);
  }
  FText->SetBounds(s.Side, margins.Top + s.Top, w, h);
  SetBounds((Desktop->Width() - boxWidth) / 2, (Desktop->Height() - boxHeight) / 2, boxWidth, boxHeight);
  FText->OnMouseDown = [this](TD2DControl* Sender, uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
    TimedClick(Sender, Button, Shift, X, Y);
  };
}

void TD2DMsgBox::ButtonClick(TD2DControl* Sender, uint8_t Shift) {
  (void)Shift;
  auto* button = dynamic_cast<TD2DButton*>(Sender);
  if (!button) return;
  // The captions of every language differ, so a caption names its button;
  // none (the Help button) closes with no result.
  static constexpr TMsgDlgBtn kOrder[] = {mbYes, mbNo,     mbOK,    mbCancel,  mbAbort,
                                          mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll};
  for (TMsgDlgBtn b : kOrder)
    if (ButtonCaption(b) == button->Caption) {
      Close(ButtonModalResult(b));
      return;
    }
  Close(mrNone);
}

void TD2DMsgBox::TimedClick(TD2DControl* Sender, uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  (void)Sender, (void)Button, (void)Shift, (void)X, (void)Y;
  if (Timed) {
    Timed = false;
    Close(mrNone);
  }
}

void D2DMessageDlg(TD2DControl* Control, const std::string& Caption, const std::string& Msg, uint8_t DlgType,
                   uint16_t Buttons, TD2DNotifyEvent OnClose, const TD2DGUIStyle& Style) {
  TD2DDesktop* desktop = DesktopOf(Control);
  if (!desktop) return;
  auto* box = new TD2DMsgBox(desktop, Msg, Style);
  box->ApplyStyle(box->Width(), box->Height(), false, Style.Window);
  box->SetFormOptions(box->FormOptions() | foModal);
  box->Caption = DlgType == kD2DMsgCustom ? Caption : DlgTypeCaption(static_cast<TMsgDlgType>(DlgType));
  box->OnClose = std::move(OnClose);
  box->ArrangeText(desktop, Msg);
  int32_t count = 0;
  for (int bit = 0; bit < MsgDlgBtnCount; ++bit) count += (Buttons >> bit) & 1;
  const TD2DRect margins = box->Margins();
  int32_t k = 0;
  for (int bit = 0; bit < MsgDlgBtnCount; ++bit) {
    if (!((Buttons >> bit) & 1)) continue;
    TD2DImageButton* button = nullptr;
    const int32_t left = box->Width() - margins.Right - (count - k) * TD2DMsgBox::kButtonWidth;
    CreateD2DImageButton(button, box, left, box->Height() - margins.Bottom, TD2DMsgBox::kButtonWidth,
                         TD2DMsgBox::kButtonHeight,
                         [box](TD2DControl* Sender, uint8_t Shift) { box->ButtonClick(Sender, Shift); },
                         Style.Window.CloseButton);
    button->Caption = ButtonCaption(static_cast<TMsgDlgBtn>(bit));
    ++k;
  }
  box->SetParent(desktop);
}

void D2DShowTimedMessage(TD2DControl* Control, const std::string& Msg, int32_t X, float Duration, int32_t Y,
                         const TD2DGUIStyle& Style) {
  TD2DDesktop* desktop = DesktopOf(Control);
  if (!desktop) return;
  auto* box = new TD2DMsgBox(desktop, Msg, Style);
  box->Timed = true;
  box->RemainingTime = Duration;
  box->SetFormOptions(box->FormOptions() & ~foSizeable);
  box->SetColor1(Style.Window.Color1);
  box->SetColor2(Style.Window.Color2);
  box->SetColor3(Style.Window.Color3);
  box->SetColor4(Style.Window.Color4);
  box->ArrangeText(desktop, Msg);
  const int32_t left = X + box->Width() > desktop->Width() ? desktop->Width() - box->Width() : X;
  box->SetBounds(left, Y, box->Width(), box->Height());
  box->SetParent(desktop);
}
