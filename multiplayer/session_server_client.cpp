/*
 * Builds form-encoded lobby commands, posts them and turns the plain-text replies into typed
 * events. BeginCommand resets FBody and must precede AddParam; Execute sends the body, and the
 * HTTP callback passes the result to HandleReply, which hands it to HandleNumber or HandleList.
 * FCommand names the command awaiting its reply and is set to 0 before an event is raised, so each
 * Execute needs a BeginCommand before it; a reply that finds 0 is dropped. Because a handler may
 * destroy the client, Execute and HandleList keep their own copy of the FAlive token to consult
 * once events may have run.
 */
#include "multiplayer/session_server_client.h"

#include <charconv>
#include <string_view>

#include "foundation/text_conversions.h"

namespace {

struct TCommandNames {
  const char* Code;
  const char* Long;
};
// Indexed by command code minus one, so the order must follow the kLobby constants: code 9 finds
// entry 8, "rs". kCommandCount guards the index and has to grow with the table.
constexpr TCommandNames kCommands[] = {
    {"rv", "RequestVersion"}, {"vu", "ValidateUser"},     {"ru", "RequestUserList"},
    {"as", "AddSession"},     {"ds", "DeleteSession"},    {"ap", "AddPlayer"},
    {"dp", "DeletePlayer"},   {"ks", "KeepAliveSession"}, {"rs", "RequestSessionList"},
    {"rp", "RequestPlayerList"},
};
constexpr uint8_t kCommandCount = 10;

// A decimal number with an optional sign and nothing else.
bool ParseInt(std::string_view s, int64_t min, int64_t max, int64_t& out) {
  // std::from_chars accepts a minus sign but no plus sign, so the plus is taken off here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || (s.front() == '-' && s.size() == 1)) return false;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Comparing end with the end of the text refuses trailing characters: "80a" fails, and so does
  // "80" with a carriage return behind it. On failure out keeps its value.
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
  out = v;
  return true;
}
bool ParseInt32(std::string_view s, int32_t& out) {
  int64_t v;
  if (!ParseInt(s, INT32_MIN, INT32_MAX, v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}
// A 32-bit field that the lobby may write signed or unsigned.
bool ParseUInt32(std::string_view s, uint32_t& out) {
  int64_t v;
  // The range joins both spellings, and the cast wraps modulo 2^32: "-1" and "4294967295" give the
  // same field.
  if (!ParseInt(s, INT32_MIN, UINT32_MAX, v)) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// The lines that end in a line feed; a carriage return stays part of its
// line and a last line without a line feed is not read.
std::vector<std::string_view> FullLines(std::string_view text) {
  // The views point into text, which must outlive them. "2\nab\nx" yields "2" and "ab".
  std::vector<std::string_view> lines;
  for (std::size_t at = 0;;) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) break;
    lines.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  return lines;
}

// The address is accepted only as a signed number: "-1062731510" becomes 0xC0A8010A, while
// "3232235786", the same address unsigned, fails. A false return may leave r partly filled, so the
// caller must discard it.
bool ReadRecord(const std::vector<std::string_view>& f, TSessionData& r) {
  int32_t address;
  if (!ParseInt32(f[0], address)) return false;
  r.Address = static_cast<uint32_t>(address);
  r.SessionName = f[3];
  r.SceneryName = f[4];
  return ParseInt32(f[1], r.Port) && ParseInt32(f[2], r.ConnectionType) && TryStrToGUID(f[5], r.SceneryGUID) &&
         ParseUInt32(f[6], r.SceneryVersion) && ParseInt32(f[7], r.Players) && ParseInt32(f[8], r.MaxPlayers) &&
         ParseInt32(f[9], r.Extra1) && ParseInt32(f[10], r.Extra2);
}
bool ReadRecord(const std::vector<std::string_view>& f, TUserData& r) {
  r.Text1 = f[1];
  r.Text2 = f[2];
  return ParseInt32(f[0], r.Number);
}
bool ReadRecord(const std::vector<std::string_view>& f, TPlayerData& r) {
  r.Text1 = f[0];
  r.Text2 = f[1];
  r.Text3 = f[2];
  return true;
}

// The records after the count line, k lines each, or false when a field
// does not read, a record is cut short, or the number differs from count.
// `minusFive` is set when a record's first line reads "-5".
template <class TRecord>
bool ReadList(const std::vector<std::string_view>& lines, std::size_t k, int32_t count, std::vector<TRecord>& out,
              bool& minusFive) {
  minusFive = false;
  // Needs at least the count line, or size() - 1 would wrap; HandleList sees to that. Two sessions
  // take 1 + 2 * 11 = 23 lines.
  if ((lines.size() - 1) % k != 0) return false;
  for (std::size_t at = 1; at < lines.size(); at += k) {
    // Tested before the fields are parsed, since "-5" would also read as a valid address or user
    // number.
    if (lines[at] == "-5") {
      minusFive = true;
      return false;
    }
    const std::vector<std::string_view> fields(lines.begin() + static_cast<std::ptrdiff_t>(at),
                                               lines.begin() + static_cast<std::ptrdiff_t>(at + k));
    TRecord r;
    if (!ReadRecord(fields, r)) return false;
    out.push_back(std::move(r));
  }
  return count >= 0 && out.size() == static_cast<std::size_t>(count);
}

}  // namespace

std::string DottedAddress(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
         "." + std::to_string(a & 255);
}

TSessionServerClient::TSessionServerClient(IHttpClient& http, IEventPump* pump, const TTransportClock& clock,
                                           std::string userAgent)
    : FHttp(http), FPump(pump), FClock(clock), FUserAgent(std::move(userAgent)) {}

// The token turns false before the abort, so a callback that still runs returns before it touches
// a member.
TSessionServerClient::~TSessionServerClient() {
  FAlive->store(false);
  if (FRequest) FHttp.Abort(FRequest);
}

std::string TSessionServerClient::CommandName(uint8_t code) {
  code %= 128;
  if (code < 1 || code > kCommandCount) return {};
  return kCommands[code - 1].Long;
}

// Works byte by byte, so a UTF-8 character becomes several escapes and a blank becomes %20. The
// unsigned char keeps bytes above 127 from giving a negative index into hex.
std::string TSessionServerClient::UrlEncode(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void TSessionServerClient::BeginCommand(uint8_t code) {
  FCommand = code;
  FBody.clear();
  const uint8_t c = code % 128;
  AddParam("c", c >= 1 && c <= kCommandCount ? kCommands[c - 1].Code : "");
}

// Only the value is encoded; the name goes in as it stands and must need no escaping.
void TSessionServerClient::AddParam(const std::string& name, const std::string& value) {
  if (!FBody.empty()) FBody += '&';
  FBody += name + "=" + UrlEncode(value);
}

bool TSessionServerClient::Execute() {
  // One command at a time: a new one replaces a running one quietly.
  if (FRequest) FHttp.Abort(std::exchange(FRequest, 0));
  THttpRequest r;
  r.Method = "POST";
  r.Url = Url;
  r.Body = FBody;
  r.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  r.UserAgent = FUserAgent;
  r.ConnectTimeoutSeconds = ConnectTimeout;
  r.TotalTimeoutSeconds = TotalTimeout;
  r.ReplyCap = ReplyCap;
  const TAliveToken alive = FAlive;
  bool handled = false;
  // Points into this call's stack frame. With Async set, Execute has returned before a later reply
  // arrives, so the callback writes through it only when wait is true.
  bool* handledFlag = &handled;
  const bool wait = !Async;
  FRequest = FHttp.Start(std::move(r), [this, alive, handledFlag, wait](THttpResult result) {
    if (!alive->load()) return;
    // Cleared before the events, so that a handler starting the next command does not abort this
    // finished request.
    FRequest = 0;
    if (wait) *handledFlag = true;
    HandleReply(result);
  });
  if (!wait) return true;
  const THttpRequestId id = FRequest;
  // The HTTP client ends the request by its own time-out; this is a bound
  // in case it does not.
  const double limit = TotalTimeout + 5.0;
  // The wait also ends when FRequest changes, because a handler run by the pump may abort this
  // command or replace it with another.
  const TWaitResult w = WaitWhilePumping(FPump, FClock, limit, alive, [&] { return handled || FRequest != id; });
  if (w == TWaitResult::Gone) return false;
  if (!handled) {
    // An unchanged id means the wait ended with the request still open, which counts as a failure.
    // A changed id means it was aborted or replaced, and false is returned without an event.
    if (FRequest == id) {
      // Still running: count it as a failed command.
      FHttp.Abort(std::exchange(FRequest, 0));
      Fail(std::exchange(FCommand, 0));
    }
    return false;
  }
  return !FFailed;
}

// The address stays in Url, and RequestSessionList posts to whatever Url holds at that time.
void TSessionServerClient::RequestVersion(int32_t version, const std::string& address) {
  Url = address;
  BeginCommand(kLobbyRequestVersion);
  AddParam("vr", std::to_string(version));
  Execute();
}

void TSessionServerClient::RequestSessionList(const std::string& userName, const std::string& password,
                                              int32_t protocolVersion, const TGUID& productGUID) {
  BeginCommand(kLobbyRequestSessionList);
  AddParam("vr", std::to_string(LobbyVersion));
  AddParam("un", userName);
  AddParam("pw", password);
  AddParam("pg", GUIDToStr(productGUID));
  AddParam("pv", std::to_string(protocolVersion));
  Execute();
}

void TSessionServerClient::Abort() {
  if (FRequest) FHttp.Abort(std::exchange(FRequest, 0));
  FCommand = 0;
}

// The handler may destroy the client, so callers must not touch a member after this returns.
void TSessionServerClient::Fail(uint8_t command) {
  FFailed = true;
  if (OnError) OnError(*this, command);
}

void TSessionServerClient::HandleReply(const THttpResult& result) {
  FResult = 0;
  FFailed = false;
  // The command is idle before any event, so that a handler may start the
  // next one.
  const uint8_t command = std::exchange(FCommand, 0);
  if (command == 0) return;
  if (!result.Ok()) {
    Fail(command);
    return;
  }
  std::string_view text = result.Body;
  // Drops the first 0xFF byte and what follows it. That byte does not occur in valid UTF-8, so
  // names in that encoding are not cut.
  if (const auto ff = text.find('\xFF'); ff != std::string_view::npos) text = text.substr(0, ff);
  if (text.empty()) {
    Fail(command);
    return;
  }
  if (command > kCommandCount) return;
  const bool ok = command == kLobbyRequestUserList || command == kLobbyRequestSessionList ||
                          command == kLobbyRequestPlayerList
                      ? HandleList(command, std::string(text))
                      : HandleNumber(command, std::string(text));
  if (!ok) Fail(command);
}

bool TSessionServerClient::HandleNumber(uint8_t command, const std::string& text) {
  // Up to the first line feed: "16777216" and "16777216\n" both read.
  int32_t value;
  if (!ParseInt32(std::string_view(text).substr(0, text.find('\n')), value)) return false;
  // A version reaches its handler only as the event's value; Result() stays 0 for it.
  if (command != kLobbyRequestVersion) FResult = value;
  const TValueEvent* event = nullptr;
  switch (command) {
    case kLobbyRequestVersion: event = &OnVersion; break;
    case kLobbyValidateUser: event = &OnValidateUser; break;
    case kLobbyAddSession: event = &OnAddSession; break;
    case kLobbyDeleteSession: event = &OnDeleteSession; break;
    case kLobbyAddPlayer: event = &OnAddPlayer; break;
    case kLobbyDeletePlayer: event = &OnDeletePlayer; break;
    case kLobbyKeepAliveSession: event = &OnKeepAliveSession; break;
    default: break;
  }
  if (event && *event) (*event)(*this, value);
  return true;
}

namespace {

// The records live in HandleList's frame and outlast the client, but event is a member of it. The
// token is therefore tested after each call, before event is used again.
template <class TRecord>
bool RaiseList(TSessionServerClient& self, const TSessionServerClient::TListEvent<TRecord>& event,
               const std::vector<TRecord>& records, const TAliveToken& alive) {
  const int count = static_cast<int>(records.size());
  if (count == 0) {
    if (event) event(self, 0, nullptr, 0);
    return alive->load();
  }
  for (int i = 0; i < count; ++i) {
    if (event) event(self, i + 1, &records[static_cast<std::size_t>(i)], count);
    if (!alive->load()) return false;
  }
  return true;
}

}  // namespace

bool TSessionServerClient::HandleList(uint8_t command, const std::string& text) {
  const std::vector<std::string_view> lines = FullLines(text);
  int32_t count;
  if (lines.empty() || !ParseInt32(lines[0], count)) return false;
  // These two values in place of a count are kept for Result(), and the command still fails, so
  // OnError follows.
  if (count == -6 || count == -5) {
    FResult = count;
    return false;
  }
  bool minusFive = false;
  const TAliveToken alive = FAlive;
  bool ok = false;
  std::vector<TSessionData> sessions;
  std::vector<TUserData> users;
  std::vector<TPlayerData> players;
  switch (command) {
    case kLobbyRequestSessionList: ok = ReadList(lines, 11, count, sessions, minusFive); break;
    case kLobbyRequestUserList: ok = ReadList(lines, 3, count, users, minusFive); break;
    default: ok = ReadList(lines, 3, count, players, minusFive); break;
  }
  if (minusFive) FResult = -5;
  // The whole list is parsed before the first event, so a bad last record means that no record is
  // delivered.
  if (!ok) return false;
  FResult = 1;
  switch (command) {
    case kLobbyRequestSessionList: RaiseList(*this, OnSessionList, sessions, alive); break;
    case kLobbyRequestUserList: RaiseList(*this, OnUserList, users, alive); break;
    default: RaiseList(*this, OnPlayerList, players, alive); break;
  }
  return true;
}
