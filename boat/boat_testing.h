// Fixtures of the boat tests and benchmark: a box barge built in code on a
// headless environment root scene, stepped at a fixed 0.02 s.
#pragma once

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/fuel_engines.h"
#include "boat/boats.h"
#include "boat/box_meshes.h"
#include "boat/hulls.h"
#include "boat/jet_drive.h"
#include "environment/ext_scene.h"
#include "foundation/matrices.h"

namespace boat_testing {

struct TBargeSetup {
  double Length = 10, Beam = 4, Depth = 2;
  double Mass = 20000;
  // Centre of gravity above the keel and to the side, m.
  double KG = 1.0, CGY = 0;
  // Inertia about the centre of gravity, kg·m²; 0 takes the solid box's.
  double Ixx = 0, Iyy = 0, Izz = 0;
  float Rx0 = 0;
  // Keel below the water when put on it, m.
  float Z0 = 0.4946f;
  float Damping = 0.2f;
  bool AirDrag = true;
  float CShapePlane = 0.26f;
  float WaterlineLen = 10;
  // Quads along each face edge of the mesh.
  int Subdivisions = 1;
};

// Force added by the part at the container's centre of gravity, boat axes.
class TPushPart : public TBoatFrame {
  KV_CLASS(TPushPart, TBoatFrame)
 public:
  explicit TPushPart(TComponent* AOwner) : TBoatFrame(AOwner) {}
  TCoord3DDbl Push{0, 0, 0}, At{0, 0, 0};
  void CalcForces(const TSimInfo& SimInfo) override {
    TBoatFrame::CalcForces(SimInfo);
    AddForceAtPoint(Push, At);
  }
};

// Calm water without wind, stepped at a fixed 0.02 s: the world the boat
// tests float a boat in. Start puts the boat, once she is built, on it.
struct TCalmWater {
  TCalmWater() {
    RegisterBoatClasses();
    TWaveRecord calm;
    calm.WaveMode = wmNone;
    Scene.WaveEngine().SetWaveParams(calm);
    Scene.SetWindSpeed(0);
    Scene.SetPhysicsEnabled(true);
  }
  void Start(TBoat* B) {
    Boat = B;
    if (!Parts) Parts = B->Parts();
    Info.DT = 0.02f;
    Info.Rate = 50;
    Scene.StartSimulationTree(Info);
    List.AddBoat(&Scene, Boat, 0, 0, 0);
  }
  void Step() {
    Info.Time += Info.DT;
    Scene.PreSimulateTree();
    Scene.SimulateTree(Info);
  }
  void Run(double Seconds) {
    for (int n = static_cast<int>(std::lround(Seconds / 0.02)); n > 0; --n) Step();
  }
  // Her first engine run up on its starter (3 s) and then Seconds at full
  // throttle ahead; the engine, or none when it did not start.
  TFuelEngine* MotorAhead(double Seconds) {
    TFuelEngine* engine = Parts->GetEngine(0);
    engine->StartEngine(0);
    Run(3);
    if (!engine->Running()) return nullptr;
    engine->SetThrottle(1);
    Run(Seconds);
    return engine;
  }
  // Every engine of her propulsion units run up on its starter (3 s), out
  // of gear.
  void StartEngines() {
    const int32_t units = Parts->GetPropulsionUnitCount();
    for (int32_t i = 0; i < units; ++i) Parts->GetEngine(i)->StartEngine(0);
    Run(3);
  }
  // The throttles, or the jet levers, all at Value (−1 full astern, 1 full
  // ahead).
  void Drive(float Value) {
    const int32_t units = Parts->GetPropulsionUnitCount();
    for (int32_t i = 0; i < units; ++i) {
      if (TJetUnit* jet = Parts->GetJetUnit(i))
        jet->SetLever(Value);
      else
        Parts->GetEngine(i)->SetThrottle(Value);
    }
  }
  // Her way ahead, m/s.
  double Speed() const { return Boat->BoatVelocity().x; }
  // Her heading, rad, positive towards starboard of the x axis.
  double Heading() {
    TD3DMatrixDbl m;
    Boat->GetWorldMatrix(m);
    return std::atan2(m._12, m._11);
  }
  // Runs for Seconds, calling EachStep after every step, and answers the
  // heading's change, rad, positive towards starboard.
  template <class F>
  double Turn(double Seconds, F&& EachStep) {
    double turned = 0, last = Heading();
    for (int n = static_cast<int>(std::lround(Seconds / 0.02)); n > 0; --n) {
      Step();
      const double h = Heading();
      turned += std::remainder(h - last, 2 * std::numbers::pi);
      last = h;
      EachStep();
    }
    return turned;
  }
  double Turn(double Seconds) {
    return Turn(Seconds, [] {});
  }
  // Depth of the keel (the container's origin) below the still water, m.
  double Draft() {
    TD3DMatrixDbl w;
    Parts->GetWorldMatrix(w);
    TCoord3DDbl keel;
    Multiply4Fast(keel, TCoord3DDbl{0, 0, 0}, w);
    return Scene.WaveEngine().GetHeight(keel) - keel.z;
  }

  TExtScene Scene{nullptr};
  TBoatList List;
  TBoat* Boat = nullptr;
  TBoatFrames* Parts = nullptr;
  TSimInfo Info{};
};

// Puts Boat, loaded from a file, on calm water and runs her Steps steps:
// an empty answer when she stays finite and afloat and moves as a boat
// can, otherwise what she did. A boat is never faster than 30 m/s nor turns
// faster than 10 rad/s, and left alone on calm water she neither sinks nor
// flies: her keel stays within 3 m of where it was put.
inline std::string SailsFiniteAndBounded(TBoat* Boat, int Steps = 40) {
  TCalmWater w;
  w.Start(Boat);
  const double z0 = w.Boat->Position().z;
  for (int n = 0; n < Steps; ++n) {
    w.Step();
    const TCoord3DDbl p = w.Boat->Position(), v = w.Boat->BoatVelocity(), r = w.Boat->Rates();
    const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const double turn = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    char why[160] = "";
    if (!std::isfinite(p.x + p.y + p.z + speed + turn))
      std::snprintf(why, sizeof why, "not finite at step %d", n);
    else if (speed > 30 || turn > 10)
      std::snprintf(why, sizeof why, "at step %d: %.3g m/s, %.3g rad/s", n, speed, turn);
    else if (std::fabs(p.z - z0) > 3)
      std::snprintf(why, sizeof why, "at step %d her keel is %.3g m from where she was put", n, p.z - z0);
    if (*why) return why;
  }
  return {};
}

class TBargeWorld : public TCalmWater {
 public:
  explicit TBargeWorld(const TBargeSetup& Setup) : S(Setup) {
    Boat = new TBoat(nullptr);
    Parts = new TBoatFrames(Boat);
    const double m = S.Mass;
    const double ixx = S.Ixx > 0 ? S.Ixx : m * (S.Beam * S.Beam + S.Depth * S.Depth) / 12;
    const double iyy = S.Iyy > 0 ? S.Iyy : m * (S.Length * S.Length + S.Depth * S.Depth) / 12;
    const double izz = S.Izz > 0 ? S.Izz : m * (S.Length * S.Length + S.Beam * S.Beam) / 12;
    Parts->SetMass(static_cast<float>(m));
    Parts->SetCG({0, S.CGY, S.KG});
    // The file gives the inertia about the container's origin (the keel).
    Parts->SetInertia({ixx + m * (S.CGY * S.CGY + S.KG * S.KG), iyy + m * S.KG * S.KG, izz + m * S.CGY * S.CGY});
    Parts->SetParent(Boat);
    Hull = new THull(Boat);
    std::vector<TCoord3D> v;
    std::vector<uint16_t> i;
    MakeBoxMesh(static_cast<float>(-S.Length / 2), static_cast<float>(-S.Beam / 2), 0, static_cast<float>(S.Length / 2),
            static_cast<float>(S.Beam / 2), static_cast<float>(S.Depth), S.Subdivisions, v, i);
    Hull->SetHullMesh(v, i);
    Hull->SetWaterlineLen(S.WaterlineLen);
    Hull->SetWaterlineWidth(static_cast<float>(S.Beam));
    Hull->SetHydroDamping(S.Damping);
    Hull->SetCShapePlane(S.CShapePlane);
    if (!S.AirDrag) Hull->CwDeck = Hull->CwLong = Hull->CwStem = 0;
    Hull->SetParent(Parts);
    Push = new TPushPart(Boat);
    Push->At = {0, S.CGY, S.KG};
    Push->SetParent(Parts);
    Boat->SetRx0(S.Rx0);
    // With the container's offset, Z0 puts the keel that deep.
    Boat->SetZ0(S.Z0);
    Start(Boat);
  }

  TBargeSetup S;
  THull* Hull = nullptr;
  TPushPart* Push = nullptr;
};

// Hydrostatics of the box barge, from Archimedes and the box's geometry.
struct TBoxHydrostatics {
  double Draft, KB, BM, GM;
  TBoxHydrostatics(const TBargeSetup& S, double Rho = 1011) {
    Draft = S.Mass / (Rho * S.Length * S.Beam);
    KB = Draft / 2;
    BM = S.Beam * S.Beam / (12 * Draft);
    GM = KB + BM - S.KG;
  }
};

}  // namespace boat_testing

// Inline, since every boat test file that pushes a boat includes it.
inline KV_IMPLEMENT_CLASS(boat_testing::TPushPart, TBoatFrame)
