// Reading gzip files (RFC 1952) as their decompressed bytes.
//
// A file may hold several gzip members one after the other; their
// contents are delivered as one. A file that does not start with the gzip
// signature is delivered unchanged, so callers need not know whether a
// model file was compressed. Bytes after the last member that do not start
// another member are ignored, as the gzip tool does.
//
// Corrupt data, a wrong header, a CRC or length mismatch, a member cut
// short and output beyond the size limit all end reading with an error:
// Read answers the bytes produced so far in that call (or -1 when there
// are none) and -1 on every later call.
//
// The whole-file readers inflate straight into their result, sized from
// the file (its size when plain, the last member's length field when
// compressed, trusted only as far as the compressed bytes make it likely):
// a file is read once and its text is never copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"

class TFileStream;

// The most bytes one file may inflate to; a guard against compressed files
// built to exhaust memory. 1 GiB unless set otherwise.
int64_t GetGZipSizeLimit() noexcept;
void SetGZipSizeLimit(int64_t bytes) noexcept;

class TGZStream : public TObject {
  KV_CLASS(TGZStream, TObject)
 public:
  // Opens the file (the file stream's EFOpenError when it cannot) and reads
  // the first member's header. EStreamError "Invalid gzip file <name>" when
  // inflation cannot start.
  explicit TGZStream(const std::string& fileName);
  ~TGZStream() override;
  TGZStream(const TGZStream&) = delete;
  TGZStream& operator=(const TGZStream&) = delete;

  // Up to count bytes into buffer; 0 at the end of all data, -1 after an
  // error.
  int Read(void* buffer, int count);

  const std::string& FileName() const noexcept { return FFileName; }
  // The file is no gzip data and is passed through.
  bool Transparent() const noexcept { return FTransparent; }
  // File position where the first member's compressed data begins.
  int64_t Start() const noexcept { return FStart; }
  // Output limit of this stream, from GetGZipSizeLimit() at creation.
  int64_t SizeLimit = 0;
  // Reading stopped because the output would pass SizeLimit.
  bool LimitExceeded() const noexcept { return FLimitExceeded; }
  // The likely size of all output: the file size for plain data, else the
  // last member's length field, bounded by what the compressed bytes can
  // inflate to and by SizeLimit. Only a hint: the data decides.
  int64_t SizeHint() const noexcept { return FSizeHint; }
  // Size of the file in bytes, compressed or not.
  int64_t FileSize() const noexcept { return FFileSize; }

 private:
  enum class TState { OK, EndOfData, DataError, ReadError };
  struct TInflate;

  // Next input byte, or -1 at the end of the file.
  int GetByte();
  // Little-endian; a missing fourth byte sets DataError.
  uint32_t GetLong();
  // Refills the input so that at least n bytes are there, unless the file
  // ends first.
  void EnsureInput(uint32_t n);
  void Refill();
  void CheckHeader(bool first);
  void FindSizeHint();

  std::string FFileName;
  std::unique_ptr<TFileStream> FFile;
  std::unique_ptr<unsigned char[]> FInBuf;
  std::unique_ptr<TInflate> FZ;
  TState FState = TState::OK;
  bool FEof = false;
  uint32_t FCrc = 0;
  bool FTransparent = false;
  int64_t FStart = 0;
  // Output of the current member (for its length check) and of all.
  uint64_t FMemberOut = 0;
  uint64_t FTotalOut = 0;
  int64_t FSizeHint = 0;
  int64_t FFileSize = 0;
  bool FLimitExceeded = false;
};

// The whole decompressed content of a file. Raises EStreamError "Error
// reading <name>" when the data is corrupt, and "Error reading <name>: the
// decompressed data exceeds the size limit of <n> bytes" past the limit.
void GZipFileToBytes(const std::string& fileName, std::vector<uint8_t>& bytes);
// The same into a text, for readers that parse it in place.
void GZipFileToString(const std::string& fileName, std::string& text);
