#include "boat/screw_blades.h"

#include <cmath>
#include <numbers>

#include "boat/foil_coefficients.h"

namespace {

constexpr double kPi = std::numbers::pi;
// ρ·π/8 and ρ·π for sea water of 1011 kg/m³.
constexpr double kThrustScale = 397.01877159741014;
constexpr double kSwirlScale = 3176.150172779281;

double SafeAtan2(double Y, double X) { return (X == 0 && Y == 0) ? 0 : std::atan2(Y, X); }

double WrapPi(double A) {
  A = std::fmod(A + kPi, 2 * kPi);
  if (A < 0) A += 2 * kPi;
  return A - kPi;
}

}  // namespace

double WaterVapourPressure(double Kelvin) {
  const double t = Kelvin - 273.16;
  if (t > 20) return 7000 - (40 - t) * 235;
  if (t > 7.5) return 2300 - (20 - t) * 104;
  return 1000 - (7.5 - t) * 66.66666666666667;
}

TScrewLoad EvaluateScrew(const TScrewBlades& B, const TScrewFlow& F) {
  TScrewLoad r;
  const double d = F.Depth, r3 = B.Diameter / 3.0;
  r.OutOfWater = B.Diameter / 2.0 + d <= 0;
  const double pv = WaterVapourPressure(F.WaterTemperature);
  for (int k = 11; k >= 0; --k) {
    const double th = k * kPi / 6, ct = std::cos(th), st = std::sin(th);
    const double h = d - r3 * ct;
    if (h <= 0) continue;
    const double ua = F.Ux + F.InducedVelocity;
    const double ut = (F.Omega - F.Swirl - F.Omega * ct * B.WheelEffect) * r3;
    const double v2 = ua * ua + ut * ut;
    const double phi = SafeAtan2(-ua, ut);
    // A left-handed screw (Dir −1) is the mirror image of a right-handed
    // one: its blades' chords lie at π − pitch from the rotation plane's
    // +ut axis, as the flow's angle φ mirrors to π − φ, so that the two
    // hands driven either way give the same thrust, and torque and walk of
    // opposite sense. (Its chords at −pitch would be a right-handed blade
    // turned leading edge last.)
    const double chord = B.Dir < 0 ? kPi - B.PitchHoek : B.PitchHoek;
    const double alpha = WrapPi(chord - phi);
    double cl, cd;
    BladeCoefficients(B.Beta, alpha, cl, cd);
    cl *= 1.25;
    const double q = 505.5 * v2;
    const double p = 9917.91 * h + F.AirPressure;
    // The suction face is the back of the blade or, with the lift turned
    // round (astern, or a left-handed blade), its face: either cavitates.
    if (p - 2 * q * std::fabs(cl) < pv) {
      cl *= 0.5;
      ++r.Cavitating;
    }
    const double l = cl * q * B.AreaBlade, dr = cd * q * B.AreaBlade;
    const double a = l * std::cos(phi) - dr * std::sin(phi);
    const double b = l * std::sin(phi) + dr * std::cos(phi);
    r.Force[0] += a, r.Force[1] += b * ct, r.Force[2] += b * st;
    r.Moment[0] += -r3 * b, r.Moment[1] += r3 * a * ct, r.Moment[2] += r3 * a * st;
  }
  const double scale = B.NrBlades / 12.0;
  for (int i = 0; i < 3; ++i) r.Force[i] *= scale, r.Moment[i] *= scale;
  return r;
}

double ScrewInduction(double Thrust, double Ux, double D) {
  const double sign = Ux > 0 ? 1 : (Ux < 0 ? -1 : 0);
  const double denom = kThrustScale * D * D * (Ux * Ux + 1e-12);
  if (denom <= 0) return 0;
  const double ct = -sign * Thrust / denom;
  return ct < -1 ? -0.5 * std::sqrt(-ct - 1) - 0.5 : 0.5 * std::sqrt(ct + 1) - 0.5;
}

double ScrewInducedTarget(double Thrust, double Ux, double D) {
  if (!(D > 0)) return 0;
  const double k = kThrustScale * D * D;
  if (std::fabs(Ux) < 1e-6) return -(Thrust >= 0 ? 1 : -1) * 0.5 * std::sqrt(std::fabs(Thrust) / k);
  return ScrewInduction(Thrust, Ux, D) * Ux;
}

double ScrewSwirlTarget(double Mx, double Ux, double Induced, double Omega, double D) {
  const double d4 = D * D * D * D;
  if (!(d4 > 0)) return 0;
  double s = -32 * Mx / (kSwirlScale * (std::fabs(Ux + Induced) + 1) * d4);
  if (Omega <= 0 && s < Omega / 2) s = Omega / 2;
  if (Omega > 0 && s > Omega / 2) s = Omega / 2;
  return s;
}
