// TAeroFoil: the part of a sail, a foil whose shape is a triangle mesh in
// the sail's axes and whose force comes from the apparent wind at three
// points of the sail through the foil model; drawn double-sided. TSail
// adds a hoisted, trimmed cloth: the set fraction (reefing, raising), the
// trim shape (chord against depth for the same cloth), the tack side with
// a smooth flip of the belly, luffing and leech flutter, its state bytes
// and the mesh deformation steps. The concrete sails supply the set-sail
// geometry (MeasureSetSail) and the order of the shape steps.
//
// Sail axes: x forward (the luff near x = 0, the clew at the most negative
// x), y across (the belly lies along ±y), z up.
//
// A sail counts as raised exactly while Hoist > 0, so the sails that bind
// their sheets when raised do so as soon as they are set.
//
// Units: m, m², s, N, rad, m/s. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boat/foils.h"
#include "boat/boat_services.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "platform/graphics/d3d_types.h"

class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DVertexBufferDynamic;
class TDIControllerRel;

// One vertex of the sail's shape work.
struct TSailShapeVertex {
  TCoord3D Base;
  // Written by the hoist geometry.
  TCoord3D Hoisted;
  TCoord3D BaseNormal;
  // 1 when the reef geometry folded the vertex onto the foot line.
  uint8_t Reefed = 0;
};

// Dirty bits of TSail.
inline constexpr uint16_t sdGeometry = 1 << 0, sdTrimShape = 1 << 1, sdApplyShape = 1 << 2, sdFlapping = 1 << 3,
                          sdScaleChord = 1 << 4, sdScaleGenaker = 1 << 5, sdBackSide = 1 << 6,
                          sdKeepApply = 1 << 7;

// The luff-or-leech byte of the sails' state bytes: LuffTarget × 127 while
// the sail luffs, otherwise LeechTarget × 127 + 128 (bit 7 set).
uint8_t LuffLeechByte(float LuffTarget, float LeechTarget);
void ReadLuffLeechByte(uint8_t Byte, float& LuffTarget, float& LeechTarget);

// The cloth's entry angle (rad) of a sail whose belly is Depth deep over
// the chord Chord (m): the slope at the luff of a circular arc,
// 2·atan(2·Depth/Chord) (8 % of depth: 18°), at most π/6; 0 without a
// chord. The cloth fills from about there: a soft sail luffs below some
// 5-10° of attack and draws fully near 20°, where a rigid section would
// long have stalled (Marchaj, Aero-hydrodynamics of Sailing, the
// wind-tunnel curves of soft sails).
float ClothEntryAngle(double Depth, double Chord);

class TAeroFoil : public TFoil {
  KV_CLASS(TAeroFoil, TFoil)
 public:
  explicit TAeroFoil(TComponent* AOwner);
  ~TAeroFoil() override;

  // ---- overrides
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void UpdateDerivedParams() override;
  void RenderOpaque() override;
  // The looping flapping sound "klapperen.wav" from the boat's sound
  // folder (none without the file: the sail is silent).
  void SetDirectSound(TDirectSound* Value) override;
  // The wind at the three points and the foil force.
  void CalcForces(const TSimInfo& SimInfo) override;

  // ---- virtual operations added here
  virtual void RaisedChanged() {}
  // The three points of the sail (sail axes) whose world positions outline
  // it; false when the sail is not set.
  virtual bool GetOutline(std::array<TCoord3DDbl, 3>& Local) const = 0;
  // The outline points across the horizontal direction of sine S and
  // cosine C, each (−x·S + y·C, z) of a world position; false when the
  // sail is not set.
  virtual bool GetSilhouette(float S, float C, std::array<TCoord2D, 3>& Points);
  // The rectangle of those points and the mean of their world positions.
  virtual bool GetSilhouetteBounds(float S, float C, TCoord2D& Min, TCoord2D& Max, TCoord3DDbl& Centre);

  // Averages WindScale 0.9 : 0.1 with F raised to at least 0.1.
  void AddWindFactor(float F);
  bool Raised() const noexcept { return FRaised; }
  void SetRaised(bool Value);

  // ---- published
  const std::string& SailFileName() const noexcept { return FSailFileName; }
  // Loads the front mesh and, when "<name>-1.mesh" exists beside it, the
  // back mesh from the boat's 3D-object folder.
  void SetSailFileName(const std::string& Value);
  // The same from meshes in memory (tests and generated sails); an empty
  // Back mirrors the front.
  void SetSailMesh(const std::vector<TD3DMeshVertex>& Front, const std::vector<uint16_t>& FrontIndices,
                   const std::vector<TD3DMeshVertex>& Back = {}, const std::vector<uint16_t>& BackIndices = {});
  uint32_t TransparentColor = 0;
  uint32_t DiffuseColor() const noexcept { return FDiffuse; }
  void SetDiffuseColor(uint32_t Value);
  bool SailBattens = false;
  uint32_t SpecularColor() const noexcept { return FSpecular; }
  void SetSpecularColor(uint32_t Value);
  float SpecularPower() const noexcept { return FPower; }
  void SetSpecularPower(float Value);
  std::string TextureFile;

  // ---- state
  TCoord2D WindOffset{}, WindOffset2{};
  float WindScale = 1;
  float AngleFront = 0, AngleBack = 0, PrevAngleFront = 0;
  // Flag bit this sail sets in the boat state's flag word.
  uint32_t NetMask = 0;
  std::vector<TD3DMeshVertex> FrontVertices, BackVertices;
  std::vector<uint16_t> FrontIndices, BackIndices;
  int32_t VertexCount() const noexcept { return static_cast<int32_t>(FrontVertices.size()); }
  int32_t IndexCount() const noexcept { return static_cast<int32_t>(FrontIndices.size()); }
  // m² of the set sail.
  float Area = 0;
  float MeanChord = 0;
  // The set cloth's depth over its chord and its entry angle (rad, at most
  // π/6).
  TClothShape Cloth;
  float Luff = 0, Leech = 1;
  float LuffTarget = 0, LeechTarget = 1;
  float ApparentWindSpeed = 0;
  float HoistLength = 0;
  TCoord3DDbl Centroid{};
  int32_t ClewVertex = 0;
  float Hoist = 0;
  float FullArea = 0;
  TBox3DDbl ShapeBox{};
  std::vector<TSailShapeVertex> ShapeVertices;
  bool HoistVertical = true;
  float InvArea = 0;
  TBox3DDbl MeshBox{};
  float Depth = 0, Foot = 0, TopZ = 0, BottomZ = 0;
  float FlapPhase = 0;
  int32_t HeadVertex = -1;
  // The force of the last pass, sail axes.
  const TFoilForce& LastForce() const noexcept { return FLastForce; }
  // Of the sail frame's parent chain up to the boat: the boat's heel.
  double BoatHeel() const;

  // Copies the front positions with negated normals into the back side.
  void UpdateBackSide();
  IBoatSound* FlapSound() const noexcept { return FFlapSound.get(); }

 protected:
  // Plays the flapping sound while On, loudness from Gain (0 .. 1) and the
  // apparent wind, its pitch rising as the luffing eases when LuffPitch;
  // stops it otherwise. Volume in hundredths of a dB, frequency in Hz.
  void UpdateFlapSound(bool On, float Gain, bool LuffPitch);

  bool TracksRisingFlow() const override { return true; }
  TFoilForce FLastForce;

 private:
  void LoadMeshes(const std::vector<TD3DMeshVertex>& Front, const std::vector<uint16_t>& FrontIdx,
                  const std::vector<TD3DMeshVertex>* Back, const std::vector<uint16_t>* BackIdx);
  void RecordStateBlock();
  void RenewDeviceObjects();
  std::string FSailFileName;
  uint32_t FDiffuse = 0xFFFFFFFFu, FSpecular = 0;
  float FPower = 0;
  bool FRaised = false;
  D3DMATERIAL8 FPlainMaterial{};
  std::unique_ptr<TD3DVertexBufferDynamic> FFrontBuffer, FBackBuffer;
  std::unique_ptr<TD3DIndexBufferStatic> FFrontIndexBuffer, FBackIndexBuffer;
  std::unique_ptr<TD3DStateBlock> FStateBlock;
  std::unique_ptr<IBoatSound> FFlapSound;
};

class TSail : public TAeroFoil {
  KV_CLASS(TSail, TAeroFoil)
 public:
  explicit TSail(TComponent* AOwner);
  ~TSail() override;

  // ---- overrides
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void UpdateDerivedParams() override;
  void GetLocalBox(TBox3DDbl& Box) override;
  void CalcForces(const TSimInfo& SimInfo) override;
  // 4 bytes while set (Hoist rounds above 0): Hoist, luff or leech, the
  // apparent wind speed.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;
  void RaisedChanged() override;
  // The luff's foot and top and the clew.
  bool GetOutline(std::array<TCoord3DDbl, 3>& Local) const override;

  // ---- virtual operations added here
  // Fills the hoisted positions and Reefed flags for the current Hoist;
  // answers the smallest x (its vertex goes to ClewVertex), the greatest
  // |y|, the greatest and the smallest z, each starting from 0.
  virtual void MeasureSetSail(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ) = 0;
  // Hoisted positions from the base ones.
  virtual void ApplyHoist();
  // The concrete sail's shape work for the dirty bits.
  virtual void UpdateShape(const TSimInfo& SimInfo) = 0;

  // Limited to [0, 1].
  void SetHoist(float Value);
  // Limited to [0, 1].
  void SetShape(float Value);
  float Shape() const noexcept { return FShape; }

  // ---- the shape steps
  void UpdateGeometry();
  void UpdateTrimShape();
  void ApplyTrimShape();
  void AnimateFlapping(const TSimInfo& SimInfo);

  // ---- state
  // Replay mode: where the wind is sampled (world, m: the boat's position a
  // third of its mast's height up), this frame and the previous one.
  TCoord3DDbl ReplayPoint{}, PrevReplayPoint{};
  TDIControllerRel& HoistController() const noexcept { return *FHoistController; }
  float HoistRate = 0;
  uint8_t Side = 0, PrevSide = 0;
  float ChordScale = 1, DepthScale = 1;
  bool Luffing = false, PrevLuffing = false;
  uint32_t SideNetMask = 0;
  double RemoteTime = 0;
  float SideFactor = 1, PrevSideFactor = 1;
  uint16_t Dirty = 0;

 protected:
  // The flapping animation's variants (the genaker's).
  struct TFlapStyle {
    bool PivotAtHead = false;
    float LuffThreshold = 0.1f;
    bool SignedStep = false;
  };
  void AnimateFlappingStyled(const TSimInfo& SimInfo, const TFlapStyle& Style);
  // The base positions folded onto the foot line (0, Z0)–(1, Z0 + slope)
  // when on or below it; answers whether the vertex was folded.
  static bool FoldOntoLine(const TCoord2D& P0, const TCoord2D& P1, TSailShapeVertex& V, float ClampX, bool Clamp);
  void Update(const TSimInfo& SimInfo);

 private:
  TCoord3DDbl ReplayWindPoint() const;
  // The luffing a replayed sail shows, from the apparent wind at the
  // replay point: no force runs in replay mode.
  void EstimateReplayLuff(const TSimInfo& SimInfo);
  void HoistControllerChange(TObject* Sender, float Delta);
  float FShape = 0.5f;
  std::unique_ptr<TDIControllerRel> FHoistController;
};
