#include "instruments/water_ballast_state.h"

KV_IMPLEMENT_CLASS(TWaterBallastState, TD2DInstrument)

TWaterBallastState::TWaterBallastState(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                       const TD2DInstrumentStyle& Style)
    : TD2DInstrument(Direct3D, DirectInput, DirectSound, Style) {
  SetBounds(FLeft, FTop, 128, 192);
}

TWaterBallastState::~TWaterBallastState() { DestroyTree(); }

void TWaterBallastState::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DInstrument::MouseDown(Button, Shift, X, Y);
  BeginDrag();
}
