/*
 * Turns a mesh and its pose into fluid forces by summing over the wet part of each triangle.
 * SetMesh builds the triangle records once; each pass then places the vertices, asks the medium's
 * surface for the height over each of them, and cuts the partly wet triangles at that surface.
 * CalcForces drives this and hands whole or cut pieces to AddPiece, which adds to the caller's
 * output. The work arrays are indexed by vertex and shared between the steps, so positions must be
 * set before CalcForces. Dynamic forces also need the positions of the previous step:
 * TransformVertices, KeepPreviousPositions, PrepareVertices, then CalcForces.
 */
#include "environment/hydro_engine.h"

#include <cmath>
#include <cstring>

namespace {

struct TVec {
  double x, y, z;
};

inline TVec V(const TCoord3D& p) { return {p.x, p.y, p.z}; }
inline TVec Sub(const TVec& a, const TVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TVec Cross(const TVec& a, const TVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Dot(const TVec& a, const TVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline void AddTo(TCoord3DDbl& d, const TVec& v, double f = 1) {
  d.x += v.x * f, d.y += v.y * f, d.z += v.z * f;
}

// Sums of one triangle or piece into the wetted or mesh sums.
void AddAreaSums(TAreaSums& S, const THydroTriangle& T) {
  S.Area += T.Area;
  S.ProjAreas.x += T.ProjAreas[0];
  S.ProjAreas.y += T.ProjAreas[1];
  S.ProjAreas.z += T.ProjAreas[2];
  // Centres are gathered as sums weighted by area, or by projected area below, and become
  // positions only in NormaliseAreaSums.
  AddTo(S.Centroid, V(T.Centroid), T.Area);
  S.CentreYZ.y += T.Centroid.y * T.ProjAreas[0], S.CentreYZ.z += T.Centroid.z * T.ProjAreas[0];
  S.CentreXZ.x += T.Centroid.x * T.ProjAreas[1], S.CentreXZ.z += T.Centroid.z * T.ProjAreas[1];
  S.CentreXY.x += T.Centroid.x * T.ProjAreas[2], S.CentreXY.y += T.Centroid.y * T.ProjAreas[2];
}

// A divisor near zero, as when nothing is wet or no face looks along an axis, gives a centre at
// the origin instead of a division by zero.
void Scale(TCoord3DDbl& c, double divisor) {
  if (divisor <= 1e-12) {
    c = {0, 0, 0};
  } else {
    c.x /= divisor, c.y /= divisor, c.z /= divisor;
  }
}

// Call once, after the last triangle: a second call would divide the centres again. The areas
// themselves stay as summed.
void NormaliseAreaSums(TAreaSums& S) {
  Scale(S.Centroid, S.Area);
  Scale(S.CentreYZ, S.ProjAreas.x);
  Scale(S.CentreXZ, S.ProjAreas.y);
  Scale(S.CentreXY, S.ProjAreas.z);
}

void CheckMesh(const char* Where, int32_t VertexCount, int32_t Stride, const uint16_t* Indices, int32_t IndexCount) {
  if (Stride < static_cast<int32_t>(3 * sizeof(float)))
    throw EHydroError("%s: Vertex stride %d is below 12 bytes.", Where, Stride);
  // Indices left over after the last full triple are not checked, since no triangle is built from
  // them: of 8 indices, 6 are checked and 2 triangles made.
  for (int32_t i = 0; i < IndexCount - IndexCount % 3; ++i)
    if (Indices[i] >= VertexCount)
      throw EHydroError("%s: Vertex index %d out of range (%d vertices).", Where, int(Indices[i]), VertexCount);
}

TCoord3D ReadVertex(const void* Vertices, int32_t Stride, int32_t Index) {
  TCoord3D p;
  // Copying bytes puts no alignment demand on the caller's buffer, and widening the index first
  // keeps the offset from overflowing 32 bits.
  std::memcpy(&p, static_cast<const uint8_t*>(Vertices) + static_cast<size_t>(Index) * Stride, sizeof p);
  return p;
}

inline TCoord3D Lerp(const TCoord3D& From, const TCoord3D& To, double T) {
  return {static_cast<float>(From.x + (To.x - From.x) * T), static_cast<float>(From.y + (To.y - From.y) * T),
          static_cast<float>(From.z + (To.z - From.z) * T)};
}

}  // namespace

THydroTriangle MakeHydroTriangle(const TCoord3D& P0, const TCoord3D& P1, const TCoord3D& P2) {
  THydroTriangle t{};
  // The length of this product is twice the area: legs of 1 m along x and y give (0, 0, 1), so an
  // area of 0.5 m² and a normal along +z.
  const TVec c = Cross(Sub(V(P1), V(P0)), Sub(V(P2), V(P0)));
  const double len = std::sqrt(Dot(c, c));
  // A degenerate triangle has no side: a zero normal and no area, never a
  // NaN that would spread into every force.
  if (len > 1e-20) {
    t.Normal = {static_cast<float>(c.x / len), static_cast<float>(c.y / len), static_cast<float>(c.z / len)};
    t.Area = static_cast<float>(len / 2);
  }
  t.ProjAreas[0] = std::fabs(t.Normal.x) * t.Area;
  t.ProjAreas[1] = std::fabs(t.Normal.y) * t.Area;
  t.ProjAreas[2] = std::fabs(t.Normal.z) * t.Area;
  t.Centroid = {(P0.x + P1.x + P2.x) / 3, (P0.y + P1.y + P2.y) / 3, (P0.z + P1.z + P2.z) / 3};
  const TCoord3D& m = t.Centroid;
  // The whole area counts as if it sat at the centroid; the spread of the triangle about its own
  // centroid is not included.
  t.SecondMoments[0] = (m.y * m.y + m.z * m.z) * t.Area;
  t.SecondMoments[1] = (m.x * m.x + m.z * m.z) * t.Area;
  t.SecondMoments[2] = (m.x * m.x + m.y * m.y) * t.Area;
  return t;
}

void CalcMeshMassProperties(const void* Vertices, int32_t VertexCount, int32_t Stride, const uint16_t* Indices,
                            int32_t IndexCount, TAreaSums& Sums, TCoord3D& SecondMoments) {
  // The outputs are cleared before any check, so an empty mesh returns zeros and a refused one
  // leaves zeros behind.
  Sums = TAreaSums{};
  SecondMoments = {0, 0, 0};
  if (!Vertices || !Indices || IndexCount < 3 || VertexCount <= 0) return;
  CheckMesh("CalcMeshMassProperties", VertexCount, Stride, Indices, IndexCount);
  for (int32_t t = IndexCount / 3; t-- > 0;) {
    const uint16_t* ix = Indices + 3 * t;
    const THydroTriangle tri = MakeHydroTriangle(ReadVertex(Vertices, Stride, ix[0]),
                                                 ReadVertex(Vertices, Stride, ix[1]),
                                                 ReadVertex(Vertices, Stride, ix[2]));
    AddAreaSums(Sums, tri);
    SecondMoments.x += tri.SecondMoments[0];
    SecondMoments.y += tri.SecondMoments[1];
    SecondMoments.z += tri.SecondMoments[2];
  }
  NormaliseAreaSums(Sums);
}

THydroEngine::THydroEngine() = default;

void THydroEngine::SetMesh(int32_t VertexCount, int32_t Stride, const void* Vertices, int32_t IndexCount,
                           const uint16_t* Indices) {
  if (!Vertices || !Indices || VertexCount <= 0 || IndexCount < 3) {
    FVertices.clear();
    FTriangles.clear();
    FMeshArea = 0;
    FMeshSums = TAreaSums{};
    AllocateWork();
    return;
  }
  // This must come before the first change to a member, so that an exception leaves the old mesh
  // whole.
  CheckMesh("THydroEngine.SetMesh", VertexCount, Stride, Indices, IndexCount);
  FVertices.resize(VertexCount);
  for (int32_t i = 0; i < VertexCount; ++i) FVertices[i] = ReadVertex(Vertices, Stride, i);
  FTriangles.resize(IndexCount / 3);
  FMeshSums = TAreaSums{};
  for (size_t t = 0; t < FTriangles.size(); ++t) {
    const uint16_t* ix = Indices + 3 * t;
    THydroTriangle& tri = FTriangles[t];
    tri = MakeHydroTriangle(FVertices[ix[0]], FVertices[ix[1]], FVertices[ix[2]]);
    // MakeHydroTriangle returns a fresh record with zero indices, so they are filled in after the
    // assignment.
    std::memcpy(tri.Indices, ix, sizeof tri.Indices);
    AddAreaSums(FMeshSums, tri);
  }
  NormaliseAreaSums(FMeshSums);
  FMeshArea = static_cast<float>(FMeshSums.Area);
  AllocateWork();
}

// Fits the work arrays to the mesh and options, and zeroes them. Positions are lost, so the
// vertices must be transformed again before the next CalcForces, and with hoDynamic the previous
// positions set again too, or the velocities would be measured from the origin.
void THydroEngine::AllocateWork() {
  const size_t n = FVertices.size();
  FSamples.assign(n, TWaterSample{});
  FCurrent.assign(n, TCoord3DDbl{0, 0, 0});
  FHeightAbove.assign(n, 0.0);
  FRelVelocity.assign(n, TCoord3D{0, 0, 0});
  if (FOptions & hoDynamic) {
    FPrevious.assign(n, TCoord3DDbl{0, 0, 0});
  } else {
    FPrevious.clear();
  }
  FWaterlineCount = 0;
  if (FOptions & hoWaterline) {
    // A triangle yields at most one segment, so one slot per triangle is enough and a pass need
    // not grow the list.
    FWaterline.assign(FTriangles.size(), TWaterlineSegment{});
  } else {
    FWaterline.clear();
  }
}

void THydroEngine::SetOptions(uint8_t Value) {
  // Only a change in these two bits resets the arrays; setting the same options again keeps the
  // stored positions. Going from 2 to 3 gives 1 here, so it resets.
  const uint8_t changed = (Value ^ FOptions) & (hoWaterline | hoDynamic);
  FOptions = Value;
  if (changed) AllocateWork();
}

void THydroEngine::Transform(const TD3DMatrixDbl& M) {
  for (size_t i = 0; i < FVertices.size(); ++i) {
    const TCoord3D& v = FVertices[i];
    TCoord3DDbl& p = FCurrent[i];
    p.x = v.x * M._11 + v.y * M._21 + v.z * M._31 + M._41;
    p.y = v.x * M._12 + v.y * M._22 + v.z * M._32 + M._42;
    p.z = v.x * M._13 + v.y * M._23 + v.z * M._33 + M._43;
    // The world position is also the point at which the surface is sampled, so samples and
    // positions must be written together.
    FSamples[i].x = p.x, FSamples[i].y = p.y, FSamples[i].z = p.z;
  }
}

void THydroEngine::TransformVertices(const TD3DMatrixDbl& World) {
  if (FOptions & hoDynamic) Transform(World);
}

void THydroEngine::PrepareVertices(const TD3DMatrixDbl& World) { Transform(World); }

void THydroEngine::KeepPreviousPositions() {
  // The swap moves no elements. Afterwards FCurrent holds the older positions, so it must be
  // refilled before CalcForces.
  if ((FOptions & hoDynamic) && FPrevious.size() == FCurrent.size()) FPrevious.swap(FCurrent);
}

// The normal is taken from the parent triangle because a thin piece may give an inexact or zero
// normal of its own. The area and centroid are those of the piece.
THydroTriangle THydroEngine::CutPiece(const TPiecePoint& A, const TPiecePoint& B, const TPiecePoint& C,
                                      const TCoord3D& Normal) {
  THydroTriangle piece = MakeHydroTriangle(A.P, B.P, C.P);
  piece.Normal = Normal;
  piece.ProjAreas[0] = std::fabs(Normal.x) * piece.Area;
  piece.ProjAreas[1] = std::fabs(Normal.y) * piece.Area;
  piece.ProjAreas[2] = std::fabs(Normal.z) * piece.Area;
  return piece;
}

void THydroEngine::AddPiece(const THydroTriangle& Piece, const TPiecePoint& A, const TPiecePoint& B,
                            const TPiecePoint& C, bool Dynamic, THydroForces& Out) {
  const double area = Piece.Area;
  const TVec n = V(Piece.Normal);
  const TVec pa = V(A.P), pb = V(B.P), pc = V(C.P);
  const double w12 = area / 12;

  // A linearly varying pressure acting along the direction N: its force
  // and its moment.
  auto addPressure = [&](const TVec& N, double a, double b, double c, TCoord3DDbl& force, TCoord3DDbl& moment) {
    // Each corner's share of the integral of a linear pressure. With an area of 6 and pressures 3,
    // 0, 0 the shares are 3, 1.5 and 1.5: their sum 6 is the area times the mean pressure 1.
    const double wa = w12 * (2 * a + b + c), wb = w12 * (a + 2 * b + c), wc = w12 * (a + b + 2 * c);
    // Minus, because pressure pushes against the outward normal.
    AddTo(force, N, -(wa + wb + wc));
    const TVec r{wa * pa.x + wb * pb.x + wc * pc.x, wa * pa.y + wb * pb.y + wc * pc.y,
                 wa * pa.z + wb * pb.z + wc * pc.z};
    // The moment r × (−N) is written as N × r, which takes care of the same sign.
    AddTo(moment, Cross(N, r));
  };
  addPressure(n, A.Pressure, B.Pressure, C.Pressure, Out.PressureForce, Out.PressureMoment);

  if (Dynamic) {
    double dyn[3];
    const TPiecePoint* pts[3] = {&A, &B, &C};
    for (int i = 0; i < 3; ++i) {
      const TVec v = V(FRelVelocity[pts[i]->Vertex]);
      const double d = Dot(n, v);
      // Only a face that meets the flow (d < 0) is loaded. A bottom with normal −z sinking at 2
      // m/s sees v = (0, 0, 2), so d = −2 and the pressure is FKd · 2 · 2.
      dyn[i] = d < 0 ? -FKd * d * std::sqrt(Dot(v, v)) : 0.0;
    }
    addPressure(n, dyn[0], dyn[1], dyn[2], Out.DynamicForce, Out.DynamicMoment);
    if ((FKc != 0 || FKl != 0) && n.y != 0) {
      // The cross flow on the face's lateral projection, along y alone,
      // where the flow meets the face (n_y·v_y < 0): its drag grows with
      // v_y², its lift with the flow along the hull times v_y.
      double cross[3];
      for (int i = 0; i < 3; ++i) {
        const TCoord3D& v = FRelVelocity[pts[i]->Vertex];
        const double vy = v.y;
        cross[i] = n.y * vy < 0 ? std::fabs(vy) * (FKc * std::fabs(vy) + FKl * std::fabs(v.x)) : 0.0;
      }
      // The direction passed is not a unit vector: its length |n_y| reduces the area to the
      // lateral projection.
      if (cross[0] != 0 || cross[1] != 0 || cross[2] != 0)
        addPressure(TVec{0, n.y, 0}, cross[0], cross[1], cross[2], Out.CrossFlowForce, Out.CrossFlowMoment);
    }
    if (FKf != 0) {
      // The friction Kf·A·u² along the tangential velocity t = (n × v) × n,
      // u its speed, is Kf·A·|t|·t: with a unit normal t·v = |t|² = u², so
      // t needs neither to be made a unit vector nor projected again.
      for (int i = 0; i < 3; ++i) {
        const TVec v = V(FRelVelocity[pts[i]->Vertex]);
        const TVec t = Cross(Cross(n, v), n);
        const double len2 = Dot(t, t);
        if (len2 <= 1e-10) continue;
        // FKf already holds the division by 3, so each corner carries a third of the area. The
        // force points along the relative flow.
        const double k = FKf * area * std::sqrt(len2);
        const TVec F{t.x * k, t.y * k, t.z * k};
        AddTo(Out.FrictionForce, F);
        AddTo(Out.FrictionMoment, Cross(V(pts[i]->P), F));
      }
    }
  }
  AddAreaSums(Out.Wetted, Piece);
}

void THydroEngine::CalcForces(const TD3DMatrixDbl& InverseWorld, int32_t Medium, double Rate, THydroForces& Out) {
  // 1. Outputs.
  Out = THydroForces{};
  const int32_t n = VertexCount();
  if (n == 0) return;

  // 2. Medium and coefficients.
  const bool water = Medium == hmWater;
  const TFluidParams& fluid = water ? Water : Ground;
  if (!fluid.Surface) return;
  // Masking the bit here, not in FOptions, lets a ground pass run between water passes without
  // resetting the arrays.
  const uint8_t options = water ? FOptions : static_cast<uint8_t>(FOptions & ~hoDynamic);
  const bool dynamic = (options & hoDynamic) && FPrevious.size() == FCurrent.size();
  const bool waterline = water && (options & hoWaterline) && !FWaterline.empty();
  // Only a water pass restarts the list, so its segments can still be read after a ground pass.
  if (water) FWaterlineCount = 0;
  // Pressure gain per metre of depth, in Pa/m: 1011 · 9.81 ≈ 9918 for the default water.
  const double kp = static_cast<double>(fluid.Density) * Gravity;
  FKd = 0.5 * fluid.Density * fluid.Cd;
  FKf = 0.5 * fluid.Density * fluid.Cf / 3;
  FKc = 0.5 * fluid.Density * fluid.CrossFlowCd;
  FKl = 0.5 * fluid.Density * fluid.CrossFlowLift;

  // 3. The surface over every vertex.
  if (dynamic) {
    fluid.Surface->GetHeightsAndVelocities(n, FSamples.data());
  } else {
    // The terrain sets heights only: a ground pass after a water pass must
    // not see the wave pressure under the water surface.
    if (!water)
      for (TWaterSample& s : FSamples) s.PressureCorrection = 0;
    fluid.Surface->GetHeights(n, FSamples.data());
  }
  for (int32_t i = 0; i < n; ++i) FHeightAbove[i] = FCurrent[i].z - FSamples[i].Height;

  // 4. Relative velocities in mesh axes.
  if (dynamic) {
    const TD3DMatrixDbl& M = InverseWorld;
    for (int32_t i = 0; i < n; ++i) {
      const TCoord3D& f = FSamples[i].Velocity;
      // Fluid velocity minus vertex velocity. A vertex going from z = 0.02 to 0 at Rate 100 moves
      // at −2 m/s, so still water streams past it at +2.
      const double vx = f.x - (FCurrent[i].x - FPrevious[i].x) * Rate;
      const double vy = f.y - (FCurrent[i].y - FPrevious[i].y) * Rate;
      const double vz = f.z - (FCurrent[i].z - FPrevious[i].z) * Rate;
      // Only the rotation part of the inverse is applied, as a velocity has no position to
      // translate.
      FRelVelocity[i] = {static_cast<float>(vx * M._11 + vy * M._21 + vz * M._31),
                         static_cast<float>(vx * M._12 + vy * M._22 + vz * M._32),
                         static_cast<float>(vx * M._13 + vy * M._23 + vz * M._33)};
    }
  }

  // 5. to 7. Every triangle, last to first.
  for (size_t t = FTriangles.size(); t-- > 0;) {
    const THydroTriangle& tri = FTriangles[t];
    // MakeHydroTriangle leaves exactly 0 for a degenerate triangle, so the exact comparison finds
    // it.
    if (tri.Area == 0) continue;
    double s[3];
    int below = 0, above = 0;
    for (int i = 0; i < 3; ++i) {
      s[i] = FHeightAbove[tri.Indices[i]];
      // A vertex exactly on the surface counts neither as below nor as above.
      below += s[i] < 0;
      above += s[i] > 0;
    }
    // A triangle that merely touches the surface is dry. Past this line at least one height is
    // negative, which the cutting below relies on.
    if (below == 0) continue;
    TPiecePoint p[3];
    for (int i = 0; i < 3; ++i) {
      const int32_t v = tri.Indices[i];
      // At 2 m depth s is −2, giving about +19836 Pa plus the correction. The value at a vertex
      // above the surface goes unused, because a surface point replaces that corner.
      p[i] = {FVertices[v], FSamples[v].PressureCorrection - kp * s[i], v};
    }
    // A triangle wholly under the surface is its own piece: its record,
    // built from the same vertices when the mesh was set, holds the area,
    // normal and centroid a piece would compute again.
    if (above == 0) {
      AddPiece(tri, p[0], p[1], p[2], dynamic, Out);
      continue;
    }
    // Rank by height: lo the lowest, hi the highest (indices into p).
    int lo = 0, hi = 0;
    for (int i = 1; i < 3; ++i) {
      if (s[i] < s[lo]) lo = i;
      if (s[i] >= s[hi]) hi = i;
    }
    if (lo == hi) hi = (lo + 1) % 3;
    // The three indices add up to 3: lo = 2 and hi = 0 leave mid = 1.
    const int mid = 3 - lo - hi;
    // The point where the edge from the low vertex to vertex i meets the
    // surface; it keeps vertex i's velocity and has pressure 0.
    auto surfacePoint = [&](int from, int i) {
      // Vertex from is below the surface and vertex i is not, so the divisor is positive and tt
      // lies in [−1, 0). Heights −1 and 3 give −0.25, a point a quarter of the way up the edge.
      const double tt = s[from] / (s[i] - s[from]);
      return TPiecePoint{Lerp(p[from].P, p[i].P, -tt), 0.0, p[i].Vertex};
    };
    TPiecePoint q1, q2;
    if (below == 1) {
      // The two higher vertices move onto the surface along their edges.
      q1 = surfacePoint(lo, mid);
      q2 = surfacePoint(lo, hi);
      TPiecePoint piece[3];
      // Each point goes into the slot of the vertex it replaces, which keeps the winding of the
      // parent.
      piece[lo] = p[lo], piece[mid] = q1, piece[hi] = q2;
      AddPiece(CutPiece(piece[0], piece[1], piece[2], tri.Normal), piece[0], piece[1], piece[2], dynamic, Out);
    } else {
      // Two below: the quadrilateral low, mid and the surface points on the
      // edges from the high vertex, split along mid–q1 in the winding.
      q1 = surfacePoint(lo, hi);
      q2 = surfacePoint(mid, hi);
      TPiecePoint first[3], second[3];
      first[lo] = p[lo], first[mid] = p[mid], first[hi] = q1;
      second[lo] = q1, second[mid] = p[mid], second[hi] = q2;
      AddPiece(CutPiece(first[0], first[1], first[2], tri.Normal), first[0], first[1], first[2], dynamic, Out);
      AddPiece(CutPiece(second[0], second[1], second[2], tri.Normal), second[0], second[1], second[2], dynamic,
               Out);
    }
    if (waterline && FWaterlineCount < static_cast<int32_t>(FWaterline.size())) {
      TWaterlineSegment& seg = FWaterline[FWaterlineCount++];
      // Points into the engine's own triangle list, so it must not be used after the next SetMesh.
      seg.Triangle = &tri;
      seg.P0 = q1.P;
      seg.P1 = q2.P;
      seg.Inflow = 0;
      if (dynamic) {
        const TVec nn = V(tri.Normal);
        // The velocities are those of the upper vertices the points were cut towards. With two
        // vertices below, both points share the high vertex and the mean is simply its value.
        seg.Inflow = static_cast<float>(
            (Dot(nn, V(FRelVelocity[q1.Vertex])) + Dot(nn, V(FRelVelocity[q2.Vertex]))) / 2);
      }
    }
  }

  // 8. Normalised sums.
  NormaliseAreaSums(Out.Wetted);
}
