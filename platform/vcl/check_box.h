// A check box with its caption; a click on it or on its caption toggles it.
#pragma once

#include "platform/vcl/controls.h"

class QCheckBox;

class TCheckBox : public TWinControl {
  KV_CLASS(TCheckBox, TWinControl)
 public:
  explicit TCheckBox(TComponent* AOwner);
  ~TCheckBox() override;

  bool Checked() const;
  // Fires OnClick when the state changes, as a click does.
  void SetChecked(bool Value);

 protected:
  void CaptionChanged() override;

 private:
  QCheckBox* Box() const;
};
