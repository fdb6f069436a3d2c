/*
 * Reads the tokens and values of object text from a cursor that moves through a zero-terminated
 * buffer. The value readers expect the cursor on the first character of their value and skip the
 * blanks behind it, so they can be called one after another; ExpectChar skips none, so its callers
 * do. Names are looked up in tables, ignoring case. Syntax errors raise ERTTIError, and the cursor
 * may by then have moved into the faulty value, except where a reader works on a copy.
 */
#include "engine3d/formats/object_text_lexer.h"

#include <cmath>
#include <memory>

#include "foundation/format_settings.h"
#include "foundation/single_list.h"
#include "foundation/text_scanner.h"
#include "platform/core/text.h"

namespace {

// Narrower than SkipBlanks, which passes all codes 1..32: other control characters separate values
// but do not end a keyword.
bool IsKeywordEnd(char c) noexcept { return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' '; }
// Gives -1 for anything else, including the terminating zero, which is how ReadBinaryData notices
// the end of the text.
int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

[[noreturn]] void ExpectedChar(char C) { throw ERTTIError("\"" + std::string(1, C) + "\" expected"); }

struct TNamedValue {
  const char* Name;
  uint32_t Value;
};

// Plain colours hold blue, green and red from the high byte down: clSkyBlue 0xF0CAA6 is blue F0,
// green CA, red A6.
constexpr TNamedValue kColors[] = {
    {"clBlack", 0x000000},       {"clMaroon", 0x000080},
    {"clGreen", 0x008000},       {"clOlive", 0x008080},
    {"clNavy", 0x800000},        {"clPurple", 0x800080},
    {"clTeal", 0x808000},        {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},      {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},        {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},        {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},        {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},  {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},       {"clMedGray", 0xA4A0A0},
    {"clScrollBar", 0xFF000000}, {"clBackground", 0xFF000001},
    {"clActiveCaption", 0xFF000002}, {"clInactiveCaption", 0xFF000003},
    {"clMenu", 0xFF000004},      {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006}, {"clMenuText", 0xFF000007},
    {"clWindowText", 0xFF000008}, {"clCaptionText", 0xFF000009},
    {"clActiveBorder", 0xFF00000A}, {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C}, {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E}, {"clBtnFace", 0xFF00000F},
    {"clBtnShadow", 0xFF000010}, {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012},   {"clInactiveCaptionText", 0xFF000013},
    {"clBtnHighlight", 0xFF000014}, {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},   {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018},    {"clHotLight", 0xFF00001A},
    {"clGradientActiveCaption", 0xFF00001B}, {"clGradientInactiveCaption", 0xFF00001C},
    {"clMenuHighlight", 0xFF00001D}, {"clMenuBar", 0xFF00001E},
    {"clNone", 0x1FFFFFFF},      {"clDefault", 0x20000000},
};

constexpr TNamedValue kFontStyles[] = {
    {"fsBold", 1}, {"fsItalic", 2}, {"fsUnderline", 4}, {"fsStrikeOut", 8}};
// The values do not follow the position in the table, so a new entry needs its own number.
constexpr TNamedValue kCoordSystems[] = {
    {"cpGeographic", 3}, {"cpUTM", 2}, {"cpRD", 7}, {"cpScene", 5}};

template <size_t N>
uint32_t LookUp(const TNamedValue (&Table)[N], std::string_view Name) {
  for (const TNamedValue& v : Table)
    if (SameText(v.Name, Name)) return v.Value;
  throw ERTTIError("Unknown identifier");
}

// A missing identifier gives the same message as one that LookUp does not find.
std::string ReadIdentifierOrUnknown(const char*& P) {
  std::string s;
  if (!ReadIdentifier(P, s)) throw ERTTIError("Unknown identifier");
  SkipBlanks(P);
  return s;
}

}  // namespace

// The position is the value that ReadTimeZone returns, so reordering or inserting names changes
// the meaning of numbers already in use.
const char* const kTimeZoneNames[53] = {
    "tzDST",  "tzSST",  "tzHST",   "tzAKST",  "tzPST",  "tzMST",  "tzCST",  "tzMXST",  "tzEST",
    "tzSAPST", "tzAST", "tzSAWST", "tzNST",   "tzSAEST", "tzMAST", "tzAZST", "tzGMT",  "tzCEST",
    "tzWEST", "tzEEST", "tzEGST",  "tzFLEST", "tzGTBST", "tzISST", "tzSAST", "tzRST",  "tzABST",
    "tzEAST", "tzIRST", "tzANST",  "tzCSST",  "tzAGST", "tzEKST", "tzWAST", "tzINST", "tzCAST",
    "tzSLST", "tzSEAST", "tzCHST", "tzSPST",  "tzTPST", "tzAWST", "tzKST",  "tzTKST", "tzYST",
    "tzACST", "tzAEST", "tzTMST",  "tzVST",   "tzWPST", "tzCPST", "tzFJST", "tzNZST"};

bool SkipTextBlanks(const char*& P) noexcept { return SkipBlanks(P); }

bool IsObjectKeyword(const char* P) noexcept {
  // The prefix test comes first: it proves that six characters are there, so P[6] is at worst the
  // terminating zero. "objects" is refused.
  return std::string_view(P).starts_with("object") && IsKeywordEnd(P[6]);
}

bool IsEndKeyword(const char*& P) noexcept {
  if (!std::string_view(P).starts_with("end")) return false;
  // In "end>" the ">" closes a list of items; it is not consumed, so the caller still finds it.
  if (!IsKeywordEnd(P[3]) && P[3] != '>') return false;
  P += 3;
  SkipBlanks(P);
  return true;
}

void ExpectChar(const char*& P, char C) {
  if (*P != C) ExpectedChar(C);
  ++P;
}

void ExpectWord(const char*& P, std::string_view Word) {
  std::string s;
  // Reads on a copy, so the cursor stays before the word when it is not the one expected.
  const char* q = P;
  if (!ReadIdentifier(q, s) || !SameText(s, Word)) throw ERTTIError("\"" + std::string(Word) + "\" expected");
  P = q;
  SkipBlanks(P);
}

// "HeightColors . Items = 5" returns "HeightColors.Items" and leaves the cursor on the 5.
std::string ReadPropertyName(const char*& P) {
  std::string name, part;
  if (!ReadIdentifier(P, name)) throw ERTTIError("Identifier expected.");
  SkipBlanks(P);
  for (;;) {
    if (*P == '=') {
      ++P;
      SkipBlanks(P);
      return name;
    }
    // At the end of the text the "=" is reported as missing, before any other character, where the
    // "." is.
    if (*P == '\0') ExpectedChar('=');
    if (*P != '.') ExpectedChar('.');
    ++P;
    SkipBlanks(P);
    if (!ReadIdentifier(P, part)) throw ERTTIError("Identifier expected.");
    SkipBlanks(P);
    name += '.';
    name += part;
  }
}

int64_t ReadIntegerValue(const char*& P) {
  int64_t v;
  if (!ReadInt64(P, true, v)) throw ERTTIError("Integer expected");
  SkipBlanks(P);
  return v;
}

Extended ReadNumberValue(const char*& P) {
  Extended v;
  if (!ReadFloat(P, InvariantFormatSettings(), v)) throw ERTTIError("Number expected");
  SkipBlanks(P);
  return v;
}

float ReadSingleValue(const char*& P) {
  // Values from this bound on would round to infinity; the cursor stays on
  // such a value, so that the error's place is the number's.
  constexpr Extended kSingleRoundingLimit = 3.4028235677973366163e38L;
  const char* q = P;
  Extended v;
  if (!ReadFloat(q, InvariantFormatSettings(), v)) throw ERTTIError("Single expected");
  // Written as a negated comparison so that NaN is refused too. 3.4028235e38 lies just above the
  // largest float but below the limit; it passes and rounds down to that float.
  if (!(std::fabs(v) < kSingleRoundingLimit)) throw ERTTIError("Single out of range");
  P = q;
  // The cursor is already behind the number here, so "1.5 s" fails at the blank.
  ExpectChar(P, 's');
  SkipBlanks(P);
  return static_cast<float>(v);
}

void ReadSingleTuple(const char*& P, int Count, float* Values) {
  ExpectChar(P, '(');
  SkipBlanks(P);
  for (int i = 0; i < Count; ++i) Values[i] = ReadSingleValue(P);
  ExpectChar(P, ')');
  SkipBlanks(P);
}

bool ReadBooleanValue(const char*& P) {
  std::string s;
  if (!ReadIdentifier(P, s)) throw ERTTIError("Identifier expected");
  bool value;
  if (SameText(s, "True")) value = true;
  else if (SameText(s, "False")) value = false;
  else throw ERTTIError("\"False\" or \"True\" expected.");
  SkipBlanks(P);
  return value;
}

// The outer loop handles groups joined by "+", the inner one parts that touch each other.
// 'It''s'#33 + ' Yes' gives "It's! Yes".
std::string ReadStringValue(const char*& P) {
  if (*P != '\'' && *P != '#') throw ERTTIError("String expected.");
  std::string s;
  for (;;) {
    while (*P == '\'' || *P == '#') {
      if (*P == '\'') {
        ++P;
        for (;;) {
          // Only the terminating zero ends an open quote; a line break inside it becomes part of
          // the string.
          if (*P == '\0') throw ERTTIError("Unterminated string.");
          if (*P == '\'') {
            if (P[1] == '\'') {
              s += '\'';
              P += 2;
              continue;
            }
            ++P;
            break;
          }
          s += *P++;
        }
      } else {
        ++P;
        int64_t code;
        // The same number format as ReadIntegerValue, so #65 and #$41 both give "A".
        if (!ReadInt64(P, true, code)) throw ERTTIError("Integer expected");
        if (code < 0 || code > 255) throw ERTTIError("ASCII-code out of range.");
        s += static_cast<char>(code);
      }
    }
    SkipBlanks(P);
    if (*P != '+') return s;
    ++P;
    SkipBlanks(P);
    if (*P != '\'' && *P != '#') throw ERTTIError("String expected.");
  }
}

uint32_t ReadColorValue(const char*& P) {
  // The first letter alone decides: a word with another initial goes to the integer reader and
  // fails there with "Integer expected".
  if (*P == 'C' || *P == 'c') return LookUp(kColors, ReadIdentifierOrUnknown(P));
  // The cast keeps the low 32 bits, so a negative number works as well: -16777201 gives
  // 0xFF00000F, the value of clBtnFace.
  return static_cast<uint32_t>(ReadIntegerValue(P));
}

// "[fsBold, fsUnderline]" gives 1 | 4 = 5, and a repeated name changes nothing. The empty set is
// handled before the loop because the loop wants a name first; for the same reason "[fsBold,]"
// raises.
uint32_t ReadFontStyles(const char*& P) {
  ExpectChar(P, '[');
  SkipBlanks(P);
  uint32_t styles = 0;
  if (*P == ']') {
    ++P;
    SkipBlanks(P);
    return styles;
  }
  for (;;) {
    styles |= LookUp(kFontStyles, ReadIdentifierOrUnknown(P));
    if (*P == ']') break;
    ExpectChar(P, ',');
    SkipBlanks(P);
  }
  ++P;
  SkipBlanks(P);
  return styles;
}

int ReadCoordSystem(const char*& P) {
  return static_cast<int>(LookUp(kCoordSystems, ReadIdentifierOrUnknown(P)));
}

int ReadTimeZone(const char*& P) {
  std::string s = ReadIdentifierOrUnknown(P);
  for (int i = 0; i < 53; ++i)
    if (SameText(kTimeZoneNames[i], s)) return i;
  throw ERTTIError("Unknown identifier");
}

std::string ReadBinaryData(const char*& P) {
  ExpectChar(P, '{');
  std::string bytes;
  for (;;) {
    SkipBlanks(P);
    if (*P == '}') break;
    int hi = HexValue(P[0]);
    // The second digit is looked at only after a valid first one, so an open "{" at the end of the
    // text raises without reading past the zero. The two digits must touch: "{0A FF}" gives 10 and
    // 255, "{0 A}" raises.
    int lo = hi < 0 ? -1 : HexValue(P[1]);
    if (lo < 0) throw ERTTIError("Binary data exected.");
    bytes += static_cast<char>(hi << 4 | lo);
    P += 2;
  }
  ++P;
  SkipBlanks(P);
  return bytes;
}

// "(2 (1s 2.5s))" gives a list of two values. A count of zero or less reads none, so the inner
// brackets must then be empty.
TSingleList* ReadSingleListValue(const char*& P) {
  ExpectChar(P, '(');
  SkipBlanks(P);
  int64_t count = ReadIntegerValue(P);
  ExpectChar(P, '(');
  SkipBlanks(P);
  // The pointer owns the list until release hands it to the caller, so an error in a value or a
  // bracket frees it.
  auto list = std::make_unique<TSingleList>();
  // The count is only believed as far as the text holds values: they are
  // added one by one, so a wrong count fails on the text, not on memory.
  for (int64_t i = 0; i < count; ++i) list->AddValue(ReadSingleValue(P));
  ExpectChar(P, ')');
  SkipBlanks(P);
  ExpectChar(P, ')');
  SkipBlanks(P);
  return list.release();
}
