// The update service's client against a local HTTP server that plays the
// service: each reply sent whole and in 1-byte writes. The replies are
// outside input: every malformed one ends in exactly one error event, and
// files stay inside the download folder, whole or not at all.
#include "simulator/pus_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text_conversions.h"
#include "platform/net/qt/qt_http_client.h"
#include "platform/net/testing/http_test_server.h"
#include "platform/net/testing/qt_event_loop.h"

namespace fs = std::filesystem;

namespace {

using TMode = THttpTestServer::TMode;

// GoogleTest takes ownership of the environment, so the bare new is never deleted here.
// Registering it from a namespace-scope initialiser puts it in place before main starts the tests.
const auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TCoreApplicationEnvironment);


TGUID Guid(const char* Text) {
  TGUID g{};
  StrToGUID(Text, g);
  return g;
}
const TGUID kProgram = Guid("{3C9A71D2-0B4E-4F6A-9D21-7E58C40A1F93}");
const TGUID kOther = Guid("{11111111-2222-3333-4444-555555555555}");
// One byte of value 0xFF, built with the count-and-character constructor. The byte cannot occur in
// valid UTF-8 text, so it cannot be mistaken for part of a record or a history.
const std::string kEnd(1, char(0xFF));

// Builds one version record of nine lines: GUID, version, date, text, number, three texts, number.
// Eol replaces the line end of all nine, which is how the CR LF cases are made. The end byte is
// left to the caller, so that several records can be strung together before it.
std::string Record(const TGUID& G, const std::string& Version, const std::string& Eol = "\n",
                   const std::string& Date = "2026-11-02 14:30:00") {
  return GUIDToStr(G) + Eol + Version + Eol + Date + Eol + "setup" + Eol + "42" + Eol + "t2" + Eol +
         "t3" + Eol + "t4" + Eol + "-7" + Eol;
}

// What the client raised, in order.
struct TEvents {
  // Holds copies, because the event hands over a reference and the tests look at the values after
  // the command has ended.
  std::vector<TPUSVersionInfo> Versions;
  std::vector<std::string> Histories;
  struct TFile {
    // Progress and Size count bytes; Index counts files from 1, so a download of a single file
    // reports 1 of 1.
    int32_t Progress, Size, Index, Count;
    std::string Name;
  };
  std::vector<TFile> Files;
  std::vector<TPUSCommand> Successes;
  std::vector<std::string> Errors;

  // The delegates are bound to this object's address, so it must stay where it is for as long as
  // the client may raise events. Hooking again also puts back a delegate that a test has replaced.
  void Hook(TPUSClient& C) {
    C.OnRequestVersion = MakeDelegate<&TEvents::Version>(this);
    C.OnRequestHistory = MakeDelegate<&TEvents::History>(this);
    C.OnRequestUpdateFile = MakeDelegate<&TEvents::File>(this);
    C.OnCommandSuccess = MakeDelegate<&TEvents::Success>(this);
    C.OnCommandError = MakeDelegate<&TEvents::Error>(this);
  }
  // Successes and errors are counted together, so a command that raises both, or the same one
  // twice, gives more than 1 and fails in Finish.
  size_t Ends() const { return Successes.size() + Errors.size(); }
  void Version(TObject*, int32_t, int32_t, TPUSVersionInfo& V) { Versions.push_back(V); }
  void History(TObject*, const std::string& H) { Histories.push_back(H); }
  void File(TObject*, int32_t P, int32_t S, int32_t I, int32_t N, const TGUID&, const std::string& F) {
    Files.push_back({P, S, I, N, F});
  }
  void Success(TObject*, TPUSCommand C) { Successes.push_back(C); }
  void Error(TObject*, const std::string& E) { Errors.push_back(E); }
};

// Gives each test a fresh server, client and empty download folder. Server and Http are declared
// before Client because the client is built on Http and pointed at the server's address; a test
// pushes its reply first, then sends the command, then calls Finish.
class PUSClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder.
    // Removing the folder first clears what a crashed run with the same id may have left.
    Folder = fs::temp_directory_path() / ("pus_client_" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    Client = std::make_unique<TPUSClient>(Http);
    Client->SetURL(Server.Url("/pus/pus.php"));
    Client->SetDownloadFolder(Folder.string());
    Events.Hook(*Client);
  }
  void TearDown() override {
    // The client goes first, before the folder it writes to and before Http, which it was built
    // on.
    Client.reset();
    fs::remove_all(Folder);
  }
  // Runs until the command ended, then a little longer for events that
  // must not come.
  void Finish() {
    // A failed ASSERT returns from Finish only, not from the test that called it. That is why
    // callers check sizes or use at(0) before they read an event.
    ASSERT_TRUE(RunUntil([&] { return Events.Ends() > 0; }));
    RunFor(50);
    EXPECT_EQ(Events.Ends(), 1u) << "exactly one end per command";
    EXPECT_FALSE(Client->Busy());
  }
  // Assigns over the same object instead of making a new one, so the address bound in the
  // delegates stays right. Client and server are kept, so the server's list of requests goes on
  // growing from case to case.
  void Reset() {
    Events = TEvents();
    Events.Hook(*Client);
  }

  THttpTestServer Server;
  TQtHttpClient Http;
  std::unique_ptr<TPUSClient> Client;
  TEvents Events;
  fs::path Folder;
};

TEST_F(PUSClient, TheVersionQuestionIsAFormPost) {
  Server.Push(THttpTestServer::Text(200, "0\n" + Record(kProgram, "1.2.3.4") + kEnd));
  Client->RequestVersion(TGUIDsArray{kProgram, kOther});
  // The request has to have reached the server before Requests()[0] may be read; the command
  // itself may still be under way.
  ASSERT_TRUE(RunUntil([&] { return Server.Requests().size() == 1; }));
  const auto request = Server.Requests()[0];
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Target, "/pus/pus.php");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  // The count of GUIDs comes first, then each GUID under its own index. Braces and hyphens are
  // percent-encoded: { is %7B, - is %2D and } is %7D.
  EXPECT_EQ(request.Body,
            "c=vi&gc=2&g0=%7B3C9A71D2%2D0B4E%2D4F6A%2D9D21%2D7E58C40A1F93%7D"
            "&g1=%7B11111111%2D2222%2D3333%2D4444%2D555555555555%7D");
  // Lets the command end as well, so that the reply pushed above is also shown to be accepted.
  Finish();
}

TEST_F(PUSClient, VersionRepliesGiveTheirCodes) {
  struct TCase {
    const char* Name;
    std::string Body;
    int32_t Error;  // 0: success
    // Records raised before the command ended, also when it ended in an error. A record is
    // reported as soon as it is complete: with a stray byte after the end byte the error comes,
    // but its 1 record has been raised already.
    size_t Records;
    // Number of GUIDs asked for. The case with fewer records sets it to 2 and gets only one
    // record, which is an error although that record is well formed.
    int Asked = 1;
  } cases[] = {
      {"one record", "0\n" + Record(kProgram, "1.0.0.0") + kEnd, 0, 1},
      {"a newer version", "0\n" + Record(kProgram, "2.5") + kEnd, 0, 1},
      {"a malformed version", "0\n" + Record(kProgram, "2.x") + kEnd, pusInvalidReply, 0},
      {"a version part above 255", "0\n" + Record(kProgram, "1.256") + kEnd, pusInvalidReply, 0},
      {"CR LF line ends", "0\r\n" + Record(kProgram, "1.0", "\r\n") + kEnd, pusInvalidReply, 0},
      {"CR LF after the status", "0\n" + Record(kProgram, "1.0", "\r\n") + kEnd, pusInvalidReply, 0},
      {"a byte after the end", "0\n" + Record(kProgram, "1.0") + kEnd + "x", pusInvalidReply, 1},
      {"no end byte", "0\n" + Record(kProgram, "1.0"), pusInvalidReply, 0},
      {"fewer records", "0\n" + Record(kProgram, "1.0") + kEnd, pusInvalidReply, 1, 2},
      {"more records", "0\n" + Record(kProgram, "1.0") + Record(kProgram, "1.1") + kEnd, pusInvalidReply, 1},
      {"another GUID's record", "0\n" + Record(kOther, "9.0") + kEnd, pusInvalidReply, 0},
      {"an empty status line", "\n", pusEmptyStatus, 0},
      {"a service code", "-3\n", -3, 0},
      {"a status that is no number", "OK\n", pusInvalidReply, 0},
      {"a bad date", "0\n" + Record(kProgram, "1.0", "\n", "2026-11-02 25:30:00") + kEnd, pusInvalidReply, 0},
  };
  // Both modes must give the same result. Written byte by byte, a reply can be split inside a
  // GUID, a number or a line end, so the parser has to keep its state between reads.
  for (const TCase& c : cases)
    for (TMode mode : {TMode::Whole, TMode::OneByte}) {
      SCOPED_TRACE(std::string(c.Name) + (mode == TMode::Whole ? ", whole" : ", byte by byte"));
      Reset();
      Server.Push(THttpTestServer::Text(200, c.Body, mode));
      TGUIDsArray asked{kProgram};
      if (c.Asked == 2) asked.push_back(kOther);
      Client->RequestVersion(asked);
      Finish();
      EXPECT_EQ(Client->Error(), c.Error);
      EXPECT_EQ(Events.Versions.size(), c.Records);
      EXPECT_EQ(Events.Successes.size(), c.Error == 0 ? 1u : 0u);
      if (c.Error == 0) EXPECT_EQ(Events.Successes[0], pcReqVersion);
      else EXPECT_EQ(Events.Errors.at(0), Client->ErrorText(c.Error));
    }
  // The record's values as sent.
  Reset();
  Server.Push(THttpTestServer::Text(200, "0\n" + Record(kProgram, "2.5.1") + kEnd));
  Client->RequestVersion(kProgram);
  Finish();
  ASSERT_EQ(Events.Versions.size(), 1u);
  const TPUSVersionInfo& v = Events.Versions[0];
  EXPECT_EQ(v.GUID, kProgram);
  // Each part of the version takes one byte, from the highest down, and a part that is not given
  // is 0: 2.5.1 becomes 02 05 01 00. This is also why 1.256 is refused, as 256 does not fit a
  // byte.
  EXPECT_EQ(v.Version, 0x02050100u);
  // 2 November 2026, 14:30: day 46328 since 30 December 1899.
  EXPECT_NEAR(v.Date, 46328 + 14.5 / 24, 1e-9);
  EXPECT_EQ(v.Text1, "setup");
  EXPECT_EQ(v.Number1, 42);
  EXPECT_EQ(v.Text2, "t2");
  // This is the record's ninth line. The value -7 arriving here shows that the lines t3 and t4
  // before it were counted, though they are not compared.
  EXPECT_EQ(v.Number2, -7);
}

// Separates the three sources of an error code: the HTTP status, the service's own status line and
// the client's internal codes. A 404 with the body "0\n" still ends as 404, so a status line that
// reports success does not cover up an HTTP error. The same 404 with an empty body ends as
// pusInvalidReply. The capped reply is two bytes too long, as "0\n" comes on top of kPUSMaxReply
// characters.
TEST_F(PUSClient, HttpErrorsAndCapsGiveTheirMessages) {
  struct TCase {
    const char* Name;
    THttpTestServer::TReply Reply;
    int32_t Error;
    // Only a part of the message is compared, so the wording around it may change.
    const char* InMessage;
  } cases[] = {
      {"503 with a body", THttpTestServer::Text(503, "busy"), 503, "overloaded"},
      {"404 with a body", THttpTestServer::Text(404, "0\n"), 404, "could not process the request"},
      {"407 with a body", THttpTestServer::Text(407, "proxy"), 407, "Proxy authentication required."},
      {"404 without one", THttpTestServer::Text(404, ""), pusInvalidReply, "internal error"},
      {"a status code of no message of its own", THttpTestServer::Text(200, "7\n"), 7,
       "could not process the request"},
      {"a reply over the cap", THttpTestServer::Text(200, "0\n" + std::string(kPUSMaxReply, 'x')), pusInvalidReply,
       "internal error"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    Server.Push(c.Reply);
    Client->RequestHistory(kProgram);
    Finish();
    EXPECT_EQ(Client->Error(), c.Error);
    ASSERT_EQ(Events.Errors.size(), 1u);
    EXPECT_NE(Events.Errors[0].find(c.InMessage), std::string::npos) << Events.Errors[0];
  }
}

TEST_F(PUSClient, AnUnreachableServiceCannotBeConnectedTo) {
  // A closed port, a host that cannot exist, no address at all, and a
  // server that never answers (its time-out shortened).
  const std::string closed = [] {
    // The server lives only inside the lambda. Its address stays well formed after it is gone, but
    // nobody listens on the port any more.
    THttpTestServer gone;
    return gone.Url("/pus/pus.php");
  }();
  // One silent reply is enough for the loop, because only the last of the four addresses leads to
  // this server.
  Server.Push(THttpTestServer::Silent());
  for (const std::string url : {closed, std::string("http://update.invalid/pus/pus.php"), std::string(""),
                                Server.Url("/pus/pus.php")}) {
    SCOPED_TRACE(url);
    Reset();
    Client->SetURL(url);
    Client->SetTimeOuts(5, 2);
    Client->RequestVersion(kProgram);
    Finish();
    EXPECT_EQ(Client->Error(), pusConnectFailed);
    ASSERT_EQ(Events.Errors.size(), 1u);
    // rfind with position 0 tests whether the message starts with this sentence; more detail may
    // follow it.
    EXPECT_EQ(Events.Errors[0].rfind("Could not connect to the Program Update Server.", 0), 0u);
  }
}

TEST_F(PUSClient, NothingComesAfterAbort) {
  // Aborted while the server is silent, and from inside a record's event
  // of a reply that goes on.
  Server.Push(THttpTestServer::Silent());
  Client->RequestVersion(kProgram);
  // Abort has to hit a command under way, so the test first waits until the server holds the
  // request.
  ASSERT_TRUE(RunUntil([&] { return Server.Requests().size() == 1; }));
  Client->Abort();
  EXPECT_FALSE(Client->Busy());
  RunFor(300);
  EXPECT_EQ(Events.Ends(), 0u);

  // Written byte by byte, the second record is still on its way when the first one raises its
  // event, so the abort falls in the middle of a reply.
  Server.Push(THttpTestServer::Text(200, "0\n" + Record(kProgram, "1.0") + Record(kOther, "1.0") + kEnd,
                                    TMode::OneByte));
  Client->OnRequestVersion = TReqVersionEvent();
  int records = 0;
  struct TAborter {
    TPUSClient* C;
    int* N;
    // Calls Abort while the client is still inside its own event, so the client must go on
    // correctly after a handler has ended the command.
    void Version(TObject*, int32_t, int32_t, TPUSVersionInfo&) { ++*N, C->Abort(); }
  } aborter;
  aborter.C = Client.get(), aborter.N = &records;
  Client->OnRequestVersion = MakeDelegate<&TAborter::Version>(&aborter);
  Client->RequestVersion(TGUIDsArray{kProgram, kOther});
  ASSERT_TRUE(RunUntil([&] { return records > 0; }));
  RunFor(300);
  EXPECT_EQ(records, 1);
  // Only the version delegate was replaced. Success and error still lead to Events, so 0 means
  // that the aborted command raised neither.
  EXPECT_EQ(Events.Ends(), 0u);
}

TEST_F(PUSClient, TheHistoryIsTakenWholeUpToItsEndByte) {
  struct TCase {
    const char* Name;
    std::string Body;
    int32_t Error;
    // Null means that no history event may come, while an empty string means that one must come
    // with an empty text. After a stray byte behind the end byte the history "h" is still raised,
    // followed by the error.
    const char* History;
  } cases[] = {
      {"lines kept", "0\n<p>one</p>\n<p>two\r\n</p>" + kEnd, 0, "<p>one</p>\n<p>two\r\n</p>"},
      {"empty", "0\n" + kEnd, 0, ""},
      {"a byte after the end", "0\nh" + kEnd + "x", pusInvalidReply, "h"},
      {"no end byte", "0\nh", pusInvalidReply, nullptr},
  };
  for (const TCase& c : cases)
    for (TMode mode : {TMode::Whole, TMode::OneByte}) {
      SCOPED_TRACE(c.Name);
      Reset();
      Server.Push(THttpTestServer::Text(200, c.Body, mode));
      Client->RequestHistory(kProgram);
      Finish();
      EXPECT_EQ(Client->Error(), c.Error);
      ASSERT_EQ(Events.Histories.size(), c.History ? 1u : 0u);
      if (c.History) EXPECT_EQ(Events.Histories[0], c.History);
    }
  // The history question names a single GUID as g, without the count and the index that the
  // version question uses. back() picks the last request, since the list holds those of the
  // earlier cases too.
  EXPECT_EQ(Server.Requests().back().Body, "c=vh&g=%7B3C9A71D2%2D0B4E%2D4F6A%2D9D21%2D7E58C40A1F93%7D");
}

// Writes one file as the service sends it: a name line, a line with the decimal size, then the raw
// bytes. No end byte follows, because the data may hold any byte value and the size alone tells
// where it ends.
std::string FileReply(const std::string& Name, const std::string& Data) {
  return Name + "\n" + std::to_string(Data.size()) + "\n" + Data;
}

TEST_F(PUSClient, AFileArrivesInChunksIntoTheDownloadFolder) {
  const std::string data(3000, 'u');
  // The second half is held back until the first has been reported, so
  // the chunks are seen however the reads of a busy machine fall.
  Server.Push(THttpTestServer::Text(200, "0\n" + FileReply("setup-2.5.run", data), TMode::Halves));
  Client->RequestUpdateFile(kProgram);
  // Also stops waiting when the command has already ended, so an early error shows up at once and
  // not as a time-out.
  ASSERT_TRUE(RunUntil([&] { return !Events.Files.empty() || Events.Ends() > 0; }));
  Server.ReleaseHalf();
  Finish();
  ASSERT_EQ(Client->Error(), 0) << Events.Errors.at(0);
  ASSERT_GE(Events.Files.size(), 2u);
  // Each report must be further on than the one before, so no chunk is reported twice.
  for (size_t i = 1; i < Events.Files.size(); ++i) EXPECT_GT(Events.Files[i].Progress, Events.Files[i - 1].Progress);
  const auto& last = Events.Files.back();
  EXPECT_EQ(last.Progress, 3000);
  EXPECT_EQ(last.Size, 3000);
  EXPECT_EQ(last.Index, 1);
  EXPECT_EQ(last.Count, 1);
  EXPECT_EQ(last.Name, Folder.string() + "/setup-2.5.run");
  std::ifstream in(last.Name, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), data);
  struct stat st{};
  ASSERT_EQ(::stat(last.Name.c_str(), &st), 0);
  // The mask keeps only the permission bits; 0600 is read and write for the owner and nothing for
  // anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "never executable, never shared";
  EXPECT_EQ(Server.Requests()[0].Body.substr(0, 12), "c=uf&gc=1&g0");
}

TEST_F(PUSClient, FileNamesStayInsideTheFolderOrAreRefused) {
  struct TCase {
    std::string Line;
    // The name is what follows the last slash, backslash or drive colon. What remains is refused
    // when it is empty, starts with a dot or holds a control character: "a/." leaves "." and is
    // refused, and so is ".bashrc".
    const char* Kept;  // null: refused
  } cases[] = {
      {"../../x", "x"},       {"/etc/passwd", "passwd"}, {"C:\\Temp\\setup.exe", "setup.exe"},
      {"d:update", "update"}, {".bashrc", nullptr},       {"", nullptr},
      {"..", nullptr},        {"a/.", nullptr},           {"bad\x01name", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    Reset();
    Server.Push(THttpTestServer::Text(200, "0\n" + FileReply(c.Line, "abc")));
    Client->RequestUpdateFile(kProgram);
    Finish();
    std::vector<std::string> inside;
    // Listing the folder, instead of looking for the expected name, also shows a file that was
    // kept under some other name.
    for (const auto& e : fs::directory_iterator(Folder)) inside.push_back(e.path().filename().string());
    if (c.Kept) {
      EXPECT_EQ(Client->Error(), 0);
      EXPECT_EQ(inside, std::vector<std::string>{c.Kept});
    } else {
      EXPECT_EQ(Client->Error(), pusInvalidReply);
      EXPECT_TRUE(inside.empty());
    }
    // Empties the folder for the next case, whose listing must show its own file only.
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
}

TEST_F(PUSClient, BrokenDownloadsLeaveNoFile) {
  // In the first case 10 bytes are announced and 5 arrive. In the second the file itself is
  // complete, yet it must be gone again because the reply goes wrong after it. The size "1O" ends
  // in the letter O.
  struct TCase {
    const char* Name;
    std::string Body;
    int32_t Error;
    size_t FilesLeft;
  } cases[] = {
      {"cut off midway", "0\nsetup.run\n10\nabcde", pusInvalidReply, 0},
      {"a byte after the last file", "0\n" + FileReply("setup.run", "abc") + "!", pusInvalidReply, 0},
      {"a size that is no number", "0\nsetup.run\n1O\nabc", pusInvalidReply, 0},
      {"a size above the cap", "0\nsetup.run\n" + std::to_string(kPUSMaxFileSize + 1) + "\n", pusInvalidReply, 0},
      {"size 0", "0\nsetup.run\n0\n", 0, 0},
      {"a file already there", "0\n" + FileReply("there", "new"), pusCannotWrite, 1},
  };
  for (const TCase& c : cases)
    for (TMode mode : {TMode::Whole, TMode::OneByte}) {
      SCOPED_TRACE(c.Name);
      Reset();
      fs::remove_all(Folder);
      fs::create_directories(Folder);
      // Made anew for each run, with content that differs from the reply's, so that overwriting or
      // deleting the existing file would be noticed.
      std::ofstream(Folder / "there") << "old";
      Server.Push(THttpTestServer::Text(200, c.Body, mode));
      Client->RequestUpdateFile(kProgram);
      Finish();
      EXPECT_EQ(Client->Error(), c.Error);
      // Holds for the successful case as well: a file of size 0 ends without an error and still
      // creates nothing.
      EXPECT_FALSE(fs::exists(Folder / "setup.run"));
      std::ifstream in(Folder / "there");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
      if (c.Error == pusCannotWrite)
        EXPECT_NE(Events.Errors.at(0).find((Folder / "there").string()), std::string::npos);
    }
  // Size 0 is reported as complete without a file.
  Reset();
  // A file without data still raises one event, with 0 of 0 bytes, so a handler must not divide by
  // the size.
  Server.Push(THttpTestServer::Text(200, "0\nempty.run\n0\n"));
  Client->RequestUpdateFile(kProgram);
  Finish();
  ASSERT_EQ(Events.Files.size(), 1u);
  EXPECT_EQ(Events.Files[0].Progress, 0);
  EXPECT_EQ(Events.Files[0].Size, 0);
  EXPECT_FALSE(fs::exists(Folder / "empty.run"));
}

}  // namespace
