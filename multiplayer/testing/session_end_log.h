// A client window for tests that records the reasons the session ended
// with, in order; the client posts them from its receiving thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "multiplayer/udp_client.h"

class TSessionEndLog final : public IClientWindow {
 public:
  void PostSessionEnded(uint64_t, uint16_t Reason, uint16_t) override {
    std::lock_guard g(FMutex);
    FReasons.push_back(Reason);
  }
  std::vector<uint16_t> Reasons() {
    std::lock_guard g(FMutex);
    return FReasons;
  }

 private:
  std::mutex FMutex;
  std::vector<uint16_t> FReasons;
};
