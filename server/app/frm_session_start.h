// The summary page as it stands so far: the button that starts the
// session.
#pragma once

#include "platform/vcl/panel.h"

class TButton;
class TLabel;

class TFrameSessionStart : public TPanel {
  KV_CLASS(TFrameSessionStart, TPanel)
 public:
  TFrameSessionStart(TComponent* AOwner, TNotifyEvent OnStart);
  void SetStartButtonVisible(bool Value);
  void UpdateTexts();

  TLabel* LabelHeader;
  TButton* ButtonStartSession;
};
