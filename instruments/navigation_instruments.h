// The navigation instruments and the chart as plain instrument windows
// with their plates and sizes; their dials, read-outs and controls come
// with their own classes' content.
#pragma once

#include "instruments/d2d_instrument.h"

#define KV_PLAIN_INSTRUMENT(Name)                                                                     \
  class Name : public TD2DInstrument {                                                                \
    KV_CLASS(Name, TD2DInstrument)                                                                    \
   public:                                                                                            \
    Name(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,                   \
         const TD2DInstrumentStyle& Style);                                                           \
    ~Name() override { DestroyTree(); }                                                               \
  };

KV_PLAIN_INSTRUMENT(TAutopilot)
KV_PLAIN_INSTRUMENT(TDXChartViewer)
KV_PLAIN_INSTRUMENT(TClock)
KV_PLAIN_INSTRUMENT(TCompass)
KV_PLAIN_INSTRUMENT(TEchoSounder)
KV_PLAIN_INSTRUMENT(TGPS)
KV_PLAIN_INSTRUMENT(TLog)
KV_PLAIN_INSTRUMENT(TMeteo)
KV_PLAIN_INSTRUMENT(TVector)

#undef KV_PLAIN_INSTRUMENT
