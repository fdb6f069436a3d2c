/*
 * Runs the content path resolvers against a real folder tree, built before each test and removed
 * after it. Tables pair a relative path, in either slash style and any letter case, with the
 * on-disk path it must give, or with nullptr for a refusal. Both path tables send each row through
 * the optional-returning and the throwing form, which must agree. Existing paths, paths still to
 * be written and the exact error texts are tested apart.
 */
#include "platform/core/content_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A content folder with mixed-case names, a Windows-1252 letter (stored as
// UTF-8 on disk) and a secret beside it that must stay out of reach.
class ContentPaths : public testing::Test {
 protected:
  // The process id keeps test processes that run at once out of each other's folders. FTop and
  // FBase end in a slash, so expected paths can be made by plain concatenation.
  void SetUp() override {
    FTop = testing::TempDir() + "content_paths_" + std::to_string(::getpid()) + "/";
    FBase = FTop + "base/";
    fs::create_directories(FBase + "Boats/Sloop 20/Textures");
    fs::create_directories(FBase + "\xC3\x89t\xC3\xA9");  // "Été"
    fs::create_directories(FTop + "outside");
    // dup.TXT and DUP.txt differ in case alone, so they are two files only on a case-sensitive
    // file system; the Dup.txt row depends on both being there.
    for (const char* f : {"Boats/Sloop 20/sloop.boat", "Boats/Sloop 20/Textures/Hull.BMP", "\xC3\x89t\xC3\xA9/carte.txt",
                          "readme.txt", "dup.TXT", "DUP.txt"})
      std::ofstream(FBase + f) << "x";
    std::ofstream(FTop + "outside/secret.txt") << "secret";
  }
  void TearDown() override { fs::remove_all(FTop); }
  std::string FTop, FBase;
};

struct TCase {
  const char* Relative;
  // Expected path below the base, or nullptr when refused.
  const char* Expected;
};

TEST_F(ContentPaths, ExistingPaths) {
  const TCase cases[] = {
      {"boats\\sloop 20\\SLOOP.BOAT", "Boats/Sloop 20/sloop.boat"},
      {"Boats/Sloop 20/textures/hull.bmp", "Boats/Sloop 20/Textures/Hull.BMP"},
      {"boats\\sloop 20\\.\\textures\\..\\sloop.boat", "Boats/Sloop 20/sloop.boat"},
      {"boats//sloop 20\\\\sloop.boat", "Boats/Sloop 20/sloop.boat"},
      {"\xC9T\xC9\\CARTE.TXT", "\xC3\x89t\xC3\xA9/carte.txt"},  // ÉTÉ in Windows-1252
      {"\xE9t\xE9/carte.txt", "\xC3\x89t\xC3\xA9/carte.txt"},   // été
      {"readme.txt", "readme.txt"},
      {"Dup.txt", "DUP.txt"},  // several matches: the first in byte order
      {"", ""},
      {"Boats\\", "Boats"},
      {"boats\\..\\readme.txt", "readme.txt"},
      // refused or missing
      {"boats\\..\\..\\outside\\secret.txt", nullptr},
      {"..\\outside\\secret.txt", nullptr},
      {"..", nullptr},
      {"/etc/passwd", nullptr},
      {"\\etc\\passwd", nullptr},
      {"\\\\server\\share\\x", nullptr},
      {"C:\\Windows\\win.ini", nullptr},
      {"c:readme.txt", nullptr},
      {"boats\\missing.boat", nullptr},
      {"readme.txt\\x", nullptr},
      {"readme.txt\\", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> r = TryResolveContentPath(FBase, c.Relative);
    if (c.Expected) {
      // Must be an ASSERT: the next line dereferences r, which is undefined for an empty optional.
      ASSERT_TRUE(r.has_value()) << c.Relative;
      EXPECT_EQ(*r, FBase + c.Expected) << c.Relative;
      EXPECT_EQ(ResolveContentPath(FBase, c.Relative), *r);
    } else {
      EXPECT_FALSE(r.has_value()) << c.Relative << " gave " << r.value_or("");
      EXPECT_THROW(ResolveContentPath(FBase, c.Relative), EContentPathError) << c.Relative;
    }
  }
  // The length 16 counts ten characters, the NUL and ".boat". Without it the string would end at
  // the NUL and name readme.txt, which exists.
  EXPECT_FALSE(TryResolveContentPath(FBase, std::string("readme.txt\0.boat", 16)).has_value());
  // The base may be given without its trailing separator.
  EXPECT_EQ(ResolveContentPath(FTop + "base", "README.TXT"), FTop + "base/readme.txt");
}

TEST_F(ContentPaths, MessagesNameThePathAndTheReason) {
  struct {
    const char* Relative;
    std::string Message;
  } cases[] = {
      {"..\\x", "Path \"..\\x\" leads outside \"" + FBase + "\"."},
      {"C:\\x", "Path \"C:\\x\" names a drive; only paths inside \"" + FBase + "\" are allowed."},
      {"/x", "Path \"/x\" is absolute; only paths inside \"" + FBase + "\" are allowed."},
      {"boats\\nothing.boat", "Path \"boats\\nothing.boat\" not found in \"" + FBase + "\" (no \"nothing.boat\")."},
  };
  for (const auto& c : cases) {
    try {
      ResolveContentPath(FBase, c.Relative);
      // Reached when nothing was thrown; without it a path accepted by mistake would pass
      // unnoticed.
      ADD_FAILURE() << c.Relative;
    } catch (const EContentPathError& e) {
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_STREQ(e.ClassName(), "EContentPathError");
    }
  }
  EXPECT_THROW(ResolveContentPath(FTop + "nothere", "x"), EContentPathError);
}

// Parts that exist take their on-disk spelling and the rest keep the caller's, so "BOATS\new
// folder" gives "Boats/new folder". New names are still converted from Windows-1252 to UTF-8.
// Climbing is counted through missing folders too: a\b goes two down, and three ".." then lead
// outside.
TEST_F(ContentPaths, PathsToBeWritten) {
  const TCase cases[] = {
      {"BOATS\\new folder\\file.ini", "Boats/new folder/file.ini"},
      {"boats\\sloop 20\\new.ini", "Boats/Sloop 20/new.ini"},
      {"boats\\sloop 20\\SLOOP.BOAT", "Boats/Sloop 20/sloop.boat"},
      {"new\\..\\readme.txt", "readme.txt"},
      {"\xE9t\xE9 neu\\x.txt", "\xC3\xA9t\xC3\xA9 neu/x.txt"},
      {"new\\..\\..\\x", nullptr},
      {"a\\b\\..\\..\\..\\x", nullptr},
      {"readme.txt\\sub", nullptr},
      {"\\abs", nullptr},
      {"d:\\x", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> r = TryResolveNewContentPath(FBase, c.Relative);
    if (c.Expected) {
      ASSERT_TRUE(r.has_value()) << c.Relative;
      EXPECT_EQ(*r, FBase + c.Expected) << c.Relative;
      EXPECT_EQ(ResolveNewContentPath(FBase, c.Relative), *r);
    } else {
      EXPECT_FALSE(r.has_value()) << c.Relative << " gave " << r.value_or("");
      EXPECT_THROW(ResolveNewContentPath(FBase, c.Relative), EContentPathError) << c.Relative;
    }
  }
}

}  // namespace
