/*
 * Runs the settings functions and the content catalogue against real stores in a temporary folder.
 * The fixture points the environment at that folder and sets the main key names before each test,
 * so the tests do not depend on one another or on the user's own settings. The value tests write
 * through one function and read back through another, covering wrong types, missing keys and a
 * damaged store. The catalogue tests use a small subclass with a one-line object file to follow
 * loading, flags, copying and removal.
 */
#include "foundation/registry_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "foundation/text_conversions.h"
#include "platform/core/folders.h"
#include "platform/core/stringlist.h"
#include "platform/core/testing/test_folders.h"

namespace {

namespace fs = std::filesystem;

// Both settings stores and the user's folders live in a fresh folder.
class RegistrySettings : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name ends with a separator, since the names below are appended directly.
    FFolder = FreshTestFolder("regset_");
    fs::create_directories(FFolder + "machine");
    fs::create_directories(FFolder + "home");
    ::setenv("KV_MACHINE_CONFIG", (FFolder + "machine").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (FFolder + "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FFolder + "data").c_str(), 1);
    ::setenv("HOME", (FFolder + "home").c_str(), 1);
    // The names are process-wide and KeyPaths leaves one of them empty, so they have to be set
    // again for each test.
    SetMainRegistryKeys("Product", "1");
  }
  // Removes only the files; the environment variables and key names keep their values until the
  // next SetUp.
  void TearDown() override { fs::remove_all(FFolder); }
  std::string FFolder;
};

TEST_F(RegistrySettings, KeyPaths) {
  EXPECT_EQ(GetRegistryKeyPath(rsShared, "Sceneries\\"), "\\Software\\Korvaal\\Korvaal Shared\\Sceneries");
  EXPECT_EQ(GetRegistryKeyPath(rsCharts, ""), "\\Software\\Korvaal\\Charts");
  EXPECT_EQ(GetRegistryKeyPath(rsUserProgram, "Multiplayer\\Server"),
            "\\Software\\Korvaal\\Product\\1\\Multiplayer\\Server");
  EXPECT_EQ(GetRegistryKeyPath(rsMachineProgram, ""), "\\Software\\Korvaal\\Product\\1");
  // One empty name is enough to make both program scopes raise.
  SetMainRegistryKeys("Product", "");
  for (TRegScope scope : {rsMachineProgram, rsUserProgram}) {
    try {
      GetRegistryKeyPath(scope, "x");
      // Reached only when the call above did not raise.
      ADD_FAILURE();
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), "The program's main registry keys are undefined.");
    }
  }
  EXPECT_EQ(RegReadInteger(rsUserProgram, "x", "y", 5), 5);  // readers with a default still answer
  EXPECT_NO_THROW(GetRegistryKeyPath(rsShared, ""));
}

TEST_F(RegistrySettings, ValuesRoundTrip) {
  RegWriteInteger(rsUserProgram, "Devices", "SoundGroup", -3);
  RegWriteBool(rsUserProgram, "Devices", "Windowed", true);
  RegWriteFloat(rsUserProgram, "Camera", "SensZoom", 0.1);
  // The quotes and the lone byte 0xE9, which is not valid UTF-8, must come back unchanged, so the
  // store has to escape or keep them exactly.
  RegWriteString(rsUserProgram, "Devices", "D3DAdapter", "Mesa \"soft\"\xE9");
  const TGUID g{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
  RegWriteGUID(rsUserProgram, "Multiplayer", "SystemGUID", g);
  const uint8_t blob[5] = {1, 2, 3, 4, 5};
  // An empty subkey addresses the program key itself.
  RegWriteBinary(rsMachineProgram, "", "Blob", blob, 5);
  EXPECT_EQ(RegReadInteger(rsUserProgram, "Devices", "SoundGroup", 0), -3);
  EXPECT_TRUE(RegReadBool(rsUserProgram, "Devices", "Windowed", false));
  // Exact comparison is right here although 0.1 has no exact binary form: the eight bytes of the
  // double are stored and read back unconverted.
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, "Camera", "SensZoom", 0), 0.1);
  EXPECT_EQ(RegReadFloat(rsUserProgram, "Camera", "SensZoom"), 0.1);
  std::string s;
  RegReadStringDef(rsUserProgram, "Devices", "D3DAdapter", "", s);
  EXPECT_EQ(s, "Mesa \"soft\"\xE9");
  RegReadString(rsUserProgram, "Devices", "D3DAdapter", s);
  EXPECT_EQ(s, "Mesa \"soft\"\xE9");
  TGUID back{};
  RegReadGUID(rsUserProgram, "Multiplayer", "SystemGUID", GUID_NULL, back);
  EXPECT_EQ(back, g);
  uint8_t buf[8] = {};
  // Only three of the five bytes fit: buf[2] holds the third, and buf[3] keeps its 0, which shows
  // that nothing is written past the given size.
  EXPECT_EQ(RegReadBinary(rsMachineProgram, "", "Blob", buf, 3), 3);
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(buf[3], 0);
  // With room for 8 the answer is the stored length, 5.
  EXPECT_EQ(RegReadBinary(rsMachineProgram, "", "Blob", buf, 8), 5);
  // The machine and user scopes are different stores.
  EXPECT_EQ(RegReadInteger(rsMachineProgram, "Devices", "SoundGroup", 9), 9);
}

TEST_F(RegistrySettings, ReadersWithDefaultsAnswerTheDefaultOnEveryError) {
  RegWriteString(rsUserProgram, "Mixed", "Text", "12");
  RegWriteInteger(rsUserProgram, "Mixed", "Number", 12);
  // Stored once as 12 bytes and once as its first 4, so neither value has the 8 bytes of a float
  // or the 16 of a GUID.
  const uint8_t twelve[12] = {};
  RegWriteBinary(rsUserProgram, "Mixed", "Twelve", twelve, 12);
  RegWriteBinary(rsUserProgram, "Mixed", "Four", twelve, 4);
  const TGUID def{7, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7}};
  struct Case {
    const char* SubKey;
    const char* Name;
  } cases[] = {{"Mixed", "Text"},   {"Mixed", "Number"}, {"Mixed", "Twelve"}, {"Mixed", "Four"},
               {"Mixed", "Absent"}, {"NoKey", "Text"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.SubKey) + "\\" + c.Name);
    bool isNumber = std::strcmp(c.Name, "Number") == 0;
    // The subkey is compared as well because the missing key "NoKey" is tried with the name "Text"
    // too.
    bool isText = std::strcmp(c.Name, "Text") == 0 && std::strcmp(c.SubKey, "Mixed") == 0;
    EXPECT_EQ(RegReadInteger(rsUserProgram, c.SubKey, c.Name, -9), isNumber ? 12 : -9);
    EXPECT_EQ(RegReadBool(rsUserProgram, c.SubKey, c.Name, false), isNumber);
    // No case holds an 8-byte binary value, so the float reader answers its default throughout,
    // and so does the GUID reader below.
    EXPECT_EQ(RegReadFloatDef(rsUserProgram, c.SubKey, c.Name, 2.5), 2.5);
    std::string s;
    RegReadStringDef(rsUserProgram, c.SubKey, c.Name, "def", s);
    EXPECT_EQ(s, isText ? "12" : "def");
    TGUID g{};
    RegReadGUID(rsUserProgram, c.SubKey, c.Name, def, g);
    EXPECT_EQ(g, def);
  }
  // A store file that cannot be read gives defaults too.
  const std::string store = FFolder + "config/boatsim/settings.txt";
  // Overwrites the store behind the registry's back. "Number" held 12 before, so the -1 below
  // shows that the file is read again and its failure becomes the default.
  std::ofstream(store, std::ios::trunc) << "this is [not a store\n\"x\"=what\n";
  EXPECT_EQ(RegReadInteger(rsUserProgram, "Mixed", "Number", -1), -1);
}

TEST_F(RegistrySettings, ReadersWithoutDefaultsNameTheKey) {
  // Creates the machine's program key, so that the first case gets past opening and fails on the
  // missing value instead.
  RegWriteInteger(rsMachineProgram, "", "Number", 1);
  const std::string program = "\\Software\\Korvaal\\Product\\1";
  struct Case {
    std::function<void()> Call;
    std::string Message;
  } cases[] = {
      {[] { RegReadFloat(rsMachineProgram, "", "RootDir"); },
       "Registry value does not exist.\r\r\"HKEY_LOCAL_MACHINE" + program + "\\RootDir\""},
      {[] {
         std::string s;
         // The key itself is missing, so the message ends at the key and does not name the value.
         RegReadString(rsUserProgram, "Nowhere", "RootDir", s);
       },
       "Error opening registry key.\r\r\"HKEY_CURRENT_USER" + program + "\\Nowhere\""},
      {[] {
         uint8_t b[4];
         RegReadBinary(rsShared, "", "X", b, 4);
       },
       "Error opening registry key.\r\r\"HKEY_LOCAL_MACHINE\\Software\\Korvaal\\Korvaal Shared\""},
      {[] {
         TStringList l;
         RegGetValueNames(rsCharts, "", l);
       },
       "Error opening registry key.\r\r\"HKEY_LOCAL_MACHINE\\Software\\Korvaal\\Charts\""},
  };
  for (const Case& c : cases) {
    try {
      c.Call();
      ADD_FAILURE() << c.Message;
    } catch (const ERegistryException& e) {
      // Compares the whole text, including the two carriage returns and the quoted path.
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // The key opens and the value exists, so the error comes from reading an integer as a float.
  EXPECT_THROW(RegReadFloat(rsMachineProgram, "", "Number"), ERegistryException);  // wrong type
  TStringList names;
  RegGetValueNames(rsMachineProgram, "", names);
  EXPECT_EQ(names.Text(), "Number\r\n");
}

TEST_F(RegistrySettings, KeysAndDeletion) {
  // A single write creates all the missing levels of the path.
  RegWriteInteger(rsUserProgram, "Boats\\A\\Deep\\Deeper", "x", 1);
  RegWriteInteger(rsUserProgram, "Boats\\B", "x", 1);
  TStringList names;
  EXPECT_TRUE(RegGetKeyNames(rsUserProgram, "Boats", names));
  EXPECT_EQ(names.Text(), "A\r\nB\r\n");
  DeleteRegistryKey(rsUserProgram, "Boats\\A");
  EXPECT_TRUE(RegGetKeyNames(rsUserProgram, "Boats", names));
  // The list held "A" and "B" before; the second call replaces its contents and does not append.
  EXPECT_EQ(names.Text(), "B\r\n");
  // Keys below the deleted one are gone too, and a missing key answers false instead of raising.
  EXPECT_FALSE(RegGetKeyNames(rsUserProgram, "Boats\\A\\Deep", names));
  EXPECT_NO_THROW(DeleteRegistryKey(rsUserProgram, "Boats\\Missing"));
}

TEST_F(RegistrySettings, UnitPreferences) {
  uint32_t d, dp, v, t, m, vol;
  // Nothing has been stored in the fresh folder, so these are the built-in defaults.
  ReadUnitPreferences(d, dp, v, t, m, vol);
  EXPECT_EQ(d, 0x60006u);
  EXPECT_EQ(dp, 0x60002u);
  EXPECT_EQ(v, 0x90002u);
  EXPECT_EQ(t, 0x110000u);
  EXPECT_EQ(m, 0xB800Eu);
  EXPECT_EQ(vol, 0x80003u);
  WriteUnitPreferences(1, 2, 3, 4, 5, 6);
  ReadUnitPreferences(d, dp, v, t, m, vol);
  // 1 + 2 + 3 + 4 + 5 + 6 = 21. The next line ties the last argument to its value name.
  EXPECT_EQ(d + dp + v + t + m + vol, 21u);
  EXPECT_EQ(RegReadInteger(rsUserProgram, "Units", "Volume1", 0), 6);
}

// A catalogue whose object file is "item.txt" holding the braced GUID.
class TTestReg : public TObjectReg {
 public:
  // Called here because the overrides below are in effect only once construction has reached this
  // class.
  TTestReg() { Initialize(); }
  std::string GetFileName() override { return "item.txt"; }
  std::string GetRegistryKey() override { return "Items"; }
  bool ReadObjectFile(const std::string& folder, TGUID& guid, uint32_t& version, TDateTime& date,
                      std::string& description) override {
    std::ifstream in(IncludeTrailingPathDelimiter(folder) + "item.txt");
    std::string text;
    // A missing file makes the extraction fail, so an absent folder answers false in the same way
    // as a malformed GUID.
    if (!(in >> text) || !TryStrToGUID(text, guid)) return false;
    version = 0x01000000;
    date = 1;
    // Skips the opening brace: "{11111111-..." gives "Item 1111".
    description = "Item " + text.substr(1, 4);
    return true;
  }
};

TEST_F(RegistrySettings, CatalogueLoad) {
  const std::string g1 = "{11111111-0000-0000-0000-000000000000}";
  const std::string g2 = "{22222222-0000-0000-0000-000000000000}";
  const std::string g3 = "{33333333-0000-0000-0000-000000000000}";
  // Writes the object file and answers its folder, so that the GUID in the file can differ from
  // the one in the key name.
  auto makeItem = [&](const std::string& name, const std::string& guid) {
    fs::create_directories(FFolder + name);
    std::ofstream(FFolder + name + "/item.txt") << guid;
    return FFolder + name;
  };
  RegWriteString(rsShared, "Items\\" + g1, "Folder", makeItem("one", g1));
  RegWriteString(rsShared, "Items\\" + g2, "Folder", makeItem("wrong", g3));  // file names another GUID
  RegWriteString(rsShared, "Items\\" + g3, "Folder", FFolder + "absent");     // unreadable: kept
  // The folder holds a readable object file, but the key name is no GUID, so Load passes it over.
  RegWriteString(rsShared, "Items\\not a guid", "Folder", makeItem("other", g1));
  TTestReg reg;
  // Of the four registrations only g1 has a matching file.
  ASSERT_EQ(reg.Count(), 1);
  EXPECT_EQ(GUIDToStr(reg.Objects(0)->GUID), g1);
  EXPECT_EQ(reg.Objects(0)->Description, "Item 1111");
  EXPECT_EQ(reg.Objects(0)->Flags, rfListed);
  TStringList keys;
  RegGetKeyNames(rsShared, "Items", keys);
  // Load has deleted this registration, since its file names g3.
  EXPECT_EQ(keys.IndexOf(g2), -1);
  EXPECT_NE(keys.IndexOf(g3), -1);
  EXPECT_NE(keys.IndexOf("not a guid"), -1);
  EXPECT_THROW(reg.Objects(1), EListError);

  // Two registrations of one GUID with different folders are two objects;
  // the folder of the one found last, again, only sets a flag.
  TGUID g;
  StrToGUID(g1, g);
  // Source 3 sets 0x08 on a new object, because the folder differs from the one already listed.
  reg.AddObject(g, 2, 0, "copy", FFolder + "elsewhere", 3);
  // The folder differs only in case, so the object just added gains 0x01, making 0x09, and keeps
  // the description "copy".
  reg.AddObject(g, 2, 0, "again", FFolder + "ELSEWHERE", 0);
  ASSERT_EQ(reg.Count(), 2);
  int index;
  ASSERT_TRUE(reg.IndexOfGUID(g, index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(reg.Objects(1)->Flags, 0x09);
  EXPECT_EQ(reg.Objects(1)->Description, "copy");
  // Only the last object of a GUID is compared: the first folder again is
  // a third object.
  reg.AddObject(g, 2, 0, "third", FFolder + "one", 2);
  ASSERT_EQ(reg.Count(), 3);
  reg.CheckFolders();
  EXPECT_EQ(reg.Objects(0)->Flags, rfListed);
  // The second object became listed through source 0, and its folder was never made: 0x09 with
  // 0x02 gives 0x0B.
  EXPECT_EQ(reg.Objects(1)->Flags, 0x09 | rfFolderMissing);
  EXPECT_EQ(reg.Objects(2)->Flags, 0x04);  // not listed: not checked
}

TEST_F(RegistrySettings, CatalogueCopyAndDelete) {
  const std::string guid = "{44444444-0000-0000-0000-000000000000}";
  const std::string item = FFolder + "item";
  fs::create_directories(item + "/sub");
  std::ofstream(item + "/item.txt") << guid;
  std::ofstream(item + "/sub/data.bin") << "data";
  RegWriteString(rsShared, "Items\\" + guid, "Folder", item);
  TTestReg reg;
  ASSERT_EQ(reg.Count(), 1);
  TRegObject* obj = reg.Objects(0);
  // The trailing backslash checks that the destination is turned into a native path before the
  // names are appended.
  reg.CopyObject(obj, FFolder + "copy\\");
  EXPECT_TRUE(fs::exists(FFolder + "copy/sub/data.bin"));
  EXPECT_TRUE(fs::exists(FFolder + "copy/item.txt"));

  // Folders that do not hold this object, and protected folders, stay.
  for (const std::string& folder : {FFolder + "copy/sub", FFolder + "home", std::string("/"), std::string("/usr"),
                                    FFolder + "missing", std::string("relative/path")}) {
    // DeleteObject works from the GUID and Folder alone, so an object outside the list is enough.
    // The GUID is the right one here, so each refusal is due to the folder.
    TRegObject fake;
    fake.GUID = obj->GUID;
    fake.Folder = folder;
    EXPECT_THROW(reg.DeleteObject(&fake), ERegistryException) << folder;
  }
  TRegObject other;
  other.Folder = obj->Folder;
  other.GUID = obj->GUID;
  // Now the folder is right and the GUID differs from the one in its file, which must be refused
  // as well.
  other.GUID.D1 = 5;
  EXPECT_THROW(reg.DeleteObject(&other), ERegistryException);
  EXPECT_TRUE(fs::exists(item + "/item.txt"));

  reg.DeleteObject(obj);
  EXPECT_FALSE(fs::exists(item));
  // The whole tree moves into the trash below the XDG data folder, with a matching entry under
  // "info".
  EXPECT_TRUE(fs::exists(FFolder + "data/Trash/files/item/sub/data.bin"));
  EXPECT_TRUE(fs::exists(FFolder + "data/Trash/info/item.trashinfo"));
  TStringList keys;
  RegGetKeyNames(rsShared, "Items", keys);
  EXPECT_NE(keys.IndexOf(guid), -1);  // the registration is not touched
  try {
    // The object still names its old folder, which is gone, so there is nothing to copy.
    reg.CopyObject(obj, FFolder + "copy2");
    ADD_FAILURE();
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Copying of object failed.");
  }
}

}  // namespace
