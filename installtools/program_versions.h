// Versions of the installed programs, read from their version switch.
//
// A program of this system started with "-v" prints one line, its file
// version and the same packed into 32 bits, one byte per part with the
// major part on top ("1.2.3.4 16909060"), and exits with code 0.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace installtools {

// The values of the ERROR variables.
enum TVersionError : int { veNone = 0, veNotRun = 1, veNotFound = 2 };

struct TVersionAnswer {
  TVersionError Error = veNotFound;
  uint32_t Packed = 0;
};

// The packed version of a well-formed version line (the first line of
// output); false for anything else.
bool ParseVersionLine(std::string_view output, uint32_t& packed);

inline constexpr std::chrono::milliseconds kVersionTimeout{5000};

// Runs program -v and reads its answer. A missing program is veNotFound;
// one that cannot be started, hangs past the time-out, fails or prints
// anything but a version line is veNotRun.
TVersionAnswer QueryProgramVersion(const std::string& program,
                                   std::chrono::milliseconds timeout = kVersionTimeout);

// An installed program of the setup's family: folder (as stored, '\' or
// '/') joined with relative, matched ignoring case. Empty when the folder
// is empty (never taken as the file-system root) or the file is missing.
std::string FindInstalledProgram(std::string_view folder, std::string_view relative);

// A known build of the sailing product, told by the XOR of its 32-bit
// little-endian words and its size.
struct TKnownBuild {
  uint32_t Xor;
  uint64_t Size;
};
enum TBuildMatch { bmUnknown, bmFirst, bmSecond, bmSecondXorOnly };
TBuildMatch IdentifyBuild(uint32_t xorValue, uint64_t size, std::span<const TKnownBuild> known);
// XOR and size of a file; false when it cannot be read.
bool FileXorAndSize(const std::string& path, uint32_t& xorValue, uint64_t& size);

}  // namespace installtools
