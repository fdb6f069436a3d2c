// Character classes of NMEA 0183 and the decoding of single fields.
//
// A field list is a sentence's fields in order; field i exists when i is
// below the count and is present when it exists and is not empty. Every
// decoder first zeroes its value(s) and validity byte; a failure leaves
// the validity byte 0. Numbers follow the C library's atoi and atof rules
// but never depend on the process locale (Qt programs set one).
#pragma once

#include <cstdint>
#include <string_view>

#include "kvlib/core/kvlib_api.h"

namespace kvlib {

// Printable 32 to 126 except the reserved ! $ * , \ ^ ~.
bool NMEAIsFieldChar(unsigned char c) noexcept;
// NMEAIsFieldChar or ','.
bool NMEAIsSentenceChar(unsigned char c) noexcept;

// Read-only view of a sentence's fields.
class NMEAFieldList {
 public:
  virtual int Count() const noexcept = 0;
  // Field i; empty when it does not exist.
  virtual std::string_view Field(int i) const noexcept = 0;

 protected:
  ~NMEAFieldList() = default;
};

// atoi rule: leading blanks, optional sign, digits up to the first other
// character; a value outside 32 bits saturates instead of overflowing.
int32_t NMEAAtoi(std::string_view text) noexcept;
// atof rule: leading blanks, then the longest real number; 0 when none.
double NMEAAtof(std::string_view text) noexcept;

void NMEAFieldChar(const NMEAFieldList& f, int i, char& value, uint8_t& valid) noexcept;
void NMEAFieldInt(const NMEAFieldList& f, int i, uint32_t& value, uint8_t& valid) noexcept;
void NMEAFieldDouble(const NMEAFieldList& f, int i, double& value, uint8_t& valid) noexcept;
// hhmmss.sss
void NMEAFieldTime(const NMEAFieldList& f, int i, uint32_t& hour, uint32_t& minute,
                   uint32_t& second, uint32_t& millisecond, uint8_t& valid) noexcept;
// ddmmyy
void NMEAFieldDate(const NMEAFieldList& f, int i, uint32_t& year, uint32_t& month,
                   uint32_t& day, uint8_t& valid) noexcept;
// ddmm.mmm in field i, N or S in field i + 1.
void NMEAFieldLatitude(const NMEAFieldList& f, int i, double& value, uint8_t& valid) noexcept;
// dddmm.mmm in field i, E or W in field i + 1.
void NMEAFieldLongitude(const NMEAFieldList& f, int i, double& value, uint8_t& valid) noexcept;
// A value 0 to 180 in field i, E or W in field i + 1.
void NMEAFieldSignedEW(const NMEAFieldList& f, int i, double& value, uint8_t& valid) noexcept;

}  // namespace kvlib
