// What the instruments share beyond their window: angle wrapping and
// averaging, unit conversion for display, number texts with the decimal
// point whatever the locale, the unit labels, the read-out panels and the
// buttons along an instrument's lower edge.
#pragma once

#include <array>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "instruments/d2d_instrument.h"

class TSound;

inline constexpr double TwoPi = 6.283185307179586476925286766559;
inline constexpr double Pi = 3.1415926535897932384626433832795;
inline constexpr double DegToRad = Pi / 180;

// Unit codes the instruments label.
inline constexpr TUnitCode ucMetrePerSecond = 0x9800B, ucKilometrePerHour = 0x90000, ucMilePerHour = 0x90001,
                           ucKnot = 0x90002, ucBeaufort = 0x90003;
inline constexpr TUnitCode ucMetre = 0x6800B, ucKilometre = 0x6800E, ucFoot = 0x60002, ucFathom = 0x60004,
                           ucStatuteMile = 0x60005, ucNauticalMile = 0x60006;
inline constexpr TUnitCode ucKelvin = 0x11800B, ucCelsius = 0x110000, ucFahrenheitDegree = 0x110001;
inline constexpr TUnitCode ucPascal = 0xE800B, ucMillibar = 0xE0000;

// The head every output record begins with: the link to the next enabled
// record of the same instrument (none at the last), a cleared byte, the
// two-character talker and the kind.
struct TOutputRecordHead {
  const void* Next = nullptr;
  uint8_t Reserved = 0;
  char Talker[2] = {0, 0};
  uint8_t Kind = 0;
};

// Links the enabled ones of an instrument's three records in their order
// and answers the first (none when all are off).
const void* ChainOutputRecords(const std::array<TOutputRecordHead*, 3>& Heads, const std::array<bool, 3>& Enabled);

// Angle in radians into [0, 2π) by a remainder, so any finite size wraps
// in one step; a non-finite angle comes back as it is.
float WrapAngle2Pi(double Angle);
// Into [−π, π), the same way.
float WrapAnglePi(double Angle);

// A mean of angles taken as the mean of their unit vectors, so that 359°
// and 1° average to 0° and not to 180°.
struct TAngleMean {
  double SumX = 0, SumY = 0;
  int32_t Count = 0;
  void Clear() { *this = TAngleMean{}; }
  void Add(double Angle);
  // In [0, 2π); 0 for no samples or samples that cancel out.
  float Mean() const;
};

// Value converted between two units of one quantity; the value as it is
// when the codes do not convert (another quantity, a code the table does
// not know, or no table yet).
double ConvertForDisplay(double Value, TUnitCode From, TUnitCode To);

// Fixed-point text with Decimals digits after the point, always ".";
// rounded to nearest. Non-finite values show as "-".
std::string FormatFixed(double Value, int32_t Decimals);
// The same into a caller buffer of at least 32 characters, allocating
// nothing; returns the text's length.
size_t FormatFixedTo(char* Buffer, double Value, int32_t Decimals);

// Short unit labels; empty for a unit the instruments do not label.
std::string_view SpeedUnitName(TUnitCode Unit);
std::string_view DistanceUnitName(TUnitCode Unit);
std::string_view DepthUnitName(TUnitCode Unit);
std::string_view TemperatureUnitName(TUnitCode Unit);

// The instruments' own push button: Width x Height at (Left, Top), the
// style's button look and hand cursor, the glyph of Glyphs[Glyph] on the
// decoration texture.
TD2DImageButton* MakeInstrumentButton(TD2DInstrument* Owner, const TD2DInstrumentStyle& Style, int32_t Left,
                                      int32_t Top, int32_t Glyph, bool AutoRepeat, TD2DClickEvent OnClick);
// Enabled with the hand cursor, or disabled with the arrow.
void EnableInstrumentButton(TD2DImageButton* Button, bool Enabled);

// A one-buffer sound in the panel's sound group; none without a sound
// device, a file name or a readable file (the instrument is then silent).
std::unique_ptr<TSound> MakeInstrumentSound(TD2DInstrument* Owner, const std::string& FileName);
void PlaySound(TSound* Sound);

// The two read-out panels of Width x 10 at (12, 22) and (12, 58) in Color,
// with the untextured state.
void DrawReadoutPanels(TDirect3D* D3D, int32_t X, int32_t Y, int32_t Width, uint32_t Color);
// Text drawn left-aligned or ending at X (right-aligned); nothing without
// a font.
void DrawLeft(ID2DFont* Font, uint32_t Color, std::string_view Text, int32_t X, int32_t Y);
void DrawRight(ID2DFont* Font, uint32_t Color, std::string_view Text, int32_t X, int32_t Y);
