// The per-user "Devices" settings of the device layer: the device choice
// and the window placement.
//
// The device layer reads and writes them through this small interface;
// by default they live under the per-user program key, subkey "Devices",
// of the program's settings. Tests install an in-memory store
// (SetD3DSettings).
#pragma once

#include <cstdint>
#include <map>
#include <string>

class TD3DSettings {
 public:
  virtual ~TD3DSettings() = default;
  // The stored value, or the default when it is missing or of another type.
  virtual int32_t ReadInteger(const std::string& name, int32_t def) = 0;
  virtual bool ReadBool(const std::string& name, bool def) = 0;
  virtual std::string ReadString(const std::string& name, const std::string& def) = 0;
  virtual void WriteInteger(const std::string& name, int32_t value) = 0;
  virtual void WriteBool(const std::string& name, bool value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
};

// Values kept in memory; names compared exactly.
class TD3DMemorySettings : public TD3DSettings {
 public:
  int32_t ReadInteger(const std::string& name, int32_t def) override;
  bool ReadBool(const std::string& name, bool def) override;
  std::string ReadString(const std::string& name, const std::string& def) override;
  void WriteInteger(const std::string& name, int32_t value) override;
  void WriteBool(const std::string& name, bool value) override;
  void WriteString(const std::string& name, const std::string& value) override;
  void Clear();

 private:
  std::map<std::string, int32_t> FIntegers;
  std::map<std::string, std::string> FStrings;
};

// The per-user program key's "Devices" subkey. Readers answer the default
// on any error; writers raise the settings' own error when the program
// keys are not set.
class TD3DRegistrySettings : public TD3DSettings {
 public:
  int32_t ReadInteger(const std::string& name, int32_t def) override;
  bool ReadBool(const std::string& name, bool def) override;
  std::string ReadString(const std::string& name, const std::string& def) override;
  void WriteInteger(const std::string& name, int32_t value) override;
  void WriteBool(const std::string& name, bool value) override;
  void WriteString(const std::string& name, const std::string& value) override;
};

// The store in use; never null.
TD3DSettings& D3DSettings();
// Installs a store (not owned; null returns to the registry store).
void SetD3DSettings(TD3DSettings* settings);
