// TClock: date and time of the simulated world in the environment's time
// zone, and a stopwatch of simulated time with tenths, start/stop, reset,
// hold (a split time) and a page switch.
//
// Stopwatch states: stopped (Activated false, Hold false), running
// (Activated, not Hold) and running on hold (both); reset acts only when
// stopped. The stopwatch time is summed in 64 bits: a 32-bit sum of
// 0.02 s steps stops growing after about 12 days.
#pragma once

#include <memory>
#include <string>

#include "instruments/d2d_instrument.h"

class TExtScene;
class TSound;

class TClock : public TD2DInstrument {
  KV_CLASS(TClock, TD2DInstrument)
 public:
  TClock(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
         const TD2DInstrumentStyle& Style);
  ~TClock() override;

  void Paint(int32_t X, int32_t Y) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSound() override;
  void StopSound() override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;

  void SetActivated(bool A);
  void Start();
  void Stop();
  void ResetWatch();
  void ToggleHold();
  void UpdateWatchDigits();
  void PageButtonClick();
  // Days since 1899-12-30, local to the environment's time zone.
  double LocalDateTime() const;

  // Universal time of the last frame, days since 1899-12-30.
  double ClockDateTime = 0;
  // Source of the time zone; not owned, set by the panel.
  TExtScene* Environment = nullptr;
  bool Activated = false;
  int32_t WatchHours = 0, WatchMinutes = 0, WatchSeconds = 0, WatchTenths = 0;
  bool Hold = false;
  // Seconds since the digits were last refreshed.
  float RefreshTimer = 0;
  // Seconds of running time.
  double StopWatchTime = 0;
  // 1: stopwatch page; any other value: date page.
  uint8_t ClockPage = 0;
  TD2DImageButton *StartStopButton = nullptr, *ResetButton = nullptr, *HoldButton = nullptr,
                  *PageButton = nullptr;
  uint32_t DisplayBackColor = 0, TextColor = 0;

 private:
  std::string FClickSoundFile;
  std::unique_ptr<TSound> FClick;
};
