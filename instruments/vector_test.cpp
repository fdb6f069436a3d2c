// The vector display: the arrow scale's adaptation, velocity made good
// towards the apparent wind, the mode buttons' cycle and the read-out of
// the vector the mode shows.
#include "instruments/vector.h"

#include <gtest/gtest.h>

#include "instruments/instrument_testing.h"

using namespace instrument_testing;

namespace {

void Settle(TVector& V, int32_t Index, TCoord3D Value) {
  for (int i = 0; i < 2000; ++i) V.SetVector(Index, Value, 0.02f);
}

TEST(Vector, ScaleGrowsForSmallArrowsAndShrinksForLongOnes) {
  auto vec = Make<TVector>();
  int paints = 0;
  while (vec->VectorScale < 20 && paints < 100) {
    vec->Paint(0, 0);
    ++paints;
  }
  EXPECT_EQ(paints, 6);  // (5/3)^6 = 21.4
  auto big = Make<TVector>();
  Settle(*big, 0, {100, 0, 0});
  big->Paint(0, 0);
  EXPECT_NEAR(big->VectorScale, 0.36f, 1e-5);
  EXPECT_EQ(std::nearbyint(big->Vectors[0].Magnitude * big->VectorScale), 36);
}

TEST(Vector, VelocityMadeGoodTowardsTheApparentWind) {
  struct Case {
    const char* what;
    TCoord3D boat, apparent;
    float vmg;
  } cases[] = {
      // The apparent wind is fed as where it blows to: from ahead it
      // points aft.
      {"boat heading where the wind comes from", {5, 0, 0}, {-3, 0, 0}, 5},
      {"at right angles", {5, 0, 0}, {0, 3, 0}, 0},
      {"running off", {5, 0, 0}, {3, 0, 0}, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto vec = Make<TVector>();
    Settle(*vec, 0, c.boat);
    Settle(*vec, 2, c.apparent);
    vec->Simulate(Frame(0.02f));
    EXPECT_NEAR(vec->VMG, c.vmg, 1e-3);
  }
}

TEST(Vector, ModeButtonsCycleAndTheShownVectorIsRead) {
  auto vec = Make<TVector>();
  vec->ModeDownClick();
  EXPECT_EQ(vec->Mode, 3);
  vec->ModeUpClick();
  EXPECT_EQ(vec->Mode, 0);
  vec->Mode = 3;  // "stw": V1
  vec->SetDisplayUnits(0, 0, 0x9800B, 0, 0, 0);
  Settle(*vec, 0, {4, 0, 0});
  Settle(*vec, 1, {7, 0, 0});
  EXPECT_NEAR(vec->Vectors[0].Readout, 4, 1e-4);
  EXPECT_EQ(vec->Vectors[1].Readout, 0);  // not shown, not kept
  auto other = Make<TVector>();
  vec->PageButtonClick();
  RoundTrip(*vec, *other, "Vector");
  EXPECT_EQ(other->Mode, 3);
  EXPECT_EQ(other->Page, 1);
}

}  // namespace
