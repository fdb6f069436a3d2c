// The water-jet drive's laws, apart from its parts: how the reversing
// bucket's intake plane divides the jet's round cross-section between the
// nozzle and the two outlets, the jet speed from the shaft speed, the
// pump's load and the nozzle's thrust.
//
// The jet reaches JetSpeedMax when the shaft turns at the engine's largest
// speed through its gear, GearRatio·ωmax; the pump's load is scaled the
// same way, so that it takes the engine's largest torque there. The nozzle
// pushes with the momentum of the jet relative to the water it enters,
// ṁ·max(0, Vj − V), V the water's axial speed: nothing once the boat runs
// as fast as its jet. Zero or negative divisors (MaxRPM, GearRatio) give
// no jet and no load.
//
// Units: m, m², m/s, rad/s, N, N·m, kg/m³.
#pragma once

// Sea water, kg/m³.
inline constexpr double kJetWaterDensity = 1011.0;

// Areas of the jet disc of radius R centred at (Hy, Hz) in the intake's
// y-z plane, m²: below the intake's y axis (to the nozzle), above it on
// the +y side (starboard outlet) and on the −y side (port outlet). They
// add up to πR².
struct TJetAreas {
  double Nozzle = 0, Starboard = 0, Port = 0;
};
TJetAreas JetPartition(double R, double Hy, double Hz);
// The area of the disc of radius R (centre 0) with b < X.
double DiscBelow(double R, double X);
// The area of the disc with b > X and a > −Y.
double DiscCorner(double R, double X, double Y);

// Jet speed, m/s, from the shaft speed (rad/s; astern gives 0).
double JetSpeed(double ShaftSpeed, double JetSpeedMax, double GearRatio, double MaxRPM);
// The pump's torque on the shaft, N·m, against its turning; TMax is the
// engine's largest torque, N·m.
double PumpLoadTorque(double ShaftSpeed, double TMax, double GearRatio, double MaxRPM);
// Nozzle thrust, N, along the nozzle's +x, with the water's axial speed
// past the nozzle V (positive when the boat moves ahead).
double NozzleThrust(double FlowArea, double JetSpeed, double V);
// A waterjet pump's efficiency (the pump makers' published figures for
// mixed-flow jet pumps lie between 0.88 and 0.92).
inline constexpr double kJetPumpEfficiency = 0.9;
// The fastest jet, m/s, that Power (W) taken by the pump can drive through
// a jet of Area (m²) whose water enters at the boat's speed V (m/s, ahead;
// its ram head counts only ahead): ½·ρ·A·Vj·(Vj² − V²) = η·Power, the
// jet's kinetic power gained from the water taken in. Without it a pump
// at its rated speed would throw out more power than its engine gives,
// most of all at rest.
double PowerLimitedJetSpeed(double Power, double Area, double V);
