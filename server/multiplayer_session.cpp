/*
 * Holds the settings of a session (scenery, buoys, weather, waves) and moves them to and from an
 * INI file. FAllBuoys owns the buoys, and each is also listed by pointer under its kind;
 * AddBuoyOfKind and DeleteBuoy keep the two in step. Loading reads into a separate copy and
 * assigns it only if reading did not throw; saving writes a second file and renames it over the
 * target. Changing the scenery clears the buoys, so loading and assigning set the scenery first.
 * Buoy edits set Modified, and a successful load or save resets it.
 */
#include "server/multiplayer_session.h"

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/angles.h"
#include "foundation/ini_file.h"
#include "foundation/text_conversions.h"
#include "platform/core/exceptions.h"
#include "platform/core/folders.h"
#include "server/session_date_text.h"

// ReadFrom rejects a file whose header holds a different GUID from the session's. With another
// value here, sessions built with it would refuse files saved before the change.
const TGUID ServerApplicationGUID{0x3C9A71D2, 0x0B4E, 0x4F6A, {0x9D, 0x21, 0x7E, 0x58, 0xC4, 0x0A, 0x1F, 0x93}};

namespace {

// Section and key names are the file format: a renamed section reads as missing in existing files,
// and its values fall back to their defaults.
constexpr const char* SecHeader = "header";
constexpr const char* SecSession = "session";
constexpr const char* SecScenery = "scenery";
constexpr const char* SecBuoys = "Buoys";
constexpr const char* SecEnv = "Environment";
constexpr float TwoPi = 6.28318530717958647692f;

// Numbered("BuoyType", 0) gives "BuoyType0". Buoy keys count from 0, wave and cloud keys from 1.
std::string Numbered(const char* name, int i) { return name + std::to_string(i); }

bool HasValue(TKorvaalIniFile& ini, const char* section, const std::string& name) {
  // No text of a session file holds this byte.
  static const std::string kMissing(1, '\0');
  return ini.ReadString(section, name, kMissing) != kMissing;
}

// A finite float within [lo, hi], else the current value is kept.
void ReadChecked(TKorvaalIniFile& ini, const char* name, float& value, float lo = -3.0e38f, float hi = 3.0e38f) {
  const double v = ini.ReadFloat(SecEnv, name, value);
  if (std::isfinite(v) && v >= lo && v <= hi) value = static_cast<float>(v);
}

// Reads into a copy, so a value that is not finite or lies outside plus or minus 1e6 leaves the
// previous angle in use. The result is normalized either way, and the turn count is discarded.
void ReadAngle(TKorvaalIniFile& ini, const char* name, float& value) {
  float v = value;
  ReadChecked(ini, name, v, -1.0e6f, 1.0e6f);
  int32_t turns;
  NormalizeAngleCount(v, turns, 0);
  value = v;
}

// The limit is exclusive. The check runs on the wide integer before the cast, so 300 is rejected
// instead of turning into 44.
void ReadByte(TKorvaalIniFile& ini, const char* section, const std::string& name, uint8_t& value, int limit) {
  const int32_t v = ini.ReadInteger(section, name, value);
  if (v >= 0 && v < limit) value = static_cast<uint8_t>(v);
}

}  // namespace

TMultiplayerSession::TMultiplayerSession(const TGUID& applicationGUID) : FApplicationGUID(applicationGUID) {
  const float heights[4] = {500, 1100, 1500, 3000};
  for (int i = 0; i < 4; ++i) CloudLayers[static_cast<size_t>(i)] = {heights[i], 0, i == 0};
  UserWaves[0] = {0.25f, 15, 0, true};
  UserWaves[1] = {0.25f, 20, 0.3490658f, true};
  DateTime = SessionLocalNow();
}

// Setting the same GUID again keeps the buoys; a different one removes them. Code that also adds
// buoys must therefore set the scenery first.
void TMultiplayerSession::SetSceneryGUID(const TGUID& guid) {
  if (guid == FSceneryGUID) return;
  FSceneryGUID = guid;
  ClearBuoys();
}

void TMultiplayerSession::SetSceneryVersion(uint32_t version) {
  if (version == FSceneryVersion) return;
  FSceneryVersion = version;
  ClearBuoys();
}

// An angle that is not finite or reaches 1e6 in size sets the direction to 0, whereas ReadAngle
// keeps the previous value.
void TMultiplayerSession::SetWindDirection(float angle) {
  int32_t turns;
  if (std::isfinite(angle) && std::fabs(angle) < 1.0e6f) NormalizeAngleCount(angle, turns, 0);
  else angle = 0;
  WindDirectionAvg = angle;
}

// An unknown kind or a full start or finish list drops the buoy silently; the caller gets no
// result. The kind check also keeps the index into FKindLists in range.
void TMultiplayerSession::AddBuoyOfKind(uint8_t kind, double x, double y) {
  if (kind > BuoyKindYellow) return;
  auto& list = FKindLists[kind];
  if (kind == BuoyKindStart && list.size() >= MaxStartBuoys) return;
  if (kind == BuoyKindFinish && list.size() >= MaxFinishBuoys) return;
  // The unique_ptr keeps the buoy at a fixed address, so the pointer in the kind list stays valid
  // when FAllBuoys grows.
  FAllBuoys.push_back(std::make_unique<TServerBuoy>(TServerBuoy{kind, x, y}));
  list.push_back(FAllBuoys.back().get());
}

void TMultiplayerSession::AddBuoy(double x, double y) {
  AddBuoyOfKind(NextBuoyKind, x, y);
  Modified = true;
}

// The index counts in FAllBuoys, and one out of range is ignored. Blue and yellow buoys pair by
// position in their kind lists: the third blue belongs to the third yellow, and withPartner
// removes both.
void TMultiplayerSession::DeleteBuoy(int index, bool withPartner) {
  if (index < 0 || index >= BuoyCount()) return;
  const TServerBuoy* buoy = FAllBuoys[static_cast<size_t>(index)].get();
  const TServerBuoy* partner = nullptr;
  for (uint8_t kind = 0; kind < 4; ++kind) {
    auto& list = FKindLists[kind];
    for (size_t p = 0; p < list.size(); ++p) {
      if (list[p] != buoy) continue;
      if (withPartner && (kind == BuoyKindBlue || kind == BuoyKindYellow)) {
        auto& other = FKindLists[kind == BuoyKindBlue ? BuoyKindYellow : BuoyKindBlue];
        // The partner must be found before the erase below shifts the positions. If the other list
        // is shorter, there is no partner.
        if (p < other.size()) partner = other[p];
      }
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
      break;
    }
  }
  // This frees the buoy, so its pointer had to leave the kind list first.
  FAllBuoys.erase(FAllBuoys.begin() + index);
  Modified = true;
  if (partner) {
    // The erase may have shifted the partner's index, so it is searched for by address. Passing
    // false stops the recursion, and removing the partner brings the two kind lists back in step.
    for (int i = 0; i < BuoyCount(); ++i)
      if (FAllBuoys[static_cast<size_t>(i)].get() == partner) {
        DeleteBuoy(i, false);
        break;
      }
  }
}

void TMultiplayerSession::ClearBuoys() {
  while (!FAllBuoys.empty()) DeleteBuoy(0, true);
}

void TMultiplayerSession::Assign(const TMultiplayerSession& source) {
  // Without this check, ClearBuoys below would empty the source before its buoys are copied.
  if (&source == this) return;
  Name = source.Name;
  SceneryName = source.SceneryName;
  SetSceneryGUID(source.FSceneryGUID);
  SetSceneryVersion(source.FSceneryVersion);
  UserCanStart = source.UserCanStart;
  CountDownTime = source.CountDownTime;
  AirPressureDelta = source.AirPressureDelta;
  AirTemperature = source.AirTemperature;
  AirVisibility = source.AirVisibility;
  CloudLayers = source.CloudLayers;
  WaterDirection = source.WaterDirection;
  WaterSpeed = source.WaterSpeed;
  WaterTemperature = source.WaterTemperature;
  Breaking = source.Breaking;
  WaveMode = source.WaveMode;
  AutoAngle = source.AutoAngle;
  AutoDev1 = source.AutoDev1;
  AutoDev2 = source.AutoDev2;
  AutoSlope1 = source.AutoSlope1;
  AutoSlope2 = source.AutoSlope2;
  UserWaves = source.UserWaves;
  WindDirectionAvg = source.WindDirectionAvg;
  WindDirectionPeriod = source.WindDirectionPeriod;
  WindDirectionVar = source.WindDirectionVar;
  WindSpeedAvg = source.WindSpeedAvg;
  WindSpeedPeriod = source.WindSpeedPeriod;
  WindSpeedVar = source.WindSpeedVar;
  DateTime = source.DateTime;
  TimeType = source.TimeType;
  // The scenery setters clear only on a change, so the buoys are cleared here in any case. Copying
  // in the order of FAllBuoys also rebuilds the kind lists in their order, which keeps the blue
  // and yellow pairs.
  ClearBuoys();
  for (const auto& b : source.FAllBuoys) AddBuoyOfKind(b->Kind, b->X, b->Y);
}

void TMultiplayerSession::LoadFromFile(const std::string& path) {
  // Missing keys keep the current values, so the copy starts as this one.
  TMultiplayerSession loaded(FApplicationGUID);
  loaded.Assign(*this);
  loaded.ReadFrom(path);
  // ReadFrom throws on a missing file or a foreign header; this line is then not reached and the
  // session stays as it was.
  Assign(loaded);
  Modified = false;
}

void TMultiplayerSession::ReadFrom(const std::string& path) {
  // The INI class starts empty on a missing file, which would then read as
  // another application's file.
  if (!FileExists(path)) throw EFOpenError(RtlConsts::SFOpenError, path, std::string(std::strerror(ENOENT)));
  TKorvaalIniFile ini(path, true);
  ClearBuoys();

  TGUID app;
  StrToGUID(ini.ReadString(SecHeader, "application", ""), app);
  if (!(app == FApplicationGUID)) throw Exception("TMultiplayerSession.LoadFromFile: Invalid header.");

  // Unlike the values read through ReadChecked, the session section, the scenery and the date fall
  // back to fixed defaults or the current time when their keys are missing.
  Name = ini.ReadString(SecSession, "name", "Ondrevik Helm");
  UserCanStart = ini.ReadBool(SecSession, "UserCanStart", true);
  const int32_t countDown = ini.ReadInteger(SecSession, "CountDownTime", 120);
  // A negative number would wrap in the cast: -1 would become 4294967295.
  CountDownTime = countDown >= 0 ? static_cast<uint32_t>(countDown) : 120;

  SceneryName = ini.ReadString(SecScenery, "Name", "");
  TGUID scenery;
  StrToGUID(ini.ReadString(SecScenery, "GUID", ""), scenery);
  SetSceneryGUID(scenery);
  SetSceneryVersion(StrToVersion(ini.ReadString(SecScenery, "version", "0.0.0.0")));

  int32_t count = ini.ReadInteger(SecBuoys, "BuoyCount", 0);
  if (count < 0) count = 0;
  if (count > MaxFileBuoys) count = MaxFileBuoys;
  for (int i = 0; i < count; ++i) {
    // A count larger than the list: only the buoys the file names are
    // made, no phantom ones at the origin.
    if (!HasValue(ini, SecBuoys, Numbered("BuoyType", i)) && !HasValue(ini, SecBuoys, Numbered("BuoyScenePosX", i)) &&
        !HasValue(ini, SecBuoys, Numbered("BuoyScenePosY", i)))
      continue;
    const int32_t kind = ini.ReadInteger(SecBuoys, Numbered("BuoyType", i), 0);
    const double x = ini.ReadFloat(SecBuoys, Numbered("BuoyScenePosX", i), 0);
    const double y = ini.ReadFloat(SecBuoys, Numbered("BuoyScenePosY", i), 0);
    if (kind < 0 || kind > BuoyKindYellow || !std::isfinite(x) || !std::isfinite(y)) continue;
    // AddBuoy takes its kind from here. The change stays in the loaded copy, because Assign does
    // not carry NextBuoyKind back.
    NextBuoyKind = static_cast<uint8_t>(kind);
    AddBuoy(x, y);
  }

  DateTime = SessionStrToDateTime(ini.ReadString(SecEnv, "Date time", SessionDateTimeToStr(SessionLocalNow())));
  ReadByte(ini, SecEnv, "Time type", TimeType, 3);
  ReadAngle(ini, "WindRzAvg", WindDirectionAvg);
  ReadChecked(ini, "WindRzPeriod", WindDirectionPeriod, 0);
  ReadChecked(ini, "WindRzVar", WindDirectionVar, 0);
  ReadChecked(ini, "WindSpeedAvg", WindSpeedAvg, 0);
  ReadChecked(ini, "WindSpeedPeriod", WindSpeedPeriod, 0);
  ReadChecked(ini, "WindSpeedVar", WindSpeedVar, 0);
  ReadAngle(ini, "Water dir", WaterDirection);
  ReadChecked(ini, "Water speed", WaterSpeed, 0);
  ReadChecked(ini, "Water temperature", WaterTemperature, 0);
  ReadChecked(ini, "Breaking", Breaking);
  ReadByte(ini, SecEnv, "Wave mode", WaveMode, 3);
  ReadAngle(ini, "Auto angle", AutoAngle);
  ReadChecked(ini, "Auto dev 1", AutoDev1);
  ReadChecked(ini, "Auto dev 2", AutoDev2);
  ReadChecked(ini, "Auto slope 1", AutoSlope1);
  ReadChecked(ini, "Auto slope 2", AutoSlope2);
  for (int i = 0; i < 5; ++i) {
    auto& w = UserWaves[static_cast<size_t>(i)];
    w.Active = ini.ReadBool(SecEnv, Numbered("Wave Active", i + 1), w.Active);
  }
  for (int i = 0; i < 5; ++i) ReadChecked(ini, Numbered("Wave Height", i + 1).c_str(), UserWaves[static_cast<size_t>(i)].Height, 0);
  // The lower bound of 0.001 keeps zero and negative wave lengths out; such an entry leaves the
  // previous length.
  for (int i = 0; i < 5; ++i) ReadChecked(ini, Numbered("Wave Length", i + 1).c_str(), UserWaves[static_cast<size_t>(i)].Length, 1.0e-3f);
  for (int i = 0; i < 5; ++i) ReadAngle(ini, Numbered("Wave Rz", i + 1).c_str(), UserWaves[static_cast<size_t>(i)].Direction);
  for (int i = 0; i < 4; ++i) {
    auto& c = CloudLayers[static_cast<size_t>(i)];
    c.Visible = ini.ReadBool(SecEnv, Numbered("Cloud Visible", i + 1), c.Visible);
  }
  for (int i = 0; i < 4; ++i) ReadChecked(ini, Numbered("Cloud Height", i + 1).c_str(), CloudLayers[static_cast<size_t>(i)].Height);
  for (int i = 0; i < 4; ++i)
    ReadByte(ini, SecEnv, Numbered("Cloud Type", i + 1), CloudLayers[static_cast<size_t>(i)].CloudType, CloudTypeCount);
  ReadChecked(ini, "AirPressureDelta", AirPressureDelta);
  ReadChecked(ini, "AirTemperature", AirTemperature, 0);
  ReadChecked(ini, "AirVisibility", AirVisibility, 0);
}

void TMultiplayerSession::SaveToFile(const std::string& path) {
  // The temporary file lies beside the target, so the rename stays within one directory. Until
  // then a file already at the target path is not touched.
  const std::string temp = path + ".new";
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  try {
    TKorvaalIniFile ini(temp, false);
    ini.WriteGUID(SecHeader, "application", FApplicationGUID);
    ini.WriteString(SecSession, "name", Name);
    ini.WriteBool(SecSession, "UserCanStart", UserCanStart);
    ini.WriteString(SecSession, "CountDownTime", std::to_string(CountDownTime));
    ini.WriteString(SecScenery, "Name", SceneryName);
    ini.WriteGUID(SecScenery, "GUID", FSceneryGUID);
    ini.WriteString(SecScenery, "version", VersionToStr(FSceneryVersion, 4));
    ini.WriteInteger(SecBuoys, "BuoyCount", BuoyCount());
    for (int i = 0; i < BuoyCount(); ++i) {
      const TServerBuoy& b = Buoy(i);
      ini.WriteInteger(SecBuoys, Numbered("BuoyType", i), b.Kind);
      ini.WriteFloat(SecBuoys, Numbered("BuoyScenePosX", i), b.X);
      ini.WriteFloat(SecBuoys, Numbered("BuoyScenePosY", i), b.Y);
    }
    ini.WriteString(SecEnv, "Date time", SessionDateTimeToStr(DateTime));
    ini.WriteInteger(SecEnv, "Time type", TimeType);
    ini.WriteFloat(SecEnv, "WindRzAvg", WindDirectionAvg);
    ini.WriteFloat(SecEnv, "WindRzPeriod", WindDirectionPeriod);
    ini.WriteFloat(SecEnv, "WindRzVar", WindDirectionVar);
    ini.WriteFloat(SecEnv, "WindSpeedAvg", WindSpeedAvg);
    ini.WriteFloat(SecEnv, "WindSpeedPeriod", WindSpeedPeriod);
    ini.WriteFloat(SecEnv, "WindSpeedVar", WindSpeedVar);
    ini.WriteFloat(SecEnv, "Water dir", WaterDirection);
    ini.WriteFloat(SecEnv, "Water speed", WaterSpeed);
    ini.WriteFloat(SecEnv, "Water temperature", WaterTemperature);
    ini.WriteFloat(SecEnv, "Breaking", Breaking);
    ini.WriteInteger(SecEnv, "Wave mode", WaveMode);
    ini.WriteFloat(SecEnv, "Auto angle", AutoAngle);
    ini.WriteFloat(SecEnv, "Auto dev 1", AutoDev1);
    ini.WriteFloat(SecEnv, "Auto dev 2", AutoDev2);
    ini.WriteFloat(SecEnv, "Auto slope 1", AutoSlope1);
    ini.WriteFloat(SecEnv, "Auto slope 2", AutoSlope2);
    // The key numbers must match those in ReadFrom: UserWaves[0] is written as "Wave Active1".
    for (int i = 0; i < 5; ++i) {
      const auto& w = UserWaves[static_cast<size_t>(i)];
      ini.WriteBool(SecEnv, Numbered("Wave Active", i + 1), w.Active);
      ini.WriteFloat(SecEnv, Numbered("Wave Height", i + 1), w.Height);
      ini.WriteFloat(SecEnv, Numbered("Wave Length", i + 1), w.Length);
      ini.WriteFloat(SecEnv, Numbered("Wave Rz", i + 1), w.Direction);
    }
    for (int i = 0; i < 4; ++i) {
      const auto& c = CloudLayers[static_cast<size_t>(i)];
      ini.WriteBool(SecEnv, Numbered("Cloud Visible", i + 1), c.Visible);
      ini.WriteFloat(SecEnv, Numbered("Cloud Height", i + 1), c.Height);
      ini.WriteInteger(SecEnv, Numbered("Cloud Type", i + 1), c.CloudType);
    }
    ini.WriteFloat(SecEnv, "AirPressureDelta", AirPressureDelta);
    ini.WriteFloat(SecEnv, "AirTemperature", AirTemperature);
    ini.WriteFloat(SecEnv, "AirVisibility", AirVisibility);
    ini.SaveToFile();
  } catch (...) {
    // The error_code overload reports a failed removal without throwing, so the exception that
    // caused the failure is the one the caller gets.
    std::filesystem::remove(temp, ec);
    throw;
  }
  std::filesystem::rename(temp, path, ec);
  // When the rename fails, the finished temporary file is removed and the exception leaves
  // Modified as it was, so the session still counts as unsaved if it did before.
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw EInOutError("Error writing " + path);
  }
  Modified = false;
}
