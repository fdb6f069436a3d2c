// The settings of one multiplayer session: name, sailing area, match course
// and rules, and the environment every joining simulator receives. Saved
// and opened as INI files with the extension ".mps".
//
// Values from a file are checked as they are read, since the server sends
// them to every client: numbers that are not finite or out of range keep the
// session's current value, angles are brought into [0, 2π). A load works on
// a copy, so a file that fails leaves the session as it was; a save writes a
// temporary file beside the target and renames it into place.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/interfaces.h"
#include "server/server_buoy.h"

struct TSessionCloudLayer {
  float Height = 0;  // m
  uint8_t CloudType = 0;
  bool Visible = false;
};

struct TSessionUserWave {
  float Height = 0;     // m
  float Length = 10;    // m
  float Direction = 0;  // rad
  bool Active = false;
};

// The server's own program GUID, also presented by simulators that join.
extern const TGUID ServerApplicationGUID;

class TMultiplayerSession {
 public:
  static constexpr int MaxStartBuoys = 2;
  static constexpr int MaxFinishBuoys = 2;
  // Buoys read from one file at most; the rest of a larger count is dropped.
  static constexpr int MaxFileBuoys = 1024;
  static constexpr uint8_t CloudTypeCount = 6;

  explicit TMultiplayerSession(const TGUID& applicationGUID);
  TMultiplayerSession(const TMultiplayerSession&) = delete;
  TMultiplayerSession& operator=(const TMultiplayerSession&) = delete;

  // Raises Exception "TMultiplayerSession.LoadFromFile: Invalid header."
  // for a file of another application, EConvertError for unreadable GUID,
  // version or date-time texts, the INI file's errors otherwise; on any
  // failure the session is unchanged.
  void LoadFromFile(const std::string& path);
  // On failure the previous file stays whole.
  void SaveToFile(const std::string& path);
  // Everything but the application GUID and the time zone; buoys are
  // copied in order with their kinds.
  void Assign(const TMultiplayerSession& source);

  // A change clears all buoys: the course belongs to one scenery.
  void SetSceneryGUID(const TGUID& guid);
  void SetSceneryVersion(uint32_t version);
  const TGUID& SceneryGUID() const noexcept { return FSceneryGUID; }
  uint32_t SceneryVersion() const noexcept { return FSceneryVersion; }
  const TGUID& ApplicationGUID() const noexcept { return FApplicationGUID; }
  // Into [0, 2π) by whole turns.
  void SetWindDirection(float angle);

  // Of NextBuoyKind; start and finish buoys only while fewer than two
  // exist. Marks the session modified even when nothing was added.
  void AddBuoy(double x, double y);
  // Index into AllBuoys (out of range: nothing happens). With partner, the
  // blue or yellow buoy at the same position of the other colour's list
  // goes too.
  void DeleteBuoy(int index, bool withPartner);
  void ClearBuoys();

  int BuoyCount() const noexcept { return static_cast<int>(FAllBuoys.size()); }
  const TServerBuoy& Buoy(int index) const { return *FAllBuoys.at(static_cast<size_t>(index)); }
  // For moving a buoy; its kind stays.
  TServerBuoy& Buoy(int index) { return *FAllBuoys.at(static_cast<size_t>(index)); }
  // The kind lists share the buoys of the list of all buoys.
  const std::vector<const TServerBuoy*>& StartBuoys() const noexcept { return FKindLists[BuoyKindStart]; }
  const std::vector<const TServerBuoy*>& FinishBuoys() const noexcept { return FKindLists[BuoyKindFinish]; }
  const std::vector<const TServerBuoy*>& BlueBuoys() const noexcept { return FKindLists[BuoyKindBlue]; }
  const std::vector<const TServerBuoy*>& YellowBuoys() const noexcept { return FKindLists[BuoyKindYellow]; }

  // Environment (m, s, K, Pa, rad, m/s).
  float AirPressureDelta = 0;
  float AirTemperature = 288.16f;
  float AirVisibility = 3000;
  std::array<TSessionCloudLayer, 4> CloudLayers{};
  float WaterDirection = 0;
  float WaterSpeed = 0;
  float WaterTemperature = 285.16f;
  float Breaking = 0.5f;
  // 0 none, 1 automatic waves, 2 user waves.
  uint8_t WaveMode = 1;
  float AutoAngle = 0.2617994f;
  float AutoDev1 = 0.65f;
  float AutoDev2 = 0.6f;
  float AutoSlope1 = 0.02f;
  float AutoSlope2 = 0.01f;
  std::array<TSessionUserWave, 5> UserWaves{};
  // TDateTime, local time of the scenery.
  double DateTime = 0;
  // 0 user-defined, 1 system time, 2 fixed.
  uint8_t TimeType = 0;
  std::string Name = "Ondrevik Helm";
  std::string SceneryName;
  // Not stored: set from the session's scenery by the window.
  uint8_t TimeZone = 0;
  float WindDirectionAvg = 1.5707964f;
  float WindDirectionPeriod = 60;
  float WindDirectionVar = 0;
  float WindSpeedAvg = 6.4f;
  float WindSpeedPeriod = 60;
  float WindSpeedVar = 0;
  bool Modified = false;
  // The kind AddBuoy uses (0..3).
  uint8_t NextBuoyKind = BuoyKindStart;
  uint32_t CountDownTime = 120;  // s
  bool UserCanStart = true;

 private:
  void ReadFrom(const std::string& path);
  void AddBuoyOfKind(uint8_t kind, double x, double y);

  TGUID FApplicationGUID;
  TGUID FSceneryGUID{};
  uint32_t FSceneryVersion = 0;
  std::vector<std::unique_ptr<TServerBuoy>> FAllBuoys;
  std::array<std::vector<const TServerBuoy*>, 4> FKindLists;
};
