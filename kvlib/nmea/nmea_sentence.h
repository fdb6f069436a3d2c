// One received NMEA 0183 sentence: talker, formatter, flags, time stamp,
// fields, and the decoders of the six supported sentence types.
//
// A sentence belongs to the parser that delivers it and is valid only
// during the callback; it is not counted, so AddRef and Release leave it
// alone. The slots after the five of CInterfacedObject are binary
// interface, in this order. Decoders read fields by position and never
// look at the formatter: the caller picks the decoder from GetFormatter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kvlib/core/cstr.h"
#include "kvlib/core/interfaced.h"
#include "kvlib/core/kvlib_api.h"
#include "kvlib/nmea/nmea_fields.h"
#include "kvlib/nmea/nmea_records.h"

namespace kvlib {

enum : uint32_t {
  NMEA_FLAG_PROPRIETARY = 1u << 0,  // started with $P
  NMEA_FLAG_QUERY = 1u << 1,        // address ending in Q
  NMEA_FLAG_CHECKSUM_MISMATCH = 1u << 2,
};

class KVLIB_API CNMEASentence final : public CInterfacedObject, private NMEAFieldList {
  KV_INTERFACED(CNMEASentence)

  CNMEASentence();
  ~CNMEASentence();

  // Slots 5 to 15.
  virtual double GetTime();
  virtual uint32_t GetFlags();
  virtual CStr* GetFormatter();
  virtual void DecodeGGA(SNMEAGGA& out);
  virtual void DecodeGLL(SNMEAGLL& out);
  virtual void DecodeGSA(SNMEAGSA& out);
  virtual void DecodeGSV(SNMEAGSV& out);
  virtual void DecodeRMC(SNMEARMC& out);
  virtual CStr* GetTalker();
  virtual CStr* GetQueryAddress();
  virtual void DecodeVTG(SNMEAVTG& out);

  // Inside the library and its tests.
  int FieldCount() const noexcept { return Count(); }
  std::string_view FieldAt(int i) const noexcept { return Field(i); }
  const CStr& Manufacturer() const noexcept { return FManufacturer; }
  uint8_t ReceivedChecksum() const noexcept { return FReceivedChecksum; }

 private:
  friend class CNMEAParser;

  int Count() const noexcept override { return static_cast<int>(FFieldEnds.size()); }
  std::string_view Field(int i) const noexcept override;

  // Back to an empty sentence, keeping the buffers for the next one.
  void Clear(double time) noexcept;
  // Bytes of the field being read: everything after the last field end.
  size_t PendingLength() const noexcept {
    return FText.size() - (FFieldEnds.empty() ? 0 : FFieldEnds.back());
  }
  void AppendPending(char c) { FText.push_back(c); }
  void EndField() { FFieldEnds.push_back(static_cast<uint32_t>(FText.size())); }

  uint8_t FReceivedChecksum = 0;
  double FTime = 0;
  CStr FFormatter;
  CStr FManufacturer;
  uint32_t FFlags = 0;
  // The fields back to back; field i ends at FFieldEnds[i].
  std::string FText;
  std::vector<uint32_t> FFieldEnds;
  CStr FTalker;
  CStr FQueryAddress;
};

}  // namespace kvlib
