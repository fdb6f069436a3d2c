// The packing routines and smoothing rates of the boat's network state.
// Pure functions; the wire format fixes every bit.
#pragma once

#include <cstdint>

// Sign in bit 15, a 6-bit exponent with bias 32 in bits 9..14, the top 9
// mantissa bits in bits 0..8; magnitudes below 2⁻³² give 0, too large ones
// saturate to $7FFF (positive) or $FFFF (negative). NaN packs as 0.
uint16_t Pack16Float(float Value);
// The inverse; 0 when the low 15 bits are 0.
float Unpack16Float(uint16_t Bits);
// An angle in −2π..2π as round((a + 2π)·65535/(4π)), ties to even;
// angles outside the range are clamped to it.
uint16_t PackAngle(float Angle);
float UnpackAngle(uint16_t Bits);

// The session's send period, s (0.2 until the connection type sets it).
float SendPeriod();
// Values not positive and finite are ignored.
void SetSendPeriod(float Seconds);
// (Received − Current)·0.5 / send period.
float LinearRate(float Current, float Received);
// The difference brought into [−π, π), times 0.5 / send period.
float AngleRate(float Current, float Received);
