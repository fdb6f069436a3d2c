/*
 * Exercises the KvLib unit table through the glue functions: one conversion, several display texts
 * and a code the table does not have.
 */
#include "foundation/units_glue.h"

#include <gtest/gtest.h>

#include "kvlib/kvlib.h"

namespace {

class UnitsGlue : public testing::Test {
 protected:
  // Runs once before the first test of the suite, because the conversions need the table.
  static void SetUpTestSuite() { KvUnitsInitialize(); }
};

TEST_F(UnitsGlue, TableIsReadyAfterInitialisation) {
  EXPECT_DOUBLE_EQ(kvlib::UnitConvert(10, kvlib::ucKnot, kvlib::ucKilometrePerHour), 18.52);
}

TEST_F(UnitsGlue, DisplayTexts) {
  struct Case {
    uint32_t code;
    const char* text;
  } cases[] = {{(6u << 16) | 0x800B, "m"}, {(6u << 16) | 0x800E, "km"}, {(9u << 16) | 2, "kn"},
               {(17u << 16) | 0, "\xB0" "C"}, {(6u << 16) | 0x8007, "\xB5m"}, {0, "-"}};
  for (const Case& c : cases) EXPECT_EQ(UnitToStr(c.code), c.text);
  KvUnitsInitialize();  // again: nothing changes
  std::string s = "old";
  // Assigns rather than appends, so "old" must be gone.
  UnitToStr((14u << 16) | 0x800E, s);
  EXPECT_EQ(s, "kPa");
}

TEST_F(UnitsGlue, CodeOutsideTheTableRaises) {
  std::string s = "kept";
  EXPECT_THROW(UnitToStr(99u << 16, s), kvlib::EUnitConvertError);
  // The library raises before the string is assigned, so the caller's text survives.
  EXPECT_EQ(s, "kept");
}

}  // namespace
