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
#include "simulator/sim_main_menu.h"
#include "overlaygui/d2d_caption_bar.h"
#include "simulator/window/frm_ohx1_client.h"
#include "simulator/window/sim_instruments.h"
#include "simulator/window/view_cover_testing.h"

TViewCover WindowViewCover(TFormOHX1Client& W) {
  // The defaults stand when there is no desktop or it has no area, so Fraction stays 1 and such a
  // view reads as fully covered.
  TViewCover c;
  TD2DDesktop* desk = W.OverlayDesktop();
  if (!desk || desk->Width() <= 0 || desk->Height() <= 0) return c;
  const int32_t w = desk->Width(), h = desk->Height();
  // One byte per pixel, row by row, holding 0 or 1. Summing them later gives the covered pixels,
  // with an overlapped pixel counted once.
  std::vector<uint8_t> hits(size_t(w) * size_t(h), 0);
  auto mark = [&](const TD2DControl* Control) {
    if (!Control || !Control->Visible() || Control->Width() <= 0 || Control->Height() <= 0) return;
    // Counted before clipping, so a visible control lying wholly outside the desktop still adds to
    // Shown but covers nothing.
    ++c.Shown;
    // Middle serves as a flag for this control alone during the scan. The earlier result is saved
    // here and merged back afterwards, so InMiddle counts controls rather than pixels.
    const bool middle = c.Middle;
    c.Middle = false;
    for (int32_t y = std::max(0, Control->Top()); y < std::min(h, Control->Top() + Control->Height()); ++y)
      for (int32_t x = std::max(0, Control->Left()); x < std::min(w, Control->Left() + Control->Width()); ++x) {
        uint8_t& p = hits[size_t(y) * size_t(w) + size_t(x)];
        if (p) c.Overlap = true;
        p = 1;
        // With w = 900 and h = 600 the middle third is x 300 to 599 and y 200 to 399.
        if (x >= w / 3 && x < 2 * w / 3 && y >= h / 3 && y < 2 * h / 3) c.Middle = true;
      }
    if (c.Middle) ++c.InMiddle;
    c.Middle = c.Middle || middle;
  };
  const TD2DControl* caption = W.MainMenu() ? W.MainMenu()->CaptionBar() : nullptr;
  if (TSimInstruments* instruments = W.Instruments())
    for (int32_t i = 0; i < InstrumentCount; ++i) {
      const TD2DInstrument* in = instruments->Panel().GetInstrument(i);
      mark(in);
      // The frames are compared unclipped and with strict signs, so an instrument that merely
      // touches the caption bar's edge does not count.
      if (in && in->Visible() && caption && caption->Visible() && in->Left() < caption->Left() + caption->Width() &&
          caption->Left() < in->Left() + in->Width() && in->Top() < caption->Top() + caption->Height() &&
          caption->Top() < in->Top() + in->Height())
        c.UnderCaption = true;
    }
  // The wheel goes into the same pixel map after the instruments, so its crossing one of them also
  // sets Overlap.
  if (TSimDesktop* sim = W.SimDesktop()) mark(sim->SteeringWheel());
  size_t covered = 0;
  for (uint8_t p : hits) covered += p;
  c.Fraction = double(covered) / double(hits.size());
  return c;
}

std::string WindowCoverAt(TFormOHX1Client& W, double X, double Y) {
  TD2DDesktop* desk = W.OverlayDesktop();
  if (!desk) return "";
  // Controls are recognised by pointer identity; one that is neither an instrument nor the wheel
  // gets an empty name.
  auto nameOf = [&](const TD2DControl* Control) -> std::string {
    if (TSimInstruments* instruments = W.Instruments())
      for (int32_t i = 0; i < InstrumentCount; ++i)
        if (Control == instruments->Panel().GetInstrument(i)) return std::string(InstrumentNames[size_t(i)]);
    if (TSimDesktop* sim = W.SimDesktop(); sim && Control == sim->SteeringWheel()) return "SteeringWheel";
    return "";
  };
  // The desktop draws its windows in the order of its list: the last one
  // that holds the pixel is the one seen there.
  for (int32_t i = desk->ControlCount() - 1; i >= 0; --i) {
    const TD2DControl* c = desk->GetControl(i);
    if (!c || !c->Visible() || c->Width() <= 0 || c->Height() <= 0) continue;
    // The right and bottom edges are exclusive: Left 10 with Width 5 holds X from 10 up to but not
    // including 15.
    if (X < c->Left() || X >= c->Left() + c->Width() || Y < c->Top() || Y >= c->Top() + c->Height()) continue;
    // A control without a name does not end the search, so whatever named control lies beneath it
    // is reported instead.
    if (std::string name = nameOf(c); !name.empty()) return name;
  }
  return "";
}

std::vector<std::string> SwitchOnHiddenInstruments(TFormOHX1Client& W, size_t Count) {
  std::vector<std::string> names;
  TSimInstruments* instruments = W.Instruments();
  if (!instruments) return names;
  for (int32_t i = 0; i < InstrumentCount && names.size() < Count; ++i)
    if (!instruments->InstrumentVisible(i)) {
      instruments->ToggleInstrument(i);
      names.emplace_back(InstrumentNames[size_t(i)]);
    }
  return names;
}

bool SteeringWheelRisen(TFormOHX1Client& W) {
  const TSimDesktop* sim = W.SimDesktop();
  const TD2DDesktop* desk = W.OverlayDesktop();
  const TD2DSteeringWheel* wheel = sim ? sim->SteeringWheel() : nullptr;
  // The height is measured against the desktop's width, not its height: on a desktop 1200 wide the
  // wheel must be at least 300 high.
  return wheel && desk && wheel->Height() >= desk->Width() / 4;
}

TWheelOverDashboard WheelOverDashboard(TFormOHX1Client& W) {
  TWheelOverDashboard out;
  TSimInstruments* instruments = W.Instruments();
  const TSimDesktop* sim = W.SimDesktop();
  const TD2DSteeringWheel* wheel = sim ? sim->SteeringWheel() : nullptr;
  const TD2DControl* dashboard = instruments ? instruments->Panel().GetInstrument(5) : nullptr;
  // Both names stay empty and Dashboard false unless the wheel exists and the instrument at index
  // 5 is visible. The wheel's own visibility is not tested here.
  if (!wheel || !dashboard || !dashboard->Visible()) return out;
  out.Dashboard = true;
  // With the dashboard's Left at 100 and the wheel's Top at 500 and Height 300, the pixel probed
  // is (120, 650).
  out.AtRim = WindowCoverAt(W, dashboard->Left() + 20, wheel->Top() + wheel->Height() / 2);
  out.AtDashboard = WindowCoverAt(W, dashboard->Left() + dashboard->Width() - 20, dashboard->Top() + 20);
  return out;
}
