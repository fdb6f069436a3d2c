// NMEA 0183 stream parser: bytes in chunks of any size in, one callback per
// complete sentence out.
//
// A character-by-character state machine checks the sentence syntax, the
// reserved characters, character escapes (^ and two upper-case hex digits)
// and the checksum (* and two upper-case hex digits). A malformed sentence
// is dropped silently and parsing resumes at the next '$'; a checksum
// mismatch is delivered with NMEA_FLAG_CHECKSUM_MISMATCH. State persists
// between Parse calls, so a sentence may be split anywhere.
//
// Streams are outside input, so every field (and the proprietary data)
// holds at most kMaxFieldLength characters, escapes included, and a
// sentence at most kMaxSentenceLength characters after its '$'. A '$' in
// the middle of a sentence ends it and starts the next, so a cut sentence
// costs only itself. An escape of code 00 drops the sentence: fields are
// zero-terminated texts for the callers.
//
// One thread at a time; the callback runs inside Parse on that thread.
#pragma once

#include <cstdint>

#include "kvlib/core/interfaced.h"
#include "kvlib/core/kvlib_api.h"
#include "kvlib/nmea/nmea_sentence.h"

namespace kvlib {

class CNMEAParser;

// Called once per complete sentence; the result is ignored. The sentence is
// valid only during the call.
using TNMEASentenceCallback = int32_t (*)(uint32_t userValue, CNMEAParser* parser,
                                          CNMEASentence* sentence);

class KVLIB_API CNMEAParser final : public CInterfacedObject {
  KV_INTERFACED(CNMEAParser)

  static constexpr int kMaxFieldLength = 128;
  static constexpr int kMaxSentenceLength = 1024;

  enum TState : int32_t {
    stIdle = 0,
    stTalker = 1,
    stFormatter = 2,
    stManufacturer = 3,
    stFields = 4,
    stEscape = 5,
    stChecksum = 6,
    stAfterChecksum = 7,
    stLineEnd = 8,
    stProprietary = 9,
  };

  CNMEAParser(uint32_t userValue, TNMEASentenceCallback callback);
  ~CNMEAParser();

  // Slot 5: feeds count bytes; time stamps every sentence whose '$' lies in
  // them. A negative count or null bytes feed nothing.
  virtual void Parse(const char* bytes, int32_t count, double time);
  // Slot 6: back to idle, dropping the sentence under construction.
  virtual CNMEAParser* Reset();

  TState State() const noexcept { return FState; }

 private:
  void SetState(TState state) noexcept {
    FPrevState = FState;
    FState = state;
  }
  void Start(double time) noexcept;
  void Step(unsigned char c, double time);
  // Appends c to the current field or proprietary data; false (after a
  // reset) when that would pass a limit.
  bool AppendChar(char c);
  void Deliver();

  uint32_t FUserValue;
  // The one or two hex digits of a checksum or escape; FHexCount of them.
  char FHexDigits[2] = {0, 0};
  int32_t FHexCount = 0;
  // Characters since the sentence's '$'.
  int32_t FLength = 0;
  uint8_t FChecksum = 0;
  bool FFirstComma = true;
  TNMEASentenceCallback FCallback;
  TState FPrevState = stIdle;
  TState FState = stIdle;
  // The sentence under construction; one object is reused for every
  // sentence, so a callback that resets or feeds the parser never frees
  // what it holds.
  CNMEASentence FSentence;
};

// Export: a new parser, idle, with one reference for the caller. A null
// callback parses and discards.
KVLIB_API void NMEAParserCreate(uint32_t userValue, TNMEASentenceCallback callback,
                                CNMEAParser*& out);

}  // namespace kvlib
