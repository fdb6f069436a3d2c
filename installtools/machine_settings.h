// The per-machine settings store as the installer library finds it.
//
// The library runs inside an outside setup program, whose folder holds no
// store, so the store is looked for beside the library's own file
// ("etc/settings.txt" in its folder, found through dladdr), unless
// KV_MACHINE_CONFIG names the folder (as for the programs). Only read.
#pragma once

#include <string>
#include <string_view>

namespace installtools {

std::string MachineSettingsFile();

// The text value name of key, or an empty text when the store, the key or
// the value is missing or the value is not a text.
std::string ReadMachineText(std::string_view key, std::string_view name);

// The number of direct sub-keys of key; 0 when it is missing.
int CountMachineSubKeys(std::string_view key);

}  // namespace installtools
