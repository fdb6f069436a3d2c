#include "simulator/app/end_to_end_overlay.h"

#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_edit_box.h"

TD2DEditBox* PlaceFocusedEditBox(TD2DDesktop& Desktop, int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  auto* box = new TD2DEditBox(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound());
  box->SetBounds(X, Y, Width, Height);
  box->SetParent(&Desktop);
  Desktop.FocusControl(box);
  return box;
}

std::string EditBoxText(const TD2DEditBox& Box) { return Box.Text(); }

void ClearOverlayFocus(TD2DDesktop& Desktop) { Desktop.FocusControl(nullptr); }
