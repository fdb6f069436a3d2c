// What the instruments and the steering wheel cover of a simulator
// window's overlay view, for the window tests: the share of its pixels,
// how many are shown, whether two of them overlap, and whether any covers
// the middle third of the view. Kept apart from the tests that include the
// view's own headers, whose key-state names the overlay's controls share.
#pragma once

#include <string>

class TFormOHX1Client;

struct TViewCover {
  double Fraction = 1;
  int Shown = 0;
  bool Overlap = false, Middle = false;
};

TViewCover WindowViewCover(TFormOHX1Client& W);

// The shown instrument or steering wheel of W's overlay that covers the
// view's pixel (X, Y), by its name; empty where the view is open.
std::string WindowCoverAt(TFormOHX1Client& W, double X, double Y);
