// What the environment asks of the scenery it adopts. The scenery frame
// implements this interface; the root scene finds it among its inserted
// children, the wave engine damps waves with it and water pressure engines
// take its terrain as their ground (TTerrainSurface).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "environment/wave_samples.h"
#include "kvlib/geodesy/geo_records.h"

// A boat's place: her position (m, scene axes) and heading (rad).
struct TBoatPlace {
  double X = 0, Y = 0, Rz = 0;
};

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
  // Magnetic variation, radians (east positive); none without a value.
  virtual float MgnVariation() const { return 0; }
  // The geographic centre of the scene on WGS 84.
  virtual kvlib::SGeoCoord3D GeoOrigin() = 0;
  virtual std::string WaterTextureFile() = 0;
  // Where a boat starts on this scenery: the scene's origin unless the
  // scenery names a place.
  virtual TBoatPlace DefaultBoatPlace() { return {}; }
};

// The terrain of a scenery as the ground medium of a water pressure
// engine: heights only.
class TTerrainSurface final : public ISurfaceHeights {
 public:
  explicit TTerrainSurface(ISceneryLink* Scenery = nullptr) : FScenery(Scenery) {}
  void SetScenery(ISceneryLink* Scenery) noexcept { FScenery = Scenery; }
  ISceneryLink* Scenery() const noexcept { return FScenery; }
  // Without a scenery the ground lies out of reach, far below.
  void GetHeights(int32_t Count, TWaterSample* Samples) override {
    for (int32_t i = 0; i < Count; ++i)
      Samples[i].Height = FScenery ? FScenery->GetHeight(Samples[i].x, Samples[i].y) : -1e6f;
  }

 private:
  ISceneryLink* FScenery;
};
