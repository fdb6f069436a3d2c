// The "Environment settings" page: date, time and time mode, wind, water
// current and temperature, waves (none, automatic or five user waves),
// visibility, air temperature and pressure, and four cloud layers of the
// session, on sliders, radio buttons, check boxes, number edits and a list
// of cloud layers, in the user's display units.
//
// Every control reports its change through OnChange (the main window then
// pulls all values into the session with StoreEnvironment) and then shows
// the session again. Showing fills the controls with their handlers
// blocked, so that showing a session never writes it; values out of a
// control's range show its nearest end.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QImage>

#include "platform/vcl/panel.h"

class TButton;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TImage;
class TLabel;
class TMultiplayerSession;
class TNumberEdit;
class TPageControl;
class TRadioButton;
class TTabSheet;
class TTimer;
class TTrackBar;

class TFrameEnvironment : public TPanel {
  KV_CLASS(TFrameEnvironment, TPanel)
 public:
  // Session: edited in place, not owned (SetSession replaces it).
  TFrameEnvironment(TComponent* AOwner, TNotifyEvent OnChange, TMultiplayerSession* Session);
  ~TFrameEnvironment() override;

  void SetSession(TMultiplayerSession* Session) noexcept { FSession = Session; }
  // The four display units from the user's preferences.
  void ReadUnits();
  // The session's visibility in the distance unit, then ShowWeather.
  void SetVisibility();
  // Date and time fields from a TDateTime, then ShowDateTime.
  void SetDateTime(double DateTime);
  void SetTimerEnabled(bool Value);
  // The cloud list from the session's layers, then clouds, date and time,
  // waves and weather.
  void ShowEnvironment();
  // Every value of the page into Session.
  void StoreEnvironment(TMultiplayerSession& Session) const;
  void UpdateTexts();
  // From the chosen scenery: Pa and m.
  void SetBaseAirPressure(float Pascal) noexcept { FBaseAirPressure = Pascal; }
  void SetWaterDepth(float Metres) noexcept { FWaterDepth = Metres; }
  float BaseAirPressure() const noexcept { return FBaseAirPressure; }
  float WaterDepth() const noexcept { return FWaterDepth; }

  // The date and time fields.
  int Year() const noexcept { return FYear; }
  int Month() const noexcept { return FMonth; }
  int Day() const noexcept { return FDay; }
  int Hour() const noexcept { return FHour; }
  int Minute() const noexcept { return FMinute; }
  int Second() const noexcept { return FSecond; }
  int FirstYear() const noexcept { return FFirstYear; }
  // Units (unit codes): distance, depth, velocity, temperature.
  uint32_t DistanceUnit() const noexcept { return FDistanceUnit; }
  uint32_t DepthUnit() const noexcept { return FDepthUnit; }

  TLabel* LabelHeader;
  TPageControl* PageControl;
  TTabSheet* TabTime;
  TTabSheet* TabWind;
  TTabSheet* TabWaves;
  TTabSheet* TabWater;
  TTabSheet* TabAtmosphere;
  // Time.
  TRadioButton* RadioButtonTimeUser;
  TRadioButton* RadioButtonTimeSystem;
  TRadioButton* RadioButtonTimeFixed;
  TLabel* LabelYear;
  TLabel* LabelDate;
  TLabel* LabelTime;
  TTrackBar* TrackBarYear;
  TTrackBar* TrackBarDate;
  TTrackBar* TrackBarTime;
  std::array<TLabel*, 4> LabelYearTicks{};
  TLabel* LabelSimulationDate;
  TLabel* LabelSimulationTime;
  // Wind.
  TLabel* LabelWindDirectionHeader;
  TLabel* LabelWindSpeedHeader;
  std::array<TLabel*, 6> LabelWindRows{};
  TTrackBar* TrackBarWindDir;
  TTrackBar* TrackBarWindDirVar;
  TTrackBar* TrackBarWindDirScale;
  TTrackBar* TrackBarWindSpeedDir;
  TTrackBar* TrackBarWindSpeedVar;
  TTrackBar* TrackBarWindSpeedScale;
  TLabel* LabelWindDir;
  TLabel* LabelWindDirVar;
  TLabel* LabelWindDirScale;
  TLabel* LabelWindSpeed;
  TLabel* LabelWindSpeedVar;
  TLabel* LabelWindSpeedScale;
  // Waves.
  TRadioButton* RadioButtonWaveNone;
  TRadioButton* RadioButtonWaveAuto;
  TRadioButton* RadioButtonWaveUser;
  TPanel* PanelWaveAuto;
  TPanel* PanelWaveUser;
  TLabel* LabelAutoAngle;
  TTrackBar* TrackBarWaveAutoAngle;
  TLabel* LabelWaveAutoAngle;
  std::array<TLabel*, 2> LabelAutoWave{};
  std::array<TLabel*, 2> LabelAutoDev{};
  std::array<TLabel*, 2> LabelAutoSlope{};
  std::array<TTrackBar*, 2> TrackBarWaveAutoDev{};
  std::array<TTrackBar*, 2> TrackBarWaveAutoSlope{};
  std::array<TLabel*, 2> LabelWaveAutoDev{};
  std::array<TLabel*, 2> LabelWaveAutoSlope{};
  std::array<TLabel*, 2> LabelWaveAutoLength{};
  std::array<TLabel*, 2> LabelWaveAutoHeight{};
  std::array<TLabel*, 2> LabelWaveAutoPeriod{};
  std::array<TLabel*, 5> LabelUserColumns{};
  std::array<TCheckBox*, 5> CheckBoxWave{};
  std::array<TNumberEdit*, 5> EditWaveHeight{};
  std::array<TNumberEdit*, 5> EditWaveLength{};
  std::array<TNumberEdit*, 5> EditWaveDirection{};
  std::array<TLabel*, 5> LabelWavePeriod{};
  std::array<TLabel*, 10> LabelWaveUnits{};
  TButton* ButtonDefaults;
  // Water.
  TLabel* LabelCurrentHeader;
  TLabel* LabelWaterHeader;
  TLabel* LabelCurrentSpeedRow;
  TLabel* LabelCurrentDirectionRow;
  TLabel* LabelWaterTempRow;
  TTrackBar* TrackBarCurrentDirection;
  TTrackBar* TrackBarCurrentSpeed;
  TTrackBar* TrackBarWaterTemp;
  TLabel* LabelCurrentDirection;
  TLabel* LabelCurrentSpeed;
  TLabel* LabelWaterTemp;
  // Atmosphere.
  TLabel* LabelVisibilityHeader;
  TLabel* LabelAirHeader;
  TLabel* LabelAirPressureRow;
  TLabel* LabelAirTempRow;
  TLabel* LabelCloudsHeader;
  TLabel* LabelCloudsAltitudeRow;
  TLabel* LabelCloudsTypeRow;
  TTrackBar* TrackBarVisibility;
  TTrackBar* TrackBarAirTemp;
  TTrackBar* TrackBarAirPressure;
  TLabel* LabelVisibility;
  TLabel* LabelAirTemp;
  TLabel* LabelAirPressure;
  TCheckListBox* ListviewClouds;
  TComboBox* ComboboxCloudsType;
  TNumberEdit* EditCloudsAltitude;
  TLabel* LabelCloudsAltitudeUnit;
  TImage* ImageCloudsPreview;
  TTimer* Timer;

  // The cloud preview of a type: the delivered picture over a sky blue;
  // empty when it does not read (logged).
  static QImage CloudPreview(uint8_t CloudType);

 private:
  struct TCloudNode {
    float Altitude = 0;  // m
    uint8_t CloudType = 0;
    bool Visible = false;
  };

  void BuildTimeTab();
  void BuildWindTab();
  void BuildWavesTab();
  void BuildWaterTab();
  void BuildAtmosphereTab();
  void FillCloudList();
  void ShowDateTime();
  void ShowWeather();
  void ShowWaves();
  void ShowClouds();
  void Changed();

  void OnUpdateDateTimeTime(TObject* Sender);
  void OnUpdateDateTimeDate(TObject* Sender);
  void OnUpdateDateTimeYear(TObject* Sender);
  void OnUpdateTimeType(TObject* Sender);
  void OnUpdateTimer(TObject* Sender);
  void OnUpdateWeather(TObject* Sender);
  void OnUpdateVisibility(TObject* Sender);
  void OnUpdateWave(TObject* Sender);
  void OnUpdateClouds(TObject* Sender);
  void OnCloudSelect(TObject* Sender);
  void ListviewCloudsChecked(TObject* Sender);
  void ButtonDefaultsClick(TObject* Sender);

  TNotifyEvent FOnChange;
  TMultiplayerSession* FSession;
  // Set while the page fills its controls: their handlers do nothing.
  int FShowing = 0;
  bool FConstructing = true;
  int FYear = 2000, FMonth = 1, FDay = 1, FHour = 12, FMinute = 0, FSecond = 0;
  int FFirstYear = 1990;
  uint32_t FDistanceUnit = 0x6800E, FDepthUnit = 0x6800B, FVelocityUnit = 0x9800B, FTemperatureUnit = 0x110000;
  float FVisibility = 3;  // in the distance unit
  float FBaseAirPressure = 101325;
  float FWaterDepth = 25;
  std::array<TCloudNode, 4> FClouds{};
};
