// Scenes, cameras and trackers.
#include "engine3d/scenegraph/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/scenegraph/scenegraph_testing.h"
#include "foundation/matrices.h"

namespace {

// Moves its camera to the world point (Step, 0, 0) after every Track;
// counts resets and the trackers freed.
class TStepTracker : public TCameraTracker {
  KV_CLASS(TStepTracker, TCameraTracker)
 public:
  explicit TStepTracker(TComponent* AOwner) : TCameraTracker(AOwner) {}
  ~TStepTracker() override { ++Freed(); }
  // The count is a function-local static, shared by all trackers and by all tests in the process.
  // It never goes back to zero, so a test has to compare it with a value read beforehand.
  static int& Freed() {
    static int freed = 0;
    return freed;
  }
  int resets = 0, tracks = 0, activeChanges = 0;
  void Reset(bool, bool) override { ++resets; }
  void ActiveChanged() override { ++activeChanges; }
  // The incoming matrix is thrown away, not built upon: the result is a pure translation whose x
  // is the number of calls so far. After two frames the camera stands at x = 2, so a position also
  // tells how often Track ran.
  void Track(const TSimInfo&, TD3DMatrixDbl& M) override {
    ++tracks;
    IdentityMatrix(M);
    M._41 = tracks;
  }
};
KV_IMPLEMENT_CLASS(TStepTracker, TCameraTracker)

class Scenes : public ::testing::Test {
 protected:
  // The scene makes its default camera while it is constructed, before these delegates are
  // attached, so both counters start at 0 in each test.
  void SetUp() override {
    FScene = new TScene(nullptr);
    FScene->OnCameraSwitched = MakeDelegate<&Scenes::Switched>(this);
    FScene->OnCameraChanged = MakeDelegate<&Scenes::Changed>(this);
  }
  void TearDown() override { delete FScene; }
  // The camera joins the tree but is not requested; a test that wants it active must call
  // SetCamera and then Run.
  TCamera* NewCamera(TD3DFrame* parent = nullptr) {
    auto* c = new TCamera(FScene);
    c->SetParent(parent ? parent : FScene);
    return c;
  }
  void Switched(TScene*) { ++switches; }
  void Changed(TScene*) { ++changes; }
  // Plays one frame. Simulation is started only on the first call, so whatever the start triggers,
  // such as a tracker reset, happens once per test. Values a test puts into FInfo must be set
  // before the call.
  void Run() {
    if (!FScene->Simulating()) FScene->StartSimulationTree(FInfo);
    FScene->PreSimulateTree();
    FScene->SimulateTree(FInfo);
  }

  TScene* FScene = nullptr;
  TSimInfo FInfo{};
  int switches = 0, changes = 0;
};

TEST_F(Scenes, DefaultCameraIsNamedAndActive) {
  TCamera* camera = FScene->DefaultCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->Name(), "Camera");
  EXPECT_EQ(FScene->ActiveCamera(), camera);
  EXPECT_EQ(FScene->Camera(), camera);
  EXPECT_TRUE(camera->Active());
  EXPECT_EQ(FScene->GetCameraCount(), 1);
  EXPECT_EQ(FScene->Ambient(), 0xA0A0A0u);
  EXPECT_TRUE(camera->ZoomController()->Active());
}

TEST_F(Scenes, CameraSwitchHappensAtTheEndOfTheNextSimulate) {
  TCamera* first = FScene->DefaultCamera();
  TCamera* second = NewCamera();
  // Requesting the camera that is already active must not count as a switch, so the following
  // frame raises neither event.
  FScene->SetCamera(first);
  Run();
  EXPECT_EQ(switches + changes, 0);
  FScene->SetCamera(second);
  // SetCamera has only recorded the request here; the old camera stays active until the frame has
  // run.
  EXPECT_EQ(FScene->ActiveCamera(), first);
  Run();
  EXPECT_EQ(FScene->ActiveCamera(), second);
  EXPECT_TRUE(second->Active());
  EXPECT_FALSE(first->Active());
  EXPECT_FALSE(first->ZoomController()->Active());
  EXPECT_EQ(switches, 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(Scenes, RemovedOrFreedActiveCameraFallsBackToTheDefault) {
  TCamera* second = NewCamera();
  FScene->SetCamera(second);
  Run();
  ASSERT_EQ(FScene->ActiveCamera(), second);
  delete second;
  // No Run lies between the delete and this check: the fallback has to happen during the deletion
  // itself, since the pointer would dangle otherwise.
  EXPECT_EQ(FScene->ActiveCamera(), FScene->DefaultCamera());
  EXPECT_EQ(FScene->Camera(), FScene->DefaultCamera());
  EXPECT_TRUE(FScene->DefaultCamera()->Active());

  // A camera deeper in the tree, taken out with its parent.
  auto* boat = new TD3DFrame(FScene);
  boat->SetParent(FScene);
  TCamera* onboard = NewCamera(boat);
  FScene->SetCamera(onboard);
  Run();
  ASSERT_EQ(FScene->ActiveCamera(), onboard);
  // Only the boat is detached, yet the scene must notice the active camera below it. The camera
  // stays alive, which is why its Active flag can still be read.
  boat->SetParent(nullptr);
  EXPECT_EQ(FScene->ActiveCamera(), FScene->DefaultCamera());
  EXPECT_FALSE(onboard->Active());
  // Requesting a camera outside the scene changes nothing.
  FScene->SetCamera(onboard);
  Run();
  EXPECT_EQ(FScene->ActiveCamera(), FScene->DefaultCamera());
  delete boat;

  // Without a default camera nothing is active, and nothing dangles.
  delete FScene->DefaultCamera();
  EXPECT_EQ(FScene->DefaultCamera(), nullptr);
  EXPECT_EQ(FScene->ActiveCamera(), nullptr);
  EXPECT_EQ(FScene->Camera(), nullptr);
  // A whole frame has to run while the default, active and requested cameras are all null.
  Run();
}

TEST_F(Scenes, AutoCameraNeedsTwoCameras) {
  int fired = 0;
  struct THandler {
    int* count;
    void On(TScene*, const TSimInfo&) { ++*count; }
  } handler{&fired};
  FScene->OnAutoCamera = MakeDelegate<&THandler::On>(&handler);
  FScene->SetAutoCamera(true);
  Run();
  EXPECT_EQ(fired, 0);
  // The second camera only has to be in the tree; it is neither requested nor active when the
  // event fires.
  NewCamera();
  Run();
  EXPECT_EQ(fired, 1);
  FScene->SetAutoCamera(false);
  Run();
  EXPECT_EQ(fired, 1);
}

TEST_F(Scenes, FieldOfViewIsClamped) {
  struct Case {
    float value, expected;
  };
  // The rows run in order on one camera, each starting from the result of the row before
  // (0.6108652 at first). Each row therefore changes the value and expects one device call; a row
  // repeating the current value would expect none.
  const Case cases[] = {{3.0f, 2.6179938f}, {0.01f, 0.0872665f}, {1.0f, 1.0f}, {0.0872665f, 0.0872665f}};
  TRecordingSceneDevice device;
  FScene->SetDirect3D(FakeDirect3D());
  TCamera* camera = FScene->DefaultCamera();
  for (const Case& c : cases) {
    // Attaching Direct3D and the earlier rows have already logged calls, so the log is emptied to
    // count those of this row alone.
    device.Calls.clear();
    const float before = camera->FOV();
    camera->SetFOV(c.value);
    EXPECT_FLOAT_EQ(camera->FOV(), c.expected);
    EXPECT_EQ(device.Calls.size(), before == c.expected ? 0u : 1u) << c.value;
  }
  // The zoom controller adds its input to the field of view.
  camera->ZoomController()->Input(0.5f);
  // The last row left the field of view at its minimum, so the sum is 0.0872665 + 0.5.
  EXPECT_FLOAT_EQ(camera->FOV(), 0.5872665f);
  // The recording device is a local of the test and is gone before TearDown deletes the scene, so
  // the scene lets go of Direct3D first.
  FScene->SetDirect3D(nullptr);
}

TEST_F(Scenes, AmbientColourFromFractions) {
  struct Case {
    float r, g, b;
    uint32_t packed;
  };
  // 0.5 gives 127.5, which rounds to the even 128, or 80 in hex. In the last row 2 is clamped to 1
  // (FF), -1 to 0, and 0.25 gives 63.75, rounded to 64 (40 in hex).
  const Case cases[] = {{1, 0.5f, 0, 0xFF8000}, {0, 0, 0, 0}, {1, 1, 1, 0xFFFFFF},
                        {2, -1, 0.25f, 0xFF0040}};
  for (const Case& c : cases) {
    FScene->SetAmbientColorRGB(c.r, c.g, c.b);
    EXPECT_EQ(FScene->Ambient(), c.packed) << c.r << " " << c.g << " " << c.b;
  }
  FScene->SetAmbientColor(0x336699);
  // Setting the packed colour must refresh the fractions too: 0x66 is 102, and 102 / 255 = 0.4.
  EXPECT_FLOAT_EQ(FScene->AmbientG(), 0x66 / 255.0f);
}

TEST_F(Scenes, GetSimInfoNeedsARunningScene) {
  TSimInfo s;
  try {
    FScene->GetSimInfo(s);
    FAIL();
  } catch (const ESimError& e) {
    EXPECT_EQ(e.Message(), "TScene.GetSimInfo: Not simulating.");
  }
  FInfo.Time = 12.5;
  Run();
  auto* child = new TD3DFrame(FScene);
  child->SetParent(FScene);
  // The child joined after the frame had run, yet it reports that frame's time, which the scene
  // kept.
  child->GetSimInfo(s);
  EXPECT_EQ(s.Time, 12.5);
}

TEST_F(Scenes, TrackersMoveTheirCameraAndRunWithoutPhysics) {
  TCamera* camera = FScene->DefaultCamera();
  auto* tracker = camera->AddTracker<TStepTracker>();
  camera->SetActiveTracker(tracker);
  // Selecting the tracker resets it at once, before any simulation has started.
  EXPECT_EQ(tracker->resets, 1);
  EXPECT_TRUE(tracker->Active());
  EXPECT_EQ(changes, 1);
  Run();
  Run();
  EXPECT_EQ(tracker->tracks, 2);
  EXPECT_DOUBLE_EQ(camera->Position().x, 2);
  tracker->SetResetPending(true);
  Run();
  EXPECT_FALSE(tracker->ResetPending());
  // One reset comes from selecting the tracker, one from the start of simulation in the first Run,
  // and one from the pending flag, which the frame consumes.
  EXPECT_EQ(tracker->resets, 2 + 1);  // the start of simulation reset it as well
}

TEST_F(Scenes, TrackerControllersFollowTrackerAndCamera) {
  TCamera* camera = FScene->DefaultCamera();
  auto* tracker = camera->AddTracker<TStepTracker>();
  TDIControllerRel* turn = tracker->AddController<TDIControllerRel>();
  turn->SetEnabled(true);
  tracker->UpdateControllers();
  // Being enabled is not enough: the controller stays inactive until its tracker is the active
  // one.
  EXPECT_FALSE(turn->Active());
  camera->SetActiveTracker(tracker);
  EXPECT_TRUE(turn->Active());
  TCamera* other = NewCamera();
  FScene->SetCamera(other);
  Run();
  // The tracker is still selected on its camera, but that camera is no longer the active one, and
  // this alone switches the controller off.
  EXPECT_FALSE(turn->Active());
}

TEST_F(Scenes, RemovingTheActiveTrackerClearsItAndDestroyingTheCameraFreesTrackers) {
  TCamera* camera = NewCamera();
  auto* a = camera->AddTracker<TStepTracker>();
  auto* b = camera->AddTracker<TStepTracker>();
  camera->SetActiveTracker(a);
  camera->RemoveTracker(a);
  EXPECT_EQ(camera->ActiveTracker(), nullptr);
  EXPECT_EQ(a->Camera(), nullptr);
  EXPECT_EQ(camera->GetTrackerCount(), 1);
  const int freedBefore = TStepTracker::Freed();
  // RemoveTracker unlinks the tracker without freeing it, so the caller now has to delete it.
  // Trackers still attached are freed by the camera, as b is below.
  delete a;
  EXPECT_EQ(TStepTracker::Freed(), freedBefore + 1);
  camera->SetActiveTracker(b);
  ASSERT_EQ(camera->ActiveTracker(), b);
  delete camera;
  // The camera freed b, its last tracker, and did not select another.
  EXPECT_EQ(TStepTracker::Freed(), freedBefore + 2);
}

TEST_F(Scenes, UpdateCameraEventMayMoveAnUntrackedCamera) {
  struct THandler {
    void On(TCamera*, TCoord3DDbl& p) {
      // The position is passed by reference, so the handler edits it in place: z goes from -3 up
      // to 2 while x stays 5.
      if (p.z < 2) p.z = 2;
    }
  } handler;
  FScene->OnUpdateCamera = MakeDelegate<&THandler::On>(&handler);
  FScene->DefaultCamera()->SetPosition({5, 0, -3});
  Run();
  EXPECT_DOUBLE_EQ(FScene->DefaultCamera()->Position().z, 2);
  EXPECT_DOUBLE_EQ(FScene->DefaultCamera()->Position().x, 5);
}

TEST_F(Scenes, DeviceFollowsTheActiveCamera) {
  TRecordingSceneDevice device;
  FScene->SetDirect3D(FakeDirect3D());
  EXPECT_EQ(device.Calls, (std::vector<std::string>{"SetCameraFOV(0.6108652)", "SetCameraMatrix(0, 0, 0)"}));
  auto* boat = new TD3DFrame(FScene);
  boat->SetParent(FScene);
  TCamera* onboard = NewCamera(boat);
  onboard->SetPosition({1, 0, 0});
  FScene->SetCamera(onboard);
  Run();
  device.Calls.clear();
  // A moving parent moves the view though the camera's own matrix stays.
  boat->SetPosition({0, 10, 0});
  Run();
  ASSERT_FALSE(device.Calls.empty());
  // The view uses the world position: the boat's (0, 10, 0) plus the camera's own (1, 0, 0).
  EXPECT_EQ(device.Calls.back(), "SetCameraMatrix(1, 10, 0)");
  device.Calls.clear();
  FScene->Render();
  // Rendering does not push the view again; that was done during the simulated frame.
  EXPECT_EQ(device.Calls, (std::vector<std::string>{"SetAmbient(A0A0A0)"}));
  FScene->SetDirect3D(nullptr);
}

// Sequences that once left the scene holding a freed camera (caught by
// AddressSanitizer when they fail).
TEST_F(Scenes, DefaultCameraTakenOutAndFreedIsForgotten) {
  TCamera* second = NewCamera();
  FScene->SetCamera(second);
  Run();
  ASSERT_EQ(FScene->ActiveCamera(), second);
  TCamera* defaultCamera = FScene->DefaultCamera();
  // Once outside the tree, the camera no longer reports its removal through it, so only the free
  // notification can tell the scene about the delete.
  defaultCamera->SetParent(nullptr);
  delete defaultCamera;
  EXPECT_EQ(FScene->DefaultCamera(), nullptr);
  // The active camera leaves: no default is left to fall back to.
  second->SetParent(nullptr);
  EXPECT_EQ(FScene->ActiveCamera(), nullptr);
  EXPECT_EQ(FScene->Camera(), nullptr);
  Run();
  delete second;
}

TEST_F(Scenes, RequestedCameraFreedBeforeTheSwitchIsForgotten) {
  // Never in the scene.
  auto* outside = new TCamera(nullptr);
  FScene->SetCamera(outside);
  delete outside;
  // Forgetting the request puts the active camera back in its place, without waiting for a frame.
  EXPECT_EQ(FScene->Camera(), FScene->ActiveCamera());
  Run();
  EXPECT_EQ(FScene->ActiveCamera(), FScene->DefaultCamera());
  // In the scene, requested, then freed before the next Simulate.
  TCamera* inside = NewCamera();
  FScene->SetCamera(inside);
  delete inside;
  Run();
  EXPECT_EQ(FScene->ActiveCamera(), FScene->DefaultCamera());
  EXPECT_EQ(switches, 0);
}

TEST_F(Scenes, CamerasOnABoatAreListedTrackedAndFollowTheBoat) {
  std::vector<std::string> events;
  struct THandler {
    std::vector<std::string>* Events;
    void In(TScene*, TCamera* c) { Events->push_back("+" + c->Name()); }
    void Out(TScene*, TCamera* c) { Events->push_back("-" + c->Name()); }
  } handler{&events};
  FScene->OnCameraInserted = MakeDelegate<&THandler::In>(&handler);
  FScene->OnCameraRemoved = MakeDelegate<&THandler::Out>(&handler);
  // A boat with a camera is built first, then launched.
  auto* boat = new TD3DFrame(FScene);
  boat->SetPosition({100, 0, 0});
  boat->DefineRotation(raZ, rlNone, 0, 0, 2);
  boat->SetRz(1.5707963267948966);
  auto* onboard = new TCamera(FScene);
  onboard->SetName("Bridge");
  onboard->SetParent(boat);
  // The camera was attached while the boat was outside the scene, so it joins the list only now,
  // together with its parent, and raises a single event.
  boat->SetParent(FScene);
  EXPECT_EQ(FScene->GetCameraCount(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"+Bridge"}));

  // Its tracker runs and places it in world coordinates.
  auto* tracker = onboard->AddTracker<TStepTracker>();
  onboard->SetActiveTracker(tracker);
  Run();
  EXPECT_EQ(tracker->tracks, 1);
  const TCoord3DDbl world = onboard->WorldPosition();
  // The tracker asked for world x = 1 although the boat stands at x = 100, turned a quarter turn.
  // The camera's local matrix has to absorb both, leaving it 99 units away along the boat's y
  // axis.
  EXPECT_NEAR(world.x, 1, 1e-9);
  EXPECT_NEAR(world.y, 0, 1e-9);
  EXPECT_NEAR(world.z, 0, 1e-9);

  // Up and Front follow the boat when it turns, though the camera's own
  // matrix does not change.
  tracker->SetActive(false);
  onboard->SetActiveTracker(nullptr);
  boat->SetRz(0);
  // Up returns a reference to a field that the next call refreshes, so the vector must be copied;
  // with a reference, both results would be the same object.
  const TCoord3D up0 = onboard->Up();
  boat->SetRz(3.141592653589793);
  const TCoord3D up1 = onboard->Up();
  // A half turn about z negates x and y. No frame runs in between, so Up has to work from the
  // current world matrix when called.
  EXPECT_NEAR(up1.x, -up0.x, 1e-6);
  EXPECT_NEAR(up1.y, -up0.y, 1e-6);
  // Without this check the two comparisons above would also pass for an up vector lying along z,
  // where x and y are 0 before and after the turn.
  EXPECT_GT(std::fabs(up0.x) + std::fabs(up0.y), 0.5);

  boat->SetParent(nullptr);
  EXPECT_EQ(FScene->GetCameraCount(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"+Bridge", "-Bridge"}));
  delete boat;
  // The handler and its event list are locals that end with this test, while the scene and its
  // cameras are torn down later. Clearing the delegates keeps a late removal event from reaching
  // them.
  FScene->OnCameraInserted = TCameraEvent();
  FScene->OnCameraRemoved = TCameraEvent();
}

}  // namespace
