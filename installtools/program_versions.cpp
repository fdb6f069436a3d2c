/*
 * Asks an installed program for its version and recognises builds by their content.
 * QueryProgramVersion checks the file, runs it through RunAndWait and gives the output to
 * ParseVersionLine, which accepts a line only when the dotted version and the packed number agree.
 * FindInstalledProgram looks up a program below a stored folder, while FileXorAndSize computes the
 * pair that IdentifyBuild compares with a list.
 */
#include "installtools/program_versions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "installtools/run_program.h"
#include "platform/core/content_paths.h"

namespace installtools {

namespace {

// Decimal digits only, no sign; false on overflow of 32 bits.
bool ParseUnsigned(std::string_view s, uint32_t& v) {
  // 4294967295 has ten digits, so longer texts are refused at once; from_chars still turns down
  // ten-digit ones such as 4294967296.
  if (s.empty() || s.size() > 10) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

bool ParseVersionLine(std::string_view output, uint32_t& packed) {
  std::string_view line = output.substr(0, output.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  std::string_view dotted = line.substr(0, blank);
  uint32_t value = 0, built = 0;
  if (!ParseUnsigned(line.substr(blank + 1), value)) return false;
  for (int part = 0; part < 4; ++part) {
    size_t dot = dotted.find('.');
    // Parts 0 to 2 must be followed by a dot and part 3 must not: 1.2.3 stops at part 2, 1.2.3.4.5
    // at part 3.
    if ((part < 3) != (dot != std::string_view::npos)) return false;
    uint32_t n = 0;
    if (!ParseUnsigned(dotted.substr(0, dot), n) || n > 255) return false;
    built = built << 8 | n;
    dotted = part < 3 ? dotted.substr(dot + 1) : std::string_view{};
  }
  if (built != value) return false;
  packed = value;
  return true;
}

TVersionAnswer QueryProgramVersion(const std::string& program, std::chrono::milliseconds timeout) {
  TVersionAnswer answer;
  struct stat st;
  if (program.empty() || ::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return answer;
  // Set before the run, so each return below up to the success reports a program that exists but
  // gave no version.
  answer.Error = veNotRun;
  TRunResult run = RunAndWait(program, {"-v"}, "", timeout);
  if (run.Outcome != TRunResult::roExited || run.ExitCode != 0) return answer;
  if (!ParseVersionLine(run.Output, answer.Packed)) return answer;
  answer.Error = veNone;
  return answer;
}

std::string FindInstalledProgram(std::string_view folder, std::string_view relative) {
  std::string base(folder);
  for (char& c : base)
    if (c == '\\') c = '/';
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.empty()) return {};
  std::optional<std::string> found = TryResolveContentPath(base, relative);
  if (!found) return {};
  struct stat st;
  if (::stat(found->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return *found;
}

TBuildMatch IdentifyBuild(uint32_t xorValue, uint64_t size, std::span<const TKnownBuild> known) {
  if (known.size() >= 1 && known[0].Xor == xorValue && known[0].Size == size) return bmFirst;
  if (known.size() >= 2 && known[1].Xor == xorValue)
    return known[1].Size == size ? bmSecond : bmSecondXorOnly;
  return bmUnknown;
}

bool FileXorAndSize(const std::string& path, uint32_t& xorValue, uint64_t& size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  xorValue = 0;
  size = 0;
  unsigned char buffer[65536];
  // word and inWord outlive a read, since a block may end inside a word; one to three bytes left
  // at the end of the file never reach the XOR.
  uint32_t word = 0;
  int inWord = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      word |= static_cast<uint32_t>(buffer[i]) << (8 * inWord);
      if (++inWord == 4) {
        xorValue ^= word;
        word = 0;
        inWord = 0;
      }
    }
    size += static_cast<uint64_t>(n);
  }
  ::close(fd);
  return true;
}

}  // namespace installtools
