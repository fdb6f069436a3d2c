/*
 * Finds game controllers through sysfs and turns their event records into a state record that
 * callers poll. Enumeration reads capability bitmaps and ids as text, filters them and builds a
 * temporary decoder just for the counts. Opening asks the device itself by ioctl for its codes and
 * ranges, then hands the descriptor to an object that owns it. Each read drains the waiting events
 * through the decoder and copies out the resulting state. Code lists must be ascending throughout,
 * because lookups are binary searches.
 */
#include "platform/input/evdev_joysticks.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Also the last index of the decoder's per-axis arrays, which have 0x40 entries, so codes are
// checked against it before indexing.
constexpr uint16_t kAbsMax = 0x3F;
constexpr uint16_t kKeyMax = 0x2FF;

// A file that can't be opened gives an empty string, which callers then see as an empty name, no
// capabilities or id 0.
std::string ReadLine(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string s;
  std::getline(in, s);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Gives 0 when there are no hex digits or the value exceeds 16 bits; "046d" gives 0x046D.
uint16_t ReadHex16(const std::filesystem::path& p) {
  const std::string s = ReadLine(p);
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str(), &end, 16);
  return (end == s.c_str() || v > 0xFFFF) ? 0 : uint16_t(v);
}

// The first code not below from decides alone: if it lies beyond to, so do the later ones.
bool AnyIn(const std::vector<uint16_t>& codes, uint16_t from, uint16_t to) {
  auto it = std::lower_bound(codes.begin(), codes.end(), from);
  return it != codes.end() && *it <= to;
}

// Event numbers of "eventN" folders, so that event10 follows event9.
int EventNumber(const std::string& name) {
  // At most seven digits may follow "event", so n stays below 10000000 and cannot overflow an int.
  if (name.rfind("event", 0) != 0 || name.size() == 5 || name.size() > 12) return -1;
  int n = 0;
  for (size_t i = 5; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// Bit i sits in word i / bits; with 64-bit words, code 0x130 (304) is bit 48 of word 4. The limit
// is inclusive and cuts off the spare bits of the last word.
std::vector<uint16_t> BitsOf(const unsigned long* words, size_t count, uint16_t limit) {
  std::vector<uint16_t> out;
  constexpr size_t bits = sizeof(unsigned long) * 8;
  for (size_t i = 0; i < count * bits && i <= limit; ++i)
    if (words[i / bits] >> (i % bits) & 1ul) out.push_back(uint16_t(i));
  return out;
}

class TEvdevJoystick : public TJoystickDevice {
 public:
  TEvdevJoystick(int fd, const TEvdevCapabilities& caps, const std::vector<TEvdevAbsInfo>& ranges)
      : FFd(fd), FCaps(caps), FDecoder(caps, ranges) {
    // Button states are not part of the ranges, so a button already held at opening is only known
    // by asking the device.
    Resync();
  }
  ~TEvdevJoystick() override { ::close(FFd); }

  bool Read(TJoyState& state) override {
    input_event events[64];
    // Runs until the queue is empty (EAGAIN), so the descriptor must be non-blocking or the call
    // would wait here for new events.
    for (;;) {
      const ssize_t n = ::read(FFd, events, sizeof events);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        return false;  // unplugged (ENODEV) or otherwise unreadable
      }
      // Zero is the end of the stream, and a partial record cannot be decoded. On failure the
      // caller's state is left untouched.
      if (n == 0 || n % ssize_t(sizeof(input_event)) != 0) return false;
      for (ssize_t i = 0; i < n / ssize_t(sizeof(input_event)); ++i) {
        const input_event& e = events[i];
        if (e.type == EV_SYN && e.code == SYN_DROPPED)
          FDropped = true;
        else if (e.type == EV_SYN && e.code == SYN_REPORT && FDropped) {
          FDropped = false;
          Resync();
        } else if (!FDropped) {
          FDecoder.Apply(e.type, e.code, e.value);
        }
      }
    }
    // Only the final state is handed out: a button pressed and released between two reads is not
    // seen.
    state = FDecoder.State();
    return true;
  }

 private:
  // After dropped events the device's own state is taken whole.
  void Resync() {
    // Raw values pass through Apply, so they are rescaled or combined into hats like ordinary
    // events. A query that fails leaves the previous value standing.
    for (uint16_t code : FCaps.Abs) {
      input_absinfo info{};
      if (::ioctl(FFd, EVIOCGABS(code), &info) == 0) FDecoder.Apply(EV_ABS, code, info.value);
    }
    unsigned long keys[(kKeyMax + 1) / (8 * sizeof(unsigned long)) + 1]{};
    if (::ioctl(FFd, EVIOCGKEY(sizeof keys), keys) >= 0)
      for (uint16_t code : FCaps.Keys) {
        constexpr size_t bits = sizeof(unsigned long) * 8;
        // Released keys are applied too, which clears buttons whose release was among the dropped
        // events.
        FDecoder.Apply(EV_KEY, code, int32_t(keys[code / bits] >> (code % bits) & 1ul));
      }
  }

  int FFd;
  TEvdevCapabilities FCaps;
  TEvdevDecoder FDecoder;
  // A member and not a local, because the closing SYN_REPORT may only arrive in a later Read.
  bool FDropped = false;
};

}  // namespace

bool TEvdevCapabilities::Has(const std::vector<uint16_t>& list, uint16_t code) const {
  return std::binary_search(list.begin(), list.end(), code);
}

std::vector<uint16_t> ParseCapabilityBitmap(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<uint16_t> out;
  // The last word holds bits 0..63.
  for (size_t i = 0; i < words.size() && i < 16; ++i) {
    const std::string& w = words[words.size() - 1 - i];
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(w.c_str(), &end, 16);
    // One damaged or overflowing word voids the whole bitmap, so a device is not judged by half of
    // its codes.
    if (errno != 0 || end == w.c_str() || *end != '\0') return {};
    for (unsigned b = 0; b < 64; ++b)
      if (v >> b & 1ull) out.push_back(uint16_t(i * 64 + b));
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool IsGameController(const TEvdevCapabilities& caps) {
  if (!caps.Has(caps.Abs, ABS_X) || !caps.Has(caps.Abs, ABS_Y)) return false;
  if (caps.Has(caps.Props, INPUT_PROP_POINTER) || caps.Has(caps.Props, INPUT_PROP_BUTTONPAD) ||
      caps.Has(caps.Props, INPUT_PROP_ACCELEROMETER))
    return false;
  if (caps.Has(caps.Keys, BTN_TOUCH) || caps.Has(caps.Keys, BTN_TOOL_FINGER)) return false;
  // Covers codes 0x120..0x12F and 0x130..0x13E; mouse buttons such as BTN_LEFT (0x110) fall below
  // both.
  return AnyIn(caps.Keys, BTN_JOYSTICK, BTN_JOYSTICK + 0x0F) || AnyIn(caps.Keys, BTN_GAMEPAD, BTN_THUMBR);
}

TInstanceGuid MakeInstanceGuid(uint16_t bus, uint16_t vendor, uint16_t product, uint16_t version,
                               const std::string& uniqueId) {
  TInstanceGuid g{};
  const uint16_t ids[4] = {bus, vendor, product, version};
  for (int i = 0; i < 4; ++i) {
    // Shifting fixes the byte order whatever the host's: product 0xC215 is stored as 15 C2 in
    // bytes 4 and 5.
    g[size_t(2 * i)] = uint8_t(ids[i] & 0xFF);
    g[size_t(2 * i + 1)] = uint8_t(ids[i] >> 8);
  }
  uint64_t h = 0xCBF29CE484222325ull;
  // The bytes are taken unsigned, since a sign-extended one above 0x7F would flip the upper bits
  // of the hash. The multiplication wraps modulo 2^64 as FNV requires.
  for (unsigned char c : uniqueId) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  for (int i = 0; i < 8; ++i) g[size_t(8 + i)] = uint8_t(h >> (8 * i));
  return g;
}

// ---- TEvdevDecoder

TEvdevDecoder::TEvdevDecoder(const TEvdevCapabilities& caps, const std::vector<TEvdevAbsInfo>& ranges) {
  for (uint32_t& p : FState.POV) p = kHatCentred;
  // Joystick and gamepad buttons first, then the miscellaneous ones.
  for (uint16_t k : caps.Keys)
    if (k >= BTN_JOYSTICK && k <= kKeyMax && FButtons.size() < 32) FButtons.push_back(k);
  // Gets only the places the first pass left: after 30 joystick buttons, just two. Keyboard codes
  // below BTN_MISC never become buttons.
  for (uint16_t k : caps.Keys)
    if (k >= BTN_MISC && k < BTN_JOYSTICK && FButtons.size() < 32) FButtons.push_back(k);
  // Axes without a matching entry keep the range 0..0, which Rescale turns into the middle.
  for (size_t i = 0; i < caps.Abs.size(); ++i)
    if (caps.Abs[i] <= kAbsMax && i < ranges.size()) FRanges[caps.Abs[i]] = ranges[i];
  // In the order of the codes ABS_X (0) to ABS_RZ (5), so that the code itself is the index.
  int32_t* axes[6] = {&FState.X, &FState.Y, &FState.Z, &FState.Rx, &FState.Ry, &FState.Rz};
  for (uint16_t code = ABS_X; code <= ABS_RZ; ++code)
    if (caps.Has(caps.Abs, code)) {
      // Slots point into this object's own FState, so the decoder has to stay where it was built.
      FAxisSlot[code] = axes[code];
      ++FAxisCount;
    }
  // With throttle, gas and brake present, throttle and gas take the two sliders; brake gets no
  // slot and its events are ignored.
  int slider = 0;
  for (uint16_t code : {uint16_t(ABS_THROTTLE), uint16_t(ABS_RUDDER), uint16_t(ABS_WHEEL), uint16_t(ABS_GAS),
                        uint16_t(ABS_BRAKE)})
    if (slider < 2 && caps.Has(caps.Abs, code)) {
      FAxisSlot[code] = &FState.Slider[slider++];
      ++FAxisCount;
    }
  // Counts up to the highest hat present, so POV indices keep the device's hat numbers: a lone
  // ABS_HAT2X gives 3. One axis of a pair is enough.
  for (uint32_t hat = 0; hat < 4; ++hat)
    if (caps.Has(caps.Abs, uint16_t(ABS_HAT0X + 2 * hat)) || caps.Has(caps.Abs, uint16_t(ABS_HAT0Y + 2 * hat)))
      FHatCount = hat + 1;
  for (uint16_t code = 0; code <= kAbsMax; ++code)
    if (FAxisSlot[code]) *FAxisSlot[code] = Rescale(FRanges[code].Value, FRanges[code].Minimum, FRanges[code].Maximum);
  // All four are set: an absent hat has value and range 0, which comes out as centred, whereas a
  // plain 0 would mean up.
  for (int h = 0; h < 4; ++h) {
    FHatRaw[2 * h] = FRanges[ABS_HAT0X + 2 * h].Value;
    FHatRaw[2 * h + 1] = FRanges[ABS_HAT0Y + 2 * h].Value;
    UpdateHat(h);
  }
}

int32_t TEvdevDecoder::Rescale(int32_t v, int32_t minimum, int32_t maximum) noexcept {
  if (maximum <= minimum) return 32767;
  // Subtracting in double avoids overflow on ranges as wide as int32_t. 512 in 0..1023 gives
  // 32799.53, rounded to 32800.
  const double t = (double(v) - minimum) / (double(maximum) - minimum);
  return int32_t(std::lround(std::clamp(t, 0.0, 1.0) * 65535.0));
}

uint32_t TEvdevDecoder::HatAngle(int32_t x, int32_t y, const TEvdevAbsInfo& xr, const TEvdevAbsInfo& yr) noexcept {
  // Sign against the middle of the range (-1..1 on most devices).
  auto sign = [](int32_t v, const TEvdevAbsInfo& r) {
    // Halving in double keeps the fraction: for 0..3 the middle is 1.5, so 1 counts as below and 2
    // as above.
    const double mid = (double(r.Minimum) + r.Maximum) / 2;
    return v > mid ? 1 : v < mid ? -1 : 0;
  };
  const int sx = sign(x, xr), sy = sign(y, yr);
  if (sx == 0 && sy == 0) return kHatCentred;
  static const uint32_t angles[3][3] = {
      // sx -1, 0, 1 for sy = -1 (up), 0, 1 (down)
      {31500, 0, 4500},
      {27000, 0, 9000},
      {22500, 18000, 13500},
  };
  return angles[sy + 1][sx + 1];
}

// X and Y arrive as separate events, so the raw value of each is kept (X at even indices, Y at
// odd) and the angle is worked out from both.
void TEvdevDecoder::UpdateHat(int hat) {
  FState.POV[hat] = HatAngle(FHatRaw[2 * hat], FHatRaw[2 * hat + 1], FRanges[ABS_HAT0X + 2 * hat],
                             FRanges[ABS_HAT0Y + 2 * hat]);
}

void TEvdevDecoder::Apply(uint16_t type, uint16_t code, int32_t value) {
  if (type == EV_KEY) {
    // Codes without a button are ignored. Any non-zero value counts as pressed.
    for (size_t b = 0; b < FButtons.size(); ++b)
      if (FButtons[b] == code) FState.Buttons[b] = value ? 0x80 : 0;
  } else if (type == EV_ABS && code <= kAbsMax) {
    if (code >= ABS_HAT0X && code <= ABS_HAT3Y) {
      // Hat codes run in X, Y pairs from 0x10: ABS_HAT1Y (0x13) is raw index 3 and belongs to hat
      // 1.
      FHatRaw[code - ABS_HAT0X] = value;
      UpdateHat((code - ABS_HAT0X) / 2);
    } else if (FAxisSlot[code]) {
      *FAxisSlot[code] = Rescale(value, FRanges[code].Minimum, FRanges[code].Maximum);
    }
  }
}

// ---- TEvdevJoystickProvider

std::vector<TJoystickInfo> TEvdevJoystickProvider::Enumerate() {
  namespace fs = std::filesystem;
  std::vector<std::pair<int, std::string>> events;
  std::error_code ec;
  // The error_code forms make a missing folder an empty list instead of an exception.
  for (fs::directory_iterator it(FClassFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const int n = EventNumber(name);
    if (n >= 0) events.emplace_back(n, name);
  }
  std::sort(events.begin(), events.end());
  std::vector<TJoystickInfo> out;
  for (const auto& [n, name] : events) {
    const fs::path dev = fs::path(FClassFolder) / name / "device";
    TEvdevCapabilities caps;
    caps.Keys = ParseCapabilityBitmap(ReadLine(dev / "capabilities" / "key"));
    caps.Abs = ParseCapabilityBitmap(ReadLine(dev / "capabilities" / "abs"));
    caps.Props = ParseCapabilityBitmap(ReadLine(dev / "properties"));
    if (!IsGameController(caps)) continue;
    TJoystickInfo info;
    info.Name = ReadLine(dev / "name");
    info.InstanceGuid = MakeInstanceGuid(ReadHex16(dev / "id" / "bustype"), ReadHex16(dev / "id" / "vendor"),
                                         ReadHex16(dev / "id" / "product"), ReadHex16(dev / "id" / "version"),
                                         ReadLine(dev / "uniq"));
    info.DevicePath = (fs::path(FDeviceFolder) / name).string();
    // Counting with the real decoder keeps the listed numbers in step with its button, slider and
    // hat rules; the ranges don't affect them.
    const TEvdevDecoder decoder(caps, std::vector<TEvdevAbsInfo>(caps.Abs.size()));
    info.Axes = decoder.AxisCount();
    info.Buttons = decoder.ButtonCount();
    info.Hats = decoder.HatCount();
    out.push_back(std::move(info));
  }
  return out;
}

std::unique_ptr<TJoystickDevice> TEvdevJoystickProvider::Open(const TJoystickInfo& info) {
  // O_NONBLOCK is what lets Read return once the queue is empty. Until the joystick object takes
  // fd over, each failure path must close it.
  const int fd = ::open(info.DevicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  unsigned long keyBits[(kKeyMax + 1) / (8 * sizeof(unsigned long)) + 1]{};
  unsigned long absBits[(kAbsMax + 1) / (8 * sizeof(unsigned long)) + 1]{};
  if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keyBits), keyBits) < 0 ||
      ::ioctl(fd, EVIOCGBIT(EV_ABS, sizeof absBits), absBits) < 0) {
    ::close(fd);
    return nullptr;
  }
  TEvdevCapabilities caps;
  caps.Keys = BitsOf(keyBits, std::size(keyBits), kKeyMax);
  caps.Abs = BitsOf(absBits, std::size(absBits), kAbsMax);
  std::vector<TEvdevAbsInfo> ranges;
  for (uint16_t code : caps.Abs) {
    // Zeroed first and pushed even if the query fails, so that ranges[i] still belongs to
    // caps.Abs[i].
    input_absinfo a{};
    ::ioctl(fd, EVIOCGABS(code), &a);
    ranges.push_back({a.value, a.minimum, a.maximum});
  }
  return MakeEvdevJoystick(fd, caps, ranges);
}

std::unique_ptr<TJoystickDevice> MakeEvdevJoystick(int fd, const TEvdevCapabilities& caps,
                                                   const std::vector<TEvdevAbsInfo>& ranges) {
  return std::make_unique<TEvdevJoystick>(fd, caps, ranges);
}

TJoystickProvider& SystemJoysticks() {
  // Built on the first call and shared by all callers from then on.
  static TEvdevJoystickProvider provider("/sys/class/input", "/dev/input");
  return provider;
}
