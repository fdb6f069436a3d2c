// TRudder: the pivoting rudder stock that turns to the steering angle;
// TRudderFoil: its blade, a hydrofoil that makes the steering force and
// can be swung up.
//
// TTiller: the handle on the stock, an elliptic beam along +x that tilts
// about y; TRudderJoystick: a stick on the tiller.
//
// The stock takes the helm at once: the container's steering input sets
// its angle, limited to [RzMin, RzMax], without dynamics of its own. The
// blade turns with the stock because it is its child. A rudder without a
// blade makes no force and writes the blade angle 0; one without a tiller
// writes zeros for the tiller; the state is always four bytes.
//
// Units: rad, rad/s, s. Main thread only.
#pragma once

#include <memory>

#include "boat/elliptic_beams.h"
#include "boat/foils.h"

class TDIControllerRel;
class TRudderFoil;
class TRudderJoystick;
class TTiller;

class TRudder : public TBoatFrame {
  KV_CLASS(TRudder, TBoatFrame)
 public:
  explicit TRudder(TComponent* AOwner);
  ~TRudder() override;

  // ---- overrides
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void Simulate(const TSimInfo& SimInfo) override;
  // Four bytes: the blade's Ry as a packed angle, then the tiller's.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  // The steering command, limited to [RzMin, RzMax]; the stock follows.
  void SetTargetAngle(float Value);
  float TargetAngle() const noexcept { return FTargetAngle; }
  TRudderFoil* Foil() const noexcept { return FFoil; }
  TTiller* Tiller() const noexcept { return FTiller; }

  // ---- published, stored with the boat
  uint8_t ControlMode = 0;
  float Ke = 4000;
  float Sensitivity = 0;
  // Rotation 1 is the stock's fixed tilt, rotation 2 the steering angle.
  double StockTilt() const noexcept { return Ry(); }
  void SetStockTilt(double Value) { SetRotationValue(1, Value); }

 private:
  TTiller* FTiller = nullptr;
  TRudderFoil* FFoil = nullptr;
  float FTargetAngle = 0;
  double FRemoteEndTime = 0;
  float FFoilRyRate = 0, FTillerRyRate = 0;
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

// Semi-axis Y is the beam's second, Z its first (the beam lies along +x).
class TTiller : public TEllipticBeam {
  KV_CLASS(TTiller, TEllipticBeam)
 public:
  explicit TTiller(TComponent* AOwner);
  ~TTiller() override;

  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;

  TRudderJoystick* Joystick() const noexcept { return FJoystick; }
  // TopZ − BottomZ; writing sets BottomZ 0 and TopZ the value.
  float Length() const noexcept { return TopZ() - BottomZ(); }
  void SetLength(float Value);
  float RadiusBottomY() const noexcept { return RadiusBottom2(); }
  void SetRadiusBottomY(float Value) { SetRadiusBottom2(Value); }
  float RadiusBottomZ() const noexcept { return RadiusBottom1(); }
  void SetRadiusBottomZ(float Value) { SetRadiusBottom1(Value); }
  float RadiusTopY() const noexcept { return RadiusTop2(); }
  void SetRadiusTopY(float Value) { SetRadiusTop2(Value); }
  float RadiusTopZ() const noexcept { return RadiusTop1(); }
  void SetRadiusTopZ(float Value) { SetRadiusTop1(Value); }

 private:
  TRudderJoystick* FJoystick = nullptr;
};

// A round stick along +z that turns about z and then about y, each
// within ±π.
class TRudderJoystick : public TEllipticBeam {
  KV_CLASS(TRudderJoystick, TEllipticBeam)
 public:
  explicit TRudderJoystick(TComponent* AOwner);

  float Length() const noexcept { return TopZ() - BottomZ(); }
  void SetLength(float Value);
  float Radius() const noexcept { return RadiusTop1(); }
  // max(Value, 0) in all four semi-axes.
  void SetRadius(float Value);
};
