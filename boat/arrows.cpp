/*
 * Builds and draws a solid arrow that points along its local +x axis, with a box shaft and a
 * four-sided pyramid head. The size setters only mark the geometry dirty, and RenderOpaque
 * rebuilds the vertices before it draws. The colour lives in the material inside the state block,
 * so a new colour means a new block, while direction and position live in the local matrix. The
 * state block also refers to both buffers, which therefore have to be created first.
 */
#include "boat/arrows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "boat/lit_state_blocks.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/direct3d.h"
#include "foundation/angles.h"
#include "foundation/boxes.h"
#include "foundation/colors.h"
#include "foundation/matrices.h"

KV_IMPLEMENT_CLASS(TD3DArrow, TD3DFrame)

const uint16_t kArrowIndices[kArrowTriangleCount * 3] = {
    0,  1,  3,  1,  2,  3,  7,  5,  4,  7,  6,  5,  8,  11, 10, 10, 9,  8,  12, 14, 15, 12, 13, 14,
    16, 18, 19, 16, 17, 18, 20, 21, 23, 21, 22, 23, 24, 25, 26, 27, 29, 28, 30, 32, 31, 33, 34, 35,
};

void BuildArrowVertices(float Width, float Height, float Length, TArrowVertex (&V)[kArrowVertexCount]) {
  const float a = Width / 4, b = Height / 4, A = Width / 2, B = Height / 2, L = Length;
  const float T = L + 3 * std::max(A, B);
  // The head's side normals: (1, 2) normalised, fixed by design whatever
  // the head's proportions.
  constexpr float kN1 = 0.4472140f, kN2 = 0.8944270f;
  // Faces do not share vertices, because each corner carries its face's own normal; this keeps the
  // edges sharp. Six quads and four triangles make 36 vertices. Their order must match
  // kArrowIndices.
  const auto quad = [&V](int First, const TCoord3D (&P)[4], const TCoord3D& N) {
    for (int i = 0; i < 4; ++i) V[First + i] = {P[i], N};
  };
  const auto triangle = [&V](int First, const TCoord3D (&P)[3], const TCoord3D& N) {
    for (int i = 0; i < 3; ++i) V[First + i] = {P[i], N};
  };
  quad(0, {{0, a, b}, {0, a, -b}, {0, -a, -b}, {0, -a, b}}, {-1, 0, 0});
  quad(4, {{L, a, b}, {0, a, b}, {0, a, -b}, {L, a, -b}}, {0, 1, 0});
  quad(8, {{L, -a, b}, {0, -a, b}, {0, a, b}, {L, a, b}}, {0, 0, 1});
  quad(12, {{L, -a, b}, {0, -a, b}, {0, -a, -b}, {L, -a, -b}}, {0, -1, 0});
  quad(16, {{L, -a, -b}, {0, -a, -b}, {0, a, -b}, {L, a, -b}}, {0, 0, -1});
  // The back of the head is a full rectangle at the shaft's end, so the arrow is closed there.
  quad(20, {{L, A, B}, {L, A, -B}, {L, -A, -B}, {L, -A, B}}, {-1, 0, 0});
  triangle(24, {{L, A, B}, {T, 0, 0}, {L, A, -B}}, {kN1, kN2, 0});
  triangle(27, {{L, A, B}, {T, 0, 0}, {L, -A, B}}, {kN1, 0, kN2});
  triangle(30, {{L, -A, B}, {T, 0, 0}, {L, -A, -B}}, {kN1, -kN2, 0});
  triangle(33, {{L, A, -B}, {T, 0, 0}, {L, -A, -B}}, {kN1, 0, -kN2});
}

// ---------------------------------------------------------------- life

TD3DArrow::TD3DArrow(TComponent* AOwner) : TD3DFrame(AOwner) {
  // The flags come before the colour because SetColor reads them to choose between opaque and
  // transparent.
  SetRenderFlags(rfOpaque | rfManaged);
  SetOptions(foFixedMatrix);
  SetColor(0xFFFF0000u);
}

TD3DArrow::~TD3DArrow() { DestroyTree(); }

TD3DArrow* TD3DArrow::CreateArrow(TComponent* Owner, const TCoord3DDbl& Position, const TCoord3DDbl& Direction,
                                  float Width, float Height, float Length, uint32_t Color) {
  auto* arrow = new TD3DArrow(Owner);
  arrow->SetPosition(Position);
  arrow->SetWidth(Width);
  arrow->SetHeight(Height);
  arrow->SetLength(Length);
  arrow->SetColor(Color);
  // SetDirection writes a whole new local matrix and carries the current position over, so the
  // position is set earlier.
  arrow->SetDirection(Direction);
  return arrow;
}

// ---------------------------------------------------------------- look

void TD3DArrow::SetColor(uint32_t Value) {
  if (Value == FColor) return;
  FColor = Value;
  TD3DColorValue c;
  D3DColorToColorValue(Value, c);
  FMaterial.Diffuse = {c.r, c.g, c.b, c.a};
  FMaterial.Ambient = FMaterial.Diffuse;
  // The state block holds the material: a block made already is made anew.
  if (FStateBlock) RecordStateBlock();
  const uint8_t flags = RenderFlags();
  // Swaps one flag for the other and leaves the rest, such as rfManaged, alone. Alpha 0x80 is
  // about 0.5 and makes the arrow transparent; 0xFF is exactly 1 and makes it opaque again.
  if (c.a < 1.0f && (flags & rfOpaque))
    SetRenderFlags(uint8_t((flags & ~rfOpaque) | rfTransparent));
  else if (c.a == 1.0f && (flags & rfTransparent))
    SetRenderFlags(uint8_t((flags & ~rfTransparent) | rfOpaque));
}

void TD3DArrow::SetDirection(const TCoord3DDbl& Direction) {
  const double h = double(Angle2D(TCoord2DDbl{Direction.x, Direction.y}));
  // The elevation above the xy plane; the length of Direction has no effect. For (3, 4, 5) the
  // horizontal part is 5, so e is 45 degrees.
  const double e = double(SafeArcTan2(Direction.z, std::hypot(Direction.x, Direction.y)));
  // A positive turn about y takes +z towards +x: the elevation turns +x up
  // by the opposite turn.
  TD3DMatrixDbl up, round, m;
  RotationYMatrix(up, -std::sin(e), std::cos(e));
  RotationZMatrix(round, std::sin(h), std::cos(h));
  // The elevation comes first, while the arrow still lies along +x and y is its tilting axis; the
  // turn about z then swings it to its heading.
  MultiplyRotation(m, up, round);
  const TCoord3DDbl p = Position();
  m._41 = p.x, m._42 = p.y, m._43 = p.z;
  SetLocalMatrix(m);
  FGeometryDirty = true;
}

// Several size changes before a draw cost one rebuild. The bounds are invalidated at once, since
// GetLocalBox works from the sizes and not from the vertices.
void TD3DArrow::SetSize(float& Field, float Value) {
  if (Value == Field) return;
  Field = Value;
  FGeometryDirty = true;
  InvalidateBounds();
}

void TD3DArrow::SetWidth(float Value) { SetSize(FWidth, Value); }
void TD3DArrow::SetHeight(float Value) { SetSize(FHeight, Value); }
void TD3DArrow::SetLength(float Value) { SetSize(FLength, Value); }

void TD3DArrow::GetLocalBox(TBox3DDbl& Box) {
  TD3DFrame::GetLocalBox(Box);
  const double A = FWidth / 2.0, B = FHeight / 2.0;
  // The tip is computed with the same formula as in BuildArrowVertices; change both together, or
  // the box no longer fits the arrow.
  const TBox3DDbl own{{0, -A, -B}, {FLength + 3 * std::max(A, B), A, B}};
  UnionBox(Box, own);
}

// ---------------------------------------------------------------- device

void TD3DArrow::CreateBuffers() {
  TD3DFrame::CreateBuffers();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  FIndexBuffer =
      d3d->BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, kArrowTriangleCount * 3, kArrowIndices);
  // Only the vertex buffer is refilled later, as the indices are the same for every size.
  // RebuildGeometry gives it its first contents.
  FVertexBuffer = d3d->BufferManager().CreateVertexBufferStatic(kArrowFVF, kArrowVertexCount, sizeof(TArrowVertex));
  RebuildGeometry();
}

void TD3DArrow::CreateStateBlocks() {
  TD3DFrame::CreateStateBlocks();
  RecordStateBlock();
}

void TD3DArrow::RecordStateBlock() {
  TDirect3D* d3d = Direct3D();
  // Without both buffers there is nothing to record. SetColor calls this again for a block that
  // exists, and the assignment frees the old one.
  if (!d3d || !FVertexBuffer || !FIndexBuffer) return;
  FStateBlock = d3d->StateBlockManager().CreateStateBlock(
      LitMaterialBlock("D3DArrow", kArrowFVF, FVertexBuffer.get(), FIndexBuffer.get(), FMaterial));
}

void TD3DArrow::ReleaseBuffers() {
  FVertexBuffer.reset();
  FIndexBuffer.reset();
  TD3DFrame::ReleaseBuffers();
}

void TD3DArrow::ReleaseStateBlocks() {
  FStateBlock.reset();
  TD3DFrame::ReleaseStateBlocks();
}

void TD3DArrow::RebuildGeometry() {
  BuildArrowVertices(FWidth, FHeight, FLength, FVertices);
  if (FVertexBuffer) {
    if (void* dst = FVertexBuffer->Lock(0, 0)) {
      std::memcpy(dst, FVertices, sizeof FVertices);
      FVertexBuffer->Unlock();
    }
  }
  FGeometryDirty = false;
}

void TD3DArrow::Draw() {
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FStateBlock) return;
  // The block was recorded with the vertex and index buffers, so they are not bound separately
  // here.
  FStateBlock->Apply();
  d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kArrowVertexCount, 0, kArrowTriangleCount);
}

void TD3DArrow::RenderOpaque() {
  TD3DFrame::RenderOpaque();
  if (!Direct3D() || !FVertexBuffer) return;
  // The rebuild must precede Draw, or the arrow would appear once more in its old size.
  if (FGeometryDirty) RebuildGeometry();
  Draw();
}

void TD3DArrow::RenderTransparent() {
  TD3DFrame::RenderTransparent();
  Draw();
}
