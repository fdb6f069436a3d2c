// LabJack boxes as joystick devices: naming, identity and the per-axis
// voltage calibration kept in the registry.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine3d/input/direct_input.h"
#include "foundation/registry_settings.h"
#include "platform/core/numbers.h"

// Describes a box by its serial number and maps its axis voltages to raw positions 0..65535.
// CreateLabJack stores the serial in the GUID first, because RegistryKey derives the calibration
// key from it. Loading an axis goes through SetAxisCalibration, which replaces disordered limits,
// derives one slope for each side of the centre and writes changes back. VoltageToRaw then applies
// these slopes, with the centre at 32768.
int32_t LabJackVoltageToRaw(const TLabJackAxisCalibration& a, float volts) noexcept {
  int32_t raw;
  // NaN is tested first: it fails every comparison below and would reach the integer conversion,
  // which is undefined for it.
  if (std::isnan(volts))
    raw = 32768;
  else if (volts <= a.Min)
    raw = 0;
  else if (volts <= a.Center)
    raw = int32_t(std::nearbyint((double(volts) - a.Min) * a.ScaleLow));
  else if (volts >= a.Max)
    raw = 65535;
  else
    raw = int32_t(std::nearbyint((double(volts) - a.Center) * a.ScaleHigh)) + 32768;
  raw = raw < 0 ? 0 : raw > 65535 ? 65535 : raw;
  // Mirroring moves the centre by one step: 32768 becomes 32767.
  return a.Reverse ? 65535 - raw : raw;
}

std::unique_ptr<TDIDeviceDesc> TDIDeviceDesc::CreateLabJack(int32_t serial, int32_t localID) {
  auto d = std::make_unique<TDIDeviceDesc>();
  d->Caps.Flags = 3;  // attached, polled
  d->Caps.DevType = 0x11;
  d->Caps.Axes = 8;
  d->IsLabJack = true;
  d->Name = "LabJack " + IntToStr(localID) + " (SerialNr " + IntToStr(serial) + ")";
  const uint32_t s = uint32_t(serial);
  // Lowest byte first, the other twelve zero; SerialNumber reads the same order back.
  uint8_t bytes[16] = {uint8_t(s), uint8_t(s >> 8), uint8_t(s >> 16), uint8_t(s >> 24)};
  std::memcpy(&d->InstanceGuid, bytes, sizeof bytes);
  d->LocalID = localID;
  d->Calibration = std::make_unique<std::array<TLabJackAxisCalibration, 8>>();
  const std::string key = d->RegistryKey();
  for (int axis = 7; axis >= 0; --axis) d->LoadAxisCalibration(key, axis);
  return d;
}

int32_t TDIDeviceDesc::SerialNumber() const noexcept {
  uint8_t b[4];
  std::memcpy(b, &InstanceGuid, 4);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// The unsigned cast gives a negative serial plain hex digits too; 1234 becomes 000004D2.
std::string TDIDeviceDesc::RegistryKey() const { return "LabJack\\" + IntToHex(uint32_t(SerialNumber()), 8); }

namespace {
std::string AxisValue(int axis, const char* what) { return "Axis" + IntToStr(axis) + what; }

// A stored value beyond the float range reads as no number, so that the
// calibration falls back to its defaults.
float StoredVolts(const std::string& key, const std::string& name, double def) {
  const double v = RegReadFloatDef(rsUserProgram, key, name, def);
  // A stored NaN also fails this comparison, and no out-of-range double reaches the float cast.
  return std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : std::numeric_limits<float>::quiet_NaN();
}
}  // namespace

void TDIDeviceDesc::LoadAxisCalibration(const std::string& key, int axis) {
  const float center = StoredVolts(key, AxisValue(axis, "Center"), 0.0);
  const float min = StoredVolts(key, AxisValue(axis, "Min"), -10.0);
  const float max = StoredVolts(key, AxisValue(axis, "Max"), 10.0);
  const bool reverse = RegReadBool(rsUserProgram, key, AxisValue(axis, "Reverse"), false);
  SetAxisCalibration(axis, reverse, center, min, max);
}

void TDIDeviceDesc::SetAxisCalibration(int axis, bool reverse, float center, float min, float max) {
  if (!Calibration || axis < 0 || axis > 7) return;
  // Negated so that a NaN in any of the three fails as well. The strict order also keeps both
  // divisors below above zero. Reverse survives the replacement.
  if (!(min < center && center < max)) {
    min = -10;
    center = 0;
    max = 10;
  }
  TLabJackAxisCalibration& a = (*Calibration)[size_t(axis)];
  if (a.Center == center && a.Min == min && a.Max == max && a.Reverse == reverse) return;
  a.Center = center;
  a.Min = min;
  a.Max = max;
  a.Reverse = reverse;
  // For -10, 0, 10 the slopes are 3276.8 and 3276.7 per volt, as the upper half has one step less.
  a.ScaleLow = 32768.0 / (double(center) - min);
  a.ScaleHigh = 32767.0 / (double(max) - center);
  SaveAxisCalibration(axis);
}

void TDIDeviceDesc::SaveAxisCalibration(int axis) {
  if (!Calibration || axis < 0 || axis > 7) return;
  const TLabJackAxisCalibration& a = (*Calibration)[size_t(axis)];
  const std::string key = RegistryKey();
  RegWriteFloat(rsUserProgram, key, AxisValue(axis, "Center"), a.Center);
  RegWriteFloat(rsUserProgram, key, AxisValue(axis, "Min"), a.Min);
  RegWriteFloat(rsUserProgram, key, AxisValue(axis, "Max"), a.Max);
  RegWriteBool(rsUserProgram, key, AxisValue(axis, "Reverse"), a.Reverse);
}

int32_t TDIDeviceDesc::VoltageToRaw(int axis, float volts) const {
  // The 0 returned here equals a valid low-end position, so callers cannot tell them apart.
  if (!Calibration || axis < 0 || axis > 7) return 0;
  return LabJackVoltageToRaw((*Calibration)[size_t(axis)], volts);
}
