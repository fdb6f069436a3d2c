#include "platform/vcl/timer.h"

#include <QTimer>

#include "platform/vcl/controls.h"

KV_IMPLEMENT_CLASS(TTimer, TComponent)

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(std::make_unique<QTimer>()) {
  QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] {
    if (OnTimer) Guarded(this, [&] { OnTimer(this); });
  });
}

TTimer::~TTimer() { FTimer->disconnect(); }

void TTimer::SetInterval(int Milliseconds) {
  FInterval = Milliseconds > 0 ? Milliseconds : 1;
  FTimer->setInterval(FInterval);
}

void TTimer::SetEnabled(bool Value) {
  FEnabled = Value;
  if (Value)
    FTimer->start(FInterval);
  else
    FTimer->stop();
}
