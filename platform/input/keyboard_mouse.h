// The keyboard and the mouse as buffered input devices, fed by the view
// window (or by tests) through one process-wide sink.
//
// Every key and mouse record gets the next number of one counter shared by
// both devices, starting at 1 (0 is kept for records made up by readers).
// Each opened device has a buffer of 16 records; a 17th record that finds
// the buffer full is dropped and the next read reports the overflow, so
// that the reader resynchronises from the immediate state. The immediate
// state is built from every event, also those that found a buffer full.
// Losing the focus clears the immediate state and takes every device's
// acquisition away until the focus returns.
//
// Key codes are the 1..255 scan-code numbers the input layer above uses
// (extended keys as 0x80 + their scan code, e.g. right Ctrl 0x9D). The
// window hands native X11/XKB key codes (Linux event codes + 8) to
// KeyEvent, or codes of the table above to KeyCodeEvent.
//
// Mouse buttons: 0 left, 1 right, 2 middle, 3 back (X1), 4 forward (X2).
// Motion is in relative counts (pixels), the wheel in angle units (120 per
// notch, as the window system reports it).
//
// Feeding and reading may happen on different threads: the sink has a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Results of the device calls.
enum class TInputResult : int32_t {
  irOk = 0,
  irFalse = 1,           // success, nothing to do (already acquired)
  irBufferOverflow = 2,  // records were dropped since the last read
  irNotAcquired,         // the device must be acquired first
  irInputLost,           // the focus went away; acquire again
  irOtherHasPriority,    // acquiring failed: the view has no focus
};

// One buffered record. Offset: the key code, or the mouse field (0 X, 4 Y,
// 8 wheel, 12 + n button n). Data: 0x80 for down, 0 for up; the signed
// count for motion.
struct TInputRecord {
  uint32_t Offset;
  uint32_t Data;
  uint32_t TimeStamp;  // milliseconds of timeGetTime
  uint32_t Sequence;
};

// The scan-code number of a Linux input event key code, 0 for keys
// without one.
uint8_t ScanCodeOfEvdevKey(uint32_t evdevCode) noexcept;
// The same for a native X11/XKB key code (the Linux code + 8).
uint8_t ScanCodeOfNativeKey(uint32_t nativeScanCode) noexcept;

class TKeyboardMouseSink;

class TBufferedInputDevice {
 public:
  enum class TKind { Keyboard, Mouse };
  ~TBufferedInputDevice();
  TBufferedInputDevice(const TBufferedInputDevice&) = delete;
  TBufferedInputDevice& operator=(const TBufferedInputDevice&) = delete;

  TInputResult Acquire();
  void Unacquire();
  // Moves up to Count records out of the buffer, oldest first; Count
  // becomes the number moved. A report of overflow empties the buffer.
  TInputResult GetDeviceData(TInputRecord* records, uint32_t& count);
  // Keyboard: 256 bytes, bit 7 set while the key is down. Mouse: 20 bytes:
  // three 32-bit counts (always 0 here: motion comes buffered) and eight
  // button bytes.
  TInputResult GetDeviceState(void* state, uint32_t size);
  TKind Kind() const noexcept { return FKind; }

  static constexpr uint32_t kBufferSize = 16;

 private:
  friend class TKeyboardMouseSink;
  TBufferedInputDevice(TKeyboardMouseSink* sink, TKind kind) : FSink(sink), FKind(kind) {}
  void Push(const TInputRecord& r);

  TKeyboardMouseSink* FSink;
  TKind FKind;
  bool FAcquired = false;
  bool FLost = false;
  bool FOverflow = false;
  TInputRecord FRecords[kBufferSize]{};
  uint32_t FCount = 0;
};

class TKeyboardMouseSink {
 public:
  TKeyboardMouseSink() = default;
  ~TKeyboardMouseSink();
  TKeyboardMouseSink(const TKeyboardMouseSink&) = delete;
  TKeyboardMouseSink& operator=(const TKeyboardMouseSink&) = delete;

  // ---- fed by the view window
  void KeyEvent(uint32_t nativeScanCode, bool down, uint32_t time);
  void KeyCodeEvent(uint8_t code, bool down, uint32_t time);
  void MouseButton(int button, bool down, uint32_t time);
  void MouseMove(int32_t dx, int32_t dy, uint32_t time);
  // The pointer's position in the view (pixels): the change since the last
  // position becomes motion; the first position after the focus came
  // (or ever) only sets the origin.
  void MouseMoveTo(int32_t x, int32_t y, uint32_t time);
  void MouseWheel(int32_t angleDelta, uint32_t time);
  void FocusIn();
  void FocusOut();
  bool Focused() const;
  // The number the next record gets (0 is skipped); for tests of the
  // counter's wrap.
  void SetNextSequence(uint32_t sequence);

  // ---- devices for the input layer
  std::unique_ptr<TBufferedInputDevice> OpenKeyboard();
  std::unique_ptr<TBufferedInputDevice> OpenMouse();

 private:
  friend class TBufferedInputDevice;
  void Broadcast(TBufferedInputDevice::TKind kind, uint32_t offset, uint32_t data, uint32_t time);

  mutable std::mutex FLock;
  std::vector<TBufferedInputDevice*> FDevices;
  uint8_t FKeys[256]{};
  uint8_t FButtons[8]{};
  uint32_t FSequence = 0;
  bool FFocused = true;
  bool FHasPointer = false;
  int32_t FPointerX = 0, FPointerY = 0;
};

// The sink of the process, which the view window feeds.
TKeyboardMouseSink& SystemKeyboardMouse();
