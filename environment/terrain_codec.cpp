#include "environment/terrain_codec.h"

#include <cmath>

uint32_t EncodeHeight(float Height) noexcept {
  float h = Height;
  if (!(h >= -16384.0f)) h = -16384.0f;  // NaN lands here too
  if (h > 16383.0f) h = 16383.0f;
  return static_cast<uint32_t>(static_cast<int32_t>(std::lround(h * 512.0f)) + 8388608);
}

uint8_t NormalByteFrom5Bit(uint16_t Packed) noexcept {
  // Division truncating toward zero maps 0..31 onto nibbles 0..15, 15 onto 7.
  const int x = (static_cast<int>(Packed & 31) - 15) / 2 + 7;
  const int y = (static_cast<int>((Packed >> 5) & 31) - 15) / 2 + 7;
  return static_cast<uint8_t>(x + 16 * y);
}
