/*
 * Runs HTTP requests through one curl multi handle without a thread of its own. Start checks a
 * request, sets up an easy handle and gives it to curl; from then on the event loop moves it
 * along. Socket notifiers and a timer, set as curl's callbacks ask, call Action, which lets curl
 * work and then collects what has finished. Results wait in the transfer map until a queued
 * Deliver runs their completions. OnStatus and OnData run earlier, inside curl, so an abort from
 * them only marks the transfer.
 */
#include "platform/net/qt/qt_http_client.h"

#include <curl/curl.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace {

// curl_global_init sets up state for the whole process, so it runs once however many clients are
// created.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Milliseconds for curl from a time-out in seconds; a value that is not
// finite and positive takes the default, and a day is the most.
long TimeoutMs(double seconds, double fallback) {
  if (!std::isfinite(seconds) || seconds <= 0) seconds = fallback;
  // Rounding up matters for tiny values: 0.0004 s is 0.4 ms and becomes 1, while a 0 would make
  // curl drop the limit or use its own. The cap, 86,400,000 ms, fits a 32-bit long.
  return static_cast<long>(std::ceil(std::min(seconds, 86400.0) * 1000.0));
}

// Only `s` is folded to lower case, so `prefix` must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (std::size_t i = 0; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
// characters.
bool HasControlOrBlank(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// The reason a request cannot be sent, or empty.
std::string CheckRequest(const THttpRequest& r) {
  if (!(StartsWithNoCase(r.Url, "http://") || StartsWithNoCase(r.Url, "https://")) || HasControlOrBlank(r.Url))
    return "The address is not an http or https address.";
  if (r.Method.empty() ||
      !std::all_of(r.Method.begin(), r.Method.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    return "The request method is not valid.";
  for (const auto& h : r.Headers)
    if (h.Name.empty() || HasLineBreak(h.Name) || HasLineBreak(h.Value) || h.Name.find(':') != std::string::npos)
      return "A request header is not valid.";
  if (HasLineBreak(r.UserAgent)) return "A request header is not valid.";
  return {};
}

}  // namespace

// One client's state, shared by curl's callbacks, the notifiers and the public methods without a
// lock, so all of them must run on the client's thread.
struct TQtHttpClient::TImpl {
  // One request from Start to its completion. curl holds the addresses of this object, its error
  // buffer and the request's body, so it must neither move nor go before its easy handle.
  struct TTransfer {
    THttpRequestId Id = 0;
    CURL* Easy = nullptr;
    curl_slist* Headers = nullptr;
    THttpRequest Request;
    std::function<void(THttpResult)> Done;
    THttpResult Result;
    // Set when the body passed the cap (the write callback then stops curl).
    bool TooLarge = false;
    // Set by an abort inside one of curl's callbacks; the transfer is then
    // dropped once curl returns.
    bool Aborted = false;
    // The result is known and waits to be delivered.
    bool Finished = false;
    // Body bytes received so far (also when OnData takes them).
    std::size_t Received = 0;
    // OnStatus has run.
    bool StatusTold = false;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
  };
  struct TSocket {
    std::unique_ptr<QSocketNotifier> Read, Write;
  };

  CURLM* Multi = nullptr;
  // Owns the timer and the queued deliveries: both end with it.
  QObject Context;
  QTimer Timer;
  std::map<curl_socket_t, TSocket> Sockets;
  // Notifiers curl dropped while one of them may be signalling; freed at
  // the next delivery and with the client.
  std::vector<std::unique_ptr<QSocketNotifier>> Retired;
  std::map<THttpRequestId, std::unique_ptr<TTransfer>> Transfers;
  THttpRequestId NextId = 1;
  // Depth of calls into curl: aborts inside them are deferred.
  int InCurl = 0;
  bool DeliveryQueued = false;
  // Cleared when the client goes; a delivery holds a copy.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

  TImpl() {
    InitCurlOnce();
    Multi = curl_multi_init();
    curl_multi_setopt(Multi, CURLMOPT_SOCKETFUNCTION, &TImpl::SocketCallback);
    curl_multi_setopt(Multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(Multi, CURLMOPT_TIMERFUNCTION, &TImpl::TimerCallback);
    curl_multi_setopt(Multi, CURLMOPT_TIMERDATA, this);
    Timer.setSingleShot(true);
    // CURL_SOCKET_TIMEOUT tells curl that its timer ran out, not that a socket is ready; this is
    // also what sets a newly added transfer going.
    QObject::connect(&Timer, &QTimer::timeout, &Context, [this] { Action(CURL_SOCKET_TIMEOUT, 0); });
  }

  // curl wants the easy handles removed before the multi handle is cleaned up. Removing them can
  // call SocketCallback, which uses Sockets and Retired, so those are cleared afterwards.
  ~TImpl() {
    while (!Transfers.empty()) Remove(Transfers.begin()->first);
    Sockets.clear();
    Retired.clear();
    curl_multi_cleanup(Multi);
  }

  static int SocketCallback(CURL*, curl_socket_t s, int what, void* userp, void*) {
    auto* self = static_cast<TImpl*>(userp);
    if (what == CURL_POLL_REMOVE) {
      self->RetireSocket(s);
      return 0;
    }
    TSocket& sock = self->Sockets[s];
    const bool read = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool write = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    self->Watch(sock.Read, s, QSocketNotifier::Read, CURL_CSELECT_IN, read);
    self->Watch(sock.Write, s, QSocketNotifier::Write, CURL_CSELECT_OUT, write);
    return 0;
  }

  // Switches one direction of a socket on or off. The notifier is kept for reuse and connected
  // only when made; a second connection would call Action twice for each signal.
  void Watch(std::unique_ptr<QSocketNotifier>& n, curl_socket_t s, QSocketNotifier::Type type, int event, bool on) {
    if (!on) {
      if (n) n->setEnabled(false);
      return;
    }
    if (!n) {
      n = std::make_unique<QSocketNotifier>(static_cast<qintptr>(s), type);
      QObject::connect(n.get(), &QSocketNotifier::activated, &Context, [this, s, event] { Action(s, event); });
    }
    n->setEnabled(true);
  }

  // The system may soon give the same number to a new socket, so the old notifiers are disabled,
  // disconnected and taken out of the map: a stale signal must not reach curl under that number.
  void RetireSocket(curl_socket_t s) {
    auto it = Sockets.find(s);
    if (it == Sockets.end()) return;
    for (auto* n : {&it->second.Read, &it->second.Write})
      if (*n) {
        (*n)->setEnabled(false);
        QObject::disconnect(n->get(), nullptr, &Context, nullptr);
        Retired.push_back(std::move(*n));
      }
    Sockets.erase(it);
  }

  static int TimerCallback(CURLM*, long timeoutMs, void* userp) {
    auto* self = static_cast<TImpl*>(userp);
    // A negative time means that curl wants no timer. The upper bound of 2^30 ms, about 12 days,
    // keeps the value within an int.
    if (timeoutMs < 0)
      self->Timer.stop();
    else
      self->Timer.start(static_cast<int>(std::min(timeoutMs, 1L << 30)));
    return 0;
  }

  // Returning anything but the byte count makes curl stop the transfer with a write error; the cap
  // and an abort both end it this way.
  static size_t WriteCallback(char* data, size_t size, size_t count, void* userp) {
    auto* t = static_cast<TTransfer*>(userp);
    const size_t n = size * count;
    if (t->Aborted) return 0;
    // Received never passes ReplyCap, so the subtraction cannot wrap. With a cap of 3 and 3 bytes
    // taken, one more byte gives 1 > 0 and is refused.
    if (n > t->Request.ReplyCap - t->Received) {
      t->TooLarge = true;
      return 0;
    }
    t->Received += n;
    if (t->Request.OnStatus && !t->StatusTold) {
      t->StatusTold = true;
      long status = 0;
      curl_easy_getinfo(t->Easy, CURLINFO_RESPONSE_CODE, &status);
      t->Request.OnStatus(status);
      if (t->Aborted) return 0;
    }
    if (t->Request.OnData) {
      t->Request.OnData(std::string_view(data, n));
      return t->Aborted ? 0 : n;
    }
    t->Result.Body.append(data, n);
    return n;
  }

  void Action(curl_socket_t s, int event) {
    int running = 0;
    ++InCurl;
    curl_multi_socket_action(Multi, s, event, &running);
    --InCurl;
    CollectFinished();
  }

  // Takes curl's finished transfers out of the multi handle and queues
  // their completions; drops transfers aborted meanwhile.
  void CollectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(Multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      TTransfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      if (!t) continue;
      // The result is read before Detach, because removing the easy handle from the multi handle
      // makes `msg` invalid.
      Conclude(*t, msg->data.result);
      Detach(*t);
      t->Finished = true;
    }
    // An aborted transfer is erased even when curl has just reported it done, so the write error
    // its abort caused never becomes a result.
    for (auto it = Transfers.begin(); it != Transfers.end();) {
      if (it->second->Aborted) {
        Detach(*it->second);
        it = Transfers.erase(it);
      } else {
        ++it;
      }
    }
    QueueDelivery();
  }

  // The status is kept on failure too, so a reply stopped at the cap can carry TooLarge together
  // with 200.
  void Conclude(TTransfer& t, CURLcode code) {
    THttpResult& r = t.Result;
    long status = 0;
    curl_easy_getinfo(t.Easy, CURLINFO_RESPONSE_CODE, &status);
    r.Status = status;
    if (code == CURLE_OK) return;
    const std::string detail = t.ErrorBuffer[0] ? t.ErrorBuffer : curl_easy_strerror(code);
    r.Body.clear();
    // The flag is tested first because curl reports a stopped write callback as a plain write
    // error. CURLE_FILESIZE_EXCEEDED covers a Content-Length over the cap, refused before the body
    // arrives.
    if (t.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      r.Error = THttpError::TooLarge;
      r.ErrorText = "The reply is larger than " + std::to_string(t.Request.ReplyCap) + " bytes.";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      r.Error = THttpError::TimedOut;
      r.ErrorText = "The server did not answer in time.";
    } else if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT ||
               code == CURLE_COULDNT_RESOLVE_PROXY) {
      r.Error = THttpError::Connect;
      r.ErrorText = "Could not connect: " + detail;
    } else if (code == CURLE_URL_MALFORMAT) {
      r.Error = THttpError::BadUrl;
      r.ErrorText = "The address is not an http or https address.";
    } else {
      r.Error = THttpError::Transfer;
      r.ErrorText = "The transfer failed: " + detail;
    }
  }

  // Frees curl's side of a transfer; safe to call twice.
  void Detach(TTransfer& t) {
    if (t.Easy) {
      curl_multi_remove_handle(Multi, t.Easy);
      curl_easy_cleanup(t.Easy);
      t.Easy = nullptr;
    }
    if (t.Headers) {
      curl_slist_free_all(t.Headers);
      t.Headers = nullptr;
    }
  }

  void Remove(THttpRequestId id) {
    auto it = Transfers.find(id);
    if (it == Transfers.end()) return;
    Detach(*it->second);
    Transfers.erase(it);
  }

  void QueueDelivery() {
    if (DeliveryQueued) return;
    const bool any = std::any_of(Transfers.begin(), Transfers.end(), [](const auto& e) { return e.second->Finished; });
    // Retired notifiers alone are reason enough for a delivery, since Deliver frees them.
    if (!any && Retired.empty()) return;
    DeliveryQueued = true;
    QMetaObject::invokeMethod(&Context, [this] { Deliver(); }, Qt::QueuedConnection);
  }

  // Runs the completions one by one from the event loop, outside curl and
  // outside any notifier's signal. A completion may abort the others or
  // destroy the client: each is looked up again, and `alive` tells.
  void Deliver();
};

void TQtHttpClient::TImpl::Deliver() {
  // Cleared first, so that requests refused during the completions can queue the next delivery.
  DeliveryQueued = false;
  Retired.clear();
  const std::shared_ptr<bool> alive = Alive;
  std::vector<THttpRequestId> ids;
  for (const auto& [id, t] : Transfers)
    if (t->Finished) ids.push_back(id);
  for (THttpRequestId id : ids) {
    auto it = Transfers.find(id);
    if (it == Transfers.end()) continue;
    // Moved out of the map, so that the completion being run stays alive even when it destroys the
    // client.
    std::unique_ptr<TTransfer> t = std::move(it->second);
    Transfers.erase(it);
    if (t->Done) t->Done(std::move(t->Result));
    if (!*alive) return;
  }
}

TQtHttpClient::TQtHttpClient() : FImpl(std::make_unique<TImpl>()) {}

// Runs before FImpl is destroyed, so a Deliver further up the call stack sees the change through
// its copy.
TQtHttpClient::~TQtHttpClient() { *FImpl->Alive = false; }

THttpRequestId TQtHttpClient::Start(THttpRequest request, std::function<void(THttpResult)> done) {
  TImpl& m = *FImpl;
  auto t = std::make_unique<TImpl::TTransfer>();
  t->Id = m.NextId++;
  t->Done = std::move(done);
  const THttpRequestId id = t->Id;
  if (const std::string problem = CheckRequest(request); !problem.empty()) {
    // A bad method or header is reported as BadUrl too; only the text tells them apart.
    t->Result.Error = THttpError::BadUrl;
    t->Result.ErrorText = problem;
    t->Finished = true;
    t->Request = std::move(request);
    m.Transfers.emplace(id, std::move(t));
    m.QueueDelivery();
    return id;
  }
  t->Request = std::move(request);
  const THttpRequest& r = t->Request;
  CURL* e = curl_easy_init();
  t->Easy = e;
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->ErrorBuffer);
  curl_easy_setopt(e, CURLOPT_URL, r.Url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, TimeoutMs(r.ConnectTimeoutSeconds, 5.0));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, TimeoutMs(r.TotalTimeoutSeconds, 15.0));
  // Lets curl refuse a reply by its Content-Length; WriteCallback covers replies without one. The
  // clamp keeps a huge cap from turning negative.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<std::size_t>(r.ReplyCap, INT64_MAX)));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TImpl::WriteCallback);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  if (!r.UserAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, r.UserAgent.c_str());
  if (r.Method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (r.Method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    // CURLOPT_POSTFIELDS makes the request a POST; for PUT and the like only the method word is
    // replaced.
    if (r.Method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.Method.c_str());
    // The size is given so that the body may hold zero bytes. curl does not copy the body but
    // reads it from t->Request during the transfer.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.Body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.Body.data());
  }
  // No "100 continue" round: many small servers never answer it.
  t->Headers = curl_slist_append(t->Headers, "Expect:");
  for (const auto& h : r.Headers) t->Headers = curl_slist_append(t->Headers, (h.Name + ": " + h.Value).c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->Headers);
  TImpl::TTransfer* raw = t.get();
  m.Transfers.emplace(id, std::move(t));
  ++m.InCurl;
  // Nothing is sent yet: curl asks through TimerCallback for an early call, and the transfer
  // begins from the event loop.
  const CURLMcode added = curl_multi_add_handle(m.Multi, e);
  --m.InCurl;
  if (added != CURLM_OK) {
    m.Detach(*raw);
    raw->Result.Error = THttpError::Transfer;
    raw->Result.ErrorText = std::string("The request could not be started: ") + curl_multi_strerror(added);
    raw->Finished = true;
    m.QueueDelivery();
  }
  return id;
}

void TQtHttpClient::Abort(THttpRequestId id) {
  TImpl& m = *FImpl;
  auto it = m.Transfers.find(id);
  if (it == m.Transfers.end()) return;
  if (m.InCurl > 0) {
    // Inside curl (a body chunk's callback): curl's handle cannot be
    // removed now; it is dropped once curl returns.
    it->second->Aborted = true;
    it->second->Done = nullptr;
    return;
  }
  // This also drops a finished request that still waits for delivery; Deliver then no longer finds
  // it.
  m.Remove(id);
}

// A finished request counts until Deliver takes it out of the map; one aborted inside curl stops
// counting at once.
std::size_t TQtHttpClient::Running() const {
  return static_cast<std::size_t>(std::count_if(FImpl->Transfers.begin(), FImpl->Transfers.end(),
                                                [](const auto& e) { return !e.second->Aborted; }));
}
