/*
 * Adds the sailing session to the UDP session host: it fills in join answers, sends the course to
 * new users, relays their commands and race passages, and referees one match at a time. The base
 * class receives and calls the overrides here; each works on TServerUser records made by
 * CreateUser, and ApplyState keeps their positions current. A match begins in StartMatch, which
 * puts all present users at the countdown. From then on HandleOtherMessage lets a passage through
 * only if PassagePlausible accepts it against the user's last kept progress. Process later reports
 * changes in progress and match state to the callbacks.
 */
#include "server/session_server.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "environment/scene_reach.h"
#include "environment/scenery.h"
#include "foundation/number_packing.h"
#include "server/coord_precision.h"

namespace {

constexpr uint8_t Byte(TMessageType t) noexcept { return static_cast<uint8_t>(t); }

// BoatStateFull and BoatStateHull: the boat's position and heading.
constexpr size_t kStateXOffset = 14;
constexpr size_t kStateYOffset = 18;
constexpr size_t kStateRzOffset = 30;
// ClientReqJoin: own boat index and boat count.
constexpr size_t kJoinOwnBoatOffset = 181;
constexpr size_t kJoinBoatCountOffset = 182;
// RaceFinished, BuoyPassed, StartLinePassed: number and race time.
constexpr size_t kRaceNumberOffset = 2;
constexpr size_t kRaceTimeOffset = 3;

// Copies the value out by memcpy because fields sit at unaligned offsets, such as the race time, a
// double at byte 3. Nothing is checked here: the caller must know that offset plus the size of T
// lies within the message.
template <class T>
T ReadAt(const uint8_t* message, size_t offset) {
  T v;
  std::memcpy(&v, message + offset, sizeof v);
  return v;
}

// A position from outside that is not finite would travel on to every
// other user: it counts as the origin.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// Copies the session's weather, water and clouds into the form that BuildJoinAck writes to the
// wire. The flags for visible clouds and active waves become bytes of 1 or 0.
TEnvironmentBlock SessionEnvironmentBlock(const TMultiplayerSession& s) {
  TEnvironmentBlock b;
  for (int i = 0; i < kCloudLayerSlots; ++i) {
    const TSessionCloudLayer& layer = s.CloudLayers[static_cast<size_t>(i)];
    b.Clouds[i] = {layer.Height, layer.CloudType, static_cast<uint8_t>(layer.Visible ? 1 : 0)};
  }
  TWaveRecord& w = b.Water;
  w.CurrentRz = s.WaterDirection;
  w.CurrentSpeed = s.WaterSpeed;
  w.WaterTemperature = s.WaterTemperature;
  w.Breaking = s.Breaking;
  w.WaveMode = s.WaveMode;
  w.WaveAutoAngle = s.AutoAngle;
  w.WaveAutoDev1 = s.AutoDev1;
  w.WaveAutoDev2 = s.AutoDev2;
  w.WaveAutoSlope1 = s.AutoSlope1;
  w.WaveAutoSlope2 = s.AutoSlope2;
  for (int i = 0; i < kWaveSlots; ++i) {
    const TSessionUserWave& wave = s.UserWaves[static_cast<size_t>(i)];
    w.Waves[i] = {wave.Height, wave.Length, wave.Direction, static_cast<uint8_t>(wave.Active ? 1 : 0)};
  }
  TEnvironmentWeather& e = b.Weather;
  e.AirPressureDelta = s.AirPressureDelta;
  e.AirTemperature = s.AirTemperature;
  e.AirVisibility = s.AirVisibility;
  e.WindSpeed = s.WindSpeedAvg;
  e.WindSpeedTimeScale = s.WindSpeedPeriod;
  e.WindSpeedVar = s.WindSpeedVar;
  e.WindRz = s.WindDirectionAvg;
  e.WindRzTimeScale = s.WindDirectionPeriod;
  e.WindRzVar = s.WindDirectionVar;
  return b;
}

// Lays the session's name, scenery and start time over the host's settings and keeps the rest of
// config. The constructor calls this before the base class exists, so it must work from its
// arguments alone.
TSessionHostConfig TServer::ServerConfig(const TMultiplayerSession& session, const TSessionHostConfig& config) {
  TSessionHostConfig c = config;
  c.SessionName = session.Name;
  c.SceneryName = session.SceneryName;
  // The start time is in days and has the zone's offset taken off: an offset of 6 moves it back by
  // 0.25.
  c.StartDateTime = session.DateTime - TimeZoneOffset(session.TimeZone) / 24.0;
  c.Rules.SceneryGUID = session.SceneryGUID();
  c.Rules.SceneryVersion = session.SceneryVersion();
  return c;
}

// The base is told to defer its start, since its receive thread calls the overrides of this class,
// and these need FSession and the match fields filled first.
TServer::TServer(const TMultiplayerSession& session, const TSessionHostConfig& config, TTransportClock& clock,
                 std::unique_ptr<TUDPSocket> socket)
    : TUDPSessionHost(ServerConfig(session, config), clock, std::move(socket), TDeferStart{}),
      FSession(std::make_unique<TMultiplayerSession>(ServerApplicationGUID)) {
  FSession->Assign(session);
  FSession->TimeZone = session.TimeZone;
  FStartDateTime = ServerConfig(session, config).StartDateTime;
  FConnectionType = config.ConnectionType;
  // Clamped before the cast, so a countdown of 3000000000 becomes 2147483647 and not a negative
  // number that would put the gun before the start of the match.
  FCountdown = static_cast<int32_t>(std::min<uint32_t>(FSession->CountDownTime, INT32_MAX));
  FStartFinishBuoys = static_cast<int32_t>(FSession->StartBuoys().size() + FSession->FinishBuoys().size());
  // Must stay the last step: once the thread runs, any field set after it could be read half
  // ready.
  Start();
}

TServer::~TServer() {
  // The receive thread calls into this class: it ends before the session
  // copy goes.
  Stop();
}

// Only the hint that the join answer carries to the client. StartMatch checks the course for
// itself.
uint8_t TServer::MayStart() const noexcept { return FSession->UserCanStart && FStartFinishBuoys == 4 ? 1 : 0; }

bool TServer::MatchRunning() {
  std::lock_guard lock(FLock);
  return FMatchRunning;
}

// The pointers are borrowed from the host's list and hold only while those users stay in it. The
// cast relies on CreateUser making every user a TServerUser.
std::vector<const TServerUser*> TServer::JoinedUsers() const {
  std::vector<const TServerUser*> users;
  for (const auto& u : Users()) users.push_back(static_cast<const TServerUser*>(u.get()));
  return users;
}

// A request whose own boat index lies outside its boat table gets no boat data and keeps the
// defaults of TServerUser; otherwise the user sails the boat at that index.
std::unique_ptr<TSessionUser> TServer::CreateUser(const TClientReqJoin& request) {
  auto user = std::make_unique<TServerUser>();
  if (request.OwnBoatIndex < request.Boats.size()) {
    const TBoatTableEntry& own = request.Boats[request.OwnBoatIndex];
    user->Spectator = false;
    user->OwnBoatGUID = own.Boat;
    user->OwnBoatVersion = own.Version;
    user->BoatName = request.BoatName;
  }
  user->X = Finite(request.StartX);
  user->Y = Finite(request.StartY);
  user->Heading = static_cast<float>(Finite(request.StartHeading));
  return user;
}

// The length is checked before the two bytes at fixed offsets are read. With two boats in the
// table, index 1 passes and 2 is refused, unless it is the mark for having no boat.
bool TServer::AcceptsJoinLayout(const uint8_t* message, uint16_t length) {
  if (!CheckMessageLength(message, length)) return false;
  const uint8_t own = message[kJoinOwnBoatOffset];
  return own == kNoOwnBoat || own < message[kJoinBoatCountOffset];
}

// Position and heading come from the user record and not from the request, so they have already
// been through Finite.
void TServer::BuildJoinAck(TWireWriter& w, const TSessionUser& u, uint64_t stamp) {
  const auto& user = static_cast<const TServerUser&>(u);
  TServerAckJoin ack;
  ack.UserId = user.Id();
  ack.Stamp = stamp;
  ack.DateTime = FStartDateTime;
  ack.ClockSimTime = 0;
  ack.ServerSimTime = SimTime();
  ack.ConnectionType = FConnectionType;
  ack.UserName = user.Join.UserName;
  ack.BoatGUID = user.OwnBoatGUID;
  ack.StartX = user.X;
  ack.StartY = user.Y;
  ack.StartHeading = user.Heading;
  ack.BoatName = user.BoatName;
  ack.MatchAllowed = MayStart();
  // The block's length is known only after writing: the buffer first grows to the maximum, then
  // shrinks to the bytes that were written.
  ack.EnvironmentBlock.resize(kEnvironmentBlockMaxBytes);
  ack.EnvironmentBlock.resize(
      WriteEnvironmentBlock(ack.EnvironmentBlock.data(), ack.EnvironmentBlock.size(), SessionEnvironmentBlock(*FSession)));
  ack.Write(w);
}

// The start fields carry the position last kept by ApplyState, or the one from the join request if
// no state has come yet.
void TServer::BuildUserInfo(TWireWriter& w, const TSessionUser& u) {
  const auto& user = static_cast<const TServerUser&>(u);
  TUserInfo info;
  info.UserId = user.Id();
  info.UserName = user.Join.UserName;
  info.BoatGUID = user.OwnBoatGUID;
  info.StartX = user.X;
  info.StartY = user.Y;
  info.StartHeading = user.Heading;
  info.BoatName = user.BoatName;
  info.Write(w);
}

void TServer::ApplyState(TSessionUser& u, const uint8_t* message, size_t length, bool /*full*/) {
  // The heading is the last field read, two bytes at offset 30, so 32 bytes cover all three reads.
  if (length < kStateRzOffset + 2) return;
  auto& user = static_cast<TServerUser&>(u);
  const TCoord2D narrow{ReadAt<float>(message, kStateXOffset), ReadAt<float>(message, kStateYOffset)};
  // The whole state is passed over, heading included, so the user keeps the last good position and
  // does not jump to the origin.
  if (!std::isfinite(narrow.x) || !std::isfinite(narrow.y)) return;
  TCoord2DDbl wide;
  Coord2DToDbl(narrow, wide);
  user.X = wide.x;
  user.Y = wide.y;
  user.Heading = UnpackAngle(ReadAt<uint16_t>(message, kStateRzOffset));
}

// Byte 1 must be the sender's own number, so no user can speak or race in another's name. The
// budget is asked for before the work is done, and a passage refused later has still gone through
// it.
void TServer::HandleOtherMessage(TSessionUser& u, const uint8_t* message, uint16_t length) {
  auto& user = static_cast<TServerUser&>(u);
  // The host has checked each known type's length; unknown types may be a
  // single byte.
  if (length < 2 || message[1] != user.Id()) return;
  const uint8_t type = message[0];
  switch (static_cast<TMessageType>(type)) {
    case TMessageType::UserCommand:
    case TMessageType::BoatSound:
      if (TakeRelay(user, message, length)) SendToOthers(message, length, true, &user);
      return;
    case TMessageType::RaceFinished:
    case TMessageType::BuoyPassed:
    case TMessageType::StartLinePassed: {
      // Beyond its budget, or a passage that cannot be true, a user's
      // progress is neither relayed nor kept.
      if (!TakeRelay(user, message, length)) return;
      const double time = ReadAt<double>(message, kRaceTimeOffset);
      if (!PassagePlausible(user, type, message[kRaceNumberOffset], time)) {
        ++FPassagesRefused;
        return;
      }
      SendToOthers(message, length, true, &user);
      // Kept only after the passage was accepted, since PassagePlausible measures the next one
      // against this number and time.
      user.Progress = message[kRaceNumberOffset];
      user.RaceTime = time;
      if (type == Byte(TMessageType::RaceFinished)) {
        if (user.RaceState == RaceRacing) user.RaceState = RaceFinished;
      } else {
        user.RaceState = RaceRacing;
      }
      return;
    }
    case TMessageType::MatchStartRequest:
      // The session's permission is tested first, so a request that is not allowed never reaches
      // the user's relay budget.
      if (FSession->UserCanStart && TakeRelay(user, message, length)) StartMatch(user.Id());
      return;
    case TMessageType::MatchStopRequest:
      // Only the user who started the match stops it; the operator stops
      // any.
      if (FSession->UserCanStart && TakeRelay(user, message, length)) StopMatchOf(user.Id());
      return;
    default:
      return;
  }
}

namespace {

struct TGoalLine {
  double Ax, Ay, Bx, By;
};

// Distance to the stretch between the two ends, not to the endless line. For a line from (0,0) to
// (10,0) and the point (13,4), t is 1.3, clamped to 1, and the result is 5. If both ends coincide,
// t is 0 and the distance is to that point.
double PointToLine(double X, double Y, const TGoalLine& L) {
  const double dx = L.Bx - L.Ax, dy = L.By - L.Ay, len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((X - L.Ax) * dx + (Y - L.Ay) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(X - (L.Ax + t * dx), Y - (L.Ay + t * dy));
}

// The least distance between two goal lines (0 where they cross).
double LineToLine(const TGoalLine& P, const TGoalLine& Q) {
  // The sign tells on which side of the line A to B the point lies; 0 means it is in line with
  // them.
  const auto side = [](double Ax, double Ay, double Bx, double By, double X, double Y) {
    return (Bx - Ax) * (Y - Ay) - (By - Ay) * (X - Ax);
  };
  // Two lines cross when each has its ends on opposite sides of the other. A mere touch gives a
  // product of 0 and falls through to the end distances, which are then 0 as well. Where lines do
  // not cross, the least distance always involves an end, so four measurements are enough.
  const bool crosses = side(P.Ax, P.Ay, P.Bx, P.By, Q.Ax, Q.Ay) * side(P.Ax, P.Ay, P.Bx, P.By, Q.Bx, Q.By) < 0 &&
                       side(Q.Ax, Q.Ay, Q.Bx, Q.By, P.Ax, P.Ay) * side(Q.Ax, Q.Ay, Q.Bx, Q.By, P.Bx, P.By) < 0;
  if (crosses) return 0;
  return std::min({PointToLine(P.Ax, P.Ay, Q), PointToLine(P.Bx, P.By, Q), PointToLine(Q.Ax, Q.Ay, P),
                   PointToLine(Q.Bx, Q.By, P)});
}

// The course as the session's simulators build it from its buoys.
std::vector<TGoalLine> CourseLines(const TMultiplayerSession& S) {
  const auto line = [](const TServerBuoy* A, const TServerBuoy* B) { return TGoalLine{A->X, A->Y, B->X, B->Y}; };
  std::vector<TGoalLine> goals{line(S.StartBuoys()[0], S.StartBuoys()[1])};
  // A gate needs a blue and a yellow buoy. Three blue and two yellow give two gates, so four
  // goals, with the finish as number 3.
  const size_t gates = std::min({S.BlueBuoys().size(), S.YellowBuoys().size(), size_t(kMaxMatchGates)});
  for (size_t i = 0; i < gates; ++i) goals.push_back(line(S.BlueBuoys()[i], S.YellowBuoys()[i]));
  goals.push_back(line(S.FinishBuoys()[0], S.FinishBuoys()[1]));
  return goals;
}

}  // namespace

// Judges a claimed passage by time, order, speed and place, and changes nothing itself. The early
// tests also protect the later ones: without a running match there is no gun time, and without a
// full course CourseLines would read past its buoys.
bool TServer::PassagePlausible(const TServerUser& User, uint8_t Type, uint8_t Number, double Time) const {
  // The clocks of the session's simulators follow the server's to within
  // their round trips.
  constexpr double kClockSlack = 2.0;
  if (!FMatchRunning || !HasMatchCourse() || !std::isfinite(Time)) return false;
  // Race times count from the gun, which fires when the countdown is over.
  const double gun = FMatchStart + FCountdown;
  // With the match begun at 100 and a countdown of 60 the gun is at 160, so at time 190 a race
  // time of up to 32 is believed.
  if (Time < 0 || Time > SimTime() - gun + kClockSlack) return false;
  // The start line is goal 0 and is crossed once; every later goal follows
  // in its order, none before the one passed last, the finish last.
  const std::vector<TGoalLine> goals = CourseLines(*FSession);
  const int32_t finish = int32_t(goals.size()) - 1;
  // Refuses repeats and skipped goals alike: after goal 2 only goal 3 is accepted.
  if (Number != User.Progress + 1) return false;
  if (Type == Byte(TMessageType::StartLinePassed)) {
    if (User.RaceState != RaceCountingDown) return false;
  } else {
    if (User.RaceState != RaceRacing || Time < User.RaceTime) return false;
    // The finish message and the finish number must come together. A BuoyPassed beyond the finish
    // satisfies that comparison, as both sides are false, so the second test is needed to keep
    // Number inside goals.
    if ((Type == Byte(TMessageType::RaceFinished)) != (Number == finish) || Number > finish) return false;
    // No leg sailed faster than a boat can go.
    if (LineToLine(goals[Number - 1], goals[Number]) > kTopBoatSpeed * (Time - User.RaceTime + kClockSlack))
      return false;
  }
  // Her boat, as her newest state put it, could have been at the line then.
  double x, y;
  if (User.NewestPosition(x, y)) {
    // The time between the newest state and the claimed passage, in either direction, is how long
    // she may have sailed at top speed. A state 3 seconds away allows 5 seconds of sailing plus
    // the size of a boat. A user without a known position is not held to this test.
    const double apart = std::fabs(User.NewestStateAt - (gun + Time)) + kClockSlack;
    if (PointToLine(x, y, goals[Number]) > kMaxBoatSize + kTopBoatSpeed * apart) return false;
  }
  return true;
}

bool TServer::HasMatchCourse() const noexcept {
  return FSession->StartBuoys().size() == 2 && FSession->FinishBuoys().size() == 2;
}

// Returns false and sends nothing if a match is running or the course is incomplete. Otherwise all
// present users start afresh, whatever an earlier match left in their records.
bool TServer::StartMatch(uint32_t starter) {
  std::lock_guard lock(FLock);
  if (FMatchRunning || !HasMatchCourse()) return false;
  TMatchAnnouncement started{Byte(TMessageType::MatchStarted), starter, static_cast<float>(FCountdown)};
  uint8_t out[16];
  TWireWriter w(out, sizeof out);
  started.Write(w);
  SendToAll(out, w.Length(), true);
  for (const auto& u : Users()) {
    auto& user = static_cast<TServerUser&>(*u);
    user.RaceState = RaceCountingDown;
    user.Progress = kProgressStarted;
    user.RaceTime = 0;
  }
  FMatchRunning = true;
  // The gun time is reckoned from here, so this is set in the same call that announces the
  // countdown.
  FMatchStart = SimTime();
  FStarter = starter;
  return true;
}

void TServer::StopMatchOf(uint32_t starter) {
  {
    std::lock_guard lock(FLock);
    if (!FMatchRunning || FStarter != starter) return;
  }
  StopMatch(starter);
}

// The id is announced as the one who stopped the match and is not compared with the starter;
// StopMatchOf does that. FStarter keeps its value afterwards, so the early return is what makes a
// second stop, or the leaving of a past starter, do nothing.
void TServer::StopMatch(uint32_t id) {
  std::lock_guard lock(FLock);
  if (!FMatchRunning) return;
  TMatchAnnouncement stopped{Byte(TMessageType::MatchStopped), id, 0.0f};
  uint8_t out[16];
  TWireWriter w(out, sizeof out);
  stopped.Write(w);
  SendToAll(out, w.Length(), true);
  FMatchRunning = false;
  for (const auto& u : Users()) {
    auto& user = static_cast<TServerUser&>(*u);
    user.RaceState = RaceIdle;
    user.Progress = kProgressNoMatch;
    user.RaceTime = 0;
  }
}

// Sends the buoys one message each, to this user alone, with positions narrowed to the precision
// of the wire.
void TServer::SendBuoys(const TServerUser& user) {
  std::lock_guard lock(FLock);
  for (int i = 0; i < FSession->BuoyCount(); ++i) {
    const TServerBuoy& buoy = FSession->Buoy(i);
    TCoord2D narrow;
    Coord2DFromDbl(TCoord2DDbl{buoy.X, buoy.Y}, narrow);
    TBuoyInfo info{user.Id(), narrow.x, narrow.y, buoy.Kind};
    uint8_t out[16];
    TWireWriter w(out, sizeof out);
    info.Write(w);
    SendToUser(out, w.Length(), user.Id());
  }
}

TKeepAliveList TServer::BuildKeepAliveList() {
  std::lock_guard lock(FLock);
  TKeepAliveList list;
  list.State = FMatchRunning ? 2 : 0;
  const auto& users = Users();
  // Walks the users backwards, so the last in the host's list comes first in the keep-alive.
  for (auto it = users.rbegin(); it != users.rend(); ++it) {
    const auto& user = static_cast<const TServerUser&>(**it);
    TCoord2D narrow;
    Coord2DFromDbl(TCoord2DDbl{user.X, user.Y}, narrow);
    list.Entries.push_back({0, user.Id(), narrow.x, narrow.y, user.Heading});
  }
  return list;
}

void TServer::Process() {
  TUDPSessionHost::Process();
  // By index: a callback may kick a user.
  for (size_t i = 0; i < Users().size(); ++i) {
    auto& user = static_cast<TServerUser&>(*Users()[i]);
    if (user.Progress == user.ReportedProgress) continue;
    // Marked as reported before the callback, because the callback may remove the user and the
    // reference must not be touched after it. If the list shrinks and a user slips into a slot
    // already visited, its progress still differs and the next call reports it. Several changes
    // between two calls are reported as one.
    user.ReportedProgress = user.Progress;
    if (OnUserMatchChanged) OnUserMatchChanged(*this, user);
  }
  if (FMatchRunning != FReportedMatchRunning) {
    FReportedMatchRunning = FMatchRunning;
    if (OnMatchChanged) OnMatchChanged(*this);
  }
}

void TServer::DoUserJoined(TSessionUser& user) {
  TUDPSessionHost::DoUserJoined(user);
  // A user reported as it leaves gets no course; its number may already
  // be another's.
  if (FindUser(user.Id()) == &user) SendBuoys(static_cast<const TServerUser&>(user));
}

// The stop is announced under the server's number, as the starter is the one leaving.
void TServer::DoUserLeft(TSessionUser& user) {
  TUDPSessionHost::DoUserLeft(user);
  // Also without a leave callback: a match must not outlive its starter.
  if (user.Id() == FStarter) StopMatch(kServerUserId);
}
