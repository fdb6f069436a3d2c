/*
 * Turns the fed wind, temperature and pressure into read-outs, a recorded history and output
 * records. The wind setters smooth their input, and Simulate then samples whatever values stand at
 * that moment, so a frame's feed should arrive before its Simulate call. Sampling records true and
 * apparent wind together whichever Mode is shown; Mode only picks the pair of channels at drawing
 * time. Records are known by absolute number, thirty to a minute, and HistoryStart, HistorySize
 * and ScaleStart tie together the recorder, the scrolling, the graph and the saved settings.
 */
#include "instruments/meteo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine3d/device/direct3d.h"
#include "engine3d/scenegraph/siminfo.h"
#include "engine3d/sound/sounds.h"
#include "foundation/angles.h"
#include "foundation/ini_file.h"
#include "foundation/scalars.h"

KV_IMPLEMENT_CLASS(TMeteo, TD2DInstrument)

using namespace KvD2DUtils;

namespace {
constexpr float WindFilterSeconds = 2.0f;
constexpr float RecordSeconds = 2.0f;
// Records per minute, and records right of the left edge that scroll the
// graph on by one column group.
constexpr int32_t RecordsPerMinute = 30;
constexpr int32_t ScrollRecords = 145;
// Beyond this a file's record numbers would overflow the arithmetic.
constexpr int32_t MaxHistoryStart = 1 << 28;
constexpr uint32_t GridColor = 0xFF000000u, FaintColor = 0x30000000u, DirectionColor = 0xFFFF0000u;

bool IsAngleChannel(size_t C) { return C == 1 || C == 3; }

// Non-finite input gives 0. The clamp is done in double before the cast, because converting an
// out-of-range double to int32_t is undefined.
int32_t RoundToInt(double V) {
  if (!std::isfinite(V)) return 0;
  return int32_t(std::clamp(std::nearbyint(V), -2147483648.0, 2147483647.0));
}

// Speed axis: the step between labels and the full scale of the graph.
float SpeedStep(TUnitCode Unit) {
  switch (Unit) {
    case ucKilometrePerHour: return 20;
    case ucMilePerHour:
    case ucKnot: return 12.5f;
    case ucMetrePerSecond: return 5;
    default: return 1.5f;
  }
}
// Each value must stay four times SpeedStep: PaintHistory writes four labels at multiples of the
// step but scales the curve by this, as in 4 × 12.5 = 50 for knots.
float SpeedFullScale(TUnitCode Unit) {
  switch (Unit) {
    case ucKilometrePerHour: return 80;
    case ucMilePerHour:
    case ucKnot: return 50;
    case ucMetrePerSecond: return 20;
    default: return 6;
  }
}
}  // namespace

TMeteo::TMeteo(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
               const TD2DInstrumentStyle& Style)
    : TD2DInstrument(Direct3D, DirectInput, DirectSound, Style),
      DisplayBackColor(Style.DisplayBackColor),
      TextColor(Style.TextColor),
      FClickSoundFile(Style.ClickSound) {
  PlateRect = Style.PlateRects[ipMeteo];
  // Adapts a member function to the button callback, dropping the control and the byte it is
  // passed.
  auto click = [this](void (TMeteo::*Action)()) {
    return [this, Action](TD2DControl*, uint8_t) { (this->*Action)(); };
  };
  TimeScaleButton = MakeInstrumentButton(this, Style, 10, 109, 16, false, click(&TMeteo::TimeScaleButtonClick));
  SpeedScaleButton = MakeInstrumentButton(this, Style, 38, 109, 17, false, click(&TMeteo::SpeedScaleButtonClick));
  ScrollBackButton = MakeInstrumentButton(this, Style, 66, 109, 8, false, click(&TMeteo::ScrollBackButtonClick));
  ScrollForwardButton =
      MakeInstrumentButton(this, Style, 94, 109, 14, false, click(&TMeteo::ScrollForwardButtonClick));
  PageButton = MakeInstrumentButton(this, Style, 122, 109, 10, false, click(&TMeteo::PageButtonClick));
  ModeButton = MakeInstrumentButton(this, Style, 150, 109, 6, false, click(&TMeteo::ModeButtonClick));
  // Knots until the panel gives the units.
  DisplayUnits[duSpeed] = ucKnot;
  SetBounds(FLeft, FTop, 256, 128);
  SetMode(0);
  // Must follow the creation of the buttons, since SetPage hands their pointers to
  // EnableInstrumentButton.
  SetPage(0);
  SetTemperature(0);
  // Standard sea-level pressure, 1013.25 mbar, which rounds to a read-out of 1013.
  SetAirPressure(101325.0f);
}

TMeteo::~TMeteo() { DestroyTree(); }

// The components are filtered, not the angle, so a wind veering through north does not swing the
// result round by south. A non-finite component is refused because each filter step starts from
// the last result and would carry it on.
void TMeteo::SetWind(const TCoord3D& V, float DT) {
  if (!std::isfinite(V.x) || !std::isfinite(V.y)) return;
  WindX = FilterStep(V.x, WindX, WindFilterSeconds, DT);
  WindY = FilterStep(V.y, WindY, WindFilterSeconds, DT);
  WindSpeed = std::hypot(WindX, WindY);
  // Adding half a turn changes where the air goes into where it comes from: {0, 4} moves east,
  // 90°, and gives 270°.
  WindDirection = float(Angle2D(TCoord2D{WindX, WindY}) + Pi);
}

void TMeteo::SetApparentWind(const TCoord3D& V, float DT) {
  if (!std::isfinite(V.x) || !std::isfinite(V.y)) return;
  ApparentX = FilterStep(V.x, ApparentX, WindFilterSeconds, DT);
  ApparentY = FilterStep(V.y, ApparentY, WindFilterSeconds, DT);
  ApparentSpeed = std::hypot(ApparentX, ApparentY);
  ApparentAngle = float(Angle2D(TCoord2D{ApparentX, ApparentY}) + Pi);
}

void TMeteo::SetAirPressure(float Pa) {
  if (!std::isfinite(Pa) || Pa == AirPressure) return;
  AirPressure = Pa;
  PressureReadout = RoundToInt(ConvertForDisplay(Pa, ucPascal, ucMillibar));
}

void TMeteo::SetTemperature(float Kelvin) {
  if (!std::isfinite(Kelvin) || Kelvin == Temperature) return;
  Temperature = Kelvin;
  TemperatureReadout = RoundToInt(ConvertForDisplay(Kelvin, ucKelvin, DisplayUnits[duTemperature]));
}

void TMeteo::SetMode(uint8_t M) { Mode = M; }

// The time, speed and scroll buttons act on the graph, so they are enabled on page 1 alone.
// Callers should change the page here, not through the field, or the buttons fall out of step.
void TMeteo::SetPage(uint8_t P) {
  Page = P;
  for (TD2DImageButton* b : {TimeScaleButton, SpeedScaleButton, ScrollBackButton, ScrollForwardButton})
    EnableInstrumentButton(b, P == 1);
}

void TMeteo::SetOutputEnabled(int32_t Record, bool Value) {
  if (Record < 0 || Record > 2) return;
  bool othersOff = true;
  for (int32_t i = 0; i < 3; ++i)
    if (i != Record && OutputEnabled[size_t(i)]) othersOff = false;
  // Simulate advances the timer even with all records off. Restarting it when the first one is
  // switched on drops the time piled up, which GetOutputRecord would otherwise pay out one period
  // per call.
  if (Value && !OutputEnabled[size_t(Record)] && othersOff) OutputTimer = 0;
  OutputEnabled[size_t(Record)] = Value;
}

void TMeteo::TimeScaleButtonClick() {
  PlaySound(FClick.get());
  TimeScale = TimeScale == 1 ? 2 : TimeScale == 2 ? 4 : 1;
  // Moves the left edge on until the newest records fit the new scale. With 600 records,
  // ScaleStart 0 and the scale going from 1 to 2, 600 − 290 = 310 must not exceed 30 × ScaleStart,
  // so steps of 2 end at 12. The loop ends only because TimeScale is positive.
  while (int64_t(HistoryStart) + HistorySize - ScrollRecords * TimeScale > int64_t(RecordsPerMinute) * ScaleStart)
    ScaleStart += TimeScale;
}

void TMeteo::SpeedScaleButtonClick() {
  PlaySound(FClick.get());
  SpeedScale = SpeedScale == 0 ? 1 : 0;
}

void TMeteo::ScrollBackButtonClick() {
  PlaySound(FClick.get());
  // Steps back only while the left edge lies right of the oldest record held.
  if (int64_t(RecordsPerMinute) * ScaleStart > HistoryStart) ScaleStart -= TimeScale;
}

void TMeteo::ScrollForwardButtonClick() {
  PlaySound(FClick.get());
  // Steps on only if a record would remain right of the new edge: with 600 records at scale 1,
  // minute 18 moves to 19 (600 > 570), and 19 stays (600 is not > 600).
  if (int64_t(HistoryStart) + HistorySize > int64_t(RecordsPerMinute) * (int64_t(ScaleStart) + TimeScale))
    ScaleStart += TimeScale;
}

void TMeteo::PageButtonClick() {
  PlaySound(FClick.get());
  SetPage(Page == 1 ? 0 : 1);
}

void TMeteo::ModeButtonClick() {
  PlaySound(FClick.get());
  SetMode(Mode == 1 ? 0 : 1);
}

// The pointer leads into History itself, so a later AddRecord may overwrite what it shows. With
// HistoryStart 300 and a full store, record 300 is in slot 300 and record 2099 in slot 299.
const std::array<float, 4>* TMeteo::Record(int32_t N) const {
  if (N < HistoryStart || int64_t(N) >= int64_t(HistoryStart) + HistorySize) return nullptr;
  const int32_t slot = HistorySize < MeteoHistoryLength ? N - HistoryStart : N % MeteoHistoryLength;
  return &History[size_t(slot)];
}

void TMeteo::AddRecord(const std::array<float, 4>& R) {
  if (HistorySize < MeteoHistoryLength) {
    History[size_t(HistorySize)] = R;
    ++HistorySize;
  } else {
    // The oldest record's slot is also the slot of the new number, which is 1800 higher: at start
    // 300, record 2100 replaces record 300, as 2100 mod 1800 = 300. The write must come before
    // HistoryStart moves.
    History[size_t(HistoryStart % MeteoHistoryLength)] = R;
    ++HistoryStart;
  }
}

// Adds at most one record per call. After a frame longer than two seconds the excess stays in Time
// and yields further records on the following calls.
void TMeteo::Sample(float DT) {
  TSampler& s = FSampler;
  ++s.Frames;
  s.Time += DT;
  const std::array<float, 4> values{WindSpeed, WindDirection, ApparentSpeed, ApparentAngle};
  for (size_t c = 0; c < 4; ++c) {
    s.Previous[c] = s.Present[c];
    s.Present[c] = values[c];
  }
  if (s.Time >= RecordSeconds) {
    // The value at the 2-second boundary, O seconds before this frame,
    // interpolated back along the frame's step.
    const float overshoot = s.Time - RecordSeconds;
    // Time 1.75 plus DT 0.5 gives an overshoot of 0.25 and f = 0.5, so a speed going from 4 to 6
    // is taken as 5 at the boundary. The clamp matters when excess from an earlier long frame is
    // larger than this DT.
    const double f = DT > 0 ? std::clamp(double(overshoot) / DT, 0.0, 1.0) : 0.0;
    std::array<float, 4> record{};
    for (size_t c = 0; c < 4; ++c) {
      if (IsAngleChannel(c)) {
        // The step is wrapped to the short way round: from 359° to 1° it is +2°, not −358°, so
        // halfway back is north.
        const float b = WrapAngle2Pi(s.Present[c] - f * WrapAnglePi(double(s.Present[c]) - s.Previous[c]));
        const double bx = std::cos(double(b)), by = std::sin(double(b));
        const double sx = s.Sum[c] + bx, sy = s.SumY[c] + by;
        // Unit vectors that cancel exactly have no mean direction, so the boundary angle stands
        // in.
        record[c] = sx == 0 && sy == 0 ? b : WrapAngle2Pi(std::atan2(sy, sx));
        s.Sum[c] = bx;
        s.SumY[c] = by;
        s.Present[c] = b;
      } else {
        const float b = float(s.Present[c] - f * (double(s.Present[c]) - s.Previous[c]));
        record[c] = float((s.Sum[c] + b) / s.Frames);
        s.Sum[c] = b;
        s.Present[c] = b;
      }
    }
    AddRecord(record);
    // The boundary value closes this record and opens the next, whose sums already hold it, hence
    // a count of 1. Keeping the overshoot stops the record times from drifting.
    s.Frames = 1;
    s.Time = overshoot;
  } else {
    for (size_t c = 0; c < 4; ++c) {
      if (IsAngleChannel(c)) {
        s.Sum[c] += std::cos(double(s.Present[c]));
        s.SumY[c] += std::sin(double(s.Present[c]));
      } else {
        s.Sum[c] += s.Present[c];
      }
    }
  }
}

// Tests for equality so that only a graph whose newest record has just reached the scroll mark
// moves on; one the user scrolled back stays until its left minute drops out of the history. At
// scale 1 and ScaleStart 0, the 145th record moves the edge to minute 1.
void TMeteo::AutoScroll() {
  if (int64_t(HistoryStart) + HistorySize - ScrollRecords * TimeScale == int64_t(RecordsPerMinute) * ScaleStart)
    ScaleStart += TimeScale;
  while (HistoryStart / RecordsPerMinute > ScaleStart) ScaleStart += TimeScale;
}

void TMeteo::Simulate(const TSimInfo& SimInfo) {
  TD2DInstrument::Simulate(SimInfo);
  Sample(SimInfo.DT);
  SpeedReadout = float(ConvertForDisplay(WindSpeed, ucMetrePerSecond, DisplayUnits[duSpeed]));
  ApparentSpeedReadout = float(ConvertForDisplay(ApparentSpeed, ucMetrePerSecond, DisplayUnits[duSpeed]));
  // Must run once after each Sample: that adds one record at most, so the equality in AutoScroll
  // cannot be jumped over.
  AutoScroll();
  OutputTimer += SimInfo.DT;
}

// The slots keep their old values, but with HistorySize 0 Record returns none of them.
// HistoryStart must be 0 too, as a filling history starts there.
void TMeteo::Reset() {
  HistoryStart = HistorySize = ScaleStart = 0;
}

void TMeteo::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DInstrument::MouseDown(Button, Shift, X, Y);
  BeginDrag();
}

void TMeteo::StartSound() {
  TD2DInstrument::StartSound();
  // The click sound exists only between StartSound and StopSound; outside that span the button
  // handlers pass a null pointer to PlaySound.
  FClick = MakeInstrumentSound(this, FClickSoundFile);
}

void TMeteo::StopSound() {
  FClick.reset();
  TD2DInstrument::StopSound();
}

// Returns null until a full period has built up. The records chained are members, so the next due
// call overwrites their values.
const void* TMeteo::GetOutputRecord() {
  if (OutputTimer < OutputPeriod) return nullptr;
  FWindRecord.DirectionDegrees = float(double(WindDirection) * 180 / Pi);
  FWindRecord.Speed = WindSpeed;
  FApparentRecord.AngleDegrees = float(double(ApparentAngle) * 180 / Pi);
  FApparentRecord.Speed = ApparentSpeed;
  FTransducerRecord.TemperatureCelsius = float(ConvertForDisplay(Temperature, ucKelvin, ucCelsius));
  FTransducerRecord.PressurePa = AirPressure;
  // Subtracting the period instead of zeroing keeps the mean rate: 1.02 s leaves 0.02 s towards
  // the next output.
  OutputTimer -= OutputPeriod;
  return ChainOutputRecords({&FWindRecord.Head, &FApparentRecord.Head, &FTransducerRecord.Head}, OutputEnabled);
}

void TMeteo::LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) {
  TD2DInstrument::LoadSettings(Ini, Section);
  SetPage(Ini.ReadInteger(Section, "Page", 0) == 1 ? 1 : 0);
  SetMode(Ini.ReadInteger(Section, "Mode", 0) == 1 ? 1 : 0);
  // A time scale that is not a whole number of graph columns would stall
  // the scrolling; a history larger than the store would write past it.
  const int32_t scale = Ini.ReadInteger(Section, "TimeScale", 1);
  TimeScale = scale == 2 || scale == 4 ? scale : 1;
  // Held back until the history's bounds are known, since the valid range depends on them.
  const int32_t scaleStart = Ini.ReadInteger(Section, "ScaleStart", 0);
  SpeedScale = Ini.ReadInteger(Section, "SpeedScale", 0) == 1 ? 1 : 0;
  HistoryStart = std::clamp(Ini.ReadInteger(Section, "HistoryStart", 0), 0, MaxHistoryStart);
  HistorySize = std::clamp(Ini.ReadInteger(Section, "HistorySize", 0), 0, MeteoHistoryLength);
  // A history still filling starts at record 0.
  if (HistorySize < MeteoHistoryLength) HistoryStart = 0;
  // A full store starting at record 300 covers minutes 10 to 70, so a saved edge of 5 becomes 10.
  const int32_t firstMinute = HistoryStart / RecordsPerMinute;
  const int32_t lastMinute = std::max(firstMinute, (HistoryStart + HistorySize) / RecordsPerMinute);
  ScaleStart = std::clamp(scaleStart, firstMinute, lastMinute);
  for (int32_t i = 0; i < HistorySize; ++i) {
    std::array<float, 4>& slot = History[size_t(i)];
    // Cleared first, so an entry that is absent, short, malformed or non-finite reads as zeros and
    // not as earlier contents. It still counts as held, which keeps the later records on their
    // numbers.
    slot = {};
    TDynSingleArray values;
    try {
      Ini.ReadSingleArray(Section, "h" + std::to_string(i), TDynSingleArray{}, values);
    } catch (const std::exception&) {
      continue;
    }
    if (values.size() < 4) continue;
    if (!std::all_of(values.begin(), values.begin() + 4, [](float V) { return std::isfinite(V); })) continue;
    std::copy(values.begin(), values.begin() + 4, slot.begin());
  }
}

void TMeteo::SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) {
  TD2DInstrument::SaveSettings(Ini, Section, Flag);
  Ini.WriteInteger(Section, "Page", Page);
  Ini.WriteInteger(Section, "Mode", Mode);
  Ini.WriteInteger(Section, "TimeScale", TimeScale);
  Ini.WriteInteger(Section, "ScaleStart", ScaleStart);
  Ini.WriteInteger(Section, "SpeedScale", SpeedScale);
  Ini.WriteInteger(Section, "HistoryStart", HistoryStart);
  // Without the history no HistorySize is written, and loading such a section takes size 0 and
  // then start 0.
  if (!Flag) return;
  Ini.WriteInteger(Section, "HistorySize", HistorySize);
  // Goes by slot, not by age; the saved HistoryStart lets Record find the order again after
  // loading.
  for (int32_t i = 0; i < HistorySize; ++i) {
    const std::array<float, 4>& slot = History[size_t(i)];
    Ini.WriteSingleArray(Section, "h" + std::to_string(i), TDynSingleArray(slot.begin(), slot.end()));
  }
}

float TMeteo::RecordSpeed(const std::array<float, 4>& R) const {
  return float(ConvertForDisplay(Mode == 1 ? R[2] : R[0], ucMetrePerSecond, DisplayUnits[duSpeed]));
}

float TMeteo::RecordDegrees(const std::array<float, 4>& R) const {
  double a = Mode == 1 ? R[3] : R[1];
  // The apparent angle is shown signed about the bow: 350° becomes −10°. True directions stay
  // within the full circle.
  if (Mode == 1 && a > Pi) a -= TwoPi;
  return float(a * 180 / Pi);
}

void TMeteo::Paint(int32_t X, int32_t Y) {
  TD2DInstrument::Paint(X, Y);
  // Both page painters use the device untested, so this check must stay ahead of them.
  if (!Direct3D()) return;
  Page == 1 ? PaintHistory(X, Y) : PaintReadouts(X, Y);
}

void TMeteo::PaintReadouts(int32_t X, int32_t Y) {
  TDirect3D* d3d = Direct3D();
  DrawReadoutPanels(d3d, X, Y, 232, DisplayBackColor);
  const float speed = Mode == 1 ? ApparentSpeedReadout : SpeedReadout;
  double degrees = (Mode == 1 ? ApparentAngle : WindDirection) * 180 / Pi;
  if (Mode == 1 && ApparentAngle > float(Pi)) degrees -= 360;
  ID2DFont* large = InstrumentFont(ifDigitsLarge);
  char b[32];
  DrawLeft(Font(), TextColor, "windspeed", X + 19, Y + 19);
  DrawLeft(Font(), TextColor, "temperature", X + 140, Y + 19);
  DrawLeft(Font(), TextColor, "dir", X + 19, Y + 55);
  DrawLeft(Font(), TextColor, "air pressure", X + 140, Y + 55);
  // Every number shares the buffer b, so each must be drawn before the next is formatted.
  DrawRight(large, TextColor, {b, FormatFixedTo(b, speed, 1)}, X + 92, Y + 32);
  DrawRight(large, TextColor, {b, FormatFixedTo(b, degrees, 0)}, X + 92, Y + 68);
  DrawLeft(large, TextColor, "\xB0", X + 94, Y + 68);
  DrawRight(large, TextColor, {b, FormatFixedTo(b, TemperatureReadout, 0)}, X + 215, Y + 32);
  DrawRight(large, TextColor, {b, FormatFixedTo(b, PressureReadout, 0)}, X + 215, Y + 68);
  DrawLeft(Font(), TextColor, SpeedUnitName(DisplayUnits[duSpeed]), X + 94, Y + 40);
  DrawLeft(Font(), TextColor, TemperatureUnitName(DisplayUnits[duTemperature]), X + 217, Y + 40);
  DrawLeft(Font(), TextColor, "mbar", X + 217, Y + 76);
}

void TMeteo::PaintHistory(int32_t X, int32_t Y) {
  TDirect3D* d3d = Direct3D();
  // The graph frame and the two small read-out panels.
  TD2DVertex grid[22];
  int n = 0;
  // Writes without a bounds check: the 3 frame and 8 faint lines fill all 22 vertices, so another
  // line needs a larger grid and a higher count in the draw call.
  auto line = [&](int x1, int y1, int x2, int y2, uint32_t color) {
    BuildLineVertices(grid + n, float(X + x1), float(Y + y1), float(X + x2), float(Y + y2), color);
    n += 2;
  };
  line(98, 80, 226, 80, GridColor);
  line(100, 18, 100, 81, GridColor);
  line(225, 18, 225, 81, GridColor);
  for (int y : {20, 35, 50, 65}) line(98, y, 226, y, FaintColor);
  for (int x : {125, 150, 175, 200}) line(x, 18, x, 81, FaintColor);
  d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  d3d->DrawPrimitiveCtrl(D3DPT_LINELIST, 11, grid);
  TD2DVertex panels[12];
  // The inner call returns the place after its six vertices, where the outer one writes the second
  // panel.
  BuildQuadTriangles(BuildQuadTriangles(panels, float(X + 12), float(Y + 22), 64, 10, DisplayBackColor), float(X + 12),
                     float(Y + 58), 64, 10, DisplayBackColor);
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, 4, panels);

  const TUnitCode unit = DisplayUnits[duSpeed];
  const float speed = Mode == 1 ? ApparentSpeedReadout : SpeedReadout;
  double degrees = (Mode == 1 ? ApparentAngle : WindDirection) * 180 / Pi;
  if (Mode == 1 && ApparentAngle > float(Pi)) degrees -= 360;
  ID2DFont* small = InstrumentFont(ifDigitsSmall);
  ID2DFont* tiny = InstrumentFont(ifTextSmall);
  char b[32];
  DrawLeft(Font(), TextColor, "windspeed", X + 19, Y + 19);
  DrawLeft(Font(), TextColor, "dir", X + 19, Y + 55);
  DrawRight(small, TextColor, {b, FormatFixedTo(b, speed, 1)}, X + 71, Y + 34);
  DrawRight(small, TextColor, {b, FormatFixedTo(b, degrees, 0)}, X + 71, Y + 70);
  DrawLeft(small, TextColor, "\xB0", X + 73, Y + 70);
  DrawLeft(Font(), TextColor, SpeedUnitName(unit), X + 73, Y + 35);

  // Scales: directions, minutes and speeds.
  static constexpr const char* Points[5] = {"N", "W", "S", "E", "N"};
  // Runs from the top down, 360° to 0° in steps of 90° and 15 pixels, matching the curve's 60
  // pixels per turn.
  for (int i = 0; i < 5; ++i) DrawLeft(tiny, DirectionColor, Points[i], X + 228, Y + 15 + 15 * i);
  for (int k = 0; k <= 5; ++k) {
    const int m = std::snprintf(b, sizeof b, "%lld", (long long)ScaleStart + int64_t(k) * TimeScale);
    DrawLeft(tiny, TextColor, {b, size_t(m)}, X + 98 + 25 * k, Y + 83);
  }
  DrawRight(tiny, TextColor, "0", X + 98, Y + 71);
  const float step = SpeedStep(unit) * (SpeedScale ? 2.0f : 1.0f);
  // Steps of 12.5 and 1.5 need a decimal at odd multiples only (12.5, 25, 37.5, 50). Doubled, they
  // are whole.
  const bool fractional = SpeedScale == 0 && (unit == ucMilePerHour || unit == ucKnot || unit == ucBeaufort);
  for (int i = 0; i < 4; ++i) {
    const double v = (i + 1) * double(step);
    DrawRight(tiny, TextColor, {b, FormatFixedTo(b, v, fractional && i % 2 == 0 ? 1 : 0)}, X + 98, Y + 57 - 14 * i);
  }

  // The curves, speed first.
  const int64_t first = int64_t(RecordsPerMinute) * ScaleStart;
  const int64_t last = std::min(int64_t(HistoryStart) + HistorySize - 1, first + 150 * int64_t(TimeScale));
  const float fullScale = SpeedFullScale(unit) * (SpeedScale ? 2.0f : 1.0f);
  for (int curve = 0; curve < 2; ++curve) {
    size_t count = 0;
    for (int64_t r = std::max<int64_t>(first, HistoryStart); r < last && count < FLineStore.size(); ++r) {
      const std::array<float, 4>* rec = Record(int32_t(r));
      if (!rec) continue;
      // A column of 25 pixels spans 30 records at scale 1: record 60 from the edge at scale 2
      // gives 60 × 25 / 30 / 2 = 25, so x is 125.
      const int32_t x = 100 + int32_t(((r - first) * 25 / 30) / TimeScale);
      // Height above the base line, 60 pixels being full scale: 25 knots of 50 gives 30. The
      // absolute value folds apparent angles, so −90° and 90° both plot at 15.
      const int32_t p = curve == 0 ? RoundToInt(RecordSpeed(*rec) / fullScale * 60)
                                   : std::abs(RoundToInt(RecordDegrees(*rec) / 360 * 60));
      SetScreenVertex(FLineStore[count++], float(X + x), float(Y + 80 - p), curve == 0 ? GridColor : DirectionColor);
    }
    // A strip has one segment fewer than its points; the test also keeps count − 1 from wrapping
    // at zero.
    if (count >= 2) d3d->DrawPrimitiveCtrl(D3DPT_LINESTRIP, uint32_t(count - 1), FLineStore.data());
  }
}
