// Match racing on a fixture course with scripted boats: start line from
// (0, −10) to (0, 10), one gate at x = 50 and the finish line at x = 100,
// every line directed from its buoy A (y = −10) to its buoy B (y = +10), so
// a boat sailing towards +x passes each from its left to its right. The
// judge alone, then the controller in a multiplayer run with the session
// replaced by a recorder.
#include "simulator/match_race.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "boat/boat_files.h"
#include "boat/boats.h"
#include "engine3d/scenegraph/siminfo.h"
#include "environment/ext_scene.h"
#include "foundation/registry_settings.h"
#include "multiplayer/session_messages.h"
#include "simulator/boat_sim.h"
#include "simulator/core_registrations.h"

namespace fs = std::filesystem;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TSimInfo At(double Time, float DT = 0.25f) {
  TSimInfo info;
  info.Time = Time;
  info.DT = DT;
  return info;
}

// The course's buoys and the boats: plain frames and bare boats moved by
// the test.
class MatchCourse : public testing::Test {
 protected:
  void SetUp() override {
    for (double x : {0.0, 50.0, 100.0})
      for (double y : {-10.0, 10.0}) {
        Buoys.push_back(std::make_unique<TD3DFrame>(nullptr));
        Buoys.back()->SetPosition({x, y, 0});
      }
  }
  TD3DFrame* Buoy(int Line, bool B) { return Buoys[size_t(Line * 2 + (B ? 1 : 0))].get(); }
  void Lay(TMatchRace& Race) {
    Race.AddBuoy(kMatchStartBuoy, Buoy(0, false));
    Race.AddBuoy(kMatchStartBuoy, Buoy(0, true));
    Race.AddBuoy(kMatchBlueBuoy, Buoy(1, false));
    Race.AddBuoy(kMatchYellowBuoy, Buoy(1, true));
    Race.AddBuoy(kMatchFinishBuoy, Buoy(2, false));
    Race.AddBuoy(kMatchFinishBuoy, Buoy(2, true));
  }
  TBoat* AddBoat(int32_t UserId, const std::string& Name, double X, double Y) {
    auto* boat = new TBoat(nullptr);
    boat->UserIndex = UserId;
    boat->UserName = Name;
    Boats.AddBoat(nullptr, boat, X, Y, 0);
    return boat;
  }
  static void Move(TBoat* Boat, double X, double Y) { Boat->SetPosition({X, Y, 0}); }

  std::vector<std::unique_ptr<TD3DFrame>> Buoys;
  // Frees the boats in it.
  TBoatList Boats;
};

// Records the race's events.
struct TRaceLog {
  std::vector<int32_t> Counts;
  std::vector<std::tuple<char, int32_t, int32_t, double>> Passes;
  void Hook(TMatchRace& Race) {
    Race.OnCountdown = MakeDelegate<&TRaceLog::Countdown>(this);
    Race.OnStartLinePassed = MakeDelegate<&TRaceLog::Start>(this);
    Race.OnBuoyPassed = MakeDelegate<&TRaceLog::Gate>(this);
    Race.OnFinished = MakeDelegate<&TRaceLog::Finish>(this);
  }
  void Countdown(TObject*, const TSimInfo&, int32_t Count) { Counts.push_back(Count); }
  void Start(TObject*, int32_t U, uint8_t G, double T) { Passes.emplace_back('S', U, G, T); }
  void Gate(TObject*, int32_t U, uint8_t G, double T) { Passes.emplace_back('G', U, G, T); }
  void Finish(TObject*, int32_t U, uint8_t G, double T) { Passes.emplace_back('F', U, G, T); }
};

TEST(RaceTimes, AreMinutesSecondsAndTenths) {
  struct TCase {
    double Time;
    const char* Text;
  } const cases[] = {{75.3, "01:15:03"}, {-5.25, "- 00:05:02"}, {0, "00:00:00"}, {59.99, "00:59:09"},
                     {3600, "60:00:00"}, {75.3f, "01:15:03"}, {std::nan(""), "--:--:--"},
                     {HUGE_VAL, "--:--:--"}};
  for (const TCase& c : cases) EXPECT_EQ(RaceTimeToStr(c.Time), c.Text) << c.Time;
}

TEST_F(MatchCourse, CountdownsSignalEveryMinuteThenEveryTenThenEverySecond) {
  struct TCase {
    float Countdown;
    std::vector<int32_t> Signals;
  };
  const TCase cases[] = {
      {25, {-20, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0}},
      {300, {-300, -240, -180, -120, -60, -50, -40, -30, -20, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0}},
      {3.7f, {-3, -2, -1, 0}},
      // A countdown below 0 starts at once; one that is not finite, never.
      {-30, {0}},
      {kNaN, {}},
      {1e9f, {-3600}},  // clamped to an hour: its next signal is a minute on
  };
  AddBoat(1, "Own", -5, 0);
  Boats.SetActiveBoat(Boats.GetBoat(0));
  for (const TCase& c : cases) {
    TMatchRace race;
    Lay(race);
    TRaceLog log;
    log.Hook(race);
    race.Start(Boats, At(100), c.Countdown);
    if (std::isnan(c.Countdown)) {
      EXPECT_EQ(race.State(), TMatchRace::stIdle);
    }
    // Frames of a quarter second until 2 s after the start.
    const double end = 100 + (c.Countdown > 3600 ? 30.0 : std::max(0.0f, c.Countdown) + 2.0);
    size_t before = 0;
    for (double t = 100; t <= end; t += 0.25) {
      race.Update(At(t));
      EXPECT_LE(log.Counts.size() - before, 1u) << "one signal a frame";
      before = log.Counts.size();
    }
    EXPECT_EQ(log.Counts, c.Signals) << c.Countdown;
    if (!c.Signals.empty() && c.Signals.back() == 0) {
      EXPECT_EQ(race.State(), TMatchRace::stRacing) << c.Countdown;
    }
  }
}

TEST_F(MatchCourse, TheOwnBoatIsJudgedLineByLineFromTheLeftOnlyAndBetweenTheBuoys) {
  TBoat* own = AddBoat(4, "Own", 5, 0);
  AddBoat(9, "Other", 0, 30);
  Boats.SetActiveBoat(own);
  TMatchRace race;
  Lay(race);
  TRaceLog log;
  log.Hook(race);
  race.Start(Boats, At(0), 10);
  ASSERT_EQ(race.Participants().size(), 2u);
  double t = 0;
  auto step = [&](double X, double Y) {
    t += 0.5;
    Move(own, X, Y);
    race.Update(At(t));
  };
  while (race.State() == TMatchRace::stCountdown) step(5, 0);
  // Right of the start line at the signal: crossing back to the left does
  // not start, coming over again from the left does.
  step(-5, 0);
  EXPECT_TRUE(log.Passes.empty());
  step(-6, 0);
  step(3, 0);
  ASSERT_EQ(log.Passes.size(), 1u);
  EXPECT_EQ(log.Passes[0], std::make_tuple('S', 4, 0, t - 10));
  // The gate's line crossed beyond buoy B does not count ...
  step(40, 30);
  step(60, 30);
  EXPECT_EQ(log.Passes.size(), 1u);
  // ... the boat comes back round to the left and through the gate.
  step(40, 0);
  step(60, 0);
  ASSERT_EQ(log.Passes.size(), 2u);
  EXPECT_EQ(log.Passes[1], std::make_tuple('G', 4, 1, t - 10));
  step(90, 0);
  step(110, -9.5);
  ASSERT_EQ(log.Passes.size(), 3u);
  EXPECT_EQ(log.Passes[2], std::make_tuple('F', 4, 2, t - 10));
  EXPECT_EQ(race.State(), TMatchRace::stFinished);
  step(50, 0);
  step(120, 0);
  EXPECT_EQ(log.Passes.size(), 3u) << "a finished race tests nothing";
  // The stop hands out the finish order: the one who did not finish last.
  const auto* results = race.Stop();
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0]->Name, "Own");
  EXPECT_FLOAT_EQ((*results)[0]->FinishTime, float(t - 10 - 1.0));
  EXPECT_EQ((*results)[1]->Name, "Other");
  EXPECT_EQ((*results)[1]->FinishTime, kNotFinished);
  EXPECT_EQ(race.State(), TMatchRace::stIdle);
  EXPECT_EQ(race.Stop(), nullptr) << "an idle race ignores the stop";
}

TEST_F(MatchCourse, CoursesAreCheckedAtTheStart) {
  AddBoat(1, "Own", -5, 0);
  Boats.SetActiveBoat(Boats.GetBoat(0));
  // Without a second finish buoy nothing starts.
  {
    TMatchRace race;
    race.AddBuoy(kMatchStartBuoy, Buoy(0, false));
    race.AddBuoy(kMatchStartBuoy, Buoy(0, true));
    race.AddBuoy(kMatchFinishBuoy, Buoy(2, false));
    race.AddBuoy(7, Buoy(2, true));
    race.Start(Boats, At(0), 10);
    EXPECT_EQ(race.State(), TMatchRace::stIdle);
  }
  // A blue buoy without a yellow one is no gate; a third start buoy is
  // ignored; a race that runs ignores another start.
  {
    TMatchRace race;
    Lay(race);
    race.AddBuoy(kMatchStartBuoy, Buoy(1, false));
    race.AddBuoy(kMatchBlueBuoy, Buoy(1, true));
    EXPECT_EQ(race.GetGoalCount(), 4);
    race.Start(Boats, At(0), 10);
    EXPECT_EQ(race.GetGoalCount(), 3);
    EXPECT_EQ(static_cast<TMatchBuoyLine*>(race.GetGoal(0))->BuoyB, Buoy(0, true));
    race.Start(Boats, At(5), 60);
    EXPECT_EQ(race.StartDelay(), 10);
  }
  // A session's buoys make at most kMaxMatchGates gates.
  {
    TMatchRace race;
    Lay(race);
    for (int i = 0; i < 3 * kMaxMatchGates; ++i) race.AddBuoy(kMatchBlueBuoy, Buoy(1, false));
    EXPECT_EQ(race.GetGoalCount(), kMaxMatchGates + 2);
  }
  // A boat or buoy that leaves is no longer used.
  {
    TMatchRace race;
    Lay(race);
    race.Start(Boats, At(0), 0);
    race.ForgetFrame(Boats.GetBoat(0));
    race.ForgetFrame(Buoy(0, true));
    EXPECT_EQ(race.Boat(), nullptr);
    for (double t = 0; t < 3; t += 0.5) race.Update(At(t));
    EXPECT_EQ(race.State(), TMatchRace::stRacing);
  }
}

// ---------------------------------------------------------------- the controller

class MatchRun : public MatchCourse {
 protected:
  static void SetUpTestSuite() {
    Root = fs::temp_directory_path() / ("kv_match_race_" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "config");
    ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (Root / "cache").c_str(), 1);
    SetMainRegistryKeys("Match race test", "1.0");
    RegisterSimulatorCoreClasses();
  }
  static void TearDownTestSuite() { fs::remove_all(Root); }

  void SetUp() override {
    MatchCourse::SetUp();
    TBoatSimFiles files;
    files.BoatsFolder = (Root / "boats/").string();
    files.SceneriesFolder = (Root / "sceneries/").string();
    Sim = std::make_unique<TBoatSim>(nullptr, 1, nullptr, files);
    ASSERT_NE(Sim->MatchRace(), nullptr);
    Lay(*Sim->MatchRace());
    Sim->MatchLink.LocalUserId = [this] { return LocalId; };
    Sim->MatchLink.UserName = [this](int32_t Id) { return Id == 7 ? Seven : std::string("?"); };
    Sim->MatchLink.SendPassage = [this](uint8_t Type, uint8_t Goal, float Time) {
      Sent.push_back({Type, Goal, Time});
    };
    Sim->MatchLink.SendRequest = [this](bool Start) { Requests.push_back(Start); };
    Sim->OnMessage = MakeDelegate<&MatchRun::Line>(this);
    Sim->OnMatchResults = MakeDelegate<&MatchRun::Results>(this);
  }
  void TearDown() override {
    Sim.reset();
  }
  void Line(TObject*, const std::string& Text, int32_t Kind, uint32_t Colour) {
    Lines.push_back(Text);
    EXPECT_EQ(Kind, 0);
    EXPECT_EQ(Colour, 0xFF0000C0u);
  }
  void Results(TObject*, const std::vector<std::unique_ptr<TParticipant>>& P) {
    ResultNames.clear();
    for (const auto& p : P) ResultNames.push_back(p->Name);
  }
  TBoat* OwnBoat(double X, double Y) {
    auto* boat = new TBoat(nullptr);
    boat->UserIndex = LocalId;
    boat->UserName = "Helm";
    Sim->BoatList()->AddBoat(Sim->Scene(), boat, X, Y, 0);
    Sim->BoatList()->SetActiveBoat(boat);
    return boat;
  }
  void Frame(double Time) { Sim->SimCalculate(At(Time, 0.5f)); }

  struct TSent {
    uint8_t Type, Goal;
    float Time;
  };
  static inline fs::path Root;
  std::unique_ptr<TBoatSim> Sim;
  int32_t LocalId = 3;
  std::string Seven = "Seven";
  std::vector<TSent> Sent;
  std::vector<bool> Requests;
  std::vector<std::string> Lines, ResultNames;
};

TEST_F(MatchRun, TheOwnBoatsPassagesAreShownSentAndListed) {
  TBoat* own = OwnBoat(-5, 0);
  Sim->RequestMatchStartStop();
  EXPECT_TRUE(Sim->MatchStartRequested);
  Sim->MatchStarted(3, 2);
  EXPECT_TRUE(Lines.empty()) << "the own start is not announced";
  double t = 0;
  auto sail = [&](double X, double Y) {
    t += 0.5;
    own->SetPosition({X, Y, 0});
    Frame(t);
  };
  for (int i = 0; i < 5; ++i) sail(-5, 0);
  EXPECT_EQ(Sim->MessageText, "The race has started");
  sail(5, 0);
  sail(45, 0);
  sail(55, 0);
  sail(95, 0);
  sail(105, 0);
  ASSERT_EQ(Sent.size(), 3u);
  const uint8_t types[3] = {uint8_t(TMessageType::StartLinePassed), uint8_t(TMessageType::BuoyPassed),
                            uint8_t(TMessageType::RaceFinished)};
  for (uint8_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Sent[i].Type, types[i]) << int(i);
    EXPECT_EQ(Sent[i].Goal, i);
  }
  EXPECT_FLOAT_EQ(Sent[0].Time, 1.0f);
  EXPECT_FLOAT_EQ(Sent[2].Time, 3.0f);
  EXPECT_EQ(Sim->MessageText, "You finished in: 00:03:00");
  EXPECT_GT(Sim->MessageTime, 86000.0f) << "the finish stays";
  const std::vector<std::string> lines = {"Helm passed the start line in: 00:01:00",
                                          "Helm passed the buoy 1 in 00:02:00", "Helm Finished in 00:03:00"};
  EXPECT_EQ(Lines, lines);
  // The own user asks for the stop; the server's stop hands out results.
  Sim->RequestMatchStartStop();
  EXPECT_EQ(Requests, (std::vector<bool>{true, false}));
  Sim->MatchStopped(255);
  EXPECT_FALSE(Sim->MatchStartRequested);
  EXPECT_EQ(ResultNames, std::vector<std::string>{"Helm"});
  EXPECT_EQ(Lines.back(), "The server has terminated the match");
}

TEST_F(MatchRun, OthersRaceWhileTheOwnUserHasNoBoat) {
  // A user who joined without a boat: nothing is judged, the others'
  // passages are still shown; names come through as they are.
  Seven = "%s%n%x";
  Sim->MatchStarted(7, 20);
  ASSERT_EQ(Sim->MatchRace()->State(), TMatchRace::stCountdown);
  EXPECT_EQ(Lines, std::vector<std::string>{"%s%n%x has started the match"});
  for (double t = 0.5; t < 25; t += 0.5) Frame(t);
  EXPECT_EQ(Sim->MatchRace()->State(), TMatchRace::stRacing);
  Sim->MatchPassage(TBoatSim::psStartLine, 7, 0, 12.25);
  Sim->MatchPassage(TBoatSim::psBuoy, 7, 1, 80.0);
  Sim->MatchPassage(TBoatSim::psFinish, 7, 2, 130.5);
  EXPECT_TRUE(Sent.empty());
  EXPECT_EQ(Lines.back(), " Finished in 02:10:05") << "no participant of that id: no name";
  EXPECT_EQ(Lines[1], " passed the start line in: 00:12:02");
  EXPECT_EQ(Lines[2], " passed the buoy 1 in 01:20:00");
  // Times that are not finite, below 0 or beyond a float's range (a race
  // time is kept as a float) are dropped.
  const size_t count = Lines.size();
  for (double bad : {std::nan(""), -1.0, 1e300}) Sim->MatchPassage(TBoatSim::psFinish, 7, 2, bad);
  EXPECT_EQ(Lines.size(), count);
}

TEST_F(MatchRun, BrokenCountdownsAndTheFinishWithoutStartSound) {
  // No sounds at all in this run (no device): the start still shows.
  Sim->MatchStarted(255, kNaN);
  EXPECT_EQ(Sim->MatchRace()->State(), TMatchRace::stIdle);
  Sim->MatchStarted(255, -40);
  ASSERT_EQ(Sim->MatchRace()->State(), TMatchRace::stCountdown);
  EXPECT_EQ(Sim->MatchRace()->NextSignal(), 0);
  Frame(0.5);
  EXPECT_EQ(Sim->MatchRace()->State(), TMatchRace::stRacing);
  EXPECT_EQ(Sim->MessageText, "The race has started");
  // The own user's finish, received back or reported: shown and kept.
  Sim->MatchPassage(TBoatSim::psFinish, LocalId, 2, 61.0);
  EXPECT_EQ(Sim->MessageText, "You finished in: 01:01:00");
  // A stop while idle does nothing; stopping by a user names him.
  Sim->MatchStopped(7);
  EXPECT_EQ(Lines.back(), "Seven has terminated the match");
  const size_t count = Lines.size();
  Sim->MatchStopped(7);
  EXPECT_EQ(Lines.size(), count);
}

}  // namespace
