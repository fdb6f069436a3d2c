/*
 * Models the outdoor scene: wind, air, fog, light, sky and the wind's sound, and passes their
 * state to the objects that draw or play them. Simulate drives each step in a fixed order: wind
 * ramp, waves, the scene tree with its cameras, then fog, lighting, sky and sound, which depend on
 * the new camera position. Setters store a value, derive what the wind and fog formulas need, and
 * push it to the device or driven object. A scenery joining or leaving the tree resets water
 * level, air pressure, geographic origin and time zone through ApplyScenery. The free functions at
 * the end give bodies the flow of wind or water in their own axes.
 */
#include "environment/ext_scene.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

#include "engine3d/device/direct3d.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/lights.h"
#include "environment/geodetics.h"
#include "environment/scenery_link.h"
#include "environment/sim_clock.h"
#include "foundation/angles.h"
#include "kvlib/geodesy/geodetic_projections.h"

KV_IMPLEMENT_CLASS(TExtScene, TScene)

float AirDensity = 1.225f;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
// The sky follows the sea's curvature at this radius plus the field height.
constexpr double kSkyEarthRadius = 6.3674e6;
constexpr float kShelterSlope = 1.0f / 6;
constexpr float kDefaultTimeScale = 60;
// The far plane reaches the corners of the sky's range.
constexpr float kFarPlaneFactor = 0.707106781186545f;

bool PositiveFinite(float X) { return std::isfinite(X) && X > 0; }

// The signed fractional part.
double Frac(double X) { return X - std::trunc(X); }

// Noon of the present UTC day.
double TodayNoonUTC() {
  const double now = UnixToDateTime(static_cast<double>(std::time(nullptr)));
  // Day numbers change at midnight, so half a day more is noon.
  return std::floor(now) + 0.5;
}

}  // namespace

// Takes the calendar date from the machine's local time but the offset from the caller. An offset
// of -5 gives 17:00 UTC on that date; an offset that is not finite counts as 0. If the local time
// can't be had, the UTC date is used.
double DefaultDateTimeUTC(double TimeZoneOffsetHours) {
  const time_t now = std::time(nullptr);
  tm local{};
  double today = std::floor(UnixToDateTime(static_cast<double>(now)));
  if (localtime_r(&now, &local)) {
    // Days since 1899-12-30 of the local calendar date.
    tm noon = local;
    noon.tm_hour = 12, noon.tm_min = 0, noon.tm_sec = 0;
    // Reading the local fields as if they were UTC yields the day number of the local date without
    // a zone shift. Noon keeps the value well away from a day boundary before the floor.
    const time_t asUtc = timegm(&noon);
    today = std::floor(UnixToDateTime(static_cast<double>(asUtc)));
  }
  const double offset = std::isfinite(TimeZoneOffsetHours) ? TimeZoneOffsetHours : 0.0;
  return today + 0.5 - offset / 24;
}

// ---------------------------------------------------------------- wind sound

void TWindSoundModel::Step(float DT, float WindSpeed, double Time) {
  const float v = std::clamp(std::isfinite(WindSpeed) ? WindSpeed : 0.0f, 0.0f, 25.0f);
  FCountdown -= DT;
  if (FCountdown < 0) {
    FCountdown = 0.25f;
    // The random span grows with the wind: targets lie in 2500 to 2799 at rest and in 2500 to 3099
    // at 25 m/s.
    const int32_t span = static_cast<int32_t>(std::lrint(v / 25 * 300 + 300));
    FTarget = 2500.0f + static_cast<float>(FRandom() % static_cast<uint32_t>(std::max(span, 1)));
  }
  // A tenth of the remaining gap is closed per call, not per second, so the glide to a new target
  // depends on the step rate.
  FFrequency = 0.9f * FFrequency + 0.1f * FTarget;
  FFrequencyOut = static_cast<int32_t>(std::lrint(v / 25 * 1000 + FFrequency));
  // A swell with a 5 s period. It takes at most 10 % off the sine's argument in light wind and 5 %
  // at 25 m/s.
  const double b = 0.5 + 0.5 * std::sin(kTwoPi * Time / 5);
  const double k = 0.05 + 0.05 * (1 - v / 25);
  const double s = std::sin(kPi / 2 * (b * k + 1 - k) * v / 25);
  // Runs from -7000 in still air to -750 at 25 m/s and the top of the swell. The power 0.3 lifts
  // the low end, so a light wind is already far above the minimum.
  FVolume = static_cast<int32_t>(std::lrint(std::pow(std::max(s, 0.0), 0.3) * 6250)) - 7000;
}

// ---------------------------------------------------------------- scene

TExtScene::TExtScene(TComponent* AOwner) : TScene(AOwner), FWaveEngine(this) {
  SetName("Scene");
  // The programs start the geodesy at start-up; a scene made before (the
  // tests, a tool) starts it itself.
  GeodeticsInit();
  FTimeSettings.TimeMode = 0;
  FTimeSettings.DateTimeUTC = TodayNoonUTC();
  kvlib::GeodeticRefInitScene(FGeodeticRef, FDefaultGeoOrigin);
  FGeoOrigin = FDefaultGeoOrigin;
  // Two default waves until the situation's water settings arrive.
  TWaveRecord none;
  none.WaveMode = wmNone;
  FWaveEngine.SetWaveParams(none);
  FWaveEngine.AddWaveFieldWave(0, 0.25f, 15);
  FWaveEngine.AddWaveFieldWave(0.3490658f, 0.25f, 20);
  // The values the setters derive, so that the default wind gusts and
  // veers as soon as its variations are set.
  FCosWindRz = std::cos(FWindRz);
  FSinWindRz = std::sin(FWindRz);
  FGustTimeFrequency = 1 / FWindSpeedTimeScale;
  FVeerTimeFrequency = 1 / FWindRzTimeScale;
  UpdateWindFrequencies();
  UpdateAirDensity();

  // Both lights are created here and belong to this scene as owner and as parent. UpdateLighting
  // uses the two pointers without a null check.
  for (TDirect3DLight** light : {&FSunLight, &FMoonLight}) {
    *light = new TDirect3DLight(this);
    (*light)->SetName(light == &FSunLight ? "SunDirLight" : "MoonDirLight");
    (*light)->SetLightType(3);
    (*light)->SetDirection({0, 0, -1});
    (*light)->SetParent(this);
  }
  FActiveFog = &FAboveWaterFog;
  FAirVisibility = 0;  // so that the setter computes the fog
  SetAirVisibility(3000);
  SetUnderwaterFog(0x0000FF, 0, 1.0f, 0, 50);
  OnUpdateCamera = MakeDelegate<&TExtScene::ClampCameraAboveGround>(this);
}

TExtScene::~TExtScene() {
  // The tree is taken down in this body, while the fields still exist and virtual calls still
  // reach this class; RemoveDXComponent, for one, works with them.
  DestroyTree();
  FWindSound.reset();
}

// ---- weather

void TExtScene::UpdateAirDensity() {
  FTotalAirPressure = FAirPressure + FAirPressureDelta;
  // 101325 Pa at 288.16 K gives 1.2248. The result is a global, so with several scenes the last
  // one to update sets it for all.
  AirDensity = FTotalAirPressure / (287.1f * FAirTemperature);
}

// Kept apart from the base pressure, so a change of scenery, which sets a new base, leaves the
// deviation in force.
void TExtScene::SetAirPressureDelta(float Value) {
  if (!std::isfinite(Value) || Value == FAirPressureDelta) return;
  FAirPressureDelta = Value;
  UpdateAirDensity();
}

void TExtScene::SetAirTemperature(float Value) {
  // The density divides by it: no absolute zero, no NaN.
  if (!PositiveFinite(Value) || Value == FAirTemperature) return;
  FAirTemperature = Value;
  UpdateAirDensity();
}

void TExtScene::SetAirPressure(float Value) {
  if (!std::isfinite(Value) || Value == FAirPressure) return;
  FAirPressure = Value;
  UpdateAirDensity();
}

void TExtScene::SetAirVisibility(float Value) {
  // Too small, infinite and NaN values all become 1 m, which rules out a division by zero below.
  if (!std::isfinite(Value) || Value < 1) Value = 1;
  if (Value == FAirVisibility) return;
  FAirVisibility = Value;
  // With an exponential fade a tenth of the contrast is left at the visibility itself. Density
  // times Range is 4.852 for any visibility, and e^-4.852 is 1/128; 3000 m gives a range of about
  // 6322 m.
  FAboveWaterFog.Density = 2.302585093f / Value;
  // The distance at which 1/128 of the contrast is left.
  FAboveWaterFog.Range = static_cast<float>(2.107209969677329 * Value);
  ApplyFog();
  FSkyDome->SetViewDistance(FAboveWaterFog.Range);
  UpdateFarPlane();
}

void TExtScene::UpdateFarPlane() {
  // Dividing by 0.7071 puts the plane at 1.414 times the sky's range. Without a device nothing
  // happens; SetDirect3D calls this again.
  if (Direct3D()) Direct3D()->Camera().SetFarPlane(FSkyDome->Range() / kFarPlaneFactor);
}

void TExtScene::SetUnderwaterFog(uint32_t Color, uint8_t Mode, float Density, float Start, float End) {
  // The negated test catches NaN as well as negative values.
  if (!(Density >= 0)) Density = 0;
  if (!std::isfinite(Start)) Start = 0;
  if (!std::isfinite(End)) End = 0;
  TFogRecord& f = FUnderwaterFog;
  f.Color = Color;
  f.Mode = Mode;
  f.Density = Density;
  f.Start = Start;
  // The end is never before the start nor below zero, so Range can't be negative in mode 0.
  f.End = std::max({End, Start, 0.0f});
  if (Mode == 0) {
    f.Range = f.End;
  } else if (Density > 0 && (Mode == 1 || Mode == 2)) {
    f.Range = (Mode == 1 ? 7.624619f : 2.35482f) / Density;
  } else {
    // Without a density, or in another mode, no fade distance can be worked out, so the sky's
    // range stands in.
    f.Range = FSkyDome->Range();
  }
  ApplyFog();
}

void TExtScene::SetFogColor(uint32_t Color) {
  FAboveWaterFog.Color = Color;
  ApplyFog();
}

void TExtScene::ApplyFog() {
  TDirect3D* d = Direct3D();
  // The records keep their values without a device, and SetDirect3D sends them later.
  if (!d || !FActiveFog) return;
  const TFogRecord& f = *FActiveFog;
  d->SetFogMode(f.Mode);
  d->SetFogColor(0xFF000000u | f.Color);
  d->SetFogDensity(f.Density);
  d->SetFogStart(f.Start);
  d->SetFogEnd(f.End);
  d->SetFogEnable(true);
}

// ---- wind settings

void TExtScene::UpdateWindFrequencies() {
  // The length of one veer or gust cycle along the wind. At 6.4 m/s and 60 s it is 0.6 * 6.4 * 60
  // = 230.4 m, so the pattern drifts downwind at 3.84 m/s, 0.6 of the wind speed. The floor of 20
  // m prevents a division by zero in a calm.
  FVeerSpatialFrequency = 1 / std::max(0.6f * FWindSpeed * FWindRzTimeScale, 20.0f);
  FGustSpatialFrequency = 1 / std::max(0.6f * FWindSpeed * FWindSpeedTimeScale, 20.0f);
}

void TExtScene::SetWindSpeed(float Value) {
  if (!std::isfinite(Value) || Value == FWindSpeed) return;
  FWindSpeed = Value;
  UpdateWindFrequencies();
}

void TExtScene::SetWindSpeedTimeScale(float Value) {
  // An unusable value becomes 60 s instead of being refused, since the frequency below is its
  // reciprocal.
  if (!PositiveFinite(Value)) Value = kDefaultTimeScale;
  if (Value == FWindSpeedTimeScale) return;
  FWindSpeedTimeScale = Value;
  FGustTimeFrequency = 1 / Value;
  UpdateWindFrequencies();
}

void TExtScene::SetWindRzTimeScale(float Value) {
  if (!PositiveFinite(Value)) Value = kDefaultTimeScale;
  if (Value == FWindRzTimeScale) return;
  FWindRzTimeScale = Value;
  FVeerTimeFrequency = 1 / Value;
  UpdateWindFrequencies();
}

void TExtScene::SetWindRz(float Value) {
  if (!std::isfinite(Value)) return;
  // Wrapped before the comparison, so the same direction given a full turn apart doesn't recompute
  // the shelter.
  NormalizeAngle(Value, static_cast<float>(-kPi));
  if (Value == FWindRz) return;
  FWindRz = Value;
  FCosWindRz = std::cos(Value);
  FSinWindRz = std::sin(Value);
  UpdateWindShelter();
}

void TExtScene::StartWindRamp(bool Reset, float Duration) {
  if (!PositiveFinite(Duration)) Duration = 0.1f;
  FWindRampActive = true;
  FWindRampElapsed = 0;
  // A 3 s ramp has a rate of 1/3: Simulate multiplies it by the elapsed time, which gives half the
  // wind after 1.5 s.
  FWindRampRate = 1 / Duration;
  if (Reset) FWindFactor = 0;
}

void TExtScene::UpdateWindShelter() {
  // Emptied first: ShelterHeight takes an empty field as no shelter, the state wanted without
  // scenery. The field holds for one wind direction and one scenery, so a change of either must
  // come through here.
  FWindShelter.clear();
  if (FScenery) FScenery->CalcWindShelter(FWindShelter, kShelterSlope, FWindRz);
}

// ---- time

void TExtScene::SetTimeSettings(const TTimeSettings& Value) {
  FTimeSettings = Value;
  if (FClock) {
    FClock->SetDateTime(Value.DateTimeUTC);
    FClock->SetTimeMode(Value.TimeMode);
  }
}

TTimeSettings TExtScene::GetTimeSettings() {
  TTimeSettings t = FTimeSettings;
  // While a clock is attached it owns the running date; the mode still comes from the stored
  // settings.
  if (FClock) t.DateTimeUTC = FClock->GetDateTime();
  return t;
}

void TExtScene::SetDefaultTimeZone(int32_t Zone) {
  FDefaultTimeZone = Zone;
  // Scenery brings its own zone, so the default waits until ApplyScenery runs without one.
  if (!FScenery) SetTimeZone(Zone);
}

// ---- files

void TExtScene::SetWindSoundFile(const std::string& File) {
  if (File == FWindSoundFile) return;
  FWindSoundFile = File;
  CreateWindSound();
}

void TExtScene::SetMoonTextureFile(const std::string& File) {
  if (File == FMoonTextureFile) return;
  FMoonTextureFile = File;
  FSkyDome->SetMoonTextureFile(File);
}

void TExtScene::SetSunTextureFile(const std::string& File) {
  if (File == FSunTextureFile) return;
  FSunTextureFile = File;
  FSkyDome->SetSunTextureFile(File);
}

void TExtScene::CreateWindSound() {
  // Both the file setter and the device setter end here, in either order; a sound is made once
  // factory, device and file name are all there. The old sound is released before its successor is
  // created.
  FWindSound.reset();
  const TWindSoundFactory factory = WindSoundFactory();
  if (factory && DirectSound() && !FWindSoundFile.empty()) FWindSound = factory(DirectSound(), FWindSoundFile);
}

// ---- driven objects

void TExtScene::SetSkyDome(ISkyDome* Value) {
  // Null puts the do-nothing object back, so the rest of the scene can call through the pointer
  // without a check. The same holds for the wave field, clouds and wind layer below.
  FSkyDome = Value ? Value : &FNullSkyDome;
  FSkyDome->SetViewDistance(FAboveWaterFog.Range);
  UpdateFarPlane();
}

void TExtScene::SetWaveField(IWaveFieldSurface* Value) { FWaveField = Value ? Value : &FNullWaveField; }
void TExtScene::SetClouds(ICloudLayers* Value) { FClouds = Value ? Value : &FNullClouds; }
void TExtScene::SetWindLayer(IWindLayer* Value) { FWindLayer = Value ? Value : &FNullWindLayer; }

void TExtScene::SetCloudLayers(const TCloudLayerSlot (&Slots)[kCloudLayerSlots]) {
  // A copy is kept because ApplyScenery sends the layers again after the geographic position has
  // changed.
  for (int i = 0; i < kCloudLayerSlots; ++i) FCloudSlots[i] = Slots[i];
  FClouds->SetLayers(FCloudSlots);
}

// ---- wind model

float TExtScene::GustedSpeed(double S, double Time) const {
  // S is the distance along the mean wind. With 6.4 m/s and a variation of 2 the speed swings
  // between 4.4 and 8.4 before the ramp factor; at S = 0 and a 60 s scale the first peak comes at
  // 15 s.
  float speed = FWindSpeed;
  if (FWindSpeedVar > 0)
    speed += FWindSpeedVar * static_cast<float>(std::sin(kTwoPi * Frac(Time * FGustTimeFrequency - S * FGustSpatialFrequency)));
  return speed * FWindFactor;
}

float TExtScene::VeeredRz(double S, double Time) const {
  if (!(FWindRzVar > 0)) return FWindRz;
  return FWindRz + FWindRzVar * static_cast<float>(std::sin(kTwoPi * Frac(Time * FVeerTimeFrequency - S * FVeerSpatialFrequency)));
}

// Interpolates the shelter field between the four grid points around the position; u runs across
// rows, v along a row. On false Height is left untouched, so callers set it beforehand.
bool TExtScene::ShelterHeight(double X, double Y, float& Height) {
  if (!FScenery || FWindShelter.empty()) return false;
  int32_t cell = 0;
  double u = 0, v = 0;
  if (!FScenery->FindGridTriangle(X, Y, cell, u, v)) return false;
  const int64_t W = FScenery->GridRowLength();
  const int64_t c = cell, n = static_cast<int64_t>(FWindShelter.size());
  // The cell also needs its neighbours in the next row, so a cell of the last row is refused. The
  // sum is done in 64 bits so that it can't overflow.
  if (c < 0 || c + W + 1 >= n) return false;
  const double h00 = FWindShelter[c], h01 = FWindShelter[c + 1];
  const double h10 = FWindShelter[c + W], h11 = FWindShelter[c + W + 1];
  Height = static_cast<float>((1 - u) * ((1 - v) * h00 + v * h01) + u * ((1 - v) * h10 + v * h11));
  return true;
}

// The wind at the point's real height: gusts, then the height profile, then veer and shelter.
// GetWind10m and GetWindAndGust leave the profile out.
TWind TExtScene::GetWind(const TCoord3DDbl& Point, double Time) {
  const double s = Point.x * FCosWindRz + Point.y * FSinWindRz;
  TWind w;
  // 1. Gusts.
  w.Speed = GustedSpeed(s, Time);
  // 2. Height profile above the waves.
  const double h = Point.z - FWaveEngine.GetHeight(Point);
  // At or below the wave surface there is no wind, and the direction stays the mean one. A NaN
  // height ends here too.
  if (!(h > 0)) {
    w.Speed = 0;
  } else {
    // Both powers give 1 at 10 m, so the profile has no jump where the exponent changes: 0.87 at 5
    // m, 1.08 at 20 m.
    w.Speed *= static_cast<float>(std::pow(h / 10, h < 10 ? 0.2 : 0.11));
  }
  // 3. Veering and shelter.
  w.Rz = FWindRz;
  if (w.Speed > 0) {
    w.Rz = VeeredRz(s, Time);
    float H = 0;
    // Below the shelter height the speed falls linearly to zero: 2 m up behind a shelter of 8 m
    // leaves a quarter. As h is above 0, so is H, and the division holds.
    if (ShelterHeight(Point.x, Point.y, H) && h < H) w.Speed *= static_cast<float>(h / H);
  }
  return w;
}

TCoord3D TExtScene::GetWindVector(const TCoord3DDbl& Point, double Time) {
  const TWind w = GetWind(Point, Time);
  // Rz is the direction the air moves towards: 0 blows along +x.
  return {w.Speed * std::cos(w.Rz), w.Speed * std::sin(w.Rz), 0};
}

// Uses just x and y of the point. The profile factor is 1 at 10 m, so that step drops out; a
// shelter of 20 m halves the speed, one of 10 m or less has no effect.
TWind TExtScene::GetWind10m(const TCoord3DDbl& Point, double Time) {
  const double s = Point.x * FCosWindRz + Point.y * FSinWindRz;
  TWind w;
  w.Speed = GustedSpeed(s, Time);
  w.Rz = FWindRz;
  if (w.Speed > 0) {
    w.Rz = VeeredRz(s, Time);
    float H = 0;
    if (ShelterHeight(Point.x, Point.y, H) && H > 10) w.Speed *= 10 / H;
  }
  return w;
}

// Splits the speed of GetWind10m into a steady part and a signed gust. Their sum equals that speed
// wherever it is above zero.
void TExtScene::GetWindAndGust(const TCoord3DDbl& Point, double Time, float& Mean, float& Gust) {
  const double s = Point.x * FCosWindRz + Point.y * FSinWindRz;
  Mean = FWindSpeed * FWindFactor;
  Gust = FWindSpeedVar > 0 ? FWindSpeedVar * FWindFactor *
                                 static_cast<float>(std::sin(kTwoPi * Frac(Time * FGustTimeFrequency - s * FGustSpatialFrequency)))
                           : 0.0f;
  float H = 0;
  if (ShelterHeight(Point.x, Point.y, H) && H > 10) {
    Mean *= 10 / H;
    Gust *= 10 / H;
  }
}

// ---- scenery

void TExtScene::InsertDXComponent(TDXComponent* Child) {
  TScene::InsertDXComponent(Child);
  if (auto* scenery = dynamic_cast<ISceneryLink*>(Child)) {
    // The scenery is recognised by its interface, and it replaces the one noted before.
    FScenery = scenery;
    ApplyScenery();
  }
}

void TExtScene::RemoveDXComponent(TDXComponent* Child) {
  // Decided before the base class lets go of the child, so Child isn't touched afterwards.
  // Removing a scenery that isn't the current one changes nothing here.
  const bool wasScenery = FScenery && dynamic_cast<ISceneryLink*>(Child) == FScenery;
  TScene::RemoveDXComponent(Child);
  if (wasScenery) {
    FScenery = nullptr;
    ApplyScenery();
  }
}

void TExtScene::SetDefaultGeoOrigin(const kvlib::SGeoCoord3D& Origin) {
  FDefaultGeoOrigin = Origin;
  if (!FScenery) ApplyScenery();
}

// Brings everything that depends on the scenery into line, with or without one. FGeoOrigin has to
// be set before the geodetic reference and the clouds' latitude are derived from it, and the cloud
// layers follow the latitude.
void TExtScene::ApplyScenery() {
  if (FScenery) {
    const float level = FScenery->WaterLevel();
    FWaveEngine.SetWaterLevel(level);
    FWaveField->SetHeight(level);
    FWaveField->SetWaterTextureFile(FScenery->WaterTextureFile());
    FScenery->SetViewDistance(GetViewDistance());
    SetAirPressure(FScenery->AirPressure());
    FGeoOrigin = FScenery->GeoOrigin();
    SetTimeZone(FScenery->TimeZone());
  } else {
    FWaveEngine.SetWaterLevel(0);
    FWaveField->SetHeight(0);
    SetAirPressure(101325.0f);
    FGeoOrigin = FDefaultGeoOrigin;
    SetTimeZone(FDefaultTimeZone);
  }
  UpdateWindShelter();
  FGround.SetScenery(FScenery);
  FWaveEngine.SetScenery(FScenery);
  kvlib::GeodeticRefInitScene(FGeodeticRef, FGeoOrigin);
  FClouds->SetGeoPosition(FGeoOrigin.Lat);
  FClouds->SetLayers(FCloudSlots);
}

// ---- devices

void TExtScene::SetDirect3D(TDirect3D* Value) {
  TScene::SetDirect3D(Value);
  // A new device knows nothing of the far plane and fog kept here, so both are sent again.
  UpdateFarPlane();
  ApplyFog();
}

void TExtScene::SetDirectSound(TDirectSound* Value) {
  TScene::SetDirectSound(Value);
  CreateWindSound();
}

// More than a getter: it takes the nearer of the sky's and the fog's range and hands it to clouds,
// waves, sky haze and scenery. Call it again after a change of visibility or sky to bring them up
// to date.
float TExtScene::GetViewDistance() {
  const float d = std::min(FSkyDome->Range(), FAboveWaterFog.Range);
  FClouds->SetViewDistance(d);
  FWaveField->SetViewDistance(d);
  FSkyDome->SetHazeDistance(d);
  if (FScenery) FScenery->SetViewDistance(d);
  const float f = std::min(d / 50000, 1.0f);
  // Red and green fall from 255 at no distance to 112 at 50 km and beyond while blue stays full:
  // white turns into 0x7070FF, and 25 km gives 184.
  const uint32_t rg = static_cast<uint32_t>(std::lrint((1 - f) * 255 + f * 112));
  FSkyDome->SetColors(FSkyDome->HorizonColor(), rg << 16 | rg << 8 | 0xFF);
  return d;
}

// ---- per frame

TCoord3DDbl TExtScene::CameraPosition() {
  TCamera* camera = ActiveCamera();
  return camera ? camera->WorldPosition() : TCoord3DDbl{0, 0, 0};
}

void TExtScene::ChooseFog() {
  bool above = true;
  if (FWaveField->Visible()) {
    const TCoord3DDbl c = CameraPosition();
    // A camera exactly at the surface counts as above. With a hidden wave field there is no
    // underwater view, whatever the height.
    above = c.z >= FWaveEngine.GetHeight(c);
  }
  FCameraAboveWater = above;
  TFogRecord* fog = above ? &FAboveWaterFog : &FUnderwaterFog;
  // The device is addressed on a change alone, since ChooseFog runs each step.
  if (fog != FActiveFog) {
    FActiveFog = fog;
    ApplyFog();
  }
}

void TExtScene::UpdateLighting(const TSimInfo& SimInfo) {
  TSkyLighting l;
  FSkyDome->UpdateLighting(SimInfo, FGeoOrigin.Lat, FGeoOrigin.Long, CameraPosition(), l);
  const TColorF& s = l.SunColor;
  const TColorF& m = l.MoonColor;
  TLightingInfo& info = FLighting;
  // Cleared first, because the helper below returns early for a light that is off and leaves its
  // direction and colour unset.
  info = TLightingInfo{};
  info.Background[0] = l.SunSkyWeight * s.R + l.MoonSkyWeight * m.R;
  info.Background[1] = l.SunSkyWeight * s.G + l.MoonSkyWeight * m.G;
  info.Background[2] = l.SunSkyWeight * s.B + l.MoonSkyWeight * m.B;
  info.Background[3] = l.SunSkyWeight * s.A + l.MoonSkyWeight * m.A;
  auto light = [](TDirect3DLight* L, float Intensity, const TColorF& C, const TCoord3D& Dir, uint8_t& On,
                  TCoord3D& Towards, float (&Diffuse)[4]) {
    On = Intensity > 0;
    L->SetEnabled(On);
    if (!On) return;
    L->SetDirection(Dir);
    L->SetDiffuse(C.R * Intensity, C.G * Intensity, C.B * Intensity);
    L->SetSpecular(2 * C.R * Intensity, 2 * C.G * Intensity, 2 * C.B * Intensity);
    // The light shines along Dir; the info holds the way back towards the sun or moon.
    Towards = {-Dir.x, -Dir.y, -Dir.z};
    Diffuse[0] = C.R * Intensity, Diffuse[1] = C.G * Intensity, Diffuse[2] = C.B * Intensity, Diffuse[3] = C.A;
  };
  light(FSunLight, l.SunIntensity, s, l.SunDirection, info.SunOn, info.SunDirection, info.SunDiffuse);
  light(FMoonLight, l.MoonIntensity, m, l.MoonDirection, info.MoonOn, info.MoonDirection, info.MoonDiffuse);
  // Goes into the above-water fog. Under water ApplyFog sends the underwater record again, so the
  // horizon doesn't tint it.
  SetFogColor(FSkyDome->HorizonColor());
  FClouds->SetBrightness(info.Background[0] + info.Background[1] + info.Background[2] + info.Background[3]);
}

TLightingInfo TExtScene::GetLightingInfo() const { return FLighting; }

void TExtScene::PlaceSky() {
  const TCoord3DDbl c = CameraPosition();
  const double R = kSkyEarthRadius + FWaveField->Height();
  // The sky sits under or over the camera's x and y but at the height of the curved sea there, not
  // at the camera's own height.
  const TCoord3DDbl p{c.x, c.y, EarthCurvatureHeight(c.x, c.y, R, R * R)};
  FSkyDome->Place(p, c);
  FClouds->Place(p);
  FWindLayer->Place(p);
}

void TExtScene::UpdateWindSound(const TSimInfo& SimInfo) {
  TCamera* camera = ActiveCamera();
  // Without a camera the model still steps, with no wind, so the pitch goes on smoothly.
  float v = 0;
  if (camera) {
    const TCoord3DDbl c = camera->WorldPosition();
    const TCoord3D w = GetWindVector(c, SimInfo.Time);
    const TCoord3DDbl& prev = PrevCameraPosition();
    const double r = SimInfo.Rate;
    // Wind minus camera velocity; a displacement per step times Rate is a speed per second.
    const double rx = w.x - (c.x - prev.x) * r, ry = w.y - (c.y - prev.y) * r, rz = w.z - (c.z - prev.z) * r;
    const double still = std::sqrt(double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z);
    const double moving = std::sqrt(rx * rx + ry * ry + rz * rz);
    // The smaller of true and felt wind, up to 25 m/s. In a wind of 10, a camera moving with it at
    // 8 hears 2, and one moving against it at 8 feels 18 but still hears 10. A fast camera in a
    // calm stays silent.
    v = static_cast<float>(std::min({still, moving, 25.0}));
  }
  FWindSoundModel.Step(SimInfo.DT, v, SimInfo.Time);
  if (FWindSound) {
    FWindSound->SetFrequency(FWindSoundModel.Frequency());
    FWindSound->SetVolume(FWindSoundModel.Volume());
    FWindSound->Play();
  }
}

void TExtScene::Simulate(const TSimInfo& SimInfo) {
  // 1. Wind ramp.
  if (FWindRampActive) {
    // The ramp comes first, so bodies that ask for the wind in this step get the new factor.
    FWindRampElapsed += SimInfo.DT;
    FWindFactor = FWindRampElapsed * FWindRampRate;
    if (FWindFactor >= 1) {
      FWindFactor = 1;
      FWindRampActive = false;
    }
  }
  // 2. Waves, then bodies, forces and cameras.
  FWaveEngine.Simulate(SimInfo);
  TScene::Simulate(SimInfo);
  // 3. to 6.
  ChooseFog();
  UpdateLighting(SimInfo);
  PlaceSky();
  UpdateWindSound(SimInfo);
}

void TExtScene::StartSimulation(const TSimInfo& SimInfo) {
  // The wind builds up from nothing within 3 s, so bodies aren't hit by its full force at the
  // start.
  StartWindRamp(true, 3.0f);
  FWaveEngine.StartSimulation(SimInfo);
  TScene::StartSimulation(SimInfo);
  FWindSoundModel.Restart();
  ChooseFog();
}

void TExtScene::StopSimulation() {
  TScene::StopSimulation();
  // UpdateWindSound, which plays the sound, no longer runs once the simulation stops, so the sound
  // is ended here.
  if (FWindSound) FWindSound->Stop();
}

// ---- camera hook

void TExtScene::ClampCameraAboveGround(TCamera* Camera, TCoord3DDbl& Position) {
  // Keeps the near plane out of the ground. The terrain is sampled below the camera, one
  // near-plane distance ahead, and to both sides of that point; the highest sample counts. The
  // position is only ever raised.
  if (!FScenery || !Camera) return;
  float nearPlane = 1.0f, halfWidth = 0.5f, cornerDistance = 1.0f;
  if (Direct3D()) {
    const TD3DCamera& dc = Direct3D()->Camera();
    nearPlane = dc.NearPlane();
    const TCoord3D& corner = dc.FrustumCorners()[0];
    halfWidth = std::fabs(corner.x);
    cornerDistance = std::sqrt(corner.x * corner.x + corner.y * corner.y + corner.z * corner.z);
  } else {
    halfWidth = nearPlane * std::tan(Camera->FOV() / 2) * 4 / 3;
    // Without a device a 4:3 picture is assumed, so half the height is 3/4 of half the width,
    // hence 9/16. A near plane of 1 and a 90 degree view give a half width of 1.33 and a corner
    // distance of 1.94.
    cornerDistance = std::sqrt(nearPlane * nearPlane + halfWidth * halfWidth * (1 + 9.0f / 16));
  }
  const TCoord3D& front = Camera->Front();
  double fx = front.x, fy = front.y;
  const double len = std::sqrt(fx * fx + fy * fy);
  // Looking straight up or down leaves no horizontal direction to scale, so all four samples fall
  // on the camera's own position.
  if (len < 1e-5) {
    fx = fy = 0;
  } else {
    fx /= len, fy /= len;
  }
  const double ax = Position.x + fx * nearPlane, ay = Position.y + fy * nearPlane;
  // Beside F, across the view direction.
  const double sx = -fy * halfWidth, sy = fx * halfWidth;
  float floor = FScenery->GetHeight(Position.x, Position.y);
  floor = std::max(floor, FScenery->GetHeight(ax, ay));
  floor = std::max(floor, FScenery->GetHeight(ax + sx, ay + sy));
  floor = std::max(floor, FScenery->GetHeight(ax - sx, ay - sy));
  // The distance to a corner of the near plane holds for any tilt or roll of the camera.
  floor += cornerDistance;
  if (Position.z < floor) Position.z = floor;
}

// ---------------------------------------------------------------- frame points

namespace {

// Gives the medium's velocity relative to a point fixed to the frame, in the frame's axes. The
// caller keeps WorldPoint and passes it as PreviousWorldPoint in the next step. The two must be
// separate variables: WorldPoint is written before the difference is taken, so a shared one would
// hide the point's own motion.
template <class Medium>
void FlowAtFramePoint(const TSimInfo& SimInfo, TD3DFrame& Frame, const TCoord3D& LocalPoint, TCoord3D& Vector,
                      TCoord3DDbl& WorldPoint, const TCoord3DDbl& PreviousWorldPoint, Medium medium) {
  TD3DMatrixDbl m;
  Frame.GetWorldMatrix(m);
  const double lx = LocalPoint.x, ly = LocalPoint.y, lz = LocalPoint.z;
  WorldPoint = {lx * m._11 + ly * m._21 + lz * m._31 + m._41, lx * m._12 + ly * m._22 + lz * m._32 + m._42,
                lx * m._13 + ly * m._23 + lz * m._33 + m._43};
  auto* scene = dynamic_cast<TExtScene*>(Frame.Scene());
  // A frame outside such a scene meets a medium at rest, so its own motion alone makes the flow.
  const TCoord3D fluid = scene ? medium(*scene, WorldPoint) : TCoord3D{0, 0, 0};
  const double r = SimInfo.Rate;
  // A point that moved 0.1 m in a step at a Rate of 50 moves at 5 m/s.
  const double vx = fluid.x - (WorldPoint.x - PreviousWorldPoint.x) * r;
  const double vy = fluid.y - (WorldPoint.y - PreviousWorldPoint.y) * r;
  const double vz = fluid.z - (WorldPoint.z - PreviousWorldPoint.z) * r;
  TD3DMatrixDbl inv;
  Frame.GetInverseWorldMatrix(inv);
  // A velocity has no position, so the translation row of the inverse is left out.
  Vector = {static_cast<float>(vx * inv._11 + vy * inv._21 + vz * inv._31),
            static_cast<float>(vx * inv._12 + vy * inv._22 + vz * inv._32),
            static_cast<float>(vx * inv._13 + vy * inv._23 + vz * inv._33)};
}

}  // namespace

void WindAtFramePoint(const TSimInfo& SimInfo, TD3DFrame& Frame, const TCoord3D& LocalPoint, TCoord3D& Vector,
                      TCoord3DDbl& WorldPoint, const TCoord3DDbl& PreviousWorldPoint) {
  FlowAtFramePoint(SimInfo, Frame, LocalPoint, Vector, WorldPoint, PreviousWorldPoint,
                   [&](TExtScene& s, const TCoord3DDbl& p) { return s.GetWindVector(p, SimInfo.Time); });
}

void WaterFlowAtFramePoint(const TSimInfo& SimInfo, TD3DFrame& Frame, const TCoord3D& LocalPoint, TCoord3D& Vector,
                           TCoord3DDbl& WorldPoint, const TCoord3DDbl& PreviousWorldPoint) {
  // No time is passed: the wave engine answers for the step it was last simulated to.
  FlowAtFramePoint(SimInfo, Frame, LocalPoint, Vector, WorldPoint, PreviousWorldPoint,
                   [](TExtScene& s, const TCoord3DDbl& p) { return s.WaveEngine().GetWaterVelocity(p); });
}
