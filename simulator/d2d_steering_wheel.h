// TD2DSteeringWheel: the on-screen helm at the bottom centre of the 3D
// view, above the status bar. It shows the own boat's steering input as a
// turned wheel and steers the boat when dragged sideways with the left
// mouse button.
//
// The control is half its parent's width (W) wide; the wheel's centre lies
// at (W/2, W/2) in it, so the large mode (height W/2) shows the upper half
// of the wheel and the small mode (height W/4) its top quarter. The height
// slides towards the mode's height at W pixels per second of real time.
//
// The picture is a 512 × 512 texture whose lower half holds the half
// wheel (pixels 0, 256 to 495, 511) and the marker strip (496, 256 to 511,
// 511); the lower half of the wheel is the same picture mirrored and
// turned by half a turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d2d_quads.h"
#include "overlaygui/d2d_form.h"

class TBoat;
class TD3DTexture;

class TD2DSteeringWheel : public TD2DForm {
  KV_CLASS(TD2DSteeringWheel, TD2DForm)
 public:
  enum : uint8_t { wmHidden = 0, wmLarge = 1, wmSmall = 2 };
  // In a demonstration run (DemoMode) the wheel never steers.
  TD2DSteeringWheel(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound, bool DemoMode);
  ~TD2DSteeringWheel() override;

  // The own boat or null; takes the turning factor of its first steering
  // wheel part (8 without one, and for one that is not above 0 or not
  // finite).
  void SetBoat(TBoat* Value);
  TBoat* Boat() const noexcept { return FBoat; }
  // 0 hidden, 1 large, 2 small; other values hide the wheel. The height
  // follows over the next frames.
  void SetWheelMode(uint8_t Value) { FWheelMode = Value <= wmSmall ? Value : uint8_t(wmHidden); }
  uint8_t WheelMode() const noexcept { return FWheelMode; }
  // The status bar's height below the wheel, pixels; a change moves the
  // wheel by as much.
  void SetBottomOffset(int32_t Value);
  int32_t BottomOffset() const noexcept { return FBottomOffset; }
  // The image the texture shows ("wheel.tga" beside the interface skin).
  void SetTextureFile(const std::string& File);
  // The height the mode asks for: 0, parent width / 4 or parent width / 8.
  int32_t TargetHeight() const;

  // The boat's steering input of the last frame (0 without a boat), and
  // the wheel's turn per unit of it.
  float WheelValue() const noexcept { return FWheelValue; }
  float RzFactor() const noexcept { return FRzFactor; }
  // Steering input per pixel of sideways mouse movement, from the point
  // where the button went down.
  float DragFactor() const noexcept { return FDragFactor; }
  // The three quads (wheel, mirrored wheel, marker) as a triangle list of
  // six triangles, screen coordinates with the control at (X, Y).
  void BuildVertices(int32_t X, int32_t Y);
  const TD2DVertex* Vertices() const noexcept { return FVertices6; }
  static constexpr int32_t kVertexCount = 18;
  // A run of cells of the wheel picture, texture pixels.
  struct TRun {
    float Left, Top, Right, Bottom;
  };
  // The runs of the 512 × 512 picture Pixels (A8R8G8B8, rows top down).
  static std::vector<TRun> VisibleRuns(const D3DCOLOR* Pixels);
  // The two wheel quads of Whole (as BuildVertices lays them) over Runs,
  // then the marker quad, into Out.
  static void PaintedQuads(const TD2DVertex* Whole, const std::vector<TRun>& Runs, std::vector<TD2DVertex>& Out);

  void CreateDeviceObjects() override;
  void Simulate(const TSimInfo& SimInfo) override;
  void Paint(int32_t X, int32_t Y) override;
  void UpdateVertices(int32_t X, int32_t Y) override { BuildVertices(X, Y); }
  bool HitTest(int32_t X, int32_t Y) override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseMove(uint8_t Shift, int32_t X, int32_t Y) override;

 private:
  void PlaceAtBottom();
  // The picture's runs of cells with visible texels, read again when the
  // texture changes; false when it cannot be read.
  bool UpdateVisibleRuns();
  // What Paint draws of the three quads: where the texture can be read,
  // the two wheel quads only over the runs of their picture's cells that
  // hold a texel with any alpha (a one-texel margin for the filter), since
  // the rest of the half wheel blends to nothing; else the quads whole.
  void BuildPaintedVertices();
  int32_t ParentWidth() const;
  int32_t ParentHeight() const;

  bool FDemoMode;
  TBoat* FBoat = nullptr;
  float FRzFactor = 8.0f;
  float FWheelValue = 0;
  std::unique_ptr<TD3DTexture> FTexture;
  TD2DVertex FVertices6[kVertexCount]{};
  // Runs of the wheel picture worth drawing, of the texture RunsOf;
  // RunsRead false when it could not be read.
  std::vector<TRun> FRuns;
  const void* FRunsOf = nullptr;
  std::string FRunsFile;
  bool FRunsRead = false;
  std::vector<TD2DVertex> FPainted;
  int32_t FLastX = 0, FLastY = 0;
  float FDragFactor = 0;
  uint8_t FWheelMode = wmLarge;
  int32_t FBottomOffset = 0;
  // Pixels of height not yet moved (the slide runs in whole pixels).
  double FSlideRest = 0;
};
