// TAntenna: a whip antenna that bends under the apparent wind and the
// boat's motion. Its bending is a damped oscillator per axis (x and y) of
// eigenfrequency EigenFrequency and damping ratio 0.05, loaded at two
// thirds of its length by the wind's drag and the inertial load of the
// tip's acceleration. It adds no force to the boat.
//
// It is drawn bent on the device: every vertex blends the antenna's own
// world matrix with a bent one by the weight 1 − (z / Length)², so the foot
// stays on the boat and the tip follows the bend fully; the vertices are
// never rewritten. Without indexed vertex blending it is drawn straight.
//
// The mesh stands on the antenna's origin along +z.
//
// Units: m, s, kg, N, rad, Hz. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boat/boat_frame.h"
#include "foundation/math_types.h"
#include "platform/graphics/d3d_types.h"

class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DVertexBufferStatic;

KV_EXCEPTION(EAntennaError, Exception)

// Position, one blend weight, the matrix indices 0 and 1 as four bytes, the
// normal.
struct TAntennaVertex {
  TCoord3D Position;
  float Weight;
  uint32_t Indices;
  TCoord3D Normal;
};
static_assert(sizeof(TAntennaVertex) == 32);
inline constexpr uint32_t kAntennaFVF = D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL;
static_assert(kAntennaFVF == 0x1018);

class TAntenna : public TBoatFrame {
  KV_CLASS(TAntenna, TBoatFrame)
 public:
  explicit TAntenna(TComponent* AOwner);
  ~TAntenna() override;

  // ---- overrides
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void GetLocalBox(TBox3DDbl& Box) override;
  void RenderOpaque() override;
  // The weight, then one step of the bending from the previous frame's
  // angles and rates (every pass starts from them; the last one stands).
  void CalcForces(const TSimInfo& SimInfo) override;

  // Builds the blend vertices of a mesh: weight 1 − (z / Length)², matrix
  // indices 0 and 1.
  static void MakeVertices(const std::vector<TCoord3D>& Positions, const std::vector<TCoord3D>& Normals,
                           float Length, std::vector<TAntennaVertex>& Vertices);
  // Sets the geometry directly (tests, tools): vertices, triangle indices
  // and the box they span.
  void SetGeometry(std::vector<TAntennaVertex> Vertices, std::vector<uint16_t> Indices, const TBox3DDbl& Box);

  float AngleX() const noexcept { return FAngleX; }
  float AngleY() const noexcept { return FAngleY; }
  float RateX() const noexcept { return FRateX; }
  float RateY() const noexcept { return FRateY; }
  float Length() const noexcept { return FLength; }
  float TipHeight() const noexcept { return FTipHeight; }
  float Width() const noexcept { return FWidth; }
  int32_t VertexCount() const noexcept { return static_cast<int32_t>(FVertices.size()); }
  int32_t IndexCount() const noexcept { return static_cast<int32_t>(FIndices.size()); }
  // The bent world matrix: R_x(AngleX) × R_y(AngleY) × the world matrix.
  void GetBentMatrix(TD3DMatrixDbl& M);

  // ---- published
  const std::string& FileName() const noexcept { return FFileName; }
  // Loads the mesh of the boat's 3D-object folder (every call, also with
  // the same name); an empty name leaves no geometry. EAntennaError when
  // the file is not in the boat's folder; the mesh reader's errors pass.
  void SetFileName(const std::string& Value);
  // Hz; a value that is not finite or below 0 is taken as 0 (no bending).
  float EigenFrequency() const noexcept { return FEigenFrequency; }
  void SetEigenFrequency(float Value) noexcept;

 private:
  void ClearGeometry();
  void GeometryChanged();
  void BendAxis(double M, double I, double K, double C, float DT, float PrevAngle, float PrevRate, float& Angle,
                float& Rate);

  TBox3DDbl FBox{};
  float FWidth = 0;
  float FEigenFrequency = 0;
  std::string FFileName;
  std::vector<uint16_t> FIndices;
  std::unique_ptr<TD3DIndexBufferStatic> FIndexBuffer;
  float FLength = 0;
  D3DMATERIAL8 FMaterial{};
  float FTipHeight = 0;
  float FPrevAngleX = 0, FAngleX = 0, FAngleY = 0, FPrevAngleY = 0;
  std::unique_ptr<TD3DStateBlock> FStateBlock;
  TCoord3D FPrevVelocity{}, FVelocity{};
  std::vector<TAntennaVertex> FVertices;
  std::unique_ptr<TD3DVertexBufferStatic> FVertexBuffer;
  float FPrevRateX = 0, FRateX = 0, FPrevRateY = 0, FRateY = 0;
  TCoord3DDbl FPrevTipWorld{}, FTipWorld{};
};
