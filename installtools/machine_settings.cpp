#include "installtools/machine_settings.h"

#include <dlfcn.h>

#include <cstdlib>
#include <vector>

#include "platform/core/settings_store.h"

namespace installtools {

std::string MachineSettingsFile() {
  const char* env = std::getenv("KV_MACHINE_CONFIG");
  std::string folder;
  if (env && *env) {
    folder = env;
  } else {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&MachineSettingsFile), &info) && info.dli_fname) {
      folder = info.dli_fname;
      size_t slash = folder.rfind('/');
      folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    }
    folder += "/etc";
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + TSettingsStore::kFileName;
}

std::string ReadMachineText(std::string_view key, std::string_view name) {
  TSettingsStore& store = TSettingsStore::ForFile(MachineSettingsFile());
  TRegDataType type = rdUnknown;
  std::string data;
  if (!store.ReadValue(key, name, type, data)) return {};
  if (type != rdString && type != rdExpandString) return {};
  while (!data.empty() && data.back() == '\0') data.pop_back();
  return data;
}

int CountMachineSubKeys(std::string_view key) {
  TSettingsStore& store = TSettingsStore::ForFile(MachineSettingsFile());
  std::vector<std::string> names;
  if (!store.KeyNames(key, names)) return 0;
  return static_cast<int>(names.size());
}

}  // namespace installtools
