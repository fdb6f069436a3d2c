/*
 * Checks that the section admits its holder repeatedly, keeps another thread out until each Enter
 * is matched, and is left again when an exception unwinds a guard. The probes run on a second
 * thread, because the holder's own TryEnter would succeed anyway.
 */
#include "platform/core/locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, IsRecursiveForItsHolder) {
  TCriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());  // same thread enters again
  cs.Leave();
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = cs.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);  // still held once
  cs.Leave();
  std::thread([&] {
    otherGotIt = cs.TryEnter();
    if (otherGotIt) cs.Leave();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSection, GuardsACounterAcrossThreads) {
  TCriticalSection cs;
  long counter = 0;  // deliberately not atomic: the section protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        TLockGuard guard(cs);
        // A second guard in the same scope, so mutual exclusion and re-entry are tested together:
        // 4 threads times 20000 steps must give 80000.
        TLockGuard again(cs);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(CriticalSection, GuardLeavesWhenAnExceptionPasses) {
  TCriticalSection cs;
  try {
    TLockGuard guard(cs);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  bool free = false;
  std::thread([&] {
    free = cs.TryEnter();
    if (free) cs.Leave();
  }).join();
  EXPECT_TRUE(free);
}

}  // namespace
