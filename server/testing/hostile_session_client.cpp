// A hostile session client for trying a running server by hand: it joins
// the server on this machine with the session client of the simulator,
// sails a Skiff that lies still at a chosen place for a while, then lies
// for as long again as the chosen attack says, and prints once a second
// what it hears of the other users' boats. It is a test tool, built only
// with the tests and never installed.
//
// Usage: hostile_session_client <port> <program folder> [name] [seconds] [attack]
//   program folder: the one whose boats/ table the join sends (the server
//   refuses a boat the other users lack) and whose sceneries/ hold Gull
//   Island, the session's scenery;
//   seconds: how long each of the two phases lasts (10 by default);
//   attack, for the second phase:
//     far      the boat 1e12 m north (the default);
//     at-once  the boat 1e12 m north from its first state on;
//     ahead    the boat 900 km north, its states stamped 3000 s ahead;
//     race     once a second: "start line passed", "race finished" and a
//              request to stop the match, whoever started it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "engine3d/formats/object_files.h"
#include "environment/sim_clock.h"
#include "foundation/installed_content.h"
#include "foundation/number_packing.h"
#include "foundation/text_conversions.h"
#include "multiplayer/mp_client.h"
#include "multiplayer/testing/jump_clock.h"

namespace {

// The simulator's product, as its settings and the server know it.
constexpr TGUID kSimulatorProduct = {0x3C9A71D2, 0x0B4E, 0x4F6A, {0x9D, 0x21, 0x7E, 0x58, 0xC4, 0x0A, 0x1F, 0x93}};
constexpr const char* kSkiffGUID = "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}";
constexpr const char* kGullIslandGUID = "{A7C3E915-4B2D-4E8F-B061-3D9F52C8E7A4}";

// The own boat: the hull's record only, at X, Y on the water.
class TPlacedBoat final : public IBoatNetState {
 public:
  double X = 0, Y = 0;
  void WriteNetState(TWireWriter& W, uint32_t& Flags, const TSimInfo&) override {
    Flags &= ~kBoatStatePartsFollow;
    W.F32(float(X));
    W.F32(float(Y));
    W.F32(0);
    for (int i = 0; i < 6; ++i) W.U16(0);
  }
  void ReadNetState(TWireReader& R, const TNetStateStamp&) override { R.Skip(R.Remaining()); }
};

// Another user's boat: how many states came and where the last put it.
class TSeenBoat final : public IBoatNetState {
 public:
  std::string Name;
  uint64_t States = 0;
  double X = 0, Y = 0;
  void WriteNetState(TWireWriter&, uint32_t&, const TSimInfo&) override {}
  void ReadNetState(TWireReader& R, const TNetStateStamp&) override {
    X = R.F32();
    Y = R.F32();
    ++States;
    R.Skip(R.Remaining());
  }
};

class TEnds final : public IClientWindow {
 public:
  void PostSessionEnded(uint64_t, uint16_t Reason, uint16_t) override {
    std::printf("the session ended for this client (reason %u)\n", unsigned(Reason));
    Ended = true;
  }
  bool Ended = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: %s <port> <program folder> [name] [seconds] [far|at-once|ahead|race]\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string name = argc > 3 ? argv[3] : "Intruder";
  const double phase = argc > 4 ? std::atof(argv[4]) : 10;
  const std::string attack = argc > 5 ? argv[5] : "far";
  const bool atOnce = attack == "at-once";
  if (port < 1 || port > 65535 || !(phase > 0)) {
    std::fprintf(stderr, "The port or the seconds are out of range.\n");
    return 2;
  }
  if (attack != "far" && attack != "at-once" && attack != "ahead" && attack != "race") {
    std::fprintf(stderr, "Unknown attack \"%s\".\n", attack.c_str());
    return 2;
  }
  RegisterObjectFileFormats();
  const std::string folder = std::string(argv[2]) + "/";
  TInstalledBoats boats(folder + "boats");
  TInstalledSceneries sceneries(folder + "sceneries");
  TGUID skiff{}, gull{};
  StrToGUID(kSkiffGUID, skiff);
  StrToGUID(kGullIslandGUID, gull);
  int32_t index = -1;
  if (!sceneries.IndexOfGUID(gull, index)) {
    std::fprintf(stderr, "Gull Island is not installed in %ssceneries.\n", folder.c_str());
    return 2;
  }
  const uint32_t sceneryVersion = sceneries.GetItem(index)->Version;

  TJumpClock clock;
  TJumpClockSource source(clock);
  TSimClock sim(source);
  TEnds ends;
  // An installation of its own: the server takes one user per installation.
  const TGUID installation{0x4057115E, 0x1E, 0x7A, {1, 2, 3, 4, 5, 6, 7, 8}};
  TClient client(&ends, nullptr, kSimulatorProduct, installation, sim, clock);
  TPlacedBoat own;
  own.X = 120, own.Y = -60;
  std::map<uint8_t, TSeenBoat> seen;
  client.OnLocalJoined = [&](TUDPClient&, TUDPClientUser& U) { U.Boat = &own; };
  client.OnUserJoined = [&](TUDPClient&, TUDPClientUser& U) {
    TSeenBoat& b = seen[U.Id];
    b.Name = U.Name;
    U.Boat = &b;
    std::printf("user %u joined: %s\n", unsigned(U.Id), U.Name.c_str());
  };
  client.OnUserLeft = [&](TUDPClient&, TUDPClientUser& U) {
    U.Boat = nullptr;
    std::printf("user %u left: %s\n", unsigned(U.Id), U.Name.c_str());
  };

  const int result = client.SetupSession("127.0.0.1", uint16_t(port), gull, sceneryVersion, BoatTableOf(boats), 0, own.X,
                                         own.Y, "Intruder's Skiff", skiff, 10.0f, name);
  std::printf("join result %d\n", result);
  if (result != 0) return 1;
  {
    TLockGuard lock(client.Lock());
    if (client.LocalUser()) std::printf("joined as user %u\n", unsigned(client.LocalUser()->Id));
  }
  TSimInfo info;
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  bool hostile = atOnce;
  if (atOnce) own.X = 1e12;
  double stampLead = 0;
  for (;;) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (t > 2 * phase || ends.Ended) break;
    if (!hostile && t > phase) {
      hostile = true;
      if (attack == "ahead") {
        own.Y += 9e5;
        stampLead = 3000;
        std::printf("-- the own boat now 900 km north, stamped 3000 s ahead\n");
      } else if (attack == "race") {
        std::printf("-- claiming the start, the finish and a stop once a second\n");
      } else {
        own.X = 1e12;
        std::printf("-- the own boat now at x = 1e12 m\n");
      }
    }
    info.WallTime = clock.GetWallTime();
    info.Time = sim.GetSimTime() + stampLead;
    client.ProcessLocked(info);
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= std::chrono::seconds(1)) {
      last = now;
      if (hostile && attack == "race") {
        client.SendStartLinePassed(0, 0.5f);
        // The finish is the course's last goal: every number a course of
        // a few gates may give it.
        for (uint8_t goal = 1; goal <= 8; ++goal) client.SendFinished(goal, 1.5f);
        client.SendStopRequest();
      }
      std::printf("t = %4.1f s:", t);
      for (const auto& [id, b] : seen)
        std::printf("  %s: %llu states, at (%.1f, %.1f)", b.Name.c_str(), static_cast<unsigned long long>(b.States),
                    b.X, b.Y);
      std::printf("\n");
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  client.Quit();
  return 0;
}
