#include "simulator/port_motion_animation.h"

#include <cmath>
#include <numbers>

#include "engine3d/scenegraph/animation_frames.h"
#include "engine3d/scenegraph/siminfo.h"
#include "environment/scenery.h"
#include "foundation/angles.h"
#include "foundation/matrices.h"

KV_IMPLEMENT_CLASS(TPortMotionAnimation, TObject)

namespace {

constexpr double kPi = std::numbers::pi;

// A script step of turning: the rate (rad/s) until the end time (s since
// Start); the last step of a script lasts for ever.
struct TTurnStep {
  Extended Rate;
  double EndsAt;
};
constexpr double kNever = HUGE_VAL;

// The second container ship leaves the quay westwards and swings round to
// the south; the second patrol boat turns about and drifts to a stop.
constexpr TTurnStep kContainerShip2Turns[] = {
    {-0.004L, 125}, {-0.002L, 200}, {-0.0065L, 310}, {-0.003L, 340}, {0, 500}, {0, kNever}};
constexpr TTurnStep kPatrolBoat2Turns[] = {{-0.04L, 76}, {0.001L, 200}, {0, kNever}};
// The first patrol boat circles at 10 m/s: a radius of 10 / 0.07 ≈ 142.9 m.
constexpr Extended kPatrolBoat1Rate = 0.07L;

// The patrol boats' fixed starting points (x, y), m, and every slot's
// initial heading, rad.
constexpr double kPatrolBoat1Start[2] = {-200.0, 3324.0};
constexpr double kPatrolBoat2Start[2] = {-980.0, 3454.0};
constexpr double kInitialHeading[] = {kPi / 2, -1.6580627893946132, kPi / 4, -0.26179938779914946};

constexpr const char* kDescriptions[] = {"container_ship_01", "container_ship_02", "patrol_01", "patrol_02"};

float ScriptSpeed(TPortMotionAnimation::TSlot Slot, double T) {
  switch (Slot) {
    case TPortMotionAnimation::psContainerShip1: return float(T < 120 ? 5 * T / 120 : 5);
    case TPortMotionAnimation::psContainerShip2:
      if (T < 500) return 5;
      return float(T < 620 ? 5 * (1 - (T - 500) / 120) : 0);
    case TPortMotionAnimation::psPatrolBoat1: return 10;
    case TPortMotionAnimation::psPatrolBoat2:
      if (T < 200) return 2;
      return float(T < 230 ? 2 * (1 - (T - 200) / 30) : 0);
    default: return 0;
  }
}

// The turn of one step, rad, moving State on when T has reached the end of
// its step: the turn already taken still applies in this step, so a state
// advances by at most one per step.
template <size_t N>
Extended ScriptTurn(const TTurnStep (&Steps)[N], int32_t& State, double T, float DT) {
  const TTurnStep& step = Steps[std::min<size_t>(size_t(State), N) - 1];
  const Extended turn = step.Rate * DT;
  if (T >= step.EndsAt) ++State;
  return turn;
}

TD3DMatrixDbl LocalMatrixOf(TD3DFrame& Frame) {
  TD3DMatrixDbl m;
  Frame.GetLocalMatrix(m);
  return m;
}

}  // namespace

void SetFramePose(TD3DFrame& Frame, const TCoord3DDbl& Position, double Cos, double Sin) {
  TD3DMatrixDbl m;
  RotationZMatrix(m, Sin, Cos);
  m._41 = Position.x;
  m._42 = Position.y;
  m._43 = Position.z;
  Frame.SetLocalMatrix(m);
}

const char* TPortMotionAnimation::Description(TSlot Index) { return kDescriptions[Index]; }

TPortMotionAnimation::TPortMotionAnimation(TScenery& Scenery) {
  // From the last object down, so that the highest index of a description
  // wins.
  for (int32_t i = Scenery.GetObjectCount() - 1; i >= 0; --i) {
    auto* object = DynamicCast<TD3DObject>(Scenery.GetObject(i));
    if (!object) continue;
    for (int s = 0; s < psCount; ++s)
      if (!FSlots[s].Frame && object->Description() == kDescriptions[s]) FSlots[s].Frame = object;
  }
  for (int s = 0; s < psCount; ++s) {
    TPortMotionSlot& slot = FSlots[s];
    slot.Heading = kInitialHeading[s];
    if (!slot.Frame) continue;
    const TD3DMatrixDbl m = LocalMatrixOf(*slot.Frame);
    slot.Position = {m._41, m._42, m._43};
    if (s == psPatrolBoat1 || s == psPatrolBoat2) {
      const double* start = s == psPatrolBoat1 ? kPatrolBoat1Start : kPatrolBoat2Start;
      slot.Position.x = start[0];
      slot.Position.y = start[1];
      double sn, cs;
      SinCos(slot.Heading, sn, cs);
      SetFramePose(*slot.Frame, slot.Position, cs, sn);
    }
  }
}

void TPortMotionAnimation::Start(const TSimInfo& SimInfo) {
  for (TPortMotionSlot& slot : FSlots) slot.State = 1;
  FStartTime = SimInfo.Time;
}

void TPortMotionAnimation::Update(const TSimInfo& SimInfo) {
  const double t = SimInfo.Time - FStartTime;
  const float dt = SimInfo.DT;
  for (int s = 0; s < psCount; ++s) {
    TPortMotionSlot& slot = FSlots[s];
    if (!slot.Frame || slot.State < 1) continue;
    const auto which = TSlot(s);
    slot.Speed = ScriptSpeed(which, t);
    Extended turn = 0;
    if (which == psContainerShip2)
      turn = ScriptTurn(kContainerShip2Turns, slot.State, t, dt);
    else if (which == psPatrolBoat2)
      turn = ScriptTurn(kPatrolBoat2Turns, slot.State, t, dt);
    else if (which == psPatrolBoat1 && slot.State == 1)
      turn = kPatrolBoat1Rate * dt;
    slot.Heading = double(slot.Heading + turn);
    NormalizeAngle(slot.Heading, -kPi);
    const double c = std::cos(slot.Heading), sn = std::sin(slot.Heading);
    const double run = double(slot.Speed) * double(dt);
    slot.Position.x += run * c;
    slot.Position.y += run * sn;
    SetFramePose(*slot.Frame, slot.Position, c, sn);
  }
}
