// The simulator's session server: the session logic on top of the UDP
// session host. It decides who may join (protocol, product, name, room,
// sailing area and boats), tells every newcomer the session's clock,
// environment and match course, introduces users with their boats and
// positions, relays the simulator's own messages (commands, sounds, match
// progress) and runs match races: a start with a countdown, progress per
// user, a stop.
//
// It works on its own copy of the session, taken at construction, so that
// editing the session in the window changes only the next start. Every
// operation runs under the host's lock; the match callbacks run on the main
// thread inside ProcessLocked.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "environment/environment_block.h"
#include "server/multiplayer_session.h"
#include "server/udp_session_host.h"

// Race states of a user.
enum : uint8_t { RaceIdle = 0, RaceCountingDown = 1, RaceRacing = 2, RaceFinished = 3 };
// Match progress before a match and before the start line.
inline constexpr int32_t kProgressNoMatch = -2;
inline constexpr int32_t kProgressStarted = -1;

struct TServerUser : TSessionUser {
  // The boat the user sails; null GUID, version 0 and no name for a
  // spectator.
  bool Spectator = true;
  TGUID OwnBoatGUID{};
  uint32_t OwnBoatVersion = 0;
  std::string BoatName;
  // Scene coordinates, m, and heading, rad: the join's start position,
  // then that of every boat state applied.
  double X = 0, Y = 0;
  float Heading = 0;
  // kProgressNoMatch, kProgressStarted, or the number of the last
  // start-line, buoy or finish message.
  int32_t Progress = kProgressNoMatch;
  // The value last given to OnUserMatchChanged.
  int32_t ReportedProgress = kProgressNoMatch;
  double RaceTime = 0;  // s, as the user last reported it
  uint8_t RaceState = RaceIdle;
};

// The lobby's keep-alive command as a plain record: one entry per joined
// user, newest first, positions narrowed to single precision.
struct TKeepAliveEntry {
  uint32_t Reserved = 0;
  uint32_t UserId = 0;
  float X = 0, Y = 0;  // m
  float Heading = 0;   // rad
};

struct TKeepAliveList {
  uint8_t Kind = 3;
  // 2 while a match runs, else 0.
  uint8_t State = 0;
  std::vector<TKeepAliveEntry> Entries;
};

// The session's clouds, water, waves and weather as the join answer carries
// them (session cloud layer and user wave i in slot i).
TEnvironmentBlock SessionEnvironmentBlock(const TMultiplayerSession& session);

class TServer final : public TUDPSessionHost {
 public:
  using TUserMatchEvent = std::function<void(TServer&, const TServerUser&)>;
  using TMatchEvent = std::function<void(TServer&)>;

  // `config` gives the product, the room, the connection type, the port
  // and the limits; the session name, the start date-time (the session's
  // local date-time in UTC by its time zone) and the sailing area come
  // from the session. Raises what the host raises. `socket` null: a UDP
  // socket bound as the config says.
  TServer(const TMultiplayerSession& session, const TSessionHostConfig& config, TTransportClock& clock,
          std::unique_ptr<TUDPSocket> socket = nullptr);
  ~TServer() override;

  // Starter 255 is the operator. Nothing happens while a match runs or
  // unless the course has two start and two finish buoys; answers whether
  // the match started.
  bool StartMatch(uint32_t starter);
  // Two start and two finish buoys: what a match needs.
  bool HasMatchCourse() const noexcept;
  // Nothing happens unless a match runs.
  void StopMatch(uint32_t id);
  // Stops the match only when Starter started it.
  void StopMatchOf(uint32_t Starter);
  // Whether a user's report of a passage (a race message of Type) can be
  // true: a match runs, it is the next mark of her course, and its race
  // time lies between her last passage's and the session's clock.
  bool PassagePlausible(const TServerUser& User, uint8_t Type, uint8_t Number, double Time) const;
  // Race messages refused so.
  uint64_t PassagesRefused() const noexcept { return FPassagesRefused.load(); }
  TKeepAliveList BuildKeepAliveList();
  // The match course, one BuoyInfo per buoy in list order.
  void SendBuoys(const TServerUser& user);

  bool MatchRunning();
  // The server's own copy; it does not change while the server runs.
  const TMultiplayerSession& Session() const noexcept { return *FSession; }
  // 1 when users may start matches and the course has its four buoys.
  uint8_t MayStart() const noexcept;
  // For the windows: hold Lock() while reading the users.
  std::recursive_mutex& Lock() noexcept { return FLock; }
  // Joined users, newest last; lock held.
  std::vector<const TServerUser*> JoinedUsers() const;

  // Set before the first ProcessLocked.
  TUserMatchEvent OnUserMatchChanged;
  TMatchEvent OnMatchChanged;

 protected:
  std::unique_ptr<TSessionUser> CreateUser(const TClientReqJoin& request) override;
  bool AcceptsJoinLayout(const uint8_t* message, uint16_t length) override;
  void BuildJoinAck(TWireWriter& w, const TSessionUser& user, uint64_t stamp) override;
  void BuildUserInfo(TWireWriter& w, const TSessionUser& user) override;
  void ApplyState(TSessionUser& user, const uint8_t* message, size_t length, bool full) override;
  void HandleOtherMessage(TSessionUser& user, const uint8_t* message, uint16_t length) override;
  void Process() override;
  void DoUserJoined(TSessionUser& user) override;
  void DoUserLeft(TSessionUser& user) override;

 private:
  static TSessionHostConfig ServerConfig(const TMultiplayerSession& session, const TSessionHostConfig& config);

  std::unique_ptr<TMultiplayerSession> FSession;
  double FStartDateTime = 0;
  uint8_t FConnectionType = 0;
  int32_t FStartFinishBuoys = 0;
  int32_t FCountdown = 0;  // s
  bool FMatchRunning = false;
  double FMatchStart = 0;  // the session's time when the match was started
  std::atomic<uint64_t> FPassagesRefused{0};
  bool FReportedMatchRunning = false;
  uint32_t FStarter = kServerUserId;
};
