// Parts that the simulator's overlay dialog windows share: the OK and
// Cancel pair in the window's bottom margin, the group box built from a
// title panel, its label and a frame panel, dates in the user's formats
// and the box that reports a failure.
#pragma once

#include <string>

#include "foundation/file_helpers.h"

#include "overlaygui/d2d_button.h"

class TD2DLabel;
class TD2DPanel;
class TD2DWindow;
struct TD2DGUIStyle;

// OK (left) and Cancel, 76 x 24 each with the window style's close button
// style, side by side in the window's bottom margin, flush with its right
// margin. Call after the window's style is applied.
void CreateDialogButtons(TD2DWindow* Window, const TD2DGUIStyle& Style, TD2DClickEvent OnOK,
                         TD2DClickEvent OnCancel, TD2DImageButton*& OKButton, TD2DImageButton*& CancelButton);

// The group box: the title panel (100 x 14) at (Left, Top) holding the
// title label at (2, -3), and below it the frame (Width x Height) that the
// group's controls go into.
void CreateGroupBox(TD2DWindow* Window, const TD2DGUIStyle& Style, int32_t Left, int32_t Top, int32_t Width,
                    int32_t Height, TD2DLabel*& Title, TD2DPanel*& Frame);

// A date in the user's short date format, and a date and time in the short
// date and the long time format (the pictures' d, m, y, h, n, s and ampm,
// '/' the date and ':' the time separator; anything else is copied). ""
// for a date that is not finite.
std::string ShortDateText(TDateTime Date);
std::string ShortDateLongTimeText(TDateTime Date);

// An error box with Text (the system's reason) over Control's window; the
// window stays open.
void ShowDialogError(TD2DControl* Control, const std::string& Text, const TD2DGUIStyle& Style);
