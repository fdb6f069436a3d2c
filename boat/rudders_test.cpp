// Rudders with tillers: the single-child rule for blades, tillers and
// joysticks, the four state bytes with and without blade and tiller, and
// the remote copy that follows them until the end time.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "boat/boats.h"
#include "boat/rudders.h"
#include "foundation/number_packing.h"

namespace {

TSimInfo FixedStep() {
  TSimInfo info{};
  info.DT = 0.02f;
  info.Rate = 50;
  return info;
}

}  // namespace

TEST(Rudder, ASecondBladeTillerOrJoystickIsRefusedAndTheFirstKept) {
  RegisterBoatClasses();
  TRudder rudder(nullptr);
  auto* foil = new TRudderFoil(&rudder);
  foil->SetParent(&rudder);
  auto* tiller = new TTiller(&rudder);
  tiller->SetParent(&rudder);
  auto* stick = new TRudderJoystick(&rudder);
  stick->SetParent(tiller);
  struct Case {
    TDXComponent* Parent;
    TDXComponent* Child;
    const char* Message;
  };
  const Case cases[] = {
      {&rudder, new TRudderFoil(&rudder), "TRudder.InsertFrame: The rudder already has a TRudderFoil child object."},
      {&rudder, new TTiller(&rudder), "TRudder.InsertFrame: The rudder already has a TTiller child object."},
      {tiller, new TRudderJoystick(&rudder), "TTiller.InsertFrame: The tiller already has a TRudderJoystick child object."},
  };
  for (const Case& c : cases) {
    try {
      c.Child->SetParent(c.Parent);
      ADD_FAILURE() << c.Message;
    } catch (const ED3DFrameError& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
    // The second child stays in the tree.
    EXPECT_EQ(c.Child->Parent(), c.Parent);
  }
  EXPECT_EQ(rudder.Foil(), foil);
  EXPECT_EQ(rudder.Tiller(), tiller);
  EXPECT_EQ(tiller->Joystick(), stick);
  // Removing the kept one clears the field; the next one inserted is taken.
  delete tiller;
  EXPECT_EQ(rudder.Tiller(), nullptr);
  auto* again = new TTiller(&rudder);
  again->SetParent(&rudder);
  EXPECT_EQ(rudder.Tiller(), again);
}

TEST(Rudder, StateBytesRoundTripWithAndWithoutBladeAndTiller) {
  RegisterBoatClasses();
  struct Case {
    bool Blade, Tiller;
  };
  for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    TRudder sender(nullptr), receiver(nullptr);
    for (TRudder* r : {&sender, &receiver}) {
      if (c.Blade) {
        auto* f = new TRudderFoil(r);
        f->SetRyMin(0);
        f->SetRyMax(1.5);
        f->SetParent(r);
      }
      if (c.Tiller) {
        auto* t = new TTiller(r);
        t->SetRyMin(-0.2);
        t->SetRyMax(1.2);
        t->SetParent(r);
      }
    }
    receiver.SetSimMode(smRemote);
    if (c.Blade) sender.Foil()->SetRy(0.9);
    if (c.Tiller) sender.Tiller()->SetRy(0.6);
    uint8_t buf[6]{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    TNetWriteCursor out{buf, buf + sizeof buf};
    uint32_t flags = 0;
    sender.WriteNetState(out, flags, 0);
    ASSERT_EQ(out.Pos - buf, 4) << c.Blade << c.Tiller;
    EXPECT_EQ(buf[4], 0xEE);
    const uint16_t a = uint16_t(buf[0] | buf[1] << 8), t = uint16_t(buf[2] | buf[3] << 8);
    // Without a blade the angle 0 is written; without a tiller the
    // reserved bytes stay 0.
    EXPECT_EQ(a, PackAngle(c.Blade ? 0.9f : 0.0f));
    EXPECT_EQ(t, c.Tiller ? PackAngle(0.6f) : 0);
    TNetReadCursor in{buf, buf + 4};
    TNetReceiveInfo info;
    // The rates reach the received angles in two send periods.
    info.EndTime = 2 * SendPeriod();
    receiver.ReadNetState(in, info);
    EXPECT_EQ(in.Pos, buf + 4);
    TSimInfo sim = FixedStep();
    for (int i = 0; i < static_cast<int>(std::ceil(info.EndTime / 0.02)) + 20; ++i) {
      sim.Time = i * 0.02;
      receiver.Simulate(sim);
    }
    // Within one step's motion of the received angles.
    if (c.Blade) {
      EXPECT_NEAR(receiver.Foil()->Ry(), 0.9, 0.06 * 0.9);
    }
    if (c.Tiller) {
      EXPECT_NEAR(receiver.Tiller()->Ry(), 0.6, 0.06 * 0.6);
    }
    // Past the end time nothing moves any more.
    const double blade = c.Blade ? receiver.Foil()->Ry() : 0, tiller = c.Tiller ? receiver.Tiller()->Ry() : 0;
    sim.Time = info.EndTime + 1;
    receiver.Simulate(sim);
    if (c.Blade) {
      EXPECT_EQ(receiver.Foil()->Ry(), blade);
    }
    if (c.Tiller) {
      EXPECT_EQ(receiver.Tiller()->Ry(), tiller);
    }
  }
}

TEST(Tiller, ABeamAlongXWithItsOwnRadiiAndAJoystickOnIt) {
  TTiller tiller(nullptr);
  EXPECT_EQ(tiller.Axis(), baPlusX);
  tiller.SetNrOfFaces(4);
  tiller.SetLength(0.9f);
  tiller.SetRadiusBottomY(0.03f);
  tiller.SetRadiusTopY(0.03f);
  tiller.SetRadiusBottomZ(0.02f);
  tiller.SetRadiusTopZ(0.02f);
  const TBox3DDbl& b = tiller.MeshBox();
  EXPECT_NEAR(b.Max.x - b.Min.x, 0.9, 1e-6);
  EXPECT_NEAR(b.Max.y - b.Min.y, 0.06, 1e-6);
  EXPECT_NEAR(b.Max.z - b.Min.z, 0.04, 1e-6);
  // The tilt is clamped to its range.
  tiller.SetRyMax(0.5);
  tiller.SetRy(0.8);
  EXPECT_DOUBLE_EQ(tiller.Ry(), 0.5);
  TRudderJoystick stick(nullptr);
  stick.SetRadius(-1);
  for (float r : {stick.RadiusBottom1(), stick.RadiusBottom2(), stick.RadiusTop1(), stick.RadiusTop2()})
    EXPECT_EQ(r, 0);
  stick.SetRadius(0.01f);
  EXPECT_FLOAT_EQ(stick.Radius(), 0.01f);
  // Both turns wrap within ±π.
  stick.SetRz(4.0);
  EXPECT_NEAR(stick.Rz(), 4.0 - 2 * std::numbers::pi, 1e-9);
}
