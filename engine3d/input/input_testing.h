// Test doubles of the input tests: the view's form on the owner chain, a
// controllable clock and a joystick whose state the test sets while the
// polling thread reads it.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine3d/device/device_test_support.h"
#include "engine3d/input/direct_input.h"
#include "platform/core/classes.h"

inline std::atomic<uint32_t> gInputNow{1000};
inline uint32_t InputTestClock() { return gInputNow.load(); }

class TInputOwnerForm : public TComponent, public TFakeForm {
 public:
  TInputOwnerForm() : TComponent(nullptr) {}
  void SetLoading(bool on) { on ? IncludeState(csLoading) : ExcludeState(csLoading); }
};

// The state every fake stick reads, set by the test.
struct TFakeStickState {
  std::mutex Lock;
  TJoyState State{};
  bool Fail = false;
  bool Throw = false;
  std::atomic<int> Reads{0};

  TFakeStickState() {
    for (uint32_t& p : State.POV) p = kHatCentred;
  }
  template <class F>
  void Change(F f) {
    std::lock_guard<std::mutex> g(Lock);
    f(State);
  }
  // Waits until the thread has read the state twice more, so that one
  // whole round ran after the last change.
  void WaitRounds(int rounds = 2) {
    const int target = Reads + rounds;
    for (int i = 0; i < 2000 && Reads < target; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

class TFakeStick : public TJoystickDevice {
 public:
  explicit TFakeStick(TFakeStickState* s) : S(s) {}
  bool Read(TJoyState& state) override {
    std::lock_guard<std::mutex> g(S->Lock);
    ++S->Reads;
    if (S->Throw) throw std::runtime_error("broken driver");
    if (S->Fail) return false;
    state = S->State;
    return true;
  }
  TFakeStickState* S;
};

class TFakeProvider : public TJoystickProvider {
 public:
  std::vector<TJoystickInfo> Sticks;
  TFakeStickState State;
  int Enumerations = 0;
  bool Unplugged = false;

  void AddStick(const std::string& name, uint8_t id, uint32_t buttons = 20, uint32_t hats = 1) {
    TJoystickInfo info;
    info.Name = name;
    info.InstanceGuid.fill(id);
    info.Axes = 6;
    info.Buttons = buttons;
    info.Hats = hats;
    Sticks.push_back(info);
  }
  std::vector<TJoystickInfo> Enumerate() override {
    ++Enumerations;
    return Sticks;
  }
  std::unique_ptr<TJoystickDevice> Open(const TJoystickInfo&) override {
    if (Unplugged) return nullptr;
    return std::make_unique<TFakeStick>(&State);
  }
};
