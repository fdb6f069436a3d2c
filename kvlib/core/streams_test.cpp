/*
 * Checks the streams and typed helpers with GoogleTest against expected bytes, error texts and
 * real files. Most helper tests run on a memory stream that Fill loads and rewinds, while
 * StreamErrorOf turns a raised EStreamError into text to compare. Two derived streams help: one
 * stops taking bytes at a limit, the other counts block loads. The file tests share a fixture with
 * a folder per test, and they let a writing stream go out of scope before they look at its file,
 * because a buffered block may reach the file only then.
 */
#include "kvlib/core/streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kvlib/core/errors.h"

namespace kvlib {
namespace {

// The length comes from the stream, so zero bytes inside the data are kept.
std::string Bytes(CMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// Expects a fresh stream, as Write starts at the current position and does not cut off older
// bytes. The rewind lets the next read begin at the first byte.
void Fill(CMemoryStream& s, const std::string& bytes) {
  s.Write(bytes.data(), static_cast<int>(bytes.size()));
  s.Seek(0, soFromBeginning);
}

// When nothing is raised the result matches no expected message, so a missing error fails the
// comparison. Exceptions of other types pass through.
template <class F>
std::string StreamErrorOf(F f) {
  try {
    f();
  } catch (const EStreamError& e) {
    return e.Message();
  }
  return "(no error)";
}

// Accepts writes up to a limit, then nothing: a full disk.
class CLimitedStream : public CMemoryStream {
 public:
  // The limit is a position in the stream, not a count per call.
  explicit CLimitedStream(int limit) : FLimit(limit) {}
  int Write(const void* buffer, int count) override {
    // With limit 3 and position 2, a write of 4 bytes stores 1. The outer max keeps a position
    // past the limit from giving a negative count.
    const int n = std::max(0, std::min(count, FLimit - static_cast<int>(GetPosition())));
    return n > 0 ? CMemoryStream::Write(buffer, n) : 0;
  }

 private:
  int FLimit;
};

TEST(TypedStreamHelpers, WriteTheLittleEndianLayout) {
  CMemoryStream s;
  StreamWriteBool(s, true);
  StreamWriteByte(s, 0xAB);
  StreamWriteWord(s, 0x1234);
  StreamWriteLong(s, -2);
  StreamWriteDWORD(s, 0x01020304);
  StreamWriteVersion(s, 0x01000002);
  StreamWriteInt64(s, 0x0102030405060708);
  StreamWriteStr(s, CStr("ab"));
  StreamWriteStr(s, CStr(""));
  // The first 16 bytes are the bool, byte, word, long, DWORD and version (1 + 1 + 2 + 4 + 4 + 4).
  // The explicit lengths keep the zero bytes, and the literal is split before ab because a hex
  // escape would take those letters as digits.
  const std::string expected = std::string("\x01\xAB\x34\x12\xFE\xFF\xFF\xFF\x04\x03\x02\x01\x02\x00\x00\x01", 16) +
                               std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8) +
                               std::string("\x02\x00\x00\x00" "ab" "\x00\x00\x00\x00", 10);
  EXPECT_EQ(Bytes(s), expected);
}

// The reads must follow the order of the writes, since the stream carries no type marks. Exact
// comparison of the floating-point values is right here, because their bytes are copied without
// conversion.
TEST(TypedStreamHelpers, RoundTripEveryType) {
  CMemoryStream s;
  const TGUID guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  StreamWriteBool(s, false);
  StreamWriteByte(s, 200);
  StreamWriteCoord2D(s, {1.5f, -2.25f});
  StreamWriteCooord2DDbl(s, {52.1, 4.3});
  StreamWriteDouble(s, 3.141592653589793);
  StreamWriteDWORD(s, 0xFFFFFFFF);
  StreamWriteFloat(s, 0.1f);
  StreamWriteGUID(s, guid);
  StreamWriteLong(s, -123456);
  // Needs more than 32 bits, so a reader or writer that cut the value would show.
  StreamWriteInt64(s, -9000000000LL);
  // The byte above 127 has to come back as it was, without any text conversion.
  StreamWriteStr(s, CStr("Kaart \xB0"));
  StreamWriteVersion(s, 0x02010003);
  StreamWriteWord(s, 65535);
  s.Seek(0, soFromBeginning);
  EXPECT_FALSE(StreamReadBool(s));
  EXPECT_EQ(StreamReadByte(s), 200);
  const SCoord2D c = StreamReadCoord2D(s);
  EXPECT_EQ(c.x, 1.5f);
  EXPECT_EQ(c.y, -2.25f);
  const SCoord2DDbl d = StreamReadCoord2DDbl(s);
  EXPECT_EQ(d.x, 52.1);
  EXPECT_EQ(d.y, 4.3);
  EXPECT_EQ(StreamReadDouble(s), 3.141592653589793);
  EXPECT_EQ(StreamReadDWORD(s), 0xFFFFFFFFu);
  EXPECT_EQ(StreamReadFloat(s), 0.1f);
  EXPECT_TRUE(IsEqualGUID(StreamReadGUID(s), guid));
  EXPECT_EQ(StreamReadLong(s), -123456);
  EXPECT_EQ(StreamReadInt64(s), -9000000000LL);
  EXPECT_EQ(StreamReadStr(s).ToString(), "Kaart \xB0");
  EXPECT_EQ(StreamReadVersion(s), 0x02010003u);
  EXPECT_EQ(StreamReadWord(s), 65535);
  // Ending exactly at the size shows that the readers together took as many bytes as the writers
  // stored.
  EXPECT_EQ(s.GetPosition(), s.GetSize());
}

// Each reader gets one byte less than it needs. For StreamReadStr the 4 bytes are only the length
// prefix, so it is the read of the length that fails.
TEST(TypedStreamHelpers, ShortReadsRaiseWithTheOperationsName) {
  struct Case {
    const char* name;
    int bytes;
    std::function<void(CStream&)> read;
  } cases[] = {
      {"StreamReadBool", 1, [](CStream& s) { StreamReadBool(s); }},
      {"StreamReadByte", 1, [](CStream& s) { StreamReadByte(s); }},
      {"StreamReadCoord2D", 8, [](CStream& s) { StreamReadCoord2D(s); }},
      {"StreamReadCoord2DDbl", 16, [](CStream& s) { StreamReadCoord2DDbl(s); }},
      {"StreamReadDouble", 8, [](CStream& s) { StreamReadDouble(s); }},
      {"StreamReadDWORD", 4, [](CStream& s) { StreamReadDWORD(s); }},
      {"StreamReadExtended", 12, [](CStream& s) { StreamReadExtended(s); }},
      {"StreamReadFloat", 4, [](CStream& s) { StreamReadFloat(s); }},
      {"StreamReadGUID", 16, [](CStream& s) { StreamReadGUID(s); }},
      {"StreamReadLong", 4, [](CStream& s) { StreamReadLong(s); }},
      {"StreamReadInt64", 8, [](CStream& s) { StreamReadInt64(s); }},
      {"StreamReadStr", 4, [](CStream& s) { StreamReadStr(s); }},
      {"StreamReadVersion", 4, [](CStream& s) { StreamReadVersion(s); }},
      {"StreamReadWord", 2, [](CStream& s) { StreamReadWord(s); }},
  };
  for (const Case& c : cases) {
    CMemoryStream s;
    // For the one-byte types this leaves the stream empty.
    Fill(s, std::string(static_cast<size_t>(c.bytes - 1), '\0'));
    EXPECT_EQ(StreamErrorOf([&] { c.read(s); }), std::string(c.name) + ": Read beyond end of stream.");
  }
}

// Each writer meets a stream that is full one byte too early. StreamWriteStr appears twice: limit
// 6 lets the 4-byte length through and cuts the text, and limit 3 already cuts the length.
TEST(TypedStreamHelpers, ShortWritesRaiseWithTheOperationsName) {
  struct Case {
    const char* name;
    int bytes;
    std::function<void(CStream&)> write;
  } cases[] = {
      {"StreamWriteBool", 1, [](CStream& s) { StreamWriteBool(s, true); }},
      {"StreamWriteByte", 1, [](CStream& s) { StreamWriteByte(s, 1); }},
      {"StreamWriteCoord2D", 8, [](CStream& s) { StreamWriteCoord2D(s, {1, 2}); }},
      {"StreamWriteCooord2DDbl", 16, [](CStream& s) { StreamWriteCooord2DDbl(s, {1, 2}); }},
      {"StreamWriteDouble", 8, [](CStream& s) { StreamWriteDouble(s, 1); }},
      {"StreamWriteDWORD", 4, [](CStream& s) { StreamWriteDWORD(s, 1); }},
      {"StreamWriteFloat", 4, [](CStream& s) { StreamWriteFloat(s, 1); }},
      {"StreamWriteGUID", 16, [](CStream& s) { StreamWriteGUID(s, IID_IUnknown); }},
      {"StreamWriteLong", 4, [](CStream& s) { StreamWriteLong(s, 1); }},
      {"StreamWriteInt64", 8, [](CStream& s) { StreamWriteInt64(s, 1); }},
      {"StreamWriteStr", 7, [](CStream& s) { StreamWriteStr(s, CStr("abc")); }},  // the text short
      {"StreamWriteStr", 4, [](CStream& s) { StreamWriteStr(s, CStr("")); }},     // the length short
      {"StreamWriteVersion", 4, [](CStream& s) { StreamWriteVersion(s, 1); }},
      {"StreamWriteWord", 2, [](CStream& s) { StreamWriteWord(s, 1); }},
  };
  for (const Case& c : cases) {
    // The stream stores the part that fits and returns a short count, which the helper must report
    // as an error.
    CLimitedStream s(c.bytes - 1);
    EXPECT_EQ(StreamErrorOf([&] { c.write(s); }), std::string(c.name) + ": Cannot write to stream.");
  }
}

TEST(TypedStreamHelpers, StreamReadStrChecksItsLength) {
  CMemoryStream empty;
    Fill(empty, std::string(4, '\0'));
  EXPECT_EQ(StreamReadStr(empty).Length(), 0);
  CMemoryStream negative;
    // FB FF FF FF is -5 as a signed little-endian value. The message with the number shows that
    // the sign is tested before the remaining size.
    Fill(negative, std::string("\xFB\xFF\xFF\xFF" "abc", 7));
  EXPECT_EQ(StreamErrorOf([&] { StreamReadStr(negative); }), "StreamReadStr: Invalid length -5.");
  CMemoryStream huge;
    // Claims 2147483647 bytes with three present, which must be refused by the size check before
    // memory is taken for the text.
    Fill(huge, std::string("\xFF\xFF\xFF\x7F" "abc", 7));
  EXPECT_EQ(StreamErrorOf([&] { StreamReadStr(huge); }), "StreamReadStr: Read beyond end of stream.");
  CMemoryStream oneShort;
    // The nearest failing case: four bytes claimed, three present.
    Fill(oneShort, std::string("\x04\x00\x00\x00" "abc", 7));
  EXPECT_EQ(StreamErrorOf([&] { StreamReadStr(oneShort); }), "StreamReadStr: Read beyond end of stream.");
}

TEST(TypedStreamHelpers, StreamReadExtendedDecodesTheTenByteValue) {
  // Built with the host's own 80-bit long double, independently of the
  // decoder; the last two of the twelve bytes are padding.
  for (long double v : {1.5L, -2.0L, 0.1L, 6378137.0L, 1e-300L, 0.0L}) {
    uint8_t bytes[12] = {};
    // Copies the ten bytes that carry the value, which needs a host whose long double has the x87
    // layout.
    std::memcpy(bytes, &v, 10);
    // Nonzero filler, so a decoder that let the padding into its result would give a wrong value.
    bytes[10] = 0xEE;
    bytes[11] = 0xEE;
    CMemoryStream s;
    Fill(s, std::string(reinterpret_cast<char*>(bytes), 12));
    // The cast rounds the 64-bit mantissa to a double's precision, and the decoder has to round to
    // the same value. This matters for 0.1, which neither format holds exactly.
    EXPECT_EQ(StreamReadExtended(s), static_cast<double>(v));
    // The padding must be consumed too, or the next value in a file would be read two bytes early.
    EXPECT_EQ(s.GetPosition(), 12);
  }
}

TEST(TypedStreamHelpers, SignatureAndChecksums) {
  CMemoryStream s;
    Fill(s, "Krv QNC2rest");
  EXPECT_TRUE(StreamReadSignature(s, CStr("Krv QNC2")));
  // Only the signature is consumed, so the stream stands at the first byte after it.
  EXPECT_EQ(s.GetPosition(), 8);
  CMemoryStream other;
    Fill(other, "Krv QNC1");
  EXPECT_FALSE(StreamReadSignature(other, CStr("Krv QNC2")));
  CMemoryStream shortStream;
    // Three bytes against eight: a short read must give false and not raise.
    Fill(shortStream, "Krv");
  EXPECT_FALSE(StreamReadSignature(shortStream, CStr("Krv QNC2")));

  const uint8_t five[] = {1, 2, 3, 4, 5};
  // The word 0x04030201 XORed with the leftover byte 5 in the lowest place.
  EXPECT_EQ(XorChecksum32(five, 5), 0x04030204u);
  const uint8_t eleven[] = {1, 2, 3, 4, 5, 6, 7, 8, 0x10, 0x20, 0x30};
  // Eight bytes make the word; the other three, 10 20 30, land in the low bytes as 0x302010.
  EXPECT_EQ(XorChecksum64(eleven, 11), 0x0807060504030201ull ^ 0x302010ull);
  EXPECT_EQ(XorChecksum32(eleven, 0), 0u);
}

TEST(MemoryStream, GrowsByTheRule) {
  CMemoryStream s;
  const std::vector<char> block(5000, 'x');
  s.Write(block.data(), 5000);
  // Growth from nothing would give only 1024, so the capacity becomes the exact 5000 that the
  // write needs.
  EXPECT_EQ(s.Capacity(), 5000);
  s.Write("y", 1);
  // One more byte exceeds the capacity, which grows by a quarter: 5000 + 1250.
  EXPECT_EQ(s.Capacity(), 6250);
  CMemoryStream small;
  small.Write("abc", 3);
  // Here the step of 1024 is larger than the 3 bytes needed and wins.
  EXPECT_EQ(small.Capacity(), 1024);
}

TEST(MemoryStream, SeekBeyondTheEndAndSetSize) {
  CMemoryStream s;
  s.Write("ab", 2);
  // Size 2 plus 3 gives position 5, and the size stays 2 until something is written there.
  EXPECT_EQ(s.Seek(3, soFromEnd), 5);
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0);
  s.Write("z", 1);
  // The write at 5 zeroes bytes 2 to 4 and makes the size 6.
  EXPECT_EQ(Bytes(s), std::string("ab\0\0\0z", 6));
  EXPECT_EQ(s.Seek(-2, soFromCurrent), 4);
  EXPECT_EQ(s.Seek(1, 7), 4);  // unknown origin leaves the position
  EXPECT_EQ(StreamErrorOf([&] { s.Seek(-1, soFromBeginning); }), "CMemoryStream::Seek: Invalid new position.");
  // Position 4 lies past the new end and is pulled back to 3. The memory shrinks with the size, so
  // the capacity is 3 as well.
  s.SetSize(3);
  EXPECT_EQ(s.Capacity(), 3);
  EXPECT_EQ(s.GetPosition(), 3);
  EXPECT_EQ(Bytes(s), std::string("ab\0", 3));
  EXPECT_EQ(s.Read(&c, -1), 0);
}

TEST(Stream, CopyFromMovesChunksAndReportsWhatArrived) {
  std::string data(150000, '\0');
  // Neighbouring bytes differ, so data shifted by a byte would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  CMemoryStream source;
    Fill(source, data);
  CMemoryStream target;
  // A count of zero must leave the source where it is, because the next copy expects to start at
  // its first byte.
  EXPECT_EQ(target.CopyFrom(source, 0), 0);
  // Takes three chunks: 61440, 61440 and 27120 bytes.
  EXPECT_EQ(target.CopyFrom(source, 150000), 150000);
  EXPECT_EQ(Bytes(target), data);
  // Source shorter than asked: only what was there is reported.
  CMemoryStream shortSource;
    Fill(shortSource, data.substr(0, 70000));
  CMemoryStream target2;
  // The second chunk asks for 61440 bytes and gets 8560, which ends the copy at 61440 + 8560.
  EXPECT_EQ(target2.CopyFrom(shortSource, 150000), 70000);
  // Target that fills up.
  CMemoryStream source3;
    Fill(source3, data);
  CLimitedStream full(1000);
  // All 5000 bytes are read in one chunk but only 1000 fit, and the result counts what was
  // written.
  EXPECT_EQ(full.CopyFrom(source3, 5000), 1000);
}

class FileStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder, so different tests do not meet in the same files.
    FFolder = std::filesystem::temp_directory_path() /
              ("kvlib_streams_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(FFolder);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }
  CStr Path(const char* name) const { return CStr((FFolder / name).string()); }
  // Reads with the standard library, so the check does not depend on the streams under test.
  std::string FileBytes(const CStr& path) const {
    std::ifstream in(path.Text(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const CStr& path, const std::string& bytes) const {
    // The temporary ofstream closes at the end of the statement, so the bytes are in the file when
    // this returns.
    std::ofstream(path.Text(), std::ios::binary) << bytes;
  }
  std::filesystem::path FFolder;
};

// Counts the blocks the stream reads from its file.
class CCountingStream : public CBufferedFileStream {
 public:
  using CBufferedFileStream::CBufferedFileStream;
  // Reached through the virtual call in Read, so each load of a block is counted.
  void ReadBuffer() override {
    ++BlockReads;
    CBufferedFileStream::ReadBuffer();
  }
  int BlockReads = 0;
};

TEST_F(FileStreams, StringsReadThroughTheBufferLikeIntegers) {
  const CStr path = Path("strings.bin");
  constexpr int kCount = 20000;  // 8 bytes each: 160 000 bytes, 5 blocks of 32 KB
  {
    CBufferedFileStream out(path, fmCreate, 32768);
    // The numbers run from 1000 to 9999 and always have four digits, which with the 4-byte length
    // makes 8 bytes each.
    for (int i = 0; i < kCount; ++i) StreamWriteStr(out, CStr(std::to_string(1000 + i % 9000)));
  }
  // Rounds up: 160000 bytes fill four blocks of 32768 and part of a fifth.
  const int blocks = (kCount * 8 + 32767) / 32768;
  CCountingStream strings(path, fmOpenRead, 32768);
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(StreamReadStr(strings).ToString(), std::to_string(1000 + i % 9000));
  EXPECT_EQ(strings.GetPosition(), kCount * 8);
  EXPECT_EQ(strings.GetSize(), kCount * 8);
  CCountingStream integers(path, fmOpenRead, 32768);
  // Twice as many 4-byte reads cover the same 160000 bytes.
  for (int i = 0; i < 2 * kCount; ++i) StreamReadLong(integers);
  EXPECT_EQ(integers.BlockReads, blocks);
  // StreamReadStr asks for size and position before each text. If those answers came from seeking
  // to the end and back, blocks would be loaded again and this count would rise.
  EXPECT_EQ(strings.BlockReads, blocks);
}

TEST_F(FileStreams, OpenErrorsNameTheFile) {
  const CStr missing = Path("missing.bin");
  // The texts are compared exactly, and the two classes differ in the capital of "Cannot".
  EXPECT_EQ(StreamErrorOf([&] { CFileStream s(missing, fmOpenRead); }),
            "CFileStream::Open, cannot open file " + missing.ToString());
  EXPECT_EQ(StreamErrorOf([&] { CBufferedFileStream s(missing, fmOpenRead, 1024); }),
            "CBufferedFileStream::Open, Cannot open file " + missing.ToString());
  // Creating makes the file but not its folders, so fmCreate fails here.
  const CStr inNoFolder = Path("no/such/folder.bin");
  EXPECT_EQ(StreamErrorOf([&] { CFileStream s(inNoFolder, fmCreate); }),
            "CFileStream::Open, cannot create file " + inNoFolder.ToString());
  EXPECT_EQ(StreamErrorOf([&] { CBufferedFileStream s(inNoFolder, fmCreate, 1024); }),
            "CBufferedFileStream::Open, Cannot create file " + inNoFolder.ToString());
  // Invalid modes fail like a missing file, even for a file that exists.
  const CStr present = Path("present.bin");
  // The file has to exist, so that the mode is the only reason left for the open to fail.
  WriteFile(present, "abc");
  // These have access 3, sharing 5, and a valid access 2 with sharing 15.
  for (uint16_t mode : {uint16_t(0x0003), uint16_t(0x0050), uint16_t(0x00F2)})
    EXPECT_EQ(StreamErrorOf([&] { CFileStream s(present, mode); }),
              "CFileStream::Open, cannot open file " + present.ToString());
}

TEST_F(FileStreams, FileStreamReadsWritesAndSizes) {
  const CStr path = Path("plain.bin");
  {
    CFileStream s(path, fmCreate);
    EXPECT_EQ(s.Write("hello world", 11), 11);
    EXPECT_EQ(s.GetSize(), 11);
    s.SetSize(5);
    // SetSize leaves the position at the new end, here back from 11 to 5.
    EXPECT_EQ(s.GetPosition(), 5);
  }
  EXPECT_EQ(FileBytes(path), "hello");
  // The sharing bits must pass the mode check, though they change nothing in how the file is
  // opened.
  CFileStream r(path, fmOpenRead | fmShareDenyWrite);
  char buffer[8] = {};
  // Asking for 8 bytes of a 5-byte file gives the 5 without an error.
  EXPECT_EQ(r.Read(buffer, 8), 5);
  EXPECT_EQ(r.Write("x", 1), 0);  // opened for reading only
  EXPECT_EQ(StreamErrorOf([&] { r.SetSize(-1); }), "CFileStream::SetSize: Error setting size of file " + path.ToString());
}

TEST_F(FileStreams, BufferSizeIsRoundedAndLimited) {
  // Covers rounding up, an exact multiple, the upper limit, and zero and negative sizes, which end
  // at the smallest block.
  struct Case {
    int asked, used;
  } cases[] = {{1000, 1024}, {1024, 1024}, {1025, 2048}, {100000, 32768}, {0, 1024}, {-5, 1024}};
  for (const Case& c : cases) {
    CBufferedFileStream s(Path("sizes.bin"), fmCreate, c.asked);
    EXPECT_EQ(s.BufferSize(), c.used) << c.asked;
  }
}

TEST_F(FileStreams, BufferedSeekStaysWithinTheFile) {
  const CStr path = Path("seek.bin");
  CBufferedFileStream s(path, fmCreate, 1024);
  const std::vector<char> data(3000, 'q');
  s.Write(data.data(), 3000);
  EXPECT_EQ(s.Seek(0, soFromEnd), 3000);
  // Leaves the block at 2048, which still holds the last 952 bytes dirty, so this seek also writes
  // them out.
  EXPECT_EQ(s.Seek(-3000, soFromCurrent), 0);
  // One past the end fails, while 3000 itself was accepted above.
  EXPECT_EQ(StreamErrorOf([&] { s.Seek(3001, soFromBeginning); }),
            "CBufferedFileStream::Seek: Invalid new position in " + path.ToString());
  EXPECT_EQ(StreamErrorOf([&] { s.Seek(-1, soFromBeginning); }),
            "CBufferedFileStream::Seek: Invalid new position in " + path.ToString());
  EXPECT_EQ(StreamErrorOf([&] { s.Seek(0, 3); }), "CBufferedFileStream::Seek: Invalid origin.");
}

TEST_F(FileStreams, ReadPastADirtyBlockKeepsTheWrittenBytes) {
  const CStr path = Path("dirty.bin");
  WriteFile(path, std::string(3000, '.'));
  {
    CBufferedFileStream s(path, fmOpenReadWrite, 1024);
    // The rest of the first block has to be loaded before these 5 bytes go in, or its dots would
    // be missing from the file later.
    s.Write("ABCDE", 5);
    // Stays in the same block, so the written bytes are still only in the buffer.
    s.Seek(2, soFromBeginning);
    // From position 2, 1022 bytes end exactly at the block's end at 1024. That is where the stream
    // leaves a dirty block because of a read.
    std::vector<char> rest(1022);
    EXPECT_EQ(s.Read(rest.data(), 1022), 1022);  // to the end of the first block
    EXPECT_EQ(std::string(rest.data(), 3), "CDE");
    char next;
    // Comes from the second block, loaded after the first was written out.
    EXPECT_EQ(s.Read(&next, 1), 1);
    EXPECT_EQ(next, '.');
  }
  std::string expected(3000, '.');
  expected.replace(0, 5, "ABCDE");
  EXPECT_EQ(FileBytes(path), expected);
}

// Random reads, writes, seeks and size changes against a plain byte vector;
// the file must end up with the vector's bytes.
TEST_F(FileStreams, BufferedStreamBehavesLikeAByteArray) {
  const CStr path = Path("model.bin");
  std::vector<uint8_t> model;
  int64_t position = 0;
  // A fixed seed, so a failing step comes back in the next run.
  std::mt19937 random(12345);
  {
    CBufferedFileStream s(path, fmCreate, 1024);
    for (int step = 0; step < 4000; ++step) {
      // Of ten values, four write, three read, two seek and one changes the size.
      const int op = static_cast<int>(random() % 10);
      if (op < 4) {
        // Up to 2999 bytes, so with blocks of 1024 a single call can touch as many as four.
        const int n = static_cast<int>(random() % 3000);
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        ASSERT_EQ(s.Write(bytes.data(), n), n);
        // The vector must grow before the copy, as std::copy does not extend it.
        if (position + n > static_cast<int64_t>(model.size())) model.resize(static_cast<size_t>(position + n));
        std::copy(bytes.begin(), bytes.end(), model.begin() + position);
        position += n;
      } else if (op < 7) {
        const int n = static_cast<int>(random() % 3000);
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        // The position never exceeds the model's size, so this is 0 at the end and never negative.
        const int expected = static_cast<int>(std::min<int64_t>(n, static_cast<int64_t>(model.size()) - position));
        ASSERT_EQ(s.Read(bytes.data(), n), expected) << "step " << step;
        ASSERT_TRUE(std::equal(bytes.begin(), bytes.begin() + expected, model.begin() + position)) << "step " << step;
        position += expected;
      } else if (op < 9) {
        // The + 1 lets the end itself be chosen, so that later writes append and later reads give
        // 0.
        position = model.empty() ? 0 : static_cast<int64_t>(random() % (model.size() + 1));
        ASSERT_EQ(s.Seek(position, soFromBeginning), position);
      } else {
        const int64_t size = static_cast<int64_t>(random() % 12000);
        s.SetSize(size);
        // New bytes are zeros in the model, as they must be in the stream after growing.
        model.resize(static_cast<size_t>(size), 0);
        position = std::min(position, size);
      }
      // Checked after every step, so an error shows at the operation that caused it and not only
      // in the final file.
      ASSERT_EQ(s.GetPosition(), position) << "step " << step;
      ASSERT_EQ(s.GetSize(), static_cast<int64_t>(model.size())) << "step " << step;
    }
  }
  // The stream has gone out of scope, so its last dirty block has been written.
  EXPECT_EQ(FileBytes(path), std::string(model.begin(), model.end()));
}

}  // namespace
}  // namespace kvlib
