// TPortMotionAnimation: the traffic of the harbour scenery. Four objects
// of the loaded scenery, two container ships and two patrol boats found by
// their descriptions, each follow a fixed script of speed and turn rate
// over the simulated time since Start. The animation writes the objects'
// local matrices directly: they are no bodies, take no forces and collide
// with nothing.
//
// The objects belong to the scenery; the owner frees the animation before
// the scenery goes (at every simulation start, before a scenery change and
// at the scene's teardown), so that no freed object is ever moved.
//
// Units: metres in the objects' parent (x north, y east, z up), radians
// with headings in [−π, π), seconds of simulated time, m/s. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/math_types.h"
#include "platform/core/object.h"

class TD3DFrame;
class TScenery;
struct TSimInfo;

// The harbour scenery's GUID: the simulator window animates it.
inline constexpr const char* kHarbourSceneryGUID = "{6E41D8A2-7C35-4B19-A0F6-92D3B8E15C47}";

// One driven object.
struct TPortMotionSlot {
  // The scenery object the slot drives, or null when the scenery has none
  // of the slot's description. Not owned.
  TD3DFrame* Frame = nullptr;
  // The step of the slot's script: 0 until Start, then 1 and upwards.
  int32_t State = 0;
  // In the coordinates of the object's parent, m.
  TCoord3DDbl Position{};
  // Radians in [−π, π); the object moves along (cos, sin) in the x-y plane.
  double Heading = 0;
  // m/s.
  float Speed = 0;
};

class TPortMotionAnimation : public TObject {
  KV_CLASS(TPortMotionAnimation, TObject)
 public:
  // The slots, in this order.
  enum TSlot { psContainerShip1, psContainerShip2, psPatrolBoat1, psPatrolBoat2, psCount };

  // Takes the scenery's objects of the four descriptions (case-sensitive,
  // whole texts; of several objects with one description the one with the
  // highest index). The container ships keep their places for now; the
  // patrol boats are put on their fixed starting points at once.
  explicit TPortMotionAnimation(TScenery& Scenery);

  // Starts every script at the record's simulated time.
  void Start(const TSimInfo& SimInfo);
  // One step with the record's simulated time and step. A step of 0 moves
  // nothing; however long a step, a script advances by at most one state.
  void Update(const TSimInfo& SimInfo);

  const TPortMotionSlot& Slot(TSlot Index) const { return FSlots[Index]; }
  double StartTime() const noexcept { return FStartTime; }

  // The descriptions the slots look for, in slot order.
  static const char* Description(TSlot Index);

 private:
  double FStartTime = 0;
  std::array<TPortMotionSlot, psCount> FSlots{};
};

// Places Frame at Position, turned about z by the angle of the given
// cosine and sine; whatever other rotation or scale it had is replaced.
void SetFramePose(TD3DFrame& Frame, const TCoord3DDbl& Position, double Cos, double Sin);
