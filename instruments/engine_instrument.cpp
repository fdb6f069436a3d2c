/*
 * Passes a dashboard's ignition, clutch and starter commands to up to two bound engines, and
 * sounds a buzzer when one stands still with its ignition on. The numbered public methods pick an
 * engine and hand it to a shared helper, which does nothing to a missing engine. State is mostly
 * read back from the engine instead of being copied here. Sounds exist only between StartSound and
 * StopSound, so code that plays them first tests the pointer. Engines must be bound before
 * LoadSettings, which skips an empty slot.
 */
#include "instruments/engine_instrument.h"

#include <cmath>

#include "boat/fuel_engines.h"
#include "boat/tanks.h"
#include "engine3d/scenegraph/siminfo.h"
#include "engine3d/sound/sounds.h"
#include "foundation/ini_file.h"
#include "instruments/instrument_panel.h"

KV_IMPLEMENT_CLASS(TEngineInstr, TD2DInstrument)

namespace {
// Seconds the buzzer sounds at the start of each alarm.
constexpr float AlarmSeconds = 10;
// Hundredths of a decibel: 20 dB below full.
constexpr int32_t AlarmVolume = -2000;

// The ignition is on, the engine stands still and nobody is starting it.
bool AlarmCondition(const TFuelEngine* E) {
  if (!E) return false;
  const uint16_t s = E->State();
  // Standing still means at most a tenth of MinRPM: with MinRPM 800, the condition holds at 80 rpm
  // and below. A start request suppresses it while the engine is being cranked.
  return (s & esContact) && 0.1f * E->MinRPM >= E->RPM() && !(s & esStartRequested);
}

// Key("Throttle", 2) gives "Throttle2".
std::string Key(const char* Name, int Engine) { return Name + std::to_string(Engine); }
}  // namespace

TEngineInstr::TEngineInstr(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                           const TD2DInstrumentStyle& Style)
    : TD2DInstrument(Direct3D, DirectInput, DirectSound, Style),
      FEngineAlarmSound(Style.EngineAlarmSound),
      FClickSound(Style.ClickSound),
      FLeverEndSound(Style.LeverEndSound) {}

// The call belongs in this body because this class's members are still alive here; by the time a
// base destructor runs they are gone.
TEngineInstr::~TEngineInstr() { DestroyTree(); }

std::unique_ptr<TSound> TEngineInstr::MakeSound(const std::string& FileName, bool Looping) {
  TDirectSound* ds = DirectSound();
  // Without a sound device or a file name the result is null, which callers treat as silence.
  if (!ds || FileName.empty()) return nullptr;
  try {
    auto s = TSound::CreateSound(ds, FileName, Looping, 1);
    if (s && Panel) s->SetSoundGroup(Panel->SoundGroup);
    return s;
  } catch (const std::exception&) {
    // A missing or broken sound file leaves the dashboard silent.
    return nullptr;
  }
}

void TEngineInstr::StartSound() {
  TD2DInstrument::StartSound();
  FEngineAlarm = MakeSound(FEngineAlarmSound, true);
  if (FEngineAlarm) FEngineAlarm->SetVolume(AlarmVolume);
  FClick = MakeSound(FClickSound, false);
  FLeverEnd = MakeSound(FLeverEndSound, false);
}

void TEngineInstr::StopSound() {
  // Destroying the sounds leaves null pointers, so later clicks and alarm checks do nothing.
  FEngineAlarm.reset();
  FClick.reset();
  FLeverEnd.reset();
  TD2DInstrument::StopSound();
}

void TEngineInstr::PlayClick() {
  if (FClick) FClick->Play();
}

void TEngineInstr::StartSimulation(const TSimInfo& SimInfo) {
  TD2DInstrument::StartSimulation(SimInfo);
  // Every simulation starts with a full tank.
  if (FuelTank) FuelTank->AddFluid(FuelTank->MaxVolume);
}

bool TEngineInstr::AlarmPlaying() const { return FEngineAlarm && FEngineAlarm->IsPlaying(); }

void TEngineInstr::Simulate(const TSimInfo& SimInfo) {
  TD2DInstrument::Simulate(SimInfo);
  // One timer serves both engines, so it returns to zero only when neither meets the condition.
  if (AlarmCondition(FEngine1) || AlarmCondition(FEngine2)) {
    // The time is tested before DT is added. With DT 0.5 the buzzer starts at 0, the step that
    // finds exactly 10 changes nothing, and the next finds 10.5 and stops it.
    if (AlarmTime > AlarmSeconds) {
      if (FEngineAlarm && FEngineAlarm->IsPlaying()) FEngineAlarm->Stop();
    } else if (AlarmTime < AlarmSeconds && FEngineAlarm && !FEngineAlarm->IsPlaying()) {
      FEngineAlarm->Play();
    }
    AlarmTime += SimInfo.DT;
  } else {
    if (FEngineAlarm && FEngineAlarm->IsPlaying()) FEngineAlarm->Stop();
    AlarmTime = 0;
  }
}

void TEngineInstr::SetAuxiliaryPart(TBowScrew* Part) { FAuxiliaryPart = Part; }

void TEngineInstr::SetEngine1(TFuelEngine* Engine) {
  // Binding the same engine again must not reset its throttle; a newly bound one starts at zero.
  if (Engine == FEngine1) return;
  FEngine1 = Engine;
  if (Engine) Engine->SetThrottle(0);
}

void TEngineInstr::SetEngine2(TFuelEngine* Engine) {
  if (Engine == FEngine2) return;
  FEngine2 = Engine;
  if (Engine) Engine->SetThrottle(0);
}

void TEngineInstr::SetContact(TFuelEngine* Engine, bool& Contact, bool On) {
  // Compared with the engine's own flag: after a load that started the
  // engine without a saved contact, the key must still switch it off.
  const bool engineOn = Engine && (Engine->State() & esContact);
  // With no engine the stored Contact is the only reference. If Contact is false but the engine's
  // ignition is on, switching off still gets through.
  if (Engine ? On == engineOn : On == Contact) return;
  Contact = On;
  if (Engine) Engine->SetContact(On);
}

void TEngineInstr::SetContact1(bool On) { SetContact(FEngine1, Contact1, On); }
void TEngineInstr::SetContact2(bool On) { SetContact(FEngine2, Contact2, On); }

void TEngineInstr::SetClutch(TFuelEngine* Engine, bool Engaged) {
  if (!Engine) return;
  const bool was = Engine->Declutched();
  // The engine refuses the change away from neutral.
  Engine->SetClutch(!Engaged);
  // The click follows the state read back, so a refused or repeated command stays silent.
  if (Engine->Declutched() != was) PlayClick();
}

void TEngineInstr::SetClutch1(bool Engaged) { SetClutch(FEngine1, Engaged); }
void TEngineInstr::SetClutch2(bool Engaged) { SetClutch(FEngine2, Engaged); }

bool TEngineInstr::GetGear1() const { return FEngine1 && !FEngine1->Declutched(); }
bool TEngineInstr::GetGear2() const { return FEngine2 && !FEngine2->Declutched(); }

void TEngineInstr::SwitchStarter(TFuelEngine* Engine, bool On) {
  if (!Engine) return;
  // Unlike the clutch, the starter clicks on each command, whether or not the engine's state
  // changes.
  PlayClick();
  Engine->SetStarter(On);
}

void TEngineInstr::StartEngine1() { SwitchStarter(FEngine1, true); }
void TEngineInstr::StopEngine1() { SwitchStarter(FEngine1, false); }
void TEngineInstr::StartEngine2() { SwitchStarter(FEngine2, true); }
void TEngineInstr::StopEngine2() { SwitchStarter(FEngine2, false); }

void TEngineInstr::LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) {
  TD2DInstrument::LoadSettings(Ini, Section);
  for (int n = 1; n <= 2; ++n) {
    TFuelEngine* e = n == 1 ? FEngine1 : FEngine2;
    if (!e) continue;
    // The key holds the engine's Declutched flag.
    const bool declutched = Ini.ReadBool(Section, Key("Clutched", n), false);
    // Going through the virtual setters lets a derived dashboard's override see the loaded values.
    n == 1 ? SetClutch1(!declutched) : SetClutch2(!declutched);
    const bool contact = Ini.ReadBool(Section, Key("Contact", n), false);
    n == 1 ? SetContact1(contact) : SetContact2(contact);
    double throttle = Ini.ReadFloat(Section, Key("Throttle", n), 0);
    // A damaged file can yield NaN or infinity, which must not reach the engine.
    if (!std::isfinite(throttle)) throttle = 0;
    if (Ini.ReadBool(Section, Key("Engine", n) + "On", false)) e->StartEngine(float(throttle));
  }
}

void TEngineInstr::SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) {
  TD2DInstrument::SaveSettings(Ini, Section, Flag);
  for (int n = 1; n <= 2; ++n) {
    const TFuelEngine* e = n == 1 ? FEngine1 : FEngine2;
    if (!e) continue;
    Ini.WriteBool(Section, Key("Clutched", n), e->Declutched());
    Ini.WriteFloat(Section, Key("Throttle", n), e->Throttle());
    // Taken from the engine, since Contact1 and Contact2 can differ from it.
    Ini.WriteBool(Section, Key("Contact", n), (e->State() & esContact) != 0);
    Ini.WriteBool(Section, Key("Engine", n) + "On", e->Running());
  }
}
