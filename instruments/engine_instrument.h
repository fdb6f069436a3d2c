// TEngineInstr: the common base of the seven engine dashboards. It holds
// the bound boat, up to two fuel engines, the fuel tank and the bow
// thruster, commands ignition, starter and clutch, sounds the engine alarm
// while an ignition is on over a standing engine, and stores the engines'
// state in the situation file.
//
// The engine keeps a Declutched flag: a dashboard's "engaged" is its
// opposite, so GetGear1 answers true in gear and SetClutch1(false)
// declutches. "Clutched1" in the file keeps the engine's own flag, so a
// file without it leaves the engine in gear.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "instruments/d2d_instrument.h"

class TBoat;
class TBowScrew;
class TFuelEngine;
class TSound;
class TTank;

class TEngineInstr : public TD2DInstrument {
  KV_CLASS(TEngineInstr, TD2DInstrument)
 public:
  TEngineInstr(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
               const TD2DInstrumentStyle& Style);
  ~TEngineInstr() override;

  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void StartSound() override;
  void StopSound() override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;

  virtual void SetAuxiliaryPart(TBowScrew* Part);
  virtual void SetClutch1(bool Engaged);
  virtual void SetClutch2(bool Engaged);
  virtual void SetContact1(bool On);
  virtual void SetContact2(bool On);
  virtual void SetEngine1(TFuelEngine* Engine);
  virtual void SetEngine2(TFuelEngine* Engine);

  void StartEngine1();
  void StopEngine1();
  void StartEngine2();
  void StopEngine2();
  void SwitchEngine1(bool On) { On ? StartEngine1() : StopEngine1(); }
  void SwitchEngine2(bool On) { On ? StartEngine2() : StopEngine2(); }
  // True while the engine is in gear; false without an engine.
  bool GetGear1() const;
  bool GetGear2() const;
  bool AlarmPlaying() const;

  TBowScrew* AuxiliaryPart() const { return FAuxiliaryPart; }
  TFuelEngine* Engine1() const { return FEngine1; }
  TFuelEngine* Engine2() const { return FEngine2; }

  // Not owned; written by the panel.
  TBoat* Boat = nullptr;
  TTank* FuelTank = nullptr;
  bool Contact1 = false, Contact2 = false;
  TD2DNotifyEvent OnLights;
  // Seconds the alarm condition has lasted.
  float AlarmTime = 0;
  // While true, a change of the variant's levers for that engine is passed
  // on to the boat; cleared while the dashboard moves them itself.
  bool LeverInput1 = true, LeverInput2 = true;

 protected:
  void SetClutch(TFuelEngine* Engine, bool Engaged);
  void SetContact(TFuelEngine* Engine, bool& Contact, bool On);
  void SwitchStarter(TFuelEngine* Engine, bool On);
  void PlayClick();
  std::unique_ptr<TSound> MakeSound(const std::string& FileName, bool Looping);

  TBowScrew* FAuxiliaryPart = nullptr;
  TFuelEngine* FEngine1 = nullptr;
  TFuelEngine* FEngine2 = nullptr;
  std::string FEngineAlarmSound, FClickSound, FLeverEndSound;
  std::unique_ptr<TSound> FEngineAlarm, FClick, FLeverEnd;
};
