#include "simulator/d2d_frm_help_controls.h"

#include <algorithm>

#include "overlaygui/d2d_gui_style.h"

KV_IMPLEMENT_CLASS(TD2DFormHelpControls, TD2DWindow)

THelpControlRows HelpControlRows() {
  // Keys, action. The bowscrew's keys are F9 and F10, the keys bound to it.
  static const char* const kRows[][2] = {
      {"Up, Down", "Trim engine"},
      {"Left, Right", "Rudder"},
      {"Up, Down", "Move symetric throttle"},
      {"Up, Down, Left, Right", "Move asymetric throttle"},
      {"Up, Down", "Move jet bucket symetrical"},
      {"Up, Down, Left, Right", "Move jet bucket asymetrical"},
      {"F9, F10", "Use bowscrew"},
      {"Numeric 2, 4, 6, 8", "Rotate camera"},
      {"Alt+Numeric 2, 4, 6, 8", "Move camera"},
      {"Alt+Numeric +, -", "Zoom camera"},
      {"F1", "Select symmetric throttle control"},
      {"F2", "Select asymmetrical throttle control"},
      {"F5", "Select symmetrical jet bucket control"},
      {"F6", "Select asymmetrical jet bucket control"},
      {"F3", "Select engine-trim control"},
      {"F9", "Use bowscrew to port"},
      {"F10", "Use bowscrew to starboard"},
      {"Ctrl+F1", "Engine on/off"},
      {"Ctrl+F2", "Start engine"},
      {"Ctrl+F3", "Clutch"},
      {"Ctrl+F4", "Hoist engine"},
      {"Ctrl+S", "Sound on/off"},
      {"Ctrl+R", "Reset simulation"},
      {"Ctrl+M", "Match start/stop"},
      {"Ctrl+W", "Show wind"},
      {"L", "Lights"},
      {"H", "Horn"},
      {"Ctrl+T", "Chat mode"},
      {"B", "Mooring mode on/off"},
      {"Ctrl+C", "Automatic camera selection"},
      {"C", "Look at next boat"},
      {"Shift+F1..Shift+F12", "Select camera"},
      {"P", "Pause"},
      {"Space", "Show/hide statusbar"},
      {"S", "Show/hide steering wheel"},
      {"Alt+Enter", "Toggle Full screen/windowed"},
      // The sailing boats' sheets.
      {"Q, A", "Haul in, ease the main sheet"},
      {"I, K", "Haul in, ease the jib sheet"},
  };
  THelpControlRows rows;
  for (const auto& r : kRows) {
    rows.Keys.push_back(r[0]);
    rows.Actions.push_back(r[1]);
  }
  return rows;
}

TD2DFormHelpControls::TD2DFormHelpControls(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                           const std::vector<std::string>& Actions,
                                           const std::vector<std::string>& Keys, const TD2DGUIStyle& Style)
    : TD2DWindow(Direct3D, DirectInput, DirectSound) {
  SetFormOptions(uint8_t(FormOptions() | foModal));
  CloseAction = caFree;
  ApplyStyle(kWidth, kHeight, false, Style.Window);
  Caption = "Help";
  const TD2DRect m = Margins();
  CreateD2DImageButton(FOK, this, Width() - m.Right - 76, Height() - m.Bottom, 76, 24,
                       [this](TD2DControl*, uint8_t) { Close(1); }, Style.Window.CloseButton);
  FOK->Caption = "OK";
  CreateD2DListView(FList, this, 25, 35, 500, 365, Style.ListView);
  FList->SetColumnCount(2);
  FList->SetColumnTitle(0, "Action");
  FList->SetColumnWidth(0, 300);
  FList->SetColumnTitle(1, "Keys");
  FList->SetColumnWidth(1, 183);
  const size_t n = std::min(Actions.size(), Keys.size());
  FList->SetRowCount(int32_t(n));
  for (size_t i = 0; i < n; ++i) {
    FList->SetCell(0, int32_t(i), Actions[i]);
    FList->SetCell(1, int32_t(i), Keys[i]);
  }
}

TD2DFormHelpControls::~TD2DFormHelpControls() { DestroyTree(); }
