/*
 * Reads RIFF wave files into memory and copies them into sound buffers. TWaveStream walks the
 * chunks of a source stream once, in Open, and then offers the sample data as a stream of its own,
 * with the base class limiting reads and seeks to that data. TWave opens such a stream, copies
 * format and samples out of it and needs the source no longer; from that copy it creates and
 * refills buffers. Open must come before any read, and one TWaveStream can be opened only once.
 */
#include "engine3d/sound/wave_files.h"

#include <algorithm>
#include <cstring>

KV_IMPLEMENT_CLASS(TCustomWaveStream, TStream)
KV_IMPLEMENT_CLASS(TCustomWaveStream2, TCustomWaveStream)
KV_IMPLEMENT_CLASS(TWaveStream, TCustomWaveStream2)

// ---- TCustomWaveStream

int64_t TCustomWaveStream::Read(void* buffer, int64_t count) {
  // A negative size means the length is unknown, and the count is then passed on unlimited.
  // Otherwise it is cut to what is left: at position 900 of 1000 a request for 200 reads 100.
  const int64_t size = GetDataSize();
  if (size >= 0) {
    if (FPosition > size) FPosition = uint32_t(size);
    count = std::min(count, size - int64_t(FPosition));
  }
  if (count <= 0) return 0;
  const int64_t n = ReadData(buffer, count);
  if (n > 0) FPosition += uint32_t(n);
  return std::max<int64_t>(n, 0);
}

int64_t TCustomWaveStream::Write(const void* buffer, int64_t count) {
  const int64_t n = WriteData(buffer, count);
  if (n > 0) FPosition += uint32_t(n);
  return std::max<int64_t>(n, 0);
}

int64_t TCustomWaveStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t size = std::max<int64_t>(GetDataSize(), 0);
  int64_t p = offset;
  if (origin == soCurrent) p += FPosition;
  if (origin == soEnd) p += size;
  // Targets outside the data are pulled to its ends instead of failing: 10 past the end of 1000
  // bytes gives 1000. An unknown size counts as 0, so each seek then ends at 0.
  FPosition = uint32_t(std::clamp<int64_t>(p, 0, size));
  return FPosition;
}

void TCustomWaveStream::SetSize(int64_t) {}
int64_t TCustomWaveStream::ReadData(void*, int64_t) { return 0; }
void TCustomWaveStream::SetFormatSize(uint32_t) {}
int64_t TCustomWaveStream::WriteData(const void*, int64_t) { return 0; }

// ---- TCustomWaveStream2

void TCustomWaveStream2::SetFormatSize(uint32_t size) {
  // The new block is zeroed and the old content is dropped; size 0 leaves no block at all.
  FFormat.reset(size ? new uint8_t[size]() : nullptr);
  FFormatSize = size;
}

// ---- TWaveStream

namespace {

// Packs the text the way LittleEndian32 reads it from a file, so the two compare equal on any
// host: "RIFF" gives 0x46464952.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// The wave may begin in the middle of a larger stream; Open returns to this position.
TWaveStream::TWaveStream(TStream& stream) : FStream(stream) { FStartPosition = stream.Position(); }

void TWaveStream::Open(bool writeMode) {
  if (FOpened) throw EWaveStreamError("Stream has already been opened");
  if (writeMode) throw EWaveStreamError("Writing wave files is not supported");
  FOpened = true;
  FReadMode = true;
  FStream.SetPosition(FStartPosition);
  // An empty source is accepted without an error and without looking for chunks.
  if (FStream.Size() - FStartPosition <= 0) return;
  uint8_t header[12];
  FStream.ReadBuffer(header, sizeof header);
  if (LittleEndian32(header) != FourCC("RIFF") || LittleEndian32(header + 8) != FourCC("WAVE"))
    throw EWaveStreamError("Wave is invalid");
  ReadChunks();
}

void TWaveStream::ReadChunks() {
  const int64_t end = FStream.Size();
  for (;;) {
    // Zeroed in each round, because Read at the end of the stream leaves it untouched; the id is
    // then 0 and ends the loop.
    uint8_t header[8] = {};
    FStream.Read(header, sizeof header);
    const uint32_t id = LittleEndian32(header);
    if (id == 0) break;
    const uint32_t size = LittleEndian32(header + 4);
    const int64_t here = FStream.Position();
    const int64_t left = end - here;
    if (id == FourCC("fmt ")) {
      // A block longer than the rest of the file would only be read short.
      if (int64_t(size) > left) throw EReadError(RtlConsts::SReadError);
      SetFormatSize(size);
      FStream.ReadBuffer(FFormat.get(), size);
    } else {
      if (id == FourCC("data")) {
        // The size is taken as declared, even if the file is shorter; the load notices that when
        // it reads. If there are several data chunks, the last one counts.
        FDataSize = size;
        FDataOffset = here;
      }
      // A chunk that reaches the end of the stream is the last, so there is no seek past it.
      if (int64_t(size) >= left) break;
      FStream.SetPosition(here + size);
    }
    // Chunks start at even offsets, so one of 5 bytes is followed by a padding byte that its size
    // does not count.
    if (size & 1) FStream.Seek(1, soCurrent);
  }
}

int64_t TWaveStream::GetDataSize() {
  if (!FOpened) return 0;
  return FReadMode ? int64_t(FDataSize) : 0;
}

int64_t TWaveStream::ReadData(void* buffer, int64_t count) {
  if (!FOpened) throw EWaveStreamError("Stream not opend");
  // The source is shared and its position may have moved, so it is set for each read. With a
  // 16-byte format block directly before the data, a wave at the start of a file has its samples
  // at 12 + 24 + 8 = 44.
  FStream.SetPosition(FDataOffset + FPosition);
  return FStream.Read(buffer, count);
}

// ---- TWave

TWave::TWave(const std::string& fileName) : FFileName(fileName) {
  // Other writers are kept out while the file is read; it closes when the constructor ends.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TWave::Clear() {
  FData.reset();
  FFormat.reset();
  FFormatSize = 0;
  FDataSize = 0;
  FCapacity = 0;
}

void TWave::SetDataSize(uint32_t size) {
  // Rounded up to whole blocks, in 64 bits so that the addition cannot overflow. Sizes within the
  // same number of blocks keep the memory, and size 0 frees it.
  const uint64_t blocks = (uint64_t(size) + kDataBlock - 1) / kDataBlock;
  const uint32_t capacity = uint32_t(blocks * kDataBlock);
  if (capacity != FCapacity) {
    std::unique_ptr<uint8_t[]> data(capacity ? new uint8_t[capacity] : nullptr);
    // FDataSize still holds the old size here, which is why it is updated last. Bytes beyond the
    // copied part are not initialized.
    if (data && FData) std::memcpy(data.get(), FData.get(), std::min(FDataSize, size));
    FData = std::move(data);
    FCapacity = capacity;
  }
  FDataSize = size;
}

void TWave::LoadFromStream(TStream& stream) {
  // The old content goes first, so a load that raises does not bring it back.
  Clear();
  TWaveStream wave(stream);
  wave.Open(false);
  FFormatSize = wave.GetFormatSize();
  if (FFormatSize) {
    FFormat.reset(new uint8_t[FFormatSize]);
    std::memcpy(FFormat.get(), wave.GetFormat(), FFormatSize);
  }
  const uint32_t size = uint32_t(wave.GetDataSize());
  // A declared size past the end of the file is a short read; checked
  // before the memory is taken.
  if (int64_t(size) > stream.Size()) throw EReadError(RtlConsts::SReadError);
  SetDataSize(size);
  wave.ReadBuffer(FData.get(), size);
}

void TWave::CreateBuffer(TSoundDevice& device, uint32_t flags, std::unique_ptr<TSoundBuffer>& buffer,
                         const TGUID& algorithm) {
  (void)algorithm;  // the one 3D algorithm of the back end
  TSoundBufferDesc desc{flags, FDataSize, FFormat.get(), FFormatSize};
  const TSoundResult r = device.CreateBuffer(desc, buffer);
  if (!Succeeded(r))
    throw EWaveError(std::string("TWave.CreateBuffer: ") + SoundResultText(r) + "\rFilename = \"" + FFileName +
                     "\"");
  // If filling raises, the new buffer already belongs to the caller.
  FillBuffer(*buffer);
}

void TWave::FillBuffer(TSoundBuffer& buffer) {
  if (!FData) return;
  const TSoundResult r = buffer.Write(FData.get(), FDataSize);
  // Not an error here: the buffer stays unfilled and has to be restored and filled again before it
  // plays.
  if (r == TSoundResult::srBufferLost) return;
  if (!Succeeded(r)) throw EWaveError(std::string("TWave.FillBuffer: ") + SoundResultText(r));
}
