// The server's small helpers: the bandwidth text and the host-name lookups.
#include <gtest/gtest.h>

#include <cmath>

#include "server/bandwidth_text.h"
#include "server/host_addresses.h"

namespace {

// A kilobit here is 1024 bits and a megabit 1000 kilobits: 1600 * 8 / 1024 = 12.5 kBits, and
// 1310720 * 8 / 1024 = 10240 kBits, shown as 10.2 MBits. The unit is chosen on the rounded tenths,
// so 9999 of them still print as 1000 kBits.
TEST(BandwidthText, KilobitsThenMegabits) {
  TFormatSettings comma = InvariantFormatSettings();
  comma.DecimalSeparator = ',';
  const struct {
    double BytesPerSecond;
    const char* Text;
  } cases[] = {
      {0, "0.0 kBits/s"},
      {-5, "0.0 kBits/s"},
      {NAN, "0.0 kBits/s"},
      {6.4, "0.0 kBits/s"},           // half a tenth rounds to even, 0
      {19.2, "0.2 kBits/s"},          // 1.5 tenths round to 2
      {1600, "12.5 kBits/s"},         // 12.5 kbit/s exactly
      {12787, "99.9 kBits/s"},        // 999 tenths
      {12800, "100 kBits/s"},         // 1000 tenths: no decimals
      {81920, "640 kBits/s"},
      {127987, "1000 kBits/s"},       // 9999 tenths: 999.9 shown whole
      {128000, "1.0 MBits/s"},        // 10000 tenths
      {163840, "1.3 MBits/s"},        // 1.28 Mbit/s
      {1310720, "10.2 MBits/s"},      // 10.24
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BandwidthText(c.BytesPerSecond, InvariantFormatSettings()), c.Text) << c.BytesPerSecond;
  }
  EXPECT_EQ(BandwidthText(1600, comma), "12,5 kBits/s");
}

TEST(HostAddresses, LoopbackNamesResolveAndUnknownOnesDoNot) {
  uint32_t address = 0;
  EXPECT_TRUE(ResolveHostAddress("127.0.0.1", address));
  EXPECT_EQ(address, 0x7F000001u);
  // A marker value: both failed lookups below must leave the caller's address untouched.
  address = 42;
  EXPECT_FALSE(ResolveHostAddress("no-such-host.invalid", address));
  EXPECT_FALSE(ResolveHostAddress("", address));
  EXPECT_EQ(address, 42u);
  // The stale entry shows that a lookup replaces the list instead of adding to it, and that a
  // failed one empties it.
  std::vector<std::pair<std::string, uint32_t>> list = {{"stale", 1}};
  EXPECT_EQ(GetHostAddresses("127.0.0.2", list), 1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], std::make_pair(std::string("127.0.0.2"), 0x7F000002u));
  EXPECT_EQ(GetHostAddresses("no-such-host.invalid", list), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(GetLocalHostName().empty());
}

}  // namespace
