/*
 * Builds a processor description from CPUID results and changes the calling thread's x87 control
 * word. GetCPUInfo hands HardwareCPUID to GetCPUInfoFrom, which does the decoding through whatever
 * source function it is given. That decoding reads the basic leaves, then the extended ones, then
 * branches on the vendor; the name comes last because the name functions depend on fields filled
 * earlier. On processors other than x86, CPUID is reported as absent, the control word reads as 0
 * and setting it does nothing.
 */
#include "foundation/cpu_fpu.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define KV_HAVE_CPUID 1
#endif

namespace {

TCPUIDRegs HardwareCPUID(uint32_t leaf, void*) {
  TCPUIDRegs r = {0, 0, 0, 0};
#ifdef KV_HAVE_CPUID
  __cpuid(leaf, r.EAX, r.EBX, r.ECX, r.EDX);
#else
  (void)leaf;
#endif
  return r;
}

// Only adds bits and never clears one, so the caller must start from a zeroed info.
void SetFeature(TCPUInfo& info, TCPUFeature f, bool on) {
  if (on) info.Features = static_cast<uint8_t>(info.Features | (1u << f));
}

// Example: 0x00100F42 has family field 15 and 1 in bits 20-27, so the family is 16; the model is 4
// + 0 * 16 = 4 and the stepping 2. With any other family field the upper bits are ignored: 0x6B1
// is family 6, model 11, stepping 1.
void DecodeSignature(uint32_t signature, TCPUInfo& info) {
  const uint32_t familyField = (signature >> 8) & 0xF;
  info.Family = static_cast<uint16_t>(familyField == 15 ? familyField + ((signature >> 20) & 0xFF) : familyField);
  info.Model = static_cast<uint8_t>(((signature >> 4) & 0xF) + (familyField == 15 ? ((signature >> 16) & 0xF) * 16 : 0));
  info.Stepping = static_cast<uint8_t>(signature & 0xF);
}

std::string BrandText(TCPUIDFunc cpuid, void* context) {
  // Three leaves of 16 bytes give 48 characters; the extra zero byte ends the text even when the
  // processor fills them all.
  char text[49] = {};
  for (uint32_t i = 0; i < 3; ++i) {
    const TCPUIDRegs r = cpuid(0x80000002u + i, context);
    // Relies on TCPUIDRegs holding EAX, EBX, ECX and EDX in this order without gaps, which is the
    // order of the text.
    std::memcpy(text + 16 * i, &r, 16);
  }
  std::string name(text);  // up to the first zero byte
  const size_t first = name.find_first_not_of(' ');
  // Blank or empty text gives an empty name; without this test, substr would throw on npos.
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// Family 6 models 5 and 7 tell Celeron, Pentium and Xeon apart by their
// second-level cache in the leaf 2 descriptors.
enum class TCacheClass { Plain, Celeron, Xeon };

// Collects 15 descriptor bytes, three from EAX, whose low byte is left out, and four from each
// other register, low byte first. The first decisive byte wins, so the order matters. For example,
// an EDX of 0x0C040844 adds 44, 0C, 04, 08 and gives Xeon if no earlier byte decided; with 43 in
// place of 44 the scan goes on and ends as Plain.
TCacheClass CacheClass(TCPUIDFunc cpuid, void* context) {
  const TCPUIDRegs r = cpuid(2, context);
  uint8_t bytes[15];
  int n = 0;
  for (int b : {3, 2, 1}) bytes[n++] = static_cast<uint8_t>(r.EAX >> (8 * b));
  for (uint32_t reg : {r.EBX, r.ECX, r.EDX})
    for (int b : {0, 3, 2, 1}) bytes[n++] = static_cast<uint8_t>(reg >> (8 * b));
  for (uint8_t b : bytes) {
    if (b == 0x40) return TCacheClass::Celeron;
    if (b >= 0x44) return TCacheClass::Xeon;
  }
  return TCacheClass::Plain;
}

// Used when there is no brand text. A nonzero brand number selects the name directly, in some
// cases with the signature; brand 0 falls back to family and model. An empty result means that no
// name is known.
std::string IntelName(const TCPUInfo& info, TCPUIDFunc cpuid, void* context) {
  const uint32_t sig = info.Signature;
  switch (info.BrandID) {
    case 0:
      if (info.Family == 5) return "Genuine Intel(R) Pentium(R) processor";
      if (info.Family != 6) return {};
      switch (info.Model) {
        case 1: return "Genuine Intel Pentium(R) Pro processor";
        case 3: return "Genuine Intel(R) Pentium(R) II processor, model 3";
        case 6: return "Genuine Intel(R) Celeron(R) processor, model 6";
        case 5:
        case 7: {
          // The cache descriptors come from leaf 2, which must not be requested when the processor
          // stops at leaf 1.
          if (info.MaxStandardLeaf < 2) return {};
          const TCacheClass c = CacheClass(cpuid, context);
          if (info.Model == 5) {
            if (c == TCacheClass::Celeron) return "Genuine Intel(R) Celeron(R) processor, model 5";
            if (c == TCacheClass::Xeon) return "Genuine Intel(R) Pentium(R) II Xeon(TM) processor";
            return "Genuine Intel(R) Pentium(R) II or Xeon(TM) processor, model 5";
          }
          if (c == TCacheClass::Celeron) return {};
          if (c == TCacheClass::Xeon) return "Genuine Intel(R) Pentium(R) III Xeon(TM) processor, model 7";
          return "Genuine Intel(R) Pentium(R) III or Xeon(TM) processor, model 7";
        }
        default: return {};
      }
    case 1: return "Genuine Intel(R) Celeron(R) processor";
    case 2: return "Genuine Intel(R) Pentium(R) III processor";
    case 3:
      return sig == 0x6B1 ? "Genuine Intel(R) Celeron(R) processor" : "Genuine Intel(R) Pentium(R) III Xeon(TM) processor";
    case 4: return "Genuine Intel(R) Pentium(R) III processor";
    case 6: return "Genuine Mobile Intel(R) Pentium(R) III processor-M";
    case 7: return "Genuine Mobile Intel(R) Celeron(R) processor";
    // Signatures are compared as whole numbers: 0xF13 is family 15, model 1, stepping 3, so 0xF12
    // still gets the Pentium 4 name here.
    case 8: return sig >= 0xF13 ? "Genuine Intel(R) Genuine processor" : "Genuine Intel(R) Pentium(R) 4 processor";
    case 9: return "Genuine Intel(R) Pentium(R) 4 processor";
    case 10: return "Genuine Intel(R) Celeron(R) processor";
    case 11: return sig < 0xF13 ? "Genuine Intel(R) Xeon(TM) processor MP" : "Genuine Intel(R) Xeon(TM) processor";
    case 12: return "Genuine Intel(R) Xeon(TM) processor MP";
    case 14:
      return sig < 0xF13 ? "Genuine Intel(R) Xeon(TM) processor" : "Genuine Mobile Intel(R) Pentium(R) 4 processor-M";
    case 15: return "Genuine Mobile Intel(R) Celeron(R) processor";
    case 17: return "Mobile Genuine Intel(R) processor";
    case 18: return "Genuine Intel(R) Celeron(R) M processor";
    case 19: return "Genuine Mobile Intel(R) Celeron(R) processor";
    case 20: return "Genuine Intel(R) Celeron(R) processor";
    case 21: return "Mobile Genuine Intel(R) processor";
    case 22: return "Genuine Intel(R) Pentium(R) M processor";
    case 23: return "Genuine Mobile Intel(R) Celeron(R) processor";
    default: return {};  // 5, 13, 16 and unknown values
  }
}

std::string AMDName(const TCPUInfo& info) {
  if (info.Family == 4) return "AMD Am486 or Am5x86 processor";
  if (info.Family == 5 && info.Model == 0) return "AMD-K5 processor";
  return {};
}

}  // namespace

bool CPUIDAvailable() {
#ifdef KV_HAVE_CPUID
  // Asks for the highest basic leaf, which is 0 when the instruction is not supported.
  return __get_cpuid_max(0, nullptr) != 0;
#else
  return false;
#endif
}

bool GetCPUInfo(TCPUInfo& info) {
  if (!CPUIDAvailable()) {
    info = TCPUInfo{};
    return false;
  }
  return GetCPUInfoFrom(HardwareCPUID, nullptr, info);
}

bool GetCPUInfoFrom(TCPUIDFunc cpuid, void* context, TCPUInfo& info) {
  info = TCPUInfo{};
  const TCPUIDRegs leaf0 = cpuid(0, context);
  // The vendor text runs through EBX, EDX, ECX, not in register order: "Genu", "ineI", "ntel".
  std::memcpy(info.VendorID + 0, &leaf0.EBX, 4);
  std::memcpy(info.VendorID + 4, &leaf0.EDX, 4);
  std::memcpy(info.VendorID + 8, &leaf0.ECX, 4);
  info.MaxStandardLeaf = leaf0.EAX;
  // Without leaf 1 only the vendor is known, which still counts as success; the other fields stay
  // zero.
  if (info.MaxStandardLeaf == 0) return true;

  const TCPUIDRegs leaf1 = cpuid(1, context);
  info.Signature = leaf1.EAX;
  info.FeatureFlags = leaf1.EDX;
  DecodeSignature(info.Signature, info);
  SetFeature(info, cfMMX, leaf1.EDX & (1u << 23));
  SetFeature(info, cfSSE, leaf1.EDX & (1u << 25));
  SetFeature(info, cfSSE2, leaf1.EDX & (1u << 26));

  info.MaxExtendedLeaf = cpuid(0x80000000u, context).EAX;
  // Stays zero when the leaf does not exist, so the AMD branch can read it without asking again.
  TCPUIDRegs ext1 = {0, 0, 0, 0};
  const bool hasExt1 = info.MaxExtendedLeaf > 0x80000000u;
  if (hasExt1) {
    ext1 = cpuid(0x80000001u, context);
    SetFeature(info, cf3DNow, ext1.EDX & (1u << 31));
  }
  // The brand text needs all three leaves up to 0x80000004, so a lower maximum means using the
  // built-in names.
  const bool hasBrand = info.MaxExtendedLeaf >= 0x80000004u;

  const std::string vendor(info.VendorID, 12);
  if (vendor == "GenuineIntel") {
    info.ProcessorType = static_cast<uint8_t>((info.Signature >> 12) & 3);
    SetFeature(info, cfSSE3, leaf1.ECX & 1u);
    info.BrandID = static_cast<uint16_t>(leaf1.EBX & 0xFF);
    info.Name = hasBrand ? BrandText(cpuid, context) : IntelName(info, cpuid, context);
  } else if (vendor == "AuthenticAMD") {
    // Family, model and stepping are replaced by those of the extended leaf, while Signature keeps
    // the leaf 1 value. This comes before AMDName, which reads the family and model.
    if (hasExt1) DecodeSignature(ext1.EAX, info);
    // The 12-bit brand number of the extended leaf is preferred; when it is zero, the low byte of
    // leaf 1's EBX is used.
    info.BrandID = static_cast<uint16_t>((ext1.EBX & 0xFFF) ? (ext1.EBX & 0xFFF) : (leaf1.EBX & 0xFF));
    SetFeature(info, cfMMXExt, ext1.EDX & (1u << 22));
    SetFeature(info, cf3DNowExt, ext1.EDX & (1u << 30));
    info.Name = hasBrand ? BrandText(cpuid, context) : AMDName(info);
  }
  return true;
}

uint16_t GetFPUControlWord() {
  uint16_t cw = 0;
#ifdef KV_HAVE_CPUID
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
#endif
  return cw;
}

void SetFPUControlWord(uint16_t controlWord) {
#ifdef KV_HAVE_CPUID
  // Clear pending exceptions first, or unmasking one would trap at once.
  __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(controlWord));
#else
  (void)controlWord;
#endif
}

// Both functions read the current word, change their own bits and write it back: 0x037F becomes
// 0x037A here, and 0x027F becomes 0x037F below. Writing it also discards exceptions that were
// already pending.
void EnableFPUExceptions() { SetFPUControlWord(WithFPUExceptionsEnabled(GetFPUControlWord())); }
void SetFPUExtendedPrecision() { SetFPUControlWord(WithFPUExtendedPrecision(GetFPUControlWord())); }
