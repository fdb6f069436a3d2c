// The packed forms of terrain heights, normals and colours that patch
// files and the patch nodes hold.
//
// Heights: 24-bit codes in steps of 1/512 m around 0 (code 8388608),
// clamped to −16384 ≤ h ≤ 16383 m. Normals: one byte, x and y as nibbles
// (NormalTable). Colours: RGB 5-6-5.
#pragma once

#include <cstdint>

inline constexpr float kHeightQuantum = 1.0f / 512.0f;

// The 24-bit code of a height (m); a height outside the range is clamped.
uint32_t EncodeHeight(float Height) noexcept;
// The height (m) of the low 24 bits of Code.
inline float DecodeHeight(uint32_t Code) noexcept {
  return static_cast<float>(static_cast<int32_t>(Code & 0xFFFFFF) - 8388608) * kHeightQuantum;
}
// Height code in bits 0..23, normal byte in bits 24..31.
inline uint32_t PackHeightNormal(uint32_t HeightCode, uint8_t Normal) noexcept {
  return (HeightCode & 0xFFFFFF) | (static_cast<uint32_t>(Normal) << 24);
}
inline uint8_t NormalOf(uint32_t HeightNormal) noexcept { return static_cast<uint8_t>(HeightNormal >> 24); }

inline uint16_t PackColor565(uint32_t R5, uint32_t G6, uint32_t B5) noexcept {
  return static_cast<uint16_t>(((R5 & 31) << 11) | ((G6 & 63) << 5) | (B5 & 31));
}
// $00RRGGBB for drawing: red × 8, green × 4, blue × 8; the low bits stay 0.
inline uint32_t ExpandColor565(uint16_t C) noexcept {
  return (static_cast<uint32_t>((C >> 11) & 31) << 19) | (static_cast<uint32_t>((C >> 5) & 63) << 10) |
         (static_cast<uint32_t>(C & 31) << 3);
}

// A node normal of the older patch files: x in bits 0..4 and y in bits
// 5..9, each 0..31 with 15 meaning 0, as the normal byte.
uint8_t NormalByteFrom5Bit(uint16_t Packed) noexcept;
