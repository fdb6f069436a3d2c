/*
 * Checks the units table from outside, through the functions a caller would use: codes are
 * converted, shown as text and parsed back, and the results are compared with constants written
 * out here. The tests on the Units fixture find the table built, because its SetUp calls
 * UnitsInitialize before each of them. Errors are compared by their full message where the wording
 * matters and by type elsewhere. The last test removes the shared table by running the exit
 * procedures and builds it again, so it does not leave the process without one.
 */
#include "kvlib/units/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kvlib/core/errors.h"

namespace kvlib {
namespace {

// The table belongs to the process and not to a fixture object, so the first SetUp builds it and
// later ones find it in place. There is no TearDown: the conversions only read the table, and
// tests cannot disturb each other through it.
class Units : public ::testing::Test {
 protected:
  void SetUp() override { UnitsInitialize(); }
};

// Takes over the single reference that _UnitToStr hands out: the bytes are copied by length into a
// std::string first, since the CStr may be gone after Release.
std::string UnitText(TUnitCode code) {
  CStr* s = nullptr;
  _UnitToStr(code, s);
  EXPECT_EQ(s->GetRefCount(), 1);
  std::string text(s->GetText(), static_cast<size_t>(s->GetLength()));
  s->Release();
  return text;
}

// Runs f and turns the outcome into a text to compare. A call that raises nothing yields "(no
// error)", which differs from the expected messages, so a missing error fails the comparison.
// Exceptions of other types pass through and fail the test.
template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const EUnitConvertError& e) {
    return e.Message();
  }
  return "(no error)";
}

// Every non-SI unit: its code, its Windows-1252 text and one unit expressed
// in the SI unit from the published definitions (international foot 0.3048 m,
// pound 0.45359237 kg, nautical mile 1852 m, ...), not from the table.
struct NonSICase {
  uint32_t quantity, index;
  const char* text;
  // For masses this is in grams, the SI unit of the table, hence 453.59237 for the pound and 1e6
  // for the ton.
  double oneInSI;
};
// Only units that convert by a plain factor are listed. Celsius, Fahrenheit and Beaufort need
// functions and "-" has no factor, so other tests cover those.
const NonSICase kNonSI[] = {
    {1, 0, "min", 60},
    {1, 1, "h", 3600},
    {1, 2, "d", 86400},
    {1, 3, "years", 365.25 * 86400},
    {2, 0, "rpm", 1.0 / 60},
    {3, 0, "deg", std::numbers::pi / 180},
    {4, 0, "deg/s", std::numbers::pi / 180},
    {6, 0, "mil", 0.0000254},
    {6, 1, "in", 0.0254},
    {6, 2, "ft", 0.3048},
    {6, 3, "yd", 0.9144},
    {6, 4, "fath", 1.8288},
    {6, 5, "mile", 1609.344},
    {6, 6, "nmile", 1852},
    {8, 0, "ml", 1e-6},
    {8, 1, "cl", 1e-5},
    {8, 2, "dl", 1e-4},
    {8, 3, "l", 1e-3},
    {8, 4, "gal", 0.00378541},
    {9, 0, "km/h", 1000.0 / 3600},
    {9, 1, "mph", 1609.344 / 3600},
    {9, 2, "kn", 1852.0 / 3600},
    {11, 0, "ton", 1e6},
    {11, 1, "lb", 453.59237},
    {11, 2, "US ton", 2000 * 453.59237},
    {11, 3, "UK ton", 2240 * 453.59237},
    {12, 0, "lbf", 4.44822},
    {14, 0, "mbar", 100},
    {14, 1, "bar", 1e5},
    {14, 2, "mmHg", 133.322},
    {14, 3, "psi", 6894.76},
    {15, 0, "kWh", 3.6e6},
    {15, 1, "cal", 4.1868},
    {15, 2, "kcal", 4186.8},
};

TEST_F(Units, EveryNonSIUnitConvertsShowsAndParses) {
  for (const NonSICase& c : kNonSI) {
    const TUnitCode code = NonSIUnitCode(c.quantity, c.index);
    const TUnitCode si = SIUnitCode(c.quantity);
    SCOPED_TRACE(c.text);
    // The tolerance is relative, so that a small unit such as "ml" (1e-6) is held to the same
    // precision as "kWh" (3.6e6). It still admits the foot, whose stored factor lies just below
    // 0.3048.
    EXPECT_NEAR(UnitConvert(1.0, code, si), c.oneInSI, 1e-15 * c.oneInSI);
    EXPECT_NEAR(UnitConvert(c.oneInSI, si, code), 1.0, 1e-15);
    EXPECT_EQ(UnitText(code), c.text);
    EXPECT_EQ(StrToUnit(CStr(c.text)), code);
  }
}

TEST_F(Units, FactorsAreTheStoredDoublesOfTheTable) {
  // The foot is 12 x 0.0254 in double precision, slightly below 0.3048, and
  // the units built on it follow; these are the shortest texts of the doubles.
  struct Case {
    TUnitCode code;
    double factor;
  } cases[] = {{NonSIUnitCode(6, 2), 0.30479999999999996},   {NonSIUnitCode(6, 3), 0.9143999999999999},
               {NonSIUnitCode(6, 4), 1.8287999999999998},    {NonSIUnitCode(6, 5), 1609.3439999999998},
               {NonSIUnitCode(9, 1), 0.44703999999999994},   {NonSIUnitCode(9, 2), 0.5144444444444445},
               {NonSIUnitCode(9, 0), 0.2777777777777778},    {NonSIUnitCode(11, 3), 1016046.9088000001},
               {NonSIUnitCode(2, 0), 0.016666666666666666},  {NonSIUnitCode(3, 0), 0.017453292519943295}};
  // Converting 1.0 to the unprefixed SI unit returns the factor itself, so exact equality is meant
  // here: a factor typed as 0.3048 would pass the tolerance above but fail this line.
  for (const Case& c : cases) EXPECT_EQ(UnitConvert(1.0, c.code, SIUnitCode(UnitQuantity(c.code))), c.factor);
}

TEST_F(Units, EveryPrefixScalesByItsPowerOfTenRaisedToTheExponent) {
  const char* symbols[22] = {"",  "y", "z", "a", "f", "p", "n", "\xB5", "m", "c", "d",
                             "",  "da", "h", "k", "M", "G", "T", "P", "E", "Z", "Y"};
  // Both arrays are addressed by the prefix index itself; entry 0 is only a filler, as indexes
  // start at 1. Entry 11 is no prefix, with power 0.
  const int powers[22] = {0, -24, -21, -18, -15, -12, -9, -6, -3, -2, -1, 0, 1, 2, 3, 6, 9, 12, 15, 18, 21, 24};
  struct Quantity {
    uint32_t index;
    const char* symbol;
    int exponent;
  } quantities[] = {{6, "m", 1}, {7, "m\xB2", 2}, {8, "m\xB3", 3}, {14, "Pa", 1}, {11, "g", 1}};
  for (const Quantity& q : quantities)
    for (int prefix = 1; prefix <= 21; ++prefix) {
      const TUnitCode code = SIUnitCode(q.index, prefix);
      const std::string text = std::string(symbols[prefix]) + q.symbol;
      SCOPED_TRACE(text);
      // The prefix belongs to the length, so it is raised along with it: "km\xB2" has power 3 and
      // exponent 2, giving 1e6 m², and "cm\xB3" has -2 and 3, giving 1e-6 m³.
      const double expected = std::pow(10.0, powers[prefix] * q.exponent);
      EXPECT_NEAR(UnitConvert(1.0, code, SIUnitCode(q.index)), expected, 1e-14 * expected);
      EXPECT_NEAR(UnitConvert(expected, SIUnitCode(q.index), code), 1.0, 1e-14);
      EXPECT_EQ(UnitText(code), text);
      EXPECT_EQ(StrToUnit(CStr(text)), code);
    }
}

TEST_F(Units, EveryQuantityShowsAndParsesItsSIUnit) {
  const char* symbols[21] = {"",  "s", "Hz", "rad", "rad/s", "rad/s\xB2", "m", "m\xB2", "m\xB3", "m/s", "m/s\xB2",
                             "g", "N", "Nm", "Pa",  "J",     "W",         "K", "A",     "V",     "Ohm"};
  for (uint32_t q = 0; q < 21; ++q) {
    EXPECT_EQ(UnitText(SIUnitCode(q)), symbols[q]);
    // Quantity 0 is checked for its display only; parsing starts with the second.
    if (q > 0) {
      EXPECT_EQ(StrToUnit(CStr(symbols[q])), SIUnitCode(q)) << symbols[q];
      EXPECT_EQ(StrToUnit(CStr(std::string("k") + symbols[q])), SIUnitCode(q, kPrefixKilo)) << symbols[q];
    }
  }
}

// These texts could be split in more than one way. "m", "h" and "d" alone must not be taken for
// bare prefixes, and "min" is not "m" before "in", because prefixes go with SI symbols only. In
// the codes the low byte is the prefix: 0x800E is 14, "k", and 0x8012 is 18, "P". "\xB0" stands
// apart from "C" and "F" because both letters are hex digits and would be read into the escape.
TEST_F(Units, ParsingFollowsThePrefixFirstOrder) {
  struct Case {
    const char* text;
    TUnitCode code;
  } cases[] = {
      {"kg", (11u << 16) | 0x800E},    {"nmile", (6u << 16) | 6},        {"m", (6u << 16) | 0x800B},
      {"km", (6u << 16) | 0x800E},     {"Pa", (14u << 16) | 0x800B},     {"PPa", (14u << 16) | 0x8012},
      {"h", (1u << 16) | 1},           {"d", (1u << 16) | 2},            {"ms", (1u << 16) | 0x8008},
      {"min", (1u << 16) | 0},         {"dl", (8u << 16) | 2},           {"dam", (6u << 16) | 0x800C},
      {"\xB5m", (6u << 16) | 0x8007},  {"c" "m\xB3", (8u << 16) | 0x8009}, {"k" "m\xB2", (7u << 16) | 0x800E},
      {"\xB0" "C", (17u << 16) | 0},   {"\xB0" "F", (17u << 16) | 1},    {"-", 0},
      {"MOhm", (20u << 16) | 0x800F},  {"rad/s\xB2", (5u << 16) | 0x800B}, {"kWh", (15u << 16) | 0},
      {"mmHg", (14u << 16) | 2},       {"bft", (9u << 16) | 3},          {"US ton", (11u << 16) | 2},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToUnit(CStr(c.text)), c.code) << c.text;
}

// Matching is exact: case counts, blanks are not trimmed, and the message quotes the text as it
// was given.
TEST_F(Units, ParsingRejectsUnknownTexts) {
  // "\xC2\xB5m" is µm in UTF-8, which the table (Windows-1252) does not hold.
  for (const char* text : {"", "KM", "kilometre", "\xC2\xB5m", "m ", " m", "ft2"})
    EXPECT_EQ(ErrorOf([&] { StrToUnit(CStr(text)); }), std::string("Unknown unit \"") + text + "\".");
}

// The Beaufort rows show the rounding and the limits. 4.4 goes to force 4 (6.75 m/s) and 4.5 up to
// force 5 (9.4 m/s); -3 is held at 0 and 12.6 at 12. In the other direction 10 kn is 5.14 m/s,
// below the 5.5 where force 4 begins, and 11 kn is 5.66, above it.
TEST_F(Units, ConversionsBetweenUnits) {
  struct Case {
    double value;
    const char* from;
    const char* to;
    double expected;
  } cases[] = {
      {10, "kn", "km/h", 18.52},       {1, "Hz", "rad/s", 2 * std::numbers::pi},
      {2 * std::numbers::pi, "rad/s", "Hz", 1},
      {60, "rpm", "rad/s", 2 * std::numbers::pi},
      {1, "k" "m\xB2", "m\xB2", 1e6},  {1, "l", "m\xB3", 1e-3},  {1, "c" "m\xB3", "ml", 1},
      {1, "nmile", "km", 1.852},       {1, "ton", "kg", 1000},   {1, "bar", "mbar", 1000},
      {90, "deg", "rad", std::numbers::pi / 2},                  {1, "h", "min", 60},
      {0, "\xB0" "C", "K", 273.15},    {0, "\xB0" "C", "\xB0" "F", 32},
      {100, "\xB0" "C", "\xB0" "F", 212}, {-40, "\xB0" "C", "\xB0" "F", -40},
      {212, "\xB0" "F", "\xB0" "C", 100}, {0, "K", "\xB0" "C", -273.15},
      {4.4, "bft", "m/s", 6.75},       {4.5, "bft", "m/s", 9.4}, {-3, "bft", "m/s", 0.15},
      {12.6, "bft", "kn", 35 / (1852.0 / 3600)},                 {0.29, "m/s", "bft", 0},
      {32.7, "m/s", "bft", 12},        {32.69, "m/s", "bft", 11}, {10, "kn", "bft", 3},        {11, "kn", "bft", 4},
  };
  for (const Case& c : cases) {
    const double result = UnitConvert(c.value, StrToUnit(CStr(c.from)), StrToUnit(CStr(c.to)));
    // Relative for large results but absolute below 1, since a relative tolerance would allow
    // nothing when 0 is expected.
    EXPECT_NEAR(result, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.value << " " << c.from << " -> " << c.to;
  }
}

TEST_F(Units, BeaufortScaleBothWays) {
  // Each middle is the mean of the force's bounds, e.g. (5.5 + 8) / 2 = 6.75 for force 4. Force 12
  // has no upper bound and stands at 35.
  const double middles[13] = {0.15, 0.95, 2.5, 4.45, 6.75, 9.4, 12.35, 15.55, 19, 22.65, 26.5, 30.6, 35};
  const double uppers[12] = {0.3, 1.6, 3.4, 5.5, 8, 10.8, 13.9, 17.2, 20.8, 24.5, 28.5, 32.7};
  for (int force = 0; force <= 12; ++force) {
    EXPECT_EQ(UnitConvert(force, ucBeaufort, ucMetrePerSecond), middles[force]);
    EXPECT_EQ(UnitConvert(middles[force], ucMetrePerSecond, ucBeaufort), force);
    if (force < 12) {
      // A bound belongs to the force above it: 5.5 m/s is already force 4, and the next smaller
      // double is still force 3.
      EXPECT_EQ(UnitConvert(uppers[force], ucMetrePerSecond, ucBeaufort), force + 1);
      EXPECT_EQ(UnitConvert(std::nextafter(uppers[force], 0.0), ucMetrePerSecond, ucBeaufort), force);
    }
  }
  EXPECT_EQ(UnitConvert(40, ucBeaufort, ucMetrePerSecond), 35);
  // No force for a speed that is not a number, and an array is left as it was.
  const std::string noForce = "UnitConvert: NAN has no Beaufort force.";
  EXPECT_EQ(ErrorOf([] { UnitConvert(std::nan(""), ucMetrePerSecond, ucBeaufort); }), noForce);
  EXPECT_EQ(ErrorOf([] { UnitConvert(std::nan(""), ucKnot, ucBeaufort); }), noForce);
  double speeds[3] = {1, std::nan(""), 40};
  EXPECT_EQ(ErrorOf([&] { UnitConvert(speeds, speeds, 3, ucMetrePerSecond, ucBeaufort); }), noForce);
  EXPECT_EQ(speeds[0], 1);
  EXPECT_EQ(speeds[2], 40);
}

TEST_F(Units, MismatchedQuantitiesRaiseBeforeTouchingTheOutput) {
  const std::string mismatch = "GetQuantityFactor: Quantities do not match.";
  EXPECT_EQ(ErrorOf([] { UnitConvert(1.0, ucHertz, ucMetre); }), mismatch);
  EXPECT_EQ(ErrorOf([] { UnitConvert(1.0, ucRadianPerSecond, ucMetre); }), mismatch);
  EXPECT_EQ(ErrorOf([] { UnitConvert(1.0, ucKnot, ucKilogram); }), mismatch);
  // The 7 and 8 serve as markers; a write made before the quantities are compared would replace
  // them.
  double out[2] = {7, 8};
  const double in[2] = {1, 2};
  EXPECT_EQ(ErrorOf([&] { UnitConvert(in, out, 2, ucKnot, ucKelvin); }), mismatch);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 8);
}

TEST_F(Units, TheDimensionlessUnitHasNoConversion) {
  const std::string error = "UnitConvert: The unit \"-\" has no conversion factor.";
  EXPECT_EQ(ErrorOf([] { UnitConvert(1.0, ucDimensionless, SIUnitCode(qiDimensionless)); }), error);
  EXPECT_EQ(ErrorOf([] { UnitConvert(1.0, SIUnitCode(qiDimensionless), ucDimensionless); }), error);
  EXPECT_EQ(UnitConvert(3.5, ucDimensionless, ucDimensionless), 3.5);
  // The SI code of quantity 0 is not the code of "-": it has a factor and takes prefixes, so 3.5
  // with "k" becomes 3500.
  EXPECT_EQ(UnitConvert(3.5, SIUnitCode(qiDimensionless, kPrefixKilo), SIUnitCode(qiDimensionless)), 3500);
  EXPECT_EQ(UnitText(ucDimensionless), "-");
  EXPECT_EQ(UnitText(SIUnitCode(qiDimensionless)), "");
}

TEST_F(Units, CodesOutsideTheTableRaise) {
  // Each code breaks one limit: quantity 21 is past the last, prefixes 0 and 22 lie on either side
  // of 1..21, lengths end at index 6, and quantity 5 has no non-SI units. The last code exceeds
  // both its quantity and prefix ranges.
  const TUnitCode bad[] = {SIUnitCode(21), SIUnitCode(6, 0), SIUnitCode(6, 22), NonSIUnitCode(6, 7),
                           NonSIUnitCode(5, 0), 0xFFFFFFFFu};
  for (TUnitCode code : bad) {
    // Equal codes on both sides must not shortcut the check and hand the value back.
    EXPECT_THROW(UnitConvert(1.0, code, code), EUnitConvertError) << std::hex << code;
    // A pointer that is not null and must not be followed: _UnitToStr has to overwrite it with
    // null before raising, without releasing what it held.
    CStr* s = reinterpret_cast<CStr*>(8);
    EXPECT_THROW(_UnitToStr(code, s), EUnitConvertError) << std::hex << code;
    EXPECT_EQ(s, nullptr);
  }
}

TEST_F(Units, ArrayFormsConvertInPlaceAndAsFloats) {
  std::vector<double> values = {0, 1, 2.5, -4};
  // Source and destination are the same array, so each element has to be read before its own
  // result is stored.
  UnitConvert(values.data(), values.data(), 4, ucKnot, ucKilometrePerHour);
  const std::vector<double> expected = {0, 1.852, 4.63, -7.408};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(values[i], expected[i], 1e-12);

  const float celsius[3] = {0, 100, -40};
  float fahrenheit[3] = {};
  UnitConvert(celsius, fahrenheit, 3, ucCelsius, ucFahrenheit);
  EXPECT_FLOAT_EQ(fahrenheit[0], 32);
  EXPECT_FLOAT_EQ(fahrenheit[1], 212);
  EXPECT_FLOAT_EQ(fahrenheit[2], -40);

  double untouched[2] = {5, 6};
  UnitConvert(untouched, untouched, 0, ucMetre, ucFoot);
  UnitConvert(untouched, untouched, -3, ucMetre, ucFoot);
  EXPECT_EQ(untouched[0], 5);
  EXPECT_EQ(untouched[1], 6);
  EXPECT_THROW(UnitConvert(static_cast<const double*>(nullptr), untouched, 2, ucMetre, ucFoot), EUnitConvertError);
}

// Needs no table, hence no fixture. 2^10 is built from squares as 4 * 256, a negative base keeps
// its sign for an odd exponent, and 0^0 is 1.
TEST(IntPower, RepeatedSquaring) {
  struct Case {
    double x;
    int n;
    double expected;
  } cases[] = {{2, 0, 1}, {2, 10, 1024}, {10, 3, 1000}, {2, -2, 0.25}, {1e-3, 2, 1e-6}, {-3, 3, -27}, {0, 0, 1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(IntPower(c.x, c.n), c.expected) << c.x << "^" << c.n;
}

TEST(UnitsTable, IsRequiredAndRebuiltAfterItsCleanup) {
  UnitsInitialize();
  UnitsInitialize();  // a second call changes nothing
  EXPECT_EQ(UnitConvert(1, ucKilometre, ucMetre), 1000);
  // Runs the cleanup that UnitsInitialize registered. The calls that follow must raise instead of
  // using the removed table, and the next UnitsInitialize must build it anew rather than take it
  // as present.
  RunExitProcs();
  EXPECT_EQ(ErrorOf([] { UnitConvert(1, ucKilometre, ucMetre); }), "UnitConvert: The units table is not initialized.");
  EXPECT_THROW(StrToUnit(CStr("m")), EUnitConvertError);
  UnitsInitialize();
  EXPECT_EQ(UnitConvert(1, ucKilometre, ucMetre), 1000);
}

}  // namespace
}  // namespace kvlib
