/*
 * Builds a modal message dialog and returns the user's answer. CreateMessageForm measures the
 * text, button captions and icon, passes the sizes to LayoutMessageForm, and then creates the
 * child controls in the rectangles it gets back. MsgBox and MsgBoxCaption fill in defaults for
 * MessageDlgPosHelp, which adds help and position and runs the dialog.
 */
#include "foundation/vcl/message_box.h"

KV_IMPLEMENT_CLASS(TMessageForm, TForm)

namespace {
// Widths per language and button, kept for the run.
TButtonWidthCache GButtonWidths;

// Component names, not the captions shown. They are indexed by the button's enum value, so the
// order has to match TMsgDlgBtn.
const char* const ButtonNames[MsgDlgBtnCount] = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                                                 "Ignore", "All", "NoToAll", "YesToAll", "Help"};

TStandardIcon KindIcon(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning: return TStandardIcon::siExclamation;
    case mtError: return TStandardIcon::siHand;
    case mtInformation: return TStandardIcon::siAsterisk;
    case mtConfirmation: return TStandardIcon::siQuestion;
    case mtCustom: break;
  }
  return TStandardIcon::siNone;
}
}  // namespace

// The font has to be set here, before CreateMessageForm measures on the form's canvas; otherwise
// the layout would not fit the text drawn.
TMessageForm::TMessageForm(TComponent* AOwner) : TForm(AOwner) { SetFont(Screen()->MessageFont()); }

void TMessageForm::HelpButtonClick(TObject*) { Application()->HelpContext(HelpContext()); }

TSize GetAveCharSize(const TCanvas& Canvas) {
  std::string letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += c;
  for (char c = 'a'; c <= 'z'; ++c) letters += c;
  TSize s = Canvas.TextExtent(letters);
  // Integer average over the 52 letters: a width of 364 pixels gives 7.
  return {s.cx / 52, s.cy};
}

std::unique_ptr<TMessageForm> CreateMessageForm(const std::string& Caption, const std::string& Msg,
                                                const std::string& IconName, TMsgDlgButtons Buttons,
                                                TMsgDlgType DlgType) {
  auto form = std::make_unique<TMessageForm>(Application());
  form->SetBorderStyle(bsDialog);
  form->SetBiDiMode(Application()->BiDiMode());
  TCanvas& canvas = form->Canvas();

  TMessageLayoutInput in;
  TSize ave = GetAveCharSize(canvas);
  in.AveCharWidth = ave.cx;
  in.CharHeight = ave.cy;
  in.ScreenWidth = Screen()->Width();
  in.ScreenHeight = Screen()->Height();
  in.Buttons = Buttons;
  in.RightToLeft = Application()->UseRightToLeftReading();
  const TLanguage language = GetLanguage();
  // Only requested buttons are measured. With tfAccelChar the accelerator mark itself adds no
  // width.
  for (int b = 0; b < MsgDlgBtnCount; ++b)
    if (Buttons.Contains(static_cast<TMsgDlgBtn>(b)))
      in.ButtonWidths[b] = GButtonWidths.Width(language, static_cast<TMsgDlgBtn>(b), [&](const std::string& c) {
        return canvas.MeasureText(c, 0, tfSingleLine | tfAccelChar).Width();
      });
  const TTextFormat textFormat = tfWordBreak | tfExpandTabs;
  TRect text = canvas.MeasureText(Msg, MessageWrapWidth(in.ScreenWidth), textFormat);
  in.TextWidth = text.Width();
  // An empty message counts as having no height, whatever the measurement returns.
  in.TextHeight = Msg.empty() ? 0 : text.Height();
  // A given name takes precedence over the message type. If the icon comes back empty, no image is
  // created and the layout is told so; the type's icon is not tried instead.
  TIcon icon = !IconName.empty() ? LoadIconByName(IconName) : LoadStandardIcon(KindIcon(DlgType));
  in.HasIcon = !icon.Empty();

  const TMessageLayout layout = LayoutMessageForm(in);
  form->SetBounds(layout.Left, layout.Top, layout.ClientWidth, layout.ClientHeight);
  form->SetCaption(Caption.empty() ? DlgTypeCaption(DlgType) : Caption);

  if (in.HasIcon) {
    // The form owns this and the other child controls and frees them, so the raw pointers are not
    // deleted here.
    auto* image = new TImage(form.get());
    image->SetName("Image");
    image->SetParent(form.get());
    image->SetPicture(icon);
    image->SetBounds(layout.Icon.Left, layout.Icon.Top, layout.Icon.Width, layout.Icon.Height);
  }
  auto* label = new TLabel(form.get());
  label->SetName("Message");
  label->SetParent(form.get());
  // Sizing to the text would override the rectangle from the layout.
  label->SetAutoSize(false);
  label->SetWordWrap(true);
  label->SetBiDiMode(form->BiDiMode());
  label->SetCaption(Msg);
  label->SetBounds(layout.Text.Left, layout.Text.Top, layout.Text.Width, layout.Text.Height);

  for (const TPlacedButton& p : layout.Buttons) {
    auto* button = new TButton(form.get());
    button->SetName(ButtonNames[static_cast<int>(p.Kind)]);
    button->SetParent(form.get());
    button->SetCaption(ButtonCaption(p.Kind));
    button->SetModalResult(ButtonModalResult(p.Kind));
    button->SetDefault(p.Default);
    button->SetCancel(p.Cancel);
    button->SetBounds(p.Bounds.Left, p.Bounds.Top, p.Bounds.Width, p.Bounds.Height);
    // The help button runs a handler, while the others answer through their modal result.
    if (p.Kind == mbHelp) button->OnClick = MakeDelegate<&TMessageForm::HelpButtonClick>(form.get());
    if (p.Default) form->SetActiveControl(button);
  }
  return form;
}

TModalResult MessageDlgPosHelp(const std::string& Caption, const std::string& Msg, const std::string& IconName,
                               TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y,
                               const std::string& HelpFile) {
  std::unique_ptr<TMessageForm> form = CreateMessageForm(Caption, Msg, IconName, Buttons, DlgType);
  form->SetHelpContext(HelpCtx);
  form->SetHelpFile(HelpFile);
  // A negative coordinate keeps the position from the layout, separately for each axis.
  if (X >= 0) form->SetLeft(X);
  if (Y >= 0) form->SetTop(Y);
  return form->ShowModal();
}

TModalResult MsgBox(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  // The empty caption and icon name select those of the message type, and -1 leaves the position
  // to the layout.
  return MessageDlgPosHelp("", Msg, "", DlgType, Buttons, HelpCtx, -1, -1, "");
}

TModalResult MsgBoxCaption(const std::string& Caption, const std::string& Msg, TMsgDlgType DlgType,
                           TMsgDlgButtons Buttons, int HelpCtx) {
  return MessageDlgPosHelp(Caption, Msg, "", DlgType, Buttons, HelpCtx, -1, -1, "");
}
