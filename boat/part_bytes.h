// The small encodings the parts share: little-endian 16-bit fields of
// their state bytes, and the lists of numbers of their streamed points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine3d/scenegraph/d3d_frames.h"
#include "platform/core/filer.h"

inline void PutNet16(uint8_t* P, uint16_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}
inline uint16_t GetNet16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
// At the cursor, which moves on by 2; the caller checks that 2 bytes fit.
inline void PutNet16(TNetWriteCursor& C, uint16_t V) {
  PutNet16(C.Pos, V);
  C.Pos += 2;
}
inline uint16_t GetNet16(TNetReadCursor& C) {
  const uint16_t v = GetNet16(C.Pos);
  C.Pos += 2;
  return v;
}

// Reads a streamed list of numbers, keeping the first N in Values; answers
// how many the list held, so that the caller can refuse another count.
template <size_t N>
int ReadFloatList(TReader& Reader, float (&Values)[N]) {
  int n = 0;
  Reader.ReadListBegin();
  while (!Reader.EndOfList()) {
    const float f = static_cast<float>(Reader.ReadFloat());
    if (n < static_cast<int>(N)) Values[n] = f;
    ++n;
  }
  Reader.ReadListEnd();
  return n;
}

template <size_t N>
void WriteFloatList(TWriter& Writer, const float (&Values)[N]) {
  Writer.WriteListBegin();
  for (float v : Values) Writer.WriteSingle(v);
  Writer.WriteListEnd();
}
