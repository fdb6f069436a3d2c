// The window's instruments on a desktop without a device: the keys 1 to 0,
// the lights cycle, a new dashboard for each new boat at the old place,
// and the instruments' sections in the situation file.
#include "simulator/window/sim_instruments.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "boat/propulsion_units.h"
#include "engine3d/scenegraph/lights.h"
#include "foundation/ini_file.h"
#include "instruments/engine_dashboards.h"
#include "instruments/instrument_panel.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_desktop.h"

namespace {

// A boat built by hand for the tests: frames, a screw unit with a fuel engine, and a chosen number
// of light groups. The parts get an owner in the constructor and their place in the tree through
// SetParent, and the destructor deletes the boat alone.
struct LitBoat {
  TBoat* Boat = new TBoat(nullptr);
  TBoatFrames* Parts = new TBoatFrames(Boat);
  std::vector<TLightGroup*> Groups;
  LitBoat(int GroupCount, TEngineInstrument Dashboard) {
    RegisterBoatClasses();
    Parts->SetParent(Boat);
    Parts->SetEngineIntrument(Dashboard);
    auto* unit = new TScrewUnit(Parts);
    unit->SetParent(Parts);
    (new TFuelEngine(Parts))->SetParent(unit);
    for (int i = 0; i < GroupCount; ++i) {
      auto* g = new TLightGroup(Boat);
      g->SetParent(Boat);
      g->SetActive(false);
      Groups.push_back(g);
    }
  }
  ~LitBoat() { delete Boat; }
  // Group 0 is the leftmost character, while in the bit set it is the lowest bit, so "010" goes
  // with 2 and "001" with 4.
  std::string Lit() const {
    std::string s;
    for (TLightGroup* g : Groups) s += g->Active() ? '1' : '0';
    return s;
  }
};

TEST(SimInstruments, TheKeysOneToZeroNameTheInstrumentsInMenuOrder) {
  // The codes 0x01 and 0x0C lie just outside the range 0x02 to 0x0B and must give -1, as must 0x12
  // further off.
  const struct {
    uint16_t Key;
    int32_t Index;
  } cases[] = {{0x02, iiAutopilot}, {0x03, iiChartViewer}, {0x07, iiEngineInstr}, {0x0A, iiMeteo},
               {0x0B, iiVector},    {0x01, -1},            {0x0C, -1},            {0x12, -1}};
  for (const auto& c : cases) EXPECT_EQ(TSimInstruments::InstrumentOfKey(c.Key), c.Index) << c.Key;
}

TEST(SimInstruments, TheLightsStepThroughTheGroups) {
  // In "011" the lowest lit group is 1, so all go out and group 2 comes on: "001", bit value 4. In
  // "101" the lowest is 0, so group 1 follows and group 2 does not stay lit. From "001" no group
  // follows, which gives 0.
  const struct {
    const char* Before;
    const char* After;
    uint8_t Bits;
  } cases[] = {{"000", "100", 1}, {"100", "010", 2}, {"011", "001", 4}, {"001", "000", 0}, {"101", "010", 2}};
  for (const auto& c : cases) {
    LitBoat boat(3, eiInstr1);
    for (int i = 0; i < 3; ++i) boat.Groups[size_t(i)]->SetActive(c.Before[i] == '1');
    EXPECT_EQ(CycleLightGroups(*boat.Boat), c.Bits) << c.Before;
    EXPECT_EQ(boat.Lit(), c.After) << c.Before;
  }
  LitBoat none(0, eiInstr1);
  EXPECT_EQ(CycleLightGroups(*none.Boat), 0);
}

class SimInstrumentsDesk : public testing::Test {
 protected:
  void SetUp() override {
    desk.SetBounds(0, 0, 750, 550);
    desk.CreateDeviceObjectsTree();
    instruments = std::make_unique<TSimInstruments>(desk, nullptr, nullptr, "no-such-folder/");
  }
  // Declared before the instruments because members are destroyed in reverse order: the
  // instruments hold a reference to the desktop and have to go first.
  TD2DDesktop desk{nullptr, nullptr, nullptr};
  std::unique_ptr<TSimInstruments> instruments;
};

TEST_F(SimInstrumentsDesk, EachNewBoatGetsItsDashboardAtTheOldPlace) {
  TInstrumentPanel& panel = instruments->Panel();
  // These boats die at the end of the test body, before the fixture frees the instruments, so the
  // test has to unbind them with SetBoat(nullptr).
  LitBoat skiff(2, eiInstr1), twin(0, eiInstr5);
  instruments->SetBoat(skiff.Boat);
  ASSERT_NE(dynamic_cast<TEngineInstr1*>(instruments->Dashboard()), nullptr);
  EXPECT_EQ(instruments->Dashboard()->Engine1(), skiff.Parts->GetEngine(0));
  // Position and visibility pass to the next dashboard, but not the size: 10 by 10 is asked for
  // here, and the next one is expected to be 425 wide.
  instruments->Dashboard()->SetBounds(300, 200, 10, 10);
  instruments->Dashboard()->SetVisible(true);
  instruments->SetBoat(twin.Boat);
  auto* five = dynamic_cast<TEngineInstr5*>(instruments->Dashboard());
  ASSERT_NE(five, nullptr) << "the boat's own dashboard";
  EXPECT_EQ(five->Left(), 300);
  EXPECT_EQ(five->Top(), 200);
  EXPECT_TRUE(five->Visible());
  EXPECT_EQ(five->Width(), 425);
  EXPECT_EQ(five->Engine1(), twin.Parts->GetEngine(0));
  EXPECT_EQ(panel.Boat(), twin.Boat);
  // The new dashboard's lights button still reaches the boat.
  instruments->SetBoat(skiff.Boat);
  // Two groups give at most 3, so 0xFF left here shows that the callback never ran.
  uint8_t sent = 0xFF;
  instruments->OnLightsChanged = [&](uint8_t Bits) { sent = Bits; };
  auto* dash = static_cast<TEngineDashboard*>(instruments->Dashboard());
  // Press and release at the same point make one click; both groups are dark, so the first comes
  // on and the set is 1.
  dash->LightsButton()->MouseDown(mbLeft, ssLeft, 3, 3);
  dash->LightsButton()->MouseUp(mbLeft, 0, 3, 3);
  EXPECT_EQ(skiff.Lit(), "10");
  EXPECT_EQ(sent, 1);
  instruments->SetBoat(nullptr);
  EXPECT_EQ(panel.Boat(), nullptr);
  EXPECT_EQ(instruments->Dashboard()->Engine1(), nullptr);
}

// A sailing boat has no engine to show: her dashboard would be bare
// controls on the view.
TEST_F(SimInstrumentsDesk, OnlyABoatWithAPropulsionUnitHasItsDashboardOnTheDesktop) {
  LitBoat motor(0, eiInstr1);
  TBoat* sailing = new TBoat(nullptr);
  auto* parts = new TBoatFrames(sailing);
  parts->SetParent(sailing);
  struct {
    const char* name;
    TBoat* boat;
    bool onDesktop;
  } steps[] = {
      {"the motor boat", motor.Boat, true},
      {"the sailing boat", sailing, false},
      {"the motor boat again", motor.Boat, true},
      {"no boat", nullptr, false},
      {"the sailing boat after none", sailing, false},
  };
  // The order matters: the steps take the dashboard off, put it back, and go from no boat to one
  // without a propulsion unit. The dashboard object must exist in every step; only its link to the
  // desktop changes.
  for (const auto& s : steps) {
    instruments->SetBoat(s.boat);
    TEngineInstr* dash = instruments->Dashboard();
    ASSERT_NE(dash, nullptr) << s.name;
    EXPECT_EQ(dash->ParentControl() == &desk, s.onDesktop) << s.name;
    bool found = false;
    for (int32_t i = 0; i < desk.ControlCount(); ++i) found = found || desk.GetControl(i) == dash;
    EXPECT_EQ(found, s.onDesktop) << s.name << ": drawn with the desktop's controls";
  }
  instruments->SetBoat(nullptr);
  delete sailing;
}

TEST_F(SimInstrumentsDesk, AKeyShowsAHiddenInstrumentAndHidesAShownOne) {
  TD2DInstrument* dash = instruments->Panel().GetInstrument(iiEngineInstr);
  dash->SetVisible(false);
  instruments->ToggleInstrument(TSimInstruments::InstrumentOfKey(0x07));
  EXPECT_TRUE(dash->Visible());
  instruments->ToggleInstrument(TSimInstruments::InstrumentOfKey(0x07));
  EXPECT_FALSE(dash->Visible());
  // An index outside 0 to 10 must be ignored; the check is that the call returns without a crash.
  instruments->ToggleInstrument(42);
}

TEST_F(SimInstrumentsDesk, TheSituationKeepsTheDashboardAndItsEngine) {
  // The process id keeps test runs at the same time from sharing one file.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("sim_instruments_test_" + std::to_string(getpid()) + ".ini")).string();
  LitBoat skiff(0, eiInstr1);
  instruments->SetBoat(skiff.Boat);
  TD2DInstrument* dash = instruments->Panel().GetInstrument(iiEngineInstr);
  dash->SetBounds(392, 392, dash->Width(), dash->Height());
  dash->SetVisible(true);
  skiff.Parts->GetEngine(0)->SetThrottle(0.25f);
  {
    TKorvaalIniFile ini(file, false);
    instruments->SaveSettings(ini, true);
    ini.SaveToFile();
  }
  // Hidden and moved to the corner first, so that the checks below pass only if LoadSettings
  // brings the place and visibility back.
  dash->SetVisible(false);
  dash->SetBounds(0, 0, dash->Width(), dash->Height());
  TKorvaalIniFile ini(file, true);
  EXPECT_NEAR(ini.ReadFloat("EngineInstr", "Throttle1", 0), 0.25, 1e-6);
  instruments->LoadSettings(ini);
  EXPECT_TRUE(dash->Visible());
  EXPECT_EQ(dash->Left(), 392);
  EXPECT_EQ(dash->Top(), 392);
  // The boat goes first: the panel lets it go before.
  instruments->SetBoat(nullptr);
  std::filesystem::remove(file);
}

}  // namespace

namespace {

// Before the device sizes the desktop, a situation's places are read
// against the view's size, not pulled back onto a desktop of no size.
TEST(SimInstruments, ASituationIsPlacedOnTheViewBeforeTheDeviceSizesTheDesktop) {
  TD2DDesktop desk{nullptr, nullptr, nullptr};
  desk.CreateDeviceObjectsTree();
  TSimInstruments instruments(desk, nullptr, nullptr, "no-such-folder/");
  TKorvaalIniFile ini(std::string(), false);
  ini.WriteBool("EngineInstr", "Visible", true);
  ini.WriteInteger("EngineInstr", "Left", 392);
  ini.WriteInteger("EngineInstr", "Top", 392);
  // This has to precede LoadSettings. No device exists here, so the desktop takes the size passed
  // in, which the last two checks read back.
  instruments.FitDesktop(750, 550);
  instruments.LoadSettings(ini);
  TD2DInstrument* dash = instruments.Panel().GetInstrument(iiEngineInstr);
  EXPECT_EQ(dash->Left(), 392);
  EXPECT_EQ(dash->Top(), 392);
  EXPECT_EQ(desk.Width(), 750);
  EXPECT_EQ(desk.Height(), 550);
}

}  // namespace
