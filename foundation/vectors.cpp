#include "foundation/vectors.h"

void PolygonNormal(TCoord3D& N, const TCoord3D& Origin, std::span<const TCoord3D> Points) {
  TCoord3D sum{0, 0, 0};
  // (P[i] − P[i+1]) × (P[i+1] − Origin) equals the fan triangle's
  // (P[i] − Origin) × (P[i+1] − Origin); each edge difference and each term
  // is rounded to Single, and the sum is kept in Single.
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(Points.size()) - 2; i >= 0; --i) {
    TCoord3D edge, spoke, term;
    Sub3D(edge, Points[i], Points[i + 1]);
    Sub3D(spoke, Points[i + 1], Origin);
    CrossProduct(term, edge, spoke);
    AddTo3D(sum, term);
  }
  N = sum;
}
