/*
 * Builds the table of keys and the modal window that shows it. HelpControlRows turns a fixed table
 * of actions and key codes into two parallel lists of strings, with KeyText spelling each key. The
 * window's constructor takes such lists as arguments and copies them into a two-column list view,
 * so it knows nothing of key codes itself. Texts are looked up when the rows and the window are
 * built, so a later change of language needs both built again.
 */
#include "simulator/d2d_frm_help_controls.h"

#include <algorithm>

#include "engine3d/input/input_codes.h"
#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "overlaygui/d2d_gui_style.h"

KV_IMPLEMENT_CLASS(TD2DFormHelpControls, TD2DWindow)

namespace {

namespace T = StrClient;

// Modifier bits of a key (Shift 1, Ctrl 2, Alt 4) and its code.
constexpr uint8_t kShift = 1, kCtrl = 2, kAlt = 4;
// The codes are not evenly spaced: F10 is 0x44 but F12 is 0x58, so a function key's code cannot be
// had by adding to kF1.
constexpr uint16_t kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD, kF1 = 0x3B, kF12 = 0x58;

// One key of a row, or a text of the table where the keys have no single
// code (the numeric pad's groups), after its modifiers.
struct TKey {
  // Not read when Text is set; such entries carry 0.
  uint16_t Code;
  uint8_t Modifiers = 0;
  const TLangText* Text = nullptr;
};

// A key with a Text takes only Alt as a prefix, so Shift or Ctrl on it would not show. A plain key
// hands all its modifiers to InputCodeToText: 0x1F with kCtrl gives "Ctrl+S".
std::string KeyText(const TKey& K) {
  if (K.Text) return (K.Modifiers & kAlt ? LangText(KvStrings::InputAlt) + "+" : "") + LangText(*K.Text);
  TDIShiftStates shift;
  if (K.Modifiers & kShift) shift.Include(diShift);
  if (K.Modifiers & kCtrl) shift.Include(diCtrl);
  if (K.Modifiers & kAlt) shift.Include(diAlt);
  std::string s;
  InputCodeToText(K.Code, shift, s);
  return s;
}

// The sheets' rows, which the texts table does not hold.
const TLangText kMainSheet("Haul in, ease the main sheet", "Grootschoot aanhalen, vieren",
                           "Großschot dichtholen, fieren"_cp, "Border, choquer l'écoute de grand-voile"_cp,
                           "Cazar, amollar la escota mayor", "Cazzare, lascare la scotta della randa",
                           "Hale, fire storskødet"_cp, "Skota hem, släppa på storskotet"_cp);
// The languages stand in the same order as in kMainSheet, and the strings with letters outside
// ASCII carry _cp.
const TLangText kJibSheet("Haul in, ease the jib sheet", "Fokkenschoot aanhalen, vieren", "Fockschot dichtholen, fieren",
                          "Border, choquer l'écoute de foc"_cp, "Cazar, amollar la escota del foque",
                          "Cazzare, lascare la scotta del fiocco", "Hale, fire fokkeskødet"_cp,
                          "Skota hem, släppa på fockskotet"_cp);

struct TRow {
  const TLangText* Action;
  std::vector<TKey> Keys;
  // Keys joined by ".." (a range) instead of ", ".
  bool Range = false;
};

}  // namespace

// Entry i of Actions belongs to entry i of Keys, because each row adds one string to both.
THelpControlRows HelpControlRows() {
  // Action, keys, in the user's language. The bowscrew's keys are F9 and
  // F10, the keys bound to it.
  const TRow kRows[] = {
      {&T::KeyTrimEngine, {{kUp}, {kDown}}},
      {&T::KeyRudder, {{kLeft}, {kRight}}},
      {&T::KeyMoveThrottleSymmetric, {{kUp}, {kDown}}},
      {&T::KeyMoveThrottleAsymmetric, {{kUp}, {kDown}, {kLeft}, {kRight}}},
      {&T::KeyMoveJetBucketSymmetric, {{kUp}, {kDown}}},
      {&T::KeyMoveJetBucketAsymmetric, {{kUp}, {kDown}, {kLeft}, {kRight}}},
      {&T::KeyUseBowscrew, {{0x43}, {0x44}}},
      {&T::KeyRotateCamera, {{0, 0, &T::KeyNumeric2468}}},
      {&T::KeyMoveCamera, {{0, kAlt, &T::KeyNumeric2468}}},
      {&T::KeyZoomCamera, {{0, kAlt, &T::KeyNumericPlusMinus}}},
      {&T::KeySelectThrottleSymmetric, {{kF1}}},
      {&T::KeySelectThrottleAsymmetric, {{0x3C}}},
      {&T::KeySelectJetBucketSymmetric, {{0x3F}}},
      {&T::KeySelectJetBucketAsymmetric, {{0x40}}},
      {&T::KeySelectEngineTrim, {{0x3D}}},
      {&T::KeyUseBowscrewToPort, {{0x43}}},
      {&T::KeyUseBowscrewToStarboard, {{0x44}}},
      {&T::KeyEngineOnOff, {{kF1, kCtrl}}},
      {&T::KeyStartEngine, {{0x3C, kCtrl}}},
      {&T::KeyClutch, {{0x3D, kCtrl}}},
      {&T::KeyHoistEngine, {{0x3E, kCtrl}}},
      {&T::KeySoundOnOff, {{0x1F, kCtrl}}},
      {&T::KeyResetSimulation, {{0x13, kCtrl}}},
      {&T::KeyMatchStartStop, {{0x32, kCtrl}}},
      {&T::KeyShowWind, {{0x11, kCtrl}}},
      {&T::KeyLights, {{0x26}}},
      {&T::KeyHorn, {{0x23}}},
      {&T::KeyChatMode, {{0x14, kCtrl}}},
      {&T::KeyMooringMode, {{0x30}}},
      {&T::KeyAutomaticCameraSelection, {{0x2E, kCtrl}}},
      {&T::KeyLookAtNextBoat, {{0x2E}}},
      {&T::KeySelectCamera, {{kF1, kShift}, {kF12, kShift}}, true},
      {&T::KeyPause, {{0x19}}},
      {&T::KeyShowHideStatusbar, {{0x39}}},
      {&T::KeyShowHideSteeringWheel, {{0x1F}}},
      {&T::KeyToggleFullScreen, {{0x1C, kAlt}}},
      // The sailing boats' sheets.
      {&kMainSheet, {{0x10}, {0x1E}}},
      {&kJibSheet, {{0x17}, {0x25}}},
  };
  THelpControlRows rows;
  for (const TRow& r : kRows) {
    std::string keys;
    // The separator goes in front of each key but the first, when keys is still empty: 0x43 and
    // 0x44 give "F9, F10". A range repeats the modifier at both ends, as in Shift+F1..Shift+F12.
    for (const TKey& k : r.Keys) keys += (keys.empty() ? "" : r.Range ? ".." : ", ") + KeyText(k);
    rows.Keys.push_back(keys);
    rows.Actions.push_back(LangText(*r.Action));
  }
  return rows;
}

// Actions and Keys have the same type, so swapping them compiles and merely swaps the columns.
TD2DFormHelpControls::TD2DFormHelpControls(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                           const std::vector<std::string>& Actions,
                                           const std::vector<std::string>& Keys, const TD2DGUIStyle& Style)
    : TD2DWindow(Direct3D, DirectInput, DirectSound) {
  SetFormOptions(uint8_t(FormOptions() | foModal));
  // Closing frees the window, so the caller must not delete it afterwards or keep using its
  // pointer.
  CloseAction = caFree;
  ApplyStyle(kWidth, kHeight, false, Style.Window);
  Caption = LangText(T::HelpTitle);
  const TD2DRect m = Margins();
  // The button's right edge lies on the right margin and its top where the bottom margin starts.
  // Close(1) makes 1 the modal result.
  CreateD2DImageButton(FOK, this, Width() - m.Right - 76, Height() - m.Bottom, 76, 24,
                       [this](TD2DControl*, uint8_t) { Close(1); }, Style.Window.CloseButton);
  FOK->Caption = "OK";
  CreateD2DListView(FList, this, 25, 35, 500, 365, Style.ListView);
  FList->SetColumnCount(2);
  FList->SetColumnTitle(0, LangText(T::HelpAction));
  FList->SetColumnWidth(0, 300);
  FList->SetColumnTitle(1, LangText(T::HelpKeys));
  // The two columns take 483 of the list's 500 pixels, which leaves 17 beside them.
  FList->SetColumnWidth(1, 183);
  // With lists of unequal length the surplus is dropped: 38 actions and 37 keys give 37 rows, and
  // no index runs past either list.
  const size_t n = std::min(Actions.size(), Keys.size());
  FList->SetRowCount(int32_t(n));
  for (size_t i = 0; i < n; ++i) {
    FList->SetCell(0, int32_t(i), Actions[i]);
    FList->SetCell(1, int32_t(i), Keys[i]);
  }
}

// Called here, while the object still has its own type and fields; from a base destructor, virtual
// calls would no longer reach this class.
TD2DFormHelpControls::~TD2DFormHelpControls() { DestroyTree(); }
