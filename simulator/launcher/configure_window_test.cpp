/*
 * Drives the launcher's configuration window over fake adapters, fake joystick folders and
 * settings of its own. The fixture builds these anew for each test and puts the process-wide
 * program info and languages back afterwards. Most tests open the form without showing it, set its
 * controls as a user would and call the storing or restoring step themselves, then read the
 * settings back or open a second form. Two tests go through a real modal run, one by Execute and
 * one from the launcher's button.
 */
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d3d_enum.h"
#include "foundation/lang.h"
#include "foundation/prog_info.h"
#include "foundation/registry_settings.h"
#include "foundation/startup.h"
#include "foundation/texts_client.h"
#include "foundation/vcl/image_button.h"
#include "foundation/vcl/page_control_ex.h"
#include "foundation/vcl/startup_dialogs.h"
#include "platform/core/testing/test_folders.h"
#include "platform/graphics/recording_device.h"
#include "platform/input/evdev_joysticks.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/vcl_testing.h"
#include "simulator/launcher/frm_configure.h"
#include "simulator/launcher/frm_ohx1_launch.h"
#include "simulator/launcher/launcher_services.h"

namespace {

namespace fs = std::filesystem;

// A capability bitmap as sysfs prints it: 64-bit words, most significant
// first.
std::string Bitmap(std::initializer_list<int> bits) {
  // The highest bit decides the number of words. BTN_TRIGGER is 288, so there are 288 / 64 + 1 = 5
  // words and the bit is number 32 of the last one; with BTN_THUMB beside it the text is
  // "300000000 0 0 0 0". An empty list still gives one word, "0".
  int top = 0;
  for (int b : bits) top = std::max(top, b);
  std::vector<uint64_t> words(size_t(top / 64 + 1), 0);
  for (int b : bits) words[size_t(b / 64)] |= uint64_t(1) << (b % 64);
  std::string s;
  char buf[20];
  // The test comes before the decrement, so the unsigned index runs from the last word to 0 and
  // the loop ends without using a wrapped value.
  for (size_t w = words.size(); w-- > 0;) {
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(words[w]));
    s += buf;
    if (w) s += ' ';
  }
  return s + "\n";
}

// One game controller in a fake sysfs input class folder.
void FakeStick(const std::string& root, const std::string& event, const std::string& name, const std::string& uniq) {
  // The id files hold hexadecimal text. Both sticks get the same four numbers, so only the name
  // and the uniq text tell them apart; the storing test builds its expected GUID from these same
  // values and has to be changed along with them.
  const fs::path d = fs::path(root) / event / "device";
  fs::create_directories(d / "capabilities");
  fs::create_directories(d / "id");
  WriteFileBytes((d / "name").string(), name + "\n");
  WriteFileBytes((d / "uniq").string(), uniq + "\n");
  WriteFileBytes((d / "id" / "bustype").string(), "0003\n");
  WriteFileBytes((d / "id" / "vendor").string(), "046d\n");
  WriteFileBytes((d / "id" / "product").string(), "c215\n");
  WriteFileBytes((d / "id" / "version").string(), "0111\n");
  WriteFileBytes((d / "capabilities" / "key").string(), Bitmap({BTN_TRIGGER, BTN_THUMB}));
  WriteFileBytes((d / "capabilities" / "abs").string(), Bitmap({ABS_X, ABS_Y}));
  WriteFileBytes((d / "properties").string(), "0\n");
}

// All modes share the refresh rate of 60, so they differ in size and format alone.
D3DDISPLAYMODE Mode(uint32_t w, uint32_t h, D3DFORMAT f = D3DFMT_X8R8G8B8) { return {w, h, 60, f}; }

// Settings of their own, two adapters (the second lacks 1024 x 768), two
// joysticks and all eight languages.
class ConfigureWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = FreshTestFolder("configure_");
    ::setenv("XDG_CONFIG_HOME", (Folder + "config").c_str(), 1);
    // Follows the change of XDG_CONFIG_HOME to the fresh folder, so no setting is touched before
    // the test has a configuration folder of its own.
    SetMainRegistryKeys("Ondrevik Helm Configure Test", "1");
    Info = std::make_unique<TProgInfo>("Ondrevik Helm", TGUID{}, 0x01020304, false, 0);
    Info->ProgramFolder = std::string(KV_SOURCE_DIR) + "/content/";
    SetProgInfo(Info.get());

    // This adapter has 800 x 600 twice, in 32 and in 16 bits, so a test that expects "800x600x32"
    // also checks that the format is compared and not just the size.
    TFakeAdapter first;
    first.Description = "First adapter";
    first.Modes = {Mode(640, 480), Mode(800, 600), Mode(1024, 768), Mode(800, 600, D3DFMT_R5G6B5)};
    first.DeviceFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    TFakeAdapter second;
    second.Description = "Second adapter";
    second.Modes = {Mode(640, 480), Mode(800, 600)};
    System = std::make_unique<TRecordingSystem>(std::vector<TFakeAdapter>{first, second});
    // With these numbers the list's default size comes out as 800 x 600, which the tests expect
    // wherever no other mode can be kept.
    Devices = std::make_unique<TD3DDeviceList>(640, 800, 480, 600, 0, 3, 0, 0, System.get());

    FakeStick(Folder + "input", "event3", "Stick One", "one");
    FakeStick(Folder + "input", "event4", "Stick Two", "two");
    Sticks = std::make_unique<TEvdevJoystickProvider>(Folder + "input", Folder + "dev");
    // The set of languages and the current one are process-wide. All eight are offered here, and
    // TearDown goes back to English alone so that later tests do not inherit them.
    SetLanguages(AllLanguages);
    SetLanguage(lngEnglish);
  }
  void TearDown() override {
    SetLanguages(LanguageBit(lngEnglish));
    SetLanguage(lngEnglish);
    // The program info is withdrawn while Info still exists, since the fixture's members are
    // destroyed only after TearDown.
    SetProgInfo(nullptr);
    fs::remove_all(Folder);
  }
  // Takes the same two steps as Execute before it shows the form. Without the second, the form
  // would stand on the first offered language instead of the current one.
  std::unique_ptr<TFormConfigure> Open() {
    auto form = std::make_unique<TFormConfigure>(nullptr, Devices.get(), Sticks.get());
    form->SelectCurrentLanguage();
    return form;
  }
  static std::vector<std::string> Items(TComboBox* c) {
    std::vector<std::string> v;
    for (int i = 0; i < c->Items().Count(); ++i) v.push_back(c->Items()[i]);
    return v;
  }
  static std::string Selected(TComboBox* c) {
    return c->ItemIndex() >= 0 ? c->Items()[c->ItemIndex()] : std::string("(none)");
  }
  // The list's index of an adapter (the list need not keep the system's
  // order).
  int DeviceIndex(const std::string& Name) const {
    for (int i = 0; i < Devices->GetCount(); ++i)
      if (Devices->GetDevice(i)->Description == Name) return i;
    return -1;
  }
  // Looks for the language in the item data, because rows count from 0 and languages from 1, and a
  // row's place depends on which languages are offered.
  static int LanguageRow(TFormConfigure& f, TLanguage l) {
    for (int i = 0; i < f.ListViewLanguage->Count(); ++i)
      if (f.ListViewLanguage->ItemData(i) == l) return i;
    return -1;
  }

  // Members are destroyed in reverse order, so the device list goes before the recording system
  // whose pointer it was given. Keep System above Devices.
  std::string Folder;
  std::unique_ptr<TProgInfo> Info;
  std::unique_ptr<TRecordingSystem> System;
  std::unique_ptr<TD3DDeviceList> Devices;
  std::unique_ptr<TEvdevJoystickProvider> Sticks;
};

TEST_F(ConfigureWindowTest, ListsAdaptersModesJoysticksAndLanguagesWithTheDefaultsOfAFreshUser) {
  auto f = Open();
  std::vector<std::string> adapters;
  for (int i = 0; i < Devices->GetCount(); ++i) adapters.push_back(Devices->GetDevice(i)->Description);
  EXPECT_EQ(Items(f->ComboBoxDevice), adapters);
  // Modes in the device's order; a fresh user gets 800 x 600 in 32 bits,
  // windowed, no joystick (so no reversal to set) and the current language.
  std::vector<std::string> modes;
  for (const TD3DDisplayMode& m : f->SelectedDevice()->Modes) modes.push_back(DisplayModeToText(m));
  EXPECT_EQ(Items(f->ComboBoxDisplayMode), modes);
  EXPECT_EQ(Selected(f->ComboBoxDisplayMode), "800x600x32");
  EXPECT_TRUE(f->CheckBoxWindowed->Checked());
  // The sticks follow the fixed first row, so stick i of the input object stands in row i + 1.
  EXPECT_EQ(Items(f->ComboBoxJoystick), (std::vector<std::string>{"No joystick", "Stick One", "Stick Two"}));
  EXPECT_EQ(f->ComboBoxJoystick->ItemIndex(), 0);
  EXPECT_FALSE(f->CheckBoxReverseXAxis->Enabled());
  EXPECT_EQ(f->PageControl->PageCount(), 3);
  EXPECT_EQ(f->ListViewLanguage->Count(), 8);
  // The rows are filled by rising language number, and with all eight offered row 2 holds language
  // 3, German.
  EXPECT_EQ(f->ListViewLanguage->ItemText(2), LanguageNativeName(lngGerman));
  EXPECT_EQ(f->ListViewLanguage->ItemIndex(), LanguageRow(*f, lngEnglish));
  EXPECT_EQ(f->Caption(), " Configuration");
  EXPECT_EQ(f->CheckBoxReverseXAxis->Caption(), "Reverse X-as");
  EXPECT_EQ(f->TabSheetDisplay->Caption(), "Display");
}

TEST_F(ConfigureWindowTest, OkStoresEveryChoiceAndTheNextOpeningReadsThem) {
  {
    // This form is gone before the next one opens, so whatever the second shows must have come
    // through the stored settings.
    auto f = Open();
    f->ComboBoxDevice->SetItemIndex(DeviceIndex("Second adapter"));  // fires the change
    // Comes after the adapter, as a change of adapter refills the mode list and would replace this
    // choice. Row 0 of the second adapter is 640x480x32.
    f->ComboBoxDisplayMode->SetItemIndex(0);
    f->CheckBoxWindowed->SetChecked(false);
    f->ComboBoxJoystick->SetItemIndex(2);
    EXPECT_TRUE(f->CheckBoxReverseXAxis->Enabled());
    f->CheckBoxReverseXAxis->SetChecked(true);
    f->ListViewLanguage->SetItemIndex(LanguageRow(*f, lngGerman));
    EXPECT_EQ(f->SelectedLanguage, lngGerman);
    f->StoreSettings();
  }
  EXPECT_EQ(GetLanguage(), lngGerman);
  std::string language;
  RegReadString(rsUserProgram, "International", "Language", language);
  EXPECT_EQ(language, "German");
  EXPECT_TRUE(RegReadBool(rsUserProgram, "Devices", "ReverseXAxis", false));
  TGUID stick{};
  RegReadGUID(rsUserProgram, "Devices", "Joystick", TGUID{}, stick);
  // Bus, vendor, product and version are the numbers FakeStick wrote, and "two" is the second
  // stick's uniq text. The two GUID types differ, so their bytes are compared.
  const TInstanceGuid two = MakeInstanceGuid(3, 0x046d, 0xc215, 0x0111, "two");
  EXPECT_EQ(std::memcmp(&stick, two.data(), sizeof stick), 0);
  // What the next run reads.
  TD3DDevice* device = nullptr;
  // Starts as the opposite of the expected value, so a load that left it untouched would fail the
  // test. The registry reads here use their defaults in the same way.
  bool windowed = true;
  TD3DDisplayMode mode;
  LoadDeviceSettings(*Devices, true, device, windowed, mode);
  EXPECT_EQ(device->Description, "Second adapter");
  EXPECT_FALSE(windowed);
  EXPECT_EQ(DisplayModeToText(mode), "640x480x32");

  auto again = Open();
  EXPECT_EQ(Selected(again->ComboBoxDevice), "Second adapter");
  EXPECT_EQ(Selected(again->ComboBoxDisplayMode), "640x480x32");
  EXPECT_FALSE(again->CheckBoxWindowed->Checked());
  EXPECT_EQ(Selected(again->ComboBoxJoystick), "Stick Two");
  EXPECT_TRUE(again->CheckBoxReverseXAxis->Checked());
  EXPECT_EQ(again->ListViewLanguage->ItemIndex(), LanguageRow(*again, lngGerman));
  // The window's texts are German now.
  EXPECT_EQ(again->Caption(), " " + LangTextIn(StrClient::LauncherConfiguration, lngGerman));
}

TEST_F(ConfigureWindowTest, CancelStoresNothingAndPutsTheReversalBack) {
  {
    // Walks through the cancel path by hand: choices are made, StoreSettings is not called, and
    // RestoreReversal does what Execute does after a cancel.
    auto f = Open();
    f->CheckBoxWindowed->SetChecked(false);
    f->ComboBoxJoystick->SetItemIndex(1);
    f->CheckBoxReverseXAxis->SetChecked(true);
    // The click applies at once, as the running input object reads it.
    EXPECT_TRUE(RegReadBool(rsUserProgram, "Devices", "ReverseXAxis", false));
    f->ListViewLanguage->SetItemIndex(LanguageRow(*f, lngFrench));
    f->RestoreReversal();
  }
  // The default is true, so reading false shows that the restore wrote a value and did not merely
  // find none.
  EXPECT_FALSE(RegReadBool(rsUserProgram, "Devices", "ReverseXAxis", true));
  EXPECT_EQ(GetLanguage(), lngEnglish);
  TGUID stick{};
  RegReadGUID(rsUserProgram, "Devices", "Joystick", TGUID{}, stick);
  // The joystick is handed to the input object only by StoreSettings, so choosing a row has left
  // the stored GUID all zero.
  EXPECT_EQ(stick, TGUID{});
  TD3DDevice* device = nullptr;
  bool windowed = false;
  TD3DDisplayMode mode;
  LoadDeviceSettings(*Devices, true, device, windowed, mode);
  EXPECT_TRUE(windowed);
}

TEST_F(ConfigureWindowTest, ExecuteRunsModallyAndOkOrEscapeDecide) {
  // The action is handed over before Execute, because that call does not return until the window
  // is closed.
  WhenModal([](TForm* f) {
    auto* c = static_cast<TFormConfigure*>(f);
    c->CheckBoxWindowed->SetChecked(false);
    c->ButtonOk->Click();
  });
  EXPECT_TRUE(TFormConfigure::Execute(Devices.get(), Sticks.get()));
  EXPECT_FALSE(RegReadBool(rsUserProgram, "Devices", "Windowed", true));

  WhenModal([](TForm* f) {
    auto* c = static_cast<TFormConfigure*>(f);
    // The first run stored false. Ticking the box and then leaving by Escape must keep that false,
    // while a wrongly stored choice or a missing value would read as true.
    c->CheckBoxWindowed->SetChecked(true);
    Press(f, Qt::Key_Escape);
  });
  EXPECT_FALSE(TFormConfigure::Execute(Devices.get(), Sticks.get()));
  EXPECT_FALSE(RegReadBool(rsUserProgram, "Devices", "Windowed", true));
}

TEST_F(ConfigureWindowTest, EdgesOfTheChoices) {
  // An adapter change keeps a mode the other adapter has, else its default.
  {
    auto f = Open();
    f->ComboBoxDevice->SetItemIndex(DeviceIndex("First adapter"));
    // Both adapters have this mode, so it survives the change; the 1024 x 768 chosen further down
    // exists on the first alone.
    f->SelectDisplayMode({640, 480, D3DFMT_X8R8G8B8});
    f->ComboBoxDevice->SetItemIndex(DeviceIndex("Second adapter"));
    EXPECT_EQ(Selected(f->ComboBoxDisplayMode), "640x480x32");
    f->ComboBoxDevice->SetItemIndex(DeviceIndex("First adapter"));
    f->SelectDisplayMode({1024, 768, D3DFMT_X8R8G8B8});
    f->ComboBoxDevice->SetItemIndex(DeviceIndex("Second adapter"));
    EXPECT_EQ(Selected(f->ComboBoxDisplayMode), "800x600x32");
    // A mode the list lacks selects nothing; then the default size counts.
    f->SelectDisplayMode({1600, 1200, D3DFMT_X8R8G8B8});
    // With no row selected, SelectedDisplayMode answers from the device list's default width and
    // height, in the 32-bit format.
    EXPECT_EQ(f->ComboBoxDisplayMode->ItemIndex(), -1);
    EXPECT_EQ(DisplayModeToText(f->SelectedDisplayMode()), "800x600x32");
    // "No joystick" disables the reversal.
    f->ComboBoxJoystick->SetItemIndex(1);
    EXPECT_TRUE(f->CheckBoxReverseXAxis->Enabled());
    f->ComboBoxJoystick->SetItemIndex(0);
    EXPECT_FALSE(f->CheckBoxReverseXAxis->Enabled());
  }
  // A stored mode the second adapter lacks opens on a mode it has.
  SaveDeviceSettings(Devices->GetDevice(DeviceIndex("Second adapter")), {1024, 768, D3DFMT_X8R8G8B8}, true);
  {
    // The list must not open empty here, whether the load already gives a mode the device has or
    // the constructor falls back to the device's default.
    auto f = Open();
    EXPECT_EQ(Selected(f->ComboBoxDevice), "Second adapter");
    EXPECT_EQ(Selected(f->ComboBoxDisplayMode), "800x600x32");
  }
  // A stored joystick that is no longer attached shows "No joystick".
  RegWriteGUID(rsUserProgram, "Devices", "Joystick", TGUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
  // This GUID belongs to neither fake stick, so no device equals the input object's joystick and
  // the row stays 0.
  EXPECT_EQ(Selected(Open()->ComboBoxJoystick), "No joystick");
  // One language: no language tab, and OK keeps the language.
  SetLanguages(LanguageBit(lngDutch));
  // One offered language gives a count of 1: the language tab is taken out, which leaves two
  // pages, and the language list stays empty. StoreSettings must then write Dutch back and not a
  // language from the empty list.
  SetLanguage(lngDutch);
  {
    auto f = Open();
    EXPECT_EQ(f->PageControl->PageCount(), 2);
    EXPECT_FALSE(f->TabSheetLanguage->Visible());
    EXPECT_EQ(f->DefaultLanguage, lngDutch);
    f->StoreSettings();
  }
  EXPECT_EQ(GetLanguage(), lngDutch);
}

TEST_F(ConfigureWindowTest, TheLauncherOpensItAndFollowsTheChosenLanguage) {
  // The test hands the launcher no device list, so the factory for recording systems has to be in
  // place before the launcher is made.
  SetGraphicsSystemFactory([] { return std::make_unique<TRecordingSystem>(); });
  {
    TFormOHX1Launch launcher(nullptr);
    launcher.ShowWindow();
    ASSERT_TRUE(launcher.ButtonMainConfigure->Enabled());
    // Recorded inside the modal action, since the launcher is visible again by the time the click
    // handler returns.
    bool hidden = false;
    WhenModal([&](TForm* f) {
      hidden = !launcher.Visible();
      auto* c = static_cast<TFormConfigure*>(f);
      c->ListViewLanguage->SetItemIndex(LanguageRow(*c, lngDutch));
      c->ButtonOk->Click();
    });
    launcher.ButtonMainConfigureClick(nullptr);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(launcher.Visible());
    EXPECT_EQ(GetLanguage(), lngDutch);
    // The button's text shows that the launcher took its captions again after the language changed
    // under it.
    EXPECT_EQ(launcher.ButtonMainConfigure->Caption(), LangTextIn(StrClient::LauncherConfiguration, lngDutch));
  }
  // The inner scope has destroyed the launcher by now. The services are reset, then the Direct3D
  // instance is released, and the factory is cleared last, so that the next test starts without
  // this one's setup.
  ResetLauncherServices();
  ReleaseDirect3D8Instance();
  SetGraphicsSystemFactory(nullptr);
}

}  // namespace
