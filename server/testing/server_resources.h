// The delivered pictures a server window reads at once: the empty chart,
// the buoy pictures and the cloud previews, copied into a test's program
// folder.
#pragma once

#include <filesystem>
#include <string>

inline void CopyServerResources(const std::string& ProgramFolder) {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(KV_SOURCE_DIR) / "content/resource", to = fs::path(ProgramFolder) / "resource";
  fs::create_directories(to / "interface");
  fs::copy_file(from / "interface/EmptyChart.bmp", to / "interface/EmptyChart.bmp",
                fs::copy_options::overwrite_existing);
  fs::copy(from / "buoys", to / "buoys", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::create_directories(to / "environment");
  for (int i = 0; i < 4; ++i) {
    const std::string name = "cloud00" + std::to_string(i) + ".tga";
    fs::copy_file(from / "environment" / name, to / "environment" / name, fs::copy_options::overwrite_existing);
  }
}
