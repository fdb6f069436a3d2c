// TBowWave: the wave a moving hull pushes up, a contribution of the wave
// engine that every floating body samples and the wave field draws.
//
// The pattern runs along the hull's course from its wetted centre: a
// cos² crest over the bow region ahead of Origin, and behind it a
// second-order Stokes profile of the wavelength 0.64·u² (2πu²/g, the
// transverse wave that travels with the hull at u), fading out over 2 to 4
// hull lengths aft and from 0.6·WaterlineWidth to the side of the wedge
// that spreads from the bow at the Kelvin angle (19.47°, at most
// 1.5·LengthOA), where the crests sweep back at 60° from the beam. From a
// quarter of her length behind her stern the waves fade with the way they
// have run from her, the transverse ones faster than the diverging ones
// along the wedge's arms; under, beside and ahead of her they keep their
// height. A grid of the drawn sea too coarse for them shows them fading
// out instead of aliased into broad stripes. While the hull samples the
// water for itself the wave is Suspended and gives a tilted plane instead,
// which trims and heels the hull by its resistance and its side force.
//
// Lengths that are 0 divide by nothing: a zero waterline length falls back
// to the overall length, and a zero overall length or waterline width
// turns the fades off rather than into infinities.
//
// Units: m, m/s, kg, s. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "environment/wave_engine.h"

class THull;

inline constexpr int32_t kBowWaveTableSize = 2048;

class TBowWave final : public TWaveContribution {
 public:
  // Registers with Engine; the hull keeps it while its simulation runs.
  TBowWave(THull& Hull, TWaveEngine& Engine);
  ~TBowWave() override;

  // The hull's box along x (stern MinX, bow MaxX) and its lengths.
  void InitFromHull(double MinX, double MaxX, float LengthOA, float WaterlineLen, float WaterlineWidth);
  // One force pass: the wetted centre (hull coordinates), the lateral
  // term, the waterline ends along x (hull coordinates), the wave-making
  // resistance R (kg, negative ahead) and the water speed along the hull,
  // relative water x (negative when the hull moves ahead).
  void Update(const TCoord3D& WettedCentre, const TSimInfo& SimInfo, float Lateral, float WaterlineLen,
              float WaterlineAft, float WaterlineFore, float DisplacedMass, float R, float WaterX);

  // ---- wave contribution
  void AddHeights(int32_t Count, TWaterSample* Samples, TWaveScratch* Scratch) override;
  void SamplePoint(TSurfaceSample& Sample) override;
  void SampleGrid(int32_t Count, TWaveGridSample* Samples) override;
  // Starts the wave afresh.
  void Advance(const TSimInfo& SimInfo) override;

  // The pattern height at a world point; false outside the pattern.
  bool HeightAt(double X, double Y, float& Height) const;

  bool Suspended = false;
  float Amplitude() const noexcept { return FAmplitude; }
  float CrestHeight() const noexcept { return FCrestHeight; }
  float WaveLength() const noexcept { return FWaveLength; }
  float UsedLength() const noexcept { return FUsedLength; }
  float MinLength() const noexcept { return FMinLength; }
  float BowLength() const noexcept { return FBowLength; }
  float Origin() const noexcept { return FOrigin; }
  // Where the waves behind her start to fade, along the course from Origin
  // (negative, behind it), m.
  float FadeStart() const noexcept { return FFadeStart; }
  float PlaneOrigin() const noexcept { return FPlaneOrigin; }
  float TrimSlope() const noexcept { return FTrimSlope; }
  float HeelSlope() const noexcept { return FHeelSlope; }
  bool Astern() const noexcept { return FAstern; }
  float RefX() const noexcept { return FRefX; }
  float RefY() const noexcept { return FRefY; }

 private:
  // Table index of a value in whole periods; wraps for either sign.
  static int32_t Index(double Periods) noexcept;
  // The aft profile at a value in whole periods, between its table's
  // entries linearly: with the fade behind her a stepped table would put
  // false little crests beside each true one.
  float ProfileAt(double Periods) const noexcept;
  // HeightAt as a grid of step Spacing (m, 0 for a point) shows it.
  bool PatternHeight(double X, double Y, float Spacing, float& Height) const;
  void AddSlopeSample(double X, double Y, float Spacing, float& Height, float& SlopeX, float& SlopeY) const;
  // The contribution's reach, the world box of the pattern's rectangle
  // (its sides and its reach ahead and astern), from its place, course and
  // extent; after each change of them.
  void UpdateReach();

  float FAmplitude = 0, FCrestHeight = 0;
  std::array<float, kBowWaveTableSize> FCosTable{}, FCos2Table{}, FCosSqTable{};
  float FHeadingCos = 1, FBowScale = 0, FAftFadeScale = 0, FSideFadeScale = 0;
  THull* FHull;
  float FRefX = 0, FRefY = 0;
  bool FAstern = true;
  float FOrigin = 0;
  float FHeadingSin = 0, FPlaneOrigin = 0, FSternQuarter = 0, FBowQuarter = 0;
  float FTrimSlope = 0, FHeelSlope = 0, FTrimTimeConstant = 0, FHeelTimeConstant = 0;
  std::array<float, kBowWaveTableSize> FProfile{};
  float FWaveLength = 0, FUsedLength = 0, FMinLength = 0, FBowLength = 0;
  // How far ahead of Origin the plane reaches while suspended: at least
  // the bow region, and past her leading end, m.
  float FPlaneLength = 0;
  float FAftFull = 0, FAftZero = 0, FSideZero = 0, FSideFull = 0;
  // The hull box's ends along x (hull coordinates) and how far behind her
  // trailing end the waves start to fade, m: a quarter of her length,
  // clear of a rudder or an outboard hung on her transom.
  float FStern = 0, FBow = 0, FFadeMargin = 0;
  // Where the fade starts, along the pattern like Origin (negative, behind
  // it), m.
  float FFadeStart = 0;
};
