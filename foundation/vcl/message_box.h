// The system's modal message box for its windows: a dialog built at run
// time from a text, a kind and a set of buttons, with the caption and every
// button caption in the current language. It answers the modal result of
// the button pressed. (Messages inside the 3D view use the overlay GUI's
// own message box.)
//
// Sizes follow dialog units of the message font: a horizontal unit is a
// quarter of the average character width, a vertical unit an eighth of the
// character height (foundation/message_dlg.h has the arithmetic).
#pragma once

#include <memory>
#include <string>

#include "foundation/message_dlg.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_controls.h"

class TMessageForm : public TForm {
  KV_CLASS(TMessageForm, TForm)
 public:
  explicit TMessageForm(TComponent* AOwner);
  // Asks the application's help for the form's help context; the form
  // stays open.
  void HelpButtonClick(TObject* Sender);
};

// Average width of the 52 letters "A".."Z", "a".."z" in the canvas font
// (whole pixels, rounded down) and the character height.
TSize GetAveCharSize(const TCanvas& Canvas);

// Builds the dialog (owned by the application, centred on the screen); the
// caller shows and frees it. An empty caption takes the kind's caption; an
// empty IconName the kind's icon (none for mtCustom). Controls are named
// "Image", "Message" and by button: "Yes", "No", "OK", "Cancel", "Abort",
// "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help".
std::unique_ptr<TMessageForm> CreateMessageForm(const std::string& Caption, const std::string& Msg,
                                                const std::string& IconName, TMsgDlgButtons Buttons,
                                                TMsgDlgType DlgType);

// Builds the dialog, gives it the help context and file, places it at X
// and Y where each is 0 or more (centred otherwise), shows it modally,
// frees it and answers the modal result.
TModalResult MessageDlgPosHelp(const std::string& Caption, const std::string& Msg, const std::string& IconName,
                               TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y,
                               const std::string& HelpFile);
// With the kind's caption, centred.
TModalResult MsgBox(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);
// With an explicit caption, centred.
TModalResult MsgBoxCaption(const std::string& Caption, const std::string& Msg, TMsgDlgType DlgType,
                           TMsgDlgButtons Buttons, int HelpCtx = 0);
