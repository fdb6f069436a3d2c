/*
 * Generates the class registration and constructor of an instrument from a macro that takes its
 * plate and size.
 */
#include "instruments/navigation_instruments.h"

#define KV_PLAIN_INSTRUMENT_IMPL(Name, Plate, W, H)                                                   \
  KV_IMPLEMENT_CLASS(Name, TD2DInstrument)                                                            \
  Name::Name(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,               \
             const TD2DInstrumentStyle& Style)                                                        \
      : TD2DInstrument(Direct3D, DirectInput, DirectSound, Style) {                                   \
    PlateRect = Plate < 0 ? TD2DRect{} : Style.PlateRects[size_t(Plate)];                             \
    SetBounds(FLeft, FTop, W, H);                                                                     \
  }

// The −1 takes the macro's empty-rectangle branch; cast to size_t it would index PlateRects far
// out of range.
KV_PLAIN_INSTRUMENT_IMPL(TDXChartViewer, -1, 256, 192)
