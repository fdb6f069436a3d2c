// The session's light states and sound events on a boat, and the texts of
// the session's lines.
#include "simulator/session_boat_events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boat/boat_services.h"
#include "boat/boats.h"
#include "engine3d/scenegraph/lights.h"
#include "foundation/file_helpers.h"
#include "platform/core/folders.h"
#include "simulator/match_race.h"

namespace {

// A boat with ten light groups: two more than a state byte names.
struct TLitBoat {
  TLitBoat() {
    for (int i = 0; i < 10; ++i) (new TLightGroup(&Boat))->SetParent(&Boat);
  }
  std::vector<bool> Active() const {
    std::vector<bool> a;
    for (int32_t i = 0; i < Boat.GetLightGroupCount(); ++i) a.push_back(Boat.GetLightGroup(i)->Active());
    return a;
  }
  TBoat Boat{nullptr};
};

TEST(SessionLightState, AReceivedStateSetsGroupsZeroToSevenAndSwitchesTheRestOff) {
  struct TCase {
    uint8_t State;
    std::vector<bool> Expected;
  };
  const TCase cases[] = {
      {0x00, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0x05, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {0x80, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
      {0xFF, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
  };
  for (const TCase& c : cases) {
    TLitBoat lit;  // every group starts on
    ApplyBoatLightState(lit.Boat, c.State);
    EXPECT_EQ(lit.Active(), c.Expected) << int(c.State);
    // What the boat sends back is what it was given.
    EXPECT_EQ(BoatLightState(lit.Boat), c.State) << int(c.State);
  }
}

TEST(SessionLightState, OnlyTheFirstEightGroupsAreSentAndABoatWithoutLightsSendsZero) {
  TLitBoat lit;
  for (int i = 0; i < 8; ++i) lit.Boat.GetLightGroup(i)->SetActive(i == 2);
  EXPECT_EQ(BoatLightState(lit.Boat), 0x04);  // groups 8 and 9 stay on, unsent
  TBoat dark(nullptr);
  EXPECT_EQ(BoatLightState(dark), 0);
  ApplyBoatLightState(dark, 0xFF);  // nothing to switch
}

struct TFakeSound final : IBoatSound {
  void Play() override { IsPlaying = true, ++Plays; }
  void Stop() override { IsPlaying = false; }
  bool Playing() override { return IsPlaying; }
  void SetVolume(int32_t) override {}
  void SetFrequency(int32_t) override {}
  void SetPosition(const TCoord3DDbl&) override {}
  bool IsPlaying = false;
  int Plays = 0;
};

struct TSentEvents final : IBoatClient {
  std::vector<uint8_t> Sent;
  void SendSoundEvent(uint8_t Event) override { Sent.push_back(Event); }
};

TEST(SessionSoundEvent, HornAndCollisionPlayOnTheRemoteBoatWithoutEchoingToTheSession) {
  SetBoatSoundFactory([](TDirectSound*, const std::string&, bool, float) { return std::make_unique<TFakeSound>(); });
  std::string dir;
  KvCreateTempDir("session_sounds", dir);
  ForceDirectories(dir + "sounds");
  std::ofstream(dir + "sounds/Horn.wav") << "RIFF";
  std::ofstream(dir + "sounds/BuoyCollision.wav") << "RIFF";
  static char device;
  TBoat boat(nullptr);
  boat.Folder = dir;
  boat.SetDirectSound(reinterpret_cast<TDirectSound*>(&device));
  TSentEvents events;
  boat.SetLocalPlayer(&events, "Me", 1);
  boat.SetRemotePlayer("Other", 2);
  auto* horn = static_cast<TFakeSound*>(boat.HornSound());
  auto* collision = static_cast<TFakeSound*>(boat.CollisionSound());
  ASSERT_TRUE(horn && collision);

  ApplyBoatSoundEvent(boat, seHornOn);
  EXPECT_TRUE(horn->IsPlaying);
  ApplyBoatSoundEvent(boat, 3);  // unknown: nothing changes
  ApplyBoatSoundEvent(boat, 255);
  EXPECT_TRUE(horn->IsPlaying);
  EXPECT_EQ(collision->Plays, 0);
  ApplyBoatSoundEvent(boat, seHornOff);
  EXPECT_FALSE(horn->IsPlaying);
  ApplyBoatSoundEvent(boat, seCollision);
  EXPECT_EQ(collision->Plays, 1);
  EXPECT_TRUE(events.Sent.empty()) << "a remote boat's sounds went back to the session";

  boat.SetDirectSound(nullptr);
  SetBoatSoundFactory(nullptr);
  std::filesystem::remove_all(dir);
}

TEST(SessionLines, TheServerIsNamedAndStandingsListFinishersWithTheirTimes) {
  EXPECT_EQ(ChatSenderName(255, ""), "Server");
  EXPECT_EQ(ChatSenderName(254, "Anna"), "Anna");
  EXPECT_EQ(ChatSenderName(0, "Bob"), "Bob");

  std::vector<std::unique_ptr<TParticipant>> standings;
  EXPECT_EQ(MatchResultsLine(standings), "Match results:");
  standings.push_back(std::make_unique<TParticipant>(1, "Anna"));
  standings.back()->FinishTime = 75.3f;
  standings.push_back(std::make_unique<TParticipant>(2, "Bob %s"));
  EXPECT_EQ(MatchResultsLine(standings), "Match results: 1. Anna 01:15:03, Bob %s DNF");
  // A race stopped before anyone started ranks nobody.
  standings.front()->FinishTime = kNotFinished;
  EXPECT_EQ(MatchResultsLine(standings), "Match results: Anna DNF, Bob %s DNF");
}

}  // namespace
