/*
 * Tests listing, parsing, decoding and reading without any hardware. Fake folders take the place
 * of sysfs for the provider, while one imaginary stick, described by a pair of helpers, serves the
 * decoder and stream tests. The stream test sends input_event records through a pipe. Device
 * ioctls fail on a pipe, so there the state comes only from the starting ranges and the events
 * sent.
 */
#include "platform/input/evdev_joysticks.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/testing/test_folders.h"

namespace {

namespace fs = std::filesystem;

// A bitmap as sysfs prints it: 64-bit words, most significant first.
std::string Bitmap(std::initializer_list<int> bits) {
  // Room for codes 0..767, which is up to 0x2FF; a higher code would write past the array.
  uint64_t words[12] = {};
  int top = 0;
  for (int b : bits) {
    words[b / 64] |= 1ull << (b % 64);
    top = std::max(top, b / 64);
  }
  std::string s;
  // Zero words between are printed as "0", because the parser tells a word's weight by its place.
  // BTN_TRIGGER (288) is bit 32 of word 4 and gives "100000000 0 0 0 0".
  for (int w = top; w >= 0; --w) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(words[w]));
    s += buf;
    if (w) s += ' ';
  }
  return s + "\n";
}

// The ids are the same for every fake device, so only uniq can make two identities differ.
void FakeDevice(const std::string& root, const std::string& event, const std::string& name,
                const std::string& keys, const std::string& abs, const std::string& props = "0\n",
                const std::string& uniq = "") {
  const fs::path d = fs::path(root) / event / "device";
  fs::create_directories(d / "capabilities");
  fs::create_directories(d / "id");
  WriteFileBytes((d / "name").string(), name + "\n");
  WriteFileBytes((d / "uniq").string(), uniq + "\n");
  WriteFileBytes((d / "id" / "bustype").string(), "0003\n");
  WriteFileBytes((d / "id" / "vendor").string(), "046d\n");
  WriteFileBytes((d / "id" / "product").string(), "c215\n");
  WriteFileBytes((d / "id" / "version").string(), "0111\n");
  WriteFileBytes((d / "capabilities" / "key").string(), keys);
  WriteFileBytes((d / "capabilities" / "abs").string(), abs);
  WriteFileBytes((d / "properties").string(), props);
}

TEvdevCapabilities StickCaps() {
  TEvdevCapabilities c;
  // Both lists must be ascending for the binary searches. These keys become buttons 0 to 3 in this
  // order.
  c.Keys = {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP};
  c.Abs = {ABS_X, ABS_Y, ABS_RZ, ABS_THROTTLE, ABS_HAT0X, ABS_HAT0Y};
  return c;
}

std::vector<TEvdevAbsInfo> StickRanges() {
  // Value, minimum, maximum, matched by position with the Abs list of StickCaps: the third entry
  // is ABS_RZ, the fourth the throttle.
  return {{512, 0, 1023}, {512, 0, 1023}, {128, 0, 255}, {0, -127, 127}, {0, -1, 1}, {0, -1, 1}};
}

}  // namespace

TEST(EvdevJoysticks, CapabilityBitmaps) {
  EXPECT_EQ(ParseCapabilityBitmap("3\n"), (std::vector<uint16_t>{0, 1}));
  // The rightmost word gives bits 0 and 63; the leftmost is word 2, so its bit 0 is code 128.
  EXPECT_EQ(ParseCapabilityBitmap("1 0 8000000000000001"), (std::vector<uint16_t>{0, 63, 128}));
  EXPECT_EQ(ParseCapabilityBitmap(Bitmap({BTN_TRIGGER, BTN_TOP2})), (std::vector<uint16_t>{BTN_TRIGGER, BTN_TOP2}));
  EXPECT_TRUE(ParseCapabilityBitmap("").empty());
  // The valid word "1" comes last and is parsed first, yet its code must not survive the bad word.
  EXPECT_TRUE(ParseCapabilityBitmap("zz 1").empty());  // damaged: nothing
}

TEST(EvdevJoysticks, OnlyGameControllersAreListed) {
  const std::string root = FreshTestFolder("evdev_");
  const std::string xy = Bitmap({ABS_X, ABS_Y});
  FakeDevice(root, "event0", "Keyboard", Bitmap({KEY_A, KEY_B}), "0\n");
  FakeDevice(root, "event1", "Touchpad", Bitmap({BTN_LEFT, BTN_TOOL_FINGER, BTN_TOUCH}), xy, Bitmap({INPUT_PROP_POINTER, INPUT_PROP_BUTTONPAD}));
  // Has X, Y and a joystick button, so the property alone keeps it out.
  FakeDevice(root, "event2", "Accelerometer", Bitmap({BTN_TRIGGER}), Bitmap({ABS_X, ABS_Y, ABS_Z}), Bitmap({INPUT_PROP_ACCELEROMETER}));
  // Created before event3, so creation order alone would not give the expected list.
  FakeDevice(root, "event10", "Pad", Bitmap({BTN_SOUTH, BTN_EAST, BTN_START}), Bitmap({ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y}), "0\n", "aa:bb");
  FakeDevice(root, "event3", "Stick", Bitmap({BTN_TRIGGER, BTN_THUMB, BTN_BASE6}), Bitmap({ABS_X, ABS_Y, ABS_Z, ABS_RZ, ABS_THROTTLE}));
  FakeDevice(root, "event4", "Mouse", Bitmap({BTN_LEFT, BTN_RIGHT}), "0\n");
  // A joystick button is not enough without ABS_Y.
  FakeDevice(root, "event5", "Wheel only", Bitmap({BTN_TRIGGER}), Bitmap({ABS_X}));
  // Its name has no event number, so it is skipped before any capability is read.
  fs::create_directories(root + "mouse0");
  TEvdevJoystickProvider provider(root, "/dev/input");
  const auto list = provider.Enumerate();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "Stick");  // event3 before event10
  EXPECT_EQ(list[0].DevicePath, "/dev/input/event3");
  EXPECT_EQ(list[0].Buttons, 3u);
  // X, Y, Z and Rz, plus the throttle as a slider.
  EXPECT_EQ(list[0].Axes, 5u);
  EXPECT_EQ(list[0].Hats, 0u);
  EXPECT_EQ(list[1].Name, "Pad");
  // Both hat axes together make one hat.
  EXPECT_EQ(list[1].Hats, 1u);
  // Bus 3, vendor 046D, product C215, version 0111, then the id's hash.
  const TInstanceGuid& g = list[0].InstanceGuid;
  EXPECT_EQ(std::vector<uint8_t>(g.begin(), g.begin() + 8),
            (std::vector<uint8_t>{0x03, 0x00, 0x6D, 0x04, 0x15, 0xC2, 0x11, 0x01}));
  EXPECT_NE(list[0].InstanceGuid, list[1].InstanceGuid);  // other unique ids
  EXPECT_EQ(provider.Enumerate()[1].InstanceGuid, list[1].InstanceGuid);  // stable
  // A class folder that doesn't exist gives an empty list and must not throw.
  EXPECT_EQ(TEvdevJoystickProvider(root + "none", "/dev/input").Enumerate().size(), 0u);
  fs::remove_all(root);
}

TEST(EvdevJoysticks, InstanceGuidHashesTheUniqueId) {
  // FNV-1a 64 of "" is CBF29CE484222325, of "a" AF63DC4C8601EC8C.
  const TInstanceGuid empty = MakeInstanceGuid(1, 2, 3, 4, "");
  const TInstanceGuid a = MakeInstanceGuid(1, 2, 3, 4, "a");
  // Bytes 8 and 15 are the lowest and highest of the hash, so checking both ends also fixes its
  // byte order.
  EXPECT_EQ(empty[8], 0x25);
  EXPECT_EQ(empty[15], 0xCB);
  EXPECT_EQ(a[8], 0x8C);
  EXPECT_EQ(a[15], 0xAF);
}

TEST(EvdevJoysticks, DecodesARecordedStream) {
  TEvdevDecoder d(StickCaps(), StickRanges());
  EXPECT_EQ(d.ButtonCount(), 4u);
  EXPECT_EQ(d.HatCount(), 1u);
  // The starting values, rescaled from their ranges.
  EXPECT_EQ(d.State().X, 32800);  // 512/1023
  EXPECT_EQ(d.State().Rz, 32896); // 128/255
  // 0 lies halfway in -127..127: 32767.5 is rounded away from zero.
  EXPECT_EQ(d.State().Slider[0], 32768);
  EXPECT_EQ(d.State().POV[0], kHatCentred);
  // The hat moves up first and then right, in two events, so the final angle needs the remembered
  // Y. KEY_A is not among the stick's keys and must change nothing.
  const struct { uint16_t type, code; int32_t value; } stream[] = {
      {EV_ABS, ABS_X, 0},       {EV_ABS, ABS_Y, 1023},    {EV_KEY, BTN_THUMB, 1}, {EV_SYN, SYN_REPORT, 0},
      {EV_ABS, ABS_HAT0Y, -1},  {EV_ABS, ABS_HAT0X, 1},   {EV_SYN, SYN_REPORT, 0},
      {EV_ABS, ABS_THROTTLE, 127}, {EV_ABS, ABS_X, 5000}, {EV_KEY, KEY_A, 1},     {EV_SYN, SYN_REPORT, 0},
  };
  for (const auto& e : stream) d.Apply(e.type, e.code, e.value);
  EXPECT_EQ(d.State().X, 65535);  // out of range: clamped
  EXPECT_EQ(d.State().Y, 65535);
  EXPECT_EQ(d.State().Slider[0], 65535);
  EXPECT_EQ(d.State().Buttons[1], 0x80);
  EXPECT_EQ(d.State().Buttons[0], 0);
  EXPECT_EQ(d.State().POV[0], 4500u);  // up and right
  // The hat axes return one at a time as well; it is centred only once both are back at 0.
  d.Apply(EV_KEY, BTN_THUMB, 0);
  d.Apply(EV_ABS, ABS_HAT0Y, 0);
  d.Apply(EV_ABS, ABS_HAT0X, 0);
  EXPECT_EQ(d.State().Buttons[1], 0);
  EXPECT_EQ(d.State().POV[0], kHatCentred);
}

TEST(EvdevJoysticks, HatAnglesAndRescaling) {
  // Y grows downwards, so -1 is up.
  const TEvdevAbsInfo r{0, -1, 1};
  const struct { int x, y; uint32_t angle; } hats[] = {
      {0, -1, 0}, {1, -1, 4500}, {1, 0, 9000}, {1, 1, 13500}, {0, 1, 18000},
      {-1, 1, 22500}, {-1, 0, 27000}, {-1, -1, 31500}, {0, 0, kHatCentred}};
  for (const auto& h : hats) EXPECT_EQ(TEvdevDecoder::HatAngle(h.x, h.y, r, r), h.angle) << h.x << "," << h.y;
  // The last two are an empty range and a reversed one; both give the middle whatever the value.
  const struct { int v, lo, hi, out; } axes[] = {
      {-32768, -32768, 32767, 0}, {32767, -32768, 32767, 65535}, {0, -32768, 32767, 32768},
      {0, 0, 255, 0}, {255, 0, 255, 65535}, {5, 5, 5, 32767}, {9, 10, 0, 32767}};
  for (const auto& a : axes) EXPECT_EQ(TEvdevDecoder::Rescale(a.v, a.lo, a.hi), a.out) << a.v;
}

TEST(EvdevJoysticks, ButtonsBeyond32AreLeftOut) {
  TEvdevCapabilities c;
  // Ten miscellaneous keys go in before thirty joystick ones to keep the list ascending; the
  // decoder does the reordering.
  for (uint16_t k = BTN_MISC; k < BTN_MISC + 10; ++k) c.Keys.push_back(k);
  for (uint16_t k = BTN_JOYSTICK; k < BTN_JOYSTICK + 30; ++k) c.Keys.push_back(k);
  c.Abs = {ABS_X, ABS_Y};
  TEvdevDecoder d(c, {{0, 0, 10}, {0, 0, 10}});
  EXPECT_EQ(d.ButtonCount(), 32u);
  // Joystick buttons come first: BTN_MISC is button 30.
  d.Apply(EV_KEY, BTN_MISC, 1);
  EXPECT_EQ(d.State().Buttons[30], 0x80);
  d.Apply(EV_KEY, BTN_JOYSTICK, 1);
  EXPECT_EQ(d.State().Buttons[0], 0x80);
  d.Apply(EV_KEY, BTN_MISC + 5, 1);  // the 36th: not kept
  // Button 31 is BTN_MISC + 1, the last one with a place, and must not react to a key that was
  // left out.
  EXPECT_EQ(d.State().Buttons[31], 0);
}

TEST(EvdevJoysticks, AVanishedDeviceIsAFailedRead) {
  TEvdevJoystickProvider provider("/nonexistent", "/nonexistent");
  TJoystickInfo info;
  info.DevicePath = "/nonexistent/event0";
  // The path can't be opened, so there is no device object at all rather than one whose reads
  // fail.
  EXPECT_EQ(provider.Open(info), nullptr);
}

TEST(EvdevJoysticks, ReadsRecordedEventsFromAStream) {
  int fds[2];
  // The read end must be non-blocking, or the first Read on the empty pipe would hang.
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  // The stick now owns fds[0] and closes it; the test closes only the write end.
  auto stick = MakeEvdevJoystick(fds[0], StickCaps(), StickRanges());
  auto send = [&](std::initializer_list<input_event> events) {
    // Each write is one whole record, since Read fails on a partial one.
    for (const input_event& e : events) ASSERT_EQ(::write(fds[1], &e, sizeof e), ssize_t(sizeof e));
  };
  auto ev = [](uint16_t type, uint16_t code, int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
  };
  TJoyState s{};
  ASSERT_TRUE(stick->Read(s));  // nothing waiting: the starting state
  EXPECT_EQ(s.X, 32800);
  send({ev(EV_ABS, ABS_X, 1023), ev(EV_KEY, BTN_TOP, 1), ev(EV_SYN, SYN_REPORT, 0)});
  ASSERT_TRUE(stick->Read(s));
  EXPECT_EQ(s.X, 65535);
  EXPECT_EQ(s.Buttons[3], 0x80);
  // After dropped events nothing is applied up to the next report.
  send({ev(EV_SYN, SYN_DROPPED, 0), ev(EV_ABS, ABS_X, 0), ev(EV_SYN, SYN_REPORT, 0), ev(EV_ABS, ABS_Y, 0)});
  ASSERT_TRUE(stick->Read(s));
  // X = 0 fell in the skipped stretch, and the resync can't query a pipe, so the earlier value
  // stays.
  EXPECT_EQ(s.X, 65535);
  // Sent after the report that ended the skipping, so it counts, even with no SYN_REPORT of its
  // own.
  EXPECT_EQ(s.Y, 0);
  // The device goes away.
  ::close(fds[1]);
  // With no writer left, read returns 0, the end of the stream, instead of EAGAIN.
  EXPECT_FALSE(stick->Read(s));
}
