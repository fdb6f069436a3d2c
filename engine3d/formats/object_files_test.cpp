/*
 * Builds boat, buoy, scenery and 3D files in memory or in the temporary folder and checks what the
 * header readers and file readers make of them. HeaderStream and BodyStream write component
 * streams, ToText turns such a stream into component text, and a test joins a signature, a header
 * and a body into one file. ReadHeader runs the stream reader and gathers its results in a
 * THeader, leaving the stream where the body should begin. Headers of the older generation are put
 * together by hand, from text lines or packed bytes. The fixture registers the streamed classes
 * once, before the first test runs.
 */
#include "engine3d/formats/object_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine3d/formats/object_text_parser.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/visuals.h"
#include "foundation/file_helpers.h"
#include "foundation/installed_content.h"
#include "foundation/text_conversions.h"
#include "platform/core/filer.h"
#include "platform/core/objtext.h"
#include "platform/core/stringlist.h"
#include "platform/core/typinfo.h"

// A small streamed body for the files of these tests.
class TTestHull : public TComponent {
  KV_CLASS(TTestHull, TComponent)
 public:
  explicit TTestHull(TComponent* AOwner) : TComponent(AOwner) {}
  // Each test stores a value other than 0 here, so a body that was not read shows as the default.
  int32_t Length = 0;
};
// Publishes Length, which lets the component writer store it and the reader set it again. The list
// is a local static, so the returned pointer stays valid after the call.
static const TPropList* TestHullProps() {
  static const TPropList list{Prop::Integer("Length", &TTestHull::Length, &TTestHull::Length)};
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TTestHull, TComponent, &TestHullProps)

namespace {

const char* kGUIDText = "{6F1D2A91-3C47-4B8E-A5D2-91C7E04B3F16}";

// Parsed from kGUIDText, so binary headers, which hold the 16 bytes, and old text headers, which
// hold the text, are compared with the same value.
TGUID TestGUID() {
  TGUID g;
  StrToGUID(kGUIDText, g);
  return g;
}

// The default version is 2.1.0.0. Only the English and German slots are filled, so a test can also
// see that the others stay empty. The name matters in text form: "Hdr" gives "object Hdr:
// TRTTIFileHeader", an empty name gives "object TRTTIFileHeader", which is the form the in-memory
// text reader wants.
std::string HeaderStream(const std::string& type, uint32_t version = 0x02010000, const char* name = "Hdr") {
  TRTTIFileHeader h(nullptr);
  h.SetName(name);
  h.Header = type;
  h.GUID = TestGUID();
  h.Version = version;
  h.Desc.Texts[0] = "Motor boat";
  h.Desc.Texts[2] = "Motorboot";
  TStringStream s;
  WriteComponent(s, &h);
  return s.DataString();
}

std::string BodyStream(int32_t length) {
  TTestHull hull(nullptr);
  hull.SetName("Hull1");
  hull.Length = length;
  TStringStream s;
  WriteComponent(s, &hull);
  return s.DataString();
}

// Converts one component; a file of header and body needs one call for each.
std::string ToText(const std::string& binary) {
  TStringStream in(binary), out;
  ObjectBinaryToText(in, out);
  return out.DataString();
}

struct THeader {
  std::string FileType;
  bool IsText = false;
  TGUID GUID{};
  uint32_t Version = 0;
  TLangText Desc;
};

// Without types the header's file type goes unchecked. The stream is taken by reference, so the
// caller can go on reading the body from it.
THeader ReadHeader(TStream& s, const TStrings* types = nullptr) {
  THeader h;
  RTTIReadHeader(s, types, h.FileType, h.IsText, h.GUID, h.Version, h.Desc);
  return h;
}

// Line order of an old text header: signature, GUID, a line without meaning, the number of
// description lines, then those lines. The text after the signature shows that the rest of that
// line is passed over. An object follows as the body.
std::string OldTextFile(const std::string& signature, const std::vector<std::string>& descLines) {
  std::string s = signature + " trailing text\r\n" + kGUIDText + "\r\nignored line\r\n" +
                  std::to_string(descLines.size()) + "\r\n";
  for (const std::string& d : descLines) s += d + "\r\n";
  return s + "object Body: TD3DFrame\r\nend\r\n";
}

class ObjectFilesTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. RegisterObjectFileFormats does nothing when called again, so an
  // earlier call elsewhere does no harm.
  static void SetUpTestSuite() {
    RegisterClass(TTestHull::StaticClassInfo());
    RegisterObjectFileFormats();
  }
};

TEST_F(ObjectFilesTest, CurrentBinaryBoatFileAcceptsItsTypeInAnyCase) {
  TStringList types;
  types.Add(kBoatFileType);
  // In binary form the header stream follows the signature at once, with no line break between
  // them.
  TStringStream s(std::string(kRTTISignatureBinary) + HeaderStream("KORVAAL boat 1.00") + BodyStream(12));
  THeader h = ReadHeader(s, &types);
  EXPECT_EQ(h.FileType, "KORVAAL boat 1.00");
  EXPECT_FALSE(h.IsText);
  EXPECT_TRUE(h.GUID == TestGUID());
  EXPECT_EQ(h.Version, 0x02010000u);
  EXPECT_EQ(h.Desc.Texts[0], "Motor boat");
  EXPECT_EQ(h.Desc.Texts[2], "Motorboot");
  EXPECT_EQ(h.Desc.Texts[1], "");
  TTestHull hull(nullptr);
  // Reads on in the same stream, so it also proves that the header reader stopped at the first
  // byte of the body.
  ReadComponent(s, &hull);
  EXPECT_EQ(hull.Length, 12);
}

TEST_F(ObjectFilesTest, OtherHeaderTextIsRefusedWithTheTypeFound) {
  TStringList types;
  types.Add(kBoatFileType);
  TStringStream s(std::string(kRTTISignatureBinary) + HeaderStream("Korvaal Buoy 1.00") + BodyStream(1));
  try {
    ReadHeader(s, &types);
    // FAIL records the failure and returns without throwing, so the handler below sees just the
    // exception of the reader.
    FAIL();
  } catch (const ERTTIFileHeaderError& e) {
    EXPECT_EQ(e.Message(), "RTTIReadHeader: Unknown header.");
    EXPECT_EQ(e.FileType, "Korvaal Buoy 1.00");
  }
}

TEST_F(ObjectFilesTest, CurrentTextFileLeavesTheStreamAtTheBody) {
  std::string body = ToText(BodyStream(7));
  // The lower-case signature is deliberate: the stream reader ignores case here, while the
  // in-memory text reader insists on it.
  TStringStream s("korvaal rttifile001a\r\n" + ToText(HeaderStream(kBoatFileType)) + body);
  THeader h = ReadHeader(s);
  EXPECT_TRUE(h.IsText);
  EXPECT_EQ(h.FileType, kBoatFileType);
  EXPECT_EQ(h.Desc.Texts[2], "Motorboot");
  // Compares the whole remainder, so one byte too many or too few taken by the header reader shows
  // up.
  EXPECT_EQ(s.DataString().substr(static_cast<size_t>(s.Position())), body);
}

TEST_F(ObjectFilesTest, BoatFileReaderReadsTextAndBinaryBodies) {
  const std::string folder = GetTempDirectory();
  const std::string forms[] = {
      std::string(kRTTISignatureBinary) + HeaderStream(kBoatFileType) + BodyStream(31),
      std::string(kRTTISignatureText) + "\r\n" + ToText(HeaderStream(kBoatFileType)) + ToText(BodyStream(31)),
  };
  for (const std::string& data : forms) {
    std::string path = folder + "boat_test.shp";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. Binary mode keeps the bytes as they are.
    std::ofstream(path, std::ios::binary) << data;
    // A new hull for each form, so the 31 from the first cannot pass for the result of the second.
    TTestHull hull(nullptr);
    RTTIReadBoatFile(path, &hull);
    EXPECT_EQ(hull.Length, 31);
  }
}

// The four lines cover leading and trailing blanks, a language name in lower case, a doubled
// quote, an unknown language that is skipped, and an empty text. The order of the lines is free:
// German comes before English yet lands in slot 2.
TEST_F(ObjectFilesTest, OldTextHeaders) {
  TStringStream s(OldTextFile("Korvaal Vellomar Craft Buoy 1.0A",
                              {"  German = 'Tonne'", "english='It''s a buoy'  \t", "Klingon = 'Ignored'",
                               "Swedish = ''"}));
  THeader h = ReadHeader(s);
  EXPECT_TRUE(h.IsText);
  EXPECT_EQ(h.FileType, "");
  EXPECT_EQ(h.Version, 0x01000000u);
  EXPECT_TRUE(h.GUID == TestGUID());
  EXPECT_EQ(h.Desc.Texts[0], "It's a buoy");
  EXPECT_EQ(h.Desc.Texts[2], "Tonne");
  EXPECT_EQ(h.Desc.Texts[7], "");
  std::string rest = s.DataString().substr(static_cast<size_t>(s.Position()));
  EXPECT_EQ(rest.substr(0, 6), "object");
}

// Runs each line through both readers, which must agree on text and message. A missing closing
// quote is accepted and the text runs to the end of the line, unlike ReadStringValue, which
// refuses it. After a closing quote only blanks may follow.
TEST_F(ObjectFilesTest, DescriptionLineErrors) {
  struct Case {
    const char* Line;
    const char* Message;  // empty: accepted, with Text in English
    const char* Text;
  } cases[] = {
      {"English = 'Boat'", "", "Boat"},
      {"English = 'A''B'", "", "A'B"},
      {"English = 'open to the end", "", "open to the end"},
      {"English = 'A' ", "", "A"},
      // A tab is a blank like a space: it ends the language name.
      {"English\t=\t'Tab'", "", "Tab"},
      {"English 'Boat'", "Error reading description (\"=\" expected).", ""},
      {"", "Error reading description (\"=\" expected).", ""},
      {"English = Boat", "Error reading description (\"'\" expected).", ""},
      {"English = 'Boat'x", "Error reading description (Eol expected).", ""},
      {"English = 'Boat' 'x'", "Error reading description (Eol expected).", ""},
  };
  for (const Case& c : cases) {
    // The stream reader raises these as stream errors, the text reader as
    // object text errors.
    std::string file = OldTextFile("Korvaal 3D File 1.0A", {c.Line});
    TStringStream s(file);
    const char* cursor = file.c_str();
    TGUID g;
    uint32_t v;
    TLangText d;
    if (*c.Message) {
      try {
        ReadHeader(s);
        // A non-fatal failure, so the remaining lines are still tried.
        ADD_FAILURE() << c.Line;
      } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(), c.Message) << c.Line;
      }
      try {
        RTTIReadHdr(kOld3DSignatureText, cursor, g, v, d);
        ADD_FAILURE() << c.Line;
      } catch (const ERTTIError& e) {
        EXPECT_EQ(e.Message(), c.Message) << c.Line;
      }
    } else {
      EXPECT_EQ(ReadHeader(s).Desc.Texts[0], c.Text) << c.Line;
      RTTIReadHdr(kOld3DSignatureText, cursor, g, v, d);
      EXPECT_EQ(d.Texts[0], c.Text) << c.Line;
    }
  }
}

// Layout after the signature: 16 GUID bytes, a length and that many bytes to skip ("xyz"), the
// number of descriptions, then for each a language byte, a length and the text.
TEST_F(ObjectFilesTest, OldBinaryHeaderPackedByHand) {
  TGUID g = TestGUID();
  TStringStream s;
  s.WriteString("Korvaal Scenery File 1.0B");
  s.WriteBuffer(&g, 16);
  s.WriteValue<int32_t>(3);
  s.WriteString("xyz");
  s.WriteValue<int32_t>(3);
  // The language is written with the size of its parameter type, one byte. A wider type would
  // shift every field after it.
  auto entry = [&](uint8_t lang, const std::string& text) {
    s.WriteValue(lang);
    s.WriteValue<int32_t>(static_cast<int32_t>(text.size()));
    s.WriteString(text);
  };
  // Language bytes count from 1 while slots count from 0, so 4 lands in slot 3 and 1 in slot 0.
  // The entry with 9 has no slot; its text must still be consumed, or the next entry would be read
  // from the wrong place.
  entry(4, "Paysage");
  entry(9, "no such language");
  entry(1, "Scenery");
  s.WriteString("BODY");
  // Writing left the position at the end, so it must go back before reading.
  s.SetPosition(0);
  THeader h = ReadHeader(s);
  EXPECT_FALSE(h.IsText);
  EXPECT_EQ(h.Version, 0x01000000u);
  EXPECT_TRUE(h.GUID == g);
  EXPECT_EQ(h.Desc.Texts[0], "Scenery");
  EXPECT_EQ(h.Desc.Texts[3], "Paysage");
  EXPECT_EQ(s.ReadString(4), "BODY");
}

// Cuts each form after 0, 1, 2 ... bytes, up to one short of the whole, and expects an exception
// every time. The old binary header has 32+16+4+2+4+1+4+4 = 67 bytes, which gives 67 cuts.
TEST_F(ObjectFilesTest, EveryTruncatedHeaderRaisesCleanly) {
  TGUID g = TestGUID();
  TStringStream old;
  old.WriteString("Korvaal Vellomar Craft Boat 1.0B");
  old.WriteBuffer(&g, 16);
  old.WriteValue<int32_t>(2);
  old.WriteString("ab");
  old.WriteValue<int32_t>(1);
  old.WriteValue<uint8_t>(1);
  old.WriteValue<int32_t>(4);
  old.WriteString("Boat");
  // Used below only up to its last "end", since a cut behind that word would leave a complete
  // header that need not raise.
  const std::string headerText = ToText(HeaderStream(kBoatFileType));
  struct Form {
    const char* Name;
    std::string Header;  // the whole header; every shorter prefix is cut
  } forms[] = {
      {"current binary", std::string(kRTTISignatureBinary) + HeaderStream(kBoatFileType)},
      {"current text",
       std::string(kRTTISignatureText) + "\r\n" + headerText.substr(0, headerText.rfind("end"))},
      {"old binary", old.DataString()},
  };
  for (const Form& f : forms) {
    for (size_t n = 0; n < f.Header.size(); ++n) {
      TStringStream s(f.Header.substr(0, n));
      EXPECT_THROW(ReadHeader(s), Exception) << f.Name << " cut at " << n;
    }
  }
}

TEST_F(ObjectFilesTest, MalformedHeadersRaiseCleanly) {
  TGUID g = TestGUID();
  // With 0, 1 and 2 the result is a whole header with the text "ab". Each case below spoils one of
  // these numbers: a skip beyond the end or below zero, more entries than there are, or a text of
  // 1 GiB.
  auto oldBinary = [&](int32_t skip, int32_t count, int32_t textLength) {
    std::string d = "Korvaal 3D File 1.0B";
    d.append(reinterpret_cast<const char*>(&g), 16);
    d.append(reinterpret_cast<const char*>(&skip), 4);
    d.append(reinterpret_cast<const char*>(&count), 4);
    d += '\x01';
    d.append(reinterpret_cast<const char*>(&textLength), 4);
    return d + "ab";
  };
  struct Case {
    std::string Data;
    const char* Message;
  } cases[] = {
      {"Some other file", "RTTIReadHeader: Unknown file type."},
      {"", "RTTIReadHeader: Unknown file type."},
      {"Korvaal 3D File 1.0B\x01\x02", "Stream read error"},
      {oldBinary(1000, 1, 2), "Stream read error"},
      {oldBinary(-1, 1, 2), "Stream read error"},
      {oldBinary(0, 100000000, 2), "Stream read error"},
      {oldBinary(0, 1, 1 << 30), "Stream read error"},
      {"Korvaal 3D File 1.0A\r\n{not a guid}\r\n", "StrToGUID: Cannot convert string to GUID"},
      {std::string("Korvaal 3D File 1.0A\r\n") + kGUIDText + "\r\nx\r\nmany\r\n", "'many' is not a valid integer value"},
      {std::string(kRTTISignatureBinary) + "TPF0\x05", ""},
      {std::string(kRTTISignatureText) + "\r\nobject Hdr: TRTTIFileHeader\r\n  Header = 'x", ""},
  };
  for (const Case& c : cases) {
    TStringStream s(c.Data);
    try {
      ReadHeader(s);
      ADD_FAILURE() << c.Data;
    } catch (const Exception& e) {
      // An empty message means that the wording is left open and any Exception will do.
      if (*c.Message) {
        EXPECT_EQ(e.Message(), c.Message) << c.Data;
      }
    }
  }
}

// One case for each stage: signature, class name, property name. The later cases also show that a
// blank after the signature is enough, with no line break.
TEST_F(ObjectFilesTest, TextReaderMatchesSignaturesInExactCaseOnly) {
  struct Case {
    std::string Text;
    const char* Message;
  } cases[] = {
      {"korvaal 3d file 1.0A\r\n", "RTTIReadHdr: Unknown file type."},
      {"korvaal rttifile001a object TRTTIFileHeader end", "RTTIReadHdr: Unknown file type."},
      {"KORVAAL RTTIFile001A\r\nobject Hdr: TRTTIFileHeader\r\nend\r\n", "\"TRTTIFileHeader\" expected"},
      {"KORVAAL RTTIFile001A object TRTTIFileHeader Colour = 1 end", "Unknown property \"Colour\""},
      {"KORVAAL RTTIFile001A object TRTTIFileHeader 5 = 1 end", "Identifier expected."},
  };
  for (const Case& c : cases) {
    const char* cursor = c.Text.c_str();
    try {
      RTTIRead3DHeader(cursor);
      ADD_FAILURE() << c.Text;
    } catch (const ERTTIError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Text;
    }
  }
}

// A scenery type is accepted by both the scenery and the buoy reader, since neither checks it. The
// version has four different bytes, so a mixed-up byte order would show.
TEST_F(ObjectFilesTest, CurrentTextHeaderInMemoryIgnoresItsType) {
  std::string text = std::string(kRTTISignatureText) + "\r\n" + ToText(HeaderStream("Korvaal Scenery 1.00", 0x01020304, "")) +
                     "object Buoy1: TBuoyType\r\nend\r\n";
  const char* cursor = text.c_str();
  TGUID g;
  uint32_t v;
  TLangText d;
  RTTIReadSceneryHeader(cursor, g, v, d);
  EXPECT_TRUE(g == TestGUID());
  EXPECT_EQ(v, 0x01020304u);
  EXPECT_EQ(d.Texts[0], "Motor boat");
  EXPECT_EQ(std::string(cursor).substr(0, 12), "object Buoy1");
  // The first read moved the cursor to the body, so it goes back to the signature.
  cursor = text.c_str();
  EXPECT_NO_THROW(RTTIReadBuoyHeader(cursor));
}

TEST_F(ObjectFilesTest, BinarySceneryFileBecomesText) {
  const std::string folder = GetTempDirectory();
  std::string header = HeaderStream("Korvaal Scenery 1.00"), body = BodyStream(5);
  std::string path = folder + "scenery_test.scn";
  std::ofstream(path, std::ios::binary) << kRTTISignatureBinary << header << body;
  std::string text;
  RTTIReadSceneryFile(path, text);
  // The signature changes to the text one with a line break, and header and body are converted one
  // after the other.
  EXPECT_EQ(text, std::string(kRTTISignatureText) + "\r\n" + ToText(header) + ToText(body));

  // Opening the file again empties it, so just the older signature line is left, which this reader
  // refuses.
  std::ofstream(path, std::ios::binary) << "Korvaal Scenery File 1.0A\r\n";
  try {
    RTTIReadSceneryFile(path, text);
    FAIL();
  } catch (const ERTTIError& e) {
    EXPECT_EQ(e.Message(), "Unknown scenery format.");
  }
}

TEST_F(ObjectFilesTest, InstalledBoatsReadRealHeadersAndSkipBrokenFiles) {
  const std::string folder = GetTempDirectory() + "installed_boats/";
  ForceDirectoryPath(folder);
  std::ofstream(folder + "sloop.shp", std::ios::binary)
      << kRTTISignatureBinary << HeaderStream(kBoatFileType) << BodyStream(3);
  std::ofstream(folder + "truncated.shp", std::ios::binary) << kRTTISignatureBinary << "TPF0";
  std::vector<std::string> log;
  // A static can be used in the lambda without a capture, and a lambda without captures still
  // converts to a plain function pointer.
  static std::vector<std::string>* sink;
  sink = &log;
  SetInstalledContentLog([](const std::string& line) { sink->push_back(line); });
  TInstalledBoats boats(folder);
  // The log is detached before the local vector goes away, as sink would otherwise point to a
  // destroyed object. The broken file must therefore be reported while the list is being
  // constructed.
  SetInstalledContentLog(nullptr);
  ASSERT_EQ(boats.GetCount(), 1);
  EXPECT_TRUE(boats.GetItem(0)->GUID == TestGUID());
  EXPECT_EQ(boats.GetItem(0)->Description, "Motor boat");
  EXPECT_EQ(boats.GetItem(0)->Version, 0x02010000u);
  ASSERT_EQ(log.size(), 1u);
  // Finding the prefix at position 0 means that the line starts with the path; the reason after it
  // is left open.
  EXPECT_EQ(log[0].rfind(folder + "truncated.shp: ", 0), 0u);
}

// The vertex list gives its count first, then three singles for its one vertex. The resulting
// visual is listed by the frame but has no owner.
TEST_F(ObjectFilesTest, InlineMeshesBecomeVisualsOfTheirFrame) {
  std::string text = "object TD3DFrame Meshes = < item Vertices = (1 1s 2s 3s) end > end";
  const char* cursor = text.c_str();
  TD3DFrame frame(nullptr);
  RTTIReadObject(cursor, &frame, nullptr, "");
  ASSERT_EQ(frame.GetVisualCount(), 1);
  auto* visual = DynamicCast<TD3DVisual>(frame.GetVisual(0));
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(visual->Owner(), nullptr);
  EXPECT_EQ(visual->Mesh()->GetVertexCount(0), 1);
}

}  // namespace
