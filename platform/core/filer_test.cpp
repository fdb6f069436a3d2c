#include "platform/core/filer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/core/streaming_testclasses.h"
#include "platform/core/testing/stream_bytes.h"

namespace {

class FilerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestClasses(); }
  void SetUp() override { TestLog().clear(); }

  static std::unique_ptr<TComponent> Load(const std::string& bytes) {
    TStringStream s(bytes);
    return std::unique_ptr<TComponent>(ReadComponent(s, nullptr));
  }
  static std::string Save(TComponent* c) {
    TStringStream s;
    WriteComponent(s, c);
    return s.DataString();
  }
};

TEST(ExtendedTest, EncodesTheTenByteFormat) {
  struct Case {
    Extended Value;
    const char* Hex;  // bytes as stored, lowest first
  } cases[] = {
      {1.0L, "0000000000000080FF3F"},
      {-2.0L, "00000000000000800040" /* sign set below */},
      {0.5L, "0000000000000080FE3F"},
      {1024.0L, "00000000000000800940"},
      {0.0L, "00000000000000000000"},
      {std::numeric_limits<Extended>::infinity(), "0000000000000080FF7F"},
      {std::numeric_limits<double>::max(), "00F8FFFFFFFFFFFFFE43"},
  };
  for (const Case& c : cases) {
    uint8_t bytes[10];
    EncodeExtended(c.Value, bytes);
    std::string hex;
    for (uint8_t b : bytes) {
      static const char kHex[] = "0123456789ABCDEF";
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    std::string expected = c.Hex;
    if (c.Value == -2.0L) expected = "000000000000008000C0";
    EXPECT_EQ(hex, expected) << static_cast<double>(c.Value);
    EXPECT_EQ(DecodeExtended(bytes), c.Value);
  }
}

TEST(ExtendedTest, RoundTripsDenormalsAndNaN) {
  const Extended values[] = {std::ldexp(1.0L, -16445), std::ldexp(3.0L, -16400), -0.1L, 1e4000L,
                             std::numeric_limits<double>::denorm_min()};
  for (Extended v : values) {
    uint8_t bytes[10];
    EncodeExtended(v, bytes);
    EXPECT_EQ(DecodeExtended(bytes), v);
  }
  uint8_t bytes[10];
  EncodeExtended(std::numeric_limits<Extended>::quiet_NaN(), bytes);
  EXPECT_TRUE(std::isnan(DecodeExtended(bytes)));
}

TEST(CurrencyTest, FloatsConvertHalfToEvenWithinRange) {
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  const Extended inf = std::numeric_limits<Extended>::infinity();
  struct Case {
    Extended Value;
    bool Ok;
    int64_t Scaled;
  } cases[] = {
      {1.5L, true, 15000},
      {0.00025L, true, 2},  // 2.5 units to even
      {0.00035L, true, 4},
      {-0.00025L, true, -2},
      {-0.00015L, true, -2},
      {0.00125L, true, 12},
      {922337203685477.5807L, true, INT64_MAX},
      {-922337203685477.5808L, true, INT64_MIN},
      {922337203685477.5808L, false, 0},
      {1e15L, false, 0},
      {-1e300L, false, 0},
      {nan, false, 0},
      {inf, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.Value));
    int64_t scaled = 0;
    ASSERT_EQ(FloatToCurrency(c.Value, scaled), c.Ok);
    if (c.Ok) EXPECT_EQ(scaled, c.Scaled);

    // The binary reader converts a float value the same way.
    TStringStream stream(TBytes().Ext(c.Value).Data);
    TReader reader(stream);
    if (c.Ok) {
      EXPECT_EQ(reader.ReadCurrency(), c.Scaled);
    } else {
      EXPECT_THROW(reader.ReadCurrency(), EReadError);
    }
  }
}

TEST_F(FilerTest, ReadsAHandAssembledStream) {
  TBytes b;
  b.Raw("TPF0").Object("TTestPart", "Root");
  b.Str("Count").V(vaInt8).Byte(0xFB);                        // -5
  b.Str("Version").V(vaInt32).Le<int32_t>(-1);                 // 0xFFFFFFFF as Cardinal
  b.Str("Big").V(vaInt64).Le<int64_t>(int64_t{1} << 40);
  b.Str("Flag").V(vaTrue);
  b.Str("Fruit").V(vaIdent).Str("FRPLUM");                     // names ignore case
  b.Str("Basket").V(vaSet).Str("frApple").Str("frPlum").Str("");
  b.Str("Mass").V(vaSingle).Le<float>(2.5f);
  b.Str("Length").V(vaDouble).Le<double>(0.1);
  b.Str("Precise").Ext(1.0L / 3);
  b.Str("Caption").V(vaLString).Le<int32_t>(3).Raw("abc");
  b.Str("Font.Height").V(vaInt16).Le<int16_t>(300);
  b.Str("Font.Widths").V(vaList).V(vaInt8).Byte(1).V(vaInt8).Byte(2).V(vaNull);
  b.Str("Buddy").V(vaIdent).Str("Kid");                        // defined later: fixed up at the end
  b.Str("Periods").V(vaCollection).V(vaList).Str("Period").V(vaSingle).Le<float>(1.5f).V(vaNull);
  b.V(vaList).Str("Red").V(vaInt16).Le<int16_t>(200).Str("Label").V(vaWString).Le<int32_t>(2);
  b.Le<char16_t>(u'\u20AC').Le<char16_t>(u'x').V(vaNull).V(vaNull);
  b.Str("Samples").V(vaList).V(vaSingle).Le<float>(0.25f).V(vaNull);
  b.Str("Blob").V(vaBinary).Le<int32_t>(3).Raw(std::string("\x00\xFF\x10", 3));
  b.V(vaNull);
  b.Object("TTestPart", "Kid").Str("Buddy").V(vaIdent).Str("Owner").V(vaNull).V(vaNull);
  b.V(vaNull);

  auto root = Load(b.Data);
  auto* p = DynamicCast<TTestPart>(root.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name(), "Root");
  EXPECT_EQ(p->Count, -5);
  EXPECT_EQ(p->Version, 0xFFFFFFFFu);
  EXPECT_EQ(p->Big, int64_t{1} << 40);
  EXPECT_TRUE(p->Flag);
  EXPECT_EQ(p->Fruit, frPlum);
  EXPECT_EQ(p->Basket, (TFruits{frApple, frPlum}));
  EXPECT_EQ(p->Mass, 2.5f);
  EXPECT_EQ(p->Length, 0.1);
  EXPECT_EQ(p->Precise, 1.0L / 3);
  EXPECT_EQ(p->Caption, "abc");
  EXPECT_EQ(p->Font()->Height, 300);
  EXPECT_EQ(p->Font()->Widths, (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(p->Periods()->Count(), 2);
  auto* i0 = static_cast<TTestItem*>(p->Periods()->Items(0));
  auto* i1 = static_cast<TTestItem*>(p->Periods()->Items(1));
  EXPECT_EQ(i0->Period, 1.5f);
  EXPECT_EQ(i1->Red, 200);
  EXPECT_EQ(i1->Label, "\x80x");  // the euro sign in Windows-1252
  EXPECT_EQ(p->Samples, (std::vector<float>{0.25f}));
  EXPECT_EQ(p->Blob, std::string("\x00\xFF\x10", 3));

  ASSERT_EQ(p->ComponentCount(), 1);
  auto* kid = DynamicCast<TTestPart>(p->Components(0));
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(kid->Parent(), p);
  EXPECT_EQ(p->Buddy(), kid);
  EXPECT_EQ(kid->Buddy(), p);
  // Loaded runs root first, after all references were fixed up, while
  // csLoading is still set.
  EXPECT_TRUE(p->BuddyAtLoaded);
  EXPECT_EQ(TestLog(), (std::vector<std::string>{"Loaded Root loading", "Loaded Kid loading"}));
  EXPECT_FALSE(p->ComponentState().Contains(csLoading));
  EXPECT_FALSE(kid->ComponentState().Contains(csReading));
}

TEST_F(FilerTest, WritesTheExpectedBytes) {
  TTestPart p(nullptr);
  p.SetName("P");
  p.Count = 3;        // default: not written
  p.Version = 70000;  // no default: written
  p.Flag = false;     // default
  p.Mass = 0.5f;
  p.Caption = "-";    // the stored predicate says no
  p.Font()->FontName = "Arial";
  TBytes b;
  b.Raw("TPF0").Object("TTestPart", "P");
  b.Str("Version").V(vaInt32).Le<int32_t>(70000);
  b.Str("Mass").V(vaSingle).Le<float>(0.5f);
  b.Str("Font.FontName").V(vaString).Str("Arial");
  b.Str("Periods").V(vaCollection).V(vaNull);
  b.V(vaNull).V(vaNull);
  EXPECT_EQ(Save(&p), b.Data);
}

TEST_F(FilerTest, RoundTripsEveryPropertyKindAndTheTree) {
  TTestBoat root(nullptr);
  root.SetName("Boat");
  root.Count = -100000;
  root.Version = 0xDEADBEEF;
  root.Big = -(int64_t{1} << 50);
  root.Flag = true;
  root.Fruit = frPear;
  root.Basket = TFruits{frPear};
  root.Mass = 1.25e-3f;
  root.Length = -12345.678;
  root.Precise = 3.14159265358979323846L;
  root.Caption = std::string(300, 'x');
  root.Heading = 0.75;
  root.Font()->Height = 8;
  root.Font()->Widths = {7, -7};
  static_cast<TTestItem*>(root.Periods()->Add())->Label = "first";
  root.Samples = {1.f, -2.f};
  root.Blob = std::string(70000, '\x5A');
  auto* hull = new TTestPart(&root);
  hull->SetName("Hull");
  hull->SetParent(&root);
  auto* keel = new TTestPart(&root);
  keel->SetName("Keel");
  keel->SetParent(hull);
  keel->SetBuddy(hull);
  auto* loose = new TTestPart(&root);  // owned, no parent: written by the owner
  loose->SetName("Loose");

  std::string bytes = Save(&root);
  auto copy = Load(bytes);
  auto* b = DynamicCast<TTestBoat>(copy.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Count, -100000);
  EXPECT_EQ(b->Version, 0xDEADBEEFu);
  EXPECT_EQ(b->Big, -(int64_t{1} << 50));
  EXPECT_TRUE(b->Flag);
  EXPECT_EQ(b->Fruit, frPear);
  EXPECT_EQ(b->Basket, TFruits{frPear});
  EXPECT_EQ(b->Mass, 1.25e-3f);
  EXPECT_EQ(b->Length, -12345.678);
  EXPECT_EQ(b->Precise, 3.14159265358979323846L);
  EXPECT_EQ(b->Caption, std::string(300, 'x'));
  EXPECT_EQ(b->Heading, 0.75);
  EXPECT_EQ(b->Font()->Height, 8);
  EXPECT_EQ(b->Font()->Widths, (std::vector<int32_t>{7, -7}));
  ASSERT_EQ(b->Periods()->Count(), 1);
  EXPECT_EQ(static_cast<TTestItem*>(b->Periods()->Items(0))->Label, "first");
  EXPECT_EQ(b->Samples, (std::vector<float>{1.f, -2.f}));
  EXPECT_EQ(b->Blob, root.Blob);

  auto* hull2 = DynamicCast<TTestPart>(b->FindComponent("Hull"));
  auto* keel2 = DynamicCast<TTestPart>(b->FindComponent("Keel"));
  ASSERT_TRUE(hull2 && keel2 && b->FindComponent("Loose"));
  EXPECT_EQ(hull2->Parent(), b);
  EXPECT_EQ(keel2->Parent(), hull2);
  EXPECT_EQ(keel2->Owner(), b);
  EXPECT_EQ(keel2->Buddy(), hull2);
  // Every component read is handed the reader's parent, so one written by
  // its owner comes back as a child of the root.
  EXPECT_EQ(b->FindComponent("Loose")->GetParentComponent(), b);
  // Writing the copy gives the same bytes.
  EXPECT_EQ(Save(b), bytes);
}

TEST_F(FilerTest, ReadingIntoAnInstanceLeavesTheStreamAfterIt) {
  TTestPart a(nullptr), b(nullptr);
  a.SetName("A");
  a.Count = 11;
  b.SetName("B");
  b.Count = 22;
  TMemoryStream s;
  WriteComponent(s, &a);
  int64_t end1 = s.Position();
  WriteComponent(s, &b);
  s.SetPosition(0);

  TTestPart into(nullptr);
  EXPECT_EQ(ReadComponent(s, &into), &into);
  EXPECT_EQ(s.Position(), end1);
  EXPECT_EQ(into.Count, 11);
  EXPECT_EQ(into.Name(), "A");
  auto second = std::unique_ptr<TComponent>(ReadComponent(s, nullptr));
  EXPECT_EQ(static_cast<TTestPart*>(second.get())->Count, 22);
  EXPECT_EQ(s.Position(), s.Size());
}

TEST_F(FilerTest, RootNameIsMadeUniqueInItsOwner) {
  TTestPart owner(nullptr);
  auto* first = new TTestPart(&owner);
  first->SetName("Boat");
  TTestPart src(nullptr);
  src.SetName("Boat");
  std::string bytes = Save(&src);
  auto* second = new TTestPart(&owner);
  TStringStream s(bytes);
  ReadComponent(s, second);
  EXPECT_EQ(second->Name(), "Boat_1");
}

struct TBadCase {
  const char* Name;
  std::string Bytes;
  const char* Message;
};

TEST_F(FilerTest, MalformedStreamsRaiseReadErrors) {
  auto head = [] { return TBytes().Raw("TPF0").Object("TTestPart", "X"); };
  std::string deepList = head().Str("Samples").Data;
  for (int i = 0; i < 100000; ++i) deepList.push_back(static_cast<char>(vaList));
  std::string deepObjects = TBytes().Raw("TPF0").Data;
  for (int i = 0; i < 20000; ++i) deepObjects += TBytes().Object("TTestPart", "").V(vaNull).Data;

  const TBadCase cases[] = {
      {"bad signature", "TPF1" + TBytes().Object("TTestPart", "X").V(vaNull).V(vaNull).Data,
       "Invalid stream format"},
      {"empty", "", "Invalid stream format"},
      {"huge long string", head().Str("Caption").V(vaLString).Le<int32_t>(0x7FFFFFFF).Raw("ab").Data,
       "Error reading X.Caption: Stream read error"},
      {"negative length", head().Str("Caption").V(vaLString).Le<int32_t>(-5).Data,
       "Error reading X.Caption: Stream read error"},
      {"huge wide string", head().Str("Caption").V(vaWString).Le<int32_t>(0x40000000).Data,
       "Error reading X.Caption: Stream read error"},
      {"huge binary", head().Str("Blob").V(vaBinary).Le<int32_t>(0x7FFFFFF0).Raw("abc").Data,
       "Error reading X.Blob: Stream read error"},
      {"unknown value type", head().Str("Count").Byte(0xEE).Data,
       "Error reading X.Count: Invalid property value"},
      {"wrong value type", head().Str("Count").V(vaString).Str("3").V(vaNull).V(vaNull).Data,
       "Error reading X.Count: Invalid property value"},
      {"unknown property", head().Str("Bogus").V(vaInt8).Byte(1).V(vaNull).V(vaNull).Data,
       "Error reading X.Bogus: Property Bogus does not exist"},
      {"unknown property with a long name (its length byte is no value type)",
       head().Str("AVeryLongPropertyNameXYZ").V(vaInt8).Byte(1).V(vaNull).V(vaNull).Data,
       "Error reading X.AVeryLongPropertyNameXYZ: Property AVeryLongPropertyNameXYZ does not exist"},
      {"unknown sub-property", head().Str("Font.Bogus").V(vaInt8).Byte(1).V(vaNull).V(vaNull).Data,
       "Error reading X.Font.Bogus: Property Bogus does not exist"},
      {"bad value in a collection item",
       head().Str("Periods").V(vaCollection).V(vaList).Str("Red").V(vaString).Str("x").Data,
       "Error reading X.Periods[0].Red: Invalid property value"},
      {"unknown enum name", head().Str("Fruit").V(vaIdent).Str("frKiwi").V(vaNull).V(vaNull).Data,
       "Error reading X.Fruit: Invalid property value"},
      {"integer out of range", head().Str("Count").V(vaInt64).Le<int64_t>(int64_t{1} << 40).Data,
       "Error reading X.Count: Invalid property value"},
      {"unknown class", head().V(vaNull).Object("TNope", "Y").V(vaNull).V(vaNull).V(vaNull).Data,
       "Class TNope not found"},
      {"list where a single is expected", deepList, "Error reading X.Samples: Invalid property value"},
      {"value type in a set", head().Str("Basket").V(vaSet).Str("frPear").Data,
       "Error reading X.Basket: Stream read error"},
      {"deep objects", deepObjects, "Invalid stream format"},
  };
  for (const TBadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      auto obj = Load(c.Bytes);
      ADD_FAILURE() << "no error";
    } catch (const EFilerError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST_F(FilerTest, EveryTruncationRaises) {
  TTestPart root(nullptr);
  root.SetName("R");
  root.Count = 5;
  root.Fruit = frPear;
  root.Basket = TFruits{frApple};
  root.Precise = 2.5L;
  root.Caption = "c";
  root.Samples = {1.f};
  root.Blob = "zz";
  static_cast<TTestItem*>(root.Periods()->Add())->Red = 3;
  auto* kid = new TTestPart(&root);
  kid->SetName("K");
  kid->SetParent(&root);
  kid->SetBuddy(&root);
  const std::string full = Save(&root);
  ASSERT_GT(full.size(), 60u);
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(Load(full.substr(0, n)), EFilerError);
  }
  EXPECT_NO_THROW(Load(full));
}

TEST_F(FilerTest, FailedReadFreesWhatItCreated) {
  TBytes b;
  b.Raw("TPF0").Object("TTestPart", "R").V(vaNull);
  b.Object("TTestPart", "Good").V(vaNull).V(vaNull);
  b.Object("TTestPart", "Bad").Str("Nope").V(vaInt8).Byte(1).V(vaNull).V(vaNull);
  b.V(vaNull);
  TTestPart into(nullptr);
  TStringStream s(b.Data);
  EXPECT_THROW(ReadComponent(s, &into), EReadError);
  EXPECT_EQ(into.FindComponent("Bad"), nullptr);
  EXPECT_NE(into.FindComponent("Good"), nullptr);
  EXPECT_FALSE(into.ComponentState().Contains(csReading));
}

TEST_F(FilerTest, WideAndUtf8StringsAreReadAsWindows1252) {
  TBytes b;
  b.Raw("TPF0").Object("TTestPart", "R").Str("Caption").V(vaUTF8String).Le<int32_t>(5).Raw("\xE2\x82\xAC\xC3\xA9");
  b.Str("Font.FontName").V(vaWString).Le<int32_t>(1).Le<char16_t>(u'\u0160').V(vaNull).V(vaNull);
  auto root = Load(b.Data);
  auto* p = static_cast<TTestPart*>(root.get());
  EXPECT_EQ(p->Caption, "\x80\xE9");
  EXPECT_EQ(p->Font()->FontName, "\x8A");
}

TEST_F(FilerTest, UnresolvedReferencesStayUnset) {
  TBytes b;
  b.Raw("TPF0").Object("TTestPart", "R").Str("Buddy").V(vaIdent).Str("Nobody").V(vaNull).V(vaNull);
  auto root = Load(b.Data);
  EXPECT_EQ(static_cast<TTestPart*>(root.get())->Buddy(), nullptr);
}

TEST_F(FilerTest, DuplicateChildNamesAreRefused) {
  TBytes b;
  b.Raw("TPF0").Object("TTestPart", "R").V(vaNull);
  b.Object("TTestPart", "Twin").V(vaNull).V(vaNull);
  b.Object("TTestPart", "TWIN").V(vaNull).V(vaNull);
  b.V(vaNull);
  try {
    Load(b.Data);
    ADD_FAILURE();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "A component named TWIN already exists");
  }
}

TEST(TypInfoTest, InheritedPropertiesComeFirstAndLookupIgnoresCase) {
  const TPropTable& t = GetPropTable(TTestBoat::StaticClassInfo());
  ASSERT_GE(t.Ordered.size(), 3u);
  EXPECT_STREQ(t.Ordered[0]->Name, "Name");
  EXPECT_STREQ(t.Ordered[1]->Name, "Tag");
  EXPECT_STREQ(t.Ordered.back()->Name, "Heading");
  EXPECT_EQ(t.Find("heading"), t.Ordered.back());
  EXPECT_EQ(t.Find("COUNT")->Kind, pkInteger);
  EXPECT_EQ(t.Find("Version")->Kind, pkOrdinal);
  EXPECT_EQ(t.Find("Mass")->Kind, pkSingle);
  EXPECT_EQ(t.Find("Length")->Kind, pkDouble);
  EXPECT_EQ(t.Find("Precise")->Kind, pkExtended);
  EXPECT_EQ(t.Find("Nope"), nullptr);

  TTestBoat boat(nullptr);
  const TPropInfo* fruit = t.Find("Fruit");
  fruit->SetOrd(boat, 2);
  EXPECT_EQ(boat.Fruit, frPlum);
  EXPECT_EQ(fruit->Enum->NameOf(fruit->GetOrd(boat)), "frPlum");
  const TPropInfo* name = t.Find("Name");
  name->SetStr(boat, "Renamed");
  EXPECT_EQ(boat.Name(), "Renamed");
  EXPECT_FALSE(name->IsStored(boat));
}

}  // namespace
