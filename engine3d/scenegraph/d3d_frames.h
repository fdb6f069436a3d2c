// TD3DFrame: the node of the scene graph that has a place in space.
//
// A frame carries a local matrix relative to its parent frame (row
// vectors, translation in the fourth row), up to six named rotations that
// are composed into that matrix, lazily cached local, world and inverse
// matrices, a mass model, collision spheres and the force accumulators of
// the physics protocol. It files its children by kind: child frames,
// visuals, lights and collision spheres. Scenes, cameras, sceneries,
// boats and every boat part are frames.
//
// Units: metres, radians, kilograms, newtons; z up.
//
// The physics protocol (frame_physics.cpp): within a physics step every
// frame of a locally simulated body computes its forces three times, the
// forces of child frames are moved into their parents, and the bodies
// integrate after each pass. Bodies and parts plug in by overriding the
// virtual operations; the walks and their orders live in the scene's
// physics step and in the three force-pass walks here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine3d/scenegraph/collision_spheres.h"
#include "engine3d/scenegraph/d3d_components.h"
#include "foundation/interfaces.h"
#include "foundation/math_types.h"

KV_EXCEPTION(ED3DFrameError, Exception)

// Option bits (TD3DFrame::Options).
inline constexpr uint8_t foCollider = 1;
inline constexpr uint8_t foFixedMatrix = 2;
inline constexpr uint8_t foPhysicsBody = 4;
inline constexpr uint8_t foStreamPosition = 8;
inline constexpr uint8_t foStreamMatrix = 16;
inline constexpr uint8_t foStreamMass = 32;
inline constexpr uint8_t foStreamCG = 64;
inline constexpr uint8_t foStreamInertia = 128;

// Simulation modes.
inline constexpr uint8_t smPhysics = 0;
inline constexpr uint8_t smReplay = 1;
inline constexpr uint8_t smRemote = 2;

// Frame cache bits.
inline constexpr uint16_t fdLocal = 1;
inline constexpr uint16_t fdInverseLocal = 2;
inline constexpr uint16_t fdWorld = 4;
inline constexpr uint16_t fdInverseWorld = 8;
inline constexpr uint16_t fdBoundsCentre = 16;
inline constexpr uint16_t fdWorldBoundsCentre = 32;
inline constexpr uint16_t fdSpheres = 64;
inline constexpr uint16_t fdMass = 128;
inline constexpr uint16_t fdLocalUp = 256;
// What a change of world placement marks on a frame and its descendants.
inline constexpr uint16_t fdWorldPlacement = fdWorld | fdInverseWorld | fdWorldBoundsCentre | fdSpheres | fdLocalUp;

// Earth radius used by gravity and the curvature drop, m.
inline constexpr double kEarthRadius = 6367400.0;
// Standard gravity, m/s².
inline constexpr double kGravity = 9.81;

// Rotation axes and limit modes.
inline constexpr uint8_t raX = 0, raY = 1, raZ = 2;
inline constexpr uint8_t rlNone = 0, rlClamp = 1, rlWrap = 2;

struct TFrameRotation {
  // Radians; kept within the limits of LimitMode.
  double Value = 0;
  double Min = 0, Max = 0;
  double Sine = 0, Cosine = 1;
  uint8_t Axis = raX;
  // rlNone, rlClamp to [Min, Max], rlWrap into [Min, Min + 2π).
  uint8_t LimitMode = rlNone;
  uint8_t Defined = 0;
};

// The write and read positions of a network state message. End bounds the
// buffer: a frame writes or reads only while its bytes fit (Fits).
struct TNetWriteCursor {
  uint8_t* Pos = nullptr;
  uint8_t* End = nullptr;
  bool Fits(size_t Count) const noexcept { return Pos && static_cast<size_t>(End - Pos) >= Count; }
};
struct TNetReadCursor {
  const uint8_t* Pos = nullptr;
  const uint8_t* End = nullptr;
  bool Fits(size_t Count) const noexcept { return Pos && static_cast<size_t>(End - Pos) >= Count; }
};
// What the receiver knows of a state message.
struct TNetReceiveInfo {
  // The sender's time stamp, s.
  double TimeStamp = 0;
  // The receiver's simulated time by which the state should be reached, s.
  double EndTime = 0;
  uint32_t Flags = 0;
};

class TD3DFrame;
class TVRMLNode;
// Frames, visuals and other nodes one VRML model may expand to: a node
// reached through n USEs is built n times, so a small hostile file could
// otherwise nest USEs into billions of frames. Frames may nest at most as
// deep as the reader lets nodes nest (kVRMLMaxNesting), USEs included.
inline constexpr int32_t kVRMLMaxExpandedNodes = 100000;
// Reads a 3D file of one extension into a new frame (the file readers
// register themselves; see TD3DFrame::CreateFromFile).
using TFrameFileLoader = void (*)(TD3DFrame& Frame, const std::string& FileName, bool Shared);
// Registers (or, with null, removes) the loader of an extension such as
// ".wrl"; extensions compare ignoring case.
void RegisterFrameFileLoader(std::string_view Extension, TFrameFileLoader Loader);

class TD3DFrame : public TD3DComponent {
  KV_CLASS(TD3DFrame, TD3DComponent)
 public:
  explicit TD3DFrame(TComponent* AOwner);
  ~TD3DFrame() override;

  // ---- virtual operations added here (physics ones: frame_physics.cpp)
  // Called on a collider after its first sphere contact in a pass.
  virtual void Collided(TD3DFrame* Other) { (void)Other; }
  virtual void SimModeChanged() {}
  // Bounding sphere of the collision spheres, frame coordinates.
  virtual void GetCollisionBounds(TCoord3DDbl& Centre, double& Radius);
  // Adds the weight of the own mass at the own CG.
  virtual void CalcForces(const TSimInfo& SimInfo);
  // Contact stiffness, N/m: 1e12 here (as a Single, 999999995904).
  virtual float GetStiffness();
  // Own mass plus the child frames as point masses at their total CG.
  virtual void CalcMassProperties(double& Mass, TCoord3DDbl& FirstMoment, TCoord3DDbl& Inertia);
  virtual void LocalMatrixChanged() {}
  // Scene hooks.
  virtual void FrameAttached(TD3DFrame* Frame) { (void)Frame; }
  virtual void FrameDetached(TD3DFrame* Frame) { (void)Frame; }
  virtual void SetAnimation(IInterface* Animation);
  virtual void SetMass(float Value);
  virtual void SetRx(double Value);
  virtual void SetRy(double Value);
  virtual void SetRz(double Value);
  virtual void SetRotation3(double Value);
  virtual void SetRotation4(double Value);
  virtual void SetRotation5(double Value);
  virtual void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
    (void)Cursor, (void)Flags, (void)TimeStamp;
  }
  virtual void EndPhysicsStep(const TSimInfo& SimInfo) { (void)SimInfo; }
  virtual void BeginPhysicsStep(const TSimInfo& SimInfo) { (void)SimInfo; }
  virtual void SimulateRemote(const TSimInfo& SimInfo) { (void)SimInfo; }
  virtual void SimulateReplay(const TSimInfo& SimInfo) { (void)SimInfo; }
  virtual void Integrate(const TSimInfo& SimInfo) { (void)SimInfo; }
  virtual void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) { (void)Cursor, (void)Info; }

  // ---- overrides
  void Assign(TPersistent* Source) override;
  void Loaded() override;
  void WriteState(TWriter& Writer) override;
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void AttachScene() override;
  void DetachScene() override;
  void Invalidate() override;
  void GetLocalBox(TBox3DDbl& Box) override;
  void GetBox(TBox3DDbl& Box) override;
  void GetLocalMatrix(TD3DMatrixDbl& M) override;
  void GetInverseLocalMatrix(TD3DMatrixDbl& M) override;
  void GetWorldMatrix(TD3DMatrixDbl& M) override;
  void GetInverseWorldMatrix(TD3DMatrixDbl& M) override;

  // ---- rotations
  // Raises ED3DFrameError when six rotations are defined already. Index 0
  // to 4 selects that record, any other index record 5.
  void DefineRotation(uint8_t Axis, uint8_t LimitMode, float Min, float Max, int32_t Index);
  void SetRotationLimits(int32_t Index, double Min, double Max);
  // Limits the value by the record's mode; a changed value is stored with
  // its sine and cosine and invalidates the frame.
  void SetRotationValue(int32_t Index, double Value);
  // A frame that never had a rotation answers default records.
  const TFrameRotation& Rotation(int32_t Index) const noexcept;
  int32_t RotationCount() const noexcept { return FRotations ? FRotations->Count : 0; }
  double Rx() const noexcept { return Rotation(0).Value; }
  double Ry() const noexcept { return Rotation(1).Value; }
  double Rz() const noexcept { return Rotation(2).Value; }
  double RyMin() const noexcept { return Rotation(1).Min; }
  double RyMax() const noexcept { return Rotation(1).Max; }
  double RzMin() const noexcept { return Rotation(2).Min; }
  double RzMax() const noexcept { return Rotation(2).Max; }
  void SetRyMin(double Value) { SetRotationLimits(1, Value, Rotation(1).Max); }
  void SetRyMax(double Value) { SetRotationLimits(1, Rotation(1).Min, Value); }
  void SetRzMin(double Value) { SetRotationLimits(2, Value, Rotation(2).Max); }
  void SetRzMax(double Value) { SetRotationLimits(2, Rotation(2).Min, Value); }

  // ---- placement
  TCoord3DDbl Position() const noexcept { return {FLocalMatrix._41, FLocalMatrix._42, FLocalMatrix._43}; }
  void SetPosition(const TCoord3DDbl& Value);
  void SetPositionX(double Value);
  void SetPositionY(double Value);
  void SetPositionZ(double Value);
  // Stores a changed matrix (invalidating the frame and calling
  // LocalMatrixChanged); the rotations are not decomposed from it. The
  // local-matrix cache bit is cleared in every case.
  void SetLocalMatrix(const TD3DMatrixDbl& Value);
  // The world position of the origin (fourth row of the world matrix).
  TCoord3DDbl WorldPosition();
  uint8_t Options() const noexcept { return FOptions; }
  // Stores changed bits; in a scene, the physics-body bit moves the frame
  // into or out of the body list and, with spheres, the collider bit into
  // or out of the collision list.
  void SetOptions(uint8_t Value);
  uint8_t SimMode() const noexcept { return FSimMode; }
  // Passes a changed mode down the subtree, calling SimModeChanged on
  // every frame whose mode changed.
  void SetSimMode(uint8_t Value);
  uint16_t FrameDirty() const noexcept { return FFrameDirty; }

  // ---- mass model
  float Mass() const noexcept { return FMass; }
  const TCoord3DDbl& CG() const noexcept { return FCG; }
  const TCoord3DDbl& Inertia() const noexcept { return FInertia; }
  void SetCG(const TCoord3DDbl& Value);
  void SetInertia(const TCoord3DDbl& Value);
  float GetTotalMass();
  TCoord3DDbl GetTotalCG();
  TCoord3DDbl GetTotalInertia();
  void UpdateMassProperties();
  // Marks the mass properties dirty on this frame and every ancestor.
  void InvalidateMassUp();

  // ---- forces (frame coordinates, moments about the origin)
  const TCoord3DDbl& Force() const noexcept { return FForce; }
  const TCoord3DDbl& Moment() const noexcept { return FMoment; }
  void ClearForce() noexcept { FForce = {0, 0, 0}, FMoment = {0, 0, 0}; }
  void AddForce(const TCoord3DDbl& F);
  void AddForceAtPoint(const TCoord3DDbl& F, const TCoord3DDbl& P);
  void AddWrench(double Fx, double Fy, double Fz, double Mx, double My, double Mz);
  void AddForceX(double Value) { FForce.x += Value; }
  void AddForceY(double Value) { FForce.y += Value; }
  void AddMomentZ(double Value) { FMoment.z += Value; }
  // F' = F × R, M' = M × R + p × F' with R and p the rotation part and the
  // translation of the local matrix.
  void WrenchToParent(const TCoord3DDbl& F, const TCoord3DDbl& M, TCoord3DDbl& ParentF, TCoord3DDbl& ParentM);
  // Unit vector away from the earth's centre at the origin, frame
  // coordinates.
  TCoord3DDbl GetLocalUp();

  // ---- force passes over a frame tree (the scene runs them from each
  // body that is not inside another body)
  void ClearForcesTree();
  void ComputeForcesTree(const TSimInfo& SimInfo);
  void AccumulateChildForces();

  // ---- collisions
  const TCoord3DDbl& GetBoundsCentre();
  double GetBoundsRadius();
  const TCoord3DDbl& GetWorldBoundsCentre();
  void UpdateCollisionSpheres();
  // Bounding spheres first, then the sphere pairs (last to first); the
  // first contact adds its force to this frame and calls Collided.
  void CheckCollision(TD3DFrame* Other);
  // The spheres changed: bounds, world bounds and sphere positions dirty.
  void InvalidateCollisionBounds();

  // ---- child lists (unchecked indices, counts 0 without a list)
  int32_t GetFrameCount() const noexcept { return FChildFrames ? FChildFrames->Count() : 0; }
  TD3DFrame* GetFrame(int32_t Index) const noexcept { return FChildFrames->Get<TD3DFrame>(Index); }
  int32_t GetVisualCount() const noexcept { return FVisuals ? FVisuals->Count() : 0; }
  TD3DComponent* GetVisual(int32_t Index) const noexcept { return FVisuals->Get<TD3DComponent>(Index); }
  int32_t GetLightCount() const noexcept { return FLights ? FLights->Count() : 0; }
  TD3DComponent* GetLight(int32_t Index) const noexcept { return FLights->Get<TD3DComponent>(Index); }
  int32_t GetCollisionSphereCount() const noexcept {
    return FCollisionSphereChildren ? FCollisionSphereChildren->Count() : 0;
  }
  // Null outside 0..count-1.
  TCollisionSphere* GetCollisionSphere(int32_t Index) const noexcept;
  // The frame parent, or null.
  TD3DFrame* ParentFrame() const noexcept { return FParentFrame; }
  bool IsScene() const noexcept { return FIsScene; }

  // ---- streaming
  // Readable only while the frame is read or written; otherwise raises
  // ED3DFrameError "Property CollisionSpheres is obsolete.".
  TCollisionSphereList* GetCollisionSpheres();
  IInterface* Animation() const noexcept { return FAnimation.Get(); }

  // ---- contents
  // Multiplies every child frame's local matrix, every visual's geometry
  // and every sphere's centre by M (children last to first).
  void TransformContents(const TD3DMatrixDbl& M);
  // Bakes a scale into the contents; frame matrices stay free of scale
  // (see the .cpp for how rotated child frames take it). Collision sphere
  // radii take the largest of |Scale.x|, |Scale.y|, |Scale.z|.
  void ApplyScale(const TCoord3DDbl& Scale);

  // Moves the visuals and collision spheres of every descendant frame into
  // this frame, their placement relative to this frame baked into their
  // geometry (AbsorbChildFrame, children last to first), frees the emptied
  // descendants and, when more than one visual remains, merges them into
  // the first (MergeVisualInto, visual_merge.h) and frees the others. This
  // frame's own matrix is not baked in. Other components below the
  // descendants (lights, sounds) go with the frames that held them. Meshes
  // that others share are copied before they are changed.
  void Flatten();
  // Flattens Child (a child frame of this frame) into itself, moves its
  // contents by its local matrix into this frame's coordinates, makes its
  // visuals and spheres children of this frame (in their order) and frees
  // Child. Nothing for a frame that is not a child of this one.
  void AbsorbChildFrame(TD3DFrame* Child);

  // ---- VRML 97 models (d3d_frames_vrml.cpp)
  // Reads a VRML file (plain or gzip-compressed) into this frame. Of the
  // root nodes, only Transform, Collision, Group, LOD and Shape count: with
  // exactly one, this frame takes it; with several, each fills a new child
  // frame (owned by this frame's owner, or by this frame without one);
  // with none the frame stays as it is. Textures are looked up in the
  // file's folder; Shared shares the meshes by node through the mesh
  // manager. Reader errors pass unchanged.
  void LoadVRMLFile(const std::string& FileName, bool Shared);
  // Fills this frame from a VRML grouping node (Transform, Collision,
  // Group; LOD with all its levels) or a Shape. The frame takes the fixed-
  // matrix option and the node's name; grouping children become child
  // frames, Shapes visuals, a TimeSensor and the position and orientation
  // interpolators one animation; other nodes are skipped. A Transform is
  // converted from VRML's y-up axes (y and z exchanged, angles negated):
  // rotation and translation + center go into the local matrix, center,
  // scale and scale orientation into the contents, so the matrix stays free
  // of scale. ResourcePath is the folder textures are taken from. Raises
  // ED3DFrameError "TD3DFrame.AssignVRMLNode: Unknown VRML node." for any
  // other node (a null entry of a node list included). Before anything is
  // built, a model whose USEs would expand to more than
  // kVRMLMaxExpandedNodes nodes raises "TD3DFrame.AssignVRMLNode: Too many
  // nodes." and one whose frames would nest deeper than kVRMLMaxNesting
  // "TD3DFrame.AssignVRMLNode: Nodes nested too deeply.".
  void AssignVRMLNode(const std::string& ResourcePath, const TVRMLNode* Node, bool Shared);

  // A frame of this class owned by Owner, loaded from FileName by its
  // extension (".k3d", ".kv3d", ".wrl", ".wrz", ".mesh", any case) through
  // the registered loader (file_formats.h registers them all). Raises ED3DFrameError for an unknown extension or
  // one whose reader is not available; reader errors pass unchanged. The
  // frame is freed when loading fails.
  static TD3DFrame* CreateFromFile(TComponent* Owner, const std::string& FileName, bool Shared);

 protected:
  void DefineProperties(TFiler& Filer) override;
  // Scenes mark themselves so (they keep the modes of inserted frames).
  void MarkAsScene() noexcept { FIsScene = true; }

 private:
  friend class TScene;
  void RecomposeLocalMatrix();
  const TD3DMatrixDbl& LocalMatrixRef();
  const TD3DMatrixDbl& WorldMatrixRef();
  const TD3DMatrixDbl& InverseWorldMatrixRef();
  void MarkWorldPlacement();
  // Files a child by kind (and marks what its arrival changes), and the
  // reverse for an insertion that failed.
  void FileChild(TDXComponent* Child);
  void UnfileChild(TDXComponent* Child) noexcept;
  void FreeCollisionSphereChildren();
  void RecreateSpheresFromList();
  void ApplyScaleMatrix(const TD3DMatrixDbl& M, float RadiusScale);
  // What one model load keeps while it builds frames (d3d_frames_vrml.cpp).
  struct TVRMLBuildState;
  void FillFromVRMLNode(const TVRMLNode* Node, TVRMLBuildState& State);
  void AddVRMLChildren(const std::vector<TVRMLNode*>& Nodes, TVRMLBuildState& State);
  void ApplyVRMLTransform(const TVRMLNode& Node);

  // Streaming handlers.
  void ReadPosition(TReader& Reader);
  void WritePosition(TWriter& Writer);
  void ReadMatrix(TReader& Reader);
  void WriteMatrix(TWriter& Writer);
  void ReadMass(TReader& Reader);
  void WriteMass(TWriter& Writer);
  void ReadCG(TReader& Reader);
  void WriteCG(TWriter& Writer);
  void ReadInertia(TReader& Reader);
  void WriteInertia(TWriter& Writer);

  // The rotation records, which only a recompose of the local matrix
  // reads: kept out of the frame record (most frames of a model have a
  // fixed matrix and never define one).
  struct TFrameRotations {
    int32_t Count = 0;
    TFrameRotation Records[6];
    // Record indices in the order the rotations were defined.
    int8_t Order[6] = {0, 0, 0, 0, 0, 0};
  };
  // Created with the first rotation or rotation value set.
  TFrameRotations& EditRotations();

  // Fields: the hot ones of the force passes and matrix getters first. The
  // inverse local matrix is not cached (nothing per frame asks for it) and
  // the rotations live outside the record: a frame took 1656 bytes with
  // them and takes 1272 now (component and render parts included; 64-bit,
  // libstdc++). The spheres' streaming list is made only for streaming.
  TCoord3DDbl FForce{};
  TCoord3DDbl FMoment{};
  TD3DMatrixDbl FLocalMatrix;
  TD3DMatrixDbl FWorldMatrix;
  TD3DMatrixDbl FInverseWorldMatrix;
  TCoord3DDbl FLocalUp{0, 0, 1};
  uint16_t FFrameDirty = fdLocalUp;
  uint8_t FSimMode = smPhysics;
  uint8_t FOptions = 0;
  bool FIsScene = false;
  TD3DFrame* FParentFrame = nullptr;
  TFastList* FChildFrames = nullptr;
  TFastList* FVisuals = nullptr;
  TFastList* FLights = nullptr;
  TFastList* FCollisionSphereChildren = nullptr;

  float FMass = 0;
  float FTotalMass = 0;
  TCoord3DDbl FCG{};
  TCoord3DDbl FTotalCG{};
  TCoord3DDbl FInertia{};
  TCoord3DDbl FTotalInertia{};

  TCoord3DDbl FBoundsCentre{};
  TCoord3DDbl FWorldBoundsCentre{};
  double FBoundsRadius = 0;

  std::unique_ptr<TFrameRotations> FRotations;

  TInterfacePtr<IInterface> FAnimation;
  // Streaming form of the spheres; exists only while the frame is read or
  // written.
  TCollisionSphereList* FCollisionSpheres = nullptr;
};

// √(radius² − x² − y²) − radius: the drop of a sphere's surface below its
// top at horizontal offset (x, y); callers pass the earth radius and its
// square. Beyond the sphere's horizon (x² + y² > radius²) the drop is
// −radius.
double EarthCurvatureHeight(double X, double Y, double Radius, double RadiusSqr);

// Registers the streamable classes of the frame tree.
void RegisterFrameClasses();
