/*
 * Wraps Qt's check box and radio button, leaving the checked state in the Qt widget. Its toggled
 * signal leads to OnClick, whether the user or SetChecked caused the change; setting the state it
 * already has fires nothing.
 */
#include "platform/vcl/check_box.h"

#include <QCheckBox>
#include <QRadioButton>

KV_IMPLEMENT_CLASS(TCheckBox, TWinControl)
KV_IMPLEMENT_CLASS(TRadioButton, TWinControl)

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner, new QCheckBox) {
  SetTabStop(true);
  SetBounds(0, 0, 97, 17);
  QObject::connect(Box(), &QCheckBox::toggled, Box(), [this](bool) {
    if (OnClick) Guarded(this, [&] { OnClick(this); });
  });
}

TCheckBox::~TCheckBox() {
  // Cuts the signals first, so that a toggle while the widget is being torn down cannot reach a
  // half-destroyed object.
  if (Box()) Box()->disconnect();
}

QCheckBox* TCheckBox::Box() const { return static_cast<QCheckBox*>(Handle()); }

bool TCheckBox::Checked() const { return Box() && Box()->isChecked(); }

void TCheckBox::SetChecked(bool Value) {
  if (Box()) Box()->setChecked(Value);
}

void TCheckBox::CaptionChanged() {
  if (Box()) Box()->setText(ToQString(Caption()));
}

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner, new QRadioButton) {
  SetTabStop(true);
  SetBounds(0, 0, 113, 17);
  QObject::connect(Button(), &QRadioButton::toggled, Button(), [this](bool on) {
    // Moving the check from one button to another toggles both; testing for on leaves one OnClick,
    // from the newly checked button.
    if (on && OnClick) Guarded(this, [&] { OnClick(this); });
  });
}

TRadioButton::~TRadioButton() {
  if (Button()) Button()->disconnect();
}

QRadioButton* TRadioButton::Button() const { return static_cast<QRadioButton*>(Handle()); }

bool TRadioButton::Checked() const { return Button() && Button()->isChecked(); }

void TRadioButton::SetChecked(bool Value) {
  if (Button()) Button()->setChecked(Value);
}

void TRadioButton::CaptionChanged() {
  if (Button()) Button()->setText(ToQString(Caption()));
}
