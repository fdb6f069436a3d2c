// The HTTP client on libcurl's multi interface, driven by the Qt event loop
// of the thread that creates it: curl's sockets are watched with socket
// notifiers and its time-outs with a single-shot timer, so that no thread
// is started and every completion runs on that thread.
#pragma once

#include <memory>

#include "platform/net/http_client.h"

class TQtHttpClient final : public IHttpClient {
 public:
  TQtHttpClient();
  // Aborts every running request; none of their completions runs.
  ~TQtHttpClient() override;
  TQtHttpClient(const TQtHttpClient&) = delete;
  TQtHttpClient& operator=(const TQtHttpClient&) = delete;

  THttpRequestId Start(THttpRequest request, std::function<void(THttpResult)> done) override;
  void Abort(THttpRequestId id) override;
  // Requests started and neither finished nor aborted.
  std::size_t Running() const;

  struct TImpl;

 private:
  std::unique_ptr<TImpl> FImpl;
};
