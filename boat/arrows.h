// TD3DArrow: a solid 3D arrow marker in one colour, built by code: a
// box-shaped shaft along the frame's +x axis from the tail at the frame
// origin, and a four-sided pyramid head on it. The simulator points with it
// at things in the scene (the mooring line's pull) and changes its size,
// direction and colour while it runs.
//
// Geometry (36 vertices of position and normal, 16 triangles). With
// a = Width / 4, b = Height / 4, A = Width / 2, B = Height / 2, L = Length
// and T = L + 3·max(A, B): the shaft is the box from (0, −a, −b) to
// (L, a, b) without its front face, the head's base is the rectangle
// ±A × ±B at x = L and its tip is (T, 0, 0). So Width and Height are the
// head's extents along y and z, the shaft is half as wide and half as high,
// and the head is 3·max(A, B) long. The head's faces carry the fixed
// normals (0.447214, ±0.894427, 0) and (0.447214, 0, ±0.894427) whatever
// the proportions; every triangle's front, (P1 − P0) × (P2 − P0), faces
// outwards.
//
// The vertices are rebuilt lazily, at the next opaque drawing after a size
// change. They live in a managed (static) vertex buffer whose system copy
// survives a device reset: a default-pool buffer would come back from a
// reset with undefined contents and nothing would rebuild them.
//
// Not streamed: the class has no published properties.
//
// Units: metres. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/scenegraph/d3d_frames.h"
#include "foundation/math_types.h"
#include "platform/graphics/d3d_types.h"

class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DVertexBufferStatic;

// One arrow vertex: position and normal (vertex format 18), 24 bytes.
struct TArrowVertex {
  TCoord3D Position;
  TCoord3D Normal;
};
static_assert(sizeof(TArrowVertex) == 24);

inline constexpr uint32_t kArrowFVF = D3DFVF_XYZ | D3DFVF_NORMAL;
static_assert(kArrowFVF == 18);
inline constexpr int32_t kArrowVertexCount = 36;
inline constexpr int32_t kArrowTriangleCount = 16;

// The 16 triangles, as vertex indices.
extern const uint16_t kArrowIndices[kArrowTriangleCount * 3];

// The vertices of an arrow of the given head width and height and shaft
// length (the table above).
void BuildArrowVertices(float Width, float Height, float Length, TArrowVertex (&Vertices)[kArrowVertexCount]);

class TD3DArrow : public TD3DFrame {
  KV_CLASS(TD3DArrow, TD3DFrame)
 public:
  // Opaque red, head 0.2 × 0.2, shaft 1.0, in the opaque pass with managed
  // visibility; its matrix is set directly (fixed matrix).
  explicit TD3DArrow(TComponent* AOwner);
  ~TD3DArrow() override;

  // A new arrow at Position pointing along Direction, of head Width and
  // Height, shaft Length and Color (ARGB).
  static TD3DArrow* CreateArrow(TComponent* Owner, const TCoord3DDbl& Position, const TCoord3DDbl& Direction,
                                float Width, float Height, float Length, uint32_t Color);

  uint32_t Color() const noexcept { return FColor; }
  // Nothing for the current colour. The material's diffuse and ambient
  // colours become the colour; an alpha below 1 moves an arrow of the
  // opaque pass into the transparent pass, and a full alpha moves it back.
  void SetColor(uint32_t Value);
  // Turns the arrow's +x axis along Direction: up by its elevation
  // (SafeArcTan2 of z over the horizontal length), then about z by its
  // heading (Angle2D of x, y). The position is kept. A zero direction gives
  // the angles of (0, 0) (heading and elevation −π/2): the arrow points
  // straight down.
  void SetDirection(const TCoord3DDbl& Direction);

  float Width() const noexcept { return FWidth; }
  float Height() const noexcept { return FHeight; }
  float Length() const noexcept { return FLength; }
  // Each stores a changed value, marks the geometry for a rebuild and
  // invalidates the bounds; the same value changes nothing.
  void SetWidth(float Value);
  void SetHeight(float Value);
  void SetLength(float Value);

  bool GeometryDirty() const noexcept { return FGeometryDirty; }
  const D3DMATERIAL8& Material() const noexcept { return FMaterial; }
  // The vertices as last built.
  const TArrowVertex (&Vertices() const noexcept)[kArrowVertexCount] { return FVertices; }

  // ---- overrides
  void CreateBuffers() override;
  // "D3DArrow": the buffers, vertex format 18, the material, no texture on
  // stage 0, no vertex colours, no alpha blending.
  void CreateStateBlocks() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  // The inherited box joined with x from 0 to the tip, y ±Width / 2 and
  // z ±Height / 2.
  void GetLocalBox(TBox3DDbl& Box) override;
  // Rebuilds dirty vertices, then draws the triangles.
  void RenderOpaque() override;
  // Draws the vertices as last built.
  void RenderTransparent() override;

 private:
  void SetSize(float& Field, float Value);
  void RecordStateBlock();
  void RebuildGeometry();
  void Draw();

  float FHeight = 0.2f;
  float FWidth = 0.2f;
  float FLength = 1.0f;
  bool FGeometryDirty = true;
  uint32_t FColor = 0;
  D3DMATERIAL8 FMaterial{};
  TArrowVertex FVertices[kArrowVertexCount]{};
  std::unique_ptr<TD3DVertexBufferStatic> FVertexBuffer;
  std::unique_ptr<TD3DIndexBufferStatic> FIndexBuffer;
  std::unique_ptr<TD3DStateBlock> FStateBlock;
};
