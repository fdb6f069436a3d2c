// The root of a 3D world and its viewpoints.
//
// TScene owns the per-frame physics step of all bodies (three force passes
// per frame), runs the camera trackers, switches the active camera, keeps
// the lists of lights, colliders and physics bodies, keeps a copy of the
// frame's TSimInfo and renders the tree: opaque parts during the walk,
// transparent parts afterwards sorted by sort key and depth.
//
// TCamera is a frame that the device's view and projection follow while it
// is the active camera. Its own axes are the view axes: x right, y up, z
// forward; ViewRotation turns them into frame axes (+y, +z, +x).
//
// TCameraTracker is the base of the objects that move a camera each frame.
//
// The scene keeps no dangling camera: when the active or the requested
// camera leaves the scene's tree (removed or freed), the scene falls back
// to its default camera at once (or to none when that one is gone too).
// The scene watches every camera it refers to (FreeNotification), so that
// one freed while outside its tree (a requested camera that never joined,
// a default camera taken out) is forgotten as well.
//
// Cameras may sit anywhere in the tree (on a boat, say): the scene's
// camera list holds every camera of its tree, and trackers work in world
// coordinates, the camera turning their result into its local matrix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/input/input_controllers.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "platform/core/delegates.h"

KV_EXCEPTION(ESimError, Exception)

class TCamera;
class TCameraTracker;
class TScene;

using TCameraEvent = TDelegate<void(TScene* Sender, TCamera* Camera)>;
using TFrameEvent = TDelegate<void(TScene* Sender, TD3DFrame* Frame)>;
using TSceneEvent = TDelegate<void(TScene* Sender)>;
using TAutoCameraEvent = TDelegate<void(TScene* Sender, const TSimInfo& SimInfo)>;
// The camera and its new position (parent space, metres), which the
// handler may change.
using TUpdateCameraEvent = TDelegate<void(TCamera* Sender, TCoord3DDbl& Position)>;
using TTrackerChangedEvent = TDelegate<void(TCamera* Sender, TCameraTracker* OldTracker, TCameraTracker* NewTracker)>;

class TScene : public TD3DFrame {
  KV_CLASS(TScene, TD3DFrame)
 public:
  explicit TScene(TComponent* AOwner);
  ~TScene() override;

  // ---- overrides
  // The physics step, the trackers, the camera switch, the view distance.
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void StopSimulation() override;
  void PreSimulate() override;
  // Cameras join and leave the camera list wherever they sit in the tree.
  void DescendantInserted(TDXComponent* Component) override;
  void DescendantRemoved(TDXComponent* Component) override;
  // Forgets a camera it refers to that is being freed.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Raises ESimError "TScene.GetSimInfo: Not simulating." unless the scene
  // simulates.
  void GetSimInfo(TSimInfo& SimInfo) override;
  void SetDirect3D(TDirect3D* Value) override;
  void FrameAttached(TD3DFrame* Frame) override;
  void FrameDetached(TD3DFrame* Frame) override;
  // The far clip distance of the device camera (10000 without a device).
  virtual float GetViewDistance();

  // The 3D render pass: lights, ambient, opaque walk, sorted transparent
  // list.
  void Render();

  // ---- lists (not owning; no duplicates)
  void AddCollisionBody(TD3DFrame* Frame);
  void RemoveCollisionBody(TD3DFrame* Frame);
  void AddPhysicsBody(TD3DFrame* Frame);
  void RemovePhysicsBody(TD3DFrame* Frame);
  void AddLight(TD3DComponent* Light);
  void RemoveLight(TD3DComponent* Light);
  // Frame against every collider but itself, last to first.
  void CheckCollisions(TD3DFrame* Frame);
  int32_t GetCameraCount() const noexcept { return FCameras ? FCameras->Count() : 0; }
  TCamera* GetCamera(int32_t Index) const noexcept { return FCameras->Get<TCamera>(Index); }
  int32_t GetBodyCount() const noexcept { return FBodies ? FBodies->Count() : 0; }
  TD3DFrame* GetBody(int32_t Index) const noexcept { return FBodies->Get<TD3DFrame>(Index); }
  int32_t GetColliderCount() const noexcept { return FColliders ? FColliders->Count() : 0; }
  TD3DFrame* GetCollider(int32_t Index) const noexcept { return FColliders->Get<TD3DFrame>(Index); }
  int32_t GetLightCount() const noexcept { return FSceneLights ? FSceneLights->Count() : 0; }

  // ---- cameras
  TCamera* ActiveCamera() const noexcept { return FActiveCamera; }
  TCamera* Camera() const noexcept { return FCamera; }
  TCamera* DefaultCamera() const noexcept { return FDefaultCamera; }
  // The requested camera; it becomes active at the end of the next
  // Simulate. A camera outside this scene is ignored then; one freed
  // before then is forgotten.
  void SetCamera(TCamera* Value);
  const TCoord3DDbl& PrevCameraPosition() const noexcept { return FPrevCameraPosition; }
  void NotifyCameraChanged();
  void DoUpdateCamera(TCamera* Camera, TCoord3DDbl& Position);

  // ---- appearance and state
  // $RRGGBB, default $A0A0A0.
  uint32_t Ambient() const noexcept { return FAmbient; }
  float AmbientR() const noexcept { return FAmbientR; }
  float AmbientG() const noexcept { return FAmbientG; }
  float AmbientB() const noexcept { return FAmbientB; }
  void SetAmbientColor(uint32_t Value);
  // Fractions 0..1; Ambient := Round(255·r) shl 16 or ... (half to even).
  void SetAmbientColorRGB(float R, float G, float B);
  bool AutoCamera() const noexcept { return FAutoCamera; }
  void SetAutoCamera(bool Value) noexcept { FAutoCamera = Value; }
  bool PhysicsEnabled() const noexcept { return FPhysicsEnabled; }
  void SetPhysicsEnabled(bool Value) noexcept { FPhysicsEnabled = Value; }
  // 0..2 during the force passes, -1 outside them.
  int32_t SubStep() const noexcept { return FSubStep; }
  const TSimInfo& SimInfo() const noexcept { return FSimInfo; }
  float ViewDistance() const noexcept { return FViewDistance; }
  float ViewDistance2() const noexcept { return FViewDistance2; }
  const std::string& EmissiveTexture() const noexcept { return FEmissiveTexture; }
  void SetEmissiveTexture(const std::string& Value) { FEmissiveTexture = Value; }
  // The sorted transparent list of the last render (last entry drawn
  // first).
  const TFastList& TransparencyList() const noexcept { return *FTransparencyList; }

  // A camera joined or left the scene's tree (at any depth).
  TCameraEvent OnCameraInserted;
  TCameraEvent OnCameraRemoved;
  TAutoCameraEvent OnAutoCamera;
  TUpdateCameraEvent OnUpdateCamera;
  TSceneEvent OnCameraSwitched;
  TFrameEvent OnFrameInserted;
  TFrameEvent OnFrameRemoved;
  TSceneEvent OnCameraChanged;

 private:
  void CreateDefaultCamera();
  void PhysicsStep(const TSimInfo& SimInfo);
  // The frames the force passes start from: bodies not inside another
  // body, and colliders outside every body (collision tests only).
  void CollectForceRoots();
  void SwitchToRequestedCamera();
  void CameraLeft(TCamera* Camera);
  void Watch(TCamera* Camera);
  void PushActiveCameraView();

  uint32_t FAmbient = 0;
  float FAmbientR = 0, FAmbientG = 0, FAmbientB = 0;
  bool FAutoCamera = false;
  TCamera* FActiveCamera = nullptr;
  TCamera* FCamera = nullptr;
  TCamera* FDefaultCamera = nullptr;
  TFastList* FCameras = nullptr;
  TCoord3DDbl FPrevCameraPosition{};
  TFastList* FColliders = nullptr;
  TFastList* FBodies = nullptr;
  int32_t FSubStep = -1;
  TFastList* FSceneLights = nullptr;
  bool FPhysicsEnabled = false;
  std::string FEmissiveTexture;
  TSimInfo FSimInfo{};
  TFastList* FTransparencyList = nullptr;
  float FViewDistance = 0, FViewDistance2 = 0;
  // Rebuilt at each force pass; kept to reuse their storage.
  std::vector<TD3DFrame*> FForceRoots;
  std::vector<TD3DFrame*> FLooseColliders;
  std::vector<TD3DFrame*> FSortedRoots;

  friend class TCamera;
};

class TCamera : public TD3DFrame {
  KV_CLASS(TCamera, TD3DFrame)
 public:
  explicit TCamera(TComponent* AOwner);
  ~TCamera() override;

  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void LocalMatrixChanged() override;

  // Creates a tracker of the class (no owner), keeps it and links it.
  TCameraTracker* AddTracker(const TClassInfo& TrackerClass);
  template <class T>
  T* AddTracker() {
    return static_cast<T*>(AddTracker(T::StaticClassInfo()));
  }
  void RemoveTracker(TCameraTracker* Tracker);
  int32_t GetTrackerCount() const noexcept { return FTrackers ? FTrackers->Count() : 0; }
  TCameraTracker* GetTracker(int32_t Index) const noexcept { return FTrackers->Get<TCameraTracker>(Index); }
  TCameraTracker* ActiveTracker() const noexcept { return FActiveTracker; }
  void SetActiveTracker(TCameraTracker* Tracker);

  bool Active() const noexcept { return FActive; }
  // Used by the scene only (cameras are switched through TScene::SetCamera).
  void SetActive(bool Value);
  float FOV() const noexcept { return FFOV; }
  float FOVMin() const noexcept { return FFOVMin; }
  float FOVMax() const noexcept { return FFOVMax; }
  // Clamped to [FOVMin, FOVMax]; pushed to the device while active.
  void SetFOV(float Value);
  void Zoom(float Delta) { SetFOV(FFOV + Delta); }
  float AutoCamRadius() const noexcept { return FAutoCamRadius; }
  float AutoCamRadius2() const noexcept { return FAutoCamRadius2; }
  void SetAutoCamRadius(float Value);
  const TD3DMatrixDbl& ViewRotation() const noexcept { return FViewRotation; }
  const TCoord3DDbl& PrevPosition() const noexcept { return FPrevPosition; }
  // World directions of the camera's y and z axes, from the current world
  // matrix (they follow a moving parent).
  const TCoord3D& Up() {
    RefreshAxes();
    return FUp;
  }
  const TCoord3D& Front() {
    RefreshAxes();
    return FFront;
  }
  // Places the camera in world coordinates: the local matrix becomes
  // World carried into the parent's coordinates. Trackers place cameras
  // this way, so that a camera on a moving frame follows them as well as
  // one directly in the scene.
  void SetWorldMatrix(const TD3DMatrixDbl& World);
  void SetWorldPosition(const TCoord3DDbl& Position);
  TDIControllerRel* ZoomController() const noexcept { return FZoomController; }

  void UpdateTracker(const TSimInfo& SimInfo);
  void UpdateControllerStates();
  void ApplyToDevice();

  TTrackerChangedEvent OnTrackerChanged;

 private:
  void ZoomChanged(TObject* Sender, float Value) { (void)Sender, Zoom(Value); }
  void RefreshAxes();
  TScene* CameraScene() const noexcept { return Scene(); }
  friend class TScene;

  bool FActive = false;
  TCoord3DDbl FPrevPosition{};
  float FFOV = 0.6108652f;
  float FFOVMax = 2.6179938f;
  float FFOVMin = 0.0872665f;
  TD3DMatrixDbl FViewRotation;
  TCoord3D FUp{0, 1, 0}, FFront{0, 0, 1};
  TDIControllerRel* FZoomController = nullptr;
  TCameraTracker* FActiveTracker = nullptr;
  TFastList* FTrackers = nullptr;
  float FAutoCamRadius = 50, FAutoCamRadius2 = 2500;
};

class TCameraTracker : public TComponent {
  KV_CLASS(TCameraTracker, TComponent)
 public:
  explicit TCameraTracker(TComponent* AOwner);
  ~TCameraTracker() override;

  // Resets velocities and places the camera now; empty here.
  virtual void Reset(bool ResetPosition, bool ResetOrientation) { (void)ResetPosition, (void)ResetOrientation; }
  virtual void ActiveChanged() {}
  // The camera's new world matrix for this frame; Matrix holds the
  // current one on entry. The base keeps the camera where it is.
  virtual void Track(const TSimInfo& SimInfo, TD3DMatrixDbl& Matrix);

  // Creates a controller of the class and keeps it (owned).
  TDIController* AddController(const TClassInfo& ControllerClass);
  template <class T>
  T* AddController() {
    return static_cast<T*>(AddController(T::StaticClassInfo()));
  }
  int32_t GetControllerCount() const noexcept { return FControllers ? FControllers->Count() : 0; }
  TDIController* GetController(int32_t Index) const noexcept { return FControllers->Get<TDIController>(Index); }
  void UpdateControllers();

  TCamera* Camera() const noexcept { return FCamera; }
  bool Active() const noexcept { return FActive; }
  void SetActive(bool Value);
  bool ResetPending() const noexcept { return FResetPending; }
  void SetResetPending(bool Value) noexcept { FResetPending = Value; }

 private:
  friend class TCamera;
  TCamera* FCamera = nullptr;
  TFastList* FControllers = nullptr;
  bool FResetPending = false;
  bool FActive = false;
};
