// The bow wave: its crest spacing behind a barge held at speed against the
// wavelength of a wave that keeps pace with it, 2πu²/g; the three ways the
// sea is sampled agree; the pattern's bounds, its decay at rest and its
// plane while suspended; its fade behind the stern, which a coarse grid
// completes and no boat's own parts reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "boat/boat_frames.h"
#include "boat/boat_testing.h"
#include "boat/foils.h"
#include "boat/hull_waves.h"
#include "boat/hulls.h"
#include "boat/sailing_testing.h"
#include "foundation/matrices.h"


using boat_testing::TBargeSetup;
using boat_testing::TBargeWorld;

namespace {

constexpr double kPi = std::numbers::pi, kG = 9.81;

// The barge held at U m/s along its heading for N steps.
void HoldSpeed(TBargeWorld& W, double U, int N) {
  for (int i = 0; i < N; ++i) {
    TD3DMatrixDbl m;
    W.Boat->GetWorldMatrix(m);
    W.Boat->SetMotion({U * m._11, U * m._12, 0}, {0, 0, 0});
    W.Step();
  }
}

// Sea height behind the wetted centre along the course, at distance s, m.
double SeaAft(TBargeWorld& W, const TBowWave& Wave, double Heading, double S, double Side = 0) {
  const double x = Wave.RefX() - S * std::cos(Heading) - Side * std::sin(Heading);
  const double y = Wave.RefY() - S * std::sin(Heading) + Side * std::cos(Heading);
  return W.Scene.WaveEngine().GetHeight({x, y, 0});
}

}  // namespace

TEST(BowWave, CrestsBehindAHullAtSpeedLieTheWavelengthOfItsSpeedApart) {
  // 10 m barge: the transverse wave stands out once 0.64u² > 10/8 m.
  for (double u : {2.0, 3.0}) {
    for (double heading : {0.0, 2.0}) {
      TBargeSetup s;
      TBargeWorld w(s);
      w.Boat->SetRz(heading);
      HoldSpeed(w, u, 600);
      const TBowWave* wave = w.Hull->BowWave();
      ASSERT_NE(wave, nullptr);
      EXPECT_FALSE(wave->Astern());
      // Crests: local maxima of the sea along the course behind the wave's
      // start, before the aft fade sets in (2 hull lengths).
      std::vector<double> crests;
      const double step = 0.01;
      double prev2 = SeaAft(w, *wave, heading, -wave->Origin()), prev1 = SeaAft(w, *wave, heading, step - wave->Origin());
      for (double d = 2 * step; d < 20; d += step) {
        const double h = SeaAft(w, *wave, heading, d - wave->Origin());
        if (prev1 > prev2 && prev1 >= h && prev1 > 0) crests.push_back(d - step);
        prev2 = prev1, prev1 = h;
      }
      ASSERT_GE(crests.size(), 2u) << u;
      const double expected = 2 * kPi * u * u / kG;
      for (size_t i = 1; i < crests.size(); ++i)
        EXPECT_NEAR(crests[i] - crests[i - 1], expected, 0.05 * expected) << "u " << u << " heading " << heading;
      // The crest behind the wave's start stands up by about the amplitude.
      EXPECT_GT(wave->Amplitude(), 0);
      // The three ways the sea is sampled agree, at the bow and aft.
      for (double d : {-0.5 * wave->BowLength(), 0.3 * expected, 1.7 * expected}) {
        const double x = wave->RefX() - (d - wave->Origin()) * std::cos(heading);
        const double y = wave->RefY() - (d - wave->Origin()) * std::sin(heading);
        const float byHeight = w.Scene.WaveEngine().GetHeight({x, y, 0});
        TSurfaceSample point;
        point.x = x, point.y = y;
        w.Scene.WaveEngine().GetSurfaceSample({x, y, 0}, point);
        TWaveGridSample grid;
        grid.GridPoint = {0, 0};
        w.Scene.WaveEngine().SampleGrid({x, y, 0}, 1, &grid);
        EXPECT_NEAR(point.Height, byHeight, 1e-5) << d;
        EXPECT_NEAR(grid.WaveHeight + grid.BaseHeight, byHeight, 1e-4) << d;
        EXPECT_NE(byHeight, 0) << d;
      }
    }
  }
}

TEST(BowWave, NothingBeyondItsBoundsAndAPlaneWhileSuspended) {
  TBargeSetup s;
  TBargeWorld w(s);
  HoldSpeed(w, 3, 300);
  TBowWave& wave = *w.Hull->BowWave();
  const double L = w.Hull->LengthOA();
  float h = 1;
  // Beyond the side, behind 4 hull lengths, beyond the bow region.
  EXPECT_FALSE(wave.HeightAt(wave.RefX(), wave.RefY() + 1.5 * L + 0.01, h));
  EXPECT_FALSE(wave.HeightAt(wave.RefX() + wave.Origin() - 4 * L - 0.01, wave.RefY(), h));
  EXPECT_FALSE(wave.HeightAt(wave.RefX() + wave.Origin() + wave.BowLength() + 0.01, wave.RefY(), h));
  EXPECT_EQ(h, 0);
  EXPECT_TRUE(wave.HeightAt(wave.RefX() + wave.Origin() - 2 * L, wave.RefY() + 0.5 * L, h));
  // Just inside the bow region the sea stands above the still level.
  EXPECT_TRUE(wave.HeightAt(wave.RefX() + wave.Origin() + 0.1, wave.RefY(), h));
  EXPECT_GT(h, 0);
  EXPECT_NEAR(h, wave.CrestHeight(), 0.05 * wave.CrestHeight());
  // Suspended: the tilted plane, 0 at its origin on the centre line, and
  // rising towards the bow by the trim slope (a resistance trims the
  // stern down).
  wave.Suspended = true;
  EXPECT_TRUE(wave.HeightAt(wave.RefX() + wave.Origin() + wave.PlaneOrigin(), wave.RefY(), h));
  EXPECT_NEAR(h, 0, 1e-6);
  EXPECT_GT(wave.TrimSlope(), 0);
  EXPECT_TRUE(wave.HeightAt(wave.RefX() + wave.Origin() + wave.PlaneOrigin() + 1, wave.RefY(), h));
  EXPECT_NEAR(h, wave.TrimSlope(), 1e-6);
  wave.Suspended = false;
  // At rest the wave dies away and counts as astern.
  const float amplitude = wave.Amplitude(), length = wave.WaveLength();
  HoldSpeed(w, 0, 300);
  EXPECT_TRUE(wave.Astern());
  EXPECT_LT(wave.Amplitude(), 0.2f * amplitude);
  EXPECT_LT(wave.WaveLength(), 0.2f * length);
}

// The plane a suspended wave gives is the water the whole hull floats in,
// from her stern to her bow: cut off short of the bow, the hull's fore
// part sat in still water below the plane, which trimmed her bow down
// against her own wave and pushed her forward instead of holding her back.
TEST(BowWave, WhileSuspendedItsPlaneReachesTheHullFromSternToBow) {
  for (double u : {2.0, 3.0, 4.0}) {
    TBargeSetup s;
    TBargeWorld w(s);
    HoldSpeed(w, u, 300);
    TBowWave& wave = *w.Hull->BowWave();
    ASSERT_GT(wave.TrimSlope(), 0) << u;
    TD3DMatrixDbl m;
    w.Hull->GetWorldMatrix(m);
    TBox3DDbl box;
    w.Hull->GetLocalBox(box);
    wave.Suspended = true;
    float prev = -1e9f;
    for (double f = 0; f <= 1.0001; f += 0.1) {
      TCoord3DDbl p;
      Multiply4Fast(p, TCoord3DDbl{box.Min.x + f * (box.Max.x - box.Min.x), 0, 0}, m);
      float h = 0;
      ASSERT_TRUE(wave.HeightAt(p.x, p.y, h)) << "u " << u << " at " << f << " of her length from the stern";
      EXPECT_GT(h, prev) << "u " << u << " at " << f;
      prev = h;
    }
    wave.Suspended = false;
  }
}

// The wave engine leaves a bow wave out of every batch of samples beyond
// its reach: everywhere the pattern adds anything, ahead or astern, on any
// course, lies inside that reach, and the reach stays close about it.
TEST(BowWave, ItsReachHoldsEveryPointThePatternTouches) {
  for (double u : {3.0, -1.5}) {
    for (double heading : {0.0, 0.7, 2.5}) {
      TBargeSetup s;
      TBargeWorld w(s);
      w.Boat->SetRz(heading);
      HoldSpeed(w, u, 300);
      const TBowWave& wave = *w.Hull->BowWave();
      ASSERT_EQ(wave.Astern(), u < 0);
      const double L = w.Hull->LengthOA();
      double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
      int touched = 0;
      for (double x = wave.RefX() - 6 * L; x <= wave.RefX() + 6 * L; x += 0.2)
        for (double y = wave.RefY() - 6 * L; y <= wave.RefY() + 6 * L; y += 0.2) {
          float h;
          if (!wave.HeightAt(x, y, h)) continue;
          ++touched;
          minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
          ASSERT_TRUE(wave.Reaches({x, y, x, y})) << x << ", " << y << " u " << u << " heading " << heading;
        }
      ASSERT_GT(touched, 100);
      // Half a hull length beyond the touched box's corners is out of reach
      // on a course along an axis; a slanted course's box is wider.
      if (heading == 0.0) {
        const double m = 0.5 * L;
        EXPECT_FALSE(wave.Reaches({maxX + m, minY, maxX + 2 * m, maxY})) << u;
        EXPECT_FALSE(wave.Reaches({minX - 2 * m, minY, minX - m, maxY})) << u;
        EXPECT_FALSE(wave.Reaches({minX, maxY + m, maxX, maxY + 2 * m})) << u;
      }
      // Far from her the engine's heights are the still sea's.
      const double far = wave.RefX() + 40 * L;
      EXPECT_EQ(w.Scene.WaveEngine().GetHeight({far, wave.RefY(), 0}), w.Scene.WaveEngine().GetBaseHeight(far, wave.RefY()));
    }
  }
}

TEST(BowWave, HullsWithoutLengthsDivideByNothing) {
  TExtScene scene(nullptr);
  THull hull(nullptr);
  TBowWave wave(hull, scene.WaveEngine());
  wave.InitFromHull(0, 0, 0, 0, 0);
  TSimInfo info{};
  info.DT = 0.02f;
  info.Rate = 50;
  wave.Advance(info);
  for (int i = 0; i < 10; ++i) wave.Update({0, 0, 0}, info, 100, 0, 0, 0, 0, -500, -3);
  for (float v : {wave.Amplitude(), wave.CrestHeight(), wave.BowLength(), wave.Origin(), wave.TrimSlope(),
                  wave.HeelSlope()})
    EXPECT_TRUE(std::isfinite(v));
  float h = 0;
  wave.HeightAt(0.1, 0, h);
  EXPECT_TRUE(std::isfinite(h));
  // Far-off points wrap in the tables instead of reading outside them.
  wave.InitFromHull(-5, 5, 10, 10, 3);
  for (int i = 0; i < 50; ++i) wave.Update({0, 0, 0}, info, 0, 10, -5, 5, 20000, -2000, -3);
  for (double x : {-39.0, -25.3, -3.1}) {
    wave.HeightAt(x, 0.2, h);
    EXPECT_TRUE(std::isfinite(h));
  }
}

// The plane a hull feels while she samples the sea: it passes through the
// quarter point at her trailing end, ahead and astern alike, so that the
// resistance trims her about that end instead of lifting her bodily.
TEST(BowWave, ThePlaneTrimsAboutTheTrailingQuarterAheadAndAstern) {
  struct Case {
    double U, Level, Rising;  // speed; x of the quarter at the plane's level and of the one above it (hull)
  };
  for (const Case& c : {Case{3, -3, 3}, Case{-2.5, 3, -3}}) {
    SCOPED_TRACE(c.U);
    TBargeSetup s;
    TBargeWorld w(s);
    HoldSpeed(w, c.U, 600);
    TBowWave& wave = *w.Hull->BowWave();
    EXPECT_EQ(wave.Astern(), c.U < 0);
    ASSERT_GT(wave.TrimSlope(), 0);
    // Heading 0: world x runs along the hull from her wetted centre.
    wave.Suspended = true;
    float level = 1, rising = 0;
    EXPECT_TRUE(wave.HeightAt(wave.RefX() + c.Level, wave.RefY(), level));
    EXPECT_TRUE(wave.HeightAt(wave.RefX() + c.Rising, wave.RefY(), rising));
    wave.Suspended = false;
    EXPECT_NEAR(level, 0, 1e-4);
    EXPECT_NEAR(rising, 6 * wave.TrimSlope(), 1e-4);
  }
}

// Behind a hull under way the pattern fills the wedge that spreads from her
// bow at the Kelvin angle, 19.47° (J. Lighthill, Waves in Fluids, 1978,
// section 3.10): close behind her the sea beside her track is calm, while
// farther astern the waves reach out to the wedge's side and no further.
TEST(BowWave, ThePatternSpreadsBehindTheBowInTheKelvinWedge) {
  TBargeSetup s;
  TBargeWorld w(s);
  HoldSpeed(w, 3, 600);
  const TBowWave& wave = *w.Hull->BowWave();
  const double L = w.Hull->LengthOA(), bow = wave.Origin() + wave.BowLength();
  const double spread = std::tan(std::asin(1.0 / 3));
  float h = 1;
  // A hull length behind the bow, half a metre outside the wedge: calm.
  ASSERT_TRUE(wave.HeightAt(wave.RefX() + bow - L, wave.RefY() + 0.6 * s.Beam + spread * L + 0.5, h));
  EXPECT_EQ(h, 0);
  // Two hull lengths behind the bow the wedge is 2L·tan 19.47° wide: some
  // point inside it moves, none beyond it does.
  const double behind = bow - 2 * L, edge = 0.6 * s.Beam + spread * 2 * L;
  bool moved = false;
  for (double q = 0; q < edge; q += 0.05) {
    float inside = 0;
    wave.HeightAt(wave.RefX() + behind, wave.RefY() + q, inside);
    moved |= std::fabs(inside) > 1e-3;
  }
  EXPECT_TRUE(moved);
  for (double q = edge + 0.01; q < 1.5 * L; q += 0.05) {
    float outside = 1;
    wave.HeightAt(wave.RefX() + behind, wave.RefY() + q, outside);
    ASSERT_EQ(outside, 0) << q;
  }
}

// Crests of the sea along her course behind the wave's start, out to
// Behind m: the highest point of each rise above the still level, and its
// distance behind the start, m.
struct TCrest {
  double Behind, Height;
};
std::vector<TCrest> CrestsAft(TBargeWorld& W, const TBowWave& Wave, double Behind) {
  std::vector<TCrest> crests;
  TCrest top{0, 0};
  for (double d = 0; d < Behind; d += 0.01) {
    const double h = SeaAft(W, Wave, 0, d - Wave.Origin());
    if (h > top.Height) top = {d, h};
    if (h < 0 && top.Height > 0) crests.push_back(top), top = {0, 0};
  }
  return crests;
}

// Under and beside her hull and its appendages the sea is the one her
// parts are held to the figures of real boats in: every crest of her
// transverse wave between her bow and a quarter of her length behind her
// stern stands at the full Stokes crest height. Farther back the waves
// have spread their energy over a widening front and their crests along
// her track fall off as the inverse square root of the way they have run
// (T. H. Havelock, Proc. R. Soc. A 81, 1908, 398), where a wave that kept
// its height would stand alike. On a grid whose step is half their
// wavelength or more they would alias into stripes, and the drawn sea
// shows none of them; a fine grid shows them whole.
TEST(BowWave, CrestsStandWholeAlongHerAndFadeWithTheWayBehindHerStern) {
  TBargeSetup s;
  TBargeWorld w(s);
  HoldSpeed(w, 1.6, 1500);
  const TBowWave& wave = *w.Hull->BowWave();
  // Heading 0: her stern is the aft end of her box, the wave's start
  // Origin ahead of her wetted centre.
  TD3DMatrixDbl m;
  w.Hull->GetWorldMatrix(m);
  TCoord3DDbl aft;
  Multiply4Fast(aft, w.Hull->HullBoxCorner(0), m);
  const double stern = wave.RefX() + wave.Origin() - aft.x;
  const double start = stern + 0.25 * w.Hull->LengthOA();
  ASSERT_NEAR(-wave.FadeStart(), start, 0.05);
  const std::vector<TCrest> crests = CrestsAft(w, wave, 2 * w.Hull->LengthOA());
  std::vector<TCrest> whole, fading;
  for (const TCrest& c : crests) (c.Behind < start ? whole : fading).push_back(c);
  ASSERT_GE(whole.size(), 3u) << "crests under and just behind her";
  ASSERT_GE(fading.size(), 3u) << "crests far behind her";
  for (const TCrest& c : whole) EXPECT_NEAR(c.Height, wave.CrestHeight(), 0.01 * wave.CrestHeight()) << c.Behind;
  const TCrest &near = fading[1], &far = fading.back();
  EXPECT_NEAR(far.Height / near.Height, std::sqrt((near.Behind - start) / (far.Behind - start)), 0.05);
  for (const auto& [spacing, shown] : {std::pair{0.0f, 1.0f}, {0.01f, 1.0f}, {0.5f * wave.UsedLength(), 0.0f}}) {
    for (const TCrest& c : {whole[1], near}) {
      TWaveGridSample grid;
      grid.WorldPoint = {wave.RefX() + wave.Origin() - c.Behind, wave.RefY(), 0};
      grid.Spacing = spacing;
      const_cast<TBowWave&>(wave).SampleGrid(1, &grid);
      EXPECT_NEAR(grid.WaveHeight, shown * c.Height, 2e-3 + 0.05 * c.Height) << spacing << " at " << c.Behind;
    }
  }
}

namespace {

// Every point where a part of Boat's samples the sea for its forces: each
// foil's (keel, board, rudder) mesh vertices as its last pass sampled
// them, and the origin of every other part (a screw's hub, a jet's
// nozzle), world coordinates.
void CollectSamplePoints(const TBoatFrame& Frame, std::vector<TCoord3DDbl>& Points) {
  for (int32_t i = 0; i < Frame.GetBoatChildCount(); ++i) {
    TBoatFrame* part = Frame.GetBoatChild(i);
    if (auto* foil = dynamic_cast<THydroFoil*>(part)) {
      const TWaterSample* s = foil->FoilEngine().Samples();
      for (int32_t v = 0; v < foil->FoilEngine().VertexCount(); ++v) Points.push_back({s[v].x, s[v].y, 0});
    } else {
      TD3DMatrixDbl m;
      part->GetWorldMatrix(m);
      Points.push_back({m._41, m._42, m._43});
    }
    CollectSamplePoints(*part, Points);
  }
}

}  // namespace

// The water a boat's own parts sample is the one they are held to real
// boats' figures in: sailed or motored at her pace, every point where one
// of her keels, boards, rudders, screws or jets samples the sea lies ahead
// of where her waves start to fade, so that the fade behind her reaches
// none of her own forces.
TEST(BowWave, NoBoatsOwnPartsSampleTheWaterWhereHerWavesFade) {
  struct Case {
    const char* Boat;
    bool Sails;
  };
  for (const Case& c : {Case{"Kittiwake", true}, Case{"Shearwater", true}, Case{"Puffin", true},
                        Case{"Petrel", true}, Case{"Skiff", false}, Case{"Tern", false}, Case{"Gannet", false}}) {
    SCOPED_TRACE(c.Boat);
    const std::string file = std::string(KV_SOURCE_DIR) + "/content/boats/" + c.Boat + "/" + c.Boat + ".shp";
    const auto check = [&](TBoat& Boat) {
      ASSERT_GT(Boat.BoatVelocity().x, 1.0) << "she makes her way (m/s)";
      const double heading = Boat.Rz();
      std::vector<TCoord3DDbl> points;
      CollectSamplePoints(*Boat.Parts(), points);
      ASSERT_FALSE(points.empty());
      for (int32_t h = 0; h < Boat.Parts()->GetHullCount(); ++h) {
        const TBowWave* wave = Boat.Parts()->GetHull(h)->BowWave();
        ASSERT_NE(wave, nullptr);
        ASSERT_GT(wave->Amplitude(), 0);
        ASSERT_FALSE(wave->Astern());
        for (const TCoord3DDbl& p : points) {
          const double along = (p.x - wave->RefX()) * std::cos(heading) + (p.y - wave->RefY()) * std::sin(heading);
          EXPECT_GT(along - wave->Origin(), wave->FadeStart()) << p.x << ", " << p.y;
        }
      }
    };
    if (c.Sails) {
      sailing_testing::TKeelboatWorld w(6, kPi / 2, sailing_testing::TKeelboatRig{.Crew = true, .File = file});
      w.HoldHeading = true;
      w.SailorTrims = true;
      w.GatherWay(10);
      w.Run(20);
      check(*w.Boat);
    } else {
      boat_testing::TCalmWater w;
      w.Start(TBoat::CreateFromFile(nullptr, file));
      ASSERT_NE(w.MotorAhead(20), nullptr);
      check(*w.Boat);
    }
  }
}
