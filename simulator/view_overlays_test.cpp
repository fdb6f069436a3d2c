// The view's texts through a font that notes its draws (8 pixels a
// character, 10 high): the race clock's text, the order and places of the
// banners, the statistics' empty line and the fade-in's stages.
#include "simulator/view_overlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/lang.h"
#include "overlaygui/d2d_test_support.h"

namespace {

TEST(ViewOverlays, TheRaceClockRoundsToTenthsAndNeverWraps) {
  struct TCase {
    double Time;
    bool Countdown;
    const char* Text;
  };
  const TCase cases[] = {
      {75.34, false, "01:15:30"},    {-5.2, true, "- 00:05:20"},  {0, false, "00:00:00"},
      {59.96, false, "01:00:00"},    {6553.6, false, "109:13:60"}, {7000.06, false, "116:40:10"},
      {-0.04, true, "- 00:00:00"},
  };
  for (const TCase& c : cases) EXPECT_EQ(RaceClockText(c.Time, c.Countdown), c.Text) << c.Time;
  EXPECT_EQ(RaceClockText(std::nan(""), false), "--:--:--");
  EXPECT_EQ(RaceClockText(1e300, false), "--:--:--");
}

// The pause and rate banners are the user's language's, in capitals.
TEST(ViewOverlays, TheBannersSpeakTheUsersLanguage) {
  struct TCase {
    TLanguage Language;
    const char *Paused, *Resume, *Fast;
  } const cases[] = {
      {lngDutch, "GEPAUZEERD", "Druk op P om verder te gaan", "VERSNELD"},
      {lngFrench, "EN PAUSE", "Appuyez sur P pour reprendre", "ACC\xC9L\xC9R\xC9"},
      {lngEnglish, "PAUSING", "Press P to resume", "FAST MOTION"},
  };
  for (const TCase& c : cases) {
    SetLanguage(c.Language);
    TSpyFont small, large;
    TViewOverlayState s;
    s.Width = 801, s.Height = 600;
    s.Paused = true;
    s.TimeFactor = 4;
    DrawViewOverlays(&small, &large, s);
    ASSERT_EQ(large.Calls.size(), 2u) << int(c.Language);
    EXPECT_EQ(large.Calls[0], std::string("Centered FFFF0000 400 300 ") + c.Paused);
    EXPECT_EQ(large.Calls[1], std::string("Centered FFFF0000 400 30 ") + c.Fast);
    EXPECT_EQ(small.Calls.back(), std::string("Centered FFFF0000 400 320 ") + c.Resume);
  }
  SetLanguage(lngEnglish);
}

TEST(ViewOverlays, BannersStandInTheirPlacesAndOrder) {
  TSpyFont small, large;
  TViewOverlayState s;
  s.Width = 801, s.Height = 600;
  s.Statistics = {"fps = 60.0", "", "Time UTC: x"};
  s.RaceRunning = true, s.Countdown = true, s.RaceTime = -5.2;
  s.RaceMessage = "Go";
  s.Paused = true;
  s.TimeFactor = 4;
  s.FixedPosition = true;
  DrawViewOverlays(&small, &large, s);
  // The statistics in red over a dark shadow, which keeps them legible
  // over white instrument faces.
  EXPECT_EQ(small.Calls, (std::vector<std::string>{"Text C0000000 3 3 fps = 60.0", "Text FFFF0000 2 2 fps = 60.0",
                                                   "Text C0000000 3 23 Time UTC: x", "Text FFFF0000 2 22 Time UTC: x",
                                                   "Centered FFFF0000 400 320 Press P to resume"}));
  EXPECT_EQ(large.Calls, (std::vector<std::string>{
                             "Text FFFF0000 368 532 - 00:05:20", "Text FFFF0000 392 506 Go",
                             "Centered FFFF0000 400 300 PAUSING", "Centered FFFF0000 400 30 FAST MOTION",
                             "Centered FFFF0000 400 310 FIXED POSITION"}));
  large.Calls.clear();
  s = TViewOverlayState{};
  s.Width = 800, s.Height = 600, s.TimeFactor = 0.5f;
  DrawViewOverlays(&small, &large, s);
  EXPECT_EQ(large.Calls, std::vector<std::string>{"Centered FFFF0000 400 30 SLOW MOTION"});
}

TEST(ViewOverlays, TheRaceTextsRiseAboveTheWheelAndTheInstrumentsUnderThem) {
  // 800 × 600: the clock's span is 368..432 and its place 532..542, the
  // message's 506..516. The wheel's top-spoke marker runs down the middle
  // from its top edge; an instrument beside the span moves nothing.
  struct TCase {
    const char* What;
    std::vector<TOverlayRect> Obstacles;
    const char* Clock;
    const char* Message;
  };
  const TCase cases[] = {
      {"nothing there", {}, "Text FFFF0000 368 532 00:01:00", "Text FFFF0000 384 506 Gone"},
      {"an instrument beside", {{600, 450, 128, 128}}, "Text FFFF0000 368 532 00:01:00", "Text FFFF0000 384 506 Gone"},
      {"the large wheel", {{200, 450, 400, 150}}, "Text FFFF0000 368 436 00:01:00", "Text FFFF0000 384 410 Gone"},
      // The wheel, then a dial standing on it over the message's place.
      {"the wheel and a dial on it", {{200, 500, 400, 100}, {380, 380, 40, 100}},
       "Text FFFF0000 368 486 00:01:00", "Text FFFF0000 384 366 Gone"},
      {"the small wheel", {{200, 525, 400, 75}}, "Text FFFF0000 368 511 00:01:00", "Text FFFF0000 384 485 Gone"},
  };
  for (const TCase& c : cases) {
    TSpyFont large;
    TViewOverlayState s;
    s.Width = 800, s.Height = 600;
    s.RaceRunning = true, s.RaceTime = 1.0;
    s.RaceMessage = "Gone";
    s.Obstacles = c.Obstacles;
    DrawViewOverlays(nullptr, &large, s);
    EXPECT_EQ(large.Calls, (std::vector<std::string>{c.Clock, c.Message})) << c.What;
  }
}

TEST(ViewOverlays, TheFadeInShowsItsStageInBlackWithTheFadesAlpha) {
  TSpyFont large;
  DrawFadeInText(&large, 800, 600, 0x80, 2);
  EXPECT_EQ(large.Calls, std::vector<std::string>{"Text 80000000 328 295 LOADING SCENERY..."});
  large.Calls.clear();
  for (uint32_t stage : {5u, 6u, 1000u}) DrawFadeInText(&large, 800, 600, 0xFF, stage);
  EXPECT_TRUE(large.Calls.empty());
  EXPECT_EQ(UpperText("caf\xE9 \xF7"), "CAF\xC9 \xF7");
}

}  // namespace
