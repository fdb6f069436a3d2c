/*
 * Sums wave contributions into the height, slope, velocity and pressure of the sea at given
 * points. A field wave holds one turn of its Stokes profile in tables; a query turns position and
 * phase into a table index, scales the entry by the local attenuation and adds it to the base
 * level and current. New parameters, scenery or height factor rebuild the tables and then the
 * sums, while advancing time only moves the phase. Batch queries fill the engine's FScratch and
 * FReached, so one engine can serve only one at a time.
 */
#include "environment/wave_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine3d/scenegraph/d3d_frames.h"
#include "environment/scenery_link.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr float kWaveGravity = 9.81f;
// Mean earth radius of the curved sea surface, m.
constexpr double kSeaEarthRadius = 6.3674e6;
constexpr float kHeightRampDuration = 10.0f;

// Index i stands for the exponent i / 102.4, so 1024 entries span 0 to just under 10.
const std::array<float, 1024>& ExpNegTable() {
  static const std::array<float, 1024> table = [] {
    std::array<float, 1024> t{};
    for (int i = 0; i < 1024; ++i) t[i] = static_cast<float>(std::exp(-i / 102.4));
    return t;
  }();
  return table;
}

// A value that came from a file or a peer: anything not finite counts as 0.
float Finite(float X) { return std::isfinite(X) ? X : 0.0f; }

}  // namespace

float ClampedTanh(float X) {
  if (X < -8) return -1;
  if (X > 8) return 1;
  if (std::fabs(X) < 1e-6f) return 0;
  return std::tanh(X);
}

float FastExpNeg(float X) {
  if (!(X > 0)) return 1.0f;
  if (X >= 1024 / 102.4f) return 0.0f;
  const long i = std::lrint(X * 102.4f);
  // X = 1 rounds 102.4 to entry 102, 0.3693 against the exact 0.3679. Just below 10 the rounding
  // can reach 1024, one past the table, hence the check.
  return i < 1024 ? ExpNegTable()[i] : 0.0f;
}

// The phase speed c grows with the wind but levels off at 0.8 of the shallow-water speed c0. For
// wind 6.4 m/s, development 1 and 25 m depth, c0 is 15.66 m/s, c 4.85 m/s, the length 15.1 m and
// the period 3.1 s.
TWindWave CalcWindWave(float WindSpeed, float Development, float Slope, float Depth) {
  TWindWave w;
  const float d = Depth >= 1e-6f ? Depth : 1e-6f;
  const float c0 = std::sqrt(kWaveGravity * d);
  const float c = 0.8f * c0 * ClampedTanh(Development * WindSpeed / c0);
  const float c2 = c * c;
  // A wind speed of 0 or NaN leaves the default result; going on with c = 0 would make the period
  // 0 / 0.
  if (!(c2 > 1e-6f)) return w;
  w.WaveLength = static_cast<float>(kTwoPi) * c2 / kWaveGravity / std::tanh(kWaveGravity * d / c2);
  w.Period = w.WaveLength / c;
  w.Height = Finite(Slope) * w.WaveLength;
  return w;
}

// ---------------------------------------------------------------- contribution

TWaveContribution::~TWaveContribution() {
  // By now the derived part is gone, so RemoveContribution must only compare this pointer and call
  // none of its virtual methods.
  if (FEngine) FEngine->RemoveContribution(this);
}

// ---------------------------------------------------------------- Stokes wave

void TWaveFieldWave::SetParams(float Direction, float Height, float WaveLength) {
  FDirection = Finite(Direction);
  FCosDir = std::cos(FDirection);
  FSinDir = std::sin(FDirection);
  if (!(WaveLength > kMinWaveLength) || !std::isfinite(WaveLength)) {
    FNominalHeight = 0;
    FWaveLength = kMinWaveLength;
  } else {
    FNominalHeight = Finite(Height);
    FWaveLength = WaveLength;
  }
  FHeight = FNominalHeight;
  CalcStokesWaveTables();
  RebuildAttenuationMap();
  if (Engine()) Engine()->UpdateSums();
}

TStokesSeries StokesSeries(double Height, double WaveLength) {
  TStokesSeries w;
  const double L = WaveLength;
  const double k = kTwoPi / L;
  const double a = Height / 2.0;
  const double ka = k * a;
  w.K = k;
  w.A1 = a;
  w.A2 = 0.5 * k * a * a;
  w.A3 = 0.375 * k * k * a * a * a;
  w.A4 = 0.25 * k * k * k * a * a * a * a;
  const double kappa = std::min(1.0, ka);
  // The phase shifts grow with the square of the steepness and all three reach their caps at ka =
  // 0.707.
  w.Phi2 = -std::min(0.7, 1.4 * kappa * kappa);
  w.Phi3 = -std::min(0.95, 1.9 * kappa * kappa);
  w.Phi4 = -std::min(1.178, 2.356 * kappa * kappa);
  const double A = w.A1 + w.A2 + w.A3 + w.A4;
  w.Omega = std::sqrt(kWaveGravity * k * (1 + (k * A) * (k * A)));
  return w;
}

namespace {
bool FlatWave(float Height, float WaveLength) {
  return !(WaveLength > kMinWaveLength) || !std::isfinite(WaveLength) || !std::isfinite(Height);
}
}  // namespace

float TWaveFieldWave::CalcStokesWaveTables(float Height, float WaveLength) {
  if (FlatWave(Height, WaveLength)) return 0;
  return static_cast<float>(kTwoPi / StokesSeries(Height, WaveLength).Omega);
}

// Adds to Heights and Steepness instead of setting them, so several waves can be summed and the
// caller must initialise both buffers. The period comes back even when nothing is sampled; 0 means
// a flat wave.
float TWaveFieldWave::CalcStokesWaveTables(float Height, float WaveLength, float Scale, float StartPhase,
                                           float Cycles, int32_t Count, float* Heights, float* Steepness) {
  if (FlatWave(Height, WaveLength)) return 0;
  const TStokesSeries w = StokesSeries(Height, WaveLength);
  const auto period = static_cast<float>(kTwoPi / w.Omega);
  if (Count <= 0 || !std::isfinite(Scale) || !std::isfinite(StartPhase) || !std::isfinite(Cycles)) return period;
  // The harmonics come from cos θ and sin θ by the multiple-angle
  // formulas, so that each sample costs one sine and one cosine.
  const double c2p = std::cos(2 * w.Phi2), s2p = std::sin(2 * w.Phi2);
  const double c3p = std::cos(3 * w.Phi3), s3p = std::sin(3 * w.Phi3);
  const double c4p = std::cos(4 * w.Phi4), s4p = std::sin(4 * w.Phi4);
  const double step = kTwoPi * Cycles / Count;
  for (int32_t i = 0; i < Count; ++i) {
    const double th = StartPhase + step * i;
    const double c1 = std::cos(th), s1 = std::sin(th);
    const double c2 = c1 * c1 - s1 * s1, s2 = 2 * s1 * c1;
    const double c3 = c2 * c1 - s2 * s1, s3 = s2 * c1 + c2 * s1;
    const double c4 = c2 * c2 - s2 * s2, s4 = 2 * s2 * c2;
    const double eta = Scale * (w.A1 * c1 + w.A2 * (c2 * c2p - s2 * s2p) + w.A3 * (c3 * c3p - s3 * s3p) +
                                w.A4 * (c4 * c4p - s4 * s4p));
    Heights[i] += static_cast<float>(eta);
    Steepness[i] += static_cast<float>(w.K * eta);
  }
  return period;
}

// The height factor s scales the results, while wave number, ω and phase shifts come from the full
// FHeight, so the period stays the same as the ramp raises the sea. The tables must be rebuilt
// whenever the factor changes.
void TWaveFieldWave::CalcStokesWaveTables() {
  const double s = Engine() ? Engine()->HeightFactor() : 1.0;
  const double L = FWaveLength;
  const TStokesSeries w = StokesSeries(FHeight, L);
  const double k = w.K;
  const double a = w.A1, a2 = w.A2, a3 = w.A3, a4 = w.A4;
  const double ka = k * a;
  const double phi2 = w.Phi2, phi3 = w.Phi3, phi4 = w.Phi4;
  const double A = a + a2 + a3 + a4;
  const double omega = w.Omega;

  FK = static_cast<float>(k);
  FOmega = static_cast<float>(omega);
  FPeriod = static_cast<float>(kTwoPi / omega);
  FGridScale = static_cast<float>(L / std::numbers::pi);
  FA2 = static_cast<float>(a2), FA3 = static_cast<float>(a3), FA4 = static_cast<float>(a4);
  FPhi2 = static_cast<float>(phi2), FPhi3 = static_cast<float>(phi3), FPhi4 = static_cast<float>(phi4);
  const double drift = (s * a) * (s * a) * k * omega;
  FDrift = {static_cast<float>(drift * FCosDir), static_cast<float>(drift * FSinDir)};
  FAmplitudeSum = static_cast<float>(s * A);

  // Orbital velocity: the series of the surface velocity divided by k, so
  // that its first-order term is the linear-theory a ω (m/s).
  const double uScale = s * omega / k;
  // ω / k is the phase speed, so the pressure is density times phase speed times u; u already
  // carries s, which must not enter twice.
  const double pScale = kWaveWaterDensity * omega / k;
  for (int i = 0; i < kWaveTableSize; ++i) {
    const double th = kTwoPi * i / kWaveTableSize;
    const double t2 = 2 * (th + phi2), t3 = 3 * (th + phi3), t4 = 4 * (th + phi4);
    const double c1 = std::cos(th), c2 = std::cos(t2), c3 = std::cos(t3), c4 = std::cos(t4);
    const double s1 = std::sin(th), s2 = std::sin(t2), s3 = std::sin(t3), s4 = std::sin(t4);
    const double eta = s * (a * c1 + a2 * c2 + a3 * c3 + a4 * c4);
    const double disp = s * (a * s1 + a2 * s2 + a3 * s3 + a4 * s4);
    const double ka2 = ka * ka, ka3 = ka2 * ka, ka4 = ka3 * ka;
    // Harmonic n takes its elevation coefficient (1, 1/2, 3/8, 1/4) times n², which gives 1, 2,
    // 3.375 and 4.
    const double u = uScale * (ka * c1 + 2 * ka2 * c2 + 3.375 * ka3 * c3 + 4 * ka4 * c4);
    const double w = uScale * (ka * s1 + 2 * ka2 * s2 + 3.375 * ka3 * s3 + 4 * ka4 * s4);
    // The derivative of eta along the wave's direction: the elevation coefficients times n give 1,
    // 1, 1.125 and 1.
    const double slope = -s * (ka * s1 + ka2 * s2 + 1.125 * ka3 * s3 + ka4 * s4);
    FHeights[i] = static_cast<float>(eta);
    FDisplacements[i] = {static_cast<float>(disp * FCosDir), static_cast<float>(disp * FSinDir)};
    FVelocities[i] = {static_cast<float>(u * FCosDir), static_cast<float>(u * FSinDir), static_cast<float>(w)};
    FPressures[i] = static_cast<float>(u * pScale);
    FSteepness[i] = static_cast<float>(k * eta);
    FSlopes[i] = {static_cast<float>(slope * FCosDir), static_cast<float>(slope * FSinDir)};
  }
}

// An empty map stands for no damping: AttenuationWeight then gives 1. CalcStokesWaveTables must
// already have set FGridScale for the current length.
void TWaveFieldWave::RebuildAttenuationMap() {
  TWaveEngine* engine = Engine();
  if (engine && engine->FAttenuationActive && engine->FScenery) {
    engine->FScenery->CalcAttenuation(FAttenuation, FGridScale, 75 * FWaveLength, FDirection);
  } else {
    FAttenuation.clear();
  }
}

// 512 / π steps a radian make 1024 to the turn, and kWaveTableSize must match that. The mask wraps
// negative angles too: −π/2 gives −256, which becomes 768, the same entry as 3π/2.
int32_t TWaveFieldWave::PhaseIndex(double X, double Y) const noexcept {
  constexpr double stepsPerRadian = 512 / std::numbers::pi;
  const double theta = FK * (X * FCosDir + Y * FSinDir) - FPhase;
  // A non-finite point gives some index, never undefined behaviour.
  return static_cast<int32_t>(std::lrint(theta * stepsPerRadian) & (kWaveTableSize - 1));
}

// Interpolates linearly in the triangle that LocateSample chose: U weighs Nodes[1], V weighs
// Nodes[2] and the rest goes to Nodes[0]. No triangle, no map or a node outside the map means full
// height.
float TWaveFieldWave::AttenuationWeight(const TTerrainLocation& Location) const noexcept {
  if (Location.Nodes[0] < 0 || FAttenuation.empty()) return 1.0f;
  const auto n = static_cast<int64_t>(FAttenuation.size());
  for (int32_t node : Location.Nodes)
    if (node < 0 || node >= n) return 1.0f;
  const double b0 = FAttenuation[Location.Nodes[0]];
  const double b1 = FAttenuation[Location.Nodes[1]];
  const double b2 = FAttenuation[Location.Nodes[2]];
  return static_cast<float>((b0 + (b1 - b0) * Location.U + (b2 - b0) * Location.V) / kUndampedAttenuation);
}

void TWaveFieldWave::AddHeights(int32_t Count, TWaterSample* Samples, TWaveScratch* Scratch) {
  for (int32_t i = 0; i < Count; ++i) {
    TWaterSample& p = Samples[i];
    const int32_t index = PhaseIndex(p.x, p.y);
    const float weight = AttenuationWeight(p.Location);
    p.Height += FHeights[index] * weight;
    Scratch[i] = {index, weight};
  }
}

void TWaveFieldWave::AddVelocities(int32_t Count, TWaterSample* Samples, const TWaveScratch* Scratch) {
  for (int32_t i = 0; i < Count; ++i) {
    TWaterSample& p = Samples[i];
    const double depth = p.Height - p.z;
    if (!(depth > 0)) continue;
    // The orbital motion fades with exp(−k · depth): 5 m down in a 40 m wave about 0.46 of it is
    // left.
    const float e = FastExpNeg(static_cast<float>(FK * depth));
    const TWaveScratch& n = Scratch[i];
    const TCoord3D& v = FVelocities[n.Index];
    const float f = e * n.Weight;
    p.Velocity.x += v.x * f;
    p.Velocity.y += v.y * f;
    p.Velocity.z += v.z * f;
    // Nothing at the surface, where e is 1, and the full table value far below.
    p.PressureCorrection -= (1 - e) * FPressures[n.Index] * n.Weight;
  }
}

void TWaveFieldWave::SamplePoint(TSurfaceSample& Sample) {
  const int32_t index = PhaseIndex(Sample.x, Sample.y);
  const float weight = AttenuationWeight(Sample.Location);
  Sample.Height += FHeights[index] * weight;
  Sample.SlopeX += FSlopes[index].x * weight;
  Sample.SlopeY += FSlopes[index].y * weight;
  Sample.Velocity.x += FVelocities[index].x * weight;
  Sample.Velocity.y += FVelocities[index].y * weight;
  Sample.Velocity.z += FVelocities[index].z * weight;
}

void TWaveFieldWave::SampleGrid(int32_t Count, TWaveGridSample* Samples) {
  for (int32_t i = 0; i < Count; ++i) {
    TWaveGridSample& g = Samples[i];
    const int32_t index = PhaseIndex(g.WorldPoint.x, g.WorldPoint.y);
    const float weight = AttenuationWeight(g.Location);
    g.WaveHeight += FHeights[index] * weight;
    g.Slope.x += FSlopes[index].x * weight;
    g.Slope.y += FSlopes[index].y * weight;
    g.Displacement.x += FDisplacements[index].x * weight;
    g.Displacement.y += FDisplacements[index].y * weight;
    g.Steepness += FSteepness[index] * weight;
  }
}

// The phase comes from the absolute time, not from added steps, so a repeated or skipped call
// leaves no error behind. floor keeps the fraction from 0 to 1 for negative times too.
void TWaveFieldWave::Advance(const TSimInfo& SimInfo) {
  const double turns = FOmega * SimInfo.Time / kTwoPi;
  const double frac = turns - std::floor(turns);
  FPhase = std::isfinite(frac) ? static_cast<float>(kTwoPi * frac) : 0.0f;
  // A fraction just below 1 can round up to a whole turn as a float.
  if (FPhase >= static_cast<float>(kTwoPi)) FPhase = 0;
}

// ---------------------------------------------------------------- engine

TWaveEngine::TWaveEngine(IWaveWindSource* WindSource) : FWindSource(WindSource) {
  FEarthRadius = kSeaEarthRadius;
  FEarthRadiusSqr = FEarthRadius * FEarthRadius;
}

// FreeWaves deletes the field waves; other contributions are not owned and are only detached, so
// that their destructors do not call a dead engine.
TWaveEngine::~TWaveEngine() {
  FreeWaves();
  for (TWaveContribution* c : FContributions) c->FEngine = nullptr;
  FContributions.clear();
}

// Each contribution has its own stretch of FScratchCapacity entries: with capacity 100, the one at
// index 2 uses 200 to 299. The capacity never shrinks.
void TWaveEngine::ReserveScratch(int32_t Count) {
  FScratchCapacity = std::max(FScratchCapacity, Count);
  const size_t needed = static_cast<size_t>(FScratchCapacity) * std::max<size_t>(FContributions.size(), 1);
  if (FScratch.size() < needed) FScratch.resize(needed);
}

// A contribution is in one engine at a time and leaves its former one here. A joining wave gets
// new tables and a new map, as both depend on the engine. It must have been made with new, because
// FreeWaves deletes it.
void TWaveEngine::AddContribution(TWaveContribution* C) {
  if (!C || C->FEngine == this) return;
  if (C->FEngine) C->FEngine->RemoveContribution(C);
  C->FEngine = this;
  FContributions.push_back(C);
  if (auto* wave = dynamic_cast<TWaveFieldWave*>(C)) {
    FWaves.push_back(wave);
    wave->CalcStokesWaveTables();
    wave->RebuildAttenuationMap();
    UpdateSums();
  }
  ReserveScratch(0);
}

void TWaveEngine::RemoveContribution(TWaveContribution* C) {
  if (!C || C->FEngine != this) return;
  C->FEngine = nullptr;
  std::erase(FContributions, C);
  const auto wave = std::find(FWaves.begin(), FWaves.end(), C);
  if (wave != FWaves.end()) {
    FWaves.erase(wave);
    UpdateSums();
  }
}

// The wave joins the engine before SetParams, so that its tables use the engine's height factor
// and its map the scenery. The engine owns it: the pointer dies at the next SetWaveParams or
// FreeWaves.
TWaveFieldWave* TWaveEngine::AddWaveFieldWave(float Direction, float Height, float WaveLength) {
  auto* wave = new TWaveFieldWave;
  AddContribution(wave);
  wave->SetParams(Direction, Height, WaveLength);
  return wave;
}

// Each delete runs the base destructor, which takes the wave out of FWaves and so ends the loop.
void TWaveEngine::FreeWaves() {
  while (!FWaves.empty()) delete FWaves.back();
}

// Replaces all field waves, also those added by AddWaveFieldWave. Automatic mode reads wind and
// depth only at this moment, so the scenery must be set before; later changes of wind or depth
// reach the waves at the next call. A mode other than automatic or given leaves just the current.
void TWaveEngine::SetWaveParams(const TWaveRecord& Record) {
  FWaveParams = Record;
  FWaterTemperature = Record.WaterTemperature;
  FWaveMode = Record.WaveMode;
  FCurrentRz = Finite(Record.CurrentRz);
  FCurrentSpeed = Finite(Record.CurrentSpeed);
  FreeWaves();
  if (FWaveMode == wmAutomatic) {
    const float depth = FScenery ? FScenery->GetMeanDepth() : 25.0f;
    const float U = FWindSource ? FWindSource->WaveWindSpeed() : 6.4f;
    const float rz = FWindSource ? FWindSource->WaveWindRz() : static_cast<float>(std::numbers::pi / 2);
    const float spread = Finite(Record.WaveAutoAngle);
    const TWindWave w1 = CalcWindWave(U, Record.WaveAutoDev1, Record.WaveAutoSlope1, depth);
    const TWindWave w2 = CalcWindWave(U, Record.WaveAutoDev2, Record.WaveAutoSlope2, depth);
    // Two waves straddle the wind direction: 90° with a spread of 30° gives 75° and 105°.
    AddWaveFieldWave(rz - spread / 2, w1.Height, w1.WaveLength);
    AddWaveFieldWave(rz + spread / 2, w2.Height, w2.WaveLength);
  } else if (FWaveMode == wmGiven) {
    for (const TWaveSlot& slot : Record.Waves)
      if (slot.Present) AddWaveFieldWave(slot.Rz, slot.Height, slot.Length);
  }
  // Needed even without waves, to bring the new current into FCurrentVelocity.
  UpdateSums();
}

void TWaveEngine::SetCurrent(float Rz, float Speed) {
  FCurrentRz = Finite(Rz);
  FCurrentSpeed = Finite(Speed);
  FWaveParams.CurrentRz = FCurrentRz;
  FWaveParams.CurrentSpeed = FCurrentSpeed;
  UpdateSums();
}

// No wave table depends on the level, so nothing is rebuilt; only the radius moves with the
// surface.
void TWaveEngine::SetWaterLevel(float Level) {
  Level = Finite(Level);
  if (Level == FWaterLevel) return;
  FWaterLevel = Level;
  FEarthRadius = kSeaEarthRadius + Level;
  FEarthRadiusSqr = FEarthRadius * FEarthRadius;
}

void TWaveEngine::RebuildWaves(bool WithMaps) {
  for (TWaveFieldWave* w : FWaves) {
    w->CalcStokesWaveTables();
    if (WithMaps) w->RebuildAttenuationMap();
  }
  UpdateSums();
}

// The pointer is kept but not owned, so the scenery must stay alive until another one or null
// replaces it. The attenuation maps are rebuilt; wave lengths stay as they are.
void TWaveEngine::SetScenery(ISceneryLink* Scenery) {
  if (Scenery == FScenery) return;
  FScenery = Scenery;
  FAttenuationActive = FAttenuationEnabled && FScenery;
  RebuildWaves(true);
}

void TWaveEngine::SetAttenuationEnabled(bool Value) {
  if (Value == FAttenuationEnabled) return;
  FAttenuationEnabled = Value;
  FAttenuationActive = FAttenuationEnabled && FScenery;
  RebuildWaves(true);
}

float TWaveEngine::GetBaseHeight(double X, double Y) const noexcept {
  const double r = static_cast<double>(FEarthRadius);
  return static_cast<float>(FWaterLevel + EarthCurvatureHeight(X, Y, r, r * r));
}

void TWaveEngine::LocateSample(double X, double Y, TTerrainLocation& Location) {
  Location.Nodes[0] = -1;
  if (!FAttenuationActive || !FScenery) return;
  int32_t cell = 0;
  double u = 0, v = 0;
  if (!FScenery->FindGridTriangle(X, Y, cell, u, v)) return;
  const int32_t W = FScenery->GridRowLength();
  // Past the diagonal the far corner becomes the origin: u = 0.8, v = 0.6 gives U = 0.2 and V =
  // 0.4, which leaves a weight of 0.4 for the far corner.
  if (u + v > 1) {
    Location.U = 1 - u;
    Location.V = 1 - v;
    Location.Nodes[0] = cell + W + 1;
    Location.Nodes[1] = cell + 1;
    Location.Nodes[2] = cell + W;
  } else {
    Location.U = u;
    Location.V = v;
    Location.Nodes[0] = cell;
    Location.Nodes[1] = cell + W;
    Location.Nodes[2] = cell + 1;
  }
}

// Gives the sea without its contributions' heights; Location and PressureCorrection stay as they
// were.
void TWaveEngine::FillBaseSamples(int32_t Count, TWaterSample* Samples) {
  for (int32_t i = 0; i < Count; ++i) {
    Samples[i].Height = GetBaseHeight(Samples[i].x, Samples[i].y);
    Samples[i].Velocity = FCurrentVelocity;
  }
}

namespace {

TWaveReach BatchReach(int32_t Count, const TWaterSample* Samples) {
  TWaveReach box{Samples[0].x, Samples[0].y, Samples[0].x, Samples[0].y};
  for (int32_t i = 1; i < Count; ++i) {
    box.MinX = std::min(box.MinX, Samples[i].x), box.MaxX = std::max(box.MaxX, Samples[i].x);
    box.MinY = std::min(box.MinY, Samples[i].y), box.MaxY = std::max(box.MaxY, Samples[i].y);
  }
  return box;
}

}  // namespace

// Decides once per batch which contributions to ask. Both passes must use the same answer, because
// one skipped in AddHeights has no fresh entries in its scratch.
void TWaveEngine::MarkReached(int32_t Count, const TWaterSample* Samples) {
  const TWaveReach box = BatchReach(Count, Samples);
  FReached.resize(FContributions.size());
  for (size_t c = 0; c < FContributions.size(); ++c) FReached[c] = FContributions[c]->Reaches(box);
}

void TWaveEngine::GetHeights(int32_t Count, TWaterSample* Samples) {
  if (Count <= 0 || !Samples) return;
  for (int32_t i = 0; i < Count; ++i) {
    TWaterSample& p = Samples[i];
    LocateSample(p.x, p.y, p.Location);
    p.Height = GetBaseHeight(p.x, p.y);
  }
  if (FContributions.empty()) return;
  ReserveScratch(Count);
  MarkReached(Count, Samples);
  for (size_t c = FContributions.size(); c-- > 0;)
    if (FReached[c]) FContributions[c]->AddHeights(Count, Samples, &FScratch[c * FScratchCapacity]);
}

void TWaveEngine::GetHeightsAndVelocities(int32_t Count, TWaterSample* Samples) {
  if (Count <= 0 || !Samples) return;
  for (int32_t i = 0; i < Count; ++i) {
    TWaterSample& p = Samples[i];
    LocateSample(p.x, p.y, p.Location);
    p.Height = GetBaseHeight(p.x, p.y);
    p.Velocity = FCurrentVelocity;
    p.PressureCorrection = 0;
  }
  if (FContributions.empty()) return;
  ReserveScratch(Count);
  MarkReached(Count, Samples);
  for (size_t c = FContributions.size(); c-- > 0;)
    if (FReached[c]) FContributions[c]->AddHeights(Count, Samples, &FScratch[c * FScratchCapacity]);
  // A second pass, because a field wave measures depth from the surface that all AddHeights calls
  // make together.
  for (size_t c = FContributions.size(); c-- > 0;)
    if (FReached[c]) FContributions[c]->AddVelocities(Count, Samples, &FScratch[c * FScratchCapacity]);
}

float TWaveEngine::GetHeight(const TCoord3DDbl& Point) {
  TWaterSample s;
  s.x = Point.x, s.y = Point.y, s.z = Point.z;
  GetHeights(1, &s);
  return s.Height;
}

TCoord3D TWaveEngine::GetWaterVelocity(const TCoord3DDbl& Point) {
  TWaterSample s;
  s.x = Point.x, s.y = Point.y, s.z = Point.z;
  GetHeightsAndVelocities(1, &s);
  return s.Velocity;
}

void TWaveEngine::GetSurfaceSample(const TCoord3DDbl& Viewer, TSurfaceSample& Sample) {
  Sample.Velocity = FCurrentVelocity;
  // Height holds the contributions alone until the base is added below, so that only they fade
  // with distance.
  Sample.Height = 0;
  Sample.SlopeX = Sample.SlopeY = 0;
  LocateSample(Sample.x, Sample.y, Sample.Location);
  for (size_t c = FContributions.size(); c-- > 0;) FContributions[c]->SamplePoint(Sample);
  const float base = GetBaseHeight(Sample.x, Sample.y);
  const double dx = Sample.x - Viewer.x, dy = Sample.y - Viewer.y;
  const double dz = base + Sample.Height - Viewer.z;
  Sample.Distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
  // The fade is linear and ends at 10 km. At 2 km heights keep 0.8 and slopes 0.64; the velocity
  // is not faded.
  const float f = std::max(1.0f - 0.0001f * Sample.Distance, 0.0f);
  Sample.Height = base + Sample.Height * f;
  Sample.SlopeX *= f * f;
  Sample.SlopeY *= f * f;
}

// The caller sets GridPoint, HeightWeight and SlopeWeight; the weights act on height and normal
// only. Displacement is summed but not added to WorldPoint.
void TWaveEngine::SampleGrid(const TCoord3DDbl& Origin, int32_t Count, TWaveGridSample* Samples) {
  if (Count <= 0 || !Samples) return;
  for (int32_t i = 0; i < Count; ++i) {
    TWaveGridSample& g = Samples[i];
    g.WorldPoint.x = Origin.x + g.GridPoint.x;
    g.WorldPoint.y = Origin.y + g.GridPoint.y;
    LocateSample(g.WorldPoint.x, g.WorldPoint.y, g.Location);
    g.BaseHeight = GetBaseHeight(g.WorldPoint.x, g.WorldPoint.y);
    g.WaveHeight = 0;
    g.Slope = {0, 0};
    g.Displacement = {0, 0};
    g.Steepness = 0;
  }
  for (size_t c = FContributions.size(); c-- > 0;) FContributions[c]->SampleGrid(Count, Samples);
  for (int32_t i = 0; i < Count; ++i) {
    TWaveGridSample& g = Samples[i];
    g.WorldPoint.z = g.WaveHeight * g.HeightWeight + g.BaseHeight;
    if (g.SlopeWeight == 0) {
      g.Normal = {0, 0, 1};
    } else {
      // The upward normal is (−slope x, −slope y, 1) brought to length 1: a weighted slope of 0.75
      // in x gives (−0.6, 0, 0.8).
      const float nx = -g.Slope.x * g.SlopeWeight, ny = -g.Slope.y * g.SlopeWeight;
      const float len = std::sqrt(nx * nx + ny * ny + 1);
      g.Normal = {nx / len, ny / len, 1 / len};
    }
  }
}

// During the ramp each step rebuilds the tables at the new factor, 0.25 after 2.5 s of 10 s; the
// maps do not depend on it, hence false.
void TWaveEngine::Simulate(const TSimInfo& SimInfo) {
  if (FRampActive) {
    FRampRemaining -= SimInfo.DT;
    if (!(FRampRemaining > 0)) {
      FRampActive = false;
      FHeightFactor = 1;
    } else {
      FHeightFactor = (FRampDuration - FRampRemaining) / FRampDuration;
    }
    RebuildWaves(false);
  }
  UpdateSums();
  for (TWaveFieldWave* w : FWaves) w->Advance(SimInfo);
}

// Starts from a flat sea: with factor 0 the heights and drift of the field waves are 0 until
// Simulate raises it.
void TWaveEngine::StartSimulation(const TSimInfo& SimInfo) {
  for (size_t c = FContributions.size(); c-- > 0;) FContributions[c]->Advance(SimInfo);
  FRampActive = true;
  FRampDuration = kHeightRampDuration;
  FRampRemaining = kHeightRampDuration;
  FHeightFactor = 0;
  RebuildWaves(false);
}

// Must run after a change to a wave, to the list of waves or to the current, as queries start from
// FCurrentVelocity. Lengths of 0 mean no waves; a flat wave still counts with its minimum length.
void TWaveEngine::UpdateSums() {
  FAmplitudeSum = 0;
  FDriftSum = {0, 0};
  FShortestWaveLength = FLongestWaveLength = 0;
  for (const TWaveFieldWave* w : FWaves) {
    FAmplitudeSum += w->AmplitudeSum();
    FDriftSum.x += w->Drift().x;
    FDriftSum.y += w->Drift().y;
    const float L = w->WaveLength();
    if (FShortestWaveLength == 0 || L < FShortestWaveLength) FShortestWaveLength = L;
    if (L > FLongestWaveLength) FLongestWaveLength = L;
  }
  FCurrentVelocity = {FCurrentSpeed * std::cos(FCurrentRz) + FDriftSum.x,
                      FCurrentSpeed * std::sin(FCurrentRz) + FDriftSum.y, 0};
}
