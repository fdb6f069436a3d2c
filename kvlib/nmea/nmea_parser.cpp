/*
 * Assembles sentences from a byte stream, one byte at a time. Parse passes each byte to Step,
 * which acts on the current state, fills the one sentence object and moves to the next state. A
 * line feed after the carriage return leads to Deliver, which runs the callback and then resets; a
 * syntax error or a passed limit resets at once, and bytes are then ignored until the next '$'.
 * Cases that return early skip the checksum update at the end of Step, so that a reset parser
 * keeps its cleared checksum.
 */
#include "kvlib/nmea/nmea_parser.h"

namespace kvlib {

namespace {

constexpr bool IsUpper(unsigned char c) noexcept { return c >= 'A' && c <= 'Z'; }

constexpr int HexValue(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CNMEAParser::CNMEAParser(uint32_t userValue, TNMEASentenceCallback callback)
    : FUserValue(userValue), FCallback(callback) {}

CNMEAParser::~CNMEAParser() = default;

CNMEAParser* CNMEAParser::Reset() {
  FSentence.Clear(0);
  FHexCount = 0;
  FLength = 0;
  FChecksum = 0;
  FFirstComma = true;
  SetState(stIdle);
  return this;
}

void CNMEAParser::Start(double time) noexcept {
  // The counters and checksum are not cleared here: a parser is idle only when new or after Reset,
  // and Step resets any other before it calls this.
  FSentence.Clear(time);
  SetState(stTalker);
}

bool CNMEAParser::AppendChar(char c) {
  // The 129th character drops the sentence. On false the caller must return at once, or the byte
  // would be folded into the checksum just cleared.
  if (FSentence.PendingLength() >= static_cast<size_t>(kMaxFieldLength)) {
    Reset();
    return false;
  }
  FSentence.AppendPending(c);
  return true;
}

void CNMEAParser::Deliver() {
  if (FCallback) FCallback(FUserValue, this, &FSentence);
  Reset();
}

void CNMEAParser::Parse(const char* bytes, int32_t count, double time) {
  if (!bytes || count <= 0) return;
  // A callback may drop the caller's last reference; keep the parser alive
  // until this call is done.
  AddRef();
  for (int32_t k = 0; k < count; ++k) Step(static_cast<unsigned char>(bytes[k]), time);
  // This may destroy the parser, so no member may be touched after it.
  Release();
}

void CNMEAParser::Step(unsigned char c, double time) {
  if (c == '$') {
    // Wherever it comes, a '$' starts a sentence; one under way is dropped.
    if (FState != stIdle) Reset();
    Start(time);
    return;
  }
  if (FState == stIdle) return;
  // Counts raw bytes, so an escape adds three here but only one to its field.
  if (++FLength > kMaxSentenceLength) {
    Reset();
    return;
  }
  CNMEASentence& s = FSentence;
  switch (FState) {
    case stIdle:
      return;
    case stTalker:
      if (!IsUpper(c)) return (void)Reset();
      if (s.FTalker.IsEmpty()) {
        // P has this meaning only as the first letter; in "GP" it is the second letter of an
        // ordinary talker.
        if (c == 'P') {
          s.FTalker = 'P';
          s.FFlags |= NMEA_FLAG_PROPRIETARY;
          SetState(stManufacturer);
        } else {
          s.FTalker = static_cast<char>(c);
        }
      } else {
        s.FTalker.Append(static_cast<char>(c));
        SetState(stFormatter);
      }
      break;
    case stFormatter:
      if (!IsUpper(c)) return (void)Reset();
      if (s.FFormatter.Length() < 2) {
        s.FFormatter.Append(static_cast<char>(c));
      } else if (c == 'Q') {
        // A third letter Q marks a query, and the two letters collected so far turn out to be an
        // address: "CCGPQ,GGA" gives talker CC, query address GP and a first field GGA.
        s.FQueryAddress = s.FFormatter;
        s.FFormatter.SetText(nullptr, 0);
        s.FFlags |= NMEA_FLAG_QUERY;
        SetState(stFields);
      } else {
        s.FFormatter.Append(static_cast<char>(c));
        SetState(stFields);
      }
      break;
    case stManufacturer:
      if (!IsUpper(c)) return (void)Reset();
      if (s.FManufacturer.Length() < 3) {
        s.FManufacturer.Append(static_cast<char>(c));
      } else {
        // The fourth letter already belongs to the data. The pending text is still empty, so no
        // limit check is needed.
        s.AppendPending(static_cast<char>(c));
        SetState(stProprietary);
      }
      break;
    case stFields:
      if (c == ',') {
        // The first comma only separates the address from the fields. Ending a field here would
        // put an empty one in front and shift all the others.
        if (FFirstComma) {
          FFirstComma = false;
        } else {
          s.EndField();
        }
      } else if (c == '*') {
        s.EndField();
        SetState(stChecksum);
      } else if (c == '^') {
        SetState(stEscape);
      } else if (c == '\r') {
        // The checksum is optional: a carriage return without '*' ends the sentence with nothing
        // to compare.
        s.EndField();
        SetState(stLineEnd);
      } else if (NMEAIsFieldChar(c)) {
        if (!AppendChar(static_cast<char>(c))) return;
      } else {
        return (void)Reset();
      }
      break;
    case stEscape: {
      if (HexValue(c) < 0) return (void)Reset();
      FHexDigits[FHexCount++] = static_cast<char>(c);
      if (FHexCount == 2) {
        int code = HexValue(FHexDigits[0]) * 16 + HexValue(FHexDigits[1]);
        FHexCount = 0;
        if (code == 0) return (void)Reset();
        // The decoded character skips the tests for reserved characters, so "^2C" puts a comma
        // into the field without ending it.
        if (!AppendChar(static_cast<char>(code))) return;
        // SetState saved the state in which the '^' arrived, so fields and proprietary data can
        // share this case.
        SetState(FPrevState);
      }
      break;
    }
    case stChecksum:
      if (HexValue(c) < 0) return (void)Reset();
      FHexDigits[FHexCount++] = static_cast<char>(c);
      if (FHexCount == 2) {
        s.FReceivedChecksum =
            static_cast<uint8_t>(HexValue(FHexDigits[0]) * 16 + HexValue(FHexDigits[1]));
        if (s.FReceivedChecksum != FChecksum) s.FFlags |= NMEA_FLAG_CHECKSUM_MISMATCH;
        FHexCount = 0;
        SetState(stAfterChecksum);
      }
      break;
    case stAfterChecksum:
      if (c != '\r') return (void)Reset();
      SetState(stLineEnd);
      break;
    case stLineEnd:
      if (c == '\n') {
        Deliver();
      } else {
        Reset();
      }
      return;
    case stProprietary:
      if (c == '^') {
        SetState(stEscape);
      } else if (c == '*') {
        s.EndField();
        SetState(stChecksum);
      } else if (c == '\r') {
        s.EndField();
        SetState(stLineEnd);
      } else if (NMEAIsSentenceChar(c)) {
        // Commas are accepted as data here, so all the proprietary text ends up as a single field.
        if (!AppendChar(static_cast<char>(c))) return;
      } else {
        return (void)Reset();
      }
      break;
  }
  // The '*' has already switched the state, so neither it nor the first digit is counted. The
  // second digit is folded in only after the comparison, where it has no effect. Escapes count as
  // their raw characters.
  if (FState != stChecksum) FChecksum ^= c;
}

void NMEAParserCreate(uint32_t userValue, TNMEASentenceCallback callback, CNMEAParser*& out) {
  out = CreateCounted<CNMEAParser>(userValue, callback);
}

}  // namespace kvlib
