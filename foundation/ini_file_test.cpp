/*
 * Exercises the INI reader and writer on real files in a fresh folder. Each test puts exact bytes
 * on disk, opens an object on them and checks what the readers return, which error comes out or
 * what the file holds afterwards. A changed object saves itself in its destructor, so tests that
 * compare a rewritten file keep the object in an inner block and read the file after the closing
 * brace. The last two tests draw from fixed seeds: one bounds the work of reading a large section,
 * the other damages a valid file a thousand times.
 */
#include "foundation/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/testing/test_folders.h"
#include "platform/core/text.h"

namespace {

namespace fs = std::filesystem;

class IniFile : public testing::Test {
 protected:
  void SetUp() override {
    // The file name is appended without a separator, so the folder's path has to end with one.
    FFolder = FreshTestFolder("ini_");
    FFile = FFolder + "test.ini";
  }
  void TearDown() override { fs::remove_all(FFolder); }
  void WriteFile(const std::string& content) { WriteFileBytes(FFile, content); }
  std::string ReadFile() { return ReadFileBytes(FFile); }
  std::string FFolder, FFile;
};

// The constructor parses, so a bad file must throw there and ADD_FAILURE is reached only when it
// does not. The handler takes the base class Exception because the two duplicate cases raise
// EListError, not a parse error. The last case shows that [A] and [a] are one section: its second
// x collides with the first.
TEST_F(IniFile, ParseErrors) {
  struct Case {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"Name=Value\r\n", "'[' expected."},
      {"[]\r\n", "section name expected."},
      {"[A\r\nB=1\r\n", "']' expected."},
      {"[A]\r\n;comment\r\n", "'=' expected."},
      {"[A]\r\n =1\r\n", "value name expected."},
      {"[A]\r\nx=1\r\nX=2\r\n", "TIniSection.Add: Duplicate identifier."},
      {"[A]\r\nx=1\r\n[a]\r\nx=2\r\n", "TIniSection.Add: Duplicate identifier."},
  };
  for (const Case& c : cases) {
    WriteFile(c.Text);
    try {
      TKorvaalIniFile ini(FFile, true);
      ADD_FAILURE() << c.Text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Text;
    }
  }
  // The loop compares messages only; this line fixes the type raised for a syntax error.
  WriteFile("[A]\r\n;x\r\n");
  EXPECT_THROW(TKorvaalIniFile(FFile, true), EIniFileParseError);
}

TEST_F(IniFile, ZeroByteRefusesTheFileAndKeepsIt) {
  // The length is given because a plain C string would end at the zero byte in y's value. The 27
  // bytes are 5 for each header, 5 each for x and z, and 7 for the y line.
  const std::string content("[A]\r\nx=1\r\ny=a\0b\r\n[B]\r\nz=2\r\n", 27);
  WriteFile(content);
  try {
    // Opened writable on purpose. A constructor that throws leaves no object to destroy, so no
    // save can run and the refused file keeps its bytes.
    TKorvaalIniFile ini(FFile, false);
    ADD_FAILURE() << "no error";
  } catch (const EIniFileParseError& e) {
    EXPECT_EQ(e.Message(), "zero byte in the file.");
  }
  EXPECT_EQ(ReadFile(), content);
}

// One file covers both the trimming rules and the conversions. Section names keep their blanks, so
// " Spaced " exists and "Spaced" does not, while value names and values lose theirs.
TEST_F(IniFile, ReadsTrimmedNamesAndValues) {
  WriteFile("\r\n  [ Spaced ]\r\n   Name one  =  a value \t\r\nempty=\r\n;semi=colon\n[Numbers]\nint=42\nhex=$1F\n"
            "bad=abc\nfloat=1.25\ncomma=1,5\nbool=7\nzero=0\ncoord=(1, 2.5, -3)\narray=1 2,3\nnoarray=\n"
            "guid={6B29FC40-CA47-1067-B31D-00DD010662DA}\nemptyguid=\nbadguid=xyz\n");
  TKorvaalIniFile ini(FFile, true);
  EXPECT_TRUE(ini.SectionExists(" Spaced "));
  EXPECT_FALSE(ini.SectionExists("Spaced"));
  EXPECT_EQ(ini.ReadString(" spaced ", "name ONE", "d"), "a value");
  EXPECT_EQ(ini.ReadString(" Spaced ", "empty", "d"), "");
  EXPECT_EQ(ini.ReadString(" Spaced ", ";semi", "d"), "colon");
  EXPECT_EQ(ini.ReadString("None", "x", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("Numbers", "int", -1), 42);
  EXPECT_EQ(ini.ReadInteger("Numbers", "hex", -1), 31);
  EXPECT_EQ(ini.ReadInteger("Numbers", "bad", -1), -1);
  EXPECT_EQ(ini.ReadInteger("Numbers", "missing", -1), -1);
  EXPECT_EQ(ini.ReadFloat("Numbers", "float", -1), 1.25);
  // Numbers use the invariant format with a decimal point, so "1,5" does not convert and the
  // default comes back.
  EXPECT_EQ(ini.ReadFloat("Numbers", "comma", -1), -1);
  EXPECT_TRUE(ini.ReadBool("Numbers", "bool", false));
  EXPECT_FALSE(ini.ReadBool("Numbers", "zero", true));
  // "abc" is no number, so the default true is returned; a stored 7 counts as true and 0 as false.
  EXPECT_TRUE(ini.ReadBool("Numbers", "bad", true));
  TCoord3D c{};
  ini.Read3DCoordinate("Numbers", "coord", {9, 9, 9}, c);
  EXPECT_EQ(c.y, 2.5f);
  ini.Read3DCoordinate("Numbers", "missing", {9, 8, 7}, c);
  EXPECT_EQ(c.y, 8);
  // Unlike the number readers, a coordinate that is present but malformed raises an error and does
  // not fall back to the default.
  EXPECT_THROW(ini.Read3DCoordinate("Numbers", "bad", {}, c), EConvertError);
  TDynSingleArray a;
  ini.ReadSingleArray("Numbers", "array", {5}, a);
  EXPECT_EQ(a, (TDynSingleArray{1, 2, 3}));
  ini.ReadSingleArray("Numbers", "noarray", {5}, a);
  EXPECT_EQ(a, (TDynSingleArray{5}));
  ini.ReadSingleArray("Numbers", "missing", {6}, a);
  EXPECT_EQ(a, (TDynSingleArray{6}));
  const TGUID def{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  TGUID g{};
  ini.ReadGUID("Numbers", "guid", def, g);
  EXPECT_EQ(GUIDToStr(g), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  // Empty and missing differ for a GUID: an empty value reads as the null GUID, a missing one as
  // def. For a float array both give def.
  ini.ReadGUID("Numbers", "emptyguid", def, g);
  EXPECT_EQ(g, GUID_NULL);
  ini.ReadGUID("Numbers", "missing", def, g);
  EXPECT_EQ(g, def);
  EXPECT_THROW(ini.ReadGUID("Numbers", "badguid", def, g), EConvertError);
}

TEST_F(IniFile, RoundTripWritesSortedSections) {
  // Names and sections are out of order and [b] comes twice, so the rewritten file must show both
  // the sorting and the merging: x, y and z end up under one [b].
  WriteFile("[b]\r\nz=1\r\ny=2\r\n[A]\r\nk=v\r\n[b]\r\nx=3\r\n");
  {
    TKorvaalIniFile ini(FFile, false);
    // The repeated section keeps all of its values.
    EXPECT_EQ(ini.ReadString("b", "x", ""), "3");
    ini.WriteFloat("c", "f", 0.1);
    ini.WriteFloat("c", "big", 1e20);
    ini.Write3DCoordinate("c", "pos", {1, 2.5f, -3});
    // The float nearest to 0.1 is about 0.10000000149, which nine significant digits turn into the
    // 0.100000001 expected below.
    ini.WriteSingleArray("c", "arr", {0.1f, 2});
    ini.WriteBool("c", "on", true);
    ini.WriteInteger("c", "n", -12);
    ini.WriteGUID("c", "g", TGUID{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}});
    EXPECT_TRUE(ini.Modified());
  }
  EXPECT_EQ(ReadFile(),
            "[A]\r\nk=v\r\n\r\n"
            "[b]\r\nx=3\r\ny=2\r\nz=1\r\n\r\n"
            "[c]\r\narr=0.100000001,2\r\nbig=1E20\r\nf=0.1\r\ng={6B29FC40-CA47-1067-B31D-00DD010662DA}\r\n"
            "n=-12\r\non=1\r\npos=(1, 2.5, -3)\r\n\r\n");
  TKorvaalIniFile again(FFile, true);
  // The double 0.1 was written as "0.1" and must come back as exactly the same double, hence the
  // comparison without a tolerance.
  EXPECT_EQ(again.ReadFloat("c", "f", 0), 0.1);
  EXPECT_EQ(again.Sections().Count(), 3);
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(FFolder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(IniFile, WritesAndReadOnlyFiles) {
  WriteFile("[S]\r\nv=1\r\n");
  {
    TKorvaalIniFile ini(FFile, false);
    try {
      // "V" matches the stored "v", so the write is refused. The refusal must change nothing: the
      // old value stays and the object is not marked modified.
      ini.WriteString("S", "V", "2");
      ADD_FAILURE();
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "TIniSection.Add: Duplicate identifier.");
    }
    EXPECT_EQ(ini.ReadString("S", "v", ""), "1");
    EXPECT_FALSE(ini.Modified());
    // Deleting a missing value is no change, so it must not cause a rewrite of the file.
    ini.DeleteValue("S", "nothing");
    EXPECT_FALSE(ini.Modified());
    // Replacing a value takes two steps, delete and then write, since a write alone raises the
    // duplicate error.
    ini.DeleteValue("S", "V");
    EXPECT_TRUE(ini.Modified());
    ini.WriteString("S", "v", "2");
  }
  EXPECT_EQ(ReadFile(), "[S]\r\nv=2\r\n\r\n");
  TKorvaalIniFile ro(FFile, true);
  // Every changing call on a read-only object must raise EIniFileError with its own method's name.
  // WriteInteger is the exception: its failure carries WriteString's name. Another exception type
  // would escape the handler and fail the test.
  struct Case {
    std::function<void()> Call;
    const char* Message;
  } cases[] = {
      {[&] { ro.WriteString("S", "w", "1"); }, "TKorvaalIniFile.WriteString: File is read-only."},
      {[&] { ro.WriteInteger("S", "w", 1); }, "TKorvaalIniFile.WriteString: File is read-only."},
      {[&] { ro.DeleteValue("S", "v"); }, "TKorvaalIniFile.DeleteValue: File is read-only."},
      {[&] { ro.SetDescription(lngDutch, "x"); }, "TKorvaalIniFile.SetDescription: File is read-only."},
      {[&] { ro.SaveToFile(); }, "TKorvaalIniFile.SaveToFile: File is read-only."},
  };
  for (const Case& c : cases) {
    try {
      c.Call();
      ADD_FAILURE() << c.Message;
    } catch (const EIniFileError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  EXPECT_EQ(ro.ReadString("S", "v", ""), "2");
}

TEST_F(IniFile, CreateNewReplacesTheFile) {
  WriteFile("[Old]\r\na=1\r\n");
  ::chmod(FFile.c_str(), 0444);
  {
    // The old file is gone as soon as CreateNew returns, although its mode was read-only, and the
    // new one appears only when the object is destroyed. In between, no file of that name exists.
    auto ini = TKorvaalIniFile::CreateNew(FFile, "Situation");
    EXPECT_FALSE(fs::exists(FFile));
    EXPECT_TRUE(ini->Modified());
  }
  EXPECT_EQ(ReadFile(), "[Header]\r\nHeader=Situation\r\n\r\n");
  // Now there is no old file to delete, and no header is given. The object still counts as
  // modified, so an empty file is written.
  fs::remove(FFile);
  { auto ini = TKorvaalIniFile::CreateNew(FFile, ""); }
  EXPECT_TRUE(fs::exists(FFile));
  EXPECT_EQ(ReadFile(), "");
}

// English is present but empty, so it must be passed over. Dutch is missing: with exactLanguage
// the result is empty, without it the search goes on to German's "Boot", which comes before
// French.
TEST_F(IniFile, Descriptions) {
  WriteFile("[Description]\r\nGerman=Boot\r\nEnglish=\r\nFrench=Bateau\r\n");
  TKorvaalIniFile ini(FFile, false);
  struct Case {
    TLanguage Language;
    bool Exact;
    const char* Text;
  } cases[] = {
      {lngGerman, true, "Boot"}, {lngDutch, true, ""}, {lngDutch, false, "Boot"},
      {lngNone, false, "Boot"},  {lngFrench, false, "Bateau"},
  };
  for (const Case& c : cases) {
    // Starts as "x" so that a call that leaves the string untouched is noticed where an empty
    // result is expected.
    std::string s = "x";
    ini.ReadDescription(c.Language, c.Exact, s);
    EXPECT_EQ(s, c.Text) << int(c.Language);
  }
  // English already has an empty value; SetDescription has to replace it, where WriteString would
  // raise the duplicate error.
  ini.SetDescription(lngEnglish, "Boat");
  ini.SetDescription(lngGerman, "");
  std::string s;
  ini.ReadDescription(lngDutch, false, s);
  EXPECT_EQ(s, "Boat");
  // The default "gone" comes back only when the value is missing, so this shows that German was
  // deleted, not stored as empty.
  EXPECT_FALSE(ini.ReadString("Description", "German", "gone") != "gone");
}

// 100 000 names in one section read in n log n steps (names compared,
// values moved) in any order they come in: ascending, descending (a reader
// that inserts each at its sorted place moves every earlier one:
// quadratic) or shuffled. All read back the same values.
TEST_F(IniFile, ReadsManyNamesInNLogNStepsInAnyOrder) {
  static constexpr int kNames = 100000;
  std::vector<int> order(kNames);
  for (int i = 0; i < kNames; ++i) order[i] = i;
  // Captures order by reference and writes the names as they stand at the call, so the reversal
  // and the shuffle between the calls give three different files with the same content.
  auto file = [&](const char* name) {
    std::string t = "[Buoys]\r\n";
    char line[64];
    for (int n : order) {
      // Six digits with leading zeros make the order by name equal to the order by number, so
      // index 1 must hold Key000001.
      std::snprintf(line, sizeof line, "Key%06d=%d\r\n", n, n);
      t += line;
    }
    const std::string path = FFolder + name;
    WriteFileBytes(path, t);
    return path;
  };
  struct Case {
    const char* Name;
    std::string File;
  };
  std::vector<Case> cases;
  cases.push_back({"ascending", file("ascending.ini")});
  std::reverse(order.begin(), order.end());
  cases.push_back({"descending", file("descending.ini")});
  std::mt19937 random(7);
  std::shuffle(order.begin(), order.end(), random);
  cases.push_back({"shuffled", file("shuffled.ini")});
  // For 100 000 names the bound is about 3.3 million steps. Inserting descending names one by one
  // would move 0 + 1 + ... + 99 999, nearly 5 billion.
  const double bound = 2.0 * kNames * std::log2(double(kNames));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TKorvaalIniFile ini(c.File, true);
    TIniSection* section = nullptr;
    ASSERT_TRUE(ini.FindSection("Buoys", section));
    // Work is checked before the lookups below, since searches add to the same counter.
    EXPECT_LT(double(section->Work()), bound);
    EXPECT_EQ(section->Count(), kNames);
    EXPECT_EQ(section->Values(1)->Name, "Key000001");
    EXPECT_EQ(ini.ReadInteger("Buoys", "Key000000", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Buoys", "key099999", -1), 99999);
  }
}

// Seeded mutations of a valid file: each reads, or is refused with the
// reader's own error, and nothing else happens to it.
TEST_F(IniFile, MutatedFilesReadOrAreRefused) {
  const std::string valid =
      "[Session]\r\nName=Harbour cup\r\nBuoys=3\r\n[Buoy1]\r\nX=1.5\r\nY=-2\r\n[buoy1]\r\nKind=2\r\n[Empty]\r\n";
  // An xorshift generator: the same seed gives the same mutations on each run. The state must not
  // be zero, because shifts and exclusive ors would keep it there.
  uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const char alphabet[] = "[]=\r\n ;aAbB1\t";
  int read = 0;
  for (int i = 0; i < 1000; ++i) {
    std::string text = valid;
    const int edits = 1 + int(next() % 4);
    for (int e = 0; e < edits; ++e) {
      // Edits replace or insert but never remove, so the text cannot become empty and the
      // remainder is well defined.
      const size_t at = next() % text.size();
      // About one edit in four uses an arbitrary byte, zero included; the others use characters
      // that matter to the parser. The - 1 leaves out the alphabet's closing zero.
      const char c = next() % 4 == 0 ? char(next()) : alphabet[next() % (sizeof alphabet - 1)];
      if (next() % 2)
        text[at] = c;
      else
        text.insert(text.begin() + std::ptrdiff_t(at), c);
    }
    WriteFile(text);
    // Only the reader's own errors and the duplicate error are accepted; another exception leaves
    // the test body and fails it.
    try {
      TKorvaalIniFile ini(FFile, true);
      ++read;
      for (int k = 0; k < ini.Sections().Count(); ++k) {
        TIniSection* section = nullptr;
        ASSERT_TRUE(ini.FindSection(ini.Sections()[k], section));
        // Strictly less, not less or equal: neighbours must be in order and may not share a name
        // when case is ignored.
        for (int v = 1; v < section->Count(); ++v)
          EXPECT_LT(CompareText(section->Values(v - 1)->Name, section->Values(v)->Name), 0) << i;
      }
    } catch (const EIniFileError&) {
    } catch (const EListError&) {
    }
  }
  // Without this the test would also pass if each mutated file were refused and the order never
  // checked.
  EXPECT_GT(read, 0);
}

}  // namespace
