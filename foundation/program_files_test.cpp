/*
 * Checks that names under "data\" resolve into the user's data folder, while the predefined
 * situations and names outside "data\" stay in the program folder.
 */
#include "foundation/program_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(ProgramFiles, WrittenNamesGoToTheUserDataFolder) {
  ::setenv("XDG_DATA_HOME", "/home/u/.local/share/", 1);
  // "Data\" shows that the prefix ignores case, and "database\x" that it has to end at a
  // separator.
  struct Case {
    const char* relative;
    const char* expected;
  } cases[] = {
      {"boats\\", "/opt/oh/boats/"},
      {"resource\\interface\\init.jpg", "/opt/oh/resource/interface/init.jpg"},
      {"data\\situations\\default.ini", "/home/u/.local/share/Ondrevik Helm/situations/default.ini"},
      {"Data\\errorlog.txt", "/home/u/.local/share/Ondrevik Helm/errorlog.txt"},
      {"data\\situations\\predefined\\harbour.ini", "/opt/oh/data/situations/predefined/harbour.ini"},
      {"data\\situations\\predefined", "/opt/oh/data/situations/predefined"},
      {"database\\x", "/opt/oh/database/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramFile("/opt/oh/", c.relative), c.expected) << c.relative;
  // A program folder without its trailing delimiter still gives one separator.
  EXPECT_EQ(ProgramFile("/opt/oh", "boats/a.boat"), "/opt/oh/boats/a.boat");
}

}  // namespace
