/*
 * Finds the machine settings file and answers questions about its keys. Both readers work out the
 * path anew on each call, so a changed KV_MACHINE_CONFIG counts from the next call on, and ask for
 * the store of that path. Without the variable the path hangs on OwnFile, which asks the loader
 * first and falls back on the running program.
 */
#include "installtools/machine_settings.h"

#include <dlfcn.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/settings_store.h"

namespace installtools {

namespace {

// The absolute path of the file that holds this code: the library, or the
// program it is linked into. dladdr answers the name it was loaded by,
// which may be relative.
std::string OwnFile() {
  Dl_info info{};
  // A name without a slash is passed over, as realpath would resolve it against the current
  // folder.
  if (::dladdr(reinterpret_cast<void*>(&OwnFile), &info) && info.dli_fname &&
      std::strchr(info.dli_fname, '/')) {
    if (char* real = ::realpath(info.dli_fname, nullptr)) {
      std::string r = real;
      std::free(real);
      return r;
    }
  }
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminator, so the length comes from n.
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string MachineSettingsFile() {
  const char* env = std::getenv("KV_MACHINE_CONFIG");
  std::string folder;
  if (env && *env) {
    folder = env;
  } else {
    std::string file = OwnFile();
    size_t slash = file.rfind('/');
    // With no own path known, this gives ./etc.
    folder = (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/etc";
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
