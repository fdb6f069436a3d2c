// Scene, cameras and the camera tracker base: the per-frame physics step,
// tracker updates, camera switching and the 3D render pass.
#include "engine3d/scenegraph/scenes.h"

#include <algorithm>
#include <cmath>
#include <functional>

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
  Watch(camera);
  camera->SetActive(true);
}

void TScene::Watch(TCamera* Camera) {
  if (Camera) FreeNotification(Camera);
}

void TScene::SetCamera(TCamera* Value) {
  Watch(Value);
  FCamera = Value;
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
  // one step, they do not advance three. The passes cover what takes part:
  // the subtrees of the bodies and the colliders outside them, not every
  // frame of the scene (a scenery of thousands of frames would otherwise
  // cost more than the boats).
  for (FSubStep = 0; FSubStep < 3; ++FSubStep) {
    CollectForceRoots();
    for (TD3DFrame* root : FForceRoots) root->ClearForcesTree();
    for (TD3DFrame* collider : FLooseColliders) collider->ClearForce();
    for (TD3DFrame* root : FForceRoots) root->ComputeForcesTree(SimInfo);
    for (TD3DFrame* collider : FLooseColliders) CheckCollisions(collider);
    for (TD3DFrame* root : FForceRoots) root->AccumulateChildForces();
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

namespace {
// The frame and every frame above it up to the scene take part in the
// force passes (simulating, in physics mode); the scene itself always does.
bool ReachedByForcePasses(TD3DFrame* Frame, TScene* Scene) {
  for (TD3DFrame* f = Frame; f && f != Scene; f = f->ParentFrame())
    if (!f->Simulating() || f->SimMode() != smPhysics) return false;
  return Frame->Scene() == Scene;
}

// Frame or a frame above it (below the scene) is one of Sorted, which is
// sorted by address.
bool BelowAnyOf(TD3DFrame* Frame, TScene* Scene, const std::vector<TD3DFrame*>& Sorted) {
  for (TD3DFrame* f = Frame; f && f != Scene; f = f->ParentFrame())
    if (std::binary_search(Sorted.begin(), Sorted.end(), f, std::less<TD3DFrame*>())) return true;
  return false;
}
}  // namespace

void TScene::CollectForceRoots() {
  // A body inside another body's subtree is reached through that one.
  FForceRoots.clear();
  FLooseColliders.clear();
  for (int32_t i = 0; i < GetBodyCount(); ++i) {
    TD3DFrame* body = GetBody(i);
    if (ReachedByForcePasses(body, this)) FForceRoots.push_back(body);
  }
  FSortedRoots.assign(FForceRoots.begin(), FForceRoots.end());
  std::sort(FSortedRoots.begin(), FSortedRoots.end(), std::less<TD3DFrame*>());
  if (FForceRoots.size() > 1) {
    auto nested = [this](TD3DFrame* body) {
      return body->ParentFrame() && BelowAnyOf(body->ParentFrame(), this, FSortedRoots);
    };
    FForceRoots.erase(std::remove_if(FForceRoots.begin(), FForceRoots.end(), nested), FForceRoots.end());
  }
  for (int32_t i = 0; i < GetColliderCount(); ++i) {
    TD3DFrame* collider = GetCollider(i);
    if ((collider->Options() & foCollider) && collider->GetCollisionSphereCount() > 0 &&
        ReachedByForcePasses(collider, this) && !BelowAnyOf(collider, this, FSortedRoots))
      FLooseColliders.push_back(collider);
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

void TScene::DescendantInserted(TDXComponent* Component) {
  TD3DFrame::DescendantInserted(Component);
  auto* camera = DynamicCast<TCamera>(Component);
  if (!camera || (FCameras && FCameras->IndexOf(camera) >= 0)) return;
  ListAdd(FCameras, camera);
  if (OnCameraInserted) OnCameraInserted(this, camera);
}

void TScene::DescendantRemoved(TDXComponent* Component) {
  TD3DFrame::DescendantRemoved(Component);
  auto* camera = DynamicCast<TCamera>(Component);
  if (!camera) return;
  if (ListRemove(FCameras, camera) >= 0 && OnCameraRemoved) OnCameraRemoved(this, camera);
  if (camera == FActiveCamera || camera == FCamera || camera == FDefaultCamera) CameraLeft(camera);
}

void TScene::Notification(TComponent* AComponent, TOperation Operation) {
  TD3DFrame::Notification(AComponent, Operation);
  // Only a camera being freed matters: one that merely changes owner stays
  // valid, and one that leaves the tree was handled by DescendantRemoved.
  // Nothing of the camera is read here, since its destruction is under
  // way.
  if (Operation != opRemove || !AComponent || !AComponent->ComponentState().Contains(csDestroying)) return;
  if (AComponent == FDefaultCamera) FDefaultCamera = nullptr;
  if (AComponent == FActiveCamera) FActiveCamera = nullptr;
  if (AComponent == FCamera) FCamera = FActiveCamera ? FActiveCamera : FDefaultCamera;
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
  RefreshAxes();
  if (FActive && Direct3D()) {
    TD3DMatrixDbl world;
    GetWorldMatrix(world);
    SceneDevice().SetCameraMatrix(*Direct3D(), world);
  }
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
    scene->Watch(this);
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
    GetWorldMatrix(m);
    FActiveTracker->Track(SimInfo, m);
    SetWorldMatrix(m);
    return;
  }
  TScene* scene = CameraScene();
  if (!scene || !scene->OnUpdateCamera) return;
  // In world coordinates, as the handler keeps the camera above the ground.
  TCoord3DDbl p = WorldPosition();
  scene->DoUpdateCamera(this, p);
  SetWorldPosition(p);
}

void TCamera::SetWorldMatrix(const TD3DMatrixDbl& World) {
  TD3DComponent* parent = RenderParent();
  TD3DMatrixDbl toParent;
  if (parent) parent->GetInverseWorldMatrix(toParent);
  // Directly in the scene (or without parent) world and local coincide;
  // kept exact there.
  if (!parent || IsIdentity(toParent)) {
    SetLocalMatrix(World);
    return;
  }
  TD3DMatrixDbl local;
  MatrixMultiply(local, World, toParent);
  SetLocalMatrix(local);
}

void TCamera::SetWorldPosition(const TCoord3DDbl& Position) {
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  if (world._41 == Position.x && world._42 == Position.y && world._43 == Position.z) return;
  world._41 = Position.x;
  world._42 = Position.y;
  world._43 = Position.z;
  SetWorldMatrix(world);
}

void TCamera::RefreshAxes() {
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  FUp = {static_cast<float>(world._21), static_cast<float>(world._22), static_cast<float>(world._23)};
  FFront = {static_cast<float>(world._31), static_cast<float>(world._32), static_cast<float>(world._33)};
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
  if (FCamera) FCamera->GetWorldMatrix(Matrix);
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
