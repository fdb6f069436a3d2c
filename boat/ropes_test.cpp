// Ropes, stays and sheets: the stiffness curve, visual and force-feedback
// runs, the pull states and trims of a sheet, the sheets' limit tests and
// the headstay's jib origin, and the rope sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "boat/boat_services.h"
#include "boat/ropes.h"
#include "boat/stays_sheets.h"
#include "engine3d/scenegraph/scenes.h"

namespace {

// A rope (or sheet) in a plain frame tree: two frames A and B on a root.
template <class R>
struct TRopeRig {
  TRopeRig() {
    Root = new TD3DFrame(nullptr);
    A = new TD3DFrame(Root);
    A->SetParent(Root);
    B = new TD3DFrame(Root);
    B->SetParent(Root);
    B->DefineRotation(raZ, rlNone, -4, 4, 2);
    Rope = new R(Root);
    Rope->SetParent(Root);
  }
  ~TRopeRig() { delete Root; }
  TRopePoint& Add(TD3DFrame* F, TCoord3D Pos, float Len, bool Fixed) {
    auto* p = static_cast<TRopePoint*>(Rope->Points()->Add());
    p->SetFrame(F);
    p->Pos = Pos;
    p->Len = Len;
    p->Fixed = Fixed;
    Rope->UpdateDerivedParams();
    return *p;
  }
  TD3DFrame* Root = nullptr;
  TD3DFrame *A = nullptr, *B = nullptr;
  R* Rope = nullptr;
};

}  // namespace

TEST(Rope, StressRisesFromTheLowStiffnessToTheHighAndIsContinuousAtTheKneeUpToBreaking) {
  TRope r(nullptr);
  r.SetMaterialName("polyester");
  ASSERT_EQ(r.MaterialName(), "Polyester");
  const double high = 1.2e8, low = 0.35 * high, knee = 0.15 * 0.35;
  EXPECT_FLOAT_EQ(r.StiffnessHigh(), high);
  EXPECT_FLOAT_EQ(r.StrainKnee(), knee);
  struct {
    double Strain, Stress;
  } cases[] = {
      {0, 0},
      {0.01, (low + (high - low) * 0.5 * 0.01 / knee) * 0.01},
      {knee, (low + high) * 0.5 * knee},
      {knee + 0.1, (low + high) * 0.5 * knee + high * 0.1},
      {10, 1.97e8},  // limited to the break stress
  };
  for (const auto& c : cases) EXPECT_NEAR(r.StressOfStrain(c.Strain), c.Stress, 1e-5 * c.Stress + 1) << c.Strain;
  // No step at the knee.
  EXPECT_NEAR(r.StressOfStrain(knee * 0.9999), r.StressOfStrain(knee * 1.0001), 1e-3 * r.StressOfStrain(knee));
  // An unknown material is the first one.
  r.SetMaterialName("Silk");
  EXPECT_EQ(r.MaterialName(), "Manilla");
}

TEST(Rope, VisualRopeMeasuresItsPointsAndKeepsOnlyForceFeedbackOfBothOptions) {
  TRopeRig<TRope> rig;
  rig.B->SetPosition({3, 4, 0});
  rig.Add(rig.A, {0, 0, 0}, 7, false);
  rig.Add(rig.B, {0, 0, 0}, 0, false);
  rig.Add(rig.B, {0, 0, 2}, 0, false);
  rig.Rope->Solve(50);
  EXPECT_FLOAT_EQ(rig.Rope->Point(0).Len, 0);
  EXPECT_FLOAT_EQ(rig.Rope->Point(1).Len, 5);
  EXPECT_FLOAT_EQ(rig.Rope->Point(2).Len, 7);
  EXPECT_FLOAT_EQ(rig.Rope->WorkingLength, 7);
  EXPECT_EQ(rig.Rope->Parts().size(), 2u);
  rig.Rope->SetRopeOptions({roForceFeedback, roStaticGeometry});
  EXPECT_TRUE(rig.Rope->RopeOptions() == TRopeOptions{roForceFeedback});
  // One point: no parts, nothing to measure.
  TRopeRig<TRope> single;
  single.Add(single.A, {1, 1, 1}, 0, true);
  single.Rope->Solve(50);
  EXPECT_TRUE(single.Rope->Parts().empty());
}

TEST(Rope, FixedEndsPullOnlyWhenFartherApartThanTheRope) {
  struct {
    double Distance, Length;
    bool Pulls;
  } cases[] = {{2.0, 2.5, false}, {2.5, 2.5, false}, {2.55, 2.5, true}, {3.0, 2.5, true}, {0.5, 0, false}};
  for (const auto& c : cases) {
    TRopeRig<TRope> rig;
    rig.Rope->SetRadius(0.005f);
    rig.Rope->SetRopeOptions({roForceFeedback});
    rig.B->SetPosition({c.Distance, 0, 0});
    rig.Add(rig.A, {0, 0, 0}, 0, true);
    rig.Add(rig.B, {0, 0, 0}, static_cast<float>(c.Length), true);
    rig.A->ClearForce(), rig.B->ClearForce();
    rig.Rope->Solve(50);
    const float t = rig.Rope->Point(0).Tension;
    if (!c.Pulls) {
      EXPECT_EQ(t, 0) << c.Distance;
      continue;
    }
    const double e = (c.Distance - c.Length) / c.Length;
    EXPECT_NEAR(t, rig.Rope->CrossSection() * rig.Rope->StressOfStrain(e), 1e-3 * t) << c.Distance;
    // A is pulled towards B and B towards A with the tension.
    EXPECT_NEAR(rig.A->Force().x, t, 1e-3 * t);
    EXPECT_NEAR(rig.B->Force().x, -t, 1e-3 * t);
  }
}

TEST(Sheet, PullStatesFixTheHandAndThePulleyAndTrimsKeepTheirLimits) {
  TRopeRig<TMainsheet> rig;
  TSheet& s = *rig.Rope;
  EXPECT_TRUE(s.ForceFeedback());
  s.SetRopeLength(4);
  s.PullyIndex = 1;
  s.HandIndex = 2;
  rig.B->SetPosition({2, 0, 0});
  rig.Add(rig.B, {0, 0, 0}, 0, true);
  rig.Add(rig.A, {0, 0, 0}, 2.2f, true);
  rig.Add(rig.A, {0, 1, 0}, 3.2f, true);
  TSimInfo info{};
  info.DT = 0.02f, info.Rate = 50;
  s.StartSimulation(info);
  ASSERT_EQ(s.HandPoint(), &s.Point(2));
  ASSERT_EQ(s.PulleyPoint(), &s.Point(1));
  // Cleated: hauling in moves the pulley and the hand, the run from the
  // sail keeps 0.1 m; easing stops at the rope's end.
  EXPECT_FLOAT_EQ(s.SailRun(), 2.2f);
  EXPECT_NEAR(s.Trim(-5), -2.1f, 1e-6);
  EXPECT_NEAR(s.SailRun(), 0.1f, 1e-6);
  EXPECT_NEAR(s.Trim(5), 2.9f, 1e-5);
  EXPECT_NEAR(s.Point(2).Len, 4, 1e-5);
  EXPECT_EQ(s.Trim(1), 0);
  EXPECT_EQ(s.Trim(std::nanf("")), 0);
  // Held and released.
  struct {
    uint8_t State;
    bool Hand, Pulley;
  } states[] = {{psHeld, true, false}, {psReleased, false, false}, {psCleated, true, true}};
  for (const auto& c : states) {
    s.SetPullState(c.State);
    EXPECT_EQ(s.Point(2).Fixed, c.Hand) << int(c.State);
    EXPECT_EQ(s.Point(1).Fixed, c.Pulley) << int(c.State);
  }
  s.SetPullState(psReleased);
  EXPECT_EQ(s.Trim(-1), 0);
  // A hand index outside the points leaves the hand unset.
  s.HandIndex = 7;
  s.StartSimulation(info);
  EXPECT_EQ(s.HandPoint(), nullptr);
  s.SetPullState(psCleated);
  EXPECT_TRUE(s.Point(1).Fixed);
}

TEST(Sheet, LimitTestsCompareTheSparAngleWithTheTarget) {
  struct {
    const char* Class;
    float Rz, Target;
    bool TooFar, TooClose;
  } cases[] = {
      {"TMainsheet", 0.5f, 0.3f, true, false},   {"TMainsheet", -0.1f, 0.3f, false, true},
      {"TMainsheet", -0.3f, 0.3f, false, false}, {"TForeSheetP", -0.1f, 0, false, true},
      {"TForeSheetP", 0.02f, 0, false, false},   {"TForeSheetP", 0.5f, 0.3f, true, false},
      {"TForeSheetP", -0.1f, 0.3f, true, true},  {"TForeSheetS", 0.1f, 0, false, true},
      {"TForeSheetS", -0.5f, -0.3f, true, false}, {"TGenSheetS", 0.02f, 0, false, false},
  };
  for (const auto& c : cases) {
    TRopeRig<TMainsheet> rigM;
    TRopeRig<TForeSheetP> rigP;
    TRopeRig<TForeSheetS> rigS;
    TRopeRig<TGenSheetS> rigG;
    TSheet* s = nullptr;
    TD3DFrame* b = nullptr;
    const std::string cls = c.Class;
    if (cls == "TMainsheet") s = rigM.Rope, b = rigM.B;
    if (cls == "TForeSheetP") s = rigP.Rope, b = rigP.B;
    if (cls == "TForeSheetS") s = rigS.Rope, b = rigS.B;
    if (cls == "TGenSheetS") s = rigG.Rope, b = rigG.B;
    auto* p = static_cast<TRopePoint*>(s->Points()->Add());
    p->SetFrame(b);
    b->SetRz(c.Rz);
    bool far = false, close = false;
    s->TestLimit(far, close, c.Target);
    EXPECT_EQ(far, c.TooFar) << c.Class << " " << c.Rz << " " << c.Target;
    EXPECT_EQ(close, c.TooClose) << c.Class << " " << c.Rz << " " << c.Target;
  }
  // Without force feedback the starboard fore sheet answers nothing.
  TRopeRig<TForeSheetS> quiet;
  quiet.Rope->SetRopeOptions({});
  static_cast<TRopePoint*>(quiet.Rope->Points()->Add())->SetFrame(quiet.B);
  quiet.B->SetRz(2);
  bool far = true, close = true;
  quiet.Rope->TestLimit(far, close, 0.3f);
  EXPECT_FALSE(far);
  EXPECT_FALSE(close);
}

TEST(Headstay, GivesTheJibOriginAlongTheStayFromItsLowerEnd) {
  TRopeRig<THeadstay> rig;
  THeadstay& stay = *rig.Rope;
  TCoord3DDbl p;
  float rake = 1;
  stay.GetJibOrigin(p, rake);
  EXPECT_EQ(rake, 0);
  EXPECT_EQ(p.z, 0);
  // Listed from the top down: the lower end still counts first.
  rig.B->SetPosition({-3, 0, 4});
  rig.Add(rig.B, {0, 0, 0}, 0, false);
  rig.Add(rig.A, {0, 0, 0}, 0, false);
  stay.JibOrigin = 2.5f;
  stay.GetJibOrigin(p, rake);
  EXPECT_NEAR(p.x, -1.5, 1e-6);
  EXPECT_NEAR(p.z, 2.0, 1e-6);
  EXPECT_NEAR(rake, std::atan2(-3.0, 4.0), 1e-6);
}

namespace {
// Records what a rope does with its sound buffers.
struct TTickLog {
  int Plays = 0, Stops = 0;
  bool Playing = false;
  int32_t Volume = 0;
};
class TTickSound : public IBoatSound {
 public:
  explicit TTickSound(TTickLog& Log) : FLog(Log) {}
  void Play() override { ++FLog.Plays, FLog.Playing = true; }
  void Stop() override { ++FLog.Stops, FLog.Playing = false; }
  bool Playing() override { return FLog.Playing; }
  void SetVolume(int32_t V) override { FLog.Volume = V; }
  void SetFrequency(int32_t) override {}
  void SetPosition(const TCoord3DDbl&) override {}

 private:
  TTickLog& FLog;
};
}  // namespace

TEST(RopeSound, TicksOncePerTickDistanceOfRunningRopeAndLoopsWhileItRunsItsWay) {
  const std::string file = ::testing::TempDir() + "rope_tick.wav";
  { std::ofstream(file) << "RIFF"; }
  std::vector<std::unique_ptr<TTickLog>> logs;
  SetBoatSoundFactory([&](TDirectSound*, const std::string&, bool, float) -> std::unique_ptr<IBoatSound> {
    logs.push_back(std::make_unique<TTickLog>());
    return std::make_unique<TTickSound>(*logs.back());
  });
  TRopeRig<TRope> r;
  TRopePoint& block = r.Add(r.A, {0, 0, 0}, 0, false);
  r.Add(r.B, {1, 0, 0}, 1, true);
  auto* device = reinterpret_cast<TDirectSound*>(&r);
  // Ticking: three buffers in turn, one tick per 0.1 m, heard both ways.
  auto* tick = static_cast<TRopeSound*>(r.Rope->Sounds()->Add());
  tick->FileName = "rope_tick.wav";
  tick->TickDist = 0.1f;
  tick->SetDirectSound(device, file);
  ASSERT_EQ(tick->Samples.size(), 3u);
  EXPECT_EQ(logs[0]->Volume, -500);
  for (int frame = 0; frame < 12; ++frame) {
    block.PrevLen = block.Len;
    block.Len += frame < 6 ? 0.05f : -0.05f;
    tick->Update(*r.Rope);
  }
  int plays = 0;
  for (const auto& l : logs) plays += l->Plays;
  // 1.2 m of rope: a tick as it starts to run, then one per 0.1 m.
  EXPECT_EQ(plays, 7);
  EXPECT_EQ(tick->Ticks, 7);
  EXPECT_EQ(logs[0]->Plays, 3);
  // Looped, positive only: on while rope runs out, off when it comes back.
  logs.clear();
  auto* loop = static_cast<TRopeSound*>(r.Rope->Sounds()->Add());
  loop->FileName = "rope_tick.wav";
  loop->Looped = true;
  loop->Direction = rsdPositive;
  loop->SetDirectSound(device, file);
  ASSERT_EQ(loop->Samples.size(), 1u);
  const float runs[] = {0.02f, 0.02f, -0.02f, 0, 0.02f};
  const bool playing[] = {true, true, false, false, true};
  for (size_t i = 0; i < 5; ++i) {
    block.PrevLen = block.Len;
    block.Len += runs[i];
    loop->Update(*r.Rope);
    EXPECT_EQ(logs[0]->Playing, playing[i]) << i;
  }
  EXPECT_EQ(logs[0]->Plays, 2);
  // A fixed point lets no rope run: silence.
  block.Fixed = true;
  block.PrevLen = block.Len;
  block.Len += 0.02f;
  loop->Update(*r.Rope);
  EXPECT_FALSE(logs[0]->Playing);
  // Without a device, or with a missing file, the sound is silent.
  loop->SetDirectSound(nullptr, file);
  EXPECT_TRUE(loop->Samples.empty());
  loop->SetDirectSound(device, file + ".missing");
  EXPECT_TRUE(loop->Samples.empty());
  SetBoatSoundFactory(nullptr);
  std::remove(file.c_str());
}
