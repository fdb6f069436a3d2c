// TMatchRace: the judge of one simulator's own boat in a match race.
//
// A course is a start line, gates in course order and a finish line, each
// spanned by two match buoys. The server starts a race with a countdown;
// the race signals the countdown (every minute, then every 10 s, then each
// second of the last ten), and from the start signal on it tests the own
// boat against the goal it has to pass next. A line counts as passed only
// from the left of the directed line buoy A → buoy B towards its right,
// and only between the two buoys: a boat that starts a leg on the right
// side has to come round to the left side first.
//
// Race time = simulated time − start time − countdown, s: negative during
// the countdown, 0 at the start signal.
//
// The race refers to the boats and buoys of the scene without owning
// them; the owner tells it when one goes (ForgetFrame). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "multiplayer/session_messages.h"
#include "platform/core/delegates.h"
#include "platform/core/object.h"

class TBoat;
class TBoatList;
class TD3DFrame;
class TMatchRace;
struct TSimInfo;

// Buoy kinds of a match buoy.
inline constexpr uint8_t kMatchStartBuoy = 0, kMatchFinishBuoy = 1, kMatchBlueBuoy = 2, kMatchYellowBuoy = 3;
// The finish time of a participant who has not finished, s.
inline constexpr float kNotFinished = 1.0e30f;

class TParticipant : public TObject {
  KV_CLASS(TParticipant, TObject)
 public:
  TParticipant(int32_t AUserId, const std::string& AName) : UserId(AUserId), Name(AName) {}
  int32_t UserId = 0;
  std::string Name;
  // Race time at the finish, s; kNotFinished until then.
  float FinishTime = kNotFinished;
};

class TMatchGoal : public TObject {
  KV_CLASS(TMatchGoal, TObject)
 public:
  explicit TMatchGoal(TMatchRace& ARace) : Race(ARace) {}
  // Starts the test anew from the judged boat's present side.
  virtual void Reset() = 0;
  // True once when the judged boat has passed the goal since the last test.
  virtual bool Passed() = 0;
  TMatchRace& Race;
};

class TMatchBuoyLine : public TMatchGoal {
  KV_CLASS(TMatchBuoyLine, TMatchGoal)
 public:
  using TMatchGoal::TMatchGoal;
  void Reset() override;
  bool Passed() override;
  bool Complete() const noexcept { return BuoyA && BuoyB; }
  // The two buoys spanning the line; null until given.
  TD3DFrame* BuoyA = nullptr;
  TD3DFrame* BuoyB = nullptr;
  // The judged boat's side of the directed line A → B at the last test:
  // −1 left, +1 right, 0 on it.
  int32_t Side = 0;
};

// Sender, UserId, GoalIndex, RaceTime (s).
using TMatchPassEvent = TDelegate<void(TObject* Sender, int32_t UserId, uint8_t GoalIndex, double RaceTime)>;
// Sender, SimInfo, Count: the race time of the signal, s (−300 ... 0).
using TMatchCountdownEvent = TDelegate<void(TObject* Sender, const TSimInfo& SimInfo, int32_t Count)>;

class TMatchRace : public TObject {
  KV_CLASS(TMatchRace, TObject)
 public:
  enum : uint8_t { stIdle = 0, stCountdown = 1, stRacing = 2, stFinished = 3 };

  // An empty start line and finish line.
  TMatchRace();
  ~TMatchRace() override;

  // Places a match buoy: kind 0 the start line, 1 the finish line (each
  // takes two, further ones are ignored), 2 (blue) buoy A and 3 (yellow)
  // buoy B of the first gate that lacks one, a new gate before the finish
  // line when none does. Other kinds, and gates beyond kMaxMatchGates, are
  // ignored.
  void AddBuoy(uint8_t Kind, TD3DFrame* Buoy);
  // Nothing unless idle with two start and two finish buoys. Gates that
  // lack a buoy are dropped; every boat of the list takes part, the
  // list's active boat is judged. Countdown in s, cut to whole seconds
  // and clamped to 0..3600; one that is not finite starts nothing.
  void Start(TBoatList& Boats, const TSimInfo& SimInfo, float Countdown);
  // Whether the start line and the finish line each have their two buoys:
  // without them no race can start.
  bool HasCourse() const noexcept;
  // Back to idle; the participants in finish order (unfinished last) stay
  // the race's until the next start. Null when the race was idle.
  const std::vector<std::unique_ptr<TParticipant>>* Stop();
  // The countdown signals and the passing tests of one frame.
  void Update(const TSimInfo& SimInfo);
  // A boat or buoy that leaves the scene is no longer judged or used.
  void ForgetFrame(TD3DFrame* Frame);

  float GetRaceTime(double Time) const noexcept;
  // The name, empty for an unknown user id.
  std::string GetParticipantName(int32_t UserId) const;
  // Non-finite times are ignored.
  void SetFinished(int32_t UserId, float Time);
  TMatchGoal* GetGoal(int32_t Index) const noexcept;
  int32_t GetGoalCount() const noexcept { return int32_t(FGoals.size()); }
  uint8_t State() const noexcept { return FState; }
  TBoat* Boat() const noexcept { return FBoat; }
  int32_t GoalIndex() const noexcept { return FGoalIndex; }
  TMatchGoal* CurrentGoal() const noexcept { return GetGoal(FGoalIndex); }
  int32_t NextSignal() const noexcept { return FNextSignal; }
  float StartDelay() const noexcept { return FStartDelay; }
  const std::vector<std::unique_ptr<TParticipant>>& Participants() const noexcept { return FParticipants; }

  // The judged boat's position now and at the last test, m (scene x, y).
  double BoatX = 0, BoatY = 0, PrevBoatX = 0, PrevBoatY = 0;

  TMatchPassEvent OnBuoyPassed, OnStartLinePassed, OnFinished;
  TMatchCountdownEvent OnCountdown;

 private:
  TMatchBuoyLine& Line(int32_t Index) const { return static_cast<TMatchBuoyLine&>(*FGoals[size_t(Index)]); }
  void MakeCurrent(int32_t Index);
  void TrackBoat();

  TBoat* FBoat = nullptr;
  float FStartDelay = 0;
  int32_t FGoalIndex = -1;
  std::vector<std::unique_ptr<TParticipant>> FParticipants;
  // Goal 0 the start line, the last the finish line, the gates between.
  std::vector<std::unique_ptr<TMatchGoal>> FGoals;
  int32_t FNextSignal = 0;
  double FStartTime = 0;
  uint8_t FState = stIdle;
};

// The race-time text (multiplayer/race_time_text.h): "- " before a negative
// time, then minutes, seconds and tenths with two digits each, joined by
// ":" (75.3 s gives "01:15:03"); times that are not finite give "--:--:--".
std::string RaceTimeToStr(double Time);
