#include "engine3d/view/idle_host.h"

#include "platform/vcl/forms.h"

void TApplicationIdleHost::SetIdleHandler(TSimIdleEvent Handler) { Application()->OnIdle = Handler; }

void InstallApplicationIdleHost() {
  static TApplicationIdleHost host;
  SetSimIdleHost(&host);
}
