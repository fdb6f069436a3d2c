#include "platform/vcl/check_box.h"

#include <QCheckBox>

KV_IMPLEMENT_CLASS(TCheckBox, TWinControl)

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner, new QCheckBox) {
  SetTabStop(true);
  SetBounds(0, 0, 97, 17);
  QObject::connect(Box(), &QCheckBox::toggled, Box(), [this](bool) {
    if (OnClick) Guarded(this, [&] { OnClick(this); });
  });
}

TCheckBox::~TCheckBox() {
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
