// The simulator's session client: a user is bound to a boat whose network
// state it sends and receives; the join request carries the scenery, the
// start position, the own boat and the table of installed boats that the
// server checks; the simulation's messages (buoys, lights, sounds, match
// race) are queued on the receive thread and raised as events on the main
// thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "foundation/installed_content.h"
#include "multiplayer/udp_client.h"

// Messages waiting for the main thread. Buoys come all at once at the join
// and a session has no buoy limit of its own, so the cap is far above any
// course; what goes beyond it is dropped and counted.
inline constexpr size_t kMaxQueuedMessages = 4096;

class TClient;

class TClientUser : public TUDPClientUser {
 public:
  TClientUser(TClient& client, const uint8_t* message, uint16_t length);

  void BuildState9(TWireWriter& w, const TSimInfo& info) override;
  void BuildState10(TWireWriter& w, const TSimInfo& info) override;
  void ApplyState9(const uint8_t* message, uint16_t length, const TSimInfo& info) override;
  void ApplyState10(const uint8_t* message, uint16_t length, const TSimInfo& info) override;

  double StartX = 0, StartY = 0;  // m, scene coordinates
  float StartHeading = 0;         // rad
  TGUID BoatGUID{};               // all zero: no boat
  std::string BoatName;
  uint8_t MatchAllowed = 0;
  // The session's environment block, only for the local user; its bytes
  // are the environment's to read.
  std::vector<uint8_t> EnvironmentBlock;
  // States that the boat could not read.
  uint64_t RejectedStates = 0;

 private:
  void BuildState(TWireWriter& w, TMessageType type, const TSimInfo& info);
  void ApplyState(const uint8_t* message, uint16_t length, const TSimInfo& info);
};

class TClient : public TUDPClient {
 public:
  using TBuoyEvent = std::function<void(TClient&, const TBuoyInfo& buoy)>;
  using TBoatByteEvent = std::function<void(TClient&, IBoatNetState& boat, uint8_t value)>;
  using TUserMessageEvent =
      std::function<void(TClient&, TClientUser& user, const uint8_t* message, uint16_t length)>;
  using TSessionMessageEvent = std::function<void(TClient&, const uint8_t* message, uint16_t length)>;

  TClient(IClientWindow* window, IEventPump* pump, const TGUID& productGUID, const TGUID& systemGUID,
          TSimClock& clock, TTransportClock& transportClock);
  ~TClient() override;

  // Fills the join request and connects (TUDPClient::Connect). Raises
  // EUDPError "Too many boats to create a multiplayer session." for more
  // than 192 installed boats, before any socket is opened.
  int SetupSession(const std::string& serverName, uint16_t port, const TGUID& sceneryGUID, uint32_t sceneryVersion,
                   const std::vector<TBoatTableEntry>& installedBoats, float startHeading, double startX,
                   double startY, const std::string& boatName, const TGUID& ownBoatGUID, float timeout,
                   const std::string& userName);

  void SendCommand(uint8_t command);
  void SendSoundEvent(uint8_t kind);
  void SendFinished(uint8_t number, float time);
  void SendBuoyPassed(uint8_t number, float time);
  void SendStartLinePassed(uint8_t number, float time);
  void SendStartRequest();
  void SendStopRequest();

  int OwnBoatIndex() const noexcept { return FOwnBoatIndex; }
  // The session's scenery as the last join request stated it.
  const TGUID& SceneryGUID() const noexcept { return FSceneryGUID; }
  // Lock held.
  uint64_t QueueOverflows() const noexcept { return FQueueOverflows; }

  TBuoyEvent OnBuoy;
  TBoatByteEvent OnCommand, OnSound;
  TUserMessageEvent OnUserMessage;
  TSessionMessageEvent OnSessionMessage;

 protected:
  void BuildJoinRequest(TWireWriter& w, uint64_t stamp) override;
  void HandleSessionMessage(const uint8_t* message, uint16_t length) override;
  void Process(const TSimInfo& info) override;
  std::unique_ptr<TUDPClientUser> CreateUser(const uint8_t* message, uint16_t length) override;

 private:
  void SendByteMessage(TMessageType type, uint8_t value);
  void SendRaceMessage(TMessageType type, uint8_t number, double time);
  void HandleQueued(const std::vector<uint8_t>& message);

  int FOwnBoatIndex = -1;
  std::vector<TBoatTableEntry> FBoatTable;
  double FStartX = 0, FStartY = 0;
  float FStartHeading = 0;
  TGUID FSceneryGUID{};
  uint32_t FSceneryVersion = 0;
  std::string FBoatName;
  std::deque<std::vector<uint8_t>> FMessageQueue;
  uint64_t FQueueOverflows = 0;
};

// The boat table of a catalogue, in its order.
std::vector<TBoatTableEntry> BoatTableOf(const TInstalledBoats& boats);
