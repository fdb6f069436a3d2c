// A check box with its caption; a click on it or on its caption toggles it.
// A radio button: of the radio buttons with one parent, one is checked.
#pragma once

#include "platform/vcl/controls.h"

class QCheckBox;
class QRadioButton;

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

class TRadioButton : public TWinControl {
  KV_CLASS(TRadioButton, TWinControl)
 public:
  explicit TRadioButton(TComponent* AOwner);
  ~TRadioButton() override;

  bool Checked() const;
  // Checking one unchecks its siblings; OnClick fires on the button that
  // became checked, as a click does.
  void SetChecked(bool Value);

 protected:
  void CaptionChanged() override;

 private:
  QRadioButton* Button() const;
};
