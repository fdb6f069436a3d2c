// The parser as a program uses it: through libkvlib.so and kvlib/kvlib.h.
#include "kvlib/kvlib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kvlib;

struct Result {
  int Count = 0;
  double Latitude = 0;
  uint8_t LatitudeValid = 0;
  std::string Formatter;
};
// The callback is a plain function pointer with a 32-bit user value, so it leaves its findings in
// a global. They are copied out because the sentence does not outlive the call.
Result gResult;

int32_t OnSentence(uint32_t user, CNMEAParser*, CNMEASentence* s) {
  EXPECT_EQ(user, 0xC0FFEEu);
  ++gResult.Count;
  gResult.Formatter = s->GetFormatter()->GetText();
  SNMEAGGA gga;
  s->DecodeGGA(gga);
  gResult.Latitude = gga.Latitude;
  gResult.LatitudeValid = gga.LatitudeValid;
  return 0;
}

TEST(NmeaAbi, CreateParseRelease) {
  CNMEAParser* parser = nullptr;
  NMEAParserCreate(0xC0FFEEu, OnSentence, parser);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(parser->GetRefCount(), 1);
  const std::string s = "$GPGGA,123519,4807.038,S,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*5A\r\n";
  parser->Parse(s.data(), static_cast<int32_t>(s.size()), 3.0);
  EXPECT_EQ(gResult.Count, 1);
  EXPECT_EQ(gResult.Formatter, "GGA");
  // 4807.038 is 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173, negative because of the
  // S.
  EXPECT_NEAR(gResult.Latitude, -48.1173, 1e-4);
  EXPECT_EQ(gResult.LatitudeValid, 1);
  EXPECT_EQ(parser->Reset(), parser);
  // Reaching zero shows that Parse gave back the reference it took for itself.
  EXPECT_EQ(parser->Release(), 0);
}

}  // namespace
