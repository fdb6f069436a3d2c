/*
 * Wraps a horizontal QSlider as a control. Range, position and ticks live in the slider itself,
 * the getters answer 0 when there is no slider, and a change of its value is passed on to
 * OnChange.
 */
#include "platform/vcl/track_bar.h"

#include <QSlider>
#include <algorithm>

KV_IMPLEMENT_CLASS(TTrackBar, TWinControl)

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner, new QSlider(Qt::Horizontal)) {
  SetTabStop(true);
  SetBounds(0, 0, 150, 25);
  Slider()->setRange(0, 10);
  Slider()->setPageStep(1);
  QObject::connect(Slider(), &QSlider::valueChanged, Slider(), [this](int) {
    if (OnChange) Guarded(this, [&] { OnChange(this); });
  });
}

TTrackBar::~TTrackBar() {
  // The lambda connected in the constructor captures this, so it is cut off before the object goes
  // away.
  if (Slider()) Slider()->disconnect();
}

QSlider* TTrackBar::Slider() const { return static_cast<QSlider*>(Handle()); }

int TTrackBar::Min() const { return Slider() ? Slider()->minimum() : 0; }
int TTrackBar::Max() const { return Slider() ? Slider()->maximum() : 0; }

void TTrackBar::SetRange(int AMin, int AMax) {
  if (Slider()) Slider()->setRange(AMin, std::max(AMin, AMax));
}

int TTrackBar::Position() const { return Slider() ? Slider()->value() : 0; }

void TTrackBar::SetPosition(int Value) {
  if (Slider()) Slider()->setValue(std::clamp(Value, Min(), Max()));
}

void TTrackBar::SetTicks(bool Value) {
  if (Slider()) Slider()->setTickPosition(Value ? QSlider::TicksBelow : QSlider::NoTicks);
}
