// The crew: animated human figures that sit on and hike out of a boat.
//
// The boat file lists the possible members in the part container's crew
// definition (TCrewCollection of TCrewCollectionItem); the simulator picks
// which of them sail and the container builds one TCrew with a
// TCrewMember per active member (TBoatFrames::CreateCrew). A member is
// loaded from a model file of the frame loader (VRML): a tree of twenty
// named body parts whose position and orientation interpolators give the
// key-framed pose. One posture value 0..1 poses the whole body; the
// hiking position (the root part's translation key times, HikeMin ..
// HikeMax) is mapped onto the posture, so moving it moves the body's
// weight and heels the boat. Each force pass the member's centre of
// gravity is the mass-weighted mean of its posed body parts.
//
// Automatic hiking (on a boat with a mast) steers by her heel: each member
// goes out to windward while she heels past her working heel and comes in
// as she comes up. Without a mast a member hikes only by hand (the hiking
// controller) or by the network state. A member with a trapeze frame
// hangs in a visual wire from that frame to its pelvis, made when the crew
// goes into a boat.
//
// Units: m, kg, s; key times and hiking positions in the model's key-time
// units. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "boat/boat_frame.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "foundation/math_types.h"
#include "platform/core/classes.h"
#include "platform/graphics/d3dx_math.h"

class TBoat;
class TCrew;
class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DTexture;
class TD3DVertexBufferStatic;
class TDIControllerRel;
class TRope;

KV_EXCEPTION(ECrewError, Exception)

// One possible crew member of a boat file.
class TCrewCollectionItem : public TCollectionItem {
  KV_CLASS(TCrewCollectionItem, TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;
  void Assign(TPersistent* Source) override;

  // Stored only; the member's mass comes from the crew settings.
  float Mass = 0;
  // Model file, relative to the boat's 3D-object folder.
  std::string FileName;
  // Component name given to the member.
  std::string Name;
  // Fore-and-aft range of the member's position x, m, container axes.
  float MaxX = 0, MinX = 0;
  // The frame the trapeze wire is fixed to; none: no trapeze.
  TD3DFrame* TrapezeFrame() const noexcept { return FTrapezeFrame; }
  void SetTrapezeFrame(TD3DFrame* Value) noexcept { FTrapezeFrame = Value; }
  bool HasTrapeze() const noexcept { return FTrapezeFrame != nullptr; }
  // The trapeze wire's rope properties.
  std::string TrapezeMaterialName;
  int32_t TrapezeNrOfFaces = 0, TrapezeNrOfSegments = 0;
  float TrapezeRadius = 0, TrapezeTextureRepeat = 0;
  std::string TrapezeTexture;
  // The member's seat, container axes, and the wire's fixing point in
  // TrapezeFrame's axes; streamed as three singles when not all zero.
  TCoord3D Position{0, 0, 0};
  TCoord3D TrapezePosition{0, 0, 0};

 protected:
  void DefineProperties(TFiler& Filer) override;

 private:
  void ReadPosition(TReader& Reader);
  void WritePosition(TWriter& Writer);
  void ReadTrapezePosition(TReader& Reader);
  void WriteTrapezePosition(TWriter& Writer);

  TD3DFrame* FTrapezeFrame = nullptr;
};

class TCrewCollection : public TCollection {
  KV_CLASS(TCrewCollection, TCollection)
 public:
  explicit TCrewCollection(TPersistent* Owner = nullptr) : TCollection(TCrewCollectionItem::StaticClassInfo(), Owner) {}
  TCrewCollectionItem* Item(int32_t Index) const { return static_cast<TCrewCollectionItem*>(Items(Index)); }
};

// How one member sails (an argument of TBoatFrames::CreateCrew, one per
// crew definition item, in item order).
struct TCrewMemberSetting {
  bool Active = true;
  // Multiplies BodyMass.
  float MassFactor = 1;
  // kg.
  float BodyMass = 75;
  // The member's movement speed factor becomes 0.2 + 0.8 × Agility.
  float Agility = 1;
  // The share of the hiking animation used, 0 .. 1.
  float Hiking = 1;
};

// One named part of a member's body: its mesh in its own axes, its key
// tracks and its pose. A plain record of the member.
struct TBodyPart {
  std::string Name;
  std::vector<TD3DMeshVertex> Vertices;
  std::vector<uint16_t> Indices;
  TBox3DDbl Box{};
  TCoord3DDbl Centre{};
  // Key times (the model's units) with their values.
  std::vector<float> RotationTimes;
  std::vector<TQuaternion> Rotations;
  std::vector<float> TranslationTimes;
  std::vector<TCoord3D> Translations;
  // The part's placement in its parent: as loaded, then posed.
  TD3DMatrixDbl RestMatrix{};
  TD3DMatrixDbl LocalMatrix{};
  // Placement in member axes.
  TD3DMatrixDbl MemberMatrix{};
  // Share of the member's mass, kg.
  float Mass = 0;
  // Index into the member's part list; -1 for the root.
  int32_t ParentIndex = -1;
  // Place in the crew's buffers.
  int32_t BaseVertex = 0, FirstIndex = 0;
  bool Visible = true;
};

// Body-part slots of a member, in the order their shares of the mass and
// texture areas are given.
enum TBodyPartSlot : int32_t {
  bpRoot,
  bpShoulders,
  bpNeck,
  bpHead,
  bpHair,
  bpLeftBicep,
  bpRightBicep,
  bpLeftSleeve,
  bpRightSleeve,
  bpLeftForearm,
  bpRightForearm,
  bpLeftHand,
  bpRightHand,
  bpLeftThigh,
  bpRightThigh,
  bpLeftPantalon,
  bpRightPantalon,
  bpLeftShin,
  bpRightShin,
  bpLeftFoot,
  bpRightFoot,
  bpSlotCount
};

class TBoatFrames;

// The automatic hiking steers by the heel, as a crew does: each member
// goes out to windward while she heels past her working heel (the boat's
// WorkingHeel: a dinghy is sailed dead flat, 0; a keelboat "anywhere from
// 10 to 30 degrees", the lower end in moderate air; Sailing World, "Heel
// for Speed") and comes back in as she comes up, to his seat (below) and
// no further.
// kWorkingHeelGain is his hiking speed (positions a second) per rad of
// heel past it, kHeelRateGain his speed per rad/s of roll, with which he
// meets a gust as it heels her; both over the crew's share of her mass,
// as the lighter the crew beside the boat, the further they go for a
// degree. A crew's weight rights a dinghy by as much as her hull does (two
// of 75 kg out by 1-1.9 m: some 2 kN·m), and a crew that moved faster on
// her heel would chase her roll and capsize her; the roll term damps it.
// He rests while the aim is that of less than kHikeDeadBand (rad, some
// 1°) of heel past her working heel; his speed follows the aim in
// kHikeLag (s), as a body shifts its weight.
inline constexpr double kWorkingHeelGain = 0.5;
inline constexpr double kHeelRateGain = 1;
inline constexpr double kHikeDeadBand = 0.02;
inline constexpr float kHikeLag = 0.15f;
// Hiking positions a second: the fastest a member moves, and his speed
// crossing over from the leeward side.
inline constexpr double kMaxHikeSpeed = 3;
inline constexpr double kCrossingSpeed = 1.5;
// On a keelboat (a working heel above 0) the crew have seats while the
// wind comes from a side, as shares of their ranges towards windward: the
// helmsman (the first member) sits to windward beside the tiller, a share
// kHelmsmanSeat of the way out to his deck-edge pose, and the others,
// forward of him, to leeward by kHandSeat, as a crew sits in light air to
// give her heel, their weights all but balancing his; so the helmsman
// sees forward past them. Heeling past her working heel they go out to
// windward; coming up they stop on their seats. A dinghy crew's seat is
// the centre line.
inline constexpr double kHelmsmanSeat = 0.25;
inline constexpr double kHandSeat = -0.25;

class TCrewMember : public TBoatFrame {
  KV_CLASS(TCrewMember, TBoatFrame)
 public:
  explicit TCrewMember(TComponent* AOwner);
  ~TCrewMember() override;

  // A member of Crew (its owner) from a model file. Raises ECrewError
  // "TCrewMember.CreateFromFile: " + part + " missing." when one of the
  // named parts is not where it belongs; reader errors pass unchanged.
  static TCrewMember* CreateFromFile(TCrew* Crew, const std::string& FileName);

  // ---- overrides
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void LoadTextures() override;
  void ReleaseTextures() override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void GetLocalBox(TBox3DDbl& Box) override;
  float GetRadius() override { return 0.4f; }
  void RenderOpaque() override;
  void CalcForces(const TSimInfo& SimInfo) override;
  // The mass is shared among the body parts.
  void SetMass(float Value) override;
  void SimulateRemote(const TSimInfo& SimInfo) override;
  // Automatic hiking after each force pass (only with the boat's mast).
  void Integrate(const TSimInfo& SimInfo) override;

  // ---- pose
  // Posture 0 .. 1 poses every part from its key tracks.
  void SetPosture(float P);
  float Posture() const noexcept { return FPosture; }
  // HikePos limited to [HikeMin, HikeMax], then the posture it gives.
  void SetHikePos(float X);
  float HikePos() const noexcept { return FHikePos; }
  float HikeMin() const noexcept { return FHikeMin; }
  float HikeMax() const noexcept { return FHikeMax; }
  void SetHiking(float H);
  float Hiking() const noexcept { return FHiking; }
  // One step of the automatic hiking: Heel the boat's Rx (rad; a positive
  // heel heels her to −y), HeelRate its rate (rad/s), Windward the side
  // the wind comes from (+1 from +y, a positive hiking position; −1 from
  // −y; 0 in no wind), WorkingHeel the heel her crew holds her at (rad; 0
  // on a boat sailed flat), CrewShare the crew's share of the boat's whole
  // mass (0 .. 1; none leaves him where he is).
  // Seat: the share of his range towards the windward side (negative to
  // leeward) that he comes in to and no further while the wind comes from
  // a side; 0, the centre line, on a dinghy.
  void HikeStep(double Heel, double HeelRate, double Windward, float DT, double WorkingHeel, double CrewShare,
                double Seat = 0);
  // The position x limited to [MinX, MaxX] (a range the wrong way round is
  // taken as given by its ends).
  void SetPositionXLimited(double X);

  // ---- state
  const TBodyPart& Part(TBodyPartSlot Slot) const noexcept { return FParts[FSlots[Slot]]; }
  int32_t PartCount() const noexcept { return static_cast<int32_t>(FParts.size()); }
  const TBodyPart& PartAt(int32_t Index) const noexcept { return FParts[Index]; }
  std::vector<TBodyPart>& Parts() noexcept { return FParts; }
  TCrew* Crew() const noexcept { return FCrew; }
  const std::string& FileName() const noexcept { return FFileName; }
  // 0.2 + 0.8 × the setting's Agility.
  float Agility = 1;
  float MaxX = 0, MinX = 0;
  // Bit 0 the first member of the crew, bit 1 automatic hiking.
  uint8_t Mode = 2;
  TCoord3D TrapezePosition{0, 0, 0};
  TD3DFrame* TrapezeFrame = nullptr;
  std::string TrapezeMaterialName, TrapezeTexture;
  int32_t TrapezeNrOfFaces = 0, TrapezeNrOfSegments = 0;
  float TrapezeRadius = 0, TrapezeTextureRepeat = 0;
  // The wire from TrapezeFrame to the member's pelvis, made by the crew
  // when it goes into a boat (owned by the boat); null without a trapeze.
  TRope* TrapezeRope = nullptr;
  // Material colour, RGBA.
  std::array<float, 4> Colour{1, 1, 1, 1};
  float HikeSpeed() const noexcept { return FHikeSpeed; }
  float RemoteSpeedX() const noexcept { return FRemoteSpeedX; }
  int32_t ControlDelay() const noexcept { return FControlDelay; }

 private:
  friend class TCrew;
  void LoadModel(const std::string& FileName);
  void UpdateMemberMatrices();
  // The wire's second point follows the pelvis.
  void PlaceTrapezeEnd();
  // The trapeze wire as a visual rope of two fixed points in Boat.
  void MakeTrapezeRope(TBoat& Boat, TDXComponent& Parent);
  // The state bytes' values as received.
  void ReceiveState(uint8_t X, uint16_t Pos, const TNetReceiveInfo& Info);

  TCrew* FCrew = nullptr;
  std::string FFileName, FFolder;
  float FPosture = -1;
  float FCGScale = 0;
  // His centre of gravity in the world now and at the step's start: the
  // wind on him is the air's motion past it.
  TCoord3DDbl FWindPoint{0, 0, 0}, FPrevWindPoint{0, 0, 0};
  float FHiking = 1;
  float FHikePos = 0, FHikePosPrev = 0;
  float FHikeMin = 0, FHikeMax = 0;
  float FHikeSpeed = 0, FHikeSpeedPrev = 0;
  // The boat's heel at the last automatic step; NaN before the first.
  double FHeelPrev = std::numeric_limits<double>::quiet_NaN();
  float FRemoteX0 = 0, FRemoteX1 = 0, FRemotePos0 = 0, FRemotePos1 = 0;
  double FRemoteTime0 = 0, FRemoteTime1 = 0;
  double FRemoteValidUntil = 0;
  float FRemoteSpeedX = 0;
  bool FRemoteSnapped = false;
  int32_t FControlDelay = 0;
  std::vector<TBodyPart> FParts;
  std::array<int32_t, bpSlotCount> FSlots{};
  std::unique_ptr<TD3DTexture> FTexture;
};

class TCrew : public TBoatFrame {
  KV_CLASS(TCrew, TBoatFrame)
 public:
  explicit TCrew(TComponent* AOwner);
  ~TCrew() override;

  // ---- overrides
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  // 3 bytes: the position x of the member with the widest x range (0 ..
  // 255 over MinX .. MaxX) and the hiking position of the member with the
  // widest hiking range (0 .. 65535); the member count goes into bits 0
  // to 3 of Flags.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;

  // A member from ModelFolder + FileName, appended to the members.
  TCrewMember* AddMember(const std::string& FileName);
  // The boat owns the crew; its part container becomes the crew's parent.
  void InsertIntoBoat(TBoat& Boat);
  int32_t GetMemberCount() const noexcept { return static_cast<int32_t>(FMembers.size()); }
  TCrewMember* GetMember(int32_t Index) const noexcept { return FMembers[static_cast<size_t>(Index)]; }
  const std::string& ModelFolder() const noexcept { return FModelFolder; }
  // Stored with a trailing separator.
  void SetModelFolder(const std::string& Folder);
  bool Automatic() const noexcept { return FAutomatic; }
  void SetAutomatic(bool On);
  // The boat's waterline beam over all hulls, m; set on insertion.
  float Beam() const noexcept { return FBeam; }
  TDIControllerRel& MoveController() const noexcept { return *FMoveController; }
  TDIControllerRel& HikeController() const noexcept { return *FHikeController; }

  // Buffers and the state block, for the members' drawing.
  TD3DStateBlock* StateBlock() const noexcept { return FStateBlock.get(); }

 private:
  friend class TCrewMember;
  void UpdateModes();
  void FillBuffers();
  void MemberGone(TCrewMember* Member);
  void MoveChanged(TObject* Sender, float Value);
  void HikeChanged(TObject* Sender, float Value);

  bool FAutomatic = false;
  std::unique_ptr<TDIControllerRel> FMoveController, FHikeController;
  std::string FModelFolder;
  std::unique_ptr<TD3DVertexBufferStatic> FVertexBuffer;
  std::unique_ptr<TD3DIndexBufferStatic> FIndexBuffer;
  std::vector<TCrewMember*> FMembers;
  std::unique_ptr<TD3DStateBlock> FStateBlock;
  float FBeam = 0;
};

// Whether a model name of a boat file stays inside the folder it is taken
// from (not absolute, no ".." part).
bool CrewModelInside(const std::string& Name);
// The name with backslashes turned into slashes.
std::string CrewFileName(std::string Name);

// Registers the crew's streamable classes.
void RegisterCrewClasses();
