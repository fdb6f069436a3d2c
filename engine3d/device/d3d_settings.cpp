/*
 * Reads and writes named settings, either in the registry's "Devices" subkey or in two maps in
 * memory. Callers go through D3DSettings(), which picks the store anew at each call: the installed
 * one, else the registry store. The registry store keeps no values itself and passes each call on.
 */
#include "engine3d/device/d3d_settings.h"

#include "foundation/registry_settings.h"

namespace {
const std::string kDevicesKey = "Devices";
}  // namespace

int32_t TD3DRegistrySettings::ReadInteger(const std::string& name, int32_t def) {
  return RegReadInteger(rsUserProgram, kDevicesKey, name, def);
}

bool TD3DRegistrySettings::ReadBool(const std::string& name, bool def) {
  return RegReadBool(rsUserProgram, kDevicesKey, name, def);
}

std::string TD3DRegistrySettings::ReadString(const std::string& name, const std::string& def) {
  std::string value;
  RegReadStringDef(rsUserProgram, kDevicesKey, name, def, value);
  return value;
}

void TD3DRegistrySettings::WriteInteger(const std::string& name, int32_t value) {
  RegWriteInteger(rsUserProgram, kDevicesKey, name, value);
}

void TD3DRegistrySettings::WriteBool(const std::string& name, bool value) {
  RegWriteBool(rsUserProgram, kDevicesKey, name, value);
}

void TD3DRegistrySettings::WriteString(const std::string& name, const std::string& value) {
  RegWriteString(rsUserProgram, kDevicesKey, name, value);
}

int32_t TD3DMemorySettings::ReadInteger(const std::string& name, int32_t def) {
  auto it = FIntegers.find(name);
  return it == FIntegers.end() ? def : it->second;
}

// Booleans share the integer map, so any stored integer other than 0 reads as true.
bool TD3DMemorySettings::ReadBool(const std::string& name, bool def) {
  auto it = FIntegers.find(name);
  return it == FIntegers.end() ? def : it->second != 0;
}

std::string TD3DMemorySettings::ReadString(const std::string& name, const std::string& def) {
  auto it = FStrings.find(name);
  return it == FStrings.end() ? def : it->second;
}

void TD3DMemorySettings::WriteInteger(const std::string& name, int32_t value) {
  // A name lives in one map at a time. Without this a string written earlier would still be
  // readable after the name became an integer.
  FStrings.erase(name);
  FIntegers[name] = value;
}

void TD3DMemorySettings::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TD3DMemorySettings::WriteString(const std::string& name, const std::string& value) {
  FIntegers.erase(name);
  FStrings[name] = value;
}

void TD3DMemorySettings::Clear() {
  FIntegers.clear();
  FStrings.clear();
}

namespace {
// Built on first use, so it is ready even for callers that run during static initialization.
TD3DRegistrySettings& RegistryStore() {
  static TD3DRegistrySettings store;
  return store;
}
TD3DSettings* gSettings = nullptr;
}  // namespace

// The reference is valid only while that store stays installed and alive.
TD3DSettings& D3DSettings() { return gSettings ? *gSettings : RegistryStore(); }

void SetD3DSettings(TD3DSettings* settings) { gSettings = settings; }
