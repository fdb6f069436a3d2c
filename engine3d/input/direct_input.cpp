/*
 * Manages which joystick is chosen, opens and closes the input devices, and owns the actions and
 * sources bound to them. The device list is built lazily: setters mark it dirty, and the next
 * query rebuilds it and picks the joystick again, from the registry or as the first device.
 * Initialize then opens keyboard and mouse and copies what the polling thread needs out of the
 * chosen description, so that later changes to the list do not reach a running thread. Finalize
 * closes the devices again and has to come before the descriptions are freed.
 */
#include "engine3d/input/direct_input.h"

#include <algorithm>
#include <cstring>

#include "engine3d/device/d3d_viewer.h"
#include "engine3d/input/input_sources.h"
#include "foundation/registry_settings.h"
#include "platform/core/clocks.h"
#include "platform/core/typinfo.h"
#include "platform/input/labjack_library.h"

namespace {
// The list is built on the first call and lives until the program ends, so the returned pointer
// stays valid. The last value of each entry equals the field's initial value in the class.
const TPropList* DirectInputProps() {
  static const TPropList list{
      Prop::Bool("UseRegistry", &TDirectInput::UseRegistry, &TDirectInput::SetUseRegistry, false),
      Prop::Bool("UseLabJacks", &TDirectInput::UseLabJacks, &TDirectInput::SetUseLabJacks, false),
      Prop::Bool("ReverseXAxis", &TDirectInput::ReverseXAxis, &TDirectInput::SetReverseXAxis, false),
  };
  return &list;
}
}  // namespace
KV_IMPLEMENT_CLASS_PROPS(TDirectInput, TPersistent, &DirectInputProps)

namespace {

constexpr const char* kDevicesKey = "Devices";

// Hardware is left alone while the owner is loading or being designed. A missing owner does not
// count as busy.
bool OwnerBusy(TComponent* owner) {
  return owner && (owner->ComponentState().Contains(csLoading) || owner->ComponentState().Contains(csDesigning));
}

}  // namespace

TDirectInput::TDirectInput(TComponent* owner) : FOwner(owner) {}

TDirectInput::~TDirectInput() {
  // Comes first so that the polling thread is joined and the devices are closed before anything
  // they work with is freed.
  Finalize();
  // Each object takes itself out of the lists while it is freed.
  while (!FActions.empty()) delete FActions.back();
  while (!FAxisSources.empty()) delete FAxisSources.back();
  while (!FButtonSources.empty()) delete FButtonSources.back();
  FreeDevices();
}

uint32_t TDirectInput::Now() const noexcept { return FClock ? FClock() : timeGetTime(); }

// Only marks the list as stale; the new provider is asked at the next query. The provider is not
// owned.
void TDirectInput::SetJoystickProvider(TJoystickProvider* provider) noexcept {
  FProvider = provider;
  FHardwareDirty = true;
}

// ---- devices

void TDirectInput::FreeDevices() {
  // Points into FDevices, so it is cleared with it. SetJoystick is not used here because it would
  // overwrite the stored choice in the registry.
  FJoystick = nullptr;
  FDevices.clear();
}

void TDirectInput::UpdateAvailableHardware() {
  if (!FHardwareDirty || OwnerBusy(FOwner)) return;
  // Cleared before the work starts because RestoreJoystick and the queries it uses call back into
  // this method; with the flag still set they would recurse without end. If the owner is busy the
  // flag stays set and a later call does the listing.
  FHardwareDirty = false;
  FreeDevices();
  TJoystickProvider& provider = FProvider ? *FProvider : SystemJoysticks();
  for (const TJoystickInfo& info : provider.Enumerate()) {
    auto desc = std::make_unique<TDIDeviceDesc>();
    desc->Caps.Flags = 1;       // attached
    desc->Caps.DevType = 0x14;  // joystick
    desc->Caps.Axes = info.Axes;
    // Larger counts are cut: a controller with 40 buttons is listed with 32.
    desc->Caps.Buttons = std::min<uint32_t>(info.Buttons, 32);
    desc->Caps.POVs = std::min<uint32_t>(info.Hats, 4);
    desc->Name = info.Name;
    static_assert(sizeof desc->InstanceGuid == sizeof info.InstanceGuid);
    std::memcpy(&desc->InstanceGuid, info.InstanceGuid.data(), sizeof desc->InstanceGuid);
    desc->Controller = info;
    FDevices.push_back(std::move(desc));
  }
  // The boxes follow the game controllers, so GetFirstDevice gives a box only when no controller
  // is listed. Among themselves they are added from the last reported to the first.
  if (FUseLabJacks) {
    int32_t count = 0;
    std::vector<int32_t> serials, ids;
    if (LabJackListAll(count, serials, ids))
      for (int32_t i = count - 1; i >= 0; --i)
        FDevices.push_back(TDIDeviceDesc::CreateLabJack(serials[size_t(i)], ids[size_t(i)]));
  }
  RestoreJoystick();
}

// Picks the joystick after a rebuild. With the registry in use, a stored device that is not
// attached leaves no joystick; there is no fall-back to the first one.
void TDirectInput::RestoreJoystick() {
  UpdateAvailableHardware();
  TDIDeviceDesc* chosen = nullptr;
  if (FUseRegistry) {
    TGUID guid{};
    RegReadGUID(rsUserProgram, kDevicesKey, "Joystick", TGUID{}, guid);
    // Sets the field directly, since the value has just come from the registry and need not be
    // written back.
    FReverseXAxis = RegReadBool(rsUserProgram, kDevicesKey, "ReverseXAxis", false);
    int32_t index = -1;
    if (!(guid == TGUID{}) && FindDevice(guid, index)) chosen = FDevices[size_t(index)].get();
  } else {
    chosen = GetFirstDevice();
  }
  // A rebuild has left FJoystick null, so passing null returns early and the stored GUID of an
  // unplugged device survives.
  SetJoystick(chosen);
}

int32_t TDirectInput::GetDeviceCount() {
  UpdateAvailableHardware();
  return int32_t(FDevices.size());
}

// The description belongs to the list, so the pointer holds only until the next rebuild.
TDIDeviceDesc* TDirectInput::GetDevice(int32_t index) {
  UpdateAvailableHardware();
  if (index < 0 || size_t(index) >= FDevices.size()) throw EListError("List index out of bounds (%d)", index);
  return FDevices[size_t(index)].get();
}

TDIDeviceDesc* TDirectInput::GetFirstDevice() {
  UpdateAvailableHardware();
  return FDevices.empty() ? nullptr : FDevices.front().get();
}

// Searches from the back, so of equal GUIDs the last one listed is found. On failure the index is
// set to -1.
bool TDirectInput::FindDevice(const TGUID& guid, int32_t& index) {
  UpdateAvailableHardware();
  for (size_t i = FDevices.size(); i-- > 0;)
    if (FDevices[i]->InstanceGuid == guid) {
      index = int32_t(i);
      return true;
    }
  index = -1;
  return false;
}

// Records the choice but opens nothing. With the registry in use, choosing null stores an empty
// GUID.
void TDirectInput::SetJoystick(TDIDeviceDesc* desc) {
  if (desc == FJoystick) return;
  FJoystick = desc;
  if (FUseRegistry) RegWriteGUID(rsUserProgram, kDevicesKey, "Joystick", desc ? desc->InstanceGuid : TGUID{});
}

// ---- settings

void TDirectInput::SetUseRegistry(bool value) {
  if (value == FUseRegistry) return;
  FUseRegistry = value;
  FHardwareDirty = true;
  RestoreJoystick();
}

void TDirectInput::SetUseLabJacks(bool value) {
  if (value == FUseLabJacks) return;
  FUseLabJacks = value;
  FHardwareDirty = true;
  RestoreJoystick();
}

void TDirectInput::SetReverseXAxis(bool value) {
  if (value == FReverseXAxis) return;
  FReverseXAxis = value;
  if (FUseRegistry) RegWriteBool(rsUserProgram, kDevicesKey, "ReverseXAxis", value);
}

// Sources keep a scale of their own, so a changed sensitivity takes effect only once they have
// been updated here.
void TDirectInput::RecomputeScales() {
  for (size_t i = FButtonSources.size(); i-- > 0;) FButtonSources[i]->UpdateScale();
  for (size_t i = FAxisSources.size(); i-- > 0;) FAxisSources[i]->UpdateScale();
}

void TDirectInput::SetKeySensitivity(float value) {
  if (value == FKeySensitivity) return;
  FKeySensitivity = value;
  RecomputeScales();
}

void TDirectInput::SetJoystickSensitivity(float value) {
  if (value == FJoystickSensitivity) return;
  FJoystickSensitivity = value;
  RecomputeScales();
}

void TDirectInput::SetMouseSensitivity(float value) {
  if (value == FMouseSensitivity) return;
  FMouseSensitivity = value;
  RecomputeScales();
}

void TDirectInput::SetWheelSensitivity(float value) {
  if (value == FWheelSensitivity) return;
  FWheelSensitivity = value;
  RecomputeScales();
}

// ---- opening

void TDirectInput::Initialize() {
  if (FInitialized) return;
  UpdateAvailableHardware();
  // Set before the devices are opened, so that Finalize still closes what is open if a later step
  // throws. Until then another Initialize does nothing.
  FInitialized = true;
  CreateKeyboardDevice();
  CreateMouseDevice();
  InitializeJoystick();
}

void TDirectInput::CreateKeyboardDevice() {
  FKeyboard.reset();
  bool form = false;
  // Walks up the owners until a viewer form is found; the form need not be the direct owner.
  for (TComponent* c = FOwner; c && !form; c = c->Owner()) form = dynamic_cast<TD3DViewerForm*>(c) != nullptr;
  // Keyboard and mouse come from the view's window: without its form
  // there is nothing to listen to.
  if (!form)
    throw EDirectInputError(
        "CreateKeyboardDevice(SetCooperativeLevel): An invalid parameter was passed to the returning function, "
        "or the object was not in a state that permitted the function to be called");
  FKeyboard = (FSink ? *FSink : SystemKeyboardMouse()).OpenKeyboard();
  FKeyboard->Acquire();
}

// Has no form check of its own and relies on CreateKeyboardDevice having passed first.
void TDirectInput::CreateMouseDevice() {
  FMouse.reset();
  FMouse = (FSink ? *FSink : SystemKeyboardMouse()).OpenMouse();
  FMouse->Acquire();
}

void TDirectInput::InitializeJoystick() {
  // Having no joystick is not an error: keyboard and mouse work and no thread is started.
  if (!FJoystick) return;
  // The thread works on these copies because a rebuild of the list frees the description.
  FThreadIsLabJack = FJoystick->IsLabJack;
  FThreadCaps = FJoystick->Caps;
  if (FJoystick->IsLabJack) {
    FThreadSerial = FJoystick->SerialNumber();
    if (FJoystick->Calibration) FThreadCalibration = *FJoystick->Calibration;
  } else {
    FThreadController = FJoystick->Controller;
    TJoystickProvider& provider = FProvider ? *FProvider : SystemJoysticks();
    // Opened before the thread starts, so a missing device is reported to the caller of
    // Initialize.
    FJoystickDevice = provider.Open(FThreadController);
    if (!FJoystickDevice)
      throw EDirectInputError("TDirectInput.InitializeJoystick(CreateDevice): The device is not attached");
  }
  StartJoystickThread();
}

// May be called repeatedly, and the destructor relies on that; only the first call after
// Initialize does anything.
void TDirectInput::Finalize() {
  if (!FInitialized) return;
  FInitialized = false;
  FKeyboard.reset();
  FMouse.reset();
  StopJoystickThread();
}

// ---- bindings

TDirectInputAction* TDirectInput::AddAction() {
  auto* a = new TDirectInputAction(this);
  FActions.push_back(a);
  // A new action starts as a press action; the release list is not touched here.
  FPressActions.push_back(a);
  return a;
}

TDIButtonSource* TDirectInput::AddButtonSource() {
  auto* s = new TDIButtonSource(this);
  FButtonSources.push_back(s);
  // The first scale is set here; later sensitivity changes go through RecomputeScales.
  s->UpdateScale();
  return s;
}

TDIAxisSource* TDirectInput::AddAxisSource() {
  auto* s = new TDIAxisSource(this);
  FAxisSources.push_back(s);
  s->UpdateScale();
  return s;
}

// Takes the action out of the three lists without freeing it, and an action missing from a list is
// no error. The destructor's loop ends only because the entries disappear.
void TDirectInput::RemoveAction(TDirectInputAction* action) {
  std::erase(FActions, action);
  std::erase(FPressActions, action);
  std::erase(FReleaseActions, action);
}

void TDirectInput::RemoveSource(TDISource* source) {
  // Compared as addresses: the source may be half destroyed.
  const void* p = source;
  // The base pointer does not say which kind of source it is, so both lists are searched.
  std::erase_if(FAxisSources, [p](TDIAxisSource* s) { return static_cast<const void*>(s) == p; });
  std::erase_if(FButtonSources, [p](TDIButtonSource* s) { return static_cast<const void*>(s) == p; });
}
