#include "foundation/gzip_stream.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "platform/core/exceptions.h"
#include "platform/core/testing/test_folders.h"

namespace {

namespace fs = std::filesystem;

std::string Text(size_t n, unsigned seed) {
  std::string s;
  unsigned x = seed;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += "word" + std::to_string((x >> 16) % 1000) + ((x & 7) == 0 ? "\n" : " ");
  }
  s.resize(n);
  return s;
}

class GZipStream : public testing::Test {
 protected:
  void SetUp() override {
    FFolder = FreshTestFolder("gzip_");
  }
  void TearDown() override { fs::remove_all(FFolder); }

  void WriteFile(const std::string& name, const std::string& content, bool append = false) {
    WriteFileBytes(FFolder + name, content, append);
  }
  std::string ReadFile(const std::string& name) { return ReadFileBytes(FFolder + name); }
  // The gzip tool's compressed form of content (with its file name stored).
  std::string Gzip(const std::string& name, const std::string& content, const char* level = "-6") {
    WriteFile(name, content);
    pid_t pid = ::fork();
    if (pid == 0) {
      execlp("gzip", "gzip", "-f", "-N", level, (FFolder + name).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
    return ReadFile(name + ".gz");
  }
  std::string Decompress(const std::string& name) {
    std::vector<uint8_t> bytes;
    GZipFileToBytes(FFolder + name, bytes);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string FFolder;
};

#define NEED_GZIP(data) \
  if ((data).empty()) GTEST_SKIP() << "the gzip tool is not installed"

TEST_F(GZipStream, PlainFilesPassThrough) {
  const std::string plain = "#VRML V2.0 utf8\nShape {}\n";
  WriteFile("plain.wrl", plain);
  EXPECT_EQ(Decompress("plain.wrl"), plain);
  TGZStream s(FFolder + "plain.wrl");
  EXPECT_TRUE(s.Transparent());
  WriteFile("one", "\x1F");  // half a signature is plain data too
  EXPECT_EQ(Decompress("one"), "\x1F");
  WriteFile("empty", "");
  EXPECT_EQ(Decompress("empty"), "");
}

TEST_F(GZipStream, FilesOfTheGzipTool) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{16384}, size_t{700000}}) {
    const std::string content = Text(size, static_cast<unsigned>(size));
    const std::string gz = Gzip("t" + std::to_string(size), content);
    NEED_GZIP(gz);
    WriteFile("copy.gz", gz);
    EXPECT_EQ(Decompress("copy.gz"), content) << size;
  }
  // Reading in small chunks crosses members, input blocks and output
  // pieces at every position.
  const std::string content = Text(50000, 3);
  WriteFile("pieces.gz", Gzip("pieces", content, "-1"));
  TGZStream s(FFolder + "pieces.gz");
  EXPECT_FALSE(s.Transparent());
  std::string got;
  char buf[777];
  for (int n; (n = s.Read(buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(got, content);
  EXPECT_EQ(s.Read(buf, sizeof buf), 0);
}

TEST_F(GZipStream, SeveralMembersAreConcatenated) {
  const std::string a = Text(30000, 1), b = Text(20, 2), c = Text(40000, 3);
  std::string all = Gzip("a", a) + Gzip("b", b) + Gzip("c", c);
  NEED_GZIP(Gzip("probe", "x"));
  WriteFile("all.gz", all);
  EXPECT_EQ(Decompress("all.gz"), a + b + c);
  // Bytes after the last member that start no member are ignored.
  WriteFile("all.gz", std::string(8, '\0'), true);
  EXPECT_EQ(Decompress("all.gz"), a + b + c);
}

TEST_F(GZipStream, HeaderWithExtraFieldNameAndComment) {
  const std::string content = Text(5000, 9);
  std::string deflated(compressBound(static_cast<uLong>(content.size())) + 64, '\0');
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(deflated.data());
  z.avail_out = static_cast<uInt>(deflated.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  deflated.resize(z.total_out);
  deflateEnd(&z);
  std::string gz = "\x1F\x8B\x08";
  gz += static_cast<char>(0x04 | 0x08 | 0x10 | 0x02);  // extra, name, comment, header CRC
  gz += std::string("\x00\x00\x00\x00\x02\x03", 6);
  gz += static_cast<char>(300 & 0xFF);
  gz += static_cast<char>(300 >> 8);
  gz += std::string(300, 'E');
  gz += std::string("model.wrl\0", 10);
  gz += std::string("a comment\0", 10);
  gz += "HC";
  gz += deflated;
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                             static_cast<uInt>(content.size())));
  uint32_t size = static_cast<uint32_t>(content.size());
  for (uint32_t v : {crc, size})
    for (int i = 0; i < 4; ++i) gz += static_cast<char>((v >> (8 * i)) & 0xFF);
  WriteFile("extra.gz", gz);
  EXPECT_EQ(Decompress("extra.gz"), content);
  TGZStream s(FFolder + "extra.gz");
  EXPECT_EQ(s.Start(), 10 + 2 + 300 + 10 + 10 + 2);
}

TEST_F(GZipStream, DamagedFilesRaise) {
  const std::string content = Text(20000, 5);
  const std::string good = Gzip("good", content);
  NEED_GZIP(good);
  struct Case {
    const char* Name;
    std::string Data;
  } cases[] = {
      {"crc", [&] {
         std::string d = good;
         d[d.size() - 8] ^= 1;
         return d;
       }()},
      {"length", [&] {
         std::string d = good;
         d[d.size() - 4] ^= 1;
         return d;
       }()},
      {"truncated", good.substr(0, good.size() / 2)},
      {"no trailer", good.substr(0, good.size() - 8)},
      {"method", [&] {
         std::string d = good;
         d[2] = 7;
         return d;
       }()},
      {"reserved flag", [&] {
         std::string d = good;
         d[3] = static_cast<char>(d[3] | 0x20);
         return d;
       }()},
      {"header cut", good.substr(0, 5)},
      {"corrupt data", [&] {
         std::string d = good;
         for (size_t i = 40; i < 80; ++i) d[i] = static_cast<char>(0xFF);
         return d;
       }()},
      {"second member damaged", good + good.substr(0, good.size() - 3)},
  };
  for (const Case& c : cases) {
    WriteFile(c.Name, c.Data);
    try {
      Decompress(c.Name);
      ADD_FAILURE() << c.Name;
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message(), "Error reading " + FFolder + c.Name) << c.Name;
    }
  }
  // After an error every further read answers -1.
  WriteFile("bad", cases[0].Data);
  TGZStream s(FFolder + "bad");
  std::string out(content.size() + 10, '\0');
  int first = s.Read(out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(first, static_cast<int>(content.size()));
  EXPECT_EQ(s.Read(out.data(), 10), -1);
  EXPECT_EQ(s.Read(out.data(), 10), -1);
}

TEST_F(GZipStream, SizeLimit) {
  const std::string gz = Gzip("zeros", std::string(3000000, '\0'), "-9");
  NEED_GZIP(gz);
  WriteFile("bomb.gz", gz);
  const int64_t saved = GetGZipSizeLimit();
  EXPECT_GE(saved, int64_t{1} << 30);
  SetGZipSizeLimit(1000000);
  try {
    Decompress("bomb.gz");
    ADD_FAILURE() << "no error past the limit";
  } catch (const EStreamError& e) {
    // The message tells a damaged file from one past the limit.
    EXPECT_EQ(e.Message(), "Error reading " + FFolder +
                               "bomb.gz: the decompressed data exceeds the size limit of 1000000 bytes");
  }
  SetGZipSizeLimit(3000000);
  EXPECT_EQ(Decompress("bomb.gz").size(), 3000000u);
  SetGZipSizeLimit(2999999);
  EXPECT_THROW(Decompress("bomb.gz"), EStreamError);
  SetGZipSizeLimit(saved);
}

// The whole-file readers size their result from the file: exactly for a
// plain file and an honest length field, within deflate's largest ratio
// for a length field that lies, and growing past a short one.
TEST_F(GZipStream, SizeHintFollowsTheFileButNeverTrustsItBlindly) {
  const std::string content = Text(100000, 11);
  const std::string gz = Gzip("honest", content);
  NEED_GZIP(gz);
  WriteFile("plain", content);
  WriteFile("honest.gz", gz);
  auto withLength = [&](uint32_t length) {
    std::string d = gz;
    for (int i = 0; i < 4; ++i) d[d.size() - 4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return d;
  };
  WriteFile("liar.gz", withLength(0xFFFFFFFFu));
  WriteFile("short.gz", withLength(10));
  WriteFile("two.gz", gz + gz);
  EXPECT_EQ(TGZStream(FFolder + "plain").SizeHint(), 100000);
  EXPECT_EQ(TGZStream(FFolder + "honest.gz").SizeHint(), 100000);
  EXPECT_LE(TGZStream(FFolder + "liar.gz").SizeHint(), int64_t(gz.size()) * 1032 + 1024);
  EXPECT_EQ(TGZStream(FFolder + "short.gz").SizeHint(), 10);
  std::string text;
  GZipFileToString(FFolder + "two.gz", text);  // the hint covers one member only
  EXPECT_EQ(text, content + content);
  GZipFileToString(FFolder + "plain", text);
  EXPECT_EQ(text, content);
  // A length field that lies is still a damaged member.
  EXPECT_THROW(GZipFileToString(FFolder + "liar.gz", text), EStreamError);
  EXPECT_THROW(GZipFileToString(FFolder + "short.gz", text), EStreamError);
  EXPECT_EQ(text, content);  // a failed read leaves the result alone
}

TEST_F(GZipStream, MissingFile) { EXPECT_THROW(TGZStream(FFolder + "missing.gz"), EFOpenError); }

}  // namespace
