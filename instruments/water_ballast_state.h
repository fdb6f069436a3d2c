// TWaterBallastState: the eleventh instrument, a placeholder bound to the
// boat's water ballast. It draws nothing but its close button and any
// mouse press on it drags it; nothing commands the ballast pumps yet.
#pragma once

#include "instruments/d2d_instrument.h"

class TWaterBallast;

class TWaterBallastState : public TD2DInstrument {
  KV_CLASS(TWaterBallastState, TD2DInstrument)
 public:
  TWaterBallastState(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                     const TD2DInstrumentStyle& Style);
  ~TWaterBallastState() override;

  void Paint(int32_t, int32_t) override {}
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;

  // Not owned; the bound boat's part, written by the panel; none when the
  // boat has no ballast tanks.
  TWaterBallast* WaterBallast = nullptr;
};
