// TAutopilot: steers the boat through its steering input so that the
// reference angle of the lock mode meets the desired angle:
//   0 "COMPASS"   compass course       vs DesiredAngle
//   1 "GPS"       GPS course over ground vs DesiredAngle
//   2 "WIND VANE" meteo apparent wind angle vs DesiredAngle
//   3 "WAYPOINT"  compass course       vs the GPS bearing to its destination
// While the error stays outside ±1°, a quarter of it is averaged over
// half-second windows and becomes the offset Command (±30°); when it comes
// back inside, half the mean of the samples since the last window is
// applied once more (on the other side in the wind-vane mode). Helm
// follows Command at 20°/s, and the steering input follows trim ∓ Helm
// with a 1 s lag. The automatic trim (±15°) creeps towards the steering
// the boat holds while that stays within 10°.
//
// All angles are radians; errors wrap by a remainder and the hold button
// averages angles as unit vectors, so both behave across north.
#pragma once

#include <memory>
#include <string>

#include "instruments/d2d_instrument.h"
#include "instruments/instrument_helpers.h"

class TBoat;
class TCompass;
class TDIControllerAbs;
class TGPS;
class TMeteo;
class TSound;

class TAutopilot : public TD2DInstrument {
  KV_CLASS(TAutopilot, TD2DInstrument)
 public:
  TAutopilot(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
             const TD2DInstrumentStyle& Style);
  ~TAutopilot() override;

  void Paint(int32_t X, int32_t Y) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void StartSound() override;
  void StopSound() override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;

  // Engages or lets go (the situation file's "Active"). Not the
  // window's own activation, which the desktop changes with the focus.
  void SetEngaged(bool Value);
  // 0..3; any other value reads as 0.
  void SetLockMode(uint8_t Value);
  void SetDesiredAngle(float Value);
  void SetTrimAngle(float Value);
  void SetTrimAuto(bool Value);
  void UpdateButtons();
  void HoldButtonMouseDown();
  void HoldButtonMouseUp();
  // The reference angle of the lock mode; false when its instrument is
  // missing.
  bool ReferenceAngle(float& R) const;
  // The boat's steering input, or none.
  TDIControllerAbs* SteeringInput() const;

  // Linked by the panel; not owned.
  TCompass* Compass = nullptr;
  TMeteo* Meteo = nullptr;
  TGPS* GPS = nullptr;
  TBoat* Boat = nullptr;

  // Steering the boat.
  bool Engaged = false;
  uint8_t LockMode = 0;
  float TrimAngle = 0;
  bool TrimAuto = false;
  float DesiredAngle = 0;
  // Errors outside the band: seconds collected, samples, sum of 0.25 E.
  float ErrorWindowTime = 0;
  int32_t ErrorWindowCount = 0;
  float ErrorWindowSum = 0;
  // Offset asked for (±30°) and offset applied (rate-limited).
  float Command = 0;
  float Helm = 0;
  // The reference angles while the hold button is down.
  TAngleMean Hold;
  bool Holding = false;
  TD2DImageButton *ActiveButton = nullptr, *TrimRightButton = nullptr, *TrimLeftButton = nullptr,
                  *AngleLeftButton = nullptr, *AngleRightButton = nullptr, *ModeButton = nullptr,
                  *TrimAutoButton = nullptr, *HoldButton = nullptr;
  uint32_t DisplayBackColor = 0, TextColor = 0;

 private:
  static float RepeatStep(const TD2DImageButton* Button, float First, float Second, float Later);

  std::string FClickSoundFile;
  std::unique_ptr<TSound> FClick;
};
