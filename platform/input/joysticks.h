// Game controllers as the input layer above reads them: a fixed 80-byte
// state record, read whole, and a list of the attached controllers with a
// stable instance identity.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Axes run 0..65535; hats are hundredths of a degree clockwise from up,
// 0xFFFFFFFF when centred; a button byte has bit 7 set while pressed.
struct TJoyState {
  int32_t X, Y, Z;
  int32_t Rx, Ry, Rz;
  int32_t Slider[2];
  uint32_t POV[4];
  uint8_t Buttons[32];
};
static_assert(sizeof(TJoyState) == 80);

inline constexpr uint32_t kHatCentred = 0xFFFFFFFFu;

using TInstanceGuid = std::array<uint8_t, 16>;

struct TJoystickInfo {
  std::string Name;
  TInstanceGuid InstanceGuid{};
  std::string DevicePath;  // the event device to open
  uint32_t Axes = 0;
  uint32_t Buttons = 0;    // at most 32
  uint32_t Hats = 0;       // at most 4
};

class TJoystickDevice {
 public:
  virtual ~TJoystickDevice() = default;
  // The state after every event waiting; false when the device is gone or
  // cannot be read (State is left as it was).
  virtual bool Read(TJoyState& state) = 0;
};

class TJoystickProvider {
 public:
  virtual ~TJoystickProvider() = default;
  virtual std::vector<TJoystickInfo> Enumerate() = 0;
  // Null when the controller is no longer there.
  virtual std::unique_ptr<TJoystickDevice> Open(const TJoystickInfo& info) = 0;
};

// The Linux event devices: /sys/class/input for the list, /dev/input for
// the devices.
TJoystickProvider& SystemJoysticks();
