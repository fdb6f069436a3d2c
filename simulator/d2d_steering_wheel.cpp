#include "simulator/d2d_steering_wheel.h"

#include <algorithm>
#include <cmath>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/wheels.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/scenegraph/siminfo.h"
#include "platform/graphics/image_file.h"

KV_IMPLEMENT_CLASS(TD2DSteeringWheel, TD2DForm)

namespace {

constexpr double kPiD = 3.141592653589793;
constexpr float kDefaultRzFactor = 8.0f;
// Texture pixels of the 512 × 512 picture.
constexpr float kTextureSide = 512.0f;
struct TPixelRect {
  float Left, Top, Right, Bottom;
};
constexpr TPixelRect kWheelPicture{0, 256, 495, 511};
constexpr TPixelRect kMarkerStrip{496, 256, 511, 511};
// Side of the square cells (texture pixels) in which the picture is
// searched for visible texels.
constexpr int32_t kCell = 16;

// One quad of the wheel as two triangles: Width wide, reaching Length from
// the centre (Cx, Cy) towards the top of the screen before it is turned
// by Angle (rad, clockwise on the screen); the picture's top edge lies at
// the far end. Mirrored swaps the picture's left and right.
void WheelQuad(TD2DVertex* V, double Cx, double Cy, double Width, double Length, double Angle,
               const TPixelRect& Picture, bool Mirrored) {
  const double c = std::cos(Angle), s = std::sin(Angle);
  auto place = [&](TD2DVertex& v, double X, double Y, float U, float T) {
    v.x = float(Cx + X * c - Y * s);
    v.y = float(Cy + X * s + Y * c);
    v.z = KvD2DUtils::ScreenZ;
    v.rhw = 1.0f;
    v.color = 0xFFFFFFFFu;
    v.u = U / kTextureSide;
    v.v = T / kTextureSide;
  };
  const float uLeft = Mirrored ? Picture.Right : Picture.Left, uRight = Mirrored ? Picture.Left : Picture.Right;
  TD2DVertex tl, tr, bl, br;
  place(tl, -Width / 2, -Length, uLeft, Picture.Top);
  place(tr, Width / 2, -Length, uRight, Picture.Top);
  place(bl, -Width / 2, 0, uLeft, Picture.Bottom);
  place(br, Width / 2, 0, uRight, Picture.Bottom);
  V[0] = tl, V[1] = tr, V[2] = bl;
  V[3] = tr, V[4] = br, V[5] = bl;
}

}  // namespace

TD2DSteeringWheel::TD2DSteeringWheel(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                     bool DemoMode)
    : TD2DForm(Direct3D, DirectInput, DirectSound), FDemoMode(DemoMode) {
  SetCursor(crD2DHandPoint);
  SetFormOptions(0);
  FColor1 = FColor2 = FColor3 = FColor4 = 0xFF000000u;
  if (Direct3D) FTexture = Direct3D->TextureManager().CreateTexture("", D3DFMT_UNKNOWN, false, {});
}

TD2DSteeringWheel::~TD2DSteeringWheel() {
  DestroyTree();
  FTexture.reset();
}

void TD2DSteeringWheel::SetBoat(TBoat* Value) {
  if (Value == FBoat) return;
  FBoat = Value;
  // The overlay wheel turns as the boat's own first wheel does; a negative
  // factor turns it the other way. A boat without a wheel, or whose wheel
  // has no usable factor, turns it by the standard factor.
  FRzFactor = kDefaultRzFactor;
  TBoatFrames* parts = FBoat ? FBoat->Parts() : nullptr;
  if (parts && parts->GetWheelCount() > 0)
    if (const TWheel* wheel = parts->GetWheel(0)) {
      const float factor = wheel->RzFactor();
      if (std::isfinite(factor) && factor != 0) FRzFactor = factor;
    }
}

void TD2DSteeringWheel::SetBottomOffset(int32_t Value) {
  if (Value == FBottomOffset) return;
  SetTop(Top() - (Value - FBottomOffset));
  FBottomOffset = Value;
}

void TD2DSteeringWheel::SetTextureFile(const std::string& File) {
  if (FTexture) FTexture->SetFileName(File);
}

int32_t TD2DSteeringWheel::ParentWidth() const {
  const TD2DControl* p = ParentControl();
  return p ? p->Width() : Width() * 2;
}

int32_t TD2DSteeringWheel::ParentHeight() const {
  const TD2DControl* p = ParentControl();
  return p ? p->Height() : Top() + Height() + FBottomOffset;
}

int32_t TD2DSteeringWheel::TargetHeight() const {
  switch (FWheelMode) {
    case wmLarge: return ParentWidth() / 4;
    case wmSmall: return ParentWidth() / 8;
    default: return 0;
  }
}

void TD2DSteeringWheel::PlaceAtBottom() { SetTop(ParentHeight() - Height() - FBottomOffset); }

void TD2DSteeringWheel::CreateDeviceObjects() {
  TD2DForm::CreateDeviceObjects();
  const int32_t height = TargetHeight();
  SetBounds(ParentWidth() / 4, ParentHeight() - height - FBottomOffset, ParentWidth() / 2, height);
  FSlideRest = 0;
}

void TD2DSteeringWheel::Simulate(const TSimInfo& SimInfo) {
  TD2DForm::Simulate(SimInfo);
  const int32_t target = TargetHeight();
  if (Height() != target) {
    // W pixels a second, whole pixels; what a short frame leaves over
    // counts towards the next, so the slide never stalls.
    FSlideRest += double(Width()) * std::max(0.0f, SimInfo.RealDT);
    const int32_t step = int32_t(std::lround(std::floor(FSlideRest)));
    FSlideRest -= step;
    const int32_t gap = target - Height();
    const int32_t move = std::min(step, std::abs(gap));
    if (move > 0) SetHeight(Height() + (gap > 0 ? move : -move));
  } else {
    FSlideRest = 0;
  }
  PlaceAtBottom();
  TBoatFrames* parts = FBoat ? FBoat->Parts() : nullptr;
  FWheelValue = parts ? parts->SteeringController().Value() : 0.0f;
  Invalidate();
}

void TD2DSteeringWheel::BuildVertices(int32_t X, int32_t Y) {
  const double w = Width();
  const double cx = X + w / 2, cy = Y + w / 2;
  const double angle = -double(FWheelValue) * FRzFactor;
  WheelQuad(FVertices6, cx, cy, w, w / 2, angle, kWheelPicture, false);
  WheelQuad(FVertices6 + 6, cx, cy, w, w / 2, angle + kPiD, kWheelPicture, true);
  WheelQuad(FVertices6 + 12, cx, cy, w / 32, w / 2, angle, kMarkerStrip, false);
}

bool TD2DSteeringWheel::UpdateVisibleRuns() {
  IGfxTexture* t = FTexture ? FTexture->DeviceInterface() : nullptr;
  if (!t) return false;
  if (t == FRunsOf && FTexture->FileName() == FRunsFile) return FRunsRead;
  FRunsOf = t;
  FRunsFile = FTexture->FileName();
  FRunsRead = false;
  FRuns.clear();
  D3DSURFACE_DESC desc{};
  if (Failed(t->GetLevelDesc(0, desc)) || desc.Width != uint32_t(kTextureSide) || desc.Height != uint32_t(kTextureSide))
    return false;
  D3DLOCKED_RECT lr{};
  if (Failed(t->LockRect(0, lr, nullptr, D3DLOCK_READONLY))) return false;
  std::vector<D3DCOLOR> px(size_t(desc.Width) * desc.Height);
  ConvertToARGB(static_cast<const uint8_t*>(lr.pBits), uint32_t(lr.Pitch), desc.Format, desc.Width, desc.Height,
                px.data());
  t->UnlockRect(0);
  FRuns = VisibleRuns(px.data());
  FRunsRead = true;
  return true;
}

std::vector<TD2DSteeringWheel::TRun> TD2DSteeringWheel::VisibleRuns(const D3DCOLOR* Pixels) {
  const int32_t side = int32_t(kTextureSide);
  const auto visible = [&](int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
    // Texels X0..X1-1 and Y0..Y1-1 and one more on every side.
    for (int32_t y = std::max(Y0 - 1, 0); y <= std::min(Y1, side - 1); ++y)
      for (int32_t x = std::max(X0 - 1, 0); x <= std::min(X1, side - 1); ++x)
        if (Pixels[size_t(y) * size_t(side) + size_t(x)] >> 24) return true;
    return false;
  };
  std::vector<TRun> runs;
  const int32_t left = int32_t(kWheelPicture.Left), top = int32_t(kWheelPicture.Top);
  const int32_t right = int32_t(kWheelPicture.Right), bottom = int32_t(kWheelPicture.Bottom);
  for (int32_t y0 = top; y0 < bottom; y0 += kCell) {
    const int32_t y1 = std::min(y0 + kCell, bottom);
    int32_t runStart = -1;
    for (int32_t x0 = left;; x0 += kCell) {
      const bool inside = x0 < right;
      const bool shown = inside && visible(x0, y0, std::min(x0 + kCell, right), y1);
      if (shown && runStart < 0) runStart = x0;
      if (!shown && runStart >= 0) {
        runs.push_back({float(runStart), float(y0), float(std::min(x0, right)), float(y1)});
        runStart = -1;
      }
      if (!inside) break;
    }
  }
  return runs;
}

void TD2DSteeringWheel::PaintedQuads(const TD2DVertex* Whole, const std::vector<TRun>& Runs,
                                     std::vector<TD2DVertex>& Out) {
  Out.clear();
  Out.reserve(Runs.size() * 12 + 6);
  const TPixelRect& p = kWheelPicture;
  // A point of a wheel quad (its vertices as WheelQuad lays them) at the
  // picture's pixel (U, T): the quads are parallelograms, mapped
  // linearly.
  for (int q = 0; q < 2; ++q) {
    const TD2DVertex* v = Whole + 6 * q;
    const TD2DVertex &tl = v[0], &tr = v[1], &bl = v[2];
    const bool mirrored = q == 1;
    auto at = [&](float U, float T) {
      const double a = mirrored ? (p.Right - U) / (p.Right - p.Left) : (U - p.Left) / (p.Right - p.Left);
      const double b = (T - p.Top) / (p.Bottom - p.Top);
      TD2DVertex r = tl;
      r.x = float(tl.x + (double(tr.x) - tl.x) * a + (double(bl.x) - tl.x) * b);
      r.y = float(tl.y + (double(tr.y) - tl.y) * a + (double(bl.y) - tl.y) * b);
      r.u = U / kTextureSide;
      r.v = T / kTextureSide;
      return r;
    };
    // Corners in the quad's own order (its left edge first), so that the
    // triangles wind as the whole quad's do.
    for (const TRun& run : Runs) {
      const float near = mirrored ? run.Right : run.Left, far = mirrored ? run.Left : run.Right;
      const TD2DVertex a = at(near, run.Top), b = at(far, run.Top);
      const TD2DVertex c = at(near, run.Bottom), d = at(far, run.Bottom);
      for (const TD2DVertex& x : {a, b, c, b, d, c}) Out.push_back(x);
    }
  }
  Out.insert(Out.end(), Whole + 12, Whole + kVertexCount);
}

void TD2DSteeringWheel::BuildPaintedVertices() {
  if (UpdateVisibleRuns())
    PaintedQuads(FVertices6, FRuns, FPainted);
  else
    FPainted.assign(FVertices6, FVertices6 + kVertexCount);
}

void TD2DSteeringWheel::Paint(int32_t X, int32_t Y) {
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FBoat) return;
  BuildVertices(X, Y);
  BuildPaintedVertices();
  d3d->ApplyInternalBlock(TD3DInternalBlock::TexturedBlock);
  d3d->SetTexture(0, FTexture.get());
  // Linear magnification and minification, no mip levels.
  d3d->SetTextureFilters(1, 1, 0);
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, uint32_t(FPainted.size() / 3), FPainted.data());
  d3d->RestoreTextureFilters();
}

bool TD2DSteeringWheel::HitTest(int32_t X, int32_t Y) {
  if (!FBoat || !TD2DForm::HitTest(X, Y)) return false;
  const double r = Width() / 2.0;
  return std::hypot(X - r, Y - r) <= r;
}

void TD2DSteeringWheel::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DForm::MouseDown(Button, Shift, X, Y);
  FLastX = X, FLastY = Y;
  const double w = Width(), h = Height();
  if (!(h > 0) || !(w > 0)) {
    FDragFactor = 0;
    return;
  }
  // A grip near the rim steers more slowly per pixel than one near the hub.
  const double d = std::hypot(X - w / 2, Y - h);
  const double r = std::clamp(d, 0.1 * h, h);
  const double f = (1 - ((h - r) * 0.5) / h) * r / h;
  FDragFactor = float((kPiD / 4) / (w / 4) / f / FRzFactor);
}

void TD2DSteeringWheel::MouseMove(uint8_t Shift, int32_t X, int32_t Y) {
  TD2DForm::MouseMove(Shift, X, Y);
  const bool joystick = DirectInput() && DirectInput()->Joystick();
  TBoatFrames* parts = FBoat ? FBoat->Parts() : nullptr;
  if (LeftDown() && !FDemoMode && !joystick && parts && std::isfinite(FDragFactor))
    parts->SteeringController().Input(float(X - FLastX) * FDragFactor);
  FLastX = X, FLastY = Y;
}
