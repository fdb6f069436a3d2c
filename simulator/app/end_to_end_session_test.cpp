// The whole program in a session: the user joins a session the server
// core hosts on loopback.

#include "simulator/app/end_to_end_run.h"

namespace {

// ---------------------------------------------------------------- a multiplayer run
// The session server core hosts Gull Island on a free loopback port, where
// a headless client already sails a Skiff. The user joins it through
// Multiplayer, Join, the find-session window (host and port) and the
// join-session window (name, the remembered Skiff and start), sails among
// the headless client's boat, drives and steers while the headless client
// receives the states, sees its boat go when it leaves and leaves the
// session with Escape and Yes. A process of its own, like the runs above.
constexpr const char* kMultiplayerVariable = "KV_END_TO_END_MULTIPLAYER";

TEST_F(EndToEnd, AUserJoinsASessionOnLoopbackAndSailsAmongTheHeadlessClientsBoat) {
  const fs::path root = fs::temp_directory_path() / ("kv_end_to_end_session_" + std::to_string(::getpid()));
  ::setenv(kMultiplayerVariable, root.c_str(), 1);
  EXPECT_EQ(RunPhase("MultiplayerPhase"), 0)
      << "the multiplayer run failed (its output above)";
  ::unsetenv(kMultiplayerVariable);
  fs::remove_all(root);
}

// The headless client's Skiff: a fixed place in the session's states.
class THeadlessSkiff final : public IBoatNetState {
 public:
  double X = 0, Y = 0;
  void WriteNetState(TWireWriter& W, uint32_t& Flags, const TSimInfo&) override {
    Flags &= ~kNetPartsFollow;
    W.F32(float(X));
    W.F32(float(Y));
    W.F32(0);
    for (int i = 0; i < 6; ++i) W.U16(0);
  }
  void ReadNetState(TWireReader& R, const TNetStateStamp&) override { R.Skip(R.Remaining()); }
};

// What the headless client reads of the simulator's boat.
class TStateRecorder final : public IBoatNetState {
 public:
  struct TState {
    double X, Y, Rz;
    // The sender's sim time when it wrote the state, s.
    double Time;
  };
  std::vector<TState> States;
  void WriteNetState(TWireWriter&, uint32_t&, const TSimInfo&) override {}
  void ReadNetState(TWireReader& R, const TNetStateStamp& Stamp) override {
    TState s{};
    s.Time = Stamp.TimeStamp;
    s.X = R.F32();
    s.Y = R.F32();
    R.F32();
    R.U16();
    R.U16();
    s.Rz = UnpackAngle(R.U16());
    R.Skip(R.Remaining());
    States.push_back(s);
  }
};

class TNoSessionWindow final : public IClientWindow {
 public:
  void PostSessionEnded(uint64_t, uint16_t, uint16_t) override {}
};

class TMultiplayerPhase : public EndToEnd {
 public:
  void TestBody() override {
    const fs::path root = StartInFreshHome(std::getenv(kMultiplayerVariable));
    // The headless client's Skiff lies 40 m north of the user's start.
    constexpr double kOtherX = kStartX + 40, kOtherY = kStartY;
    TSteadyTransportClock clock;
    TJumpClockSource source(clock);
    TSimClock sim(source);
    TNoSessionWindow window;
    std::unique_ptr<TServer> server;
    std::unique_ptr<TClient> headless;
    THeadlessSkiff skiff;
    skiff.X = kOtherX, skiff.Y = kOtherY;
    TStateRecorder seen;
    bool userSeen = false;
    // The server's and the headless client's frames, on the program's
    // event loop from the launcher until the headless client has left.
    std::unique_ptr<QTimer> tick;

    TRunRecord run;
    std::string joinFailure;
    int boatsWithOther = 0, boatsAfterLeave = -1;
    size_t buoysPlaced = 0;
    std::string joinLine;
    int joinBar = -1;
    TBoat* other = nullptr;
    bool otherHasHorn = false, hornHeard = false;
    std::optional<TCoord3DDbl> otherAt;
    std::optional<TStateRecorder::TState> firstSeen, lastSeen;
    // The own boat where it was when it sent the last state the headless
    // client read: the states reach it some frames late, later the busier
    // the machine.
    TCoord3DDbl ownAtLastSeen{};
    // The own boat's positions by sim time, one a frame.
    std::vector<std::pair<double, TCoord3DDbl>> track;
    int step = 0;
    double since = 0;
    // Sim time of the user's first look at the session.
    std::optional<double> sailFrom;
    // The session's local date-time at its sim time 0, and the user's
    // clock read at the first look: its sim time, universal and local time.
    double sessionLocal = 0;
    std::optional<std::array<double, 3>> clockRead;
    const int code = RunProgram(
        run, [](const TStartSituationRow&) { return false; },
        [&](TUserDriver& D) {
          D.Multiplayer = true;
          D.OnLauncher = [&] {
            TInstalledSceneries sceneries(ProgramFile("sceneries\\"));
            TInstalledBoats boats(ProgramFile("boats\\"));
            TGUID gull{}, skiffGUID{};
            TryStrToGUID(kGullIslandGUID, gull);
            TryStrToGUID(kSkiffGUID, skiffGUID);
            int32_t index = -1;
            ASSERT_TRUE(sceneries.IndexOfGUID(gull, index));
            TMultiplayerSession session(ServerApplicationGUID);
            session.Name = "Loopback";
            session.SetSceneryGUID(gull);
            session.SetSceneryVersion(sceneries.GetItem(index)->Version);
            // The server's window gives the session its scenery's time
            // zone (Gull Island: CEST, one hour east of Greenwich).
            session.TimeZone = kGullIslandTimeZone;
            sessionLocal = session.DateTime;
            // A start line ahead of the user, which the session sends at the join.
            session.NextBuoyKind = BuoyKindStart;
            session.AddBuoy(kStartX + 60, kStartY - 20);
            session.AddBuoy(kStartX + 60, kStartY + 20);
            TSessionHostConfig config;
            config.Rules.ProductGUID = ProgInfo()->ProductGUID;
            config.BindAddress = 0x7F000001;
            config.ConnectionType = 2;
            server = std::make_unique<TServer>(session, config, clock);
            tick = std::make_unique<QTimer>();
            QObject::connect(tick.get(), &QTimer::timeout, [&] {
              if (server) server->ProcessLocked();
              if (headless) {
                TSimInfo info;
                info.WallTime = headless->TransportClock().GetWallTime();
                info.Time = sim.GetSimTime();
                headless->ProcessLocked(info);
              }
            });
            tick->start(10);
            headless = std::make_unique<TClient>(&window, nullptr, ProgInfo()->ProductGUID,
                                                 TGUID{0x4EAD, 1, 2, {3}}, sim, clock);
            headless->OnLocalJoined = [&](TUDPClient&, TUDPClientUser& U) { U.Boat = &skiff; };
            headless->OnUserJoined = [&](TUDPClient&, TUDPClientUser& U) {
              if (U.Name == "Helmsman") userSeen = true, U.Boat = &seen;
            };
            ASSERT_EQ(headless->SetupSession("127.0.0.1", server->Port(), gull, sceneries.GetItem(index)->Version,
                                             BoatTableOf(boats), 0, kOtherX, kOtherY, "Tern", skiffGUID, 10.0f,
                                             "Headless"),
                      0);
            // The join window remembers the Skiff and the start of the
            // predefined situation, on the water.
            RegWriteString(rsUserProgram, "Multiplayer\\Boat\\", "Boat", kSkiffGUID);
            const std::string key = std::string("Multiplayer\\BoatPos\\") + kGullIslandGUID;
            RegWriteFloat(rsUserProgram, key, "X", kStartX);
            RegWriteFloat(rsUserProgram, key, "Y", kStartY);
            RegWriteFloat(rsUserProgram, key, "Rz", kStartRz);
          };
          D.OnSession = [&, searched = false, joining = false](TForm* Active) mutable {
            if (auto* find = DynamicCast<TFormFindSession>(Active)) {
              if (!server) return false;
              if (!searched) {
                searched = true;
                find->ComboBoxIP->SetText("127.0.0.1");
                find->ComboBoxPort->SetText(std::to_string(server->Port()));
                QTimer::singleShot(0, [find] { find->ButtonFindSession->Click(); });
                return false;
              }
              if (find->Searching() || find->ListView->RowCount() == 0 || joining) return false;
              if (!find->RowJoinable(0)) {
                joinFailure = "the session is listed without Join: " + find->LabelStatus->Caption();
                return false;
              }
              joining = true;
              find->ListView->SetItemIndex(0);
              QTimer::singleShot(0, [find] { find->ButtonJoin->Click(); });
              return false;
            }
            if (auto* join = DynamicCast<TFormJoinSession>(Active)) {
              if (!join->Enabled()) return false;
              if (!join->LabelStatus->Caption().empty()) joinFailure = join->LabelStatus->Caption();
              const TInstalledBoat* boat = join->SelectedBoat();
              if (!boat || GUIDToStr(boat->GUID) != kSkiffGUID || !join->PositionSet()) {
                joinFailure = "the join window did not remember the Skiff and the start";
                return false;
              }
              joinBar = join->TrackBarRz->Position();
              join->ComboBoxUserName->SetText("Helmsman");
              QTimer::singleShot(0, [join] { join->ButtonJoin->Click(); });
              return true;
            }
            return false;
          };
          D.OnSail = [&](TFormOHX1Client& W, TUserDriver& U) {
            TBoatSim* boats = W.BoatSim();
            TBoat* own = boats ? boats->OwnBoat() : nullptr;
            if (!own) return true;
            const double now = W.SimLoop()->SimInfo().Time;
            if (track.empty() || track.back().first != now) track.emplace_back(now, own->Position());
            if (!sailFrom) sailFrom = now;
            switch (step) {
              case 0: {
                // Both boats in the view: the own boat and the headless one.
                // The session's time ran on from the server's start while
                // the user found and joined it, so the wait counts from the
                // user's own first look.
                if (boats->BoatList()->GetCount() < 2 || seen.States.empty()) {
                  if (now - *sailFrom < 60) return false;
                  tick.reset();
                  return true;
                }
                boatsWithOther = boats->BoatList()->GetCount();
                if (TSimClock* clock = boats->Scene()->Clock())
                  clockRead = std::array<double, 3>{
                      clock->GetSimTime(), clock->GetDateTime(),
                      clock->GetDateTime() + TimeZoneOffset(boats->Scene()->TimeZone()) / 24.0};
                for (int32_t i = 0; i < boats->BoatList()->GetCount(); ++i)
                  if (TBoat* b = boats->BoatList()->GetBoat(i); b != own) otherAt = b->Position(), other = b;
                firstSeen = seen.States.back();
                buoysPlaced = W.PlacedBuoys().size();
                joinLine = W.SessionLine();
                // The headless client sounds its horn.
                headless->SendSoundEvent(seHornOn);
                U.SendKey(kX11Ctrl, Qt::Key_Control, "", true), U.SendKey(kX11F2, Qt::Key_F2, "", true);
                since = now, step = 1;
                return false;
              }
              case 1:
                if (now - since < 0.5) return false;
                U.SendKey(kX11F2, Qt::Key_F2, "", false), U.SendKey(kX11Ctrl, Qt::Key_Control, "", false);
                since = now, step = 2;
                return false;
              case 2: {
                // The engine catches, then the throttle and the rudder.
                const TFuelEngine* engine = own->Parts() ? own->Parts()->GetEngine(0) : nullptr;
                if (now - since < 2.5 || (engine && !engine->Running())) return false;
                otherHasHorn = other->HornSound() != nullptr;
                hornHeard = otherHasHorn && other->HornSound()->Playing();
                U.SendKey(kX11Up, Qt::Key_Up, "", true);
                U.SendKey(kX11Right, Qt::Key_Right, "", true);
                since = now, step = 3;
                return false;
              }
              case 3:
                if (now - since < 6.0) return false;
                U.SendKey(kX11Up, Qt::Key_Up, "", false);
                U.SendKey(kX11Right, Qt::Key_Right, "", false);
                lastSeen = seen.States.back();
                ownAtLastSeen = track.front().second;
                for (const auto& [stamp, at] : track)
                  if (stamp <= lastSeen->Time) ownAtLastSeen = at;
                // The headless client leaves.
                headless->Quit();
                since = now, step = 4;
                return false;
              default:
                if (boats->BoatList()->GetCount() > 1 && now - since < 60) return false;
                boatsAfterLeave = boats->BoatList()->GetCount();
                tick.reset();
                return true;
            }
          };
        });
    tick.reset();
    headless.reset();
    server.reset();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
    EXPECT_EQ(joinFailure, "");
    EXPECT_TRUE(run.LauncherShownAgain);
    EXPECT_EQ(run.Questions, std::vector<std::string>{"Are you sure to leave the session?"});
    EXPECT_EQ(run.WindowExitCode, 0);
    EXPECT_TRUE(userSeen) << "the headless client never heard of the user";
    EXPECT_EQ(boatsWithOther, 2) << run.Warnings;
    ASSERT_TRUE(run.First && otherAt && firstSeen && lastSeen) << run.Warnings;
    // The own boat at the remembered start, the headless one at its own.
    EXPECT_NEAR(run.First->x, kStartX, 0.5);
    EXPECT_NEAR(run.First->y, kStartY, 0.5);
    // On the remembered heading, which the join window's bar shows.
    EXPECT_NEAR(std::remainder(run.FirstRz - kStartRz, 2 * M_PI), 0, 0.01) << run.FirstRz;
    EXPECT_EQ(joinBar, 2) << "north-east is the bar's third position";
    EXPECT_NEAR(otherAt->x, kOtherX, 1.0);
    EXPECT_NEAR(otherAt->y, kOtherY, 1.0);
    // The headless client read the boat as the driver drove and steered it.
    EXPECT_NEAR(firstSeen->X, kStartX, 1.0);
    EXPECT_NEAR(firstSeen->Y, kStartY, 1.0);
    EXPECT_GT(std::hypot(lastSeen->X - firstSeen->X, lastSeen->Y - firstSeen->Y), 2.0)
        << "the states did not follow the driven boat";
    EXPECT_NEAR(lastSeen->X, ownAtLastSeen.x, 3.0);
    EXPECT_NEAR(lastSeen->Y, ownAtLastSeen.y, 3.0);
    // However far it turned: a fast machine turns it past half a circle.
    EXPECT_GT(std::abs(std::remainder(lastSeen->Rz - firstSeen->Rz, 2 * M_PI)), 0.05) << "the steering did not reach the states";
    EXPECT_EQ(boatsAfterLeave, 1) << "the leave did not free the headless client's boat";
    // The user's clock keeps the server's session time: its universal time
    // is the session's local time less Gull Island's hour, and its local
    // reading the session's own.
    ASSERT_TRUE(clockRead.has_value()) << "the run's scene had no clock";
    const double t = (*clockRead)[0] / 86400;
    EXPECT_NEAR((*clockRead)[1], sessionLocal - 1.0 / 24 + t, 1.0 / 86400)
        << "UTC off by " << ((*clockRead)[1] - (sessionLocal - 1.0 / 24 + t)) * 24 << " h";
    EXPECT_NEAR((*clockRead)[2], sessionLocal + t, 1.0 / 86400);
    // The session's start line lies in the scene, the newcomer was announced
    // with its boat, and its horn sounded on its boat here.
    EXPECT_EQ(buoysPlaced, 2u) << run.Warnings;
    EXPECT_EQ(joinLine.rfind("Headless has logged in with a Skiff", 0), 0u) << joinLine;
    if (otherHasHorn) {
      EXPECT_TRUE(hornHeard) << "the headless client's horn was not played";
    }
    fs::remove_all(root);
  }
};

const bool GMultiplayerPhaseRegistered =
    RegisterPhase<TMultiplayerPhase>(kMultiplayerVariable, "MultiplayerPhase", __FILE__, __LINE__);

}  // namespace
