// The wave engine: the one model of the water surface.
//
// The surface is the mean water level on a curved earth plus the sum of
// wave contributions: periodic fourth-order Stokes waves over the whole sea
// (TWaveFieldWave), tabulated over one wavelength and damped by terrain,
// and other contributions such as bow waves. Every query for water height,
// slope, orbital velocity or wave pressure goes through here.
//
// Units: m, s, rad, Pa; z up. Directions are directions of travel.
//
// Accuracy of a wave against its own series: the phase is sampled at 1024
// points per wavelength (a phase error of at most π/1024, about 0.3 % of
// the amplitude); the depth decay exp(−kδ) comes from a table of 1024
// values in steps of 1/102.4 (about 0.5 %) and is 0 beyond kδ = 10.
//
// Orbital velocity and wave pressure follow linear (Airy) theory to first
// order: velocity a ω e^(−kδ) at depth δ below the surface, and under the
// surface the pressure is ρ g δ minus (1 − e^(−kδ)) times the surface
// pressure term, so that it is lower under crests and higher under
// troughs.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine3d/scenegraph/siminfo.h"
#include "environment/environment_records.h"
#include "environment/wave_samples.h"

class ISceneryLink;
class TWaveEngine;

// What an AddHeights pass notes per sample for the AddVelocities pass that
// follows: 8 bytes.
struct TWaveScratch {
  int32_t Index;
  float Weight;
};
static_assert(sizeof(TWaveScratch) == 8);

// The phase sample count of a wave's tables.
inline constexpr int32_t kWaveTableSize = 1024;
// At or below this wavelength a wave is flat (m).
inline constexpr float kMinWaveLength = 0.0476837158203125f;
// Water density of the wave pressure term, kg/m³.
inline constexpr float kWaveWaterDensity = 1011.0f;
// The attenuation byte that means undamped.
inline constexpr float kUndampedAttenuation = 204.0f;

// Anything that adds to the water surface. Destroying a contribution
// removes it from its engine.
// The reach of a batch of samples on the water, world x and y, m.
struct TWaveReach {
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

class TWaveContribution {
 public:
  TWaveContribution() = default;
  virtual ~TWaveContribution();
  TWaveContribution(const TWaveContribution&) = delete;
  TWaveContribution& operator=(const TWaveContribution&) = delete;

  // Adds the height to each sample; may note one entry per sample in
  // Scratch (Count entries).
  virtual void AddHeights(int32_t Count, TWaterSample* Samples, TWaveScratch* Scratch) = 0;
  // Adds orbital velocity and pressure correction, reading what AddHeights
  // noted. Heights of all contributions are in by then.
  virtual void AddVelocities(int32_t Count, TWaterSample* Samples, const TWaveScratch* Scratch) {
    (void)Count, (void)Samples, (void)Scratch;
  }
  // Adds height, slope and surface velocity at one point.
  virtual void SamplePoint(TSurfaceSample& Sample) = 0;
  // Adds height, slope, displacement and steepness to each grid sample.
  virtual void SampleGrid(int32_t Count, TWaveGridSample* Samples) = 0;
  // Moves to the sim info's time.
  virtual void Advance(const TSimInfo& SimInfo) { (void)SimInfo; }
  // False when the contribution adds nothing (no height, velocity or
  // slope) anywhere inside Box: the engine then leaves it out of a batch
  // that lies there.
  bool Reaches(const TWaveReach& Box) const noexcept {
    return FReach.MaxX >= Box.MinX && FReach.MinX <= Box.MaxX && FReach.MaxY >= Box.MinY && FReach.MinY <= Box.MaxY;
  }

  TWaveEngine* Engine() const noexcept { return FEngine; }

 protected:
  // Where the contribution adds anything, world x and y; everywhere until
  // it says less.
  void SetReach(const TWaveReach& Box) noexcept { FReach = Box; }

 private:
  friend class TWaveEngine;
  TWaveEngine* FEngine = nullptr;
  TWaveReach FReach{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
};

// The series of a fourth-order Stokes wave of crest-to-trough height H and
// wavelength L: the surface is a cos θ + a2 cos 2(θ + φ2) + a3 cos 3(θ + φ3)
// + a4 cos 4(θ + φ4) with a = H / 2, and ω follows the deep-water dispersion
// corrected for the amplitude, ω² = g k (1 + (k A)²), A = a + a2 + a3 + a4.
// The phase shifts lean the crests forward as the wave steepens.
struct TStokesSeries {
  double K = 0;  // 1/m
  double A1 = 0, A2 = 0, A3 = 0, A4 = 0;  // m
  double Phi2 = 0, Phi3 = 0, Phi4 = 0;  // rad
  double Omega = 0;  // rad/s
};
TStokesSeries StokesSeries(double Height, double WaveLength);

// A periodic Stokes wave of fourth order over the whole sea.
class TWaveFieldWave final : public TWaveContribution {
 public:
  TWaveFieldWave() = default;

  // Height: crest to trough, m. A wavelength at or below kMinWaveLength
  // gives a flat wave of that wavelength. Rebuilds tables and attenuation
  // map and updates the engine's sums.
  void SetParams(float Direction, float Height, float WaveLength);

  void AddHeights(int32_t Count, TWaterSample* Samples, TWaveScratch* Scratch) override;
  void AddVelocities(int32_t Count, TWaterSample* Samples, const TWaveScratch* Scratch) override;
  void SamplePoint(TSurfaceSample& Sample) override;
  void SampleGrid(int32_t Count, TWaveGridSample* Samples) override;
  void Advance(const TSimInfo& SimInfo) override;

  // The Stokes tables at the engine's height factor (1 without an engine).
  void CalcStokesWaveTables();
  // The same series asked for its period only (s): 0 for a wavelength at
  // or below kMinWaveLength or a height or length that is not finite.
  static float CalcStokesWaveTables(float Height, float WaveLength);
  // The same series sampled along the direction of travel: Count samples
  // over Cycles wavelengths, sample i at phase StartPhase + 2π Cycles i /
  // Count (rad). Adds the surface height times Scale (m) to Heights[i] and
  // k times that height to Steepness[i]; a flat wave adds nothing. Answers
  // the period as above.
  static float CalcStokesWaveTables(float Height, float WaveLength, float Scale, float StartPhase, float Cycles,
                                    int32_t Count, float* Heights, float* Steepness);
  void RebuildAttenuationMap();

  float AmplitudeSum() const noexcept { return FAmplitudeSum; }
  float Height() const noexcept { return FHeight; }
  float NominalHeight() const noexcept { return FNominalHeight; }
  float WaveLength() const noexcept { return FWaveLength; }
  float Direction() const noexcept { return FDirection; }
  float K() const noexcept { return FK; }
  float Omega() const noexcept { return FOmega; }
  float Period() const noexcept { return FPeriod; }
  float Phase() const noexcept { return FPhase; }
  TCoord2D Drift() const noexcept { return FDrift; }
  // Second, third and fourth harmonic: amplitudes (m, before the height
  // factor) and phase shifts (rad).
  float A2() const noexcept { return FA2; }
  float A3() const noexcept { return FA3; }
  float A4() const noexcept { return FA4; }
  float Phi2() const noexcept { return FPhi2; }
  float Phi3() const noexcept { return FPhi3; }
  float Phi4() const noexcept { return FPhi4; }
  const float* HeightTable() const noexcept { return FHeights; }
  const std::vector<uint8_t>& AttenuationMap() const noexcept { return FAttenuation; }

 private:
  // The table index of a point and its damping weight.
  int32_t PhaseIndex(double X, double Y) const noexcept;
  float AttenuationWeight(const TTerrainLocation& Location) const noexcept;

  float FAmplitudeSum = 0;
  float FSteepness[kWaveTableSize] = {};
  float FCosDir = 1;
  float FHeights[kWaveTableSize] = {};
  float FGridScale = 0;
  float FPhase = 0;
  float FHeight = 0;
  float FK = 0;
  float FOmega = 0;
  float FPressures[kWaveTableSize] = {};
  float FPeriod = 0;
  float FDirection = 0;
  float FSinDir = 0;
  TCoord2D FSlopes[kWaveTableSize] = {};
  TCoord2D FDisplacements[kWaveTableSize] = {};
  TCoord2D FDrift{0, 0};
  TCoord3D FVelocities[kWaveTableSize] = {};
  float FNominalHeight = 0;
  float FWaveLength = kMinWaveLength;
  float FA2 = 0, FA3 = 0, FA4 = 0;
  float FPhi2 = 0, FPhi3 = 0, FPhi4 = 0;
  std::vector<uint8_t> FAttenuation;
};

// The wind the automatic waves are made from; the root scene answers it.
class IWaveWindSource {
 public:
  virtual ~IWaveWindSource() = default;
  // Mean wind speed at 10 m, m/s, and its direction, rad.
  virtual float WaveWindSpeed() = 0;
  virtual float WaveWindRz() = 0;
};

// A wind wave of a development factor and slope on water of a depth: the
// wavelength L (m), the period (s) and the height H = S L (m), all 0 when
// the phase speed is (almost) zero.
struct TWindWave {
  float WaveLength = 0, Period = 0, Height = 0;
};
TWindWave CalcWindWave(float WindSpeed, float Development, float Slope, float Depth);
// −1 below −8, 1 above 8, 0 when |x| < 1e-6, else tanh x.
float ClampedTanh(float X);
// exp(−x) from a table of 1024 values exp(−i/102.4); 0 beyond it and for
// x < 0 or NaN the table's first entry (1).
float FastExpNeg(float X);

class TWaveEngine final : public ISurfaceHeights {
 public:
  explicit TWaveEngine(IWaveWindSource* WindSource = nullptr);
  ~TWaveEngine() override;
  TWaveEngine(const TWaveEngine&) = delete;
  TWaveEngine& operator=(const TWaveEngine&) = delete;

  // c joins the contributions (last registered is asked first); a
  // TWaveFieldWave also joins the waves and builds its tables. The engine
  // does not own other contributions.
  void AddContribution(TWaveContribution* C);
  void RemoveContribution(TWaveContribution* C);
  // A new wave, owned by the engine.
  TWaveFieldWave* AddWaveFieldWave(float Direction, float Height, float WaveLength);
  void FreeWaves();

  void SetWaveParams(const TWaveRecord& Record);
  void SetWaterLevel(float Level);
  void SetScenery(ISceneryLink* Scenery);
  void SetAttenuationEnabled(bool Value);
  void SetCurrent(float Rz, float Speed);

  // level + drop of the curved surface at (x, y).
  float GetBaseHeight(double X, double Y) const noexcept;
  float GetHeight(const TCoord3DDbl& Point);
  void GetHeights(int32_t Count, TWaterSample* Samples) override;
  void GetHeightsAndVelocities(int32_t Count, TWaterSample* Samples) override;
  TCoord3D GetWaterVelocity(const TCoord3DDbl& Point);
  void FillBaseSamples(int32_t Count, TWaterSample* Samples);
  // Heights fade out with distance from the viewer (0 from 10 km).
  void GetSurfaceSample(const TCoord3DDbl& Viewer, TSurfaceSample& Sample);
  void SampleGrid(const TCoord3DDbl& Origin, int32_t Count, TWaveGridSample* Samples);

  void Simulate(const TSimInfo& SimInfo);
  void StartSimulation(const TSimInfo& SimInfo);
  void UpdateSums();
  void LocateSample(double X, double Y, TTerrainLocation& Location);

  float AmplitudeSum() const noexcept { return FAmplitudeSum; }
  bool AttenuationActive() const noexcept { return FAttenuationActive; }
  float HeightFactor() const noexcept { return FHeightFactor; }
  bool RampActive() const noexcept { return FRampActive; }
  const TWaveRecord& WaveParams() const noexcept { return FWaveParams; }
  float WaterTemperature() const noexcept { return FWaterTemperature; }
  float WaterLevel() const noexcept { return FWaterLevel; }
  TCoord3D CurrentVelocity() const noexcept { return FCurrentVelocity; }
  TCoord2D DriftSum() const noexcept { return FDriftSum; }
  float ShortestWaveLength() const noexcept { return FShortestWaveLength; }
  float LongestWaveLength() const noexcept { return FLongestWaveLength; }
  uint8_t WaveMode() const noexcept { return FWaveMode; }
  int32_t WaveCount() const noexcept { return static_cast<int32_t>(FWaves.size()); }
  TWaveFieldWave* Wave(int32_t Index) const noexcept { return FWaves[Index]; }
  int32_t ContributionCount() const noexcept { return static_cast<int32_t>(FContributions.size()); }
  ISceneryLink* Scenery() const noexcept { return FScenery; }

 private:
  friend class TWaveFieldWave;
  void ReserveScratch(int32_t Count);
  // FReached[c]: whether contribution c reaches the batch's box.
  void MarkReached(int32_t Count, const TWaterSample* Samples);
  void RebuildWaves(bool WithMaps);

  float FAmplitudeSum = 0;
  bool FAttenuationActive = false;
  std::vector<TWaveContribution*> FContributions;
  bool FAttenuationEnabled = true;
  TWaveRecord FWaveParams;
  bool FRampActive = false;
  float FRampRemaining = 0, FRampDuration = 0;
  float FHeightFactor = 1;
  int32_t FScratchCapacity = 0;
  Extended FEarthRadius = 6.3674e6L;
  Extended FEarthRadiusSqr = 6.3674e6L * 6.3674e6L;
  float FCurrentRz = 0;
  IWaveWindSource* FWindSource = nullptr;
  ISceneryLink* FScenery = nullptr;
  float FWaterTemperature = 285.16f;
  std::vector<TWaveScratch> FScratch;
  std::vector<char> FReached;
  TCoord3D FCurrentVelocity{0, 0, 0};
  TCoord2D FDriftSum{0, 0};
  float FCurrentSpeed = 0;
  float FWaterLevel = 0;
  float FShortestWaveLength = 0, FLongestWaveLength = 0;
  std::vector<TWaveFieldWave*> FWaves;
  uint8_t FWaveMode = wmNone;
};
