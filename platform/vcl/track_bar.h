// A track bar: a slider over whole positions Min..Max.
#pragma once

#include "platform/vcl/controls.h"

class QSlider;

class TTrackBar : public TWinControl {
  KV_CLASS(TTrackBar, TWinControl)
 public:
  explicit TTrackBar(TComponent* AOwner);
  ~TTrackBar() override;

  int Min() const;
  int Max() const;
  // Min > Max takes Max = Min; the position is kept inside.
  void SetRange(int AMin, int AMax);
  int Position() const;
  // Clamped to Min..Max; fires OnChange when it moves.
  void SetPosition(int Value);
  // False: no tick marks.
  void SetTicks(bool Value);

  TNotifyEvent OnChange;

 private:
  QSlider* Slider() const;
};
