// What the environment root scene asks of the objects it drives: the sky
// dome with the sun and the moon, the rendered wave field, the clouds, the
// wind layer and the wind sound. The scene holds one of each; until the
// real ones exist the stand-ins below keep the scene running (a fixed noon
// sun, nothing drawn, no sound), which is also all the session server
// needs.
//
// The real objects are frames the scene owns, inserted as its children
// under fixed names and transparency sort keys: "skydome", "wavefield"
// (99), "clouds" (100) and "windlayer" (−1); the scene's Set* functions
// make them the ones it drives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine3d/scenegraph/siminfo.h"
#include "environment/environment_records.h"
#include "foundation/math_types.h"

class TDirectSound;

// A colour as fractions 0..1.
struct TColorF {
  float R = 0, G = 0, B = 0, A = 1;
};

// The light of the sun and the moon for one frame.
struct TSkyLighting {
  // 0 (off) to 1.
  float SunIntensity = 0, MoonIntensity = 0;
  // How much each body colours the sky.
  float SunSkyWeight = 0, MoonSkyWeight = 0;
  TColorF SunColor, MoonColor;
  // Unit directions the light travels (from the body towards the ground).
  TCoord3D SunDirection{0, 0, -1}, MoonDirection{0, 0, -1};
};

class ISkyDome {
 public:
  virtual ~ISkyDome() = default;
  // Sky radius, m: the distance the sky is drawn at.
  virtual float Range() = 0;
  // The visibility range, clamped to the dome's own limits.
  virtual void SetViewDistance(float Distance) = 0;
  // Latitude and longitude of the scene origin, rad; camera in world
  // coordinates.
  virtual void UpdateLighting(const TSimInfo& SimInfo, double Latitude, double Longitude,
                              const TCoord3DDbl& Camera, TSkyLighting& Out) = 0;
  // $RRGGBB.
  virtual uint32_t HorizonColor() = 0;
  virtual void SetColors(uint32_t Horizon, uint32_t Zenith) = 0;
  virtual void SetSunTextureFile(const std::string& File) = 0;
  virtual void SetMoonTextureFile(const std::string& File) = 0;
  // The haze of the sun and moon bodies, m.
  virtual void SetHazeDistance(float Distance) = 0;
  // Places the dome and builds the bodies' camera-facing quads.
  virtual void Place(const TCoord3DDbl& Position, const TCoord3DDbl& Camera) = 0;
};

class IWaveFieldSurface {
 public:
  virtual ~IWaveFieldSurface() = default;
  // Whether the field is drawn; a hidden field never puts the camera under
  // water.
  virtual bool Visible() = 0;
  virtual void SetHeight(float Height) = 0;
  virtual float Height() = 0;
  virtual void SetWaterTextureFile(const std::string& File) = 0;
  virtual void SetViewDistance(float Distance) = 0;
};

class ICloudLayers {
 public:
  virtual ~ICloudLayers() = default;
  virtual void SetBrightness(float Brightness) = 0;
  virtual void SetViewDistance(float Distance) = 0;
  // Latitude of the scene origin, rad.
  virtual void SetGeoPosition(double Latitude) = 0;
  virtual void SetLayers(const TCloudLayerSlot (&Slots)[kCloudLayerSlots]) = 0;
  virtual void Place(const TCoord3DDbl& Position) = 0;
};

class IWindLayer {
 public:
  virtual ~IWindLayer() = default;
  virtual void Place(const TCoord3DDbl& Position) = 0;
};

// A looping sound; frequency in Hz, volume in hundredths of a decibel.
class IWindSound {
 public:
  virtual ~IWindSound() = default;
  virtual void SetFrequency(int32_t Hz) = 0;
  virtual void SetVolume(int32_t Volume) = 0;
  // A looping sound that already plays goes on.
  virtual void Play() = 0;
  virtual void Stop() = 0;
};

// Makes the wind sound from a sound device and a file; none when the
// sound layer cannot. Installed by the program once its sound layer
// exists; without one there is no wind sound.
using TWindSoundFactory = std::unique_ptr<IWindSound> (*)(TDirectSound* Sound, const std::string& File);
void SetWindSoundFactory(TWindSoundFactory Factory) noexcept;
TWindSoundFactory WindSoundFactory() noexcept;

// ---------------------------------------------------------------- stand-ins

class TNullSkyDome final : public ISkyDome {
 public:
  float Range() override { return FRange; }
  // The range follows the visibility between 1 km and 100 km.
  void SetViewDistance(float Distance) override;
  // The sun stands overhead at full strength, the moon is off.
  void UpdateLighting(const TSimInfo&, double, double, const TCoord3DDbl&, TSkyLighting& Out) override;
  uint32_t HorizonColor() override { return FHorizon; }
  void SetColors(uint32_t Horizon, uint32_t Zenith) override { FHorizon = Horizon, FZenith = Zenith; }
  void SetSunTextureFile(const std::string&) override {}
  void SetMoonTextureFile(const std::string&) override {}
  void SetHazeDistance(float) override {}
  void Place(const TCoord3DDbl& Position, const TCoord3DDbl&) override { FPosition = Position; }

  uint32_t Zenith() const noexcept { return FZenith; }
  const TCoord3DDbl& Position() const noexcept { return FPosition; }

 private:
  float FRange = 10000;
  uint32_t FHorizon = 0xFFFFFF, FZenith = 0x7070FF;
  TCoord3DDbl FPosition{0, 0, 0};
};

class TNullWaveField final : public IWaveFieldSurface {
 public:
  bool Visible() override { return FVisible; }
  void SetVisible(bool Value) noexcept { FVisible = Value; }
  void SetHeight(float Height) override { FHeight = Height; }
  float Height() override { return FHeight; }
  void SetWaterTextureFile(const std::string&) override {}
  void SetViewDistance(float) override {}

 private:
  bool FVisible = true;
  float FHeight = 0;
};

class TNullClouds final : public ICloudLayers {
 public:
  void SetBrightness(float Brightness) override { FBrightness = Brightness; }
  void SetViewDistance(float) override {}
  void SetGeoPosition(double) override {}
  void SetLayers(const TCloudLayerSlot (&)[kCloudLayerSlots]) override {}
  void Place(const TCoord3DDbl&) override {}
  float Brightness() const noexcept { return FBrightness; }

 private:
  float FBrightness = 1;
};

class TNullWindLayer final : public IWindLayer {
 public:
  void Place(const TCoord3DDbl&) override {}
};
