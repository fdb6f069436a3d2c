// The match results window on a bare overlay desktop: its rows in the
// order given, the finishing times as race times and the participants who
// did not finish.
#include "simulator/d2d_frm_ranking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "foundation/lang.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_list_view.h"
#include "simulator/gui_skin.h"
#include "simulator/match_race.h"
#include "simulator/sim_overlays.h"

namespace {

class MatchResultsWindow : public testing::Test {
 protected:
  void SetUp() override {
    CreateInterfaceSkin("/skin/", nullptr, Skin, Borders);
    Desk.SetBounds(0, 0, 800, 600);
    Desk.CreateDeviceObjectsTree();
    Desk.StartSimulationTree(Frame);
  }
  TD2DFormRanking* Open(const std::vector<std::unique_ptr<TParticipant>>& Results) {
    auto* f = new TD2DFormRanking(nullptr, nullptr, nullptr, Results, Skin);
    f->SetParent(&Desk);
    return f;
  }
  std::vector<std::unique_ptr<TCtrlBorder>> Borders;
  TD2DGUIStyle Skin;
  TD2DDesktop Desk{nullptr, nullptr, nullptr};
  TSimInfo Frame{};
};

TEST(ParticipantTime, FinishingTimesShowAsRaceTimesAndTheUnfinishedAsDNF) {
  struct TCase {
    float Time;
    const char* Text;
  } cases[] = {
      {0.0f, "00:00:00"},
      {-5.0f, "- 00:05:00"},
      {75.3f, "01:15:03"},
      // Beyond the 16 bits of a word of seconds, without wrapping.
      {70000.0f, "1166:40:00"},
      // The unfinished mark is the single-precision 1.0E30, not the
      // double 1e30 it rounds from.
      {1.0e30f, "DNF"},
      {std::numeric_limits<float>::quiet_NaN(), "DNF"},
      {std::numeric_limits<float>::infinity(), "DNF"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParticipantTimeText(c.Time), c.Text) << c.Time;
  EXPECT_NE(double(1.0e30f), 1e30);
  EXPECT_EQ(ParticipantTimeText(kNotFinished), "DNF");
}

TEST_F(MatchResultsWindow, RowsKeepTheOrderGivenAndAnEmptyListShowsOnlyTheTitles) {
  std::vector<std::unique_ptr<TParticipant>> results;
  results.push_back(std::make_unique<TParticipant>(3, "Zoe"));
  results.push_back(std::make_unique<TParticipant>(1, "Adam"));
  results.push_back(std::make_unique<TParticipant>(2, "Mia"));
  results[0]->FinishTime = 80.0f;
  results[1]->FinishTime = 75.3f;
  TD2DFormRanking* f = Open(results);
  EXPECT_EQ(f->Caption, "Match results");
  EXPECT_EQ(f->Width(), 450);
  EXPECT_EQ(f->Height(), 360);
  ASSERT_EQ(f->ListView->RowCount(), 3);
  const char* expected[3][2] = {{"Zoe", "01:20:00"}, {"Adam", "01:15:03"}, {"Mia", "DNF"}};
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(f->ListView->GetCell(c, r), expected[r][c]) << r << "," << c;
  EXPECT_EQ(f->OkButton->Left(), 450 - f->Margins().Right - 76);
  // The window keeps nothing of the list.
  results.clear();
  EXPECT_EQ(f->ListView->GetCell(0, 0), "Zoe");

  TD2DFormRanking* empty = Open({});
  EXPECT_EQ(empty->ListView->RowCount(), 0);
  EXPECT_EQ(empty->ListView->ColumnCount(), 2);
}

TEST_F(MatchResultsWindow, TheCaptionAndTheUnfinishedTextFollowTheLanguage) {
  // An empty cell of the text table falls back to English.
  std::vector<std::unique_ptr<TParticipant>> results;
  results.push_back(std::make_unique<TParticipant>(1, "Adam"));
  struct TCase {
    TLanguage Language;
    const char* Caption;
    const char* Unfinished;
  };
  const TCase cases[] = {
      {lngDutch, "Uitslag Wedstijd", "DNF"},
      {lngSpanish, "Match results", "DNF"},
      {lngItalian, "Risultato della partita", "DNF (non terminato)"},
      {lngEnglish, "Match results", "DNF"},
  };
  for (const TCase& c : cases) {
    SetLanguage(c.Language);
    TD2DFormRanking* f = Open(results);
    EXPECT_EQ(f->Caption, c.Caption) << int(c.Language);
    EXPECT_EQ(f->ListView->GetCell(1, 0), c.Unfinished) << int(c.Language);
    f->Close(1);
  }
  SetLanguage(lngEnglish);
}

// The simulator window's opener: centred, its close told once, and a
// start of the next race closes it through its handle.
TEST_F(MatchResultsWindow, TheOpenerCentresTheWindowAndHearsItClose) {
  std::vector<std::unique_ptr<TParticipant>> results;
  results.push_back(std::make_unique<TParticipant>(1, "Adam"));
  int32_t closed = 0;
  const uint64_t handle = ShowMatchResultsOnDesktop(Desk, results, Skin, [&] { ++closed; });
  auto* f = dynamic_cast<TD2DFormRanking*>(Desk.FindControl(handle));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Left(), (800 - 450) / 2);
  EXPECT_EQ(f->Top(), (600 - 360) / 2);
  EXPECT_TRUE(CloseWindowOnDesktop(Desk, handle, 1));
  Desk.SimulateTree(Frame);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(Desk.FindControl(handle), nullptr) << "the window frees itself";
  EXPECT_FALSE(CloseWindowOnDesktop(Desk, handle, 1));
}

}  // namespace
