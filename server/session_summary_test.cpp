// The summary page's rows: their order and captions, the gateway row only
// with the lobby, the match course, the scenery's version, the time modes,
// the wind and the units.
#include "server/session_summary.h"

#include <gtest/gtest.h>

#include <numbers>

#include "foundation/lang.h"
#include "foundation/units_glue.h"
#include "kvlib/core/dates.h"
#include "server/multiplayer_session.h"

namespace {

// Holds a session and connection with known values. Whatever SetUp leaves alone keeps its class
// default, and the expected rows rely on those too, such as the session's name, wind and
// visibility.
struct SessionSummary : ::testing::Test {
  void SetUp() override {
    KvUnitsInitialize();
    // The expected captions are English, so the language is set before each test.
    SetLanguage(lngEnglish);
    // This equals the English placeholder, so no version is appended to it.
    Session.SceneryName = "No Scenery";
    Connection.Host = "192.168.1.10";
    Connection.Port = 4000;
    Connection.PlayerCount = 4;
    // Day and month differ, so swapping them in the output would fail the test.
    kvlib::TryEncodeDateTime(2004, 7, 5, 13, 4, 9, 0, Session.DateTime);
  }
  // Finds a row by its caption without the leading dash, so the tests need not know its position,
  // which shifts with the gateway row.
  std::string Value(const std::vector<TSummaryRow>& rows, const std::string& caption) const {
    for (const TSummaryRow& r : rows)
      if (r.Caption == "- " + caption) return r.Value;
    // A text that no expected row has, so a missing row is not mistaken for one with an empty
    // value.
    return "(no row)";
  }
  TMultiplayerSession Session{ServerApplicationGUID};
  TSummaryConnection Connection;
  TSummaryUnits Units;
};

}  // namespace

TEST_F(SessionSummary, ListsTheSectionsInOrderAndTheGatewayOnlyWithTheLobby) {
  // The invariant format keeps the decimal point independent of the machine's locale.
  auto rows = SessionSummaryRows(Session, Connection, Units, InvariantFormatSettings());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Connection settings:", ""},
      {"- Host", "Address: 192.168.1.10 - Port: 4000"},
      {"- Type of connection", "Slow internet"},
      {"- Player count", "4"},
      {"- Use session server", "No"},
      {"Session settings:", ""},
      {"- Name", "Ondrevik Helm"},
      {"- Scenery", "No Scenery"},
      {"- Match course", "No"},
      {"- Match started by user", "Yes"},
      {"Environment settings:", ""},
      {"- Date", "User-defined (05-07-2004)"},
      {"- Time", "User-defined (13:04:09)"},
      {"- Wind", "270\xBA (W) - 6.4 m/s (4 bft)"},
      {"- Waves", "Automatic"},
      {"- Visibility", "3.00 km"},
  };
  // This must stop the test on failure, because the loop below indexes expected by the row count.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Caption, expected[i].first) << i;
    EXPECT_EQ(rows[i].Value, expected[i].second) << i;
    // In this list only headings have an empty text, so emptiness also tells which rows must be
    // sections.
    EXPECT_EQ(rows[i].Section, expected[i].second.empty()) << i;
  }

  Connection.RegisterSession = true;
  Connection.SessionServer = "lobby.example.org";
  rows = SessionSummaryRows(Session, Connection, Units, InvariantFormatSettings());
  // The 16 rows above plus the gateway row, which appears even though the gateway itself is still
  // off.
  EXPECT_EQ(rows.size(), 17u);
  EXPECT_EQ(Value(rows, "Use session server"), "Yes (lobby.example.org)");
  EXPECT_EQ(Value(rows, "Use Gateway"), "No");
  Connection.UseGateway = true;
  Connection.GatewayAddress = "81.2.3.4";
  Connection.GatewayPort = 4100;
  rows = SessionSummaryRows(Session, Connection, Units, InvariantFormatSettings());
  EXPECT_EQ(Value(rows, "Use Gateway"), "Yes (Address: 81.2.3.4 - Port: 4100)");
}

TEST_F(SessionSummary, TellsTheCourseTheSceneryTheTimeAndTheWeather) {
  // Two start buoys and one finish buoy are no match course; the second
  // finish buoy makes one.
  for (uint8_t kind : {BuoyKindStart, BuoyKindStart, BuoyKindFinish}) {
    Session.NextBuoyKind = kind;
    Session.AddBuoy(kind, 1);
  }
  EXPECT_EQ(Value(SessionSummaryRows(Session, Connection, Units), "Match course"), "No");
  // The kind is not passed here: NextBuoyKind still holds the finish kind from the last pass of
  // the loop.
  Session.AddBuoy(5, 5);
  EXPECT_EQ(Value(SessionSummaryRows(Session, Connection, Units), "Match course"), "Yes");

  // The version follows a real scenery's name, never "No Scenery" in any
  // letter case.
  Session.SetSceneryVersion(0x01020300);
  // A version is set by now, so only the placeholder check can keep it out of the text.
  Session.SceneryName = "NO SCENERY";
  EXPECT_EQ(Value(SessionSummaryRows(Session, Connection, Units), "Scenery"), "NO SCENERY");
  Session.SceneryName = "Gull Island";
  EXPECT_EQ(Value(SessionSummaryRows(Session, Connection, Units), "Scenery"), "Gull Island (v 1.2.3)");

  // The time modes.
  struct TCase {
    uint8_t Mode;
    const char *Date, *Time;
  } const modes[] = {{0, "User-defined (05-07-2004)", "User-defined (13:04:09)"},
                     {1, "System Date", "System time"},
                     {2, "Fixed (05-07-2004)", "Fixed (13:04:09)"}};
  // Modes 0 and 2 show the date from SetUp under different words, while mode 1 shows no figures at
  // all.
  for (const TCase& c : modes) {
    Session.TimeType = c.Mode;
    const auto rows = SessionSummaryRows(Session, Connection, Units);
    // The cast prints the mode as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(Value(rows, "Date"), c.Date) << int(c.Mode);
    EXPECT_EQ(Value(rows, "Time"), c.Time) << int(c.Mode);
  }

  // Wind from the north east at Beaufort 12 in knots; visibility in
  // nautical miles; no waves; the comma of the user's format.
  Session.SetWindDirection(float(std::numbers::pi * 1.25));
  // 35.6 m/s times 3600/1852 is 69.2 knots, and 35.6 lies above the last Beaufort limit, 32.6.
  Session.WindSpeedAvg = 35.6f;
  Session.WaveMode = 0;
  Units.Velocity = 0x90002;
  // The default visibility of 3 km is 3000/1852, or 1.62 nautical miles.
  Units.Distance = 0x60006;
  TFormatSettings comma = InvariantFormatSettings();
  // Only the separator differs from the invariant format, so the commas below show that it reaches
  // both wind and visibility.
  comma.DecimalSeparator = ',';
  const auto rows = SessionSummaryRows(Session, Connection, Units, comma);
  EXPECT_EQ(Value(rows, "Wind"), "45\xBA (NE) - 69,2 kn (12 bft)");
  EXPECT_EQ(Value(rows, "Waves"), "None");
  EXPECT_EQ(Value(rows, "Visibility"), "1,62 nmile");
}

TEST(BeaufortNumber, CountsTheLimitsAtOrAboveTheSpeed) {
  struct TCase {
    double Speed;
    // The cases sit on both sides of a limit: 0.3 still gives 0 and 0.31 gives 1, as 32.6 gives 11
    // and 32.61 gives 12.
    int Number;
  } const cases[] = {{0, 0}, {0.3, 0}, {0.31, 1}, {1.718, 2}, {6.4, 4}, {32.6, 11}, {32.61, 12}, {100, 12}};
  for (const TCase& c : cases) EXPECT_EQ(BeaufortNumber(c.Speed), c.Number) << c.Speed;
}
