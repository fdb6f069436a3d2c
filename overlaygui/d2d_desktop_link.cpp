#include "overlaygui/d2d_desktop_link.h"

#include "engine3d/device/direct3d.h"
#include "overlaygui/d2d_view_release.h"

TD2DDesktopLink::TD2DDesktopLink(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : FDesktop(std::make_unique<TD2DDesktop>(Direct3D, DirectInput, DirectSound)) {}

void TD2DDesktopLink::Render() {
  // The desktop paints no background: its controls in list order, then the
  // viewport back to the whole back buffer.
  for (int32_t i = 0; i < FDesktop->ControlCount(); ++i) {
    TD2DControl* c = FDesktop->GetControl(i);
    c->Render(c->Left(), c->Top());
  }
  if (TDirect3D* d3d = FDesktop->Direct3D())
    d3d->SetViewportRect(0, 0, int32_t(d3d->BackBufferWidth()), int32_t(d3d->BackBufferHeight()));
}

void RegisterD2DDesktopFactory() {
  SetD2DDesktopFactory([](TDirect3D* d3d, TDirectInput* di, TDirectSound* ds, TCustomSimView* view) {
    auto link = std::make_unique<TD2DDesktopLink>(d3d, di, ds);
    // Released forms go through the view's deferred-release message, which
    // frees them outside the handler that closed them.
    link->Desktop().PostRelease = ViewReleasePoster(view);
    // The wheel's and the hit test's screen points in desktop pixels.
    if (auto map = ViewScreenMapper(view))
      link->Desktop().ScreenToView = [map](TD2DPoint p) {
        map(p.X, p.Y);
        return p;
      };
    return std::unique_ptr<ID2DDesktop>(std::move(link));
  });
}
