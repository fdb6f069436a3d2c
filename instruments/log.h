// TLog: the speed log. Shows the smoothed speed through the water in the
// speed display unit and the distance sailed since its last reset ("DMG")
// in the distance display unit; it integrates the distance itself each
// frame from |speed| x DT, so sailing astern counts forward too.
//
// The distance is summed in 64 bits: at sea a 32-bit sum of 0.1 m steps
// stops growing once it passes about 2000 km.
#pragma once

#include <memory>
#include <string>

#include "instruments/d2d_instrument.h"

class TSound;

class TLog : public TD2DInstrument {
  KV_CLASS(TLog, TD2DInstrument)
 public:
  TLog(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound, const TD2DInstrumentStyle& Style);
  ~TLog() override;

  void Paint(int32_t X, int32_t Y) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void StartSound() override;
  void StopSound() override;
  void Reset() override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;

  // Speed m/s, DT s: moves Speed towards it with 0.5 s smoothing.
  void SetSpeed(float NewSpeed, float DT);
  // Metres; a non-finite value is refused.
  void SetDistance(double D);
  void ResetButtonClick();

  // m/s, smoothed; and in the display unit, at most 99.9.
  float Speed = 0;
  float DisplaySpeed = 0;
  // Metres since the last reset; and in the display unit, at most 9999.99.
  double Distance = 0;
  float DisplayDistance = 0;
  TD2DImageButton* ResetButton = nullptr;
  uint32_t DisplayBackColor = 0, TextColor = 0;

 private:
  std::string FClickSoundFile;
  std::unique_ptr<TSound> FClick;
};
