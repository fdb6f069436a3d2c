#include "boat/hull_waves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boats.h"
#include "boat/hulls.h"
#include "foundation/matrices.h"
#include "foundation/scalars.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// tan 60°: the crests beyond the side-full line sweep back at 60° from the
// beam.
constexpr double kSweep = 1.7320508081377546;
// tan 19.47°: a moving hull's waves fill a wedge of that half-angle behind
// her in deep water (Kelvin's wake; J. Lighthill, Waves in Fluids, 1978,
// section 3.10: arcsin 1/3).
constexpr double kKelvinSpread = 0.35355339059327373;
// Step of the slope differences, m.
constexpr double kSlopeStep = 0.05;

}  // namespace

TBowWave::TBowWave(THull& Hull, TWaveEngine& Engine) : FHull(&Hull) {
  for (int32_t i = 0; i < kBowWaveTableSize; ++i) {
    const double t = kTwoPi * i / kBowWaveTableSize;
    FCosTable[i] = static_cast<float>(std::cos(t));
    FCos2Table[i] = static_cast<float>(std::cos(2 * t));
    FCosSqTable[i] = static_cast<float>(std::cos(t) * std::cos(t));
  }
  InitFromHull(0, 0, Hull.LengthOA(), Hull.WaterlineLen(), Hull.WaterlineWidth());
  Engine.AddContribution(this);
}

TBowWave::~TBowWave() {
  if (TWaveEngine* engine = Engine()) engine->RemoveContribution(this);
}

void TBowWave::InitFromHull(double MinX, double MaxX, float LengthOA, float WaterlineLen, float WaterlineWidth) {
  const double span = MaxX - MinX;
  FSternQuarter = static_cast<float>(MinX + 0.2 * span);
  FBowQuarter = static_cast<float>(MaxX - 0.2 * span);
  FStern = static_cast<float>(MinX), FBow = static_cast<float>(MaxX);
  const float L = std::max(LengthOA, 0.0f), B = std::max(WaterlineWidth, 0.0f);
  FFadeMargin = 0.25f * L;
  const float WL = WaterlineLen > 0 ? WaterlineLen : L;
  FAftFull = -2 * L;
  FAftZero = -4 * L;
  FSideZero = 1.5f * L;
  FSideFull = 0.6f * B;
  FAftFadeScale = L > 0 ? 1 / (2 * L) : 0;
  const float side = FSideZero - FSideFull;
  FSideFadeScale = side > 0 ? 1 / side : 0;
  FMinLength = L / 8;
  FTrimTimeConstant = 0.8f * std::sqrt(WL);
  FHeelTimeConstant = 0.4f * std::sqrt(0.5f * B);
  UpdateReach();
}

void TBowWave::Advance(const TSimInfo& SimInfo) {
  (void)SimInfo;
  FWaveLength = 0;
  FUsedLength = std::max(0.0f, FMinLength);
  FAmplitude = FCrestHeight = 0;
  FTrimSlope = FHeelSlope = 0;
  FOrigin = 0;
  FProfile.fill(0);
  UpdateReach();
}

void TBowWave::Update(const TCoord3D& WettedCentre, const TSimInfo& SimInfo, float Lateral, float WaterlineLen,
                      float WaterlineAft, float WaterlineFore, float DisplacedMass, float R, float WaterX) {
  (void)DisplacedMass;
  const float length = WaterlineLen > 0 ? WaterlineLen : FHull->LengthOA();
  // Wave length of the transverse wave that keeps pace with the hull.
  FWaveLength = 0.99f * FWaveLength + 0.01f * 0.64f * WaterX * WaterX;
  FUsedLength = std::max(FWaveLength, FMinLength);
  // Where the wave stands and which way it runs.
  TD3DMatrixDbl W;
  FHull->GetWorldMatrix(W);
  TCoord3DDbl ref;
  Multiply4Fast(ref, TCoord3DDbl{WettedCentre.x, WettedCentre.y, WettedCentre.z}, W);
  FRefX = static_cast<float>(ref.x), FRefY = static_cast<float>(ref.y);
  TBoat* boat = FHull->Boat();
  if (boat) {
    FHeadingSin = static_cast<float>(boat->Rotation(2).Sine);
    FHeadingCos = static_cast<float>(boat->Rotation(2).Cosine);
  } else {
    const double h = std::hypot(W._11, W._12);
    FHeadingSin = h > 0 ? static_cast<float>(W._12 / h) : 0;
    FHeadingCos = h > 0 ? static_cast<float>(W._11 / h) : 1;
  }
  // Height from the resistance.
  const float grow = length > 0 ? 0.03f * std::sqrt(std::fabs(R) / length) : 0;
  FAmplitude = 0.99f * FAmplitude + 0.01f * grow;
  const float a =
      FWaveLength < FMinLength && FMinLength > 0 ? FAmplitude * FWaveLength / FMinLength : FAmplitude;
  FAstern = R >= 0;
  // The Stokes profile aft.
  const float s2 = FUsedLength > 0 ? static_cast<float>(kTwoPi / FUsedLength * 0.5 * a * a) : 0;
  FCrestHeight = a + s2;
  for (int32_t i = 0; i < kBowWaveTableSize; ++i) FProfile[i] = s2 * FCos2Table[i] + a * FCosTable[i];
  // The plane the hull feels while it samples.
  const double weight = 9.81 * (boat ? boat->GetTotalMass() : 0);
  float trim = 0, heel = 0;
  if (weight > 1e-6) {
    trim = static_cast<float>(0.75 * std::fabs(R) / weight);
    heel = static_cast<float>(-Lateral / weight * FHull->SlopeYFactor);
  }
  FTrimSlope = FilterStep(trim, FTrimSlope, FTrimTimeConstant, SimInfo.DT);
  FHeelSlope = FilterStep(heel, FHeelSlope, FHeelTimeConstant, SimInfo.DT);
  // The start of the wave along the course.
  const float c = WettedCentre.x;
  float f;
  if (!FAstern)
    f = std::min(0.3f * (WaterlineFore - c) + c, WaterlineFore - FWaveLength / 4);
  else
    f = std::max(0.3f * (WaterlineAft - c) + c, WaterlineAft + FWaveLength / 4);
  FOrigin = 0.05f * f + 0.95f * FOrigin;
  FBowLength = std::max(!FAstern ? WaterlineFore - FOrigin : FOrigin - WaterlineAft, 4 * FAmplitude);
  // The plane reaches past her leading end, wherever the bow region ends:
  // the whole hull floats in it.
  const float leading = !FAstern ? (FBow - c) - FOrigin : -((FStern - c) - FOrigin);
  FPlaneLength = std::max(FBowLength, leading + FFadeMargin);
  // The plane passes through the quarter point at the hull's trailing end
  // whichever way she moves: there the hull keeps her draft while the
  // other end rises.
  FPlaneOrigin = !FAstern ? FSternQuarter - FOrigin : -(FBowQuarter - FOrigin);
  // Her trailing end along the pattern, from the wetted centre the
  // pattern is laid from.
  const float trailing = !FAstern ? (FStern - c) - FOrigin : -((FBow - c) - FOrigin);
  FFadeStart = trailing - FFadeMargin;
  FBowScale = FBowLength > 0 ? 1 / (4 * FBowLength) : 0;
  UpdateReach();
}

int32_t TBowWave::Index(double Periods) noexcept {
  const double v = std::nearbyint(Periods * kBowWaveTableSize);
  // Far-off values land anywhere in the table rather than overflow.
  if (!(std::fabs(v) < 1e9)) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(v) & (kBowWaveTableSize - 1));
}

float TBowWave::ProfileAt(double Periods) const noexcept {
  const double v = Periods * kBowWaveTableSize;
  if (!(std::fabs(v) < 1e9)) return FProfile[0];
  const double f = std::floor(v);
  const int32_t i = static_cast<int32_t>(static_cast<int64_t>(f) & (kBowWaveTableSize - 1));
  const float t = static_cast<float>(v - f);
  return FProfile[i] + t * (FProfile[(i + 1) & (kBowWaveTableSize - 1)] - FProfile[i]);
}

bool TBowWave::HeightAt(double X, double Y, float& Height) const { return PatternHeight(X, Y, 0, Height); }

bool TBowWave::PatternHeight(double X, double Y, float Spacing, float& Height) const {
  Height = 0;
  const double dx = X - FRefX, dy = Y - FRefY;
  const double q = dy * FHeadingCos - dx * FHeadingSin;
  const double aq = std::fabs(q);
  if (!(aq < FSideZero)) return false;
  double d = dy * FHeadingSin + dx * FHeadingCos - FOrigin;
  if (FAstern) d = -d;
  if (Suspended) {
    if (!(d > FAftZero && d < FPlaneLength)) return false;
    Height = static_cast<float>(FHeelSlope * q + (d - FPlaneOrigin) * FTrimSlope);
    return true;
  }
  if (!(d > FAftZero && d < FBowLength)) return false;
  double k = 1;
  if (d < FAftFull) k = (d - FAftZero) * FAftFadeScale;
  // Far behind her the waves have spread their energy over a widening
  // front and fade with the distance r they have run from her stern: the
  // transverse waves across her track as (kr)^-1/2, the diverging waves
  // along the wedge's arms as (kr)^-1/3, k = 2π/λ (T. H. Havelock, Proc.
  // R. Soc. A 81, 1908, 398; Lighthill, section 3.10; both for kr >> 1,
  // here from 1 + kr), so that the arms of the vee stand out. Ahead of
  // FFadeStart, under and beside her hull and its appendages, the waves
  // keep their height: that is the water her own parts float in.
  const double behind = FFadeStart - d;
  const double kr = behind > 0 && FUsedLength > 0 ? behind * kTwoPi / FUsedLength : 0;
  const bool fading = kr > 0;
  const double transverse = fading ? 1 / std::sqrt(1 + kr) : 1, diverging = fading ? 1 / std::cbrt(1 + kr) : 1;
  if (aq > FSideFull) {
    // The waves a hull makes stay inside the wedge that spreads from her
    // bow at the Kelvin angle, so that the pattern widens behind her
    // rather than reaching out abeam of her bow as far as astern.
    const double side = std::min(static_cast<double>(FSideZero), FSideFull + kKelvinSpread * (FBowLength - d));
    if (!(aq < side)) return true;
    k = (side - aq) * k / (side - FSideFull);
    // Where they fade, the diverging waves take over from the transverse
    // ones towards the arms: from half-way out the arms are all diverging
    // waves.
    if (fading) {
      const double u = std::min(2 * (aq - FSideFull) / (side - FSideFull), 1.0);
      k *= transverse + u * (diverging - transverse);
    }
    d += kSweep * (aq - FSideFull);
  } else if (fading) {
    k *= transverse;
  }
  // A grid too coarse for the waves shows them fading out rather than as
  // the broad stripes their aliased crests would draw.
  if (d >= 0) {
    if (d >= FBowLength) return true;
    k *= GridWaveWeight(Spacing, 2 * FBowLength);
    Height = static_cast<float>(FCrestHeight * FCosSqTable[Index(d * FBowScale)] * k);
  } else if (FUsedLength > 0) {
    k *= GridWaveWeight(Spacing, FUsedLength);
    // Under the fade the profile is read between its table's entries:
    // against the falling envelope a stepped table would put false little
    // crests beside each true one.
    const double periods = d / FUsedLength;
    const float profile = fading ? ProfileAt(periods) : FProfile[Index(periods)];
    Height = static_cast<float>(profile * k);
  }
  return true;
}

void TBowWave::UpdateReach() {
  // PatternHeight adds nothing outside |q| < FSideZero and FAftZero < d <
  // FPlaneLength (the suspended plane's reach, at least the bow region's);
  // d runs along the course from FOrigin, the other way when she goes
  // astern.
  const double a0 = FAstern ? FOrigin - FPlaneLength : FOrigin + FAftZero;
  const double a1 = FAstern ? FOrigin - FAftZero : FOrigin + FPlaneLength;
  const double side = FSideZero;
  if (!std::isfinite(a0 + a1 + side + FRefX + FRefY + FHeadingCos + FHeadingSin)) {
    SetReach({-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL});
    return;
  }
  // The rotated rectangle's half extents along world x and y about its
  // centre.
  const double along = 0.5 * (a1 - a0), middle = 0.5 * (a0 + a1);
  const double c = FHeadingCos, s = FHeadingSin;
  const double cx = FRefX + middle * c, cy = FRefY + middle * s;
  const double ex = std::fabs(along * c) + std::fabs(side * s), ey = std::fabs(along * s) + std::fabs(side * c);
  SetReach({cx - ex, cy - ey, cx + ex, cy + ey});
}

void TBowWave::AddHeights(int32_t Count, TWaterSample* Samples, TWaveScratch* Scratch) {
  (void)Scratch;
  for (int32_t i = 0; i < Count; ++i) {
    float h;
    if (HeightAt(Samples[i].x, Samples[i].y, h)) Samples[i].Height += h;
  }
}

void TBowWave::AddSlopeSample(double X, double Y, float Spacing, float& Height, float& SlopeX, float& SlopeY) const {
  SlopeX = SlopeY = 0;
  if (!PatternHeight(X, Y, Spacing, Height)) return;
  float hx = 0, hy = 0;
  PatternHeight(X + kSlopeStep, Y, Spacing, hx);
  PatternHeight(X, Y + kSlopeStep, Spacing, hy);
  SlopeX = static_cast<float>((hx - Height) / kSlopeStep);
  SlopeY = static_cast<float>((hy - Height) / kSlopeStep);
}

void TBowWave::SamplePoint(TSurfaceSample& Sample) {
  float h, sx, sy;
  AddSlopeSample(Sample.x, Sample.y, 0, h, sx, sy);
  Sample.Height += h;
  Sample.SlopeX += sx;
  Sample.SlopeY += sy;
}

void TBowWave::SampleGrid(int32_t Count, TWaveGridSample* Samples) {
  for (int32_t i = 0; i < Count; ++i) {
    TWaveGridSample& g = Samples[i];
    float h, sx, sy;
    AddSlopeSample(g.WorldPoint.x, g.WorldPoint.y, g.Spacing, h, sx, sy);
    g.WaveHeight += h;
    g.Slope.x += sx;
    g.Slope.y += sy;
  }
}
