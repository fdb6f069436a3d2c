// Waiting for an answer while the window stays alive: the joining client
// and the session search poll until a condition holds or a time-out
// passes, sleeping 5 ms and letting the application process its pending
// events between rounds.
//
// The window layer fills the seam (IEventPump) with its event loop; the
// libraries below it never see the loop. A handler run by the pump may
// start another wait (a second Join click): the guard refuses it rather
// than nest loops. A handler may also destroy the object that waits; the
// object hands in a liveness token and the wait returns Gone without
// touching anything else once the token is cleared.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "multiplayer/transport_clock.h"

class IEventPump {
 public:
  // Handles the events that are waiting, without blocking.
  virtual void ProcessPendingEvents() = 0;

 protected:
  ~IEventPump() = default;
};

// Cleared by an object's destructor; shared with its running waits.
using TAliveToken = std::shared_ptr<std::atomic<bool>>;
inline TAliveToken MakeAliveToken() { return std::make_shared<std::atomic<bool>>(true); }

enum class TWaitResult : uint8_t {
  Done,      // the condition held
  TimedOut,  // the deadline passed first
  Gone,      // the waiting object was destroyed meanwhile
};

// Polls `done` until it holds, `timeoutSeconds` of the clock's wall time
// pass, or `alive` is cleared. `pump` may be null (no window: just sleeps).
// Raises EUDPError "A wait for a network answer is already running." when
// called again from inside a wait on the same thread.
TWaitResult WaitWhilePumping(IEventPump* pump, const TTransportClock& clock, double timeoutSeconds,
                             const TAliveToken& alive, const std::function<bool()>& done);
// True while a wait runs on this thread.
bool PumpingWaitActive() noexcept;
