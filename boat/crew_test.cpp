// The crew: a member model loads with its twenty named parts or is
// refused, the posture follows the hiking position, hiking out moves the
// boat's centre of gravity and heels it, the container builds the crew
// from its definition and the settings, the definition is stored, the
// crew's state bytes travel to a remote boat, automatic hiking answers
// the rig's moment, and a member on the trapeze hangs in its wire.
#include "boat/crew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "boat/boat_frames.h"
#include "boat/boat_testing.h"
#include "boat/boats.h"
#include "boat/crew_testing.h"
#include "boat/hulls.h"
#include "boat/keels.h"
#include "boat/ropes.h"
#include "boat/sailing_testing.h"
#include "boat/spars.h"
#include "foundation/number_packing.h"
#include "platform/core/objtext.h"


using boat_testing::TBargeSetup;
using boat_testing::TBargeWorld;
using boat_testing::TBoxHydrostatics;
using crew_testing::ModelText;
using crew_testing::TCrewFolder;

namespace {

// A boat root with its container, its folder the fixture's, and N crew
// definitions of the fixture's model.
struct TCrewBoat {
  explicit TCrewBoat(const TCrewFolder& Folder, int N = 2) {
    RegisterBoatClasses();
    Boat = std::make_unique<TBoat>(nullptr);
    Boat->Folder = Folder.Dir;
    Parts = new TBoatFrames(Boat.get());
    Parts->SetParent(Boat.get());
    for (int i = 0; i < N; ++i) {
      auto* item = static_cast<TCrewCollectionItem*>(Parts->CrewDef()->Add());
      item->FileName = "sailor.wrl";
      item->Name = "Sailor";
      item->MinX = -1.0f - i, item->MaxX = 1.0f + i;
      item->Position = {0.5f * static_cast<float>(i), 0, 1};
    }
  }
  std::vector<TCrewMemberSetting> Settings(int N, float Mass = 80) const {
    std::vector<TCrewMemberSetting> s(static_cast<size_t>(N));
    for (auto& m : s) m.BodyMass = Mass;
    return s;
  }
  // A hull 2 m wide at the waterline, and a crew of N aboard it.
  void CrewOnAHull(int N) {
    auto* hull = new THull(Boat.get());
    hull->SetWaterlineWidth(2);
    hull->SetParent(Parts);
    Parts->CreateCrew(N, Settings(N));
  }
  std::unique_ptr<TBoat> Boat;
  TBoatFrames* Parts = nullptr;
};

double PartsMassSum(const TCrewMember& M) {
  double sum = 0;
  for (int32_t i = 0; i < M.PartCount(); ++i) sum += M.PartAt(i).Mass;
  return sum;
}

}  // namespace

TEST(CrewMember, LoadsTheNamedPartsWithTheirMassSharesAndHikingRange) {
  TCrewFolder folder("crew_load");
  TCrewBoat b(folder, 1);
  b.Parts->CreateCrew(1, b.Settings(1));
  ASSERT_NE(b.Parts->Crew(), nullptr);
  ASSERT_EQ(b.Parts->Crew()->GetMemberCount(), 1);
  TCrewMember* m = b.Parts->Crew()->GetMember(0);
  EXPECT_EQ(m->PartCount(), 21);
  EXPECT_EQ(m->Part(bpLeftFoot).Name, "leftfoot");
  EXPECT_FLOAT_EQ(m->Mass(), 80);
  EXPECT_NEAR(PartsMassSum(*m), 80, 1e-4);
  EXPECT_FLOAT_EQ(m->Part(bpHair).Mass, 0);
  EXPECT_FLOAT_EQ(m->HikeMin(), 0);
  EXPECT_FLOAT_EQ(m->HikeMax(), 1);
  EXPECT_EQ(m->Name(), "Sailor");
  EXPECT_EQ(m->Mode, 1);  // the first member, automatic hiking off
  // One texture: the head takes the upper right quarter.
  for (const TD3DMeshVertex& v : m->Part(bpHead).Vertices) {
    EXPECT_GE(v.u, 0.5f);
    EXPECT_LE(v.v, 0.5f);
  }
}

TEST(CrewMember, AModelWithoutANamedPartIsRefusedByItsName) {
  // A missing part and a part under another name are both missing.
  const struct {
    const char *Omit, *Rename, *Missing;
  } cases[] = {{"hair", "", "hair"}, {"leftfoot", "", "leftfoot"}, {"shoulders", "", "shoulders"},
               {"", "rightshin", "rightshin"}};
  for (const auto& c : cases) {
    TCrewFolder folder("crew_missing", ModelText(0.8f, c.Omit, c.Rename));
    TCrew crew(nullptr);
    crew.SetModelFolder(folder.Models());
    try {
      crew.AddMember("sailor.wrl");
      ADD_FAILURE() << "a model without " << c.Missing << " was taken";
    } catch (const ECrewError& e) {
      EXPECT_STREQ(e.what(), (std::string("TCrewMember.CreateFromFile: ") + c.Missing + " missing.").c_str());
    }
    EXPECT_EQ(crew.GetMemberCount(), 0);
  }
}

TEST(CrewMember, HikingPositionPosesTheBodyWithinItsShareOfTheAnimation) {
  TCrewFolder folder("crew_pose", ModelText(0.8f));
  TCrew crew(nullptr);
  crew.SetModelFolder(folder.Models());
  TCrewMember* m = crew.AddMember("sailor.wrl");
  const struct {
    float Hiking, HikePos, Posture, RootY;
  } cases[] = {
      {1, 0, 0, 0},      {1, 1, 1, -0.8f}, {1, 0.25f, 0.25f, -0.2f}, {1, 7, 1, -0.8f},
      {1, -3, 0, 0},     {0.5f, 1, 0.75f, -0.6f}, {0, 1, 0.5f, -0.4f}, {0, 0, 0.5f, -0.4f},
  };
  for (const auto& c : cases) {
    m->SetHiking(c.Hiking);
    m->SetHikePos(c.HikePos);
    EXPECT_NEAR(m->Posture(), c.Posture, 1e-6) << c.Hiking << " " << c.HikePos;
    EXPECT_NEAR(m->Part(bpRoot).MemberMatrix._42, c.RootY, 1e-5) << c.Hiking << " " << c.HikePos;
    // The feet follow the root.
    EXPECT_NEAR(m->Part(bpLeftFoot).MemberMatrix._42 - m->Part(bpRoot).MemberMatrix._42, 0.1, 1e-4);
  }
  // The shoulders lean by their own keys: 0.25 rad at the middle pose.
  m->SetHiking(1);
  m->SetHikePos(0.5f);
  const TD3DMatrixDbl& s = m->Part(bpShoulders).LocalMatrix;
  EXPECT_NEAR(std::atan2(std::fabs(s._23), s._22), 0.25, 1e-4);
}

TEST(CrewMember, WithoutAHikingRangeEveryPositionGivesTheSamePose) {
  // Both root keys at the same time: no range.
  std::string model = ModelText();
  const size_t keys = model.find("key [0 1] keyValue [0 0.5 0");
  ASSERT_NE(keys, std::string::npos);
  model.replace(keys, 9, "key [0 0]");
  TCrewFolder folder("crew_norange", model);
  TCrew crew(nullptr);
  crew.SetModelFolder(folder.Models());
  TCrewMember* m = crew.AddMember("sailor.wrl");
  EXPECT_EQ(m->HikeMin(), m->HikeMax());
  for (float hiking : {1.0f, 0.4f})
    for (float pos : {0.0f, 5.0f}) {
      m->SetHiking(hiking);
      m->SetHikePos(pos);
      EXPECT_NEAR(m->Posture(), 0.5f - 0.5f * hiking, 1e-6);
    }
}

TEST(CrewMember, AMemberWithoutMassPutsNoWeightAnywhere) {
  TCrewFolder folder("crew_nomass");
  TCrew crew(nullptr);
  crew.SetModelFolder(folder.Models());
  TCrewMember* m = crew.AddMember("sailor.wrl");
  m->SetMass(0);
  TSimInfo info{};
  m->CalcForces(info);
  EXPECT_TRUE(std::isfinite(m->CG().x) && std::isfinite(m->CG().y) && std::isfinite(m->CG().z));
  EXPECT_EQ(m->Mass(), 0);
}

TEST(CrewMember, HikingOutMovesTheBoatsCentreOfGravityAndHeelsIt) {
  // 2 m of reach, 75 kg on a 20 t barge.
  TCrewFolder folder("crew_heel", ModelText(2.0f));
  TBargeSetup s;
  TBargeWorld w(s);
  w.Boat->Folder = folder.Dir;
  w.Parts->SetMass(static_cast<float>(s.Mass - 75));
  auto* item = static_cast<TCrewCollectionItem*>(w.Parts->CrewDef()->Add());
  item->FileName = "sailor.wrl";
  item->Position = {0, 0, 0.2f};
  std::vector<TCrewMemberSetting> settings(1);
  w.Parts->CreateCrew(1, settings);
  ASSERT_TRUE(w.Parts->HasCrew());
  TCrewMember* m = w.Parts->Crew()->GetMember(0);
  EXPECT_NEAR(w.Parts->GetTotalMass(), s.Mass, 1e-2);
  m->SetHikePos(0);
  w.Run(80);
  const double cg0 = w.Parts->GetTotalCG().y, heel0 = w.Boat->Rx();
  m->SetHikePos(1);
  w.Run(80);
  const double cg1 = w.Parts->GetTotalCG().y, heel1 = w.Boat->Rx();
  EXPECT_NEAR(cg1 - cg0, -75 * 2.0 / s.Mass, 1e-4);
  const TBoxHydrostatics h(s);
  const double expected = std::atan(75 * 2.0 / (s.Mass * h.GM));
  EXPECT_NEAR(std::fabs(heel1 - heel0), expected, 0.05 * expected);
}

TEST(Crew, TheContainerBuildsActiveMembersWhoseModelsItFinds) {
  TCrewFolder folder("crew_build");
  TCrewBoat b(folder, 14);
  // Member 2 is inactive, member 3 names a missing file, member 4 one
  // outside the folder; the count stops at twelve.
  b.Parts->CrewDef()->Item(3)->FileName = "nobody.wrl";
  b.Parts->CrewDef()->Item(4)->FileName = "..\\3DObjects\\sailor.wrl";
  auto settings = b.Settings(14, 70);
  settings[2].Active = false;
  settings[5].MassFactor = 1.5f;
  settings[5].Agility = 0.5f;
  b.Parts->CreateCrew(14, settings);
  TCrew* crew = b.Parts->Crew();
  ASSERT_NE(crew, nullptr);
  EXPECT_EQ(crew->ParentFrame(), b.Parts);
  EXPECT_EQ(crew->Owner(), b.Boat.get());
  EXPECT_EQ(crew->GetMemberCount(), 12 - 3);
  // Item 5 is the third member built.
  EXPECT_FLOAT_EQ(crew->GetMember(2)->Mass(), 105);
  EXPECT_FLOAT_EQ(crew->GetMember(2)->Agility, 0.6f);
  EXPECT_DOUBLE_EQ(crew->GetMember(1)->Position().x, 0.5);
  // Unique names from the items' one.
  EXPECT_EQ(crew->GetMember(0)->Name(), "Sailor");
  EXPECT_EQ(crew->GetMember(1)->Name(), "Sailor1");
  EXPECT_TRUE(b.Boat->Features()[4] & 1);
  // A new crew replaces the old one; none active leaves an empty crew.
  b.Parts->CreateCrew(1, b.Settings(1));
  EXPECT_EQ(b.Parts->Crew()->GetMemberCount(), 1);
  b.Parts->CreateCrew(0, {});
  EXPECT_EQ(b.Parts->Crew()->GetMemberCount(), 0);
}

TEST(Crew, TheDefinitionIsStoredWithItsPositionsAndTrapezeOnlyWithAFrame) {
  RegisterBoatClasses();
  TBoatFrames parts(nullptr);
  auto* item = static_cast<TCrewCollectionItem*>(parts.CrewDef()->Add());
  item->FileName = "sailor.wrl";
  item->Name = "Helm";
  item->MaxX = 1.5f;
  item->MinX = -0.5f;
  item->Position = {0.25f, -0.5f, 0.75f};
  item->TrapezeRadius = 0.01f;
  const std::string text = ComponentToText(&parts);
  EXPECT_NE(text.find("Position"), std::string::npos) << text;
  EXPECT_EQ(text.find("Trapeze"), std::string::npos) << text;
  TBoatFrames back(nullptr);
  ReadComponentFromText(text, &back);
  ASSERT_EQ(back.CrewDef()->Count(), 1);
  const TCrewCollectionItem* r = back.CrewDef()->Item(0);
  EXPECT_EQ(r->FileName, "sailor.wrl");
  EXPECT_EQ(r->Name, "Helm");
  EXPECT_FLOAT_EQ(r->MaxX, 1.5f);
  EXPECT_FLOAT_EQ(r->MinX, -0.5f);
  EXPECT_FLOAT_EQ(r->Position.y, -0.5f);
  EXPECT_FLOAT_EQ(r->TrapezePosition.x, 0);
  // A position of two numbers is refused by name.
  const size_t at = text.find("Position = (");
  ASSERT_NE(at, std::string::npos);
  std::string bad = text;
  const size_t close = bad.find(')', at);
  const size_t lastNumber = bad.rfind('\n', close);
  bad.erase(lastNumber, close - lastNumber);
  TBoatFrames refused(nullptr);
  try {
    ReadComponentFromText(bad, &refused);
    FAIL() << "a two-number position was taken:\n" << bad;
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("\"Position\" must hold three numbers"), std::string::npos) << e.what();
  }
}

TEST(Crew, StateBytesCarryTheWidestMembersPositionsToTheRemoteCrew) {
  TCrewFolder folder("crew_net");
  TCrewBoat a(folder, 3), b(folder, 3);
  a.Parts->CreateCrew(2, a.Settings(2));
  // Member 1 has the wider x range (−2 .. 2); the hiking ranges are equal,
  // so member 0's hiking position goes.
  TCrewMember* wide = a.Parts->Crew()->GetMember(1);
  wide->SetPositionX(1.0);
  wide->SetHikePos(0.9f);
  a.Parts->Crew()->GetMember(0)->SetHikePos(0.5f);
  uint8_t buffer[64]{};
  TNetWriteCursor w{buffer, buffer + sizeof buffer};
  uint32_t flags = 0;
  a.Parts->WriteNetState(w, flags, 12.0);
  EXPECT_EQ(flags & 15, 2u);
  // After the container's 10 bytes: x at 3/4 of its range, HikePos half.
  EXPECT_EQ(buffer[10], 191);  // 191.25
  EXPECT_EQ(buffer[11] | (buffer[12] << 8), 32768);  // 32767.5, ties to even
  const size_t written = static_cast<size_t>(w.Pos - buffer);

  // The remote boat builds two 75 kg members and, on a snap, sits them
  // there at once.
  TNetReadCursor r{buffer, buffer + written};
  TNetReceiveInfo info;
  info.TimeStamp = 12.0;
  info.EndTime = 13.0;
  info.Flags = flags | kNetBoatReset;
  b.Parts->ReadNetState(r, info);
  EXPECT_EQ(r.Pos, buffer + written);
  ASSERT_TRUE(b.Parts->HasCrew());
  ASSERT_EQ(b.Parts->Crew()->GetMemberCount(), 2);
  EXPECT_FLOAT_EQ(b.Parts->Crew()->GetMember(0)->Mass(), 75);
  TCrewMember* remote = b.Parts->Crew()->GetMember(1);
  EXPECT_NEAR(remote->Position().x, 1.0, 4.0 / 255);
  EXPECT_NEAR(remote->HikePos(), 0.5, 1.0 / 65535);
  EXPECT_NEAR(b.Parts->Crew()->GetMember(0)->HikePos(), 0.5, 1.0 / 65535);

  // Three members in the states rebuild the crew with three once they have
  // held for a second of the receiver's time; none frees it the same way.
  auto state = [&](uint32_t Count, double Time) {
    uint8_t bytes[13]{};
    const size_t n = Count ? 13 : 10;
    TNetReadCursor c{bytes, bytes + n};
    info.Flags = Count;
    info.TimeStamp = Time;
    info.EndTime = Time + 1;
    b.Parts->ReadNetState(c, info);
    EXPECT_EQ(c.Pos, bytes + n) << Count << " at " << Time;
  };
  state(3, 12.5);
  EXPECT_EQ(b.Parts->Crew()->GetMemberCount(), 2);
  state(3, 13.4);
  EXPECT_EQ(b.Parts->Crew()->GetMemberCount(), 2);
  state(3, 13.5);
  EXPECT_EQ(b.Parts->Crew()->GetMemberCount(), 3);
  state(0, 14);
  EXPECT_TRUE(b.Parts->HasCrew());
  state(0, 15);
  EXPECT_FALSE(b.Parts->HasCrew());
}

// A sender that alternates its crew count made every receiver build the
// crew anew, reading each member's model file, on every state (42 times
// the cost of a constant crew), and stamps a second apart did so on
// states that came fifteen a second: the built members stay, whatever the
// stamps say.
TEST(Crew, AnAlternatingCrewCountDoesNotRebuildTheRemoteCrew) {
  TCrewFolder folder("crew_net_alternating");
  TCrewBoat b(folder, 3);
  TNetReceiveInfo info;
  info.EndTime = 10;
  double time = 10;
  auto state = [&](uint32_t Count) {
    uint8_t bytes[13]{};
    TNetReadCursor c{bytes, bytes + (Count ? 13 : 10)};
    info.Flags = Count;
    info.TimeStamp = time += 1.0;
    info.EndTime += 1.0 / 15;
    b.Parts->ReadNetState(c, info);
    EXPECT_EQ(c.Pos, bytes + (Count ? 13 : 10));
  };
  state(2);
  ASSERT_TRUE(b.Parts->HasCrew());
  // A rebuilt member would weigh 75 kg again.
  b.Parts->Crew()->GetMember(0)->SetMass(61);
  // Each count twice: the second a second later by its stamp.
  for (int i = 0; i < 300; ++i) state(uint32_t((i / 2) % 4));
  ASSERT_TRUE(b.Parts->HasCrew());
  EXPECT_EQ(b.Parts->Crew()->GetMemberCount(), 2);
  EXPECT_FLOAT_EQ(b.Parts->Crew()->GetMember(0)->Mass(), 61);
}

// Between two states a remote member goes towards the newer one along the
// line between them and no farther. States whose crew bytes stop (a peer
// that says its crew is gone, or lost packets) or that come a moment apart
// carried his last motion on until the states ran out: a helmsman who
// crossed the boat went on out past her side.
TEST(Crew, ARemoteMemberGoesNoFartherThanHisNewestState) {
  struct TCase {
    const char* Name;
    double Apart;  // s between the last two crew states
    bool CrewGoes;  // a state of no crew follows
  };
  for (const TCase& c : {TCase{"the crew said gone after an honest crossing", 1.0 / 15, true},
                         TCase{"the crossing's states a millisecond apart", 0.001, false}}) {
    SCOPED_TRACE(c.Name);
    TCrewFolder folder("crew_net_extrapolate");
    TCrewBoat b(folder, 2);
    TNetReceiveInfo info;
    auto state = [&](uint32_t Count, uint8_t X, double Time) {
      uint8_t bytes[13]{};
      bytes[10] = X;
      TNetReadCursor cursor{bytes, bytes + (Count ? 13 : 10)};
      info.Flags = Count;
      info.TimeStamp = Time;
      info.EndTime = Time + 1;
      b.Parts->ReadNetState(cursor, info);
    };
    // Both sit on the port side, then cross to starboard.
    state(2, 0, 10);
    state(2, 0, 10 + 1.0 / 15);
    const double last = 10 + 1.0 / 15 + c.Apart;
    state(2, 255, last);
    if (c.CrewGoes) state(0, 0, last + 1.0 / 15);
    ASSERT_TRUE(b.Parts->HasCrew());
    TSimInfo sim;
    sim.DT = 0.01f;
    sim.Rate = 100;
    double widest = 0;
    for (sim.Time = last; sim.Time < last + 1.0; sim.Time += sim.DT)
      for (int32_t i = 0; i < b.Parts->Crew()->GetMemberCount(); ++i) {
        TCrewMember* m = b.Parts->Crew()->GetMember(i);
        m->SimulateRemote(sim);
        const double x = m->Position().x;
        ASSERT_GE(x, m->MinX - 1e-3) << "member " << i << " at " << sim.Time;
        ASSERT_LE(x, m->MaxX + 1e-3) << "member " << i << " at " << sim.Time;
        widest = std::max(widest, x - m->MinX);
      }
    // He did cross.
    EXPECT_GT(widest, 1.5);
  }
}

TEST(Crew, AStateWhoseCrewCannotBeBuiltStillPassesOverTheCrewBytes) {
  // The remote boat has no crew definition at all.
  TCrewFolder folder("crew_net_none");
  TCrewBoat b(folder, 0);
  uint8_t buffer[13]{};
  TNetReadCursor r{buffer, buffer + sizeof buffer};
  TNetReceiveInfo info;
  info.Flags = 2;
  b.Parts->ReadNetState(r, info);
  EXPECT_EQ(r.Pos, buffer + sizeof buffer);
}

TEST(CrewMember, ARemoteMemberMovesSmoothlyTowardsTheStateOneSendPeriodBehind) {
  TCrewFolder folder("crew_remote");
  TCrewBoat b(folder, 1);
  b.Parts->CreateCrew(1, b.Settings(1));
  TCrewMember* m = b.Parts->Crew()->GetMember(0);
  m->SetPositionX(-1);
  // States at t = 10.0 (x = −1) and 10.1 (x = +1), valid until 20 s.
  const double d = SendPeriod();
  auto receive = [&](double Stamp, uint8_t X) {
    uint8_t bytes[3] = {X, 0, 0};
    TNetReadCursor c{bytes, bytes + 3};
    TNetReceiveInfo info;
    info.TimeStamp = Stamp;
    info.EndTime = 20;
    b.Parts->Crew()->ReadNetState(c, info);
  };
  receive(10.0, 0);
  receive(10.1, 255);
  TSimInfo step{};
  step.DT = 0.02f;
  step.Rate = 50;
  // Until one send period after the older state it sits on that state.
  step.Time = 10.0 + d / 2;
  m->SimulateRemote(step);
  EXPECT_NEAR(m->Position().x, -1, 1e-6);
  double previous = m->Position().x;
  for (int i = 1; i <= 5; ++i) {
    step.Time = 10.0 + d + 0.02 * i;
    m->SimulateRemote(step);
    const double x = m->Position().x;
    // Towards the newer state, never past it.
    EXPECT_GT(x, previous) << i;
    EXPECT_LE(x, 1.0) << i;
    previous = x;
  }
  EXPECT_GT(previous, 0);
  // Past the valid time nothing moves.
  step.Time = 25;
  m->SimulateRemote(step);
  EXPECT_DOUBLE_EQ(m->Position().x, previous);
}

// The crew steers by the heel: past her working heel each member goes out
// to windward (a positive heel heels her to −y, the windward side is +y),
// short of it he comes back to the centre line from either side and stops
// there, never sitting to leeward; within some 1° of it he rests in the
// dead band. A dinghy (working heel 0) is sailed flat: a heel to windward
// brings him in. He meets a roll as it starts: heeling, out; coming up,
// in.
TEST(CrewMember, AutomaticHikingSteersByTheHeelPastTheBoatsWorkingHeel) {
  TCrewFolder folder("crew_heel");
  TCrewBoat b(folder, 1);
  b.CrewOnAHull(1);
  TCrewMember* m = b.Parts->Crew()->GetMember(0);
  const double w = 10 * std::numbers::pi / 180;
  struct TCase {
    double Working;
    // The side the wind comes from: +1 from +y, 0 none.
    double Windward;
    float Start;
    double Heel, Rate;
    // −1 in towards −y, 0 stays, +1 out towards +y; Ends where he is after
    // 10 s, ±2 at the end of his range on that side.
    int Way;
    float Ends;
  } const cases[] = {
      // A keelboat held at her working heel.
      {w, 1, 0, w + 0.1, 0, 1, 2},
      {w, -1, 0, -w - 0.1, 0, -1, -2},
      {w, 1, 0.5f, w - 0.1, 0, -1, 0},
      {w, 1, 0.5f, -w + 0.1, 0, -1, 0},
      {w, 1, 0, w - 0.1, 0, 0, 0},
      {w, 1, 0.5f, w + 0.01, 0, 0, 0.5f},
      {w, 1, 0.5f, w - 0.01, 0, 0, 0.5f},
      // To leeward after a tack: he crosses over, and goes out only as far
      // as she needs.
      {w, 1, -0.5f, w - 0.1, 0, 1, 0},
      {0, 1, -0.5f, 0.1, 0, 1, 2},
      // A dinghy sailed flat: heeled to windward, he comes in and goes no
      // further than the centre line.
      {0, 1, 0, 0.1, 0, 1, 2},
      {0, -1, 0, -0.1, 0, -1, -2},
      {0, 1, 0.5f, -0.05, 0, -1, 0},
      {0, 1, 0, -0.3, 0, 0, 0},
      {0, 1, 0.5f, 0.01, 0, 0, 0.5f},
      {0, 1, 0, 0.01, 0, 0, 0},
      // In no wind he sits out on the side she heels away from.
      {0, 0, 0, -0.1, 0, -1, -2},
      // Her roll as it starts, upright.
      {0, 1, 0.5f, 0, 0.3, 1, 2},
      {0, 1, 0.5f, 0, -0.3, -1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.Start << " at " << c.Heel << " rad, " << c.Rate
                                    << " rad/s, wind from " << c.Windward << ", working heel " << c.Working);
    m->SetHikePos(c.Start);
    for (int i = 0; i < 500; ++i) {
      const float before = m->HikePos();
      m->PreSimulate();
      m->HikeStep(c.Heel, c.Rate, c.Windward, 0.02f, c.Working, 0.25);
      if (c.Way > 0) {
        EXPECT_GE(m->HikePos(), before);
      } else if (c.Way < 0) {
        EXPECT_LE(m->HikePos(), before);
      } else {
        EXPECT_EQ(m->HikeSpeed(), 0);
      }
    }
    EXPECT_FLOAT_EQ(m->HikePos(), c.Ends == 2 ? m->HikeMax() : (c.Ends == -2 ? m->HikeMin() : c.Ends));
  }
  // On a keelboat with a seat: short of her working heel he comes to his
  // seat, to windward or to leeward, from either side and rests there;
  // past it he goes out; in no wind his seat is the centre line.
  struct TSeatCase {
    double Seat, Windward;
    float Start;
    double Heel;
    float Ends;  // as a share of his range towards +y
  } const seated[] = {
      // This member's range lies on +y alone: a windward seat with the
      // wind from +y, a leeward one with the wind from −y.
      {0.25, 1, 0, w - 0.1, 0.25f},   {0.25, 1, 0.9f, w - 0.1, 0.25f},   {-0.25, -1, 0, -w + 0.1, 0.25f},
      {-0.25, -1, 0.9f, -w + 0.1, 0.25f}, {0.25, 1, 0, w + 0.1, 1},       {0.25, 0, 0, w - 0.1, 0},
  };
  for (const TSeatCase& c : seated) {
    SCOPED_TRACE(testing::Message() << "seat " << c.Seat << " from " << c.Start << " at " << c.Heel
                                    << " rad, wind from " << c.Windward);
    m->SetHikePos(c.Start * m->HikeMax());
    for (int i = 0; i < 500; ++i) {
      m->PreSimulate();
      m->HikeStep(c.Heel, 0, c.Windward, 0.02f, w, 0.25, c.Seat);
    }
    EXPECT_NEAR(m->HikePos(), c.Ends * m->HikeMax(), 1e-4);
  }
  // A boat without a mast leaves him where he is, however she heels.
  m->SetHikePos(0.25f);
  b.Boat->SetRx(0.3);
  TSimInfo step{};
  step.DT = 0.02f, step.Rate = 50;
  for (int i = 0; i < 50; ++i) m->Integrate(step);
  EXPECT_EQ(m->HikePos(), 0.25f);
}

// The working heel is the boat's own, read from her boat file: the
// keelboat's 10°, the dinghy's none.
TEST(CrewMember, TheWorkingHeelIsTheBoatsOwnFromHerFile) {
  struct {
    const std::string& File;
    double Degrees;
  } const cases[] = {{sailing_testing::kKeelboatFile, 10}, {sailing_testing::kDinghyFile, 0}};
  RegisterBoatClasses();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(nullptr, c.File));
    ASSERT_NE(boat->Parts(), nullptr);
    EXPECT_NEAR(boat->Parts()->WorkingHeel() * 180 / std::numbers::pi, c.Degrees, 0.01);
  }
}

TEST(Crew, OnABoatWithAMastTheMemberHikesAgainstHerHeelAndHangsInTheTrapezeWire) {
  // 2 m of reach; a 5 kN side push 4 m up the mast of a 20 t barge heels
  // her some 3°.
  TCrewFolder folder("crew_mast", ModelText(2.0f));
  TBargeSetup s;
  TBargeWorld w(s);
  // The push stands for her sails' force in a wind from +y.
  w.Scene.SetWindSpeed(5);
  w.Scene.SetWindRz(static_cast<float>(1.5 * std::numbers::pi));
  w.Boat->Folder = folder.Dir;
  auto* mast = new TMast(w.Boat);
  mast->SetMass(0);
  mast->SetParent(w.Parts);
  auto* push = new boat_testing::TPushPart(w.Boat);
  push->Push = {0, -5000, 0};
  push->At = {0, 0, 4};
  push->SetParent(mast);
  auto* item = static_cast<TCrewCollectionItem*>(w.Parts->CrewDef()->Add());
  item->FileName = "sailor.wrl";
  item->Position = {0, 0, 0.2f};
  item->SetTrapezeFrame(mast);
  item->TrapezePosition = {0, 0, 5};
  item->TrapezeRadius = 0.003f;
  item->TrapezeMaterialName = "RVS 7*19";
  std::vector<TCrewMemberSetting> settings(1);
  w.Parts->CreateCrew(1, settings);
  ASSERT_TRUE(w.Parts->HasCrew());
  w.Parts->Crew()->SetAutomatic(true);
  TCrewMember* m = w.Parts->Crew()->GetMember(0);
  // The wire: from the mast at its fixing point to the member's pelvis, a
  // rope of the container.
  TRope* wire = m->TrapezeRope;
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(wire->Parent(), w.Parts);
  EXPECT_EQ(w.Parts->GetRopeCount(), 1);
  ASSERT_EQ(wire->PointCount(), 2);
  EXPECT_EQ(wire->Point(0).Frame(), mast);
  EXPECT_FLOAT_EQ(wire->Point(0).Pos.z, 5);
  EXPECT_EQ(wire->Point(1).Frame(), m);
  EXPECT_FALSE(wire->ForceFeedback());
  EXPECT_EQ(wire->MaterialName(), "RVS 7*19");
  w.Run(0.1);
  const float startPos = m->HikePos();
  const float startY = wire->Point(1).Pos.y;
  w.Run(3);
  // He hikes out along the animation, and the wire's end follows him.
  EXPECT_GT(m->HikePos(), startPos + 0.1f);
  EXPECT_LT(wire->Point(1).Pos.y, startY - 0.2f);
  // A new crew frees the old wire and makes its own.
  w.Parts->CreateCrew(1, settings);
  EXPECT_EQ(w.Parts->GetRopeCount(), 1);
  ASSERT_TRUE(w.Parts->HasCrew());
  EXPECT_NE(w.Parts->Crew()->GetMember(0)->TrapezeRope, nullptr);
}
