/*
 * Shows the simulated date and time of day and runs a stopwatch fed by simulation steps. Simulate
 * stores the frame's date-time and, while the watch runs, adds the step to StopWatchTime;
 * UpdateWatchDigits turns that sum into the integers Paint prints, so the shown digits can lag
 * behind the sum. The buttons built in the constructor change Activated and Hold, which decide
 * what Simulate and ResetWatch do. Paint works out local time afresh from the stored universal
 * time.
 */
#include "instruments/clock.h"

#include <cmath>
#include <cstdio>

#include "engine3d/device/direct3d.h"
#include "engine3d/scenegraph/siminfo.h"
#include "engine3d/sound/sounds.h"
#include "environment/ext_scene.h"
#include "environment/scenery.h"
#include "foundation/ini_file.h"
#include "instruments/instrument_helpers.h"
#include "kvlib/core/dates.h"

KV_IMPLEMENT_CLASS(TClock, TD2DInstrument)

namespace {
// Seconds of simulated time between two refreshes of the digits.
constexpr float RefreshSeconds = 0.1f;
}  // namespace

TClock::TClock(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
               const TD2DInstrumentStyle& Style)
    : TD2DInstrument(Direct3D, DirectInput, DirectSound, Style),
      DisplayBackColor(Style.DisplayBackColor),
      TextColor(Style.TextColor),
      FClickSoundFile(Style.ClickSound) {
  PlateRect = Style.PlateRects[ipClock];
  // Turns a member function into a button handler. The inner lambda copies this and Action, so it
  // stays valid after the constructor returns, and it reads FClick at the press because StartSound
  // and StopSound replace the sound later.
  auto click = [this](void (TClock::*Action)()) {
    return [this, Action](TD2DControl*, uint8_t) {
      PlaySound(FClick.get());
      (this->*Action)();
    };
  };
  StartStopButton = MakeInstrumentButton(this, Style, 10, 109, 4, false, [this](TD2DControl*, uint8_t) {
    PlaySound(FClick.get());
    SetActivated(!Activated);
  });
  ResetButton = MakeInstrumentButton(this, Style, 38, 109, 13, false, click(&TClock::ResetWatch));
  HoldButton = MakeInstrumentButton(this, Style, 66, 109, 14, false, click(&TClock::ToggleHold));
  PageButton = MakeInstrumentButton(this, Style, 94, 109, 10, false, click(&TClock::PageButtonClick));
  SetBounds(FLeft, FTop, 128, 128);
}

TClock::~TClock() { DestroyTree(); }

void TClock::SetActivated(bool A) {
  // Without this return a repeated request would restart RefreshTimer through Start.
  if (A == Activated) return;
  Activated = A;
  A ? Start() : Stop();
}

void TClock::Start() {
  Activated = true;
  RefreshTimer = 0;
}

void TClock::Stop() {
  Activated = false;
  if (Hold) {
    // The display jumps to the time at which the stopwatch stopped.
    UpdateWatchDigits();
    // Hold must not outlast the run: ResetWatch refuses while it is set, and ToggleHold ignores a
    // stopped watch.
    Hold = false;
  }
}

void TClock::ResetWatch() {
  if (Hold || Activated) return;
  StopWatchTime = 0;
  WatchHours = WatchMinutes = WatchSeconds = WatchTenths = 0;
}

void TClock::ToggleHold() {
  if (Activated) Hold = !Hold;
}

void TClock::PageButtonClick() { ClockPage = ClockPage == 0 ? 1 : 0; }

void TClock::UpdateWatchDigits() {
  // A time from a file may be anything; the display shows 0 for what no
  // stopwatch can reach.
  const double t = std::isfinite(StopWatchTime) && StopWatchTime >= 0 && StopWatchTime < 1e15 ? StopWatchTime : 0;
  // For 3725.46 s the whole part 3725 gives 1 h, 62 % 60 = 2 min and 5 s; the fraction 0.46 gives
  // tenths 4, cut off rather than rounded. The 1e15 limit above also keeps the cast to int64_t in
  // range.
  const double whole = std::floor(t);
  const int64_t s = int64_t(whole);
  WatchHours = int32_t((s / 3600) % 24);
  WatchMinutes = int32_t((s / 60) % 60);
  WatchSeconds = int32_t(s % 60);
  WatchTenths = std::min(9, int32_t((t - whole) * 10));
}

// The offset is in hours and the date in days, hence the division: +5.5 h adds about 0.229 day.
// With no Environment the result is universal time.
double TClock::LocalDateTime() const {
  const double hours = Environment ? double(TimeZoneOffset(Environment->TimeZone())) : 0.0;
  return ClockDateTime + hours / 24;
}

void TClock::Simulate(const TSimInfo& SimInfo) {
  TD2DInstrument::Simulate(SimInfo);
  // Stored before the early return, so the time of day moves on while the stopwatch is stopped.
  ClockDateTime = SimInfo.DateTime;
  if (!Activated) return;
  StopWatchTime += SimInfo.DT;
  RefreshTimer += SimInfo.DT;
  if (RefreshTimer >= RefreshSeconds) {
    if (!Hold) UpdateWatchDigits();
    // Zeroing drops the excess, so refreshes lie at least RefreshSeconds apart: steps of 1/64 s
    // refresh on every 7th frame, after about 0.109 s.
    RefreshTimer = 0;
  }
}

void TClock::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DInstrument::MouseDown(Button, Shift, X, Y);
  BeginDrag();
}

void TClock::StartSound() {
  TD2DInstrument::StartSound();
  FClick = MakeInstrumentSound(this, FClickSoundFile);
}

void TClock::StopSound() {
  FClick.reset();
  TD2DInstrument::StopSound();
}

void TClock::LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) {
  TD2DInstrument::LoadSettings(Ini, Section);
  ClockPage = uint8_t(Ini.ReadInteger(Section, "ClockPage", 0));
  // Straight into the flag: a running stopwatch keeps its refresh timer.
  Activated = Ini.ReadBool(Section, "Activated", false);
  const double t = Ini.ReadFloat(Section, "StopWatchTime", 0);
  // A NaN or infinity would survive every later addition in Simulate, so it is replaced here.
  StopWatchTime = std::isfinite(t) && t >= 0 ? t : 0;
  // Needed for a watch loaded on hold, whose digits Simulate leaves alone. They show the saved
  // running time, as the split time itself is not stored.
  UpdateWatchDigits();
  Hold = Ini.ReadBool(Section, "Hold", false);
}

void TClock::SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) {
  TD2DInstrument::SaveSettings(Ini, Section, Flag);
  Ini.WriteInteger(Section, "ClockPage", ClockPage);
  Ini.WriteBool(Section, "Activated", Activated);
  Ini.WriteFloat(Section, "StopWatchTime", StopWatchTime);
  Ini.WriteBool(Section, "Hold", Hold);
}

void TClock::Paint(int32_t X, int32_t Y) {
  TD2DInstrument::Paint(X, Y);
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  DrawReadoutPanels(d3d, X, Y, 104, DisplayBackColor);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  const double local = LocalDateTime();
  // A date outside the range skips decoding and prints as zeros.
  if (std::isfinite(local) && std::fabs(local) < 2.9e6) kvlib::DecodeDateTime(local, year, month, day, hour, minute, second, ms);
  // Room for the worst case: four ints of 11 characters, three separators and the terminator make
  // 48, so snprintf's result is the stored length.
  char b[48];
  if (ClockPage == 1) {
    // The labels first: each font's texts in one draw.
    DrawLeft(Font(), TextColor, "time", X + 19, Y + 19);
    DrawLeft(Font(), TextColor, "stopwatch", X + 19, Y + 55);
    const int n = std::snprintf(b, sizeof b, "%.2d:%.2d:%.2d", hour, minute, second);
    DrawLeft(InstrumentFont(ifDigitsSmall), TextColor, {b, size_t(n)}, X + 36, Y + 34);
    const int m = std::snprintf(b, sizeof b, "%.2d:%.2d:%.2d.%.1d", WatchHours, WatchMinutes, WatchSeconds,
                                WatchTenths);
    DrawLeft(InstrumentFont(ifDigitsLarge), TextColor, {b, size_t(m)}, X + 16, Y + 68);
  } else {
    DrawLeft(Font(), TextColor, "date", X + 19, Y + 19);
    DrawLeft(Font(), TextColor, "time", X + 19, Y + 55);
    const int n = std::snprintf(b, sizeof b, "%.2d-%.2d-%.4d", day, month, year);
    DrawLeft(InstrumentFont(ifDigitsSmall), TextColor, {b, size_t(n)}, X + 26, Y + 34);
    const int m = std::snprintf(b, sizeof b, "%.2d:%.2d:%.2d", hour, minute, second);
    DrawLeft(InstrumentFont(ifDigitsLarge), TextColor, {b, size_t(m)}, X + 24, Y + 68);
  }
}
