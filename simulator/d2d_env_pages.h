// Four pages of the environment settings window: the time (the clock's
// mode and the scenery's local date and time, applied to the scene at
// every change so that the sun follows), the wind (direction and speed
// with their variations and periods, and the visual wind layer), the water
// (current and water temperature) and the atmosphere (visibility, air
// temperature, air pressure and the four cloud layers). Values are SI in
// the fields (m, m/s, rad, s, K, Pa) and shown in the user's units. Every
// slider sits on a grid; a page snaps a value to its slider's grid only
// when the slider's position changes, so a value whose slider stays where
// it stood keeps its exact value. The waves page lives in d2d_env_waves.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "environment/environment_records.h"
#include "kvlib/core/dates.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_panel.h"

class TD2DComboBox;
class TD2DEditBox;
class TD2DImageButton;
class TD2DLabel;
class TD2DListView;
class TD2DRadioButton;
class TD2DTrackBar;
class TExtScene;
struct TD2DGUIStyle;

// The units library names no constant for the statute mile (length unit 5).
inline constexpr uint32_t kUnitStatuteMiles = kvlib::NonSIUnitCode(kvlib::qiLength, 5);

// The computer's local date and time now, whole seconds (localtime_r).
kvlib::TDateTime ComputerLocalNow();
// The nearest whole number (ties to even) within [Lo, Hi]; Lo for NaN.
int32_t RoundInto(double Value, int32_t Lo, int32_t Hi);
// An angle brought into [0, 2π); 0 for a value that is not finite.
float AngleInto2Pi(double Radians);

// The group box of the pages: the title panel (100 x 14) at (Left, Top)
// with its label at (2, -3), and the frame below it.
void CreatePageGroup(TD2DControl* Page, const TD2DGUIStyle& Style, int32_t Left, int32_t Top, int32_t Width,
                     int32_t Height, TD2DLabel*& Title, TD2DPanel*& Frame);

// ---------------------------------------------------------------- time

class TD2DPanelEnvTime : public TD2DPanel {
  KV_CLASS(TD2DPanelEnvTime, TD2DPanel)
 public:
  TD2DPanelEnvTime(TD2DControl* Parent, TExtScene* Scene, const TD2DGUIStyle& Style);
  ~TD2DPanelEnvTime() override;

  // Loads the page from a mode and a UTC date-time, shown as the
  // scenery's local time to the second (the sliders stand at their marks
  // below it). Loading is no change: the scene keeps its clock until the
  // user changes the date, the time or the mode.
  void SetTimeSettings(const TTimeSettings& Settings);
  // The mode and the shown local time as UTC.
  TTimeSettings GetTimeSettings() const;
  void UpdateTexts();
  void UpdateDisplay();

  void TimeSliderChange(TD2DControl* Sender);
  void DateSliderChange(TD2DControl* Sender);
  void YearSliderChange(TD2DControl* Sender);
  void StepForwardClick(TD2DControl* Sender, uint8_t Shift);
  void StepBackClick(TD2DControl* Sender, uint8_t Shift);
  void ModeClick(TD2DControl* Sender, uint8_t Shift);
  // One tick of the shown clock: the scene's while the user changed
  // nothing, the computer's once the user chose the system time.
  void ClockTimer();
  void Simulate(const TSimInfo& SimInfo) override;

  TExtScene* Scene = nullptr;
  // 0 user-defined, 1 system time, 2 fixed.
  uint8_t TimeMode = 0;
  uint16_t Year = 2000, Month = 1, Day = 1, Hour = 12, Minute = 0, Second = 0;
  uint16_t FirstYear = 1990;
  // One-minute steps since the time slider last moved, -4 .. 4 between
  // clicks.
  int32_t MinuteCount = 0;
  bool TimerEnabled = false;
  // The user changed the date, the time or the mode since the page was
  // loaded: the scene then takes the page's time.
  bool TimeChanged = false;
  float TimerInterval = 1.0f;  // s of real time

  TD2DRadioButton* SystemTimeRadio = nullptr;
  TD2DRadioButton* UserDefinedRadio = nullptr;
  TD2DRadioButton* FixedRadio = nullptr;
  std::array<TD2DLabel*, 3> GroupTitles{};
  TD2DTrackBar* YearSlider = nullptr;
  TD2DTrackBar* DateSlider = nullptr;
  TD2DTrackBar* TimeSlider = nullptr;
  std::array<TD2DLabel*, 4> YearLabels{};
  TD2DImageButton* StepBackButton = nullptr;
  TD2DImageButton* StepForwardButton = nullptr;
  TD2DLabel* DateText = nullptr;
  TD2DLabel* TimeText = nullptr;

 private:
  void SetFromDateTime(kvlib::TDateTime Local);
  // The local date-time and the sliders under it, as no change of the user.
  void ShowLocalTime(kvlib::TDateTime Local);
  // A handler's change: the user's, unless the page is being loaded.
  void UserChange();
  bool FLoading = false;
  double OffsetHours() const;
  float FTimerElapsed = 0;
};

// ---------------------------------------------------------------- wind

// The period table (s) of both variations, and the layer heights in metres
// and in feet.
extern const std::array<float, 31> kWindPeriods;
extern const std::array<float, 23> kWindLayerHeightsMetres;
extern const std::array<float, 23> kWindLayerHeightsFeet;

class TD2DPanelEnvWind : public TD2DPanel {
  KV_CLASS(TD2DPanelEnvWind, TD2DPanel)
 public:
  TD2DPanelEnvWind(TD2DControl* Parent, TExtScene* Scene, const TD2DGUIStyle& Style);

  // The current values to the scene and the wind layer; the layer's look
  // is stored for the user.
  void Apply();
  // The values found at opening to the scene and the wind layer.
  void Restore();
  void UpdateTexts();
  void UpdateDisplay();

  struct TValues {
    uint32_t LayerColor = 0xFFC0C0C0u;  // ARGB
    float LayerHeight = 3.0f;           // m
    float WindRz = 0;                   // towards, rad
    float WindRzTimeScale = 60;         // s
    float WindRzVar = 0;                // rad
    float WindSpeed = 0;                // m/s at 10 m
    float WindSpeedTimeScale = 60;      // s
    float WindSpeedVar = 0;             // m/s
  };
  TValues Current, Opening;

  TExtScene* Scene = nullptr;
  uint32_t VelocityUnit = 0, DepthUnit = 0;
  std::array<std::string, 16> CompassNames;
  std::array<TD2DLabel*, 3> GroupTitles{};
  // Direction, direction variation, direction period, speed, speed
  // variation, speed period, layer height.
  std::array<TD2DTrackBar*, 7> Sliders{};
  std::array<TD2DLabel*, 7> RowLabels{};
  std::array<TD2DLabel*, 7> ValueTexts{};

 private:
  void SliderChange(int32_t Index);
  void ApplyValues(const TValues& V);
};

// ---------------------------------------------------------------- water

class TD2DPanelEnvWater : public TD2DPanel {
  KV_CLASS(TD2DPanelEnvWater, TD2DPanel)
 public:
  // Speed m/s (limited to 0 .. 5), Direction rad, Temperature K.
  TD2DPanelEnvWater(TD2DControl* Parent, float Speed, float Direction, float Temperature, const TD2DGUIStyle& Style);
  void UpdateTexts();
  void UpdateDisplay();

  uint32_t VelocityUnit = 0, TemperatureUnit = 0;
  float Direction = 0, Speed = 0, Temperature = 285.16f;
  std::array<TD2DLabel*, 2> GroupTitles{};
  TD2DLabel* DirectionLabel = nullptr;
  TD2DLabel* SpeedLabel = nullptr;
  TD2DTrackBar* TemperatureSlider = nullptr;
  TD2DTrackBar* DirectionSlider = nullptr;
  TD2DTrackBar* SpeedSlider = nullptr;
  TD2DLabel* TemperatureText = nullptr;
  TD2DLabel* DirectionText = nullptr;
  TD2DLabel* SpeedText = nullptr;
};

// ---------------------------------------------------------------- atmosphere

// The visibility steps (in the unit) of kilometres, statute miles and
// nautical miles; null for any other distance unit, which then shows the
// visibility in kilometres.
const std::array<float, 40>* VisibilityTable(uint32_t DistanceUnit);

class TD2DPanelEnvSky : public TD2DPanel {
  KV_CLASS(TD2DPanelEnvSky, TD2DPanel)
 public:
  // CloudLayers: the window's four slots, edited in place (not owned).
  // Pressures Pa, AirTemperature K, Visibility m.
  TD2DPanelEnvSky(TD2DControl* Parent, TCloudLayerSlot (&CloudLayers)[kCloudLayerSlots],
                  const std::string& CloudFolder, float BasePressure, float PressureDelta, float AirTemperature,
                  float Visibility, const TD2DGUIStyle& Style);
  void SetCloudLayers(TCloudLayerSlot (&CloudLayers)[kCloudLayerSlots]);
  void UpdateTexts();
  void UpdateDisplay();
  void ShowCloudPicture();
  // The typed altitude to the selected layer.
  void AltitudeExit(TD2DControl* Sender);
  void CloudTypeChange(TD2DControl* Sender);
  TCloudLayerSlot& SelectedLayer() const;

  uint32_t DistanceUnit = 0, DepthUnit = 0, TemperatureUnit = 0;
  float PressureDelta = 0, BasePressure = 101325.0f, AirTemperature = 288.16f, AirVisibility = 3000.0f;
  // The visibility in the distance unit.
  float UnitVisibility = 3.0f;
  std::string CloudFolder;
  // The picture of the selected layer's cloud type.
  std::string PictureFile;
  TCloudLayerSlot* CloudLayers = nullptr;

  std::array<TD2DLabel*, 3> GroupTitles{};
  TD2DLabel* TemperatureLabel = nullptr;
  TD2DLabel* PressureLabel = nullptr;
  TD2DLabel* AltitudeLabel = nullptr;
  TD2DLabel* CloudTypeLabel = nullptr;
  TD2DTrackBar* VisibilitySlider = nullptr;
  TD2DTrackBar* TemperatureSlider = nullptr;
  TD2DTrackBar* PressureSlider = nullptr;
  TD2DLabel* VisibilityText = nullptr;
  TD2DLabel* TemperatureText = nullptr;
  TD2DLabel* PressureText = nullptr;
  TD2DListView* LayerList = nullptr;
  TD2DEditBox* AltitudeEdit = nullptr;
  TD2DLabel* AltitudeUnitText = nullptr;
  TD2DComboBox* CloudTypeList = nullptr;
  TD2DPanel* CloudPicture = nullptr;

 private:
  const std::array<float, 40>* FTable = nullptr;
};
