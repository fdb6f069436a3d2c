// THydroEngine: the forces a fluid exerts on a closed triangle mesh that
// floats in it.
//
// The hydrostatic pressure over the submerged part, a dynamic pressure on
// the faces that move into the fluid, a cross-flow drag on the faces that
// meet the flow across the mesh (its y axis) and a tangential friction,
// each as a force and a moment about the mesh origin in mesh coordinates,
// with the area sums of the wetted surface. Two media: water, whose surface comes
// from the wave engine, and ground, whose surface is the terrain and which
// acts as a very dense fluid, so a boat aground is carried by the terrain.
//
// The pressure is integrated exactly for a pressure that varies linearly
// over each triangle, so in still water the buoyancy equals ρ g V of the
// mesh's own submerged polyhedron (to rounding) and its line of action
// passes through the centre of that volume.
//
// Units: m, s, N, N·m, Pa, kg/m³. Hot path: a pass allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "environment/wave_samples.h"
#include "foundation/math_types.h"
#include "platform/core/exceptions.h"

KV_EXCEPTION(EHydroError, Exception)

// One medium.
struct TFluidParams {
  // kg/m³.
  float Density = 0;
  // Drag coefficient of the dynamic pressure.
  float Cd = 0;
  // Friction coefficient.
  float Cf = 0;
  // The medium's surface; none: the medium exerts no force.
  ISurfaceHeights* Surface = nullptr;
  // Drag coefficient of the cross flow: a face whose normal meets the
  // flow's y component v_y takes ½·ρ·CrossFlowCd·|n_y|·A·|v_y|·v_y along y,
  // the force of strip theory on a hull's sections moving sideways
  // (S. F. Hoerner, Fluid-Dynamic Drag, 1965, ch. 3: about 1 for round
  // and vee sections). It is what holds a hull on her course when she
  // drifts or turns; the dynamic pressure above, which grows only with the
  // flow along each face's normal, gives a vee hull a small part of it.
  // Nothing in straight running, where v_y vanishes.
  float CrossFlowCd = 0;
  // Lift slope of the cross flow, per radian of drift: the same faces take
  // ½·ρ·CrossFlowLift·|n_y|·A·|v_x|·v_y along y, the force a hull makes as
  // a wing of very low aspect ratio, linear in the drift angle v_y/v_x. It
  // gives the damping of small drifts and yaw rates, where the drag above,
  // square in v_y, gives next to none. Clarke's sway derivative
  // (D. Clarke, P. Gedling, G. Hine, Trans. RINA 125, 1983), π(T/L)·(1 +
  // 0.4·C_B·B/T) on the lateral area L·T, is 0.3 to 0.4 for small craft.
  float CrossFlowLift = 0;
};

// Option bits.
inline constexpr uint8_t hoWaterline = 1;  // keep the waterline segments
inline constexpr uint8_t hoDynamic = 2;    // dynamic and friction forces

// Media of CalcForces.
inline constexpr int32_t hmGround = 0;
inline constexpr int32_t hmWater = 1;

// One triangle of the mesh: 60 bytes.
struct THydroTriangle {
  // Unit outward normal of (P1 − P0) × (P2 − P0); zero for a degenerate
  // triangle.
  TCoord3D Normal;
  // m².
  float Area;
  // |nx|·A, |ny|·A, |nz|·A.
  float ProjAreas[3];
  TCoord3D Centroid;
  // (cy² + cz²)·A, (cx² + cz²)·A, (cx² + cy²)·A.
  float SecondMoments[3];
  uint16_t Indices[3];
};
static_assert(sizeof(THydroTriangle) == 60);

// Where the surface cuts one partly wet triangle, mesh coordinates.
struct TWaterlineSegment {
  const THydroTriangle* Triangle;
  TCoord3D P0, P1;
  // Mean normal inflow n·v at the two points, m/s; 0 without hoDynamic.
  float Inflow;
};

struct TAreaSums {
  double Area = 0;
  TCoord3DDbl ProjAreas{0, 0, 0};
  TCoord3DDbl Centroid{0, 0, 0};
  // Centres of the projected areas onto the yz (x = 0), xz (y = 0) and xy
  // (z = 0) planes.
  TCoord3DDbl CentreYZ{0, 0, 0};
  TCoord3DDbl CentreXZ{0, 0, 0};
  TCoord3DDbl CentreXY{0, 0, 0};
};

// The output of one CalcForces pass, mesh coordinates, moments about the
// mesh origin.
struct THydroForces {
  TCoord3DDbl PressureForce{0, 0, 0}, PressureMoment{0, 0, 0};
  TCoord3DDbl DynamicForce{0, 0, 0}, DynamicMoment{0, 0, 0};
  TCoord3DDbl FrictionForce{0, 0, 0}, FrictionMoment{0, 0, 0};
  // Along y only.
  TCoord3DDbl CrossFlowForce{0, 0, 0}, CrossFlowMoment{0, 0, 0};
  TAreaSums Wetted;
};

class THydroEngine {
 public:
  THydroEngine();

  // Open fields: the owner installs the surfaces and may replace any
  // default.
  TFluidParams Ground{5000.0f, 1.0f, 0.0f, nullptr};
  TFluidParams Water{1011.0f, 0.2f, 0.0f, nullptr};
  // m/s².
  float Gravity = 9.81f;

  // Copies the first three floats of every vertex (Stride bytes apart) and
  // builds one triangle per three indices. A null pointer or a zero count
  // empties the engine. Raises EHydroError for a stride below 12 bytes or
  // an index not below VertexCount, leaving the engine as it was.
  void SetMesh(int32_t VertexCount, int32_t Stride, const void* Vertices, int32_t IndexCount,
               const uint16_t* Indices);
  void SetOptions(uint8_t Value);
  // With hoDynamic: current positions := vertices × World.
  void TransformVertices(const TD3DMatrixDbl& World);
  // The same without the condition.
  void PrepareVertices(const TD3DMatrixDbl& World);
  // With hoDynamic: previous and current positions change places.
  void KeepPreviousPositions();

  // Medium hmGround or hmWater; Rate = 1/step (1/s). A ground pass never
  // computes dynamic forces or waterline segments and starts with zero
  // wave pressure corrections.
  void CalcForces(const TD3DMatrixDbl& InverseWorld, int32_t Medium, double Rate, THydroForces& Out);

  uint8_t Options() const noexcept { return FOptions; }
  int32_t VertexCount() const noexcept { return static_cast<int32_t>(FVertices.size()); }
  int32_t TriangleCount() const noexcept { return static_cast<int32_t>(FTriangles.size()); }
  const THydroTriangle& Triangle(int32_t Index) const noexcept { return FTriangles[Index]; }
  int32_t WaterlineCount() const noexcept { return FWaterlineCount; }
  const TWaterlineSegment& WaterlineSegment(int32_t Index) const noexcept { return FWaterline[Index]; }
  TWaterSample* Samples() noexcept { return FSamples.data(); }
  const TCoord3DDbl* CurrentPositions() const noexcept { return FCurrent.data(); }
  float MeshArea() const noexcept { return FMeshArea; }
  const TAreaSums& MeshSums() const noexcept { return FMeshSums; }

 private:
  struct TPiecePoint {
    TCoord3D P;      // mesh coordinates
    double Pressure;  // Pa
    int32_t Vertex;   // the vertex whose relative velocity it keeps
  };
  void AllocateWork();
  void Transform(const TD3DMatrixDbl& World);
  // The record of the piece A, B, C of a cut triangle of the given normal.
  static THydroTriangle CutPiece(const TPiecePoint& A, const TPiecePoint& B, const TPiecePoint& C,
                                 const TCoord3D& Normal);
  // Adds the forces and area sums of the wet piece A, B, C, whose record
  // (normal, area, centroid) is Piece.
  void AddPiece(const THydroTriangle& Piece, const TPiecePoint& A, const TPiecePoint& B, const TPiecePoint& C,
                bool Dynamic, THydroForces& Out);

  uint8_t FOptions = 0;
  std::vector<TCoord3D> FVertices;
  std::vector<TCoord3DDbl> FPrevious;
  std::vector<TCoord3DDbl> FCurrent;
  std::vector<TWaterSample> FSamples;
  // Height of each vertex above the medium's surface in the running pass.
  std::vector<double> FHeightAbove;
  // Relative velocity of each vertex in mesh axes, m/s.
  std::vector<TCoord3D> FRelVelocity;
  std::vector<THydroTriangle> FTriangles;
  int32_t FWaterlineCount = 0;
  std::vector<TWaterlineSegment> FWaterline;
  float FMeshArea = 0;
  TAreaSums FMeshSums;
  // Coefficients of the running pass.
  double FKd = 0, FKf = 0, FKc = 0, FKl = 0;
};

// Builds the triangle record of three points (normal of the winding).
THydroTriangle MakeHydroTriangle(const TCoord3D& P0, const TCoord3D& P1, const TCoord3D& P2);

// The area sums of a whole mesh (triangles from the last to the first) and
// the second-moment sums. Raises EHydroError for an index not below
// VertexCount or a stride below 12 bytes.
void CalcMeshMassProperties(const void* Vertices, int32_t VertexCount, int32_t Stride, const uint16_t* Indices,
                            int32_t IndexCount, TAreaSums& Sums, TCoord3D& SecondMoments);
