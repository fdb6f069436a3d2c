// The input object: one per simulation loop. It opens the keyboard and the
// mouse (fed by the view window through the keyboard and mouse sink), lists
// the attached game controllers (and, when asked, the analogue LabJack
// boxes), opens the chosen one as the joystick and polls it on a thread of
// its own, keeps the up/down state of every input code and the modifier
// state, and hands all input to the actions, sources and controllers.
//
// Once per frame the loop calls Poll: the joystick's queued button events,
// the keyboard's and the mouse's buffered records are merged by their
// sequence numbers and dispatched; joystick axes are filtered and
// dispatched from the state the thread publishes.
//
// Settings (per-user program key, "Devices", while UseRegistry): the
// chosen joystick's "Joystick" instance GUID and "ReverseXAxis".
//
// Everything runs on the main thread except the polling thread, which only
// reads the joystick and queues its events under the object's lock. The
// thread is stopped and joined by Finalize.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine3d/input/input_codes.h"
#include "engine3d/scenegraph/siminfo.h"
#include "foundation/interfaces.h"
#include "platform/core/classes.h"
#include "platform/core/delegates.h"
#include "platform/core/exceptions.h"
#include "platform/input/joysticks.h"
#include "platform/input/keyboard_mouse.h"

KV_EXCEPTION(EDirectInputError, Exception)

class TDirectInput;
class TDirectInputAction;
class TDISource;
class TDIButtonSource;
class TDIAxisSource;

// Btn is the input code; Time milliseconds of timeGetTime.
using TDIButtonEvent =
    TDelegate<void(TObject* Sender, uint16_t Btn, const TDIShiftStates& ShiftState, uint32_t Time)>;

// A device's capabilities record (44 bytes).
struct TDIDevCaps {
  uint32_t Size = 44;
  uint32_t Flags = 0;
  uint32_t DevType = 0;
  uint32_t Axes = 0;
  uint32_t Buttons = 0;
  uint32_t POVs = 0;
  uint32_t FFSamplePeriod = 0;
  uint32_t FFMinTimeResolution = 0;
  uint32_t FirmwareRevision = 0;
  uint32_t HardwareRevision = 0;
  uint32_t FFDriverVersion = 0;
};
static_assert(sizeof(TDIDevCaps) == 44);

// One axis of a LabJack box: volts at the centre and the ends. The scales
// are kept in double precision so that the halfway points round as the
// calibration promises (5 V of -10..10 gives 49152).
struct TLabJackAxisCalibration {
  float Center = 0, Min = 0, Max = 0;
  bool Reverse = false;
  double ScaleLow = 0, ScaleHigh = 0;
};

// Volts as 0..65535: 0 at Min and below, 32768 at Center, 65535 at Max
// and above, linear between (nearest, ties to even); mirrored when
// Reverse. A value that is not a number reads as the centre.
int32_t LabJackVoltageToRaw(const TLabJackAxisCalibration& axis, float volts) noexcept;

// A device that can serve as the joystick.
class TDIDeviceDesc {
 public:
  TDIDeviceDesc() = default;
  TDIDeviceDesc(const TDIDeviceDesc&) = delete;
  TDIDeviceDesc& operator=(const TDIDeviceDesc&) = delete;

  TDIDevCaps Caps;
  bool IsLabJack = false;
  std::string Name;
  TGUID InstanceGuid{};
  // Game controllers: what the platform needs to open it.
  TJoystickInfo Controller;
  // LabJack boxes only.
  int32_t LocalID = 0;
  std::unique_ptr<std::array<TLabJackAxisCalibration, 8>> Calibration;

  // ---- LabJack boxes
  // Name "LabJack <id> (SerialNr <serial>)", the serial in the GUID's
  // first four bytes, and the calibration read (and written back) under
  // "LabJack\<serial as 8 hex digits>".
  static std::unique_ptr<TDIDeviceDesc> CreateLabJack(int32_t serial, int32_t localID);
  int32_t SerialNumber() const noexcept;
  std::string RegistryKey() const;
  void LoadAxisCalibration(const std::string& key, int axis);
  // Values not in the order Min < Center < Max become -10, 0, 10.
  void SetAxisCalibration(int axis, bool reverse, float center, float min, float max);
  void SaveAxisCalibration(int axis);
  // Volts as 0..65535 through the axis's calibration (32768 at Center).
  int32_t VoltageToRaw(int axis, float volts) const;
};

// One input event (20 bytes), in the per-frame queues and the thread's.
struct TInputEvent {
  uint16_t Kind;       // 1 button down, 2 button up, 16 axis motion
  uint16_t Code;       // input code, or the axis kind of an axis event
  uint32_t TimeStamp;  // ms of timeGetTime
  uint32_t Sequence;   // 0 for joystick events and made-up ones
  float Delta;         // axis: change since the last event of the axis
  float Value;         // axis: position 0..1 (0 for the mouse)
};
static_assert(sizeof(TInputEvent) == 20);

inline constexpr uint16_t ekButtonDown = 1, ekButtonUp = 2, ekAxis = 16;

// Axis kinds.
inline constexpr uint8_t akMouseX = 0, akMouseY = 1, akMouseWheel = 2, akJoyX = 3, akJoyY = 4, akJoyZ = 5,
                         akJoyRx = 6, akJoyRy = 7, akJoyRz = 8, akSlider0 = 9, akSlider1 = 10, akHat0 = 11;

class TDirectInput : public TPersistent {
  KV_CLASS(TDirectInput, TPersistent)
 public:
  // Opens nothing and lists nothing yet.
  explicit TDirectInput(TComponent* owner);
  // Finalize, then frees the actions, sources and device descriptions.
  ~TDirectInput() override;

  // Opens the keyboard and mouse and the chosen joystick and starts the
  // polling thread (when a joystick is chosen). Without a form on the
  // owner chain: EDirectInputError naming the keyboard's set-up.
  void Initialize();
  // Closes the devices and joins the thread.
  void Finalize();
  bool Initialized() const noexcept { return FInitialized; }

  // ---- devices
  void UpdateAvailableHardware();
  int32_t GetDeviceCount();
  // Index 0 .. count - 1 (others: EListError).
  TDIDeviceDesc* GetDevice(int32_t index);
  TDIDeviceDesc* GetFirstDevice();
  bool FindDevice(const TGUID& guid, int32_t& index);
  TDIDeviceDesc* Joystick() const noexcept { return FJoystick; }
  // The device in use changes at the next Initialize.
  void SetJoystick(TDIDeviceDesc* desc);

  // ---- settings
  bool UseRegistry() const noexcept { return FUseRegistry; }
  void SetUseRegistry(bool value);
  bool UseLabJacks() const noexcept { return FUseLabJacks; }
  void SetUseLabJacks(bool value);
  bool ReverseXAxis() const noexcept { return FReverseXAxis; }
  void SetReverseXAxis(bool value);
  float KeySensitivity() const noexcept { return FKeySensitivity; }
  float JoystickSensitivity() const noexcept { return FJoystickSensitivity; }
  float MouseSensitivity() const noexcept { return FMouseSensitivity; }
  float WheelSensitivity() const noexcept { return FWheelSensitivity; }
  void SetKeySensitivity(float value);
  void SetJoystickSensitivity(float value);
  void SetMouseSensitivity(float value);
  void SetWheelSensitivity(float value);

  // Set while a menu, a modal window or a text field has the keyboard:
  // presses start nothing (releases still release held sources).
  bool KeyboardCaptured = false;
  const TDIShiftStates& ShiftState() const noexcept { return FShiftState; }
  bool Paused() const noexcept { return FPaused; }
  bool KeyDown(uint16_t code) const noexcept { return code < kInputCodeCount && FKeyDown[code]; }
  uint32_t KeyTime(uint16_t code) const noexcept { return code < kInputCodeCount ? FKeyTime[code] : 0; }

  // ---- per frame
  void Poll(const TSimInfo& simInfo);
  // An absolute axis kind's position 0..1 (hats: 0..35999 hundredths of a
  // degree as 0..1); 0 for other kinds. Only the low 7 bits count.
  float GetAxisValue(uint8_t axisKind);

  // ---- bindings (owned by this object; freeing one early is allowed)
  TDirectInputAction* AddAction();
  TDIButtonSource* AddButtonSource();
  TDIAxisSource* AddAxisSource();
  void RemoveAction(TDirectInputAction* action);
  void RemoveSource(TDISource* source);
  const std::vector<TDirectInputAction*>& Actions() const noexcept { return FActions; }

  TDIButtonEvent OnButtonDown;
  TDIButtonEvent OnButtonUp;

  // ---- platform
  // The sink the view window feeds (the process's sink unless set) and the
  // controller list (the Linux event devices unless set); set them before
  // Initialize.
  void SetKeyboardMouse(TKeyboardMouseSink* sink) noexcept { FSink = sink; }
  void SetJoystickProvider(TJoystickProvider* provider) noexcept;
  // The millisecond clock (timeGetTime unless set).
  void SetClock(uint32_t (*clock)()) noexcept { FClock = clock; }
  uint32_t Now() const noexcept;
  bool ThreadRunning() const noexcept { return FThread.joinable() && !FThreadFinished; }

  // ---- helpers of the event merge, exposed for their tests
  // True when a comes before b: b lies at most 2^27 ahead of a, or a lies
  // more than 2^27 ahead of b (b has wrapped past the top).
  static bool SequenceBefore(uint32_t a, uint32_t b) noexcept;
  // Removes one- and two-sample spikes larger than Threshold and smooths
  // with TimeConstant, one sample late.
  static float FilterAxis(int32_t (&hist)[4], int32_t raw, float threshold, float previous, float timeConstant,
                          float dt) noexcept;

  static constexpr int kQueueSize = 16;

 private:
  friend class TDirectInputAction;
  friend class TDISource;
  friend class TDIButtonSource;
  friend class TDIAxisSource;

  void RestoreJoystick();
  void FreeDevices();
  void RecomputeScales();
  void CreateKeyboardDevice();
  void CreateMouseDevice();
  void InitializeJoystick();
  void StartJoystickThread();
  void StopJoystickThread();
  void JoystickThread();
  bool ReadState(TJoyState& state);
  void QueueJoystickEvent(bool down, uint32_t time, uint16_t code);
  int ReadJoystickEvents(TInputEvent* events);
  int ReadKeyboard(TInputEvent* events);
  int ReadMouse(TInputEvent* events);
  void ResyncKeyboard();
  void ResyncMouse();
  void DispatchEvent(const TInputEvent& e);
  void ButtonDown(uint16_t code, uint32_t time);
  void ButtonUp(uint16_t code, uint32_t time);
  void DispatchAxis(uint8_t axisKind, float delta, float value);
  // Whether a matching action runs now: not while the keyboard is
  // captured, and only the paused-state actions while paused.
  bool Runs(const TDirectInputAction& a) const noexcept;
  bool RunPressActions(uint16_t code);
  bool RunReleaseActions(uint16_t code);
  void CheckButtonSources(uint32_t time);

  TComponent* FOwner;
  bool FInitialized = false;
  bool FHardwareDirty = true;
  bool FUseRegistry = false;
  bool FUseLabJacks = false;
  bool FReverseXAxis = false;
  bool FPaused = false;
  float FKeySensitivity = 1, FJoystickSensitivity = 1, FMouseSensitivity = 1, FWheelSensitivity = 1;
  std::vector<std::unique_ptr<TDIDeviceDesc>> FDevices;
  TDIDeviceDesc* FJoystick = nullptr;

  std::vector<TDirectInputAction*> FActions;  // owned
  std::vector<TDirectInputAction*> FPressActions;
  std::vector<TDirectInputAction*> FReleaseActions;
  std::vector<TDIAxisSource*> FAxisSources;      // owned
  std::vector<TDIButtonSource*> FButtonSources;  // owned

  bool FKeyDown[kInputCodeCount]{};
  uint32_t FKeyTime[kInputCodeCount]{};
  TDIShiftStates FShiftState;

  TKeyboardMouseSink* FSink = nullptr;
  TJoystickProvider* FProvider = nullptr;
  uint32_t (*FClock)() = nullptr;
  std::unique_ptr<TBufferedInputDevice> FKeyboard;
  std::unique_ptr<TBufferedInputDevice> FMouse;

  // ---- shared with the polling thread, under FLock
  std::mutex FLock;
  std::condition_variable FWake;
  int32_t FEventCount = 0;
  TInputEvent FEventQueue[kQueueSize]{};
  TJoyState FJoyState{};
  // ---- the thread's own (set before it starts)
  std::unique_ptr<TJoystickDevice> FJoystickDevice;
  TJoystickInfo FThreadController;
  bool FThreadIsLabJack = false;
  TDIDevCaps FThreadCaps;
  int32_t FThreadSerial = 0;
  std::array<TLabJackAxisCalibration, 8> FThreadCalibration{};
  uint32_t FPeriod = 20;
  std::thread FThread;
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FThreadFinished{true};
  // ---- main-thread copies of the joystick
  int32_t FHistX[4]{}, FHistY[4]{};
  float FLastX = 0, FLastY = 0;
  TJoyState FLastJoyState{};
  uint32_t FLastReadTime = 0;
};
