// The whole environment per frame: a two-wave sea with wind foam and
// breaking crests, the sky
// dome under a noon sun, four cloud layers, the wind layer and a hull
// throwing spray as it runs to and fro ahead of the camera, stepped at
// 0.02 s. BM_SprayStep times one hull spray step at N particles (after
// 8 s, when the spray has filled up) without a device. BM_EnvironmentFrame
// steps the scene and draws it through the off-screen device at 1024 x 768
// on Mesa's software renderer (the present waits for the frame): wall time
// is the frame time, CPU time this thread's share; also particles, breaker
// particles and draw calls per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "environment/cloud_layers.h"
#include "environment/environment_frames.h"
#include "environment/ext_scene.h"
#include "environment/hydro_engine.h"
#include "environment/hydro_test_meshes.h"
#include "environment/sky_dome.h"
#include "environment/spray.h"
#include "environment/wave_field.h"
#include "environment/wind_layer.h"
#include "platform/graphics/gl_device.h"

namespace {

const std::string kTextures = std::string(KV_SOURCE_DIR) + "/content/resource/environment/";

class TEnvironmentRig {
 public:
  TEnvironmentRig(int SprayParticles, bool WithDevice) {
    if (WithDevice) {
      System = CreateOffscreenGraphicsSystem(&Error);
      if (!System) return;
      List = std::make_unique<TD3DDeviceList>(640, 800, 480, 600, 0, 3, 0, 0, System.get());
      if (List->GetCount() == 0) {
        Error = "no device";
        return;
      }
      View.Width = 1024, View.Height = 768;
      D3D = std::make_unique<TDirect3D>(nullptr, nullptr, nullptr, nullptr,
                                        MakeDelegate<&TEnvironmentRig::Render3D>(this), nullptr);
      D3D->SetDeviceList(List.get());
      D3D->SetViewer(&View);
      D3D->Initialize();
    }
    Scene = std::make_unique<TExtScene>(nullptr);
    TWaveRecord sea;
    sea.WaveMode = wmGiven;
    // Low enough that the crests of the default waves break.
    sea.Breaking = 0.05f;
    Scene->WaveEngine().SetWaveParams(sea);
    Scene->SetWindSpeed(8);
    Scene->SetWindSpeedVar(0.3f);
    Frames = CreateEnvironmentFrames(*Scene);
    Frames.WaveField->SetWaterTextureFile(kTextures + "wave.tga");
    Frames.WaveField->SetSprayTextureFile(kTextures + "particle.tga");
    Frames.WaveField->SetSprayRes(SprayParticles);
    Frames.SkyDome->SetSunTextureFile(kTextures + "sun.tga");
    Frames.Clouds->SetTextureFolder(kTextures);
    Frames.WindLayer->SetTextureFile(kTextures + "windlayer.tga");
    Frames.WindLayer->SetVisible(true);
    const TCloudLayerSlot slots[kCloudLayerSlots] = {{800, 0, 1}, {2000, 1, 1}, {4000, 2, 1}, {7000, 3, 1}};
    Scene->SetCloudLayers(slots);
    // A round hull of 3 m, 25 m ahead of the camera.
    Hull = new TD3DFrame(Scene.get());
    Hull->SetParent(Scene.get());
    Hull->SetPosition({25, 0, 0});
    Engine.Water.Surface = &Scene->WaveEngine();
    Engine.SetOptions(hoDynamic | hoWaterline);
    const TTestMesh mesh = MakeSphereMesh({0, 0, 0}, 1.5f, 32, 15);
    Engine.SetMesh(mesh.VertexCount(), sizeof(TCoord3D), mesh.Vertices.data(), mesh.IndexCount(),
                   mesh.Indices.data());
    Spray = Frames.WaveField->AddSpray(Hull, &Engine, 3, 1);
    if (D3D) Scene->SetDirect3D(D3D.get());
    Info.DT = 0.02f;
    Info.Rate = 50;
    // Noon at the origin, early spring.
    Info.DateTime = 46100.5;
    PlaceHull();
    Engine.KeepPreviousPositions();
    PlaceHull();
    Scene->StartSimulationTree(Info);
  }

  ~TEnvironmentRig() {
    Spray.reset();
    if (Scene) Scene->SetDirect3D(nullptr);
    Scene.reset();
    D3D.reset();
  }

  // The hull runs to and fro along the view at up to 6 m/s.
  void StepHull() {
    Info.Time += Info.DT;
    Info.DateTime += Info.DT / 86400.0;
    Engine.KeepPreviousPositions();
    Hull->SetPosition({25 + 12 * std::sin(0.5 * Info.Time), 4 * std::sin(0.2 * Info.Time), 0});
    PlaceHull();
    TD3DMatrixDbl inv;
    Hull->GetInverseWorldMatrix(inv);
    THydroForces f;
    Engine.CalcForces(inv, hmWater, Info.Rate, f);
  }

  // Draw false: the step alone (filling the spray before timing).
  void Frame(bool Draw = true) {
    StepHull();
    AimCamera();
    Scene->PreSimulateTree();
    Scene->SimulateTree(Info);
    if (!D3D || !Draw) return;
    AimCamera();
    D3D->Render();
  }

  // 3 m above the water, looking north and 8° down: the sea below the
  // horizon, the sky and clouds above it. Rows: right (east), up,
  // forward, position.
  void AimCamera() {
    if (!D3D) return;
    const double p = -8 * 3.14159265358979 / 180, s = std::sin(p), c = std::cos(p);
    const TD3DMatrixDbl m{0, 1, 0, 0, -s, 0, c, 0, c, 0, s, 0, 0, 0, 3, 1};
    if (TCamera* camera = Scene->ActiveCamera()) camera->SetWorldMatrix(m);
    D3D->Camera().SetCameraMatrix(m);
  }

  void Render3D(TObject*) { Scene->Render(); }

  std::string Error;
  std::unique_ptr<IGfxSystem> System;
  std::unique_ptr<TD3DDeviceList> List;
  TFakeForm Form;
  TFakeView View{&Form};
  std::unique_ptr<TDirect3D> D3D;
  std::unique_ptr<TExtScene> Scene;
  TEnvironmentFrames Frames;
  TD3DFrame* Hull = nullptr;
  THydroEngine Engine;
  std::unique_ptr<TSpray> Spray;
  TSimInfo Info{};

 private:
  void PlaceHull() {
    TD3DMatrixDbl w;
    Hull->GetWorldMatrix(w);
    Engine.TransformVertices(w);
  }
};

void BM_SprayStep(benchmark::State& state) {
  TEnvironmentRig rig(int(state.range(0)), false);
  for (int n = 0; n < 400; ++n) rig.Frame();
  TSimInfo info = rig.Info;
  for (auto _ : state) {
    state.PauseTiming();
    rig.StepHull();
    info = rig.Info;
    state.ResumeTiming();
    rig.Spray->Simulate(info);
  }
  state.counters["particles"] = rig.Spray->ActiveCount();
  state.counters["sources"] = rig.Spray->SourceCount();
}
BENCHMARK(BM_SprayStep)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_EnvironmentFrame(benchmark::State& state) {
  TEnvironmentRig rig(int(state.range(0)), true);
  if (!rig.D3D) {
    state.SkipWithError(("no OpenGL context can be made: " + rig.Error).c_str());
    return;
  }
  for (int n = 0; n < 400; ++n) rig.Frame(false);
  TGfxFrameStats stats{};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    rig.Frame();
    stats = rig.D3D->DeviceInterface()->GetLastFrameStats();
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  state.counters["ms/frame"] = state.iterations() ? ms / double(state.iterations()) : 0.0;
  state.counters["particles"] = rig.Spray->ActiveCount();
  state.counters["breakers"] = rig.Frames.WaveField->Breakers().ActiveCount();
  state.counters["draws/frame"] = stats.DrawCalls;
  state.counters["sea drawn"] = rig.Frames.WaveField->Visible();
}
// A fixed count of frames: on the software renderer a frame takes long.
BENCHMARK(BM_EnvironmentFrame)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
