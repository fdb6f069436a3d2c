// Links libkvlib.so alone and includes only its public header, as the
// programs do, and calls the exports the programs import.
#include "kvlib/kvlib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Reaches an operation by its slot number, as a program's interface
// declaration does.
template <class R, class... Args>
R CallSlot(void* object, int slot, Args... args) {
  // The object's first word points to its function table, and the object itself goes in as the
  // hidden first argument. Reordering virtual functions would make these calls reach the wrong
  // one.
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<R (*)(void*, Args...)>(table[slot])(object, args...);
}

class KvLibExports : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so each test finds the unit tables ready.
  static void SetUpTestSuite() { kvlib::UnitsInitialize(); }
};

TEST_F(KvLibExports, UnitConvertSingleValue) {
  // The upper 16 bits of a unit code pick the quantity and the lower 16 the unit, so both codes of
  // a pair share the upper half.
  EXPECT_DOUBLE_EQ(kvlib::UnitConvert(10.0, (9u << 16) | 2, (9u << 16) | 0), 18.52);
  EXPECT_DOUBLE_EQ(kvlib::UnitConvert(1.0, (6u << 16) | 6, (6u << 16) | 0x800E), 1.852);
  // Zero becomes 273.15, so this conversion needs an offset; a bare factor would give 0.
  EXPECT_DOUBLE_EQ(kvlib::UnitConvert(0.0, (17u << 16) | 0, (17u << 16) | 0x800B), 273.15);
}

TEST_F(KvLibExports, UnitToStrHandsOverACountedString) {
  kvlib::CStr* text = nullptr;
  kvlib::_UnitToStr((6u << 16) | 0x800E, text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(CallSlot<int32_t>(text, 4), 1);  // GetRefCount
  // The length comes from its own slot, so the comparison does not rely on a terminating zero.
  EXPECT_EQ(std::string(CallSlot<const char*>(text, 5), static_cast<size_t>(CallSlot<int32_t>(text, 6))), "km");
  EXPECT_EQ(CallSlot<int32_t>(text, 2), 0);  // Release frees it
}

TEST_F(KvLibExports, ErrorsCrossTheBoundaryAsRuntimeExceptions) {
  try {
    // Quantity 2 against quantity 6: the unit halves are equal, so only the upper halves can cause
    // the refusal.
    kvlib::UnitConvert(1.0, (2u << 16) | 0x800B, (6u << 16) | 0x800B);
    FAIL();
  } catch (const ::Exception& e) {
    EXPECT_STREQ(e.ClassName(), "EUnitConvertError");
    EXPECT_EQ(e.Message(), "GetQuantityFactor: Quantities do not match.");
  }
  // Case matters: the unit's text is "km", and "KM" is refused.
  EXPECT_THROW(kvlib::StrToUnit(kvlib::CStr("KM")), kvlib::EUnitConvertError);
  EXPECT_THROW(kvlib::UnitConvert(1.0, 0, 0x800B), kvlib::EException);
}

TEST_F(KvLibExports, OverloadsAndOtherExports) {
  double d[2] = {1, 2};
  // Source and destination are the same array, so this also covers conversion in place.
  kvlib::UnitConvert(d, d, 2, (6u << 16) | 0x800E, (6u << 16) | 0x800B);
  EXPECT_EQ(d[1], 2000);
  float f[1] = {1};
  kvlib::UnitConvert(f, f, 1, (6u << 16) | 0x800E, (6u << 16) | 0x800B);
  EXPECT_EQ(f[0], 1000);
  EXPECT_EQ(kvlib::StrToUnit(kvlib::CStr("nmile")), (6u << 16) | 6);
  kvlib::CStr* s = nullptr;
  kvlib::StrCreate("abc", 3, s);
  EXPECT_EQ(s->GetLength(), 3);
  // Zero shows that StrCreate handed over the only reference.
  EXPECT_EQ(s->Release(), 0);
}

TEST(KvLibSymbols, OnlyMarkedFunctionsAreExported) {
  // A null name opens the program itself, and lookups through it also search the libraries loaded
  // with it.
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  // dlsym knows only mangled names, which spell out the parameter types; a changed signature
  // therefore fails here too.
  for (const char* exported : {"_ZN5kvlib11UnitConvertEdjj", "_ZN5kvlib15UnitsInitializeEv",
                               "_ZN5kvlib10_UnitToStrEjRPNS_4CStrE", "_ZN5kvlib9StrCreateEPKciRPNS_4CStrE"})
    EXPECT_NE(dlsym(self, exported), nullptr) << exported;
  // Internal helpers of the library stay hidden.
  for (const char* hidden : {"_ZN5kvlib17GetQuantityFactorEjj", "_ZN5kvlib8IntPowerEdi"})
    EXPECT_EQ(dlsym(self, hidden), nullptr) << hidden;
  dlclose(self);
}

}  // namespace
