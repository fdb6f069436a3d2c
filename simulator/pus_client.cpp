/*
 * Asks a web service for version records, a release history or update files and reads the reply
 * piece by piece as it arrives. A Request call runs Begin, AddParam and Execute; the HTTP client
 * then calls back with status, data chunks and end. ReplyData passes chunks to the running
 * command's parser, while FState and FLine carry the position and an unfinished line from chunk to
 * chunk. Records and file progress reach the handlers during parsing, so they stay provisional
 * until ReplyDone finds the reply complete and Finish reports success. FCommand marks the one
 * running command.
 */
#include "simulator/pus_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "foundation/lang.h"
#include "foundation/prog_info.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "kvlib/core/dates.h"

KV_IMPLEMENT_CLASS(TPUSClient, TObject)

namespace {

// Parser states (the reply's place): status line, file name, size, file
// data, then a version record's nine lines, the history text, the end
// byte, and complete.
enum : uint8_t {
  psStatus = 0,
  psFileName = 1,
  psFileSize = 2,
  psFileData = 3,
  psGUID = 4,
  psVersion = 5,
  psDate = 6,
  psText1 = 7,
  psNumber1 = 8,
  psText2 = 9,
  psText3 = 10,
  psText4 = 11,
  psNumber2 = 12,
  psHistory = 13,
  // A version reply reads one byte here: 0xFF, or else the first byte of the next record's GUID
  // line. A history reply accepts only 0xFF here.
  psEndByte = 14,
  psComplete = 15,
};

// Kept as a char so that comparing it with reply bytes also works where char is signed; the plain
// int 0xFF would never equal such a byte.
constexpr char kEndByte = char(0xFF);
// No line of a reply is longer than this (a file name, a text field).
constexpr size_t kMaxLine = 4096;

// Time-outs, s: a file may take long to come, a question should not.
constexpr double kConnectTimeout = 10;
constexpr double kQuestionTimeout = 30;
constexpr double kDownloadTimeout = 3600;

const char* CommandCode(TPUSCommand C) {
  switch (C) {
    case pcReqVersion: return "vi";
    case pcReqHistory: return "vh";
    case pcReqUpdateFile: return "uf";
    case pcPostUpdate: return "su";
    case pcMaxUploadSize: return "us";
    case pcReqVersionForKind: return "vp";
    default: return "";
  }
}

// A whole decimal number of 32 bits, an optional '-' and digits only.
bool ParseInt(const std::string& S, int32_t& Value) {
  const char* end = S.data() + S.size();
  // from_chars skips no blanks and reports overflow, and the p == end test refuses anything left
  // over: "12\r" stops at the CR and fails. Value may already have been changed when the answer is
  // false.
  const auto [p, ec] = std::from_chars(S.data(), end, Value);
  return ec == std::errc() && p == end && !S.empty() && S[0] != '+';
}

// "YYYY-MM-DD hh:mm:ss".
bool ParseDateTime(const std::string& S, double& Value) {
  if (S.size() != 19 || S[4] != '-' || S[7] != '-' || S[10] != ' ' || S[13] != ':' || S[16] != ':') return false;
  int parts[6];
  const int at[6] = {0, 5, 8, 11, 14, 17}, len[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    const char* b = S.data() + at[i];
    const auto [p, ec] = std::from_chars(b, b + len[i], parts[i]);
    // Each part must fill its whole width: "07" reads as 7, while "7-" stops after one character
    // and is refused. Whether the six numbers form a date is left to TryEncodeDateTime.
    if (ec != std::errc() || p != b + len[i]) return false;
  }
  kvlib::TDateTime t = 0;
  if (!kvlib::TryEncodeDateTime(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], 0, t)) return false;
  Value = t;
  return true;
}

// One to four parts of 0 to 255 joined by dots, digits only.
bool ParseVersion(const std::string& S, uint32_t& Value) {
  if (S.empty() || S.front() == '.' || S.back() == '.') return false;
  for (char c : S)
    if (c != '.' && (c < '0' || c > '9')) return false;
  if (S.find("..") != std::string::npos) return false;
  // An exception from the conversion becomes a plain false, so that bad text from the service ends
  // as an invalid reply and does not unwind through the HTTP client's callback.
  try {
    Value = StrToVersion(S);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The last component of a name as a path (after its last backslash, slash
// or colon), or "" when what is left could be anything but a plain file
// name in the download folder.
std::string SafeFileName(const std::string& Line) {
  const size_t cut = Line.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? Line : Line.substr(cut + 1);
  if (name.empty() || name[0] == '.') return "";
  // The bytes are read unsigned so that those from 0x80 up, as in accented names, pass; as signed
  // chars they would count as less than 0x20.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return "";
  return name;
}

std::string Replace(std::string Text, const std::string& What, const std::string& With) {
  // Only the first occurrence is replaced and the inserted text is not scanned again, so a "%s"
  // inside a path or transfer error stays as it is. Without a match the text comes back unchanged.
  const size_t at = Text.find(What);
  if (at != std::string::npos) Text.replace(at, What.size(), With);
  return Text;
}

// ---- messages

const TLangText kSocketError{"A Windows Socket API Error occured: %s"_cp,
                             "Er is een Windows Socket API Error opgetreden: %s"_cp,
                             "Windows Socket API Fehler: %s"_cp, ""_cp, ""_cp, ""_cp, ""_cp, ""_cp};
const TLangText kConnectError{
    "Could not connect to the Program Update Server.\r\n\r\n"
    "Make sure you have a working internet connection or try again at a later time."_cp,
    "Kan geen verbinding maken met de Program Update Server.\r\n\r\n"
    "Controleer of u een werkende internet verbinding heeft of probeer het op een later tijdstip opnieuw."_cp,
    "Konnte nicht verbinden mit dem Program Update Server.\r\n\r\n"
    "Kontrollieren Sie ob Sie eine aktive Verbindung mit dem Internet haben, oder versuchen Sie es später "
    "wiederum."_cp,
    ""_cp, ""_cp, ""_cp, ""_cp, ""_cp};
// ErrorText fills the "%s" through Replace, not through a printf call, so each translation may
// hold one placeholder and needs no escaping of other percent signs.
const TLangText kWriteError{
    "Could not write to the file \"%s\". Please check the following points:\r\n\r\n"
    "  - You may not have sufficient access rights to this folder\r\n"
    "  - The file may be in use by another program\r\n"
    "  - The disk may be full"_cp,
    "Kan de file \"%s\" niet schrijven. Controleer a.u.b. de volgende punten:\r\n\r\n"
    "  - De toegangsrechten tot de map kunnen onvoldoende zijn\r\n"
    "  - Het bestand kan in gebruik zijn door een ander programma\r\n"
    "  - De schijf kan vol zijn"_cp,
    "Die Datei \"%s\" kann nicht gespeichert werden. Bitte kontrollieren Sie die nächsten Sachen:\r\n\r\n"
    "  - Sie haben keine Zutrittsrechte zu dieses Verzeichnis\r\n"
    "  - Es kann sein dass ein anderer Programm die Datei am Moment benutzt\r\n"
    "  - Die Raum auf Ihrer Festplatte ist unzureichend"_cp,
    ""_cp, ""_cp, ""_cp, ""_cp, ""_cp};
const TLangText kRequestError{
    "The Program Update Server could not process the request. Please try again later. If the problem persists, "
    "contact Korvaal at %s."_cp,
    "De Program Update Server kon de aanvraag niet verwerken. Probeer het a.u.b. nog eens op een later tijdstip. "
    "Als het probleem zich blijft voordoen, neem dan contact op met Korvaal op %s."_cp,
    "Das Program Update Server konnte die Anfrage nicht bearbeiten. Versuchen Sie es bitte wiederum auf einem "
    "späteren Zeitpunkt. Wenn das Problem fortdauert, kontaktieren Sie bitte Korvaal auf %s um das Problem zu "
    "berichten."_cp,
    ""_cp, ""_cp, ""_cp, ""_cp, ""_cp};
const TLangText kProxyError{
    "Proxy authentication required.\r\n\r\n"
    "Please contact your network administrator. If the problem persists, contact Korvaal at %s to report the "
    "problem."_cp,
    "Proxy authenticatie vereist.\r\n\r\n"
    "Neem contact op met uw netwerkbeheerder. Als het probleem blijft bestaan, neem dan contact op met Korvaal op "
    "%s om het probleem te melden."_cp,
    "Proxy Authentisierung benötigt.\r\n\r\n"
    "Kontakteren Sie Ihre Netzwerkverwalter. Wenn das Problem fortdauert, kontaktieren Sie bitte Korvaal auf %s um "
    "das Problem zu berichten."_cp,
    ""_cp, ""_cp, ""_cp, ""_cp, ""_cp};
const TLangText kOverloaded{
    "The Program Update Server could not fulfill the request because the server was overloaded by other "
    "request."_cp,
    "De Program Update Server kon de opdracht niet uitvoeren omdat de server was overladen door andere "
    "aanvragen."_cp,
    "Das Program Update Server konnte den Auftrag nicht ausführen weil das System überbeladen war durch andere "
    "Anfrage."_cp,
    ""_cp, ""_cp, ""_cp, ""_cp, ""_cp};
const TLangText kInternalError{
    "The Program Update Server encountered an internal error.\r\n\r\n"
    "Please try again at a later time or contact Korvaal at %s when the problem persists."_cp,
    "Er is een interne fout opgetreden in de Program Update Server.\r\n\r\n"
    "Probeer het op een later tijdstip opnieuw of neem contact op met Korvaal op %s wanneer het probleem zich "
    "blijft voordoen."_cp,
    "Ein interner Fehler trat auf im rogram Update Server.\r\n\r\n"
    "Versuchen Sie es bitte wiederum auf einem späteren Zeitpunkt oder kontaktieren Sie bitte Korvaal auf %s wenn "
    "das Problem fortdauert."_cp,
    ""_cp, ""_cp, ""_cp, ""_cp, ""_cp};

}  // namespace

std::string UpdateServiceURL() {
  std::string url;
  RegReadStringDef(rsMachineProgram, "", "UpdateURL", "http://localhost/pus/pus.php", url);
  return url;
}

std::string HelpDeskAddress() {
  std::string address;
  RegReadStringDef(rsMachineProgram, "", "HelpDeskAddress", "", address);
  return address;
}

std::string PUSEncode(const std::string& Value) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15 as an index into hex. A space (0x20) becomes
  // "%20", not '+'.
  for (unsigned char c : Value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// ---------------------------------------------------------------- life

TPUSClient::TPUSClient(IHttpClient& Http) : FHttp(Http), FURL(UpdateServiceURL()) {
  // The top byte of the packed version is the major number: 0x05020000 >> 24 gives 5. Without
  // program information the agent stays empty.
  if (TProgInfo* info = ProgInfo()) FAgent = info->ProductName + " " + std::to_string(info->Version >> 24);
}

TPUSClient::~TPUSClient() { Abort(); }

void TPUSClient::SetTimeOuts(double ConnectSeconds, double TotalSeconds) {
  FConnectTimeout = ConnectSeconds;
  FTotalTimeout = TotalSeconds;
}

void TPUSClient::SetDownloadFolder(const std::string& Value) {
  FDownloadFolder = Value;
  // An empty folder stays empty, because a lone '/' would move the downloads to the root
  // directory.
  if (!FDownloadFolder.empty() && FDownloadFolder.back() != '/') FDownloadFolder += '/';
}

void TPUSClient::Abort() {
  if (FRequest) FHttp.Abort(FRequest);
  FRequest = 0;
  // Files go only while a command is running. After a success FCommand is already pcNone, so the
  // Abort in the destructor or in the next Begin leaves finished downloads in place.
  if (FCommand != pcNone) DropFiles();
  FCommand = pcNone;
}

void TPUSClient::DropFiles() {
  CloseFile(false);
  // The list holds full paths, so a folder changed in the meantime does not matter here. The open
  // file may have been removed by CloseFile already; the second unlink then just fails.
  for (const std::string& file : FWritten) ::unlink(file.c_str());
  FWritten.clear();
}

// ---------------------------------------------------------------- commands

void TPUSClient::RequestVersion(const TGUIDsArray& GUIDs) {
  // For two GUIDs the body becomes c=vi&gc=2&g0=...&g1=..., with the count ahead of the numbered
  // values.
  Begin(pcReqVersion, GUIDs);
  AddParam("gc", std::to_string(GUIDs.size()));
  for (size_t i = 0; i < GUIDs.size(); ++i) AddParam("g" + std::to_string(i), GUIDToStr(GUIDs[i]));
  Execute();
}

void TPUSClient::RequestHistory(const TGUID& GUID) {
  // The GUID list has one entry here, but a history reply never raises FCount; ReplyDone therefore
  // leaves this command out of its count check.
  Begin(pcReqHistory, {GUID});
  AddParam("g", GUIDToStr(GUID));
  Execute();
}

void TPUSClient::RequestUpdateFile(const TGUIDsArray& GUIDs) {
  Begin(pcReqUpdateFile, GUIDs);
  AddParam("gc", std::to_string(GUIDs.size()));
  for (size_t i = 0; i < GUIDs.size(); ++i) AddParam("g" + std::to_string(i), GUIDToStr(GUIDs[i]));
  Execute();
}

void TPUSClient::Begin(TPUSCommand Command, const TGUIDsArray& GUIDs) {
  // Commands are not queued: a new one replaces one still running.
  Abort();
  // The old command must be ended before any field is reset: CloseFile builds the path of a
  // half-received file from FFileName, which is cleared below.
  FGUIDs = GUIDs;
  FAnswered.assign(GUIDs.size(), false);
  FCount = 0;
  FFileName.clear();
  FFileSize = FFileWritten = 0;
  FWritten.clear();
  FHistory.clear();
  FVersionInfo = TPUSVersionInfo{};
  FCommand = Command;
  FLine.clear();
  FParams.clear();
  FTransferText.clear();
  FStatus = 0;
  AddParam("c", CommandCode(Command));
}

void TPUSClient::AddParam(const std::string& Name, const std::string& Value) {
  if (!FParams.empty()) FParams += '&';
  // Only the value is encoded, so a name must consist of characters that need no encoding.
  FParams += Name + "=" + PUSEncode(Value);
}

void TPUSClient::Execute() {
  FState = psStatus;
  FLine.clear();
  FError = 0;
  THttpRequest r;
  r.Method = "POST";
  r.Url = FURL;
  r.Body = FParams;
  r.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  r.UserAgent = FAgent;
  r.ConnectTimeoutSeconds = FConnectTimeout > 0 ? FConnectTimeout : kConnectTimeout;
  // A positive total set by SetTimeOuts applies to downloads and questions alike; otherwise the
  // command picks the default.
  r.TotalTimeoutSeconds = FTotalTimeout > 0                  ? FTotalTimeout
                          : FCommand == pcReqUpdateFile ? kDownloadTimeout
                                                        : kQuestionTimeout;
  // A file reply holds each file's name and size lines besides its data.
  r.ReplyCap = FCommand == pcReqUpdateFile
                   ? size_t(kPUSMaxFileSize + 2 * kMaxLine) * std::max<size_t>(FGUIDs.size(), 1) + 64
                   : kPUSMaxReply;
  // The callbacks hold a weak reference, so one that arrives after the client is destroyed finds
  // it expired and does not touch this.
  const std::weak_ptr<bool> alive = FAlive;
  r.OnStatus = [this, alive](long Status) {
    if (!alive.expired()) ReplyStatus(Status);
  };
  r.OnData = [this, alive](std::string_view Data) {
    if (!alive.expired()) ReplyData(Data);
  };
  // An empty address asks nobody: the completion still comes later, as
  // for a host that cannot be reached.
  if (FURL.empty()) r.Url = "http://";
  // The completion must not run before Start returns: the id stored here would then overwrite the
  // 0 that ReplyDone had set.
  FRequest = FHttp.Start(std::move(r), [this, alive](THttpResult Result) {
    if (!alive.expired()) ReplyDone(Result);
  });
}

// ---------------------------------------------------------------- the reply

void TPUSClient::ReplyStatus(long Status) { FStatus = Status; }

void TPUSClient::ReplyData(std::string_view Data) {
  if (FCommand == pcNone || FError != 0) return;
  // An error page: its status is the error; its text is not read.
  if (FStatus >= 400) {
    // The code is only noted and the request runs on. Later chunks are dropped by the test at the
    // top, and ReplyDone reports the error, unless the transfer itself fails and its code replaces
    // this one.
    FError = int32_t(FStatus);
    return;
  }
  int32_t failure = 0;
  switch (FCommand) {
    case pcReqVersion: failure = ParseVersion(Data); break;
    case pcReqHistory: failure = ParseHistory(Data); break;
    case pcReqUpdateFile: failure = ParseUpdateFile(Data); break;
    default: break;
  }
  // A handler may have destroyed the client during parsing. The parser then returns 0, and only
  // this local is read, so no member is touched.
  if (failure != 0) Fail(failure);
}

bool TPUSClient::TakeLine(std::string_view Data, size_t& At, int32_t& Failure) {
  const size_t lf = Data.find('\n', At);
  const size_t end = lf == std::string_view::npos ? Data.size() : lf;
  if (FLine.size() + (end - At) > kMaxLine) {
    Failure = pusInvalidReply;
    return false;
  }
  // A line may be spread over several chunks. For "0\n{12" the first call yields "0" and sets At
  // to 2; the second keeps "{12" in FLine, sets At to 5 and answers false with Failure still 0,
  // meaning that more data is needed.
  FLine.append(Data.substr(At, end - At));
  At = lf == std::string_view::npos ? Data.size() : lf + 1;
  return lf != std::string_view::npos;
}

int32_t TPUSClient::StatusLine(uint8_t NextState) {
  const std::string line = std::move(FLine);
  FLine.clear();
  if (line.empty()) return pusEmptyStatus;
  int32_t status = 0;
  if (!ParseInt(line, status)) return pusInvalidReply;
  // A number other than 0 is the service's own error code and is passed on unchanged as the
  // command's error.
  if (status != 0) return status;
  FState = NextState;
  return 0;
}

int32_t TPUSClient::ParseVersion(std::string_view Data) {
  size_t at = 0;
  int32_t failure = 0;
  while (at < Data.size()) {
    // Nothing may follow the end byte, not even a line break.
    if (FState == psComplete) return pusInvalidReply;
    if (FState == psEndByte) {
      const char c = Data[at++];
      const uint8_t next = c == kEndByte ? psComplete : psGUID;
      // This byte already belongs to the next GUID line, so it is put back as the start of FLine;
      // without it that GUID would lack its first character.
      if (next == psGUID) FLine.assign(1, c);
      FState = next;
      const std::weak_ptr<bool> alive = FAlive;
      // A record is delivered only once the byte after it has come. FCount is its place by
      // arrival, from 1, not its position in the request: if A and B were asked for and B comes
      // first, B has index 1.
      if (OnRequestVersion) OnRequestVersion(this, FCount, int32_t(FGUIDs.size()), FVersionInfo);
      // The handler may have destroyed the client or called Abort. The weak reference is tested
      // first because FCommand is itself a member.
      if (alive.expired() || FCommand != pcReqVersion) return 0;
      continue;
    }
    if (!TakeLine(Data, at, failure)) {
      if (failure) return failure;
      break;
    }
    if (FState == psStatus) {
      if (const int32_t e = StatusLine(psGUID)) return e;
      FCount = 0;
      continue;
    }
    const std::string line = std::move(FLine);
    FLine.clear();
    switch (FState) {
      case psGUID: {
        TGUID g{};
        if (!TryStrToGUID(line, g)) return pusInvalidReply;
        // Only a record of a GUID asked for counts, and only once.
        size_t i = 0;
        while (i < FGUIDs.size() && !(FGUIDs[i] == g && !FAnswered[i])) ++i;
        // The search skips answered entries, so a GUID asked for twice may get two records: with
        // {A, A} they take slots 0 and 1, and a third A ends at i == 2 and is refused.
        if (i == FGUIDs.size()) return pusInvalidReply;
        FAnswered[i] = true;
        ++FCount;
        FVersionInfo = TPUSVersionInfo{};
        FVersionInfo.GUID = g;
        FState = psVersion;
        break;
      }
      case psVersion:
        // The :: is needed to reach the helper above; the member function of the same name would
        // hide it.
        if (!::ParseVersion(line, FVersionInfo.Version)) return pusInvalidReply;
        FState = psDate;
        break;
      case psDate:
        if (!ParseDateTime(line, FVersionInfo.Date)) return pusInvalidReply;
        FState = psText1;
        break;
      // The order of the lines in the reply is fixed by these states and differs from the field
      // order in TPUSVersionInfo. Text lines are taken as they come, empty ones included.
      case psText1: FVersionInfo.Text1 = line, FState = psNumber1; break;
      case psNumber1:
        if (!ParseInt(line, FVersionInfo.Number1)) return pusInvalidReply;
        FState = psText2;
        break;
      case psText2: FVersionInfo.Text2 = line, FState = psText3; break;
      case psText3: FVersionInfo.Text3 = line, FState = psText4; break;
      case psText4: FVersionInfo.Text4 = line, FState = psNumber2; break;
      case psNumber2:
        if (!ParseInt(line, FVersionInfo.Number2)) return pusInvalidReply;
        FState = psEndByte;
        break;
      default: return pusInvalidReply;
    }
  }
  return 0;
}

int32_t TPUSClient::ParseHistory(std::string_view Data) {
  size_t at = 0;
  int32_t failure = 0;
  while (at < Data.size()) {
    switch (FState) {
      case psStatus:
        if (!TakeLine(Data, at, failure)) return failure;
        if (const int32_t e = StatusLine(psHistory)) return e;
        break;
      case psHistory: {
        const size_t end = Data.find(kEndByte, at);
        const size_t stop = end == std::string_view::npos ? Data.size() : end;
        if (FLine.size() + (stop - at) > kPUSMaxReply) return pusInvalidReply;
        FLine.append(Data.substr(at, stop - at));
        // The end byte is left unread for the psEndByte state. As it lies in this same chunk, the
        // loop goes round again and consumes it.
        at = stop;
        if (end != std::string_view::npos) {
          FHistory = std::move(FLine);
          FLine.clear();
          FState = psEndByte;
        }
        break;
      }
      case psEndByte: {
        if (Data[at++] != kEndByte) return pusInvalidReply;
        FState = psComplete;
        const std::weak_ptr<bool> alive = FAlive;
        if (OnRequestHistory) OnRequestHistory(this, FHistory);
        if (alive.expired() || FCommand != pcReqHistory) return 0;
        break;
      }
      default: return pusInvalidReply;
    }
  }
  return 0;
}

int32_t TPUSClient::ParseUpdateFile(std::string_view Data) {
  size_t at = 0;
  int32_t failure = 0;
  const auto report = [this] {
    // The reply names no GUIDs, so its files are matched by order: while the first file arrives
    // FCount is 1 and FGUIDs[0] is reported.
    const TGUID guid = FCount >= 1 && size_t(FCount) <= FGUIDs.size() ? FGUIDs[size_t(FCount - 1)] : GUID_NULL;
    const std::weak_ptr<bool> alive = FAlive;
    if (OnRequestUpdateFile)
      OnRequestUpdateFile(this, int32_t(FFileWritten), int32_t(FFileSize), FCount, int32_t(FGUIDs.size()), guid,
                          FDownloadFolder + FFileName);
    return !alive.expired() && FCommand == pcReqUpdateFile;
  };
  const auto nextFile = [this] {
    FFileWritten = 0;
    // FCount went up when the name was read. With two GUIDs, after file 1 the test 1 < 2 leads to
    // the next name, and after file 2 the reply is complete; a further byte is an error.
    FState = size_t(FCount) < FGUIDs.size() ? psFileName : psComplete;
  };
  while (at < Data.size()) {
    switch (FState) {
      case psStatus:
        if (!TakeLine(Data, at, failure)) return failure;
        if (const int32_t e = StatusLine(psFileName)) return e;
        FCount = 0;
        break;
      case psFileName: {
        if (!TakeLine(Data, at, failure)) return failure;
        ++FCount;
        FFileName = SafeFileName(FLine);
        FLine.clear();
        if (FFileName.empty()) return pusInvalidReply;
        FState = psFileSize;
        break;
      }
      case psFileSize: {
        if (!TakeLine(Data, at, failure)) return failure;
        int32_t size = 0;
        const bool ok = ParseInt(FLine, size);
        FLine.clear();
        // The cap of 536870912 bytes also keeps the int32_t casts in report free of loss.
        if (!ok || size > kPUSMaxFileSize) return pusInvalidReply;
        FFileSize = size;
        FFileWritten = 0;
        if (size > 0) {
          FState = psFileData;
          break;
        }
        // Nothing to write: the file is complete at once.
        if (!report()) return 0;
        nextFile();
        break;
      }
      case psFileData: {
        // The file is created with its first data byte, so a reply that breaks off after the size
        // line leaves none behind.
        if (FFile < 0)
          if (const int32_t e = OpenFile()) return e;
        // A chunk may run past the file's end: with 8 of 10 bytes written and 5 left in the chunk,
        // n is 2, and the other 3 belong to the next file's name line.
        const size_t n = size_t(std::min<int64_t>(int64_t(Data.size() - at), FFileSize - FFileWritten));
        size_t done = 0;
        while (done < n) {
          const ssize_t w = ::write(FFile, Data.data() + at + done, n - done);
          if (w < 0 && errno == EINTR) continue;
          // write may take fewer bytes than offered, hence the loop; a result of 0 counts as
          // failure so that the loop cannot spin for ever.
          if (w <= 0) return pusCannotWrite;
          done += size_t(w);
        }
        at += n;
        FFileWritten += int64_t(n);
        if (FFileWritten == FFileSize) {
          // The file is closed before the last progress event, so a handler that sees written
          // equal to size does not meet a file still open here.
          CloseFile(true);
          if (!report()) return 0;
          nextFile();
        } else if (!report()) {
          return 0;
        }
        break;
      }
      default: return pusInvalidReply;
    }
  }
  return 0;
}

int32_t TPUSClient::OpenFile() {
  const std::string path = FDownloadFolder + FFileName;
  // Exclusive: an existing file (or a link put in its place) is never
  // written through; no execute bits, whatever the umask.
  FFile = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The path is not listed on failure, so a file that was there before is not deleted by
  // DropFiles. A second file of the same name in one reply fails here too while the first still
  // exists.
  if (FFile < 0) return pusCannotWrite;
  FWritten.push_back(path);
  return 0;
}

void TPUSClient::CloseFile(bool Keep) {
  if (FFile < 0) return;
  const bool closed = ::close(FFile) == 0;
  // The descriptor is given up even when close reports an error: Linux has released it by then,
  // and a second close could hit a descriptor reused elsewhere.
  FFile = -1;
  // A file not received whole (or not closed cleanly) is worth nothing.
  if (!Keep || !closed) ::unlink((FDownloadFolder + FFileName).c_str());
}

void TPUSClient::Fail(int32_t Code) {
  // Unlike an HTTP error status, a bad reply ends the transfer at once. FFileName is left alone
  // below because the message for pusCannotWrite names the file.
  if (FRequest) FHttp.Abort(FRequest);
  FRequest = 0;
  DropFiles();
  FError = Code;
  FCommand = pcNone;
  FLine.clear();
  // This comes last, with FCommand already pcNone, so the handler may start a new command or
  // destroy the client.
  if (OnCommandError) OnCommandError(this, ErrorText(Code));
}

void TPUSClient::ReplyDone(const THttpResult& Result) {
  FRequest = 0;
  const TPUSCommand command = FCommand;
  // Abort or Fail has already ended the command, so a late completion must not report it again.
  if (command == pcNone) return;
  FCommand = pcNone;
  switch (Result.Error) {
    case THttpError::None: break;
    case THttpError::BadUrl:
    case THttpError::Connect:
    case THttpError::TimedOut: FError = pusConnectFailed; break;
    case THttpError::TooLarge: FError = pusInvalidReply; break;
    case THttpError::Transfer:
      FError = pusTransferFailed;
      FTransferText = Result.ErrorText;
      break;
  }
  if (FError == 0) {
    // The parsers accept fewer answers than asked for, and this is where that shows: three GUIDs
    // but two records before the end byte leave FCount at 2, an invalid reply.
    const bool counted = command == pcReqHistory || size_t(FCount) == FGUIDs.size();
    if (!FLine.empty() || FState != psComplete || !counted) FError = pusInvalidReply;
  }
  // This also removes files of this command that were received whole and already reported.
  if (FError != 0) DropFiles();
  // Forgetting the paths must come before Finish, whose handler may start a new download with its
  // own list or destroy the client.
  FWritten.clear();
  Finish(command);
}

void TPUSClient::Finish(TPUSCommand Command) {
  if (FError == 0) {
    if (OnCommandSuccess) OnCommandSuccess(this, Command);
  } else if (OnCommandError) {
    OnCommandError(this, ErrorText(FError));
  }
}

// ---------------------------------------------------------------- messages

std::string TPUSClient::ErrorText(int32_t Code) const {
  const std::string desk = HelpDeskAddress();
  // The transfer text and the file name belong to the last command and are cleared by the next
  // Begin, so these messages must be asked for before that.
  if (Code == pusTransferFailed) return Replace(LangText(kSocketError), "%s", FTransferText);
  if (Code == pusConnectFailed || (Code >= -103 && Code <= -100)) return LangText(kConnectError);
  if (Code == pusCannotWrite) return Replace(LangText(kWriteError), "%s", FDownloadFolder + FFileName);
  // pusInvalidReply is -1 and so falls in this range: a malformed reply reads as an internal error
  // of the server.
  if (Code == pusEmptyStatus || (Code >= -4 && Code <= -1)) return Replace(LangText(kInternalError), "%s", desk);
  // HTTP statuses and the service's own codes share one number space, so a status line of "407"
  // gives the same message as HTTP status 407.
  if (Code == 407) return Replace(LangText(kProxyError), "%s", desk);
  if (Code == 503) return LangText(kOverloaded);
  if (Code == 0) return "";
  // Any other code, an HTTP status or the service's own, is one the
  // service gave for a request it did not carry out: an empty box would
  // tell the user nothing.
  return Replace(LangText(kRequestError), "%s", desk);
}
