// The controller's share of a match race: the session's start and stop,
// the countdown signals, the passages of the own boat (shown and sent) and
// of the others (received), as head-up texts and chat lines.
//
// Names that come from the session are put into the texts as they are,
// never read as formats.
#include <cmath>
#include <limits>

#include "boat/boat_files.h"
#include "engine3d/sound/sounds.h"
#include "environment/ext_scene.h"
#include "foundation/prog_info.h"
#include "foundation/wire_io.h"
#include "multiplayer/mp_client.h"
#include "multiplayer/session_messages.h"
#include "simulator/boat_sim.h"
#include "simulator/match_race.h"
#include "simulator/session_boat_events.h"

namespace {

// The colour of the race's chat lines.
constexpr uint32_t kRaceLineColour = 0xFF0000C0u;
// Seconds a passage stays on the head-up display; the finish stays.
constexpr float kPassageShowTime = 10.0f, kFinishShowTime = 86400.0f;
// Stands for the server in both start and stop announcements, so this value is tested before any
// user name is looked up.
constexpr uint32_t kServerStarter = 255;
constexpr const char* kCourseIncomplete = "The match course needs two start and two finish buoys.";

// Both texts go through Substitute, and the race time is appended after a space, so neither has a
// placeholder for it.
struct TPassageTexts {
  const char* Own;
  const char* Other;
};
// Indexed by TPassage, so the order must stay start line, buoy, finish, as in kTypes in
// MatchPassage.
constexpr TPassageTexts kPassageTexts[3] = {
    {"You passed the start line in:", "%s passed the start line in:"},
    {"You passed the buoy %s in:", "%s passed the buoy %s in"},
    {"You finished in:", "%s Finished in"},
};

}  // namespace

// Hooks incoming messages to this object and fills MatchLink, through which the rest of the match
// code reaches the session. The MatchLink functions hold a copy of the client pointer, so after
// FClient changes they keep calling the former client until this runs again.
void TBoatSim::LinkClient() {
  FClient->OnUserMessage = [this](TClient& C, TClientUser& U, const uint8_t* M, uint16_t L) {
    ClientUserMessage(C, U, M, L);
  };
  FClient->OnSessionMessage = [this](TClient& C, const uint8_t* M, uint16_t L) { ClientSessionMessage(C, M, L); };
  TClient* client = FClient;
  MatchLink.LocalUserId = [client]() -> int32_t {
    // The lock is held across both the null test and the read of the Id, so both see the same
    // local user.
    TLockGuard guard(client->Lock());
    return client->LocalUser() ? int32_t(client->LocalUser()->Id) : -1;
  };
  MatchLink.UserName = [client](int32_t Id) {
    // The range test comes before the narrowing cast: without it 256 would wrap to 0 and return
    // another user's name.
    return Id >= 0 && Id <= 255 ? client->GetUserName(uint8_t(Id)) : std::string();
  };
  MatchLink.SendPassage = [client](uint8_t Type, uint8_t Goal, float RaceTime) {
    if (Type == uint8_t(TMessageType::StartLinePassed))
      client->SendStartLinePassed(Goal, RaceTime);
    else if (Type == uint8_t(TMessageType::BuoyPassed))
      client->SendBuoyPassed(Goal, RaceTime);
    else if (Type == uint8_t(TMessageType::RaceFinished))
      client->SendFinished(Goal, RaceTime);
  };
  MatchLink.SendRequest = [client](bool Start) {
    if (Start)
      client->SendStartRequest();
    else
      client->SendStopRequest();
  };
}

// -1 means no local user, and is also the answer while MatchLink is not filled.
int32_t TBoatSim::LocalUserId() const { return MatchLink.LocalUserId ? MatchLink.LocalUserId() : -1; }

std::string TBoatSim::UserName(int32_t Id) const { return MatchLink.UserName ? MatchLink.UserName(Id) : std::string(); }

// Acts as a toggle: a race that is not idle gets a stop request, an idle one a start request. The
// race itself does not change here; that happens in MatchStarted and MatchStopped when the session
// announces it.
void TBoatSim::RequestMatchStartStop() {
  if (!FMatchRace) return;
  if (FMatchRace->State() != TMatchRace::stIdle) {
    if (MatchLink.SendRequest) MatchLink.SendRequest(false);
    return;
  }
  // The server would refuse the start without a word: the user hears why.
  if (!FMatchRace->HasCourse()) {
    if (OnMessage) OnMessage(nullptr, kCourseIncomplete, 0, kRaceLineColour);
    return;
  }
  MatchStartRequested = true;
  if (MatchLink.SendRequest) MatchLink.SendRequest(true);
}

bool TBoatSim::MatchStartedHere() const {
  // The test for >= 0 matters because -1 means both "no starter" and "no local user"; without it
  // the two would match.
  return FMatchRace && FMatchRace->State() != TMatchRace::stIdle && FMatchStarter >= 0 &&
         FMatchStarter == LocalUserId();
}

void TBoatSim::MatchStarted(uint32_t Starter, float Countdown) {
  if (!FMatchRace) return;
  if (FMatchRace->State() == TMatchRace::stIdle) {
    FMatchRace->Start(*FBoatList, FScene->SimInfo(), Countdown);
    // Clears what an earlier race left on the head-up display, since a finish text is set to stay
    // for 86400 seconds.
    MessageText.clear();
    MessageTime = 0;
    // Start can leave the race idle, and then no starter is recorded.
    if (FMatchRace->State() != TMatchRace::stIdle) FMatchStarter = Starter;
  }
  const std::string name = Starter == kServerStarter ? std::string("The server") : UserName(int32_t(Starter));
  // Widening to 64 bits keeps the comparison signed: as unsigned 32-bit values, an id of
  // 0xFFFFFFFF would equal the -1 of a missing local user.
  if (int64_t(Starter) != LocalUserId() && OnMessage)
    OnMessage(nullptr, Substitute("%s has started the match", {name}), 0, kRaceLineColour);
  if (OnMatchStarted) OnMatchStarted(this);
}

void TBoatSim::MatchStopped(uint32_t Id) {
  // A stop for an idle race is dropped whole, so a repeated announcement gives no second results
  // or chat line.
  if (!FMatchRace || FMatchRace->State() == TMatchRace::stIdle) return;
  if (const auto* participants = FMatchRace->Stop()) {
    if (OnMatchResults) {
      OnMatchResults(this, *participants);
    } else {
      // No results window yet: the standings go to the error log.
      const std::string text = MatchResultsLine(*participants) + "\n";
      if (TProgInfo* prog = ProgInfo())
        prog->LogReport(text);
      else
        std::fputs(text.c_str(), stderr);
    }
  }
  MatchStartRequested = false;
  FMatchStarter = -1;
  const std::string name = Id == kServerStarter ? std::string("The server") : UserName(int32_t(Id));
  if (int64_t(Id) != LocalUserId() && OnMessage)
    OnMessage(nullptr, Substitute("%s has terminated the match", {name}), 0, kRaceLineColour);
  if (OnMatchStopped) OnMatchStopped(this);
}

void TBoatSim::PlayStartSoundAt(TMatchGoal* Goal) {
  // The cast yields null for a null goal as well as for one that is not a buoy line, so both stay
  // silent.
  auto* line = dynamic_cast<TMatchBuoyLine*>(Goal);
  if (!FStartSound || !line || !line->BuoyB) return;
  FStartSound->Offset = line->BuoyB->Position();
  FStartSound->Play();
}

// The beep sounds at every count, including 0, where the start sound and the head-up text join it.
void TBoatSim::MatchCountdown(TObject*, const TSimInfo&, int32_t Count) {
  if (FBeepSound) FBeepSound->Play();
  if (Count != 0) return;
  // The start: the gun at the start line, and the text with or without it.
  PlayStartSoundAt(FMatchRace->GetGoal(0));
  MessageText = "The race has started";
  MessageTime = kPassageShowTime;
}

void TBoatSim::MatchStartLinePassed(TObject*, int32_t UserId, uint8_t Goal, double RaceTime) {
  MatchPassage(psStartLine, UserId, Goal, RaceTime);
}
void TBoatSim::MatchBuoyPassed(TObject*, int32_t UserId, uint8_t Goal, double RaceTime) {
  MatchPassage(psBuoy, UserId, Goal, RaceTime);
}
void TBoatSim::MatchFinished(TObject*, int32_t UserId, uint8_t Goal, double RaceTime) {
  MatchPassage(psFinish, UserId, Goal, RaceTime);
}

// Common path for own and received passages. Only the local user's passage is sent on and shown
// head-up, so a passage received from another user is not sent out again. Both kinds give a chat
// line, and a finish is also recorded in the race.
void TBoatSim::MatchPassage(TPassage Kind, int32_t UserId, uint8_t Goal, double RaceTime) {
  // A peer's race time is kept as a float: one beyond its range is no
  // time of a race.
  if (!FMatchRace || FMatchRace->State() == TMatchRace::stIdle || Kind > psFinish ||
      !(RaceTime >= 0 && RaceTime <= std::numeric_limits<float>::max()))
    return;
  const std::string name = FMatchRace->GetParticipantName(UserId);
  const std::string time = RaceTimeToStr(RaceTime);
  const std::string goal = std::to_string(Goal);
  const TPassageTexts& texts = kPassageTexts[Kind];
  if (UserId == LocalUserId()) {
    static constexpr uint8_t kTypes[3] = {uint8_t(TMessageType::StartLinePassed), uint8_t(TMessageType::BuoyPassed),
                                          uint8_t(TMessageType::RaceFinished)};
    if (MatchLink.SendPassage) MatchLink.SendPassage(kTypes[Kind], Goal, float(RaceTime));
    // For buoy 2 this gives "You passed the buoy 2 in:", a space and the time; the start and
    // finish texts have no %s, so the goal number does not appear in them.
    MessageText = Substitute(texts.Own, {goal}) + " " + time;
    MessageTime = Kind == psFinish ? kFinishShowTime : kPassageShowTime;
  }
  if (OnMessage)
    OnMessage(nullptr, (Kind == psBuoy ? Substitute(texts.Other, {name, goal}) : Substitute(texts.Other, {name})) +
                           " " + time, 0, kRaceLineColour);
  if (Kind == psFinish) {
    FMatchRace->SetFinished(UserId, float(RaceTime));
    // The last goal of the course serves as the finish line, and the sound is placed at its BuoyB.
    PlayStartSoundAt(FMatchRace->GetGoal(FMatchRace->GetGoalCount() - 1));
  }
}

// Turns a peer's passage message into a call of MatchPassage; other message types are ignored.
void TBoatSim::ClientUserMessage(TClient&, TClientUser& User, const uint8_t* Message, uint16_t Length) {
  if (!Message || Length == 0) return;
  const uint8_t type = Message[0];
  TPassage kind;
  if (type == uint8_t(TMessageType::StartLinePassed))
    kind = psStartLine;
  else if (type == uint8_t(TMessageType::BuoyPassed))
    kind = psBuoy;
  else if (type == uint8_t(TMessageType::RaceFinished))
    kind = psFinish;
  else
    return;
  try {
    TWireReader r(Message, Length, "Race message");
    const TRaceMessage m = TRaceMessage::Read(r);
    // The passage is credited to the user the client names as sender; the message supplies just
    // the goal number and the time.
    MatchPassage(kind, User.Id, m.Number, m.RaceTime);
  } catch (const Exception&) {
    // A short message carries no passage.
  }
}

void TBoatSim::ClientSessionMessage(TClient&, const uint8_t* Message, uint16_t Length) {
  if (!Message || Length == 0) return;
  const uint8_t type = Message[0];
  // Other session messages are left before parsing, so the else branch below can only mean a stop.
  if (type != uint8_t(TMessageType::MatchStarted) && type != uint8_t(TMessageType::MatchStopped)) return;
  try {
    TWireReader r(Message, Length, "Match message");
    const TMatchAnnouncement m = TMatchAnnouncement::Read(r);
    if (type == uint8_t(TMessageType::MatchStarted))
      MatchStarted(m.RequestedBy, m.Countdown);
    else
      MatchStopped(m.RequestedBy);
  } catch (const Exception&) {
    // A short message starts or stops nothing.
  }
}
