// RIFF WAVE files: loaded whole into memory and copied into sound buffers.
//
// TWaveStream presents the data chunk of a RIFF WAVE stream as a stream of
// its own and keeps the format chunk; TWave holds the samples and the
// format block of one file and makes play buffers from them. Reading only:
// the system writes no wave files.
//
// Chunk walking: a chunk of odd size is followed by a pad byte, which is
// skipped as RIFF requires; a chunk whose size runs past the end of the
// file ends the walk (a format or data chunk cut short raises the stream
// read error), so a damaged size can neither loop nor make a huge
// allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/interfaces.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/sound/sound_system.h"

KV_EXCEPTION(EWaveError, Exception)
KV_EXCEPTION(EWaveStreamError, Exception)

// A stream over the sample data of a wave. Position is in bytes from the
// first sample; the size is GetDataSize (negative: unknown).
class TCustomWaveStream : public TStream {
  KV_CLASS(TCustomWaveStream, TStream)
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;

  virtual const void* GetFormat() { return nullptr; }
  virtual uint32_t GetFormatSize() { return 0; }
  virtual int64_t GetDataSize() { return -1; }
  virtual int64_t ReadData(void* buffer, int64_t count);
  virtual void SetFormatSize(uint32_t size);
  virtual int64_t WriteData(const void* buffer, int64_t count);

 protected:
  uint32_t FPosition = 0;
};

// Keeps the format block itself.
class TCustomWaveStream2 : public TCustomWaveStream {
  KV_CLASS(TCustomWaveStream2, TCustomWaveStream)
 public:
  const void* GetFormat() override { return FFormat.get(); }
  uint32_t GetFormatSize() override { return FFormatSize; }
  // Reallocates the block to exactly Size bytes, zero-filled.
  void SetFormatSize(uint32_t size) override;

 protected:
  std::unique_ptr<uint8_t[]> FFormat;
  uint32_t FFormatSize = 0;
};

// A wave stream over another stream, which it does not own. The RIFF
// header is expected at the other stream's position when this one is made.
class TWaveStream : public TCustomWaveStream2 {
  KV_CLASS(TWaveStream, TCustomWaveStream2)
 public:
  explicit TWaveStream(TStream& stream);
  // Reading only (WriteMode false); EWaveStreamError "Stream has already
  // been opened" on a second call, "Wave is invalid" without the RIFF and
  // WAVE marks. An empty rest of the stream opens with no format and no
  // data.
  void Open(bool writeMode);
  int64_t GetDataSize() override;
  // EWaveStreamError "Stream not opend" before Open.
  int64_t ReadData(void* buffer, int64_t count) override;

 private:
  void ReadChunks();

  int64_t FDataOffset = 0;
  bool FOpened = false;
  bool FReadMode = false;
  int64_t FStartPosition = 0;
  uint32_t FDataSize = 0;
  TStream& FStream;
};

// The samples and format of one wave file.
class TWave {
 public:
  TWave() = default;
  // Loads the file; errors of opening and reading propagate.
  explicit TWave(const std::string& fileName);
  TWave(const TWave&) = delete;
  TWave& operator=(const TWave&) = delete;

  void LoadFromStream(TStream& stream);
  void Clear();

  // Makes a play buffer of DataSize bytes with Flags and fills it. A
  // refused buffer (an empty or unplayable wave among others) raises
  // EWaveError "TWave.CreateBuffer: <reason>\rFilename = "<file>"".
  void CreateBuffer(TSoundDevice& device, uint32_t flags, std::unique_ptr<TSoundBuffer>& buffer,
                    const TGUID& algorithm);
  // Copies the samples into Buffer; a lost buffer is left unfilled (it is
  // restored and refilled later); other failures raise EWaveError
  // "TWave.FillBuffer: <reason>".
  void FillBuffer(TSoundBuffer& buffer);

  const uint8_t* Data() const noexcept { return FData.get(); }
  const std::string& FileName() const noexcept { return FFileName; }
  const void* Format() const noexcept { return FFormat.get(); }
  uint32_t FormatSize() const noexcept { return FFormatSize; }
  uint32_t DataSize() const noexcept { return FDataSize; }
  // Bytes reserved for the samples: whole blocks of 8096.
  uint32_t DataCapacity() const noexcept { return FCapacity; }

  static constexpr uint32_t kDataBlock = 8096;

 private:
  void SetDataSize(uint32_t size);

  std::unique_ptr<uint8_t[]> FData;
  std::string FFileName;
  std::unique_ptr<uint8_t[]> FFormat;
  uint32_t FFormatSize = 0;
  uint32_t FDataSize = 0;
  uint32_t FCapacity = 0;
};
