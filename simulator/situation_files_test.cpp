// Situation files and the boat simulation controller without a window: a
// program folder with the box barge, the test bay and two buoy files, a
// private settings folder, and no device. A file with every section is
// read into a run and written back; the session subset, the defaults of a
// missing file and a table of bad values (a corrupt file, a huge buoy
// count, an unknown cloud type or buoy kind, a bad GUID, a boat file gone
// since the catalogue was made, too many cameras) are read without a crash
// and reported; the writer leaves nothing half written.
#include "simulator/situation_files.h"

#include <gtest/gtest.h>

#include <numbers>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/scenes.h"
#include "environment/ext_scene.h"
#include "environment/scenery.h"
#include "foundation/ini_file.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "simulator/boat_sim.h"
#include "simulator/core_registrations.h"

namespace fs = std::filesystem;

namespace {

// The barge and Testbay GUIDs stand again as literals in kFull and in the heads of the bad-value
// tests, so a change has to reach each copy. They are compared as text with GUIDToStr and with the
// written file, so braces and upper case count.
constexpr const char* kBargeGUID = "{515E8A63-62FF-416E-895A-A63D56182F6E}";
constexpr const char* kTestbayGUID = "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}";

// Every section with values that differ from the defaults.
constexpr const char* kFull =
    "[Header]\r\nHeader={3C9A71D2-0B4E-4F6A-9D21-7E58C40A1F93}\r\n\r\n"
    "[Application]\r\nAutoCam=1\r\nStatusBar=0\r\nSteeringWheelMode=2\r\nMooring=1\r\n\r\n"
    "[Scenery]\r\nGUID={5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}\r\n\r\n"
    "[Buoys]\r\nBuoyCount=2\r\ntype0=0\r\nx0=150\r\ny0=-40\r\ntype1=3\r\nx1=-210\r\ny1=60\r\n"
    "type2=1\r\nx2=5\r\ny2=5\r\n\r\n"
    "[Boat]\r\nGUID={515E8A63-62FF-416E-895A-A63D56182F6E}\r\nPosX=200\r\nPosY=100\r\nRz=0.5\r\n\r\n"
    "[Camera0]\r\nMode=2\r\nTrackDistance=30\r\nTrackLat=0.4\r\nTrackLong=-2.5\r\nFieldOfView=0.7\r\n"
    "AutoCamRadius=120\r\n\r\n"
    "[Camera1]\r\nMode=0\r\nDstPoint=(10, 20, 30)\r\nTrackLat=-0.25\r\nTrackLong=1.25\r\nSelected=1\r\n\r\n"
    "[Time]\r\nTimeMode=2\r\nDateTimeUTC=46000.25\r\n\r\n"
    "[CloudLayer0]\r\nHeight=800\r\nCloudType=3\r\nVisible=1\r\n\r\n"
    "[CloudLayer2]\r\nHeight=2500\r\nCloudType=5\r\nVisible=1\r\n\r\n"
    "[Water]\r\nRz=1.5\r\nSpeed=0.75\r\nTemperature=290\r\nBreaking=0.25\r\nWaveMode=2\r\n"
    "WaveAutoAngle=0.5\r\nWaveAutoDev1=0.5\r\nWaveAutoDev2=0.4\r\nWaveAutoSlope1=0.03\r\nWaveAutoSlope2=0.02\r\n\r\n"
    "[Wave0]\r\nHeight=0.5\r\nLength=25\r\nRz=0.25\r\nActive=1\r\n\r\n"
    "[Wave3]\r\nHeight=1.5\r\nLength=60\r\nRz=-1\r\nActive=1\r\n\r\n"
    "[Weather]\r\nAirPressureDelta=-500\r\nAirTemperature=280\r\nAirVisibility=8000\r\nWindSpeed=9.5\r\n"
    "WindSpeedTimeScale=30\r\nWindSpeedVar=0.2\r\nWindRz=1\r\nWindRzTimeScale=45\r\nWindRzVar=0.1\r\n\r\n";

// The values a file written from the run of kFull holds (and the reader
// must have taken): section, key, value.
struct TKeyCase {
  // Section and key to look up in the written file. A row need not come from kFull: CloudLayer1,
  // CloudLayer3, Wave1 and Wave4 have no section there, and Camera0 has no Selected key, so those
  // rows pin the defaults that the writer puts out.
  const char* Section;
  const char* Key;
  // Switches, indices and measures alike are held as double, since the loop over kWritten reads
  // each of them back with ReadFloat.
  double Value;
};
constexpr TKeyCase kWritten[] = {
    {"Application", "AutoCam", 1}, {"Application", "StatusBar", 0}, {"Application", "SteeringWheelMode", 2},
    {"Application", "Mooring", 1}, {"Buoys", "BuoyCount", 2}, {"Buoys", "type0", 0}, {"Buoys", "x0", 150},
    {"Buoys", "y0", -40}, {"Buoys", "type1", 3}, {"Buoys", "x1", -210}, {"Buoys", "y1", 60},
    {"Boat", "PosX", 200}, {"Boat", "PosY", 100}, {"Boat", "Rz", 0.5},
    {"Camera0", "Mode", 2}, {"Camera0", "TrackDistance", 30}, {"Camera0", "TrackLat", 0.4},
    {"Camera0", "TrackLong", -2.5}, {"Camera0", "FieldOfView", 0.7}, {"Camera0", "AutoCamRadius", 120},
    {"Camera0", "Selected", 0}, {"Camera1", "Mode", 0}, {"Camera1", "Selected", 1},
    {"Camera1", "TrackLat", -0.25}, {"Camera1", "TrackLong", 1.25},
    {"Time", "TimeMode", 2}, {"Time", "DateTimeUTC", 46000.25},
    {"CloudLayer0", "Height", 800}, {"CloudLayer0", "CloudType", 3}, {"CloudLayer0", "Visible", 1},
    {"CloudLayer1", "Height", 1100}, {"CloudLayer1", "Visible", 0},
    {"CloudLayer2", "Height", 2500}, {"CloudLayer2", "CloudType", 5}, {"CloudLayer2", "Visible", 1},
    {"CloudLayer3", "Height", 3000}, {"CloudLayer3", "Visible", 0},
    {"Water", "Rz", 1.5}, {"Water", "Speed", 0.75}, {"Water", "Temperature", 290}, {"Water", "Breaking", 0.25},
    {"Water", "WaveMode", 2}, {"Water", "WaveAutoAngle", 0.5}, {"Water", "WaveAutoSlope2", 0.02},
    {"Wave0", "Height", 0.5}, {"Wave0", "Length", 25}, {"Wave0", "Rz", 0.25}, {"Wave0", "Active", 1},
    {"Wave1", "Height", 0.25}, {"Wave1", "Length", 20}, {"Wave3", "Height", 1.5}, {"Wave3", "Length", 60},
    {"Wave3", "Rz", -1}, {"Wave3", "Active", 1}, {"Wave4", "Active", 0},
    {"Weather", "AirPressureDelta", -500}, {"Weather", "AirTemperature", 280}, {"Weather", "AirVisibility", 8000},
    {"Weather", "WindSpeed", 9.5}, {"Weather", "WindSpeedTimeScale", 30}, {"Weather", "WindSpeedVar", 0.2},
    {"Weather", "WindRz", 1}, {"Weather", "WindRzTimeScale", 45}, {"Weather", "WindRzVar", 0.1},
};

// Root is built once and shared by the tests of the suite, while Sim and Window start fresh in
// each test because the framework makes a new fixture object. Tests that loop over cases get no
// such fresh start and have to call SetUp() and reset Window themselves.
class Situations : public testing::Test {
 protected:
  // Lays out the program folder once for the suite, by copying from the source tree. Tests change
  // and rename files there, so they work on these copies and the content folder stays as it was.
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folders.
    Root = fs::temp_directory_path() / ("kv_situations_" + std::to_string(::getpid()));
    // Process ids are used again by the system, so a folder left by an earlier run may already
    // bear this name; it goes first.
    fs::remove_all(Root);
    fs::create_directories(Root / "config");
    ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (Root / "cache").c_str(), 1);
    // Called after the two XDG variables are set, so that the settings code meets the private
    // folders from its first call on.
    SetMainRegistryKeys("Situation test", "1.0");
    const fs::path content = fs::path(KV_SOURCE_DIR) / "content";
    fs::create_directories(Root / "program/boats/Barge");
    fs::copy(content / "boats/Barge/3DObjects", Root / "program/boats/Barge/3DObjects", fs::copy_options::recursive);
    // The copy changes its extension from .boat to .shp. The test of a boat file that has gone
    // renames this very copy, so both places must agree on the name.
    fs::copy_file(content / "boats/Barge/Barge.boat", Root / "program/boats/Barge/Barge.shp");
    fs::create_directories(Root / "program/sceneries");
    fs::copy(content / "sceneries/Testbay", Root / "program/sceneries/Testbay", fs::copy_options::recursive);
    fs::create_directories(Root / "program/buoys");
    // Of the four buoy kinds, just kind 0 "Start buoy" and kind 3 "Yellow buoy" get a file. The
    // case "a buoy file that is missing" relies on kind 2 having none, so adding "Blue buoy.buo"
    // here would break it.
    fs::copy_file(content / "sceneries/Testbay/buoys/north.buo", Root / "program/buoys/Start buoy.buo");
    fs::copy_file(content / "sceneries/Testbay/buoys/port.buo", Root / "program/buoys/Yellow buoy.buo");
    RegisterSimulatorCoreClasses();
  }
  // TearDown has released the last run by now, so no TBoatSim is left using the folder when it
  // goes.
  static void TearDownTestSuite() { fs::remove_all(Root); }

  // Also called by hand in the middle of a test to get a new run. The new TBoatSim is built before
  // the assignment destroys the old one, so the two exist side by side for a moment, and pointers
  // taken from the old run are dead afterwards. Window is not touched.
  void SetUp() override {
    TBoatSimFiles files;
    files.BoatsFolder = (Root / "program/boats/").string();
    files.SceneriesFolder = (Root / "program/sceneries/").string();
    Sim = std::make_unique<TBoatSim>(nullptr, 0, nullptr, files);
  }
  void TearDown() override { Sim.reset(); }

  // Binary mode keeps the \r\n line ends as given. The stream is a temporary, so it is flushed and
  // closed at the end of that statement, before a caller can read the file. An existing file of
  // the same name is overwritten.
  static fs::path Write(const std::string& Name, const std::string& Text) {
    const fs::path f = Root / Name;
    std::ofstream(f, std::ios::binary) << Text;
    return f;
  }
  // Binary again, so that line ends take part in a comparison. A file that cannot be opened gives
  // an empty string, not an error.
  static std::string Bytes(const fs::path& F) {
    std::ifstream in(F, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Reads into the present Sim and Window without resetting either. Two calls in a row therefore
  // show what a second situation does to a run that already holds one.
  void Read(const fs::path& F) { ReadSituation(F.string(), *Sim, Window, (Root / "program/buoys").string()); }

  static inline fs::path Root;
  std::unique_ptr<TBoatSim> Sim;
  TSituationSwitches Window;
};

// Follows kFull both ways: first the state that the reader gave to the run, then the file that the
// writer makes of that state. Checking both keeps a mistake shared by reader and writer from
// cancelling out.
TEST_F(Situations, EverySectionIsAppliedAndWrittenBack) {
  Read(Write("full.ini", kFull));
  EXPECT_EQ(Window.Warnings, "");
  // What the reader handed to the run.
  ASSERT_NE(Sim->Scenery(), nullptr);
  EXPECT_EQ(GUIDToStr(Sim->Scenery()->GUID()), kTestbayGUID);
  TBoat* boat = Sim->OwnBoat();
  // An ASSERT, because the lines below go through the pointer; an EXPECT would carry on and crash.
  ASSERT_NE(boat, nullptr);
  EXPECT_NEAR(boat->Position().x, 200, 1e-9);
  EXPECT_NEAR(boat->Position().y, 100, 1e-9);
  EXPECT_NEAR(boat->Rz(), 0.5, 1e-6);
  EXPECT_EQ(Sim->GetBoatCount(), 1);
  // kFull says BuoyCount=2 but also has type2, x2 and y2, so three buoys here would mean that the
  // reader counted keys instead of using the count.
  ASSERT_EQ(Window.PlacedBuoys().size(), 2u) << "keys beyond BuoyCount are ignored";
  EXPECT_EQ(Window.PlacedBuoys()[1].Kind, 3);
  EXPECT_TRUE(Sim->GetAutoCam());
  EXPECT_FALSE(Window.StatusBar);
  EXPECT_EQ(Window.WheelMode, 2);
  EXPECT_TRUE(Window.MooringOn);
  TExtScene& scene = *Sim->Scene();
  ASSERT_EQ(scene.GetCameraCount(), 2);
  // The default camera carries the values of [Camera0], here distance 30 and field of view 0.7,
  // although it is [Camera1] that has Selected=1.
  TCamera* main = scene.DefaultCamera();
  EXPECT_EQ(TBoatSim::TrackerIndex(main), kTrackerFollowLookAt);
  auto* follow = dynamic_cast<TFollowLookAtTracker*>(main->ActiveTracker());
  // The cast gives null for a tracker of another class, so this also proves which class Mode=2
  // created.
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->Followed(), boat->Parts()) << "the follow view aims at the part container";
  // The heading comes from the boat itself while the aim is its part container; the two are
  // different objects and must not be swapped.
  EXPECT_EQ(follow->HeadingFrame(), boat);
  EXPECT_NEAR(follow->Distance(), 30, 1e-9);
  EXPECT_NEAR(main->FOV(), 0.7, 1e-6);
  // Layers go by the number in the section name, not by their order in the file: [CloudLayer1] is
  // absent, yet [CloudLayer2] still lands in slot 2.
  EXPECT_EQ(scene.CloudLayers()[2].CloudType, 5);
  EXPECT_EQ(scene.WaveEngine().WaveParams().WaveMode, wmGiven);
  EXPECT_NEAR(scene.WindSpeed(), 9.5, 1e-6);
  EXPECT_EQ(scene.GetTimeSettings().TimeMode, 2);

  // What the writer puts back.
  const fs::path out = Root / "written/sub/out.ini";
  // Neither "written" nor "sub" exists yet, so this call also shows that the writer creates the
  // folders on the way to its target.
  WriteSituation(out.string(), "A test run", *Sim, Window);
  // The file is built under the target's name with ".new~" added, and the final rename must have
  // used it up.
  EXPECT_FALSE(fs::exists(out.string() + ".new~"));
  TKorvaalIniFile ini(out.string(), true);
  EXPECT_EQ(ini.ReadString("Header", "Header", ""), kSituationHeaderGUID);
  EXPECT_EQ(ini.ReadString("Description", "English", ""), "A test run");
  EXPECT_EQ(ini.ReadString("Scenery", "GUID", ""), kTestbayGUID);
  EXPECT_EQ(ini.ReadString("Boat", "GUID", ""), kBargeGUID);
  TCoord3D dst;
  // Read as a coordinate rather than compared as text, so the spacing and digits of the written
  // point are free to differ from kFull.
  ini.Read3DCoordinate("Camera1", "DstPoint", {0, 0, 0}, dst);
  EXPECT_NEAR(dst.x, 10, 1e-5);
  EXPECT_NEAR(dst.z, 30, 1e-5);
  // The fallback -12345 lies far from each expected value. With 0 as the fallback, a key missing
  // from the file would pass wherever 0 is expected, as for Selected of Camera0 or Visible of
  // CloudLayer1.
  for (const TKeyCase& c : kWritten)
    EXPECT_NEAR(ini.ReadFloat(c.Section, c.Key, -12345), c.Value, 1e-5) << c.Section << " " << c.Key;
}

// Uses the same kFull as the single-user test, so whatever is left out here is left out because of
// the Session switch and not for want of a section.
TEST_F(Situations, ASessionRunReadsAndWritesOnlyTheWindowAndTheCameras) {
  Window.Session = true;
  Read(Write("session.ini", kFull));
  EXPECT_EQ(Sim->Scenery(), nullptr);
  EXPECT_EQ(Sim->OwnBoat(), nullptr);
  EXPECT_TRUE(Window.PlacedBuoys().empty());
  // The file asks for 9.5; finding 6.4 shows that [Weather] was passed over.
  EXPECT_NEAR(Sim->Scene()->WindSpeed(), 6.4, 1e-6) << "the session brings the weather";
  EXPECT_EQ(Window.WheelMode, 2);
  EXPECT_EQ(Sim->Scene()->GetCameraCount(), 2);
  // Camera 0 asked for a boat-following view; without a boat it is free.
  EXPECT_EQ(TBoatSim::TrackerIndex(Sim->Scene()->DefaultCamera()), kTrackerFree);
  const fs::path out = Root / "session_out.ini";
  WriteSituation(out.string(), "", *Sim, Window);
  TKorvaalIniFile ini(out.string(), true);
  std::vector<std::string> sections;
  for (int i = 0; i < ini.Sections().Count(); ++i) sections.push_back(ini.Sections()[i]);
  // The whole list is compared, in the order that Sections() gives, so a section too many fails
  // just as one too few does. The empty description leaves no [Description] section.
  EXPECT_EQ(sections, (std::vector<std::string>{"Application", "Camera0", "Camera1", "Header"}));
}

// The instrument panel's sections, as another build of the panel wrote them.
constexpr const char* kInstruments =
    "[Compass]\r\nLeft=10\r\nTop=20\r\nVisible=1\r\n\r\n"
    "[ChartViewer]\r\nZoom=2.5\r\nCentre=(1.5, -2, 0)\r\nLayers=depth,buoys\r\n\r\n"
    "[EngineInstr]\r\nStyle=3\r\n\r\n";

// Copies the names out, so the result can be compared as a whole and does not depend on Ini
// staying alive.
std::vector<std::string> SectionNames(TKorvaalIniFile& Ini) {
  std::vector<std::string> names;
  for (int i = 0; i < Ini.Sections().Count(); ++i) names.push_back(Ini.Sections()[i]);
  return names;
}

TEST_F(Situations, ARewriteKeepsTheInstrumentSectionsOfTheSituationItRead) {
  struct TCase {
    const char* Name;
    bool Session;
    std::vector<std::string> Sections;
  };
  // The order of the cases matters: both write instruments_out.ini, and the second round trip
  // after the loop needs the single-user one, so that case must stay last. An empty section list
  // means that the list is not checked.
  const TCase cases[] = {
      {"session", true, {"Application", "Camera0", "Camera1", "ChartViewer", "Compass", "EngineInstr", "Header"}},
      {"single user", false, {}},
  };
  for (const TCase& c : cases) {
    SetUp();
    // SetUp() leaves Window alone, so without this the instrument sections, buoys and warnings of
    // the case before would leak into this one.
    Window = TSituationSwitches();
    // Has to be set before Read, since the reader asks the window whether this is a session run.
    Window.Session = c.Session;
    Read(Write("instruments.ini", std::string(kFull) + kInstruments));
    const fs::path out = Root / "instruments_out.ini";
    WriteSituation(out.string(), "", *Sim, Window);
    TKorvaalIniFile ini(out.string(), true);
    EXPECT_EQ(ini.ReadInteger("Compass", "Left", 0), 10) << c.Name;
    EXPECT_EQ(ini.ReadInteger("Compass", "Top", 0), 20) << c.Name;
    EXPECT_TRUE(ini.ReadBool("Compass", "Visible", false)) << c.Name;
    // Compared as text, unlike the numbers of the other sections: the values of an instrument
    // section are kept as strings and must come back letter for letter, including the spaces in
    // Centre and the comma in Layers.
    EXPECT_EQ(ini.ReadString("ChartViewer", "Zoom", ""), "2.5") << c.Name;
    EXPECT_EQ(ini.ReadString("ChartViewer", "Centre", ""), "(1.5, -2, 0)") << c.Name;
    EXPECT_EQ(ini.ReadString("ChartViewer", "Layers", ""), "depth,buoys") << c.Name;
    EXPECT_EQ(ini.ReadInteger("EngineInstr", "Style", 0), 3) << c.Name;
    if (!c.Sections.empty()) EXPECT_EQ(SectionNames(ini), c.Sections) << c.Name;
  }
  // A second round trip of the single-user file gives the same file; a
  // situation without
  // instruments leaves none to write.
  SetUp();
  Window = TSituationSwitches();
  Read(Root / "instruments_out.ini");
  WriteSituation((Root / "instruments_again.ini").string(), "", *Sim, Window);
  // Byte equality is stricter than equal values: a number that changed its last digits on each
  // pass through reader and writer would show up here.
  EXPECT_EQ(Bytes(Root / "instruments_again.ini"), Bytes(Root / "instruments_out.ini"));
  // Sim and Window are deliberately kept from the read above. The window still holds [Compass] at
  // this point, so its absence below shows that loading replaces the kept sections instead of
  // adding to them.
  Read(Write("plain.ini", kFull));
  WriteSituation((Root / "plain_out.ini").string(), "", *Sim, Window);
  TKorvaalIniFile plain((Root / "plain_out.ini").string(), true);
  EXPECT_FALSE(plain.SectionExists("Compass"));
}

// A file that does not exist counts as an empty one: no warning, no scenery, no boat, and defaults
// for the rest.
TEST_F(Situations, AMissingFileGivesTheDefaults) {
  Read(Root / "none.ini");
  EXPECT_EQ(Window.Warnings, "");
  EXPECT_EQ(Sim->Scenery(), nullptr);
  EXPECT_EQ(Sim->OwnBoat(), nullptr);
  EXPECT_TRUE(Window.StatusBar);
  EXPECT_EQ(Window.WheelMode, 1);
  EXPECT_FALSE(Sim->GetAutoCam());
  const auto& clouds = Sim->Scene()->CloudLayers();
  const float heights[4] = {500, 1100, 1500, 3000};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(clouds[i].Altitude, heights[i]);
    EXPECT_EQ(clouds[i].Present, i == 0 ? 1 : 0);
  }
  EXPECT_EQ(Sim->Scene()->WaveEngine().WaveParams().WaveMode, wmAutomatic);
  EXPECT_NEAR(Sim->Scene()->AirTemperature(), 288.16, 1e-4);
  // No date: today at noon, UTC in the default (GMT) time zone.
  const double day = Sim->Scene()->GetTimeSettings().DateTimeUTC;
  // The date changes from day to day, so just the fraction is checked. The value counts days, so
  // 46000.5 would be noon and 46000.25 six in the morning.
  EXPECT_NEAR(day - std::floor(day), 0.5, 1e-9);
}

struct TBadCase {
  const char* Name;
  std::string Text;
  // A part of the warning expected; "" for none.
  const char* Warning;
  // How many buoys must have been placed, which can be fewer than BuoyCount asks for.
  int Buoys;
  // Whether a boat must be loaded after the read; true in most cases, to show that one bad value
  // does not stop the sections around it.
  bool Boat;
  bool Scenery;
};

// Most cases join a good scenery and a good boat to one bad item, so the counts and flags tell how
// far the damage spreads. The empty section name "[]" refuses the file as a whole, so neither
// loads. BuoyCount=2000000000 stops at 256; type1 to type255 are absent and still give buoys. Kind
// 7 is skipped with a warning while type1=0 after it is placed, which leaves one. A negative count
// and a boat that is not installed pass without a warning.
TEST_F(Situations, BadValuesAreReportedAndTheRestIsRead) {
  const std::string head = "[Scenery]\r\nGUID={5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}\r\n\r\n";
  const std::string boat = "[Boat]\r\nGUID={515E8A63-62FF-416E-895A-A63D56182F6E}\r\nPosX=200\r\nPosY=100\r\n\r\n";
  const TBadCase cases[] = {
      {"a corrupt file", "[]\r\n" + head + boat, "could not be read", 0, false, false},
      {"a huge BuoyCount", head + "[Buoys]\r\nBuoyCount=2000000000\r\ntype0=3\r\n\r\n" + boat, "only the first 256", 256,
       true, true},
      {"a negative BuoyCount", head + "[Buoys]\r\nBuoyCount=-5\r\n\r\n" + boat, "", 0, true, true},
      {"an unknown buoy kind", head + "[Buoys]\r\nBuoyCount=2\r\ntype0=7\r\ntype1=0\r\n\r\n" + boat, "unknown kind 7",
       1, true, true},
      {"a buoy file that is missing", head + "[Buoys]\r\nBuoyCount=1\r\ntype0=2\r\n\r\n" + boat,
       "could not be placed", 0, true, true},
      {"CloudType 200", head + "[CloudLayer1]\r\nCloudType=200\r\n\r\n" + boat, "unknown cloud type 200", 0, true,
       true},
      {"a scenery GUID that is no GUID", "[Scenery]\r\nGUID={nonsense\r\n\r\n" + boat, "is not a valid GUID", 0, true,
       false},
      {"a boat that is not installed", head + "[Boat]\r\nGUID={00000000-1111-2222-3333-444444444444}\r\n\r\n", "", 0,
       false, true},
  };
  for (const TBadCase& c : cases) {
    SetUp();
    Window = TSituationSwitches();
    const fs::path file = Write("bad.ini", c.Text);
    Read(file);
    // Sits inside the loop because bad.ini is rewritten for each case.
    EXPECT_EQ(Bytes(file), c.Text) << c.Name << ": reading changed the file";
    // Tests the first character: an empty text demands that there be no warning at all, not merely
    // that nothing is looked for.
    if (*c.Warning)
      EXPECT_NE(Window.Warnings.find(c.Warning), std::string::npos) << c.Name << ": " << Window.Warnings;
    else
      EXPECT_EQ(Window.Warnings, "") << c.Name;
    EXPECT_EQ(int(Window.PlacedBuoys().size()), c.Buoys) << c.Name;
    EXPECT_EQ(Sim->OwnBoat() != nullptr, c.Boat) << c.Name;
    EXPECT_EQ(Sim->Scenery() != nullptr, c.Scenery) << c.Name;
    // Checked after each case, not just the one with CloudType 200. The highest type accepted is
    // 5, the one that kFull gives to layer 2.
    for (const auto& slot : Sim->Scene()->CloudLayers()) EXPECT_LT(slot.CloudType, 6) << c.Name;
  }
}

// A place beyond any scenery's reach put the boat 6367 km below the sea;
// a wind direction of 1e20 rad stopped the start with "Invalid floating
// point operation": each is warned of and the default taken.
TEST_F(Situations, ValuesBeyondTheirRangeAreWarnedOfAndTakeTheDefaults) {
  const std::string head = "[Scenery]\r\nGUID={5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}\r\n\r\n"
                           "[Boat]\r\nGUID={515E8A63-62FF-416E-895A-A63D56182F6E}\r\nPosX=-1e9\r\nPosY=100\r\n\r\n";
  // Values out of range stand beside good ones in the same sections, so the checks below can tell
  // a single refused value from a refused section.
  Read(Write("far.ini", head + "[Weather]\r\nWindRz=1e20\r\nWindSpeedVar=163840\r\nWindSpeed=9.5\r\n\r\n"
                               "[Water]\r\nSpeed=3.8e9\r\nTemperature=290\r\n\r\n"
                               "[Wave0]\r\nHeight=1e6\r\nLength=25\r\n\r\n"));
  EXPECT_NE(Window.Warnings.find("beyond the scenery's reach"), std::string::npos) << Window.Warnings;
  // The warning prints numbers in its own short form, not as the file spells them: 1e20 becomes
  // 1e+20 and 3.8e9 becomes 3.8e+09, while 163840 with its six digits stays as it is.
  for (const char* key : {"WindRz=1e+20", "WindSpeedVar=163840", "Speed=3.8e+09", "Height=1e+06"})
    EXPECT_NE(Window.Warnings.find(key), std::string::npos) << key << ": " << Window.Warnings;
  TBoat* boat = Sim->OwnBoat();
  ASSERT_NE(boat, nullptr);
  ASSERT_NE(Sim->Scenery(), nullptr);
  EXPECT_NEAR(boat->Position().x, Sim->Scenery()->DefaultBoatX(), 1e-6);
  // PosY=100 was within range, yet the default is expected here too: the place is taken or refused
  // as a pair, so the boat cannot end up at a mix of both.
  EXPECT_NEAR(boat->Position().y, Sim->Scenery()->DefaultBoatY(), 1e-6);
  // The literal pins Testbay's own default. The comparison with DefaultBoatX() alone would also
  // pass if the scenery had failed to read its value and both were 0.
  EXPECT_NEAR(boat->Position().x, -160, 1e-6);
  TExtScene& scene = *Sim->Scene();
  EXPECT_NEAR(scene.WindRz(), std::numbers::pi / 2, 1e-6);
  EXPECT_EQ(scene.WindSpeedVar(), 0);
  EXPECT_NEAR(scene.WindSpeed(), 9.5, 1e-6) << "the values in range are read";
  EXPECT_EQ(scene.WaveEngine().WaveParams().CurrentSpeed, 0);
  EXPECT_NEAR(scene.WaveEngine().WaveParams().WaterTemperature, 290, 1e-4);
  // Height=1e6 is refused and the wave gets 0.25, the same default that kWritten shows for the
  // absent [Wave1].
  EXPECT_NEAR(scene.WaveEngine().WaveParams().Waves[0].Height, 0.25, 1e-6);
}

// A file refused whole gives the defaults: a boat of the run before starts
// at the scenery's default place, not where it was.
TEST_F(Situations, ASituationRefusedWholeStartsTheBoatAtTheDefaultPlace) {
  Read(Write("full.ini", kFull));
  TBoat* boat = Sim->OwnBoat();
  ASSERT_NE(boat, nullptr);
  // Establishes that the boat starts away from the default place; otherwise the zeros at the end
  // would prove nothing.
  ASSERT_NEAR(boat->Position().x, 200, 1e-9);
  // Just the window is renewed. Calling SetUp() here would replace the run and with it the boat
  // that this test is about.
  Window = TSituationSwitches();
  // Giving PosX twice is what gets the file refused. Neither 1 nor 2 may reach the boat.
  Read(Write("twice.ini", "[Boat]\r\nPosX=1\r\nPosX=2\r\n"));
  EXPECT_NE(Window.Warnings.find("could not be read"), std::string::npos) << Window.Warnings;
  // The same object must still be there: a file without a usable [Boat] section moves the boat but
  // does not reload it.
  ASSERT_EQ(Sim->OwnBoat(), boat);
  // The defaults load no scenery: the default place is the scene origin.
  ASSERT_EQ(Sim->Scenery(), nullptr);
  EXPECT_NEAR(boat->Position().x, 0, 1e-6);
  EXPECT_NEAR(boat->Position().y, 0, 1e-6);
  EXPECT_NEAR(boat->Rz(), 0, 1e-6);
}

TEST_F(Situations, ABoatFileGoneSinceTheCatalogueWasMadeLeavesTheRunWithoutABoat) {
  const fs::path shp = Root / "program/boats/Barge/Barge.shp";
  const fs::path kept = Root / "Barge.shp.kept";
  // Moved after SetUp has built the run, and to a place outside the boats folder, so the run still
  // knows the boat but cannot open its file.
  fs::rename(shp, kept);
  Read(Write("gone.ini", kFull));
  // Put back before the first check, because the other tests share this folder and need the file.
  fs::rename(kept, shp);
  EXPECT_NE(Window.Warnings.find("The boat could not be loaded"), std::string::npos) << Window.Warnings;
  EXPECT_EQ(Sim->OwnBoat(), nullptr);
  EXPECT_NE(Sim->Scenery(), nullptr);
  EXPECT_NEAR(Sim->Scene()->WindSpeed(), 9.5, 1e-6) << "the rest of the file was read";
}

TEST_F(Situations, CameraSectionsAreBoundedAndUnknownModesGiveTheFreeCamera) {
  std::string text;
  // Mode runs through 0 to 7 five times over the 40 sections, so known and unknown modes both
  // occur among the cameras kept; Camera9, for example, gets mode 1.
  for (int i = 0; i < 40; ++i) text += "[Camera" + std::to_string(i) + "]\r\nMode=" + std::to_string(i % 8) + "\r\n\r\n";
  Read(Write("cameras.ini", text));
  ASSERT_EQ(Sim->Scene()->GetCameraCount(), TBoatSim::kMaxCameras);
  // No boat: every mode but the free camera falls back to it.
  for (int i = 0; i < Sim->Scene()->GetCameraCount(); ++i)
    EXPECT_EQ(TBoatSim::TrackerIndex(Sim->Scene()->GetCamera(i)), kTrackerFree) << i;
}

TEST_F(Situations, AWriteThatCannotFinishLeavesNoTemporaryFile) {
  Read(Write("full2.ini", kFull));
  // The target is a folder: the rename fails and the temporary goes.
  const fs::path folder = Root / "a_folder";
  // The inner folder gives the target some content, whose survival is checked at the end.
  fs::create_directories(folder / "inside");
  EXPECT_THROW(WriteSituation(folder.string(), "", *Sim, Window), EInOutError);
  EXPECT_FALSE(fs::exists(folder.string() + ".new~"));
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

TEST_F(Situations, LoadingBoatsKeepsTheRunOnErrorsAndThePlaceWithoutASituation) {
  TGUID barge{}, unknown{};
  StrToGUID(kBargeGUID, barge);
  StrToGUID("{00000000-1111-2222-3333-444444444444}", unknown);
  EXPECT_EQ(Sim->GetBoatCount(), 0);
  TKorvaalIniFile empty("", true);
  // The pointer to an empty file matters: with a situation given, even one without keys, the place
  // in the arguments holds. The null pointer further down makes the next boat take over the old
  // place instead.
  TBoat* first = Sim->LoadBoat(barge, "", 50, 60, 1.0, 0, &empty);
  EXPECT_THROW(Sim->LoadBoat(unknown, "", 0, 0, 0, 0, nullptr), EBoatSimError);
  EXPECT_EQ(Sim->OwnBoat(), first) << "a failed load keeps the boat";
  // The loading state has to be cleared on the way out of a load that throws as well, not just
  // after a good one.
  EXPECT_FALSE(Sim->Loading());
  // Without a situation the new boat takes the old one's place.
  TBoat* second = Sim->LoadBoat(barge, "", 0, 0, 0, 0, nullptr);
  // Just the pointer values are compared; first must not be dereferenced after the second load, as
  // the run keeps a single boat.
  EXPECT_NE(second, first);
  // The call passed 0, 0 and 0; the 50, 60 and 1.0 expected here come from the boat that was
  // replaced.
  EXPECT_NEAR(second->Position().x, 50, 1e-9);
  EXPECT_NEAR(second->Position().y, 60, 1e-9);
  EXPECT_NEAR(second->Rz(), 1.0, 1e-6);
  EXPECT_EQ(Sim->GetBoatCount(), 1);
  EXPECT_FALSE(Sim->Loading());
  Sim->SetMoored(true);
  EXPECT_EQ(second->Freedoms(), 28);
  Sim->SetMoored(false);
  // Casting off must give back the full value, so the 28 set by mooring must not stick to the
  // boat.
  EXPECT_EQ(second->Freedoms(), 63);
}

TEST_F(Situations, APerformanceSettingWritesOnlyWhenItChanges) {
  // Clears what earlier code may have stored, so that the -1 read below can only mean that nothing
  // was written since.
  DeleteRegistryKey(rsUserProgram, "Environment");
  // Sets the value that the run already has, which must leave the settings untouched; -1 is the
  // fallback for an absent key.
  Sim->SetSceneryRes(Sim->SceneryRes());
  EXPECT_EQ(RegReadInteger(rsUserProgram, "Environment", "SceneryRes", -1), -1);
  // Relies on 9 differing from the setting the run started with; if the default ever became 9,
  // nothing would be written and the next check would fail.
  Sim->SetSceneryRes(9);
  EXPECT_EQ(RegReadInteger(rsUserProgram, "Environment", "SceneryRes", -1), 9);
  Sim->SetSceneryRes(99);
  EXPECT_EQ(Sim->SceneryRes(), 13) << "clamped to the table";
  // Index 13 is the highest that the setting can take, as the clamp from 99 shows, so this reads
  // the upper end of the budget table; the next line reads the lower end of another one.
  EXPECT_EQ(SceneryResBudget(13), 5000);
  EXPECT_EQ(SprayResJetParticles(0), 50);
}

}  // namespace
