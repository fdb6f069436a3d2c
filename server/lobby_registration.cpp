/*
 * Turns session events into parameters for the lobby script and hands them to a
 * TSessionServerClient. Register runs first: it asks for the lobby's version, then sends
 * AddSession, which stores the address and port that later commands repeat through Begin. Once
 * accepted, joins, leaves and keep-alives become TLobbyCommand records in the queue, and Tick
 * sends them through TLobbyCommands::Send. The client's callbacks write the accepted and connected
 * flags, and the connected flag decides whether further records are queued.
 */
#include "server/lobby_registration.h"

#include <charconv>
#include <iterator>

#include "foundation/lang.h"
#include "foundation/text_conversions.h"
#include "server/server_texts.h"

std::string LobbyAddressParam(uint32_t Address) { return std::to_string(static_cast<int32_t>(Address)); }

std::string LobbyPositionParam(double Value) {
  // to_chars never consults the locale: the wire always reads ".".
  if (!(Value == Value) || Value > 1e15 || Value < -1e15) Value = 0;
  // At most 25 characters are written: a sign, 16 digits, the point and 7 decimals. The range
  // check above thus keeps to_chars from running out of room, and r.ptr marks the end.
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, Value, std::chars_format::fixed, 7);
  return std::string(text, r.ptr);
}

std::string LobbyScriptURL(const std::string& SessionServer) {
  if (!SessionServer.empty() && SessionServer.back() == '/') return SessionServer + "server.php";
  return SessionServer + "/server.php";
}

// Register's reply handler calls this for negative codes. Codes without a text of their own, such
// as -7 or -77, show their number.
std::string AddSessionRefusalText(int32_t Code) {
  switch (Code) {
    case -1: return LangText(StrServer::NamePasswordIncorrect);
    case -2: return LangText(StrServer::NotAllowedToRegister);
    case -3: return LangText(StrServer::NoPrivateSessions);
    case -4: return LangText(StrServer::NoPublicSessionAllowed);
    case -5: return LangText(StrServer::DatabaseError);
    case -6: return LangText(StrServer::UnsupportedVersion);
    case -10: return LangText(StrServer::TooManySessions);
    case -11: return LangText(StrServer::ServerAcceptsNoNewSessions);
    default: return "unknown error: (" + std::to_string(Code) + ")";
  }
}

// Relies on AddSession having set FAddress and FPort; until then both are 0. The command is left
// open, so the caller adds its own parameters and ends with Execute.
void TLobbyCommands::Begin(uint8_t Code) {
  FClient.BeginCommand(Code);
  FClient.AddParam("vr", std::to_string(kLobbyVersion));
  FClient.AddParam("ip", LobbyAddressParam(FAddress));
  FClient.AddParam("pt", std::to_string(FPort));
}

void TLobbyCommands::AddSession(const TLobbySessionInfo& Info) {
  FAddress = Info.PublicAddress;
  FPort = Info.PublicPort;
  Begin(kLobbyAddSession);
  FClient.AddParam("pg", GUIDToStr(Info.ProductGUID));
  FClient.AddParam("pv", std::to_string(Info.ProgramVersion));
  FClient.AddParam("nv", std::to_string(Info.ProtocolVersion));
  FClient.AddParam("nt", std::to_string(Info.ConnectionType & 0x7F));
  FClient.AddParam("sn", Info.SessionName);
  FClient.AddParam("sc", Info.SceneryName);
  FClient.AddParam("sg", GUIDToStr(Info.SceneryGUID));
  FClient.AddParam("sv", std::to_string(Info.SceneryVersion));
  FClient.AddParam("mp", std::to_string(Info.MaxPlayers));
  FClient.AddParam("st", "0");
  FClient.AddParam("ds", "beta testing only");
  FClient.AddParam("fl", "0");
  FClient.AddParam("un", "");
  FClient.AddParam("pw", "");
  FClient.Execute();
}

void TLobbyCommands::DeleteSession() {
  Begin(kLobbyDeleteSession);
  FClient.Execute();
}

// SessionId carries the user number: Send passes the record's UserId.
void TLobbyCommands::AddPlayer(uint32_t SessionId, const std::string& UserName, const TGUID& BoatGUID,
                               uint32_t BoatVersion, float X, float Y, float Heading) {
  Begin(kLobbyAddPlayer);
  FClient.AddParam("id", "0");
  FClient.AddParam("si", std::to_string(SessionId));
  FClient.AddParam("nn", UserName.substr(0, 15));
  FClient.AddParam("bn", "");
  FClient.AddParam("bg", GUIDToStr(BoatGUID));
  FClient.AddParam("bv", std::to_string(BoatVersion));
  FClient.AddParam("px", LobbyPositionParam(X));
  FClient.AddParam("py", LobbyPositionParam(Y));
  FClient.AddParam("rz", LobbyPositionParam(Heading));
  FClient.Execute();
}

void TLobbyCommands::DeletePlayer(uint32_t SessionId) {
  Begin(kLobbyDeletePlayer);
  FClient.AddParam("id", "0");
  FClient.AddParam("si", std::to_string(SessionId));
  FClient.Execute();
}

void TLobbyCommands::KeepAliveSession(const TKeepAliveList& List) {
  Begin(kLobbyKeepAliveSession);
  FClient.AddParam("st", std::to_string(List.State));
  FClient.AddParam("bc", std::to_string(List.Entries.size()));
  for (size_t i = 0; i < List.Entries.size(); ++i) {
    const TKeepAliveEntry& e = List.Entries[i];
    // Entry numbers start at 1 on the wire: entry 0 goes out as bi1, bs1, bx1, by1 and bz1. An
    // empty list sends bc=0 and no entries.
    const std::string n = std::to_string(i + 1);
    FClient.AddParam("bi" + n, std::to_string(e.Reserved));
    FClient.AddParam("bs" + n, std::to_string(e.UserId));
    FClient.AddParam("bx" + n, LobbyPositionParam(e.X));
    FClient.AddParam("by" + n, LobbyPositionParam(e.Y));
    FClient.AddParam("bz" + n, LobbyPositionParam(e.Heading));
  }
  FClient.Execute();
}

void TLobbyCommands::Send(const TLobbyCommand& c) {
  switch (c.Kind) {
    case TLobbyCommand::AddPlayer:
      AddPlayer(c.UserId, c.UserName, c.BoatGUID, c.BoatVersion, c.X, c.Y, c.Heading);
      break;
    case TLobbyCommand::DeletePlayer: DeletePlayer(c.UserId); break;
    case TLobbyCommand::DeleteSession: DeleteSession(); break;
    case TLobbyCommand::KeepAliveSession: KeepAliveSession(c.KeepAliveList); break;
  }
}

void TSSClientCmdQueue::Add(const TLobbyCommand& Command) {
  switch (Command.Kind) {
    case TLobbyCommand::KeepAliveSession: {
      // Queued keep-alives sit at the front.
      if (!FPending.empty() && FPending.front().Kind == TLobbyCommand::KeepAliveSession)
        FPending.front() = Command;
      else
        FPending.push_front(Command);
      return;
    }
    case TLobbyCommand::DeletePlayer: {
      // The newest record of this user number decides: a join still queued
      // is taken back together with this leave.
      for (auto it = FPending.rbegin(); it != FPending.rend(); ++it) {
        if ((it->Kind != TLobbyCommand::AddPlayer && it->Kind != TLobbyCommand::DeletePlayer) ||
            it->UserId != Command.UserId)
          continue;
        if (it->Kind == TLobbyCommand::AddPlayer) {
          // The base() of a reverse iterator points one past its element, so the iterator is
          // advanced first. With leave 3 and join 3 queued, a new leave 3 erases the join and the
          // older leave remains.
          FPending.erase(std::next(it).base());
          return;
        }
        break;
      }
      break;
    }
    default: break;
  }
  // Keep-alives and leaves that cancelled a join have returned by now, so the limit applies to
  // records about to be appended. With 514 queued, the new one is dropped and counted.
  if (FPending.size() >= kMaxQueuedCommands) {
    ++FDropped;
    return;
  }
  FPending.push_back(Command);
}

void TSSClientCmdQueue::Tick() {
  if (FPending.empty() || FClient.Command() != 0) return;
  // The record leaves the queue before it is sent. A leave arriving afterwards no longer finds the
  // join and is queued itself, so both go to the lobby.
  const TLobbyCommand c = std::move(FPending.front());
  FPending.pop_front();
  FCommands.Send(c);
}

TLobbyRegistration::TLobbyRegistration(TSessionServerClient& Client) : FClient(Client), FCommands(Client) {}

// The handlers set by Register capture this, and the client is only referenced here, so it can
// outlive this object.
TLobbyRegistration::~TLobbyRegistration() {
  FClient.OnVersion = nullptr;
  FClient.OnAddSession = FClient.OnDeleteSession = FClient.OnAddPlayer = FClient.OnDeletePlayer =
      FClient.OnKeepAliveSession = nullptr;
  FClient.OnError = nullptr;
}

void TLobbyRegistration::Error(const std::string& Text) {
  if (OnError) OnError(Text);
}

void TLobbyRegistration::SetConnected(bool Value) {
  if (FConnected == Value) return;
  FConnected = Value;
  if (OnConnectedChanged) OnConnectedChanged(Value);
}

TLobbyRegistration::TStart TLobbyRegistration::Register(const std::string& SessionServer,
                                                        const TLobbySessionInfo& Info) {
  FSessionServer = SessionServer;
  // Cleared first, so a request that ends without a reply reads as not accepted.
  FVersionAccepted = FSessionAccepted = false;
  SetConnected(false);
  // In synchronous mode the handlers below have run by the time a request returns, which is why
  // the flags can be tested right after it.
  FClient.Async = false;
  FClient.OnVersion = [this](TSessionServerClient&, int32_t v) {
    FVersionAccepted = v == kLobbyVersion;
    if (!FVersionAccepted) Error(LangText(StrServer::UnsupportedVersion));
  };
  FClient.OnAddSession = [this](TSessionServerClient&, int32_t code) {
    FSessionAccepted = code >= 0;
    if (!FSessionAccepted) Error(AddSessionRefusalText(code));
  };
  FClient.OnDeleteSession = [this](TSessionServerClient&, int32_t code) {
    if (code == 1) return;
    if (code == -6)
      Error("TFormOHX1Server.OnDeleteSession: Unsupported version");
    else if (code == -5)
      Error("TFormOHX1Server.OnDeleteSession: Database error");
    else
      Error("TFormOHX1Server.OnDeleteSession: Unexpected result (" + std::to_string(code) + ")");
  };
  // A failure of another command shows no message; an AddSession that gets no reply just leaves
  // FSessionAccepted false.
  FClient.OnError = [this](TSessionServerClient&, uint8_t command) {
    if (command == kLobbyRequestVersion)
      Error(LangText(StrServer::NoSessionServerFoundOn) + ": " + FSessionServer);
  };

  FClient.RequestVersion(kLobbyVersion, LobbyScriptURL(SessionServer));
  if (!FVersionAccepted) return TStart::NotRegistered;
  FCommands.AddSession(Info);
  if (!FSessionAccepted) return TStart::NotRegistered;

  FClient.Async = true;
  FQueue = std::make_unique<TSSClientCmdQueue>(FClient, FCommands);
  // A reply other than 1 ends the connected state. New records are then refused, while FQueue
  // stays so that Unregister still deletes the session.
  FClient.OnKeepAliveSession = [this](TSessionServerClient&, int32_t code) { SetConnected(code == 1); };
  FClient.OnAddPlayer = FClient.OnDeletePlayer = nullptr;
  SetConnected(true);
  return TStart::Registered;
}

void TLobbyRegistration::UserJoined(const TServerUser& User) {
  if (!FConnected || !FQueue) return;
  TLobbyCommand c;
  c.Kind = TLobbyCommand::AddPlayer;
  c.UserId = User.Id();
  c.UserName = User.Join.UserName.substr(0, 15);
  c.BoatGUID = User.OwnBoatGUID;
  c.BoatVersion = User.OwnBoatVersion;
  c.X = static_cast<float>(User.X);
  c.Y = static_cast<float>(User.Y);
  c.Heading = User.Heading;
  FQueue->Add(c);
}

void TLobbyRegistration::UserLeft(const TServerUser& User) {
  if (!FConnected || !FQueue) return;
  TLobbyCommand c;
  c.Kind = TLobbyCommand::DeletePlayer;
  c.UserId = User.Id();
  FQueue->Add(c);
}

void TLobbyRegistration::KeepAlive(const TKeepAliveList& List) {
  if (!FConnected || !FQueue) return;
  TLobbyCommand c;
  c.Kind = TLobbyCommand::KeepAliveSession;
  c.KeepAliveList = List;
  FQueue->Add(c);
}

void TLobbyRegistration::Tick() {
  if (FQueue) FQueue->Tick();
}

void TLobbyRegistration::Unregister() {
  // Tests the queue, not FConnected: a session whose keep-alive was refused is still deleted, and
  // a second call does nothing.
  if (!FQueue) return;
  // These handlers go first, so the abort cannot reach them. Synchronous mode must be back before
  // DeleteSession so that the call waits for its reply; OnDeleteSession stays set to report a
  // refused deletion.
  FClient.OnAddPlayer = FClient.OnDeletePlayer = FClient.OnKeepAliveSession = nullptr;
  FQueue.reset();
  FClient.Abort();
  FClient.Async = false;
  FCommands.DeleteSession();
  SetConnected(false);
}
