// The foil coefficient model shared by foils, sails and propeller blades:
// lift, drag and moment coefficients of a cambered section over the whole
// circle of angles of attack, from attached flow through stall to flow
// from behind.
//
// Near flow from straight behind the lift falls linearly to zero at π, so
// that it has no step where the last two angle bands meet.
#pragma once

struct TFoilCoefficients {
  float Cl = 0, Cd = 0, Cm = 0;
  // 1 where a cambered cloth flaps (small angles), 0 where it is full.
  float Flapping = 0;
  // 1 with the flow from ahead, falling to 0 with the flow from behind.
  float ForwardFlow = 1;
};

// The section's angle bands for aspect ratio AR and camber C.
struct TFoilSection {
  double K, T, S, Alpha0, C1, C2, AlphaS, AlphaR, Cd1, ClR;
  TFoilSection(double AR, double C, double Cd0);
};

// Alpha in radians, any value; AR above 0. Cd0 and Cl90 as in a foil's file.
// A Cloth (a sail) meeting the flow from behind, past 3π/4, is a plate the
// flow parts from at its leech: its force stands square to its chord, as
// between π/4 and 3π/4, where a rigid section flies backwards as a wing.
TFoilCoefficients FoilCoefficients(double AR, double Camber, double Alpha, bool Rising, double Cd0, double Cl90,
                                   bool Cloth = false);

// The propeller blade's section: aspect ratio 10, Cd0 0.005, Cl90 0.12;
// beyond the reverse-stall angle lift fades to 0 and drag to Cd0 at π.
void BladeCoefficients(double Camber, double Alpha, double& Cl, double& Cd);

// The stall angle, rad, of a section (where the linear range ends).
double FoilStallAngle(double AR, double Camber);
