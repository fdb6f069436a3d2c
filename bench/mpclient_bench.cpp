// The session client's receiving side per frame: remote boat states at
// 15 Hz decoded into the users' buffers and applied to their boats: first
// with a stand-in boat that eases its position and heading towards the
// record, then with boats of the boat model (box barges with a hull)
// through TBoatNetLink, their remote smoothing stepped in the same frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/box_meshes.h"
#include "boat/hulls.h"
#include "environment/ext_scene.h"
#include "foundation/number_packing.h"
#include "multiplayer/boat_net_link.h"
#include "multiplayer/mp_client.h"
#include "multiplayer/testing/transport_fakes.h"

namespace {

class TManualSource final : public IClockSource {
 public:
  int64_t Counter() override { return 0; }
  int64_t Frequency() override { return 1000000000; }
  double UtcNow() override { return 46000; }
  double LocalOffset() override { return 0; }
};

// Position, packed angles and a few part states, eased each frame.
class TEasedBoat final : public IBoatNetState {
 public:
  double X = 0, Y = 0, Heading = 0, TX = 0, TY = 0, THeading = 0;
  float Parts[24] = {};
  void WriteNetState(TWireWriter&, uint32_t&, const TSimInfo&) override {}
  void ReadNetState(TWireReader& r, const TNetStateStamp& s) override {
    TX = r.F64();
    TY = r.F64();
    THeading = r.U16() * (2 * M_PI / 65536.0);
    for (float& p : Parts) p = r.F32();
    const double k = 1.0 / (1.0 + (s.TargetTime - s.TimeStamp));
    X += (TX - X) * k;
    Y += (TY - Y) * k;
    Heading += std::remainder(THeading - Heading, 2 * M_PI) * k;
  }
};

class TBenchClient final : public TClient {
 public:
  using TClient::TClient;
  void Feed(const uint8_t* m, uint16_t n) {
    TLockGuard g(Lock());
    HandleSessionMessage(m, n);
  }
};

void BM_RemoteBoatsPerFrame(benchmark::State& state) {
  const int boats = static_cast<int>(state.range(0));
  TManualClock transport;
  TManualSource source;
  TSimClock sim(source);
  TBenchClient client(nullptr, nullptr, TGUID{}, TGUID{}, sim, transport);
  std::vector<TEasedBoat> models(static_cast<size_t>(boats));
  for (int i = 0; i < boats; ++i) {
    TUserInfo info;
    info.UserId = static_cast<uint8_t>(i + 1);
    uint8_t b[128];
    TWireWriter w(b, sizeof b);
    info.Write(w);
    client.Feed(b, static_cast<uint16_t>(w.Length()));
    TLockGuard g(client.Lock());
    client.FindUser(static_cast<uint8_t>(i + 1))->Boat = &models[static_cast<size_t>(i)];
  }
  // At 60 frames per second and 15 Hz, a quarter of the frames carry one
  // state of every boat; this measures such a frame, all states included.
  uint8_t message[256];
  TSimInfo info;
  double t = 0;
  for (auto _ : state) {
    t += 1.0 / 15.0;
    for (int i = 0; i < boats; ++i) {
      TWireWriter w(message, sizeof message);
      TBoatStateHeader{9, static_cast<uint8_t>(i + 1), t, kBoatStatePartsFollow}.Write(w);
      w.F64(t * 3 + i);
      w.F64(t * 2 - i);
      w.U16(static_cast<uint16_t>(i * 977));
      for (int p = 0; p < 24; ++p) w.F32(static_cast<float>(p) * 0.5f);
      client.Feed(message, static_cast<uint16_t>(w.Length()));
    }
    info.Time = t;
    client.ProcessLocked(info);
    benchmark::DoNotOptimize(models.data());
  }
  state.counters["boats"] = boats;
}
BENCHMARK(BM_RemoteBoatsPerFrame)->Arg(15)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_RemoteModelBoatsPerFrame(benchmark::State& state) {
  const int boats = static_cast<int>(state.range(0));
  RegisterBoatClasses();
  SetSendPeriod(1.0f / 15);
  TManualClock transport;
  TManualSource source;
  TSimClock sim(source);
  TBenchClient client(nullptr, nullptr, TGUID{}, TGUID{}, sim, transport);
  TExtScene scene(nullptr);
  scene.SetPhysicsEnabled(true);
  TBoatList list;
  std::vector<std::unique_ptr<TBoatNetLink>> links;
  TSimInfo info{};
  info.DT = 1.0f / 60;
  info.Rate = 60;
  scene.StartSimulationTree(info);
  std::vector<TCoord3D> v;
  std::vector<uint16_t> idx;
  MakeBoxMesh(-5, -2, 0, 5, 2, 2, 4, v, idx);
  for (int i = 0; i < boats; ++i) {
    auto* boat = new TBoat(nullptr);
    auto* parts = new TBoatFrames(boat);
    parts->SetMass(20000);
    parts->SetParent(boat);
    auto* hull = new THull(boat);
    hull->SetHullMesh(v, idx);
    hull->SetParent(parts);
    list.AddBoat(&scene, boat, 20.0 * i, 0, 0);
    boat->SetRemotePlayer("user", i + 1);
    links.push_back(std::make_unique<TBoatNetLink>(*boat));
    TUserInfo user;
    user.UserId = static_cast<uint8_t>(i + 1);
    uint8_t b[128];
    TWireWriter w(b, sizeof b);
    user.Write(w);
    client.Feed(b, static_cast<uint16_t>(w.Length()));
    TLockGuard g(client.Lock());
    client.FindUser(static_cast<uint8_t>(i + 1))->Boat = links.back().get();
  }
  // Every fourth frame of 60 carries one state of every boat (15 Hz); the
  // measured frame takes them in and smooths every boat.
  uint8_t message[256];
  int frame = 0;
  for (auto _ : state) {
    info.Time += info.DT;
    if (frame++ % 4 == 0)
      for (int i = 0; i < boats; ++i) {
        TWireWriter w(message, sizeof message);
        TBoatStateHeader{9, static_cast<uint8_t>(i + 1), info.Time, kBoatStatePartsFollow}.Write(w);
        w.F32(static_cast<float>(20.0 * i + 3 * info.Time));
        w.F32(static_cast<float>(2 * info.Time));
        w.F32(-0.5f);
        for (int k = 0; k < 3; ++k) w.U16(PackAngle(0.1f * k));
        w.Zeros(6 + 10 + 4);
        client.Feed(message, static_cast<uint16_t>(w.Length()));
      }
    client.ProcessLocked(info);
    scene.PreSimulateTree();
    scene.SimulateTree(info);
  }
  state.counters["boats"] = boats;
  // How far the last boat trails the sender's track (3 m/s along x).
  const TBoat& last = links.back()->Boat();
  state.counters["lag_m"] = 20.0 * (boats - 1) + 3 * info.Time - last.Position().x;
  ResetSendTiming();
}
BENCHMARK(BM_RemoteModelBoatsPerFrame)->Arg(15)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
