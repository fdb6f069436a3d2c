// TMeteo: wind speed and direction, air temperature and pressure, and an
// hour of wind history (one record of 2-second averages every 2 s of
// simulated time, 1800 records) drawn as a graph of 5, 10 or 20 minutes.
// It shows the true wind (Mode 0) or the apparent wind (Mode 1); the
// autopilot's wind-vane mode steers by its apparent angle.
//
// Directions are averaged as angles (the mean of unit vectors), so winds
// from either side of north average to north. Absolute record number N
// lives in slot N − HistoryStart while the history is filling (it then
// starts at 0) and in slot N mod 1800 once it is full.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "foundation/math_types.h"
#include "instruments/d2d_instrument.h"
#include "instruments/instrument_helpers.h"

class TSound;

inline constexpr int32_t MeteoHistoryLength = 1800;

struct TWindOutputRecord {
  TOutputRecordHead Head{nullptr, 0, {'W', 'I'}, 7};
  float DirectionDegrees = 0, Speed = 0;
  uint32_t Valid = 13;
};
struct TApparentWindOutputRecord {
  TOutputRecordHead Head{nullptr, 0, {'W', 'I'}, 19};
  float AngleDegrees = 0, Speed = 0;
  uint32_t Valid = 15;
};
struct TTransducerOutputRecord {
  TOutputRecordHead Head{nullptr, 0, {'W', 'I'}, 18};
  char TemperatureType = 'C';
  float TemperatureCelsius = 0;
  char TemperatureUnit = 'C';
  char TemperatureName[8] = "AIRTEMP";
  char PressureType = 'P';
  float PressurePa = 0;
  char PressureUnit = 'P';
  char PressureName[9] = "AIRPRESS";
  uint32_t Valid = 255;
};

class TMeteo : public TD2DInstrument {
  KV_CLASS(TMeteo, TD2DInstrument)
 public:
  TMeteo(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
         const TD2DInstrumentStyle& Style);
  ~TMeteo() override;

  void Paint(int32_t X, int32_t Y) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSound() override;
  void StopSound() override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void Reset() override;
  const void* GetOutputRecord() override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;

  // True wind in scene axes (X north, Y east), m/s; DT s.
  void SetWind(const TCoord3D& V, float DT);
  // Apparent wind in the boat's axes.
  void SetApparentWind(const TCoord3D& V, float DT);
  void SetAirPressure(float Pa);
  void SetTemperature(float Kelvin);
  void SetMode(uint8_t M);
  void SetPage(uint8_t P);
  // Record 0..2 (wind, apparent wind, transducers).
  void SetOutputEnabled(int32_t Record, bool Value);

  void TimeScaleButtonClick();
  void SpeedScaleButtonClick();
  void ScrollBackButtonClick();
  void ScrollForwardButtonClick();
  void PageButtonClick();
  void ModeButtonClick();

  // The record of absolute number N; none when it is not held.
  const std::array<float, 4>* Record(int32_t N) const;

  // Kelvin and its rounded read-out in the temperature display unit.
  float Temperature = 0;
  int32_t TemperatureReadout = 0;
  // Pa and its rounded read-out in millibar.
  float AirPressure = 0;
  int32_t PressureReadout = 0;
  // Smoothed true wind (m/s, scene axes), its length and the bearing it
  // blows from (radians).
  float WindX = 0, WindY = 0, WindSpeed = 0, WindDirection = 0;
  // Smoothed apparent wind (boat axes), its length and the angle it blows
  // from relative to the boat.
  float ApparentX = 0, ApparentY = 0, ApparentSpeed = 0, ApparentAngle = 0;
  // Wind speed and apparent speed in the speed display unit.
  float SpeedReadout = 0, ApparentSpeedReadout = 0;
  // 0 true wind, 1 apparent wind.
  uint8_t Mode = 0;
  // 0 read-outs, 1 history.
  uint8_t Page = 0;
  // Wind speed, wind direction, apparent speed, apparent angle.
  std::array<std::array<float, 4>, MeteoHistoryLength> History{};
  // Absolute number of the oldest record held, and the records held.
  int32_t HistoryStart = 0;
  int32_t HistorySize = 0;
  // Minutes per graph column: 1, 2 or 4.
  int32_t TimeScale = 1;
  // Minute (absolute record number / 30) at the graph's left edge.
  int32_t ScaleStart = 0;
  // 1 doubles the speed axis.
  int32_t SpeedScale = 0;
  std::array<bool, 3> OutputEnabled{true, true, true};
  float OutputPeriod = 1.0f;
  TD2DImageButton *TimeScaleButton = nullptr, *SpeedScaleButton = nullptr, *ScrollBackButton = nullptr,
                  *ScrollForwardButton = nullptr, *PageButton = nullptr, *ModeButton = nullptr;
  uint32_t DisplayBackColor = 0, TextColor = 0;

 private:
  // Builds the 2-second averages from the frames' values.
  struct TSampler {
    std::array<float, 4> Present{}, Previous{};
    // Sums of the speed channels (0 and 2) and unit-vector sums of the
    // angle channels (1 and 3).
    std::array<double, 4> Sum{}, SumY{};
    int32_t Frames = 0;
    float Time = 0;
  };
  void Sample(float DT);
  void AddRecord(const std::array<float, 4>& R);
  void AutoScroll();
  void PaintReadouts(int32_t X, int32_t Y);
  void PaintHistory(int32_t X, int32_t Y);
  // The shown speed (display unit) and direction (degrees) of a record.
  float RecordSpeed(const std::array<float, 4>& R) const;
  float RecordDegrees(const std::array<float, 4>& R) const;

  TSampler FSampler;
  std::string FClickSoundFile;
  std::unique_ptr<TSound> FClick;
  TWindOutputRecord FWindRecord;
  TApparentWindOutputRecord FApparentRecord;
  TTransducerOutputRecord FTransducerRecord;
  // One curve at a time; at time scale 4 a view holds 600 records.
  std::array<TD2DVertex, 4 * 150> FLineStore{};
};
