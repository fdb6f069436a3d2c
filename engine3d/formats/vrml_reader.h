// The VRML 97 reader: loads one file (plain text or gzip-compressed) into
// memory and parses it into a graph of node objects (vrml_nodes.h).
//
// What is accepted: the VRML 97 file syntax with the header
// "#VRML V2.0 utf8", the 54 node types of vrml_nodes.h and nothing else.
// PROTO and EXTERNPROTO are refused; DEF, USE and NULL work as in the
// standard; ROUTE statements are checked (syntax, defined node names) and
// then dropped; interface declarations (eventIn, eventOut, field) are
// skipped in the body of any node. The first error stops the read with an
// exception that names the line and column of the cursor.
//
// The reader owns every node it creates; node references inside nodes
// never own. A node reached through several USEs exists once. Callers walk
// RootNodes() after construction and free the reader, which frees all
// nodes with it.
//
// The parse runs over the whole text with one moving pointer: identifiers
// are views into the text, numbers are converted in place, and only field
// values are stored, so a large IndexedFaceSet is read without a token
// stream or per-token allocations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine3d/formats/name_keys.h"
#include "foundation/fast_list.h"
#include "foundation/math_types.h"
#include "platform/core/exceptions.h"
#include "platform/core/object.h"

class TVRMLNode;
class TVRMLReader;

// Field value types. All floats are 32-bit unless the name says otherwise.
struct TVRMLColorValue {
  float r, g, b;
};
// Axis x, y, z, then the angle in radians, as read (not normalised).
struct TVRMLRotation {
  float x, y, z, angle;
};
static_assert(sizeof(TVRMLColorValue) == 12 && sizeof(TVRMLRotation) == 16);

using TDynVRMLColorValueArray = std::vector<TVRMLColorValue>;
using TDynVRMLRotationArray = std::vector<TVRMLRotation>;
using TDynCoord2DArray = std::vector<TCoord2D>;
using TDynCoord3DArray = std::vector<TCoord3D>;
using TDynSingleArray = std::vector<float>;
using TDynDoubleArray = std::vector<double>;
using TDynLongintArray = std::vector<int32_t>;
using TDynStringArray = std::vector<std::string>;
using TDynVRMLNodeArray = std::vector<TVRMLNode*>;

KV_EXCEPTION(EVRMLError, Exception)

// Message "Header error: " + ErrorText.
class EVRMLHeaderError : public EVRMLError {
 public:
  explicit EVRMLHeaderError(uint8_t code);
  const char* ClassName() const noexcept override { return "EVRMLHeaderError"; }
  uint8_t ErrorCode;
  std::string ErrorText;
};

// Message "Syntax error (Line, Column): " + ErrorText; Line and Column
// count from 1.
class EVRMLSyntaxError : public EVRMLError {
 public:
  EVRMLSyntaxError(uint8_t code, int32_t line, int32_t column);
  const char* ClassName() const noexcept override { return "EVRMLSyntaxError"; }
  uint8_t ErrorCode;
  std::string ErrorText;
  int32_t Line, Column;
};

// Header error codes.
inline constexpr uint8_t vheUnknownFormat = 0;
inline constexpr uint8_t vheVersion1 = 1;
inline constexpr uint8_t vheEncoding = 2;

// Syntax error codes.
inline constexpr uint8_t vseIdentifierExpected = 0;
inline constexpr uint8_t vseUnknownNodeType = 1;
inline constexpr uint8_t vseUnknownTypeIdentifier = 2;
inline constexpr uint8_t vseUndeclaredIdentifier = 3;
inline constexpr uint8_t vseBraceExpected = 4;
inline constexpr uint8_t vseCloseBracketExpected = 5;
inline constexpr uint8_t vseOpenBracketExpected = 6;
inline constexpr uint8_t vseDotExpected = 7;
inline constexpr uint8_t vseNumberExpected = 8;
inline constexpr uint8_t vseUnknownProperty = 9;
inline constexpr uint8_t vseTypeMismatch = 10;
inline constexpr uint8_t vseStringExpected = 11;
inline constexpr uint8_t vseBooleanExpected = 12;
inline constexpr uint8_t vseToExpected = 13;
inline constexpr uint8_t vseProtoFound = 14;
inline constexpr uint8_t vseExternProtoFound = 15;
// Nodes nested deeper than kVRMLMaxNesting: refused before the parser's
// recursion could exhaust the stack.
inline constexpr uint8_t vseNestingTooDeep = 16;
// A number beyond the range of a 32-bit float where the field holds one.
inline constexpr uint8_t vseNumberOutOfRange = 17;

// Bodies nested deeper than this are refused (error 16).
inline constexpr int kVRMLMaxNesting = 400;

// The bare texts of the two tables.
std::string VRMLHeaderErrorText(uint8_t code);
std::string VRMLSyntaxErrorText(uint8_t code);

// The node type table: type name to class, letter case ignored. The 54
// built-in types are registered on first use.
using TVRMLNodeCreate = TVRMLNode* (*)(const std::string& Key);
struct TVRMLNodeClass {
  const char* TypeName;
  const TClassInfo* ClassInfo;
  TVRMLNodeCreate Create;
};
void RegisterNodeType(const TVRMLNodeClass& NodeClass);
// Null when the type is not known.
const TVRMLNodeClass* FindNodeClass(std::string_view TypeName);

// A ROUTE statement; it carries no data because no event is ever
// connected.
class TVRMLRoute : public TObject {
  KV_CLASS(TVRMLRoute, TObject)
};

// A text to parse from memory, with the identity text its node keys start
// with (for files, GetUniqueFileID's text).
struct TVRMLSource {
  std::string Text;
  std::string FileID;
};

class TVRMLReader {
 public:
  // Loads, checks and parses the whole file. Raises EVRMLHeaderError,
  // EVRMLSyntaxError, EStreamError for gzip data that does not decompress,
  // or the platform's file errors; on any error everything created so far
  // is freed before the exception leaves.
  explicit TVRMLReader(const std::string& FileName);
  // Parses a text held in memory, with the same checks.
  explicit TVRMLReader(TVRMLSource Source);
  ~TVRMLReader();
  TVRMLReader(const TVRMLReader&) = delete;
  TVRMLReader& operator=(const TVRMLReader&) = delete;

  // The top-level statements that are nodes, in file order; a top-level
  // NULL gives a null entry.
  const TDynVRMLNodeArray& RootNodes() const { return FRootNodes; }
  const std::string& FileID() const { return FFileID; }
  // Every node created, in creation order.
  int32_t NodeCount() const { return FAllNodes ? FAllNodes->Count() : 0; }
  TVRMLNode* Node(int32_t Index) const { return FAllNodes->Get<TVRMLNode>(Index); }
  int32_t RouteCount() const { return FRoutes ? FRoutes->Count() : 0; }
  // The node defined under Name (letter case ignored), or null.
  TVRMLNode* FindDefNode(std::string_view Name) const;

  // Field readers for the node classes' ReadField: the cursor stands on
  // the first byte of the value; each leaves it after the value and the
  // separators that follow.
  bool ReadSFBool();
  TVRMLColorValue ReadSFColor();
  TDynVRMLColorValueArray ReadMFColor();
  float ReadSFFloat();
  TDynSingleArray ReadMFFloat();
  int32_t ReadSFInt32();
  TDynLongintArray ReadMFInt32();
  TVRMLNode* ReadSFNode();
  TDynVRMLNodeArray ReadMFNode();
  // A node that must be exactly of the class (a subclass does not count),
  // or null; error 10 otherwise.
  TVRMLNode* ReadSFNodeOfClass(const TClassInfo& Expected);
  TVRMLRotation ReadSFRotation();
  TDynVRMLRotationArray ReadMFRotation();
  std::string ReadSFString();
  TDynStringArray ReadMFString();
  double ReadSFTime();
  TDynDoubleArray ReadMFTime();
  TCoord2D ReadSFVec2f();
  TDynCoord2DArray ReadMFVec2f();
  TCoord3D ReadSFVec3f();
  TDynCoord3DArray ReadMFVec3f();

  // Raises EVRMLSyntaxError at the cursor's line and column.
  [[noreturn]] void SyntaxError(uint8_t ErrorCode) const;

 private:
  void Parse();
  void FreeAll();
  void CheckHeader();
  void SkipSeparators();
  // An identifier at the cursor (an empty view when none stands there);
  // moves past it and the separators after it.
  std::string_view ReadIdentifier();
  std::string_view ExpectIdentifier();
  bool AtKeyword(std::string_view Keyword) const;
  double ReadNumber();
  void ReadNodeList(TDynVRMLNodeArray& List, bool TopLevel);
  TVRMLNode* CreateNode(std::string_view TypeName);
  void ReadBody(TVRMLNode* Node);
  void ReadRoute();
  void ReadRouteEnd();
  uint8_t ReadFieldType();
  void SkipFieldValue(uint8_t FieldType);
  template <class T, class ReadOne>
  std::vector<T> ReadMF(ReadOne readOne);
  // A number that must fit a 32-bit float; a larger one is refused at its
  // first byte rather than read as infinity.
  float ReadFloat();

  std::string FText;
  const char* FCursor = nullptr;
  // DEF names, letter case ignored; the first definition of a name stays.
  std::unordered_map<std::string, TVRMLNode*, TAnsiTextHash, TAnsiTextEqual> FDefNames;
  // Growing room for the values of MF fields, kept from one field to the
  // next: a field's list is then allocated once at its final size instead
  // of growing by doubling and being trimmed.
  std::tuple<std::vector<float>, std::vector<int32_t>, std::vector<double>, std::vector<TCoord2D>,
             std::vector<TCoord3D>, std::vector<TVRMLColorValue>, std::vector<TVRMLRotation>>
      FScratch;
  // The same for the nodes of node lists, which nest.
  std::vector<TVRMLNode*> FNodeScratch;
  std::string FFileID;
  TFastList* FAllNodes = nullptr;
  TDynVRMLNodeArray FRootNodes;
  TFastList* FRoutes = nullptr;
  // Nodes whose bodies are being read, innermost last: a USE of one of
  // them would make the graph cyclic.
  std::vector<TVRMLNode*> FOpenNodes;
  int32_t FCreated = 0;
};
