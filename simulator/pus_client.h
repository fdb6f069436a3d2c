// TPUSClient: the client of the Program Update Server, the web service
// that tells the newest version of the program, its release history, and
// hands out the update files. Every command is one HTTP POST of form
// parameters through the platform's HTTP client seam; the reply is read as
// it arrives, as lines ending in LF (a CR stays part of its line) and, for
// update files, raw file data. Results come through events, on the thread
// that runs the HTTP client's event loop, never inside a Request call.
//
// The service lies outside the system, so its replies are outside input:
// every line is checked; the version records count only for the GUIDs
// asked for, each once; replies and files are capped; an update file keeps
// only the last component of its name, and names that could mean anything
// but a plain file ("", ".", "..", a leading dot, control bytes) are
// refused. Files are created exclusively with mode 0600 inside the download
// folder, never executable; the files of a command that fails or is
// aborted are deleted again.
//
// Window-free: messages are answered as texts (ErrorText); the windows show
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/interfaces.h"
#include "platform/core/delegates.h"
#include "platform/core/object.h"
#include "platform/net/http_client.h"

// The command codes sent as parameter "c".
enum TPUSCommand : uint8_t {
  pcNone,               // no command running
  pcReqVersion,         // "vi"
  pcReqHistory,         // "vh"
  pcReqUpdateFile,      // "uf"
  pcPostUpdate,         // "su": this client starts no such command
  pcMaxUploadSize,      // "us": likewise
  pcReqVersionForKind,  // "vp": likewise
};

using TGUIDsArray = std::vector<TGUID>;

// One program version as the service describes it. Only Version means
// something here; the service's other values are carried unread.
struct TPUSVersionInfo {
  TGUID GUID{};
  // Four parts packed, the first in the top byte.
  uint32_t Version = 0;
  // Days since 30 December 1899, the fraction the time of day.
  double Date = 0;
  int32_t Number1 = 0;
  std::string Text2;
  std::string Text1;
  int32_t Number2 = 0;
  std::string Text3;
  std::string Text4;
};

// Error codes of a command besides the service's own and HTTP statuses.
inline constexpr int32_t pusConnectFailed = -2000;
inline constexpr int32_t pusTransferFailed = -2001;
inline constexpr int32_t pusCannotWrite = -1001;
inline constexpr int32_t pusEmptyStatus = -1000;
inline constexpr int32_t pusInvalidReply = -1;

// The most bytes one version or history reply may have, and one update file.
inline constexpr size_t kPUSMaxReply = size_t{1} << 20;
inline constexpr int64_t kPUSMaxFileSize = int64_t{512} << 20;

using TReqVersionEvent = TDelegate<void(TObject* Sender, int32_t aIndex, int32_t aCount, TPUSVersionInfo& aVersionInfo)>;
using TReqHistoryEvent = TDelegate<void(TObject* Sender, const std::string& aHistory)>;
using TReqUpdateFileEvent =
    TDelegate<void(TObject* Sender, int32_t aFileProgress, int32_t aFileSize, int32_t aFileIndex, int32_t aFileCount,
                   const TGUID& aGUID, const std::string& aFileName)>;
using TCmdErrorEvent = TDelegate<void(TObject* Sender, const std::string& aError)>;
using TCmdSuccessEvent = TDelegate<void(TObject* Sender, TPUSCommand aCommand)>;

class TPUSClient : public TObject {
  KV_CLASS(TPUSClient, TObject)
 public:
  // Http carries the requests and must outlive the client. The address is
  // the machine setting (UpdateServiceURL()); the agent the product name and
  // the major version when the program information exists.
  explicit TPUSClient(IHttpClient& Http);
  // Aborts a running command (no event) and closes its file.
  ~TPUSClient() override;

  const std::string& URL() const noexcept { return FURL; }
  void SetURL(const std::string& Value) { FURL = Value; }
  // Stored with a trailing '/'.
  const std::string& DownloadFolder() const noexcept { return FDownloadFolder; }
  void SetDownloadFolder(const std::string& Value);

  void RequestVersion(const TGUIDsArray& GUIDs);
  void RequestVersion(const TGUID& GUID) { RequestVersion(TGUIDsArray{GUID}); }
  void RequestHistory(const TGUID& GUID);
  void RequestUpdateFile(const TGUIDsArray& GUIDs);
  void RequestUpdateFile(const TGUID& GUID) { RequestUpdateFile(TGUIDsArray{GUID}); }

  // Time-outs of the next requests, s; 0 takes the defaults (10 s to
  // connect; 30 s for a question, an hour for a download).
  void SetTimeOuts(double ConnectSeconds, double TotalSeconds);

  bool Busy() const noexcept { return FCommand != pcNone; }
  TPUSCommand Command() const noexcept { return FCommand; }
  // Ends the running command: no event follows; its files are deleted.
  void Abort();

  // The code of the last command (0: none); for −2001 the transfer's own
  // text is kept for the message.
  int32_t Error() const noexcept { return FError; }
  // The message of a code in the current language; "" for 0, and a code
  // of no message of its own reads as a request the service could not
  // process. −1001 names the file being received, −2001 the transfer's
  // text.
  std::string ErrorText(int32_t Code) const;

  TReqVersionEvent OnRequestVersion;
  TReqHistoryEvent OnRequestHistory;
  TReqUpdateFileEvent OnRequestUpdateFile;
  TCmdErrorEvent OnCommandError;
  TCmdSuccessEvent OnCommandSuccess;

 private:
  void Begin(TPUSCommand Command, const TGUIDsArray& GUIDs);
  void AddParam(const std::string& Name, const std::string& Value);
  void Execute();
  // The reply's chunks, status and end.
  void ReplyStatus(long Status);
  void ReplyData(std::string_view Data);
  void ReplyDone(const THttpResult& Result);
  // Parses a chunk; answers an error code or 0.
  int32_t ParseVersion(std::string_view Data);
  int32_t ParseHistory(std::string_view Data);
  int32_t ParseUpdateFile(std::string_view Data);
  // Collects bytes into FLine up to an LF; true when the line is whole
  // (the LF consumed). Lines are capped.
  bool TakeLine(std::string_view Data, size_t& At, int32_t& Failure);
  int32_t StatusLine(uint8_t NextState);
  int32_t OpenFile();
  void CloseFile(bool Keep);
  // Closes the open file and deletes every file of the running command:
  // a command that failed or was aborted leaves nothing behind.
  void DropFiles();
  void Fail(int32_t Code);
  void Finish(TPUSCommand Command);

  IHttpClient& FHttp;
  std::string FURL;
  std::string FAgent;
  std::string FDownloadFolder;
  TPUSCommand FCommand = pcNone;
  double FConnectTimeout = 0, FTotalTimeout = 0;
  std::string FLine;
  std::string FParams;
  THttpRequestId FRequest = 0;
  // The reply's HTTP status, once its body began; 0 before.
  long FStatus = 0;
  // Reply parser state; 15 = reply complete.
  uint8_t FState = 0;
  TGUIDsArray FGUIDs;
  // Which of FGUIDs a version record has come for.
  std::vector<bool> FAnswered;
  int32_t FError = 0;
  std::string FTransferText;
  int32_t FCount = 0;
  std::string FFileName;
  int64_t FFileSize = 0;
  int64_t FFileWritten = 0;
  // The open download file, −1 when none.
  int FFile = -1;
  // The files the running command created.
  std::vector<std::string> FWritten;
  TPUSVersionInfo FVersionInfo;
  std::string FHistory;
  // Whether the object still lives when an event handler returns.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The update service's address: the machine setting "UpdateURL", else
// "http://localhost/pus/pus.php".
std::string UpdateServiceURL();
// The help desk's address for the messages: the machine setting
// "HelpDeskAddress".
std::string HelpDeskAddress();

// "c=vi&gc=1&g0=%7B...%7D": letters and digits stay, every other byte
// becomes %HH.
std::string PUSEncode(const std::string& Value);
