/*
 * Feeds hand-written CPUID answers to the processor detection and checks the signature fields,
 * feature bits and names it derives. Each test fills a table of leaves, and Info passes the lookup
 * callback with the table's owner as context, so these results do not depend on the host. Two
 * tests do use the real machine: one reads its processor, the other changes the live x87 control
 * word and has to put it back.
 */
#include "foundation/cpu_fpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// A processor described by its CPUID answers.
struct FakeCPU {
  std::map<uint32_t, TCPUIDRegs> Leaves;
  static TCPUIDRegs Call(uint32_t leaf, void* context) {
    auto& leaves = static_cast<FakeCPU*>(context)->Leaves;
    const auto it = leaves.find(leaf);
    // A leaf that was not set answers zeros, so a test without leaf 0x80000000 describes a
    // processor with no extended leaves.
    return it == leaves.end() ? TCPUIDRegs{0, 0, 0, 0} : it->second;
  }
  // The text must have at least 12 characters. CPUID spreads them over EBX, EDX and ECX in that
  // order, not in register order.
  void Vendor(const char* text, uint32_t maxLeaf) {
    TCPUIDRegs r = {maxLeaf, 0, 0, 0};
    std::memcpy(&r.EBX, text, 4);
    std::memcpy(&r.EDX, text + 4, 4);
    std::memcpy(&r.ECX, text + 8, 4);
    Leaves[0] = r;
  }
  // Text may fill at most 48 bytes; the rest stays zero. It does not set leaf 0x80000000, so a
  // test must announce the brand leaves itself.
  void Brand(const char* text) {
    char padded[48] = {};
    std::memcpy(padded, text, std::strlen(text));
    for (uint32_t i = 0; i < 3; ++i) std::memcpy(&Leaves[0x80000002u + i], padded + 16 * i, 16);
  }
  TCPUInfo Info() {
    TCPUInfo info;
    EXPECT_TRUE(GetCPUInfoFrom(Call, this, info));
    return info;
  }
};

constexpr uint32_t kMMX = 1u << 23, kSSE = 1u << 25, kSSE2 = 1u << 26;

// In 0x120F34 the extended fields count: family 15 + 1 = 16, model 0x23 = 35. In 0x906EA, family
// 6, the extended model 9 is left out and the model is 14.
TEST(CPUInfo, SignatureFields) {
  struct Case {
    uint32_t signature;
    int family, model, stepping;
  } cases[] = {{0x0F29, 15, 2, 9}, {0x120F34, 16, 35, 4}, {0x0686, 6, 8, 6}, {0x906EA, 6, 14, 10}};
  for (const Case& c : cases) {
    FakeCPU cpu;
    cpu.Vendor("SomeVendorXY", 1);
    cpu.Leaves[1] = {c.signature, 0, 0, 0};
    const TCPUInfo info = cpu.Info();
    EXPECT_EQ(info.Family, c.family) << std::hex << c.signature;
    EXPECT_EQ(info.Model, c.model) << std::hex << c.signature;
    EXPECT_EQ(info.Stepping, c.stepping) << std::hex << c.signature;
  }
}

// Brand index 5 and a complete brand text are supplied on purpose, to show that both are ignored
// for this vendor.
TEST(CPUInfo, OtherVendorsGetTheCommonFieldsOnly) {
  FakeCPU cpu;
  cpu.Vendor("CentaurHauls", 1);
  cpu.Leaves[1] = {0x0673, 0x05, 1, kMMX | kSSE};
  cpu.Leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
  cpu.Brand("VIA Nehemiah");
  const TCPUInfo info = cpu.Info();
  EXPECT_EQ(std::string(info.VendorID), "CentaurHauls");
  EXPECT_EQ(info.Family, 6);
  EXPECT_TRUE(info.Has(cfMMX));
  EXPECT_TRUE(info.Has(cfSSE));
  EXPECT_FALSE(info.Has(cfSSE2));
  EXPECT_FALSE(info.Has(cfSSE3));  // the ECX bit counts for Intel only
  EXPECT_EQ(info.BrandID, 0);
  EXPECT_EQ(info.Name, "");
}

TEST(CPUInfo, BrandTextIsTrimmed) {
  FakeCPU cpu;
  cpu.Vendor("GenuineIntel", 0x16);
  cpu.Leaves[1] = {0x906EA, 0x00100800, 1, kMMX | kSSE | kSSE2};
  cpu.Leaves[0x80000000u] = {0x80000008u, 0, 0, 0};
  cpu.Brand("       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz  ");
  const TCPUInfo info = cpu.Info();
  EXPECT_EQ(info.Name, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
  EXPECT_TRUE(info.Has(cfSSE3));
  EXPECT_TRUE(info.Has(cfSSE2));
  EXPECT_EQ(info.MaxStandardLeaf, 0x16u);
  EXPECT_EQ(info.ProcessorType, 0);
}

// With no extended leaves the name must come from signature and brand index together: index 8
// changes its name between 0x0F12 and 0x0F13. An index without a name gives an empty text.
TEST(CPUInfo, OldIntelNamesByBrandIndex) {
  struct Case {
    uint32_t signature, brand;
    const char* name;
  } cases[] = {
      {0x0543, 0, "Genuine Intel(R) Pentium(R) processor"},
      {0x0617, 0, "Genuine Intel Pentium(R) Pro processor"},
      {0x0634, 0, "Genuine Intel(R) Pentium(R) II processor, model 3"},
      {0x06B1, 3, "Genuine Intel(R) Celeron(R) processor"},
      {0x06B4, 3, "Genuine Intel(R) Pentium(R) III Xeon(TM) processor"},
      {0x0F12, 8, "Genuine Intel(R) Pentium(R) 4 processor"},
      {0x0F13, 8, "Genuine Intel(R) Genuine processor"},
      {0x0F12, 11, "Genuine Intel(R) Xeon(TM) processor MP"},
      {0x0F13, 11, "Genuine Intel(R) Xeon(TM) processor"},
      {0x0F24, 14, "Genuine Mobile Intel(R) Pentium(R) 4 processor-M"},
      {0x0695, 22, "Genuine Intel(R) Pentium(R) M processor"},
      {0x0F12, 5, ""},
      {0x0F12, 99, ""},
  };
  for (const Case& c : cases) {
    FakeCPU cpu;
    cpu.Vendor("GenuineIntel", 2);
    cpu.Leaves[1] = {c.signature, c.brand, 0, kMMX};
    EXPECT_EQ(cpu.Info().Name, c.name) << std::hex << c.signature << " brand " << std::dec << c.brand;
  }
}

// Signature and brand index are equal in all rows, so only leaf 2 can decide. The first and third
// rows even share EAX, so the other registers must be read too.
TEST(CPUInfo, CacheDescriptorsTellModelFiveApart) {
  struct Case {
    TCPUIDRegs leaf2;
    const char* name;
  } cases[] = {
      {{0x03020101, 0, 0, 0x0C040843}, "Genuine Intel(R) Pentium(R) II or Xeon(TM) processor, model 5"},
      {{0x40020101, 0, 0, 0}, "Genuine Intel(R) Celeron(R) processor, model 5"},
      {{0x03020101, 0x00000044, 0, 0}, "Genuine Intel(R) Pentium(R) II Xeon(TM) processor"},
  };
  for (const Case& c : cases) {
    FakeCPU cpu;
    cpu.Vendor("GenuineIntel", 2);
    cpu.Leaves[1] = {0x0652, 0, 0, kMMX};
    cpu.Leaves[2] = c.leaf2;
    EXPECT_EQ(cpu.Info().Name, c.name);
  }
}

// The extended brand value 0x123 must win over the 0x07 in leaf 1.
TEST(CPUInfo, AMDUsesTheExtendedLeaf) {
  FakeCPU cpu;
  cpu.Vendor("AuthenticAMD", 1);
  cpu.Leaves[1] = {0x0501, 0x07, 0, kMMX};
  cpu.Leaves[0x80000000u] = {0x80000001u, 0, 0, 0};
  cpu.Leaves[0x80000001u] = {0x0500, 0x123, 0, (1u << 31) | (1u << 30) | (1u << 22)};
  const TCPUInfo info = cpu.Info();
  EXPECT_EQ(info.Family, 5);
  EXPECT_EQ(info.Model, 0);
  EXPECT_EQ(info.BrandID, 0x123);
  EXPECT_TRUE(info.Has(cf3DNow));
  EXPECT_TRUE(info.Has(cf3DNowExt));
  EXPECT_TRUE(info.Has(cfMMXExt));
  EXPECT_EQ(info.Name, "AMD-K5 processor");
}

TEST(CPUInfo, ThisProcessor) {
  TCPUInfo info;
  ASSERT_TRUE(GetCPUInfo(info));
  EXPECT_GT(info.MaxStandardLeaf, 0u);
  EXPECT_TRUE(info.Has(cfSSE2));  // every x86-64 processor has it
  EXPECT_EQ(std::strlen(info.VendorID), 12u);
}

// 0x127F to 0x127A clears mask bits 0 and 2, which enables invalid operation and zero divide;
// 0x007F to 0x037F sets both precision bits.
TEST(FPUControlWord, BitOperations) {
  EXPECT_EQ(WithFPUExceptionsEnabled(0x127F), 0x127A);
  EXPECT_EQ(WithFPUExtendedPrecision(0x007F), 0x037F);
}

TEST(FPUControlWord, LiveWordChangesOnlyTheNamedBits) {
  // The checks below are EXPECT, which does not leave the test on failure, so the restore is still
  // reached.
  const uint16_t saved = GetFPUControlWord();
  SetFPUControlWord(0x007F);
  SetFPUExtendedPrecision();
  EXPECT_EQ(GetFPUControlWord(), 0x037F);
  SetFPUControlWord(0x127F);
  EnableFPUExceptions();
  EXPECT_EQ(GetFPUControlWord(), 0x127A);
  SetFPUControlWord(saved);  // masked again before any x87 arithmetic
  EXPECT_EQ(GetFPUControlWord(), saved);
}

}  // namespace
