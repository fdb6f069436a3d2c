#include "simulator/view_overlays.h"

#include <cmath>
#include <cstdio>

#include "engine3d/device/d2d_fonts.h"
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
  if (S.RaceRunning) {
    const int32_t width = TextWidth(*Large, "00:00:00");
    Large->DrawText(kOverlayRed, RaceClockText(S.RaceTime, S.Countdown), float(w2 - width / 2),
                    float(S.Height - 68), false);
  }
  if (!S.RaceMessage.empty())
    Large->DrawText(kOverlayRed, S.RaceMessage, float(w2 - TextWidth(*Large, S.RaceMessage) / 2),
                    float(S.Height - 94), false);
  if (S.Paused) {
    Large->DrawTextCentered(kOverlayRed, UpperText("Pausing"), float(w2), float(h2), false);
    if (Small) Small->DrawTextCentered(kOverlayRed, "Press P to resume", float(w2), float(h2 + 20), false);
  }
  if (S.TimeFactor > 1.0f)
    Large->DrawTextCentered(kOverlayRed, UpperText("Fast Motion"), float(w2), 30.0f, false);
  else if (S.TimeFactor < 1.0f)
    Large->DrawTextCentered(kOverlayRed, UpperText("Slow Motion"), float(w2), 30.0f, false);
  if (S.FixedPosition)
    Large->DrawTextCentered(kOverlayRed, UpperText("Fixed Position"), float(w2), float(h2 + Large->GetLineHeight()),
                            false);
}

void DrawFadeInText(ID2DFont* Large, int32_t Width, int32_t Height, uint8_t Alpha, uint32_t Stage) {
  const std::string text = UpperText(FadeStageText(Stage));
  if (!Large || text.empty()) return;
  int32_t w = 0, h = 0;
  Large->MeasureText(text, false, w, h);
  Large->DrawText(uint32_t(Alpha) << 24, text, float((Width - w) / 2), float((Height - h) / 2), false);
}
