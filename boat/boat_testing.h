// Fixtures of the boat tests and benchmark: a box barge built in code on a
// headless environment root scene, stepped at a fixed 0.02 s.
#pragma once

#include <cmath>
#include <vector>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/hulls.h"
#include "environment/ext_scene.h"
#include "foundation/matrices.h"

namespace boat_testing {

// A closed box from (x0, y0, z0) to (x1, y1, z1), each face split into
// N × N quads of two outward triangles.
inline void MakeBox(float X0, float Y0, float Z0, float X1, float Y1, float Z1, int N,
                    std::vector<TCoord3D>& Vertices, std::vector<uint16_t>& Indices) {
  Vertices.clear(), Indices.clear();
  const float lo[3] = {X0, Y0, Z0}, hi[3] = {X1, Y1, Z1};
  // For each axis a, both faces (side 0 low, 1 high); u and v the other two.
  for (int a = 0; a < 3; ++a)
    for (int side = 0; side < 2; ++side) {
      const int u = (a + 1) % 3, v = (a + 2) % 3;
      const uint16_t base = static_cast<uint16_t>(Vertices.size());
      for (int j = 0; j <= N; ++j)
        for (int i = 0; i <= N; ++i) {
          float p[3];
          p[a] = side ? hi[a] : lo[a];
          p[u] = lo[u] + (hi[u] - lo[u]) * static_cast<float>(i) / static_cast<float>(N);
          p[v] = lo[v] + (hi[v] - lo[v]) * static_cast<float>(j) / static_cast<float>(N);
          Vertices.push_back({p[0], p[1], p[2]});
        }
      for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
          const uint16_t q0 = static_cast<uint16_t>(base + j * (N + 1) + i), q1 = static_cast<uint16_t>(q0 + 1),
                         q2 = static_cast<uint16_t>(q0 + N + 1), q3 = static_cast<uint16_t>(q2 + 1);
          // u × v points along +a: counter-clockwise seen from +a.
          if (side)
            Indices.insert(Indices.end(), {q0, q1, q3, q0, q3, q2});
          else
            Indices.insert(Indices.end(), {q0, q3, q1, q0, q2, q3});
        }
    }
}

struct TBargeSpec {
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

class TBargeWorld {
 public:
  explicit TBargeWorld(const TBargeSpec& Spec) : S(Spec) {
    RegisterBoatClasses();
    TWaveRecord calm;
    calm.WaveMode = wmNone;
    Scene.WaveEngine().SetWaveParams(calm);
    Scene.SetWindSpeed(0);
    Scene.SetPhysicsEnabled(true);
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
    MakeBox(static_cast<float>(-S.Length / 2), static_cast<float>(-S.Beam / 2), 0, static_cast<float>(S.Length / 2),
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
  // Depth of the keel (the container's origin) below the still water, m.
  double Draft() {
    TD3DMatrixDbl w;
    Parts->GetWorldMatrix(w);
    TCoord3DDbl keel;
    Multiply4Fast(keel, TCoord3DDbl{0, 0, 0}, w);
    return Scene.WaveEngine().GetHeight(keel) - keel.z;
  }

  TBargeSpec S;
  TExtScene Scene{nullptr};
  TBoatList List;
  TBoat* Boat = nullptr;
  TBoatFrames* Parts = nullptr;
  THull* Hull = nullptr;
  TPushPart* Push = nullptr;
  TSimInfo Info{};
};

// Hydrostatics of the box barge, from Archimedes and the box's geometry.
struct TBoxHydrostatics {
  double Draft, KB, BM, GM;
  TBoxHydrostatics(const TBargeSpec& S, double Rho = 1011) {
    Draft = S.Mass / (Rho * S.Length * S.Beam);
    KB = Draft / 2;
    BM = S.Beam * S.Beam / (12 * Draft);
    GM = KB + BM - S.KG;
  }
};

}  // namespace boat_testing
