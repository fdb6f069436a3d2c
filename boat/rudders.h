// TRudder: the pivoting rudder stock that turns to the steering angle;
// TRudderFoil: its blade, a hydrofoil that makes the steering force and
// can be swung up.
//
// The stock takes the helm at once: the container's steering input sets
// its angle, limited to [RzMin, RzMax], without dynamics of its own. The
// blade turns with the stock because it is its child. Tillers and their
// joysticks are not built yet; a rudder writes its tiller bytes as zeros.
//
// Units: rad, rad/s, s. Main thread only.
#pragma once

#include <memory>

#include "boat/foils.h"

class TDIControllerRel;
class TRudderFoil;

class TRudder : public TBoatFrame {
  KV_CLASS(TRudder, TBoatFrame)
 public:
  explicit TRudder(TComponent* AOwner);
  ~TRudder() override;

  // ---- overrides
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void Simulate(const TSimInfo& SimInfo) override;
  // Four bytes: the blade's Ry as a packed angle, then the tiller's (0).
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  // The steering command, limited to [RzMin, RzMax]; the stock follows.
  void SetTargetAngle(float Value);
  float TargetAngle() const noexcept { return FTargetAngle; }
  TRudderFoil* Foil() const noexcept { return FFoil; }

  // ---- published, stored with the boat
  uint8_t ControlMode = 0;
  float Ke = 4000;
  float Sensitivity = 0;
  // Rotation 1 is the stock's fixed tilt, rotation 2 the steering angle.
  double StockTilt() const noexcept { return Ry(); }
  void SetStockTilt(double Value) { SetRotationValue(1, Value); }

 private:
  TRudderFoil* FFoil = nullptr;
  float FTargetAngle = 0;
  double FRemoteEndTime = 0;
  float FFoilRyRate = 0;
};

class TRudderFoil : public THydroFoil {
  KV_CLASS(TRudderFoil, THydroFoil)
 public:
  explicit TRudderFoil(TComponent* AOwner);
  ~TRudderFoil() override;

  // Adds its input to the blade's swing-up angle.
  TDIControllerRel& LiftController() const noexcept { return *FController; }

 private:
  void LiftChanged(TObject* Sender, float Value);
  std::unique_ptr<TDIControllerRel> FController;
};
