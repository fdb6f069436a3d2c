// TEngineInstr1 to TEngineInstr7: the seven engine dashboards a boat file
// names. Each is the dashboard base with its plate and size.
#pragma once

#include "boat/boat_frames.h"
#include "instruments/engine_instrument.h"

#define KV_DASHBOARD(Name)                                                                            \
  class Name : public TEngineInstr {                                                                  \
    KV_CLASS(Name, TEngineInstr)                                                                      \
   public:                                                                                            \
    Name(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,                   \
         const TD2DInstrumentStyle& Style);                                                           \
    ~Name() override { DestroyTree(); }                                                               \
  };

KV_DASHBOARD(TEngineInstr1)
KV_DASHBOARD(TEngineInstr2)
KV_DASHBOARD(TEngineInstr3)
KV_DASHBOARD(TEngineInstr4)
KV_DASHBOARD(TEngineInstr5)
KV_DASHBOARD(TEngineInstr6)
KV_DASHBOARD(TEngineInstr7)

#undef KV_DASHBOARD

// The class of a variant; an ordinal outside 0..6 gives the first.
TD2DInstrumentClass EngineInstrumentClass(TEngineInstrument Variant);
