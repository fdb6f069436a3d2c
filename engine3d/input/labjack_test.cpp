// LabJack boxes through the stand-in driver (on LD_LIBRARY_PATH): the
// listing, the calibration kept in the registry and the polling thread.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_testing.h"
#include "foundation/registry_settings.h"
#include "platform/core/testing/test_folders.h"
#include "platform/input/labjack_library.h"

namespace {

namespace fs = std::filesystem;

struct TFakeDriver {
  void (*SetBoxes)(long, const long*, const long*) = nullptr;
  void (*SetResults)(long, long) = nullptr;
  void (*SetVoltage)(long, float) = nullptr;
  void* Handle = nullptr;
  TFakeDriver() {
    LabJackLibraryLoaded();
    // RTLD_NOLOAD gives a handle only to a library already in the process, so the loading call
    // must come first. The settings then reach the same instance the input code uses. Without a
    // handle the pointers stay null, which SetUp checks.
    Handle = ::dlopen(kLabJackLibraryName, RTLD_NOW | RTLD_NOLOAD);
    if (!Handle) return;
    SetBoxes = reinterpret_cast<decltype(SetBoxes)>(::dlsym(Handle, "FakeLabJackSetBoxes"));
    SetResults = reinterpret_cast<decltype(SetResults)>(::dlsym(Handle, "FakeLabJackSetResults"));
    SetVoltage = reinterpret_cast<decltype(SetVoltage)>(::dlsym(Handle, "FakeLabJackSetVoltage"));
  }
  ~TFakeDriver() {
    // Gives back the reference that dlopen added, even with RTLD_NOLOAD.
    if (Handle) ::dlclose(Handle);
  }
};

class LabJack : public testing::Test {
 protected:
  void SetUp() override {
    FFolder = FreshTestFolder("labjack_");
    fs::create_directories(FFolder + "machine");
    ::setenv("KV_MACHINE_CONFIG", (FFolder + "machine").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (FFolder + "config").c_str(), 1);
    SetMainRegistryKeys("Product", "1");
    // A fatal failure here also skips the test body, so no test calls through a null pointer.
    ASSERT_TRUE(Driver.SetBoxes) << "the stand-in driver is not on LD_LIBRARY_PATH";
    Driver.SetResults(0, 0);
  }
  void TearDown() override { fs::remove_all(FFolder); }
  std::string FFolder;
  TFakeDriver Driver;
};

}  // namespace

TEST_F(LabJack, VoltageToRawThroughTheDefaultCalibration) {
  auto d = TDIDeviceDesc::CreateLabJack(1234, 0);
  // 9.99 V gives 9.99 x 3276.7 = 32734.2, rounded to 32734, plus 32768 = 65502. 5 V gives 16383.5,
  // which rounds to the even 16384 and so to 49152.
  const struct { float volts; int32_t raw; } cases[] = {
      {-12, 0}, {-10, 0}, {-5, 16384}, {0, 32768}, {5, 49152}, {9.99f, 65502}, {10, 65535}, {11, 65535}};
  for (const auto& c : cases) EXPECT_EQ(d->VoltageToRaw(0, c.volts), c.raw) << c.volts;
  d->SetAxisCalibration(0, true, 0, -10, 10);
  EXPECT_EQ(d->VoltageToRaw(0, 0), 32767);
  EXPECT_EQ(d->VoltageToRaw(0, -10), 65535);
  // NaN reads as the centre 32768 and is then mirrored like any other value.
  EXPECT_EQ(d->VoltageToRaw(0, NAN), 32767);
  EXPECT_EQ(d->VoltageToRaw(9, 1), 0);  // no such axis
  // An off-centre calibration: 1 V centre between 0 and 5 V.
  d->SetAxisCalibration(1, false, 1, 0, 5);
  // Below the centre the slope is 32768 / (1 - 0) per volt, so half a volt gives 16384.
  EXPECT_EQ(d->VoltageToRaw(1, 0.5f), 16384);
  EXPECT_EQ(d->VoltageToRaw(1, 3), 32768 + 16384);  // 2 x 32767/4 = 16383.5, to even
}

TEST_F(LabJack, CalibrationIsStoredAndDisorderedValuesReplaced) {
  const std::string key = "LabJack\\000004D2";
  // The minimum 2 lies above the centre 1, so all three values fall back, even the maximum 5,
  // which would fit alone.
  RegWriteFloat(rsUserProgram, key, "Axis3Min", 2);
  RegWriteFloat(rsUserProgram, key, "Axis3Center", 1);
  RegWriteFloat(rsUserProgram, key, "Axis3Max", 5);
  // No centre is stored for axis 6; its default 0 lies between -2 and 3, so these limits are kept.
  RegWriteFloat(rsUserProgram, key, "Axis6Min", -2);
  RegWriteFloat(rsUserProgram, key, "Axis6Max", 3);
  RegWriteBool(rsUserProgram, key, "Axis6Reverse", true);
  RegWriteFloat(rsUserProgram, key, "Axis5Max", 1e300);  // beyond any float
  RegWriteFloat(rsUserProgram, key, "Axis4Center", NAN);
  auto d = TDIDeviceDesc::CreateLabJack(1234, 0);
  EXPECT_EQ(d->RegistryKey(), key);
  const auto& cal = *d->Calibration;
  EXPECT_EQ(cal[3].Min, -10.0f);
  EXPECT_EQ(cal[3].Center, 0.0f);
  EXPECT_EQ(cal[3].Max, 10.0f);
  // The replacement also overwrites the disordered value in the registry.
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "Axis3Min", 0), -10.0);
  EXPECT_EQ(cal[6].Min, -2.0f);
  EXPECT_EQ(cal[5].Max, 10.0f);
  EXPECT_EQ(cal[4].Center, 0.0f);
  EXPECT_TRUE(cal[6].Reverse);
  // Every axis is written back, defaults included.
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "Axis7Max", 0), 10.0);
  EXPECT_EQ(RegReadFloatDef(rsUserProgram, key, "Axis0Min", 0), -10.0);
}

TEST_F(LabJack, BoxesAreListedLastFirstWithTheirNamesAndKeys) {
  const long serials[2] = {100000, 1234}, ids[2] = {2, 5};
  Driver.SetBoxes(2, serials, ids);
  TInputOwnerForm form;
  TFakeProvider provider;
  TDirectInput di(&form);
  di.SetJoystickProvider(&provider);
  EXPECT_EQ(di.GetDeviceCount(), 0);  // only when asked for
  di.SetUseLabJacks(true);
  ASSERT_EQ(di.GetDeviceCount(), 2);
  // Index 0 is the second entry of the arrays above.
  const TDIDeviceDesc* first = di.GetDevice(0);
  EXPECT_EQ(first->Name, "LabJack 5 (SerialNr 1234)");
  const TDIDeviceDesc* box = di.GetDevice(1);
  EXPECT_EQ(box->Name, "LabJack 2 (SerialNr 100000)");
  EXPECT_EQ(box->RegistryKey(), "LabJack\\000186A0");
  EXPECT_EQ(box->SerialNumber(), 100000);
  // D1 takes the first four GUID bytes as one integer, which equals the serial on a little-endian
  // machine.
  EXPECT_EQ(box->InstanceGuid.D1, 100000u);
  EXPECT_EQ(box->InstanceGuid.D2, 0u);
  EXPECT_EQ(box->Caps.Axes, 8u);
  EXPECT_EQ(box->Caps.DevType, 0x11u);
  EXPECT_TRUE(box->IsLabJack);
  // A failing list call: no boxes.
  Driver.SetResults(1, 0);
  // Switching off and on makes the list anew, now with the failing result.
  di.SetUseLabJacks(false);
  di.SetUseLabJacks(true);
  EXPECT_EQ(di.GetDeviceCount(), 0);
}

TEST_F(LabJack, TheThreadReadsTheBoxEvery80ms) {
  const long serials[1] = {4321}, ids[1] = {0};
  Driver.SetBoxes(1, serials, ids);
  Driver.SetVoltage(6, 5.0f);  // slider 0
  Driver.SetVoltage(7, -5.0f);
  TInputOwnerForm form;
  TFakeProvider provider;
  TKeyboardMouseSink sink;
  // Declared after the form, provider and sink it points to, so it is destroyed before them.
  TDirectInput di(&form);
  di.SetJoystickProvider(&provider);
  di.SetKeyboardMouse(&sink);
  di.SetUseLabJacks(true);
  // The box becomes the joystick without a call to select it; the provider has no sticks of its
  // own.
  ASSERT_NE(di.Joystick(), nullptr);
  di.Initialize();
  ASSERT_TRUE(di.ThreadRunning());
  // Long enough for two rounds of 80 ms, so a sample is ready before Poll.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  di.Poll(TSimInfo{});
  // 5 V is raw 49152 by the default calibration, and the axis value is that raw position over
  // 65535.
  EXPECT_NEAR(di.GetAxisValue(akSlider0), 49152.0f / 65535, 1e-6);
  EXPECT_NEAR(di.GetAxisValue(akSlider1), 16384.0f / 65535, 1e-6);
  // A failed sample keeps the axes where they were.
  Driver.SetResults(0, 7);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  di.Poll(TSimInfo{});
  EXPECT_NEAR(di.GetAxisValue(akSlider0), 49152.0f / 65535, 1e-6);
  // Stops the thread explicitly, so that the check below can see it ended while the object still
  // exists.
  di.Finalize();
  EXPECT_FALSE(di.ThreadRunning());
}
