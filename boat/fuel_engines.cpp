#include "boat/fuel_engines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/axles.h"
#include "boat/boat_files.h"
#include "boat/boat_services.h"
#include "boat/electrics.h"
#include "boat/boats.h"
#include "boat/foils.h"
#include "boat/levers.h"
#include "boat/tanks.h"
#include "boat/water_squirts.h"
#include "engine3d/input/input_controllers.h"
#include "environment/ext_scene.h"
#include "foundation/number_packing.h"
#include "foundation/scalars.h"
#include "platform/core/typinfo.h"

static const TPropList* FuelEngineProps() {
  static const TPropList list{
      Prop::Float("GearRatio", &TFuelEngine::GearRatio, &TFuelEngine::GearRatio, 0.6L).Measures(quFactor),
      Prop::Float("MaxPower", &TFuelEngine::MaxPower, &TFuelEngine::MaxPower, 10.0L).Measures(quNumber),
      Prop::Float("MaxRPM", &TFuelEngine::MaxRPM, &TFuelEngine::MaxRPM, 2000.0L).Measures(quNumber),
      Prop::Float("MinRPM", &TFuelEngine::MinRPM, &TFuelEngine::MinRPM, 200.0L).Measures(quNumber),
      Prop::Float("InertiaEngine", &TFuelEngine::InertiaEngine, &TFuelEngine::InertiaEngine, 2.0L).Measures(quInertia),
      Prop::Float("MinThrottle", &TFuelEngine::MinThrottle, &TFuelEngine::MinThrottle).Measures(quNumber),
      Prop::Float("CanClutch", &TFuelEngine::CanClutch, &TFuelEngine::CanClutch).Measures(quFactor),
      Prop::Float("SlipMotor", &TFuelEngine::SlipMotor, &TFuelEngine::SlipMotor, 0.2L).Measures(quFactor),
      Prop::Float("Efficiency", &TFuelEngine::Efficiency, &TFuelEngine::Efficiency, 0.6L).Measures(quFactor),
      Prop::Component("FuelTank", &TFuelEngine::FuelTank, &TFuelEngine::SetFuelTank),
      Prop::Float("FuelUse", &TFuelEngine::FuelUse, &TFuelEngine::FuelUse, 0.25L).Measures(quNumber),
      Prop::Float("MaxOilPress", &TFuelEngine::MaxOilPress, &TFuelEngine::MaxOilPress, 750000.0L).Measures(quNumber),
      Prop::Float("TimeConstOilPress", &TFuelEngine::TimeConstOilPress, &TFuelEngine::TimeConstOilPress, 3.0L)
          .Measures(quNumber),
      Prop::Float("MaxWaterPress", &TFuelEngine::MaxWaterPress, &TFuelEngine::MaxWaterPress, 25000.0L)
          .Measures(quNumber),
      Prop::Float("R_kw", &TFuelEngine::R_kw, &TFuelEngine::R_kw, 500000.0L).Measures(quNumber),
      Prop::Float("OmegaMax_kw", &TFuelEngine::OmegaMax_kw, &TFuelEngine::OmegaMax_kw).Measures(quNumber),
      Prop::Float("MaxTempCooling", &TFuelEngine::MaxTempCooling, &TFuelEngine::MaxTempCooling, 90.0L)
          .Measures(quNumber),
      Prop::Float("TimeConstIncrease", &TFuelEngine::TimeConstIncrease, &TFuelEngine::TimeConstIncrease, 100.0L)
          .Measures(quNumber),
      Prop::Float("NomVoltage", &TFuelEngine::NomVoltage, &TFuelEngine::SetNomVoltage, 12.0L).Measures(quNumber),
      Prop::Float("MaxCurrent", &TFuelEngine::MaxCurrent, &TFuelEngine::SetMaxCurrent, 40.0L).Measures(quNumber),
      Prop::Float("MinGeneratorVoltage", &TFuelEngine::MinGeneratorVoltage, &TFuelEngine::MinGeneratorVoltage, 12.0L)
          .Measures(quNumber),
      Prop::Float("MaxGeneratorVoltage", &TFuelEngine::MaxGeneratorVoltage, &TFuelEngine::MaxGeneratorVoltage, 14.0L)
          .Measures(quNumber),
      Prop::Float("RPMMinGeneratorVoltage", &TFuelEngine::RPMMinGeneratorVoltage,
                  &TFuelEngine::RPMMinGeneratorVoltage, 31.415926L).Measures(quNumber),
      Prop::Float("RPMMaxGeneratorVoltage", &TFuelEngine::RPMMaxGeneratorVoltage,
                  &TFuelEngine::RPMMaxGeneratorVoltage, 83.775803L).Measures(quNumber),
      Prop::Integer("Cilinders", &TFuelEngine::Cilinders, &TFuelEngine::Cilinders, 2).Measures(quCount),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TFuelEngine, TBoatFrame, &FuelEngineProps)

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// A / B, or 0 where B is 0 or the quotient is no finite number.
// The shaft's sub-steps in one pass, at most.
constexpr int32_t kMaxShaftSubSteps = 400;
// Below this shaft speed (rad/s) the load's rise with the speed is taken
// from this speed, so that a shaft at rest gets a finite slope.
constexpr double kLoadReferenceOmega = 10;

double Quot(double A, double B) {
  if (B == 0) return 0;
  const double q = A / B;
  return std::isfinite(q) ? q : 0;
}

constexpr int32_t kEngineVolume = -1250;

TExtScene* EnvironmentOf(TD3DFrame& Frame) {
  TScene* scene = Frame.Scene();
  return scene && scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(scene) : nullptr;
}

}  // namespace

TFuelEngine::TFuelEngine(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetOptions(Options() | foStreamPosition | foStreamMass);
  SetRenderFlags(rfManaged);
  UpdateMaxTorque();
  FThrottleController = std::make_unique<TDIControllerRel>();
  FThrottleController->SetScale(4.0f);
  FThrottleController->SetReverse(true);
  FThrottleController->SetEnabled(true);
  FThrottleController->SetActive(true);
  FThrottleController->OnChange = MakeDelegate<&TFuelEngine::ThrottleChanged>(this);
}

TFuelEngine::~TFuelEngine() {
  DestroyTree();
  if ((FState & esStarter) && Circuit) Circuit->AddLoad(-kStarterLoad);
  if (Circuit) Circuit->RemoveEngine(this);
  Circuit = nullptr;
  FThrottleController.reset();
  for (TLever* l : FLevers) l->EngineGone();
}

void TFuelEngine::ThrottleChanged(TObject* Sender, float Value) {
  (void)Sender;
  SetThrottle(FThrottle + Value);
}

void TFuelEngine::SetFuelTank(TTank* Value) {
  if (Value == FFuelTank) return;
  if (FFuelTank) RemoveFreeNotification(FFuelTank);
  FFuelTank = Value;
  if (Value) FreeNotification(Value);
}

void TFuelEngine::Notification(TComponent* AComponent, TOperation Operation) {
  TBoatFrame::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFuelTank) FFuelTank = nullptr;
}

void TFuelEngine::RefreshGroundQuery() {
  for (auto it = FFoils.rbegin(); it != FFoils.rend(); ++it) static_cast<THydroFoil*>(*it)->RefreshGroundQuery();
}

void TFuelEngine::SetPumpLoad(bool Value) {
  if (Value == FPumpLoad) return;
  FPumpLoad = Value;
  UpdateSounds();
}

// ---------------------------------------------------------------- sounds

void TFuelEngine::SetDirectSound(TDirectSound* Value) {
  FEngineSound.reset();
  FCoolingSound.reset();
  TBoatFrame::SetDirectSound(Value);
  if (!Value) return;
  std::string folder;
  GetResourcePath(this, 1, folder);
  TBoat* boat = Boat();
  const std::string top = boat ? boat->Folder : std::string();
  if (const std::optional<std::string> file = ResolveBoatFile(top, folder, "Engine.wav")) {
    FEngineSound = CreateBoatSound(Value, *file, true, 25);
    if (FEngineSound) FEngineSound->SetVolume(kEngineVolume);
  }
  if (const std::optional<std::string> file = ResolveBoatFile(top, folder, "Coolwater.wav")) {
    FCoolingSound = CreateBoatSound(Value, *file, false, 15);
    if (FCoolingSound) FCoolingSound->SetVolume(-2000);
  }
}

void TFuelEngine::UpdateSounds() {
  if (!FEngineSound) return;
  if (!Running() && !FPumpLoad) {
    if (FEngineSound->Playing()) FEngineSound->Stop();
  } else if (Simulating() && !FEngineSound->Playing()) {
    FEngineSound->SetVolume(kEngineVolume);
    FEngineSound->Play();
  }
}

void TFuelEngine::AddLever(TLever* Lever) {
  if (Lever && std::find(FLevers.begin(), FLevers.end(), Lever) == FLevers.end()) FLevers.push_back(Lever);
}

void TFuelEngine::RemoveLever(TLever* Lever) { std::erase(FLevers, Lever); }

void TFuelEngine::InsertDXComponent(TDXComponent* Child) {
  if (auto* foil = DynamicCast<THydroFoil>(Child); foil && Child->Parent() != this) {
    TBoatFrame::InsertDXComponent(Child);
    if (std::find(FFoils.begin(), FFoils.end(), Child) == FFoils.end()) FFoils.push_back(Child);
    return;
  }
  if (auto* axle = DynamicCast<TAxle>(Child); axle && Child->Parent() != this) {
    if (FAxle)
      throw ED3DFrameError("TFuelEngine.InsertFrame: The FuelEngine already has a " +
                           std::string(Child->ClassName()) + " child object.");
    TBoatFrame::InsertDXComponent(Child);
    FAxle = axle;
    return;
  }
  if (auto* squirt = DynamicCast<TWaterSquirt>(Child); squirt && Child->Parent() != this) {
    if (FWaterSquirt)
      throw ED3DFrameError("TFuelEngine.InsertFrame: The FuelEngine already has a " +
                           std::string(Child->ClassName()) + " child object.");
    TBoatFrame::InsertDXComponent(Child);
    FWaterSquirt = squirt;
    return;
  }
  TBoatFrame::InsertDXComponent(Child);
}

void TFuelEngine::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FAxle) FAxle = nullptr;
  if (Child == FWaterSquirt) FWaterSquirt = nullptr;
  std::erase(FFoils, Child);
  TBoatFrame::RemoveDXComponent(Child);
}

void TFuelEngine::SetNomVoltage(float Value) {
  FNomVoltage = Value;
  FInternalResistance = static_cast<float>(Quot(FNomVoltage, FMaxCurrent));
}

void TFuelEngine::SetMaxCurrent(float Value) {
  FMaxCurrent = Value;
  FInternalResistance = static_cast<float>(Quot(FNomVoltage, FMaxCurrent));
}

void TFuelEngine::UpdateMaxTorque() { FMaxTorque = static_cast<float>(Quot(60000.0 * MaxPower, kTwoPi * MaxRPM)); }

bool TFuelEngine::ScrewAxle() const { return FAxle && FAxle->IsScrewFrame(); }

void TFuelEngine::UpdateTargetRPM() {
  const double idle = IdleRPM(), t = std::fabs(FThrottle);
  if (ScrewAxle())
    FTargetRPM = static_cast<float>(std::max(idle + (MaxRPM - idle) * Quot(t - CanClutch, 1 - CanClutch), idle));
  else
    FTargetRPM = static_cast<float>(idle + (MaxRPM - idle) * t);
}

void TFuelEngine::UpdateClutch() {
  if (std::fabs(FThrottle) <= CanClutch) {
    if (std::fabs(FPrevThrottle) > CanClutch) FDeclutched = false;
    FInNeutral = true;
  } else {
    FInNeutral = FDeclutched;
  }
}

void TFuelEngine::StartEngine(float AThrottle) {
  FState |= esStartRequested;
  FStartThrottle = AThrottle;
  SetContact(true);
  SetStarter(true);
}

void TFuelEngine::SetContact(bool On) {
  if (On) {
    FState |= esContact;
  } else {
    if ((FState & esStarter) && Circuit) Circuit->AddLoad(-kStarterLoad);
    FState &= static_cast<uint16_t>(~(esStarter | esContact | esRunning));
  }
  UpdateSounds();
}

void TFuelEngine::SetStarter(bool On) {
  if (On) {
    if ((FState & esContact) && !(FState & esStarter) && FThrottle <= CanClutch) {
      FState |= esStarter;
      if (Circuit) Circuit->AddLoad(kStarterLoad);
    }
  } else if (FState & esStarter) {
    FState &= static_cast<uint16_t>(~esStarter);
    if (Circuit) Circuit->AddLoad(-kStarterLoad);
  }
  UpdateSounds();
}

void TFuelEngine::SetThrottle(float Value) {
  if (Value == FThrottle || std::isnan(Value)) return;
  FThrottle = std::clamp(Value, std::min(MinThrottle, 1.0f), 1.0f);
  UpdateTargetRPM();
  FGearDirection = FThrottle < 0 ? -1.0f : 1.0f;
  const double span = 1.0 - MinThrottle;
  const float lever = span > 0 ? static_cast<float>(((FThrottle - MinThrottle) / span - 0.5) * 2) : 0.0f;
  for (TLever* l : FLevers) l->SetPosition(lever);
  UpdateClutch();
  UpdateSounds();
}

void TFuelEngine::SetClutch(bool Value) {
  if (std::fabs(FThrottle) <= CanClutch) FDeclutched = Value;
}

void TFuelEngine::SetIdleIncrease(float Value) {
  if (Value == FIdleIncrease || std::isnan(Value)) return;
  FIdleIncrease = std::clamp(Value, 0.0f, FMaxIdleIncrease);
  UpdateTargetRPM();
}

void TFuelEngine::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  if (TExtScene* scene = EnvironmentOf(*this)) AirTemperature = scene->AirTemperature();
  UpdateSounds();
  UpdateTargetRPM();
  FCoolingTemp = AirTemperature - 273.16f;
  UpdateMaxTorque();
}

void TFuelEngine::PreSimulate() {
  TBoatFrame::PreSimulate();
  FPrevShaftOmega = FShaftOmega;
  FPrevThrottle = FThrottle;
}

float TFuelEngine::CurveTorque() const { return static_cast<float>(CurveTorqueAt(FRPM)); }

double TFuelEngine::SlipBand() const {
  // The governor cuts the fuel at its high idle, a few per cent above the
  // rated speed (marine diesel and outboard governors hold 3 to 8 %): the
  // slip band above the target never reaches past it, so an engine that
  // a light load lets run free stays at its rated speed rather than
  // racing past it.
  const double band = SlipMotor * FTargetRPM;
  const double room = (1 + kGovernorDroop) * MaxRPM - FTargetRPM;
  return std::max(std::min(band, room), 0.0);
}

double TFuelEngine::CurveTorqueAt(double RPM) const {
  const double idle = IdleRPM();
  if (RPM < 0) return 0;
  if (RPM < idle) return Quot(RPM, idle) * FMaxTorque;
  if (RPM <= FTargetRPM) return FMaxTorque;
  const double band = SlipBand();
  // A zero slip band is a vertical fall: no torque above the target.
  const double f = band == 0 ? 0 : 1 - Quot(RPM - FTargetRPM, band);
  return std::max(f * FMaxTorque, -0.5 * FMaxTorque);
}

double TFuelEngine::CurveTorqueSlope(double RPM) const {
  const double band = SlipBand();
  if (RPM <= FTargetRPM || band == 0) return 0;
  const double fall = Quot(RPM - FTargetRPM, band);
  return 1 - fall > -0.5 ? -Quot(FMaxTorque, band) : 0;
}

double TFuelEngine::StepShaft(double Omega, double DT, double Accel, double Coupling, double Load,
                              double LoadSlope, bool Turning) const {
  const double rpmPerOmega = Quot(60.0, kTwoPi * GearRatio);
  const double omega0 = Omega;
  // The engine's torque at a shaft speed, and how steeply it falls there.
  const auto torque = [&](double W) {
    const double rpm = W * rpmPerOmega;
    double t = FStarterTorque + Coupling * (Load + LoadSlope * (W - omega0));
    if (Turning)
      t += CurveTorqueAt(rpm);
    else if (rpm > 0)
      t += -0.5 * FMaxTorque;
    return t;
  };
  const auto falling = [&](double W) {
    const double engine = Turning ? CurveTorqueSlope(W * rpmPerOmega) * rpmPerOmega : 0;
    return std::min(engine, 0.0) + std::min(Coupling * LoadSlope, 0.0);
  };
  // Sub-steps no longer than the shaft's time constant at the start, each
  // taken implicitly in the falling part of the torque, so that a long
  // frame neither overshoots the speed where the torques balance nor
  // swings about it; the balance itself is the same at every step length.
  const double stiffness = -Accel * falling(Omega);
  const int32_t n = std::clamp(static_cast<int32_t>(std::ceil(DT * stiffness)), 1, kMaxShaftSubSteps);
  const double h = DT / n;
  for (int32_t i = 0; i < n; ++i) {
    const double delta = Quot(h * Accel * torque(Omega), 1 - h * Accel * falling(Omega));
    const double next = Omega + delta;
    // A stopped engine's friction brakes the shaft to rest, never beyond.
    Omega = !Turning && Omega > 0 && next < 0 && Coupling == 0 ? 0 : next;
  }
  return Omega;
}

void TFuelEngine::Simulate(const TSimInfo& SimInfo) {
  const bool local = SimMode() == smPhysics;
  const double dt = SimInfo.DT;
  const bool hasFuel = FFuelTank && FFuelTank->Volume() > 0;
  const bool wasRunning = Running();
  // 1.
  if (local) {
    FStarterTorque = (FState & esStarter) ? static_cast<float>(Quot(12000.0 * Efficiency * MaxPower, kTwoPi * MaxRPM)) : 0;
    if ((FState & esContact) && FRPM > 0.8f * IdleRPM() && hasFuel) {
      FState |= esRunning;
      if (FState & esStartRequested) {
        FState &= static_cast<uint16_t>(~esStartRequested);
        SetStarter(false);
        FStarterTorque = 0;
        SetThrottle(FStartThrottle);
      }
      if (!wasRunning) UpdateSounds();
    }
  }
  // 2.
  TBoatFrame::Simulate(SimInfo);
  // 3.
  if (SimMode() == smRemote) {
    SimulateRemoteSound(dt);
    return;
  }
  if (SimMode() != smPhysics) return;
  // 4.
  if (FAxle && FAxle->IsScrewFrame() && FAxle->OutOfWater && Running()) {
    FState &= static_cast<uint16_t>(~esRunning);
    UpdateSounds();
  }

  // 5. Shaft speed from the torques. The load torque is the axle's of the
  // last pass, at the shaft speed of then; in between it is taken to change
  // with the speed by the slope the axle tells (a propeller's square law
  // where it tells none), so that the step stays stable however long it is.
  const bool free = !FAxle || (ScrewAxle() && std::fabs(FThrottle) <= CanClutch) || FDeclutched;
  const bool turning = Running() || (FState & esStarter) != 0;
  if (free) {
    FShaftOmega = static_cast<float>(
        StepShaft(FPrevShaftOmega, dt, Quot(GearRatio, InertiaEngine), 0, 0, 0, turning));
    if (FAxle) FAxle->ShaftSpeed = 0;
  } else {
    const double coupling = FAxle->Dir() * FGearDirection * GearRatio;
    const double tl = FAxle->LoadTorque;
    // The driven part's own slope where it tells one, else the square law.
    const double reference = std::max(std::fabs(static_cast<double>(FPrevShaftOmega)), kLoadReferenceOmega);
    const double slope = FAxle->HasLoadSlope ? FAxle->Dir() * FGearDirection * FAxle->LoadTorqueSlope
                         : FPrevShaftOmega >= 0 ? 2 * tl / reference
                                                : -2 * tl / reference;
    FShaftOmega = static_cast<float>(StepShaft(FPrevShaftOmega, dt, Quot(GearRatio, 1.3 * InertiaEngine), coupling,
                                               tl, slope, turning));
    FAxle->ShaftSpeed = FAxle->Dir() * FGearDirection * FShaftOmega;
  }
  // 6.
  FRPM = static_cast<float>(Quot(60.0 * FShaftOmega, kTwoPi * GearRatio));

  // 7. Torque curve.
  const bool cranking = (FState & esStarter) != 0;
  if (!Running() && !cranking) {
    if (FRPM > 0) {
      FEngineTorque = -0.5f * FMaxTorque;
    } else {
      FEngineTorque = 0;
      FRPM = 0;
    }
  } else {
    FEngineTorque = CurveTorque();
  }
  // 8.
  FSoundFrequency = static_cast<int32_t>(std::nearbyint(4.0 * (FPumpLoad ? MaxRPM : FRPM) + 7500));
  if (FEngineSound) {
    FEngineSound->SetFrequency(FSoundFrequency);
    FEngineSound->SetVolume(kEngineVolume);
    FEngineSound->SetPosition(WorldPosition());
  }
  // 9.
  FFuelPower = static_cast<float>(Quot(kTwoPi * FRPM / 60 * FEngineTorque, Efficiency));

  // 10.1
  if (!FFuelTank || FFuelTank->Volume() <= 0) {
    const bool stops = Running() || FPumpLoad;
    FState &= static_cast<uint16_t>(~esRunning);
    FPumpLoad = false;
    if (stops) UpdateSounds();
  }
  // 10.2 FuelUse is litres per kWh and power is in W: 1 l/kWh = 1e-3 m³ / 3.6e6 J.
  if (FFuelTank) {
    double burn = 0;
    if (FPumpLoad)
      burn = 2.78e-10 * dt * FuelUse * MaxPower * 1000 * Efficiency;
    else if (Running())
      burn = 2.78e-10 * dt * FuelUse * FFuelPower;
    // A negative flow (engine braking) never refills the tank.
    if (burn > 0) FFuelTank->RemoveFluid(static_cast<float>(burn));
  }
  // 10.3
  FOilPressure = FilterStep(Running() ? MaxOilPress : 0.0f, FOilPressure, TimeConstOilPress, static_cast<float>(dt));

  // 10.4
  const double we = kTwoPi * FRPM / 60, wm = kTwoPi * MaxRPM / 60;
  if (Running()) {
    FWaterPressure = static_cast<float>(Quot(std::fabs(we) * MaxWaterPress, wm));
    const double x = Quot(FWaterPressure, R_kw);
    if (OmegaMax_kw == 0) {
      FCoolingFlow = static_cast<float>(x);
    } else {
      const double turns = OmegaMax_kw * Quot(we, wm) * SimInfo.Time / kTwoPi;
      const double phi = kTwoPi * (turns - std::floor(turns));
      const double s = std::sin(phi);
      FCoolingFlow = static_cast<float>(4 * x * std::max(s * s - 0.5, 0.0));
    }
    if (FCoolingFlow <= x) {
      FSplashReady = true;
    } else if (FSplashReady) {
      FSplashReady = false;
      if (FCoolingSound) {
        FCoolingSound->SetPosition(WorldPosition());
        FCoolingSound->Play();
      }
    }
  } else {
    FWaterPressure = 0;
    FCoolingFlow = 0;
  }
  if (TExtScene* scene = EnvironmentOf(*this)) AirTemperature = scene->AirTemperature();

  const double step = Quot(dt, TimeConstIncrease);
  if (Running()) {
    const double k = std::min(1.0, step * Quot(std::fabs(FFuelPower), MaxPower * 1000.0));
    FCoolingTemp = static_cast<float>(FCoolingTemp + (MaxTempCooling - FCoolingTemp) * k);
  } else {
    const double k = std::min(1.0, 0.2 * step);
    FCoolingTemp = static_cast<float>(FCoolingTemp + ((AirTemperature - 273.16) - FCoolingTemp) * k);
  }

  const double aw = std::fabs(we);
  if (aw < RPMMinGeneratorVoltage)
    FGeneratorVoltage = 0;
  else if (aw >= RPMMaxGeneratorVoltage)
    FGeneratorVoltage = MaxGeneratorVoltage;
  else
    FGeneratorVoltage = static_cast<float>(
        MinGeneratorVoltage + (MaxGeneratorVoltage - MinGeneratorVoltage) *
                                  Quot(aw - RPMMinGeneratorVoltage, RPMMaxGeneratorVoltage - RPMMinGeneratorVoltage));
  // 10.7
  if (FWaterSquirt) FWaterSquirt->SetSpeed(2 * FCoolingFlow);
}

void TFuelEngine::SimulateRemoteSound(double DT) {
  if (!FEngineSound) return;
  const double f = std::clamp(FSoundFrequency + static_cast<double>(FSoundFrequencyRate) * DT, 100.0, 100000.0);
  FSoundFrequency = static_cast<int32_t>(std::nearbyint(f));
  FEngineSound->SetFrequency(FSoundFrequency);
  FEngineSound->SetPosition(WorldPosition());
}

// ---------------------------------------------------------------- network state

void TFuelEngine::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  if (Running()) Flags |= NetFlag;
  const size_t size = (Flags & NetFlag) ? 4 : 2;
  if (!Cursor.Fits(size)) return;
  auto put = [&](uint16_t v) {
    Cursor.Pos[0] = static_cast<uint8_t>(v);
    Cursor.Pos[1] = static_cast<uint8_t>(v >> 8);
    Cursor.Pos += 2;
  };
  if (Flags & NetFlag) put(Pack16Float(static_cast<float>(FSoundFrequency)));
  put(PackAngle(static_cast<float>(Ry())));
  if (FAxle) FAxle->WriteNetState(Cursor, Flags, TimeStamp);
}

void TFuelEngine::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  const bool running = (Info.Flags & NetFlag) != 0;
  if (!Cursor.Fits(running ? 4 : 2)) return;
  FRemoteEndTime = Info.EndTime;
  if (running) {
    const float f = Unpack16Float(static_cast<uint16_t>(Cursor.Pos[0] | (Cursor.Pos[1] << 8)));
    Cursor.Pos += 2;
    if (FEngineSound && !FEngineSound->Playing()) {
      FEngineSound->SetVolume(kEngineVolume);
      FEngineSound->Play();
    }
    FSoundFrequencyRate = LinearRate(static_cast<float>(FSoundFrequency), f);
  } else {
    if (FEngineSound && FEngineSound->Playing()) FEngineSound->Stop();
    FSoundFrequencyRate = 0;
  }
  // The drive's angle is carried for the sender's dashboard only.
  Cursor.Pos += 2;
  if (FAxle) FAxle->ReadNetState(Cursor, Info);
}
