// The session server program's window hosting a session on loopback: real
// sockets, the window's 250 ms status timer running on the Qt event loop
// (offscreen unless QT_QPA_PLATFORM says otherwise), at most 16 users of
// one address so that every client of this machine may join.
//
// BM_WindowRelaysStates/joined/refused: `joined` raw clients join and send
// a 60-byte boat state 15 times a second for three seconds, each on its
// own schedule spread over one period; `refused` more clients ask to join
// the full session and ask again every second meanwhile. The clients'
// thread waits on all their sockets at once between its sends. Reports the
// p50 and p99 time from a state's send to the arrival of its relay at
// another client, the relays delivered (of every state times the others),
// and the server's CPU time per joined client in percent of one core, taken
// thread by thread from the kernel's accounts: the session host's receive
// thread (the threads the start made), the window's thread (its timers and
// the states' bookkeeping; its loop waits blocked), and their sum
// (server_cpu_pct_per_client, every thread but the clients'). Compare p99
// at 16 clients with udp_bench's BM_StatesIntoOneSocket/32 of the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/prog_info.h"
#include "foundation/registry_settings.h"
#include "platform/net/testing/qt_event_loop.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/forms.h"
#include "server/app/frm_connection.h"
#include "server/app/frm_server.h"
#include "server/app/number_edit.h"
#include "server/app/server_dialogs.h"
#include "server/testing/headless_simulator.h"
#include "server/testing/raw_session_client.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of CPU each thread of the process has used, by thread id: user
// and system time from /proc/self/task/<id>/stat (clock ticks).
std::map<long, double> ThreadCpuSeconds() {
  std::map<long, double> out;
  const double tick = double(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(e.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks: the fields follow the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
      if (i == 14) utime = std::stod(f);
      if (i == 15) {
        stime = std::stod(f);
        break;
      }
    }
    out[std::stol(e.path().filename().string())] = (utime + stime) / tick;
  }
  return out;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// The program's settings and data in a folder of the run's, the window
// layer once. Answers the (empty) sceneries folder.
const std::string& PrepareProgram() {
  static std::string sceneries;
  if (!sceneries.empty()) return sceneries;
  const fs::path home = fs::temp_directory_path() / ("kv_server_program_bench_" + std::to_string(::getpid()));
  fs::remove_all(home);
  for (const char* d : {"config", "data", "cache", "run", "sceneries"}) fs::create_directories(home / d);
  fs::permissions(home / "run", fs::perms::owner_all);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  SetMainRegistryKeys("Ondrevik Helm Server Bench", "1");
  auto* info = new TProgInfo("Ondrevik Helm", TGUID{}, 0x01000000, false, 0);
  info->ProgramFolder = home.string() + "/";
  // The environment page shows the delivered cloud previews.
  const fs::path clouds = fs::path(KV_SOURCE_DIR) / "content/resource/environment";
  fs::create_directories(home / "resource/environment");
  for (const auto& e : fs::directory_iterator(clouds))
    if (e.path().filename().string().rfind("cloud", 0) == 0 && e.path().extension() == ".tga")
      fs::copy_file(e.path(), home / "resource/environment" / e.path().filename(), fs::copy_options::overwrite_existing);
  SetProgInfo(info);
  SetServerMessageBox([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrNo; });
  Application()->EnsureInitialized();
  sceneries = (home / "sceneries").string();
  return sceneries;
}

// The clients' side, all on one thread of its own.
struct TClients {
  TClients(int Joined, int Refused, uint16_t Port) {
    for (int i = 0; i < Joined + Refused; ++i) {
      // The refused from an address of their own: beside 16 joined users
      // their address would be over its limit and get no answer at all.
      All.push_back(std::make_unique<TRawSessionClient>(i < Joined ? 0x7F000001 : 0x7F000002, Port, FClock));
      Ids.push_back(255);
    }
    FJoined = Joined;
  }

  std::vector<uint8_t> Join(int i) {
    return EncodeMessage(TestJoinRequest(ServerApplicationGUID, "User" + std::to_string(i), uint32_t(100 + i)));
  }

  void Run(double Seconds) {
    ThreadId = long(syscall(SYS_gettid));
    const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    // The joins: the first ones are taken, the rest refused.
    for (int i = 0; i < int(All.size()); ++i) All[size_t(i)]->Send(Join(i));
    for (const auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
      int answered = 0;
      for (int i = 0; i < int(All.size()); ++i) {
        TRawSessionClient& c = *All[size_t(i)];
        c.Pump();
        c.Tick();
        for (const auto& m : c.Got)
          if (m.size() > 1 && m[0] == uint8_t(TMessageType::ServerAckJoin)) Ids[size_t(i)] = m[1];
        answered += Ids[size_t(i)] != 255 || c.Count(TMessageType::ServerNackJoin) > 0;
      }
      if (answered == int(All.size())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < FJoined; ++i) JoinedOk += Ids[size_t(i)] != 255;
    for (auto& c : All) c->Got.clear();

    // The states, each client on its own phase; the refused ask again
    // every second. Between sends the thread waits on every client's
    // socket at once, as a client's receive thread waits on its own, so
    // that a relay is taken (and timed) as it arrives.
    constexpr double kRate = 15.0;
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds));
    const auto period = std::chrono::duration<double>(1.0 / kRate);
    auto dueAt = [&](int i, int round) {
      return t0 + std::chrono::duration_cast<Clock::duration>(period * (round + double(i) / FJoined));
    };
    // A client's transport round (resends, keep-alives) every 5 ms.
    constexpr auto kTickPeriod = std::chrono::milliseconds(5);
    std::vector<int> nextRound(size_t(FJoined), 0);
    auto nextRetry = t0 + std::chrono::seconds(1);
    auto nextTick = t0 + kTickPeriod;
    std::vector<pollfd> fds;
    for (auto& c : All) fds.push_back({c->Handle(), POLLIN, 0});
    for (auto now = t0; now < end; now = Clock::now()) {
      auto wake = std::min({end, nextRetry, nextTick});
      for (int i = 0; i < FJoined; ++i) {
        if (Ids[size_t(i)] == 255) continue;
        int& round = nextRound[size_t(i)];
        if (now >= dueAt(i, round)) {
          ++round;
          All[size_t(i)]->Send(TestBoatState(Ids[size_t(i)], FClock.GetWallTime(), 60), false);
          ++Sent;
        }
        wake = std::min(wake, dueAt(i, round));
      }
      if (now >= nextRetry) {
        for (int i = FJoined; i < int(All.size()); ++i) All[size_t(i)]->Send(Join(i));
        nextRetry += std::chrono::seconds(1);
      }
      if (now >= nextTick) {
        for (auto& c : All) c->Tick();
        nextTick += kTickPeriod;
      }
      const auto wait = std::max(Clock::duration::zero(), wake - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
      const timespec timeout{time_t(ns / 1000000000), long(ns % 1000000000)};
      if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0) continue;
      for (size_t i = 0; i < All.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        TRawSessionClient& c = *All[i];
        c.Pump();
        const double arrived = FClock.GetWallTime();
        for (const auto& m : c.Got) {
          if (m.size() < 10 || m[0] != uint8_t(TMessageType::BoatStateFull) || int(i) >= FJoined) continue;
          double stamp = 0;
          std::memcpy(&stamp, &m[2], sizeof stamp);
          Latencies.push_back(arrived - stamp);
        }
        c.Got.clear();
      }
    }
    Cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  }

  TSteadyTransportClock FClock;
  std::vector<std::unique_ptr<TRawSessionClient>> All;
  std::vector<uint8_t> Ids;
  int FJoined = 0;
  int JoinedOk = 0;
  uint64_t Sent = 0;
  std::vector<double> Latencies;  // s
  double Cpu = 0;                 // s
  long ThreadId = 0;
};

void BM_WindowRelaysStates(benchmark::State& state) {
  const int joined = int(state.range(0)), refused = int(state.range(1));
  constexpr double kSeconds = 3.0;
  const std::string& sceneries = PrepareProgram();
  for (auto _ : state) {
    TFormOHX1Server w(nullptr, sceneries);
    w.MaxUsersPerAddress = 16;
    w.FrameConnection->ComboBoxConnectionType->SetItemIndex(2);
    w.FrameConnection->EditPlayerCount->SetValue(joined);
    w.FrameConnection->ComboBoxPort->SetText(std::to_string(FreeUdpPort()));
    const std::map<long, double> beforeStart = ThreadCpuSeconds();
    w.ActionServerStart->Execute();
    if (!w.Running()) {
      state.SkipWithError("the server did not start");
      return;
    }
    TClients clients(joined, refused, w.Server()->Port());
    const std::map<long, double> cpu0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    // The window's loop runs until the clients' thread says it is done
    // (or a minute has passed): blocked between the window's own events,
    // so that its thread's account holds the window's work alone.
    {
      QEventLoop loop;
      QTimer::singleShot(60000, &loop, &QEventLoop::quit);
      std::thread thread([&] {
        clients.Run(kSeconds);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
      });
      loop.exec();
      thread.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::map<long, double> cpu1 = ThreadCpuSeconds();
    w.ActionServerStop->Execute();
    // Thread by thread: the clients' thread is the test's, the threads the
    // start made are the session host's, the process's own id the window's.
    double receive = 0, window = 0, serverCpu = 0;
    for (const auto& [id, seconds] : cpu1) {
      if (id == clients.ThreadId) continue;
      const auto was = cpu0.find(id);
      const double used = seconds - (was == cpu0.end() ? 0.0 : was->second);
      serverCpu += used;
      if (id == long(getpid())) window += used;
      if (!beforeStart.count(id)) receive += used;
    }

    const double expected = double(clients.Sent) * std::max(0, clients.JoinedOk - 1);
    state.counters["joined"] = clients.JoinedOk;
    state.counters["p50_us"] = Percentile(clients.Latencies, 0.50) * 1e6;
    state.counters["p99_us"] = Percentile(clients.Latencies, 0.99) * 1e6;
    state.counters["delivered_pct"] = expected > 0 ? 100.0 * double(clients.Latencies.size()) / expected : 0;
    auto perClient = [&](double Seconds) {
      return clients.JoinedOk > 0 ? 100.0 * Seconds / elapsed / clients.JoinedOk : 0.0;
    };
    state.counters["server_cpu_pct_per_client"] = perClient(serverCpu);
    state.counters["receive_thread_cpu_pct_per_client"] = perClient(receive);
    state.counters["window_thread_cpu_pct_per_client"] = perClient(window);
  }
}
BENCHMARK(BM_WindowRelaysStates)
    ->Args({8, 0})
    ->Args({16, 0})
    ->Args({16, 16})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
