// TCompass: the boat's course on a turning card with a red needle, or as
// numbers with the user's variation. Course = Heading − Variation, both
// wrapped into [0, 2π); the autopilot reads Course.
//
// Angles wrap by a remainder, so a fed heading of any finite size lands
// in one turn; non-finite headings and variations are refused.
#pragma once

#include <memory>
#include <string>

#include "instruments/d2d_instrument.h"
#include "instruments/instrument_helpers.h"

class TSound;

// The compass's output record: the common head, then heading, deviation
// and variation in degrees and the validity mask 9.
struct TCompassOutputRecord {
  TOutputRecordHead Head{nullptr, 0, {'H', 'C'}, 6};
  float HeadingDegrees = 0, Deviation = 0, VariationDegrees = 0;
  uint32_t Valid = 9;
};

class TCompass : public TD2DInstrument {
  KV_CLASS(TCompass, TD2DInstrument)
 public:
  TCompass(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
           const TD2DInstrumentStyle& Style);
  ~TCompass() override;

  void Paint(int32_t X, int32_t Y) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSound() override;
  void StopSound() override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  const void* GetOutputRecord() override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;

  // Radians; DT unused (no smoothing).
  void SetHeading(float AHeading, float DT);
  void SetVariation(float Value);
  void SetOutputEnabled(bool Value);
  void VariationDownClick();
  void VariationUpClick();
  void PageButtonClick();

  // Radians in [0, 2π).
  float Heading = 0;
  float Course = 0;
  // Radians, no limit; and its magnitude in degrees for display.
  float Variation = 0;
  float VariationDegrees = 0;
  float CourseDegrees = 0;
  // 0 card, 1 numbers.
  uint8_t Page = 0;
  bool OutputEnabled = true;
  float OutputPeriod = 1.0f;
  TD2DImageButton *VariationDownButton = nullptr, *VariationUpButton = nullptr, *PageButton = nullptr;
  uint32_t DisplayBackColor = 0, TextColor = 0;

 private:
  // Degrees a variation button moves by at this click of its repeat.
  static float VariationStep(const TD2DImageButton* Button);

  std::string FClickSoundFile;
  std::unique_ptr<TSound> FClick;
  TCompassOutputRecord FOutput;
};

// Angle in radians into [0, 2π) by a remainder (any finite size).
float NormalizeAngle2Pi(float Angle);
