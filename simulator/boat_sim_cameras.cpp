// The controller's cameras: the six trackers of every camera, how they are
// aimed as boats come, go and are replaced, the hand-over of the view when
// the user switches trackers, the automatic choice between cameras and the
// situation's camera sections.
//
// Trackers by index (the camera mode of menus and situation files): 0 free,
// 1 look-at (eye fixed in the scene), 2 follow with the boat's heading,
// 3 follow in the scene, 4 and 5 the crew-member views. The boat-following
// trackers aim at a boat's part container; tracker 2 takes the boat itself
// as its heading frame. Angles in rad (yaw from +x towards +y), distances
// in m.
#include <algorithm>
#include <cmath>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/crew.h"
#include "boat/crew_tracker.h"
#include "boat/hulls.h"
#include "boat/spars.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "environment/ext_scene.h"
#include "foundation/ini_file.h"
#include "foundation/matrices.h"
#include "foundation/registry_settings.h"
#include "simulator/boat_sim.h"

namespace {

constexpr double kPiD = 3.141592653589793;
// The pitch every tracker starts with (2°, looking slightly down).
constexpr double kStartPitch = 0.0349066;
constexpr double kDefaultDistance = 20.0;
// The farthest a follow tracker keeps when it moves to another boat.
constexpr double kMaxKeptDistance = 250.0;
constexpr double kDefaultFieldOfView = 0.6108652381980153;
constexpr float kAutoCamCycle = 8.0f, kAutoCamHold = 2.0f;

std::string CameraSection(int32_t Index) { return "Camera" + std::to_string(Index); }

template <class T>
T* TrackerAs(TCamera* Camera, int32_t Index) {
  if (!Camera || Index < 0 || Index >= Camera->GetTrackerCount()) return nullptr;
  return dynamic_cast<T*>(Camera->GetTracker(Index));
}

TFollowLookAtTracker* FollowAs(TCamera* Camera, int32_t Index) {
  return Index == kTrackerFollowLookAt || Index == kTrackerFollow ? TrackerAs<TFollowLookAtTracker>(Camera, Index)
                                                                   : nullptr;
}

bool IsFollowMode(int32_t Mode) { return Mode == kTrackerFollowLookAt || Mode == kTrackerFollow; }
bool IsCrewMode(int32_t Mode) { return Mode == kTrackerCrew1 || Mode == kTrackerCrew2; }

TCoord3DDbl WorldPoint(TD3DFrame* Frame, const TCoord3DDbl& Local) {
  if (!Frame) return Local;
  TD3DMatrixDbl w;
  Frame->GetWorldMatrix(w);
  TCoord3DDbl r;
  Multiply4Fast(r, Local, w);
  return r;
}

TBoatFrames* PartsOf(TBoat* Boat) { return Boat ? Boat->Parts() : nullptr; }
// The first member of a boat's crew, or null.
TCrewMember* FirstMemberOf(TBoat* Boat) {
  TBoatFrames* parts = PartsOf(Boat);
  return parts && parts->HasCrew() ? parts->Crew()->GetMember(0) : nullptr;
}
TCrewMemberTracker* CrewAs(TCamera* Camera, int32_t Index) {
  return Index == kTrackerCrew1 || Index == kTrackerCrew2 ? TrackerAs<TCrewMemberTracker>(Camera, Index) : nullptr;
}
// Tracker 4 looks with the boat (view 1), tracker 5 in the scene (view 0).
bool CrewView(int32_t Index) { return Index == kTrackerCrew1; }
double CrewHeadingOf(TCrewMemberTracker* Crew) {
  TBoat* boat = Crew->Member() ? Crew->Member()->Boat() : nullptr;
  return boat ? boat->Rz() : 0.0;
}
TBoat* BoatOfContainer(TD3DFrame* Container) {
  return Container ? dynamic_cast<TBoat*>(Container->ParentFrame()) : nullptr;
}

// A new distance scaled by the change of follow distance; a ratio that
// cannot be formed takes the new follow distance.
double ScaledDistance(double Current, double NewFollow, double OldFollow) {
  const double scaled = OldFollow > 0 && Current > 0 ? Current * NewFollow / OldFollow : NewFollow;
  return std::min(std::isfinite(scaled) ? scaled : NewFollow, kMaxKeptDistance);
}

double FiniteIn(double Value, double Min, double Max, double Default) {
  return std::isfinite(Value) && Value >= Min && Value <= Max ? Value : Default;
}

// The heading of a tracker's heading frame (0 without one).
double HeadingOf(TFollowLookAtTracker* Follow) { return Follow->HeadingFrame() ? Follow->HeadingFrame()->Rz() : 0.0; }

}  // namespace

// ---------------------------------------------------------------- derived values

TCoord3DDbl TBoatSim::TargetOffset(TD3DFrame* Frame) {
  auto* parts = dynamic_cast<TBoatFrames*>(Frame);
  if (!parts || parts->GetHullCount() == 0) return {0, 0, 0};
  THull* hull = parts->GetHull(0);
  TBox3DDbl box;
  hull->GetLocalBox(box);
  const double length = box.Max.x - box.Min.x;
  TD3DMatrixDbl m;
  hull->GetLocalMatrix(m);
  TCoord3DDbl p;
  Multiply4Fast(p, TCoord3DDbl{0, 0, std::isfinite(length) && length > 0 ? length / 4 : 0.0}, m);
  return {p.x, 0, p.z};
}

double TBoatSim::FollowDistance(TD3DFrame* Frame) {
  auto* parts = dynamic_cast<TBoatFrames*>(Frame);
  if (!parts || parts->GetHullCount() == 0) return kDefaultDistance;
  // From the mast (at x 0 without one) back to the stern: a sailing boat's
  // view stands back by her rig as well as her hull.
  double mastX = 0.0;
  if (TD3DFrame* mast = parts->Mast()) {
    TCoord3DDbl p{0, 0, 0};
    for (TD3DFrame* f = mast; f && f != parts; f = f->ParentFrame()) {
      TD3DMatrixDbl m;
      f->GetLocalMatrix(m);
      TCoord3DDbl q;
      Multiply4Fast(q, p, m);
      p = q;
    }
    if (std::isfinite(p.x)) mastX = p.x;
  }
  double minX = 1e20;
  for (int32_t i = 0; i < parts->GetHullCount(); ++i) {
    THull* hull = parts->GetHull(i);
    TBox3DDbl box;
    hull->GetLocalBox(box);
    TD3DMatrixDbl m;
    hull->GetLocalMatrix(m);
    TCoord3DDbl a, b;
    Multiply4Fast(a, box.Min, m);
    Multiply4Fast(b, box.Max, m);
    minX = std::min({minX, a.x, b.x});
  }
  const double d = 2.5 * (mastX - minX);
  return std::isfinite(d) && d > 0 ? d : kDefaultDistance;
}

// ---------------------------------------------------------------- installing

void TBoatSim::CreateCameras(TScene* Sender, TCamera* Camera) {
  if (!Camera || Camera->GetTrackerCount() > 0) return;
  TBoat* boat = OwnBoat();
  if (!boat && FBoatList && FBoatList->GetCount() > 0) boat = FBoatList->GetBoat(0);
  TBoatFrames* parts = PartsOf(boat);
  const TCoord3DDbl offset = TargetOffset(parts);

  auto* free = Camera->AddTracker<TFreeTracker>();
  free->Setup(FScene, {0, 0, 0}, kPiD, kStartPitch);
  free->YawController()->SetReverse(true);

  auto* look = Camera->AddTracker<TLookAtTracker>();
  look->SetFrames(FScene, parts, false, false, offset, {0, 0, 0});

  for (int32_t k : {kTrackerFollowLookAt, kTrackerFollow}) {
    auto* follow = Camera->AddTracker<TFollowLookAtTracker>();
    follow->SetPitchMax(kPiD / 2);
    follow->SetPitchMin(-kPiD / 2);
    follow->Setup(parts, k == kTrackerFollowLookAt ? boat : nullptr, true, -kPiD, kStartPitch, kDefaultDistance,
                  offset);
    follow->DistanceController()->SetReverse(true);
  }
  TCrewMember* member = FirstMemberOf(boat);
  for (int32_t k : {kTrackerCrew1, kTrackerCrew2}) {
    auto* crew = Camera->AddTracker<TCrewMemberTracker>();
    crew->SetPitchMax(kPiD / 2);
    crew->SetPitchMin(-kPiD / 2);
    crew->SetTarget(member, CrewView(k), 0.0, kStartPitch);
    crew->PitchController()->SetReverse(true);
  }

  Camera->OnTrackerChanged = MakeDelegate<&TBoatSim::CameraTrackerChanged>(this);
  ApplySensitivities();
  if (FOnCameraCreated) FOnCameraCreated(Sender, Camera);
}

// ---------------------------------------------------------------- choosing

int32_t TBoatSim::SelectCameraTracker(TCamera* Camera, int32_t Mode) {
  if (!Camera) return kTrackerFree;
  TBoat* boat = OwnBoat();
  if (Mode < 0 || Mode >= kTrackerModeCount) Mode = kTrackerFree;
  if (Mode >= kTrackerLookAt && Mode <= kTrackerFollow && !boat) Mode = kTrackerFree;
  if (IsCrewMode(Mode) && !(boat && PartsOf(boat) && PartsOf(boat)->HasCrew())) Mode = kTrackerFree;
  if (Mode >= Camera->GetTrackerCount()) Mode = kTrackerFree;
  if (Camera->GetTrackerCount() > Mode) Camera->SetActiveTracker(Camera->GetTracker(Mode));
  return Mode;
}

int32_t TBoatSim::SelectCameraTracker(int32_t Mode) {
  return SelectCameraTracker(FScene ? FScene->ActiveCamera() : nullptr, Mode);
}

int32_t TBoatSim::TrackerIndex(TCamera* Camera) {
  if (!Camera) return 0;
  for (int32_t i = 0; i < Camera->GetTrackerCount(); ++i)
    if (Camera->GetTracker(i) == Camera->ActiveTracker()) return i;
  return 0;
}

void TBoatSim::ViewOwnBoat() {
  TBoat* boat = OwnBoat();
  TCamera* camera = FScene ? FScene->ActiveCamera() : nullptr;
  if (!boat || !camera) return;
  SelectCameraTracker(camera, kTrackerFollowLookAt);
  if (auto* follow = dynamic_cast<TFollowLookAtTracker*>(camera->ActiveTracker())) {
    TBoatFrames* parts = PartsOf(boat);
    follow->Setup(parts, boat, follow->Smooth(), -kPiD, kStartPitch, FollowDistance(parts), TargetOffset(parts));
  }
}

void TBoatSim::ViewNextBoat() {
  TCamera* camera = FScene ? FScene->ActiveCamera() : nullptr;
  const int32_t mode = TrackerIndex(camera);
  if (FSceneBoats.empty() || !camera || mode < kTrackerLookAt || mode > kTrackerFollow) return;
  auto* look = TrackerAs<TLookAtTracker>(camera, kTrackerLookAt);
  TD3DFrame* current = look ? look->TargetFrame() : nullptr;
  auto at = std::find_if(FSceneBoats.begin(), FSceneBoats.end(),
                         [&](TBoat* b) { return current && PartsOf(b) == current; });
  TBoat* next = at == FSceneBoats.end() || std::next(at) == FSceneBoats.end() ? FSceneBoats.front() : *std::next(at);
  TBoatFrames* parts = PartsOf(next);
  const TCoord3DDbl offset = TargetOffset(parts);
  const double nextDistance = FollowDistance(parts);
  const double currentDistance = at == FSceneBoats.end() ? 0.0 : FollowDistance(current);
  if (look) look->SetFrames(look->EyeFrame(), parts, look->SmoothPosition(), look->SmoothRotation(), offset,
                            look->EyeOffset());
  for (int32_t k : {kTrackerFollowLookAt, kTrackerFollow})
    if (auto* follow = FollowAs(camera, k)) {
      const double distance =
          k == mode ? ScaledDistance(follow->Distance(), nextDistance, currentDistance) : nextDistance;
      follow->Setup(parts, k == kTrackerFollowLookAt ? next : nullptr, follow->Smooth(), follow->Yaw(),
                    follow->Pitch(), distance, offset);
    }
}

bool TBoatSim::GetAutoCam() const noexcept { return FScene && FScene->AutoCamera(); }
void TBoatSim::SetAutoCam(bool Value) {
  if (FScene) FScene->SetAutoCamera(Value);
}

void TBoatSim::AutoSelectCamera(TScene* Sender, const TSimInfo& SimInfo) {
  TScene* scene = Sender ? Sender : FScene;
  if (!scene) return;
  if (!(AutoCamHoldTime > 0)) {
    TCamera* active = scene->ActiveCamera();
    TCamera* best = nullptr;
    double bestDistance = 9e30;
    bool inRange = false;
    int32_t followCount = 0;
    TCamera* firstFollow = nullptr;
    // Fixed cameras: the nearest one within its radius of what it looks
    // at; without any in range the nearest at all.
    for (int32_t i = scene->GetCameraCount() - 1; i >= 0; --i) {
      TCamera* camera = scene->GetCamera(i);
      const int32_t mode = TrackerIndex(camera);
      if (auto* look = dynamic_cast<TLookAtTracker*>(camera->ActiveTracker())) {
        const TCoord3DDbl target = WorldPoint(look->TargetFrame(), look->TargetOffset());
        const TCoord3DDbl eye = camera->WorldPosition();
        const double dx = target.x - eye.x, dy = target.y - eye.y;
        const double d2 = dx * dx + dy * dy;
        if (d2 < camera->AutoCamRadius2() && d2 < bestDistance) {
          best = camera, bestDistance = d2, inRange = true;
        } else if (!inRange && d2 < bestDistance) {
          best = camera, bestDistance = d2;
        }
      } else if (camera->ActiveTracker() && (IsFollowMode(mode) || IsCrewMode(mode))) {
        if (++followCount == 1) firstFollow = camera;
      }
    }
    TCamera* wanted = nullptr;
    if (inRange || (followCount == 0 && best)) {
      wanted = best;
    } else if (followCount == 1) {
      wanted = firstFollow;
    } else if (followCount >= 2 && !(AutoCamCycleTime > 0)) {
      // The follow cameras in scene order: the one after the active one.
      std::vector<TCamera*> follows;
      for (int32_t i = 0; i < scene->GetCameraCount(); ++i) {
        TCamera* camera = scene->GetCamera(i);
        const int32_t mode = TrackerIndex(camera);
        if (camera->ActiveTracker() && !dynamic_cast<TLookAtTracker*>(camera->ActiveTracker()) &&
            (IsFollowMode(mode) || IsCrewMode(mode)))
          follows.push_back(camera);
      }
      auto at = std::find(follows.begin(), follows.end(), active);
      wanted = at == follows.end() || std::next(at) == follows.end() ? follows.front() : *std::next(at);
    }
    if (wanted && wanted != active) {
      scene->SetCamera(wanted);
      AutoCamCycleTime = kAutoCamCycle;
      AutoCamHoldTime = kAutoCamHold;
    }
  }
  if (AutoCamHoldTime > 0) AutoCamHoldTime -= SimInfo.DT;
  if (AutoCamCycleTime > 0) AutoCamCycleTime -= SimInfo.DT;
}

// ---------------------------------------------------------------- hand-over

void TBoatSim::CameraTrackerChanged(TCamera* Sender, TCameraTracker* OldTracker, TCameraTracker* NewTracker) {
  TCamera* camera = Sender;
  if (!camera || !NewTracker) return;
  int32_t j = -1, k = -1;
  for (int32_t i = 0; i < camera->GetTrackerCount(); ++i) {
    if (camera->GetTracker(i) == OldTracker) j = i;
    if (camera->GetTracker(i) == NewTracker) k = i;
  }
  if (k == kTrackerFree) {
    // The free camera takes over where the camera is, looking the same way.
    auto* free = static_cast<TFreeTracker*>(NewTracker);
    const TCoord3D f = camera->Front();
    const TCoord3DDbl front{f.x, f.y, f.z};
    const double yaw = std::hypot(front.x, front.y) > 1e-9 ? LookHeading(front) : free->Yaw();
    free->Setup(FScene, camera->WorldPosition(), yaw, -LookPitch(front));
  } else if (k == kTrackerLookAt) {
    auto* look = static_cast<TLookAtTracker*>(NewTracker);
    look->SetEyeOffset(camera->WorldPosition());
  } else if (IsFollowMode(k)) {
    auto* follow = static_cast<TFollowLookAtTracker*>(NewTracker);
    double distance, pitch, yaw;
    if (TFollowLookAtTracker* before = FollowAs(camera, j)) {
      // The view direction in the scene stays: a heading-relative yaw and a
      // scene yaw differ by the boat's heading.
      distance = before->Distance();
      pitch = before->Pitch();
      yaw = j == kTrackerFollowLookAt ? before->Yaw() + HeadingOf(before) : before->Yaw() - HeadingOf(follow);
    } else {
      distance = FollowDistance(follow->Followed());
      yaw = -kPiD;
      pitch = kStartPitch;
    }
    follow->Setup(follow->Followed(), follow->HeadingFrame(), follow->Smooth(), yaw, pitch, distance,
                  follow->Offset());
  }
  if (IsCrewMode(k)) {
    // The crew-member views keep their member and view; between the two
    // the view direction in the scene stays.
    auto* crew = static_cast<TCrewMemberTracker*>(NewTracker);
    double yaw = 0.0, pitch = kStartPitch;
    if (TCrewMemberTracker* before = CrewAs(camera, j)) {
      pitch = before->Pitch();
      yaw = j == kTrackerCrew1 ? before->Yaw() + CrewHeadingOf(before) : before->Yaw() - CrewHeadingOf(crew);
    }
    crew->SetTarget(crew->Member(), crew->Relative(), yaw, pitch);
  }
}

void TBoatSim::SceneCameraChanged(TScene*) {
  TCamera* camera = FScene ? FScene->ActiveCamera() : nullptr;
  if (camera && camera->ActiveTracker()) {
    // Through a crew member's eyes the member's own figure would fill the
    // view: it is hidden and the near plane comes close.
    const int32_t k = TrackerIndex(camera);
    if (TCrewMember* member = FirstMemberOf(OwnBoat())) member->SetVisible(!IsCrewMode(k));
    if (FSimLoop && FSimLoop->Direct3D()) FSimLoop->Direct3D()->Camera().SetNearPlane(IsCrewMode(k) ? 0.25f : 1.0f);
  }
  if (FOnCameraChanged) FOnCameraChanged(this);
}

// ---------------------------------------------------------------- re-aiming

void TBoatSim::ReaimCamerasOnEntry(TBoatFrames* Container) {
  TBoat* boat = BoatOfContainer(Container);
  const TCoord3DDbl offset = TargetOffset(Container);
  const double distance = FollowDistance(Container);
  for (int32_t c = FScene->GetCameraCount() - 1; c >= 0; --c) {
    TCamera* camera = FScene->GetCamera(c);
    if (auto* look = TrackerAs<TLookAtTracker>(camera, kTrackerLookAt); look && !look->TargetFrame())
      look->SetFrames(FScene, Container, false, false, offset, camera->WorldPosition());
    for (int32_t k : {kTrackerFollowLookAt, kTrackerFollow})
      if (auto* follow = FollowAs(camera, k); follow && !follow->Followed())
        follow->Setup(Container, k == kTrackerFollowLookAt ? boat : nullptr, true, -kPiD, kStartPitch, distance, offset);
  }
  // A single-user run shows the first boat from behind.
  if (FClient) return;
  TCamera* active = FScene->ActiveCamera();
  if (!active || !active->ActiveTracker() || TrackerIndex(active) != kTrackerFree) return;
  active->SetActiveTracker(active->GetTracker(kTrackerFollowLookAt));
  if (auto* follow = FollowAs(active, kTrackerFollowLookAt))
    follow->Setup(follow->Followed(), follow->HeadingFrame(), follow->Smooth(), -kPiD, kStartPitch,
                  FollowDistance(follow->Followed()), follow->Offset());
}

void TBoatSim::ReaimCamerasOnExit(TBoatFrames* Parts) {
  TBoat* next = OwnBoat();
  if (!next && FBoatList && FBoatList->GetCount() > 0) next = FBoatList->GetBoat(0);
  TBoatFrames* nextParts = PartsOf(next);
  if (nextParts == Parts) nextParts = nullptr, next = nullptr;
  const TCoord3DDbl offset = TargetOffset(nextParts);
  const double nextDistance = FollowDistance(nextParts);
  for (int32_t c = FScene->GetCameraCount() - 1; c >= 0; --c) {
    TCamera* camera = FScene->GetCamera(c);
    auto* look = TrackerAs<TLookAtTracker>(camera, kTrackerLookAt);
    const bool lookHit = look && look->TargetFrame() == Parts;
    bool followHit[2] = {false, false}, wasActive[2] = {false, false};
    for (int32_t k : {kTrackerFollowLookAt, kTrackerFollow})
      if (auto* follow = FollowAs(camera, k)) {
        followHit[k - kTrackerFollowLookAt] = follow->Followed() == Parts;
        wasActive[k - kTrackerFollowLookAt] = camera->ActiveTracker() == follow;
      }
    const TCameraTracker* active = camera->ActiveTracker();
    const bool activeHit = (lookHit && active == look) || (followHit[0] && wasActive[0]) ||
                           (followHit[1] && wasActive[1]);
    // With a boat left to watch, the camera watches it as it watched the
    // one that went: left free it would stare at empty water, where the
    // next-boat key no longer reaches it. With none it goes free where it
    // is, so the view does not jump.
    if (activeHit && !next && camera->GetTrackerCount() > kTrackerFree)
      camera->SetActiveTracker(camera->GetTracker(kTrackerFree));
    if (lookHit) {
      if (next)
        look->SetFrames(look->EyeFrame(), nextParts, look->SmoothPosition(), look->SmoothRotation(), offset,
                        look->EyeOffset());
      else
        look->SetFrames(nullptr, nullptr, false, false, {0, 0, 0}, {0, 0, 0});
    }
    for (int32_t k : {kTrackerFollowLookAt, kTrackerFollow}) {
      auto* follow = FollowAs(camera, k);
      if (!follow || !followHit[k - kTrackerFollowLookAt]) continue;
      if (next) {
        const double distance =
            wasActive[k - kTrackerFollowLookAt] ? std::min(follow->Distance(), kMaxKeptDistance) : nextDistance;
        follow->Setup(nextParts, k == kTrackerFollowLookAt ? next : nullptr, follow->Smooth(), follow->Yaw(),
                      follow->Pitch(), distance, offset);
      } else {
        follow->Setup(nullptr, nullptr, follow->Smooth(), -kPiD, kStartPitch, kDefaultDistance, {0, 0, 0});
      }
    }
  }
}

TBoatSim::TCameraAimMemo TBoatSim::RememberCameraAim(TBoat* Old) {
  TCameraAimMemo memo;
  memo.OldParts = PartsOf(Old);
  if (!memo.OldParts) return memo;
  memo.OldDistance = FollowDistance(memo.OldParts);
  for (int32_t c = FScene->GetCameraCount() - 1; c >= 0; --c) {
    TCamera* camera = FScene->GetCamera(c);
    if (auto* look = TrackerAs<TLookAtTracker>(camera, kTrackerLookAt); look && look->TargetFrame() == memo.OldParts)
      memo.Trackers.push_back(look);
    for (int32_t k : {kTrackerFollowLookAt, kTrackerFollow})
      if (auto* follow = FollowAs(camera, k); follow && follow->Followed() == memo.OldParts)
        memo.Trackers.push_back(follow);
  }
  return memo;
}

void TBoatSim::ReaimCamerasAfterLoad(const TCameraAimMemo& Memo, TBoat* Boat) {
  TBoatFrames* parts = PartsOf(Boat);
  const TCoord3DDbl offset = TargetOffset(parts);
  const double distance = FollowDistance(parts);
  if (FClient) {
    // A session run always starts behind the own boat.
    TCamera* camera = FScene->ActiveCamera();
    if (!camera || camera->GetTrackerCount() <= kTrackerFollow) return;
    camera->SetActiveTracker(camera->GetTracker(kTrackerFollowLookAt));
    if (auto* look = TrackerAs<TLookAtTracker>(camera, kTrackerLookAt))
      look->SetFrames(look->EyeFrame() ? look->EyeFrame() : FScene, parts, false, false, offset, look->EyeOffset());
    for (int32_t k : {kTrackerFollowLookAt, kTrackerFollow})
      if (auto* follow = FollowAs(camera, k))
        follow->Setup(parts, k == kTrackerFollowLookAt ? Boat : nullptr, follow->Smooth(), -kPiD, kStartPitch,
                      distance, offset);
    return;
  }
  if (!Memo.OldParts) return;
  for (TCameraTracker* tracker : Memo.Trackers) {
    TCamera* camera = tracker->Camera();
    if (!camera) continue;
    if (auto* look = dynamic_cast<TLookAtTracker*>(tracker)) {
      look->SetFrames(look->EyeFrame() ? look->EyeFrame() : FScene, parts, look->SmoothPosition(),
                      look->SmoothRotation(), offset, look->EyeOffset());
    } else if (auto* follow = dynamic_cast<TFollowLookAtTracker*>(tracker)) {
      const bool active = camera->ActiveTracker() == follow;
      const double kept = active ? ScaledDistance(follow->Distance(), distance, Memo.OldDistance)
                                 : std::min(follow->Distance(), kMaxKeptDistance);
      const bool heading = camera->GetTrackerCount() > kTrackerFollowLookAt &&
                           camera->GetTracker(kTrackerFollowLookAt) == follow;
      follow->Setup(parts, heading ? Boat : nullptr, follow->Smooth(), follow->Yaw(), follow->Pitch(), kept, offset);
    }
  }
}

void TBoatSim::AimCrewTrackers() {
  if (!FScene) return;
  TCrewMember* member = FirstMemberOf(OwnBoat());
  for (int32_t c = FScene->GetCameraCount() - 1; c >= 0; --c) {
    TCamera* camera = FScene->GetCamera(c);
    for (int32_t k : {kTrackerCrew1, kTrackerCrew2})
      if (auto* crew = CrewAs(camera, k)) crew->SetTarget(member, member && CrewView(k), 0.0, kStartPitch);
    if (!member && camera->ActiveTracker() && IsCrewMode(TrackerIndex(camera)))
      SelectCameraTracker(camera, kTrackerFree);
  }
  // A crew made anew stands visible unless the view is its first member's.
  TCamera* active = FScene->ActiveCamera();
  if (member) member->SetVisible(!(active && active->ActiveTracker() && IsCrewMode(TrackerIndex(active))));
}

// ---------------------------------------------------------------- sensitivities

void TBoatSim::ApplySensitivities() {
  if (!FScene) return;
  auto set = [](TDIController* Controller, float Value) {
    if (Controller) Controller->SetSensitivity(Value);
  };
  for (int32_t c = 0; c < FScene->GetCameraCount(); ++c) {
    TCamera* camera = FScene->GetCamera(c);
    set(camera->ZoomController(), FSensZoom);
    if (auto* free = TrackerAs<TFreeTracker>(camera, kTrackerFree)) {
      set(free->ForwardController(), FSensMoveHorz);
      set(free->SidewaysController(), FSensMoveHorz);
      set(free->VerticalController(), FSensMoveVert);
      set(free->PitchController(), FSensRotate);
      set(free->YawController(), FSensRotate);
    }
    if (auto* look = TrackerAs<TLookAtTracker>(camera, kTrackerLookAt)) {
      set(look->ForwardController(), FSensMoveHorz);
      set(look->SidewaysController(), FSensMoveHorz);
      set(look->VerticalController(), FSensMoveVert);
    }
    for (int32_t k : {kTrackerFollowLookAt, kTrackerFollow})
      if (auto* follow = FollowAs(camera, k)) {
        set(follow->DistanceController(), FSensChangeDist);
        set(follow->PitchController(), FSensRotate);
        set(follow->YawController(), FSensRotate);
      }
    for (int32_t k : {kTrackerCrew1, kTrackerCrew2})
      if (auto* crew = CrewAs(camera, k)) {
        set(crew->PitchController(), FSensRotate);
        set(crew->YawController(), FSensRotate);
      }
  }
}

void TBoatSim::SetSensitivity(float& Field, const char* Name, float Value) {
  if (!std::isfinite(Value) || Value == Field) return;
  Field = Value;
  RegWriteFloat(rsUserProgram, "Camera", Name, Value);
  ApplySensitivities();
}

void TBoatSim::SetSensMoveHorz(float Value) { SetSensitivity(FSensMoveHorz, "SensMoveHorz", Value); }
void TBoatSim::SetSensMoveVert(float Value) { SetSensitivity(FSensMoveVert, "SensMoveVert", Value); }
void TBoatSim::SetSensChangeDist(float Value) { SetSensitivity(FSensChangeDist, "SensChangeDist", Value); }
void TBoatSim::SetSensRotate(float Value) { SetSensitivity(FSensRotate, "SensRotate", Value); }
void TBoatSim::SetSensZoom(float Value) { SetSensitivity(FSensZoom, "SensZoom", Value); }

// ---------------------------------------------------------------- situations

void TBoatSim::ReadCameraSituation(TKorvaalIniFile& Ini) {
  TBoat* boat = OwnBoat();
  TBoatFrames* parts = PartsOf(boat);
  const TCoord3DDbl offset = TargetOffset(parts);
  for (int32_t i = 0; i < kMaxCameras && Ini.SectionExists(CameraSection(i)); ++i) {
    const std::string s = CameraSection(i);
    TCamera* camera = i == 0 ? FScene->DefaultCamera() : nullptr;
    if (!camera) {
      // Each camera's name is its own: the default camera holds "Camera".
      camera = new TCamera(FScene);
      TDXComponent::UniqueName("Camera", camera, FScene);
      camera->SetParent(FScene);
      CreateCameras(FScene, camera);
    }
    camera->SetAutoCamRadius(float(FiniteIn(Ini.ReadFloat(s, "AutoCamRadius", 100.0), 0, 1e7, 100.0)));
    camera->SetFOV(float(FiniteIn(Ini.ReadFloat(s, "FieldOfView", kDefaultFieldOfView), 0.01, 3.0,
                                  kDefaultFieldOfView)));
    const int32_t mode = SelectCameraTracker(camera, Ini.ReadInteger(s, "Mode", kTrackerFollowLookAt));
    const double yawDefault = mode == kTrackerFree ? kPiD : IsFollowMode(mode) ? -kPiD : 0.0;
    const double lat = FiniteIn(Ini.ReadFloat(s, "TrackLat", kStartPitch), -kPiD / 2, kPiD / 2, kStartPitch);
    const double lon = FiniteIn(Ini.ReadFloat(s, "TrackLong", yawDefault), -2 * kPiD, 2 * kPiD, yawDefault);
    TCoord3D dst;
    Ini.Read3DCoordinate(s, "DstPoint", {0, 0, 0}, dst);
    TCoord3DDbl point{dst.x, dst.y, dst.z};
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) point = {0, 0, 0};
    if (mode == kTrackerFree) {
      TrackerAs<TFreeTracker>(camera, kTrackerFree)->Setup(FScene, point, lon, lat);
    } else if (mode == kTrackerLookAt) {
      if (auto* look = TrackerAs<TLookAtTracker>(camera, kTrackerLookAt))
        look->SetFrames(FScene, parts, false, false, offset, point);
    } else if (auto* follow = FollowAs(camera, mode)) {
      const double distance = FiniteIn(Ini.ReadFloat(s, "TrackDistance", kDefaultDistance), 1e-3, 1e7,
                                       kDefaultDistance);
      follow->Setup(parts, mode == kTrackerFollowLookAt ? boat : nullptr, true, lon, lat, distance, offset);
    } else if (auto* crew = CrewAs(camera, mode)) {
      crew->SetTarget(FirstMemberOf(boat), CrewView(mode), lon, lat);
    }
    if (Ini.ReadBool(s, "Selected", false)) FScene->SetCamera(camera);
  }
}

TCamera* TBoatSim::AddChartCamera(double X, double Y) {
  if (!FScene || !std::isfinite(X) || !std::isfinite(Y)) return nullptr;
  auto* camera = new TCamera(FScene);
  TDXComponent::UniqueName("Camera", camera, FScene);
  camera->SetParent(FScene);
  CreateCameras(FScene, camera);
  camera->SetAutoCamRadius(100);
  SelectCameraTracker(camera, kTrackerFree);
  if (auto* free = TrackerAs<TFreeTracker>(camera, kTrackerFree))
    free->Setup(FScene, {X, Y, double(FScene->WaveEngine().GetBaseHeight(X, Y)) + 5.0}, 0, 0);
  return camera;
}

bool TBoatSim::ChartCameraMovable(TCamera* Camera) {
  const int32_t mode = Camera ? TrackerIndex(Camera) : -1;
  return mode == kTrackerFree || mode == kTrackerLookAt;
}

void TBoatSim::MoveChartCamera(TCamera* Camera, double X, double Y) {
  if (!FScene || !Camera || !std::isfinite(X) || !std::isfinite(Y)) return;
  const TWaveEngine& waves = FScene->WaveEngine();
  // The height above the water at the old place, on the water at the new.
  auto moved = [&](const TCoord3DDbl& Old) {
    return TCoord3DDbl{X, Y, Old.z - double(waves.GetBaseHeight(Old.x, Old.y)) + double(waves.GetBaseHeight(X, Y))};
  };
  const int32_t mode = TrackerIndex(Camera);
  if (auto* free = TrackerAs<TFreeTracker>(Camera, mode); free && mode == kTrackerFree) {
    free->Setup(FScene, moved(free->Position()), free->Yaw(), free->Pitch());
  } else if (auto* look = TrackerAs<TLookAtTracker>(Camera, mode); look && mode == kTrackerLookAt) {
    look->SetFrames(look->EyeFrame(), look->TargetFrame(), look->SmoothPosition(), look->SmoothRotation(),
                    look->TargetOffset(), moved(look->EyeOffset()));
  }
}

void TBoatSim::WriteCameras(TKorvaalIniFile& Ini) {
  for (int32_t i = 0; i < FScene->GetCameraCount() && i < kMaxCameras; ++i) {
    TCamera* camera = FScene->GetCamera(i);
    const std::string s = CameraSection(i);
    const int32_t mode = TrackerIndex(camera);
    Ini.WriteFloat(s, "AutoCamRadius", camera->AutoCamRadius());
    Ini.WriteFloat(s, "FieldOfView", camera->FOV());
    // A camera chosen since the last frame counts as the active one.
    TCamera* selected = FScene->Camera() ? FScene->Camera() : FScene->ActiveCamera();
    Ini.WriteBool(s, "Selected", camera == selected);
    Ini.WriteInteger(s, "Mode", mode);
    if (auto* free = TrackerAs<TFreeTracker>(camera, mode); free && mode == kTrackerFree) {
      const TCoord3DDbl p = free->Position();
      Ini.Write3DCoordinate(s, "DstPoint", {float(p.x), float(p.y), float(p.z)});
      Ini.WriteFloat(s, "TrackLat", free->Pitch());
      Ini.WriteFloat(s, "TrackLong", free->Yaw());
    } else if (auto* look = TrackerAs<TLookAtTracker>(camera, mode); look && mode == kTrackerLookAt) {
      const TCoord3DDbl p = look->EyeOffset();
      Ini.Write3DCoordinate(s, "DstPoint", {float(p.x), float(p.y), float(p.z)});
    } else if (auto* follow = FollowAs(camera, mode)) {
      Ini.WriteFloat(s, "TrackDistance", follow->Distance());
      Ini.WriteFloat(s, "TrackLat", follow->Pitch());
      Ini.WriteFloat(s, "TrackLong", follow->Yaw());
    } else if (auto* crew = CrewAs(camera, mode)) {
      Ini.WriteFloat(s, "TrackLat", crew->Pitch());
      Ini.WriteFloat(s, "TrackLong", crew->Yaw());
    }
  }
}
