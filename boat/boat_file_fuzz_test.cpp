// Bounded fuzzing of the boat file reader, in text and in binary form:
// deterministic mutations of the shipped boats' files load or are refused
// with an exception; under the sanitizers no mutation may write into freed
// memory, overflow or hang (a doubled rope point list once did).
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "engine3d/formats/object_files.h"
#include "foundation/file_helpers.h"
#include "foundation/testing/byte_mutations.h"
#include "platform/core/exceptions.h"
#include "platform/core/objtext.h"
#include "platform/core/streams.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TextToBinary(const std::string& Text) {
  TStringStream in(Text), out;
  ObjectTextToBinary(in, out);
  return out.DataString();
}

// A shipped boat copied to a folder of its own, with its file's text split
// into the header and the body.
struct TSeedBoat {
  TSeedBoat(const std::string& Boat, const std::string& File) {
    std::string dir;
    KvCreateTempDir("kv_boat_fuzz_" + Boat + "_", dir);
    Dir = dir;
    const fs::path from = fs::path(KV_SOURCE_DIR) / "content/boats" / Boat;
    fs::copy(from, Dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string text = ReadAll(from / File);
    const size_t body = text.find("object " + Boat);
    Header = text.substr(0, body);
    Body = text.substr(body);
  }
  ~TSeedBoat() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  fs::path Dir;
  std::string Header, Body;
};

// Whether what the loader threw is its refusal of the file: one of the
// system's own errors, with a message to show the user. A fault of the
// program (out of memory, a bad access, a failed assertion) or an error
// from outside the system's classes (a std::length_error from a size read
// off the file, a std::bad_alloc) is no refusal.
bool IsRefusal(const std::exception_ptr& Thrown) {
  try {
    std::rethrow_exception(Thrown);
  } catch (const EOutOfMemory&) {
    return false;
  } catch (const EExternal&) {
    return false;
  } catch (const EAssertionFailed&) {
    return false;
  } catch (const Exception& e) {
    return !e.Message().empty();
  } catch (...) {
    return false;
  }
}

std::string Describe(const std::exception_ptr& Thrown) {
  try {
    std::rethrow_exception(Thrown);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  } catch (const std::exception& e) {
    return std::string("std::exception: ") + e.what();
  } catch (...) {
    return "an exception of no known class";
  }
}

// Loads Data as a boat file; false when it was refused. Anything else the
// loader throws fails the test.
bool Load(const fs::path& Dir, const std::string& Data) {
  const fs::path file = Dir / "Fuzz.shp";
  fuzz_testing::KeepInput(Data);
  std::ofstream(file, std::ios::binary) << Data;
  try {
    std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(nullptr, file.string()));
    return true;
  } catch (...) {
    const std::exception_ptr thrown = std::current_exception();
    if (!IsRefusal(thrown)) ADD_FAILURE() << "not a refusal: " << Describe(thrown);
    return false;
  }
}

struct TSeed {
  const char* Boat;
  const char* File;
  int Runs;
};
// About a second of sanitizer time per form and boat.
constexpr TSeed kSeeds[] = {{"Kittiwake", "Kittiwake.shp", 40}, {"Barge", "Barge.boat", 100}, {"Skiff", "Skiff.shp", 40},
                            {"Tern", "Tern.shp", 40}};
// A timed run's share of each boat.
constexpr double kShare = 1.0 / (sizeof kSeeds / sizeof *kSeeds);

}  // namespace

TEST(BoatFileFuzz, OnlyTheReadersOwnErrorsCountAsRefusals) {
  struct Case {
    const char* Name;
    std::exception_ptr Thrown;
    bool Refusal;
  };
  const Case cases[] = {
      {"read error", std::make_exception_ptr(EReadError("Error reading Skiff.Mass: Invalid property value")), true},
      {"class not found", std::make_exception_ptr(EClassNotFound("Class TNoSuchPart not found")), true},
      {"no message", std::make_exception_ptr(EReadError(std::string())), false},
      {"out of memory", std::make_exception_ptr(EOutOfMemory("Out of memory")), false},
      {"access violation", std::make_exception_ptr(EAccessViolation("Access violation")), false},
      {"failed assertion", std::make_exception_ptr(EAssertionFailed("Assertion failed")), false},
      {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), false},
      {"length_error", std::make_exception_ptr(std::length_error("vector")), false},
      {"an int", std::make_exception_ptr(7), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRefusal(c.Thrown), c.Refusal) << c.Name;
}

TEST(BoatFileFuzz, MutatedTextFilesLoadOrAreRefused) {
  RegisterBoatClasses();
  for (const TSeed& s : kSeeds) {
    TSeedBoat seed(s.Boat, s.File);
    ASSERT_TRUE(Load(seed.Dir, seed.Header + seed.Body)) << s.Boat;
    fuzz_testing::TByteMutator mutator(1234);
    fuzz_testing::TFuzzBudget budget(s.Runs, kShare);
    int refused = 0;
    while (budget.Next()) refused += Load(seed.Dir, seed.Header + mutator.MutateText(seed.Body)) ? 0 : 1;
    std::printf("%s text: %d files, %d refused\n", s.Boat, budget.Done(), refused);
    // The mutations reach past the syntax: some load, some are refused.
    EXPECT_GT(refused, 0) << s.Boat;
    EXPECT_LT(refused, budget.Done()) << s.Boat;
  }
}

TEST(BoatFileFuzz, MutatedBinaryFilesLoadOrAreRefused) {
  RegisterBoatClasses();
  for (const TSeed& s : kSeeds) {
    TSeedBoat seed(s.Boat, s.File);
    const std::string header =
        std::string(kRTTISignatureBinary) + TextToBinary(seed.Header.substr(seed.Header.find("object")));
    const std::string body = TextToBinary(seed.Body);
    ASSERT_TRUE(Load(seed.Dir, header + body)) << s.Boat;
    const std::vector<uint8_t> bytes(body.begin(), body.end());
    fuzz_testing::TByteMutator mutator(4321);
    fuzz_testing::TFuzzBudget budget(s.Runs, kShare);
    int refused = 0;
    while (budget.Next()) {
      const std::vector<uint8_t> m = mutator.Mutate(bytes);
      refused += Load(seed.Dir, header + std::string(m.begin(), m.end())) ? 0 : 1;
    }
    std::printf("%s binary: %d files, %d refused\n", s.Boat, budget.Done(), refused);
    EXPECT_GT(refused, 0) << s.Boat;
  }
}
