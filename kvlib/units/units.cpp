/*
 * Converts values between measuring units and translates unit codes to text and back. A code names
 * a quantity and either an SI prefix or an entry in that quantity's list of other units. A
 * conversion goes from the source unit to SI, through a factor between related quantities, and on
 * to the target unit. UnitsInitialize must run first: it builds the shared table that the lookups
 * read, and an exit procedure deletes it. Bad codes and unknown names are reported with
 * EUnitConvertError.
 */
#include "kvlib/units/units.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "kvlib/core/errors.h"
#include "platform/core/format.h"
#include "platform/core/list_growth.h"

namespace kvlib {

void CUnitArray::Add(const SUnit& unit) {
  if (FCount == FCapacity) SetCapacity(GrowCapacity(FCapacity));
  FItems[FCount++] = unit;
}

// Moves the items to a new array of exactly this size. A capacity below the count cuts off the
// items at the end, and 0 frees the array.
void CUnitArray::SetCapacity(int capacity) {
  capacity = std::max(capacity, 0);
  if (capacity < FCount) FCount = capacity;
  SUnit* items = capacity ? new SUnit[static_cast<size_t>(capacity)]() : nullptr;
  if (FCount) std::copy(FItems, FItems + FCount, items);
  delete[] FItems;
  FItems = items;
  FCapacity = capacity;
}

void CUnitArray::SetCount(int n) {
  n = std::max(n, 0);
  if (n > FCapacity) SetCapacity(n);
  // Slots between the old and the new count may still hold units from before the list was shrunk,
  // so they are emptied.
  for (int i = FCount; i < n; ++i) FItems[i] = SUnit{};
  FCount = n;
}

namespace {

constexpr double kPi = 3.14159265358979323846;
// 0 °C in kelvin. (An offset of 273.16, the triple point of water, would
// show 0 °C as 32.018 °F.)
constexpr double kCelsiusOffset = 273.15;

struct SPrefix {
  const char* Symbol;
  double Factor;
};
// Index 0 is unused so that the table is indexed by the prefix index.
constexpr SPrefix kPrefixes[22] = {
    {"", 0},       {"y", 1e-24}, {"z", 1e-21}, {"a", 1e-18},  {"f", 1e-15}, {"p", 1e-12},
    {"n", 1e-9},   {"\xB5", 1e-6}, {"m", 1e-3}, {"c", 1e-2},  {"d", 1e-1},  {"", 1},
    {"da", 1e1},   {"h", 1e2},   {"k", 1e3},   {"M", 1e6},    {"G", 1e9},   {"T", 1e12},
    {"P", 1e15},   {"E", 1e18},  {"Z", 1e21},  {"Y", 1e24}};

double CelsiusToKelvin(double x) { return x + kCelsiusOffset; }
double KelvinToCelsius(double x) { return x - kCelsiusOffset; }
// 0.5555555555555556 is 5/9: 32 °F gives 491.67 * 5/9 = 273.15 K.
double FahrenheitToKelvin(double x) { return (x + 459.67) * 0.5555555555555556; }
double KelvinToFahrenheit(double x) { return x * 1.8 - 459.67; }

// Wind speed in m/s at the middle of each Beaufort force 0..12.
constexpr double kBeaufortSpeed[13] = {0.15, 0.95, 2.5,  4.45, 6.75, 9.4, 12.35,
                                       15.55, 19,  22.65, 26.5, 30.6, 35};
// Upper bounds in m/s of the forces 0..11; above the last is force 12.
constexpr double kBeaufortUpper[12] = {0.3, 1.6, 3.4, 5.5, 8, 10.8, 13.9, 17.2, 20.8, 24.5, 28.5, 32.7};

double BeaufortToSI(double x) {
  const double n = std::floor(x + 0.5);
  if (!(n > 0)) return kBeaufortSpeed[0];  // negative forces and NaN count as 0
  return n >= 12 ? kBeaufortSpeed[12] : kBeaufortSpeed[static_cast<int>(n)];
}

double SIToBeaufort(double x) {
  // NaN is below no bound and would read as force 12.
  if (std::isnan(x)) throw EUnitConvertError("UnitConvert: NAN has no Beaufort force.");
  // The bounds are exclusive and ascending, so the first one above x decides: 4.45 is below 5.5
  // and gives force 3, while exactly 5.5 gives 4. Negative speeds give 0.
  for (int force = 0; force < 12; ++force)
    if (x < kBeaufortUpper[force]) return force;
  return 12;
}

// One row of the table below. A unit converts either by Factor, the size of the unit in SI units,
// or by the two functions; a row with neither has a name but cannot be converted.
struct STableUnit {
  uint32_t Quantity;
  const char* Text;
  double Factor;
  double (*ToSI)(double) = nullptr;
  double (*FromSI)(double) = nullptr;
};

// The place of a row among those of its quantity becomes its index in the unit code: min is 0, h
// is 1, d is 2. New rows therefore belong after the last one of their quantity, or existing codes
// change their meaning. Factors refer to the symbols in kQuantities, so masses are in grams: lb is
// 453.59237.
const STableUnit kNonSIUnits[] = {
    {qiDimensionless, "-", 0},
    {qiTime, "min", 60},
    {qiTime, "h", 3600},
    {qiTime, "d", 86400},
    {qiTime, "years", 3.15576e7},
    {qiFrequency, "rpm", 1.0 / 60},
    {qiAngle, "deg", kPi / 180},
    {qiAngularVelocity, "deg/s", kPi / 180},
    {qiLength, "mil", 2.54e-5},
    {qiLength, "in", 0.0254},
    {qiLength, "ft", 12 * 0.0254},
    {qiLength, "yd", 3 * (12 * 0.0254)},
    {qiLength, "fath", 6 * (12 * 0.0254)},
    {qiLength, "mile", 5280 * (12 * 0.0254)},
    {qiLength, "nmile", 1852},
    {qiVolume, "ml", 1e-6},
    {qiVolume, "cl", 1e-5},
    {qiVolume, "dl", 1e-4},
    {qiVolume, "l", 1e-3},
    {qiVolume, "gal", 0.00378541},
    {qiVelocity, "km/h", 1 / 3.6},
    {qiVelocity, "mph", 5280 * (12 * 0.0254) / 3600},
    {qiVelocity, "kn", 1852.0 / 3600},
    {qiVelocity, "bft", 1, BeaufortToSI, SIToBeaufort},
    {qiMass, "ton", 1e6},
    {qiMass, "lb", 453.59237},
    {qiMass, "US ton", 907184.74},
    {qiMass, "UK ton", 2240 * 453.59237},
    {qiForce, "lbf", 4.44822},
    {qiPressure, "mbar", 100},
    {qiPressure, "bar", 100000},
    {qiPressure, "mmHg", 133.322},
    {qiPressure, "psi", 6894.76},
    {qiEnergy, "kWh", 3600000},
    {qiEnergy, "cal", 4.1868},
    {qiEnergy, "kcal", 4186.8},
    {qiTemperature, "\xB0" "C", 1, CelsiusToKelvin, KelvinToCelsius},
    {qiTemperature, "\xB0" "F", 1, FahrenheitToKelvin, KelvinToFahrenheit},
};

// Exponent is the power to which a prefix factor is raised, because the prefix belongs to the
// length inside the symbol: 1 km² is (1e3)² = 1e6 m².
struct SQuantityDef {
  const char* Symbol;
  int Exponent;
};
// Indexed by the quantity number, so the order must match the qi constants.
constexpr SQuantityDef kQuantities[kQuantityCount] = {
    {"", 1},     {"s", 1},    {"Hz", 1},           {"rad", 1},  {"rad/s", 1}, {"rad/s\xB2", 1},
    {"m", 1},    {"m\xB2", 2}, {"m\xB3", 3},       {"m/s", 1},  {"m/s\xB2", 1}, {"g", 1},
    {"N", 1},    {"Nm", 1},   {"Pa", 1},           {"J", 1},    {"W", 1},     {"K", 1},
    {"A", 1},    {"V", 1},    {"Ohm", 1}};

// The table; null until UnitsInitialize and again after its cleanup.
CQuantity* gQuantities[kQuantityCount] = {};
std::atomic<bool> gInitialized{false};
std::mutex gInitLock;

void UnitsFinalize() {
  std::lock_guard guard(gInitLock);
  // Cleared before the deletes, so that calls starting from now on throw and do not reach for
  // deleted quantities.
  gInitialized.store(false, std::memory_order_release);
  for (int q = kQuantityCount - 1; q >= 0; --q) {
    delete gQuantities[q];
    gQuantities[q] = nullptr;
  }
}

void AddUnit(CQuantity& quantity, int index, const SUnit& unit) {
  // An index past the end lengthens the list, and entries skipped on the way stay empty.
  if (index >= quantity.Units.Count()) quantity.Units.SetCount(index + 1);
  quantity.Units[index] = unit;
}

void CheckInitialized(const char* operation) {
  // The acquire pairs with the release in UnitsInitialize: whoever sees true also sees the
  // finished table.
  if (!gInitialized.load(std::memory_order_acquire))
    throw EUnitConvertError(Format("%s: The units table is not initialized.", operation));
}

// How to take a value of one unit to SI and back.
struct SUnitFactors {
  // Used only where the matching function pointer is null; a function takes precedence over its
  // factor.
  double ToSIFactor;
  double FromSIFactor;
  double (*ToSI)(double);
  double (*FromSI)(double);
};

[[noreturn]] void ThrowBadCode(const char* operation, TUnitCode code) {
  throw EUnitConvertError(Format("%s: Invalid unit code $%.8X.", operation, static_cast<unsigned>(code)));
}

const CQuantity& QuantityOf(const char* operation, TUnitCode code) {
  const uint32_t q = UnitQuantity(code);
  if (q >= kQuantityCount) ThrowBadCode(operation, code);
  return *gQuantities[q];
}

// The low 15 bits are the index into the quantity's list. An entry without text counts as an
// invalid code, the same as an index past the end.
const SUnit& NonSIUnitOf(const char* operation, const CQuantity& quantity, TUnitCode code) {
  const uint32_t index = code & 0x7FFFu;
  if (index >= static_cast<uint32_t>(quantity.Units.Count()) || !quantity.Units[static_cast<int>(index)].Text)
    ThrowBadCode(operation, code);
  return quantity.Units[static_cast<int>(index)];
}

int PrefixOf(const char* operation, TUnitCode code) {
  const int prefix = static_cast<int>(code & 0xFFu);
  if (prefix < 1 || prefix > 21) ThrowBadCode(operation, code);
  return prefix;
}

SUnitFactors FactorsOf(TUnitCode code) {
  const CQuantity& quantity = QuantityOf("UnitConvert", code);
  // Bit 15 marks an SI unit with a prefix. For km² the prefix factor is 1e3 and the exponent 2,
  // giving 1e6 to SI and 1e-6 back.
  if (code & 0x8000u) {
    const double f = kPrefixes[PrefixOf("UnitConvert", code)].Factor;
    return {IntPower(f, quantity.Exponent), IntPower(1 / f, quantity.Exponent), nullptr, nullptr};
  }
  const SUnit& unit = NonSIUnitOf("UnitConvert", quantity, code);
  // Without this check a factor of 0 would lead to 1 / 0 below and to infinite results.
  if (unit.Factor == 0 && !unit.ToSI)
    throw EUnitConvertError(Format("UnitConvert: The unit \"%s\" has no conversion factor.", unit.Text));
  return {unit.Factor, 1 / unit.Factor, unit.ToSI, unit.FromSI};
}

// q is applied while the value is in SI units. 60 rpm to rad/s: 60 / 60 = 1 Hz, times 2 pi is
// 6.283 rad/s, and the target factor is 1.
double ConvertOne(double value, const SUnitFactors& from, double q, const SUnitFactors& to) {
  double s = from.ToSI ? from.ToSI(value) : value * from.ToSIFactor;
  s = s * q;
  return to.FromSI ? to.FromSI(s) : s * to.FromSIFactor;
}

// Converts a whole array and looks the factors up once. The quantities are compared before the
// count is tested, so a mismatch throws even for an empty array.
template <class T>
void ConvertArray(const T* src, T* dst, int count, TUnitCode from, TUnitCode to) {
  CheckInitialized("UnitConvert");
  const double q = GetQuantityFactor(from, to);
  if (count <= 0) return;
  if (!src || !dst) throw EUnitConvertError("UnitConvert: No array to convert.");
  if (from == ucDimensionless && to == ucDimensionless) {
    // std::copy must not be given an output that begins inside its input, so copying an array onto
    // itself is skipped.
    if (src != dst) std::copy(src, src + count, dst);
    return;
  }
  const SUnitFactors f = FactorsOf(from);
  const SUnitFactors t = FactorsOf(to);
  if (!f.ToSI && !t.FromSI) {
    // Without functions the three steps are plain factors and can be joined into one
    // multiplication per element.
    const double k = f.ToSIFactor * q * t.FromSIFactor;
    // Each element is read before its place is written, so dst may be src. Going from the end down
    // also keeps the unread elements intact when dst starts higher up in the same buffer.
    for (int i = count - 1; i >= 0; --i) dst[i] = static_cast<T>(k * static_cast<double>(src[i]));
  } else {
    // Refused before any element is written.
    if (t.FromSI == SIToBeaufort)
      for (int i = 0; i < count; ++i)
        if (std::isnan(static_cast<double>(src[i]))) SIToBeaufort(static_cast<double>(src[i]));
    for (int i = count - 1; i >= 0; --i) dst[i] = static_cast<T>(ConvertOne(static_cast<double>(src[i]), f, q, t));
  }
}

}  // namespace

// Raises x to n by repeated squaring. For n = 5, binary 101, the result takes x, then skips x²,
// then takes x⁴. n = 0 gives 1, and a negative n gives the reciprocal of the positive power.
double IntPower(double x, int n) noexcept {
  // Negated as unsigned, because the smallest int has no positive counterpart and negating it
  // would overflow.
  uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  double result = 1;
  double base = x;
  while (m) {
    if (m & 1u) result *= base;
    m >>= 1;
    // Skipped after the last bit, so that a square nobody needs cannot overflow.
    if (m) base *= base;
  }
  return n < 0 ? 1 / result : result;
}

// Builds the table once. The lock makes concurrent first calls wait for each other, and a later
// call returns at once.
void UnitsInitialize() {
  std::lock_guard guard(gInitLock);
  if (gInitialized.load(std::memory_order_relaxed)) return;
  // Registered before the first allocation. UnitsFinalize can also deal with a partly filled
  // table, since deleting a null entry does nothing.
  AddExitProc(UnitsFinalize);
  for (int q = 0; q < kQuantityCount; ++q) gQuantities[q] = new CQuantity{kQuantities[q].Symbol, kQuantities[q].Exponent, {}};
  for (const STableUnit& u : kNonSIUnits) {
    CQuantity& quantity = *gQuantities[u.Quantity];
    AddUnit(quantity, quantity.Units.Count(), SUnit{u.Text, u.ToSI, u.FromSI, u.Factor});
  }
  // Set last, so that no reader finds the table half built.
  gInitialized.store(true, std::memory_order_release);
}

// Returns the factor between the SI units of two quantities. Only frequency and angular velocity
// can be mixed, one turn being 2 pi radians. Quantity numbers are not checked here, so two equal
// invalid ones give 1 and are refused later by QuantityOf.
double GetQuantityFactor(TUnitCode from, TUnitCode to) {
  const uint32_t a = UnitQuantity(from);
  const uint32_t b = UnitQuantity(to);
  if (a == b) return 1;
  if (a == qiFrequency && b == qiAngularVelocity) return 2 * kPi;
  if (a == qiAngularVelocity && b == qiFrequency) return 1 / (2 * kPi);
  throw EUnitConvertError("GetQuantityFactor: Quantities do not match.");
}

double UnitConvert(double value, TUnitCode from, TUnitCode to) {
  CheckInitialized("UnitConvert");
  const double q = GetQuantityFactor(from, to);
  // Returned unchanged before any factor is looked up, as in the array version.
  if (from == ucDimensionless && to == ucDimensionless) return value;
  return ConvertOne(value, FactorsOf(from), q, FactorsOf(to));
}

void UnitConvert(const double* src, double* dst, int count, TUnitCode from, TUnitCode to) {
  ConvertArray(src, dst, count, from, to);
}

void UnitConvert(const float* src, float* dst, int count, TUnitCode from, TUnitCode to) {
  ConvertArray(src, dst, count, from, to);
}

// Creates a new string that the caller has to release. An SI unit is written as prefix and symbol,
// "k" and "Pa" giving "kPa"; the others use their table text.
void _UnitToStr(TUnitCode code, CStr*& out) {
  // Set before anything can throw, so a failed call leaves null and no stale pointer.
  out = nullptr;
  CheckInitialized("UnitToStr");
  const CQuantity& quantity = QuantityOf("UnitToStr", code);
  if (code & 0x8000u) {
    CStr* s = CreateCounted<CStr>(kPrefixes[PrefixOf("UnitToStr", code)].Symbol);
    try {
      s->Append(quantity.Symbol);
    } catch (...) {
      // The string is not in out yet, so it has to be released here or it would leak.
      s->Release();
      throw;
    }
    out = s;
  } else {
    out = CreateCounted<CStr>(NonSIUnitOf("UnitToStr", quantity, code).Text);
  }
}

// Tries SI units with each prefix first and the other units afterwards, so SI wins where a text
// fits both. The match is exact, with no trimming and no change of case.
TUnitCode StrToUnit(const CStr& text) {
  CheckInitialized("StrToUnit");
  const std::string_view s = text.View();
  for (int prefix = 1; prefix <= 21; ++prefix) {
    const std::string_view symbol = kPrefixes[prefix].Symbol;
    if (s.substr(0, symbol.size()) != symbol) continue;
    const std::string_view rest = s.substr(symbol.size());
    // Stops at 1 because quantity 0 has no symbol; otherwise "m" would match as the prefix milli
    // with nothing after it. As it is, "m" goes on to the empty prefix at index 11 and is found as
    // the metre.
    for (int q = kQuantityCount - 1; q >= 1; --q)
      if (rest == gQuantities[q]->Symbol) return SIUnitCode(static_cast<uint32_t>(q), prefix);
  }
  // Starts at 0 this time, since the dimensionless quantity has the entry "-".
  for (int q = 0; q < kQuantityCount; ++q) {
    const CUnitArray& units = gQuantities[q]->Units;
    for (int i = units.Count() - 1; i >= 0; --i)
      if (units[i].Text && s == units[i].Text) return NonSIUnitCode(static_cast<uint32_t>(q), static_cast<uint32_t>(i));
  }
  throw EUnitConvertError("Unknown unit \"" + text.ToString() + "\".");
}

}  // namespace kvlib
