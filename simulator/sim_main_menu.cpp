/*
 * Builds the simulator's menu bar, caption bar and keyboard bindings from constant tables and
 * keeps their state up to date. Each item or binding becomes an input action whose Tag is its
 * command's number; when the action fires, that number picks the handler to call. Refresh stores a
 * state record and derives from it what is enabled and checked. The camera entries are made apart:
 * Refresh only notes how many are wanted, and RebuildCameras must run to make them. Actions may be
 * freed by the input object and menus by the desktop, so the former are watched and the latter
 * found by handle.
 */
#include "simulator/sim_main_menu.h"

#include "engine3d/device/d2d_ctrl_border.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_sources.h"
#include "foundation/lang.h"
#include "foundation/notify_objects.h"
#include "foundation/texts_client.h"
#include "overlaygui/d2d_caption_bar.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_menu.h"

namespace {

using C = TSimCommand;
namespace T = StrClient;
// Bits that can be combined; together they make 7, the mask below. The exact match lets one key
// serve several commands: 0x1F is SaveSituation with Alt, Sound with Ctrl and SteeringWheel with
// neither.
constexpr uint8_t kShift = 1, kCtrl = 2, kAlt = 4;
// Every menu key matches Shift, Ctrl and Alt exactly.
constexpr TDIShiftStates kMenuMask{7};
constexpr uint16_t kF1 = 0x3B, kF11 = 0x57, kF12 = 0x58;

struct TCommandRow {
  TSimCommand Command;
  const TLangText* Text;
  uint16_t Key;
  uint8_t Modifiers;
  bool Separator;
};

// Sub-menus are rows of their own: the menu's tree in the menu's order.
enum class TRowKind : uint8_t { Menu, SubMenu, Item, EndSubMenu };
// Rows that are not items carry C::Count as their command, and EndSubMenu has a null Text, so Kind
// must be looked at before the other fields.
struct TMenuRow {
  TRowKind Kind;
  // Shown in the user's language.
  const TLangText* Text;
  TSimCommand Command;
  uint16_t Key;
  uint8_t Modifiers;
  bool Separator;
};

// This and the next helpers keep the address of Text, so it must name an object that lives as long
// as the table.
constexpr TMenuRow M(const TLangText& Text) { return {TRowKind::Menu, &Text, C::Count, 0, 0, false}; }
constexpr TMenuRow Sub(const TLangText& Text) { return {TRowKind::SubMenu, &Text, C::Count, 0, 0, false}; }
constexpr TMenuRow End() { return {TRowKind::EndSubMenu, nullptr, C::Count, 0, 0, false}; }
constexpr TMenuRow I(TSimCommand Command, const TLangText& Text, uint16_t Key = 0, uint8_t Modifiers = 0,
                     bool Separator = false) {
  return {TRowKind::Item, &Text, Command, Key, Modifiers, Separator};
}

// The Cameras sub-menu stands after Automatic Cameras and is filled apart.

constexpr TMenuRow kMenu[] = {
    M(T::MenuSimulation),
    I(C::LoadSituation, T::MenuLoadSituation, 0x26, kAlt),
    I(C::SaveSituation, T::MenuSaveSituation, 0x1F, kAlt),
    I(C::Pause, T::MenuPause, 0x19, 0, true),
    I(C::FullScreen, T::MenuFullScreen, 0x1C, kAlt),
    Sub(T::MenuSimulationRate),
    I(C::SlowMotion, T::MenuSlowMotion),
    I(C::RealTime, T::MenuRealTime),
    I(C::FastMotion, T::MenuFastMotion),
    End(),
    I(C::StartMatch, T::MenuStartMatch, 0x32, kCtrl, true),
    I(C::Chat, T::MenuChat, 0x14, kCtrl, true),
    I(C::Stop, T::MenuStop, 0x01, 0, true),
    M(T::MenuBoat),
    I(C::BoatSettings, T::MenuBoatSettings),
    I(C::BoatSelect, T::MenuBoatSelect),
    I(C::BoatReset, T::MenuReset, 0x13, kCtrl, true),
    M(T::MenuEnvironment),
    I(C::EnvironmentSettings, T::MenuEnvironmentSettings),
    I(C::Scenery, T::MenuScenery),
    I(C::ShowWind, T::MenuShowWind, 0x11, kCtrl, true),
    M(T::MenuInstruments),
    I(C::Autopilot, T::MenuAutopilot, 0x02),
    I(C::Chart, T::MenuChart, 0x03),
    I(C::Clock, T::MenuClock, 0x04),
    I(C::Compass, T::MenuCompass, 0x05),
    I(C::EchoSounder, T::MenuEchosounder, 0x06),
    I(C::EngineControl, T::MenuEngineControl, 0x07),
    I(C::GPS, T::MenuGPS, 0x08),
    I(C::Log, T::MenuLog, 0x09),
    I(C::Meteo, T::MenuMeteo, 0x0A),
    I(C::VectorDiagram, T::MenuVectorDiagram, 0x0B),
    M(T::MenuView),
    I(C::ViewFree, T::MenuCameraFree),
    I(C::ViewLookAtBoat, T::MenuCameraLookAtBoat),
    I(C::ViewFollowBoat, T::MenuCameraFollowBoat),
    I(C::ViewFollowBoatFixed, T::MenuCameraFollowBoatFixed),
    I(C::ViewHelmsman, T::MenuCameraFromHelmsman),
    I(C::ViewHelmsmanFixed, T::MenuCameraFromHelmsmanFixed),
    I(C::AutoCameras, T::MenuAutomaticCameras, 0x2E, kCtrl, true),
    Sub(T::MenuCameras),
    End(),
    I(C::SteeringWheel, T::MenuSteeringWheel, 0x1F, 0, true),
    I(C::StatusBar, T::MenuStatusbar, 0x39),
    M(T::MenuOptions),
    I(C::Performance, T::MenuPerformance),
    I(C::CameraOptions, T::MenuCamera),
    I(C::Units, T::MenuUnits),
    I(C::Sound, T::MenuSound, 0x1F, kCtrl, true),
    I(C::BoatSounds, T::MenuBoatSounds, 0, 0, true),
    I(C::EnvironmentSounds, T::MenuEnvironmentSounds),
    I(C::InstrumentSounds, T::MenuInstrumentSounds),
    I(C::WaterSounds, T::MenuWaterSounds),
    I(C::WindSounds, T::MenuWindSounds),
    I(C::WildlifeSounds, T::MenuWildlifeSounds),
};

// The bindings without an entry.
// The statistics key's own name (the texts table has none for it).
const TLangText kStatistics("Statistics", "Statistieken", "Statistik", "Statistiques", "Estadísticas"_cp,
                            "Statistiche", "Statistik", "Statistik");
// These rows get an action and a key but no menu item. SimMenuKey searches them after kMenu.
constexpr TCommandRow kBindings[] = {
    {C::Statistics, &kStatistics, 0x20, kShift | kCtrl | kAlt, false},
    {C::FixedPosition, &T::StatusFixedPosition, 0x21, kShift | kCtrl | kAlt, false},
    {C::HelpControls, &T::HelpTitle, 0x23, kCtrl, false},
};

// The look of the bar and of its sub-menus.
struct TMenuLook {
  // Color12 is used for the menu's colours 1 and 2, Color34 for 3 and 4.
  uint32_t Color12, Color34;
  // The margins match the border pieces below: the bar's 9 and 3 are the width of its left piece
  // (156 - 147) and the height of its bottom piece (57 - 54). Change one with the other.
  TD2DRect Margins;
  uint32_t Highlight, Text, Accel;
  uint32_t Separator;
  int32_t VerticalInset;
  const char* Check;
};
// Opaque, so that the view does not show through the captions and keys.
constexpr TMenuLook kBarLook{0xFFC8C8C8u, 0xFFEBEBEBu, {9, 0, 0, 3}, 0xFF8CB9C8u, 0xE0000000u, 0xF0000000u,
                             0x80C0C0C0u, 0, "x"};
constexpr TMenuLook kSubLook{0xFFC8C8C8u, 0xFFEBEBEBu, {1, 1, 3, 6}, 0xFF8CB9C8u, 0xE0000000u, 0xF0000000u,
                             0xE1808080u, 1, "v"};
constexpr const char* kMenuFont = "Trebuchet MS10";

// The menu gets a plain pointer to Border; TParts owns the border, and the destructor deletes the
// menus before TParts goes.
void ApplyLook(TD2DMenu& Menu, const TMenuLook& L, TCtrlBorder* Border) {
  Menu.SetColor1(L.Color12);
  Menu.SetColor2(L.Color12);
  Menu.SetColor3(L.Color34);
  Menu.SetColor4(L.Color34);
  Menu.SetMargins(L.Margins);
  Menu.SetBorder(Border);
  Menu.SelectionColor = L.Highlight;
  // The selected row keeps the same text colour, so only SelectionColor sets it apart.
  Menu.TextColor = Menu.SelectedTextColor = L.Text;
  Menu.AccelColor = Menu.SelectedAccelColor = L.Accel;
  Menu.SeparatorColor = L.Separator;
  Menu.VerticalInset = L.VerticalInset;
  Menu.CheckText = L.Check;
  Menu.SetFontName(kMenuFont);
}

// The menu's two borders (A for the bar, B for the sub-menus) on
// "interface.tga": pixel rectangles (left, top, right, bottom).
void FillBorderA(TCtrlBorder& B) {
  // Only the left and bottom sides are given, as the bar hangs in the top right corner of the
  // view. The pieces meet: the left one ends at 54, where the corner starts.
  B.SetLeft({147, 38, 156, 54});
  B.SetBottomLeft({147, 54, 156, 57});
  B.SetBottom({156, 54, 205, 57});
}
void FillBorderB(TCtrlBorder& B) {
  B.SetTopLeft({0, 35, 1, 37});
  B.SetTop({3, 35, 66, 36});
  B.SetTopRight({0, 35, 3, 37});
  B.SetRight({0, 37, 3, 95});
  B.SetBottomRight({65, 35, 68, 41});
  B.SetBottom({5, 35, 65, 41});
  B.SetBottomLeft({3, 35, 5, 41});
  B.SetLeft({0, 35, 1, 95});
}

// Shared by SimMenuItemState and Refresh, so that the entries and the top menus above them are
// switched by the same test.
bool Single(const TSimMenuState& S) { return S.Mode != 3; }

}  // namespace

// ---------------------------------------------------------------- rules

TSimMenuKey SimMenuKey(TSimCommand Command) {
  // Kind is tested too, because a search for C::Count would otherwise match the first menu row.
  for (const TMenuRow& r : kMenu)
    if (r.Kind == TRowKind::Item && r.Command == Command) return {r.Key, r.Modifiers, true};
  // HelpControls is the one command whose action does not fire on the press; the constructor hands
  // this flag to SetFireOnPress.
  for (const TCommandRow& r : kBindings)
    if (r.Command == Command) return {r.Key, r.Modifiers, Command != C::HelpControls};
  return {};
}

// Index counts from 0: 0 gives Shift with 0x3B, 9 gives Shift with 0x44, and 10 and 11 give 0x57
// and 0x58. A negative index or one from 12 on gets the default key, so such a camera is chosen
// from the menu.
TSimMenuKey CameraKey(int32_t Index) {
  // F1 .. F10 are 0x3B .. 0x44; F11 and F12 lie apart.
  if (Index >= 0 && Index < 10) return {uint16_t(kF1 + Index), kShift};
  if (Index == 10) return {kF11, kShift};
  if (Index == 11) return {kF12, kShift};
  return {};
}

// Depends on its arguments alone and changes nothing. Each result is a pair, enabled first and
// then checked.
TSimMenuItemState SimMenuItemState(TSimCommand Command, const TSimMenuState& S, bool Handled) {
  const bool single = Single(S), noClient = !S.Client, noRace = !S.RaceRunning;
  const bool boats = S.BoatCount > 0;
  // Without a running race a start is allowed as soon as there is a race; with one running, only
  // where it was started.
  const bool startAllowed = S.HasRace && (!S.RaceRunning || S.RaceStartedHere);
  auto instrument = [&](int I) { return TSimMenuItemState{single, S.InstrumentVisible[size_t(I)]}; };
  // The shift is done before the mask. With SoundGroups 18 (binary 10010), Bit 1 gives 18 >> 1 =
  // 9, odd, so checked; Bit 2 gives 4, even, so not checked. The check stays as it is when sound
  // is off, and only the entry is disabled.
  auto group = [&](int Bit) { return TSimMenuItemState{S.SoundEnabled, (S.SoundGroups >> Bit & 1u) != 0}; };
  TSimMenuItemState r;
  switch (Command) {
    case C::LoadSituation: r = {single && noClient && noRace, false}; break;
    case C::SaveSituation: r = {single && noClient, false}; break;
    case C::Pause: r = {noClient, S.Paused}; break;
    case C::FullScreen: r = {true, !S.Windowed}; break;
    // The three rates split the range at exactly 1, so one of them is checked: 0.5 marks
    // SlowMotion, 1 RealTime and 4 FastMotion.
    case C::SlowMotion: r = {noClient, S.TimeFactor < 1.0f}; break;
    case C::RealTime: r = {noClient, S.TimeFactor == 1.0f}; break;
    case C::FastMotion: r = {noClient, S.TimeFactor > 1.0f}; break;
    case C::StartMatch: r = {S.Mode == 1 && startAllowed, false}; break;
    case C::Chat: r = {S.Mode == 1, false}; break;
    case C::Stop: r = {true, false}; break;
    case C::BoatSettings: r = {single && S.OwnBoat, false}; break;
    case C::BoatSelect: r = {single && noClient && noRace, false}; break;
    case C::BoatReset: r = {single && S.OwnBoat, false}; break;
    case C::EnvironmentSettings: r = {single && noClient, false}; break;
    case C::Scenery: r = {single && noClient && noRace, false}; break;
    case C::ShowWind: r = {true, S.WindVisible}; break;
    case C::Autopilot: r = instrument(0); break;
    case C::Chart: r = instrument(1); break;
    case C::Clock: r = instrument(2); break;
    case C::Compass: r = instrument(3); break;
    case C::EchoSounder: r = instrument(4); break;
    // Written out instead of using instrument(5), because this entry also needs S.EngineControl.
    case C::EngineControl: r = {single && S.EngineControl, S.InstrumentVisible[5]}; break;
    case C::GPS: r = instrument(6); break;
    case C::Log: r = instrument(7); break;
    case C::Meteo: r = instrument(8); break;
    case C::VectorDiagram: r = instrument(9); break;
    // The six view entries compare Tracker with 0 to 5, one value each, so at most one of them is
    // checked.
    case C::ViewFree: r = {single, S.Tracker == 0}; break;
    case C::ViewLookAtBoat: r = {single && boats, S.Tracker == 1}; break;
    case C::ViewFollowBoat: r = {single && boats, S.Tracker == 2}; break;
    case C::ViewFollowBoatFixed: r = {single && boats, S.Tracker == 3}; break;
    case C::ViewHelmsman: r = {single && S.HelmsmanView, S.Tracker == 4}; break;
    case C::ViewHelmsmanFixed: r = {single && S.HelmsmanView, S.Tracker == 5}; break;
    case C::AutoCameras: r = {single, S.AutoCamera}; break;
    case C::SteeringWheel: r = {single, S.SteeringWheelMode != 0}; break;
    case C::StatusBar: r = {single, S.StatusBarVisible}; break;
    case C::Performance: r = {true, false}; break;
    case C::CameraOptions: r = {single, false}; break;
    case C::Units: r = {true, false}; break;
    case C::Sound: r = {true, S.SoundEnabled}; break;
    case C::BoatSounds: r = group(1); break;
    case C::EnvironmentSounds: r = group(2); break;
    case C::InstrumentSounds: r = group(3); break;
    case C::WaterSounds: r = group(4); break;
    case C::WindSounds: r = group(5); break;
    case C::WildlifeSounds: r = group(6); break;
    case C::Statistics: r = {true, S.Statistics}; break;
    case C::FixedPosition: r = {true, S.FixedPosition}; break;
    case C::HelpControls: r = {true, false}; break;
    // Listed in place of a default label, so that a compiler can warn when a new command has no
    // case.
    case C::Count: break;
  }
  // A command without a handler is disabled but keeps its check mark, which still shows the true
  // state.
  if (!Handled) r.Enabled = false;
  return r;
}

// ---------------------------------------------------------------- the menu

// Hears of actions that the input object frees before the menu goes.
class TActionWatch : public TNotifyObject {
 public:
  // Set in the menu's constructor and emptied first thing in its destructor, since the function
  // captures the menu.
  std::function<void(TNotifyObject*)> Gone;

 protected:
  void Notification(TNotifyObject* AObject) override {
    if (Gone) Gone(AObject);
  }
};

// The actions' delegates and the help button hold a plain pointer to this object, so it must stay
// at one address until they are deleted.
struct TSimMainMenu::TParts {
  TActionWatch Watch;
  TD2DDesktop& Desktop;
  TDirectInput& Input;
  TSimMenuHandlers Handlers;
  std::unique_ptr<TCtrlBorder> BorderA, BorderB;
  // Children of the desktop, known by handle: the desktop may free them
  // first when it goes.
  TD2DFormHandle Bar = 0, CaptionBar = 0;
  // This and the menu pointers below belong to the bar's tree and dangle once the bar is freed.
  // Check that MenuBar() is not null before using them, as CamerasMenu and Item do.
  TD2DMenu* Cameras = nullptr;
  // Indexed by command number. A slot stays null for a command that is only a binding or whose
  // action could not be made.
  std::array<TD2DMenu*, kSimCommandCount> Items{};
  // The sub-menu entries whose enabled state follows their commands.
  TD2DMenu* RateMenu = nullptr;
  // In the order of the Menu rows in kMenu, which the enabled list in Refresh relies on.
  std::array<TD2DMenu*, 6> TopMenus{};

  TParts(TD2DDesktop& D, TDirectInput& In, TSimMenuHandlers H) : Desktop(D), Input(In), Handlers(std::move(H)) {}

  void Execute(TObject* Sender) {
    auto* a = static_cast<TDirectInputAction*>(Sender);
    // A negative Tag becomes a huge unsigned number, so the one upper bound test below rejects it
    // as well.
    const size_t i = size_t(a->Tag);
    if (i < Handlers.Commands.size() && Handlers.Commands[i]) Handlers.Commands[i]();
  }
  void ExecuteCamera(TObject* Sender) {
    auto* a = static_cast<TDirectInputAction*>(Sender);
    // For camera actions the Tag is the camera's index from 0, not a command number, which is why
    // they have a handler of their own.
    if (Handlers.SelectCamera) Handlers.SelectCamera(int32_t(a->Tag));
  }
  // Makes an action that is not yet tied to a command: the caller sets the Tag. Returns null when
  // the input object gives no action, and callers then skip the row.
  TDirectInputAction* AddMenuAction(const std::string& Name, uint8_t Modifiers, uint16_t Key, bool OnPress,
                                    TNotifyEvent Handler) {
    TDirectInputAction* a = Input.AddAction();
    if (!a) return nullptr;
    a->Caption = Name;
    a->SetKey(Key, TDIShiftStates{Modifiers});
    a->SetModifierMask(kMenuMask);
    a->SetFireOnPress(OnPress);
    a->OnExecute = Handler;
    // Without this link the menu would not hear that the input object freed the action, and would
    // keep a dangling pointer.
    Watch.Link(a);
    return a;
  }
  TD2DMenu* Find() const { return Bar ? dynamic_cast<TD2DMenu*>(Desktop.FindControl(Bar)) : nullptr; }
};

TSimMainMenu::TSimMainMenu(TD2DDesktop& Desktop, TDirectInput& Input, IHostWindow* Host, const std::string& Title,
                           const std::string& InterfaceFolder, const TD2DGUIStyle& Style, TSimMenuHandlers Handlers)
    : F(std::make_unique<TParts>(Desktop, Input, std::move(Handlers))) {
  F->Watch.Gone = [this](TNotifyObject* A) {
    // FActions is indexed by command, so the slot is emptied and not removed. A camera action is
    // taken out of its list instead. The pointer is only compared, as its object is on its way
    // out.
    for (TDirectInputAction*& a : FActions)
      if (a == A) a = nullptr;
    std::erase_if(FCameraActions, [A](TDirectInputAction* a) { return static_cast<TNotifyObject*>(a) == A; });
  };
  TDirect3D* d3d = Desktop.Direct3D();
  auto border = [&](void (*Fill)(TCtrlBorder&)) {
    // Without a Direct3D object the border is made with null, and the menu can still be built; the
    // texture test below then decides whether an image is named.
    std::unique_ptr<TCtrlBorder> b = d3d ? d3d->CreateCtrlBorder() : std::make_unique<TCtrlBorder>(nullptr);
    Fill(*b);
    if (b->Texture()) b->Texture()->SetFileName(InterfaceFolder + "interface.tga");
    return b;
  };
  F->BorderA = border(FillBorderA);
  F->BorderB = border(FillBorderB);

  // The caption bar.
  auto* caption = new TD2DCaptionBar(d3d, Desktop.DirectInput(), Desktop.DirectSound(), Host);
  caption->ApplyStyle(Style.CaptionBar);
  // Added to the buttons the style has just set, so this must come after ApplyStyle.
  caption->Buttons = uint8_t(caption->Buttons | cbExtra);
  TParts* parts = F.get();
  caption->OnExtraClick = [parts](TD2DControl*) {
    if (parts->Handlers.Help) parts->Handlers.Help();
  };
  caption->SetParent(&Desktop);
  caption->SetCaption(Title);
  caption->UpdateLayout();
  F->CaptionBar = caption->Handle();

  // The menu bar and its tree.
  auto* bar = new TD2DMenu(d3d, Desktop.DirectInput(), Desktop.DirectSound());
  bar->Horizontal = true;
  ApplyLook(*bar, kBarLook, F->BorderA.get());
  bar->SubmenuOffsetX = 9;
  bar->SubmenuOffsetY = -4;
  // The menu and sub-menu being filled. Sub and Item rows use menu without a test, so kMenu must
  // begin with a Menu row.
  TD2DMenu* menu = nullptr;
  TD2DMenu* sub = nullptr;
  size_t top = 0;
  for (const TMenuRow& r : kMenu) {
    switch (r.Kind) {
      case TRowKind::Menu:
        menu = bar->AddItem();
        menu->SetCaption(LangText(*r.Text));
        ApplyLook(*menu, kSubLook, F->BorderB.get());
        if (top < F->TopMenus.size()) F->TopMenus[top++] = menu;
        sub = nullptr;
        break;
      case TRowKind::SubMenu:
        sub = menu->AddItem();
        sub->SetCaption(LangText(*r.Text));
        ApplyLook(*sub, kSubLook, F->BorderB.get());
        // Told apart by the address of the text, not by its words. Any sub-menu other than the
        // cameras lands in RateMenu, so a third one in kMenu needs a branch of its own.
        if (r.Text == &T::MenuCameras)
          F->Cameras = sub;
        else
          F->RateMenu = sub;
        break;
      // Later items go to the top menu again. The Cameras sub-menu is closed at once and stays
      // empty until RebuildCameras.
      case TRowKind::EndSubMenu: sub = nullptr; break;
      case TRowKind::Item: {
        TDirectInputAction* a = F->AddMenuAction(LangText(*r.Text), r.Modifiers, r.Key, true,
                                                 MakeDelegate<&TParts::Execute>(parts));
        // Leaves the switch only: the row gets no menu item and the loop goes on with the next.
        if (!a) break;
        a->Tag = intptr_t(r.Command);
        // Pause alone stays active during a pause, as it is the command that ends it.
        a->ActiveWhilePaused = r.Command == C::Pause;
        FActions[size_t(r.Command)] = a;
        TD2DMenu* item = (sub ? sub : menu)->AddItem();
        item->SetAction(a);
        item->BeginGroup = r.Separator;
        F->Items[size_t(r.Command)] = item;
        break;
      }
    }
  }
  for (const TCommandRow& r : kBindings) {
    // Asked of SimMenuKey and not read from the row, because the row does not say whether the
    // action fires on the press.
    const TSimMenuKey key = SimMenuKey(r.Command);
    TDirectInputAction* a =
        F->AddMenuAction(LangText(*r.Text), key.Modifiers, key.Code, key.OnPress, MakeDelegate<&TParts::Execute>(parts));
    if (!a) continue;
    a->Tag = intptr_t(r.Command);
    FActions[size_t(r.Command)] = a;
  }
  bar->SetParent(&Desktop);
  bar->SetVisible(false);
  F->Bar = bar->Handle();
  Desktop.SetDesktopMenu(bar);
  Desktop.MenuCorner = mcTopRight;
  Desktop.MenuMode = 1;
  Desktop.SlideTime = 0.25f;
  // Gives the new actions and menus a defined state from the stored record, before the window
  // sends its first one.
  Refresh(FState);
}

TSimMainMenu::~TSimMainMenu() {
  // Must come before the deletes: each delete would otherwise call Gone, which erases from
  // FCameraActions while the loop below walks through it.
  F->Watch.Gone = nullptr;
  for (TDirectInputAction* a : FCameraActions) delete a;
  for (TDirectInputAction*& a : FActions) delete a, a = nullptr;
  if (TD2DMenu* bar = F->Find()) {
    // Cleared only if the desktop still uses this bar, so that a menu set by someone else stays.
    if (F->Desktop.DesktopMenu() == bar) F->Desktop.SetDesktopMenu(nullptr);
    delete bar;
  }
  // CaptionBar returns null when the desktop no longer has the bar, and deleting null does
  // nothing.
  delete CaptionBar();
}

TD2DMenu* TSimMainMenu::MenuBar() const { return F->Find(); }
TD2DMenu* TSimMainMenu::CamerasMenu() const { return MenuBar() ? F->Cameras : nullptr; }
TD2DCaptionBar* TSimMainMenu::CaptionBar() const {
  return F->CaptionBar ? dynamic_cast<TD2DCaptionBar*>(F->Desktop.FindControl(F->CaptionBar)) : nullptr;
}
TD2DMenu* TSimMainMenu::Item(TSimCommand Command) const {
  // The bar is tested first because the stored items die with it; the second test keeps C::Count
  // out of the array.
  return MenuBar() && Command < C::Count ? F->Items[size_t(Command)] : nullptr;
}
TDirectInputAction* TSimMainMenu::CameraAction(int32_t Index) const {
  return Index >= 0 && Index < int32_t(FCameraActions.size()) ? FCameraActions[size_t(Index)] : nullptr;
}

void TSimMainMenu::Refresh(const TSimMenuState& State) {
  // The constructor and RebuildCameras pass FState itself, so State may be the same object.
  // Changing FState further down would change State too.
  FState = State;
  for (int i = 0; i < kSimCommandCount; ++i) {
    TDirectInputAction* a = FActions[size_t(i)];
    if (!a) continue;
    // The last argument only tells whether a handler is set; nothing is called here.
    const TSimMenuItemState s = SimMenuItemState(TSimCommand(i), State, bool(F->Handlers.Commands[size_t(i)]));
    a->Enabled = s.Enabled;
    a->Checked = s.Checked;
  }
  // The match command names what it does while a session's race exists.
  if (TDirectInputAction* match = FActions[size_t(C::StartMatch)])
    match->Caption = LangText(State.Client && State.HasRace && State.RaceRunning ? T::MenuStopMatch : T::MenuStartMatch);
  if (MenuBar()) {
    const bool single = Single(State);
    // Matches the Menu rows: simulation, boat, environment, instruments, view, options. In mode 3
    // the second, fourth and fifth are disabled.
    const bool enabled[6] = {true, single, true, single, single, true};
    for (size_t i = 0; i < F->TopMenus.size(); ++i)
      if (F->TopMenus[i]) F->TopMenus[i]->SetEnabled(enabled[i]);
    if (F->RateMenu) F->RateMenu->SetEnabled(!State.Client);
    if (F->Cameras) F->Cameras->SetEnabled(single);
  }
  // A negative count is taken as 0. Only the wish is stored; the actions stay as they are until
  // RebuildCameras runs.
  FCameraCountWanted = std::max(State.CameraCount, 0);
  for (size_t i = 0; i < FCameraActions.size(); ++i) {
    // The second camera, on Shift+F2, is disabled while RudderLift1 is set, and the sixth, on
    // Shift+F6, while RudderLift2 is.
    const bool liftKey = (i == 1 && State.RudderLift1) || (i == 5 && State.RudderLift2);
    FCameraActions[i]->Enabled = !State.AutoCamera && !liftKey;
    // With automatic cameras on, no entry is checked, even the one whose index equals
    // ActiveCamera.
    FCameraActions[i]->Checked = int32_t(i) == State.ActiveCamera && !State.AutoCamera;
  }
}

// Throws away all camera actions and entries and makes them anew from the count that the last
// Refresh stored. It calls Refresh at the end, so Refresh must not call it in turn.
void TSimMainMenu::RebuildCameras() {
  TD2DMenu* cameras = CamerasMenu();
  // Moved out first, because each delete below calls Gone, which erases from FCameraActions; the
  // loop then walks over a list that nobody changes.
  const std::vector<TDirectInputAction*> old = std::move(FCameraActions);
  FCameraActions.clear();
  for (TDirectInputAction* a : old) delete a;
  if (cameras)
    while (cameras->ItemCount() > 0) delete cameras->Item(cameras->ItemCount() - 1);
  for (int32_t i = 0; i < FCameraCountWanted; ++i) {
    const TSimMenuKey key = CameraKey(i);
    // The name counts from 1 and the Tag from 0: i = 0 gives "Camera 1" with Tag 0. The name is
    // not translated.
    TDirectInputAction* a = F->AddMenuAction("Camera " + std::to_string(i + 1), key.Modifiers, key.Code, true,
                                             MakeDelegate<&TParts::ExecuteCamera>(F.get()));
    if (!a) continue;
    a->Tag = i;
    FCameraActions.push_back(a);
    // Without a Cameras menu the action is still made, so the camera's key works without an entry.
    if (cameras) cameras->AddItem()->SetAction(a);
  }
  // The new actions have no enabled or checked state of their own yet. The stored state holds the
  // same camera count, so the wanted number does not change.
  Refresh(FState);
}
