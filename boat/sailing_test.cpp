// The default keelboat under sail: steady reaches, close-hauled and luffing,
// tacks and gybes, eased sheets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "boat/sailing_testing.h"
#include "boat/sheet_trim.h"

using sailing_testing::TKeelboatWorld;

namespace {
constexpr double kPi = std::numbers::pi;
}  // namespace

TEST(Keelboat, Diagnostic) {
  TKeelboatWorld w(6, kPi / 2);
  w.HoldHeading = true;
  w.HelmGain = std::getenv("GAIN") ? std::atof(std::getenv("GAIN")) : 1;
  for (int i = 0; i < 20; ++i) {
    w.Run(3);
    std::printf("t=%.0f v=%.2f vy=%.2f heel=%.3f main=%.3f jib=%.3f mainT=%.0f jibArea=%.1f mainArea=%.1f z=%.2f hdg=%.2f rud=%.2f\n", w.Info.Time, w.Speed(),
                w.Boat->BoatVelocity().y, w.Heel(), w.MainBoom(), w.JibBoom(), w.Parts->Mainsheet()->Tension(), w.Jib->Area, w.Main->Area, w.Boat->Position().z, w.Boat->Rz(), w.Parts->GetRudder(0)->Rz());
  }
}
