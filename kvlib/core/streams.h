// The library's byte streams and the typed helpers that give every binary
// format of the library (link lists, chart files and their metadata) its
// byte layout and its error messages. All values are little-endian.
#pragma once

#include <cstdint>

#include "kvlib/core/cstr.h"
#include "kvlib/core/interfaced.h"
#include "kvlib/core/geometry.h"

namespace kvlib {

enum TStreamOrigin : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

// Abstract stream; the six operations keep this slot order.
class CStream {
 public:
  CStream() = default;
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  virtual int64_t GetPosition();  // Seek(0, current)
  virtual int64_t GetSize();      // by seeking to the end and back
  virtual int Read(void* buffer, int count) = 0;
  // origin 0 begin, 1 current, 2 end; returns the new position.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual void SetSize(int64_t size) = 0;
  virtual int Write(const void* buffer, int count) = 0;
  virtual ~CStream() = default;

  // Copies count bytes from source through a buffer of at most 61440 bytes;
  // returns the bytes written, which is less than count when a chunk could
  // not be read or written in full.
  int64_t CopyFrom(CStream& source, int64_t count);
};

// Open modes: fmCreate makes a new empty file (read and write, no sharing);
// any other value opens an existing file with access in bits 0-1 (0 read,
// 1 write, 2 both) and sharing in bits 4-7 (0..4). An invalid mode fails like
// a missing file. Sharing is not enforced on this platform.
inline constexpr uint16_t fmCreate = 0xFFFF;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

// Unbuffered file stream; Read and Write return the bytes moved (0 when the
// system call fails).
class CFileStream : public CStream {
 public:
  // Raises EStreamError "CFileStream::Open, cannot create file <name>" or
  // "... cannot open file <name>".
  CFileStream(const CStr& name, uint16_t mode);
  ~CFileStream() override;

  int Read(void* buffer, int count) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  int Write(const void* buffer, int count) override;

 private:
  int FHandle;
  CStr FFileName;
};

// File stream that reads and writes whole blocks of up to 32 KB aligned to
// the block size, so many small typed reads cost no system calls. A dirty
// block is written out before the stream moves to another block, including
// when a read runs past its end.
class CBufferedFileStream : public CStream {
 public:
  // bufferSize is rounded up to a multiple of 1024 within 1024..32768.
  CBufferedFileStream(const CStr& name, uint16_t mode, int bufferSize);
  // Writes a dirty block and closes; errors there are lost (use Flush to see
  // them).
  ~CBufferedFileStream() override;

  int Read(void* buffer, int count) override;
  // From the stream's own state: seeking to the end and back would drop
  // the block and read it again.
  int64_t GetPosition() override { return FBufferPos + FPosInBuffer; }
  int64_t GetSize() override { return FFileSize; }
  // A target below 0 or beyond the file size raises.
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  int Write(const void* buffer, int count) override;
  // Fill the block from the file / write its valid bytes to the file.
  virtual void ReadBuffer();
  virtual void WriteBuffer();

  // Writes a dirty block now.
  void Flush();
  int BufferSize() const noexcept { return FBufferSize; }

 private:
  void Open(uint16_t mode);
  void FlushIfDirty();
  // Writes a dirty block, then moves the empty buffer to blockStart.
  void MoveBuffer(int64_t blockStart);

  uint8_t* FBuffer = nullptr;
  int FBufferSize = 0;
  int64_t FBufferPos = 0;   // file position of the block
  int FPosInBuffer = 0;
  int FByteCount = 0;       // valid bytes in the block
  int64_t FFileSize = 0;
  int FHandle = -1;
  bool FDirty = false;
  bool FWritten = false;    // something reached the file: sync it at close
  CStr FFileName;
};

// Growable stream in memory. Seeking beyond the size is allowed: a read
// there gives 0 bytes and a write fills the gap with zeros.
class CMemoryStream : public CStream {
 public:
  CMemoryStream() = default;
  ~CMemoryStream() override;

  int64_t GetPosition() override { return FPosition; }
  int64_t GetSize() override { return FSize; }
  int Read(void* buffer, int count) override;
  // A target below 0 raises EStreamError; another origin leaves the position.
  int64_t Seek(int64_t offset, int origin) override;
  // The memory becomes exactly size bytes.
  void SetSize(int64_t size) override;
  int Write(const void* buffer, int count) override;

  const uint8_t* Memory() const noexcept { return FMemory; }
  int64_t Capacity() const noexcept { return FCapacity; }

 private:
  void Reallocate(int64_t capacity);

  uint8_t* FMemory = nullptr;
  int64_t FPosition = 0;
  int64_t FSize = 0;
  int64_t FCapacity = 0;
};

// Typed readers: each moves exactly its bytes or raises EStreamError
// "<name>: Read beyond end of stream.".
bool StreamReadBool(CStream& stream);
uint8_t StreamReadByte(CStream& stream);
SCoord2D StreamReadCoord2D(CStream& stream);
SCoord2DDbl StreamReadCoord2DDbl(CStream& stream);
double StreamReadDouble(CStream& stream);
uint32_t StreamReadDWORD(CStream& stream);
// 12 bytes holding an 80-bit extended value in the first 10 (x87 layout);
// returned as double.
double StreamReadExtended(CStream& stream);
float StreamReadFloat(CStream& stream);
TGUID StreamReadGUID(CStream& stream);
int32_t StreamReadLong(CStream& stream);
int64_t StreamReadInt64(CStream& stream);
// Signed 32-bit length, then that many bytes. A negative length, or one
// longer than what is left of the stream, raises EStreamError.
CStr StreamReadStr(CStream& stream);
// One byte per part, major in the highest byte (0x01000002 is 1.0.0.2).
uint32_t StreamReadVersion(CStream& stream);
uint16_t StreamReadWord(CStream& stream);

// Typed writers: raise EStreamError "<name>: Cannot write to stream." when
// fewer bytes are written.
void StreamWriteBool(CStream& stream, bool value);
void StreamWriteByte(CStream& stream, uint8_t value);
void StreamWriteCoord2D(CStream& stream, const SCoord2D& value);
void StreamWriteCooord2DDbl(CStream& stream, const SCoord2DDbl& value);
void StreamWriteDouble(CStream& stream, double value);
void StreamWriteDWORD(CStream& stream, uint32_t value);
void StreamWriteFloat(CStream& stream, float value);
void StreamWriteGUID(CStream& stream, const TGUID& value);
void StreamWriteLong(CStream& stream, int32_t value);
void StreamWriteInt64(CStream& stream, int64_t value);
void StreamWriteStr(CStream& stream, const CStr& value);
void StreamWriteVersion(CStream& stream, uint32_t value);
void StreamWriteWord(CStream& stream, uint16_t value);

// Reads as many bytes as signature has; true when they are equal. A short
// read gives false.
bool StreamReadSignature(CStream& stream, const CStr& signature);

// XOR of the whole little-endian words; the 1..3 (or 1..7) bytes left over
// are XORed into the low bytes of the result, the first into the lowest.
uint32_t XorChecksum32(const void* buffer, int size) noexcept;
uint64_t XorChecksum64(const void* buffer, int size) noexcept;

}  // namespace kvlib
