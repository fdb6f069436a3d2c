// What the environment asks of the scenery it adopts. The scenery frame
// implements this interface; the root scene finds it among its inserted
// children and the wave engine damps waves with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvlib/geodesy/geo_records.h"

class ISceneryLink {
 public:
  virtual ~ISceneryLink() = default;

  // ---- terrain grid (all lengths m, world coordinates)
  // The grid cell and the fractions inside it: U towards the next row
  // (cell + row length), V towards the next column (cell + 1). False off
  // the grid.
  virtual bool FindGridTriangle(double X, double Y, int32_t& Cell, double& U, double& V) = 0;
  // Nodes per grid row.
  virtual int32_t GridRowLength() = 0;
  // Nodes of the grid; tables per node have this length.
  virtual int32_t GridNodeCount() = 0;
  // Terrain height at a point, m.
  virtual float GetHeight(double X, double Y) = 0;
  // Mean water depth, m.
  virtual float GetMeanDepth() = 0;
  // One damping byte per grid node (204 undamped) for a wave of grid scale
  // L/π, reach 75 L and direction Rz (rad).
  virtual void CalcAttenuation(std::vector<uint8_t>& Map, float GridScale, float Reach, float Rz) = 0;
  // One shelter height (m) per grid node for the wind direction Rz.
  virtual void CalcWindShelter(std::vector<float>& Table, float Slope, float Rz) = 0;
  virtual void SetViewDistance(float Distance) = 0;

  // ---- settings the environment takes over
  // Mean water level, m.
  virtual float WaterLevel() = 0;
  // Pa.
  virtual float AirPressure() = 0;
  // Index of the scenery's time zone.
  virtual int32_t TimeZone() = 0;
  // The geographic centre of the scene on WGS 84.
  virtual kvlib::SGeoCoord3D GeoOrigin() = 0;
  virtual std::string WaterTextureFile() = 0;
};
