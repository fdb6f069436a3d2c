/*
 * Formats a byte rate as kBits/s or MBits/s text; negative and non-finite rates show as zero.
 */
#include "server/bandwidth_text.h"

#include <cmath>

std::string BandwidthText(double bytesPerSecond, const TFormatSettings& fs) {
  const double x = std::isfinite(bytesPerSecond) && bytesPerSecond > 0 ? bytesPerSecond : 0.0;
  // Tenths of kilobits: x · 8 / 1024 · 10.
  const double t = std::nearbyint(x / 128.0 * 10.0);
  if (t <= 999) return FloatToStrF(t / 10, ffFixed, 7, 1, fs) + " kBits/s";
  // The rounded t picks the branch, so 99.96 kBits/s prints as 100, not 100.0.
  if (t <= 9999) return FloatToStrF(t / 10, ffFixed, 7, 0, fs) + " kBits/s";
  return FloatToStrF(t / 10000, ffFixed, 7, 1, fs) + " MBits/s";
}
