#include "foundation/gzip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/streams.h"

namespace {

constexpr uint32_t kInputSize = 16384;

// Header flag bits.
constexpr int kHeaderCrc = 0x02;
constexpr int kExtraField = 0x04;
constexpr int kOrigName = 0x08;
constexpr int kComment = 0x10;
constexpr int kReserved = 0xE0;

std::atomic<int64_t> gSizeLimit{int64_t{1} << 30};

}  // namespace

int64_t GetGZipSizeLimit() noexcept { return gSizeLimit.load(); }
void SetGZipSizeLimit(int64_t bytes) noexcept { gSizeLimit.store(bytes < 0 ? 0 : bytes); }

// Owns the inflate state, so that it is ended also when the constructor
// fails after starting it (the file cannot be opened).
struct TGZStream::TInflate {
  z_stream Z{};
  bool Initialised = false;
  ~TInflate() {
    if (Initialised) inflateEnd(&Z);
  }
};

KV_IMPLEMENT_CLASS(TGZStream, TObject)

TGZStream::TGZStream(const std::string& fileName)
    : SizeLimit(GetGZipSizeLimit()),
      FFileName(fileName),
      FInBuf(std::make_unique<unsigned char[]>(kInputSize)),
      FZ(std::make_unique<TInflate>()) {
  // Raw deflate with a 32 KB window: the gzip framing is read here.
  if (inflateInit2(&FZ->Z, -MAX_WBITS) != Z_OK) throw EStreamError("Invalid gzip file " + fileName);
  FZ->Initialised = true;
  FZ->Z.next_in = FInBuf.get();
  FZ->Z.avail_in = 0;
  FFile = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
  CheckHeader(true);
  FStart = FFile->Position() - FZ->Z.avail_in;
  FindSizeHint();
}

void TGZStream::FindSizeHint() {
  const int64_t size = FFileSize = FFile->Size();
  if (FTransparent) {
    FSizeHint = size;
    return;
  }
  // The smallest member is 18 bytes; anything shorter has no length field.
  if (FState != TState::OK || size < 18) return;
  const int64_t position = FFile->Position();
  uint8_t field[4];
  FFile->Seek(size - 4, soBeginning);
  const bool read = FFile->Read(field, 4) == 4;
  FFile->Seek(position, soBeginning);
  if (!read) return;
  const int64_t length = int64_t(field[0]) | int64_t(field[1]) << 8 | int64_t(field[2]) << 16 | int64_t(field[3]) << 24;
  // Deflate gives at most 258 bytes for two bits of input (a ratio under
  // 1032 to 1), so a length field beyond that is a lie that must not
  // decide how much memory is taken.
  const int64_t most = (size - FStart) * 1032 + 1024;
  FSizeHint = std::min({length, most, SizeLimit});
}

TGZStream::~TGZStream() = default;

void TGZStream::Refill() {
  z_stream& z = FZ->Z;
  if (z.avail_in > 0 && z.next_in != FInBuf.get()) std::memmove(FInBuf.get(), z.next_in, z.avail_in);
  z.next_in = FInBuf.get();
  int64_t n = FFile->Read(FInBuf.get() + z.avail_in, kInputSize - z.avail_in);
  if (n < 0) {
    FState = TState::ReadError;
    FEof = true;
    return;
  }
  if (n == 0) FEof = true;
  z.avail_in += static_cast<uInt>(n);
}

void TGZStream::EnsureInput(uint32_t n) {
  while (FZ->Z.avail_in < n && !FEof) Refill();
}

int TGZStream::GetByte() {
  z_stream& z = FZ->Z;
  if (z.avail_in == 0) EnsureInput(1);
  if (z.avail_in == 0) return -1;
  --z.avail_in;
  return *z.next_in++;
}

uint32_t TGZStream::GetLong() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int c = GetByte();
    if (c < 0) {
      FState = TState::DataError;
      return v;
    }
    v |= static_cast<uint32_t>(c) << (8 * i);
  }
  return v;
}

void TGZStream::CheckHeader(bool first) {
  z_stream& z = FZ->Z;
  EnsureInput(2);
  if (FState == TState::ReadError) return;
  if (z.avail_in == 0) {
    FState = TState::EndOfData;
    return;
  }
  if (z.avail_in < 2 || z.next_in[0] != 0x1F || z.next_in[1] != 0x8B) {
    // Not gzip at the start: plain data, delivered as it is. After a
    // member: trailing bytes, ignored.
    if (first)
      FTransparent = true;
    else
      FState = TState::EndOfData;
    return;
  }
  z.next_in += 2;
  z.avail_in -= 2;
  bool truncated = false;
  auto byte = [&] {
    int c = GetByte();
    if (c < 0) truncated = true;
    return c;
  };
  int method = byte();
  int flags = byte();
  if (truncated || method != Z_DEFLATED || (flags & kReserved) != 0) {
    FState = TState::DataError;
    return;
  }
  for (int i = 0; i < 6; ++i) byte();  // modification time, extra flags, operating system
  if (flags & kExtraField) {
    int lo = byte(), hi = byte();
    for (int len = truncated ? 0 : lo + 256 * hi; len > 0 && !truncated; --len) byte();
  }
  if (flags & kOrigName)
    while (!truncated && byte() > 0) {
    }
  if (flags & kComment)
    while (!truncated && byte() > 0) {
    }
  if (flags & kHeaderCrc) {
    byte();
    byte();
  }
  FState = truncated ? TState::DataError : TState::OK;
}

int TGZStream::Read(void* buffer, int count) {
  if (FState == TState::DataError || FState == TState::ReadError) return -1;
  if (FState == TState::EndOfData || count <= 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  z_stream& z = FZ->Z;

  if (FTransparent) {
    uint32_t n = std::min<uint32_t>(z.avail_in, static_cast<uint32_t>(count));
    std::memcpy(out, z.next_in, n);
    z.next_in += n;
    z.avail_in -= n;
    int64_t total = n;
    if (total < count) {
      int64_t r = FFile->Read(out + total, count - total);
      if (r < 0) {
        FState = TState::ReadError;
        return total > 0 ? static_cast<int>(total) : -1;
      }
      total += r;
    }
    if (total == 0) FState = TState::EndOfData;
    return static_cast<int>(total);
  }

  z.next_out = out;
  z.avail_out = static_cast<uInt>(count);
  unsigned char* crcFrom = out;
  auto takeCrc = [&] {
    size_t n = static_cast<size_t>(z.next_out - crcFrom);
    FCrc = static_cast<uint32_t>(crc32(FCrc, crcFrom, static_cast<uInt>(n)));
    FMemberOut += n;
    FTotalOut += n;
    crcFrom = z.next_out;
  };
  while (z.avail_out > 0 && FState == TState::OK) {
    if (z.avail_in == 0) {
      if (!FEof) Refill();
      if (FState != TState::OK) break;
      if (z.avail_in == 0) {
        // The file ended inside a member.
        FState = TState::DataError;
        break;
      }
    }
    int ret = inflate(&z, Z_NO_FLUSH);
    if (FTotalOut + static_cast<uint64_t>(z.next_out - crcFrom) > static_cast<uint64_t>(SizeLimit)) {
      FState = TState::DataError;
      FLimitExceeded = true;
      break;
    }
    if (ret == Z_STREAM_END) {
      takeCrc();
      uint32_t crc = GetLong();
      uint32_t length = GetLong();
      if (FState != TState::OK || crc != FCrc || length != static_cast<uint32_t>(FMemberOut)) {
        FState = TState::DataError;
        break;
      }
      CheckHeader(false);
      if (FState != TState::OK) break;
      inflateReset(&z);
      FCrc = 0;
      FMemberOut = 0;
    } else if (ret != Z_OK && !(ret == Z_BUF_ERROR && z.avail_in == 0)) {
      FState = TState::DataError;
      break;
    }
  }
  takeCrc();
  int produced = count - static_cast<int>(z.avail_out);
  if (produced == 0 && (FState == TState::DataError || FState == TState::ReadError)) return -1;
  return produced;
}

namespace {

// Inflates the whole file into Out (a std::string or a byte vector),
// always with one byte to spare, so that the call that finds the end (and
// checks the last trailer) has room to be made. A plain file is sized once
// from its length. For compressed data the length field is a claim: it is
// taken at once up to 16 times the compressed bytes (more than text
// compresses by), beyond that the result doubles towards it, so a field
// that lies costs at most twice what the data really gives.
template <class TBuffer>
void InflateWholeFile(const std::string& fileName, TBuffer& Out) {
  TGZStream gz(fileName);
  const uint64_t limit = static_cast<uint64_t>(gz.SizeLimit);
  const uint64_t hint = static_cast<uint64_t>(gz.SizeHint());
  const uint64_t compressed = static_cast<uint64_t>(std::max<int64_t>(gz.FileSize() - gz.Start(), 0));
  TBuffer out;
  out.resize(static_cast<size_t>((gz.Transparent() ? hint : std::min(hint, 16 * compressed + 65536)) + 1));
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      uint64_t grown = std::max<uint64_t>(2 * uint64_t(out.size()), 65536);
      if (out.size() < hint + 1)
        grown = std::min(grown, hint + 1);
      else if (!gz.Transparent())
        grown = std::min(grown, limit + 1);  // one byte past the limit shows that it is passed
      if (grown <= out.size()) grown = out.size() + 1;
      out.resize(static_cast<size_t>(grown));
    }
    const size_t room = std::min<size_t>(out.size() - used, size_t{1} << 30);
    const int n = gz.Read(reinterpret_cast<char*>(out.data()) + used, static_cast<int>(room));
    if (n < 0) {
      if (gz.LimitExceeded())
        throw EStreamError("Error reading " + fileName + ": the decompressed data exceeds the size limit of " +
                           std::to_string(limit) + " bytes");
      throw EStreamError("Error reading " + fileName);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  out.resize(used);
  // A length field that promised more than came leaves no large unused
  // block behind.
  if (out.capacity() - used > used / 4 + 65536) out.shrink_to_fit();
  Out = std::move(out);
}

}  // namespace

void GZipFileToBytes(const std::string& fileName, std::vector<uint8_t>& bytes) { InflateWholeFile(fileName, bytes); }

void GZipFileToString(const std::string& fileName, std::string& text) { InflateWholeFile(fileName, text); }
