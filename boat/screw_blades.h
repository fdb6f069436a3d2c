// The propeller's blade-element model: twelve blade positions around the
// shaft, each a blade element at a third of the diameter, with the inflow
// from momentum theory, the swirl of the wash and cavitation.
//
// Frame coordinates: x along the shaft (thrust positive forward), the
// blade angle θ measured from the vertical. Units: m, s, N, N·m, Pa, K.
#pragma once

#include <cstdint>

struct TScrewBlades {
  float AreaBlade = 0.007f;
  float Beta = 0.1f;
  int32_t NrBlades = 3;
  float Diameter = 0.2f;
  float PitchHoek = 0.7853982f;
  float WheelEffect = 0.08f;
  int32_t Dir = 1;
};

struct TScrewFlow {
  // Axial water speed at the hub relative to the propeller (0.9 of the
  // relative water velocity), m/s; negative when moving forward.
  double Ux = 0;
  // Water surface height above the hub, m.
  double Depth = 1;
  // Shaft speed, rad/s.
  double Omega = 0;
  double InducedVelocity = 0, Swirl = 0;
  double AirPressure = 101325;
  double WaterTemperature = 285.16;
};

struct TScrewLoad {
  double Force[3]{}, Moment[3]{};
  bool OutOfWater = false;
  int32_t Cavitating = 0;
};

// Vapour pressure of water, Pa, at T kelvin.
double WaterVapourPressure(double Kelvin);

TScrewLoad EvaluateScrew(const TScrewBlades& Blades, const TScrewFlow& Flow);

// The axial induction factor from thrust T at axial speed Ux for diameter D.
double ScrewInduction(double Thrust, double Ux, double D);
// The induced velocity the inflow settles towards: Induction·Ux, and at zero
// inflow the static momentum value −√(T/(2ρA)) so that it does not jump.
double ScrewInducedTarget(double Thrust, double Ux, double D);
// The swirl the wash settles towards for shaft moment Mx.
double ScrewSwirlTarget(double Mx, double Ux, double Induced, double Omega, double D);
