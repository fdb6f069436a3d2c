#include "instruments/instrument_helpers.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/sound/sounds.h"
#include "instruments/instrument_panel.h"

using namespace KvD2DUtils;

float WrapAngle2Pi(double Angle) {
  if (!std::isfinite(Angle)) return float(Angle);
  double r = std::fmod(Angle, TwoPi);
  if (r < 0) r += TwoPi;
  float f = float(r);
  // Rounding to Single may land on 2π itself.
  if (f >= float(TwoPi)) f = 0;
  return f;
}

float WrapAnglePi(double Angle) {
  if (!std::isfinite(Angle)) return float(Angle);
  double r = std::fmod(Angle + Pi, TwoPi);
  if (r < 0) r += TwoPi;
  float f = float(r - Pi);
  if (f >= float(Pi)) f = -float(Pi);
  return f;
}

void TAngleMean::Add(double Angle) {
  if (!std::isfinite(Angle)) return;
  SumX += std::cos(Angle);
  SumY += std::sin(Angle);
  ++Count;
}

float TAngleMean::Mean() const {
  if (Count == 0 || (SumX == 0 && SumY == 0)) return 0;
  return WrapAngle2Pi(std::atan2(SumY, SumX));
}

double ConvertForDisplay(double Value, TUnitCode From, TUnitCode To) {
  if (From == To || (From >> 16) != (To >> 16)) return Value;
  try {
    return kvlib::UnitConvert(Value, From, To);
  } catch (const std::exception&) {
    return Value;
  }
}

size_t FormatFixedTo(char* Buffer, double Value, int32_t Decimals) {
  if (!std::isfinite(Value)) {
    Buffer[0] = '-';
    Buffer[1] = 0;
    return 1;
  }
  // Beyond this the read-outs are clipped by their setters anyway; the
  // limit keeps the text inside the buffer.
  if (std::fabs(Value) > 1e15) Value = std::copysign(1e15, Value);
  const auto r = std::to_chars(Buffer, Buffer + 31, Value, std::chars_format::fixed, Decimals);
  *r.ptr = 0;
  size_t n = size_t(r.ptr - Buffer);
  // "-0.0" reads as a sign without a value.
  bool zero = true;
  for (size_t i = 0; i < n; ++i)
    if (Buffer[i] >= '1' && Buffer[i] <= '9') zero = false;
  if (zero && Buffer[0] == '-') {
    std::memmove(Buffer, Buffer + 1, n);
    --n;
  }
  return n;
}

std::string FormatFixed(double Value, int32_t Decimals) {
  char b[32];
  const size_t n = FormatFixedTo(b, Value, Decimals);
  return std::string(b, n);
}

std::string_view SpeedUnitName(TUnitCode Unit) {
  switch (Unit) {
    case ucMetrePerSecond: return "m/s";
    case ucKilometrePerHour: return "km/h";
    case ucMilePerHour: return "mph";
    case ucKnot: return "kn";
    case ucBeaufort: return "Bft";
    default: return {};
  }
}

std::string_view DistanceUnitName(TUnitCode Unit) {
  switch (Unit) {
    case ucKilometre: return "km";
    case ucStatuteMile: return "mi";
    case ucNauticalMile: return "nm";
    default: return {};
  }
}

std::string_view DepthUnitName(TUnitCode Unit) {
  switch (Unit) {
    case ucFoot: return "ft";
    case ucFathom: return "fath";
    case ucMetre: return "m";
    default: return {};
  }
}

std::string_view TemperatureUnitName(TUnitCode Unit) {
  switch (Unit) {
    case ucCelsius: return "\xB0" "C";
    case ucFahrenheitDegree: return "\xB0" "F";
    case ucKelvin: return "K";
    default: return {};
  }
}

TD2DImageButton* MakeInstrumentButton(TD2DInstrument* Owner, const TD2DInstrumentStyle& Style, int32_t Left,
                                      int32_t Top, int32_t Glyph, bool AutoRepeat, TD2DClickEvent OnClick) {
  TButtonStyle look = Style.Button;
  look.Cursor = crD2DHandPoint;
  look.Options = uint8_t(look.Options | boGlyph);
  // The glyph is a mask tinted with the text colour, which the skin leaves
  // clear: white, and half clear while disabled, as the chart's tools.
  if (look.TextColor == 0) look.TextColor = 0xFFFFFFFFu;
  if (look.DisabledTextColor == 0) look.DisabledTextColor = 0x80FFFFFFu;
  if (Glyph >= 0 && Glyph < InstrumentGlyphCount) look.GlyphLayout = Style.Glyphs[size_t(Glyph)];
  look.TextureFile = Style.TextureFile;
  TD2DImageButton* b = nullptr;
  CreateD2DImageButton(b, Owner, Left, Top, 24, 16, std::move(OnClick), look);
  if (!Style.TextureFile.empty()) b->SetImageFile(Style.TextureFile);
  if (AutoRepeat) b->SetControlOptions(uint8_t(b->ControlOptions() | coAutoRepeat));
  return b;
}

void EnableInstrumentButton(TD2DImageButton* Button, bool Enabled) {
  if (!Button) return;
  Button->SetEnabled(Enabled);
  Button->SetCursor(Enabled ? crD2DHandPoint : crDefaultArrow);
}

std::unique_ptr<TSound> MakeInstrumentSound(TD2DInstrument* Owner, const std::string& FileName) {
  TDirectSound* ds = Owner->DirectSound();
  if (!ds || FileName.empty()) return nullptr;
  try {
    auto s = TSound::CreateSound(ds, FileName, false, 1);
    if (s && Owner->Panel) s->SetSoundGroup(Owner->Panel->SoundGroup);
    return s;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void PlaySound(TSound* Sound) {
  if (Sound) Sound->Play();
}

void DrawReadoutPanels(TDirect3D* D3D, int32_t X, int32_t Y, int32_t Width, uint32_t Color) {
  TD2DVertex v[12];
  BuildQuadTriangles(BuildQuadTriangles(v, float(X + 12), float(Y + 22), float(Width), 10, Color), float(X + 12),
                     float(Y + 58), float(Width), 10, Color);
  D3D->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  D3D->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, 4, v);
}

void DrawLeft(ID2DFont* Font, uint32_t Color, std::string_view Text, int32_t X, int32_t Y) {
  if (Font && !Text.empty()) Font->DrawText(Color, Text, float(X), float(Y), false);
}

void DrawRight(ID2DFont* Font, uint32_t Color, std::string_view Text, int32_t X, int32_t Y) {
  if (Font && !Text.empty()) Font->DrawTextRight(Color, Text, float(X), float(Y), false);
}

const void* ChainOutputRecords(const std::array<TOutputRecordHead*, 3>& Heads, const std::array<bool, 3>& Enabled) {
  const void* first = nullptr;
  TOutputRecordHead* last = nullptr;
  for (size_t i = 0; i < Heads.size(); ++i) {
    if (!Enabled[i]) continue;
    Heads[i]->Next = nullptr;
    if (last)
      last->Next = Heads[i];
    else
      first = Heads[i];
    last = Heads[i];
  }
  return first;
}
