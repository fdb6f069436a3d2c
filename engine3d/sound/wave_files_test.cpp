// Wave files built byte by byte here, so that the reader is checked
// against the RIFF layout rather than against itself.
#include "engine3d/sound/wave_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "platform/core/testing/test_folders.h"
#include "platform/sound/recording_sound.h"

namespace {

std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i) & 0xFF);
  return s;
}
std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

std::string Chunk(const std::string& id, const std::string& body, bool pad = true) {
  std::string c = id + U32(uint32_t(body.size())) + body;
  if (pad && body.size() % 2) c.push_back('\0');
  return c;
}

std::string Fmt(uint16_t tag = 1, uint16_t channels = 1, uint32_t rate = 22050, uint16_t bits = 16) {
  const uint16_t align = uint16_t(channels * bits / 8);
  return U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
}

std::string Riff(const std::string& chunks, const char* mark = "RIFF") {
  return std::string(mark) + U32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

std::string Samples(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 + 3);
  return s;
}

void Load(TWave& wave, const std::string& bytes, int64_t start = 0) {
  TStringStream stream(bytes);
  stream.SetPosition(start);
  wave.LoadFromStream(stream);
}

std::string DataOf(const TWave& w) { return std::string(reinterpret_cast<const char*>(w.Data()), w.DataSize()); }

template <class E>
std::string MessageOf(const std::string& bytes) {
  TWave w;
  try {
    Load(w, bytes);
  } catch (const E& e) {
    return e.Message();
  }
  return "no error";
}

}  // namespace

TEST(WaveFiles, ChunkOrdersAndOtherChunks) {
  const std::string data = Samples(100);
  const std::string plain = Riff(Chunk("fmt ", Fmt()) + Chunk("data", data));
  const struct { const char* name; std::string bytes; int64_t start; std::string samples; } cases[] = {
      {"fmt LIST data", Riff(Chunk("fmt ", Fmt()) + Chunk("LIST", "INFOISFT") + Chunk("data", data)), 0, data},
      {"data before fmt", Riff(Chunk("data", data) + Chunk("fmt ", Fmt())), 0, data},
      // An odd-sized chunk is followed by its pad byte.
      {"odd chunk padded", Riff(Chunk("fmt ", Fmt()) + Chunk("junk", "abc") + Chunk("data", data)), 0, data},
      {"odd data padded", Riff(Chunk("data", Samples(99)) + Chunk("fmt ", Fmt())), 0, Samples(99)},
      {"header after other bytes", "abcde" + plain, 5, data},
  };
  for (const auto& c : cases) {
    TWave w;
    Load(w, c.bytes, c.start);
    ASSERT_EQ(w.FormatSize(), 16u) << c.name;
    TWaveFormat f;
    std::memcpy(&f, w.Format(), 16);
    EXPECT_EQ(f.SamplesPerSec, 22050u) << c.name;
    EXPECT_EQ(f.BlockAlign, 2u) << c.name;
    EXPECT_EQ(DataOf(w), c.samples) << c.name;
  }
}

TEST(WaveFiles, LaterChunksReplaceEarlierOnes) {
  TWave w;
  Load(w, Riff(Chunk("data", Samples(10)) + Chunk("fmt ", Fmt(1, 1, 8000)) + Chunk("fmt ", Fmt(1, 2, 11025)) +
               Chunk("data", Samples(20))));
  TWaveFormat f;
  std::memcpy(&f, w.Format(), 16);
  EXPECT_EQ(f.SamplesPerSec, 11025u);
  EXPECT_EQ(f.Channels, 2u);
  EXPECT_EQ(w.DataSize(), 20u);
}

TEST(WaveFiles, DataIsKeptInBlocksOf8096Bytes) {
  const struct { size_t size; uint32_t capacity; } cases[] = {{1, 8096}, {8096, 8096}, {8097, 16192},
                                                              {10000, 16192}};
  for (const auto& c : cases) {
    TWave w;
    Load(w, Riff(Chunk("fmt ", Fmt(1, 1, 22050, 8)) + Chunk("data", Samples(c.size))));
    EXPECT_EQ(w.DataSize(), c.size);
    EXPECT_EQ(w.DataCapacity(), c.capacity) << c.size;
    EXPECT_EQ(DataOf(w), Samples(c.size));
  }
}

TEST(WaveFiles, EmptyStreamGivesAnEmptyWave) {
  TWave w;
  Load(w, "");
  EXPECT_EQ(w.FormatSize(), 0u);
  EXPECT_EQ(w.DataSize(), 0u);
  EXPECT_EQ(w.Data(), nullptr);
  // A RIFF file without any chunk is just as empty.
  Load(w, Riff(""));
  EXPECT_EQ(w.FormatSize(), 0u);
  EXPECT_EQ(w.DataSize(), 0u);
}

TEST(WaveFiles, BadFilesFailWithTheirMessages) {
  const std::string fmt = Chunk("fmt ", Fmt());
  EXPECT_EQ(MessageOf<EWaveStreamError>(Riff(fmt, "RIFX")), "Wave is invalid");
  EXPECT_EQ(MessageOf<EWaveStreamError>("RIFF" + U32(4) + "AVI " + fmt), "Wave is invalid");
  EXPECT_EQ(MessageOf<EReadError>("RIFF" + U32(4)), "Stream read error");  // header cut short
  // A format or data chunk that runs past the end of the file.
  EXPECT_EQ(MessageOf<EReadError>(Riff("fmt " + U32(40) + Fmt())), "Stream read error");
  EXPECT_EQ(MessageOf<EReadError>(Riff(fmt + "data" + U32(1000) + Samples(10))), "Stream read error");
  // A data size near 4 GB is refused before any memory is taken.
  EXPECT_EQ(MessageOf<EReadError>(Riff(fmt + "data" + U32(0xFFFFFFF0u) + Samples(10))), "Stream read error");
}

TEST(WaveFiles, DamagedChunkSizesEndTheWalk) {
  // A huge size on an unknown chunk skips past the end: whatever follows
  // is not reached, and the walk ends instead of wrapping around.
  TWave w;
  Load(w, Riff(Chunk("fmt ", Fmt()) + Chunk("data", Samples(8)) + "junk" + U32(0xFFFFFFFFu) + "tail"));
  EXPECT_EQ(w.FormatSize(), 16u);
  EXPECT_EQ(w.DataSize(), 8u);
  // A header cut short by the end reads as the end.
  Load(w, Riff(Chunk("fmt ", Fmt()) + Chunk("data", Samples(8)) + "da"));
  EXPECT_EQ(w.DataSize(), 8u);
}

TEST(WaveFiles, ShortFormatChunkIsKeptAtItsSizeAndRefusedForPlay) {
  TWave w;
  Load(w, Riff(Chunk("fmt ", Fmt().substr(0, 14)) + Chunk("data", Samples(40))));
  EXPECT_EQ(w.FormatSize(), 14u);
  TRecordingSoundSystem system;
  std::unique_ptr<TSoundDevice> device;
  system.OpenDevice(device);
  std::unique_ptr<TSoundBuffer> buffer;
  EXPECT_THROW(w.CreateBuffer(*device, 0x480A0, buffer, TGUID{}), EWaveError);
}

TEST(WaveStreams, OpenOnceReadAfterOpenAndClampedPositions) {
  const std::string bytes = Riff(Chunk("fmt ", Fmt()) + Chunk("data", Samples(10)));
  TStringStream s(bytes);
  TWaveStream wave(s);
  char buf[20];
  try {
    wave.ReadData(buf, 1);
    ADD_FAILURE() << "read before opening";
  } catch (const EWaveStreamError& e) {
    EXPECT_EQ(e.Message(), "Stream not opend");
  }
  EXPECT_EQ(wave.GetDataSize(), 0);
  wave.Open(false);
  try {
    wave.Open(false);
    ADD_FAILURE() << "opened twice";
  } catch (const EWaveStreamError& e) {
    EXPECT_EQ(e.Message(), "Stream has already been opened");
  }
  EXPECT_EQ(wave.GetDataSize(), 10);
  EXPECT_EQ(wave.Seek(4, soBeginning), 4);
  EXPECT_EQ(wave.Read(buf, 20), 6);  // clamped to the data
  EXPECT_EQ(std::string(buf, 6), Samples(10).substr(4));
  EXPECT_EQ(wave.Seek(100, soBeginning), 10);
  EXPECT_EQ(wave.Seek(-3, soEnd), 7);
  EXPECT_EQ(wave.Seek(-20, soCurrent), 0);
}

TEST(WaveFiles, FromFileAndIntoABuffer) {
  const std::string folder = FreshTestFolder("wave_");
  const std::string name = folder + "beep.wav";
  WriteFileBytes(name, Riff(Chunk("fmt ", Fmt(1, 2, 11025, 8)) + Chunk("data", Samples(401))));
  TWave w(name);
  EXPECT_EQ(w.FileName(), name);
  TRecordingSoundSystem system;
  std::unique_ptr<TSoundDevice> device;
  system.OpenDevice(device);
  std::unique_ptr<TSoundBuffer> buffer;
  w.CreateBuffer(*device, 0x480A0, buffer, TGUID{});
  ASSERT_TRUE(buffer);
  ASSERT_EQ(system.Buffers.size(), 1u);
  EXPECT_EQ(system.Buffers[0].Flags, 0x480A0u);
  EXPECT_EQ(system.Buffers[0].Bytes, 401u);
  EXPECT_EQ(system.Buffers[0].Written, 401u);
  // A lost buffer is left for a later refill; other failures raise.
  system.Buffers[0].Lost = true;
  EXPECT_NO_THROW(w.FillBuffer(*buffer));
  // The empty wave: the device refuses a buffer of no bytes.
  TWave empty;
  try {
    empty.CreateBuffer(*device, 0x480A0, buffer, TGUID{});
    ADD_FAILURE() << "empty wave made a buffer";
  } catch (const EWaveError& e) {
    EXPECT_EQ(e.Message().rfind("TWave.CreateBuffer: ", 0), 0u);
    EXPECT_NE(e.Message().find("\rFilename = \"\""), std::string::npos);
  }
  // A format the device does not play.
  WriteFileBytes(name, Riff(Chunk("fmt ", Fmt(2)) + Chunk("data", Samples(40))));
  TWave adpcm(name);
  try {
    adpcm.CreateBuffer(*device, 0x480A0, buffer, TGUID{});
    ADD_FAILURE() << "ADPCM made a buffer";
  } catch (const EWaveError& e) {
    EXPECT_EQ(e.Message(), std::string("TWave.CreateBuffer: ") + SoundResultText(TSoundResult::srBadFormat) +
                               "\rFilename = \"" + name + "\"");
  }
  EXPECT_THROW(TWave(folder + "missing.wav"), EFOpenError);
  std::filesystem::remove_all(folder);
}

namespace {

// Generated cases: valid files damaged byte by byte and cut short. Each
// load ends with the wave or one of the reader's errors, never with a
// stray access (ASan) or memory taken for a size the file does not hold.
TEST(WaveFiles, DamagedFilesLoadOrFailCleanly) {
  const std::string goods[] = {
      Riff(Chunk("fmt ", Fmt()) + Chunk("data", Samples(64))),
      Riff(Chunk("fmt ", Fmt(1, 2, 44100, 8)) + Chunk("LIST", Samples(9)) + Chunk("data", Samples(33))),
      Riff(Chunk("fmt ", Fmt(3, 1, 8000, 32) + U16(0)) + Chunk("fact", U32(4)) + Chunk("data", Samples(16))),
  };
  std::mt19937 rng(41);
  int loaded = 0, refused = 0;
  for (const std::string& good : goods)
    for (int round = 0; round < 400; ++round) {
      std::string bad = good;
      for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i)
        bad[rng() % bad.size()] = char(rng() % 3 == 0 ? 0xFF : rng() & 0xFF);
      if (rng() % 4 == 0) bad.resize(rng() % bad.size());
      TWave w;
      try {
        Load(w, bad);
        ASSERT_LE(w.DataSize(), bad.size());
        ++loaded;
      } catch (const Exception&) {
        ++refused;
      }
    }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
