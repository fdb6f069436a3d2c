// TGPS: satellite navigation. The position page shows speed and course
// over ground, the distance made good since the last reset and the WGS 84
// position in degrees, minutes and seconds; the waypoint page shows the
// bearing, distance to go, cross-track error and time to go towards the
// destination, a point of the chart's route, and steps through the route
// on arrival or by its buttons.
//
// Positions are scene coordinates, X north and Y east, so atan2(ΔY, ΔX)
// is a compass bearing. In Mode 1 the boat feeds positions and the GPS
// derives speed and course; in Mode 0 it feeds speed and course.
//
// Sound behaviour where a literal reading would mislead:
// - a frame without movement keeps the last course (a boat at rest does
//   not point west), and a frame of zero simulated time the last speed;
// - a jump of the boat (moved on the chart, a restart) makes the speed
//   unknown again (−1), so neither trip nor speed takes the jump;
// - the leg to the route's first point starts where the boat was when the
//   route arrived;
// - the trip is summed in 64 bits.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "foundation/math_types.h"
#include "instruments/chart_point.h"
#include "instruments/d2d_instrument.h"
#include "instruments/instrument_helpers.h"

class TSound;

struct TGPSRMCRecord {
  TOutputRecordHead Head{nullptr, 0, {'G', 'P'}, 10};
  int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  double Latitude = 0, Longitude = 0;
  float Speed = 0, CourseDegrees = 0, Variation = 0;
  char Status = 'A', ModeChar = 'A';
  uint32_t Valid = 127;
};
struct TGPSGGARecord {
  TOutputRecordHead Head{nullptr, 0, {'G', 'P'}, 3};
  int32_t Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  double Latitude = 0, Longitude = 0;
  int32_t FixQuality = 1, Satellites = 4;
  uint32_t Valid = 31;
};
struct TGPSGLLRecord {
  TOutputRecordHead Head{nullptr, 0, {'G', 'P'}, 4};
  int32_t Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  double Latitude = 0, Longitude = 0;
  char Status = 'A', ModeChar = 'A';
  uint32_t Valid = 7;
};

// One hemisphere read-out: character, whole degrees, minutes, seconds.
struct TDMSReadout {
  char Hemisphere = 'N';
  int32_t Degrees = 0, Minutes = 0, Seconds = 0;
};

class TGPS : public TD2DInstrument {
  KV_CLASS(TGPS, TD2DInstrument)
 public:
  TGPS(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound, const TD2DInstrumentStyle& Style);
  ~TGPS() override;

  void Paint(int32_t X, int32_t Y) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void StartSound() override;
  void StopSound() override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void Reset() override;
  const void* GetOutputRecord() override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;

  // The feed. Scene position in m; latitude and longitude in radians.
  void SetScenePosition(const TCoord2DDbl& P);
  void SetGeoPosition(double Latitude, double Longitude);
  void SetSpeed(float Value);
  void SetCourse(float Value);
  void SetBearing(float Value);
  void SetTrip(double Value);
  void SetDistanceToGo(float Value);
  void SetCrossTrackError(float Value);
  void SetTimeToGo(float Value);
  void SetMode(uint8_t Value);
  void SetPage(uint8_t Value);
  // Record 0..2.
  void SetOutputEnabled(int32_t Record, bool Value);
  // The boat was moved rather than sailed: the next movement starts anew.
  void PositionJumped();

  // The route, from the chart; none clears it.
  void SetRoute(TChartPoint* First, TChartPoint* Last, bool CyclicFlag);
  void SelectWaypoint(int32_t Index);
  void SetCyclic(bool Value);
  void SetDestination(TChartPoint* Point);
  void NextWaypoint();
  void PreviousWaypoint();
  bool IsInRoute(const TChartPoint* Point) const;

  void ResetTripButtonClick();
  void PageButtonClick();
  void PreviousWaypointButtonClick();
  void NextWaypointButtonClick();

  TChartPoint* Destination() const { return FDestination; }
  TChartPoint* RouteFirst() const { return FRouteFirst; }
  TChartPoint* RouteLast() const { return FRouteLast; }
  bool Cyclic() const { return FCyclic; }

  // 1 positions fed (a scenery is bound), 0 speed and course fed.
  uint8_t Mode = 1;
  // 0 position page, 1 waypoint page.
  uint8_t Page = 0;
  // WGS 84, radians.
  double Latitude = 0, Longitude = 0;
  TDMSReadout LatitudeReadout{'N'}, LongitudeReadout{'E'};
  TCoord2DDbl PreviousPosition{}, Position{};
  // m/s; −1 while not yet known. SpeedReadout in the speed display unit.
  float Speed = -1;
  float SpeedReadout = 0;
  // 5 s smoothing, for the time to go.
  float SmoothedSpeed = 0, SmoothedCourse = 0;
  // Radians in [0, 2π), and whole degrees 0..359.
  float Course = 0;
  int32_t CourseReadout = 0;
  float Bearing = 0;
  int32_t BearingReadout = 0;
  // Universal time of the last frame, days since 1899-12-30.
  double ClockDateTime = 0;
  // Metres made good; and in the distance display unit, at most 9999.9.
  double Trip = 0;
  float TripReadout = 0;
  float ArrivalRadius = 50.0f;
  float DistanceToGo = 0, DistanceToGoReadout = 0;
  float CrossTrackError = 0, CrossTrackErrorReadout = 0;
  // Seconds, at most 99 hours; read-out split.
  float TimeToGo = 0;
  int32_t TimeToGoHours = 0, TimeToGoMinutes = 0, TimeToGoSeconds = 0;
  // Start of the first leg's line, scene m.
  TCoord2DDbl LegStart{};
  // 1-based place of the destination in the route; 0 without one.
  int32_t DestinationIndex = 0;
  bool DisplayDue = false;
  float RefreshTimer = 0;
  std::array<bool, 3> OutputEnabled{true, true, true};
  float OutputPeriod = 1.0f;
  TD2DImageButton *ResetTripButton = nullptr, *PageButton = nullptr, *PreviousWaypointButton = nullptr,
                  *NextWaypointButton = nullptr;
  uint32_t DisplayBackColor = 0, TextColor = 0;
  // Told when the GPS is freed; the chart that holds it forgets it.
  std::function<void()> OnFree;

 private:
  void PaintPositionPage(int32_t X, int32_t Y);
  void PaintWaypointPage(int32_t X, int32_t Y);
  void UpdateSpeedReadout();
  void UpdateTripReadout();

  TChartPoint* FRouteFirst = nullptr;
  TChartPoint* FRouteLast = nullptr;
  TChartPoint* FDestination = nullptr;
  bool FCyclic = false;
  // A position has been fed since the start or the last jump.
  bool FHasPosition = false;
  std::string FAlarmSoundFile, FClickSoundFile;
  std::unique_ptr<TSound> FArrival, FClick;
  TGPSRMCRecord FRMC;
  TGPSGGARecord FGGA;
  TGPSGLLRecord FGLL;
};
