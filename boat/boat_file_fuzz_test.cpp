// Bounded fuzzing of the boat file reader, in text and in binary form:
// mutations of every shipped boat's file load or are refused with an
// exception, and a boat that loads sails a few steps finite and afloat;
// under the sanitizers no mutation may write into freed memory, overflow or
// hang (a doubled rope point list once did).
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
#include "boat/boat_testing.h"
#include "boat/boats.h"
#include "engine3d/formats/object_files.h"
#include "foundation/file_helpers.h"
#include "foundation/testing/byte_mutations.h"
#include "platform/core/exceptions.h"
#include "platform/core/testing/test_folders.h"
#include "platform/core/objtext.h"
#include "platform/core/streams.h"

namespace {

namespace fs = std::filesystem;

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
    const std::string text = ReadFileBytes((from / File).string());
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

// Steps a loaded mutant sails.
constexpr int kSteps = 20;

// Loads Data as a boat file and sails the boat a few steps; false when it
// was refused. Anything else the loader throws, and a boat that goes NaN,
// sinks or flies, fails the test.
bool Load(const fs::path& Dir, const std::string& Data) {
  const fs::path file = Dir / "Fuzz.shp";
  fuzz_testing::KeepInput(Data);
  std::ofstream(file, std::ios::binary) << Data;
  TBoat* boat = nullptr;
  try {
    boat = TBoat::CreateFromFile(nullptr, file.string());
  } catch (...) {
    const std::exception_ptr thrown = std::current_exception();
    if (!IsRefusal(thrown)) ADD_FAILURE() << "not a refusal: " << Describe(thrown);
    return false;
  }
  try {
    const std::string sailed = boat_testing::SailsFiniteAndBounded(boat, kSteps);
    if (!sailed.empty()) ADD_FAILURE() << "loaded, then " << sailed;
  } catch (...) {
    // Placing her in the scene may refuse her as well.
    const std::exception_ptr thrown = std::current_exception();
    if (!IsRefusal(thrown)) ADD_FAILURE() << "not a refusal when placed: " << Describe(thrown);
  }
  return true;
}

struct TSeed {
  const char* Boat;
  const char* File;
  int Runs;
};
// Every shipped boat, so that the mutations reach every part kind: about a
// second of sanitizer time per form and boat.
constexpr TSeed kSeeds[] = {{"Kittiwake", "Kittiwake.shp", 24}, {"Petrel", "Petrel.shp", 24},
                            {"Shearwater", "Shearwater.shp", 24}, {"Puffin", "Puffin.shp", 24},
                            {"Skiff", "Skiff.shp", 24}, {"Gannet", "Gannet.shp", 16},
                            {"Tern", "Tern.shp", 24}, {"Barge", "Barge.boat", 60}};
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
  SCOPED_TRACE("KV_FUZZ_SEED=" + std::to_string(fuzz_testing::RunSeed()));
  int files = 0, refused = 0;
  for (const TSeed& s : kSeeds) {
    SCOPED_TRACE(s.Boat);
    TSeedBoat seed(s.Boat, s.File);
    ASSERT_TRUE(Load(seed.Dir, seed.Header + seed.Body));
    fuzz_testing::TByteMutator mutator(1234);
    fuzz_testing::TFuzzBudget budget(s.Runs, kShare);
    int own = 0;
    while (budget.Next()) own += Load(seed.Dir, seed.Header + mutator.MutateText(seed.Body)) ? 0 : 1;
    std::printf("%s text: %d files, %d refused\n", s.Boat, budget.Done(), own);
    files += budget.Done(), refused += own;
  }
  // The mutations reach past the syntax: some load, some are refused.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, files);
}

TEST(BoatFileFuzz, MutatedBinaryFilesLoadOrAreRefused) {
  RegisterBoatClasses();
  SCOPED_TRACE("KV_FUZZ_SEED=" + std::to_string(fuzz_testing::RunSeed()));
  int files = 0, refused = 0;
  for (const TSeed& s : kSeeds) {
    SCOPED_TRACE(s.Boat);
    TSeedBoat seed(s.Boat, s.File);
    const std::string header =
        std::string(kRTTISignatureBinary) + TextToBinary(seed.Header.substr(seed.Header.find("object")));
    const std::string body = TextToBinary(seed.Body);
    ASSERT_TRUE(Load(seed.Dir, header + body)) << s.Boat;
    const std::vector<uint8_t> bytes(body.begin(), body.end());
    fuzz_testing::TByteMutator mutator(4321);
    fuzz_testing::TFuzzBudget budget(s.Runs, kShare);
    int own = 0;
    while (budget.Next()) {
      const std::vector<uint8_t> m = mutator.Mutate(bytes);
      own += Load(seed.Dir, header + std::string(m.begin(), m.end())) ? 0 : 1;
    }
    std::printf("%s binary: %d files, %d refused\n", s.Boat, budget.Done(), own);
    files += budget.Done(), refused += own;
  }
  EXPECT_GT(refused, 0);
}
