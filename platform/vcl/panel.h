// A plain container of controls: pages, button rows and headers.
#pragma once

#include "platform/vcl/controls.h"

class TPanel : public TWinControl {
  KV_CLASS(TPanel, TWinControl)
 public:
  explicit TPanel(TComponent* AOwner);
};
