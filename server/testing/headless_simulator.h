// A simulator without window, scene or boat model for the session server's
// tests and benchmarks: the real session client on a real socket, an own
// boat whose state is a running number, and for every other user a boat
// that records when its states arrive. Header-only.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "environment/sim_clock.h"
#include "multiplayer/mp_client.h"
#include "multiplayer/testing/jump_clock.h"
#include "server/session_server.h"

// A UDP port nobody holds at the moment of asking.
inline uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

class THeadlessSimulator {
 public:
  using TClock = std::chrono::steady_clock;

  // The own boat: four bytes, the number of states written so far.
  class TOwnBoat final : public IBoatNetState {
   public:
    void WriteNetState(TWireWriter& w, uint32_t&, const TSimInfo&) override { w.U32(Written++); }
    void ReadNetState(TWireReader&, const TNetStateStamp&) override {}
    uint32_t Written = 0;
  };

  // Another user's boat: when its states were read, and the longest wait
  // between two of them once the first came.
  class TRemoteBoat final : public IBoatNetState {
   public:
    void WriteNetState(TWireWriter&, uint32_t&, const TSimInfo&) override {}
    void ReadNetState(TWireReader&, const TNetStateStamp& stamp) override {
      const TClock::time_point now = TClock::now();
      if (Received > 0) LongestGap = std::max(LongestGap, now - Last);
      Last = now;
      LastStamp = stamp.TimeStamp;
      ++Received;
    }
    // From now on only gaps after the next state count.
    void RestartGaps() {
      LongestGap = {};
      Received = 0;
    }
    uint64_t Received = 0;
    TClock::time_point Last{};
    TClock::duration LongestGap{};
    double LastStamp = 0;  // the sender's sim time, s
  };

  THeadlessSimulator(const TGUID& Installation, TTransportClock& Clock)
      : FSource(Clock), FSim(FSource), Client(&FWindow, nullptr, ServerApplicationGUID, Installation, FSim, Clock) {
    Client.OnLocalJoined = [this](TUDPClient&, TUDPClientUser& u) { u.Boat = &Own; };
    Client.OnUserJoined = [this](TUDPClient&, TUDPClientUser& u) {
      auto& boat = Others[u.Id];
      boat = std::make_unique<TRemoteBoat>();
      u.Boat = boat.get();
      Joined.push_back(u.Name);
    };
    Client.OnUserLeft = [this](TUDPClient&, TUDPClientUser& u) {
      // The user's record goes with it; the boat stays for the test to read.
      u.Boat = nullptr;
      Left.push_back(u.Name);
    };
    Client.OnChat = [this](TUDPClient&, uint8_t id, const std::string& t) { Chat.emplace_back(id, t); };
  }

  // Joins the server on this machine; 0 when joined, else the client's
  // answer (TUDPClient::Connect).
  int Join(uint16_t Port, const TGUID& Scenery, uint32_t SceneryVersion, const std::string& Name,
           double X = 0, double Y = 0) {
    static const TGUID dinghy{0xD1, 0, 0, {1}};
    static const std::vector<TBoatTableEntry> boats = {{dinghy, 3}};
    return Client.SetupSession("127.0.0.1", Port, Scenery, SceneryVersion, boats, 0, X, Y, "Swift", dinghy, 5, Name);
  }
  // One frame of the simulator: receive, apply and send.
  void Frame() {
    FInfo.WallTime = Client.TransportClock().GetWallTime();
    FInfo.Time = FSim.GetSimTime();
    Client.ProcessLocked(FInfo);
  }
  // Why the session ended for this client, as the window was told
  // (TDisconnectReason), in order.
  const std::vector<uint16_t>& Ended() const noexcept { return FWindow.Reasons; }
  // The boat of the user with that id, or null before it joined.
  TRemoteBoat* Boat(uint8_t Id) const {
    const auto it = Others.find(Id);
    return it == Others.end() ? nullptr : it->second.get();
  }
  uint8_t OwnId() {
    TLockGuard lock(Client.Lock());
    return Client.LocalUser() ? Client.LocalUser()->Id : uint8_t(255);
  }

 private:
  class TWindow final : public IClientWindow {
   public:
    void PostSessionEnded(uint64_t, uint16_t reason, uint16_t) override { Reasons.push_back(reason); }
    std::vector<uint16_t> Reasons;
  };

  TJumpClockSource FSource;
  TSimClock FSim;
  TWindow FWindow;
  TSimInfo FInfo;

 public:
  TClient Client;
  TOwnBoat Own;
  std::map<uint8_t, std::unique_ptr<TRemoteBoat>> Others;
  std::vector<std::string> Joined, Left;
  std::vector<std::pair<uint8_t, std::string>> Chat;
};
