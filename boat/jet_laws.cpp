#include "boat/jet_laws.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
}  // namespace

double DiscBelow(double R, double X) {
  if (!(R > 0)) return 0;
  if (X > R) return kPi * R * R;
  if (X < -R) return 0;
  const double theta = std::acos(std::clamp(-X / R, -1.0, 1.0));
  return std::max(0.0, R * R * theta + X * R * std::sin(theta));
}

double DiscCorner(double R, double X, double Y) {
  if (!(R > 0)) return 0;
  const double full = kPi * R * R;
  if (std::hypot(X, Y) < R) {
    // The right triangle between the two cut lines and the circle, and the
    // circular segment beyond its hypotenuse.
    const double p = std::sqrt(R * R - X * X), q = std::sqrt(R * R - Y * Y);
    const double mx = (-Y + p) / 2, my = (q + X) / 2;
    const double L = std::hypot(mx, my);
    const double theta = std::acos(std::clamp(L / R, -1.0, 1.0));
    return std::max(0.0, (p + Y) * (q - X) / 2 + R * R * theta - L * R * std::sin(theta));
  }
  if (X > 0) return Y < 0 ? 0 : std::max(0.0, full - DiscBelow(R, X));
  if (Y < 0) return DiscBelow(R, Y);
  return std::max(0.0, (full - DiscBelow(R, X)) - DiscBelow(R, -Y));
}

TJetAreas JetPartition(double R, double Hy, double Hz) {
  TJetAreas a;
  if (!(R > 0)) return a;
  const double full = kPi * R * R;
  const double X = -Hz, Y = Hy;
  a.Nozzle = DiscBelow(R, X);
  a.Starboard = DiscCorner(R, X, Y);
  a.Port = std::max(0.0, full - a.Nozzle - a.Starboard);
  return a;
}

double JetSpeed(double ShaftSpeed, double JetSpeedMax, double GearRatio, double MaxRPM) {
  const double top = GearRatio * MaxRPM * 2 * kPi / 60;
  if (!(top > 0)) return 0;
  return std::max(0.0, ShaftSpeed) * JetSpeedMax / top;
}

double PumpLoadTorque(double ShaftSpeed, double TMax, double GearRatio, double MaxRPM) {
  const double top = GearRatio * MaxRPM * 2 * kPi / 60;
  if (!(top > 0)) return 0;
  const double s = ShaftSpeed / top;
  // The engine's largest torque, through the gear, at the top speed.
  return -(TMax / GearRatio) * s * std::fabs(s);
}

double NozzleThrust(double FlowArea, double JetSpeed, double V) {
  if (!(FlowArea > 0) || !(JetSpeed > 0)) return 0;
  return FlowArea * kJetWaterDensity * JetSpeed * std::max(0.0, JetSpeed - V);
}

double PowerLimitedJetSpeed(double Power, double Area, double V) {
  if (!(Power > 0) || !(Area > 0)) return 0;
  const double v = std::max(0.0, V);
  // x³ − v²x − c = 0 for x = Vj, increasing and convex beyond v: Newton's
  // steps from above it fall onto the root without passing it.
  const double c = 2 * kJetPumpEfficiency * Power / (kJetWaterDensity * Area);
  double x = v + std::cbrt(c);
  for (int i = 0; i < 20; ++i) {
    const double f = x * (x * x - v * v) - c, d = 3 * x * x - v * v;
    if (!(d > 0)) break;
    const double next = x - f / d;
    if (!(next < x)) break;
    x = next;
  }
  return x;
}
