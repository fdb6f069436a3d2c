// Runs with the stand-in driver on LD_LIBRARY_PATH (set by the build).
#include "platform/input/labjack_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

struct TFake {
  void (*SetBoxes)(long, const long*, const long*) = nullptr;
  void (*SetResults)(long, long) = nullptr;
  void (*SetVoltage)(long, float) = nullptr;
  long (*LastId)() = nullptr;
  long (*LastChannel)(long) = nullptr;
  void* Handle = nullptr;
  TFake() {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so
    // LabJackLibraryLoaded has to run first. The handle then refers to the same instance, and its
    // settings affect the code under test.
    Handle = ::dlopen(kLabJackLibraryName, RTLD_NOW | RTLD_NOLOAD);
    if (!Handle) return;
    SetBoxes = reinterpret_cast<decltype(SetBoxes)>(::dlsym(Handle, "FakeLabJackSetBoxes"));
    SetResults = reinterpret_cast<decltype(SetResults)>(::dlsym(Handle, "FakeLabJackSetResults"));
    SetVoltage = reinterpret_cast<decltype(SetVoltage)>(::dlsym(Handle, "FakeLabJackSetVoltage"));
    LastId = reinterpret_cast<decltype(LastId)>(::dlsym(Handle, "FakeLabJackLastId"));
    LastChannel = reinterpret_cast<decltype(LastChannel)>(::dlsym(Handle, "FakeLabJackLastChannel"));
  }
  ~TFake() {
    // Gives back only the reference taken here; the binding keeps its own, so the library stays
    // loaded.
    if (Handle) ::dlclose(Handle);
  }
};

}  // namespace

TEST(LabJackLibrary, ListsTheBoxesWithLongWidths) {
  ASSERT_TRUE(LabJackLibraryLoaded()) << "the stand-in driver is not on LD_LIBRARY_PATH";
  TFake fake;
  ASSERT_TRUE(fake.SetBoxes);
  // The second serial is the largest int32_t and must survive the narrowing from long.
  const long serials[2] = {100000, 2147483647L}, ids[2] = {2, 7};
  fake.SetBoxes(2, serials, ids);
  fake.SetResults(0, 0);
  int32_t count = -1;
  // Filled beforehand to show that old entries are removed and not appended to.
  std::vector<int32_t> s{9}, l{9};
  ASSERT_TRUE(LabJackListAll(count, s, l));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(s, (std::vector<int32_t>{100000, 2147483647}));
  EXPECT_EQ(l, (std::vector<int32_t>{2, 7}));
  // Failure or nothing found: false, count untouched, lists emptied.
  fake.SetResults(3, 0);
  count = -1;
  EXPECT_FALSE(LabJackListAll(count, s, l));
  EXPECT_EQ(count, -1);
  EXPECT_TRUE(s.empty());
  fake.SetResults(0, 0);
  fake.SetBoxes(0, serials, ids);
  EXPECT_FALSE(LabJackListAll(count, s, l));
}

TEST(LabJackLibrary, AReportOfMoreThan127BoxesIsCapped) {
  ASSERT_TRUE(LabJackLibraryLoaded());
  TFake fake;
  std::vector<long> serials(200), ids(200);
  // Serials run from 1000 to 1199, so the last one kept, at index 126, is 1126.
  for (int i = 0; i < 200; ++i) serials[size_t(i)] = 1000 + i, ids[size_t(i)] = i;
  fake.SetBoxes(200, serials.data(), ids.data());
  fake.SetResults(0, 0);
  int32_t count = 0;
  std::vector<int32_t> s, l;
  ASSERT_TRUE(LabJackListAll(count, s, l));
  EXPECT_EQ(count, 127);
  EXPECT_EQ(s.size(), 127u);
  EXPECT_EQ(s.back(), 1126);
}

TEST(LabJackLibrary, SamplesFourChannels) {
  ASSERT_TRUE(LabJackLibraryLoaded());
  TFake fake;
  fake.SetResults(0, 0);
  fake.SetVoltage(0, -5.0f);
  fake.SetVoltage(1, 2.5f);
  fake.SetVoltage(6, 10.0f);
  fake.SetVoltage(7, -10.0f);
  // Starts at 9 so that untouched elements would be noticed.
  float v[4] = {9, 9, 9, 9};
  // Voltages come back in the order the channels were asked for: channel 6 lands in v[2], not
  // v[6].
  EXPECT_EQ(LabJackReadAnalog(100000, 0, 1, 6, 7, false, false, v), 0);
  EXPECT_EQ(v[0], -5.0f);
  EXPECT_EQ(v[1], 2.5f);
  EXPECT_EQ(v[2], 10.0f);
  EXPECT_EQ(v[3], -10.0f);
  EXPECT_EQ(fake.LastId(), 100000);
  EXPECT_EQ(fake.LastChannel(2), 6);
  fake.SetResults(0, 5);
  EXPECT_EQ(LabJackReadAnalog(100000, 0, 1, 6, 7, false, false, v), 5);
  EXPECT_EQ(v[0], 0.0f);
}
