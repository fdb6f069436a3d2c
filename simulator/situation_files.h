// Situation files: the reader and writer of everything a run starts from
// again (scenery, boat and its place, match buoys, cameras, time, clouds,
// weather, water and waves, and a few switches of the simulator window).
//
// The file is an INI file of the system's own form (foundation/ini_file.h).
// Counts and indices read from it are bounded: at most kMaxSituationBuoys
// buoys, buoy kinds 0 to 3, at most TBoatSim::kMaxCameras cameras, cloud
// types within the cloud table. A malformed file, or a boat, scenery or
// buoy that does not load, is reported through the window's warning in the
// system's words and the run goes on with the defaults of what failed; the
// file itself is never changed by reading.
//
// Writing builds the whole file beside the target and renames it into
// place, so a failed write leaves the previous file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TBoatSim;
class TBuoy;
class TKorvaalIniFile;

// A match buoy of a situation: kind 0 "Start buoy", 1 "Finish Buoy",
// 2 "Blue buoy", 3 "Yellow buoy"; scene position, m.
struct TPlacedBuoy {
  int32_t Kind = 0;
  double X = 0, Y = 0;
};

// The header value of every situation file the simulator writes.
inline constexpr const char* kSituationHeaderGUID = "{3C9A71D2-0B4E-4F6A-9D21-7E58C40A1F93}";
inline constexpr int32_t kMaxSituationBuoys = 256;

// Fade stages shown while a situation is applied.
inline constexpr uint32_t kStageInitializing = 0;
inline constexpr uint32_t kStageLoadingSituation = 1;
inline constexpr uint32_t kStageLoadingScenery = 2;
inline constexpr uint32_t kStageLoadingBoat = 3;
inline constexpr uint32_t kStageUpdatingEnvironment = 4;
// "Initializing..." ... "Updating environment..."; "" outside 0..4.
std::string FadeStageText(uint32_t Stage);

// The sections of the instrument panel's instruments.
inline constexpr const char* kInstrumentSections[] = {"Autopilot", "ChartViewer", "Clock", "Compass",
                                                     "EchoSounder", "EngineInstr", "GPS", "Log",
                                                     "Meteo", "Vector", "WaterBallast"};

// The instruments' share of a situation while there is no panel (a run
// without the overlay, the window-less runs):
// each instrument section of the situation read last, kept as it stood
// and written back unchanged, so that layouts made elsewhere survive a run
// and its save.
class TInstrumentSettings {
 public:
  // Replaces what is kept with the instrument sections of Ini.
  void LoadSettings(TKorvaalIniFile& Ini);
  void SaveSettings(TKorvaalIniFile& Ini) const;
  bool Empty() const noexcept { return FSections.empty(); }

 private:
  struct TSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
  };
  std::vector<TSection> FSections;
};

// What the reader and writer need of the simulator window.
class ISituationWindow {
 public:
  virtual ~ISituationWindow() = default;
  virtual bool StatusBarVisible() const = 0;
  virtual void SetStatusBarVisible(bool Value) = 0;
  virtual int32_t SteeringWheelMode() const = 0;
  virtual void SetSteeringWheelMode(int32_t Value) = 0;
  virtual bool Mooring() const = 0;
  virtual void SetMooring(bool Value) = 0;
  // One frame of the fade overlay with the stage's text.
  virtual void RenderStage(uint32_t Stage) = 0;
  // A problem the user should hear of; the run goes on.
  virtual void SituationWarning(const std::string& Text) = 0;
  // True in a multiplayer run with a session client: only the window's
  // switches and the cameras are read and written.
  virtual bool SessionRun() const = 0;
  // Mode 1 without a client writes nothing beyond the header.
  virtual bool SessionModeWithoutClient() const { return false; }
  // The instruments' sections: the panel's own settings, or what stands
  // for it.
  virtual void LoadInstrumentSettings(TKorvaalIniFile& Ini) = 0;
  virtual void SaveInstrumentSettings(TKorvaalIniFile& Ini) = 0;
  // The situation's buoys: one placed in the scene (the window lists it on
  // its chart), and the list written back (kind and present position).
  virtual void BuoyPlaced(int32_t Kind, TBuoy* Buoy) = 0;
  virtual std::vector<TPlacedBuoy> PlacedBuoys() const = 0;
};

// The window's switches kept in plain fields: the window-less runs (tests,
// benchmarks) and the defaults of a situation without them.
class TSituationSwitches : public ISituationWindow {
 public:
  bool StatusBarVisible() const override { return StatusBar; }
  void SetStatusBarVisible(bool Value) override { StatusBar = Value; }
  int32_t SteeringWheelMode() const override { return WheelMode; }
  void SetSteeringWheelMode(int32_t Value) override { WheelMode = Value; }
  bool Mooring() const override { return MooringOn; }
  void SetMooring(bool Value) override { MooringOn = Value; }
  void RenderStage(uint32_t Stage) override { LastStage = Stage; }
  void SituationWarning(const std::string& Text) override { Warnings += Text + "\n"; }
  bool SessionRun() const override { return Session; }
  void LoadInstrumentSettings(TKorvaalIniFile& Ini) override { InstrumentSections.LoadSettings(Ini); }
  void SaveInstrumentSettings(TKorvaalIniFile& Ini) override { InstrumentSections.SaveSettings(Ini); }
  // Kind and position as placed.
  void BuoyPlaced(int32_t Kind, TBuoy* Buoy) override;
  std::vector<TPlacedBuoy> PlacedBuoys() const override { return Buoys; }

  bool StatusBar = true;
  int32_t WheelMode = 1;
  bool MooringOn = false;
  bool Session = false;
  uint32_t LastStage = 0;
  std::string Warnings;
  TInstrumentSettings InstrumentSections;
  std::vector<TPlacedBuoy> Buoys;
};

// Reads FileName into the run (a missing file reads as empty). BuoyFolder
// holds the buoy files ("Start buoy.buo" ...).
void ReadSituation(const std::string& FileName, TBoatSim& Sim, ISituationWindow& Window,
                   const std::string& BuoyFolder);
// The same from an open file.
void ReadSituation(TKorvaalIniFile& Ini, TBoatSim& Sim, ISituationWindow& Window, const std::string& BuoyFolder);

// Writes the run's state to FileName, creating its folders; Description
// (may be empty) is stored for the current language. Raises the INI
// file's or the file system's error when the place cannot be written.
void WriteSituation(const std::string& FileName, const std::string& Description, TBoatSim& Sim,
                    ISituationWindow& Window);
