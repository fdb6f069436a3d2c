// An HTTP server inside the test program, on a free loopback port, that
// plays scripted replies: whole, in 1-byte writes, not at all (it reads the
// request and stays silent), or by closing the connection. It records
// every request it reads. One thread serves the connections in turn;
// silent connections stay open until the server goes.
//
//   THttpTestServer server;
//   server.Push(THttpTestServer::Text(200, "16777216\n"));
//   ... client posts to server.Url("/lobby/server.php") ...
//   ASSERT_TRUE(server.WaitForRequests(1));
//   EXPECT_EQ(server.Requests()[0].Body, "c=rv&vr=16777216");
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class THttpTestServer {
 public:
  enum class TMode : uint8_t {
    Whole,    // the reply in one write
    OneByte,  // the reply one byte per write
    Halves,   // the reply's first half, then the rest once ReleaseHalf()
              // is called: a reader sees it in two parts however busy
              // the machine is
    Silent,   // read the request, never answer
    Close,    // close the connection before reading anything
  };
  struct TReply {
    TMode Mode = TMode::Whole;
    // The bytes sent as they are (status line, headers and body).
    std::string Raw;
  };
  struct TRequest {
    std::string Method, Target;
    // Header lines as received, without the request line.
    std::vector<std::string> Headers;
    std::string Body;

    // The value of header `name` (case-insensitive), or empty.
    std::string Header(const std::string& name) const {
      for (const auto& h : Headers) {
        const auto colon = h.find(':');
        if (colon == std::string::npos || colon != name.size()) continue;
        if (strncasecmp(h.c_str(), name.c_str(), colon) != 0) continue;
        std::size_t v = colon + 1;
        while (v < h.size() && h[v] == ' ') ++v;
        return h.substr(v);
      }
      return {};
    }
  };

  // A reply with a status, a plain-text body and its length.
  static TReply Text(int status, const std::string& body, TMode mode = TMode::Whole) {
    return {mode, "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/plain\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
  }
  static TReply Silent() { return {TMode::Silent, {}}; }
  static TReply Close() { return {TMode::Close, {}}; }

  THttpTestServer() {
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0) throw std::runtime_error("THttpTestServer: socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FListen, 16) != 0 ||
        getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      close(FListen);
      throw std::runtime_error("THttpTestServer: bind failed");
    }
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~THttpTestServer() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
    for (int fd : FHeld) close(fd);
    close(FListen);
  }
  THttpTestServer(const THttpTestServer&) = delete;
  THttpTestServer& operator=(const THttpTestServer&) = delete;

  uint16_t Port() const { return FPort; }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
  }

  // Queues the reply for the next connection; the last one queued is
  // repeated when the queue runs dry (no reply queued: 404).
  void Push(TReply reply) {
    std::lock_guard<std::mutex> lock(FMutex);
    FReplies.push_back(std::move(reply));
  }

  std::vector<TRequest> Requests() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRequests;
  }
  std::size_t Connections() const { return FConnections.load(); }
  // Lets a Halves reply send its second half.
  void ReleaseHalf() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FHalfReleased = true;
    }
    FChanged.notify_all();
  }

  // Waits until `count` requests were read (or `count` connections taken,
  // for Close replies).
  bool WaitForRequests(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(30)) const {
    std::unique_lock<std::mutex> lock(FMutex);
    return FChanged.wait_for(lock, timeout, [&] { return FRequests.size() >= count; });
  }
  bool WaitForConnections(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(30)) const {
    std::unique_lock<std::mutex> lock(FMutex);
    return FChanged.wait_for(lock, timeout, [&] { return FConnections.load() >= count; });
  }

  // A loopback port on which nothing listens (bound and released at once).
  static uint16_t UnusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
  }

 private:
  TReply NextReply() {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FReplies.empty()) return FLast ? *FLast : Text(404, "");
    FLast = FReplies.front();
    FReplies.pop_front();
    return *FLast;
  }

  void Serve() {
    while (!FStop) {
      pollfd p{FListen, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const TReply reply = NextReply();
      {
        std::lock_guard<std::mutex> lock(FMutex);
        ++FConnections;
      }
      FChanged.notify_all();
      if (reply.Mode == TMode::Close) {
        close(fd);
        continue;
      }
      TRequest request;
      const bool read = ReadRequest(fd, request);
      if (read) {
        std::lock_guard<std::mutex> lock(FMutex);
        FRequests.push_back(std::move(request));
      }
      FChanged.notify_all();
      if (reply.Mode == TMode::Silent) {
        FHeld.push_back(fd);
        continue;
      }
      if (read) Send(fd, reply);
      close(fd);
    }
  }

  // Reads the head and a body of Content-Length bytes; false when the
  // client went or the server stops first.
  bool ReadRequest(int fd, TRequest& r) {
    std::string data;
    std::size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
      if (!ReadMore(fd, data)) return false;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < headEnd;) {
      std::size_t e = data.find("\r\n", at);
      if (e == std::string::npos || e > headEnd) e = headEnd;
      lines.push_back(data.substr(at, e - at));
      at = e + 2;
    }
    if (lines.empty()) return false;
    const std::string& first = lines[0];
    const auto sp1 = first.find(' '), sp2 = first.rfind(' ');
    r.Method = first.substr(0, sp1);
    r.Target = sp1 < sp2 ? first.substr(sp1 + 1, sp2 - sp1 - 1) : std::string();
    r.Headers.assign(lines.begin() + 1, lines.end());
    const std::string length = r.Header("Content-Length");
    const std::size_t want = std::strtoul(length.c_str(), nullptr, 10);
    r.Body = data.substr(headEnd + 4);
    while (r.Body.size() < want)
      if (!ReadMore(fd, r.Body)) return false;
    return true;
  }

  bool ReadMore(int fd, std::string& into) {
    for (;;) {
      if (FStop) return false;
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, 20);
      if (ready == 0) continue;
      if (ready < 0) return false;
      char buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      into.append(buf, static_cast<std::size_t>(n));
      return true;
    }
  }

  void Send(int fd, const TReply& reply) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::size_t step = reply.Mode == TMode::OneByte ? 1 : reply.Raw.size();
    const std::size_t half = reply.Mode == TMode::Halves ? reply.Raw.size() / 2 : reply.Raw.size();
    for (std::size_t at = 0; at < reply.Raw.size();) {
      if (at == half) {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait_for(lock, std::chrono::seconds(30), [&] { return FHalfReleased || FStop.load(); });
        FHalfReleased = false;
      }
      const std::size_t end = at < half ? half : reply.Raw.size();
      const ssize_t n = send(fd, reply.Raw.data() + at, std::min(step, end - at), MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  int FListen = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  bool FHalfReleased = false;
  std::atomic<std::size_t> FConnections{0};
  mutable std::mutex FMutex;
  mutable std::condition_variable FChanged;
  std::deque<TReply> FReplies;
  std::optional<TReply> FLast;
  std::vector<TRequest> FRequests;
  // Connections of silent replies, closed with the server.
  std::vector<int> FHeld;
  std::thread FThread;
};
