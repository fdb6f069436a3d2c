// The rows of the server's "Server and session summary" page: the
// connection, session and environment settings about to be used, as
// section rows ("Connection settings:") and value rows ("- Host", its
// text), in the current language and the user's display units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/format_settings.h"

class TMultiplayerSession;

// What the summary shows of the connection settings page.
struct TSummaryConnection {
  std::string Host;  // the local address shown on the page
  int Port = 0;
  int ConnectionType = 0;  // 0 slow internet, 1 fast internet, 2 LAN
  int PlayerCount = 0;
  bool RegisterSession = false;
  std::string SessionServer;
  bool UseGateway = false;
  std::string GatewayAddress;
  int GatewayPort = 0;
};

// Unit codes of the units table for the values shown.
struct TSummaryUnits {
  uint32_t Distance = 0x6800E;  // km
  uint32_t Velocity = 0x9800B;  // m/s
};

struct TSummaryRow {
  std::string Caption;
  std::string Value;
  bool Section = false;
};

// The Beaufort number of a wind speed (m/s): the index of the first of the
// limits 0.3, 1.6, ... 32.6 m/s at or above it, 12 above them all.
int BeaufortNumber(double Speed);
// A wind direction (rad, where the wind blows to) as the direction it
// comes from: "270º (W)".
std::string WindFromText(double WindRzAvg);
// "6.4 m/s (4 bft)" in the velocity unit, one decimal.
std::string WindSpeedText(double Speed, uint32_t VelocityUnit, const TFormatSettings& Format);

// The page's rows in order: connection (the gateway row only while the
// session is registered), session, environment.
std::vector<TSummaryRow> SessionSummaryRows(const TMultiplayerSession& Session, const TSummaryConnection& Connection,
                                            const TSummaryUnits& Units,
                                            const TFormatSettings& Format = LocaleFormatSettings());
