/*
 * Translates native key codes and turns key, button, motion and wheel events into numbered records
 * for the opened devices. The sink's event methods take FLock, update the shared key or button
 * state where there is one, and let Broadcast number the record and Push it into the acquired
 * devices of that kind. Readers come in through their device under the same lock, so buffers,
 * flags and state stay consistent with each other. A device has to be acquired while the view has
 * the focus, and again after each FocusOut.
 */
#include "platform/input/keyboard_mouse.h"

#include <algorithm>
#include <cstring>

namespace {

// Linux input event codes past the block (1..83) whose numbers equal the
// scan codes, and the scan-code numbers they stand for.
struct TKeyPair {
  uint16_t Evdev;
  // Not 0 in any row, because 0 is the answer for a key without a number.
  uint8_t Scan;
};
// The search takes the first match, so a Linux code belongs here once; the order of the rows has
// no effect. Codes left out, such as 84 or 101, answer 0 and their events are dropped by KeyEvent.
constexpr TKeyPair kExtendedKeys[] = {
    {85, 0x94},   // zenkaku/hankaku: Kanji
    {86, 0x56},   // the extra key left of Z
    {87, 0x57},   // F11
    {88, 0x58},   // F12
    {89, 0x73},   // RO: ABNT_C1
    {92, 0x79},   // henkan: Convert
    {93, 0x70},   // katakana/hiragana: Kana
    {94, 0x7B},   // muhenkan: NoConvert
    {95, 0x7E},   // keypad JP comma: ABNT_C2
    {96, 0x9C},   // keypad Enter
    {97, 0x9D},   // right Ctrl
    {98, 0xB5},   // keypad slash
    {99, 0xB7},   // SysRq / Print
    {100, 0xB8},  // right Alt
    {102, 0xC7},  // Home
    {103, 0xC8},  // Up
    {104, 0xC9},  // PgUp
    {105, 0xCB},  // Left
    {106, 0xCD},  // Right
    {107, 0xCF},  // End
    {108, 0xD0},  // Down
    {109, 0xD1},  // PgDn
    {110, 0xD2},  // Insert
    {111, 0xD3},  // Delete
    {113, 0xA0},  // Mute
    {114, 0xAE},  // Volume down
    {115, 0xB0},  // Volume up
    {116, 0xDE},  // Power
    {117, 0x8D},  // keypad equals
    {119, 0xC5},  // Pause
    {121, 0xB3},  // keypad comma
    {124, 0x7D},  // Yen
    {125, 0xDB},  // left Windows
    {126, 0xDC},  // right Windows
    {127, 0xDD},  // menu (compose)
    {128, 0xE8},  // Stop (browser)
    {140, 0xA1},  // Calculator
    {142, 0xDF},  // Sleep
    {143, 0xE3},  // Wake
    {155, 0xEC},  // Mail
    {156, 0xE6},  // Bookmarks: WebFavorites
    {157, 0xEB},  // My computer
    {158, 0xEA},  // Back (browser)
    {159, 0xE9},  // Forward (browser)
    {163, 0x99},  // Next track
    {164, 0xA2},  // Play/pause
    {165, 0x90},  // Previous track
    {166, 0xA4},  // Media stop
    {172, 0xB2},  // Home page
    {173, 0xE7},  // Refresh (browser)
    {183, 0x64},  // F13
    {184, 0x65},  // F14
    {185, 0x66},  // F15
    {217, 0xE5},  // Search (browser)
    {226, 0xED},  // Media select
};

}  // namespace

uint8_t ScanCodeOfEvdevKey(uint32_t evdevCode) noexcept {
  if (evdevCode >= 1 && evdevCode <= 83) return uint8_t(evdevCode);
  for (const TKeyPair& k : kExtendedKeys)
    if (k.Evdev == evdevCode) return k.Scan;
  return 0;
}

uint8_t ScanCodeOfNativeKey(uint32_t nativeScanCode) noexcept {
  // Native code 38 becomes Linux code 30, which is scan code 0x1E (A). Below 8 the unsigned
  // subtraction would wrap, so those codes are answered first.
  return nativeScanCode < 8 ? 0 : ScanCodeOfEvdevKey(nativeScanCode - 8);
}

// ---- TBufferedInputDevice

TBufferedInputDevice::~TBufferedInputDevice() {
  // The sink was destroyed first and has cleared the pointer; there is no list left to leave.
  if (!FSink) return;
  std::lock_guard<std::mutex> guard(FSink->FLock);
  // Broadcast and FocusOut walk this list, so a dead device must not stay in it.
  std::erase(FSink->FDevices, this);
}

TInputResult TBufferedInputDevice::Acquire() {
  std::lock_guard<std::mutex> guard(FSink->FLock);
  if (!FSink->FFocused) return TInputResult::irOtherHasPriority;
  if (FAcquired) return TInputResult::irFalse;
  // Every acquisition starts with an empty buffer and no pending report. Keys pressed before it
  // show up only in the immediate state.
  FAcquired = true;
  FLost = false;
  FCount = 0;
  FOverflow = false;
  return TInputResult::irOk;
}

// FLost stays set, so after a focus loss reads go on reporting irInputLost until Acquire succeeds.
// A leftover FOverflow is cleared there too.
void TBufferedInputDevice::Unacquire() {
  std::lock_guard<std::mutex> guard(FSink->FLock);
  FAcquired = false;
  FCount = 0;
}

// Runs with the sink's lock already held by the event method; taking it here would deadlock, as
// std::mutex is not recursive.
void TBufferedInputDevice::Push(const TInputRecord& r) {
  if (!FAcquired) return;
  if (FCount == kBufferSize) {
    FOverflow = true;
    return;
  }
  FRecords[FCount++] = r;
}

TInputResult TBufferedInputDevice::GetDeviceData(TInputRecord* records, uint32_t& count) {
  std::lock_guard<std::mutex> guard(FSink->FLock);
  // Tested before FAcquired because FocusOut clears that flag as well, and the reader would
  // otherwise see a plain irNotAcquired.
  if (FLost) {
    count = 0;
    return TInputResult::irInputLost;
  }
  if (!FAcquired) {
    count = 0;
    return TInputResult::irNotAcquired;
  }
  // The records kept so far are thrown away with the report: a gap follows them, so the reader
  // starts over from GetDeviceState.
  if (FOverflow) {
    FOverflow = false;
    FCount = 0;
    count = 0;
    return TInputResult::irBufferOverflow;
  }
  const uint32_t n = std::min(count, FCount);
  std::copy(FRecords, FRecords + n, records);
  // Closes the gap at the front. With 5 records and a count of 3, records 3 and 4 move to slots 0
  // and 1 and FCount becomes 2.
  std::copy(FRecords + n, FRecords + FCount, FRecords);
  FCount -= n;
  count = n;
  return TInputResult::irOk;
}

TInputResult TBufferedInputDevice::GetDeviceState(void* state, uint32_t size) {
  std::lock_guard<std::mutex> guard(FSink->FLock);
  if (FLost) return TInputResult::irInputLost;
  if (!FAcquired) return TInputResult::irNotAcquired;
  if (FKind == TKind::Keyboard) {
    if (size != sizeof FSink->FKeys) return TInputResult::irNotAcquired;
    std::memcpy(state, FSink->FKeys, sizeof FSink->FKeys);
  } else {
    // 12 bytes of zero counts, then the 8 button bytes, so button n is at byte 12 + n, the same
    // number as its record's Offset.
    if (size != 20) return TInputResult::irNotAcquired;
    std::memset(state, 0, 12);
    std::memcpy(static_cast<uint8_t*>(state) + 12, FSink->FButtons, 8);
  }
  return TInputResult::irOk;
}

// ---- TKeyboardMouseSink

TKeyboardMouseSink::~TKeyboardMouseSink() {
  std::lock_guard<std::mutex> guard(FLock);
  // The callers own the devices and may keep them longer than the sink; the null pointer tells
  // their destructors not to touch it.
  for (TBufferedInputDevice* d : FDevices) d->FSink = nullptr;
}

std::unique_ptr<TBufferedInputDevice> TKeyboardMouseSink::OpenKeyboard() {
  std::unique_ptr<TBufferedInputDevice> d(new TBufferedInputDevice(this, TBufferedInputDevice::TKind::Keyboard));
  // Locked after the device is created, so that if push_back throws, the guard is released before
  // the device's destructor takes the lock.
  std::lock_guard<std::mutex> guard(FLock);
  FDevices.push_back(d.get());
  return d;
}

std::unique_ptr<TBufferedInputDevice> TKeyboardMouseSink::OpenMouse() {
  std::unique_ptr<TBufferedInputDevice> d(new TBufferedInputDevice(this, TBufferedInputDevice::TKind::Mouse));
  std::lock_guard<std::mutex> guard(FLock);
  FDevices.push_back(d.get());
  return d;
}

// The caller holds FLock. A number is used up even when no device takes the record, so a reader
// may see gaps in its sequence.
void TKeyboardMouseSink::Broadcast(TBufferedInputDevice::TKind kind, uint32_t offset, uint32_t data,
                                   uint32_t time) {
  if (!FFocused) return;
  // 0 is never handed out, also after the counter wraps.
  if (++FSequence == 0) FSequence = 1;
  const TInputRecord r{offset, data, time, FSequence};
  for (TBufferedInputDevice* d : FDevices)
    if (d->FKind == kind) d->Push(r);
}

void TKeyboardMouseSink::KeyEvent(uint32_t nativeScanCode, bool down, uint32_t time) {
  const uint8_t code = ScanCodeOfNativeKey(nativeScanCode);
  if (code) KeyCodeEvent(code, down, time);
}

void TKeyboardMouseSink::KeyCodeEvent(uint8_t code, bool down, uint32_t time) {
  if (code == 0) return;
  std::lock_guard<std::mutex> guard(FLock);
  if (!FFocused) return;
  // Auto-repeat: a key already down sends nothing more.
  const uint8_t state = down ? 0x80 : 0;
  if (FKeys[code] == state) return;
  // Set before the record goes out and whether or not a buffer has room, which is what lets a
  // reader recover from an overflow.
  FKeys[code] = state;
  Broadcast(TBufferedInputDevice::TKind::Keyboard, code, state, time);
}

void TKeyboardMouseSink::MouseButton(int button, bool down, uint32_t time) {
  if (button < 0 || button > 7) return;
  std::lock_guard<std::mutex> guard(FLock);
  if (!FFocused) return;
  const uint8_t state = down ? 0x80 : 0;
  if (FButtons[button] == state) return;
  FButtons[button] = state;
  Broadcast(TBufferedInputDevice::TKind::Mouse, 12 + uint32_t(button), state, time);
}

void TKeyboardMouseSink::MouseMove(int32_t dx, int32_t dy, uint32_t time) {
  std::lock_guard<std::mutex> guard(FLock);
  // A diagonal move makes two records with the same time and consecutive numbers. Negative counts
  // travel as two's complement: -2 is stored as 0xFFFFFFFE.
  if (dx) Broadcast(TBufferedInputDevice::TKind::Mouse, 0, uint32_t(dx), time);
  if (dy) Broadcast(TBufferedInputDevice::TKind::Mouse, 4, uint32_t(dy), time);
}

void TKeyboardMouseSink::MouseMoveTo(int32_t x, int32_t y, uint32_t time) {
  int32_t dx = 0, dy = 0;
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (!FFocused) return;
    if (FHasPointer) {
      // Subtracted as unsigned, since a signed difference of far apart positions could overflow.
      // From (100, 50) to (103, 45) this gives 3 and -5.
      dx = int32_t(uint32_t(x) - uint32_t(FPointerX));
      dy = int32_t(uint32_t(y) - uint32_t(FPointerY));
    }
    FHasPointer = true;
    FPointerX = x;
    FPointerY = y;
  }
  // Called outside the block above because MouseMove takes the same lock itself.
  MouseMove(dx, dy, time);
}

void TKeyboardMouseSink::MouseWheel(int32_t angleDelta, uint32_t time) {
  std::lock_guard<std::mutex> guard(FLock);
  if (angleDelta) Broadcast(TBufferedInputDevice::TKind::Mouse, 8, uint32_t(angleDelta), time);
}

void TKeyboardMouseSink::FocusIn() {
  std::lock_guard<std::mutex> guard(FLock);
  FFocused = true;
}

void TKeyboardMouseSink::FocusOut() {
  std::lock_guard<std::mutex> guard(FLock);
  FFocused = false;
  // The pointer may come back anywhere, and the jump must not be reported as motion.
  FHasPointer = false;
  std::memset(FKeys, 0, sizeof FKeys);
  std::memset(FButtons, 0, sizeof FButtons);
  for (TBufferedInputDevice* d : FDevices) {
    // Only a device that was acquired has lost something; the others go on answering
    // irNotAcquired. No key-up records are sent for keys held at this moment.
    if (d->FAcquired) d->FLost = true;
    d->FAcquired = false;
    d->FCount = 0;
  }
}

void TKeyboardMouseSink::SetNextSequence(uint32_t sequence) {
  std::lock_guard<std::mutex> guard(FLock);
  // Broadcast increments before use: 1 is stored as 0 and comes out as 1. A request for 0 stores
  // 0xFFFFFFFF, wraps to 0 and comes out as 1.
  FSequence = sequence - 1;
}

bool TKeyboardMouseSink::Focused() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FFocused;
}

TKeyboardMouseSink& SystemKeyboardMouse() {
  // Created on the first call, which the language makes safe from several threads at once.
  static TKeyboardMouseSink sink;
  return sink;
}
