/*
 * Converts one component object between the binary stream format and its readable text form. On
 * the way to binary, TTextParser cuts the characters of TTextSource into tokens, and TTextToBinary
 * descends recursively through objects, properties and values, writing them through TWriter as it
 * goes. On the way back, TBinaryToText makes the same descent over TReader and gathers the text in
 * one string. Both sides must agree on number suffixes, string joining and bracket layout, so
 * these have to be changed in pairs.
 */
#include "platform/core/objtext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/filer.h"
#include "platform/core/hex_digits.h"

namespace {

// ---- Number text

// Shortest text that reads back to the same value, laid out as the
// runtime's general format: fixed for exponents -5..14, else "1.5E-7".
template <class F>
std::string FloatText(F value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back exactly, and the
  // scientific form keeps digits and exponent apart: 1234.5 becomes 1.2345e+03, hence digits 12345
  // and exp 3.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  bool negative = sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exp = 0;
  // from_chars rejects a leading plus, so that sign is stepped over; a minus is left in place and
  // parsed.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  const int n = static_cast<int>(digits.size());
  if (exp < -5 || exp >= 15) {
    out += digits[0];
    if (n > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exp);
  } else if (exp < 0) {
    // The point sits left of all digits: digits 15 with exp -4 need three zeros and give 0.00015.
    out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else if (exp + 1 >= n) {
    // All digits lie left of the point: digits 12 with exp 3 get two zeros and give 1200.
    out += digits + std::string(static_cast<size_t>(exp + 1 - n), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(exp + 1)) + "." + digits.substr(static_cast<size_t>(exp + 1));
  }
  return out;
}

// ---- Text input

// Characters of a stream through a buffer, with the line number for
// messages; hands back what it did not use when it ends.
class TTextSource {
 public:
  explicit TTextSource(TStream& s) : FStream(s) {}
  // Fill reads up to 4096 bytes ahead, so the surplus is handed back by seeking: with 1000 bytes
  // buffered and 300 used, the stream moves back 700. The next reader of the stream then starts
  // where parsing stopped.
  ~TTextSource() {
    auto unread = static_cast<int64_t>(FEnd - FPos);
    if (unread > 0) {
      try {
        FStream.Seek(-unread, soCurrent);
      } catch (...) {
        // The position stays past the text read.
      }
    }
  }
  int Peek() {
    if (FPos == FEnd && !Fill()) return -1;
    // The cast keeps bytes from 128 up positive, so none of them can be mistaken for the -1 that
    // marks the end.
    return static_cast<uint8_t>(FBuf[FPos]);
  }
  int Get() {
    int c = Peek();
    if (c >= 0) {
      ++FPos;
      if (c == '\n') ++FLine;
    }
    return c;
  }
  int Line() const noexcept { return FLine; }

 private:
  // Called only when the buffer is used up, since it overwrites what is there. On failure the
  // buffer still counts as empty.
  bool Fill() {
    int64_t got = FStream.Read(FBuf.data(), static_cast<int64_t>(FBuf.size()));
    if (got <= 0) return false;
    FPos = 0;
    FEnd = static_cast<size_t>(got);
    return true;
  }
  TStream& FStream;
  std::array<char, 4096> FBuf;
  size_t FPos = 0, FEnd = 0;
  int FLine = 1;
};

enum class TToken { toEOF, toSymbol, toString, toInteger, toFloat, toChar };

inline bool IsIdentStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool IsIdentChar(int c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// A tokenizer with one current token, which the constructor already loads. The integer and float
// fields keep their old values when another kind of token is read, so callers look at Token first.
// QualifiedIdent and Binary read on from the source itself and leave the token unchanged; the
// caller then calls NextToken.
class TTextParser {
 public:
  explicit TTextParser(TStream& input) : FSource(input) { NextToken(); }

  TToken Token() const noexcept { return FToken; }
  const std::string& Text() const noexcept { return FText; }
  // Gives zero for other tokens, so a quoted '[' is never taken for the bracket itself.
  char Char() const noexcept { return FToken == TToken::toChar ? FText[0] : '\0'; }
  char FloatSuffix() const noexcept { return FSuffix; }

  [[noreturn]] void Error(const std::string& message) const {
    throw EParserError(RtlConsts::SParseError, message, FTokenLine);
  }
  void CheckChar(char c) const {
    if (Char() != c) Error(Format(RtlConsts::SCharExpected, std::string(1, c)));
  }
  bool SymbolIs(const char* s) const noexcept { return FToken == TToken::toSymbol && SameIdent(FText, s); }
  void CheckSymbol(const char* s) const {
    if (!SymbolIs(s)) Error(Format(RtlConsts::SSymbolExpected, std::string(s)));
  }
  void CheckIdent() const {
    if (FToken != TToken::toSymbol) Error(RtlConsts::SIdentifierExpected);
  }
  int64_t Integer() const {
    if (FToken != TToken::toInteger) Error(RtlConsts::SNumberExpected);
    return FInteger;
  }

  // One counter covers nested objects, lists and collections, which bounds the recursion of the
  // converter; exactly kMaxStreamNesting levels are accepted.
  void EnterNesting() {
    if (++FNesting > kMaxStreamNesting) Error(RtlConsts::SInvalidPropertyValue);
  }
  void LeaveNesting() noexcept { --FNesting; }

  void SkipBlanks() {
    for (int c = FSource.Peek(); c >= 0 && c <= ' '; c = FSource.Peek()) FSource.Get();
  }

  void NextToken() {
    SkipBlanks();
    FTokenLine = FSource.Line();
    FText.clear();
    FSuffix = '\0';
    int c = FSource.Peek();
    if (c < 0) {
      FToken = TToken::toEOF;
    } else if (IsIdentStart(c)) {
      while (IsIdentChar(FSource.Peek())) FText.push_back(static_cast<char>(FSource.Get()));
      // NAN and INF look like identifiers but must reach ConvertValue as floats.
      FToken = NonFiniteFloat(FText, false) ? TToken::toFloat : TToken::toSymbol;
    } else if (c == '\'' || c == '#') {
      ReadStringToken();
    } else if (c == '$') {
      FSource.Get();
      uint64_t v = 0;
      int digits = 0;
      while (IsHexDigitChar(FSource.Peek())) {
        // Sixteen digits fill 64 bits, so a seventeenth is refused; $FFFFFFFFFFFFFFFF fits and
        // becomes -1.
        if (++digits > 16) Error(RtlConsts::SNumberExpected);
        v = (v << 4) | static_cast<uint64_t>(HexDigitValue(FSource.Get()));
      }
      if (digits == 0) Error(RtlConsts::SNumberExpected);
      FInteger = static_cast<int64_t>(v);
      FToken = TToken::toInteger;
    } else if (IsDigit(c) || c == '-') {
      ReadNumberToken();
    } else {
      FText.push_back(static_cast<char>(FSource.Get()));
      FToken = TToken::toChar;
    }
  }

  // The rest of a dotted name after the current identifier ("Owner.Hull").
  std::string QualifiedIdent() {
    // Works on raw characters, so no blanks may stand around the dots, and it must run before
    // NextToken. For Owner.Hull the token holds Owner and the source stands at the dot.
    std::string name = FText;
    while (FSource.Peek() == '.') {
      FSource.Get();
      name.push_back('.');
      if (!IsIdentStart(FSource.Peek())) Error(RtlConsts::SIdentifierExpected);
      while (IsIdentChar(FSource.Peek())) name.push_back(static_cast<char>(FSource.Get()));
    }
    return name;
  }

  // Hex digit pairs up to '}' (the '{' is the current token).
  std::string Binary() {
    std::string data;
    for (;;) {
      SkipBlanks();
      int c = FSource.Get();
      if (c == '}') break;
      int d = FSource.Get();
      if (!IsHexDigitChar(c) || !IsHexDigitChar(d)) {
        // The token line still belongs to the opening brace; moving it makes the message point at
        // the bad digits.
        FTokenLine = FSource.Line();
        Error(RtlConsts::SInvalidBinary);
      }
      data.push_back(static_cast<char>(HexDigitValue(c) * 16 + HexDigitValue(d)));
    }
    return data;
  }

  Extended Float() const { return FFloat; }

 private:
  // Quoted parts and # codes that touch form one token: 'It'#39's' yields It's. A blank between
  // them ends the token, and only a plus sign joins on from there.
  void ReadStringToken() {
    for (;;) {
      int c = FSource.Peek();
      if (c == '#') {
        FSource.Get();
        int64_t code = 0;
        int digits = 0;
        if (FSource.Peek() == '$') {
          FSource.Get();
          while (IsHexDigitChar(FSource.Peek()) && digits < 8) code = code * 16 + HexDigitValue(FSource.Get()), ++digits;
        } else {
          while (IsDigit(FSource.Peek()) && digits < 8) code = code * 10 + (FSource.Get() - '0'), ++digits;
        }
        if (digits == 0 || code > 255) Error(RtlConsts::SInvalidString);
        FText.push_back(static_cast<char>(code));
      } else if (c == '\'') {
        FSource.Get();
        for (;;) {
          int d = FSource.Get();
          if (d < 0 || d == '\n' || d == '\r') Error(RtlConsts::SInvalidString);
          if (d == '\'') {
            // Two quotes in a row stand for one: 'a''b' yields a'b. A quote followed by something
            // else closes the part.
            if (FSource.Peek() != '\'') break;
            FSource.Get();
          }
          FText.push_back(static_cast<char>(d));
        }
      } else {
        break;
      }
    }
    FToken = TToken::toString;
  }

  void ReadNumberToken() {
    std::string text;
    if (FSource.Peek() == '-') text.push_back(static_cast<char>(FSource.Get()));
    if (!text.empty() && IsIdentStart(FSource.Peek())) {
      // "-INF", as the writer spells negative infinity.
      std::string word;
      while (IsIdentChar(FSource.Peek())) word.push_back(static_cast<char>(FSource.Get()));
      if (!NonFiniteFloat(word, true) || std::isnan(FFloat)) Error(RtlConsts::SNumberExpected);
      FText = text + word;
      FToken = TToken::toFloat;
      return;
    }
    if (!IsDigit(FSource.Peek())) {
      FText = text;
      FToken = TToken::toChar;
      return;
    }
    bool isFloat = false;
    while (IsDigit(FSource.Peek())) text.push_back(static_cast<char>(FSource.Get()));
    if (FSource.Peek() == '.') {
      isFloat = true;
      text.push_back(static_cast<char>(FSource.Get()));
      while (IsDigit(FSource.Peek())) text.push_back(static_cast<char>(FSource.Get()));
    }
    if (FSource.Peek() == 'e' || FSource.Peek() == 'E') {
      isFloat = true;
      text.push_back(static_cast<char>(FSource.Get()));
      if (FSource.Peek() == '+' || FSource.Peek() == '-') text.push_back(static_cast<char>(FSource.Get()));
      if (!IsDigit(FSource.Peek())) Error(RtlConsts::SNumberExpected);
      while (IsDigit(FSource.Peek())) text.push_back(static_cast<char>(FSource.Get()));
    }
    int s = FSource.Peek();
    if (s == 's' || s == 'S' || s == 'c' || s == 'C' || s == 'd' || s == 'D') {
      // A suffix alone makes a float, so 5s is a single although it has no point.
      isFloat = true;
      FSuffix = static_cast<char>(s | 0x20);
      FSource.Get();
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (isFloat) {
      // from_chars takes no trailing '.', which the text form allows.
      std::string clean = text;
      if (!clean.empty() && clean.back() == '.') clean.pop_back();
      auto r = std::from_chars(clean.data(), clean.data() + clean.size(), FFloat, std::chars_format::general);
      if (r.ec == std::errc::result_out_of_range) {
        FFloat = clean[0] == '-' ? -std::numeric_limits<Extended>::infinity()
                                 : std::numeric_limits<Extended>::infinity();
      } else if (r.ec != std::errc() || r.ptr != clean.data() + clean.size()) {
        Error(RtlConsts::SNumberExpected);
      }
      FToken = TToken::toFloat;
    } else {
      // The minus is part of the text, so the lowest int64_t value parses too; anything beyond the
      // range is an error.
      auto r = std::from_chars(first, last, FInteger);
      if (r.ec != std::errc() || r.ptr != last) Error(RtlConsts::SNumberExpected);
      FToken = TToken::toInteger;
    }
    FText = text;
  }

  // The writer's "NAN" and "INF", with the suffix of their type ("NANs",
  // "INFd"); sets the float and the suffix when the word is one of them.
  bool NonFiniteFloat(const std::string& word, bool negative) {
    std::string_view w(word);
    char suffix = '\0';
    // A c suffix is missing here because currency is an integer over 10000 and so is always
    // finite.
    if (w.size() == 4 && (w[3] == 's' || w[3] == 'd')) {
      suffix = w[3];
      w.remove_suffix(1);
    }
    if (w == "NAN") {
      FFloat = std::numeric_limits<Extended>::quiet_NaN();
    } else if (w == "INF") {
      FFloat = negative ? -std::numeric_limits<Extended>::infinity() : std::numeric_limits<Extended>::infinity();
    } else {
      return false;
    }
    FSuffix = suffix;
    return true;
  }

  TTextSource FSource;
  TToken FToken = TToken::toEOF;
  std::string FText;
  int64_t FInteger = 0;
  Extended FFloat = 0;
  char FSuffix = '\0';
  int FTokenLine = 1;
  int FNesting = 0;
};

// Ties the nesting count to a scope, so that a level once entered is left on return and on
// exceptions alike.
struct TParserNesting {
  explicit TParserNesting(TTextParser& p) : P(p) { P.EnterNesting(); }
  ~TParserNesting() { P.LeaveNesting(); }
  TTextParser& P;
};

// ---- Text to binary

class TTextToBinary {
 public:
  TTextToBinary(TTextParser& parser, TWriter& writer) : P(parser), W(writer) {}

  // The binary layout is header, properties, list end, children, list end; both end marks are
  // written even when nothing precedes them. Each keyword that opens a child also ends the
  // properties, so properties must come before children.
  void ConvertObject(bool outermost) {
    TParserNesting nesting(P);
    ConvertHeader();
    while (!(P.SymbolIs("end") || P.SymbolIs("object") || P.SymbolIs("inherited") || P.SymbolIs("inline")))
      ConvertProperty();
    W.WriteListEnd();
    while (!P.SymbolIs("end")) {
      if (P.Token() == TToken::toEOF) P.CheckSymbol("end");
      ConvertObject(false);
    }
    W.WriteListEnd();
    // The outermost "end" is the last thing consumed: only the blanks after
    // it are skipped, so that the next object in the input stays unread.
    if (outermost)
      P.SkipBlanks();
    else
      P.NextToken();
  }

 private:
  void ConvertHeader() {
    TFilerFlags flags;
    if (P.SymbolIs("inherited"))
      flags.Include(ffInherited);
    else if (P.SymbolIs("inline"))
      flags.Include(ffInline);
    else
      P.CheckSymbol("object");
    P.NextToken();
    P.CheckIdent();
    std::string className = P.Text();
    std::string name;
    P.NextToken();
    if (P.Char() == ':') {
      P.NextToken();
      P.CheckIdent();
      // The first identifier counts as the class until a colon shows it to be the name: A: TB
      // gives name A and class TB, while TB alone leaves the name empty.
      name = className;
      className = P.Text();
      P.NextToken();
    }
    int position = 0;
    if (P.Char() == '[') {
      P.NextToken();
      int64_t pos = P.Integer();
      if (pos < INT32_MIN || pos > INT32_MAX) P.Error(RtlConsts::SNumberExpected);
      position = static_cast<int>(pos);
      P.NextToken();
      P.CheckChar(']');
      P.NextToken();
      flags.Include(ffChildPos);
    }
    // Both lengths are checked before WritePrefix, so a refused header writes nothing.
    if (className.size() > 255 || name.size() > 255) P.Error(RtlConsts::SIdentifierExpected);
    W.WritePrefix(flags, position);
    W.WriteStr(className);
    W.WriteStr(name);
  }

  void ConvertProperty() {
    P.CheckIdent();
    std::string name = P.Text();
    P.NextToken();
    while (P.Char() == '.') {
      P.NextToken();
      P.CheckIdent();
      // Here the dots are tokens of their own, so blanks around them are accepted and dropped:
      // Font . Size becomes Font.Size.
      name += "." + P.Text();
      P.NextToken();
    }
    if (name.size() > 255) P.Error(RtlConsts::SIdentifierExpected);
    P.CheckChar('=');
    P.NextToken();
    W.WriteStr(name);
    ConvertValue();
  }

  // Each case writes one value and moves to the token after it; callers rely on this to see the
  // next item or closing bracket.
  void ConvertValue() {
    switch (P.Token()) {
      case TToken::toString: {
        std::string s = P.Text();
        P.NextToken();
        // Undoes the line splitting of TBinaryToText::ConvertString: the parts are joined before a
        // single string value is written.
        while (P.Char() == '+') {
          P.NextToken();
          if (P.Token() != TToken::toString) P.Error(RtlConsts::SStringExpected);
          s += P.Text();
          P.NextToken();
        }
        W.WriteString(s);
        return;
      }
      case TToken::toInteger:
        W.WriteInteger(P.Integer());
        P.NextToken();
        return;
      case TToken::toFloat:
        // The suffix carries the binary type through the text; a float without one goes through
        // WriteFloat.
        switch (P.FloatSuffix()) {
          case 's': W.WriteSingle(static_cast<float>(P.Float())); break;
          case 'c': {
            int64_t scaled;
            if (!FloatToCurrency(P.Float(), scaled)) P.Error(RtlConsts::SInvalidPropertyValue);
            W.WriteCurrency(scaled);
            break;
          }
          case 'd': W.WriteDate(static_cast<double>(P.Float())); break;
          default: W.WriteFloat(P.Float()); break;
        }
        P.NextToken();
        return;
      case TToken::toSymbol: {
        std::string ident = P.QualifiedIdent();
        if (ident.size() > 255) P.Error(RtlConsts::SIdentifierExpected);
        W.WriteIdent(ident);
        P.NextToken();
        return;
      }
      case TToken::toChar: break;
      case TToken::toEOF: P.Error(RtlConsts::SInvalidPropertyValue);
    }
    switch (P.Char()) {
      case '[': ConvertSet(); return;
      case '(': ConvertList(); return;
      case '{': {
        std::string data = P.Binary();
        W.WriteBinaryData(data.data(), static_cast<int64_t>(data.size()));
        P.NextToken();
        return;
      }
      case '<': ConvertCollection(); return;
      default: P.Error(RtlConsts::SInvalidPropertyValue);
    }
  }

  // Writes the names one after another and closes them with an empty one. A comma must be followed
  // by a name, so [a, b,] is an error, while [] is accepted.
  void ConvertSet() {
    P.NextToken();
    W.WriteValue(vaSet);
    if (P.Char() != ']') {
      for (;;) {
        P.CheckIdent();
        W.WriteStr(P.Text());
        P.NextToken();
        if (P.Char() == ']') break;
        P.CheckChar(',');
        P.NextToken();
      }
    }
    W.WriteStr("");
    P.NextToken();
  }

  void ConvertList() {
    TParserNesting nesting(P);
    P.NextToken();
    W.WriteListBegin();
    while (P.Char() != ')') {
      // Gives a message about the missing bracket, where ConvertValue would only report an invalid
      // value.
      if (P.Token() == TToken::toEOF) P.CheckChar(')');
      ConvertValue();
    }
    W.WriteListEnd();
    P.NextToken();
  }

  void ConvertCollection() {
    TParserNesting nesting(P);
    P.NextToken();
    W.WriteValue(vaCollection);
    while (P.Char() != '>') {
      if (P.Token() == TToken::toEOF) P.CheckChar('>');
      P.CheckSymbol("item");
      P.NextToken();
      if (P.Char() == '[') {
        P.NextToken();
        // The optional index goes before the item's list mark, which is how the reading side tells
        // whether there is one.
        W.WriteInteger(P.Integer());
        P.NextToken();
        P.CheckChar(']');
        P.NextToken();
      }
      W.WriteListBegin();
      while (!P.SymbolIs("end")) ConvertProperty();
      W.WriteListEnd();
      P.NextToken();
    }
    W.WriteListEnd();
    P.NextToken();
  }

  TTextParser& P;
  TWriter& W;
};

// ---- Binary to text

class TBinaryToText {
 public:
  TBinaryToText(TReader& reader, std::string& out) : R(reader), Out(out) {}

  // Follows the layout written by TTextToBinary::ConvertObject: the first list end closes the
  // properties, the second the children. Level is raised for both, so they stand two spaces deeper
  // than the header and its end.
  void ConvertObject() {
    R.EnterNesting();
    ConvertHeader();
    ++Level;
    while (!R.EndOfList()) ConvertProperty();
    R.ReadListEnd();
    while (!R.EndOfList()) ConvertObject();
    R.ReadListEnd();
    --Level;
    Indent();
    Out += "end";
    Out += kLineBreak;
    R.LeaveNesting();
  }

 private:
  static constexpr const char* kLineBreak = "\r\n";
  static constexpr size_t kLineLength = 64;
  static constexpr int kBytesPerLine = 32;

  void Indent() { Out.append(static_cast<size_t>(Level) * 2, ' '); }
  void NewLine() {
    Out += kLineBreak;
    Indent();
  }

  void ConvertHeader() {
    TFilerFlags flags;
    int position = 0;
    R.ReadPrefix(flags, position);
    std::string className = R.ReadStr();
    std::string name = R.ReadStr();
    Indent();
    Out += flags.Contains(ffInherited) ? "inherited " : flags.Contains(ffInline) ? "inline " : "object ";
    if (!name.empty()) Out += name + ": ";
    Out += className;
    if (flags.Contains(ffChildPos)) Out += " [" + std::to_string(position) + "]";
    Out += kLineBreak;
  }

  void ConvertProperty() {
    Indent();
    Out += R.ReadStr();
    Out += " = ";
    ConvertValue();
    Out += kLineBreak;
  }

  void ConvertValue() {
    // NextValue only looks at the type, so each case must consume it: the typed Read calls do so
    // themselves, the compound cases through ReadValue.
    switch (R.NextValue()) {
      case vaList: {
        R.EnterNesting();
        R.ReadValue();
        Out += "(";
        ++Level;
        while (!R.EndOfList()) {
          NewLine();
          ConvertValue();
        }
        R.ReadListEnd();
        --Level;
        Out += ")";
        R.LeaveNesting();
        break;
      }
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64: Out += std::to_string(R.ReadInt64()); break;
      case vaExtended: Out += FloatText(R.ReadFloat()); break;
      case vaDouble: Out += FloatText(R.ReadDouble()); break;
      case vaSingle: Out += FloatText(R.ReadSingle()) + "s"; break;
      // The stored integer counts ten-thousandths: 12500 gives 1.25c.
      case vaCurrency: Out += FloatText(static_cast<Extended>(R.ReadCurrency()) / 10000) + "c"; break;
      case vaDate: Out += FloatText(R.ReadDate()) + "d"; break;
      case vaString:
      case vaLString:
      case vaWString:
      case vaUTF8String: ConvertString(R.ReadString()); break;
      case vaIdent:
      case vaFalse:
      case vaTrue:
      case vaNil:
      case vaNull: Out += R.ReadIdent(); break;
      case vaBinary: ConvertBinary(); break;
      case vaSet: {
        R.ReadValue();
        Out += "[";
        for (bool first = true;; first = false) {
          std::string name = R.ReadStr();
          if (name.empty()) break;
          if (!first) Out += ", ";
          Out += name;
        }
        Out += "]";
        break;
      }
      case vaCollection: ConvertCollection(); break;
    }
  }

  // Printable ASCII in quotes, everything else (and the quote) as #codes,
  // with a "+" line break every 64 characters.
  void ConvertString(const std::string& s) {
    const size_t n = s.size();
    // The loop below would write nothing here and leave the property without a value.
    if (n == 0) {
      Out += "''";
      return;
    }
    ++Level;
    if (n > kLineLength) NewLine();
    // i is the next byte and k the first byte of the current output line, so i - k counts source
    // bytes, not written characters.
    size_t i = 0, k = 0;
    auto plain = [&](size_t j) {
      // The cast matters where char is signed. Bytes above 127 are written one by one, so the
      // bytes 195 and 169 give #195#169.
      auto c = static_cast<unsigned char>(s[j]);
      return c >= ' ' && c != '\'' && c <= 127;
    };
    while (i < n) {
      bool lineBreak = false;
      if (plain(i)) {
        size_t j = i;
        do ++i;
        while (i < n && plain(i) && i - k < kLineLength);
        if (i - k >= kLineLength) lineBreak = true;
        Out += '\'';
        Out.append(s, j, i - j);
        Out += '\'';
      } else {
        Out += '#';
        Out += std::to_string(static_cast<unsigned char>(s[i]));
        ++i;
        if (i - k >= kLineLength) lineBreak = true;
      }
      // A plain string of 100 bytes is split into 64 and 36. When nothing remains after a full
      // line, the check on n prevents a dangling plus.
      if (lineBreak && i < n) {
        Out += " +";
        NewLine();
        k = i;
      }
    }
    --Level;
  }

  void ConvertBinary() {
    R.ReadValue();
    uint8_t b[4];
    R.Read(b, 4);
    int32_t count;
    std::memcpy(&count, b, 4);
    // Checked before the loop, so a negative or oversized count fails at once.
    if (count < 0 || count > R.BytesLeft()) throw EReadError(RtlConsts::SReadError);
    Out += "{";
    ++Level;
    uint8_t line[kBytesPerLine];
    while (count > 0) {
      NewLine();
      int k = count < kBytesPerLine ? count : kBytesPerLine;
      R.Read(line, k);
      for (int i = 0; i < k; ++i) {
        Out += kHexDigits[line[i] >> 4];
        Out += kHexDigits[line[i] & 15];
      }
      count -= k;
    }
    --Level;
    Out += "}";
  }

  void ConvertCollection() {
    R.EnterNesting();
    R.ReadValue();
    Out += "<";
    ++Level;
    while (!R.EndOfList()) {
      NewLine();
      Out += "item";
      // An integer here can only be the index, as an item's properties start with a list mark.
      if (TValueType t = R.NextValue(); t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64)
        Out += " [" + std::to_string(R.ReadInt64()) + "]";
      Out += kLineBreak;
      R.ReadListBegin();
      ++Level;
      while (!R.EndOfList()) ConvertProperty();
      R.ReadListEnd();
      --Level;
      Indent();
      // No line break follows: either the next item or the closing bracket continues, so the last
      // item reads end>.
      Out += "end";
    }
    R.ReadListEnd();
    --Level;
    Out += ">";
    R.LeaveNesting();
  }

  TReader& R;
  std::string& Out;
  int Level = 0;
};

}  // namespace

// The parser reads its first token on construction, so bad input at the very start fails before
// the signature is written. On destruction it hands unread input back, so repeated calls can
// convert several objects from one stream.
void ObjectTextToBinary(TStream& Input, TStream& Output) {
  TTextParser parser(Input);
  TWriter writer(Output);
  writer.WriteSignature();
  TTextToBinary(parser, writer).ConvertObject(true);
}

void ObjectBinaryToText(TStream& Input, TStream& Output) {
  std::string text;
  {
    TReader reader(Input);
    reader.ReadSignature();
    TBinaryToText(reader, text).ConvertObject();
  }
  // The text goes out in one piece after the whole object was read; a failed read leaves Output
  // untouched.
  Output.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string ComponentToText(TComponent* Component) {
  TMemoryStream binary;
  WriteComponent(binary, Component);
  binary.SetPosition(0);
  TStringStream text;
  ObjectBinaryToText(binary, text);
  return text.DataString();
}

// Converts the whole object first, so a syntax error is raised before ReadComponent is given
// Instance.
TComponent* ReadComponentFromText(TStream& Input, TComponent* Instance) {
  TMemoryStream binary;
  ObjectTextToBinary(Input, binary);
  binary.SetPosition(0);
  return ReadComponent(binary, Instance);
}

TComponent* ReadComponentFromText(const std::string& Text, TComponent* Instance) {
  TStringStream input(Text);
  return ReadComponentFromText(input, Instance);
}
