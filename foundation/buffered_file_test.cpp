/*
 * Checks the buffered file stream by comparing what it returns, and what it leaves on disk, with
 * strings held in memory. The fixture gives each test a fresh folder, and its helpers read and
 * write the file without going through the stream. A test that compares the final file first
 * closes the stream by leaving an inner scope, because the last partial block may reach the file
 * only on destruction. Small buffers of 1024 bytes make short files span several blocks, and the
 * last file test runs random operations against a model string.
 */
#include "foundation/buffered_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/testing/test_folders.h"

namespace {

namespace fs = std::filesystem;

// The bytes repeat only every 251 positions, a length that does not divide the block size. Byte
// 1024 is therefore 20 * 7 = 140 with seed 0, not 0 as at the start, so a block loaded from or
// written to the wrong offset shows up as a difference.
std::string Pattern(size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251);
  return s;
}

// Counts the block loads, to show when the buffer reads the file.
class TCountingStream : public TBufferedFileStream {
 public:
  using TBufferedFileStream::TBufferedFileStream;
  int Fills = 0;
  int Flushes = 0;

 protected:
  // Counted before the inherited call, so a load that raises is counted too.
  void FillBuffer() override {
    ++Fills;
    TBufferedFileStream::FillBuffer();
  }
  // Writes made while the base destructor runs no longer reach this override, so Flushes has to be
  // read while the stream is alive.
  void FlushBuffer() override {
    ++Flushes;
    TBufferedFileStream::FlushBuffer();
  }
};

class BufferedFile : public testing::Test {
 protected:
  // Only the path is prepared; the file does not exist until a test writes it or creates it
  // through a stream. File names are appended without a separator, so the folder path must end in
  // one.
  void SetUp() override {
    FFolder = FreshTestFolder("buffered_");
    FFile = FFolder + "data.bin";
  }
  void TearDown() override { fs::remove_all(FFolder); }
  void WriteFile(const std::string& content) { WriteFileBytes(FFile, content); }
  std::string ReadFile() { return ReadFileBytes(FFile); }
  std::string FFolder, FFile;
};

TEST_F(BufferedFile, BufferSizeRounding) {
  WriteFile("");
  struct Case {
    // 3000 needs three units of 1024 and becomes 3072, while 1025 just misses one unit and becomes
    // 2048. 65536 is cut to the upper limit, and zero and negative requests end at the smallest
    // buffer.
    int Requested, Size;
  } cases[] = {{1, 1024}, {65536, 32768}, {3000, 3072}, {1024, 1024}, {1025, 2048}, {0, 1024}, {-5, 1024}};
  for (const Case& c : cases) {
    TBufferedFileStream s(FFile, fmOpenRead, c.Requested);
    EXPECT_EQ(s.BufSize(), c.Size) << c.Requested;
  }
}

TEST_F(BufferedFile, ReadsAreClampedToTheEnd) {
  WriteFile("");
  {
    TBufferedFileStream s(FFile, fmOpenRead, 1024);
    char buf[10];
    // At the end of the file, Read answers 0 instead of raising, even though loading a block with
    // no bytes is an error.
    EXPECT_EQ(s.Read(buf, 10), 0);
  }
  WriteFile(Pattern(100));
  TBufferedFileStream s(FFile, fmOpenRead, 1024);
  s.Seek(96, soBeginning);
  char buf[10];
  EXPECT_EQ(s.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), Pattern(100).substr(96));
  EXPECT_EQ(s.Position(), 100);
}

TEST_F(BufferedFile, OneLargeReadLoadsEveryBlock) {
  const std::string content = Pattern(3000);
  WriteFile(content);
  TCountingStream s(FFile, fmOpenRead, 1024);
  std::string buf(5000, '\0');
  // The request goes past the end on purpose. The file holds blocks of 1024, 1024 and 952 bytes,
  // so exactly three loads are expected, and a fourth would find no byte and raise.
  EXPECT_EQ(s.Read(buf.data(), 5000), 3000);
  EXPECT_EQ(buf.substr(0, 3000), content);
  EXPECT_EQ(s.Fills, 3);
  EXPECT_EQ(s.Position(), 3000);
}

TEST_F(BufferedFile, FullBlocksAreWrittenAtOnce) {
  const std::string content = Pattern(2148);
  {
    TCountingStream s(FFile, fmBufferedCreate, 1024);
    EXPECT_EQ(s.Write(content.data(), 2048), 2048);
    // 2048 bytes fill two blocks exactly, and each is written as soon as it is full. Nothing is
    // left pending, so the file can be compared while the stream is still open.
    EXPECT_FALSE(s.Dirty());
    EXPECT_EQ(s.Flushes, 2);
    EXPECT_EQ(ReadFile(), content.substr(0, 2048));
    EXPECT_EQ(s.Write(content.data() + 2048, 100), 100);
    // The last 100 bytes do not fill a block. They stay in the buffer, already counted in Size,
    // until the destructor writes them at the end of this scope.
    EXPECT_TRUE(s.Dirty());
    EXPECT_EQ(s.Size(), 2148);
  }
  EXPECT_EQ(ReadFile(), content);
}

TEST_F(BufferedFile, OverwritingKeepsTheRestOfTheBlock) {
  std::string content = Pattern(5000);
  WriteFile(content);
  {
    TBufferedFileStream s(FFile, fmOpenReadWrite, 1024);
    // Position 2500 lies 452 bytes into the block that starts at 2048. That block has to be loaded
    // before the write, or flushing it would destroy the bytes around the ten new ones.
    s.Seek(2500, soBeginning);
    s.WriteBuffer("0123456789", 10);
  }
  content.replace(2500, 10, "0123456789");
  EXPECT_EQ(ReadFile(), content);
}

TEST_F(BufferedFile, ReadingPastADirtyBlockKeepsTheWrite) {
  WriteFile(Pattern(3000));
  {
    TBufferedFileStream s(FFile, fmOpenReadWrite, 1024);
    s.WriteBuffer("abc", 3);
    // Seeking back inside the block must keep the unwritten bytes, and the read that follows must
    // see them: it starts with "bc", not with the file's old content.
    s.Seek(1, soBeginning);
    std::string rest(1023, '\0');
    // 1 + 1023 ends exactly on the block boundary, where the dirty buffer must not be dropped
    // before it is written.
    ASSERT_EQ(s.Read(rest.data(), 1023), 1023);  // up to the block's end
    EXPECT_EQ(rest.substr(0, 2), "bc");
    EXPECT_EQ(s.Position(), 1024);
  }
  std::string expected = Pattern(3000);
  expected.replace(0, 3, "abc");
  EXPECT_EQ(ReadFile(), expected);
}

TEST_F(BufferedFile, SeekLimits) {
  WriteFile(Pattern(1500));
  TBufferedFileStream s(FFile, fmOpenRead, 1024);
  EXPECT_EQ(s.FileName(), FFile);
  // Caught by hand because the message text is compared as well as the type. Position 1501 is one
  // past the end, whereas 1500, the end itself, is allowed.
  try {
    s.Seek(1501, soBeginning);
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Invalid new position in " + FFile);
  }
  EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
  EXPECT_EQ(s.Seek(0, soEnd), 1500);
  EXPECT_EQ(s.Seek(-500, soCurrent), 1000);
  try {
    s.Seek(0, static_cast<TSeekOrigin>(7));
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "TBufferedFileStream.Seek: Invalid origin.");
  }
}

TEST_F(BufferedFile, SetSize) {
  WriteFile(Pattern(3000));
  {
    TBufferedFileStream s(FFile, fmOpenReadWrite, 1024);
    s.Seek(2500, soBeginning);
    // Shrinking below the current position pulls it back from 2500 to the new end.
    s.SetSize(2000);
    EXPECT_EQ(s.Position(), 2000);
    EXPECT_EQ(s.Size(), 2000);
    s.SetSize(2100);
    EXPECT_EQ(s.Size(), 2100);
    // Position 2050 is in the grown part and in the block after the one that holds the old end at
    // 2000. Of the grown bytes only this one is checked, since only it was written.
    s.Seek(2050, soBeginning);
    s.WriteBuffer("Z", 1);
  }
  std::string content = ReadFile();
  ASSERT_EQ(content.size(), 2100u);
  EXPECT_EQ(content.substr(0, 2000), Pattern(3000).substr(0, 2000));
  EXPECT_EQ(content[2050], 'Z');
}

TEST_F(BufferedFile, OpenErrors) {
  try {
    TBufferedFileStream s(FFolder + "missing", fmOpenRead, 1024);
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + FFolder + "missing");
  }
  try {
    // The parent folders do not exist, so even the creating mode must fail, with its own message.
    TBufferedFileStream s(FFolder + "no/such/folder", fmBufferedCreate, 1024);
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + FFolder + "no/such/folder");
  }
}

// Random reads, writes, seeks and size changes against a plain byte string
// that does the same.
TEST_F(BufferedFile, RandomOperationsMatchAModel) {
  // The fixed seed makes each run repeat the same operations, so the step number in a failure
  // message can be reached again.
  std::mt19937 rng(12345);
  for (int bufferSize : {1024, 3000}) {
    // The buffer size also serves as the seed, so the two rounds start from different contents.
    // The request for 3000 runs with 3072-byte blocks.
    std::string model = Pattern(4000, bufferSize);
    WriteFile(model);
    int64_t pos = 0;
    {
      TBufferedFileStream s(FFile, fmOpenReadWrite, bufferSize);
      for (int step = 0; step < 3000; ++step) {
        // Out of ten values, three read, three write, three seek and one changes the size. Reads
        // of up to 3499 bytes and writes of up to 2499 can cross several blocks.
        int op = static_cast<int>(rng() % 10);
        if (op < 3) {
          int64_t n = rng() % 3500;
          std::string buf(static_cast<size_t>(n), '\0');
          int64_t got = s.Read(buf.data(), n);
          int64_t want = std::min<int64_t>(n, static_cast<int64_t>(model.size()) - pos);
          ASSERT_EQ(got, want) << step;
          ASSERT_EQ(buf.substr(0, static_cast<size_t>(got)), model.substr(static_cast<size_t>(pos), static_cast<size_t>(got)));
          pos += got;
        } else if (op < 6) {
          int64_t n = rng() % 2500;
          std::string data = Pattern(static_cast<size_t>(n), step);
          ASSERT_EQ(s.Write(data.data(), n), n);
          // The model grows first, so that replace overwrites exactly n bytes even when the write
          // runs past the old end.
          if (pos + n > static_cast<int64_t>(model.size())) model.resize(static_cast<size_t>(pos + n));
          model.replace(static_cast<size_t>(pos), static_cast<size_t>(n), data);
          pos += n;
        } else if (op < 9) {
          // Adding 1 makes the end itself a possible target and avoids a division by zero when the
          // model is empty.
          pos = static_cast<int64_t>(rng() % (model.size() + 1));
          ASSERT_EQ(s.Seek(pos, soBeginning), pos);
        } else {
          int64_t size = static_cast<int64_t>(rng() % 6000);
          s.SetSize(size);
          if (size > static_cast<int64_t>(model.size())) {
            // The grown part is not defined; make it known by writing it.
            int64_t old = static_cast<int64_t>(model.size());
            s.Seek(old, soBeginning);
            std::string fill(static_cast<size_t>(size - old), 'f');
            s.WriteBuffer(fill.data(), size - old);
          }
          model.resize(static_cast<size_t>(size), 'f');
          if (pos > size) pos = size;
          // Filling the grown part moved the stream to its end, so the position is set back to the
          // model's.
          s.Seek(pos, soBeginning);
        }
        ASSERT_EQ(s.Size(), static_cast<int64_t>(model.size())) << step;
        ASSERT_EQ(s.Position(), pos) << step;
      }
    }
    ASSERT_EQ(ReadFile(), model) << bufferSize;
  }
}

TEST_F(BufferedFile, StreamStrings) {
  TMemoryStream m;
  WriteStreamString(m, "");
  WriteStreamString(m, "Grand\xE9");
  // The empty string takes only its 4-byte length; the second takes 4 bytes plus 6, as \xE9 is
  // stored as one unconverted byte.
  EXPECT_EQ(m.Size(), 4 + 4 + 6);
  m.SetPosition(0);
  std::string s = "x";
  ReadStreamString(m, s);
  EXPECT_EQ(s, "");
  ReadStreamString(m, s);
  EXPECT_EQ(s, "Grand\xE9");
  // Lengths that the stream cannot hold are refused without allocating.
  for (uint32_t length : {0x7FFFFFFFu, 0xFFFFFFFFu, 7u}) {
    TMemoryStream bad;
    // The three lengths are the largest positive value, -1 when read as signed, and 7 where only 3
    // bytes follow.
    bad.WriteValue<uint32_t>(length);
    bad.WriteBuffer("abc", 3);
    bad.SetPosition(0);
    s = "kept";
    EXPECT_THROW(ReadStreamString(bad, s), EReadError) << length;
    EXPECT_EQ(s, "kept");
  }
}

}  // namespace
