// A file stream with one block buffer, and length-prefixed strings on
// streams.
//
// The many small reads of file parsers (headers, records, single values)
// and the many small writes of file writers become block transfers of at
// most 32 KB; the stream allocates nothing after creation. Written bytes
// reach the file when a block fills, when the stream moves to another
// block, on Flush and on destruction.
//
// Invariants between calls: 0 <= BufPos <= BufCount <= BufSize, except
// right after a seek into a block that is not loaded yet (BufCount 0); the
// position never exceeds the size. The stream cannot be positioned past
// its end: it grows by writing at the end or by SetSize.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/streams.h"

// Mode value that creates (or empties) the file for reading and writing.
inline constexpr uint16_t fmBufferedCreate = 0xFFFF;

class TBufferedFileStream : public TStream {
  KV_CLASS(TBufferedFileStream, TStream)
 public:
  // mode fmBufferedCreate (or the runtime's fmCreate) creates the file;
  // other values open it with fmOpenRead, fmOpenWrite or fmOpenReadWrite
  // (share flags are accepted and ignored). bufferSize (at least 1) is
  // rounded up to a multiple of 1024, at most 32768. Raises EStreamError
  // "Cannot open file <name>" / "Cannot create file <name>".
  TBufferedFileStream(const std::string& fileName, uint16_t mode, int bufferSize);
  // Flushes and closes. Errors cannot leave a destructor: callers that
  // must know that the data arrived call Flush first.
  ~TBufferedFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  // Always answers count.
  int64_t Write(const void* buffer, int64_t count) override;
  // Origins beginning, current, end. Raises EStreamError "Invalid new
  // position in <name>" outside 0 to Size.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FFileSize; }
  void SetSize(int64_t newSize) override;

  // Writes the buffer when it holds unwritten bytes, then asks the system
  // to put the file's data on disk.
  void Flush();

  // The absolute path, as used in messages.
  const std::string& FileName() const noexcept { return FFileName; }
  int BufSize() const noexcept { return FBufSize; }
  bool Dirty() const noexcept { return FDirty; }

 protected:
  // Loads the block at BufStart; raises "Read failed in <name>" when the
  // file holds no byte there.
  virtual void FillBuffer();
  // Writes BufCount bytes of the buffer at BufStart.
  virtual void FlushBuffer();

 private:
  void SeekFile(int64_t pos, const char* failure);
  // Writes the buffer out when dirty, so that it may be dropped.
  void FlushIfDirty();
  void NextBlock();

  std::unique_ptr<unsigned char[]> FBuffer;
  int32_t FBufSize = 0;
  int64_t FBufStart = 0;
  int32_t FBufPos = 0;
  int32_t FBufCount = 0;
  int64_t FFileSize = 0;
  int FHandle = -1;
  bool FDirty = false;
  std::string FFileName;
};

// A 32-bit little-endian length, then that many bytes. A negative length
// or one beyond the stream's end raises EReadError "Stream read error",
// as does a short read; s is then unchanged.
void ReadStreamString(TStream& stream, std::string& s);
void WriteStreamString(TStream& stream, const std::string& s);
