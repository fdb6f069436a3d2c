// The polling thread, the per-frame merge of the three event streams and
// the dispatch of events to the key table, sources and actions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_sources.h"
#include "platform/input/labjack_library.h"

namespace {

constexpr int32_t kMaxButtons = 32;
constexpr int32_t kMaxHats = 4;

// Direction of a hat value: 0 up, 1 right, 2 down, 3 left; -1 centred.
int HatDirection(uint32_t v) {
  // Angles are hundredths of a degree clockwise, as in DirectInput. Each direction takes the 90
  // degrees around it: 4499 is still up, 4500 is right, and from 31500 on it is up again.
  if ((v & 0xFFFFu) == 0xFFFFu) return -1;
  if (v < 4500) return 0;
  if (v < 13500) return 1;
  if (v < 22500) return 2;
  if (v < 31500) return 3;
  return 0;
}

}  // namespace

// ---- the polling thread

void TDirectInput::StartJoystickThread() {
  // The state shared with the thread is reset before the thread exists, so no lock is taken. The
  // device settings that ReadState uses must be in place by now too.
  std::memset(FHistX, 0, sizeof FHistX);
  std::memset(FHistY, 0, sizeof FHistY);
  FLastX = FLastY = 0;
  FLastJoyState = TJoyState{};
  FLastReadTime = Now();
  FEventCount = 0;
  FJoyState = TJoyState{};
  FPeriod = FThreadIsLabJack ? 80 : 20;
  FThreadFinished = false;
  FStopRequested = false;
  FThread = std::thread([this] { JoystickThread(); });
}

void TDirectInput::StopJoystickThread() {
  if (FThread.joinable()) {
    {
      // Set under the lock, the flag cannot change between the thread's last test of it and the
      // start of its wait. Otherwise the wake-up could fall into that gap and join would block for
      // the rest of the period.
      std::lock_guard<std::mutex> guard(FLock);
      FStopRequested = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  // Comes after the join, because until then the thread uses the device without a lock.
  FJoystickDevice.reset();
}

bool TDirectInput::ReadState(TJoyState& state) {
  if (FThreadIsLabJack) {
    state = TJoyState{};
    float v[4];
    if (LabJackReadAnalog(FThreadSerial, 0, 1, 6, 7, false, false, v) != 0) return false;
    state.X = LabJackVoltageToRaw(FThreadCalibration[0], v[0]);
    state.Y = LabJackVoltageToRaw(FThreadCalibration[1], v[1]);
    state.Slider[0] = LabJackVoltageToRaw(FThreadCalibration[6], v[2]);
    state.Slider[1] = LabJackVoltageToRaw(FThreadCalibration[7], v[3]);
    return true;
  }
  if (!FJoystickDevice) {
    // Gone earlier: try to open it again, as re-acquiring would.
    TJoystickProvider& provider = FProvider ? *FProvider : SystemJoysticks();
    FJoystickDevice = provider.Open(FThreadController);
    if (!FJoystickDevice) return false;
  }
  if (FJoystickDevice->Read(state)) return true;
  // Dropping the device makes the next round open it anew, so a replugged joystick can come back
  // without restarting the thread.
  FJoystickDevice.reset();
  return false;
}

// The caller holds FLock. A full queue drops the event silently, so JoystickThread tests for room
// first and marks a change as reported only once it is queued.
void TDirectInput::QueueJoystickEvent(bool down, uint32_t time, uint16_t code) {
  if (FEventCount >= kQueueSize) return;
  FEventQueue[FEventCount++] = {down ? ekButtonDown : ekButtonUp, code, time, 0, 0, 0};
}

void TDirectInput::JoystickThread() {
  try {
    const int32_t buttons = std::min<int32_t>(int32_t(FThreadCaps.Buttons), kMaxButtons);
    const int32_t hats = std::min<int32_t>(int32_t(FThreadCaps.POVs), kMaxHats);
    // What has been queued so far: a change that finds the queue full is
    // queued by a later round, so that no release is ever lost (a lost
    // release would leave a held control running away).
    TJoyState reported{};
    // Bit d is set while the press of direction d has been queued and its release has not.
    uint8_t hatFlags[kMaxHats] = {};
    TJoyState current{};
    while (!FStopRequested) {
      TJoyState fresh{};
      if (ReadState(fresh)) {
        current = fresh;
      } else {
        // Unreadable or unplugged: the axes stay where they were, buttons
        // are let go and hats centred.
        std::memset(current.Buttons, 0, sizeof current.Buttons);
        for (uint32_t& p : current.POV) p = kHatCentred;
      }
      const uint32_t t = Now();
      {
        std::lock_guard<std::mutex> guard(FLock);
        for (int32_t b = buttons - 1; b >= 0; --b)
          if (current.Buttons[b] != reported.Buttons[b] && FEventCount < kQueueSize) {
            QueueJoystickEvent((current.Buttons[b] & 0x80) != 0, t, uint16_t(kJoyButtonCode + b));
            reported.Buttons[b] = current.Buttons[b];
          }
        for (int32_t h = hats - 1; h >= 0; --h) {
          // Worked out before the next line can replace a centred value with the old direction,
          // which would look like a hat still held.
          const int dir = HatDirection(current.POV[h]);
          // The published value keeps the last direction while centred.
          if (dir < 0) current.POV[h] = FJoyState.POV[h];
          for (int d = 3; d >= 0; --d) {
            // A turn from up to right clears flag 0 and sets flag 1, queueing a release and a
            // press. A centred hat has dir -1, which matches no d, so it only releases.
            const bool set = (hatFlags[h] >> d & 1) != 0;
            const uint16_t code = uint16_t(kJoyHatCode + 4 * h + d);
            if (set && d != dir && FEventCount < kQueueSize) {
              QueueJoystickEvent(false, t, code);
              hatFlags[h] &= uint8_t(~(1u << d));
            } else if (!set && d == dir && FEventCount < kQueueSize) {
              QueueJoystickEvent(true, t, code);
              hatFlags[h] |= uint8_t(1u << d);
            }
          }
        }
        FJoyState = current;
      }
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait_for(lock, std::chrono::milliseconds(FPeriod), [this] { return FStopRequested.load(); });
    }
  } catch (...) {
    // Nothing may escape a thread; the joystick just stops reporting.
  }
  FThreadFinished = true;
}

// ---- merging

// a comes first when b lies less than 2^27 ahead of it, or when a lies
// more than 2^27 ahead of b (b has wrapped past the top). Taken as "b > a"
// alone, a number just past the wrap would count as coming before one
// just below it, and the merge would put it first.
bool TDirectInput::SequenceBefore(uint32_t a, uint32_t b) noexcept {
  constexpr uint32_t kWrap = 1u << 27;
  return (b > a && b - a <= kWrap) || (a > b && a - b > kWrap);
}

// Smooths a raw axis and removes spikes. The newest reading is at hist[0], but the smoothed result
// is built from hist[1], one reading behind, because a spike can be told from a real move only
// once the reading after it is known. Removed spikes are overwritten in the history itself.
float TDirectInput::FilterAxis(int32_t (&hist)[4], int32_t raw, float threshold, float previous,
                               float timeConstant, float dt) noexcept {
  hist[3] = hist[2];
  hist[2] = hist[1];
  hist[1] = hist[0];
  hist[0] = raw;
  const int64_t a = int64_t(hist[0]) - hist[1], b = int64_t(hist[1]) - hist[2], c = int64_t(hist[2]) - hist[3];
  auto off = [previous](int32_t h) { return std::fabs(float(h) - previous); };
  if (a != 0 && b != 0 && (a < 0) != (b < 0)) {
    // One odd reading: 100, 100, 5000, 100 from oldest to newest, with previous 100 and threshold
    // 655.35, has its 5000 replaced by 100. Reversals within the threshold stay as they are.
    if (std::max(off(hist[0]), off(hist[1])) > threshold) hist[1] = hist[2];
  } else if (a != 0 && c != 0 && (a < 0) != (c < 0)) {
    // A spike two readings long: 100, 5000, 5000, 100 has b = 0 and opposite a and c, and both
    // middle readings become 100.
    if (std::max({off(hist[0]), off(hist[1]), off(hist[2])}) > threshold) hist[1] = hist[2] = hist[3];
  }
  if (!(timeConstant > 0)) return float(hist[0]);
  // The share of the time constant that has passed: 0.02 s of 0.1 s gives k = 0.2. From 0.1 s on,
  // k is 1 and nothing of the previous value remains.
  const float k = std::min(dt / timeConstant, 1.0f);
  return (1 - k) * previous + k * float(hist[1]);
}

// Copies the queued button events out for merging but dispatches axis changes at once, so sources
// get the joystick axes before the merged events. FLock is held throughout, which keeps the thread
// from publishing a new state halfway.
int TDirectInput::ReadJoystickEvents(TInputEvent* events) {
  if (!FJoystick || !FThread.joinable()) return 0;
  int n = 0;
  std::lock_guard<std::mutex> guard(FLock);
  n = FEventCount;
  std::copy(FEventQueue, FEventQueue + n, events);
  FEventCount = 0;
  const uint32_t now = Now();
  const float dt = float(now - FLastReadTime) * 0.001f;
  const float x = FilterAxis(FHistX, FJoyState.X, 655.35f, FLastX, 0.1f, dt);
  const float y = FilterAxis(FHistY, FJoyState.Y, 655.35f, FLastY, 0.1f, dt);
  if (x != FLastX) {
    DispatchAxis(akJoyX, x - FLastX, x / 65535);
    FLastX = x;
  }
  if (y != FLastY) {
    DispatchAxis(akJoyY, y - FLastY, y / 65535);
    FLastY = y;
  }
  // Listed in the order of the axis kinds from akJoyZ on, because the loop computes the kind as
  // akJoyZ + i.
  const int32_t fresh[6] = {FJoyState.Z, FJoyState.Rx, FJoyState.Ry, FJoyState.Rz, FJoyState.Slider[0],
                            FJoyState.Slider[1]};
  int32_t* last[6] = {&FLastJoyState.Z, &FLastJoyState.Rx, &FLastJoyState.Ry, &FLastJoyState.Rz,
                      &FLastJoyState.Slider[0], &FLastJoyState.Slider[1]};
  for (int i = 0; i < 6; ++i)
    if (fresh[i] != *last[i]) {
      DispatchAxis(uint8_t(akJoyZ + i), float(int32_t(uint32_t(fresh[i]) - uint32_t(*last[i]))),
                   float(fresh[i]) / 65535);
      *last[i] = fresh[i];
    }
  for (int h = 0; h < 4; ++h)
    if (FJoyState.POV[h] != FLastJoyState.POV[h]) {
      DispatchAxis(uint8_t(akHat0 + h), float(FJoyState.POV[h] - FLastJoyState.POV[h]),
                   float(FJoyState.POV[h]) / 35999);
      FLastJoyState.POV[h] = FJoyState.POV[h];
    }
  FLastReadTime = now;
  return n;
}

int TDirectInput::ReadKeyboard(TInputEvent* events) {
  if (!FKeyboard) return 0;
  TInputRecord records[kQueueSize];
  uint32_t count = kQueueSize;
  if (FKeyboard->GetDeviceData(records, count) != TInputResult::irOk) {
    ResyncKeyboard();
    return 0;
  }
  const uint32_t now = Now();
  for (uint32_t i = 0; i < count; ++i) {
    const TInputRecord& r = records[i];
    // A stamp ahead of the clock is pulled back to now: with now 1000, 1003 becomes 1000 and 990
    // stays. The signed difference keeps this right when the counter wraps. A press ahead of the
    // clock would make the held time in Feed wrap to a huge value.
    const uint32_t t = int32_t(r.TimeStamp - now) > 0 ? now : r.TimeStamp;
    events[i] = {(r.Data & 0x80) ? ekButtonDown : ekButtonUp, uint16_t(r.Offset & 0xFF), t, r.Sequence, 0, 0};
  }
  return int(count);
}

int TDirectInput::ReadMouse(TInputEvent* events) {
  if (!FMouse) return 0;
  TInputRecord records[kQueueSize];
  uint32_t count = kQueueSize;
  if (FMouse->GetDeviceData(records, count) != TInputResult::irOk) {
    ResyncMouse();
    return 0;
  }
  const uint32_t now = Now();
  int n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const TInputRecord& r = records[i];
    const uint32_t t = int32_t(r.TimeStamp - now) > 0 ? now : r.TimeStamp;
    // Offsets 0, 4 and 8 become axis kinds 0, 1 and 2 with the data as a signed movement; 12 to 19
    // are the eight buttons. Other offsets are skipped, so n can end below count.
    if (r.Offset == 0 || r.Offset == 4 || r.Offset == 8)
      events[n++] = {ekAxis, uint16_t(r.Offset / 4), t, r.Sequence, float(int32_t(r.Data)), 0};
    else if (r.Offset >= 12 && r.Offset < 20)
      events[n++] = {(r.Data & 0x80) ? ekButtonDown : ekButtonUp, uint16_t(kMouseButtonCode + r.Offset - 12), t,
                     r.Sequence, 0, 0};
  }
  return n;
}

// Called when a buffered read fails and changes may have been missed. It sends the presses and
// releases by which the device differs from FKeyDown, before Poll merges anything. If the device
// cannot be acquired or read, all keys count as up, so that no key stays held.
void TDirectInput::ResyncKeyboard() {
  uint8_t keys[256] = {};
  const TInputResult a = FKeyboard->Acquire();
  if ((a != TInputResult::irOk && a != TInputResult::irFalse) ||
      FKeyboard->GetDeviceState(keys, sizeof keys) != TInputResult::irOk)
    std::memset(keys, 0, sizeof keys);
  const uint32_t t = Now();
  for (int code = 255; code >= 1; --code) {
    const bool pressed = (keys[code] & 0x80) != 0;
    if (pressed && !FKeyDown[code])
      ButtonDown(uint16_t(code), t);
    else if (!pressed && FKeyDown[code])
      ButtonUp(uint16_t(code), t);
  }
}

void TDirectInput::ResyncMouse() {
  uint8_t state[20] = {};
  const TInputResult a = FMouse->Acquire();
  if ((a != TInputResult::irOk && a != TInputResult::irFalse) ||
      FMouse->GetDeviceState(state, sizeof state) != TInputResult::irOk)
    std::memset(state, 0, sizeof state);
  const uint32_t t = Now();
  for (int b = 7; b >= 0; --b) {
    const uint16_t code = uint16_t(kMouseButtonCode + b);
    const bool pressed = (state[12 + b] & 0x80) != 0;
    if (pressed && !FKeyDown[code])
      ButtonDown(code, t);
    else if (!pressed && FKeyDown[code])
      ButtonUp(code, t);
  }
}

// The pause state is stored first because the code reached from here tests it. Events are
// dispatched with their own times, then held sources are fed up to now: a press at 1000 polled at
// 1016 feeds 16 ms, and a release stamped 1020 feeds the last 4 ms.
void TDirectInput::Poll(const TSimInfo& simInfo) {
  if (!FInitialized) return;
  FPaused = simInfo.Paused;
  TInputEvent a[kQueueSize], b[kQueueSize], c[kQueueSize];
  const int na = ReadJoystickEvents(a);
  const int nb = ReadKeyboard(b);
  const int nc = ReadMouse(c);
  int ia = 0, ib = 0, ic = 0;
  for (;;) {
    const TInputEvent* pick = nullptr;
    int* from = nullptr;
    // Takes the earliest head of the three streams. A tie keeps the stream tested first: joystick,
    // then keyboard, then mouse. Within a stream the order is untouched.
    if (ia < na) pick = &a[ia], from = &ia;
    if (ib < nb && (!pick || SequenceBefore(b[ib].Sequence, pick->Sequence))) pick = &b[ib], from = &ib;
    if (ic < nc && (!pick || SequenceBefore(c[ic].Sequence, pick->Sequence))) pick = &c[ic], from = &ic;
    if (!pick) break;
    ++*from;
    DispatchEvent(*pick);
  }
  const uint32_t now = Now();
  // Handlers may remove sources during the loop, so it runs backwards and tests the index again
  // before each use.
  for (size_t i = FButtonSources.size(); i-- > 0;)
    if (i < FButtonSources.size() && FButtonSources[i]->Enabled() && FButtonSources[i]->Held())
      FButtonSources[i]->Feed(now);
  for (size_t i = FAxisSources.size(); i-- > 0;)
    if (i < FAxisSources.size()) FAxisSources[i]->UpdateContinuous(FShiftState, simInfo.RealDT);
}

// Reads the values last dispatched, not the thread's FJoyState, so it needs no lock and agrees
// with what the sources were given. The top bit of the kind is masked off.
float TDirectInput::GetAxisValue(uint8_t axisKind) {
  switch (axisKind & 0x7F) {
    case akJoyX: return FLastX / 65535;
    case akJoyY: return FLastY / 65535;
    case akJoyZ: return float(FLastJoyState.Z) / 65535;
    case akJoyRx: return float(FLastJoyState.Rx) / 65535;
    case akJoyRy: return float(FLastJoyState.Ry) / 65535;
    case akJoyRz: return float(FLastJoyState.Rz) / 65535;
    case akSlider0: return float(FLastJoyState.Slider[0]) / 65535;
    case akSlider1: return float(FLastJoyState.Slider[1]) / 65535;
    case akHat0:
    case akHat0 + 1:
    case akHat0 + 2:
    case akHat0 + 3: return float(FLastJoyState.POV[(axisKind & 0x7F) - akHat0]) / 35999;
    default: return 0;
  }
}

// ---- dispatch

void TDirectInput::DispatchEvent(const TInputEvent& e) {
  if (e.Kind == ekButtonDown)
    ButtonDown(e.Code, e.TimeStamp);
  else if (e.Kind == ekButtonUp)
    ButtonUp(e.Code, e.TimeStamp);
  else if (e.Kind == ekAxis)
    DispatchAxis(uint8_t(e.Code), e.Delta, e.Value);
}

// Sources test the key state as a whole, not one code, since a modifier or their other key can
// start or end a hold as well.
void TDirectInput::CheckButtonSources(uint32_t time) {
  for (size_t i = FButtonSources.size(); i-- > 0;)
    if (i < FButtonSources.size()) FButtonSources[i]->CheckKeys(time);
}

void TDirectInput::ButtonDown(uint16_t code, uint32_t time) {
  if (code == 0 || code >= kInputCodeCount) return;
  FKeyTime[code] = time;
  FKeyDown[code] = true;
  FShiftState.Include(OwnModifier(code));
  CheckButtonSources(time);
  RunPressActions(code);
  if (OnButtonDown) OnButtonDown(this, code, FShiftState, time);
}

void TDirectInput::ButtonUp(uint16_t code, uint32_t time) {
  if (code == 0 || code >= kInputCodeCount) return;
  // Release actions run while the key and its modifier are still marked as down. The sources come
  // after the update, which is how they notice that the hold has ended.
  RunReleaseActions(code);
  FKeyTime[code] = time;
  FKeyDown[code] = false;
  // A modifier with two keys stays while the other one is down.
  const int own = OwnModifier(code);
  const uint16_t twin = code == 29 ? 157 : code == 157 ? 29 : code == 42 ? 54 : code == 54 ? 42
                        : code == 56 ? 184 : code == 184 ? 56 : 0;
  // Letting go of 42 while 54 is down keeps the modifier set; it goes when 54 is released too.
  if (own >= 0 && !(twin && FKeyDown[twin])) FShiftState.Exclude(own);
  CheckButtonSources(time);
  if (OnButtonUp) OnButtonUp(this, code, FShiftState, time);
}

void TDirectInput::DispatchAxis(uint8_t axisKind, float delta, float value) {
  for (size_t i = FAxisSources.size(); i-- > 0;) {
    if (i >= FAxisSources.size()) continue;
    TDIAxisSource* s = FAxisSources[i];
    if (s->Enabled() && s->Axis() == axisKind && ModifiersMatch(s->ModifierMask(), s->ShiftState, FShiftState))
      s->Input(delta, value);
  }
}

bool TDirectInput::Runs(const TDirectInputAction& a) const noexcept {
  // While not paused, capture stops every action, those marked ActiveWhilePaused included.
  if (!FPaused) return !KeyboardCaptured;
  // While paused the view passes no input to the overlay, so a menu or a
  // modal box that holds the capture could never give it back: the
  // actions meant for the paused state (resuming among them) still run.
  return a.ActiveWhilePaused;
}

// Runs every matching action, starting from the end of the list, and returns the result of the
// last one run.
bool TDirectInput::RunPressActions(uint16_t code) {
  if (FPressActions.empty()) return false;
  const TDIShiftStates s = TDIShiftStates(FShiftState).Exclude(OwnModifier(code));
  bool result = false;
  for (size_t i = FPressActions.size(); i-- > 0;) {
    if (i >= FPressActions.size()) continue;
    TDirectInputAction* a = FPressActions[i];
    if (a->Key() == code && ModifiersMatch(a->ModifierMask(), a->ShiftState(), s) && Runs(*a))
      result = a->Execute();
  }
  return result;
}

bool TDirectInput::RunReleaseActions(uint16_t code) {
  if (FReleaseActions.empty()) return false;
  const TDIShiftStates s = TDIShiftStates(FShiftState).Exclude(OwnModifier(code));
  // Unlike a press, a release stops at the first match, even if Execute returns false. The list is
  // not read after Execute, so the index needs no second test.
  for (size_t i = FReleaseActions.size(); i-- > 0;) {
    TDirectInputAction* a = FReleaseActions[i];
    if (a->Key() == code && ModifiersMatch(a->ModifierMask(), a->ShiftState(), s) && Runs(*a))
      return a->Execute();
  }
  return false;
}
