/*
 * Parses VRML text by recursive descent over one zero-terminated buffer, with a single cursor
 * shared by all the readers. Construction checks the header line and then reads the top-level node
 * list; each node is created through a sorted type table, and its body is handed field by field to
 * the node's ReadField, which calls back into the field readers here. Each successful read leaves
 * the cursor past its value and the separators after it, so the next step can test the first byte
 * at once. Errors are thrown from wherever the cursor stands, and the constructors then free the
 * nodes made so far.
 */
#include "engine3d/formats/vrml_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine3d/formats/vrml_nodes.h"
#include "foundation/gzip_stream.h"
#include "foundation/system_info.h"
#include "platform/core/numbers.h"
#include "platform/core/streams.h"
#include "platform/core/text.h"

// ---------------------------------------------------------------- errors

std::string VRMLHeaderErrorText(uint8_t code) {
  switch (code) {
    case vheUnknownFormat: return "Unknown file format";
    case vheVersion1: return "VRML 1.0 files are not supported";
    case vheEncoding: return "Encoding not supported (only utf-8 is supported)";
    default: return "Unknown error";
  }
}

// The position in the array is the vse code, so a new code needs its text at the same index: 7
// gives "\".\" expected", 17 the last entry, and 18 or more falls back to "Unknown error".
std::string VRMLSyntaxErrorText(uint8_t code) {
  static const char* const texts[] = {
      "Identifier expected",
      "Unknown node type",
      "Unknown type identifier",
      "Undeclared identifier",
      "\"{\" expected",
      "\"]\" expected",
      "\"[\" expected",
      "\".\" expected",
      "Number expected",
      "Unknown property",
      "Type mismatch",
      "string expected",
      "Boolean expected",
      "\"TO\" expected",
      "\"PROTO\" found. Prototypes are not supported.",
      "\"EXTERNPROTO\" found. Prototypes are not supported.",
      "Nodes nested too deeply",
      "Number out of range",
  };
  return code < std::size(texts) ? texts[code] : "Unknown error";
}

EVRMLHeaderError::EVRMLHeaderError(uint8_t code)
    : EVRMLError("Header error: " + VRMLHeaderErrorText(code)), ErrorCode(code), ErrorText(VRMLHeaderErrorText(code)) {}

EVRMLSyntaxError::EVRMLSyntaxError(uint8_t code, int32_t line, int32_t column)
    : EVRMLError("Syntax error (" + IntToStr(line) + ", " + IntToStr(column) + "): " + VRMLSyntaxErrorText(code)),
      ErrorCode(code),
      ErrorText(VRMLSyntaxErrorText(code)),
      Line(line),
      Column(column) {}

KV_IMPLEMENT_CLASS(TVRMLRoute, TObject)

// ---------------------------------------------------------------- node type table

namespace {

// The table is built on the first call, so code that registers types during static initialisation
// finds it ready whatever the order of the source files.
std::vector<TVRMLNodeClass>& NodeTypeTable() {
  static std::vector<TVRMLNodeClass> table;
  return table;
}

bool TypeNameLess(const TVRMLNodeClass& a, std::string_view b) { return CompareText(a.TypeName, b) < 0; }

// Concurrent first callers wait until one of them has finished the registration. If it throws, the
// flag stays unset and the next lookup tries again.
void EnsureNodeTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterVRMLNodeTypes);
}

}  // namespace

// Keeps the table sorted by the same comparison that the lookup uses, since the binary search
// depends on it. A name already present, in any letter case, leaves the table as it is. Only the
// pointer to TypeName is stored, so the text must outlive the table.
void RegisterNodeType(const TVRMLNodeClass& NodeClass) {
  auto& table = NodeTypeTable();
  auto it = std::lower_bound(table.begin(), table.end(), std::string_view(NodeClass.TypeName), TypeNameLess);
  if (it != table.end() && CompareText(it->TypeName, NodeClass.TypeName) == 0) return;
  table.insert(it, NodeClass);
}

// The result points into the table's vector, and a later RegisterNodeType may move the entries.
// Use it at once, as CreateNode does, rather than keeping it.
const TVRMLNodeClass* FindNodeClass(std::string_view TypeName) {
  EnsureNodeTypes();
  const auto& table = NodeTypeTable();
  auto it = std::lower_bound(table.begin(), table.end(), TypeName, TypeNameLess);
  if (it != table.end() && CompareText(it->TypeName, TypeName) == 0) return &*it;
  return nullptr;
}

// ---------------------------------------------------------------- lexical tables

namespace {

// Byte classes: bit 0 may start an identifier, bit 1 may continue one,
// bit 2 is a separator.
constexpr uint8_t kIdStart = 1, kIdPart = 2, kSeparator = 4;

struct TByteClasses {
  uint8_t c[256] = {};
  constexpr TByteClasses() {
    // Starting above the space leaves the zero byte and the control characters without identifier
    // bits, so scans over these classes stop at the end of the text. Bytes from 0x80 up count as
    // identifier bytes, which lets UTF-8 names through.
    for (int b = 0x21; b <= 0xFF; ++b) {
      const bool excluded = b == '"' || b == '#' || b == '\'' || b == '+' || b == ',' || b == '-' || b == '.' ||
                            b == '[' || b == ']' || b == '\\' || b == '{' || b == '}' || b == 0x7F;
      const bool digit = b >= '0' && b <= '9';
      if (!excluded && !digit) c[b] |= kIdStart | kIdPart;
      // Digits and signs may continue a name but not begin one: "a-1" is a single identifier,
      // while "-1" is none.
      if (digit || b == '+' || b == '-') c[b] |= kIdPart;
    }
    c[uint8_t('\t')] |= kSeparator;
    c[uint8_t('\n')] |= kSeparator;
    c[uint8_t('\r')] |= kSeparator;
    c[uint8_t(' ')] |= kSeparator;
    // A comma separates like a blank, so "1,2" and "1 2" read the same.
    c[uint8_t(',')] |= kSeparator;
  }
};
constexpr TByteClasses kClasses;

// The cast matters where char is signed: a byte of 0x80 or more would otherwise give a negative
// index.
inline uint8_t ClassOf(char c) { return kClasses.c[static_cast<uint8_t>(c)]; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Narrower than the separator class: a comma or "#" directly after a word does not make it a
// keyword.
inline bool IsBlankAfterKeyword(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// A comment runs up to its line break, which the next turn skips as a separator. The zero byte has
// no class bits, so the cursor cannot pass the end of the text.
inline void SkipSeparatorsAt(const char*& p) {
  for (;;) {
    const char c = *p;
    if (ClassOf(c) & kSeparator) {
      ++p;
    } else if (c == '#') {
      while (*p && *p != '\n' && *p != '\r') ++p;
    } else {
      return;
    }
  }
}

// The 19 field type words of interface declarations; the code is the
// position.
constexpr std::string_view kFieldTypes[] = {"SFBool",     "SFColor",    "MFColor",  "SFFloat",  "MFFloat",
                                            "SFInt32",    "MFInt32",    "SFNode",   "MFNode",   "SFRotation",
                                            "MFRotation", "SFString",   "MFString", "SFTime",   "MFTime",
                                            "SFVec2f",    "MFVec2f",    "SFVec3f",  "MFVec3f"};

}  // namespace

// ---------------------------------------------------------------- construction

TVRMLReader::TVRMLReader(const std::string& FileName) {
  try {
    // Plain files pass through the gzip reader unchanged; compressed ones
    // are inflated once, straight into the text, under the gzip reader's
    // size limit, so a small hostile file cannot expand without bound.
    GZipFileToString(FileName, FText);
    // The identity must be set before Parse, because CreateNode builds each node's key from it.
    FFileID = GetUniqueFileID(FileName);
    Parse();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the nodes and routes
    // behind raw pointers have to be freed here.
    FreeAll();
    throw;
  }
}

TVRMLReader::TVRMLReader(TVRMLSource Source) : FText(std::move(Source.Text)), FFileID(std::move(Source.FileID)) {
  try {
    Parse();
  } catch (...) {
    FreeAll();
    throw;
  }
}

TVRMLReader::~TVRMLReader() { FreeAll(); }

// FAllNodes holds each created node once, however many USEs refer to it, so freeing through that
// list frees none twice. The names, roots, open nodes and scratch hold plain references and are
// only cleared.
void TVRMLReader::FreeAll() {
  FDefNames.clear();
  ListFreeAll<TVRMLNode>(FAllNodes);
  ListFreeAll<TVRMLRoute>(FRoutes);
  FRootNodes.clear();
  FOpenNodes.clear();
  FNodeScratch.clear();
}

TVRMLNode* TVRMLReader::FindDefNode(std::string_view Name) const {
  const auto it = FDefNames.find(Name);
  return it == FDefNames.end() ? nullptr : it->second;
}

// The cursor and the identifier views point into FText's own buffer, so FText must not change
// while parsing goes on. The terminating zero of c_str() is the end mark that the scanning loops
// rely on.
void TVRMLReader::Parse() {
  FCursor = FText.c_str();
  CheckHeader();
  ReadNodeList(FRootNodes, true);
}

void TVRMLReader::CheckHeader() {
  static constexpr std::string_view kHeader = "#VRML V2.0 ";
  static constexpr std::string_view kHeader1 = "#VRML V1.0 ";
  const std::string_view text(FText.c_str());  // a zero byte ends the text
  // substr shortens itself to the text available, so an empty or very short file compares unequal
  // and is reported as an unknown format.
  if (text.substr(0, kHeader.size()) != kHeader) {
    if (text.substr(0, kHeader1.size()) == kHeader1) throw EVRMLHeaderError(vheVersion1);
    throw EVRMLHeaderError(vheUnknownFormat);
  }
  const char* p = FCursor + kHeader.size();
  const char* word = p;
  while (*p && *p != '\t' && *p != '\n' && *p != '\r' && *p != ' ') ++p;
  // The encoding must be exactly this word: "UTF8", "utf8x" or a second space before it, which
  // makes the word empty, are all refused. Whatever follows it on the line is ignored.
  if (std::string_view(word, static_cast<size_t>(p - word)) != "utf8") throw EVRMLHeaderError(vheEncoding);
  while (*p && *p != '\n' && *p != '\r') ++p;
  FCursor = p;
  SkipSeparators();
}

// ---------------------------------------------------------------- lexical level

void TVRMLReader::SkipSeparators() { SkipSeparatorsAt(FCursor); }

void TVRMLReader::SyntaxError(uint8_t ErrorCode) const {
  int32_t line = 1, column = 1;
  for (const char* p = FText.c_str(); p < FCursor; ++p) {
    if (*p == '\n') {
      ++line;
      column = 1;
    } else if (*p != '\r') {
      ++column;
    }
  }
  throw EVRMLSyntaxError(ErrorCode, line, column);
}

// The view points into FText and stays valid after the cursor moves on. When no identifier starts
// here, the cursor stays put, so ExpectIdentifier reports the offending byte.
std::string_view TVRMLReader::ReadIdentifier() {
  const char* start = FCursor;
  if (!(ClassOf(*start) & kIdStart)) return {};
  const char* p = start + 1;
  while (ClassOf(*p) & kIdPart) ++p;
  FCursor = p;
  SkipSeparators();
  return {start, static_cast<size_t>(p - start)};
}

std::string_view TVRMLReader::ExpectIdentifier() {
  std::string_view id = ReadIdentifier();
  if (id.empty()) SyntaxError(vseIdentifierExpected);
  return id;
}

// Only looks, without moving the cursor; callers step over the word themselves. The blank required
// after it keeps "fieldOfView" from being taken for "field". Stopping at a zero byte means the
// last test reads at most the terminator.
bool TVRMLReader::AtKeyword(std::string_view Keyword) const {
  for (size_t i = 0; i < Keyword.size(); ++i) {
    const char c = FCursor[i];
    if (!c || AnsiLowerChar(c) != AnsiLowerChar(Keyword[i])) return false;
  }
  return IsBlankAfterKeyword(FCursor[Keyword.size()]);
}

// Optional sign, a run of digits and points, an optional exponent with at
// least one digit; the whole run must convert.
double TVRMLReader::ReadNumber() {
  const char* p = FCursor;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  const char* mantissa = p;
  bool digits = false;
  while (IsDigit(*p) || *p == '.') {
    digits |= IsDigit(*p);
    ++p;
  }
  if (!digits) SyntaxError(vseNumberExpected);
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    // An exponent is taken only when a digit follows: "1.5e-3" is read whole, while in "1e" the
    // number ends before the "e".
    if (IsDigit(*e)) {
      while (IsDigit(*e)) ++e;
      p = e;
    }
  }
  (void)mantissa;
  // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over.
  const char* first = *start == '+' ? start + 1 : start;
  double value = 0;
  const auto result = std::from_chars(first, p, value);
  // Comparing the end pointer refuses a run that converts only in part: "1.2.3" stops after "1.2".
  // A value beyond double range, such as 1e999, fails here through the error code.
  if (result.ec != std::errc() || result.ptr != p) SyntaxError(vseNumberExpected);
  FCursor = p;
  SkipSeparators();
  return value;
}

// ---------------------------------------------------------------- field readers

bool TVRMLReader::ReadSFBool() {
  std::string_view id = ExpectIdentifier();
  if (id == "TRUE") return true;
  if (id == "FALSE") return false;
  SyntaxError(vseBooleanExpected);
}

// Components outside 0 to 1 are clamped rather than refused: 1.5 becomes 1 and -0.2 becomes 0.
// Going through ReadNumber instead of ReadFloat means that even 1e39 clamps to 1 instead of
// raising a range error.
TVRMLColorValue TVRMLReader::ReadSFColor() {
  auto clamp01 = [](double v) { return static_cast<float>(v < 0 ? 0 : v > 1 ? 1 : v); };
  TVRMLColorValue c;
  c.r = clamp01(ReadNumber());
  c.g = clamp01(ReadNumber());
  c.b = clamp01(ReadNumber());
  return c;
}

float TVRMLReader::ReadFloat() {
  // From this bound on a value would round to infinity.
  constexpr double kSingleRoundingLimit = 3.4028235677973366e38;
  // ReadNumber moves past the number, so its start is kept for the error position. 1e39 is a valid
  // double but fails the test below.
  const char* start = FCursor;
  const double value = ReadNumber();
  if (!(std::fabs(value) < kSingleRoundingLimit)) {
    FCursor = start;
    SyntaxError(vseNumberOutOfRange);
  }
  return static_cast<float>(value);
}

float TVRMLReader::ReadSFFloat() { return ReadFloat(); }

double TVRMLReader::ReadSFTime() { return ReadNumber(); }

// Scans with a local pointer and moves the cursor only on success, so an error names the number's
// first byte. Decimal and hexadecimal share one range, -2147483648 to 2147483647.
int32_t TVRMLReader::ReadSFInt32() {
  const char* p = FCursor;
  bool negative = false;
  uint64_t value = 0;
  bool overflow = false;
  const bool hex = (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ||
                   (p[0] == '-' && p[1] == '0' && (p[2] == 'x' || p[2] == 'X'));
  if (hex) {
    negative = *p == '-';
    p += negative ? 3 : 2;
    if (HexValue(*p) < 0) SyntaxError(vseNumberExpected);
    for (int d; (d = HexValue(*p)) >= 0; ++p) {
      value = value * 16 + static_cast<uint64_t>(d);
      // Once past 2^31 the value is pinned just above it, so however many digits follow, the
      // 64-bit arithmetic cannot wrap back into range; the flag remembers the overflow.
      if (value > 0x80000000u) overflow = true, value = 0x80000001u;
    }
  } else {
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!IsDigit(*p)) SyntaxError(vseNumberExpected);
    for (; IsDigit(*p); ++p) {
      value = value * 10 + static_cast<uint64_t>(*p - '0');
      if (value > 0x80000000u) overflow = true, value = 0x80000001u;
    }
  }
  // A negative number may have a magnitude one larger: -2147483648 passes, 2147483648 does not.
  if (overflow || value > (negative ? 0x80000000u : 0x7FFFFFFFu)) SyntaxError(vseNumberExpected);
  FCursor = p;
  SkipSeparators();
  // The negation runs in 64 bits because the magnitude 2147483648 does not fit an int32_t.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
}

// Copies whole runs between quotes and backslashes. Line breaks, commas and "#" inside the quotes
// are ordinary content, since separators are skipped only after the closing quote.
std::string TVRMLReader::ReadSFString() {
  if (*FCursor != '"') SyntaxError(vseStringExpected);
  const char* p = FCursor + 1;
  std::string s;
  for (;;) {
    const char* run = p;
    while (*p && *p != '"' && *p != '\\') ++p;
    s.append(run, static_cast<size_t>(p - run));
    if (!*p) {
      // An unterminated string is reported at the end of the text, not at its opening quote.
      FCursor = p;
      SyntaxError(vseStringExpected);
    }
    if (*p == '"') break;
    // A backslash: before a quote or a second backslash it stands for
    // that byte; any other backslash is kept.
    if (p[1] == '"' || p[1] == '\\') {
      s += p[1];
      p += 2;
    } else {
      s += '\\';
      ++p;
    }
  }
  FCursor = p + 1;
  SkipSeparators();
  return s;
}

// One statement per member fixes the order of the reads, which must follow the text; the vector
// readers below do the same.
TVRMLRotation TVRMLReader::ReadSFRotation() {
  TVRMLRotation r;
  r.x = ReadSFFloat();
  r.y = ReadSFFloat();
  r.z = ReadSFFloat();
  r.angle = ReadSFFloat();
  return r;
}

TCoord2D TVRMLReader::ReadSFVec2f() {
  TCoord2D v;
  v.x = ReadSFFloat();
  v.y = ReadSFFloat();
  return v;
}

TCoord3D TVRMLReader::ReadSFVec3f() {
  TCoord3D v;
  v.x = ReadSFFloat();
  v.y = ReadSFFloat();
  v.z = ReadSFFloat();
  return v;
}

// One value without brackets gives a list of one; otherwise values up to
// "]", gathered in the reader's scratch list of that type and copied once
// into a list of the exact size.
template <class T, class ReadOne>
std::vector<T> TVRMLReader::ReadMF(ReadOne readOne) {
  if (*FCursor != '[') return std::vector<T>{readOne()};
  ++FCursor;
  SkipSeparators();
  // The list is picked by element type, so a new T needs its own entry in FScratch, and readOne
  // must not start another ReadMF of the same T, which would clear the values gathered so far.
  std::vector<T>& scratch = std::get<std::vector<T>>(FScratch);
  scratch.clear();
  while (*FCursor != ']') {
    if (!*FCursor) SyntaxError(vseCloseBracketExpected);
    // readOne takes a complete value, so a list of triples with two numbers left over fails at the
    // "]" with "Number expected".
    scratch.push_back(readOne());
  }
  ++FCursor;
  SkipSeparators();
  return std::vector<T>(scratch.begin(), scratch.end());
}

TDynVRMLColorValueArray TVRMLReader::ReadMFColor() {
  return ReadMF<TVRMLColorValue>([this] { return ReadSFColor(); });
}
TDynSingleArray TVRMLReader::ReadMFFloat() {
  return ReadMF<float>([this] { return ReadSFFloat(); });
}
TDynLongintArray TVRMLReader::ReadMFInt32() {
  return ReadMF<int32_t>([this] { return ReadSFInt32(); });
}
TDynVRMLRotationArray TVRMLReader::ReadMFRotation() {
  return ReadMF<TVRMLRotation>([this] { return ReadSFRotation(); });
}
// FScratch has no list for strings, so they go straight into the result. "[]" gives an empty list.
TDynStringArray TVRMLReader::ReadMFString() {
  TDynStringArray list;
  if (*FCursor != '[') {
    list.push_back(ReadSFString());
    return list;
  }
  ++FCursor;
  SkipSeparators();
  while (*FCursor != ']') {
    if (!*FCursor) SyntaxError(vseCloseBracketExpected);
    list.push_back(ReadSFString());
  }
  ++FCursor;
  SkipSeparators();
  return list;
}
TDynDoubleArray TVRMLReader::ReadMFTime() {
  return ReadMF<double>([this] { return ReadSFTime(); });
}
TDynCoord2DArray TVRMLReader::ReadMFVec2f() {
  return ReadMF<TCoord2D>([this] { return ReadSFVec2f(); });
}
TDynCoord3DArray TVRMLReader::ReadMFVec3f() {
  return ReadMF<TCoord3D>([this] { return ReadSFVec3f(); });
}

// A single NULL without brackets gives a list with one null entry. With brackets, ReadNodeList
// consumes the closing "]" itself.
TDynVRMLNodeArray TVRMLReader::ReadMFNode() {
  TDynVRMLNodeArray list;
  if (*FCursor != '[') {
    list.push_back(ReadSFNode());
    return list;
  }
  ++FCursor;
  SkipSeparators();
  ReadNodeList(list, false);
  return list;
}

// ---------------------------------------------------------------- nodes

// The nodes gather at the end of the reader's node scratch list; a nested
// list gathers after them and gives its room back before this one goes
// on, so every list is allocated once at its final size.
void TVRMLReader::ReadNodeList(TDynVRMLNodeArray& List, bool TopLevel) {
  // An index rather than a pointer, because nested lists may reallocate the scratch. If an outer
  // list has gathered 2 nodes, a list inside its next node starts at base 2, gathers its own and
  // shrinks back to 2 before the outer one adds that node.
  const size_t base = FNodeScratch.size();
  for (;;) {
    if (!*FCursor) {
      if (!TopLevel) SyntaxError(vseCloseBracketExpected);
      break;
    }
    if (*FCursor == ']') {
      // At the top level a "]" ends the read; whatever follows is ignored.
      if (!TopLevel) {
        ++FCursor;
        SkipSeparators();
      }
      break;
    }
    // The statement words are tested first, because ReadSFNode would take them for node type
    // names.
    if (AtKeyword("ROUTE")) {
      ReadRoute();
    } else if (AtKeyword("PROTO")) {
      SyntaxError(vseProtoFound);
    } else if (AtKeyword("EXTERNPROTO")) {
      SyntaxError(vseExternProtoFound);
    } else {
      TVRMLNode* node = ReadSFNode();
      FNodeScratch.push_back(node);
    }
  }
  List.assign(FNodeScratch.begin() + static_cast<ptrdiff_t>(base), FNodeScratch.end());
  FNodeScratch.resize(base);
}

// NULL, DEF and USE are matched in exact letter case, unlike type names and DEF names. Each new
// node already belongs to FAllNodes before its body is read, so an error inside the body leaks
// nothing.
TVRMLNode* TVRMLReader::ReadSFNode() {
  std::string_view id = ExpectIdentifier();
  if (id == "NULL") return nullptr;
  if (id == "DEF") {
    std::string name(ExpectIdentifier());
    TVRMLNode* node = CreateNode(ExpectIdentifier());
    // Entered before the body is read, so a ROUTE inside the body can name this node and a USE
    // inside it is recognised as a cycle. The map copies the name here, which is why the move
    // comes afterwards.
    FDefNames.try_emplace(name, node);  // the first definition of a name stays
    node->Name = std::move(name);
    ReadBody(node);
    return node;
  }
  if (id == "USE") {
    std::string_view name = ExpectIdentifier();
    TVRMLNode* node = FindDefNode(name);
    // A USE inside the body of the node it names would make the graph
    // cyclic; the graph's users walk it recursively.
    if (!node || std::find(FOpenNodes.begin(), FOpenNodes.end(), node) != FOpenNodes.end())
      SyntaxError(vseUndeclaredIdentifier);
    return node;
  }
  TVRMLNode* node = CreateNode(id);
  ReadBody(node);
  return node;
}

// The class is compared after the whole node has been read, so the error position lies behind the
// node. A node reached by USE is checked in the same way.
TVRMLNode* TVRMLReader::ReadSFNodeOfClass(const TClassInfo& Expected) {
  TVRMLNode* node = ReadSFNode();
  if (node && node->ClassType() != &Expected) SyntaxError(vseTypeMismatch);
  return node;
}

TVRMLNode* TVRMLReader::CreateNode(std::string_view TypeName) {
  const TVRMLNodeClass* nodeClass = FindNodeClass(TypeName);
  if (!nodeClass) SyntaxError(vseUnknownNodeType);
  // The key is the file identity followed by the creation number: with identity "abc" the third
  // node gets "abc2".
  TVRMLNode* node = nodeClass->Create(FFileID + IntToStr(FCreated));
  try {
    ListAdd(FAllNodes, node);
  } catch (...) {
    // Until ListAdd succeeds nothing owns the node, so it must be deleted here.
    delete node;
    throw;
  }
  ++FCreated;
  return node;
}

void TVRMLReader::ReadBody(TVRMLNode* Node) {
  if (*FCursor != '{') SyntaxError(vseBraceExpected);
  // The list size is the number of enclosing bodies, so the 400th level is still read and the
  // 401st is refused.
  if (static_cast<int>(FOpenNodes.size()) >= kVRMLMaxNesting) SyntaxError(vseNestingTooDeep);
  ++FCursor;
  SkipSeparators();
  // Pushed before any field is read, because the cycle test in ReadSFNode looks for the node in
  // this list.
  FOpenNodes.push_back(Node);
  // If the closing brace is missing, the zero byte at the end fails in ExpectIdentifier, so the
  // loop cannot run past the text.
  while (*FCursor != '}') {
    if (AtKeyword("ROUTE")) {
      ReadRoute();
    } else if (AtKeyword("eventIn") || AtKeyword("eventOut")) {
      // Byte 5 tells the two words apart, in either letter case: "eventIn" is 7 bytes long,
      // "eventOut" 8.
      FCursor += FCursor[5] == 'I' || FCursor[5] == 'i' ? 7 : 8;
      SkipSeparators();
      ReadFieldType();
      ReadIdentifier();
    } else if (AtKeyword("field")) {
      FCursor += 5;
      SkipSeparators();
      const uint8_t type = ReadFieldType();
      ReadIdentifier();
      SkipFieldValue(type);
    } else {
      std::string_view field = ExpectIdentifier();
      // ReadField must consume the field's whole value; anything left over would be taken for the
      // next field name.
      Node->ReadField(*this, field);
    }
  }
  FOpenNodes.pop_back();
  ++FCursor;
  SkipSeparators();
}

// The result is the word's position in kFieldTypes, and the cases of SkipFieldValue depend on that
// order: "MFNode" gives 8. The words must match in exact letter case.
uint8_t TVRMLReader::ReadFieldType() {
  std::string_view word = ExpectIdentifier();
  for (size_t i = 0; i < std::size(kFieldTypes); ++i)
    if (word == kFieldTypes[i]) return static_cast<uint8_t>(i);
  SyntaxError(vseUnknownTypeIdentifier);
}

// Values are read by the ordinary readers and dropped, so a malformed one still raises its usual
// error. Nodes inside such a value are still created, counted and owned by the reader, and their
// DEF names can be used later.
void TVRMLReader::SkipFieldValue(uint8_t FieldType) {
  switch (FieldType) {
    case 0: ReadSFBool(); break;
    case 1: ReadSFColor(); break;
    case 2: ReadMFColor(); break;
    case 3: ReadSFFloat(); break;
    case 4: ReadMFFloat(); break;
    case 5: ReadSFInt32(); break;
    case 6: ReadMFInt32(); break;
    case 7: ReadSFNode(); break;
    case 8: ReadMFNode(); break;
    case 9: ReadSFRotation(); break;
    case 10: ReadMFRotation(); break;
    case 11: ReadSFString(); break;
    case 12: ReadMFString(); break;
    case 13: ReadSFTime(); break;
    case 14: ReadMFTime(); break;
    case 15: ReadSFVec2f(); break;
    case 16: ReadMFVec2f(); break;
    case 17: ReadSFVec3f(); break;
    default: ReadMFVec3f(); break;
  }
}

// ROUTE name.event TO name.event, both names already defined.
void TVRMLReader::ReadRoute() {
  FCursor += 5;
  SkipSeparators();
  ReadRouteEnd();
  // The second byte is looked at only when the first is "T", so the test cannot read past the
  // terminator.
  if (FCursor[0] != 'T' || FCursor[1] != 'O') SyntaxError(vseToExpected);
  FCursor += 2;
  SkipSeparators();
  ReadRouteEnd();
  // The names are not kept; the object only makes the statement count in RouteCount.
  TVRMLRoute* route = new TVRMLRoute;
  try {
    ListAdd(FRoutes, route);
  } catch (...) {
    delete route;
    throw;
  }
}

void TVRMLReader::ReadRouteEnd() {
  std::string_view name = ExpectIdentifier();
  // Names are known only from the point of their DEF on, so a ROUTE that stands before the DEF it
  // names is refused.
  if (!FindDefNode(name)) SyntaxError(vseUndeclaredIdentifier);
  if (*FCursor != '.') SyntaxError(vseDotExpected);
  ++FCursor;
  SkipSeparators();
  // The event name only has to be an identifier; it is not compared with the node's type. As
  // separators are skipped around the point, "A . b" is accepted like "A.b".
  ExpectIdentifier();
}
