// Units of measure: one process-wide table of physical quantities and their
// units, conversion between units of one quantity, display texts and parsing.
//
// A unit code is 32 bits:
//   bits 31-16  quantity index 0..20 (TQuantityIndex)
//   bit  15     1: SI unit with a decimal prefix, bits 7-0 the prefix index
//               1..21 (11 = no prefix; bits 14-8 ignored)
//               0: non-SI unit, bits 14-0 its index within the quantity
// e.g. (6 << 16) | 0x800B "m", (6 << 16) | 0x800E "km", (9 << 16) | 2 "kn".
//
// The SI unit of mass is the gram, so "kg" is the gram with prefix "k".
// Texts are Windows-1252 bytes: "\xB5" is µ, "\xB2" ², "\xB3" ³, "\xB0" °.
//
// UnitsInitialize builds the table once per process; every other operation
// needs it and raises EUnitConvertError before it has run. Afterwards the
// table is only read, so conversions may run on any thread.
#pragma once

#include <cstdint>

#include "kvlib/core/cstr.h"
#include "kvlib/core/kvlib_api.h"

namespace kvlib {

using TUnitCode = uint32_t;

enum TQuantityIndex : uint32_t {
  qiDimensionless = 0,
  qiTime = 1,              // s
  qiFrequency = 2,         // Hz
  qiAngle = 3,             // rad
  qiAngularVelocity = 4,   // rad/s
  qiAngularAcceleration = 5,
  qiLength = 6,            // m
  qiArea = 7,              // m²
  qiVolume = 8,            // m³
  qiVelocity = 9,          // m/s
  qiAcceleration = 10,     // m/s²
  qiMass = 11,             // g
  qiForce = 12,            // N
  qiTorque = 13,           // Nm
  qiPressure = 14,         // Pa
  qiEnergy = 15,           // J
  qiPower = 16,            // W
  qiTemperature = 17,      // K
  qiCurrent = 18,          // A
  qiVoltage = 19,          // V
  qiResistance = 20,       // Ohm
};
inline constexpr int kQuantityCount = 21;

// SI prefix indexes 1 ("y", 1e-24) .. 21 ("Y", 1e24); 11 is no prefix.
inline constexpr int kPrefixYocto = 1;
inline constexpr int kPrefixMicro = 7;
inline constexpr int kPrefixMilli = 8;
inline constexpr int kPrefixCenti = 9;
inline constexpr int kPrefixNone = 11;
inline constexpr int kPrefixKilo = 14;
inline constexpr int kPrefixMega = 15;
inline constexpr int kPrefixYotta = 21;

constexpr TUnitCode SIUnitCode(uint32_t quantity, int prefix = kPrefixNone) {
  return (quantity << 16) | 0x8000u | static_cast<uint32_t>(prefix);
}
constexpr TUnitCode NonSIUnitCode(uint32_t quantity, uint32_t index) { return (quantity << 16) | index; }
constexpr uint32_t UnitQuantity(TUnitCode code) { return code >> 16; }

// Frequently used codes.
inline constexpr TUnitCode ucDimensionless = NonSIUnitCode(qiDimensionless, 0);  // "-"
inline constexpr TUnitCode ucSecond = SIUnitCode(qiTime);
inline constexpr TUnitCode ucHertz = SIUnitCode(qiFrequency);
inline constexpr TUnitCode ucRpm = NonSIUnitCode(qiFrequency, 0);
inline constexpr TUnitCode ucRadian = SIUnitCode(qiAngle);
inline constexpr TUnitCode ucDegree = NonSIUnitCode(qiAngle, 0);
inline constexpr TUnitCode ucRadianPerSecond = SIUnitCode(qiAngularVelocity);
inline constexpr TUnitCode ucMetre = SIUnitCode(qiLength);
inline constexpr TUnitCode ucKilometre = SIUnitCode(qiLength, kPrefixKilo);
inline constexpr TUnitCode ucFoot = NonSIUnitCode(qiLength, 2);
inline constexpr TUnitCode ucNauticalMile = NonSIUnitCode(qiLength, 6);
inline constexpr TUnitCode ucSquareMetre = SIUnitCode(qiArea);
inline constexpr TUnitCode ucCubicMetre = SIUnitCode(qiVolume);
inline constexpr TUnitCode ucLitre = NonSIUnitCode(qiVolume, 3);
inline constexpr TUnitCode ucMetrePerSecond = SIUnitCode(qiVelocity);
inline constexpr TUnitCode ucKilometrePerHour = NonSIUnitCode(qiVelocity, 0);
inline constexpr TUnitCode ucKnot = NonSIUnitCode(qiVelocity, 2);
inline constexpr TUnitCode ucBeaufort = NonSIUnitCode(qiVelocity, 3);
inline constexpr TUnitCode ucKilogram = SIUnitCode(qiMass, kPrefixKilo);
inline constexpr TUnitCode ucNewton = SIUnitCode(qiForce);
inline constexpr TUnitCode ucPascal = SIUnitCode(qiPressure);
inline constexpr TUnitCode ucMillibar = NonSIUnitCode(qiPressure, 0);
inline constexpr TUnitCode ucWatt = SIUnitCode(qiPower);
inline constexpr TUnitCode ucKelvin = SIUnitCode(qiTemperature);
inline constexpr TUnitCode ucCelsius = NonSIUnitCode(qiTemperature, 0);
inline constexpr TUnitCode ucFahrenheit = NonSIUnitCode(qiTemperature, 1);

// Builds the table (registering its cleanup with AddExitProc first). A
// second call while the table exists does nothing.
KVLIB_API void UnitsInitialize();

// value in unit `from` converted to unit `to`. Raises EUnitConvertError
// "GetQuantityFactor: Quantities do not match." when the quantities differ
// (Hz and rad/s convert into each other by 2π), and for a code outside the
// table or a conversion to or from the dimensionless unit "-", which has no
// factor ("-" to "-" gives the value back).
KVLIB_API double UnitConvert(double value, TUnitCode from, TUnitCode to);
// count values from src to dst (which may be the same array); count <= 0
// converts nothing. Errors are raised before any element is written.
KVLIB_API void UnitConvert(const double* src, double* dst, int count, TUnitCode from, TUnitCode to);
// The same for floats; the arithmetic is done in double.
KVLIB_API void UnitConvert(const float* src, float* dst, int count, TUnitCode from, TUnitCode to);

// A new counted CStr with the display text of code ("km", "\xB5m", "kn"),
// stored in out with one reference for the caller to release.
KVLIB_API void _UnitToStr(TUnitCode code, CStr*& out);
// Parses a display text exactly (case-sensitive); SI forms with a prefix are
// tried before the non-SI units. Raises EUnitConvertError
// 'Unknown unit "text".' when nothing matches.
KVLIB_API TUnitCode StrToUnit(const CStr& text);

// Factor between the quantities of two codes: 1 for equal quantities, 2π
// from Hz to rad/s, 1/(2π) back; anything else raises.
double GetQuantityFactor(TUnitCode from, TUnitCode to);
// x to an integer power by repeated squaring; n < 0 gives 1 / x^|n|.
double IntPower(double x, int n) noexcept;

// One unit of a quantity other than its SI unit. value in SI =
// value * Factor, unless the functions are set (then Factor is 1, unused).
struct SUnit {
  const char* Text;  // constant Windows-1252 text
  double (*ToSI)(double);
  double (*FromSI)(double);
  double Factor;
};

// Growable array of unit records held by value (the common growth rule).
class CUnitArray {
 public:
  CUnitArray() = default;
  CUnitArray(const CUnitArray&) = delete;
  CUnitArray& operator=(const CUnitArray&) = delete;
  ~CUnitArray() { delete[] FItems; }

  void Add(const SUnit& unit);
  // Reallocates to exactly capacity records (cutting the count first).
  void SetCapacity(int capacity);
  // Grows the capacity to exactly n when needed; new records are zeroed.
  void SetCount(int n);
  int Count() const noexcept { return FCount; }
  int Capacity() const noexcept { return FCapacity; }
  SUnit& operator[](int index) noexcept { return FItems[index]; }
  const SUnit& operator[](int index) const noexcept { return FItems[index]; }

 private:
  SUnit* FItems = nullptr;
  int FCount = 0;
  int FCapacity = 0;
};

// One quantity: its SI symbol, the exponent by which a prefix factor is
// raised (2 for area, 3 for volume, else 1) and its non-SI units.
struct CQuantity {
  const char* Symbol;
  int Exponent;
  CUnitArray Units;
};

}  // namespace kvlib
