// What the instruments and the steering wheel cover of a simulator
// window's overlay view, for the window tests: the share of its pixels,
// how many are shown, whether two of them overlap, and whether any covers
// the middle third of the view. Kept apart from the tests that include the
// view's own headers, whose key-state names the overlay's controls share.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TFormOHX1Client;

struct TViewCover {
  double Fraction = 1;
  int Shown = 0;
  bool Overlap = false, Middle = false;
  // How many of the shown windows reach into the middle third.
  int InMiddle = 0;
  // Whether a shown instrument's whole frame reaches under the caption bar
  // with the main menu's button.
  bool UnderCaption = false;
};

TViewCover WindowViewCover(TFormOHX1Client& W);

// The shown instrument or steering wheel of W's overlay that is seen at
// the view's pixel (X, Y), the topmost where they overlap, by its name;
// empty where the view is open.
std::string WindowCoverAt(TFormOHX1Client& W, double X, double Y);

// Switches on, as the instrument keys do, the first Count instruments of
// W's panel that are hidden; answers their names.
std::vector<std::string> SwitchOnHiddenInstruments(TFormOHX1Client& W, size_t Count);

// Whether W's steering wheel has slid up to its full large height.
bool SteeringWheelRisen(TFormOHX1Client& W);

// What is seen where the large wheel's rim meets the dashboard's left
// part, and at the dashboard's top right, clear of the wheel.
struct TWheelOverDashboard {
  bool Dashboard = false;
  std::string AtRim, AtDashboard;
};
TWheelOverDashboard WheelOverDashboard(TFormOHX1Client& W);
