/*
 * Moves bytes between caller buffers and a memory block, a std::string or a file descriptor. Read,
 * Write and Seek of each class do the transfer and may fall short; ReadBuffer, WriteBuffer and
 * CopyFrom sit on top and turn a short transfer into an exception. The in-memory classes share two
 * helpers that update their position by reference, while handle streams leave the position to the
 * kernel.
 */
#include "platform/core/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

KV_IMPLEMENT_CLASS(TStream, TObject)
KV_IMPLEMENT_CLASS(TCustomMemoryStream, TStream)
KV_IMPLEMENT_CLASS(TMemoryStream, TCustomMemoryStream)
KV_IMPLEMENT_CLASS(TPointerStream, TCustomMemoryStream)
KV_IMPLEMENT_CLASS(TStringStream, TStream)
KV_IMPLEMENT_CLASS(THandleStream, TStream)
KV_IMPLEMENT_CLASS(TFileStream, THandleStream)

namespace {

// Read and Seek of the streams that hold their bytes in memory: data holds
// size bytes; position may be set anywhere, and reading from outside the
// data moves nothing.
int64_t ReadFromMemory(const void* data, int64_t size, int64_t& position, void* buffer, int64_t count) {
  if (position < 0 || count <= 0) return 0;
  // With size 10, position 8 and count 5 this gives 2; position 12 gives -2, which the next line
  // turns into 0.
  const int64_t n = std::min(count, size - position);
  if (n <= 0) return 0;
  std::memcpy(buffer, static_cast<const uint8_t*>(data) + position, static_cast<size_t>(n));
  position += n;
  return n;
}

// The result is not clamped to the data, so the read and write code checks the position itself.
// With size 10, soEnd and offset -3 give 7.
int64_t SeekInMemory(int64_t& position, int64_t size, int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: position = offset; break;
    case soCurrent: position += offset; break;
    case soEnd: position = size + offset; break;
  }
  return position;
}

}  // namespace

// ---- TStream

int64_t TStream::Size() {
  // Measures by seeking to the end, then restores the saved position so that the caller's next
  // transfer is undisturbed.
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A zero count never reaches Read. A short Read may already have filled part of the buffer and
  // advanced the position when this raises.
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError(RtlConsts::SReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError(RtlConsts::SWriteError);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const int64_t total = count;
  // The extra byte keeps the buffer non-empty for an empty source. 100000 bytes go in chunks of
  // 61441 and 38559.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 61440)) + 1);
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    count -= n;
  }
  return total;
}

// ---- TCustomMemoryStream

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
  return ReadFromMemory(FMemory, FSize, FPosition, buffer, count);
}

int64_t TCustomMemoryStream::Write(const void*, int64_t) { return 0; }

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekInMemory(FPosition, FSize, offset, origin);
}

void TCustomMemoryStream::SaveToStream(TStream& stream) {
  if (FSize) stream.WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

// ---- TMemoryStream

TMemoryStream::~TMemoryStream() { std::free(FMemory); }

// A request for 7 becomes 8192 and 8193 becomes 16384; 0 is not rounded and frees the block.
void TMemoryStream::SetCapacity(int64_t newCapacity) {
  // Grow in 8 KB steps, as the runtime does, so that many small writes
  // reallocate rarely.
  if (newCapacity > 0 && newCapacity != FSize) newCapacity = (newCapacity + 0x1FFF) & ~int64_t{0x1FFF};
  if (newCapacity == FCapacity) return;
  if (newCapacity == 0) {
    std::free(FMemory);
    FMemory = nullptr;
  } else {
    // On failure realloc keeps the old block, so the result goes to p first and FMemory still owns
    // valid memory when this raises.
    void* p = std::realloc(FMemory, static_cast<size_t>(newCapacity));
    if (!p) throw EStreamError(RtlConsts::SMemoryStreamError);
    FMemory = static_cast<uint8_t*>(p);
  }
  FCapacity = newCapacity;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw EStreamError(RtlConsts::SMemoryStreamError);
  int64_t oldPos = FPosition;
  if (newSize > FCapacity) SetCapacity(newSize);
  // These bytes may be raw from realloc or left over from before a shrink, which keeps the block.
  if (newSize > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(newSize - FSize));
  FSize = newSize;
  if (oldPos > newSize) FPosition = newSize;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (FPosition < 0 || count <= 0) return 0;
  // Tested by subtraction because FPosition + count could itself overflow.
  if (count > std::numeric_limits<int64_t>::max() - FPosition) throw EStreamError(RtlConsts::SMemoryStreamError);
  int64_t end = FPosition + count;
  if (end > FSize) {
    // Growing by at least a quarter keeps repeated appends cheap: capacity 8192 and end 8193 ask
    // for 10240, which SetCapacity rounds to 16384.
    if (end > FCapacity) SetCapacity(std::max(end, FCapacity + FCapacity / 4));
    if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = end;
  }
  std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

void TMemoryStream::Clear() {
  // Unlike SetSize(0), this gives the block back.
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  int64_t count = stream.Size();
  // Must precede the read, as it makes FMemory large enough for count bytes.
  SetSize(count);
  if (count) stream.ReadBuffer(FMemory, count);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

// ---- TStringStream

int64_t TStringStream::Read(void* buffer, int64_t count) {
  return ReadFromMemory(FData.data(), Size(), FPosition, buffer, count);
}

int64_t TStringStream::Write(const void* buffer, int64_t count) {
  if (FPosition < 0 || count <= 0) return 0;
  // resize fills a gap with zero bytes, so one byte written at position 4 of an empty stream gives
  // length 5.
  if (FPosition + count > Size()) FData.resize(static_cast<size_t>(FPosition + count));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition += count;
  return count;
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekInMemory(FPosition, Size(), offset, origin);
}

void TStringStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw EStreamError(RtlConsts::SMemoryStreamError);
  FData.resize(static_cast<size_t>(newSize));
  if (FPosition > newSize) FPosition = newSize;
}

std::string TStringStream::ReadString(int64_t count) {
  if (FPosition < 0) return std::string();
  // Asking for too much is no error here: "hello" at position 3 with count 10 yields "lo".
  int64_t n = std::max<int64_t>(0, std::min(count, Size() - FPosition));
  std::string s = FData.substr(static_cast<size_t>(FPosition), static_cast<size_t>(n));
  FPosition += n;
  return s;
}

// ---- THandleStream / TFileStream

int64_t THandleStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < count) {
    // One read may deliver less than asked, from a pipe for instance, so the loop goes on until
    // end of file or an error. Both end it with the bytes moved so far, and an interrupted call is
    // retried.
    ssize_t n = ::read(FHandle, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void THandleStream::SetSize(int64_t newSize) {
  int64_t pos = Position();
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0) throw EStreamError(std::strerror(errno));
  // ftruncate does not move the file offset, so a position beyond the new end is pulled back here.
  if (pos > newSize) Seek(newSize, soBeginning);
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : THandleStream(-1), FFileName(fileName) {
  if ((mode & 0xFF00) == fmCreate) {
    FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FHandle < 0) throw EFCreateError(RtlConsts::SFCreateError, fileName, std::string(std::strerror(errno)));
    return;
  }
  int flags = O_CLOEXEC;
  // Masks off the share bits: fmOpenRead | fmShareDenyWrite is 0x0020 and leaves 0, the read-only
  // default.
  switch (mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  FHandle = ::open(fileName.c_str(), flags);
  if (FHandle >= 0) {
    struct stat st;
    // Opening a directory read-only succeeds on Linux, so it is detected here and sent to the
    // common throw below with a reason of its own.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(FHandle);
      FHandle = -1;
      // Set after close, which may change errno.
      errno = EISDIR;
    }
  }
  if (FHandle < 0) throw EFOpenError(RtlConsts::SFOpenError, fileName, std::string(std::strerror(errno)));
}

TFileStream::~TFileStream() {
  // THandleStream does not close its descriptor; closing belongs to this class, which opened it.
  if (FHandle >= 0) ::close(FHandle);
}
