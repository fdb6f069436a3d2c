// Fixtures of the instrument tests: a situation file in a folder of its
// own, one frame's simulation record, and an instrument made without
// devices.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine3d/scenegraph/siminfo.h"
#include "foundation/ini_file.h"
#include "instruments/d2d_instrument_style.h"
#include "kvlib/units/units.h"

namespace instrument_testing {

class TIniFixture {
 public:
  explicit TIniFixture(const std::string& Text = "") {
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("instrument_fixture_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "situation.ini").string();
    std::ofstream(path_, std::ios::binary) << Text;
  }
  ~TIniFixture() { std::filesystem::remove_all(dir_); }
  const std::string& Path() const { return path_; }
  std::string Text() const {
    std::ifstream f(path_, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

inline TSimInfo Frame(float DT, double DateTime = 0) {
  TSimInfo s{};
  s.DT = DT;
  s.Rate = DT > 0 ? 1 / DT : 0;
  s.RealDT = DT;
  s.DateTime = DateTime;
  return s;
}

// An instrument without devices, with the units table ready.
template <class T>
std::unique_ptr<T> Make() {
  kvlib::UnitsInitialize();
  static const TD2DInstrumentStyle style;
  return std::unique_ptr<T>(new T(nullptr, nullptr, nullptr, style));
}

// Saves Instrument's settings under Section and loads them into Other.
template <class T>
void RoundTrip(T& Instrument, T& Other, const std::string& Section, bool Flag = true) {
  TIniFixture file;
  {
    TKorvaalIniFile ini(file.Path(), false);
    Instrument.SaveSettings(ini, Section, Flag);
    ini.SaveToFile();
  }
  TKorvaalIniFile ini(file.Path(), true);
  Other.LoadSettings(ini, Section);
}

constexpr double kDeg = 3.14159265358979323846 / 180;

}  // namespace instrument_testing
