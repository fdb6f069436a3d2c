/*
 * Tests the address choice on made-up adapters, the gateway parser on a made-up routing table, and
 * the real adapter list for loopback addresses. The made-up adapters go in through the replaceable
 * source, so the first test also covers the path by which a source is installed and called. It
 * must put the system's list back, because the source is shared by the whole program.
 */
#include "server/ip_utils.h"

#include <gtest/gtest.h>

TEST(LocalAddresses, OfferTheAddressOfTheAdapterWithAGateway) {
  struct TCase {
    const char* Name;
    TDynAdapterInfoArray Adapters;
    std::vector<std::string> Lines;
    const char* Offered;
  } const cases[] = {
      {"one adapter with a gateway, one without address",
       {{"eth0", "", {}, 1, 6, false, {"192.168.1.10"}, {"255.255.255.0"}, {"192.168.1.1"}},
        {"wlan0", "", {}, 2, 71, false, {"0.0.0.0"}, {"0.0.0.0"}, {}}},
       {"- 192.168.1.10"},
       "192.168.1.10"},
      {"the adapter with a gateway beats the first address",
       {{"docker0", "", {}, 3, 6, false, {"172.17.0.1"}, {"255.255.0.0"}, {}},
        {"eth0", "", {}, 1, 6, false, {"10.0.0.5", "10.0.0.6"}, {"255.0.0.0", "255.0.0.0"}, {"10.0.0.1"}}},
       {"- 172.17.0.1", "- 10.0.0.5", "- 10.0.0.6"},
       "10.0.0.5"},
      {"without gateways the first address",
       {{"a", "", {}, 1, 6, false, {"10.1.1.1"}, {"255.0.0.0"}, {}},
        {"b", "", {}, 2, 6, false, {"10.2.2.2"}, {"255.0.0.0"}, {""}}},
       {"- 10.1.1.1", "- 10.2.2.2"},
       "10.1.1.1"},
  };
  for (const TCase& c : cases) {
    // The lambda holds a reference to c, so it must not be called once the cases are gone.
    SetAdapterInfoSource([&] { return c.Adapters; });
    const TLocalAddresses got = ChooseLocalAddresses(GetAdapterInfoList());
    EXPECT_EQ(got.Lines, c.Lines) << c.Name;
    EXPECT_EQ(got.LocalAddress, c.Offered) << c.Name;
  }
  SetAdapterInfoSource(nullptr);
}

TEST(LocalAddresses, ReadDefaultGatewaysFromTheRoutingTable) {
  // Only the first row counts: the second leads to a particular network, the third has too few
  // fields, and the last passes the length check but is not hexadecimal.
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n"
      "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\n"
      "bad line\n"
      "wg0\t00000000\tZZZZZZZZ\t0003\n";
  const auto gateways = ParseRouteGateways(table);
  ASSERT_EQ(gateways.size(), 1u);
  EXPECT_EQ(gateways[0].first, "eth0");
  EXPECT_EQ(gateways[0].second, 0xC0A80101u);
}

TEST(LocalAddresses, TheSystemsListHoldsNoLoopback) {
  // rfind with position 0 looks only at the start of the text. A computer without adapters passes
  // too.
  for (const TAdapterInfo& a : GetAdapterInfoList())
    for (const std::string& ip : a.IPAddresses) EXPECT_NE(ip.rfind("127.", 0), 0u) << a.Name;
}
