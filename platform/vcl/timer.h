// A window timer: OnTimer runs on the main thread every Interval
// milliseconds while Enabled.
#pragma once

#include <memory>

#include "platform/core/classes.h"
#include "platform/core/delegates.h"

class QTimer;

class TTimer : public TComponent {
  KV_CLASS(TTimer, TComponent)
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  int Interval() const noexcept { return FInterval; }
  void SetInterval(int Milliseconds);
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value);

  TNotifyEvent OnTimer;

 private:
  std::unique_ptr<QTimer> FTimer;
  int FInterval = 1000;
  bool FEnabled = false;
};
