// Scene, cameras and the camera tracker base: the per-frame physics step,
// tracker updates, camera switching and the 3D render pass.
#include "engine3d/scenegraph/scenes.h"

#include <cmath>

#include "engine3d/scenegraph/scene_device.h"
#include "foundation/matrices.h"
#include "platform/core/numbers.h"

KV_IMPLEMENT_CLASS(TScene, TD3DFrame)
KV_IMPLEMENT_CLASS(TCamera, TD3DFrame)
KV_IMPLEMENT_CLASS(TCameraTracker, TComponent)

void RegisterFrameClasses() {
  RegisterClasses<TDXComponent, TD3DComponent, TD3DFrame, TCollisionSphere, TScene, TCamera>();
}

namespace {
void AddUnique(TFastList*& List, void* Item) {
  if (!List || List->IndexOf(Item) < 0) ListAdd(List, Item);
}
}  // namespace

// ================================================================ TScene

TScene::TScene(TComponent* AOwner) : TD3DFrame(AOwner) {
  MarkAsScene();
  SetRenderFlags(0);
  FTransparencyList = new TFastList;
  SetScene(this);
  SetAmbientColor(0xA0A0A0);
  CreateDefaultCamera();
}

TScene::~TScene() {
  DestroyTree();
  delete FTransparencyList;
  FTransparencyList = nullptr;
  // The tree is gone, so the lists are empty and freed; these only guard
  // against frames that bypassed detaching.
  delete FCameras;
  delete FColliders;
  delete FBodies;
  delete FSceneLights;
  FCameras = FColliders = FBodies = FSceneLights = nullptr;
}

void TScene::CreateDefaultCamera() {
  auto* camera = new TCamera(this);
  UniqueName("Camera", camera, this);
  camera->SetParent(this);
  FDefaultCamera = camera;
  FCamera = camera;
  camera->SetActive(true);
}

// ---------------------------------------------------------------- simulation

void TScene::Simulate(const TSimInfo& SimInfo) {
  // 1.
  FSimInfo = SimInfo;
  // 2.
  if (FPhysicsEnabled && FBodies) PhysicsStep(SimInfo);
  // 3.
  for (int32_t i = GetCameraCount() - 1; i >= 0; --i) {
    if (i >= GetCameraCount()) continue;
    GetCamera(i)->UpdateTracker(SimInfo);
  }
  // 4.
  if (OnAutoCamera && FAutoCamera && GetCameraCount() >= 2) OnAutoCamera(this, SimInfo);
  // 5.
  SwitchToRequestedCamera();
  // The frustum of this frame's culling follows the camera wherever its
  // placement changed (trackers, or a moving parent frame).
  PushActiveCameraView();
  // 6.
  FViewDistance = GetViewDistance();
  FViewDistance2 = FViewDistance * FViewDistance;
}

void TScene::PhysicsStep(const TSimInfo& SimInfo) {
  // 1. Every body once, by its mode.
  for (int32_t i = 0; i < GetBodyCount(); ++i) {
    TD3DFrame* body = GetBody(i);
    switch (body->SimMode()) {
      case smPhysics: body->BeginPhysicsStep(SimInfo); break;
      case smReplay: body->SimulateReplay(SimInfo); break;
      case smRemote: body->SimulateRemote(SimInfo); break;
      default: break;
    }
  }
  // 2. Three passes with the same record and the full step: they refine
  // one step, they do not advance three.
  for (FSubStep = 0; FSubStep < 3; ++FSubStep) {
    ClearForcesTree();
    ComputeForcesTree(SimInfo);
    AccumulateChildForces();
    for (int32_t i = 0; i < GetBodyCount(); ++i) {
      TD3DFrame* body = GetBody(i);
      if (body->SimMode() == smPhysics) body->Integrate(SimInfo);
    }
  }
  // 3.
  FSubStep = -1;
  for (int32_t i = 0; i < GetBodyCount(); ++i) {
    TD3DFrame* body = GetBody(i);
    if (body->SimMode() == smPhysics) body->EndPhysicsStep(SimInfo);
  }
}

void TScene::SwitchToRequestedCamera() {
  if (FActiveCamera == FCamera || !FCamera) return;
  // A camera outside this scene cannot show it; the request is dropped
  // so that no reference to a camera the scene does not hold remains.
  if (FCamera->Scene() != this) {
    FCamera = FActiveCamera;
    return;
  }
  if (FActiveCamera) FActiveCamera->SetActive(false);
  FCamera->SetActive(true);
  if (OnCameraSwitched) OnCameraSwitched(this);
  NotifyCameraChanged();
}

void TScene::PushActiveCameraView() {
  if (!FActiveCamera || !Direct3D()) return;
  TD3DMatrixDbl world;
  FActiveCamera->GetWorldMatrix(world);
  SceneDevice().SetCameraMatrix(*Direct3D(), world);
}

void TScene::StartSimulation(const TSimInfo& SimInfo) {
  FSimInfo = SimInfo;
  TD3DFrame::StartSimulation(SimInfo);
}

void TScene::StopSimulation() { TD3DFrame::StopSimulation(); }

void TScene::PreSimulate() {
  TD3DFrame::PreSimulate();
  if (!FActiveCamera) return;
  FActiveCamera->PreSimulateTree();
  FPrevCameraPosition = FActiveCamera->WorldPosition();
}

void TScene::GetSimInfo(TSimInfo& SimInfo) {
  if (!Simulating()) throw ESimError("TScene.GetSimInfo: Not simulating.");
  SimInfo = FSimInfo;
}

float TScene::GetViewDistance() { return Direct3D() ? SceneDevice().FarPlane(*Direct3D()) : 10000.0f; }

void TScene::SetDirect3D(TDirect3D* Value) {
  TD3DFrame::SetDirect3D(Value);
  if (FActiveCamera) FActiveCamera->ApplyToDevice();
}

// ---------------------------------------------------------------- tree

void TScene::InsertDXComponent(TDXComponent* Child) {
  TD3DFrame::InsertDXComponent(Child);
  auto* camera = DynamicCast<TCamera>(Child);
  if (camera && camera->Parent() == this) {
    AddUnique(FCameras, camera);
    if (OnCameraInserted) OnCameraInserted(this, camera);
  }
}

void TScene::RemoveDXComponent(TDXComponent* Child) {
  auto* camera = DynamicCast<TCamera>(Child);
  if (camera && camera->Parent() == this) {
    ListRemove(FCameras, camera);
    if (OnCameraRemoved) OnCameraRemoved(this, camera);
  }
  TD3DFrame::RemoveDXComponent(Child);
}

void TScene::DescendantRemoved(TDXComponent* Component) {
  TD3DFrame::DescendantRemoved(Component);
  if (Component && (Component == FActiveCamera || Component == FCamera || Component == FDefaultCamera))
    CameraLeft(static_cast<TCamera*>(Component));
}

void TScene::CameraLeft(TCamera* Camera) {
  if (Camera == FDefaultCamera && Camera->ComponentState().Contains(csDestroying)) FDefaultCamera = nullptr;
  TCamera* fallback = FDefaultCamera && FDefaultCamera != Camera && FDefaultCamera->Scene() == this
                          ? FDefaultCamera
                          : nullptr;
  if (FCamera == Camera) FCamera = fallback;
  if (FActiveCamera != Camera) return;
  // The camera has already left the scene, so it is deactivated here
  // rather than through its own SetActive.
  Camera->FActive = false;
  FActiveCamera = nullptr;
  Camera->UpdateControllerStates();
  if (ComponentState().Contains(csDestroying) || !fallback) return;
  FCamera = fallback;
  fallback->SetActive(true);
  if (OnCameraSwitched) OnCameraSwitched(this);
  NotifyCameraChanged();
}

void TScene::FrameAttached(TD3DFrame* Frame) {
  if (OnFrameInserted) OnFrameInserted(this, Frame);
}

void TScene::FrameDetached(TD3DFrame* Frame) {
  if (OnFrameRemoved) OnFrameRemoved(this, Frame);
}

// ---------------------------------------------------------------- lists

void TScene::AddCollisionBody(TD3DFrame* Frame) { AddUnique(FColliders, Frame); }
void TScene::RemoveCollisionBody(TD3DFrame* Frame) { ListRemove(FColliders, Frame); }
void TScene::AddPhysicsBody(TD3DFrame* Frame) { AddUnique(FBodies, Frame); }
void TScene::RemovePhysicsBody(TD3DFrame* Frame) { ListRemove(FBodies, Frame); }
void TScene::AddLight(TD3DComponent* Light) { AddUnique(FSceneLights, Light); }
void TScene::RemoveLight(TD3DComponent* Light) { ListRemove(FSceneLights, Light); }

void TScene::CheckCollisions(TD3DFrame* Frame) {
  for (int32_t i = GetColliderCount() - 1; i >= 0; --i) {
    if (i >= GetColliderCount()) continue;
    TD3DFrame* other = GetCollider(i);
    if (other != Frame) Frame->CheckCollision(other);
  }
}

// ---------------------------------------------------------------- camera events

void TScene::NotifyCameraChanged() {
  if (FActiveCamera && OnCameraChanged) OnCameraChanged(this);
}

void TScene::DoUpdateCamera(TCamera* Camera, TCoord3DDbl& Position) {
  if (OnUpdateCamera) OnUpdateCamera(Camera, Position);
}

// ---------------------------------------------------------------- appearance

void TScene::SetAmbientColor(uint32_t Value) {
  Value &= 0xFFFFFF;
  if (Value == FAmbient) return;
  FAmbient = Value;
  FAmbientR = static_cast<float>((Value >> 16) & 0xFF) / 255.0f;
  FAmbientG = static_cast<float>((Value >> 8) & 0xFF) / 255.0f;
  FAmbientB = static_cast<float>(Value & 0xFF) / 255.0f;
}

namespace {
// A fraction as a colour byte; outside 0..1 (or NaN) is brought to the
// nearest end so that the packed colour stays a colour.
uint32_t FractionToByte(float f) {
  if (!(f > 0)) return 0;
  if (f >= 1) return 255;
  return static_cast<uint32_t>(Round(static_cast<Extended>(255.0f * f)));
}
}  // namespace

void TScene::SetAmbientColorRGB(float R, float G, float B) {
  if (R == FAmbientR && G == FAmbientG && B == FAmbientB) return;
  FAmbientR = R;
  FAmbientG = G;
  FAmbientB = B;
  FAmbient = FractionToByte(R) << 16 | FractionToByte(G) << 8 | FractionToByte(B);
}

// ---------------------------------------------------------------- render

void TScene::Render() {
  // 1.
  for (int32_t i = GetLightCount() - 1; i >= 0; --i) FSceneLights->Get<TD3DComponent>(i)->UpdateLight();
  // 2.
  if (Direct3D()) SceneDevice().SetAmbient(*Direct3D(), FAmbient);
  // 3. The list keeps its storage from frame to frame.
  FTransparencyList->SetCount(0);
  CollectRender(*FTransparencyList);
  // 4. Highest sort key first, within a key the farthest first.
  for (int32_t i = FTransparencyList->Count() - 1; i >= 0; --i)
    FTransparencyList->Get<TD3DComponent>(i)->RenderTransparent();
}

// ================================================================ TCamera

TCamera::TCamera(TComponent* AOwner) : TD3DFrame(AOwner) {
  SetRenderFlags(0);
  SetOptions(Options() | foFixedMatrix);
  // Camera x → frame +y, camera y (up) → frame +z, camera z (forward) →
  // frame +x.
  FViewRotation = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  FZoomController = new TDIControllerRel;
  FZoomController->OnChange = MakeDelegate<&TCamera::ZoomChanged>(this);
  FZoomController->SetEnabled(true);
}

TCamera::~TCamera() {
  DestroyTree();
  while (FTrackers) delete FTrackers->Get<TCameraTracker>(FTrackers->Count() - 1);
  FActiveTracker = nullptr;
  delete FZoomController;
  FZoomController = nullptr;
}

void TCamera::StartSimulation(const TSimInfo& SimInfo) {
  TD3DFrame::StartSimulation(SimInfo);
  FPrevPosition = Position();
  if (FActiveTracker) FActiveTracker->Reset(true, true);
}

void TCamera::PreSimulate() {
  TD3DFrame::PreSimulate();
  FPrevPosition = Position();
}

void TCamera::LocalMatrixChanged() {
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  FUp = {static_cast<float>(world._21), static_cast<float>(world._22), static_cast<float>(world._23)};
  FFront = {static_cast<float>(world._31), static_cast<float>(world._32), static_cast<float>(world._33)};
  if (FActive && Direct3D()) SceneDevice().SetCameraMatrix(*Direct3D(), world);
}

TCameraTracker* TCamera::AddTracker(const TClassInfo& TrackerClass) {
  TObject* made = TrackerClass.Create ? TrackerClass.Create(nullptr) : nullptr;
  auto* tracker = DynamicCast<TCameraTracker>(made);
  if (!tracker) {
    delete made;
    throw EComponentError("Cannot create an instance of %s", std::string(TrackerClass.Name));
  }
  ListAdd(FTrackers, tracker);
  tracker->FCamera = this;
  tracker->UpdateControllers();
  return tracker;
}

void TCamera::RemoveTracker(TCameraTracker* Tracker) {
  if (!Tracker || ListRemove(FTrackers, Tracker) < 0) return;
  if (Tracker == FActiveTracker) {
    FActiveTracker = nullptr;
    Tracker->SetActive(false);
  }
  Tracker->FCamera = nullptr;
}

void TCamera::SetActiveTracker(TCameraTracker* Tracker) {
  if (Tracker == FActiveTracker) return;
  // Only trackers of this camera can move it.
  if (Tracker && Tracker->FCamera != this) return;
  TCameraTracker* old = FActiveTracker;
  FActiveTracker = Tracker;
  if (old) old->SetActive(false);
  if (Tracker) Tracker->SetActive(true);
  UpdateControllerStates();
  if (OnTrackerChanged) OnTrackerChanged(this, old, Tracker);
  if (Tracker) Tracker->Reset(true, true);
  if (TScene* scene = CameraScene()) scene->NotifyCameraChanged();
}

void TCamera::SetActive(bool Value) {
  if (Value == FActive) return;
  TScene* scene = CameraScene();
  // Activation reaches the scene; a camera outside one stays inactive.
  if (Value && !scene) return;
  FActive = Value;
  if (Value) {
    scene->FActiveCamera = this;
    ApplyToDevice();
  } else if (scene && scene->FActiveCamera == this) {
    scene->FActiveCamera = nullptr;
  }
  UpdateControllerStates();
}

void TCamera::SetFOV(float Value) {
  if (Value < FFOVMin)
    Value = FFOVMin;
  else if (Value > FFOVMax)
    Value = FFOVMax;
  // NaN keeps the current value.
  if (!(Value == Value) || Value == FFOV) return;
  FFOV = Value;
  if (FActive && Direct3D()) SceneDevice().SetCameraFOV(*Direct3D(), FFOV);
}

void TCamera::SetAutoCamRadius(float Value) {
  if (Value == FAutoCamRadius) return;
  FAutoCamRadius = Value;
  FAutoCamRadius2 = Value * Value;
}

void TCamera::UpdateTracker(const TSimInfo& SimInfo) {
  if (FActiveTracker) {
    if (FActiveTracker->ResetPending()) {
      FActiveTracker->Reset(true, true);
      FActiveTracker->SetResetPending(false);
    }
    TD3DMatrixDbl m;
    GetLocalMatrix(m);
    FActiveTracker->Track(SimInfo, m);
    SetLocalMatrix(m);
    return;
  }
  TScene* scene = CameraScene();
  if (!scene || !scene->OnUpdateCamera) return;
  TD3DMatrixDbl m;
  GetLocalMatrix(m);
  TCoord3DDbl p{m._41, m._42, m._43};
  scene->DoUpdateCamera(this, p);
  m._41 = p.x;
  m._42 = p.y;
  m._43 = p.z;
  SetLocalMatrix(m);
}

void TCamera::UpdateControllerStates() {
  for (int32_t i = GetTrackerCount() - 1; i >= 0; --i) GetTracker(i)->UpdateControllers();
  if (FZoomController) FZoomController->SetActive(FActive);
}

void TCamera::ApplyToDevice() {
  if (!Direct3D()) return;
  SceneDevice().SetCameraFOV(*Direct3D(), FFOV);
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  SceneDevice().SetCameraMatrix(*Direct3D(), world);
}

// ================================================================ TCameraTracker

TCameraTracker::TCameraTracker(TComponent* AOwner) : TComponent(AOwner) {}

TCameraTracker::~TCameraTracker() {
  if (FCamera) FCamera->RemoveTracker(this);
  ListFreeAll<TDIController>(FControllers);
}

void TCameraTracker::Track(const TSimInfo& SimInfo, TD3DMatrixDbl& Matrix) {
  (void)SimInfo;
  if (FCamera) FCamera->GetLocalMatrix(Matrix);
}

TDIController* TCameraTracker::AddController(const TClassInfo& ControllerClass) {
  TObject* made = ControllerClass.Create ? ControllerClass.Create(nullptr) : nullptr;
  auto* controller = DynamicCast<TDIController>(made);
  if (!controller) {
    delete made;
    throw EComponentError("Cannot create an instance of %s", std::string(ControllerClass.Name));
  }
  ListAdd(FControllers, controller);
  UpdateControllers();
  return controller;
}

void TCameraTracker::UpdateControllers() {
  const bool active = FActive && FCamera && FCamera->Active();
  for (int32_t i = GetControllerCount() - 1; i >= 0; --i) GetController(i)->SetActive(active);
}

void TCameraTracker::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  ActiveChanged();
}
