/*
 * Implements a steerable rudder assembly: a stock that turns about z, a blade and a tiller that
 * tilt about y, and a stick on the tiller. Inserting and removing children keeps the direct
 * pointers to blade, tiller and stick in step with the frame tree, and the steering and network
 * code works through those pointers. A steering command is limited and turns the stock at once.
 * Blade and tiller angles travel as four bytes; the receiver turns them into rates, which the
 * simulation step of a remote copy applies until the received end time.
 */
#include "boat/rudders.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine3d/input/input_controllers.h"
#include "foundation/number_packing.h"
#include "platform/core/typinfo.h"

static const TPropList* RudderProps() {
  // Built once, on the first call, and kept for the life of the program, so the returned pointer
  // stays valid.
  static const TPropList list{
      Prop::Ordinal("ControlMode", &TRudder::ControlMode, &TRudder::ControlMode, 0).Measures(quNumber),
      Prop::Float("Ke", &TRudder::Ke, &TRudder::Ke, 4000.0L).Measures(quNumber),
      Prop::Float("Ry", &TRudder::StockTilt, &TRudder::SetStockTilt).Measures(quAngle),
      Prop::Float("RzMin", &TRudder::RzMin, &TRudder::SetRzMin, -std::numbers::pi_v<long double> / 2).Measures(quAngle),
      Prop::Float("RzMax", &TRudder::RzMax, &TRudder::SetRzMax, std::numbers::pi_v<long double> / 2).Measures(quAngle),
      Prop::Float("Sensitivity", &TRudder::Sensitivity, &TRudder::Sensitivity).Measures(quFactor),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRudder, TBoatFrame, &RudderProps)

static const TPropList* RudderFoilProps() {
  static const TPropList list{
      Prop::Float("RyMin", &TRudderFoil::RyMin, &TRudderFoil::SetRyMin).Measures(quAngle),
      Prop::Float("RyMax", &TRudderFoil::RyMax, &TRudderFoil::SetRyMax).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRudderFoil, THydroFoil, &RudderFoilProps)

static const TPropList* TillerProps() {
  static const TPropList list{
      Prop::Integer("DiffuseColor", &TTiller::DiffuseColor, &TTiller::SetDiffuseColor, 0xFFFFFFFFLL).Measures(quNumber),
      Prop::Integer("SpecularColor", &TTiller::SpecularColor, &TTiller::SetSpecularColor, 0xFFFFFFFFLL)
          .Measures(quNumber),
      Prop::Float("SpecularPower", &TTiller::SpecularPower, &TTiller::SetSpecularPower, 25.0L).Measures(quFactor),
      Prop::Float("Length", &TTiller::Length, &TTiller::SetLength, 10.0L).Measures(quLength),
      Prop::Float("RadiusBottomY", &TTiller::RadiusBottomY, &TTiller::SetRadiusBottomY, 0.075L).Measures(quRadius),
      Prop::Float("RadiusBottomZ", &TTiller::RadiusBottomZ, &TTiller::SetRadiusBottomZ, 0.075L).Measures(quRadius),
      Prop::Float("RadiusTopY", &TTiller::RadiusTopY, &TTiller::SetRadiusTopY, 0.05L).Measures(quRadius),
      Prop::Float("RadiusTopZ", &TTiller::RadiusTopZ, &TTiller::SetRadiusTopZ, 0.05L).Measures(quRadius),
      Prop::Float("RyMin", &TTiller::RyMin, &TTiller::SetRyMin).Measures(quAngle),
      Prop::Float("RyMax", &TTiller::RyMax, &TTiller::SetRyMax).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TTiller, TEllipticBeam, &TillerProps)

static const TPropList* RudderJoystickProps() {
  static const TPropList list{
      Prop::Integer("DiffuseColor", &TRudderJoystick::DiffuseColor, &TRudderJoystick::SetDiffuseColor, 0xFFFFFFFFLL)
          .Measures(quNumber),
      Prop::Integer("SpecularColor", &TRudderJoystick::SpecularColor, &TRudderJoystick::SetSpecularColor,
                    0xFFFFFFFFLL).Measures(quNumber),
      Prop::Float("SpecularPower", &TRudderJoystick::SpecularPower, &TRudderJoystick::SetSpecularPower, 25.0L)
          .Measures(quFactor),
      Prop::Float("Length", &TRudderJoystick::Length, &TRudderJoystick::SetLength, 10.0L).Measures(quLength),
      Prop::Float("Radius", &TRudderJoystick::Radius, &TRudderJoystick::SetRadius, 0.05L).Measures(quRadius),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRudderJoystick, TEllipticBeam, &RudderJoystickProps)

namespace {
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
}  // namespace

TRudder::TRudder(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetRenderFlags(rfManaged);
  SetOptions(Options() | foStreamPosition | foStreamMass | foStreamCG | foStreamInertia);
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
  DefineRotation(raZ, rlNone, -kHalfPi, kHalfPi, 2);
}

// Called here rather than left to a base destructor, because virtual calls made while the tree is
// torn down still reach this class's overrides at this point.
TRudder::~TRudder() { DestroyTree(); }

namespace {

// Keeps the first child of a kind in Field; a second one stays in the tree
// and raises the error.
template <class T>
void TakeSingleChild(T*& Field, TDXComponent* Child, const char* Prefix) {
  // A child of another kind gives null and leaves Field alone, so the caller can offer the same
  // child to several fields in turn.
  auto* child = DynamicCast<T>(Child);
  if (!child) return;
  if (Field) throw ED3DFrameError(std::string(Prefix) + Child->ClassName() + " child object.");
  Field = child;
}

}  // namespace

void TRudder::InsertDXComponent(TDXComponent* Child) {
  // Taken before the base call, which may change the parent. Without it, inserting a child that is
  // already here again would find the field occupied by that same child and raise the error.
  const bool fresh = Child && Child->Parent() != this;
  TBoatFrame::InsertDXComponent(Child);
  if (!fresh) return;
  TakeSingleChild(FFoil, Child, "TRudder.InsertFrame: The rudder already has a ");
  TakeSingleChild(FTiller, Child, "TRudder.InsertFrame: The rudder already has a ");
}

void TRudder::RemoveDXComponent(TDXComponent* Child) {
  // Only the kept child clears its field. A refused second child that is still in the tree does
  // not move up; the field stays null until another one is inserted.
  if (Child == FFoil) FFoil = nullptr;
  if (Child == FTiller) FTiller = nullptr;
  TBoatFrame::RemoveDXComponent(Child);
}

void TRudder::SetTargetAngle(float Value) {
  // NaN passes through std::clamp unchanged, so it is dropped here and the last angle stays in
  // force.
  if (std::isnan(Value)) return;
  // std::clamp needs lo <= hi, so the limits are sorted first. With RzMin 0.6 and RzMax -0.6, a
  // command of 1.0 still gives 0.6.
  const double lo = std::min(RzMin(), RzMax()), hi = std::max(RzMin(), RzMax());
  FTargetAngle = static_cast<float>(std::clamp(static_cast<double>(Value), lo, hi));
  SetRz(FTargetAngle);
}

void TRudder::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  if (SimMode() != smRemote) return;
  // The stock is put back on the target angle in each remote step; the state bytes carry no
  // steering angle.
  SetRz(FTargetAngle);
  // Written as a negated "less than" so that a NaN time also ends the motion. Before the end time
  // each step adds rate times DT: 0.5 rad/s at 0.02 s moves the blade by 0.01 rad.
  if (!(SimInfo.Time < FRemoteEndTime)) return;
  if (FFoil) FFoil->SetRy(FFoil->Ry() + FFoilRyRate * SimInfo.DT);
  if (FTiller) FTiller->SetRy(FTiller->Ry() + FTillerRyRate * SimInfo.DT);
}

void TRudder::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Flags, (void)TimeStamp;
  // With too little room nothing is written and the cursor stays put, so no partial state goes
  // out.
  if (!Cursor.Fits(4)) return;
  const uint16_t a = PackAngle(FFoil ? static_cast<float>(FFoil->Ry()) : 0.0f);
  const uint16_t t = FTiller ? PackAngle(static_cast<float>(FTiller->Ry())) : 0;
  // Low byte first, whatever the machine's byte order: 0x1234 goes out as 0x34, 0x12. ReadNetState
  // joins the bytes in the same order.
  Cursor.Pos[0] = static_cast<uint8_t>(a);
  Cursor.Pos[1] = static_cast<uint8_t>(a >> 8);
  Cursor.Pos[2] = static_cast<uint8_t>(t);
  Cursor.Pos[3] = static_cast<uint8_t>(t >> 8);
  Cursor.Pos += 4;
}

void TRudder::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(4)) return;
  const float a = UnpackAngle(static_cast<uint16_t>(Cursor.Pos[0] | (Cursor.Pos[1] << 8)));
  const float t = UnpackAngle(static_cast<uint16_t>(Cursor.Pos[2] | (Cursor.Pos[3] << 8)));
  // All four bytes are consumed even if this rudder has no blade or tiller, so the next reader
  // starts at the right place.
  Cursor.Pos += 4;
  FRemoteEndTime = Info.EndTime;
  // The angle itself is not set here; only the rate from the present angle towards the received
  // one is stored, and Simulate carries out the turn.
  if (FFoil) FFoilRyRate = AngleRate(static_cast<float>(FFoil->Ry()), a);
  if (FTiller) FTillerRyRate = AngleRate(static_cast<float>(FTiller->Ry()), t);
}

TRudderFoil::TRudderFoil(TComponent* AOwner) : THydroFoil(AOwner) {
  // The range starts as 0 to 0, which holds the blade at 0 until RyMin and RyMax are set.
  DefineRotation(raY, rlClamp, 0, 0, 1);
  SetOptions(Options() | foStreamMass);
  FController = std::make_unique<TDIControllerRel>();
  FController->SetEnabled(true);
  // The delegate holds a plain pointer to this foil, so the controller must not outlive it; the
  // foil owns it for that reason.
  FController->OnChange = MakeDelegate<&TRudderFoil::LiftChanged>(this);
}

TRudderFoil::~TRudderFoil() {
  DestroyTree();
  FController.reset();
}

void TRudderFoil::LiftChanged(TObject* Sender, float Value) {
  (void)Sender;
  // The input is a change, not a position: at 0.5 rad an input of 0.1 asks for 0.6, within the
  // clamp. A NaN or infinity is skipped because it would spoil the angle that later inputs add to.
  if (std::isfinite(Value)) SetRy(Ry() + Value);
}

// ---------------------------------------------------------------- tiller

namespace {
constexpr uint8_t kStreamBody = foStreamPosition | foStreamMass | foStreamCG | foStreamInertia;
}  // namespace

TTiller::TTiller(TComponent* AOwner) : TEllipticBeam(AOwner) {
  SetOptions(Options() | kStreamBody);
  DefineRotation(raY, rlClamp, 0, 0, 1);
  SetAxis(baPlusX);
  SetCapStart(true);
  SetCapEnd(true);
  SetCorner(true);
}

TTiller::~TTiller() { DestroyTree(); }

void TTiller::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  TEllipticBeam::InsertDXComponent(Child);
  if (fresh) TakeSingleChild(FJoystick, Child, "TTiller.InsertFrame: The tiller already has a ");
}

void TTiller::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FJoystick) FJoystick = nullptr;
  TEllipticBeam::RemoveDXComponent(Child);
}

void TTiller::SetLength(float Value) {
  SetBottomZ(0);
  SetTopZ(Value);
}

TRudderJoystick::TRudderJoystick(TComponent* AOwner) : TEllipticBeam(AOwner) {
  SetOptions(Options() | kStreamBody);
  DefineRotation(raZ, rlWrap, -std::numbers::pi_v<float>, std::numbers::pi_v<float>, 2);
  DefineRotation(raY, rlWrap, -std::numbers::pi_v<float>, std::numbers::pi_v<float>, 1);
  SetCapStart(true);
  SetCapEnd(true);
  SetCorner(true);
}

void TRudderJoystick::SetLength(float Value) {
  SetBottomZ(0);
  SetTopZ(Value);
}

// A negative radius becomes 0, and all four semi-axes get the same value, so reading back one of
// them in Radius speaks for the whole stick.
void TRudderJoystick::SetRadius(float Value) {
  const float r = std::max(Value, 0.0f);
  SetRadii(r, r, r, r);
}
