#include "platform/vcl/panel.h"

#include <QFrame>

KV_IMPLEMENT_CLASS(TPanel, TWinControl)

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner, new QFrame) { SetBounds(0, 0, 185, 41); }
