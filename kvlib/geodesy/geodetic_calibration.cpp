/*
 * Ties the pixels of an image to projected map coordinates through two or three point pairs, and
 * from there to latitude and longitude. A calibration is validated first, then its input is stored
 * whatever the outcome, and only a valid status leads to a new pair of transforms, one the inverse
 * of the other. Pixel conversions run through that pair, followed or preceded by the map
 * projection and, for WGS 84 positions, by a datum shift. PixTransform chains two calibrations,
 * with WGS 84 as the common ground between images. CalibrationStatusToStr turns a failed status
 * into an exception with a readable message.
 */
#include "kvlib/geodesy/geodetic_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/geodetic_projections.h"
#include "kvlib/geodesy/geodetic_registry.h"
#include "kvlib/geodesy/registry_internal.h"

namespace kvlib {

namespace {

constexpr double Pi = std::numbers::pi;

// Pixel and projection transform: p' = rotate(scale(p - c)) + t, stored as
// the 2x2 matrix, the translation and the negated centre.
struct SCalibrationTransform {
  // Row-vector layout: the first index is the input axis, the second the output axis, so M01 is
  // what x adds to the output y.
  double M00, M01, M10, M11;
  double TX, TY;
  double NegCX, NegCY;
};

// The centre is stored negated, so moving to it is an addition here. The translation comes last
// and is not scaled or rotated.
SCoord2DDbl Apply(const SCalibrationTransform& t, const SCoord2DDbl& p) {
  const double a = p.x + t.NegCX, b = p.y + t.NegCY;
  return {a * t.M00 + b * t.M10 + t.TX, a * t.M01 + b * t.M11 + t.TY};
}

// The pair of transforms for centre c, offset t, scales (sx, sy) and an
// angle given by its sine and cosine; the second is the exact inverse.
void BuildTransforms(SCalibrationTransform& projToPixel, SCalibrationTransform& pixelToProj,
                     const SCoord2DDbl& c, const SCoord2DDbl& t, double sx, double sy, double s,
                     double k) {
  // s and k must belong to one angle (s * s + k * k = 1) and the scales must not be zero, or the
  // second matrix is no inverse. With sx = 2, sy = -2, no rotation, c = (0, 0) and t = (0, 800),
  // projection (100, 50) becomes pixel (200, 700).
  projToPixel = {sx * k, sx * s, -sy * s, sy * k, t.x, t.y, -c.x, -c.y};
  // Centre and offset swap roles: the way back first subtracts t, then undoes rotation and scale,
  // then adds c. Pixel (200, 700) from the example gives (200 / 2, -100 / -2) = (100, 50).
  pixelToProj = {k / sx, -s / sy, s / sx, k / sy, c.x, c.y, -t.x, -t.y};
}

// floor(v + 0.5) into a 32-bit pixel; values beyond its range (and NaN, as
// the x87 does) become the range's ends instead of an undefined conversion.
int32_t RoundPixel(double v) {
  // Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2, so pixel boundaries stay
  // evenly spaced across zero.
  const double r = std::floor(v + 0.5);
  // Written as a negated comparison because comparisons with NaN are false; a plain "less than"
  // would let NaN through to the cast.
  if (!(r >= -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (r > 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

POINT RoundPoint(const SCoord2DDbl& p) { return {RoundPixel(p.x), RoundPixel(p.y)}; }
SCoord2DDbl ToDouble(const POINT& p) { return {double(p.x), double(p.y)}; }

// Angle in the range from -pi up to but not including pi. atan2 can return pi itself, which is
// folded to -pi so that a half turn has one value.
double Angle2D(double y, double x) {
  double a = std::atan2(y, x);
  if (a >= Pi) a -= 2 * Pi;
  return a;
}

// NaN counts as outside, since both comparisons fail for it. Testing v < lo || v > hi instead
// would accept NaN parameters.
bool Outside(double v, double lo, double hi) { return !(v >= lo && v <= hi); }

// First step of both validations.
CALIBRATIONRESULT CheckReference(const SGeodeticRef& ref) {
  if (ref.System != GEO_SYSTEM_PROJECTED) return crInvalidProjection;
  // Looked up once for the cases below. The RD case does not use it, because it demands one
  // particular datum.
  const bool datumOk = GeodeticDatumIsValid(ref.Datum);
  switch (ref.Projection) {
    case GEO_PROJECTION_MERCATOR:
      if (!datumOk) return crInvalidDatum;
      break;
    case GEO_PROJECTION_TRANSVERSE_MERCATOR:
      if (!datumOk) return crInvalidDatum;
      if (Outside(ref.K0, 0.001, 1000)) return crInvalidK0;
      // Angles are in radians: 52 degrees arrives as about 0.91 and passes, while the bare number
      // 52 is rejected.
      if (Outside(ref.Lat0, -Pi, Pi)) return crInvalidLat0;
      break;
    case GEO_PROJECTION_EQUIDISTANT_CYLINDRICAL:
    // Both of these projections carry their single reference latitude in Lat1, so they share one
    // set of checks.
    case GEO_PROJECTION_ORTHOGRAPHIC:
      if (!datumOk) return crInvalidDatum;
      if (Outside(ref.Lat1, -Pi, Pi)) return crInvalidLat1;
      break;
    case GEO_PROJECTION_LAMBERT_CONFORMAL_CONIC:
      if (!datumOk) return crInvalidDatum;
      if (Outside(ref.Lat1, -Pi, Pi)) return crInvalidLat1;
      if (Outside(ref.Lat2, -Pi, Pi)) return crInvalidLat2;
      if (Outside(ref.Lat0, -Pi, Pi)) return crInvalidLat0;
      break;
    case GEO_PROJECTION_STEREOGRAPHIC:
      if (!datumOk) return crInvalidDatum;
      if (Outside(ref.K0, 0.001, 1000)) return crInvalidK0;
      if (Outside(ref.Lat1, -Pi, Pi)) return crInvalidLat1;
      break;
    case GEO_PROJECTION_RD:
      // Compares the pointer with the registry's own RD record, so a copy with equal contents is
      // refused. Returning here also skips the Long0 check below.
      return ref.Datum == GeodeticRDDatum() ? crValid : crInvalidDatum;
    default:
      return crInvalidProjection;
  }
  return Outside(ref.Long0, -2 * Pi, 2 * Pi) ? crInvalidLong0 : crValid;
}

// Twice the signed area of triangle a, b, c, and zero when the points lie on one line. For (0, 0),
// (4, 0), (0, 3) it gives 12, an area of 6.
double Cross(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double Distance(const SCoord2DDbl& a, const SCoord2DDbl& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Whether direction d lies within the angle from direction a1 to a2 (the
// smaller one; it wraps when they differ by more than pi).
bool WithinAngle(double d, double a1, double a2) {
  const double lo = std::min(a1, a2), hi = std::max(a1, a2);
  if (hi - lo <= Pi) return d >= lo && d <= hi;
  // The angle crosses the jump of atan2 at pi, so it consists of the two outer ends. For
  // directions 3 and -3, d = 3.1 is inside and d = 0 is not.
  return d >= hi || d <= lo;
}

// True when x, seen from corner c, lies between the directions to a and b or in the opposite angle
// behind c. With c = (0, 0), a = (1, 0) and b = (0, 1), both (1, 1) and (-1, -1) pass, while (-1,
// 1) fails.
bool InCorner(const SCoord2DDbl& c, const SCoord2DDbl& a, const SCoord2DDbl& b,
              const SCoord2DDbl& x) {
  const double d = std::atan2(x.y - c.y, x.x - c.x);
  if (WithinAngle(d, std::atan2(a.y - c.y, a.x - c.x), std::atan2(b.y - c.y, b.x - c.x)))
    return true;
  return WithinAngle(d, std::atan2(c.y - a.y, c.x - a.x), std::atan2(c.y - b.y, c.x - b.x));
}

// Pixel position of projection point x from the three pairs (p[i] <-> q[i]):
// along the line from a corner C through x to the opposite edge A-B.
SCoord2DDbl Interpolate(const SCoord2DDbl (&p)[3], const SCoord2DDbl (&q)[3], const SCoord2DDbl& x) {
  // A calibration point gets exactly its own pixel, free of rounding. It also ensures that x
  // differs from each corner below, where the direction from C to x would be undefined.
  for (int i = 0; i < 3; ++i)
    if (SCoord2DDbl::IsEqual(x, q[i])) return p[i];
  // Corner index, then the edge's two ends.
  static constexpr int Order[3][3] = {{2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
  // The three corner angles and their opposites together cover the plane around a proper triangle,
  // so one of them takes x. On a shared border the first in Order wins.
  for (const auto& o : Order) {
    const SCoord2DDbl &C = q[o[0]], &A = q[o[1]], &B = q[o[2]];
    if (!InCorner(C, A, B, x)) continue;
    const SCoord2DDbl &PC = p[o[0]], &PA = p[o[1]], &PB = p[o[2]];
    // Intersection I of line A-B with line C-x: I = A + s (B - A).
    const double dx1 = B.x - A.x, dy1 = B.y - A.y, dx2 = x.x - C.x, dy2 = x.y - C.y;
    const double den = dx1 * dy2 - dy1 * dx2;
    if (den == 0) return PC;
    const double s = ((C.x - A.x) * dy2 - (C.y - A.y) * dx2) / den;
    const SCoord2DDbl I = {A.x + s * dx1, A.y + s * dy1};
    const SCoord2DDbl J = {PA.x + (PB.x - PA.x) * s, PA.y + (PB.y - PA.y) * s};
    // Signed: x beyond C, away from the edge (the opposite angle), lies on
    // the other side of C than I, and so does its pixel.
    double t = Distance(C, x) / Distance(C, I);
    if ((x.x - C.x) * (I.x - C.x) + (x.y - C.y) * (I.y - C.y) < 0) t = -t;
    return {PC.x + (J.x - PC.x) * t, PC.y + (J.y - PC.y) * t};
  }
  throw EGeodeticsError(EGeodeticsError::ecNotImplemented,
                        "KvGeodeticsCalibration.CCalibration_Interpolate: This code should never be "
                        "executed.");
}

// The table is indexed by the projection number, so its order must follow the GEO_PROJECTION
// values. Numbers outside 0 to 7 give "Invalid" instead of reading past its end.
const char* ProjectionName(int projection) {
  static constexpr const char* Names[] = {"Unknown",
                                          "Mercator",
                                          "Transverse mercator",
                                          "Equidistant cylindrical",
                                          "Lambert conformal conic",
                                          "Orthographic",
                                          "Stereographic",
                                          "RD"};
  return (projection >= 0 && projection <= 7) ? Names[projection] : "Invalid";
}

// State is replaced only by Calibrate2, Calibrate3 and Assign; the other methods just read it.
// Variants ending in Pt wrap the double versions: pixels coming in are widened, pixels going out
// are rounded as the last step.
class CGeodeticCalibration final : public IGeodeticCalibration {
  KV_INTERFACED(CGeodeticCalibration)

 public:
  void Assign(const IGeodeticCalibration* other) override;
  void GeoToPixelPt(POINT& out, const SGeoCoord2D& geo) override {
    SCoord2DDbl p;
    GeoToPixel(p, geo);
    out = RoundPoint(p);
  }
  void GeoToPixel(SCoord2DDbl& out, const SGeoCoord2D& geo) override {
    SCoord2DDbl proj;
    // geo must be on the datum of the calibration's reference. Reference() raises before the
    // projection could read through a null datum.
    GeoToProj(proj, geo, Reference());
    out = Apply(FProjToPixel, proj);
  }
  void GeoWGS84ToPixelPt(POINT& out, const SGeoCoord2D& geo) override {
    SCoord2DDbl p;
    GeoWGS84ToPixel(p, geo);
    out = RoundPoint(p);
  }
  void GeoWGS84ToPixel(SCoord2DDbl& out, const SGeoCoord2D& geo) override {
    SGeoCoord3D local;
    // Shifts the position onto the reference's datum first. The height that results is dropped,
    // since the projection works on latitude and longitude alone.
    GeodeticDatumTransform(local, Reference().Datum, geo, GeodeticWGS84Datum());
    GeoToPixel(out, SGeoCoord2D{local.Lat, local.Long});
  }
  // Slots beyond the returned count hold (0, 0), so p3 is meaningful only when the result is 3.
  int32_t GetPixelPoints(SCoord2DDbl& p1, SCoord2DDbl& p2, SCoord2DDbl& p3) override {
    p1 = FPixel[0];
    p2 = FPixel[1];
    p3 = FPixel[2];
    return FCount;
  }
  int32_t GetPointCount() override { return FCount; }
  int32_t GetProjPoints(SCoord2DDbl& q1, SCoord2DDbl& q2, SCoord2DDbl& q3) override {
    q1 = FProj[0];
    q2 = FProj[1];
    q3 = FProj[2];
    return FCount;
  }
  int32_t GetHeight() override { return FHeight; }
  double GetNorthAngle(const SCoord2DDbl& pixel) override;
  // Points into this object: it must not outlive the calibration, and its contents change with the
  // next Calibrate or Assign call. It is handed out without the datum check.
  const SGeodeticRef* GetReference() override { return &FReference; }
  double GetRotation() override { return FRotation; }
  double GetPixelSize(const SCoord2DDbl& pixel, const SCoord2DDbl& direction) override;
  double GetMaxPixelSize(const SCoord2DDbl& pixel) override {
    double best = 0;
    // Samples six directions 30 degrees apart, from 150 down to 0. Half a circle is enough because
    // GetPixelSize measures symmetrically about the pixel, so opposite directions give the same
    // length.
    for (int k = 5; k >= 0; --k) {
      const double theta = k * Pi / 6;
      best = std::max(best, GetPixelSize(pixel, SCoord2DDbl{std::cos(theta), std::sin(theta)}));
    }
    return best;
  }
  CALIBRATIONRESULT GetStatus() override { return FStatus; }
  int32_t GetWidth() override { return FWidth; }
  CALIBRATIONRESULT Calibrate2(const SCoord2DDbl& p1, const SCoord2DDbl& p2, const SCoord2DDbl& q1,
                               const SCoord2DDbl& q2, int32_t width, int32_t height,
                               const SGeodeticRef& ref) override;
  CALIBRATIONRESULT Calibrate3(const SCoord2DDbl& p1, const SCoord2DDbl& p2, const SCoord2DDbl& p3,
                               const SCoord2DDbl& q1, const SCoord2DDbl& q2, const SCoord2DDbl& q3,
                               int32_t width, int32_t height, const SGeodeticRef& ref) override;
  void PixelToGeo(SGeoCoord2D& out, const SCoord2DDbl& pixel) override {
    ProjToGeo(out, Apply(FPixelToProj, pixel), Reference());
  }
  void PixelToGeoWGS84(SGeoCoord2D& out, const SCoord2DDbl& pixel) override {
    SGeoCoord2D local;
    PixelToGeo(local, pixel);
    SGeoCoord3D wgs;
    // The target datum comes before the source datum, so this is the reverse of the shift in
    // GeoWGS84ToPixel.
    GeodeticDatumTransform(wgs, GeodeticWGS84Datum(), local, Reference().Datum);
    out = {wgs.Lat, wgs.Long};
  }
  void PixelToProj(SCoord2DDbl& out, const SCoord2DDbl& pixel) override {
    out = Apply(FPixelToProj, pixel);
  }
  void PixelToGeoPt(SGeoCoord2D& out, const POINT& pixel) override { PixelToGeo(out, ToDouble(pixel)); }
  void PixelToGeoWGS84Pt(SGeoCoord2D& out, const POINT& pixel) override {
    PixelToGeoWGS84(out, ToDouble(pixel));
  }
  void PixelToProjPt(SCoord2DDbl& out, const POINT& pixel) override { PixelToProj(out, ToDouble(pixel)); }
  void ProjToPixelPt(POINT& out, const SCoord2DDbl& proj) override {
    out = RoundPoint(Apply(FProjToPixel, proj));
  }
  void ProjToPixel(SCoord2DDbl& out, const SCoord2DDbl& proj) override {
    out = Apply(FProjToPixel, proj);
  }

 private:
  // The reference for a geographic conversion. A failed calibration keeps
  // the reference it was given, which may name no datum (a damaged chart
  // file); converting through it raises instead of reading through null.
  const SGeodeticRef& Reference() const {
    if (!FReference.Datum)
      throw EGeodeticsError(EGeodeticsError::ecCalibrationStatus,
                            "CGeodeticCalibration: The calibration's reference has no datum.");
    return FReference;
  }

  void Store(int count, const SCoord2DDbl* pixel, const SCoord2DDbl* proj, int32_t width,
             int32_t height, const SGeodeticRef& ref);

  SCoord2DDbl FPixel[3] = {};
  int32_t FCount = 0;  // 2 or 3; 0 before the first calibration
  SCoord2DDbl FProj[3] = {};
  int32_t FHeight = 0;
  // Both transforms are built together, or copied together by Assign, so they stay each other's
  // inverse. They are zero until a calibration succeeds.
  SCalibrationTransform FProjToPixel = {};
  SCalibrationTransform FPixelToProj = {};
  SGeodeticRef FReference = {};
  // Radians from -pi up to pi, as Angle2D returns them; a valid two-point calibration sets it to
  // 0.
  double FRotation = 0;
  CALIBRATIONRESULT FStatus = crNotInitialized;
  int32_t FWidth = 0;
};

void CGeodeticCalibration::Assign(const IGeodeticCalibration* other) {
  // The cast yields null for a null source as well as for another implementation of the interface,
  // so both raise below.
  const auto* o = dynamic_cast<const CGeodeticCalibration*>(other);
  if (!o)
    throw EGeodeticsError(EGeodeticsError::ecNotImplemented,
                          "CGeodeticCalibration.Assign: The source is not a geodetic calibration.");
  // memcpy must not be given overlapping memory, which assigning an object to itself would do.
  if (o == this) return;
  std::memcpy(FPixel, o->FPixel, sizeof FPixel);
  FCount = o->FCount;
  std::memcpy(FProj, o->FProj, sizeof FProj);
  FHeight = o->FHeight;
  FProjToPixel = o->FProjToPixel;
  FPixelToProj = o->FPixelToProj;
  // Copies the datum pointer, not the datum, so both calibrations refer to the same record
  // afterwards.
  FReference = o->FReference;
  FRotation = o->FRotation;
  FStatus = o->FStatus;
  FWidth = o->FWidth;
}

void CGeodeticCalibration::Store(int count, const SCoord2DDbl* pixel, const SCoord2DDbl* proj,
                                 int32_t width, int32_t height, const SGeodeticRef& ref) {
  FReference = ref;
  FCount = count;
  for (int i = 0; i < 3; ++i) {
    // The test on count keeps the loop from reading a third element of the two-element arrays that
    // Calibrate2 passes.
    FPixel[i] = i < count ? pixel[i] : SCoord2DDbl{0, 0};
    FProj[i] = i < count ? proj[i] : SCoord2DDbl{0, 0};
  }
  FWidth = width;
  FHeight = height;
}

CALIBRATIONRESULT CGeodeticCalibration::Calibrate2(const SCoord2DDbl& p1, const SCoord2DDbl& p2,
                                                   const SCoord2DDbl& q1, const SCoord2DDbl& q2,
                                                   int32_t width, int32_t height,
                                                   const SGeodeticRef& ref) {
  FStatus = ValidateCalibration2(p1, p2, q1, q2, width, height, ref);
  const SCoord2DDbl pixel[2] = {p1, p2}, proj[2] = {q1, q2};
  // Stored before the status is tested, so that the message for a failed calibration can still
  // name its projection and point count.
  Store(2, pixel, proj, width, height, ref);
  // Relies on the order of the status values: crValidSmall must not sort above crValid, and
  // failures must.
  if (FStatus <= crValid) {
    FRotation = 0;
    // Validation has ruled out equal x or y values, so neither division is by zero. Pixels (0, 0)
    // and (1000, 800) for projection points (0, 800) and (1000, 0) give sx = 1, sy = -1 and t =
    // (0, 800).
    const double sx = (p2.x - p1.x) / (q2.x - q1.x);
    const double sy = (p2.y - p1.y) / (q2.y - q1.y);
    const SCoord2DDbl t = {p1.x - sx * q1.x, p1.y - sy * q1.y};
    BuildTransforms(FProjToPixel, FPixelToProj, {0, 0}, t, sx, sy, 0, 1);
  }
  return FStatus;
}

CALIBRATIONRESULT CGeodeticCalibration::Calibrate3(const SCoord2DDbl& p1, const SCoord2DDbl& p2,
                                                   const SCoord2DDbl& p3, const SCoord2DDbl& q1,
                                                   const SCoord2DDbl& q2, const SCoord2DDbl& q3,
                                                   int32_t width, int32_t height,
                                                   const SGeodeticRef& ref) {
  FStatus = ValidateCalibration3(p1, p2, p3, q1, q2, q3, width, height, ref);
  const SCoord2DDbl pixel[3] = {p1, p2, p3}, proj[3] = {q1, q2, q3};
  Store(3, pixel, proj, width, height, ref);
  if (FStatus > crValid) return FStatus;
  // 1. Bounding box of the projection points and three of its corners.
  const double minX = std::min({q1.x, q2.x, q3.x}), maxX = std::max({q1.x, q2.x, q3.x});
  const double minY = std::min({q1.y, q2.y, q3.y}), maxY = std::max({q1.y, q2.y, q3.y});
  // Lower left, upper left and lower right corners of the box. They need not be calibration
  // points, which is why their pixels are interpolated.
  const SCoord2DDbl g = {minX, minY}, u = {minX, maxY}, h = {maxX, minY};
  // 2. Their pixels.
  const SCoord2DDbl G = Interpolate(pixel, proj, g), U = Interpolate(pixel, proj, u),
                    H = Interpolate(pixel, proj, h);
  // 3. Scales; sy is negative because image y runs against projection y.
  const SCoord2DDbl vx = {H.x - G.x, H.y - G.y}, vy = {U.x - G.x, U.y - G.y};
  const double lx = std::hypot(vx.x, vx.y), ly = std::hypot(vy.x, vy.y);
  // The points are not on one line, so the box has a width and a height and neither divisor is
  // zero.
  const double sx = lx / (maxX - minX), sy = ly / (minY - maxY);
  // 4. The angle from the longer side of the box.
  double sine, cosine;
  // A direction taken from the longer pixel side suffers less from small errors in the points.
  // With one angle and two scales the transform cannot express shear, so only the chosen side's
  // direction is matched exactly.
  if (lx > ly) {
    sine = vx.y / lx;
    cosine = vx.x / lx;
  } else {
    // The upper side points to negative y in an upright image. There vy is (0, -ly), which gives
    // sine 0 and cosine 1, hence the minus sign in the cosine.
    sine = vy.x / ly;
    cosine = -vy.y / ly;
  }
  // 5.
  FRotation = Angle2D(sine, cosine);
  // With g as centre and G as offset, that corner maps exactly. Points (0, 0), (100, 0), (0, 100)
  // at pixels (10, 200), (210, 200), (10, 0) give scales 2 and -2, so (50, 50) becomes pixel (110,
  // 100).
  BuildTransforms(FProjToPixel, FPixelToProj, g, G, sx, sy, sine, cosine);
  return FStatus;
}

double CGeodeticCalibration::GetNorthAngle(const SCoord2DDbl& pixel) {
  SGeoCoord2D geo;
  PixelToGeoWGS84(geo, pixel);
  SGeodeticRef scene;
  GeodeticRefInitScene(scene, SGeoCoord3D{geo.Lat, geo.Long, 0});
  SGeoCoord3D north;
  // Steps 10 km along the scene's x axis, which points north from the pixel's own position, and
  // takes the result back to latitude and longitude.
  SceneToGeoWGS84(north, SCoord3DDbl{10000, 0, 0}, scene);
  SCoord2DDbl p;
  GeoWGS84ToPixel(p, SGeoCoord2D{north.Lat, north.Long});
  // Measures clockwise from the top of the image, so dx takes the place of y in the arctangent. dy
  // is negated because image y runs downwards: straight up gives 0, straight right pi / 2.
  return Angle2D(p.x - pixel.x, -(p.y - pixel.y));
}

// Ground length in metres of a step of one pixel, centred on the given pixel and running along
// direction, whose length is irrelevant but must not be zero.
double CGeodeticCalibration::GetPixelSize(const SCoord2DDbl& pixel, const SCoord2DDbl& direction) {
  const double len = std::hypot(direction.x, direction.y);
  // Direction (3, 4) has length 5 and gives the half step (0.3, 0.4), so the two ends lie exactly
  // one pixel apart.
  const SCoord2DDbl half = {direction.x / len / 2, direction.y / len / 2};
  SGeoCoord2D a, b;
  PixelToGeo(a, SCoord2DDbl{pixel.x - half.x, pixel.y - half.y});
  PixelToGeo(b, SCoord2DDbl{pixel.x + half.x, pixel.y + half.y});
  SCoord3DDbl ga, gb;
  // Both ends stay on the calibration's own datum, so its ellipsoid must be used here. The result
  // is the straight chord between them, which over one pixel hardly differs from the arc.
  GeoToGlobal(ga, a, Reference().Datum->Ellipsoid);
  GeoToGlobal(gb, b, Reference().Datum->Ellipsoid);
  return std::sqrt((ga.x - gb.x) * (ga.x - gb.x) + (ga.y - gb.y) * (ga.y - gb.y) +
                   (ga.z - gb.z) * (ga.z - gb.z));
}

}  // namespace

void GeodeticCalibrationCreate(void*& out) {
  // Converted to the interface pointer before it becomes void*, because callers cast it back to
  // IGeodeticCalibration. The caller owns the first reference and ends it with Release.
  IGeodeticCalibration* calibration = CreateCounted<CGeodeticCalibration>();
  out = calibration;
}

CALIBRATIONRESULT ValidateCalibration2(const SCoord2DDbl& p1, const SCoord2DDbl& p2,
                                       const SCoord2DDbl& q1, const SCoord2DDbl& q2, int32_t width,
                                       int32_t height, const SGeodeticRef& ref) {
  const CALIBRATIONRESULT r = CheckReference(ref);
  // The checks stop at the first failure, so their order decides which status is reported when
  // several things are wrong.
  if (r != crValid) return r;
  if (width <= 0) return crInvalidWidth;
  if (height <= 0) return crInvalidHeight;
  // The two points span a box from which each axis gets its own scale, so they must differ in both
  // x and y.
  if (p1.x == p2.x || p1.y == p2.y) return crPixelPointsEqual;
  if (q1.x == q2.x || q1.y == q2.y) return crProjPointsEqual;
  // Image y runs down and projection y runs up, so the two must change in opposite directions; x
  // must change in the same direction.
  if ((p1.y < p2.y && q1.y < q2.y) || (p1.y > p2.y && q1.y > q2.y)) return crUpsideDown;
  if ((p1.x < p2.x && q1.x > q2.x) || (p1.x > p2.x && q1.x < q2.x)) return crMirrored;
  // Spread as a fraction of the image, per axis. In a width of 1000, points 15 pixels apart are
  // too close, 200 apart are valid but small, and 250 apart are fully valid.
  const double fx = std::fabs(p1.x - p2.x) / width, fy = std::fabs(p1.y - p2.y) / height;
  if (fx < 0.02 || fy < 0.02) return crPointsTooClose;
  if (fx < 0.25 || fy < 0.25) return crValidSmall;
  return crValid;
}

CALIBRATIONRESULT ValidateCalibration3(const SCoord2DDbl& p1, const SCoord2DDbl& p2,
                                       const SCoord2DDbl& p3, const SCoord2DDbl& q1,
                                       const SCoord2DDbl& q2, const SCoord2DDbl& q3, int32_t width,
                                       int32_t height, const SGeodeticRef& ref) {
  const CALIBRATIONRESULT r = CheckReference(ref);
  if (r != crValid) return r;
  if (width <= 0) return crInvalidWidth;
  if (height <= 0) return crInvalidHeight;
  using P = SCoord2DDbl;
  if (P::IsEqual(p1, p2) || P::IsEqual(p2, p3) || P::IsEqual(p1, p3)) return crPixelPointsEqual;
  if (P::IsEqual(q1, q2) || P::IsEqual(q2, q3) || P::IsEqual(q1, q3)) return crProjPointsEqual;
  // Projection points on one line cannot be interpolated (the transforms
  // would divide by zero), however well the pixels are spread.
  if (Cross(q1, q2, q3) == 0) return crPointsTooClose;
  // Triangle area as a share of the image area, multiplied as doubles since the product may not
  // fit 32 bits. In a 1000 by 800 image, legs of 400 and 200 pixels give 40000 / 800000 = 0.05,
  // which is crValidSmall.
  const double area = std::fabs(Cross(p1, p2, p3)) / 2 / (double(width) * double(height));
  if (area < 1.0 / 512) return crPointsTooClose;
  if (area < 1.0 / 16) return crValidSmall;
  return crValid;
}

// Takes a pixel of image b to the matching pixel of image a; the destination comes first. Going
// through WGS 84 lets the two calibrations use different datums and projections.
void PixTransform(SCoord2DDbl& out, IGeodeticCalibration* a, const SCoord2DDbl& in,
                  IGeodeticCalibration* b) {
  SGeoCoord2D geo;
  b->PixelToGeoWGS84(geo, in);
  a->GeoWGS84ToPixel(out, geo);
}

void PixTransform(POINT& out, IGeodeticCalibration* a, const SCoord2DDbl& in,
                  IGeodeticCalibration* b) {
  SCoord2DDbl p;
  PixTransform(p, a, in, b);
  // Rounded only here, at the end, so that the conversions in between keep their fractions.
  out = RoundPoint(p);
}

void PixTransform(SCoord2DDbl& out, IGeodeticCalibration* a, const POINT& in,
                  IGeodeticCalibration* b) {
  PixTransform(out, a, ToDouble(in), b);
}

void PixTransform(POINT& out, IGeodeticCalibration* a, const POINT& in, IGeodeticCalibration* b) {
  PixTransform(out, a, ToDouble(in), b);
}

std::string CalibrationStatusText(int status, int projection, int pointCount) {
  const std::string p = ProjectionName(projection);
  // The wording depends on the count because the rules do: two points may not share a row or
  // column, three may not coincide as whole points.
  const bool three = pointCount == 3;
  switch (status) {
    case crValidSmall:
    // Both usable states give an empty text, so a small but valid calibration is not reported as
    // an error.
    case crValid: return "";
    case crNotInitialized: return "Calibration not intialized.";
    case crInvalidProjection: return "Calibration has an invalid projection.";
    case crInvalidDatum: return p + " calibration has an invalid datum.";
    case crInvalidK0: return p + " calibration has an invalid k0.";
    case crInvalidLat0: return p + " calibration has an invalid Lat0.";
    case crInvalidLong0: return p + " calibration has an invalid Long0.";
    case crInvalidLat1: return p + " calibration has an invalid Lat1.";
    case crInvalidLat2: return p + " calibration has an invalid Lat2.";
    case crInvalidWidth: return p + " calibration has a width smaller than 1.";
    case crInvalidHeight: return p + " calibration has a height smaller than 1.";
    case crPointsTooClose:
      return p + (three ? " calibration points are too close together or too much on the same line."
                        : " calibration points are too close together.");
    case crPixelPointsEqual:
      return p + (three ? " calibration points are at the same pixel position."
                        : " calibration points are on the same pixel row or pixel column.");
    case crProjPointsEqual:
      return p + (three ? " calibration's projection coordinates are equal."
                        : " calibration's projection coordinate values are the same in X or Y direction.");
    case crUpsideDown: return p + " calibration is upside-down.";
    case crMirrored: return p + " calibration is mirrored.";
    default: return "Unknown calibration status.";
  }
}

// Returns quietly for a null or usable calibration and raises for the rest. With prefix "Chart", a
// mirrored Mercator calibration gives "Chart: Mercator calibration is mirrored."
void CalibrationStatusToStr(const CStr& prefix, IGeodeticCalibration* calibration) {
  if (!calibration) return;
  const int status = calibration->GetStatus();
  if (status == crValidSmall || status == crValid) return;
  throw EGeodeticsError(EGeodeticsError::ecCalibrationStatus,
                        prefix.ToString() + ": " +
                            CalibrationStatusText(status, calibration->GetReference()->Projection,
                                                  calibration->GetPointCount()));
}

}  // namespace kvlib
