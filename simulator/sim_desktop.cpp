/*
 * Puts a status bar and a steering wheel on an overlay desktop and passes them changes of boat,
 * scene, panel and visibility. The constructor fills the two style records first, then makes the
 * bar, then the wheel, which stands on the bar's height. The desktop holds both widgets as
 * children, so later calls look them up by handle and skip one that is gone. The bar's height is
 * given both to the desktop, as its reserved bottom, and to the wheel, as its offset, and the two
 * must change together.
 */
#include "simulator/sim_desktop.h"

#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "engine3d/loop/sim_loop.h"
#include "overlaygui/d2d_desktop.h"
#include "simulator/d2d_status_bar.h"
#include "simulator/d2d_steering_wheel.h"
#include "simulator/gui_skin.h"

namespace {
// The fade stage the bar's replay restarts with.
constexpr int32_t kReplayFadeMode = 5;
}  // namespace

// Lives on the heap behind F, so its address stays fixed and the button callbacks can keep a plain
// pointer to it.
struct TSimDesktop::TParts {
  TD2DDesktop& Desktop;
  uint8_t Mode;
  THandlers Handlers;
  // The skins' borders: they outlive every widget made from the skins.
  std::vector<std::unique_ptr<TCtrlBorder>> Borders;
  TD2DGUIStyle Interface;
  TD2DInstrumentStyle Instruments;
  // Children of the desktop; known by handle, so a bar or wheel that the
  // desktop freed first is never freed again.
  TD2DFormHandle StatusBar = 0, Wheel = 0;
  bool StatusBarVisible = true;

  explicit TParts(TD2DDesktop& D, uint8_t M, THandlers H) : Desktop(D), Mode(M), Handlers(std::move(H)) {}
  template <class T>
  T* Find(TD2DFormHandle Handle) const {
    // Handle 0 means that no widget was made yet. The cast turns a control of another class into
    // null, so callers need just one null test.
    return Handle ? dynamic_cast<T*>(Desktop.FindControl(Handle)) : nullptr;
  }
  void Call(const std::function<void()>& F) const {
    // Calling an empty std::function would throw, so a handler the window left out is passed over.
    if (Mode != 3 && F) F();
  }
};

TSimDesktop::TSimDesktop(TD2DDesktop& Desktop, TSimLoop* SimLoop, uint8_t Mode, const std::string& InterfaceFolder,
                         THandlers Handlers)
    : F(std::make_unique<TParts>(Desktop, Mode, std::move(Handlers))) {
  TDirect3D* d3d = Desktop.Direct3D();
  // Filled before the widgets, since the bar is built from F->Interface.
  CreateInterfaceSkin(InterfaceFolder, d3d, F->Interface, F->Borders);
  CreateInstrumentSkin(InterfaceFolder, d3d, F->Instruments, F->Borders);

  auto* bar = new TD2DStatusBar(SimLoop, kReplayFadeMode, F->Interface, InterfaceFolder + "statusbar.tga", Mode, d3d,
                                Desktop.DirectInput(), Desktop.DirectSound());
  TParts* parts = F.get();
  // The pointer stays valid because the destructor deletes the bar before F goes.
  bar->OnBoatButtonClick = [parts](TD2DControl*) { parts->Call(parts->Handlers.ViewOwnBoat); };
  bar->OnMooringButtonClick = [parts](TD2DControl*) { parts->Call(parts->Handlers.ToggleMooring); };
  bar->OnWheelButtonClick = [parts](TD2DControl*) { parts->Call(parts->Handlers.CycleSteeringWheel); };
  bar->SetParent(&Desktop);
  bar->PlaceAtBottom();
  F->StatusBar = bar->Handle();
  // The instruments keep clear of the bar.
  Desktop.SetReservedBottom(bar->Height());

  auto* wheel = new TD2DSteeringWheel(d3d, Desktop.DirectInput(), Desktop.DirectSound(), Mode == 3);
  wheel->SetTextureFile(InterfaceFolder + "wheel.tga");
  wheel->SetParent(&Desktop);
  wheel->SetBottomOffset(bar->Height());
  F->Wheel = wheel->Handle();
}

TSimDesktop::~TSimDesktop() {
  // The widgets go before the borders they were drawn with.
  delete SteeringWheel();
  delete StatusBar();
  // F->Desktop is a reference, so the desktop must still exist when this runs.
  F->Desktop.SetReservedBottom(0);
  F->Borders.clear();
}

const TD2DGUIStyle& TSimDesktop::InterfaceSkin() const { return F->Interface; }
const TD2DInstrumentStyle& TSimDesktop::InstrumentSkin() const { return F->Instruments; }
TD2DStatusBar* TSimDesktop::StatusBar() const { return F->Find<TD2DStatusBar>(F->StatusBar); }
TD2DSteeringWheel* TSimDesktop::SteeringWheel() const { return F->Find<TD2DSteeringWheel>(F->Wheel); }

// Appends to Rects without clearing it, so the caller can gather other obstacles in the same list.
void TSimDesktop::AddHeadUpObstacles(std::vector<TOverlayRect>& Rects) const {
  const TD2DControl* const parts[] = {SteeringWheel(), StatusBar()};
  for (const TD2DControl* c : parts)
    if (c && c->Visible() && c->Width() > 0 && c->Height() > 0)
      Rects.push_back({c->Left(), c->Top(), c->Width(), c->Height()});
}

void TSimDesktop::SetBoat(TBoat* Boat) {
  if (TD2DStatusBar* bar = StatusBar()) bar->SetBoat(Boat);
  if (TD2DSteeringWheel* wheel = SteeringWheel()) wheel->SetBoat(Boat);
}

void TSimDesktop::SetScene(TExtScene* Scene) {
  if (TD2DStatusBar* bar = StatusBar()) bar->SetScene(Scene);
}

void TSimDesktop::SetInstrumentPanel(TInstrumentPanel* Panel) {
  if (TD2DStatusBar* bar = StatusBar()) bar->SetInstrumentPanel(Panel);
}

void TSimDesktop::SetMooringMode(bool Value) {
  if (TD2DStatusBar* bar = StatusBar()) bar->SetMooringMode(Value);
}

void TSimDesktop::ControlsChanged() {
  if (TD2DStatusBar* bar = StatusBar()) bar->SelectControlMode();
}

void TSimDesktop::ReadUnitPreferences() {
  if (TD2DStatusBar* bar = StatusBar()) bar->ReadUnitPreferences();
}

void TSimDesktop::SetStatusBarVisible(bool Value) {
  F->StatusBarVisible = Value;
  TD2DStatusBar* bar = StatusBar();
  if (bar) bar->SetVisible(Value);
  // A hidden or missing bar takes no room: with a bar 30 high, true gives 30 to both the desktop
  // and the wheel, and false gives 0 to both.
  F->Desktop.SetReservedBottom(bar && Value ? bar->Height() : 0);
  if (TD2DSteeringWheel* wheel = SteeringWheel()) wheel->SetBottomOffset(bar && Value ? bar->Height() : 0);
}

void TSimDesktop::SetSteeringWheelMode(int32_t Mode) {
  TD2DSteeringWheel* wheel = SteeringWheel();
  if (!wheel) return;
  // The range is tested before the cast: 257 cast straight to uint8_t would become 1 and show the
  // large wheel, while here it gives 0, hidden.
  wheel->SetWheelMode(Mode >= 0 && Mode <= 2 ? uint8_t(Mode) : 0);
  // A wheel the user shows is the helm in her hand: it comes over the
  // instruments (a twin dashboard reaches under the bottom middle).
  if (Mode == 1 || Mode == 2) wheel->BringToFront();
}
