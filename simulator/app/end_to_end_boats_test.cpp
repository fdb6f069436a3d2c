// The whole program with each shipped boat in her situations, and the
// situations saved, listed and loaded.

#include "simulator/app/end_to_end_run.h"

namespace {

// ---------------------------------------------------------------- under sail
// "Gull Island under sail": the keelboat on a beam reach. Q hauls the main
// sheet in and I the jib sheet; then she sails 20 s: she makes way, her
// crew holds her at a keelboat's working heel (out to windward, the wind
// coming from port, only while she heels past it; never to leeward, and
// never heeling her to windward), she carries her main boom to leeward,
// and the close saves the keelboat with both sails set. She rolls in the situation's
// waves, so her heel and her crew's places are their means over the last
// 5 s, each poll weighted by the simulated time since the one before.
constexpr const char* kKittiwakeGUID = "{5B2E9C47-1A3D-4F86-B7C0-8D4E6A19F3B2}";

TEST_F(EndToEnd, TheKeelboatTrimsWithQAndISailsAndIsSavedWithHerSailsSet) {
  const fs::path root = StartInFreshHome();
  constexpr uint32_t kX11Q = 24, kX11I = 31;
  TRunRecord run;
  int stage = 0;
  double since = 0, boom = 0, made = 0;
  // Sums over the measured time of the heel (rad·s) and of each member's
  // hiking position (m·s), and the time they cover.
  double heelSum = 0, measured = 0, last = 0;
  std::array<double, 2> outSum{};
  int32_t members = 0;
  double working = 0;
  bool dashboardOnDesktop = true;
  TCoord3DDbl start{};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island under sail.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          const auto next = [&] {
            ++stage;
            since = Driven;
          };
          // Each sheet key is held for 0.3 s of the run, over its frames,
          // as a user's finger holds it.
          switch (stage) {
            case 0:
              start = boat->Position();
              dashboardOnDesktop = ViewDashboard(W.Instruments()).OnDesktop;
              D.SendKey(kX11Q, Qt::Key_Q, "q", true);
              next();
              break;
            case 1:
              if (Driven - since < 0.3) break;
              D.SendKey(kX11Q, Qt::Key_Q, "q", false);
              D.SendKey(kX11I, Qt::Key_I, "i", true);
              next();
              break;
            case 2:
              if (Driven - since < 0.3) break;
              D.SendKey(kX11I, Qt::Key_I, "i", false);
              next();
              break;
            case 3:
              if (Driven - since >= 15) {
                const double dt = Driven - last;
                heelSum += boat->Rx() * dt;
                measured += dt;
                TCrew* crew = boat->Parts()->HasCrew() ? boat->Parts()->Crew() : nullptr;
                members = crew ? crew->GetMemberCount() : 0;
                working = boat->Parts()->WorkingHeel();
                for (int32_t i = 0; i < std::min<int32_t>(members, 2); ++i)
                  outSum[static_cast<size_t>(i)] += crew->GetMember(i)->HikePos() * dt;
              }
              last = Driven;
              if (Driven - since < 20) break;
              boom = boat->Parts()->Mast()->Boom()->Rz();
              made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  // From rest a 1.5 t keelboat gathers way slowly: about 70 N of drive
  // against her mass gives some 1 m/s after 20 s, so 10 m or so; a boat
  // that makes no way covers under a metre.
  EXPECT_GT(made, 5.0) << "the keelboat made no way under sail (m in 20 s)";
  ASSERT_GT(measured, 4.0) << "the last 5 s were not sampled (s)";
  const double heel = heelSum / measured;
  std::cout << "heel " << heel * 180 / std::numbers::pi << "°, crew out " << outSum[0] / measured << " and "
            << outSum[1] / measured << " m over the last " << measured << " s\n";
  // A positive hiking position is out on her port side, to windward. Her
  // crew holds her at her working heel: heeled past it by more than their
  // dead band (some 1°) they sit out to windward; heeled less they sit on
  // their seats, the helmsman to windward beside the tiller and the hand
  // forward of him to leeward, neither out on the deck's edge.
  ASSERT_EQ(members, 2) << "her helmsman and her hand";
  const double seatSide[2] = {1, -1};
  for (size_t i = 0; i < 2; ++i) {
    const double out = outSum[i] / measured;
    if (heel > working + 3 * std::numbers::pi / 180) {
      EXPECT_GT(out, 0.1) << "member " << i << " does not sit out to windward (m)";
    }
    if (heel < working - 3 * std::numbers::pi / 180) {
      EXPECT_GT(seatSide[i] * out, 0.1) << "member " << i << " is not on his seat (m)";
      EXPECT_LT(seatSide[i] * out, 0.5) << "member " << i << " sits out though she heels less than her working heel (m)";
    }
  }
  EXPECT_GT(heel, -2 * std::numbers::pi / 180) << "she heels to windward (rad)";
  EXPECT_LT(heel, 15 * std::numbers::pi / 180) << "she heels past a keelboat's working heel (rad)";
  EXPECT_GT(boom, 0.2) << "the main boom is not out to leeward (rad)";
  EXPECT_FALSE(dashboardOnDesktop) << "the keelboat has no engine, so no dashboard on the view";
  ASSERT_TRUE(EndsWith(run.SaveFile, "/situations/default.ini")) << run.SaveFile;
  TKorvaalIniFile ini(run.SaveFile, true);
  EXPECT_EQ(ini.ReadString("Boat", "GUID", ""), kKittiwakeGUID);
  EXPECT_EQ(ini.ReadFloat("Boat", "MainsailReef", 0), 1.0);
  EXPECT_EQ(ini.ReadFloat("Boat", "JibReef", 0), 1.0);
  fs::remove_all(root);
}

// "Gull Island under spinnaker": the situation's key has the keelboat's
// spinnaker up as the run starts, its pole rigged out on a side, I held
// for a second hauls its working sheet in, and she runs under it: from
// rest a 1.5 t keelboat gathers way slowly, where one that makes no way
// covers under a metre in 20 s.
TEST_F(EndToEnd, TheKeelboatRunsUnderHerSpinnakerSetByTheSituationsKey) {
  constexpr uint32_t kX11I = 31;
  const fs::path root = StartInFreshHome();
  TRunRecord run;
  double made = 0, hoist = 0;
  int32_t poleSide = 0;
  bool shown = false, started = false, released = false;
  TCoord3DDbl start{};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island under spinnaker.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          if (!started) {
            start = boat->Position();
            started = true;
            D.SendKey(kX11I, Qt::Key_I, "i", true);
          }
          if (!released && Driven >= 1) {
            D.SendKey(kX11I, Qt::Key_I, "i", false);
            released = true;
          }
          if (Driven < 20) return false;
          made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
          if (auto* spinnaker = DynamicCast<TSpinnaker>(boat->Parts()->SpinnakerSail())) {
            hoist = spinnaker->Hoist;
            shown = spinnaker->GetVisible();
            if (spinnaker->Pole()) poleSide = spinnaker->Pole()->PoleSide;
          }
          return true;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_FLOAT_EQ(hoist, 1) << "the spinnaker is not up";
  EXPECT_TRUE(shown);
  EXPECT_NE(poleSide, 0) << "the spinnaker pole is not rigged out";
  EXPECT_GT(made, 5.0) << "the keelboat made no way under spinnaker (m in 20 s)";
  fs::remove_all(root);
}


// "Gull Island under sail" with her crew: her helmsman and her hand come
// aboard for a new user, so both helmsman views are offered, and the view
// from the helmsman's head shows its angles on the status bar (no
// distance: the eye is in the boat).
TEST_F(EndToEnd, TheKeelboatsCrewIsAboardAndTheViewFromTheHelmsmansHeadShowsItsAngles) {
  const fs::path root = StartInFreshHome();
  TRunRecord run;
  int stage = 0;
  double since = 0;
  int32_t members = 0, tracker = -1;
  bool helmsmanEnabled = false, helmsmanFixedEnabled = false;
  TDesktopPanelsView view;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island under sail.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          switch (stage) {
            case 0:
              if (Driven < 1) break;
              members = boat->Parts()->HasCrew() ? boat->Parts()->Crew()->GetMemberCount() : 0;
              helmsmanEnabled = W.MainMenu()->Action(TSimCommand::ViewHelmsman)->Enabled;
              helmsmanFixedEnabled = W.MainMenu()->Action(TSimCommand::ViewHelmsmanFixed)->Enabled;
              if (helmsmanEnabled) W.MainMenu()->Action(TSimCommand::ViewHelmsman)->Execute();
              ++stage;
              since = Driven;
              break;
            case 1:
              if (Driven - since < 1) break;
              tracker = TBoatSim::TrackerIndex(W.BoatSim()->Scene()->Camera());
              if (W.SimDesktop() && W.OverlayDesktop()) view = ReadDesktopPanels(*W.SimDesktop(), *W.OverlayDesktop());
              {
                std::vector<D3DCOLOR> pixels;
                uint32_t w = 0, h = 0;
                if (W.SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, w, h) == D3D_OK)
                  SaveTestPicture(pixels, w, h, "end_to_end_helmsmans_view.png");
              }
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_EQ(members, 2) << "her helmsman and her hand";
  EXPECT_TRUE(helmsmanEnabled);
  EXPECT_TRUE(helmsmanFixedEnabled);
  EXPECT_EQ(tracker, kTrackerCrew1) << "the view from the helmsman's head";
  EXPECT_NE(view.Pitch, "---");
  EXPECT_NE(view.Yaw, "---");
  EXPECT_EQ(view.Distance, "---");
  fs::remove_all(root);
}

// The jet rescue boat's predefined situation in the harbour: the user
// starts both engines and runs her out on both jet levers, then backs her
// with the buckets down. Her jets are drawn while they push her.
TEST_F(EndToEnd, TheJetRescueBoatRunsOutOfTheHarbourOnHerJetsAndBacksOnHerBuckets) {
  const fs::path root = StartInFreshHome();
  TRunRecord run;
  int stage = 0;
  double since = 0, made = 0, ahead = 0, astern = 0;
  int32_t jetParticles = 0, bucketParticles = 0, units = 0;
  bool dashboardOnDesktop = false;
  TCoord3DDbl start{};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Harbour rescue call.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          TBoatFrames* parts = boat->Parts();
          const auto next = [&] {
            ++stage;
            since = Driven;
          };
          const auto levers = [&](double Value) {
            for (int32_t i = 0; i < units; ++i) parts->GetJetUnit(i)->SetLever(Value);
          };
          const auto along = [&] {
            TD3DMatrixDbl m;
            boat->GetWorldMatrix(m);
            return boat->Velocity().x * m._11 + boat->Velocity().y * m._12;
          };
          switch (stage) {
            case 0:
              start = boat->Position();
              dashboardOnDesktop = ViewDashboard(W.Instruments()).OnDesktop;
              while (units < 2 && parts->GetJetUnit(units)) ++units;
              for (int32_t i = 0; i < units; ++i) parts->GetJetUnit(i)->Engine()->StartEngine(0);
              next();
              break;
            case 1:
              if (Driven - since < 3) break;
              levers(1);
              next();
              break;
            case 2:
              if (Driven - since < 8) break;
              made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
              ahead = along();
              for (int32_t i = 0; i < units; ++i) jetParticles += parts->GetJetUnit(i)->Nozzle()->Stream()->ActiveCount();
              levers(-1);
              next();
              break;
            case 3:
              if (Driven - since < 2) break;
              for (int32_t i = 0; i < units; ++i) {
                TJetBucket* bucket = parts->GetJetUnit(i)->Bucket();
                bucketParticles += bucket->PortOutlet()->Stream()->ActiveCount() +
                                   bucket->StarboardOutlet()->Stream()->ActiveCount();
              }
              next();
              break;
            case 4:
              if (Driven - since < 8) break;
              astern = along();
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_EQ(units, 2);
  EXPECT_TRUE(dashboardOnDesktop) << "the twin-jet dashboard is on the view";
  EXPECT_GT(made, 20.0) << "the jets drove her out (m in 8 s)";
  EXPECT_GT(ahead, 4.0) << "speed ahead (m/s)";
  EXPECT_GT(jetParticles, 0) << "the jets leaving the nozzles are drawn";
  EXPECT_GT(bucketParticles, 0) << "the water the buckets turn forward is drawn";
  EXPECT_LT(astern, ahead - 3.0) << "the buckets stop her and back her (m/s)";
  fs::remove_all(root);
}

// The dinghy's two predefined situations: a close reach in a breeze and a
// broad reach under genaker. In the breeze Q hauls the main sheet in,
// held 2 s, and then I the jib sheet, held 2 s, as a user hauls them
// (under genaker the sheets stay as the boat sets them, eased for the
// reach); she sails 20 s with her crew of two aboard: over her last five
// seconds in the breeze the helmsman and the crew member hike out to
// windward (the wind comes from port) as far as her heel asks, the crew
// member hangs on his trapeze wire, and she stays on her feet; under
// genaker its keys have it up with the bowsprit out.
TEST_F(EndToEnd, TheDinghySailsInABreezeWithHerCrewHikingAndUnderGenaker) {
  constexpr uint32_t kX11Q = 24, kX11I = 31;
  struct {
    const char* File;
    bool Genaker;
  } const cases[] = {{"/predefined/Gull Island dinghy in a breeze.ini", false},
                     {"/predefined/Gull Island dinghy under genaker.ini", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const fs::path root = StartInFreshHome();
    TRunRecord run;
    double made = 0, heel = 0, hike = 0, crewHike = 0, hoist = -1;
    int32_t members = 0, key = 0, samples = 0;
    bool wire = false, bowsprit = false;
    TCoord3DDbl start{};
    bool started = false;
    const int code = RunProgram(
        run, [&](const TStartSituationRow& R) { return EndsWith(R.FileName, c.File); },
        [&](TUserDriver& D) {
          D.Script = [&](TFormOHX1Client& W, double Driven) {
            TBoat* boat = W.BoatSim()->OwnBoat();
            TBoatFrames* parts = boat->Parts();
            if (!started) {
              start = boat->Position();
              started = true;
              if (c.Genaker)
                key = 2;
              else
                D.SendKey(kX11Q, Qt::Key_Q, "q", true);
            }
            if (key == 0 && Driven >= 2) {
              D.SendKey(kX11Q, Qt::Key_Q, "q", false);
              D.SendKey(kX11I, Qt::Key_I, "i", true);
              key = 1;
            }
            if (key == 1 && Driven >= 4) {
              D.SendKey(kX11I, Qt::Key_I, "i", false);
              key = 2;
            }
            // The crew's hiking over her last five seconds: each steers by
            // the heel, out as she heels, in as she comes up.
            if (Driven >= 15 && Driven < 20)
              if (TCrew* crew = parts->Crew(); crew && crew->GetMemberCount() > 1) {
                hike += crew->GetMember(0)->HikePos(), crewHike += crew->GetMember(1)->HikePos();
                ++samples;
              }
            if (Driven < 20) return false;
            made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
            heel = boat->Rx();
            if (samples > 0) hike /= samples, crewHike /= samples;
            if (TCrew* crew = parts->Crew()) {
              members = crew->GetMemberCount();
              if (members > 1) wire = crew->GetMember(1)->TrapezeRope != nullptr;
            }
            if (auto* genaker = dynamic_cast<TGenaker*>(parts->GenakerSail())) hoist = genaker->Hoist;
            bowsprit = parts->GenakerPole() && parts->GenakerPole()->GetVisible();
            return true;
          };
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
    EXPECT_GT(made, 5.0) << "the dinghy made no way under sail (m in 20 s)";
    EXPECT_LT(std::fabs(heel), 0.8) << "she is not on her feet (rad)";
    EXPECT_EQ(members, 2) << "her crew of two is aboard";
    EXPECT_TRUE(wire) << "the crew member hangs on his trapeze wire";
    if (!c.Genaker) {
      EXPECT_GT(hike, 0.2) << "the helmsman does not hike out to windward";
      EXPECT_GT(crewHike, 0.2) << "the crew member does not go out on the wire";
    }
    EXPECT_EQ(hoist, c.Genaker ? 1.0 : 0.0) << "the genaker's hoist";
    EXPECT_EQ(bowsprit, c.Genaker) << "the bowsprit is out with the genaker";
    std::cout << c.File << ": " << made << " m in 20 s, heel " << heel << " rad, helmsman at " << hike
              << ", crew at " << crewHike << "\n";
    fs::remove_all(root);
  }
}

// The motor cruiser's night in the harbour: she opens with her navigation
// lights on, as the situation has them; the user starts both engines and
// runs her ahead, then turns her on the throttles, port ahead and
// starboard astern. Her lights draw on the circuit and the stern light's
// glow shows to the camera astern; her radar turns.
TEST_F(EndToEnd, TheMotorCruiserShowsHerLightsAtNightAndTurnsOnHerThrottles) {
  const fs::path root = StartInFreshHome();
  TRunRecord run;
  int stage = 0;
  double since = 0, made = 0, turned = 0, lastHeading = 0, radar = 0;
  float load = -1;
  bool underWay = false, sternGlow = false, mastheadGlowAstern = true, dashboardOnDesktop = false, litAtOpen = false;
  int32_t engines = 0;
  std::string engineState;
  TCoord3DDbl start{};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Harbour at night.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          TBoatFrames* parts = boat->Parts();
          const auto next = [&] {
            ++stage;
            since = Driven;
          };
          const auto heading = [&] {
            TD3DMatrixDbl m;
            boat->GetWorldMatrix(m);
            return std::atan2(m._12, m._11);
          };
          const auto glows = [&](const char* Name) {
            auto* light = DynamicCast<TEmissiveLight>(boat->FindComponent(Name));
            return light && light->Disc() && light->Disc()->GetVisible();
          };
          switch (stage) {
            case 0:
              dashboardOnDesktop = ViewDashboard(W.Instruments()).OnDesktop;
              while (engines < 2 && parts->GetEngine(engines)) ++engines;
              if (parts->Radar()) radar = parts->Radar()->Rz();
              litAtOpen = boat->GetLightGroupCount() > 0 && boat->GetLightGroup(0)->Active();
              next();
              break;
            case 1:
              for (int32_t i = 0; i < engines; ++i) parts->GetEngine(i)->StartEngine(0);
              next();
              break;
            case 2:
              if (Driven - since < 3) break;
              underWay = boat->GetLightGroupCount() > 0 && boat->GetLightGroup(0)->Active();
              load = parts->Circuit().Load();
              sternGlow = glows("SternLight");
              mastheadGlowAstern = glows("MastheadLight");
              start = boat->Position();
              for (int32_t i = 0; i < engines; ++i) parts->GetEngine(i)->SetThrottle(0.6f);
              next();
              break;
            case 3:
              // Until she has run 30 m, or for a minute: the frames of a
              // loaded machine may run slower than the clock.
              made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
              if (made < 30 && Driven - since < 60) break;
              for (int32_t i = 0; i < engines; ++i) {
                const TFuelEngine& e = *parts->GetEngine(i);
                engineState += " engine " + std::to_string(i) + ": running " + std::to_string(e.Running()) +
                               ", throttle " + std::to_string(e.Throttle()) + ", rpm " + std::to_string(e.RPM()) +
                               ", declutched " + std::to_string(e.Declutched());
              }
              parts->GetEngine(0)->SetThrottle(0.5f);
              parts->GetEngine(1)->SetThrottle(-0.5f);
              lastHeading = heading();
              next();
              break;
            case 4: {
              const double h = heading();
              turned += std::remainder(h - lastHeading, 2 * std::numbers::pi);
              lastHeading = h;
              if (turned < std::numbers::pi / 2 && Driven - since < 60) break;
              if (parts->Radar()) radar = std::fabs(parts->Radar()->Rz() - radar);
              return true;
            }
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_EQ(engines, 2);
  EXPECT_TRUE(dashboardOnDesktop) << "the twin-screw dashboard is on the view";
  EXPECT_TRUE(litAtOpen) << "the night situation opens with her navigation lights on";
  EXPECT_TRUE(underWay) << "her navigation lights stay on";
  EXPECT_FLOAT_EQ(load, 40) << "four 10 W lights on the circuit (W)";
  EXPECT_TRUE(sternGlow) << "the stern light shows to the camera astern";
  EXPECT_FALSE(mastheadGlowAstern) << "the masthead light does not show astern";
  EXPECT_GE(made, 30.0) << "both engines drove her ahead (m);" << engineState;
  EXPECT_GE(turned, std::numbers::pi / 2) << "port ahead and starboard astern swing her bow to starboard (rad)";
  EXPECT_GT(radar, 0.0) << "the radar turns";
  fs::remove_all(root);
}

// The trailer-sailer's predefined situation: she starts on a reach with
// her ballast tanks empty and the water ballast instrument open. The user
// clicks its fill button: the sea runs into the tanks; then its empty
// button: the water runs out again.
TEST_F(EndToEnd, TheTrailerSailerFillsAndEmptiesHerWaterBallastFromItsInstrument) {
  const fs::path root = StartInFreshHome();
  TRunRecord run;
  int stage = 0;
  double since = 0, atStart = -1, filled = 0, emptied = 0;
  bool shown = false, bound = false;
  uint8_t commandAfterFill = 0;
  const auto water = [](const TWaterBallast* B) {
    double w = 0;
    for (const TBallastTank& t : B->Tanks) w += t.Content;
    return w;
  };
  const int code = RunProgram(
      run,
      [](const TStartSituationRow& R) {
        return EndsWith(R.FileName, "/predefined/Gull Island trailer-sailer with water ballast.ini");
      },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          if (!W.Instruments()) return false;
          TWaterBallast* ballast = W.BoatSim()->OwnBoat()->Parts()->WaterBallast();
          if (!ballast) return true;
          const TBallastInstrumentView view = ViewBallastInstrument(W.Instruments(), ballast);
          const auto next = [&] {
            ++stage;
            since = Driven;
          };
          switch (stage) {
            case 0:
              shown = view.OnDesktop;
              bound = view.Bound;
              atStart = water(ballast);
              D.Click(W, view.FillX, view.FillY);
              next();
              break;
            case 1:
              if (Driven - since < 0.5) break;
              commandAfterFill = ballast->Commands;
              next();
              break;
            case 2:
              if (Driven - since < 10) break;
              filled = water(ballast);
              D.Click(W, view.EmptyX, view.EmptyY);
              next();
              break;
            case 3:
              if (Driven - since < 5) break;
              emptied = water(ballast);
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_TRUE(shown) << "the water ballast instrument is open on the view";
  EXPECT_TRUE(bound) << "the instrument works the boat's tanks";
  EXPECT_EQ(atStart, 0) << "the tanks start empty";
  EXPECT_EQ(commandAfterFill, wbFill) << "the fill button runs the pump";
  EXPECT_GT(filled, 20.0) << "water came in (kg in 10 s)";
  EXPECT_LT(emptied, filled - 10.0) << "the empty button lets it out (kg)";
  fs::remove_all(root);
}

// The catboat's predefined situation: Q hauls her main sheet in, then she
// sails 20 s on her close reach under her gaff main: she makes way, heels,
// carries her boom off the centre line and her gaff aloft. Her heel is the
// mean of the last 5 s: she rolls in the situation's waves, and a single
// reading can catch her passing upright.
TEST_F(EndToEnd, TheCatboatSailsUnderHerGaffMain) {
  const fs::path root = StartInFreshHome();
  constexpr uint32_t kX11Q = 24;
  TRunRecord run;
  int stage = 0;
  double since = 0, made = 0, heel = 0, boom = 0, gaffHeight = 0;
  // The heel summed over the measured time (rad·s), that time and the
  // extremes seen in it.
  double heelSum = 0, measured = 0, last = 0, least = 1, most = -1;
  TCoord3DDbl start{};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island catboat.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          switch (stage) {
            case 0:
              start = boat->Position();
              D.SendKey(kX11Q, Qt::Key_Q, "q", true);
              ++stage;
              since = Driven;
              break;
            case 1:
              if (Driven - since < 0.6) break;
              D.SendKey(kX11Q, Qt::Key_Q, "q", false);
              ++stage;
              since = Driven;
              break;
            case 2:
              if (Driven - since >= 15) {
                heelSum += boat->Rx() * (Driven - last);
                measured += Driven - last;
                least = std::min(least, boat->Rx());
                most = std::max(most, boat->Rx());
              }
              last = Driven;
              if (Driven - since < 20) break;
              boom = boat->Parts()->Mast()->Boom()->Rz();
              made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
              if (auto* main = dynamic_cast<TMainSail*>(boat->Parts()->MainSail()))
                if (TGaff* gaff = main->Gaff()) {
                  TD3DMatrixDbl g, b;
                  gaff->GetWorldMatrix(g);
                  boat->GetWorldMatrix(b);
                  gaffHeight = g._43 - b._43;
                }
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_GT(made, 5.0) << "the catboat made no way under sail (m in 20 s)";
  ASSERT_GT(measured, 4.0) << "the last 5 s were not sampled (s)";
  heel = heelSum / measured;
  std::cout << "heel " << heel * 180 / std::numbers::pi << "° (" << least * 180 / std::numbers::pi << "° to "
            << most * 180 / std::numbers::pi << "°) over the last " << measured << " s\n";
  EXPECT_GT(std::fabs(heel), 0.005) << "she does not heel (rad)";
  EXPECT_GT(std::fabs(boom), 0.05) << "the boom is not off the centre line (rad)";
  EXPECT_GT(gaffHeight, 4.0) << "the gaff is not aloft (m over the boat's origin)";
  fs::remove_all(root);
}

// ---------------------------------------------------------------- situations and sceneries in the run
// Alt+S names the situation "End to end" and saves it as Save0001.ini in
// the user's data folder; Alt+L lists it and loads it, and the boat starts
// where it was saved; Environment › Scenery switches to the test bay, and
// the boat goes to the test bay's default place.

constexpr uint32_t kX11Alt = 64, kX11S = 39, kX11L = 46;
constexpr const char* kTestbayGUID = "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}";

struct TSituationRecord {
  std::string SaveFile;
  TCoord3DDbl Saved{}, Loaded{}, AfterScenery{}, SceneryDefault{};
  std::vector<std::string> Rows;
  int LoadedRow = -1;
  bool Reloaded = false;
  std::string SceneryAfter;
  double LocalHoursBefore = -1, LocalHoursAfter = -1;
};

TEST_F(EndToEnd, SituationsAreSavedListedAndLoadedAndTheSceneryChangesDuringTheRun) {
  const fs::path root = StartInFreshHome();
  TRunRecord run;
  TSituationRecord rec;
  int stage = 0;
  int64_t frame = 0;
  int32_t teardowns = 0;
  // Alt held with the key for a few frames, so that the input layer's poll
  // of the keyboard sees them down together.
  const auto altKey = [&](TUserDriver& D, uint32_t X11, Qt::Key K, const char* Text, bool Down) {
    if (Down) D.SendKey(kX11Alt, Qt::Key_Alt, "", true);
    D.SendKey(X11, K, Text, Down);
    if (!Down) D.SendKey(kX11Alt, Qt::Key_Alt, "", false);
  };
  const auto localHours = [](TFormOHX1Client& W) {
    TExtScene* scene = W.BoatSim()->Scene();
    const double local = scene->GetTimeSettings().DateTimeUTC + TimeZoneOffset(scene->TimeZone()) / 24.0;
    return (local - std::floor(local)) * 24.0;
  };
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double) {
          TD2DDesktop* desk = W.OverlayDesktop();
          TBoat* boat = W.BoatSim() ? W.BoatSim()->OwnBoat() : nullptr;
          if (!desk || !boat) return false;
          const auto next = [&] {
            ++stage;
            frame = W.FrameCount();
          };
          const bool held = W.FrameCount() > frame + 3;
          switch (stage) {
            case 0: altKey(D, kX11S, Qt::Key_S, "s", true), next(); break;
            case 1:
              if (held) altKey(D, kX11S, Qt::Key_S, "s", false), next();
              break;
            case 2:
              if (SaveSituationNamed(*desk, "End to end")) {
                rec.Saved = boat->Position();
                rec.SaveFile = fs::path(W.CloseSaveFile()).parent_path().string() + "/" + "Save0001.ini";
                next();
              }
              break;
            case 3: altKey(D, kX11L, Qt::Key_L, "l", true), next(); break;
            case 4:
              if (held) altKey(D, kX11L, Qt::Key_L, "l", false), next();
              break;
            case 5:
              rec.Rows = LoadSituationRows(*desk);
              for (size_t i = 0; i < rec.Rows.size() && rec.LoadedRow < 0; ++i)
                if (rec.Rows[i].rfind(" End to end <", 0) == 0) rec.LoadedRow = int(i);
              if (rec.LoadedRow < 0) break;
              teardowns = W.TeardownCount();
              LoadSituationRow(*desk, rec.LoadedRow);
              next();
              break;
            case 6:
              // The scene is built anew from the save.
              if (W.TeardownCount() == teardowns || !W.SceneReady() || W.FrameCount() < 3) break;
              rec.Reloaded = EndsWith(W.SituationFile(), "/Save0001.ini");
              rec.Loaded = boat->Position();
              rec.LocalHoursBefore = localHours(W);
              if (TDirectInputAction* a = W.MainMenu()->Action(TSimCommand::Scenery)) a->Execute();
              next();
              break;
            case 7:
              if (SelectScenery(*desk, "Test bay")) next();
              break;
            case 8: {
              const TScenery* s = W.BoatSim()->Scenery();
              if (!s || GUIDToStr(s->GUID()) != kTestbayGUID) break;
              rec.SceneryAfter = GUIDToStr(s->GUID());
              rec.AfterScenery = boat->Position();
              rec.SceneryDefault = {s->DefaultBoatX(), s->DefaultBoatY(), 0};
              rec.LocalHoursAfter = localHours(W);
              return true;
            }
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_EQ(stage, 8) << "the run stopped at step " << stage << "; " << run.Warnings;

  // The save: the first number, in the user's data folder, with its name.
  ASSERT_FALSE(rec.SaveFile.empty());
  EXPECT_EQ(rec.SaveFile.rfind((root / "data").string(), 0), 0u) << rec.SaveFile;
  ASSERT_TRUE(fs::exists(rec.SaveFile)) << run.Warnings;
  {
    TKorvaalIniFile ini(rec.SaveFile, true);
    EXPECT_EQ(ini.ReadString("Description", "English", ""), "End to end");
    EXPECT_EQ(ini.ReadString("Scenery", "GUID", ""), kGullIslandGUID);
    EXPECT_NEAR(ini.ReadFloat("Boat", "PosX", 0), rec.Saved.x, 0.5);
  }
  // Listed after the predefined situation, loaded, and the boat where it
  // was saved.
  ASSERT_GE(rec.LoadedRow, 1) << Joined(rec.Rows);
  EXPECT_EQ(rec.LoadedRow + 1, int(rec.Rows.size())) << Joined(rec.Rows);
  EXPECT_TRUE(rec.Reloaded);
  EXPECT_NEAR(rec.Loaded.x, rec.Saved.x, 1.0);
  EXPECT_NEAR(rec.Loaded.y, rec.Saved.y, 1.0);
  // The test bay: its GUID, its default place for the boat, the local
  // clock time kept (a frame's step aside).
  EXPECT_EQ(rec.SceneryAfter, kTestbayGUID);
  EXPECT_NEAR(rec.AfterScenery.x, rec.SceneryDefault.x, 1.0);
  EXPECT_NEAR(rec.AfterScenery.y, rec.SceneryDefault.y, 1.0);
  EXPECT_NEAR(rec.LocalHoursAfter, rec.LocalHoursBefore, 0.05);
  fs::remove_all(root);
}

// ---------------------------------------------------------------- the Skiff's fittings
// The Skiff's cooling water: no droplets before the engine starts, droplets
// while it runs. Under way her stern flag streams aft in the wind of her
// way, within 20° of the apparent wind's downwind direction, and her wheel
// turns with the helm. "Gull Island under sail" carries the masthead vane
// along the keelboat's apparent wind.

struct TFittingsRecord {
  int32_t DropletsBefore = -1, DropletsRunning = -1;
  double FlagOff = 10, WheelTurn = 0, Helm = 0;
  bool HasFlag = false, HasSquirt = false, HasWheel = false;
};

// The angle (rad, within ±π) between the flag's free top corner, as drawn,
// and the apparent wind's downwind direction at the flag, both in the
// flag's own axes.
double FlagOffWind(TBoat& Boat, TD3DFlag& Flag, TExtScene& Scene, double Time) {
  std::vector<TFlagVertex> v(2 * kFlagMaxVertices);
  Flag.Animate(0, v.data());
  TD3DMatrixDbl world, inverse;
  Flag.GetWorldMatrix(world);
  Flag.GetInverseWorldMatrix(inverse);
  const TCoord3D wind = Scene.GetWindVector({world._41, world._42, world._43}, Time);
  const TCoord3DDbl& u = Boat.Velocity();
  TCoord3DDbl a;
  Multiply3(a, TCoord3DDbl{wind.x - u.x, wind.y - u.y, 0}, inverse);
  const TCoord3D& tip = v[16].Position;
  return std::remainder(std::atan2(tip.y, tip.x) - std::atan2(a.y, a.x), 2 * std::numbers::pi);
}

TEST_F(EndToEnd, TheSkiffSpitsCoolingWaterWhileRunningAndHerFlagStreamsDownTheApparentWind) {
  const fs::path root = StartInFreshHome();
  TRunRecord run;
  TFittingsRecord rec;
  int stage = 0;
  double since = 0;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          TBoatFrames* parts = boat->Parts();
          TFuelEngine* engine = parts->GetEngine(0);
          TWaterSquirt* squirt = engine ? engine->WaterSquirt() : nullptr;
          const auto next = [&] { ++stage, since = Driven; };
          switch (stage) {
            case 0:
              rec.HasSquirt = squirt != nullptr;
              rec.HasFlag = parts->GetFlagCount() > 0;
              rec.HasWheel = parts->GetWheelCount() > 0;
              if (!squirt || !rec.HasFlag || !rec.HasWheel) return true;
              if (Driven < 1) break;
              rec.DropletsBefore = squirt->AliveCount();
              // Ctrl+F2 held cranks the engine.
              D.SendKey(kX11Ctrl, Qt::Key_Control, "", true), D.SendKey(kX11F2, Qt::Key_F2, "", true), next();
              break;
            case 1:
              if (engine->Running() || Driven - since > 3)
                D.SendKey(kX11F2, Qt::Key_F2, "", false), D.SendKey(kX11Ctrl, Qt::Key_Control, "", false), next();
              break;
            case 2:
              // The cooling water comes in spurts that follow the engine's
              // turns, with pauses as long as a droplet lives; each frame
              // sees the flow of its own moment, and a busy machine's few
              // frames may all fall into pauses for a while. So the
              // droplets are looked for over the seconds after the engine
              // has settled, not at one frame.
              if (!engine->Running() || Driven - since < 3) break;
              rec.DropletsRunning = squirt->AliveCount();
              if (rec.DropletsRunning == 0 && Driven - since < 13) break;
              D.SendKey(kX11Up, Qt::Key_Up, "", true);
              std::this_thread::sleep_for(std::chrono::milliseconds(900));
              D.SendKey(kX11Up, Qt::Key_Up, "", false);
              D.SendKey(kX11Left, Qt::Key_Left, "", true);
              std::this_thread::sleep_for(std::chrono::milliseconds(300));
              D.SendKey(kX11Left, Qt::Key_Left, "", false);
              next();
              break;
            case 3:
              if (Driven - since < 12) break;
              rec.FlagOff = FlagOffWind(*boat, *parts->GetFlag(0), *W.BoatSim()->Scene(), W.SimLoop()->SimInfo().Time);
              rec.Helm = parts->SteeringController().Value();
              rec.WheelTurn = parts->GetWheel(0)->Rx();
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  ASSERT_TRUE(rec.HasSquirt && rec.HasFlag && rec.HasWheel) << "the Skiff lacks her squirt, flag or wheel";
  EXPECT_EQ(rec.DropletsBefore, 0) << "cooling water before the engine ran";
  EXPECT_GT(rec.DropletsRunning, 0) << "no cooling water while the engine runs";
  EXPECT_LT(std::fabs(rec.FlagOff), 20 * std::numbers::pi / 180) << "the flag is off the apparent wind (rad)";
  EXPECT_GT(rec.Helm, 0.02) << "the left arrow put no helm on";
  EXPECT_NEAR(rec.WheelTurn, -4 * rec.Helm, 1e-4) << "the wheel does not turn with the helm";
  fs::remove_all(root);
}

TEST_F(EndToEnd, TheKeelboatsVaneStandsAlongHerApparentWind) {
  const fs::path root = StartInFreshHome();
  TRunRecord run;
  double vane = 10, apparent = 0;
  bool hasVane = false;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island under sail.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoatFrames* parts = W.BoatSim()->OwnBoat()->Parts();
          TVane* v = parts->Mast() ? parts->Mast()->Vane() : nullptr;
          hasVane = v != nullptr;
          if (!v) return true;
          if (Driven < 8) return false;
          vane = v->Rz();
          apparent = std::atan2(parts->ApparentWind().y, parts->ApparentWind().x);
          return true;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  ASSERT_TRUE(hasVane) << "the keelboat has no masthead vane";
  EXPECT_LT(std::fabs(std::remainder(vane - apparent, 2 * std::numbers::pi)), 0.05);
  fs::remove_all(root);
}

}  // namespace
