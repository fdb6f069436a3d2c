// What the launcher's modal windows share: Escape as Cancel, and the
// bottom row's picture buttons.
#pragma once

#include "platform/vcl/modal_results.h"

class TForm;
class TImageButton;

// Escape without modifiers closes Form with mrCancel, as its Cancel button
// does. The filter lives as long as the form's widget.
void CancelOnEscape(TForm* Form);
// A 90 x 26 button at (Left, Top) on the small-button pictures, with a bold
// white shadowed caption, closing Form with Result.
TImageButton* MakeLauncherButton(TForm* Form, const char* Name, int Left, int Top, TModalResult Result);
