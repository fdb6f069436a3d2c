// The session status's bandwidth figure: bytes per second as kilobits or
// megabits per second (1 kilobit = 1024 bits), in the user's number format.
#pragma once

#include <string>

#include "foundation/format_settings.h"

// Rounds to tenths of kilobits first (halves to even): up to 99.9 with one
// decimal ("12.5 kBits/s"), 100 to 999 without ("640 kBits/s"), then
// megabits with one decimal ("1.2 MBits/s"). Negative or non-finite rates
// count as 0.
std::string BandwidthText(double bytesPerSecond, const TFormatSettings& fs = LocaleFormatSettings());
