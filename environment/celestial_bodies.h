// The sky's two lighting bodies: where each stands for the simulated date,
// time and place, how strongly it lights the scene and the sky at that
// elevation and in which colours, and the camera-facing square it is drawn
// as. The sky dome owns one of each and draws only the sun.
//
// Axes x north, y east, z up; angles in radians; azimuth measured from
// north towards east in −π..π.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/scenegraph/siminfo.h"
#include "foundation/math_types.h"

// One vertex of a body's square: position, packed $AARRGGBB colour, texture
// coordinates (24 bytes, the layout of the bodies' vertex stream).
struct TCelestialVertex {
  float x, y, z;
  uint32_t Color;
  float u, v;
};
static_assert(sizeof(TCelestialVertex) == 24);

// An elevation table: keys ascending, rad.
struct TElevationValue {
  float Elevation, Value;
};
struct TElevationColor {
  float R, G, B;  // 0..255
  float Elevation;
};

// Below the first key the first entry, above the last the last, linear in
// between.
float LookUpElevation(const std::vector<TElevationValue>& Table, float Elevation);
// Red, green and blue 0..1 and 0 as fourth component.
void LookUpElevationColor(const std::vector<TElevationColor>& Table, float Elevation, float (&Out)[4]);

class TLightingBody {
 public:
  // Colour $AARRGGBB; angular half size, rad; distance, m.
  TLightingBody(uint32_t Color, float AngularSize, float Distance);
  virtual ~TLightingBody() = default;

  // The body's elevation and azimuth, rad, at the scene origin (latitude,
  // longitude rad).
  virtual void GetPosition(const TSimInfo& SimInfo, double Latitude, double Longitude, float& Elevation,
                           float& Azimuth) = 0;

  void Update(const TSimInfo& SimInfo, double Latitude, double Longitude);
  // The square at depth Radius in front of the camera whose world matrix is
  // CameraWorld (row vectors, translation in the fourth row; camera z looks
  // forward), back in world coordinates relative to the camera's position.
  void BuildQuad(const TD3DMatrixDbl& CameraWorld, float Radius);

  void SetColor(uint32_t Color);
  void SetHazeColor(uint32_t Color);
  // m; from 50000 m on the body shows its own colour.
  void SetHazeDistance(float Distance);
  // Stores the name; the sky dome loads it through its device.
  void SetTextureFile(const std::string& Name) { FTextureFile = Name; }
  const std::string& TextureFile() const noexcept { return FTextureFile; }

  uint32_t Color() const noexcept { return FColor; }
  uint32_t DrawnColor() const noexcept { return FDrawnColor; }
  uint32_t HazeColor() const noexcept { return FHazeColor; }
  float Distance() const noexcept { return FDistance; }
  float HorizontalDistance() const noexcept { return FHorizontalDistance; }
  float Elevation() const noexcept { return FElevation; }
  float Azimuth() const noexcept { return FAzimuth; }
  float AngularSize() const noexcept { return FAngularSize; }
  // Unit vector from the body towards the scene.
  const TCoord3D& LightDirection() const noexcept { return FLightDirection; }
  // Relative to the observer, m.
  const TCoord3D& Position() const noexcept { return FPosition; }
  float SkyWeight() const noexcept { return FSkyWeight; }
  float LightIntensity() const noexcept { return FLightIntensity; }
  const float (&SkyColor() const noexcept)[4] { return FSkyColor; }
  const float (&LightColor() const noexcept)[4] { return FLightColor; }
  const TCelestialVertex (&Vertices() const noexcept)[4] { return FVertices; }

 protected:
  std::vector<TElevationValue> FSkyWeightTable, FLightIntensityTable;
  std::vector<TElevationColor> FSkyColorTable, FLightColorTable;

 private:
  void UpdateDrawnColor();

  uint32_t FColor;
  uint32_t FDrawnColor = 0;
  uint32_t FHazeColor = 0xFFFFFF;
  float FDistance, FHorizontalDistance;
  float FElevation = 0, FAzimuth = 0;
  TCoord3D FLightDirection{0, 0, -1};
  float FSkyWeight = 0, FLightIntensity = 0;
  float FSkyColor[4] = {}, FLightColor[4] = {};
  TCoord3D FPosition{0, 0, 0};
  float FAngularSize;
  std::string FTextureFile;
  TCelestialVertex FVertices[4] = {};
  float FHazeDistance = 10000;
};

class TSun final : public TLightingBody {
 public:
  TSun();
  // A compact solar-position approximation (equation of time, declination
  // and hour angle from the day of the year), within about 1° of the NOAA
  // algorithm; no refraction.
  void GetPosition(const TSimInfo& SimInfo, double Latitude, double Longitude, float& Elevation,
                   float& Azimuth) override;

 private:
  float FLastAzimuth = 0, FLastElevation = 0;
};

// Stands still at the horizon, 80° east of north, and lights nothing.
class TMoon final : public TLightingBody {
 public:
  TMoon();
  void GetPosition(const TSimInfo&, double, double, float& Elevation, float& Azimuth) override;
};

// Day of the year (1 = 1 January) and hour of the day of a date-time
// (days since 30 December 1899).
void DayOfYearAndHour(double DateTime, int& Day, double& Hour);
