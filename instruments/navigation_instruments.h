// The chart as a plain instrument window with its size; its chart,
// track and route come with its own class's content. The navigation
// instruments have files of their own, included here for the panel.
#pragma once

#include "instruments/autopilot.h"
#include "instruments/clock.h"
#include "instruments/compass.h"
#include "instruments/d2d_instrument.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "instruments/log.h"
#include "instruments/meteo.h"
#include "instruments/vector.h"

#define KV_PLAIN_INSTRUMENT(Name)                                                                     \
  class Name : public TD2DInstrument {                                                                \
    KV_CLASS(Name, TD2DInstrument)                                                                    \
   public:                                                                                            \
    Name(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,                   \
         const TD2DInstrumentStyle& Style);                                                           \
    ~Name() override { DestroyTree(); }                                                               \
  };

KV_PLAIN_INSTRUMENT(TDXChartViewer)

#undef KV_PLAIN_INSTRUMENT
