/*
 * Checks the client against a scripted HTTP server on a loopback port, covering replies, failures,
 * time-outs, aborts and streaming. The server answers on its own thread, while the client moves
 * only when the test's event loop runs, so each test starts requests and then waits with RunUntil.
 * Where nothing may happen, RunFor gives a stray completion time to show up before the call count
 * is checked.
 */
#include "platform/net/qt/qt_http_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <optional>

#include "platform/net/testing/http_test_server.h"
#include "platform/net/testing/qt_event_loop.h"

namespace {

using TMode = THttpTestServer::TMode;

// The initialiser registers the environment before main runs the tests; GoogleTest takes ownership
// of it, so nothing here deletes it.
const auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TCoreApplicationEnvironment);

THttpRequest Post(const std::string& url, const std::string& body) {
  THttpRequest r;
  r.Method = "POST";
  r.Url = url;
  r.Body = body;
  r.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  r.UserAgent = "Test 3";
  return r;
}

// Records a request's completion and how often it ran. The callback from Done() holds this
// object's address, so the object must stay in place for as long as the completion can run.
struct TOutcome {
  std::optional<THttpResult> Result;
  int Calls = 0;
  auto Done() {
    return [this](THttpResult r) {
      ++Calls;
      Result = std::move(r);
    };
  }
};

// Error and Ok() are separate matters: 302, 404 and 500 are replies and give Error None, but only
// the 2xx cases are Ok().
TEST(QtHttpClient, RepliesArriveWholeAndByteByByteWithTheirStatus) {
  struct TCase {
    TMode Mode;
    int Status;
    std::string Body;
    bool Ok;
  };
  const TCase cases[] = {
      {TMode::Whole, 200, "16777216\n", true},
      {TMode::OneByte, 200, "3\nline\n", true},
      {TMode::Whole, 204, "", true},
      {TMode::Whole, 404, "not here", false},
      {TMode::OneByte, 500, "oops", false},
      // A redirect is handed back, not followed.
      {TMode::Whole, 302, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Status);
    THttpTestServer server;
    server.Push(THttpTestServer::Text(c.Status, c.Body, c.Mode));
    TQtHttpClient client;
    TOutcome out;
    client.Start(Post(server.Url("/lobby/server.php"), "c=rv&vr=16777216"), out.Done());
    ASSERT_TRUE(RunUntil([&] { return out.Calls > 0; }));
    EXPECT_EQ(out.Result->Error, THttpError::None) << out.Result->ErrorText;
    EXPECT_EQ(out.Result->Status, c.Status);
    EXPECT_EQ(out.Result->Body, c.Body);
    EXPECT_EQ(out.Result->Ok(), c.Ok);
    // Already 0 here, because Deliver takes the transfer out of the map before it runs the
    // completion.
    EXPECT_EQ(client.Running(), 0u);
    EXPECT_EQ(server.Connections(), 1u);
  }
}

// Sends a POST and then a GET through the same client. Only one reply is queued; the server
// repeats it for the second connection.
TEST(QtHttpClient, SendsMethodTargetHeadersAndBody) {
  THttpTestServer server;
  server.Push(THttpTestServer::Text(200, "ok"));
  TQtHttpClient client;
  TOutcome out;
  THttpRequest r = Post(server.Url("/lobby/server.php"), "c=rs&un=&pg=%7B1%7D");
  r.Headers.push_back({"X-Extra", "yes"});
  client.Start(r, out.Done());
  ASSERT_TRUE(RunUntil([&] { return out.Calls > 0; }));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/lobby/server.php");
  EXPECT_EQ(requests[0].Body, "c=rs&un=&pg=%7B1%7D");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].Header("User-Agent"), "Test 3");
  EXPECT_EQ(requests[0].Header("X-Extra"), "yes");
  // Header() gives an empty string for a missing header, so this checks that no Expect line was
  // sent.
  EXPECT_EQ(requests[0].Header("Expect"), "");

  THttpRequest get;
  get.Url = server.Url("/file.txt");
  TOutcome out2;
  client.Start(get, out2.Done());
  ASSERT_TRUE(RunUntil([&] { return out2.Calls > 0; }));
  EXPECT_EQ(server.Requests().at(1).Method, "GET");
  EXPECT_EQ(server.Requests().at(1).Header("User-Agent"), "");
}

TEST(QtHttpClient, FailuresAreResultsWithTheirKind) {
  struct TCase {
    const char* Name;
    THttpTestServer::TReply Reply;
    std::size_t Cap;
    THttpError Error;
  };
  const std::string big(5000, 'x');
  // The cap is reached in two ways. With a Content-Length of 5000 and a cap of 4999 curl refuses
  // the reply by its length; without a length, WriteCallback stops it. At a cap of exactly 5000
  // the test 5000 > 5000 is false and the body passes.
  const TCase cases[] = {
      {"over the cap with its length", THttpTestServer::Text(200, big), 4999, THttpError::TooLarge},
      {"over the cap byte by byte", THttpTestServer::Text(200, big, TMode::OneByte), 100, THttpError::TooLarge},
      {"over the cap without a length",
       {TMode::Whole, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big}, 1000, THttpError::TooLarge},
      {"at the cap", THttpTestServer::Text(200, big), 5000, THttpError::None},
      {"closed before a reply", THttpTestServer::Close(), 1000, THttpError::Transfer},
      {"not HTTP", {TMode::Whole, "hello\r\n\r\n"}, 1000, THttpError::Transfer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THttpTestServer server;
    server.Push(c.Reply);
    TQtHttpClient client;
    TOutcome out;
    THttpRequest r = Post(server.Url(), "a=1");
    r.ReplyCap = c.Cap;
    client.Start(r, out.Done());
    ASSERT_TRUE(RunUntil([&] { return out.Calls > 0; }));
    EXPECT_EQ(out.Result->Error, c.Error) << out.Result->ErrorText;
    EXPECT_FALSE(c.Error != THttpError::None && out.Result->ErrorText.empty());
    if (c.Error != THttpError::None) {
      EXPECT_EQ(out.Result->Body, "");
    }
    EXPECT_EQ(out.Calls, 1);
  }
}

// Both requests run at once on one client, so the refused one must not disturb the one still
// waiting.
TEST(QtHttpClient, ASilentServerTimesOutAndAClosedPortRefuses) {
  THttpTestServer server;
  server.Push(THttpTestServer::Silent());
  TQtHttpClient client;
  TOutcome silent, refused;
  THttpRequest r = Post(server.Url(), "c=rv");
  r.TotalTimeoutSeconds = 1.0;
  QElapsedTimer clock;
  clock.start();
  client.Start(r, silent.Done());
  THttpRequest closed = Post("http://127.0.0.1:" + std::to_string(THttpTestServer::UnusedPort()) + "/", "c=rv");
  client.Start(closed, refused.Done());
  ASSERT_TRUE(RunUntil([&] { return silent.Calls > 0 && refused.Calls > 0; }));
  EXPECT_EQ(silent.Result->Error, THttpError::TimedOut);
  // The limit is 1000 ms; the lower bound leaves 100 ms for timer inaccuracy.
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_EQ(refused.Result->Error, THttpError::Connect);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(QtHttpClient, AddressesOtherThanHttpFailLaterNotInsideStart) {
  const char* urls[] = {"ftp://127.0.0.1/x", "file:///etc/passwd", "http://a b/", "", "gopher://h/",
                        "HTTPS://"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    TQtHttpClient client;
    TOutcome out;
    THttpRequest r;
    r.Url = url;
    EXPECT_NE(client.Start(r, out.Done()), 0u);
    // The event loop has not run since Start, so the failure must still be waiting in the queue.
    EXPECT_EQ(out.Calls, 0);
    ASSERT_TRUE(RunUntil([&] { return out.Calls > 0; }));
    EXPECT_EQ(out.Result->Error, THttpError::BadUrl);
  }
  // A header line break would smuggle a second header.
  TQtHttpClient client;
  TOutcome out;
  THttpRequest r;
  r.Url = "http://127.0.0.1:1/";
  r.Headers = {{"X", "a\r\nInjected: 1"}};
  client.Start(r, out.Done());
  ASSERT_TRUE(RunUntil([&] { return out.Calls > 0; }));
  EXPECT_EQ(out.Result->Error, THttpError::BadUrl);
}

TEST(QtHttpClient, AnAbortedRequestRaisesNothing) {
  THttpTestServer server;
  server.Push(THttpTestServer::Silent());
  TQtHttpClient client;
  TOutcome out;
  const THttpRequestId id = client.Start(Post(server.Url(), "c=rv"), out.Done());
  // Waits until the server has read the request, so that the abort meets a transfer under way.
  ASSERT_TRUE(RunUntil([&] { return server.Requests().size() == 1; }));
  client.Abort(id);
  // A second abort of the same id, and one of an id never given out, must do nothing.
  client.Abort(id);
  client.Abort(12345);
  EXPECT_EQ(client.Running(), 0u);
  RunFor(200);
  EXPECT_EQ(out.Calls, 0);

  // Aborted before the loop ever ran: not even a bad address reports.
  THttpRequest bad;
  bad.Url = "ftp://x/";
  TOutcome out2;
  // The bad address is already a finished result with its delivery queued; the abort removes it,
  // and Deliver then finds nothing to run.
  client.Abort(client.Start(bad, out2.Done()));
  RunFor(100);
  EXPECT_EQ(out2.Calls, 0);
}

// The first completion aborts the second request and then destroys the client while Deliver is
// still on the call stack. Deliver must notice this through its copy of `alive` and return.
TEST(QtHttpClient, CompletionsMayAbortOthersAndDestroyTheClient) {
  THttpTestServer server;
  server.Push(THttpTestServer::Text(200, "a"));
  auto client = std::make_unique<TQtHttpClient>();
  TOutcome second;
  THttpRequestId secondId = 0;
  bool firstDone = false;
  // The lambda reads secondId by reference; it is set in time because no completion runs before
  // the event loop does.
  client->Start(Post(server.Url(), "1"), [&](THttpResult) {
    firstDone = true;
    client->Abort(secondId);
    client.reset();
  });
  secondId = client->Start(Post(server.Url(), "2"), second.Done());
  ASSERT_TRUE(RunUntil([&] { return firstDone; }));
  RunFor(200);
  EXPECT_EQ(second.Calls, 0);
}

TEST(QtHttpClient, DestroyingTheClientDropsItsRequests) {
  THttpTestServer server;
  server.Push(THttpTestServer::Silent());
  TOutcome out;
  {
    TQtHttpClient client;
    client.Start(Post(server.Url(), "1"), out.Done());
    ASSERT_TRUE(RunUntil([&] { return server.Requests().size() == 1; }));
  }
  // `out` outlives the client, so a late completion would be counted here rather than write to a
  // dead object.
  RunFor(200);
  EXPECT_EQ(out.Calls, 0);
}

TEST(QtHttpClient, ChunksGoToOnDataWhichMayAbort) {
  THttpTestServer server;
  server.Push(THttpTestServer::Text(200, "abcdef", TMode::OneByte));
  TQtHttpClient client;
  std::string streamed;
  TOutcome out;
  THttpRequest r = Post(server.Url(), "1");
  r.OnData = [&](std::string_view chunk) { streamed += chunk; };
  client.Start(r, out.Done());
  ASSERT_TRUE(RunUntil([&] { return out.Calls > 0; }));
  EXPECT_EQ(streamed, "abcdef");
  EXPECT_EQ(out.Result->Body, "");
  EXPECT_TRUE(out.Result->Ok());

  // The cap counts streamed bytes too (here without a length to refuse
  // early); an abort from a chunk ends the request quietly.
  streamed.clear();
  TOutcome capped, aborted;
  server.Push({TMode::OneByte, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabcdef"});
  // With single-byte chunks "abc" is taken and "d" is refused, as 1 > 3 - 3. curl may pass several
  // bytes at once and a chunk is refused whole, so fewer than 3 bytes may be streamed.
  r.ReplyCap = 3;
  client.Start(r, capped.Done());
  ASSERT_TRUE(RunUntil([&] { return capped.Calls > 0; }));
  EXPECT_EQ(capped.Result->Error, THttpError::TooLarge);
  EXPECT_LE(streamed.size(), 3u);

  THttpRequestId id = 0;
  r.ReplyCap = 1000;
  // Runs inside curl, so Abort only marks the transfer; `id` is set by then, since no chunk
  // arrives during Start.
  r.OnData = [&](std::string_view) { client.Abort(id); };
  id = client.Start(r, aborted.Done());
  // The third request is the aborted one. Running() leaves out marked transfers, so it drops to 0
  // with no completion having run.
  ASSERT_TRUE(RunUntil([&] { return server.Requests().size() == 3 && client.Running() == 0; }));
  RunFor(100);
  EXPECT_EQ(aborted.Calls, 0);
}

// "gone" is sent one byte at a time, yet its status must appear once, in front. The 503 reply has
// no body, so neither callback runs and the status comes only with the result.
TEST(QtHttpClient, OnStatusTellsTheStatusOnceBeforeTheFirstChunk) {
  THttpTestServer server;
  server.Push(THttpTestServer::Text(404, "gone", TMode::OneByte));
  server.Push(THttpTestServer::Text(503, ""));
  TQtHttpClient client;
  std::string seen;
  TOutcome body, empty;
  THttpRequest r = Post(server.Url(), "1");
  r.OnStatus = [&](long Status) { seen += "[" + std::to_string(Status) + "]"; };
  r.OnData = [&](std::string_view chunk) { seen += chunk; };
  client.Start(r, body.Done());
  ASSERT_TRUE(RunUntil([&] { return body.Calls > 0; }));
  EXPECT_EQ(seen, "[404]gone");
  EXPECT_EQ(body.Result->Status, 404);
  seen.clear();
  client.Start(r, empty.Done());
  ASSERT_TRUE(RunUntil([&] { return empty.Calls > 0; }));
  EXPECT_EQ(seen, "");
  EXPECT_EQ(empty.Result->Status, 503);
}

}  // namespace
