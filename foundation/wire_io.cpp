/*
 * Moves record fields between memory and a byte buffer through a cursor that starts at offset 0. A
 * fixed-width call asks Need for its bytes; Need checks the room left, advances the cursor and
 * returns the address where the field begins. LoadLE and StoreLE then convert between those bytes
 * and an integer, and floats travel as the integer with the same bits. The buffer carries no field
 * tags, so calls must follow the record's layout, with Seek for jumps.
 */
#include "foundation/wire_io.h"

#include <bit>
#include <cstring>

#include "platform/core/exceptions.h"

namespace {

template <class T>
T LoadLE(const uint8_t* p) noexcept {
  T v = 0;
  // Shifting byte by byte makes the result independent of the host's byte order and of p's
  // alignment: bytes 34 12 (hex) load as 0x1234.
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
  return v;
}

template <class T>
void StoreLE(uint8_t* p, T v) noexcept {
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

const uint8_t* TWireReader::Need(size_t n) {
  // FPos never exceeds FSize, so the subtraction cannot wrap, while FPos + n could for a huge n. A
  // failed call leaves the cursor where it was.
  if (n > FSize - FPos)
    throw EWireFormatError("%s is too short: %zu bytes needed at offset %zu, %zu left.", FRecord, n,
                           FPos, FSize - FPos);
  const uint8_t* p = FData + FPos;
  FPos += n;
  return p;
}

uint8_t TWireReader::U8() { return *Need(1); }
uint16_t TWireReader::U16() { return LoadLE<uint16_t>(Need(2)); }
uint32_t TWireReader::U32() { return LoadLE<uint32_t>(Need(4)); }
uint64_t TWireReader::U64() { return LoadLE<uint64_t>(Need(8)); }
float TWireReader::F32() { return std::bit_cast<float>(U32()); }
double TWireReader::F64() { return std::bit_cast<double>(U64()); }

TGUID TWireReader::GUID() {
  TGUID g;
  g.D1 = U32();
  g.D2 = U16();
  g.D3 = U16();
  std::memcpy(g.D4, Need(8), 8);
  return g;
}

std::string TWireReader::StringField(size_t fieldBytes) {
  // Need moves the cursor, so the offset of the length byte is kept for the error text.
  const size_t start = FPos;
  const uint8_t* p = Need(fieldBytes);
  if (fieldBytes == 0) return std::string();
  const size_t n = p[0];
  // In a 16-byte field a length of 15 passes and 16 raises; by then the cursor already stands
  // after the field.
  if (n > fieldBytes - 1)
    throw EWireFormatError("%s: the text field at offset %zu holds %zu characters, at most %zu fit.",
                           FRecord, start, n, fieldBytes - 1);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

const uint8_t* TWireReader::Bytes(size_t n) { return Need(n); }

void TWireReader::Seek(size_t offset) {
  if (offset > FSize)
    throw EWireFormatError("%s is too short: offset %zu lies beyond its %zu bytes.", FRecord, offset,
                           FSize);
  FPos = offset;
}

uint8_t* TWireWriter::Need(size_t n) {
  if (n > FCapacity - FPos)
    throw EWireFormatError("%s does not fit its buffer: %zu bytes at offset %zu, capacity %zu.",
                           FRecord, n, FPos, FCapacity);
  uint8_t* p = FData + FPos;
  FPos += n;
  // The length only grows: after ten bytes, seeking to 0 and rewriting four still leaves it at 10.
  if (FPos > FLength) FLength = FPos;
  return p;
}

void TWireWriter::U8(uint8_t v) { *Need(1) = v; }
void TWireWriter::U16(uint16_t v) { StoreLE(Need(2), v); }
void TWireWriter::U32(uint32_t v) { StoreLE(Need(4), v); }
void TWireWriter::U64(uint64_t v) { StoreLE(Need(8), v); }
void TWireWriter::F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
void TWireWriter::F64(double v) { U64(std::bit_cast<uint64_t>(v)); }

void TWireWriter::GUID(const TGUID& g) {
  U32(g.D1);
  U16(g.D2);
  U16(g.D3);
  std::memcpy(Need(8), g.D4, 8);
}

void TWireWriter::StringField(std::string_view text, size_t fieldBytes) {
  uint8_t* p = Need(fieldBytes);
  if (fieldBytes == 0) return;
  size_t n = text.size();
  if (n > fieldBytes - 1) n = fieldBytes - 1;
  if (n > 255) n = 255;  // the length byte's range
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, text.data(), n);
  std::memset(p + 1 + n, 0, fieldBytes - 1 - n);
}

void TWireWriter::Bytes(const void* data, size_t n) {
  // With n of 0 nothing is touched, so data may then be null.
  if (n) std::memcpy(Need(n), data, n);
}

void TWireWriter::Zeros(size_t n) {
  if (n) std::memset(Need(n), 0, n);
}

void TWireWriter::Seek(size_t offset) {
  // An offset equal to the capacity is accepted. Bytes jumped over keep whatever the buffer held,
  // and the length changes only at the next write.
  if (offset > FCapacity)
    throw EWireFormatError("%s does not fit its buffer: offset %zu, capacity %zu.", FRecord, offset,
                           FCapacity);
  FPos = offset;
}
