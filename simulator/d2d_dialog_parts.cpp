#include "simulator/d2d_dialog_parts.h"

#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_panel.h"

void CreateDialogButtons(TD2DWindow* Window, const TD2DGUIStyle& Style, TD2DClickEvent OnOK,
                         TD2DClickEvent OnCancel, TD2DImageButton*& OKButton, TD2DImageButton*& CancelButton) {
  const TD2DRect m = Window->Margins();
  const int32_t top = Window->Height() - m.Bottom;
  CreateD2DImageButton(OKButton, Window, Window->Width() - m.Right - 152, top, 76, 24, std::move(OnOK),
                       Style.Window.CloseButton);
  CreateD2DImageButton(CancelButton, Window, Window->Width() - m.Right - 76, top, 76, 24, std::move(OnCancel),
                       Style.Window.CloseButton);
}

void CreateGroupBox(TD2DWindow* Window, const TD2DGUIStyle& Style, int32_t Left, int32_t Top, int32_t Width,
                    int32_t Height, TD2DLabel*& Title, TD2DPanel*& Frame) {
  TD2DPanel* titlePanel = nullptr;
  CreateD2DPanel(titlePanel, Window, Left, Top, 100, 14, Style.Group.TitlePanel);
  CreateD2DLabel(Title, titlePanel, 2, -3, 100, 17, Style.Group.Title);
  CreateD2DPanel(Frame, Window, Left, Top + 14, Width, Height, Style.Group.Frame);
}
