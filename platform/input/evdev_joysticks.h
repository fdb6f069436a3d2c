// Game controllers on Linux event devices.
//
// The list comes from the input class folder of sysfs (one folder per
// event device with its name, ids and capability bitmaps), so that it can
// be built from a fake folder in tests. Only game controllers are listed:
// absolute X and Y plus joystick or gamepad buttons, and never a touchpad,
// pointer or accelerometer.
//
// Decoding: axes are rescaled from their reported ranges to 0..65535;
// X, Y, Z, RX, RY, RZ fill the six axes, the first two of throttle, rudder,
// wheel, gas and brake the sliders; hat pairs become angles in hundredths
// of a degree; buttons are numbered in the order the kernel's joystick
// interface uses (joystick and gamepad buttons first, then the others),
// at most 32.
//
// The instance identity is 16 bytes: bus, vendor, product and version
// (16 bits each, little-endian), then a 64-bit FNV-1a hash of the unique
// id, so the same controller keeps it across runs and ports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input/joysticks.h"

struct TEvdevAbsInfo {
  int32_t Value = 0, Minimum = 0, Maximum = 0;
};

// What a device offers, as bit numbers of the event codes.
struct TEvdevCapabilities {
  std::vector<uint16_t> Keys;  // key and button codes, ascending
  std::vector<uint16_t> Abs;   // absolute axis codes, ascending
  std::vector<uint16_t> Props; // input properties
  bool Has(const std::vector<uint16_t>& list, uint16_t code) const;
};

// Parses a sysfs capability bitmap: hexadecimal words of 64 bits,
// separated by blanks, the most significant first.
std::vector<uint16_t> ParseCapabilityBitmap(const std::string& text);
bool IsGameController(const TEvdevCapabilities& caps);
TInstanceGuid MakeInstanceGuid(uint16_t bus, uint16_t vendor, uint16_t product, uint16_t version,
                               const std::string& uniqueId);

// Turns the events of one device into the state record.
class TEvdevDecoder {
 public:
  // Ranges[i] belongs to caps.Abs[i].
  TEvdevDecoder(const TEvdevCapabilities& caps, const std::vector<TEvdevAbsInfo>& ranges);
  // One event (type, code, value) as the device reports it.
  void Apply(uint16_t type, uint16_t code, int32_t value);
  const TJoyState& State() const noexcept { return FState; }
  uint32_t ButtonCount() const noexcept { return uint32_t(FButtons.size()); }
  uint32_t HatCount() const noexcept { return FHatCount; }
  uint32_t AxisCount() const noexcept { return FAxisCount; }

  // Axis value V of a range as 0..65535 (the middle for an empty range).
  static int32_t Rescale(int32_t v, int32_t minimum, int32_t maximum) noexcept;
  // Hat angle from two axis values of a range (centred: kHatCentred).
  static uint32_t HatAngle(int32_t x, int32_t y, const TEvdevAbsInfo& xr, const TEvdevAbsInfo& yr) noexcept;

 private:
  void UpdateHat(int hat);

  TJoyState FState{};
  std::vector<uint16_t> FButtons;                  // button n's key code
  int32_t* FAxisSlot[0x40]{};                      // by absolute code
  TEvdevAbsInfo FRanges[0x40]{};
  int32_t FHatRaw[8]{};
  uint32_t FHatCount = 0;
  uint32_t FAxisCount = 0;
};

// A controller reading events from Fd (an event device, or any stream of
// input_event records), which it closes. Events between a report of
// dropped events and the next report are skipped and the state is asked
// anew. The end of the stream or an error of the device is a failed read.
std::unique_ptr<TJoystickDevice> MakeEvdevJoystick(int fd, const TEvdevCapabilities& caps,
                                                   const std::vector<TEvdevAbsInfo>& ranges);

class TEvdevJoystickProvider : public TJoystickProvider {
 public:
  TEvdevJoystickProvider(std::string classFolder, std::string deviceFolder)
      : FClassFolder(std::move(classFolder)), FDeviceFolder(std::move(deviceFolder)) {}
  std::vector<TJoystickInfo> Enumerate() override;
  std::unique_ptr<TJoystickDevice> Open(const TJoystickInfo& info) override;

 private:
  std::string FClassFolder, FDeviceFolder;
};
