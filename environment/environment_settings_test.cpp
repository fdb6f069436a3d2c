/*
 * Checks the situation readers and writers, the calendar bounds, the detail tables and the
 * registry settings against real files. The situation tests put a small ini text on disk, read it
 * through TKorvaalIniFile and compare the records or the scene's getters, so the limits in the
 * readers and in the scene's setters are tested together. The registry fixture redirects the store
 * to a folder of its own before the first read, so that the default checks start from an empty
 * store.
 */
#include "environment/environment_settings.h"
#include "environment/situation_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include <unistd.h>

#include "environment/celestial_bodies.h"
#include "environment/ext_scene.h"
#include "environment/sim_clock.h"
#include "foundation/ini_file.h"
#include "foundation/registry_settings.h"
#include "platform/core/testing/test_folders.h"

namespace {

// In the temporary folder, named for this process so that parallel runs
// never share a file.
std::string TempPath(const char* Name) { return ::testing::TempDir() + std::to_string(getpid()) + "_" + Name; }

// A file that is removed again at the end of the test.
struct TTempFile {
  std::string Path;
  // Deletes a leftover first, so a test that uses this constructor alone starts without a file.
  explicit TTempFile(const char* Name) : Path(TempPath(Name)) { std::remove(Path.c_str()); }
  // The unnamed stream closes at the end of the statement, so the text is written out before an
  // ini file opens the path.
  TTempFile(const char* Name, const std::string& Text) : TTempFile(Name) { std::ofstream(Path) << Text; }
  ~TTempFile() { std::remove(Path.c_str()); }
};

TEST(SituationSettings, MissingSectionsGiveTheDefaults) {
  const TTempFile file("empty_situation.ini", "");
  TKorvaalIniFile ini(file.Path, true);
  const TWaveRecord r = ReadWaveRecord(ini);
  EXPECT_EQ(r.WaveMode, wmAutomatic);
  EXPECT_FLOAT_EQ(r.WaterTemperature, 285.16f);
  EXPECT_FLOAT_EQ(r.Breaking, 0.5f);
  EXPECT_FLOAT_EQ(r.WaveAutoAngle, 0.2617994f);
  EXPECT_FLOAT_EQ(r.Waves[0].Length, 15);
  EXPECT_FLOAT_EQ(r.Waves[1].Rz, 0.3490658f);
  EXPECT_EQ(r.Waves[1].Present, 1);
  EXPECT_FLOAT_EQ(r.Waves[4].Length, 10);
  EXPECT_EQ(r.Waves[4].Present, 0);

  TExtScene scene(nullptr);
  ReadWeatherSettings(ini, scene);
  EXPECT_FLOAT_EQ(scene.WindSpeed(), 6.4f);
  EXPECT_NEAR(scene.WindRz(), std::numbers::pi / 2, 1e-6);
  EXPECT_FLOAT_EQ(scene.AirVisibility(), 3000);

  // No date: today's local date at 12:00 minus the zone's offset.
  const TTimeSettings t = ReadTimeSettings(ini, 2);
  EXPECT_EQ(t.TimeMode, 0);
  // Noon in a zone two hours ahead is 10:00 UTC, a day fraction of 0.41667.
  EXPECT_NEAR(t.DateTimeUTC - std::floor(t.DateTimeUTC), 0.5 - 2 / 24.0, 1e-9);
  const double today = std::time(nullptr) / 86400.0 + 25569;
  // The expected value is built from the machine's local date, which can be a day off the UTC
  // date, and the present time of day adds its own difference; hence a tolerance of more than one
  // day.
  EXPECT_LT(std::fabs(t.DateTimeUTC - today), 1.6);
}

TEST(SituationSettings, ValuesAreReadAndBadOnesRefused) {
  const TTempFile file("weather_situation.ini",
                       "[Weather]\nWindSpeed=12.5\nWindRz=4.71238898\nAirTemperature=-3\n"
                       "WindSpeedTimeScale=0\nAirVisibility=nonsense\n"
                       "[Time]\nTimeMode=9\nDateTimeUTC=45000.25\n"
                       "[Water]\nWaveMode=2\nSpeed=1.25\n"
                       "[Wave3]\nHeight=0.8\nLength=33\nRz=1\nActive=1\n");
  TKorvaalIniFile ini(file.Path, true);
  TExtScene scene(nullptr);
  ReadWeatherSettings(ini, scene);
  EXPECT_FLOAT_EQ(scene.WindSpeed(), 12.5f);
  // 4.71238898 is 3/2 pi; SetWindRz wraps it into the turn that starts at -pi, which gives -pi/2.
  EXPECT_NEAR(scene.WindRz(), -std::numbers::pi / 2, 1e-6);
  // -3 would make the air density negative, so the default temperature stays. The time scale of 0
  // below becomes 60, because its reciprocal is used as a frequency.
  EXPECT_FLOAT_EQ(scene.AirTemperature(), 288.16f);
  EXPECT_FLOAT_EQ(scene.WindSpeedTimeScale(), 60);
  EXPECT_FLOAT_EQ(scene.AirVisibility(), 3000);
  const TTimeSettings t = ReadTimeSettings(ini, 0);
  EXPECT_EQ(t.TimeMode, 0);
  EXPECT_DOUBLE_EQ(t.DateTimeUTC, 45000.25);
  const TWaveRecord r = ReadWaveRecord(ini);
  EXPECT_EQ(r.WaveMode, wmGiven);
  EXPECT_FLOAT_EQ(r.CurrentSpeed, 1.25f);
  EXPECT_FLOAT_EQ(r.Waves[3].Length, 33);
  EXPECT_EQ(r.Waves[3].Present, 1);
}

// A given wave is no steeper than a wave that breaks (height = length / 7)
// and never of zero length (the slot's default, 20 m, stands in); a date-time lies within the years 1 to 9999.
TEST(SituationSettings, WavesAndDateTimesAreBounded) {
  struct TWaveCase {
    const char* Height;
    const char* Length;
    float WantHeight, WantLength;
  };
  // The limit follows the final length: 10 m on 15 m is cut to 15/7 = 2.14 m, and 3 m on a refused
  // length is cut to 20/7 = 2.86 m. 0.8 m on 33 m lies below 4.71 m and passes unchanged.
  const TWaveCase waves[] = {
      {"0.8", "33", 0.8f, 33}, {"10", "15", 15.0f / 7, 15}, {"24", "70", 10, 70},
      // Beyond what the environment window allows: the slot's defaults.
      {"1e6", "70", 0.25f, 70}, {"-2", "20", 0.25f, 20},
      {"3", "0", 20.0f / 7, 20},   {"3", "-40", 20.0f / 7, 20},
  };
  for (const TWaveCase& c : waves) {
    const TTempFile file("wave_bounds.ini", std::string("[Water]\nWaveMode=2\n[Wave1]\nHeight=") + c.Height +
                                                "\nLength=" + c.Length + "\nActive=1\n");
    TKorvaalIniFile ini(file.Path, true);
    const TWaveRecord r = ReadWaveRecord(ini);
    EXPECT_FLOAT_EQ(r.Waves[1].Height, c.WantHeight) << c.Height << " m of " << c.Length << " m";
    EXPECT_FLOAT_EQ(r.Waves[1].Length, c.WantLength) << c.Height << " m of " << c.Length << " m";
  }
  struct TDateCase {
    const char* Text;
    double Want;
  };
  // The last two rows straddle the lower bound: -693593 is kept, one day less is raised to
  // kMinDateTime.
  const TDateCase dates[] = {
      {"45000.25", 45000.25}, {"1e300", kMaxDateTime}, {"-1e300", kMinDateTime}, {"2958466.5", kMaxDateTime},
      {"-693593", -693593},   {"-693594", kMinDateTime},
  };
  for (const TDateCase& c : dates) {
    const TTempFile file("date_bounds.ini", std::string("[Time]\nDateTimeUTC=") + c.Text + "\n");
    TKorvaalIniFile ini(file.Path, true);
    const TTimeSettings t = ReadTimeSettings(ini, 0);
    EXPECT_DOUBLE_EQ(t.DateTimeUTC, c.Want) << c.Text;
    // The sun takes the bounded date without an overflowing conversion.
    int day = 0;
    double hour = 0;
    DayOfYearAndHour(t.DateTimeUTC, day, hour);
    EXPECT_GE(day, 1) << c.Text;
    EXPECT_LE(day, 366) << c.Text;
  }
  // The first and last days of the calendar.
  int day = 0;
  double hour = 0;
  DayOfYearAndHour(kMaxDateTime, day, hour);
  EXPECT_EQ(day, 365);
  DayOfYearAndHour(kMinDateTime, day, hour);
  EXPECT_EQ(day, 1);
  // No reader has bounded this value, so DayOfYearAndHour has to limit its argument by itself. The
  // result is the last day of year 9999, which is no leap year.
  DayOfYearAndHour(1e300, day, hour);
  EXPECT_EQ(day, 365);
}

TEST(SituationSettings, WaveRecordRoundTrip) {
  const TTempFile file("roundtrip_situation.ini");
  const std::string& path = file.Path;
  TWaveRecord r;
  r.WaveMode = wmGiven;
  r.CurrentRz = -1.25f;
  r.Waves[2] = {0.6f, 18.5f, 2.5f, 1};
  {
    // The block ends the writer's life before the file is read back, so the values below come from
    // the disk and not from a shared object.
    TKorvaalIniFile ini(path, false);
    WriteWaveRecord(ini, r);
    WriteTimeSettings(ini, TTimeSettings{2, 46123.75});
    ini.SaveToFile();
  }
  TKorvaalIniFile back(path, true);
  const TWaveRecord q = ReadWaveRecord(back);
  EXPECT_EQ(q.WaveMode, wmGiven);
  EXPECT_FLOAT_EQ(q.CurrentRz, -1.25f);
  EXPECT_FLOAT_EQ(q.Waves[2].Height, 0.6f);
  EXPECT_FLOAT_EQ(q.Waves[2].Length, 18.5f);
  EXPECT_EQ(q.Waves[2].Present, 1);
  // A slot that was left at its default must not come back as an active wave.
  EXPECT_EQ(q.Waves[3].Present, 0);
  const TTimeSettings t = ReadTimeSettings(back, 0);
  EXPECT_EQ(t.TimeMode, 2);
  // The date passes through text; 1e-9 day is about 0.09 ms.
  EXPECT_NEAR(t.DateTimeUTC, 46123.75, 1e-9);
}

// One index with the result expected from each of the two tables.
struct TableCase {
  int32_t Index, Spray, Scenery;
};

class DetailTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(DetailTables, IndicesAreClampedToTheTables) {
  EXPECT_EQ(SprayParticleCount(GetParam().Index), GetParam().Spray);
  EXPECT_EQ(SceneryTriangleBudget(GetParam().Index), GetParam().Scenery);
}

// Index 11 is the last spray entry but not the last scenery entry, and 13 is the last scenery
// entry; together they show that each table is clamped to its own length.
INSTANTIATE_TEST_SUITE_P(Indices, DetailTables,
                         ::testing::Values(TableCase{-5, 100, 500}, TableCase{0, 100, 500},
                                           TableCase{kDefaultSprayRes, 1500, 2500}, TableCase{11, 3000, 4000},
                                           TableCase{13, 3000, 5000}, TableCase{1000, 3000, 5000}));

// The settings store in a fresh folder of its own.
class EnvironmentRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The subfolder names are appended without a separator, so the returned string has to end in
    // one; TearDown deletes just this folder.
    FFolder = FreshTestFolder("envset_");
    std::filesystem::create_directories(FFolder + "machine");
    ::setenv("KV_MACHINE_CONFIG", (FFolder + "machine").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (FFolder + "config").c_str(), 1);
    SetMainRegistryKeys("Product", "1");
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }
  std::string FFolder;
};

TEST_F(EnvironmentRegistry, DefaultsAndStoredValues) {
  const TEnvironmentSettings def = ReadEnvironmentSettings();
  EXPECT_EQ(def.WaveFieldRes, 4);
  EXPECT_EQ(def.SprayRes, 8);
  EXPECT_EQ(def.WindLayerColor, 0xD0D0D0u);
  EXPECT_FLOAT_EQ(def.WindLayerHeight, 3.0f);
  EXPECT_FALSE(def.WindLayerVisible);
  TEnvironmentSettings s;
  s.WaveFieldRes = 2;
  s.SprayRes = 40;  // beyond the table: the largest count
  s.WindLayerColor = 0x102030;
  s.WindLayerHeight = 5.5f;
  s.WindLayerVisible = true;
  WriteEnvironmentSettings(s);
  const TEnvironmentSettings back = ReadEnvironmentSettings();
  EXPECT_EQ(back.WaveFieldRes, 2);
  // Index 40 survives the write and the read unchanged and is limited by the lookup alone.
  EXPECT_EQ(SprayParticleCount(back.SprayRes), 3000);
  EXPECT_EQ(back.WindLayerColor, 0x102030u);
  EXPECT_FLOAT_EQ(back.WindLayerHeight, 5.5f);
  EXPECT_TRUE(back.WindLayerVisible);
  // Written past WriteEnvironmentSettings, over the stored 5.5. The fallback is the built-in 3.0,
  // not the value stored before.
  RegWriteFloat(rsUserProgram, "Environment", "WindLayerHeight", std::nan(""));
  EXPECT_FLOAT_EQ(ReadEnvironmentSettings().WindLayerHeight, 3.0f);
}

}  // namespace
