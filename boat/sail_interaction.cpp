#include "boat/sail_interaction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "boat/boat_frames.h"
#include "boat/boat_files.h"
#include "boat/boats.h"
#include "boat/spars.h"
#include "environment/ext_scene.h"
#include "boat/sails.h"
#include "platform/core/typinfo.h"
#include "foundation/angles.h"
#include "foundation/matrices.h"
#include "foundation/plane_geometry.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// The overlap polygon holds at most this many points; further ones drop.
constexpr int kMaxOverlap = 11;

bool Differs(const TCoord2D& P, const TCoord2D& Q) {
  return std::fabs(P.x - Q.x) > 0.0001f || std::fabs(P.y - Q.y) > 0.0001f;
}

// The wind direction the sail felt in the last pass, world axes.
double WindAngle(TAeroFoil& X) {
  TD3DMatrixDbl w;
  X.GetWorldMatrix(w);
  const TCoord3D& f = X.FlowVelocities()[0];
  TCoord3DDbl world;
  Multiply3(world, TCoord3DDbl{f.x, f.y, f.z}, w);
  return Angle2D(TCoord2DDbl{world.x, world.y});
}

// The foot of the perpendicular from X (x, y) onto the wake segment P–Q,
// with the track's distance, width and height there; false when it falls
// outside the segment.
bool WakeFoot(const TWakePoint& P, const TWakePoint& Q, const TCoord3DDbl& X, TWakePoint& Foot) {
  const TCoord2DDbl p{P.Position.x, P.Position.y}, q{Q.Position.x, Q.Position.y};
  const TCoord2DDbl x{X.x, X.y}, x2{X.x + (q.y - p.y), X.y + (p.x - q.x)};
  TCoord2DDbl r{};
  if (!LineIntersection2D(x, x2, p, q, r) || !PointInRect2D(p, q, r)) return false;
  const double span = double(Q.Distance) - P.Distance;
  const double L = std::sqrt((r.x - p.x) * (r.x - p.x) + (r.y - p.y) * (r.y - p.y));
  const double u = span != 0 ? std::clamp(L / span, 0.0, 1.0) : 0.0;
  Foot.Position = {r.x, r.y, P.Position.z + (Q.Position.z - P.Position.z) * u};
  Foot.Distance = static_cast<float>(P.Distance + L);
  Foot.Width = static_cast<float>(P.Width + (Q.Width - P.Width) * u);
  Foot.Height = static_cast<float>(P.Height + (Q.Height - P.Height) * u);
  return true;
}

// The wind a sail at X loses behind the wake segment G–H at its foot F;
// the lost share is kept within [0, 1] (near the boat it would exceed the
// wind itself).
void ShadeTest(TAeroFoil& Sail, const TCoord3DDbl& X, const TWakePoint& G, const TWakePoint& H, const TWakePoint& F,
               TCoord2D& V) {
  TScene* base = Sail.Scene();
  auto* scene = base && base->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(base) : nullptr;
  if (!scene || !(F.Height > 0)) return;
  const double angle = Angle2D(TCoord2DDbl{H.Position.x - G.Position.x, H.Position.y - G.Position.y});
  const double s = std::sin(angle), c = std::cos(angle);
  const double lateral = -(X.x - G.Position.x) * s + (X.y - G.Position.y) * c;
  const double vertical = X.z - F.Position.z;
  if (!(std::fabs(lateral) < F.Width / 2 && std::fabs(vertical) < F.Height / 2)) return;
  const TCoord3D w = scene->GetWindVector(X, scene->SimInfo().Time);
  const float f = std::clamp(1.1f - F.Distance / (20 * F.Height), 0.0f, 1.0f);
  const TCoord2D candidate{-w.x * f, -w.y * f};
  if (candidate.x * candidate.x + candidate.y * candidate.y > V.x * V.x + V.y * V.y) V = candidate;
}

}  // namespace

void WakeShade(TBoat& Other, const TCoord3DDbl& OwnPosition, TAeroFoil& Sail, TCoord2D& Shade) {
  TBoatFrames* parts = Other.Parts();
  TMast* mast = parts ? parts->Mast() : nullptr;
  const int32_t n = Other.GetWakePointCount();
  if (!mast || n < 2) return;
  const TCoord3DDbl o = Other.Position();
  const double d = std::sqrt((o.x - OwnPosition.x) * (o.x - OwnPosition.x) + (o.y - OwnPosition.y) * (o.y - OwnPosition.y) +
                             (o.z - OwnPosition.z) * (o.z - OwnPosition.z));
  if (!(22 * d > mast->Height())) return;
  const TCoord3DDbl& x = Sail.FoilPointsWorld()[0];
  for (int32_t i = 1; i < n; ++i) {
    const TWakePoint& P = Other.GetWakePoint(i - 1);
    const TWakePoint& Q = Other.GetWakePoint(i);
    if (!(Q.Distance > 1e-6f)) continue;
    TWakePoint first{}, second{};
    if (!WakeFoot(P, Q, x, first)) continue;
    if (i < n - 1 && WakeFoot(Q, Other.GetWakePoint(i + 1), x, second) &&
        Q.Distance - first.Distance > second.Distance - Q.Distance)
      ShadeTest(Sail, x, Q, Other.GetWakePoint(i + 1), second, Shade);
    else
      ShadeTest(Sail, x, P, Q, first, Shade);
  }
}

float SailShade(TAeroFoil* X, TAeroFoil* Y) {
  if (!X || !Y) return 0;
  const double angle = WindAngle(*X);
  const float s = static_cast<float>(std::sin(angle)), c = static_cast<float>(std::cos(angle));
  std::array<TCoord2D, 3> x, y;
  if (!X->GetSilhouette(s, c, x) || !Y->GetSilhouette(s, c, y)) return 0;
  const float aX = std::fabs(TriangleArea2D(x[0], x[1], x[2]));
  const float aY = std::fabs(TriangleArea2D(y[0], y[1], y[2]));
  if (!(aX > 0.001f && aY > 0.001f)) return 0;
  // The overlap polygon: edge crossings, then corners inside the other.
  std::array<TCoord2D, kMaxOverlap> pts;
  int n = 0;
  auto add = [&](const TCoord2D& P) {
    if (n < kMaxOverlap) pts[static_cast<size_t>(n++)] = P;
  };
  for (int i = 0; i < 3; ++i) {
    const TCoord2D& y1 = y[static_cast<size_t>(i)];
    const TCoord2D& y2 = y[static_cast<size_t>((i + 1) % 3)];
    for (int j = 0; j < 3; ++j) {
      const TCoord2D& x1 = x[static_cast<size_t>(j)];
      const TCoord2D& x2 = x[static_cast<size_t>((j + 1) % 3)];
      TCoord2D r{};
      if (!LineIntersection2D(y1, y2, x1, x2, r)) continue;
      if (!PointInRect2D(y1, y2, r) || !PointInRect2D(x1, x2, r)) continue;
      if (!Differs(r, y1) || !Differs(r, y2) || !Differs(r, x1) || !Differs(r, x2)) continue;
      add(r);
    }
  }
  for (const TCoord2D& p : y)
    if (PointInTriangle2D(x[0], x[1], x[2], p)) add(p);
  for (const TCoord2D& p : x)
    if (PointInTriangle2D(y[0], y[1], y[2], p)) add(p);
  if (n <= 2) return 0;
  TCoord2D mean{0, 0};
  for (int i = 0; i < n; ++i) mean = {mean.x + pts[static_cast<size_t>(i)].x / n, mean.y + pts[static_cast<size_t>(i)].y / n};
  if (n > 3)
    std::sort(pts.begin(), pts.begin() + n, [&](const TCoord2D& a, const TCoord2D& b) {
      return Angle2D(TCoord2D{mean.x - a.x, mean.y - a.y}) > Angle2D(TCoord2D{mean.x - b.x, mean.y - b.y});
    });
  float area = 0;
  if (n == 3) {
    area = std::fabs(TriangleArea2D(pts[0], pts[1], pts[2]));
  } else {
    for (int i = 0; i < n; ++i)
      area += std::fabs(TriangleArea2D(pts[static_cast<size_t>(i)], pts[static_cast<size_t>((i + 1) % n)], mean));
  }
  return area != 0 ? std::min(area / aX, 1.0f) : 0;
}

void ApplySailInteraction(TBoatFrames& Container) {
  std::array<TAeroFoil*, 4> sails{Container.MainSail(), Container.JibSail(), Container.GenakerSail(), Container.SpinnakerSail()};
  for (TAeroFoil* s : sails)
    if (s) s->WindOffset = s->WindOffset2 = {0, 0};
  // The induced wind: the other boats' once per sail, then that of the
  // boat's own other sails.
  const TCoord2D induced = Container.InducedWind();
  for (TAeroFoil* a : sails) {
    if (!a) continue;
    a->WindOffset.x += induced.x;
    a->WindOffset.y += induced.y;
    const TCoord3DDbl& pa = a->FoilPointsWorld()[0];
    for (TAeroFoil* b : sails) {
      if (!b || b == a || !(b->Hoist > 0.1f)) continue;
      const TCoord3DDbl& pb = b->FoilPointsWorld()[0];
      const double d = std::sqrt((pa.x - pb.x) * (pa.x - pb.x) + (pa.y - pb.y) * (pa.y - pb.y) +
                                 (pa.z - pb.z) * (pa.z - pb.z));
      if (!(d > 0.001)) continue;
      const double k = b->Circulation() / (kTwoPi * d);
      a->WindOffset.x += static_cast<float>((pb.y - pa.y) * k / d);
      a->WindOffset.y += static_cast<float>((pa.x - pb.x) * k / d);
    }
  }
  // The shade of the boat's own sails.
  TAeroFoil *main = sails[0], *jib = sails[1], *genaker = sails[2], *spinnaker = sails[3];
  if (jib) jib->AddWindFactor(1 - SailShade(jib, main));
  if (genaker)
    genaker->AddWindFactor(1 - (SailShade(genaker, main) + SailShade(genaker, jib) * (jib ? jib->WindScale : 0)));
  if (spinnaker)
    spinnaker->AddWindFactor(1 - (SailShade(spinnaker, main) + SailShade(spinnaker, jib) * (jib ? jib->WindScale : 0) +
                                  SailShade(spinnaker, genaker) * (genaker ? genaker->WindScale : 0)));
  // The shade of the other boats' wakes.
  TBoat* own = Container.Boat();
  TBoatList* list = own ? own->BoatList() : nullptr;
  if (!list) return;
  std::array<TCoord2D, 4> shade{};
  const TCoord3DDbl at = own->Position();
  for (int32_t i = list->GetCount() - 1; i >= 0; --i) {
    TBoat* other = list->GetBoat(i);
    if (other == own) continue;
    for (size_t k = 0; k < sails.size(); ++k)
      if (sails[k]) WakeShade(*other, at, *sails[k], shade[k]);
  }
  for (size_t k = 0; k < sails.size(); ++k)
    if (sails[k]) {
      sails[k]->WindOffset.x += shade[k].x;
      sails[k]->WindOffset.y += shade[k].y;
    }
}
