#include "simulator/window/sim_instruments.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "engine3d/device/d2d_ctrl_border.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_sources.h"
#include "engine3d/scenegraph/lights.h"
#include "environment/floating_objects.h"
#include "foundation/registry_settings.h"
#include "instruments/chart_viewer.h"
#include "instruments/engine_instrument.h"
#include "instruments/instrument_panel.h"
#include "instruments/navigation_instruments.h"
#include "overlaygui/d2d_desktop.h"
#include "simulator/gui_skin.h"
#include "simulator/situation_files.h"
#include "simulator/view_overlays.h"

namespace {
// Bit number of the instruments' sounds in the enabled-groups mask.
constexpr uint8_t kInstrumentSoundGroup = 3;
}  // namespace

uint8_t CycleLightGroups(TBoat& Boat) {
  const int32_t count = Boat.GetLightGroupCount();
  int32_t lowest = -1;
  for (int32_t i = 0; i < count; ++i) {
    TLightGroup* g = Boat.GetLightGroup(i);
    if (!g->Active()) continue;
    if (lowest < 0) lowest = i;
    g->SetActive(false);
  }
  const int32_t next = lowest + 1;
  if (next >= count) return 0;
  Boat.GetLightGroup(next)->SetActive(true);
  // The session's command carries eight groups.
  return next < 8 ? uint8_t(1u << next) : 0;
}

TSimInstruments::TSimInstruments(TD2DDesktop& Desktop, TExtScene* Environment, TDirectInput* Input,
                                 const std::string& InterfaceFolder)
    : FDesktop(Desktop), FStyle(std::make_unique<TD2DInstrumentStyle>()) {
  CreateInstrumentSkin(InterfaceFolder, Desktop.Direct3D(), *FStyle, FBorders);
  // The instruments menu that a close would refresh is not there yet.
  FPanel = std::make_unique<TInstrumentPanel>(&Desktop, Environment, [](TD2DControl*) {}, kInstrumentSoundGroup,
                                              *FStyle, InterfaceFolder + "EmptyChart.bmp");
  HookDashboard();
  ReadDisplayUnits();
  if (!Input) return;
  for (uint16_t key = kKeyInstrument1; key <= kKeyInstrument0; ++key) {
    TDirectInputAction* a = Input->AddAction();
    a->SetKey(key, {});
    a->Tag = InstrumentOfKey(key);
    a->Caption = std::string(InstrumentNames[size_t(a->Tag)]);
    a->OnExecute = MakeDelegate<&TSimInstruments::InstrumentKey>(this);
    FKeys.push_back(a);
  }
}

TSimInstruments::~TSimInstruments() {
  // Each leaves the input's lists as it goes.
  for (TDirectInputAction* a : FKeys) delete a;
  SetBoat(nullptr);
  // The instruments go before the borders that the skin made for them.
  FPanel.reset();
}

TEngineInstr* TSimInstruments::Dashboard() const { return FPanel->EngineInstrument(); }

void TSimInstruments::AddHeadUpObstacles(std::vector<TOverlayRect>& Rects) const {
  auto add = [&](const TD2DControl* c) {
    if (c && c->Visible() && c->Desktop() && c->Width() > 0 && c->Height() > 0)
      Rects.push_back({c->Left(), c->Top(), c->Width(), c->Height()});
  };
  for (int32_t i = 0; i < InstrumentCount; ++i) add(FPanel->GetInstrument(i));
  add(Dashboard());
}

void TSimInstruments::HookDashboard() {
  if (TEngineInstr* d = Dashboard()) d->OnLights = [this](TD2DControl*) { DashboardLights(); };
}

void TSimInstruments::SetBoat(TBoat* Boat) {
  if (Boat == FBoat) return;
  if (FBoat) FBoat->SetInstrumentPanel(nullptr);
  FBoat = Boat;
  if (Boat && Boat->Parts()) {
    FPanel->SetEngineInstrument(Boat->Parts()->EngineIntrument(), *FStyle);
    HookDashboard();
  }
  FPanel->SetBoat(Boat);
  if (Boat) Boat->SetInstrumentPanel(FPanel.get());
  if (TEngineInstr* d = Dashboard()) {
    const bool engines = Boat && Boat->Parts() && Boat->Parts()->GetPropulsionUnitCount() > 0;
    TD2DControl* on = engines ? &FDesktop : nullptr;
    if (d->ParentControl() != on) d->SetParent(on);
  }
}

void TSimInstruments::SetScenery(TScenery* Scenery) { FPanel->SetScenery(Scenery); }

void TSimInstruments::Restart(const TSimInfo& SimInfo) {
  FPanel->RestartSimulation(SimInfo);
  for (TD2DInstrument* i : FPanel->Instruments)
    if (i) i->Reset();
}

void TSimInstruments::HookChart(TBoatList* Boats, bool Multiplayer, std::function<bool(int32_t&, int32_t&)> Cursor,
                                std::function<void(const std::string&)> OnError) {
  TDXChartViewer* chart = FPanel->Chart();
  chart->BoatList = Boats;
  chart->Multiplayer = Multiplayer;
  chart->CursorPosition = std::move(Cursor);
  FPanel->OnError = std::move(OnError);
  chart->OnPlaceBoat = [this](TD2DControl*, double X, double Y) {
    if (!FBoat || (MayPlaceBoat && !MayPlaceBoat())) return;
    // Set down at rest on its heading; the GPS takes no trip from the move.
    FBoat->SetPositionAndHeading(X, Y, FBoat->Rz());
    FBoat->SetMotion({}, {});
    static_cast<TGPS*>(FPanel->GetInstrument(iiGPS))->PositionJumped();
    if (OnBoatPlaced) OnBoatPlaced();
  };
}

void TSimInstruments::HookCameras(std::function<void(double, double)> Add, std::function<bool(TCamera*)> Movable,
                                  std::function<void(TCamera*, double, double)> Move) {
  TDXChartViewer* chart = FPanel->Chart();
  chart->OnAddCamera = [Add = std::move(Add)](TD2DControl*, double X, double Y) {
    if (Add) Add(X, Y);
  };
  chart->OnQueryCamera = [Movable = std::move(Movable)](TD2DControl*, TCamera* Camera, bool& Visible) {
    if (Movable) Visible = Movable(Camera);
  };
  chart->OnMoveCamera = [Move = std::move(Move)](TD2DControl*, TCamera* Camera, double X, double Y) {
    if (Move) Move(Camera, X, Y);
  };
}

void TSimInstruments::HookBuoys(const std::string& Folder, std::function<void(const std::string&)> OnError) {
  TDXChartViewer* chart = FPanel->Chart();
  chart->SetBuoyFolder(Folder);
  chart->OnBuoyError = std::move(OnError);
}

void TSimInstruments::AddBuoy(int32_t Kind, TBuoy* Buoy) {
  if (Kind >= 0 && Kind < kBuoyKindCount) FPanel->Chart()->AddBuoy(uint8_t(Kind), Buoy);
}

std::vector<TPlacedBuoy> TSimInstruments::PlacedBuoys() const {
  const TDXChartViewer* chart = FPanel->Chart();
  std::vector<TPlacedBuoy> out;
  for (int32_t i = 0; i < chart->BuoyCount(); ++i) {
    const TChartBuoy* b = chart->ChartBuoy(i);
    const TCoord3DDbl p = b->Buoy->Position();
    out.push_back({b->Kind, p.x, p.y});
  }
  return out;
}

void TSimInstruments::ReadDisplayUnits() {
  uint32_t distance = 0, depth = 0, speed = 0, temperature = 0, mass = 0, volume = 0;
  ReadUnitPreferences(distance, depth, speed, temperature, mass, volume);
  FPanel->SetDisplayUnits(distance, depth, speed, temperature, mass, volume);
}

void TSimInstruments::FitDesktop(int32_t Width, int32_t Height) {
  // The device's back buffer, once it has one, is the desktop's size.
  if (TDirect3D* d3d = FDesktop.Direct3D(); d3d && d3d->BackBufferWidth() >= 64 && d3d->BackBufferHeight() >= 64) {
    Width = int32_t(d3d->BackBufferWidth());
    Height = int32_t(d3d->BackBufferHeight());
  }
  if (Width > 0 && Height > 0 && (Width != FDesktop.Width() || Height != FDesktop.Height()))
    FDesktop.SetBounds(0, 0, Width, Height);
}

void TSimInstruments::LoadSettings(TKorvaalIniFile& Ini) { FPanel->LoadSettings(Ini); }

void TSimInstruments::SaveSettings(TKorvaalIniFile& Ini, bool Flag) { FPanel->SaveSettings(Ini, Flag); }

int32_t TSimInstruments::InstrumentOfKey(uint16_t Key) noexcept {
  if (Key < kKeyInstrument1 || Key > kKeyInstrument0) return -1;
  // Keys 1..9 come first on the keyboard's row, 0 last.
  return int32_t(Key - kKeyInstrument1);
}

namespace {

bool Overlaps(int32_t L1, int32_t T1, int32_t W1, int32_t H1, int32_t L2, int32_t T2, int32_t W2, int32_t H2) {
  return L1 < L2 + W2 && L2 < L1 + W1 && T1 < T2 + H2 && T2 < T1 + H1;
}

// Whether Control at (Left, Top) stays clear of every other window shown
// on the desktop (instruments, the steering wheel, the status bar, the
// caption bar), Gap pixels away from each, and, with Middle, of the
// middle third of the view, where the follow camera holds the boat.
bool ClearAt(const TD2DDesktop& Desktop, const TD2DControl& Control, int32_t Left, int32_t Top, bool Middle,
             int32_t Gap = 4) {
  const int32_t w = Control.Width(), h = Control.Height();
  const int32_t dw = Desktop.Width(), dh = Desktop.Height();
  if (Middle && Overlaps(Left, Top, w, h, dw / 3, dh / 3, dw / 3, dh / 3)) return false;
  for (int32_t i = 0; i < Desktop.ControlCount(); ++i) {
    const TD2DControl* c = Desktop.GetControl(i);
    if (!c || c == &Control || !c->Visible() || c->Width() <= 0 || c->Height() <= 0) continue;
    if (Overlaps(Left - Gap, Top - Gap, w + 2 * Gap, h + 2 * Gap, c->Left(), c->Top(), c->Width(), c->Height()))
      return false;
  }
  return true;
}

// Where an instrument that is switched on opens: its own place when that
// lies on no other window, else the clear place of the client area
// nearest to one of its edges (the top left first among equals), on
// 8-pixel steps from each edge, so that it buries none of the windows
// already shown; the view's middle is left open while there is room
// elsewhere. Its own place when the desktop has no clear one left.
void PlaceClear(const TD2DDesktop& Desktop, TD2DControl& Control) {
  // Its own place, where the situation or the user put it, is kept while
  // it lies on no other window, wherever that is.
  if (ClearAt(Desktop, Control, Control.Left(), Control.Top(), false, 0)) return;
  constexpr int32_t kStep = 8;
  const TD2DRect area = Desktop.ClientArea();
  const int32_t w = Control.Width(), h = Control.Height();
  auto steps = [](int32_t From, int32_t To) {
    std::vector<int32_t> out;
    for (int32_t v = From + kStep; v <= To - kStep; v += kStep) out.push_back(v);
    for (int32_t v = To - kStep; v >= From + kStep; v -= kStep) out.push_back(v);
    return out;
  };
  const std::vector<int32_t> lefts = steps(area.Left, area.Right - w), tops = steps(area.Top, area.Bottom - h);
  for (bool middle : {true, false}) {
    bool found = false;
    std::tuple<int32_t, int32_t, int32_t> best;
    for (int32_t top : tops)
      for (int32_t left : lefts) {
        const int32_t edge = std::min(std::min(left - area.Left, area.Right - left - w),
                                      std::min(top - area.Top, area.Bottom - top - h));
        const std::tuple<int32_t, int32_t, int32_t> key{edge, top, left};
        if ((!found || key < best) && ClearAt(Desktop, Control, left, top, middle)) {
          best = key;
          found = true;
        }
      }
    if (found) {
      Control.SetBounds(std::get<2>(best), std::get<1>(best), w, h);
      return;
    }
  }
}

}  // namespace

void TSimInstruments::ToggleInstrument(int32_t Index) {
  TD2DInstrument* i = FPanel->GetInstrument(Index);
  if (!i) return;
  if (!i->Visible()) PlaceClear(FDesktop, *i);
  i->SetVisible(!i->Visible());
}

bool TSimInstruments::InstrumentVisible(int32_t Index) const {
  const TD2DInstrument* i = FPanel->GetInstrument(Index);
  return i && i->Visible();
}

void TSimInstruments::InstrumentKey(TObject* Sender) {
  if (auto* a = dynamic_cast<TDirectInputAction*>(Sender)) ToggleInstrument(int32_t(a->Tag));
}

void TSimInstruments::DashboardLights() {
  if (!FBoat) return;
  const uint8_t lit = CycleLightGroups(*FBoat);
  if (OnLightsChanged) OnLightsChanged(lit);
}
