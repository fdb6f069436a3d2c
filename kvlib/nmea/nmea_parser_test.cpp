// The NMEA 0183 parser and decoders against published example sentences,
// a corpus of broken input and every split point of one stream.
#include "kvlib/nmea/nmea_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kvlib;

// What a callback saw of one sentence.
struct Seen {
  std::string Talker, Formatter, Query, Manufacturer;
  uint32_t Flags = 0;
  double Time = 0;
  std::vector<std::string> Fields;
  SNMEAGGA Gga{};
  SNMEARMC Rmc{};
  SNMEAGSA Gsa{};
  SNMEAGSV Gsv{};
  SNMEAGLL Gll{};
  SNMEAVTG Vtg{};
};

// The callback's user value is 32 bits, so the tests find their list
// through a table indexed by it.
std::vector<std::vector<Seen>*> gSinks;

// Copies everything out while the sentence is still valid. All six decoders run on each sentence
// because they read by position and do not look at the formatter, so a test must look only at the
// record that matches its sentence.
int32_t Record(uint32_t user, CNMEAParser*, CNMEASentence* s) {
  Seen seen;
  seen.Talker = s->GetTalker()->ToString();
  seen.Formatter = s->GetFormatter()->ToString();
  seen.Query = s->GetQueryAddress()->ToString();
  seen.Manufacturer = s->Manufacturer().ToString();
  seen.Flags = s->GetFlags();
  seen.Time = s->GetTime();
  // emplace_back builds a string from each view, so the fields outlive the sentence's text buffer.
  for (int i = 0; i < s->FieldCount(); ++i) seen.Fields.emplace_back(s->FieldAt(i));
  s->DecodeGGA(seen.Gga);
  s->DecodeRMC(seen.Rmc);
  s->DecodeGSA(seen.Gsa);
  s->DecodeGSV(seen.Gsv);
  s->DecodeGLL(seen.Gll);
  s->DecodeVTG(seen.Vtg);
  gSinks.at(user)->push_back(std::move(seen));
  return 0;
}

// XOR of the characters between '$' and '*', computed apart from the parser.
std::string WithChecksum(const std::string& body) {
  unsigned x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  // Two hex digits and the terminator fit, because an XOR of single bytes never exceeds FF.
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", x);
  return "$" + body + "*" + hex + "\r\n";
}

// Gives each test its own parser and its own list. The index of the list in gSinks is the user
// value handed to the parser, which is how Record finds its way back to Got.
class NmeaParser : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list goes in before the parser is created, so its index is already the last one: with
    // three lists in the table the user value is 2.
    gSinks.push_back(&Got);
    NMEAParserCreate(static_cast<uint32_t>(gSinks.size() - 1), Record, Parser);
  }
  void TearDown() override {
    ReleaseAndNull(Parser);
    // The slot is emptied but not removed, so the table grows by one per test and no index is
    // given out twice.
    gSinks.back() = nullptr;
  }
  // Passes the length explicitly, so input with zero bytes reaches the parser whole.
  void Feed(const std::string& s, double time = 0) {
    Parser->Parse(s.data(), static_cast<int32_t>(s.size()), time);
  }

  CNMEAParser* Parser = nullptr;
  std::vector<Seen> Got;
};

// Follows one complete sentence from raw bytes to record, with the flags and the time stamp given
// to Parse.
TEST_F(NmeaParser, PublishedGgaDecodes) {
  Feed("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", 7.5);
  ASSERT_EQ(Got.size(), 1u);
  const Seen& s = Got[0];
  EXPECT_EQ(s.Talker, "GP");
  EXPECT_EQ(s.Formatter, "GGA");
  EXPECT_EQ(s.Flags, 0u);
  EXPECT_EQ(s.Time, 7.5);
  // The address GPGGA is not a field, and the two empty ones at the end do count: 12 filled or
  // unit fields plus 2 empty ones make 14.
  EXPECT_EQ(s.Fields.size(), 14u);
  const SNMEAGGA& g = s.Gga;
  EXPECT_EQ(g.TimeValid, 1);
  EXPECT_EQ(g.Hour, 12u);
  EXPECT_EQ(g.Minute, 35u);
  EXPECT_EQ(g.Second, 19u);
  EXPECT_EQ(g.Millisecond, 0u);
  // The text packs degrees and minutes together: 4807.038 is 48 degrees and 7.038 minutes, so the
  // minutes are divided by 60.
  EXPECT_NEAR(g.Latitude, 48 + 7.038 / 60, 1e-12);
  EXPECT_NEAR(g.Longitude, 11 + 31.0 / 60, 1e-12);
  // Validity bytes are 0 or 1, so a sum equal to their number says that all of them are set.
  EXPECT_EQ(g.LatitudeValid + g.LongitudeValid, 2);
  EXPECT_EQ(g.Quality, 1u);
  EXPECT_EQ(g.Satellites, 8u);
  EXPECT_DOUBLE_EQ(g.HDOP, 0.9);
  EXPECT_DOUBLE_EQ(g.Altitude, 545.4);
  EXPECT_DOUBLE_EQ(g.GeoidSeparation, 46.9);
  EXPECT_EQ(g.QualityValid + g.SatellitesValid + g.HDOPValid + g.AltitudeValid +
                g.GeoidSeparationValid,
            5);
  // Fields 12 and 13 are empty in this sentence, and an empty field must come out as absent and
  // not as a valid 0.
  EXPECT_EQ(g.DiffAgeValid, 0);
  EXPECT_EQ(g.StationValid, 0);
}

TEST_F(NmeaParser, PublishedRmcGsaGsvGllVtgDecode) {
  // Five sentences in a single Parse call, so this also checks that the parser carries on after
  // each line end and delivers them in order.
  Feed("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
       "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
       "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n"
       "$GPGLL,4916.45,N,12311.12,W,225444,A,*1D\r\n"
       "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n");
  ASSERT_EQ(Got.size(), 5u);
  for (const Seen& s : Got) EXPECT_EQ(s.Flags, 0u) << s.Formatter;

  const SNMEARMC& r = Got[0].Rmc;
  EXPECT_EQ(r.Status, 'A');
  EXPECT_DOUBLE_EQ(r.Speed, 22.4);
  EXPECT_DOUBLE_EQ(r.Course, 84.4);
  EXPECT_EQ(r.Day, 23u);
  EXPECT_EQ(r.Month, 3u);
  EXPECT_EQ(r.Year, 94u);
  EXPECT_EQ(r.DateValid, 1);
  // The direction letter becomes the sign: 003.1 with W is -3.1, because east is positive.
  EXPECT_DOUBLE_EQ(r.Variation, -3.1);
  EXPECT_EQ(r.VariationValid, 1);
  EXPECT_EQ(r.ModeValid, 0);  // no field 11 in this older form

  const SNMEAGSA& a = Got[1].Gsa;
  EXPECT_EQ(a.Mode, 'A');
  EXPECT_EQ(a.FixType, 3u);
  // Counts the filled slots 04, 05, 09, 12 and 24, not the position of the last one.
  EXPECT_EQ(a.Count, 5);
  EXPECT_EQ(a.CountValid, 1);
  // Satellites keep the slot they were sent in. 24 is the eighth satellite field, so it is
  // expected at index 7, with zeros and cleared validity bytes in the gaps.
  const uint32_t sats[12] = {4, 5, 0, 9, 12, 0, 0, 24, 0, 0, 0, 0};
  const uint8_t valid[12] = {1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(a.Satellites[k], sats[k]) << k;
    EXPECT_EQ(a.SatellitesValid[k], valid[k]) << k;
  }
  EXPECT_DOUBLE_EQ(a.PDOP, 2.5);
  EXPECT_DOUBLE_EQ(a.HDOP, 1.3);
  EXPECT_DOUBLE_EQ(a.VDOP, 2.1);

  const SNMEAGSV& v = Got[2].Gsv;
  EXPECT_EQ(v.Messages, 2u);
  EXPECT_EQ(v.MessageNumber, 1u);
  EXPECT_EQ(v.InView, 8u);
  // After the three header fields come groups of four: number, elevation, azimuth, SNR. The first
  // group 01,40,083,46 therefore fills index 0 of each array.
  const uint32_t num[4] = {1, 2, 12, 14}, el[4] = {40, 17, 7, 22}, az[4] = {83, 308, 344, 228},
                 snr[4] = {46, 41, 39, 45};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v.Satellite[k], num[k]);
    EXPECT_EQ(v.Elevation[k], el[k]);
    EXPECT_EQ(v.Azimuth[k], az[k]);
    EXPECT_EQ(v.SNR[k], snr[k]);
    EXPECT_EQ(v.SatelliteValid[k] + v.ElevationValid[k] + v.AzimuthValid[k] + v.SNRValid[k], 4);
  }

  const SNMEAGLL& l = Got[3].Gll;
  EXPECT_NEAR(l.Latitude, 49 + 16.45 / 60, 1e-12);
  EXPECT_NEAR(l.Longitude, -(123 + 11.12 / 60), 1e-12);
  // Puts the time back into the form it was sent in: 22 * 10000 + 54 * 100 + 44 = 225444.
  EXPECT_EQ(l.Hour * 10000 + l.Minute * 100 + l.Second, 225444u);
  EXPECT_EQ(l.Status, 'A');
  EXPECT_EQ(l.ModeValid, 0);  // the empty field after the last comma

  const SNMEAVTG& t = Got[4].Vtg;
  EXPECT_DOUBLE_EQ(t.CourseTrue, 54.7);
  EXPECT_DOUBLE_EQ(t.CourseMagnetic, 34.4);
  EXPECT_DOUBLE_EQ(t.SpeedKnots, 5.5);
  EXPECT_DOUBLE_EQ(t.SpeedKmh, 10.2);
  // The sentence ends at field 7, the K, so the mode at field 8 does not exist and must read as
  // absent.
  EXPECT_EQ(t.ModeValid, 0);
}

// Covers the two other address forms, and sentences without a checksum, which are accepted with no
// mismatch flag.
TEST_F(NmeaParser, QueryProprietaryAndUnchecked) {
  Feed("$CCGPQ,GGA\r\n$PGRME,15.0,M*1A\r\n$GPRMC,,V,,,,,,,,,,N\r\n");
  ASSERT_EQ(Got.size(), 3u);
  EXPECT_EQ(Got[0].Talker, "CC");
  // CCGPQ splits into the talker CC, the address GP being asked and the closing Q. The formatter
  // stays empty, and the wanted sentence type arrives as the only field.
  EXPECT_EQ(Got[0].Query, "GP");
  EXPECT_EQ(Got[0].Formatter, "");
  EXPECT_EQ(Got[0].Flags, NMEA_FLAG_QUERY);
  EXPECT_EQ(Got[0].Fields, std::vector<std::string>{"GGA"});

  EXPECT_EQ(Got[1].Talker, "P");
  EXPECT_EQ(Got[1].Manufacturer, "GRM");
  EXPECT_EQ(Got[1].Formatter, "");
  EXPECT_EQ(Got[1].Flags, NMEA_FLAG_PROPRIETARY);
  // After P and the three manufacturer letters the rest is kept as one field, commas included,
  // because its layout is up to the manufacturer.
  EXPECT_EQ(Got[1].Fields, std::vector<std::string>{"E,15.0,M"});

  EXPECT_EQ(Got[2].Flags, 0u);
  const SNMEARMC& r = Got[2].Rmc;
  // Empty fields leave every one of these bytes at 0, while the letters V and N below still count
  // as valid values.
  EXPECT_EQ(r.LatitudeValid + r.LongitudeValid + r.SpeedValid + r.CourseValid +
                r.VariationValid + r.TimeValid + r.DateValid,
            0);
  EXPECT_EQ(r.Status, 'V');
  EXPECT_EQ(r.StatusValid, 1);
  EXPECT_EQ(r.Mode, 'N');
  EXPECT_EQ(r.ModeValid, 1);
}

// The right checksum for this text is 47, as in PublishedGgaDecodes. With 48 the sentence still
// reaches the callback, so a receiver that wants only intact data has to test the flag.
TEST_F(NmeaParser, ChecksumMismatchIsDeliveredFlagged) {
  Feed("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48\r\n");
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_EQ(Got[0].Flags, NMEA_FLAG_CHECKSUM_MISMATCH);
}

// The checksum runs over the characters as sent, so ^2C enters the XOR as three characters
// although it decodes to one.
TEST_F(NmeaParser, EscapesAddOneCharacterAndCountInTheChecksum) {
  Feed(WithChecksum("GPTXT,a^2Cb,^41^7E"));
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_EQ(Got[0].Flags, 0u);
  // An escaped comma is text and does not end the field: a^2Cb is the single field "a,b". ^41 and
  // ^7E become A and ~.
  EXPECT_EQ(Got[0].Fields, (std::vector<std::string>{"a,b", "A~"}));
}

// Each case is fed to a fresh parser followed by one good sentence, which
// must always come through: a broken sentence costs only itself.
struct BrokenCase {
  const char* Name;
  // A std::string and not a pointer, so that a case can hold a zero byte.
  std::string Input;
};

// Takes SetUp from NmeaParser, so each corpus entry starts with a new parser and an empty list.
class NmeaBroken : public NmeaParser, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(NmeaBroken, DroppedWithoutLosingTheNext) {
  const std::string good = WithChecksum("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
  // The good sentence comes in a second call, so whatever state the broken input left in the
  // parser is still there when its '$' arrives.
  Feed(GetParam().Input);
  Feed(good);
  // One sentence in total means the broken one was not delivered at all, not even with a flag.
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_EQ(Got[0].Formatter, "VTG");
  EXPECT_EQ(Got[0].Flags, 0u);
  // Eight fields and no more shows that nothing of the broken sentence was left in the buffers.
  EXPECT_EQ(Got[0].Fields.size(), 8u);
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Pseudo-random bytes from a linear congruential generator. The fixed start value gives the same
// 5000 bytes in each run, so a failure can be repeated.
std::string Noise() {
  std::string r;
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    char c = static_cast<char>(x >> 24);
    // A '$' in the noise could begin a sentence and upset the expected count of one, so it is
    // replaced.
    r += c == '$' ? 'x' : c;
  }
  return r;
}

// The last argument makes Name part of the test name, so names must be unique and use only
// letters, digits and underscores. ZeroByteInField gives its length, since the constructor without
// one would stop at the zero: 8 characters, the zero, the 2, CR and LF make 12. Field129 is one
// character over the limit that FieldOf128IsAccepted checks from the other side.
INSTANTIATE_TEST_SUITE_P(
    Corpus, NmeaBroken,
    ::testing::Values(
        BrokenCase{"Truncated", "$GPGGA,123519,4807.0"},
        BrokenCase{"CutThenGoodAtOnce", "$GPGGA,123519,48"},
        BrokenCase{"CrNotFollowedByLf", "$GPGSA,A,3*00\rX"},
        BrokenCase{"LowerCaseChecksum", "$GPZDA,1*4f\r\n"},
        BrokenCase{"NonHexChecksum", "$GPZDA,1*G1\r\n"},
        BrokenCase{"OneChecksumDigit", "$GPZDA,1*4\r\n"},
        BrokenCase{"TextAfterChecksum", "$GPZDA,1*41X\r\n"},
        BrokenCase{"LowerCaseTalker", "$gpGGA,1\r\n"},
        BrokenCase{"ShortProprietary", "$PGR,1\r\n"},
        BrokenCase{"ReservedInField", "$GPGGA,1~2\r\n"},
        BrokenCase{"ControlInField", "$GPGGA,1\t2\r\n"},
        BrokenCase{"HighByteInField", "$GPGGA,1\xB0\r\n"},
        BrokenCase{"ZeroByteInField", std::string("$GPGGA,1\0002\r\n", 12)},
        BrokenCase{"ZeroEscape", "$GPGGA,1^002\r\n"},
        BrokenCase{"LowerCaseEscape", "$GPGGA,1^2c\r\n"},
        BrokenCase{"Field129", "$GPTXT," + std::string(129, 'x') + "\r\n"},
        BrokenCase{"EscapeFlood", "$GPTXT," + Repeat("^41", 200) + "\r\n"},
        BrokenCase{"ProprietaryFlood", "$PKVX" + std::string(200, 'y') + "\r\n"},
        BrokenCase{"TooManyFields", "$GPGSV" + std::string(2000, ',') + "\r\n"},
        BrokenCase{"BinaryNoise", Noise()}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(NmeaParser, FieldOf128IsAccepted) {
  // The limit counts decoded characters: the second field is 127 + 3 = 130 bytes on the line but
  // 128 after ^41 has become A.
  Feed("$GPTXT," + std::string(128, 'x') + "," + std::string(127, 'y') + "^41\r\n");
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_EQ(Got[0].Fields[0].size(), 128u);
  EXPECT_EQ(Got[0].Fields[1], std::string(127, 'y') + "A");
}

TEST_F(NmeaParser, ResetDropsThePartialSentence) {
  Feed("$GPVTG,054.7,T");
  Parser->Reset();
  // Without the Reset this would complete the sentence, and it would be delivered whatever its
  // checksum. After it there is no '$' to start from, so the bytes are skipped.
  Feed(",034.4,M*00\r\n");
  EXPECT_TRUE(Got.empty());
  EXPECT_EQ(Parser->State(), CNMEAParser::stIdle);
}

// A parser without a callback must still run through its states and end idle after a full
// sentence.
TEST(NmeaParserLifetime, NoCallbackParsesAndDiscards) {
  CNMEAParser* p = nullptr;
  NMEAParserCreate(0, nullptr, p);
  const std::string s = "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n";
  p->Parse(s.data(), static_cast<int32_t>(s.size()), 0);
  // A null pointer with a length and a negative length must both be ignored and leave the state as
  // it was.
  p->Parse(nullptr, 5, 0);
  p->Parse(s.data(), -1, 0);
  EXPECT_EQ(p->State(), CNMEAParser::stIdle);
  // Release returns the references left, so 0 shows that Parse kept none for itself.
  EXPECT_EQ(p->Release(), 0);
}

// Drops the caller's one reference at the first sentence.
int32_t ReleaseInCallback(uint32_t, CNMEAParser* parser, CNMEASentence*) {
  static bool released = false;
  // Only the first call releases, because the caller holds one reference and a second Release
  // would take one that is not its own.
  if (!released) parser->Release();
  released = true;
  return 0;
}

TEST(NmeaParserLifetime, CallbackMayDropTheLastReference) {
  CNMEAParser* p = nullptr;
  NMEAParserCreate(0, ReleaseInCallback, p);
  // Two sentences, so that there is still input to read when the callback gives up the reference
  // in the middle of Parse. The test does not release p afterwards, because the callback has done
  // it.
  const std::string s = "$GPVTG,1,T\r\n$GPVTG,2,T\r\n";
  p->Parse(s.data(), static_cast<int32_t>(s.size()), 0);  // ASan: no use after free
}

// Every way of cutting a stream in two gives the same sentences, and the
// time stamp comes from the call that carried each '$'.
TEST_F(NmeaParser, EverySplitPointGivesTheSameSentences) {
  // Six sentences begin here but five are delivered: the '$' of $PGRME cuts off $GPXX, which is
  // dropped. The text in front of the first '$' is skipped.
  const std::string stream =
      "garbage$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
      "$GPXX,cut$PGRME,15.0,M*1A\r\n$CCGPQ,GGA\r\n" +
      WithChecksum("GPTXT,a^2Cb");
  Feed(stream, 1);
  ASSERT_EQ(Got.size(), 5u);
  // A copy, because Got is cleared and filled again for each cut.
  const std::vector<Seen> whole = Got;
  // Both ends are included, so one of the two calls also gets an empty string.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    Got.clear();
    Feed(stream.substr(0, cut), 1);
    Feed(stream.substr(cut), 2);
    ASSERT_EQ(Got.size(), whole.size()) << cut;
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(Got[i].Fields, whole[i].Fields) << cut;
      EXPECT_EQ(Got[i].Talker, whole[i].Talker) << cut;
      EXPECT_EQ(Got[i].Flags, whole[i].Flags) << cut;
      // Finds the '$' of delivered sentence i. $GPXX is passed over before seen is raised, so it
      // takes no number: i = 1 is $GPRMC and i = 2 is $PGRME.
      size_t dollar = 0;
      for (size_t k = 0, seen = 0; k < stream.size(); ++k) {
        if (stream[k] == '$' && stream.compare(k, 5, "$GPXX") != 0 && seen++ == i) {
          dollar = k;
          break;
        }
      }
      // The first call holds the bytes below cut. The first '$' is at 7, so a cut at 7 puts it in
      // the second call with time 2, and a cut at 8 in the first with time 1.
      EXPECT_EQ(Got[i].Time, dollar < cut ? 1 : 2) << cut << " " << i;
    }
  }
  // One byte per call.
  Got.clear();
  // The time of each call is the index of its byte, so a sentence's time stamp names the position
  // of its '$'.
  for (size_t k = 0; k < stream.size(); ++k) Feed(stream.substr(k, 1), static_cast<double>(k));
  ASSERT_EQ(Got.size(), whole.size());
  EXPECT_EQ(Got[0].Time, 7);  // the '$' after "garbage"
}

// Field lists for the decoders, without going through the parser.
class Fields final : public NMEAFieldList {
 public:
  Fields(std::initializer_list<const char*> f) : F(f.begin(), f.end()) {}
  int Count() const noexcept override { return static_cast<int>(F.size()); }
  std::string_view Field(int i) const noexcept override {
    // An index out of range gives an empty view, as CNMEASentence::Field does, so decoders meet
    // the same behaviour here. The views point into F and last as long as the object.
    return i >= 0 && i < Count() ? std::string_view(F[i]) : std::string_view();
  }
  std::vector<std::string> F;
};

// The value is checked even where it is invalid: 4875.000 has 75 minutes and yields 49.25 with the
// validity byte 0. Callers therefore have to test the byte and not the number.
TEST(NmeaFields, Latitudes) {
  struct Case {
    const char *Value, *Hemisphere;
    double Expected;
    uint8_t Valid;
  } cases[] = {
      {"4807.038", "N", 48 + 7.038 / 60, 1}, {"4807.038", "S", -(48 + 7.038 / 60), 1},
      {"9000.000", "N", 90, 1},              {"9000.001", "N", 90 + 0.001 / 60, 0},
      {"4875.000", "N", 48 + 75.0 / 60, 0},  {"4807.038", "E", 48 + 7.038 / 60, 0},
      {"4807.038", "", 48 + 7.038 / 60, 0},  {"", "N", 0, 0},
      {"-107.0", "N", -1 + 7.0 / 60, 0},
  };
  for (const Case& c : cases) {
    Fields f{c.Value, c.Hemisphere};
    // Start values that no case expects, so an output left unwritten fails the test.
    double v = 99;
    uint8_t valid = 9;
    NMEAFieldLatitude(f, 0, v, valid);
    EXPECT_NEAR(v, c.Expected, 1e-12) << c.Value << c.Hemisphere;
    EXPECT_EQ(valid, c.Valid) << c.Value << c.Hemisphere;
  }
  // The hemisphere field must exist.
  Fields single{"4807.038"};
  double v = 0;
  uint8_t valid = 1;
  NMEAFieldLatitude(single, 0, v, valid);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(v, 0);
  // Exactly 180 degrees is still valid, and a tenth of a minute more is not. The second pair
  // starts at field 2, since each angle takes two fields.
  Fields lon{"18000.0", "W", "18000.1", "E"};
  NMEAFieldLongitude(lon, 0, v, valid);
  EXPECT_EQ(v, -180);
  EXPECT_EQ(valid, 1);
  NMEAFieldLongitude(lon, 2, v, valid);
  EXPECT_EQ(valid, 0);
}

// Parts are written even when the time is invalid: 240000 gives hour 24, and -10000 gives hour -1,
// which reads 0xFFFFFFFF in an unsigned. A time without seconds is valid, and a fraction turns
// into milliseconds, .25 into 250.
TEST(NmeaFields, TimesAndDates) {
  struct TimeCase {
    const char* Text;
    uint32_t H, M, S, Ms;
    uint8_t Valid;
  } times[] = {
      {"123519", 12, 35, 19, 0, 1},   {"123519.25", 12, 35, 19, 250, 1},
      {"1234", 12, 34, 0, 0, 1},      {"235959.999", 23, 59, 59, 999, 1},
      {"240000", 24, 0, 0, 0, 0},     {"126000", 12, 60, 0, 0, 0},
      {"-10000", 0xFFFFFFFF, 0, 0, 0, 0},
  };
  for (const TimeCase& c : times) {
    Fields f{c.Text};
    uint32_t h, m, s, ms;
    uint8_t valid;
    NMEAFieldTime(f, 0, h, m, s, ms, valid);
    EXPECT_EQ(valid, c.Valid) << c.Text;
    EXPECT_EQ(h, c.H) << c.Text;
    EXPECT_EQ(m, c.M) << c.Text;
    EXPECT_EQ(s, c.S) << c.Text;
    EXPECT_EQ(ms, c.Ms) << c.Text;
  }
  struct DateCase {
    const char* Text;
    uint8_t Valid;
  } dates[] = {
      {"230394", 1}, {"290200", 1}, {"290201", 0}, {"310400", 0}, {"300400", 1},
      {"001300", 0}, {"011300", 0}, {"311299", 1}, {"", 0},
  };
  // Dates are day, month, year. 290200 is valid because year 00 counts as a leap year, while
  // 290201 is not, and 310400 fails because April has 30 days.
  for (const DateCase& c : dates) {
    Fields f{c.Text};
    uint32_t y, mo, d;
    uint8_t valid;
    NMEAFieldDate(f, 0, y, mo, d, valid);
    EXPECT_EQ(valid, c.Valid) << c.Text;
  }
}

TEST(NmeaFields, NumbersFollowTheCRulesWhateverTheLocale) {
  // Leading blanks are skipped and reading stops at the first character that does not belong to
  // the number.
  EXPECT_EQ(NMEAAtoi("  -42xyz"), -42);
  EXPECT_EQ(NMEAAtoi("+7"), 7);
  EXPECT_EQ(NMEAAtoi("abc"), 0);
  // Numbers beyond 32 bits stop at the nearest limit and do not wrap around.
  EXPECT_EQ(NMEAAtoi("99999999999"), INT32_MAX);
  EXPECT_EQ(NMEAAtoi("-99999999999"), INT32_MIN);
  EXPECT_DOUBLE_EQ(NMEAAtof(" 545.4M"), 545.4);
  EXPECT_DOUBLE_EQ(NMEAAtof("-.5"), -0.5);
  EXPECT_DOUBLE_EQ(NMEAAtof("+1e2"), 100);
  // Text without a number gives 0 and no error, so 0 alone does not tell a sent zero from bad
  // text.
  EXPECT_EQ(NMEAAtof("x1"), 0);
  EXPECT_EQ(NMEAAtof(""), 0);
}

// Four filled and eight empty slots: the empty ones must not be counted, yet they keep the three
// DOP values at fields 14 to 16.
TEST_F(NmeaParser, GsaCountsOnlyTheSatellitesGiven) {
  Feed(WithChecksum("GPGSA,A,3,01,02,03,04,,,,,,,,,1.5,0.9,1.2"));
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_EQ(Got[0].Gsa.Count, 4);
  EXPECT_DOUBLE_EQ(Got[0].Gsa.PDOP, 1.5);
  EXPECT_DOUBLE_EQ(Got[0].Gsa.HDOP, 0.9);
  EXPECT_DOUBLE_EQ(Got[0].Gsa.VDOP, 1.2);
}

}  // namespace
