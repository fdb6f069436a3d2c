/*
 * Checks that a delegate calls the method and object it was bound to, and compares equal by that
 * pair.
 */
#include "platform/core/delegates.h"

#include <gtest/gtest.h>

namespace {
// Other has the same signature as Add, so delegates to the two differ in the method alone.
struct Counter {
  int hits = 0;
  void Add(int n) { hits += n; }
  void Other(int n) { hits -= n; }
};
// Global because FreeAdd has no object to count in.
int freeCalls = 0;
void FreeAdd(int n) { freeCalls += n; }
}  // namespace

TEST(Delegate, UnassignedIsFalse) {
  TDelegate<void(int)> d;
  EXPECT_FALSE(d);
  EXPECT_EQ(d, TDelegate<void(int)>(nullptr));
}

TEST(Delegate, CallsTheBoundMethodOfTheBoundObject) {
  Counter a, b;
  auto d = MakeDelegate<&Counter::Add>(&a);
  d(3);
  EXPECT_EQ(a.hits, 3);
  EXPECT_EQ(b.hits, 0);
  auto f = TDelegate<void(int)>::Bind<&FreeAdd>();
  f(2);
  EXPECT_EQ(freeCalls, 2);
}

TEST(Delegate, EqualityIsObjectAndMethodIdentity) {
  Counter a, b;
  EXPECT_EQ(MakeDelegate<&Counter::Add>(&a), MakeDelegate<&Counter::Add>(&a));
  EXPECT_FALSE(MakeDelegate<&Counter::Add>(&a) == MakeDelegate<&Counter::Add>(&b));
  EXPECT_FALSE(MakeDelegate<&Counter::Add>(&a) == MakeDelegate<&Counter::Other>(&a));
}
