#include "instruments/engine_dashboards.h"

#define KV_DASHBOARD_IMPL(Name)                                                                       \
  KV_IMPLEMENT_CLASS(Name, TEngineInstr)                                                              \
  Name::Name(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,               \
             const TD2DInstrumentStyle& Style)                                                        \
      : TEngineInstr(Direct3D, DirectInput, DirectSound, Style) {                                     \
    PlateRect = Style.PlateRects[ipEngineDashboard];                                                  \
    SetBounds(FLeft, FTop, 256, 128);                                                                 \
  }

KV_DASHBOARD_IMPL(TEngineInstr1)
KV_DASHBOARD_IMPL(TEngineInstr2)
KV_DASHBOARD_IMPL(TEngineInstr3)
KV_DASHBOARD_IMPL(TEngineInstr4)
KV_DASHBOARD_IMPL(TEngineInstr5)
KV_DASHBOARD_IMPL(TEngineInstr6)
KV_DASHBOARD_IMPL(TEngineInstr7)

TD2DInstrumentClass EngineInstrumentClass(TEngineInstrument Variant) {
  static constexpr TD2DInstrumentClass Classes[7] = {
      CreateInstrument<TEngineInstr1>, CreateInstrument<TEngineInstr2>, CreateInstrument<TEngineInstr3>,
      CreateInstrument<TEngineInstr4>, CreateInstrument<TEngineInstr5>, CreateInstrument<TEngineInstr6>,
      CreateInstrument<TEngineInstr7>};
  const auto i = size_t(Variant);
  return i < 7 ? Classes[i] : Classes[0];
}
