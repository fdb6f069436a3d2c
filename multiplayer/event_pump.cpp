/*
 * Polls a condition on the calling thread, sleeping and pumping events between tries. A
 * thread-local flag, held by a scope guard, marks the wait, so a handler that the pump runs cannot
 * start a second one. Each round checks the liveness token first, then the condition, then the
 * deadline.
 */
#include "multiplayer/event_pump.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "multiplayer/udp_errors.h"

namespace {

thread_local bool tWaiting = false;

struct TWaitingGuard {
  TWaitingGuard() { tWaiting = true; }
  ~TWaitingGuard() { tWaiting = false; }
};

}  // namespace

bool PumpingWaitActive() noexcept { return tWaiting; }

TWaitResult WaitWhilePumping(IEventPump* pump, const TTransportClock& clock, double timeoutSeconds,
                             const TAliveToken& alive, const std::function<bool()>& done) {
  // Refused before the guard exists; otherwise leaving the nested call would clear the outer
  // wait's flag.
  if (tWaiting) throw EUDPError("A wait for a network answer is already running.");
  // Keeps the token itself alive even when its owner goes away.
  const TAliveToken token = alive;
  const TWaitingGuard guard;
  // NaN, infinite and negative time-outs become 0, which still gives the condition one try.
  const double timeout = std::isfinite(timeoutSeconds) && timeoutSeconds > 0 ? timeoutSeconds : 0.0;
  const double deadline = clock.GetWallTime() + timeout;
  for (;;) {
    // Comes right after the pump's turn and before done(), whose captures may belong to the
    // destroyed owner. A null token counts as alive.
    if (token && !token->load()) return TWaitResult::Gone;
    if (done()) return TWaitResult::Done;
    if (clock.GetWallTime() > deadline) return TWaitResult::TimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (pump) pump->ProcessPendingEvents();
  }
}
