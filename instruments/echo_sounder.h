// TEchoSounder: the depth under the boat (smoothed over 1 s) and a
// shallow-water alarm: while it is on and the depth is no more than the
// alarm depth, the face blinks in the alarm colour every 0.6 s and the
// alarm sound plays.
#pragma once

#include <memory>
#include <string>

#include "instruments/d2d_instrument.h"
#include "instruments/instrument_helpers.h"

class TSound;

// The depth output record: the common head, the depth in metres and the
// validity mask 7.
struct TDepthOutputRecord {
  TOutputRecordHead Head{nullptr, 0, {'S', 'D'}, 2};
  float Depth = 0;
  uint32_t Valid = 7;
};

class TEchoSounder : public TD2DInstrument {
  KV_CLASS(TEchoSounder, TD2DInstrument)
 public:
  TEchoSounder(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
               const TD2DInstrumentStyle& Style);
  ~TEchoSounder() override;

  void Paint(int32_t X, int32_t Y) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSound() override;
  void StopSound() override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  const void* GetOutputRecord() override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;

  // Step in the depth display unit.
  void IncreaseAlarmDepth(float Step);
  void DecreaseAlarmDepth(float Step);
  void SetAlarmActive(bool Value);
  // Metres, 0..9999.
  void SetAlarmDepth(float Value);
  // Metres (below 0 counts as 0), DT s.
  void SetDepth(float D, float DT);
  void SetOutputEnabled(bool Value);
  void AlarmButtonClick();
  void AlarmDepthUpClick();
  void AlarmDepthDownClick();
  bool AlarmPlaying() const;

  bool AlarmActive = false;
  float AlarmDepth = 0;
  float DisplayAlarmDepth = 0;
  // Metres, smoothed; and in the depth display unit.
  float Depth = 0;
  float DisplayDepth = 0;
  // Seconds since the last blink toggle.
  float BlinkTimer = 0;
  // The face shows the alarm colour.
  bool AlarmPhase = false;
  bool OutputEnabled = true;
  float OutputPeriod = 1.0f;
  TD2DImageButton *AlarmButton = nullptr, *AlarmDepthUpButton = nullptr, *AlarmDepthDownButton = nullptr;
  uint32_t DisplayBackColor = 0, TextColor = 0, AlarmFaceColor = 0;
  // Top-left, bottom-left, top-right, bottom-right of the style.
  std::array<uint32_t, 4> StyleFaceColors{};

 private:
  // The step of an alarm-depth button at this click of its repeat, in the
  // depth display unit.
  static float AlarmDepthStep(const TD2DImageButton* Button);
  void RestoreFace();

  std::string FAlarmSoundFile, FClickSoundFile;
  std::unique_ptr<TSound> FAlarm, FClick;
  TDepthOutputRecord FOutput;
};
