// What the instruments and the steering wheel cover of a window's view
// (view_cover_testing.h).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/d2d_instrument.h"
#include "instruments/instrument_panel.h"
#include "overlaygui/d2d_desktop.h"
#include "simulator/d2d_steering_wheel.h"
#include "simulator/sim_desktop.h"
#include "simulator/window/frm_ohx1_client.h"
#include "simulator/window/sim_instruments.h"
#include "simulator/window/view_cover_testing.h"

TViewCover WindowViewCover(TFormOHX1Client& W) {
  TViewCover c;
  TD2DDesktop* desk = W.OverlayDesktop();
  if (!desk || desk->Width() <= 0 || desk->Height() <= 0) return c;
  const int32_t w = desk->Width(), h = desk->Height();
  std::vector<uint8_t> hits(size_t(w) * size_t(h), 0);
  auto mark = [&](const TD2DControl* Control) {
    if (!Control || !Control->Visible() || Control->Width() <= 0 || Control->Height() <= 0) return;
    ++c.Shown;
    for (int32_t y = std::max(0, Control->Top()); y < std::min(h, Control->Top() + Control->Height()); ++y)
      for (int32_t x = std::max(0, Control->Left()); x < std::min(w, Control->Left() + Control->Width()); ++x) {
        uint8_t& p = hits[size_t(y) * size_t(w) + size_t(x)];
        if (p) c.Overlap = true;
        p = 1;
        if (x >= w / 3 && x < 2 * w / 3 && y >= h / 3 && y < 2 * h / 3) c.Middle = true;
      }
  };
  if (TSimInstruments* instruments = W.Instruments())
    for (int32_t i = 0; i < InstrumentCount; ++i) mark(instruments->Panel().GetInstrument(i));
  if (TSimDesktop* sim = W.SimDesktop()) mark(sim->SteeringWheel());
  size_t covered = 0;
  for (uint8_t p : hits) covered += p;
  c.Fraction = double(covered) / double(hits.size());
  return c;
}

std::string WindowCoverAt(TFormOHX1Client& W, double X, double Y) {
  std::string name;
  auto test = [&](const TD2DControl* Control, std::string_view Name) {
    if (!name.empty() || !Control || !Control->Visible()) return;
    if (X >= Control->Left() && X < Control->Left() + Control->Width() && Y >= Control->Top() &&
        Y < Control->Top() + Control->Height())
      name = Name;
  };
  if (TSimInstruments* instruments = W.Instruments())
    for (int32_t i = 0; i < InstrumentCount; ++i)
      test(instruments->Panel().GetInstrument(i), InstrumentNames[size_t(i)]);
  if (TSimDesktop* sim = W.SimDesktop()) test(sim->SteeringWheel(), "SteeringWheel");
  return name;
}
