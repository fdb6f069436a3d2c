/*
 * Implements a TStream over a file descriptor that keeps one block of the file in memory. The
 * position is FBufStart + FBufPos, where FBufStart is a multiple of the block size; FBufCount is
 * the number of valid bytes in the buffer, 0 meaning not loaded, and FDirty is set while it holds
 * unwritten bytes. Read, Write and Seek move from block to block, and a changed block has to be
 * written before FBufStart moves on. Two helpers store strings on a TStream with their length in
 * front.
 */
#include "foundation/buffered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/core/folders.h"

namespace {

// Resolved once, when the stream is made, so that error messages keep naming the same file if the
// working directory changes later. The path stays relative if that directory cannot be found out.
std::string AbsolutePath(const std::string& fileName) {
  std::string native = ToNativePath(fileName);
  if (!native.empty() && native[0] == '/') return native;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return native;
  return IncludeTrailingPathDelimiter(cwd) + native;
}

bool IsCreateMode(uint16_t mode) noexcept { return (mode & 0xFF00) == 0xFF00; }

}  // namespace

KV_IMPLEMENT_CLASS(TBufferedFileStream, TStream)

TBufferedFileStream::TBufferedFileStream(const std::string& fileName, uint16_t mode, int bufferSize)
    : FFileName(AbsolutePath(fileName)) {
  if (bufferSize < 1) bufferSize = 1;
  // Goes up to the next multiple of 1024, at most 32768: 1500 gives 2048 and 100000 gives 32768.
  // The sum is taken in 64 bits because a size near the int limit would overflow.
  int64_t rounded = (static_cast<int64_t>(bufferSize) + 1023) & ~int64_t{1023};
  FBufSize = static_cast<int32_t>(std::min<int64_t>(rounded, 32768));
  const std::string native = ToNativePath(fileName);
  if (IsCreateMode(mode)) {
    FHandle = ::open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0) throw EStreamError("Cannot create file " + fileName);
  } else {
    switch (mode & 3) {
      case fmOpenRead: FHandle = ::open(native.c_str(), O_RDONLY | O_CLOEXEC); break;
      case fmOpenWrite:
        // Writing into the middle of a block reads the block first, so a
        // write-only stream is opened for reading too where it may be.
        FHandle = ::open(native.c_str(), O_RDWR | O_CLOEXEC);
        if (FHandle < 0) FHandle = ::open(native.c_str(), O_WRONLY | O_CLOEXEC);
        break;
      default: FHandle = ::open(native.c_str(), O_RDWR | O_CLOEXEC); break;
    }
    if (FHandle < 0) throw EStreamError("Cannot open file " + fileName);
    struct stat st {};
    // A directory can be opened read-only without an error, so it has to be refused here.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(FHandle);
      FHandle = -1;
      throw EStreamError("Cannot open file " + fileName);
    }
  }
  off_t end = ::lseek(FHandle, 0, SEEK_END);
  if (end < 0) {
    ::close(FHandle);
    FHandle = -1;
    throw EStreamError("Seek EOF failed in " + fileName);
  }
  FFileSize = end;
  FBuffer = std::make_unique<unsigned char[]>(static_cast<size_t>(FBufSize));
}

TBufferedFileStream::~TBufferedFileStream() {
  if (FBuffer) {
    try {
      Flush();
    } catch (const Exception&) {
      // Nothing can be reported from a destructor; Flush raises for callers
      // that ask.
    }
  }
  if (FHandle >= 0) ::close(FHandle);
}

void TBufferedFileStream::SeekFile(int64_t pos, const char* failure) {
  if (::lseek(FHandle, static_cast<off_t>(pos), SEEK_SET) < 0) throw EStreamError(failure + FFileName);
}

// Loads the block at FBufStart, looping because read may return less than asked. A short block is
// normal at the end of the file; an empty one is an error, so callers come here only when the file
// should hold data there.
void TBufferedFileStream::FillBuffer() {
  SeekFile(FBufStart, "Seek on reading failed in ");
  int32_t total = 0;
  while (total < FBufSize) {
    ssize_t n = ::read(FHandle, FBuffer.get() + total, static_cast<size_t>(FBufSize - total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EStreamError("Read failed in " + FFileName);
    if (n == 0) break;
    total += static_cast<int32_t>(n);
  }
  if (total == 0) throw EStreamError("Read failed in " + FFileName);
  FBufCount = total;
}

void TBufferedFileStream::FlushBuffer() {
  // Seeks each time because the descriptor's own position is wherever the last read, write or
  // resize left it.
  SeekFile(FBufStart, "Seek on writing failed in ");
  int32_t total = 0;
  while (total < FBufCount) {
    ssize_t n = ::write(FHandle, FBuffer.get() + total, static_cast<size_t>(FBufCount - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EStreamError("Write failed in " + FFileName);
    total += static_cast<int32_t>(n);
  }
}

void TBufferedFileStream::FlushIfDirty() {
  if (!FDirty) return;
  FlushBuffer();
  FDirty = false;
}

void TBufferedFileStream::NextBlock() {
  FBufStart += FBufSize;
  FBufPos = 0;
  FBufCount = 0;
}

int64_t TBufferedFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t pos = FBufStart + FBufPos;
  // Clips to the end of the file, so a short count there is a normal result and not an error.
  if (pos + count > FFileSize) count = FFileSize - pos;
  if (count <= 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  if (FBufCount == 0) FillBuffer();
  // A block shorter than the size promises: the file was cut by someone
  // else meanwhile.
  if (FBufCount < FBufPos) throw EStreamError("Read failed in " + FFileName);
  int64_t n = std::min<int64_t>(count, FBufCount - FBufPos);
  std::memcpy(out, FBuffer.get() + FBufPos, static_cast<size_t>(n));
  int64_t remaining = count - n;
  out += n;
  while (remaining > 0) {
    FlushIfDirty();
    NextBlock();
    FillBuffer();
    n = std::min<int64_t>(remaining, FBufCount);
    if (n < std::min<int64_t>(remaining, FBufSize)) throw EStreamError("Read failed in " + FFileName);
    std::memcpy(out, FBuffer.get(), static_cast<size_t>(n));
    remaining -= n;
    out += n;
  }
  FBufPos += static_cast<int32_t>(n);
  if (FBufPos >= FBufSize) {
    // Leaving a block that holds unwritten bytes writes them first;
    // dropping the buffer here would lose them.
    FlushIfDirty();
    NextBlock();
  }
  return count;
}

int64_t TBufferedFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  // A block is written whole from its start, so the bytes around the new data have to be loaded
  // first. If the file ends at or before the block's start there are none to load.
  if (FBufCount == 0 && FFileSize > FBufStart) FillBuffer();
  int64_t n = std::min<int64_t>(count, FBufSize - FBufPos);
  std::memcpy(FBuffer.get() + FBufPos, in, static_cast<size_t>(n));
  FDirty = true;
  int64_t remaining = count - n;
  in += n;
  while (remaining > 0) {
    // The block being left is filled to its end, so all of it counts as valid and goes out without
    // a test of FDirty.
    FBufCount = FBufSize;
    FlushBuffer();
    NextBlock();
    if (FFileSize > FBufStart) FillBuffer();
    n = std::min<int64_t>(remaining, FBufSize);
    std::memcpy(FBuffer.get(), in, static_cast<size_t>(n));
    remaining -= n;
    in += n;
  }
  FBufPos += static_cast<int32_t>(n);
  FBufCount = std::max(FBufCount, FBufPos);
  FFileSize = std::max(FFileSize, FBufStart + FBufCount);
  if (FBufPos >= FBufSize) {
    FlushBuffer();
    FDirty = false;
    NextBlock();
  }
  return count;
}

int64_t TBufferedFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t newPos;
  switch (origin) {
    case soBeginning: newPos = offset; break;
    case soCurrent: newPos = FBufStart + FBufPos + offset; break;
    case soEnd: newPos = FFileSize + offset; break;
    default: throw EStreamError("TBufferedFileStream.Seek: Invalid origin.");
  }
  // A position past the end is refused rather than leaving a gap; Write relies on this when it
  // skips loading a block.
  if (newPos < 0 || newPos > FFileSize) throw EStreamError("Invalid new position in " + FFileName);
  // With blocks of 1024, position 2500 gives block 2048 and offset 452. A move within the same
  // block keeps the buffer and its unwritten bytes.
  const int64_t block = newPos - newPos % FBufSize;
  if (block != FBufStart) {
    FlushIfDirty();
    FBufStart = block;
    FBufCount = 0;
  }
  FBufPos = static_cast<int32_t>(newPos - block);
  return newPos;
}

void TBufferedFileStream::SetSize(int64_t newSize) {
  if (newSize == FFileSize) return;
  if (newSize < 0) throw EStreamError("TBufferedFileStream.SetSize: Set end of file failed in " + FFileName);
  if (newSize < FFileSize) {
    FFileSize = newSize;
    if (FBufStart + FBufPos > newSize) Seek(newSize, soBeginning);
    if (FBufStart + FBufCount > newSize) FBufCount = static_cast<int32_t>(newSize - FBufStart);
  } else {
    // Only a loaded block that reaches past the old end needs this; later blocks are read from the
    // file after it has grown.
    if (FBufCount > 0 && FBufStart + FBufSize > FFileSize) {
      int32_t grown = static_cast<int32_t>(std::min<int64_t>(newSize - FBufStart, FBufSize));
      // The new bytes read as zeros rather than as whatever the buffer
      // held before.
      if (grown > FBufCount) std::memset(FBuffer.get() + FBufCount, 0, static_cast<size_t>(grown - FBufCount));
      FBufCount = grown;
    }
    FFileSize = newSize;
  }
  if (::lseek(FHandle, static_cast<off_t>(newSize), SEEK_SET) < 0)
    throw EStreamError("TBufferedFileStream.SetSize: Seek failed in " + FFileName);
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
    throw EStreamError("TBufferedFileStream.SetSize: Set end of file failed in " + FFileName);
}

void TBufferedFileStream::Flush() {
  FlushIfDirty();
  ::fsync(FHandle);
}

void ReadStreamString(TStream& stream, std::string& s) {
  uint8_t raw[4];
  if (stream.Read(raw, 4) != 4) throw EReadError(RtlConsts::SReadError);
  int32_t length = static_cast<int32_t>(static_cast<uint32_t>(raw[0]) | static_cast<uint32_t>(raw[1]) << 8 |
                                        static_cast<uint32_t>(raw[2]) << 16 | static_cast<uint32_t>(raw[3]) << 24);
  // Checked against what is left in the stream before the string is made, so a damaged length
  // cannot cause a huge allocation.
  if (length < 0 || length > stream.Size() - stream.Position()) throw EReadError(RtlConsts::SReadError);
  std::string text(static_cast<size_t>(length), '\0');
  if (length > 0 && stream.Read(text.data(), length) != length) throw EReadError(RtlConsts::SReadError);
  // Assigned last, so s keeps its old value when a read fails.
  s = std::move(text);
}

void WriteStreamString(TStream& stream, const std::string& s) {
  // ReadStreamString takes the length as a signed 32-bit number, so a longer string could not be
  // read back.
  if (s.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError(RtlConsts::SWriteError);
  uint32_t length = static_cast<uint32_t>(s.size());
  uint8_t raw[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                    static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  stream.WriteBuffer(raw, 4);
  if (length > 0) stream.WriteBuffer(s.data(), length);
}
