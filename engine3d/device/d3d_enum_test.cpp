// Enumeration of devices, modes and depth formats on fake adapter sets,
// the stored device choice and the safe creation's dialogs.
#include "engine3d/device/d3d_enum.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine3d/device/d3d_settings.h"

#include <cstdlib>
#include <filesystem>

#include "foundation/registry_settings.h"
#include "platform/graphics/recording_device.h"

namespace {

// The fields not set here keep the defaults of TFakeAdapter. Tests narrow DeviceFormats,
// DepthFormats or WindowedOk afterwards through sys.Adapters().
TFakeAdapter Adapter(std::string description, std::vector<D3DDISPLAYMODE> modes) {
  TFakeAdapter a;
  a.Description = std::move(description);
  a.Caps = DefaultGfxCaps();
  a.Modes = std::move(modes);
  return a;
}

// The raw format number is appended because the mode text gives just the bit count: X8R8G8B8 reads
// 640x480x32/22, so two formats of 32 bits would still differ.
std::vector<std::string> ModeTexts(const TD3DDevice& d) {
  std::vector<std::string> r;
  for (const TD3DDisplayMode& m : d.Modes) r.push_back(DisplayModeToText(m) + "/" + std::to_string(m.Format));
  return r;
}

TEST(D3DEnum, ModesAreFilteredDeduplicatedAndSorted) {
  // Six modes go in and four come out: 320x200 is too small, and the two 1024x768 modes differ in
  // refresh rate alone (60 and 75), which counts as a repeat. The same size in another format is
  // no repeat, so 640x480 stays twice.
  TRecordingSystem sys({Adapter("A", {{1024, 768, 60, D3DFMT_X8R8G8B8},
                                      {640, 480, 60, D3DFMT_R5G6B5},
                                      {1024, 768, 75, D3DFMT_X8R8G8B8},
                                      {320, 200, 60, D3DFMT_X8R8G8B8},
                                      {640, 480, 60, D3DFMT_X8R8G8B8},
                                      {800, 480, 60, D3DFMT_X8R8G8B8}})});
  // Both formats must pass the device check, or the R5G6B5 mode would drop out and the format
  // ordering would go untested.
  sys.Adapters()[0].DeviceFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
  TD3DDeviceList list(640, 800, 480, 600, 0, 3, 0, 0, &sys);
  ASSERT_EQ(list.GetCount(), 1);
  // Width, then height ascending, then format number descending; the
  // repeated mode and the one below 640 x 480 are gone.
  EXPECT_EQ(ModeTexts(*list.GetDevice(0)), (std::vector<std::string>{"640x480x16/23", "640x480x32/22",
                                                                     "800x480x32/22", "1024x768x32/22"}));
  // Formats with a depth format, from the last found to the first.
  const auto& fd = list.GetDevice(0)->FormatDepths;
  // An ASSERT, not an EXPECT: the lines below index both entries and must not run on a shorter
  // vector.
  ASSERT_EQ(fd.size(), 2u);
  // X8R8G8B8 comes first in the adapter's modes, so it ends up last here.
  EXPECT_EQ(fd[0].DisplayFormat, D3DFMT_R5G6B5);
  EXPECT_EQ(fd[1].DisplayFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(fd[1].DepthFormat, D3DFMT_D32);
}

TEST(D3DEnum, AFormatWithoutDepthOrFullScreenSupportContributesNoModes) {
  TRecordingSystem sys({Adapter("A", {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}})});
  // R5G6B5 fails the full-screen device check.
  sys.Adapters()[0].DeviceFormats = {D3DFMT_X8R8G8B8};
  TD3DDeviceList list(640, 800, 480, 600, 0, 3, 0, 0, &sys);
  ASSERT_EQ(list.GetCount(), 1);
  // The 800x600 mode exists in R5G6B5 alone, so it vanishes together with its format although its
  // size is acceptable.
  EXPECT_EQ(ModeTexts(*list.GetDevice(0)), (std::vector<std::string>{"640x480x32/22"}));
  EXPECT_FALSE(list.GetDevice(0)->HasFormat(D3DFMT_R5G6B5));
}

TEST(D3DEnum, AdaptersBelowTheMinimumSizeGiveNoDevice) {
  // The adapter without a usable mode is put first, so that list position and adapter number
  // differ for the one that remains.
  TRecordingSystem sys({Adapter("Small", {{320, 240, 60, D3DFMT_X8R8G8B8}}),
                        Adapter("Big", {{800, 600, 60, D3DFMT_X8R8G8B8}})});
  TD3DDeviceList list(640, 800, 480, 600, 0, 3, 0, 0, &sys);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetDevice(0)->Description, "Big");
  // The device keeps its adapter number in the system, 1, although it stands at position 0 of the
  // list.
  EXPECT_EQ(list.GetDevice(0)->Adapter, 1u);
  // With one device, index 1 is the first one out of range and must raise instead of answering
  // null.
  EXPECT_THROW(list.GetDevice(1), EListError);
}

// One search: the formats the adapter supports, the four selection arguments in the order
// FindDepthStencilFormat takes them, and the outcome. The expected format is compared only when
// found is true, so the 0 in the failing rows is a filler.
struct TDepthCase {
  std::vector<D3DFORMAT> available;
  uint8_t minDepth, order, minStencil, group;
  bool found;
  D3DFORMAT expected;
};

class D3DDepthSearch : public ::testing::TestWithParam<TDepthCase> {};

TEST_P(D3DDepthSearch, FirstFormatOfThePreferenceRowThatPassesBothChecks) {
  const TDepthCase& c = GetParam();
  TRecordingSystem sys;
  // The default system already has an adapter; just its depth formats are replaced.
  sys.Adapters()[0].DepthFormats = c.available;
  D3DFORMAT depth = D3DFMT_UNKNOWN;
  EXPECT_EQ(FindDepthStencilFormat(sys, c.minDepth, c.order, c.minStencil, c.group, 0, D3DDEVTYPE_HAL,
                                   D3DFMT_X8R8G8B8, depth),
            c.found);
  // After a failed search the content of depth is left open, so callers must look at the result
  // first.
  if (c.found) EXPECT_EQ(depth, c.expected);
}

// With all four formats available the order alone decides: 3 gives D32, 1 gives D16 and 2 gives
// D24X8. Without D32 and D24X8, order 3 goes on to D24S8. D16 and D24X8 carry no stencil bits, so
// a minimum stencil of 1 finds nothing among them, and neither does any request on an empty set.
INSTANTIATE_TEST_SUITE_P(
    Rows, D3DDepthSearch,
    ::testing::Values(
        TDepthCase{{D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32}, 0, 3, 0, 0, true, D3DFMT_D32},
        TDepthCase{{D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32}, 0, 1, 0, 0, true, D3DFMT_D16},
        TDepthCase{{D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32}, 0, 2, 0, 0, true, D3DFMT_D24X8},
        TDepthCase{{D3DFMT_D16, D3DFMT_D24S8}, 0, 3, 0, 0, true, D3DFMT_D24S8},
        // The 16-bit class is skipped by a minimum depth class of 2.
        TDepthCase{{D3DFMT_D16}, 2, 1, 0, 0, false, 0},
        // A stencil is asked for: only D24S8 of these has one.
        TDepthCase{{D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32}, 0, 0, 1, 1, true, D3DFMT_D24S8},
        TDepthCase{{D3DFMT_D16, D3DFMT_D24X8}, 0, 3, 1, 0, false, 0},
        TDepthCase{{}, 0, 3, 0, 0, false, 0}));

TEST(D3DEnum, DepthCheckFailuresOtherThanNotAvailableRaise) {
  TRecordingSystem sys;
  // E_FAIL is not the "not available" answer, so the search must stop with an error instead of
  // passing on to the next format.
  sys.Log().FailNext("CheckDeviceFormat", E_FAIL);
  D3DFORMAT depth;
  try {
    FindDepthStencilFormat(sys, 0, 3, 0, 0, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, depth);
    // Reached only if the call above returned normally; without it a search that swallowed the
    // error would pass the test.
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    // The message names the step with its call, then the description, as Direct3DErrorText joins
    // them.
    EXPECT_EQ(e.Message(), "FindDepthStencilFormat(CheckDeviceFormat): " + DXGetErrorDescription(E_FAIL));
  }
  // Orders 0 to 3 are accepted in the table above; 4 has to raise, which keeps a bad argument
  // apart from a search that found nothing.
  EXPECT_THROW(FindDepthStencilFormat(sys, 0, 4, 0, 0, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, depth), EDirect3DError);
}

// A requested size and format with the mode that must be chosen. The mode has no refresh rate, so
// that plays no part in the comparison.
struct TNearestCase {
  uint32_t width, height;
  D3DFORMAT format;
  TD3DDisplayMode expected;
};

class D3DNearestMode : public ::testing::TestWithParam<TNearestCase> {};

TEST_P(D3DNearestMode, SameBitCountFirstThenNearestInBothSizes) {
  // The sizes are spread unevenly over the formats: 640x480 and 1024x768 exist in 32 bits only,
  // 1280x1024 in 16 bits only. That lets a row tell a choice by bit count from a choice by size.
  TRecordingSystem sys({Adapter("A", {{640, 480, 60, D3DFMT_X8R8G8B8},
                                      {800, 600, 60, D3DFMT_X8R8G8B8},
                                      {1024, 768, 60, D3DFMT_X8R8G8B8},
                                      {800, 600, 60, D3DFMT_R5G6B5},
                                      {1280, 1024, 60, D3DFMT_R5G6B5}})});
  sys.Adapters()[0].DeviceFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
  TD3DDeviceList list(640, 800, 480, 600, 0, 3, 0, 0, &sys);
  const TNearestCase& c = GetParam();
  TD3DDisplayMode mode;
  // The mode is the output and stands between the requested size and the requested format.
  list.GetDevice(0)->FindNearestMode(c.width, c.height, mode, c.format);
  EXPECT_EQ(mode, c.expected);
}

// Bit count wins over size: 640x480 in R5G6B5 gives 800x600 in 16 bits, although the exact size
// exists in 32. For 1000x700 the differences are 24 and 68 to 1024x768 but 200 and 100 to 800x600,
// so the larger mode wins; for 900x650 they are 124 and 118 against 100 and 50, so the smaller one
// does. The huge request ends at 1024x768, not 1280x1024, because the 32-bit modes are looked at
// first.
INSTANTIATE_TEST_SUITE_P(
    Table, D3DNearestMode,
    ::testing::Values(TNearestCase{800, 600, D3DFMT_X8R8G8B8, {800, 600, D3DFMT_X8R8G8B8}},
                      TNearestCase{1000, 700, D3DFMT_X8R8G8B8, {1024, 768, D3DFMT_X8R8G8B8}},
                      TNearestCase{900, 650, D3DFMT_X8R8G8B8, {800, 600, D3DFMT_X8R8G8B8}},
                      // 32-bit formats the device lacks become its 32-bit one.
                      TNearestCase{1024, 768, D3DFMT_A8R8G8B8, {1024, 768, D3DFMT_X8R8G8B8}},
                      // 24 bits: 24, then 32.
                      TNearestCase{640, 480, D3DFMT_R8G8B8, {640, 480, D3DFMT_X8R8G8B8}},
                      // 16 bits: 16 first.
                      TNearestCase{1280, 1024, D3DFMT_X1R5G5B5, {1280, 1024, D3DFMT_R5G6B5}},
                      TNearestCase{640, 480, D3DFMT_R5G6B5, {800, 600, D3DFMT_R5G6B5}},
                      // Far beyond every mode: the largest.
                      TNearestCase{99999999, 99999999, D3DFMT_X8R8G8B8, {1024, 768, D3DFMT_X8R8G8B8}}));

class D3DSettingsChoice : public ::testing::Test {
 protected:
  // Each test gets a new fixture and so starts with an empty store.
  void SetUp() override { SetD3DSettings(&Settings); }
  // The installed store is not owned, so it must be taken out before the Settings member dies;
  // otherwise D3DSettings() would hand later tests a dangling reference.
  void TearDown() override { SetD3DSettings(nullptr); }
  TD3DMemorySettings Settings;
};

TEST_F(D3DSettingsChoice, DefaultIsAdapterZeroWhenItCanRenderWindowed) {
  TRecordingSystem sys({Adapter("Zero", {{800, 600, 60, D3DFMT_X8R8G8B8}}),
                        Adapter("One", {{800, 600, 60, D3DFMT_X8R8G8B8}})});
  TD3DDeviceList list(640, 800, 480, 600, 0, 3, 0, 0, &sys);
  ASSERT_EQ(list.GetCount(), 2);
  // The list runs from the last adapter to the first. Position 0 is therefore "One", and a default
  // taken by position instead of adapter number would fail below.
  EXPECT_EQ(list.GetDevice(0)->Description, "One");
  TD3DDevice* device;
  bool windowed;
  TD3DDisplayMode mode;
  // Nothing is stored and false is passed, so what comes back are the defaults.
  LoadDeviceSettings(list, false, device, windowed, mode);
  EXPECT_EQ(device->Description, "Zero");
  EXPECT_TRUE(windowed);
  EXPECT_EQ(mode, (TD3DDisplayMode{800, 600, D3DFMT_X8R8G8B8}));
}

TEST_F(D3DSettingsChoice, AnUnknownStoredAdapterKeepsTheStoredModeRequest) {
  TRecordingSystem sys({Adapter("Zero", {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}})});
  TD3DDeviceList list(640, 800, 480, 600, 0, 3, 0, 0, &sys);
  // No adapter has this name, so the choice has to fall back to a device of the list while the
  // other stored values still count.
  Settings.WriteString("D3DAdapter", "Another card");
  Settings.WriteInteger("DisplayWidth", 1024);
  Settings.WriteInteger("DisplayHeight", 768);
  // The adapter lacks A8R8G8B8; the nearest-mode search turns it into the other 32-bit format,
  // X8R8G8B8, at the stored size.
  Settings.WriteInteger("DisplayFormat", D3DFMT_A8R8G8B8);
  Settings.WriteBool("Windowed", false);
  TD3DDevice* device;
  bool windowed;
  TD3DDisplayMode mode;
  LoadDeviceSettings(list, true, device, windowed, mode);
  EXPECT_EQ(device, list.GetDevice(0));
  EXPECT_FALSE(windowed);
  EXPECT_EQ(mode, (TD3DDisplayMode{1024, 768, D3DFMT_X8R8G8B8}));
}

TEST_F(D3DSettingsChoice, SavedChoiceIsWrittenUnderTheSixNames) {
  TRecordingSystem sys;
  TD3DDeviceList list(640, 800, 480, 600, 0, 3, 0, 0, &sys);
  SaveDeviceSettings(list.GetDevice(0), {1024, 768, D3DFMT_X8R8G8B8}, false);
  // The defaults passed to these readers differ from the expected values, so a name that was never
  // written fails the test.
  EXPECT_EQ(Settings.ReadString("D3DAdapter", ""), "Fake adapter");
  EXPECT_EQ(Settings.ReadInteger("D3DDevice", 0), 1);
  EXPECT_EQ(Settings.ReadInteger("DisplayWidth", 0), 1024);
  EXPECT_EQ(Settings.ReadInteger("DisplayHeight", 0), 768);
  EXPECT_EQ(Settings.ReadInteger("DisplayFormat", 0), 22);
  EXPECT_FALSE(Settings.ReadBool("Windowed", true));
  // Saving without a device overwrites the earlier name with an empty one. The default "x" would
  // show up if the value were missing instead.
  SaveDeviceSettings(nullptr, {640, 480, D3DFMT_X8R8G8B8}, true);
  EXPECT_EQ(Settings.ReadString("D3DAdapter", "x"), "");
}

// Runs against the registry store, which is in use as long as no other store is installed.
TEST(D3DDeviceSettings, TheChoiceLivesUnderTheUserProgramKeysDevicesSubkey) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's settings.
  const fs::path home = fs::temp_directory_path() / ("kv_d3dreg_" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  // The writers raise when the program keys are not set, so this has to come before the first
  // save.
  SetMainRegistryKeys("Test Product", "1.0");
  TRecordingSystem sys;
  TD3DDeviceList list(640, 800, 480, 600, 0, 3, 0, 0, &sys);
  SaveDeviceSettings(list.GetDevice(0), {1024, 768, D3DFMT_X8R8G8B8}, false);
  // Read through the registry functions and not through D3DSettings(), so that the place of the
  // values is checked and not just the round trip.
  EXPECT_EQ(RegReadInteger(rsUserProgram, "Devices", "DisplayWidth", 0), 1024);
  EXPECT_FALSE(RegReadBool(rsUserProgram, "Devices", "Windowed", true));
  std::string adapter;
  RegReadStringDef(rsUserProgram, "Devices", "D3DAdapter", "", adapter);
  EXPECT_EQ(adapter, "Fake adapter");
  TD3DDevice* device;
  // Starts as the opposite of the stored value, so a false below can only come from the load.
  bool windowed = true;
  TD3DDisplayMode mode;
  LoadDeviceSettings(list, true, device, windowed, mode);
  EXPECT_FALSE(windowed);
  EXPECT_EQ(mode, (TD3DDisplayMode{1024, 768, D3DFMT_X8R8G8B8}));
  fs::remove_all(home);
}

TEST(D3DEnum, WindowedRenderingNeedsTheDesktopCheckDepthAndCapability) {
  TRecordingSystem sys({Adapter("A", {{800, 600, 60, D3DFMT_X8R8G8B8}})});
  TD3DDeviceList list(640, 800, 480, 600, 0, 3, 0, 0, &sys);
  EXPECT_TRUE(list.GetDevice(0)->CanRenderWindowed);
  EXPECT_EQ(list.GetDevice(0)->WindowedDepthFormat, D3DFMT_D32);
  // The adapter changes after the list was built; the update has to work on the existing devices,
  // without a new enumeration.
  sys.Adapters()[0].WindowedOk = false;
  list.UpdateDesktopFormats();
  EXPECT_FALSE(list.GetDevice(0)->CanRenderWindowed);
  // The depth format is cleared along with the flag and must not keep the D32 found before.
  EXPECT_EQ(list.GetDevice(0)->WindowedDepthFormat, 0u);
}

// Bit counts include stencil and unused bits: D15S1 is 15 + 1 = 16 and D24X4S4 is 24 + 4 + 4 = 32.
// DXT1 is stored in blocks and answers 0. The X bits of X8R8G8B8 are no alpha, so its alpha count
// is 0.
TEST(D3DEnum, FormatTables) {
  EXPECT_EQ(FormatBitCount(D3DFMT_R8G8B8), 24u);
  EXPECT_EQ(FormatBitCount(D3DFMT_X8R8G8B8), 32u);
  EXPECT_EQ(FormatBitCount(D3DFMT_A4R4G4B4), 16u);
  EXPECT_EQ(FormatBitCount(D3DFMT_A8), 8u);
  EXPECT_EQ(FormatBitCount(D3DFMT_D15S1), 16u);
  EXPECT_EQ(FormatBitCount(D3DFMT_D24X4S4), 32u);
  EXPECT_EQ(FormatBitCount(D3DFMT_INDEX16), 16u);
  EXPECT_EQ(FormatBitCount(D3DFMT_DXT1), 0u);
  EXPECT_EQ(FormatAlphaBits(D3DFMT_A1R5G5B5), 1u);
  EXPECT_EQ(FormatAlphaBits(D3DFMT_DXT3), 4u);
  EXPECT_EQ(FormatAlphaBits(D3DFMT_DXT5), 8u);
  EXPECT_EQ(FormatAlphaBits(D3DFMT_X8R8G8B8), 0u);
  EXPECT_EQ(DisplayModeToText({1024, 768, D3DFMT_X8R8G8B8}), "1024x768x32");
}

class D3DSafeCreation : public ::testing::Test {
 protected:
  // Puts recorders in place of the dialogs, so that nothing waits for a user. The functions
  // capture the fixture and read Answer and Language when called, so a test may change both after
  // this point.
  void SetUp() override {
    TD3DEnumDialogs d;
    d.AskYesNo = [this](const std::string& text) {
      Questions.push_back(text);
      return Answer;
    };
    d.ShowError = [this](const std::string& text) { Errors.push_back(text); };
    d.ShowDiagnostics = [this](const std::string& text) { Diagnostics.push_back(text); };
    d.CurrentLanguage = [this] { return Language; };
    SetD3DEnumDialogs(d);
  }
  // The recorders point into the fixture and must be gone before it is destroyed.
  void TearDown() override { SetD3DEnumDialogs({}); }

  std::vector<std::string> Questions, Errors, Diagnostics;
  bool Answer = false;
  int Language = 1;
  // The tail of each question. It stays English even after a translated first sentence, as the
  // German case shows.
  const std::string Advice =
      " Please check if your Graphics Adapter is DirectX 8 compatible. Also be sure to install the latest drivers "
      "for the device.\r\nYou can check if DirectX 8 or a higher version is properly working by running "
      "DXDiag.\r\n\r\nDo you wish to run DXDiag?";
};

TEST_F(D3DSafeCreation, NoUsableDeviceAsksAndAnswersFalse) {
  TRecordingSystem sys({Adapter("Small", {{320, 240, 60, D3DFMT_X8R8G8B8}})});
  std::unique_ptr<TD3DDeviceList> list;
  EXPECT_FALSE(CreateDeviceListSafe(640, 800, 480, 600, 0, 3, 0, 0, list, &sys));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(Questions, (std::vector<std::string>{"No DirectX 8 compatible Graphics Adapter was found." + Advice}));
  // Answer is still false here, and diagnostics are shown only after a yes.
  EXPECT_TRUE(Diagnostics.empty());
}

TEST_F(D3DSafeCreation, AFailingExaminationShowsDiagnosticsOnYes) {
  TRecordingSystem sys;
  // The failure strikes while the modes are read, so the list's construction raises and the safe
  // creation has to turn that into a question.
  sys.Log().FailNext("EnumAdapterModes", E_FAIL);
  Answer = true;
  std::unique_ptr<TD3DDeviceList> list;
  EXPECT_FALSE(CreateDeviceListSafe(640, 800, 480, 600, 0, 3, 0, 0, list, &sys));
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Questions[0], "An error occured during examination of the available DirectX 8 support." + Advice);
  ASSERT_EQ(Diagnostics.size(), 1u);
  // Only the renderer line is looked for; the rest of the text may change freely.
  EXPECT_NE(Diagnostics[0].find("Renderer: Fake adapter"), std::string::npos);
  // Nothing is launched and no error follows.
  EXPECT_TRUE(Errors.empty());
}

TEST_F(D3DSafeCreation, TextsFollowTheLanguageWithEnglishForEmptySlots) {
  TRecordingSystem sys({Adapter("Small", {{320, 240, 60, D3DFMT_X8R8G8B8}})});
  std::unique_ptr<TD3DDeviceList> list;
  Language = 3;  // German
  CreateDeviceListSafe(640, 800, 480, 600, 0, 3, 0, 0, list, &sys);
  // The second call reuses the same list pointer, which the first failure left empty.
  Language = 5;  // Spanish: no text of its own
  CreateDeviceListSafe(640, 800, 480, 600, 0, 3, 0, 0, list, &sys);
  ASSERT_EQ(Questions.size(), 2u);
  EXPECT_EQ(Questions[0], "Es konnte keine Direct X 8 Kompatible Grafikkarte gefunden werden." + Advice);
  EXPECT_EQ(Questions[1], "No DirectX 8 compatible Graphics Adapter was found." + Advice);
}

TEST_F(D3DSafeCreation, AUsableListAnswersTrue) {
  TRecordingSystem sys;
  std::unique_ptr<TD3DDeviceList> list;
  EXPECT_TRUE(CreateDeviceListSafe(640, 800, 480, 600, 0, 3, 0, 0, list, &sys));
  // Guards the dereference in the next line.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_TRUE(Questions.empty());
}

}  // namespace
