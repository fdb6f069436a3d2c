/*
 * Builds a course from the buoys given to AddBuoy and runs a race on it, from Start through
 * countdown and racing to finished, until Stop makes it idle. Update, called once a frame, first
 * refreshes the boat's present and previous positions, because the current goal reads both from
 * the race when it is asked whether it was passed. FGoalIndex selects that goal; -1 means none.
 */
#include "simulator/match_race.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "boat/boat_files.h"
#include "boat/boats.h"
#include "engine3d/scenegraph/siminfo.h"
#include "foundation/plane_geometry.h"
#include "multiplayer/race_time_text.h"

KV_IMPLEMENT_CLASS(TParticipant, TObject)
KV_IMPLEMENT_CLASS(TMatchGoal, TObject)
KV_IMPLEMENT_CLASS(TMatchBuoyLine, TMatchGoal)
KV_IMPLEMENT_CLASS(TMatchRace, TObject)

namespace {

// The longest countdown the race runs, s: a server may send any number.
constexpr float kMaxCountdown = 3600.0f;

// Drops the height, so lines are judged in plan view. The frame must not be null; callers check
// Complete first.
TCoord2DDbl Where(TD3DFrame* Frame) {
  const TCoord3DDbl p = Frame->Position();
  return {p.x, p.y};
}

}  // namespace

// ---------------------------------------------------------------- line test

void TMatchBuoyLine::Reset() {
  if (!Complete()) return;
  Side = PointSideOfLine(Where(BuoyA), Where(BuoyB), TCoord2DDbl{Race.BoatX, Race.BoatY}, 0.0);
}

// With A at (0,0) and B at (0,10), left is x < 0. A move from (-1,5) to (1,5) crosses at (0,5);
// the buoys lie farther apart in y, and 0 <= 5 <= 10, so it passes.
bool TMatchBuoyLine::Passed() {
  if (!Complete()) return false;
  const TCoord2DDbl a = Where(BuoyA), b = Where(BuoyB);
  const TCoord2DDbl p{Race.BoatX, Race.BoatY}, q{Race.PrevBoatX, Race.PrevBoatY};
  const int32_t s = PointSideOfLine(a, b, p, 0.0);
  bool passed = false;
  TCoord2DDbl r{};
  // Landing exactly on the line counts as well. Side is then 0, so moving on to the right is not
  // counted again.
  if (Side == -1 && s != -1 && LineIntersection2D(a, b, q, p, r)) {
    // Between the buoys, on the axis along which they lie farther apart.
    if (std::fabs(b.x - a.x) >= std::fabs(b.y - a.y))
      passed = r.x >= std::min(a.x, b.x) && r.x <= std::max(a.x, b.x);
    else
      passed = r.y >= std::min(a.y, b.y) && r.y <= std::max(a.y, b.y);
  }
  // Stored even when the crossing missed the gap: a boat that went round the outside has to return
  // to the left side.
  Side = s;
  return passed;
}

// ---------------------------------------------------------------- race

TMatchRace::TMatchRace() {
  // The course never has fewer than these two goals, which keeps Line(0) and the last index valid.
  FGoals.push_back(std::make_unique<TMatchBuoyLine>(*this));
  FGoals.push_back(std::make_unique<TMatchBuoyLine>(*this));
}

TMatchRace::~TMatchRace() = default;

TMatchGoal* TMatchRace::GetGoal(int32_t Index) const noexcept {
  return Index >= 0 && Index < GetGoalCount() ? FGoals[size_t(Index)].get() : nullptr;
}

void TMatchRace::AddBuoy(uint8_t Kind, TD3DFrame* Buoy) {
  if (!Buoy) return;
  auto fill = [&](TMatchBuoyLine& L) {
    if (!L.BuoyA)
      L.BuoyA = Buoy;
    else if (!L.BuoyB)
      L.BuoyB = Buoy;
  };
  const int32_t finish = GetGoalCount() - 1;
  if (Kind == kMatchStartBuoy) {
    fill(Line(0));
  } else if (Kind == kMatchFinishBuoy) {
    fill(Line(finish));
  } else if (Kind == kMatchBlueBuoy || Kind == kMatchYellowBuoy) {
    const bool blue = Kind == kMatchBlueBuoy;
    // Each colour fills its own first free slot, so blue, blue, yellow, yellow gives two full
    // gates.
    for (int32_t i = 1; i < finish; ++i) {
      TD3DFrame*& slot = blue ? Line(i).BuoyA : Line(i).BuoyB;
      if (!slot) {
        slot = Buoy;
        return;
      }
    }
    if (finish - 1 >= kMaxMatchGates) return;
    auto gate = std::make_unique<TMatchBuoyLine>(*this);
    (blue ? gate->BuoyA : gate->BuoyB) = Buoy;
    // Inserting at the finish line's index moves the finish line up by one and keeps it last.
    FGoals.insert(FGoals.begin() + finish, std::move(gate));
  }
}

bool TMatchRace::HasCourse() const noexcept {
  return Line(0).Complete() && Line(GetGoalCount() - 1).Complete();
}

void TMatchRace::Start(TBoatList& Boats, const TSimInfo& SimInfo, float Countdown) {
  if (FState != stIdle || !HasCourse()) return;
  // Tested before incomplete gates are erased, so a refused start leaves the course alone. It also
  // keeps NaN from the integer conversion below.
  if (!std::isfinite(Countdown)) return;
  // A gate short of a buoy is no gate.
  for (int32_t i = GetGoalCount() - 2; i >= 1; --i)
    if (!Line(i).Complete()) FGoals.erase(FGoals.begin() + i);
  FStartTime = SimInfo.Time;
  const int32_t n = int32_t(std::clamp(Countdown, 0.0f, kMaxCountdown));
  // Rounds the countdown down to the first signal due: 200 gives -180, 45 gives -40 and 7 gives
  // -7.
  FNextSignal = n >= 60 ? -(n - n % 60) : n >= 10 ? -(n - n % 10) : -n;
  FStartDelay = float(n);
  FParticipants.clear();
  for (int32_t i = Boats.GetCount() - 1; i >= 0; --i) {
    TBoat* boat = Boats.GetBoat(i);
    FParticipants.push_back(std::make_unique<TParticipant>(boat->UserIndex, boat->UserName));
  }
  FBoat = Boats.ActiveBoat();
  FGoalIndex = -1;
  TrackBoat();
  // Overwrites the previous position TrackBoat took from before the race, so the first test sees
  // no jump.
  PrevBoatX = BoatX, PrevBoatY = BoatY;
  FState = stCountdown;
}

const std::vector<std::unique_ptr<TParticipant>>* TMatchRace::Stop() {
  if (FState == stIdle) return nullptr;
  FState = stIdle;
  FGoalIndex = -1;
  FBoat = nullptr;
  // kNotFinished sorts behind real times, and the stable sort keeps the unfinished in their order.
  std::stable_sort(FParticipants.begin(), FParticipants.end(),
                   [](const auto& A, const auto& B) { return A->FinishTime < B->FinishTime; });
  return &FParticipants;
}

void TMatchRace::TrackBoat() {
  if (!FBoat) return;
  PrevBoatX = BoatX, PrevBoatY = BoatY;
  const TCoord3DDbl p = FBoat->Position();
  BoatX = p.x, BoatY = p.y;
}

void TMatchRace::MakeCurrent(int32_t Index) {
  // Keeps a goal that is already current from having its side reset.
  if (Index == FGoalIndex) return;
  FGoalIndex = Index;
  if (TMatchGoal* goal = GetGoal(Index)) goal->Reset();
}

void TMatchRace::Update(const TSimInfo& SimInfo) {
  if (FState == stIdle) return;
  const float t = GetRaceTime(SimInfo.Time);
  TrackBoat();
  if (FState == stCountdown) {
    if (float(FNextSignal) > t) return;
    // At most one signal a frame: a long frame catches up over the next.
    if (OnCountdown) OnCountdown(this, SimInfo, FNextSignal);
    // The handler may have called Stop, and the race must then stay idle.
    if (FState != stCountdown) return;
    if (FNextSignal == 0) {
      FState = stRacing;
      if (FBoat) MakeCurrent(0);
    } else {
      // From -180 the signals go -120, -60, then -50 to -10 by tens, then -9 to 0 by ones.
      FNextSignal += FNextSignal >= -10 ? 1 : FNextSignal >= -60 ? 10 : 60;
    }
    return;
  }
  if (FState != stRacing || !FBoat) return;
  TMatchGoal* goal = CurrentGoal();
  if (!goal || !goal->Passed()) return;
  const int32_t index = FGoalIndex;
  const int32_t user = FBoat->UserIndex;
  if (index == 0) {
    if (OnStartLinePassed) OnStartLinePassed(this, user, 0, t);
    MakeCurrent(1);
  } else if (index == GetGoalCount() - 1) {
    // State and finish time are set before OnFinished, so its handler can call Stop and get the
    // final order.
    FState = stFinished;
    SetFinished(user, t);
    MakeCurrent(-1);
    if (OnFinished) OnFinished(this, user, uint8_t(index), t);
  } else {
    if (OnBuoyPassed) OnBuoyPassed(this, user, uint8_t(index), t);
    MakeCurrent(index + 1);
  }
}

void TMatchRace::ForgetFrame(TD3DFrame* Frame) {
  if (!Frame) return;
  if (Frame == static_cast<TD3DFrame*>(FBoat)) FBoat = nullptr;
  for (auto& goal : FGoals)
    if (auto* line = dynamic_cast<TMatchBuoyLine*>(goal.get())) {
      // The line stays in the course but is incomplete, and cannot be passed while a buoy is
      // missing.
      if (line->BuoyA == Frame) line->BuoyA = nullptr;
      if (line->BuoyB == Frame) line->BuoyB = nullptr;
    }
}

// Subtracts in double and narrows last, so a large simulated time does not cost precision.
float TMatchRace::GetRaceTime(double Time) const noexcept { return float(Time - FStartTime - FStartDelay); }

std::string TMatchRace::GetParticipantName(int32_t UserId) const {
  for (const auto& p : FParticipants)
    if (p->UserId == UserId) return p->Name;
  return {};
}

void TMatchRace::SetFinished(int32_t UserId, float Time) {
  // NaN would break the ordering that Stop sorts by.
  if (!std::isfinite(Time)) return;
  for (auto it = FParticipants.rbegin(); it != FParticipants.rend(); ++it)
    if ((*it)->UserId == UserId) {
      (*it)->FinishTime = Time;
      return;
    }
}

std::string RaceTimeToStr(double Time) { return RaceTimeText(Time); }
