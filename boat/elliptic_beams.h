// TEllipticBeam: the base of every spar (mast, booms, poles, gaff,
// spreaders) and of the tiller: a straight tube of elliptic section that
// tapers linearly from the bottom semi-axes at BottomZ to the top ones at
// TopZ, drawn from a generated mesh, with an air drag taken in slices
// along its length. TSpreader is the plain beam a mast carries sideways.
//
// The beam is built along its own +z and then turned so that +z becomes
// the Axis direction; semi-axis 1 lies along the beam's x before the turn,
// semi-axis 2 along its y. So a flow across a beam along +z sees the width
// 2·r2 when it comes along x and 2·r1 along y, and the drag factors follow
// the turn.
//
// A beam whose TopZ equals BottomZ has no drag slices (the slice length
// would divide by zero). A Virtual beam has no mesh, no buffers and no
// drag, only its weight.
//
// Units: m, N, kg/m³, rad. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boat/boat_frame.h"
#include "engine3d/meshes/mesh_builder.h"
#include "foundation/math_types.h"
#include "platform/graphics/d3d_types.h"

class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DVertexBufferStatic;

// Beam directions (TEllipticBeam::Axis).
inline constexpr uint8_t baPlusX = 0, baPlusY = 1, baPlusZ = 2, baMinusX = 3, baMinusY = 4, baMinusZ = 5;

// One drag slice.
struct TBeamAeroPoint {
  // On the beam's axis, frame coordinates.
  TCoord3DDbl LocalPoint;
  TCoord3DDbl PrevWorldPoint, WorldPoint;
  // N/(m/s)² per frame axis; 0 along the beam.
  float DragFactors[3]{};
};

class TEllipticBeam : public TBoatFrame {
  KV_CLASS(TEllipticBeam, TBoatFrame)
 public:
  explicit TEllipticBeam(TComponent* AOwner);
  ~TEllipticBeam() override;

  // ---- overrides
  void CreateBuffers() override;
  // "EllipticBeam": position-normal format, the buffers, the material, no
  // texture.
  void CreateStateBlocks() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  // The mesh and the drag slices from the published values.
  void UpdateDerivedParams() override;
  // The frame's box joined with the mesh's.
  void GetLocalBox(TBox3DDbl& Box) override;
  void RenderOpaque() override;
  // The weight, then the drag of every slice in the apparent wind.
  void CalcForces(const TSimInfo& SimInfo) override;

  // ---- published (the subclasses publish them under these names)
  float CdAero() const noexcept { return FCdAero; }
  void SetCdAero(float Value);
  uint32_t DiffuseColor() const noexcept { return FDiffuseColor; }
  void SetDiffuseColor(uint32_t Value);
  uint32_t SpecularColor() const noexcept { return FSpecularColor; }
  void SetSpecularColor(uint32_t Value);
  float SpecularPower() const noexcept { return FSpecularPower; }
  void SetSpecularPower(float Value);
  bool Virtual() const noexcept { return FVirtual; }
  void SetVirtual(bool Value);
  // Not the component's Hidden notice, which the frame tree sends.
  bool IsHidden() const noexcept { return FHidden; }
  void SetHidden(bool Value);
  // Taken as max(Value, 0).
  int32_t AeroPointCount() const noexcept { return FAeroPointCount; }
  void SetAeroPointCount(int32_t Value);
  float BottomZ() const noexcept { return FBottomZ; }
  void SetBottomZ(float Value) { SetGeometry(FBottomZ, Value); }
  float TopZ() const noexcept { return FTopZ; }
  void SetTopZ(float Value) { SetGeometry(FTopZ, Value); }
  float RadiusBottom1() const noexcept { return FRadiusBottom1; }
  void SetRadiusBottom1(float Value) { SetGeometry(FRadiusBottom1, Value); }
  float RadiusBottom2() const noexcept { return FRadiusBottom2; }
  void SetRadiusBottom2(float Value) { SetGeometry(FRadiusBottom2, Value); }
  float RadiusTop1() const noexcept { return FRadiusTop1; }
  void SetRadiusTop1(float Value) { SetGeometry(FRadiusTop1, Value); }
  float RadiusTop2() const noexcept { return FRadiusTop2; }
  void SetRadiusTop2(float Value) { SetGeometry(FRadiusTop2, Value); }
  // Sections round the beam, at least 3; sections along it, at least 1.
  int32_t NrOfFaces() const noexcept { return FNrOfFaces; }
  void SetNrOfFaces(int32_t Value);
  int32_t NrOfSegments() const noexcept { return FNrOfSegments; }
  void SetNrOfSegments(int32_t Value);
  uint8_t Axis() const noexcept { return FAxis; }
  // Values above 5 are refused with ED3DFrameError.
  void SetAxis(uint8_t Value);
  bool CapStart() const noexcept { return FCapStart; }
  void SetCapStart(bool Value) { SetGeometry(FCapStart, Value); }
  bool CapEnd() const noexcept { return FCapEnd; }
  void SetCapEnd(bool Value) { SetGeometry(FCapEnd, Value); }
  bool Corner() const noexcept { return FCorner; }
  void SetCorner(bool Value) { SetGeometry(FCorner, Value); }
  // The four semi-axes with one rebuild.
  void SetRadii(float Bottom1, float Bottom2, float Top1, float Top2);

  // ---- state
  const std::vector<TBeamAeroPoint>& AeroPoints() const noexcept { return FAeroPoints; }
  const std::vector<TMeshBuilderVertex>& Vertices() const noexcept { return FVertices; }
  const std::vector<uint16_t>& Indices() const noexcept { return FIndices; }
  const TBox3DDbl& MeshBox() const noexcept { return FMeshBox; }
  int32_t TriangleCount() const noexcept { return FTriangleCount; }
  const D3DMATERIAL8& Material() const noexcept { return FMaterial; }

 protected:
  // The beam's index buffer, for a subclass that draws the mesh from
  // vertices of its own; null without a device.
  TD3DIndexBufferStatic* IndexBuffer() const noexcept { return FIndexBuffer.get(); }
  template <class T>
  void SetGeometry(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    UpdateDerivedParams();
  }

 private:
  void BuildMesh();
  void BuildAeroPoints();
  void UpdateRenderFlags();
  void RecordStateBlock();
  void RenewDeviceObjects();

  float FCdAero = 0;
  uint32_t FDiffuseColor = 0xFFFFFFFFu;
  int32_t FAeroPointCount = 0;
  bool FHidden = false;
  D3DMATERIAL8 FMaterial{};
  std::vector<TBeamAeroPoint> FAeroPoints;
  uint32_t FSpecularColor = 0xFFFFFFFFu;
  std::unique_ptr<TD3DVertexBufferStatic> FVertexBuffer;
  std::unique_ptr<TD3DIndexBufferStatic> FIndexBuffer;
  std::unique_ptr<TD3DStateBlock> FStateBlock;
  bool FVirtual = false;
  float FBottomZ = 0;
  bool FCapStart = false;
  TBox3DDbl FMeshBox{};
  uint8_t FAxis = baPlusZ;
  bool FCorner = false;
  int32_t FTriangleCount = 0;
  std::vector<uint16_t> FIndices;
  int32_t FNrOfFaces = 5;
  int32_t FNrOfSegments = 1;
  float FRadiusBottom1 = 0.075f, FRadiusBottom2 = 0.075f;
  float FRadiusTop1 = 0.05f, FRadiusTop2 = 0.05f;
  float FTopZ = 10.0f;
  bool FCapEnd = false;
  std::vector<TMeshBuilderVertex> FVertices;
  float FSpecularPower = 25.0f;
};

// A spreader: a beam along +y with both ends capped and CdAero 1.3,
// hidden, that turns about z within ±π/2.
class TSpreader : public TEllipticBeam {
  KV_CLASS(TSpreader, TEllipticBeam)
 public:
  explicit TSpreader(TComponent* AOwner);

  // Writing sets all four semi-axes; reading gives RadiusTop1.
  float Radius() const noexcept { return RadiusTop1(); }
  void SetRadius(float Value);
  // TopZ − BottomZ; writing sets BottomZ 0 and TopZ the value.
  float Length() const noexcept { return TopZ() - BottomZ(); }
  void SetLength(float Value);
};
