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
// A cloth flaps while the wind meets its luff at less than LuffAngle (rad;
// fully below a third of it; ClothLuffShare): the camber sets its lift
// curve, the luff angle only where it flaps. A rigid section never flaps.
TFoilCoefficients FoilCoefficients(double AR, double Camber, double Alpha, bool Rising, double Cd0, double Cl90,
                                   bool Cloth = false, double LuffAngle = 0);

// The share of a cloth that flaps with the wind at Alpha (rad, either side)
// to its luff: 1 below a third of LuffAngle, 0 from LuffAngle on.
float ClothLuffShare(double LuffAngle, double Alpha);

// The angle of attack (rad) from which a cloth whose luff meets its chord
// at EntryAngle stands full. The wind-tunnel curves of soft sails (Marchaj,
// Aero-hydrodynamics of Sailing) show a sail luffing below some 5-10° of
// attack and drawing fully near 20° for the 20-26° entry of a mainsail's
// 8-12 % belly: three quarters of the entry angle, flapping wholly below a
// quarter of it.
double ClothLuffAngle(double EntryAngle);

// The propeller blade's section: aspect ratio 10, Cd0 0.005, Cl90 0.12;
// beyond the reverse-stall angle lift fades to 0 and drag to Cd0 at π.
void BladeCoefficients(double Camber, double Alpha, double& Cl, double& Cd);

// The stall angle, rad, of a section (where the linear range ends).
double FoilStallAngle(double AR, double Camber);
