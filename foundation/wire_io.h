// The one reader and writer of every wire record: session messages, the
// environment block and the boat state.
//
// Both programs build and parse their records through these two classes
// only, so simulator and server produce the same bytes. Every field is
// little-endian; floats are IEEE single and double precision; a GUID is 16
// bytes in its field layout (32-bit, two 16-bit fields, then 8 bytes).
//
// The reader checks every read against the record's size and raises
// EWireFormatError naming the record and the offset, so a short or lying
// datagram never reads past its buffer. The writer does the same against
// its buffer's capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/interfaces.h"
#include "platform/core/exceptions.h"

// A wire record that is shorter than its layout, or a field that does not
// fit the buffer it is written to.
KV_EXCEPTION(EWireFormatError, Exception)

class TWireReader {
 public:
  // Reads `size` bytes at `data` (not copied: they must outlive the
  // reader). `record` names the record in error messages, e.g. "Chat".
  TWireReader(const void* data, size_t size, const char* record = "Message") noexcept
      : FData(static_cast<const uint8_t*>(data)), FSize(size), FRecord(record) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32();
  double F64();
  TGUID GUID();
  // An fieldBytes-byte string field: a length byte (0 .. fieldBytes - 1),
  // then the characters; the bytes after them carry nothing and are
  // skipped. A length byte larger than the field raises.
  std::string StringField(size_t fieldBytes);
  // The next n bytes, in place.
  const uint8_t* Bytes(size_t n);
  void Skip(size_t n) { Bytes(n); }
  // Moves to an offset from the start, at most Size().
  void Seek(size_t offset);

  size_t Position() const noexcept { return FPos; }
  size_t Size() const noexcept { return FSize; }
  size_t Remaining() const noexcept { return FSize - FPos; }
  const uint8_t* Data() const noexcept { return FData; }

 private:
  const uint8_t* Need(size_t n);

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  const char* FRecord;
};

class TWireWriter {
 public:
  // Writes into `capacity` bytes at `buffer`.
  TWireWriter(void* buffer, size_t capacity, const char* record = "Message") noexcept
      : FData(static_cast<uint8_t*>(buffer)), FCapacity(capacity), FRecord(record) {}

  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void F64(double v);
  void GUID(const TGUID& g);
  // A fieldBytes-byte string field; a longer text is cut to fieldBytes - 1
  // characters, and the unused bytes are written as zeros so that equal
  // records have equal bytes.
  void StringField(std::string_view text, size_t fieldBytes);
  void Bytes(const void* data, size_t n);
  void Zeros(size_t n);
  // Moves the cursor to an offset, at most the capacity; Length() keeps the
  // furthest byte written.
  void Seek(size_t offset);

  size_t Position() const noexcept { return FPos; }
  size_t Length() const noexcept { return FLength; }
  size_t Capacity() const noexcept { return FCapacity; }
  uint8_t* Data() const noexcept { return FData; }

 private:
  uint8_t* Need(size_t n);

  uint8_t* FData;
  size_t FCapacity;
  size_t FPos = 0;
  size_t FLength = 0;
  const char* FRecord;
};
