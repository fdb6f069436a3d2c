// The fixed and movable fins under a hull: TKeel, a hydrofoil whose water
// surface the hull bottom can clip; TRotatingBoard, a centreboard that
// swings about y; TTranslatingBoard, a daggerboard that moves along z.
// Each is a child of a hull, which lists them and writes their states.
//
// Hull clipping: two points in the hull's coordinates give the line where
// the keel meets the hull bottom. While that line lies under the water the
// keel's wetted region ends at the line, so no water stands above the hull
// bottom. The height at a sample is interpolated along the line's
// horizontal direction (a line across the world x axis, as at a heading of
// 90°, interpolates as well as one along it); a line without horizontal
// extent gives its mean height everywhere. The pressure under the line is
// that of the level water surface, not of the line: a line
// tilted with the hull's trim or heel would otherwise press the keel
// along it, so that in a calm a fully submerged fin would push its boat
// (a body wholly under a level surface gets only its buoyancy, ρ·g·V
// straight up: Archimedes).
//
// A rotating board turns by Ry itself; RyMin and RyMax are the real
// swing range.
//
// Units: m, rad, m/s, rad/s, s. Main thread only.
#pragma once

#include <memory>

#include "boat/foils.h"

class TDIControllerRel;

class TKeel : public THydroFoil {
  KV_CLASS(TKeel, THydroFoil)
 public:
  explicit TKeel(TComponent* AOwner) : TKeel(AOwner, rlWrap) {}
  ~TKeel() override;

  // ---- overrides
  ISurfaceHeights* SampleSurface(double& MeanHeight) override;
  void LevelPressure(THydroForces& Water, const TD3DMatrixDbl& W, const TD3DMatrixDbl& InvW) override;

  // ---- published
  bool HullClippingDefined = false;
  // Two points (x, y, z each) in the coordinates of the keel's parent.
  float HullClipping[6]{};
  // The same in world coordinates, as of the last surface sample.
  const float (&HullClippingWorld() const noexcept)[6] { return FHullClippingWorld; }

 protected:
  TKeel(TComponent* AOwner, uint8_t RyLimitMode);
  void DefineProperties(TFiler& Filer) override;

 private:
  // The clipping line as the bound of the wetted region.
  class TClippedSurface : public ISurfaceHeights {
   public:
    void GetHeights(int32_t Count, TWaterSample* Samples) override;
    double X1 = 0, Y1 = 0, Z1 = 0, X2 = 0, Y2 = 0, Z2 = 0;
  };
  void ReadHullClipping(TReader& Reader);
  void WriteHullClipping(TWriter& Writer);

  float FHullClippingWorld[6]{};
  TClippedSurface FClipped;
  // Whether the last surface sample handed out the clipping line.
  bool FClippedInUse = false;
};

class TRotatingBoard : public TKeel {
  KV_CLASS(TRotatingBoard, TKeel)
 public:
  explicit TRotatingBoard(TComponent* AOwner);
  ~TRotatingBoard() override;

  void Simulate(const TSimInfo& SimInfo) override;
  // Two bytes: Ry as a packed angle.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  // Adds its input to Ry.
  TDIControllerRel& BoardController() const noexcept { return *FController; }
  // The range along x in which the board may slide; the board itself
  // neither moves nor limits its x.
  float XMax = 0, XMin = 0;
  bool Sliding() const noexcept { return XMin < XMax; }

 private:
  void BoardChanged(TObject* Sender, float Value);
  std::unique_ptr<TDIControllerRel> FController;
  double FRemoteEndTime = 0;
  float FRyRate = 0;
};

class TTranslatingBoard : public TKeel {
  KV_CLASS(TTranslatingBoard, TKeel)
 public:
  explicit TTranslatingBoard(TComponent* AOwner);
  ~TTranslatingBoard() override;

  void Simulate(const TSimInfo& SimInfo) override;
  // One byte: 255·(z − ZMin)/(ZMax − ZMin), 0 without a range; z is
  // clamped to the range before it is packed.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  // Moves z by its input, within ZMin..ZMax.
  TDIControllerRel& BoardController() const noexcept { return *FController; }
  float ZMax = 0, ZMin = 0;

 private:
  void BoardChanged(TObject* Sender, float Value);
  std::unique_ptr<TDIControllerRel> FController;
  double FRemoteEndTime = 0;
  float FZRate = 0;
};
