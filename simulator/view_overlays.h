// The texts the simulator window draws straight onto the view after the
// desktop: the statistics lines, the match-race clock and message, the
// pause, simulation-rate and fixed-position banners, and the loading
// texts of the fade-in. Built anew every frame from a plain record, drawn
// with the window's small and large bitmap fonts in opaque red unless
// said otherwise. Pixels; seconds. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ID2DFont;

// A rectangle of the desktop, pixels.
struct TOverlayRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TViewOverlayState {
  // The desktop's size.
  int32_t Width = 0, Height = 0;
  // Shown only while the statistics binding is checked; an empty line
  // keeps its place.
  std::vector<std::string> Statistics;
  bool RaceRunning = false, Countdown = false;
  double RaceTime = 0;
  std::string RaceMessage;
  bool Paused = false;
  float TimeFactor = 1;
  // An own boat held at its place (the fixed-position binding).
  bool FixedPosition = false;
  // What stands on the desktop where the race clock and message would go
  // (the steering wheel, the instruments, the status bar): each text
  // rises above whatever it would overlap, so that no marker or dial
  // cuts through its digits.
  std::vector<TOverlayRect> Obstacles;
};

// "mm:ss:t0" of |RaceTime| rounded to tenths, "- " before it during the
// countdown. The tenths count has no upper wrap; a time that is not
// finite shows "--:--:--".
std::string RaceClockText(double RaceTime, bool Countdown);

inline constexpr uint32_t kOverlayRed = 0xFFFF0000u;
// The statistics lines' shadow.
inline constexpr uint32_t kOverlayShadow = 0xC0000000u;

void DrawViewOverlays(ID2DFont* Small, ID2DFont* Large, const TViewOverlayState& State);
// The loading text of Stage in capitals, centred, in black with the
// fade's alpha; stages beyond the last draw nothing.
void DrawFadeInText(ID2DFont* Large, int32_t Width, int32_t Height, uint8_t Alpha, uint32_t Stage);

// Text in capitals (Windows-1252 letters included).
std::string UpperText(std::string Text);
