/*
 * Moves bytes between callers and files or memory, and lays typed values on top of that. The
 * shared operations of CStream work only through the virtual Read, Write and Seek, so the
 * StreamRead and StreamWrite helpers run over each kind of stream. The unbuffered file stream
 * passes its calls to the system, the buffered one holds a single block that has to be written out
 * if dirty before another takes its place, and the memory stream keeps a growable heap block. A
 * short transfer shows in the returned count, and the typed helpers turn it into an EStreamError
 * with the operation's name.
 */
#include "kvlib/core/streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "kvlib/core/errors.h"

namespace kvlib {

// ReadValue and WriteValue copy the bytes of a value as they lie in memory, and the checksums load
// words the same way, so a big-endian host would reverse the file layout without a sign.
static_assert(std::endian::native == std::endian::little, "the stream helpers copy values as little-endian bytes");

namespace {

// Every backslash counts as a separator here. Error messages use the name as the caller gave it,
// not this converted path.
std::string NativePath(const CStr& name) {
  std::string path = name.ToString();
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// 0x0022 passes with access 2 and sharing 2, while 0x0050 fails with sharing 5. The other bits are
// not looked at.
bool ValidOpenMode(uint16_t mode) { return (mode & 3) != 3 && ((mode >> 4) & 0x0F) <= 4; }

// Opens as the mode says; -1 when the file cannot be opened or the mode is
// invalid.
int OpenFile(const CStr& name, uint16_t mode) {
  const std::string path = NativePath(name);
  // This test has to precede ValidOpenMode, because fmCreate has both low bits set and would be
  // refused as access 3. O_TRUNC empties a file that already exists.
  if (mode == fmCreate) return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (!ValidOpenMode(mode)) return -1;
  // Access 3 was refused above, so the index stays within the three entries.
  static constexpr int kAccess[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  return ::open(path.c_str(), kAccess[mode & 3] | O_CLOEXEC);
}

// Full-count system reads and writes (a regular file may still return
// fewer bytes near its end or on a signal).
int64_t ReadAll(int handle, void* buffer, int64_t count) {
  // The result is -1 only when the very first transfer fails; an error after some bytes gives the
  // count so far.
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle, static_cast<uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
    // A signal came before any byte was moved, so the same offset is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? done : -1;
    // Zero means end of file; without the break the loop would never end.
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t WriteAll(int handle, const void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle, static_cast<const uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    // A write that moves nothing is treated as a failure too, since retrying it could loop
    // forever.
    if (n <= 0) return done ? done : -1;
    done += n;
  }
  return done;
}

int WhenceOf(int origin) {
  switch (origin) {
    case soFromBeginning: return SEEK_SET;
    case soFromCurrent: return SEEK_CUR;
    case soFromEnd: return SEEK_END;
    // No valid origin maps to a negative value, so CFileStream::Seek can use it as the sign of an
    // unknown one.
    default: return -1;
  }
}

}  // namespace

// ---- CStream

int64_t CStream::GetPosition() { return Seek(0, soFromCurrent); }

// Moves the stream and puts it back: at position 10 of 3000 bytes the seeks give 10, 3000 and 10
// again. A stream that knows its size overrides this to avoid the moves.
int64_t CStream::GetSize() {
  const int64_t position = Seek(0, soFromCurrent);
  const int64_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

int64_t CStream::CopyFrom(CStream& source, int64_t count) {
  if (count <= 0) return 0;
  constexpr int64_t kMaxChunk = 61440;
  // The buffer is no larger than the request. 5000 bytes go in one chunk, 150000 in chunks of
  // 61440, 61440 and 27120.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kMaxChunk)));
  int64_t copied = 0;
  while (copied < count) {
    const int chunk = static_cast<int>(std::min<int64_t>(count - copied, static_cast<int64_t>(buffer.size())));
    // A negative result from either stream counts as nothing moved, so it cannot lower the total.
    const int read = std::max(source.Read(buffer.data(), chunk), 0);
    const int written = read > 0 ? std::max(Write(buffer.data(), read), 0) : 0;
    copied += written;
    // Any short chunk ends the copy. The source may then stand further on than the returned count:
    // if it gave 5000 bytes and the target took 1000, it has still advanced by 5000.
    if (read != chunk || written != read) break;
  }
  return copied;
}

// ---- CFileStream

CFileStream::CFileStream(const CStr& name, uint16_t mode) : FHandle(-1), FFileName(name) {
  FHandle = OpenFile(name, mode);
  if (FHandle < 0)
    throw EStreamError((mode == fmCreate ? "CFileStream::Open, cannot create file " : "CFileStream::Open, cannot open file ") +
                       name.ToString());
}

CFileStream::~CFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int CFileStream::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  // A failed read becomes 0, so the caller cannot tell it from the end of the file.
  return static_cast<int>(std::max<int64_t>(ReadAll(FHandle, buffer, count), 0));
}

int CFileStream::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  return static_cast<int>(std::max<int64_t>(WriteAll(FHandle, buffer, count), 0));
}

int64_t CFileStream::Seek(int64_t offset, int origin) {
  const int whence = WhenceOf(origin);
  // An unknown origin gives -1, as a failing lseek does; the buffered stream raises instead and
  // the memory stream stays where it is.
  if (whence < 0) return -1;
  return ::lseek(FHandle, offset, whence);
}

void CFileStream::SetSize(int64_t size) {
  // The tests run from left to right, so a negative size never reaches the system. The seek leaves
  // the position at the new end, whether the file shrinks or grows.
  if (size < 0 || ::lseek(FHandle, size, SEEK_SET) < 0 || ::ftruncate(FHandle, size) != 0)
    throw EStreamError("CFileStream::SetSize: Error setting size of file " + FFileName.ToString());
}

// ---- CBufferedFileStream

CBufferedFileStream::CBufferedFileStream(const CStr& name, uint16_t mode, int bufferSize) : FFileName(name) {
  // Clamping first keeps 0 and negative sizes from rounding to an empty block: 0 becomes 1 and
  // then 1024. 1025 rounds to 2048, and 100000 is cut to 32768.
  bufferSize = std::clamp(bufferSize, 1, 32768);
  FBufferSize = (bufferSize + 1023) / 1024 * 1024;
  Open(mode);
}

// Runs inside the constructor, where a throw means the destructor will not run, so a failure after
// the open has to close the handle itself. The buffer comes last, so the errors raised above it
// have no memory to free.
void CBufferedFileStream::Open(uint16_t mode) {
  FHandle = OpenFile(FFileName, mode);
  if (FHandle < 0)
    throw EStreamError((mode == fmCreate ? "CBufferedFileStream::Open, Cannot create file "
                                         : "CBufferedFileStream::Open, Cannot open file ") +
                       FFileName.ToString());
  // Measured once; from here on FFileSize is kept up to date by Write and SetSize and may run
  // ahead of the real file while a block is dirty. The system offset left at the end does no harm,
  // because block transfers seek first.
  FFileSize = ::lseek(FHandle, 0, SEEK_END);
  if (FFileSize < 0) {
    ::close(FHandle);
    FHandle = -1;
    throw EStreamError("CBufferedFileStream::CBufferedFileStream: Seek EOF failed in " + FFileName.ToString());
  }
  FBuffer = new uint8_t[static_cast<size_t>(FBufferSize)];
}

CBufferedFileStream::~CBufferedFileStream() {
  try {
    // During destruction the virtual WriteBuffer resolves to this class, so an override in a
    // derived class is not reached from here.
    FlushIfDirty();
  } catch (const EStreamError&) {
    // A destructor cannot report; callers that must know call Flush first.
  }
  // Has to come after the flush, which may set FWritten, and before the close, which ends the
  // handle.
  if (FWritten && FHandle >= 0) ::fsync(FHandle);
  delete[] FBuffer;
  if (FHandle >= 0) ::close(FHandle);
}

// Loads the block at FBufferPos and leaves FPosInBuffer alone, so a position set by Seek survives
// the load. The last block is usually short: with 3000 bytes and blocks of 1024, the one at 2048
// gets an FByteCount of 952.
void CBufferedFileStream::ReadBuffer() {
  if (::lseek(FHandle, FBufferPos, SEEK_SET) < 0)
    throw EStreamError("CBufferedFileStream::ReadBuffer: Seek on reading failed in " + FFileName.ToString());
  const int64_t n = ReadAll(FHandle, FBuffer, FBufferSize);
  if (n < 0) throw EStreamError("CBufferedFileStream::ReadBuffer: Read failed in " + FFileName.ToString());
  FByteCount = static_cast<int>(n);
}

// Writes only the valid bytes, so a short last block does not lengthen the file with leftovers
// from the buffer. Clearing FDirty is left to FlushIfDirty.
void CBufferedFileStream::WriteBuffer() {
  const std::string name = FFileName.ToString();
  if (::lseek(FHandle, FBufferPos, SEEK_SET) < 0)
    throw EStreamError("TBufferedFileStream.WriteBuffer: Seek on writing failed in " + name);
  const int64_t n = WriteAll(FHandle, FBuffer, FByteCount);
  if (n < 0) throw EStreamError("TBufferedFileStream.WriteBuffer: Write failed in " + name);
  if (n != FByteCount) throw EStreamError("TBufferedFileStream.WriteBuffer: BytesWritten != FByteCount Write failed in " + name);
  FWritten = true;
}

void CBufferedFileStream::FlushIfDirty() {
  if (!FDirty) return;
  // The flag falls only after a full write. If WriteBuffer raises, the block stays dirty and a
  // later Flush can try again.
  WriteBuffer();
  FDirty = false;
}

void CBufferedFileStream::Flush() { FlushIfDirty(); }

void CBufferedFileStream::MoveBuffer(int64_t blockStart) {
  // Must come first, because WriteBuffer still needs the old FBufferPos and FByteCount. If it
  // raises, the stream keeps its block and position.
  FlushIfDirty();
  FBufferPos = blockStart;
  FPosInBuffer = 0;
  // A count of zero marks the block as not loaded; Read and Write fetch it when they need it, so a
  // seek alone reads nothing.
  FByteCount = 0;
}

// Between calls FPosInBuffer stays below FBufferSize, so a position belongs to exactly one block,
// the same one that Seek computes. The move at the end of this method keeps that rule.
int CBufferedFileStream::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  // FFileSize includes bytes that are still only in a dirty block, so data just written can be
  // read back before it reaches the file.
  const int64_t left = FFileSize - (FBufferPos + FPosInBuffer);
  if (left <= 0) return 0;
  count = static_cast<int>(std::min<int64_t>(count, left));
  if (FByteCount == 0) ReadBuffer();
  int done = 0;
  while (done < count) {
    // A request may span blocks. From position 1000 with blocks of 1024, reading 100 bytes takes
    // 24 here, moves to 1024, loads that block and takes the other 76.
    if (FPosInBuffer == FBufferSize) {
      MoveBuffer(FBufferPos + FBufferSize);
      ReadBuffer();
    }
    const int available = FByteCount - FPosInBuffer;
    // The file holds fewer bytes than it should (changed behind our back).
    if (available <= 0) break;
    const int n = std::min(available, count - done);
    std::memcpy(static_cast<uint8_t*>(buffer) + done, FBuffer + FPosInBuffer, static_cast<size_t>(n));
    FPosInBuffer += n;
    done += n;
  }
  // The block is used up: write it if dirty (else its bytes would be lost)
  // and leave the empty buffer at the next block.
  if (FPosInBuffer == FBufferSize) MoveBuffer(FBufferPos + FBufferSize);
  return done;
}

int CBufferedFileStream::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  // A block that already has file data is loaded before part of it is overwritten. Otherwise the
  // bytes around the new ones would be lost when the block is written back.
  if (FByteCount == 0 && FBufferPos < FFileSize) ReadBuffer();
  int done = 0;
  while (done < count) {
    const int n = std::min(FBufferSize - FPosInBuffer, count - done);
    std::memcpy(FBuffer + FPosInBuffer, static_cast<const uint8_t*>(buffer) + done, static_cast<size_t>(n));
    FPosInBuffer += n;
    done += n;
    FDirty = true;
    // Overwriting inside the valid bytes does not shrink them: 5 bytes at the start of a loaded
    // block of 1024 leave the count at 1024.
    FByteCount = std::max(FByteCount, FPosInBuffer);
    // Updated before MoveBuffer, because the test below compares the next block with the new size.
    FFileSize = std::max(FFileSize, FBufferPos + FByteCount);
    if (FPosInBuffer == FBufferSize) {
      MoveBuffer(FBufferPos + FBufferSize);
      // The next block is loaded only if more bytes follow and the file reaches into it. Writing
      // 3000 bytes to a new file with blocks of 1024 flushes two blocks, loads none and leaves 952
      // bytes dirty.
      if (done < count && FBufferPos < FFileSize) ReadBuffer();
    }
  }
  return count;
}

int64_t CBufferedFileStream::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case soFromBeginning: target = offset; break;
    case soFromCurrent: target = FBufferPos + FPosInBuffer + offset; break;
    case soFromEnd: target = FFileSize + offset; break;
    default: throw EStreamError("CBufferedFileStream::Seek: Invalid origin.");
  }
  // Checked before any field changes, so a refused seek keeps the old position. The end itself is
  // allowed, which is where appending starts.
  if (target < 0 || target > FFileSize)
    throw EStreamError("CBufferedFileStream::Seek: Invalid new position in " + FFileName.ToString());
  // Target 3000 with blocks of 1024 gives block 2048 and offset 952. A target in the current block
  // only changes the offset, without a flush or a load.
  const int64_t blockStart = target - target % FBufferSize;
  if (blockStart != FBufferPos) MoveBuffer(blockStart);
  FPosInBuffer = static_cast<int>(target - blockStart);
  return target;
}

// Adjusts the loaded block and the position first and changes the file's length last. A dirty
// block may stay unwritten throughout, as WriteBuffer later puts it at its own place.
void CBufferedFileStream::SetSize(int64_t size) {
  const std::string name = FFileName.ToString();
  if (size < 0) throw EStreamError("TBufferedFileStream.SetSize: Set end of file failed in " + name);
  if (size == FFileSize) return;
  if (size > FFileSize) {
    // A loaded block that reaches past the old end now also holds the new
    // bytes, which the file gets as zeros.
    if (FByteCount > 0 && FBufferPos + FBufferSize > FFileSize) {
      // Growing from 100 to 5000 bytes with the block at 0 gives 1024 here, so bytes 100 to 1023
      // are zeroed and become valid. With the old count, Read would stop at 100.
      const int count = static_cast<int>(std::min<int64_t>(size - FBufferPos, FBufferSize));
      if (count > FByteCount) std::memset(FBuffer + FByteCount, 0, static_cast<size_t>(count - FByteCount));
      FByteCount = std::max(FByteCount, count);
    }
    FFileSize = size;
  } else {
    FFileSize = size;
    if (FBufferPos >= size) {
      // The whole block lies beyond the new end: its bytes are gone.
      FByteCount = 0;
      FDirty = false;
    } else {
      // Trims the valid bytes to the new end, or a later flush would lengthen the file again.
      FByteCount = static_cast<int>(std::min<int64_t>(FByteCount, size - FBufferPos));
    }
    // A position at or past the new end moves to that end. Shrinking to 2000 from position 4500
    // with blocks of 1024 gives block 1024 and offset 976.
    if (FBufferPos + FPosInBuffer >= size) {
      const int64_t blockStart = size - size % FBufferSize;
      if (blockStart != FBufferPos) MoveBuffer(blockStart);
      FPosInBuffer = static_cast<int>(size - blockStart);
    }
  }
  if (::lseek(FHandle, size, SEEK_SET) < 0) throw EStreamError("TBufferedFileStream.SetSize: Seek failed in " + name);
  if (::ftruncate(FHandle, size) != 0) throw EStreamError("TBufferedFileStream.SetSize: Set end of file failed in " + name);
}

// ---- CMemoryStream

CMemoryStream::~CMemoryStream() { std::free(FMemory); }

void CMemoryStream::Reallocate(int64_t capacity) {
  // Handled apart, because realloc with size 0 may return null, which would be taken for a lack of
  // memory below.
  if (capacity == 0) {
    std::free(FMemory);
    FMemory = nullptr;
    FCapacity = 0;
    return;
  }
  void* memory = static_cast<uint64_t>(capacity) <= std::numeric_limits<size_t>::max()
                     ? std::realloc(FMemory, static_cast<size_t>(capacity))
                     : nullptr;
  // A failed realloc leaves the old block valid, and FMemory still owns it because it is assigned
  // only after this test.
  if (!memory) throw EStreamError("CMemoryStream: Out of memory.");
  FMemory = static_cast<uint8_t*>(memory);
  FCapacity = capacity;
}

int CMemoryStream::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  // Negative when the position lies beyond the end. The next test then returns before the copy, as
  // it does for an empty stream with no memory.
  const int64_t n = std::min<int64_t>(count, FSize - FPosition);
  if (n <= 0) return 0;
  std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return static_cast<int>(n);
}

int CMemoryStream::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  // Compared by subtraction, since the sum itself could overflow.
  if (FPosition > std::numeric_limits<int64_t>::max() - count) throw EStreamError("CMemoryStream: Out of memory.");
  const int64_t end = FPosition + count;
  if (end > FSize) {
    if (end > FCapacity) {
      // Adds 1024 bytes up to a capacity of 4096 and a quarter above it, so 5000 grows to 6250. A
      // write that needs more gets exactly what it needs: 5000 bytes into an empty stream give
      // 5000, not 1024.
      const int64_t grown = FCapacity <= 4096 ? FCapacity + 1024 : FCapacity + FCapacity / 4;
      Reallocate(std::max(grown, end));
    }
    // Bytes between the old size and a write beyond it read as zeros.
    if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = end;
  }
  std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t CMemoryStream::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case soFromBeginning: target = offset; break;
    case soFromCurrent: target = FPosition + offset; break;
    case soFromEnd: target = FSize + offset; break;
    default: return FPosition;
  }
  if (target < 0) throw EStreamError("CMemoryStream::Seek: Invalid new position.");
  FPosition = target;
  return FPosition;
}

void CMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("CMemoryStream::SetSize: Invalid size.");
  // Goes first while FSize still holds the old size, which the next line needs to find the bytes
  // to zero. If it raises, size and position are unchanged.
  Reallocate(size);
  if (size > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(size - FSize));
  FSize = size;
  if (FPosition >= size) FPosition = size;
}

// ---- typed helpers

namespace {

// Bytes that a short read did deliver are already consumed when this raises; the position is not
// put back.
void ReadExact(CStream& stream, void* buffer, int count, const char* operation) {
  if (stream.Read(buffer, count) != count) throw EStreamError(std::string(operation) + ": Read beyond end of stream.");
}

void WriteExact(CStream& stream, const void* buffer, int count, const char* operation) {
  if (stream.Write(buffer, count) != count) throw EStreamError(std::string(operation) + ": Cannot write to stream.");
}

// T must be a plain type whose memory layout is the file layout, as sizeof sets the number of
// bytes moved.
template <class T>
T ReadValue(CStream& stream, const char* operation) {
  T value;
  ReadExact(stream, &value, sizeof value, operation);
  return value;
}

// Callers name T where the argument's type is not the stored one, as for a bool stored as one
// byte.
template <class T>
void WriteValue(CStream& stream, const T& value, const char* operation) {
  WriteExact(stream, &value, sizeof value, operation);
}

}  // namespace

// Read as a number because a bool may not hold any byte but 0 or 1; every nonzero byte counts as
// true.
bool StreamReadBool(CStream& stream) { return ReadValue<uint8_t>(stream, "StreamReadBool") != 0; }
uint8_t StreamReadByte(CStream& stream) { return ReadValue<uint8_t>(stream, "StreamReadByte"); }
SCoord2D StreamReadCoord2D(CStream& stream) { return ReadValue<SCoord2D>(stream, "StreamReadCoord2D"); }
SCoord2DDbl StreamReadCoord2DDbl(CStream& stream) { return ReadValue<SCoord2DDbl>(stream, "StreamReadCoord2DDbl"); }
double StreamReadDouble(CStream& stream) { return ReadValue<double>(stream, "StreamReadDouble"); }
uint32_t StreamReadDWORD(CStream& stream) { return ReadValue<uint32_t>(stream, "StreamReadDWORD"); }
float StreamReadFloat(CStream& stream) { return ReadValue<float>(stream, "StreamReadFloat"); }
TGUID StreamReadGUID(CStream& stream) { return ReadValue<TGUID>(stream, "StreamReadGUID"); }
int32_t StreamReadLong(CStream& stream) { return ReadValue<int32_t>(stream, "StreamReadLong"); }
int64_t StreamReadInt64(CStream& stream) { return ReadValue<int64_t>(stream, "StreamReadInt64"); }
uint32_t StreamReadVersion(CStream& stream) { return ReadValue<uint32_t>(stream, "StreamReadVersion"); }
uint16_t StreamReadWord(CStream& stream) { return ReadValue<uint16_t>(stream, "StreamReadWord"); }

double StreamReadExtended(CStream& stream) {
  uint8_t bytes[12];
  ReadExact(stream, bytes, sizeof bytes, "StreamReadExtended");
  // Sign and 15-bit exponent in bytes 8-9, the 64-bit mantissa with its
  // explicit integer bit in bytes 0-7; decoded by hand so that the result
  // does not depend on the host's long double.
  uint64_t mantissa;
  std::memcpy(&mantissa, bytes, 8);
  const int exponent = (bytes[8] | (bytes[9] << 8)) & 0x7FFF;
  const bool negative = bytes[9] & 0x80;
  // The mantissa is a 64-bit integer, so 63 is taken off along with the exponent bias. For 1.5 the
  // exponent is 16383 and the mantissa 1.5 times 2^63, which scales by 2^-63 to 1.5. A stored
  // exponent of 0 uses the scale of 1, as the format has it for zero and denormals.
  double value;
  // The shift drops the explicit integer bit; what remains tells a NaN from an infinity.
  if (exponent == 0x7FFF)
    value = (mantissa << 1) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
  else
    value = std::ldexp(static_cast<double>(mantissa), (exponent ? exponent : 1) - 16383 - 63);
  return negative ? -value : value;
}

CStr StreamReadStr(CStream& stream) {
  // The prefix is consumed before the remaining bytes are counted. With prefix 4 and three bytes
  // after it, size 7 minus position 4 leaves 3, so the string is refused.
  const int32_t length = ReadValue<int32_t>(stream, "StreamReadStr");
  if (length < 0) throw EStreamError("StreamReadStr: Invalid length " + std::to_string(length) + ".");
  if (length == 0) return CStr();
  // Refuse a length the stream cannot hold before allocating for it.
  if (length > stream.GetSize() - stream.GetPosition()) throw EStreamError("StreamReadStr: Read beyond end of stream.");
  CStr text = CStr::WithRoom(length);
  ReadExact(stream, text.GetCharPtr(0), length, "StreamReadStr");
  return text;
}

void StreamWriteBool(CStream& stream, bool value) { WriteValue<uint8_t>(stream, value ? 1 : 0, "StreamWriteBool"); }
void StreamWriteByte(CStream& stream, uint8_t value) { WriteValue(stream, value, "StreamWriteByte"); }
void StreamWriteCoord2D(CStream& stream, const SCoord2D& value) { WriteValue(stream, value, "StreamWriteCoord2D"); }
void StreamWriteCooord2DDbl(CStream& stream, const SCoord2DDbl& value) {
  WriteValue(stream, value, "StreamWriteCooord2DDbl");
}
void StreamWriteDouble(CStream& stream, double value) { WriteValue(stream, value, "StreamWriteDouble"); }
void StreamWriteDWORD(CStream& stream, uint32_t value) { WriteValue(stream, value, "StreamWriteDWORD"); }
void StreamWriteFloat(CStream& stream, float value) { WriteValue(stream, value, "StreamWriteFloat"); }
void StreamWriteGUID(CStream& stream, const TGUID& value) { WriteValue(stream, value, "StreamWriteGUID"); }
void StreamWriteLong(CStream& stream, int32_t value) { WriteValue(stream, value, "StreamWriteLong"); }
void StreamWriteInt64(CStream& stream, int64_t value) { WriteValue(stream, value, "StreamWriteInt64"); }
void StreamWriteVersion(CStream& stream, uint32_t value) { WriteValue(stream, value, "StreamWriteVersion"); }
void StreamWriteWord(CStream& stream, uint16_t value) { WriteValue(stream, value, "StreamWriteWord"); }

void StreamWriteStr(CStream& stream, const CStr& value) {
  WriteValue<int32_t>(stream, value.Length(), "StreamWriteStr");
  // An empty string is just its four zero bytes. If the text cannot be written, the length is
  // already in the stream.
  if (value.Length() > 0) WriteExact(stream, value.Text(), value.Length(), "StreamWriteStr");
}

bool StreamReadSignature(CStream& stream, const CStr& signature) {
  const int n = signature.Length();
  // An empty signature matches without touching the stream. Otherwise the bytes read stay
  // consumed, even when they differ.
  if (n == 0) return true;
  std::vector<char> bytes(static_cast<size_t>(n));
  if (stream.Read(bytes.data(), n) != n) return false;
  return std::memcmp(bytes.data(), signature.Text(), static_cast<size_t>(n)) == 0;
}

// The bytes 1 to 5 give the word 0x04030201, and the leftover 5 goes into the low byte, which
// makes 0x04030204. A null buffer or a size of 0 or less gives 0.
uint32_t XorChecksum32(const void* buffer, int size) noexcept {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t sum = 0;
  if (!p || size <= 0) return 0;
  int i = 0;
  for (; i + 4 <= size; i += 4) {
    uint32_t word;
    // Copied rather than read through a cast pointer, because the address need not be aligned for
    // a word.
    std::memcpy(&word, p + i, 4);
    sum ^= word;
  }
  for (int shift = 0; i < size; ++i, shift += 8) sum ^= static_cast<uint32_t>(p[i]) << shift;
  return sum;
}

uint64_t XorChecksum64(const void* buffer, int size) noexcept {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint64_t sum = 0;
  if (!p || size <= 0) return 0;
  int i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    sum ^= word;
  }
  // Up to 7 bytes are left, so the shift reaches 48; the cast must come first, since an int cannot
  // be shifted that far.
  for (int shift = 0; i < size; ++i, shift += 8) sum ^= static_cast<uint64_t>(p[i]) << shift;
  return sum;
}

}  // namespace kvlib
