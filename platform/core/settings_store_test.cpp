/*
 * Exercises TRegistry and TSettingsStore against real files in a folder made for the running test.
 * Several tests write through one store and read through a second one built on the same file, so
 * the answers must come from disk and not from the writer's memory. Others look at the raw bytes,
 * feed in hand-written or damaged text, or write from two store objects or two processes.
 * Messages, sizes and orders are spelled out literally, so a change to the file format or to an
 * exception text has to be made here as well. The last test leaves the fixture's file aside and
 * redirects both root folders through environment variables before it opens them.
 */
#include "platform/core/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/core/stringlist.h"
#include "platform/core/testing/test_folders.h"

namespace {

namespace fs = std::filesystem;

// Gives the running test its own folder and a file name in it. The store file itself is not
// created here, so a test starts with no file until it writes one, directly or through a store.
class SettingsStore : public testing::Test {
 protected:
  void SetUp() override {
    FFolder = FreshTestFolder("settings_store_");
    // Names are appended to FFolder without a separator, here and in the tests, so it has to end
    // with '/'.
    FFile = FFolder + "store.txt";
  }
  void TearDown() override { fs::remove_all(FFolder); }

  std::string FFolder, FFile;
};

// Holds bytes above 0x7F and a zero in the middle, so code that treats the data as text or stops
// at a zero fails the comparison. The first four bytes also appear as 01234567 in
// TheFileIsReadableText.
const char kGuid[16] = {'\x01', '\x23', '\x45', '\x67', '\x89', '\xAB', '\xCD', '\xEF',
                        '\x00', '\x10', '\x20', '\x30', '\x40', '\x50', '\x60', '\x70'};

TEST_F(SettingsStore, EveryTypeRoundTripsThroughTheFile) {
  // Built byte by byte because it must contain the zero byte and the bytes that Windows-1252
  // leaves undefined. Its 256 bytes are reported as size 257 further down, one more for the
  // terminating zero.
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  {
    // The writing store lives in its own block and is gone before the file is read back.
    TSettingsStore store(FFile);
    TRegistry reg(store);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Program\\1", true));
    reg.WriteInteger("Negative", -5);
    reg.WriteInteger("Min", INT32_MIN);
    reg.WriteInteger("Max", INT32_MAX);
    reg.WriteBool("Flag", true);
    reg.WriteString("AllBytes", allBytes);
    reg.WriteString("Empty", "");
    // Quotes and percent signs are the file's own delimiters and escape marks, so they are tried
    // in a name as well as in a value.
    reg.WriteString("Quoted \"name\" %", "100% \"sure\"");
    reg.WriteExpandString("Expand", "%HOME%\\x");
    // 0.1 has no exact binary form and the next value is the most negative finite double. Both are
    // compared with plain equality below, which works because ReadFloat and WriteFloat move the 8
    // raw bytes and no decimal text.
    reg.WriteFloat("Tenth", 0.1);
    reg.WriteFloat("Huge", -1.7976931348623157e308);
    reg.WriteBinaryData("Guid", kGuid, 16);
    // A null buffer is allowed when the size is 0. The result is an existing value with no bytes,
    // which has size 0 where a missing one has -1.
    reg.WriteBinaryData("NoBytes", nullptr, 0);
    // The empty name is a value name like others and must not be mistaken for "no value".
    reg.WriteString("", "default value");
  }
  TSettingsStore fresh(FFile);  // reads the file anew
  TRegistry reg(fresh);
  // Path and value names are looked up in another case than they were written in, to show that
  // case is ignored after a reload too.
  ASSERT_TRUE(reg.OpenKeyReadOnly("software\\MAKER\\program\\1"));
  EXPECT_EQ(reg.ReadInteger("negative"), -5);
  EXPECT_EQ(reg.ReadInteger("Min"), INT32_MIN);
  EXPECT_EQ(reg.ReadInteger("Max"), INT32_MAX);
  EXPECT_TRUE(reg.ReadBool("Flag"));
  EXPECT_EQ(reg.ReadString("AllBytes"), allBytes);
  EXPECT_EQ(reg.ReadString("Empty"), "");
  // ReadString also answers "" for a missing value, so only ValueExists proves that the empty
  // string was really stored.
  EXPECT_TRUE(reg.ValueExists("Empty"));
  EXPECT_EQ(reg.ReadString("Quoted \"NAME\" %"), "100% \"sure\"");
  // The text comes back with %HOME% still in it: reading does not expand it, only the type tells
  // it apart from a plain string.
  EXPECT_EQ(reg.ReadString("Expand"), "%HOME%\\x");
  EXPECT_EQ(reg.GetDataType("Expand"), rdExpandString);
  EXPECT_EQ(reg.ReadFloat("Tenth"), 0.1);
  EXPECT_EQ(reg.ReadFloat("Huge"), -1.7976931348623157e308);
  char guid[16] = {};
  EXPECT_EQ(reg.ReadBinaryData("Guid", guid, 16), 16);
  EXPECT_EQ(std::memcmp(guid, kGuid, 16), 0);
  EXPECT_EQ(reg.ReadBinary("NoBytes"), "");
  EXPECT_EQ(reg.ReadString(""), "default value");

  // Size is the byte count GetDataSize must give: 4 for an integer, length plus 1 for strings (so
  // 1 for ""), and the plain length for binary data. The last row checks the pair of answers for a
  // missing value.
  struct {
    const char* Name;
    TRegDataType Type;
    int Size;
  } info[] = {
      {"Max", rdInteger, 4},   {"AllBytes", rdString, 257}, {"Empty", rdString, 1}, {"Tenth", rdBinary, 8},
      {"Guid", rdBinary, 16},  {"NoBytes", rdBinary, 0},    {"Missing", rdUnknown, -1},
  };
  for (const auto& i : info) {
    EXPECT_EQ(reg.GetDataType(i.Name), i.Type) << i.Name;
    EXPECT_EQ(reg.GetDataSize(i.Name), i.Size) << i.Name;
  }
}

TEST_F(SettingsStore, ReadErrorsUseTheRegistryTexts) {
  TSettingsStore store(FFile);
  TRegistry reg(store);
  ASSERT_TRUE(reg.OpenKey("Devices", true));
  reg.WriteString("Text", "abc");
  reg.WriteInteger("Number", 7);
  char small[12];
  reg.WriteBinaryData("Twelve", small, 12);

  // Twelve bytes are chosen to miss both limits: ReadFloat wants exactly 8, and ReadBinaryData is
  // told the buffer holds 8. Type errors and missing values carry different texts, so each row
  // names the one it expects.
  struct {
    const char* What;
    std::function<void()> Op;
    const char* Message;
  } cases[] = {
      {"integer from string", [&] { reg.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
      {"missing integer", [&] { reg.ReadInteger("None"); }, "Failed to get data for 'None'"},
      {"string from integer", [&] { reg.ReadString("Number"); }, "Invalid data type for 'Number'"},
      {"float from 12 bytes", [&] { reg.ReadFloat("Twelve"); }, "Invalid data type for 'Twelve'"},
      {"missing float", [&] { reg.ReadFloat("None"); }, "Failed to get data for 'None'"},
      {"binary into a smaller buffer", [&] { reg.ReadBinaryData("Twelve", small, 8); }, "Invalid data type for 'Twelve'"},
      {"binary from integer", [&] { reg.ReadBinaryData("Number", small, 12); }, "Invalid data type for 'Number'"},
  };
  for (const auto& c : cases) {
    try {
      c.Op();
      // Reached only when the operation returned without raising, which is a failure for each row.
      ADD_FAILURE() << c.What;
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.What;
      EXPECT_STREQ(e.ClassName(), "ERegistryException");
    }
  }
  // A missing string or binary value is no error, unlike a missing integer or float: the calls
  // answer "" and 0.
  EXPECT_EQ(reg.ReadString("None"), "");
  EXPECT_EQ(reg.ReadBinaryData("None", small, 12), 0);
}

TEST_F(SettingsStore, EnumerationFollowsWriteOrderAndNamesKeepTheirFirstCase) {
  TSettingsStore store(FFile);
  TRegistry reg(store);
  ASSERT_TRUE(reg.OpenKey("Multiplayer\\UserNames", true));
  // Written from 9 down to 0 so that write order differs from sorted order; a store that sorted
  // its names would be caught.
  for (int i = 9; i >= 0; --i) reg.WriteString(std::to_string(i), "user" + std::to_string(i));
  reg.WriteString("5", "again");   // keeps its place
  reg.WriteString("Mixed", "x");
  reg.WriteString("MIXED", "y");   // same value, first spelling stays
  ASSERT_TRUE(reg.DeleteValue("8"));
  reg.WriteString("8", "back");    // written anew: now last
  EXPECT_FALSE(reg.DeleteValue("nothing"));

  TSettingsStore fresh(FFile);
  TRegistry back(fresh);
  ASSERT_TRUE(back.OpenKeyReadOnly("\\MULTIPLAYER\\usernames"));
  // The list is used again for the key names further down, and the expected text there holds only
  // keys, so GetKeyNames has to replace the contents rather than append.
  TStringList names;
  back.GetValueNames(names);
  EXPECT_EQ(names.CommaText(), "9,7,6,5,4,3,2,1,0,Mixed,8");
  EXPECT_EQ(back.ReadString("5"), "again");
  EXPECT_EQ(back.ReadString("mixed"), "y");

  ASSERT_TRUE(back.OpenKey("\\Boats", true));
  for (const char* k : {"Zulu", "Alpha", "Mike"}) ASSERT_TRUE(back.CreateKey(k));
  ASSERT_TRUE(back.CreateKey("ALPHA"));  // exists already
  back.GetKeyNames(names);
  EXPECT_EQ(names.CommaText(), "Zulu,Alpha,Mike");
  EXPECT_TRUE(back.HasSubKeys());
  // A lone '\' is the root itself. Its keys come in the order they were created, first by reg and
  // then by back through another store.
  ASSERT_TRUE(back.OpenKey("\\", false));
  EXPECT_EQ(back.KeyNames(), (std::vector<std::string>{"Multiplayer", "Boats"}));
}

TEST_F(SettingsStore, DeleteKeyRemovesTheWholeTree) {
  TSettingsStore store(FFile);
  TRegistry reg(store);
  ASSERT_TRUE(reg.OpenKey("Root\\Sceneries\\{A}\\Deep\\Deeper", true));
  reg.WriteString("Folder", "x");
  ASSERT_TRUE(reg.OpenKey("\\Root\\Sceneries\\{B}", true));
  reg.WriteString("Folder", "y");
  ASSERT_TRUE(reg.OpenKey("\\Root\\Other", true));
  // With no key open the relative path below starts at the root. Were \Root\Other still open, it
  // would mean Root\Other\root\SCENERIES and nothing would be deleted.
  reg.CloseKey();

  EXPECT_TRUE(reg.DeleteKey("root\\SCENERIES"));
  EXPECT_FALSE(reg.DeleteKey("Root\\Sceneries"));
  TSettingsStore fresh(FFile);
  TRegistry back(fresh);
  EXPECT_FALSE(back.KeyExists("Root\\Sceneries"));
  EXPECT_FALSE(back.KeyExists("Root\\Sceneries\\{A}\\Deep"));
  EXPECT_TRUE(back.KeyExists("Root\\Other"));
  // Searches the raw text as well, since sections left behind for the subkeys would not show up
  // through KeyExists on the parent.
  EXPECT_EQ(ReadFileBytes(FFile).find("Deeper"), std::string::npos);
}

TEST_F(SettingsStore, KeysOpenRelativeReadOnlyOrForCreation) {
  TSettingsStore store(FFile);
  TRegistry reg(store);
  EXPECT_FALSE(reg.OpenKey("A", false));
  EXPECT_FALSE(reg.OpenKeyReadOnly("A"));
  // The trailing '\' makes an empty name, which is skipped, so the open key is "A" and the next
  // call gives "A\B" and not "A\\B".
  ASSERT_TRUE(reg.OpenKey("A\\", true));
  ASSERT_TRUE(reg.OpenKey("B", true));  // below the open key
  EXPECT_EQ(reg.CurrentPath(), "A\\B");
  reg.WriteInteger("N", 1);
  ASSERT_TRUE(reg.OpenKey("\\C", true));
  EXPECT_EQ(reg.CurrentPath(), "C");
  EXPECT_TRUE(reg.KeyExists("\\A\\B"));
  EXPECT_FALSE(reg.KeyExists("B"));  // C has no B

  ASSERT_TRUE(reg.OpenKeyReadOnly("\\A\\B"));
  EXPECT_EQ(reg.ReadInteger("N"), 1);
  try {
    reg.WriteInteger("N", 2);
    ADD_FAILURE();
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Failed to set data for 'N'");
  }
  // Deleting on a read-only key answers false, whereas writing raises. The value read afterwards
  // shows that neither took effect.
  EXPECT_FALSE(reg.DeleteValue("N"));
  EXPECT_EQ(reg.ReadInteger("N"), 1);

  // A key deleted by someone else cannot take writes any more.
  ASSERT_TRUE(reg.OpenKey("\\A\\B", false));
  // A second store on the same file plays the other program. The first store may still hold A\B in
  // memory, so the write below can fail only if it re-reads the file first.
  TSettingsStore other(FFile);
  TRegistry(other).DeleteKey("A");
  EXPECT_THROW(reg.WriteInteger("N", 3), ERegistryException);
}

TEST_F(SettingsStore, TheFileIsReadableText) {
  TSettingsStore store(FFile);
  TRegistry reg(store);
  ASSERT_TRUE(reg.OpenKey("Devices", true));
  // Covers three rules in one value: quotes become %22, the line feed becomes %0A, and the
  // Windows-1252 byte E9 is written as the UTF-8 pair C3 A9.
  reg.WriteString("D3DAdapter", "Mesa \"soft\"\n\xE9");
  reg.WriteInteger("SoundGroup", -1);
  reg.WriteBinaryData("Joystick", kGuid, 4);
  const std::string text = ReadFileBytes(FFile);
  EXPECT_NE(text.find("[Devices]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"D3DAdapter\"=string:\"Mesa %22soft%22%0A\xC3\xA9\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"SoundGroup\"=integer:-1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Joystick\"=binary:01234567\n"), std::string::npos) << text;
}

TEST_F(SettingsStore, HandEditsAreAccepted) {
  // Mixes what an editor may leave behind: comments with ';' and '#', blank lines, leading and
  // trailing blanks, spaces around '=' and CRLF line ends. 4294967295 is the largest integer
  // accepted; one more is refused in DamagedFilesRaiseAndAreNotOverwritten.
  std::ofstream(FFile) << "; comment\n\n   [Top\\Sub]  \r\n  \"a\" = integer:4294967295\r\n"
                          "\"b\"=string:\"x\"\n# another comment\n\"a\"=integer:2\n";
  TSettingsStore store(FFile);
  TRegistry reg(store);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Top\\Sub"));
  EXPECT_EQ(reg.ReadInteger("a"), 2);  // the later line wins
  EXPECT_EQ(reg.ReadString("b"), "x");
  // The repeated "a" replaces the value but keeps its first place, the same as a second write
  // through the store.
  EXPECT_EQ(reg.ValueNames(), (std::vector<std::string>{"a", "b"}));
}

// Must stay an array: the text contains a zero byte, and its length is taken with sizeof, less 1
// for the terminator. A conversion from a plain pointer would cut it off at that byte.
const char kBinaryJunk[] = "[K]\n\"a\"=string:\"\x00\xFF\"\nmore\x01\n";

TEST_F(SettingsStore, DamagedFilesRaiseAndAreNotOverwritten) {
  struct {
    std::string Text;
    const char* Message;  // after the file name
  } cases[] = {
      {"\"x\"=integer:1\n", "line 1: a value before the first key"},
      {"[Key\n", "line 1: a key line must end with ']'"},
      {"[K]\n\"a\"=integer:12x\n", "line 2: bad integer"},
      {"[K]\n\"a\"=integer:4294967296\n", "line 2: bad integer"},
      {"[K]\n\"a\"=binary:ABC\n", "line 2: odd number of hexadecimal digits"},
      {"[K]\n\"a\"=binary:GG\n", "line 2: bad hexadecimal digit"},
      {"[K]\n\"a\"=string:noquote\n", "line 2: a string must be quoted"},
      {"[K]\n\"a\"=string:\"%G1\"\n", "line 2: bad % escape"},
      {"[K]\n\"a\"=string:\"%4\"\n", "line 2: bad % escape"},
      {"[K]\n\"a\"=bogus:1\n", "line 2: unknown value type"},
      {"[K]\n\"a\"\n", "line 2: '=' expected after the name"},
      {"[K]\n\"a=integer:1\n", "line 2: unterminated value name"},
      {"[K]\n\"a\"=integer\n", "line 2: type: expected"},
      {"[K]\njunk\n", "line 2: a value line must start with a quoted name"},
      {std::string(kBinaryJunk, sizeof kBinaryJunk - 1), "line 3: a value line must start with a quoted name"},
  };
  // A new store is built for each text, so nothing loaded from the previous row can answer for
  // this one.
  for (const auto& c : cases) {
    {
      std::ofstream f(FFile, std::ios::binary | std::ios::trunc);
      f << c.Text;
    }
    const std::string before = ReadFileBytes(FFile);
    TSettingsStore store(FFile);
    TRegistry reg(store);
    const std::string expected = "Settings file \"" + FFile + "\" is damaged at " + c.Message + ".";
    try {
      reg.OpenKeyReadOnly("K");
      ADD_FAILURE() << c.Text;
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), expected);
    }
    // Opening for creation would normally write the file. It has to raise before that, or the
    // user's damaged but mendable text would be replaced.
    EXPECT_THROW(reg.OpenKey("New", true), ERegistryException) << c.Text;
    EXPECT_EQ(ReadFileBytes(FFile), before) << c.Text;
  }
}

TEST_F(SettingsStore, ReadsSeeChangesMadeElsewhere) {
  // Built directly and not through ForFile, which would hand out one shared object and make the
  // test pointless.
  TSettingsStore mine(FFile), theirs(FFile);
  TRegistry a(mine), b(theirs);
  ASSERT_TRUE(a.OpenKey("Shared", true));
  a.WriteInteger("FromA", 1);
  ASSERT_TRUE(b.OpenKey("Shared", false));
  EXPECT_EQ(b.ReadInteger("FromA"), 1);
  b.WriteInteger("FromB", 2);
  EXPECT_EQ(a.ReadInteger("FromB"), 2);
  // The store behind a did not write FromB itself. If it saved its own older tree without
  // re-reading, FromB would vanish here.
  a.WriteInteger("FromA", 3);  // a's write keeps b's value
  EXPECT_EQ(b.ValueNames(), (std::vector<std::string>{"FromA", "FromB"}));
  EXPECT_EQ(b.ReadInteger("FromA"), 3);
}

TEST_F(SettingsStore, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 200;
  // The store is built inside the lambda, hence after the fork, so the two processes have no store
  // object in common and meet only at the file and its lock.
  auto writeMany = [&](const char* prefix) {
    TSettingsStore store(FFile);
    TRegistry reg(store);
    if (!reg.OpenKey("Race", true)) return false;
    // Each write is a separate lock, re-read and replace, which gives the processes 200 chances
    // each to overwrite one another. Afterwards 400 values must be there.
    for (int i = 0; i < kEach; ++i) reg.WriteInteger(prefix + std::to_string(i), i);
    return true;
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, with or without an exception, so it never runs TearDown, which
  // would delete the folder under the parent, nor the rest of the test program.
  if (child == 0) {
    bool ok = false;
    try {
      ok = writeMany("child");
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  // EXPECT and not ASSERT, so that a failure here still goes on to wait for the child.
  EXPECT_TRUE(writeMany("parent"));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  TSettingsStore fresh(FFile);
  TRegistry reg(fresh);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Race"));
  EXPECT_EQ(reg.ValueNames().size(), 2u * kEach);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(reg.ReadInteger("child" + std::to_string(i)), i);
    EXPECT_EQ(reg.ReadInteger("parent" + std::to_string(i)), i);
  }
}

TEST_F(SettingsStore, IntegersMustBeFourBytes) {
  TSettingsStore store(FFile);
  ASSERT_TRUE(store.CreateKey("K"));
  // The length is given because the bytes contain zeros; without it the view would end after the
  // first byte. 05 00 00 00 is 5 in little-endian order.
  ASSERT_TRUE(store.WriteValue("K", "ok", rdInteger, std::string_view("\x05\0\0\0", 4)));
  // Lengths 0, 1 and 5: empty, too short and just too long.
  for (std::string_view bad : {std::string_view(""), std::string_view("x"), std::string_view("abcde", 5)}) {
    try {
      store.WriteValue("K", "bad", rdInteger, bad);
      ADD_FAILURE() << bad.size();
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), "Failed to set data for 'bad'");
    }
  }
  TRegDataType type;
  std::string data;
  // The refused value must be neither in memory nor, as the text search shows, in the file.
  EXPECT_FALSE(store.ReadValue("K", "bad", type, data));
  const std::string text = ReadFileBytes(FFile);
  EXPECT_NE(text.find("\"ok\"=integer:5"), std::string::npos) << text;
  EXPECT_EQ(text.find("bad"), std::string::npos) << text;
}

TEST_F(SettingsStore, RootsLiveInTheMachineAndUserFolders) {
  const char* oldMachine = std::getenv("KV_MACHINE_CONFIG");
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv is called, since that may invalidate what getenv returned. The old
  // pointers are used afterwards only to tell "was unset" from "was empty".
  const std::string savedMachine = oldMachine ? oldMachine : "", savedConfig = oldConfig ? oldConfig : "";
  ::setenv("KV_MACHINE_CONFIG", (FFolder + "machine").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (FFolder + "config").c_str(), 1);
  {
    // Both registries open the same path and write the same name, so only separate files can keep
    // the two values apart.
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey("Software\\Shared", true));
    machine.WriteString("Where", "machine");
    TRegistry user;
    EXPECT_EQ(user.RootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKey("Software\\Shared", true));
    user.WriteString("Where", "user");
    EXPECT_EQ(machine.ReadString("Where"), "machine");
    // Switching the root closes the open key, so the path has to be opened again before "Where" is
    // read from the machine store.
    user.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(user.CurrentPath(), "");
    ASSERT_TRUE(user.OpenKeyReadOnly("Software\\Shared"));
    EXPECT_EQ(user.ReadString("Where"), "machine");
  }
  EXPECT_NE(ReadFileBytes(FFolder + "machine/settings.txt").find("\"machine\""), std::string::npos);
  EXPECT_NE(ReadFileBytes(FFolder + "config/boatsim/settings.txt").find("\"user\""), std::string::npos);
  // The per-user file and its lock are the user's alone; the machine's are
  // readable by all.
  struct Case {
    std::string File;
    mode_t Mode;
  } modes[] = {{FFolder + "config/boatsim/settings.txt", 0600},
               {FFolder + "config/boatsim/settings.txt.lock", 0600},
               {FFolder + "machine/settings.txt", 0644}};
  for (const Case& c : modes) {
    struct stat st {};
    ASSERT_EQ(::stat(c.File.c_str(), &st), 0) << c.File;
    // The mask leaves the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, c.Mode) << c.File;
  }
  // A variable that was not set before is removed again and not set to "", so later tests in the
  // process see the environment unchanged.
  auto restore = [](const char* name, const char* old, const std::string& saved) {
    if (old)
      ::setenv(name, saved.c_str(), 1);
    else
      ::unsetenv(name);
  };
  restore("KV_MACHINE_CONFIG", oldMachine, savedMachine);
  restore("XDG_CONFIG_HOME", oldConfig, savedConfig);
}

}  // namespace
