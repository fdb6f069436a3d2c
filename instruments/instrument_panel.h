// TInstrumentPanel: owns the eleven instruments of the simulator on the
// desktop of the 3D view, in the order of its name table; an instrument's
// name is also its INI section. It binds them to the boat and the scenery,
// hands them the display units, replaces the engine dashboard for each
// loaded boat and takes the boat's per-frame feed.
//
// Instruments are reached by index only: the dashboard is freed and made
// again, so no pointer to an instrument is kept across a replacement. The
// panel frees its instruments itself and so must go before its desktop,
// which would otherwise free them as its children.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "boat/boat_frames.h"
#include "boat/boat_services.h"
#include "instruments/d2d_instrument_style.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_control.h"

class TBoat;
class TD2DDesktop;
class TD2DInstrument;
class TDXChartViewer;
class TEngineInstr;
class TExtScene;
class TKorvaalIniFile;
class TScenery;
namespace kvlib {
class IGeodeticCalibration;
}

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

class TInstrumentPanel : public IBoatInstrumentPanel {
 public:
  // Creates the eleven instruments on Desktop; each gets OnClose as its
  // close event. EmptyChartFile is the chart shown without a scenery.
  TInstrumentPanel(TD2DDesktop* Desktop, TExtScene* Environment, TD2DNotifyEvent OnClose, uint8_t SoundGroup,
                   const TD2DInstrumentStyle& Style, std::string EmptyChartFile);
  // Frees the instruments, index 0 first.
  ~TInstrumentPanel() override;
  TInstrumentPanel(const TInstrumentPanel&) = delete;
  TInstrumentPanel& operator=(const TInstrumentPanel&) = delete;

  // The instrument at Index 0..10, or none outside that range.
  TD2DInstrument* GetInstrument(int32_t Index) const {
    return Index >= 0 && Index < InstrumentCount ? Instruments[size_t(Index)] : nullptr;
  }
  TEngineInstr* EngineInstrument() const;
  TDXChartViewer* Chart() const;

  // Only when Value differs from the bound boat.
  void SetBoat(TBoat* Value);
  TBoat* Boat() const { return FBoat; }
  void SetScenery(TScenery* Value);
  TScenery* Scenery() const { return FScenery; }
  void SetDisplayUnits(kvlib::TUnitCode Distance, kvlib::TUnitCode Depth, kvlib::TUnitCode Speed,
                       kvlib::TUnitCode Temperature, kvlib::TUnitCode Mass, kvlib::TUnitCode Volume);
  // Replaces the dashboard by Variant at the old one's place and
  // visibility; it has no boat until the next SetBoat.
  void SetEngineInstrument(TEngineInstrument Variant, const TD2DInstrumentStyle& Style);
  void LoadSettings(TKorvaalIniFile& Ini);
  // Flag: true only in the ordinary run mode.
  void SaveSettings(TKorvaalIniFile& Ini, bool Flag);
  void RestartSimulation(const TSimInfo& SimInfo);

  // The boat's feed, passed on to the instruments.
  void SetDepth(float Depth, float DT) override;
  void SetLogSpeed(float Speed, float DT) override;
  void SetHeading(float Heading, float DT) override;
  void SetWind(const TCoord3D& Wind, float DT) override;
  void SetApparentWind(const TCoord3D& Wind, float DT) override;
  void SetAirPressure(float Pa) override;
  void SetTemperature(float Kelvin) override;
  // The GPS reads positions while it has been told of a scenery.
  bool GPSPositionMode() override;
  void SetGPSScenePosition(const TCoord3DDbl& Position) override;
  void SetGPSGeoPosition(const kvlib::SGeoCoord3D& Position) override;
  void SetGPSSpeed(float Speed) override;
  void SetGPSCourse(float Course) override;
  void SetVector(int32_t Index, const TCoord3D& Vector, float DT) override;
  void SetChartTime(const TCoord3D&, float) override {}
  void SetChartBoatPosition(const TCoord3DDbl& Position) override;
  void UpdateFromBoat() override {}

  // Sound group of every instrument sound.
  uint8_t SoundGroup = 0;
  TCtrlBorder* Border = nullptr;
  TExtScene* Environment = nullptr;
  std::string EmptyChartFile;
  std::array<TD2DInstrument*, InstrumentCount> Instruments{};
  std::array<kvlib::TUnitCode, 6> DisplayUnits{};
  // A chart or empty chart that cannot be read: its message.
  std::function<void(const std::string& Message)> OnError;

 private:
  // Calibrated to the 20 km square about the scene origin, with one
  // reference for the caller; none without a readable empty chart.
  kvlib::IGeodeticCalibration* EmptyChartCalibration();
  void Adopt(TD2DInstrument* Instrument);
  void BindScenery();

  TD2DDesktop* FDesktop;
  TD2DNotifyEvent FOnClose;
  TBoat* FBoat = nullptr;
  TScenery* FScenery = nullptr;
};
