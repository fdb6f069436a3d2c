// TExtScene: the environment root scene.
//
// The root of the simulator's frame tree: a TScene that also keeps the
// state of the environment and answers the environment queries of
// everything below it. It owns the wave engine, drives the sky dome, wave
// field, clouds, wind layer and wind sound through their interfaces
// (environment_hooks.h), adopts the scenery inserted into it, and keeps the
// weather, the wind model (mean speed and direction with gusts, slow
// veering, a start ramp, a height profile and terrain shelter), fog above
// and below the water, the sun and moon lights and the time settings it
// passes to the simulation clock.
//
// Units: m, s, rad, Pa, K, m/s; world axes x north, y east, z up; a wind or
// current direction is the direction the air or water moves towards.
// Setters store a value only when it changes. Main thread only; the
// session server runs one too (no device, no sound).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine3d/scenegraph/scenes.h"
#include "environment/environment_block.h"
#include "environment/environment_hooks.h"
#include "environment/environment_records.h"
#include "environment/scenery_link.h"
#include "environment/wave_engine.h"
#include "kvlib/geodesy/geodetic_ref.h"

class TDirect3DLight;
class TSimClock;

// The global air density, kg/m³: 1.225 until the weather sets it; read by
// every part that makes air forces.
extern float AirDensity;

// Time zone index of GMT, the default.
inline constexpr int32_t tzGMT = 16;

struct TFogRecord {
  // 0 linear between Start and End, 1 exponential, 2 exponential squared.
  uint8_t Mode = 0;
  // $00RRGGBB.
  uint32_t Color = 0;
  // 1/m.
  float Density = 0;
  float Start = 0, End = 0;
  // Beyond this distance everything is fogged, m.
  float Range = 0;
};

// What the wave field reads for its lighting.
struct TLightingInfo {
  // The sky colour of the lighting step: the bodies' colours weighted by
  // their sky weights, four fractions.
  float Background[4];
  uint8_t SunOn, MoonOn;
  // Towards the body, and its diffuse colour; zero for a light that is off.
  TCoord3D SunDirection;
  float SunDiffuse[4];
  TCoord3D MoonDirection;
  float MoonDiffuse[4];
};

// The speed and direction of the wind at a point.
struct TWind {
  float Speed = 0;  // m/s
  float Rz = 0;     // rad
};

// The wind sound's pitch and loudness from the wind the camera feels.
class TWindSoundModel {
 public:
  // One frame: WindSpeed is the wind the camera feels (m/s, taken as 0 to
  // 25), Time the simulated time (s). A new target pitch is drawn every
  // 0.25 s; the pitch follows it smoothed.
  void Step(float DT, float WindSpeed, double Time);
  void Restart() noexcept { FCountdown = 0; }
  int32_t Frequency() const noexcept { return FFrequencyOut; }
  int32_t Volume() const noexcept { return FVolume; }
  float Smoothed() const noexcept { return FFrequency; }
  float Target() const noexcept { return FTarget; }

 private:
  std::minstd_rand FRandom{20061};
  float FCountdown = 0;
  float FFrequency = 2500, FTarget = 2500;
  int32_t FFrequencyOut = 0, FVolume = -10000;
};

class TExtScene : public TScene, public IWaveWindSource {
  KV_CLASS(TExtScene, TScene)
 public:
  explicit TExtScene(TComponent* AOwner);
  ~TExtScene() override;

  // ---- overrides
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void StopSimulation() override;
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void SetDirect3D(TDirect3D* Value) override;
  void SetDirectSound(TDirectSound* Value) override;
  // min(sky range, above-water fog range), handed on to the clouds, wave
  // field, sun and moon, scenery and the sky colours.
  float GetViewDistance() override;

  // ---- queries (Time: simulated seconds; points world, m)
  TWind GetWind(const TCoord3DDbl& Point, double Time);
  TCoord3D GetWindVector(const TCoord3DDbl& Point, double Time);
  // Without the height profile, sheltered against 10 m.
  TWind GetWind10m(const TCoord3DDbl& Point, double Time);
  // Mean speed and gust part, both times the wind factor.
  void GetWindAndGust(const TCoord3DDbl& Point, double Time, float& Mean, float& Gust);
  TLightingInfo GetLightingInfo() const;
  TTimeSettings GetTimeSettings();

  // ---- settings
  void SetAirPressureDelta(float Value);
  // Kelvin; a value that is not positive and finite is ignored.
  void SetAirTemperature(float Value);
  // The scenery's pressure.
  void SetAirPressure(float Value);
  // Metres; below 1 m (or not finite) counts as 1 m.
  void SetAirVisibility(float Value);
  void SetWindSpeed(float Value);
  // 0 or below (or not finite) counts as 60 s.
  void SetWindSpeedTimeScale(float Value);
  void SetWindRzTimeScale(float Value);
  void SetWindSpeedVar(float Value) noexcept { FWindSpeedVar = Value; }
  void SetWindRzVar(float Value) noexcept { FWindRzVar = Value; }
  // Normalised into [−π, π).
  void SetWindRz(float Value);
  void SetTimeSettings(const TTimeSettings& Value);
  void SetUnderwaterFog(uint32_t Color, uint8_t Mode, float Density, float Start, float End);
  void SetFogColor(uint32_t Color);
  void SetTimeZone(int32_t Zone) noexcept { FTimeZone = Zone; }
  void SetDefaultTimeZone(int32_t Zone);
  void SetWindSoundFile(const std::string& File);
  void SetMoonTextureFile(const std::string& File);
  void SetSunTextureFile(const std::string& File);
  // Duration 0 or below counts as 0.1 s. With Reset the wind factor drops
  // to 0 at once.
  void StartWindRamp(bool Reset, float Duration);
  // Not owned; the simulation loop attaches its clock.
  void SetClock(TSimClock* Clock) noexcept { FClock = Clock; }
  void SetDefaultGeoOrigin(const kvlib::SGeoCoord3D& Origin);
  // Stores the four cloud slots and hands them to the clouds.
  void SetCloudLayers(const TCloudLayerSlot (&Slots)[kCloudLayerSlots]);
  const TCloudLayerSlot (&CloudLayers() const noexcept)[kCloudLayerSlots] { return FCloudSlots; }

  // ---- the environment block (environment_block.h); Length is what the
  // message holds behind its fixed part. Both return the bytes consumed: 0
  // for an empty block, which applies nothing. A malformed block raises
  // EWireFormatError and changes nothing.
  static size_t ReadEnvironmentBlock(const void* Data, size_t Length, TEnvironmentBlock& Out);
  size_t ApplyEnvironmentBlock(const void* Data, size_t Length);

  // ---- the driven objects; null puts the stand-in back. Not owned.
  void SetSkyDome(ISkyDome* Value);
  void SetWaveField(IWaveFieldSurface* Value);
  void SetClouds(ICloudLayers* Value);
  void SetWindLayer(IWindLayer* Value);

  // The scene's camera hook: keeps the camera and its near plane above the
  // terrain.
  void ClampCameraAboveGround(TCamera* Camera, TCoord3DDbl& Position);

  // ---- IWaveWindSource
  float WaveWindSpeed() override { return FWindSpeed; }
  float WaveWindRz() override { return FWindRz; }

  // ---- state
  TWaveEngine& WaveEngine() noexcept { return FWaveEngine; }
  // The adopted scenery's terrain as a ground medium; none without one.
  ISurfaceHeights* GroundSurface() noexcept { return FScenery ? &FGround : nullptr; }
  ISceneryLink* Scenery() const noexcept { return FScenery; }
  ISkyDome& SkyDome() const noexcept { return *FSkyDome; }
  IWaveFieldSurface& WaveField() const noexcept { return *FWaveField; }
  ICloudLayers& Clouds() const noexcept { return *FClouds; }
  IWindLayer& WindLayer() const noexcept { return *FWindLayer; }
  IWindSound* WindSound() const noexcept { return FWindSound.get(); }
  TSimClock* Clock() const noexcept { return FClock; }
  TDirect3DLight* SunLight() const noexcept { return FSunLight; }
  TDirect3DLight* MoonLight() const noexcept { return FMoonLight; }
  float TotalAirPressure() const noexcept { return FTotalAirPressure; }
  float AirPressureDelta() const noexcept { return FAirPressureDelta; }
  float AirPressure() const noexcept { return FAirPressure; }
  float AirTemperature() const noexcept { return FAirTemperature; }
  float AirVisibility() const noexcept { return FAirVisibility; }
  float WindSpeed() const noexcept { return FWindSpeed; }
  float WindSpeedTimeScale() const noexcept { return FWindSpeedTimeScale; }
  float WindSpeedVar() const noexcept { return FWindSpeedVar; }
  float WindRz() const noexcept { return FWindRz; }
  float WindRzTimeScale() const noexcept { return FWindRzTimeScale; }
  float WindRzVar() const noexcept { return FWindRzVar; }
  float WindFactor() const noexcept { return FWindFactor; }
  bool WindRampActive() const noexcept { return FWindRampActive; }
  float GustSpatialFrequency() const noexcept { return FGustSpatialFrequency; }
  float GustTimeFrequency() const noexcept { return FGustTimeFrequency; }
  float VeerSpatialFrequency() const noexcept { return FVeerSpatialFrequency; }
  float VeerTimeFrequency() const noexcept { return FVeerTimeFrequency; }
  bool CameraAboveWater() const noexcept { return FCameraAboveWater; }
  const TFogRecord& ActiveFog() const noexcept { return *FActiveFog; }
  const TFogRecord& AboveWaterFog() const noexcept { return FAboveWaterFog; }
  const TFogRecord& UnderwaterFog() const noexcept { return FUnderwaterFog; }
  int32_t TimeZone() const noexcept { return FTimeZone; }
  int32_t DefaultTimeZone() const noexcept { return FDefaultTimeZone; }
  const kvlib::SGeodeticRef& GeodeticRef() const noexcept { return FGeodeticRef; }
  const kvlib::SGeoCoord3D& GeoOrigin() const noexcept { return FGeoOrigin; }
  const std::vector<float>& WindShelter() const noexcept { return FWindShelter; }
  const TWindSoundModel& WindSoundModel() const noexcept { return FWindSoundModel; }
  const std::string& WindSoundFile() const noexcept { return FWindSoundFile; }

 private:
  void UpdateAirDensity();
  void UpdateWindFrequencies();
  void UpdateWindShelter();
  void ApplyScenery();
  void ApplyFog();
  void ChooseFog();
  void UpdateLighting(const TSimInfo& SimInfo);
  void PlaceSky();
  void UpdateWindSound(const TSimInfo& SimInfo);
  void UpdateFarPlane();
  void CreateWindSound();
  // The speed before the height profile: mean plus gusts, times the wind
  // factor; s is the distance along the mean wind.
  float GustedSpeed(double S, double Time) const;
  float VeeredRz(double S, double Time) const;
  // The interpolated shelter height at a point; false off the grid.
  bool ShelterHeight(double X, double Y, float& Height);
  TCoord3DDbl CameraPosition();

  float FTotalAirPressure = 101325.0f;
  float FAirPressureDelta = 0;
  float FAirPressure = 101325.0f;
  float FAirTemperature = 288.16f;
  float FAirVisibility = 3000.0f;
  kvlib::SGeoCoord3D FDefaultGeoOrigin{0, 0, 0};
  kvlib::SGeoCoord3D FGeoOrigin{0, 0, 0};
  float FVeerSpatialFrequency = 0, FVeerTimeFrequency = 0;
  float FGustSpatialFrequency = 0, FGustTimeFrequency = 0;
  bool FWindRampActive = false;
  float FWindRampElapsed = 0;
  float FWindRampRate = 1;
  float FWindFactor = 1;
  kvlib::SGeodeticRef FGeodeticRef{};
  ISceneryLink* FScenery = nullptr;
  std::unique_ptr<IWindSound> FWindSound;
  int32_t FTimeZone = tzGMT;
  int32_t FDefaultTimeZone = tzGMT;
  TWaveEngine FWaveEngine;
  TTerrainSurface FGround;
  std::vector<float> FWindShelter;
  TWindSoundModel FWindSoundModel;
  float FWindRz = 1.5707963f;
  float FCosWindRz = 0, FSinWindRz = 1;
  float FWindRzTimeScale = 60;
  float FWindRzVar = 0;
  float FWindSpeed = 6.4f;
  float FWindSpeedTimeScale = 60;
  float FWindSpeedVar = 0;
  bool FCameraAboveWater = true;
  TFogRecord FAboveWaterFog{1, 0xFFFFFF, 0, 0, 0, 0};
  TFogRecord FUnderwaterFog{0, 0x0000FF, 1.0f, 0, 50, 50};
  TFogRecord* FActiveFog = &FAboveWaterFog;
  TDirect3DLight* FSunLight = nullptr;
  TDirect3DLight* FMoonLight = nullptr;
  TSimClock* FClock = nullptr;
  TTimeSettings FTimeSettings;
  std::string FWindSoundFile, FMoonTextureFile, FSunTextureFile;
  TLightingInfo FLighting{};

  TNullSkyDome FNullSkyDome;
  TNullWaveField FNullWaveField;
  TNullClouds FNullClouds;
  TNullWindLayer FNullWindLayer;
  ISkyDome* FSkyDome = &FNullSkyDome;
  IWaveFieldSurface* FWaveField = &FNullWaveField;
  ICloudLayers* FClouds = &FNullClouds;
  IWindLayer* FWindLayer = &FNullWindLayer;
  TCloudLayerSlot FCloudSlots[kCloudLayerSlots] = {};
};

// The air and water velocity at a point of a frame, relative to the point's
// own motion, in the frame's axes. WorldPoint is written back: the caller
// keeps it as the next call's PreviousWorldPoint. Both give a zero vector
// outside a TExtScene.
void WindAtFramePoint(const TSimInfo& SimInfo, TD3DFrame& Frame, const TCoord3D& LocalPoint, TCoord3D& Vector,
                      TCoord3DDbl& WorldPoint, const TCoord3DDbl& PreviousWorldPoint);
void WaterFlowAtFramePoint(const TSimInfo& SimInfo, TD3DFrame& Frame, const TCoord3D& LocalPoint, TCoord3D& Vector,
                           TCoord3DDbl& WorldPoint, const TCoord3DDbl& PreviousWorldPoint);

// Today's date (the computer's local date) at 12:00 minus the time zone's
// offset: the UTC date-time a situation without one starts at.
double DefaultDateTimeUTC(double TimeZoneOffsetHours);
