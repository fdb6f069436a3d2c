// The HTTP client seam: one request at a time per call, many at once per
// client. Window-free code (the web lobby client, the update service) talks
// to this interface; the window layer fills it with a client driven by its
// event loop (platform/net/qt).
//
// Every completion runs later, on the client's thread, from its event loop:
// never inside Start, never on another thread. An aborted request raises
// nothing. Redirects are not followed: a 3xx reply is handed back as it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct THttpHeader {
  std::string Name;
  std::string Value;
};

struct THttpRequest {
  // "GET", "POST", "PUT", "HEAD", ...; upper case.
  std::string Method = "GET";
  // http:// or https:// only; any other scheme fails the request.
  std::string Url;
  // Sent as the request body (not for GET and HEAD).
  std::string Body;
  // Extra header lines, e.g. {"Content-Type", "application/x-www-form-urlencoded"}.
  std::vector<THttpHeader> Headers;
  // Empty: no User-Agent line.
  std::string UserAgent;
  // Seconds to establish the connection (TCP and TLS), and for the whole
  // exchange. Finite and positive; anything else takes the default.
  double ConnectTimeoutSeconds = 5.0;
  double TotalTimeoutSeconds = 15.0;
  // Most body bytes accepted; a longer reply fails with TooLarge.
  std::size_t ReplyCap = 1024 * 1024;
  // When set, each body chunk goes here as it arrives (on the client's
  // thread) and THttpResult::Body stays empty. It may abort the request.
  std::function<void(std::string_view)> OnData;
  // When set, runs once with the reply's status code just before OnData
  // receives the first body chunk (a reader may treat an error page apart
  // from a reply); not at all for a reply without a body. It may abort.
  std::function<void(long Status)> OnStatus;
};

enum class THttpError : uint8_t {
  None,      // a reply came (any status)
  BadUrl,    // not an http or https address, or not a well-formed one
  Connect,   // the host did not resolve or refused the connection
  TimedOut,  // the connect or the total time-out passed
  TooLarge,  // the body passed ReplyCap
  Transfer,  // anything else: reset, malformed reply, TLS failure
};

struct THttpResult {
  THttpError Error = THttpError::None;
  // The reply's status code; 0 when no status line arrived.
  long Status = 0;
  // The reply body (empty when OnData took it).
  std::string Body;
  // English text of the failure for the user; empty on success. Never holds
  // the request body or the reply.
  std::string ErrorText;

  bool Ok() const { return Error == THttpError::None && Status >= 200 && Status < 300; }
};

using THttpRequestId = uint64_t;

class IHttpClient {
 public:
  virtual ~IHttpClient() = default;
  // Starts the request and returns its id (never 0). `done` runs exactly
  // once unless the request is aborted or the client destroyed first.
  virtual THttpRequestId Start(THttpRequest request, std::function<void(THttpResult)> done) = 0;
  // Ends the request without raising its completion. Unknown or finished
  // ids are ignored; callable from inside any of the client's callbacks.
  virtual void Abort(THttpRequestId id) = 0;
};

// The name of an error for messages and tests.
inline const char* HttpErrorName(THttpError e) {
  switch (e) {
    case THttpError::None: return "None";
    case THttpError::BadUrl: return "BadUrl";
    case THttpError::Connect: return "Connect";
    case THttpError::TimedOut: return "TimedOut";
    case THttpError::TooLarge: return "TooLarge";
    case THttpError::Transfer: return "Transfer";
  }
  return "?";
}
