// Processor identification through CPUID, and the two x87 control-word
// operations the device layer calls after the graphics driver has changed
// the control word.
//
// The x87 control word is per thread. The programs of this system leave
// floating-point exceptions masked (the SSE unit does the double arithmetic
// anyway); EnableFPUExceptions exists for code that wants the trap on the
// x87 unit and must then expect SIGFPE.
#pragma once

#include <cstdint>
#include <string>

enum TCPUFeature : uint8_t {
  cfMMX = 0,
  cfSSE = 1,
  cfSSE2 = 2,
  cfSSE3 = 3,
  cf3DNow = 4,
  cf3DNowExt = 5,
  cfMMXExt = 6,
};

// The processor description; all zero when it cannot be identified.
struct TCPUInfo {
  char VendorID[16];          // 12 characters of leaf 0 (EBX, EDX, ECX), then zeros
  uint32_t MaxStandardLeaf;   // EAX of leaf 0
  uint32_t MaxExtendedLeaf;   // EAX of leaf $80000000
  uint32_t Signature;         // EAX of leaf 1
  uint32_t FeatureFlags;      // EDX of leaf 1
  uint16_t Family;            // bits 8-11, plus bits 20-27 when those are 15
  uint8_t Model;              // bits 4-7, plus 16 x bits 16-19 when the family field is 15
  uint8_t Stepping;           // bits 0-3
  uint8_t Features;           // bit n set for TCPUFeature n
  uint16_t BrandID;
  std::string Name;           // readable name, empty when none is known
  uint8_t ProcessorType;      // Intel only: bits 12-13 of the signature

  bool Has(TCPUFeature f) const noexcept { return Features & (1u << f); }
};

struct TCPUIDRegs {
  uint32_t EAX, EBX, ECX, EDX;
};

// Source of CPUID results: the processor itself, or a table in tests.
using TCPUIDFunc = TCPUIDRegs (*)(uint32_t leaf, void* context);

// True when the CPUID instruction runs (always so on x86-64).
bool CPUIDAvailable();
// Fills info from the processor; false, with info all zero, without CPUID.
bool GetCPUInfo(TCPUInfo& info);
// The same decoding from any CPUID source.
bool GetCPUInfoFrom(TCPUIDFunc cpuid, void* context, TCPUInfo& info);

// Clear the invalid-operation and zero-divide mask bits (AND $FFFA) / set
// the precision control to a 64-bit mantissa (OR $0300) of the calling
// thread's x87 control word; the other bits stay.
void EnableFPUExceptions();
void SetFPUExtendedPrecision();
// The same changes applied to a given control word.
constexpr uint16_t WithFPUExceptionsEnabled(uint16_t controlWord) { return controlWord & 0xFFFA; }
constexpr uint16_t WithFPUExtendedPrecision(uint16_t controlWord) { return controlWord | 0x0300; }
uint16_t GetFPUControlWord();
void SetFPUControlWord(uint16_t controlWord);
