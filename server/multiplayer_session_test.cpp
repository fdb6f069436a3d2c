/*
 * Checks the date text conversions and TMultiplayerSession against fixed numbers, first in memory
 * and then through real files. The in-memory tests cover defaults, buoy lists, scenery changes and
 * angles. The file tests write INI text or save a session, load it into a session, and compare
 * both the fields and the bytes on disk. Each failure test gives the session recognisable values
 * first, so that a partly applied load or save would show.
 */
#include "server/multiplayer_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/text_conversions.h"
#include "platform/core/exceptions.h"
#include "server/session_date_text.h"

namespace fs = std::filesystem;

namespace {

// Gives each file test a folder of its own, made before the test body and removed with its
// contents afterwards.
class SessionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep test processes running at the same time out
    // of each other's folders.
    dir = fs::temp_directory_path() / ("kv_session_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Path(const char* name) const { return (dir / name).string(); }
  // Binary mode keeps the "\r\n" of the texts as written. The stream is a temporary that closes at
  // the end of the statement, so the whole text is in the file before a load opens it.
  void Write(const std::string& path, const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
  // Returns the bytes unchanged, which lets the tests search for whole lines including their
  // "\r\n" and compare two states of a file exactly.
  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // A load is refused when the application GUID differs from the session's, so texts meant to get
  // past that check start with this section.
  std::string Header() const { return "[header]\r\napplication=" + GUIDToStr(ServerApplicationGUID) + "\r\n"; }
  fs::path dir;
};

// Leaves NextBuoyKind at the given kind. Every buoy of a call gets its own X, by which tests
// recognise it later: n = 3 and x0 = 20 give X 20, 21, 22 and Y -20, -21, -22.
void AddBuoys(TMultiplayerSession& s, uint8_t kind, int n, double x0) {
  s.NextBuoyKind = kind;
  for (int i = 0; i < n; ++i) s.AddBuoy(x0 + i, -x0 - i);
}

}  // namespace

TEST(SessionDateText, FormatsAndParsesIndependentDays) {
  // Day counts from 1899-12-30: 1/1/2000 is 36526, 2/29/2024 is 45351.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {36526.0, "1/1/2000"},
      {45351.0 + 0.5, "2/29/2024 12:00:00"},
      {45351.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0, "2/29/2024 13:05:09"},
      {2.0, "1/1/1900"},
  };
  // Runs each pair in both directions. A whole day count is written without a time, and 0.5 is
  // noon. In the third case 13:05:09 is 47109 of 86400 seconds. The parse tolerance of 1e-9 days
  // is under a tenth of a millisecond.
  for (const auto& c : cases) {
    EXPECT_EQ(SessionDateTimeToStr(c.value), c.text);
    EXPECT_NEAR(SessionStrToDateTime(c.text), c.value, 1e-9) << c.text;
  }
}

TEST(SessionDateText, RefusesMalformedTexts) {
  // The month comes first, so "13/1/2024" fails on its month. The last two texts show that one
  // blank separates date and time and that none may follow.
  for (const char* bad : {"", "2/30/2024", "13/1/2024", "1/1/2024 24:00", "1/1/2024x", "a/b/c", "1/1/2024 10:61",
                          "1/1/2024 10:00:00 ", "1/1/2024  10:00"}) {
    try {
      SessionStrToDateTime(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      // The message quotes the text exactly as given, including blanks and the empty text.
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid date and time");
    }
  }
  // Seconds may be left out when reading, although writing includes them: 6:30 is 6.5 of 24 hours.
  EXPECT_NEAR(SessionStrToDateTime("1/1/2000 6:30"), 36526.0 + 6.5 / 24, 1e-9);
}

TEST(MultiplayerSession, NewSessionDefaults) {
  TMultiplayerSession s(ServerApplicationGUID);
  EXPECT_EQ(s.Name, "Ondrevik Helm");
  EXPECT_EQ(s.CountDownTime, 120u);
  EXPECT_TRUE(s.UserCanStart);
  // The member initialisers leave layers at height 0 and hidden and waves inactive, so these
  // heights and flags must come from the constructor.
  EXPECT_FLOAT_EQ(s.CloudLayers[3].Height, 3000);
  EXPECT_TRUE(s.CloudLayers[0].Visible);
  EXPECT_FALSE(s.CloudLayers[1].Visible);
  EXPECT_TRUE(s.UserWaves[1].Active);
  EXPECT_FALSE(s.UserWaves[2].Active);
  EXPECT_FLOAT_EQ(s.UserWaves[4].Length, 10);
  // The clock is read once by the constructor and again here, hence the allowance of two seconds.
  EXPECT_NEAR(s.DateTime, SessionLocalNow(), 2.0 / 86400);
}

TEST(MultiplayerSession, StartAndFinishBuoysAreCappedAtTwo) {
  TMultiplayerSession s(ServerApplicationGUID);
  AddBuoys(s, BuoyKindStart, 3, 0);
  AddBuoys(s, BuoyKindFinish, 3, 10);
  AddBuoys(s, BuoyKindBlue, 3, 20);
  EXPECT_EQ(s.StartBuoys().size(), 2u);
  EXPECT_EQ(s.FinishBuoys().size(), 2u);
  EXPECT_EQ(s.BlueBuoys().size(), 3u);
  // Nine buoys were offered and one start and one finish buoy refused: 2 + 2 + 3 = 7.
  EXPECT_EQ(s.BuoyCount(), 7);
  // The earlier additions already set the flag, so it is cleared to see what the refused one does.
  s.Modified = false;
  s.NextBuoyKind = BuoyKindStart;
  s.AddBuoy(0, 0);
  EXPECT_TRUE(s.Modified);
  EXPECT_EQ(s.BuoyCount(), 7);
}

// Partners are matched by their position within the colour lists, not by coordinates. Blue buoys
// have X 20 to 22 and yellow ones 30 and 31, so deleting blue position 1 removes X 21 and X 31.
TEST(MultiplayerSession, DeletingWithPartnerRemovesTheSamePositionOfTheOtherColour) {
  struct Case {
    uint8_t kind;
    int position;
    size_t blueLeft, yellowLeft;
    double goneBlueX, goneYellowX;  // NaN: nothing gone of that colour
  } cases[] = {
      {BuoyKindBlue, 1, 2, 1, 21, 31},
      {BuoyKindYellow, 0, 2, 1, 20, 30},
      {BuoyKindBlue, 2, 2, 2, 22, NAN},  // no yellow at position 2
  };
  for (const auto& c : cases) {
    TMultiplayerSession s(ServerApplicationGUID);
    AddBuoys(s, BuoyKindBlue, 3, 20);
    AddBuoys(s, BuoyKindYellow, 2, 30);
    // DeleteBuoy wants an index into all buoys, while the case names a position in one colour. As
    // the lists share their buoys, comparing addresses finds the index. The pointer must not be
    // used after the deletion.
    const TServerBuoy* target = (c.kind == BuoyKindBlue ? s.BlueBuoys() : s.YellowBuoys())[size_t(c.position)];
    int index = 0;
    while (&s.Buoy(index) != target) ++index;
    s.DeleteBuoy(index, true);
    EXPECT_EQ(s.BlueBuoys().size(), c.blueLeft);
    EXPECT_EQ(s.YellowBuoys().size(), c.yellowLeft);
    // The list of all buoys has to shrink together with the colour lists, or a kind list would
    // keep pointing to a destroyed buoy.
    EXPECT_EQ(s.BuoyCount(), int(c.blueLeft + c.yellowLeft));
    for (int i = 0; i < s.BuoyCount(); ++i) {
      // NaN differs from every number, so comparing with it would pass without checking anything.
      if (!std::isnan(c.goneBlueX)) {
        EXPECT_NE(s.Buoy(i).X, c.goneBlueX);
      }
      if (!std::isnan(c.goneYellowX)) {
        EXPECT_NE(s.Buoy(i).X, c.goneYellowX);
      }
    }
  }
}

TEST(MultiplayerSession, DeleteOutOfRangeAndClear) {
  TMultiplayerSession s(ServerApplicationGUID);
  AddBuoys(s, BuoyKindBlue, 2, 0);
  AddBuoys(s, BuoyKindYellow, 3, 0);
  // Five buoys have indices 0 to 4, so -1 and 5 are the nearest values outside on either side.
  s.DeleteBuoy(-1, true);
  s.DeleteBuoy(5, true);
  EXPECT_EQ(s.BuoyCount(), 5);
  s.ClearBuoys();
  EXPECT_EQ(s.BuoyCount(), 0);
  EXPECT_TRUE(s.YellowBuoys().empty());
}

TEST(MultiplayerSession, SceneryChangeClearsTheCourseOnlyWhenDifferent) {
  TMultiplayerSession s(ServerApplicationGUID);
  TGUID g;
  StrToGUID("{11111111-2222-3333-4444-555555555555}", g);
  s.SetSceneryGUID(g);
  AddBuoys(s, BuoyKindBlue, 2, 0);
  // Neither call changes anything, since the GUID is already g and a new session has version 0;
  // the course must survive both.
  s.SetSceneryGUID(g);
  s.SetSceneryVersion(0);
  EXPECT_EQ(s.BuoyCount(), 2);
  s.SetSceneryVersion(0x01020304);
  EXPECT_EQ(s.BuoyCount(), 0);
  AddBuoys(s, BuoyKindBlue, 2, 0);
  // The null GUID counts as a change like any other, because g was set before.
  s.SetSceneryGUID(GUID_NULL);
  EXPECT_EQ(s.BuoyCount(), 0);
}

TEST(MultiplayerSession, WindDirectionIsBroughtIntoOneTurn) {
  TMultiplayerSession s(ServerApplicationGUID);
  const float twoPi = 6.2831853f;
  struct Case {
    float in, out;
  } cases[] = {{-1.0f, twoPi - 1.0f}, {7.0f, 7.0f - twoPi}, {1.0f, 1.0f}, {NAN, 0.0f}};
  // Expected results are about 5.2832 for -1 and 0.7168 for 7. NaN follows the case that leaves
  // 1.0, so the 0 shows that this setter replaces the value, unlike a load, which keeps the
  // current one.
  for (const auto& c : cases) {
    s.SetWindDirection(c.in);
    EXPECT_NEAR(s.WindDirectionAvg, c.out, 1e-5) << c.in;
  }
}

// The scenery is set before the buoys are added, because changing it afterwards would clear them.
// The values differ from the defaults, so a field that was not stored or not read would be
// noticed.
TEST_F(SessionFileTest, SaveAndLoadRoundTrip) {
  TMultiplayerSession a(ServerApplicationGUID);
  TGUID g;
  StrToGUID("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", g);
  a.SetSceneryGUID(g);
  a.SetSceneryVersion(0x01020304);
  a.SceneryName = "Harbour";
  a.Name = "Evening race";
  a.CountDownTime = 45;
  a.UserCanStart = false;
  a.DateTime = 45351.0;  // midnight: written without a time
  a.TimeType = 2;
  a.WaveMode = 2;
  a.WindSpeedAvg = 11.5f;
  a.CloudLayers[2] = {1234.5f, 4, true};
  a.UserWaves[3] = {0.75f, 33, 1.25f, true};
  AddBuoys(a, BuoyKindStart, 2, 1.5);
  AddBuoys(a, BuoyKindYellow, 1, 100.25);
  const std::string path = Path("race.mps");
  a.SaveToFile(path);
  const std::string text = Read(path);
  EXPECT_NE(text.find("Date time=2/29/2024\r\n"), std::string::npos);
  // Each byte of the version becomes one number, highest first: 0x01020304 is 1.2.3.4.
  EXPECT_NE(text.find("version=1.2.3.4\r\n"), std::string::npos);
  EXPECT_NE(text.find("BuoyCount=3\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(path + ".new"));

  TMultiplayerSession b(ServerApplicationGUID);
  // Set beforehand to prove that a successful load clears it.
  b.Modified = true;
  b.LoadFromFile(path);
  EXPECT_FALSE(b.Modified);
  EXPECT_EQ(b.Name, "Evening race");
  EXPECT_EQ(b.SceneryName, "Harbour");
  EXPECT_TRUE(b.SceneryGUID() == g);
  EXPECT_EQ(b.SceneryVersion(), 0x01020304u);
  EXPECT_EQ(b.CountDownTime, 45u);
  EXPECT_FALSE(b.UserCanStart);
  EXPECT_DOUBLE_EQ(b.DateTime, 45351.0);
  EXPECT_EQ(b.TimeType, 2);
  EXPECT_EQ(b.WaveMode, 2);
  EXPECT_FLOAT_EQ(b.WindSpeedAvg, 11.5f);
  EXPECT_FLOAT_EQ(b.CloudLayers[2].Height, 1234.5f);
  EXPECT_EQ(b.CloudLayers[2].CloudType, 4);
  EXPECT_TRUE(b.CloudLayers[2].Visible);
  EXPECT_FLOAT_EQ(b.UserWaves[3].Length, 33);
  EXPECT_FLOAT_EQ(b.UserWaves[3].Direction, 1.25f);
  // Stops the test here on a wrong count, since the lines below index into the lists.
  ASSERT_EQ(b.BuoyCount(), 3);
  EXPECT_EQ(b.StartBuoys().size(), 2u);
  ASSERT_EQ(b.YellowBuoys().size(), 1u);
  EXPECT_DOUBLE_EQ(b.YellowBuoys()[0]->X, 100.25);
}

// Of four listed buoys three have kind 0, the start kind, and one kind 2, blue. The third start
// buoy is dropped but reading goes on, so the blue one still arrives and the next save writes a
// count of 3.
TEST_F(SessionFileTest, ThirdStartBuoyOfAFileIsDroppedAndNotSavedAgain) {
  const std::string path = Path("three.mps");
  Write(path, Header() +
                  "[Buoys]\r\nBuoyCount=4\r\nBuoyType0=0\r\nBuoyType1=0\r\nBuoyType2=0\r\nBuoyType3=2\r\n"
                  "BuoyScenePosX3=7\r\n");
  TMultiplayerSession s(ServerApplicationGUID);
  s.LoadFromFile(path);
  EXPECT_EQ(s.StartBuoys().size(), 2u);
  ASSERT_EQ(s.BlueBuoys().size(), 1u);
  EXPECT_DOUBLE_EQ(s.BlueBuoys()[0]->X, 7);
  s.SaveToFile(path);
  EXPECT_NE(Read(path).find("BuoyCount=3\r\n"), std::string::npos);
}

// Besides the exception type this fixes the full message, with the path and the system's error
// text, and checks that the buoys already present remain.
TEST_F(SessionFileTest, AMissingFileIsReportedAsOneThatCannotBeOpened) {
  TMultiplayerSession s(ServerApplicationGUID);
  AddBuoys(s, BuoyKindBlue, 2, 5);
  const std::string path = Path("gone.mps");
  try {
    s.LoadFromFile(path);
    ADD_FAILURE() << "loaded a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\". No such file or directory");
  }
  EXPECT_EQ(s.BuoyCount(), 2);
}

// Buoys 1, 2 and 4 have no keys and are skipped. Read with defaults, 1 and 2 would become start
// buoys at the origin and take both places before buoy 3 was reached.
TEST_F(SessionFileTest, ACountLargerThanTheListLoadsOnlyTheListedBuoys) {
  const std::string path = Path("phantom.mps");
  // Five announced, buoys 0 and 3 listed (3 by its position alone).
  Write(path, Header() +
                  "[Buoys]\r\nBuoyCount=5\r\nBuoyType0=2\r\nBuoyScenePosX0=4\r\nBuoyScenePosY0=5\r\n"
                  "BuoyScenePosX3=8\r\n");
  TMultiplayerSession s(ServerApplicationGUID);
  s.LoadFromFile(path);
  ASSERT_EQ(s.BuoyCount(), 2);
  EXPECT_EQ(s.StartBuoys().size(), 1u);  // kind 0 by default
  ASSERT_EQ(s.BlueBuoys().size(), 1u);
  EXPECT_DOUBLE_EQ(s.BlueBuoys()[0]->X, 4);
  EXPECT_DOUBLE_EQ(s.StartBuoys()[0]->X, 8);
  EXPECT_DOUBLE_EQ(s.StartBuoys()[0]->Y, 0);
  s.SaveToFile(path);
  EXPECT_NE(Read(path).find("BuoyCount=2\r\n"), std::string::npos);
}

// Layers and waves are numbered from 1 in the file and from 0 in the arrays. Cloud type 6 equals
// CloudTypeCount and is refused, while 5 is the highest accepted. A negative buoy count reads as
// none.
TEST_F(SessionFileTest, OutOfRangeValuesKeepTheCurrentOnesAndAnglesAreNormalised) {
  const std::string path = Path("odd.mps");
  Write(path, Header() +
                  "[Buoys]\r\nBuoyCount=-5\r\n[Environment]\r\nWave mode=7\r\nTime type=-1\r\nCloud Type1=6\r\n"
                  "Cloud Type2=5\r\nAirTemperature=nan\r\nAirVisibility=inf\r\nWindRzAvg=-1\r\nWave Rz1=20\r\n"
                  "Water speed=-3\r\nDate time=1/2/2001 3:04:05\r\n");
  TMultiplayerSession s(ServerApplicationGUID);
  s.LoadFromFile(path);
  EXPECT_EQ(s.BuoyCount(), 0);
  EXPECT_EQ(s.WaveMode, 1);
  EXPECT_EQ(s.TimeType, 0);
  EXPECT_EQ(s.CloudLayers[0].CloudType, 0);
  EXPECT_EQ(s.CloudLayers[1].CloudType, 5);
  EXPECT_FLOAT_EQ(s.AirTemperature, 288.16f);
  EXPECT_FLOAT_EQ(s.AirVisibility, 3000);
  EXPECT_FLOAT_EQ(s.WaterSpeed, 0);
  EXPECT_NEAR(s.WindDirectionAvg, 6.2831853 - 1, 1e-5);
  // Three whole turns come off: 20 - 18.8496 is about 1.1504.
  EXPECT_NEAR(s.UserWaves[0].Direction, 20 - 3 * 6.2831853, 1e-4);
  // Read as January 2, since the month comes first; day 36893 is 367 days after 1/1/2000.
  EXPECT_NEAR(s.DateTime, 36893.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0, 1e-9);
}

// The date is the exception to keeping current values: without a stored one, the load replaces the
// 100 set here with the present time.
TEST_F(SessionFileTest, AFileWithoutEnvironmentKeepsItAndTakesTodaysDate) {
  const std::string path = Path("bare.mps");
  Write(path, Header());
  TMultiplayerSession s(ServerApplicationGUID);
  s.WindSpeedAvg = 3.25f;
  s.DateTime = 100;
  s.LoadFromFile(path);
  EXPECT_FLOAT_EQ(s.WindSpeedAvg, 3.25f);
  EXPECT_NEAR(s.DateTime, SessionLocalNow(), 2.0 / 86400);
}

// Each text fails at a different check. Three of them also carry name=X, which would show up in
// Name if a load wrote to the session directly.
TEST_F(SessionFileTest, AFailedLoadLeavesTheSessionUnchanged) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"other", "[header]\r\napplication={00000000-0000-0000-0000-000000000001}\r\n[session]\r\nname=X\r\n",
       "TMultiplayerSession.LoadFromFile: Invalid header."},
      {"noguid", "[header]\r\napplication=nonsense\r\n", "StrToGUID: Cannot convert string to GUID"},
      {"version", Header() + "[session]\r\nname=X\r\n[scenery]\r\nversion=1.x\r\n",
       "SetVersionStr: Invalid version number."},
      {"date", Header() + "[session]\r\nname=X\r\n[Environment]\r\nDate time=soon\r\n",
       "'soon' is not a valid date and time"},
  };
  for (const auto& c : cases) {
    TMultiplayerSession s(ServerApplicationGUID);
    AddBuoys(s, BuoyKindBlue, 2, 5);
    s.Name = "Kept";
    s.Modified = true;
    const std::string path = Path(c.name);
    Write(path, c.text);
    try {
      s.LoadFromFile(path);
      ADD_FAILURE() << c.name;
    } catch (const Exception& e) {
      // Comparing the message proves that a case failed at its own check and not at an earlier
      // one.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(s.Name, "Kept") << c.name;
    EXPECT_EQ(s.BuoyCount(), 2) << c.name;
    EXPECT_TRUE(s.Modified);
  }
}

TEST_F(SessionFileTest, AFailedSaveKeepsTheOldFile) {
  const std::string path = Path("keep.mps");
  TMultiplayerSession s(ServerApplicationGUID);
  s.Name = "Old";
  s.SaveToFile(path);
  const std::string old = Read(path);
  // A folder in the temporary file's place makes the write fail.
  fs::create_directories(path + ".new" + "/x");
  fs::create_directories(path + ".new.tmp");
  s.Name = "New";
  s.Modified = true;
  EXPECT_ANY_THROW(s.SaveToFile(path));
  EXPECT_EQ(Read(path), old);
  // The flag has to stay set, as the new name has not reached the disk.
  EXPECT_TRUE(s.Modified);
}

TEST(MultiplayerSession, AssignCopiesEverythingButApplicationAndTimeZone) {
  TGUID other;
  StrToGUID("{99999999-2222-3333-4444-555555555555}", other);
  TMultiplayerSession a(ServerApplicationGUID), b(other);
  a.Name = "A";
  a.TimeZone = 3;
  a.AirVisibility = 900;
  // The version is changed before the buoys are added, since the change would otherwise clear
  // them.
  a.SetSceneryVersion(5);
  AddBuoys(a, BuoyKindFinish, 1, 1);
  AddBuoys(a, BuoyKindBlue, 1, 2);
  b.Assign(a);
  EXPECT_EQ(b.Name, "A");
  EXPECT_EQ(b.TimeZone, 0);
  EXPECT_TRUE(b.ApplicationGUID() == other);
  EXPECT_FLOAT_EQ(b.AirVisibility, 900);
  EXPECT_EQ(b.SceneryVersion(), 5u);
  ASSERT_EQ(b.BuoyCount(), 2);
  EXPECT_EQ(b.Buoy(0).Kind, BuoyKindFinish);
  // The copies are separate objects, so moving or deleting a buoy in one session leaves the other
  // alone.
  EXPECT_NE(&b.Buoy(0), &a.Buoy(0));
}
