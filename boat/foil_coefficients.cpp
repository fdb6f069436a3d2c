#include "boat/foil_coefficients.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kAlphaE = 3.081592559814453;

}  // namespace

TFoilSection::TFoilSection(double AR, double C, double Cd0) {
  const double r = AR > 0 ? 1 / AR : 1e6;
  K = (r < 0.125 ? 2.1 - 0.8 * r / 0.125 : 1.3 - 0.2 * (r - 0.125) / 0.875) * (1 + C);
  T = kPi * AR;
  S = T > 0 ? 5.6 / (5.6 / T + 1) : 0;
  Alpha0 = 2 * C * 1.6666666666666667 / 3;
  C1 = 0.8 + 5.6 * Alpha0 / 4;
  C2 = std::min(2 * Alpha0 * S, C1);
  AlphaS = S > 0 ? (C1 - C2) / S + Alpha0 : 1.4137166738510132;
  AlphaR = kPi - AlphaS;
  if (AlphaS > 1.413716694115407) AlphaS = 1.4137166738510132;
  Cd1 = (T > 0 ? C1 * C1 / T : 0) + Cd0;
  ClR = -0.75 * C1;
}

double FoilStallAngle(double AR, double Camber) { return TFoilSection(AR, Camber, 0).AlphaS; }

float ClothLuffShare(double LuffAngle, double Alpha) {
  const double a = std::fabs(Alpha);
  if (!(LuffAngle > 0) || a >= LuffAngle) return 0;
  if (a < LuffAngle / 3) return 1;
  return static_cast<float>(1 - (a - LuffAngle / 3) / (LuffAngle - LuffAngle / 3));
}

double ClothLuffAngle(double EntryAngle) { return 0.75 * std::max(EntryAngle, 0.0); }

TFoilCoefficients FoilCoefficients(double AR, double C, double Alpha, bool Rising, double Cd0, double Cl90,
                                   bool Cloth, double LuffAngle) {
  const TFoilSection s(AR, C, Cd0);
  const double a = std::fabs(Alpha);
  const double invT = s.T > 0 ? 1 / s.T : 0;
  const double cm1 = (-C - s.C1 / 4) / 4;
  const double l45 = 0.5 * s.K + 0.5 * Cl90, d45 = 0.5 * s.K - 0.5 * Cl90;
  const double m45 = -0.25 * s.K / 1.4142135623731, m90 = -0.25 * s.K;
  const double l135 = -0.5 * s.K + 0.5 * Cl90, d135 = 0.5 * s.K + 0.5 * Cl90;
  const double m135 = Rising ? 0.1 : -0.3;
  const double mr = Rising ? 0.4 * s.C1 : -0.2 * s.C1;
  auto frac = [a](double From, double To) { return To > From ? (a - From) / (To - From) : 1.0; };
  double cl, cd, cm;
  if (a < s.Alpha0) {
    // A cloth lifts on the line of its camber,
    // which crosses zero at minus twice the depth ratio (thin-aerofoil
    // theory's zero-lift angle of a parabolic arc, Abbott & von Doenhoff,
    // Theory of Wing Sections, 4.3) and meets the section's maximum lift at
    // Alpha0: a mainsail of 11 % depth gives 1.2 at 20° of attack and its
    // 1.5 at 29°, as soft sails do in the wind tunnel (Marchaj). A rigid
    // cambered section rises from zero.
    const double z = Cloth ? C / 2 : 0;
    cl = std::min(s.C2 * (a + z) / (s.Alpha0 + z), s.C1);
    cd = ((s.Alpha0 - a) / s.Alpha0 + 1) * Cd0 + cl * cl * invT;
    cm = (-C * a / s.Alpha0 - cl / 4) / 4;
  } else if (a < s.AlphaS) {
    cl = std::min((a - s.Alpha0) * s.S + s.C2, s.C1);
    cd = cl * cl * invT + Cd0;
    cm = (-C - cl / 4) / 4;
  } else if (a < kPi / 4) {
    const double f = frac(s.AlphaS, kPi / 4);
    cl = s.C1 + f * (l45 - s.C1);
    cd = s.Cd1 + f * (d45 - s.Cd1);
    cm = cm1 + f * (m45 - cm1);
  } else if (a < 3 * kPi / 4 || Cloth) {
    // The flat plate: its normal force, K·sin a, square to the chord. A
    // cloth with the flow from its leech gives no lift beyond it, and no
    // more than its skin's drag edge on: hauled in on a run, a lift of a
    // reversed wing would sail her backwards against the wind.
    const double sn = std::sin(a);
    cl = 0.5 * s.K * std::sin(2 * a) + Cl90 * sn * sn;
    cd = s.K * sn * sn - 0.5 * Cl90 * std::sin(2 * a);
    if (a < kPi / 2)
      cm = m45 + frac(kPi / 4, kPi / 2) * (m90 - m45);
    else if (a < 3 * kPi / 4)
      cm = m90 + frac(kPi / 2, 3 * kPi / 4) * (m135 - m90);
    else
      cd = std::max(cd, Cd0), cm = m135 * (1 - frac(3 * kPi / 4, kPi));
  } else if (a < s.AlphaR) {
    const double f = frac(3 * kPi / 4, s.AlphaR);
    cl = l135 + f * (s.ClR - l135);
    cd = d135 + f * (s.Cd1 - d135);
    cm = m135 + f * (mr - m135);
  } else if (a < kAlphaE) {
    const double f = frac(s.AlphaR, kAlphaE);
    cl = s.ClR + f * (-0.1 - s.ClR);
    cd = s.Cd1 + f * (Cd0 - s.Cd1);
    cm = mr + f * (-0.2 * s.C1 - mr);
  } else {
    cl = -0.1 * (kPi - std::min(a, kPi)) / (kPi - kAlphaE);
    cd = cl * cl * invT + Cd0;
    cm = 0;
  }
  // A cloth's profile drag grows with its lift, as the flow parts from its
  // leech and in the lee of its mast the harder it is loaded: soft sails in
  // the wind tunnel draw at lift-drag ratios of some 8-12 close-hauled,
  // their profile drag 0.03-0.05 at a lift of 1.2-1.4 (Marchaj), where
  // the section's own drag gives some 0.01. The share fades out through
  // the stall, where the flat plate's drag takes over.
  if (Cloth && a < kPi / 4) {
    constexpr double kClothProfileDrag = 0.02;
    cd += kClothProfileDrag * cl * cl * (a < s.AlphaS ? 1.0 : 1 - frac(s.AlphaS, kPi / 4));
  }
  TFoilCoefficients r;
  if (Alpha < 0) cl = -cl, cm = -cm;
  r.Cl = static_cast<float>(cl);
  r.Cd = static_cast<float>(cd);
  r.Cm = static_cast<float>(cm);
  r.Flapping = Cloth ? ClothLuffShare(LuffAngle, a) : 0.0f;
  r.ForwardFlow = a < kPi - 1.5 * s.AlphaS ? 1.0f : static_cast<float>((kPi - a) / (1.5 * s.AlphaS));
  return r;
}

void BladeCoefficients(double Camber, double Alpha, double& Cl, double& Cd) {
  constexpr double kCd0 = 0.005;
  const double a = std::fabs(Alpha);
  const TFoilSection s(10, Camber, kCd0);
  if (a < s.AlphaR) {
    const TFoilCoefficients c = FoilCoefficients(10, Camber, Alpha, false, kCd0, 0.12);
    Cl = c.Cl;
    Cd = c.Cd;
    return;
  }
  if (a >= kPi) {
    Cl = 0;
    Cd = kCd0;
    return;
  }
  const double f = (a - s.AlphaR) / (kPi - s.AlphaR);
  Cl = s.ClR * (1 - f) * (Alpha < 0 ? -1 : 1);
  Cd = s.Cd1 + f * (kCd0 - s.Cd1);
}
