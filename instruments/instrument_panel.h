// TInstrumentPanel: owns the eleven instruments of the simulator, in the
// order of its name table; an instrument's name is also its INI section.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

class TD2DInstrument;

inline constexpr int32_t InstrumentCount = 11;

enum TInstrumentIndex : int32_t {
  iiAutopilot = 0,
  iiChartViewer,
  iiClock,
  iiCompass,
  iiEchoSounder,
  iiEngineInstr,
  iiGPS,
  iiLog,
  iiMeteo,
  iiVector,
  iiWaterBallast,
};

inline constexpr std::array<std::string_view, InstrumentCount> InstrumentNames{
    "Autopilot", "ChartViewer", "Clock", "Compass", "EchoSounder", "EngineInstr",
    "GPS",       "Log",         "Meteo", "Vector",  "WaterBallast"};

class TInstrumentPanel {
 public:
  TInstrumentPanel() = default;
  TInstrumentPanel(const TInstrumentPanel&) = delete;
  TInstrumentPanel& operator=(const TInstrumentPanel&) = delete;

  // The instrument at Index 0..10, or none outside that range.
  TD2DInstrument* GetInstrument(int32_t Index) const {
    return Index >= 0 && Index < InstrumentCount ? Instruments[size_t(Index)] : nullptr;
  }

  std::array<TD2DInstrument*, InstrumentCount> Instruments{};
};
