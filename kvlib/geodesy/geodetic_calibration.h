// Calibration of a raster image (a scanned chart, a scenery chart bitmap) to
// a map projection.
//
// Two or three pairs of pixel position and projected position give an affine
// map between pixels and projection metres; through the projection of the
// calibration's reference it converts between pixels and geographic
// positions on its datum or on WGS 84. Pixels: x right, y down. The
// conversions use whatever transforms are stored, so callers check
// GetStatus (0 and 1 are valid) first. Not locked: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "kvlib/core/cstr.h"
#include "kvlib/core/interfaced.h"
#include "kvlib/core/kvlib_api.h"
#include "kvlib/geodesy/geo_records.h"
#include "kvlib/geodesy/geodetic_ref.h"

namespace kvlib {

// A whole-pixel position (the Windows POINT layout).
struct POINT {
  int32_t x;
  int32_t y;
};

enum CALIBRATIONRESULT : int32_t {
  // Valid, but the points span less than a quarter of the image (2 points)
  // or their triangle less than 1/16 of it (3 points).
  crValidSmall = 0,
  crValid = 1,
  crNotInitialized = 2,
  crInvalidProjection = 3,  // reference not projected, or unknown projection
  crInvalidDatum = 4,       // datum not registered (RD: not the RD datum)
  crInvalidK0 = 5,          // outside 0.001..1000
  crInvalidLat0 = 6,        // outside -pi..pi
  crInvalidLong0 = 7,       // outside -2pi..2pi
  crInvalidLat1 = 8,
  crInvalidLat2 = 9,
  crInvalidWidth = 10,
  crInvalidHeight = 11,
  crPointsTooClose = 12,
  crPixelPointsEqual = 13,
  crProjPointsEqual = 14,
  crUpsideDown = 15,
  crMirrored = 16,
};

// The calibration as the programs see it. The slots follow the five of
// CInterfacedObject in exactly this order (binary interface).
class KVLIB_API IGeodeticCalibration : public CInterfacedObject {
 public:
  // Copies points, count, size, transforms, reference, rotation and status.
  virtual void Assign(const IGeodeticCalibration* other) = 0;
  virtual void GeoToPixelPt(POINT& out, const SGeoCoord2D& geo) = 0;
  // A position on the calibration's datum to a pixel.
  virtual void GeoToPixel(SCoord2DDbl& out, const SGeoCoord2D& geo) = 0;
  virtual void GeoWGS84ToPixelPt(POINT& out, const SGeoCoord2D& geo) = 0;
  virtual void GeoWGS84ToPixel(SCoord2DDbl& out, const SGeoCoord2D& geo) = 0;
  // Returns the point count; point 3 is zero for two points.
  virtual int32_t GetPixelPoints(SCoord2DDbl& p1, SCoord2DDbl& p2, SCoord2DDbl& p3) = 0;
  virtual int32_t GetPointCount() = 0;
  virtual int32_t GetProjPoints(SCoord2DDbl& q1, SCoord2DDbl& q2, SCoord2DDbl& q3) = 0;
  virtual int32_t GetHeight() = 0;
  // Direction of north at a pixel, radians in [-pi, pi): 0 when north is
  // straight up in the image, positive when it leans to the right.
  virtual double GetNorthAngle(const SCoord2DDbl& pixel) = 0;
  // The calibration's own copy, valid while the calibration lives.
  virtual const SGeodeticRef* GetReference() = 0;
  virtual double GetRotation() = 0;  // radians; 0 for two points
  // Metres on the ground covered by one pixel along a direction at a pixel.
  virtual double GetPixelSize(const SCoord2DDbl& pixel, const SCoord2DDbl& direction) = 0;
  // The largest GetPixelSize over six directions 30 degrees apart.
  virtual double GetMaxPixelSize(const SCoord2DDbl& pixel) = 0;
  virtual CALIBRATIONRESULT GetStatus() = 0;
  virtual int32_t GetWidth() = 0;
  // Validate, store, and when the result is 0 or 1 build the transforms;
  // otherwise the transforms stay as they were. Returns the status.
  virtual CALIBRATIONRESULT Calibrate2(const SCoord2DDbl& p1, const SCoord2DDbl& p2,
                                       const SCoord2DDbl& q1, const SCoord2DDbl& q2, int32_t width,
                                       int32_t height, const SGeodeticRef& ref) = 0;
  virtual CALIBRATIONRESULT Calibrate3(const SCoord2DDbl& p1, const SCoord2DDbl& p2,
                                       const SCoord2DDbl& p3, const SCoord2DDbl& q1,
                                       const SCoord2DDbl& q2, const SCoord2DDbl& q3, int32_t width,
                                       int32_t height, const SGeodeticRef& ref) = 0;
  // A pixel to a position on the calibration's datum.
  virtual void PixelToGeo(SGeoCoord2D& out, const SCoord2DDbl& pixel) = 0;
  virtual void PixelToGeoWGS84(SGeoCoord2D& out, const SCoord2DDbl& pixel) = 0;
  virtual void PixelToProj(SCoord2DDbl& out, const SCoord2DDbl& pixel) = 0;
  virtual void PixelToGeoPt(SGeoCoord2D& out, const POINT& pixel) = 0;
  virtual void PixelToGeoWGS84Pt(SGeoCoord2D& out, const POINT& pixel) = 0;
  virtual void PixelToProjPt(SCoord2DDbl& out, const POINT& pixel) = 0;
  virtual void ProjToPixelPt(POINT& out, const SCoord2DDbl& proj) = 0;
  virtual void ProjToPixel(SCoord2DDbl& out, const SCoord2DDbl& proj) = 0;

 protected:
  ~IGeodeticCalibration() = default;
};

// A new calibration (status 2, everything else zero) with one reference for
// the caller; out is its IGeodeticCalibration pointer.
KVLIB_API void GeodeticCalibrationCreate(void*& out);
KVLIB_API CALIBRATIONRESULT ValidateCalibration2(const SCoord2DDbl& p1, const SCoord2DDbl& p2,
                                                 const SCoord2DDbl& q1, const SCoord2DDbl& q2,
                                                 int32_t width, int32_t height,
                                                 const SGeodeticRef& ref);
KVLIB_API CALIBRATIONRESULT ValidateCalibration3(const SCoord2DDbl& p1, const SCoord2DDbl& p2,
                                                 const SCoord2DDbl& p3, const SCoord2DDbl& q1,
                                                 const SCoord2DDbl& q2, const SCoord2DDbl& q3,
                                                 int32_t width, int32_t height,
                                                 const SGeodeticRef& ref);
// A pixel of calibration b to the pixel of calibration a that shows the same
// place (through WGS 84). Whole pixels are rounded with floor(v + 0.5).
KVLIB_API void PixTransform(SCoord2DDbl& out, IGeodeticCalibration* a, const SCoord2DDbl& in,
                            IGeodeticCalibration* b);
KVLIB_API void PixTransform(POINT& out, IGeodeticCalibration* a, const SCoord2DDbl& in,
                            IGeodeticCalibration* b);
KVLIB_API void PixTransform(SCoord2DDbl& out, IGeodeticCalibration* a, const POINT& in,
                            IGeodeticCalibration* b);
KVLIB_API void PixTransform(POINT& out, IGeodeticCalibration* a, const POINT& in,
                            IGeodeticCalibration* b);

// Inside the library only (not exported; the chart objects call it after
// calibrating). Raises EGeodeticsError (code 4) with prefix + ": " + the status text when
// the calibration's status is neither 0 nor 1; nothing for a null
// calibration.
void CalibrationStatusToStr(const CStr& prefix, IGeodeticCalibration* calibration);
// The text of a status for a projection and a point count (empty for 0, 1).
std::string CalibrationStatusText(int status, int projection, int pointCount);

}  // namespace kvlib
