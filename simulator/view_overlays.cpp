#include "simulator/view_overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine3d/device/d2d_fonts.h"
#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "simulator/situation_files.h"

std::string UpperText(std::string Text) {
  for (char& c : Text) {
    const auto u = static_cast<unsigned char>(c);
    // ASCII and the Windows-1252 accented letters 0xE0..0xFE but 0xF7.
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = char(u - 0x20);
  }
  return Text;
}

std::string RaceClockText(double RaceTime, bool Countdown) {
  const double tenths = std::round(std::fabs(RaceTime) * 10);
  if (!std::isfinite(tenths) || tenths > 1e15) return "--:--:--";
  const auto count = static_cast<uint64_t>(tenths);
  const uint64_t seconds = count / 10;
  char text[64];
  std::snprintf(text, sizeof text, "%s%02llu:%02llu:%llu0", Countdown ? "- " : "",
                static_cast<unsigned long long>(seconds / 60), static_cast<unsigned long long>(seconds % 60),
                static_cast<unsigned long long>(count % 10));
  return text;
}

namespace {

int32_t TextWidth(ID2DFont& Font, const std::string& Text) {
  int32_t w = 0, h = 0;
  Font.MeasureText(Text, false, w, h);
  return w;
}

// The gap kept between a head-up text and what it rises above, pixels.
constexpr int32_t kClearance = 4;

// The highest top at or above Top for a text of that width and height at
// Left that overlaps none of the obstacles. Raising a text may bring it
// onto a taller obstacle, so the search runs until nothing overlaps.
int32_t ClearTop(const std::vector<TOverlayRect>& Obstacles, int32_t Left, int32_t Width, int32_t Height,
                 int32_t Top) {
  for (size_t pass = 0; pass <= Obstacles.size(); ++pass) {
    bool moved = false;
    for (const TOverlayRect& r : Obstacles) {
      if (r.Width <= 0 || r.Height <= 0) continue;
      const bool across = Left < r.Left + r.Width && r.Left < Left + Width;
      const bool down = Top < r.Top + r.Height && r.Top < Top + Height;
      if (across && down) {
        Top = r.Top - Height - kClearance;
        moved = true;
      }
    }
    if (!moved) break;
  }
  return Top;
}

}  // namespace

void DrawViewOverlays(ID2DFont* Small, ID2DFont* Large, const TViewOverlayState& S) {
  const int32_t w2 = S.Width / 2, h2 = S.Height / 2;
  if (Small) {
    float y = 2;
    // Each line over a dark shadow a pixel down and right, so that the red
    // reads over the instruments' white faces as over the sky.
    for (const std::string& line : S.Statistics) {
      if (!line.empty()) {
        Small->DrawText(kOverlayShadow, line, 3, y + 1, false);
        Small->DrawText(kOverlayRed, line, 2, y, false);
      }
      y += float(Small->GetLineHeight());
    }
  }
  if (!Large) return;
  // The clock stands 68 pixels above the bottom and the message 26 above
  // the clock, both higher where the desktop has something there.
  const int32_t line = Large->GetLineHeight();
  int32_t clockTop = S.Height - 68;
  if (S.RaceRunning) {
    const int32_t width = TextWidth(*Large, "00:00:00");
    const std::string text = RaceClockText(S.RaceTime, S.Countdown);
    const int32_t left = w2 - width / 2;
    clockTop = ClearTop(S.Obstacles, left, std::max(width, TextWidth(*Large, text)), line, clockTop);
    Large->DrawText(kOverlayRed, text, float(left), float(clockTop), false);
  }
  if (!S.RaceMessage.empty()) {
    const int32_t width = TextWidth(*Large, S.RaceMessage);
    const int32_t left = w2 - width / 2;
    const int32_t top = ClearTop(S.Obstacles, left, width, line, std::min(S.Height - 94, clockTop - 26));
    Large->DrawText(kOverlayRed, S.RaceMessage, float(left), float(top), false);
  }
  if (S.Paused) {
    Large->DrawTextCentered(kOverlayRed, UpperText(LangText(StrClient::StatusPausing)), float(w2), float(h2), false);
    if (Small) Small->DrawTextCentered(kOverlayRed, LangText(StrClient::StatusPressPToResume), float(w2), float(h2 + 20), false);
  }
  if (S.TimeFactor > 1.0f)
    Large->DrawTextCentered(kOverlayRed, UpperText(LangText(StrClient::StatusFastMotion)), float(w2), 30.0f, false);
  else if (S.TimeFactor < 1.0f)
    Large->DrawTextCentered(kOverlayRed, UpperText(LangText(StrClient::StatusSlowMotion)), float(w2), 30.0f, false);
  if (S.FixedPosition)
    Large->DrawTextCentered(kOverlayRed, UpperText(LangText(StrClient::StatusFixedPosition)), float(w2), float(h2 + Large->GetLineHeight()),
                            false);
}

void DrawFadeInText(ID2DFont* Large, int32_t Width, int32_t Height, uint8_t Alpha, uint32_t Stage) {
  const std::string text = UpperText(FadeStageText(Stage));
  if (!Large || text.empty()) return;
  int32_t w = 0, h = 0;
  Large->MeasureText(text, false, w, h);
  Large->DrawText(uint32_t(Alpha) << 24, text, float((Width - w) / 2), float((Height - h) / 2), false);
}
