// Collisions between the shipped boats and with buoys: the spheres their
// files give them, the push of the contact spring, and the knock a
// scenery's buoy sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "boat/boat_services.h"
#include "boat/hulls.h"
#include "boat/sailing_testing.h"
#include "engine3d/scenegraph/collision_spheres.h"
#include "environment/floating_objects.h"
#include "environment/scenery.h"

namespace {

namespace fs = std::filesystem;

const std::string kContent = std::string(KV_SOURCE_DIR) + "/content/";

struct TEvents final : IBoatClient {
  std::vector<uint8_t> Sent;
  void SendSoundEvent(uint8_t Event) override { Sent.push_back(Event); }
};

// The reach of the frame's spheres along its x axis and their smallest
// radius.
void SphereReach(TD3DFrame& Frame, double& Aft, double& Fore, double& Smallest) {
  Aft = 1e9, Fore = -1e9, Smallest = 1e9;
  for (int32_t i = 0; i < Frame.GetCollisionSphereCount(); ++i) {
    const TCollisionSphere& s = *Frame.GetCollisionSphere(i);
    Aft = std::min(Aft, s.Centre().x - s.Radius());
    Fore = std::max(Fore, s.Centre().x + s.Radius());
    Smallest = std::min(Smallest, double(s.Radius()));
  }
}

long Count(const std::vector<uint8_t>& Events, uint8_t Event) {
  return static_cast<long>(std::count(Events.begin(), Events.end(), Event));
}

}  // namespace

// Every boat a user can choose and every buoy carries collision spheres:
// the boat's along her whole waterline, as wide as her waterline beam.
TEST(Collisions, EveryShippedBoatAndBuoyCarriesSpheresAroundHerHull) {
  RegisterBoatClasses();
  int boats = 0;
  for (const auto& entry : fs::directory_iterator(kContent + "boats")) {
    for (const auto& file : fs::directory_iterator(entry.path())) {
      if (file.path().extension() != ".shp") continue;
      SCOPED_TRACE(file.path().string());
      std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(nullptr, file.path().string()));
      TBoatFrames& parts = *boat->Parts();
      ASSERT_GE(parts.GetCollisionSphereCount(), 2);
      ASSERT_GT(parts.GetHullCount(), 0);
      const THull& hull = *parts.GetHull(0);
      double aft = 0, fore = 0, smallest = 0;
      SphereReach(parts, aft, fore, smallest);
      EXPECT_LT(aft, -hull.WaterlineLen() / 2);
      EXPECT_GT(fore, hull.WaterlineLen() / 2);
      EXPECT_GE(smallest, hull.WaterlineWidth() / 2);
      ++boats;
    }
  }
  EXPECT_GE(boats, 7);
  int buoys = 0;
  for (const std::string folder : {"resource/buoys", "sceneries/GullIsland/buoys"})
    for (const auto& file : fs::directory_iterator(kContent + folder)) {
      if (file.path().extension() != ".buo") continue;
      SCOPED_TRACE(file.path().string());
      TBuoy buoy(nullptr, file.path().string());
      EXPECT_EQ(buoy.GetCollisionSphereCount(), 1);
      ++buoys;
    }
  EXPECT_EQ(buoys, 6);
}

// Two keelboats laid alongside each other, their spheres overlapping by
// 0.3 m, are pushed apart by the contact spring (stiffness 100 × each
// one's mass, in series: 50 × her mass between two sisters) and come apart
// no faster than the spring's stored energy allows, p·√(50/2) = 1.5 m/s
// each: a push, not an explosion.
TEST(Collisions, TwoKeelboatsLaidInsideEachOtherArePushedApart) {
  sailing_testing::TKeelboatWorld w(0, 0);
  TBoat* other = TBoat::CreateFromFile(nullptr, sailing_testing::kKeelboatFile);
  w.List.AddBoat(&w.Scene, other, 0, 2.1, 0);
  const double before = other->Position().y - w.Boat->Position().y;
  ASSERT_NEAR(before, 2.1, 0.01) << "their spheres (1.2 m each) overlap";
  double fastest = 0;
  for (int i = 0; i < 5 * 50; ++i) {
    w.Step();
    fastest = std::max(fastest, std::hypot(other->Velocity().x, other->Velocity().y));
  }
  const double after = other->Position().y - w.Boat->Position().y;
  EXPECT_GT(after, 2.4) << "still inside each other";
  EXPECT_LT(fastest, 1.2 * 0.3 * std::sqrt(50.0 / 2)) << "m/s";
  EXPECT_LT(std::fabs(w.Boat->Position().x - other->Position().x), 1.0) << "pushed sideways, not along";
}

// A boat that touches a buoy of the scenery sounds her knock once (and
// tells the session once) while she lies against it, and is pushed off;
// a buoy the user, the situation or the session placed in the scene
// pushes her off as well but makes no sound.
TEST(Collisions, AScenerysBuoySoundsTheKnockAndAPlacedOneDoesNot) {
  for (bool scenery : {true, false}) {
    SCOPED_TRACE(scenery ? "the scenery's buoy" : "a placed buoy");
    sailing_testing::TKeelboatWorld w(0, 0);
    TEvents events;
    w.Boat->SetLocalPlayer(&events, "Me", 1);
    TD3DFrame* holder = &w.Scene;
    if (scenery) {
      auto* own = new TScenery(&w.Scene);
      own->SetParent(&w.Scene);
      holder = own;
    }
    auto* buoy = new TBuoy(holder, kContent + "resource/buoys/Blue buoy.buo");
    // Against her starboard bow.
    buoy->SetPosition({w.Boat->Position().x + 2.0, w.Boat->Position().y - 1.3, 0});
    buoy->SetParent(holder);
    const TCoord3DDbl start = w.Boat->Position();
    w.Run(1.5);
    EXPECT_EQ(Count(events.Sent, seCollision), scenery ? 1 : 0);
    EXPECT_GT(w.Boat->Position().y - start.y, 0.05) << "pushed off to port";
  }
}
