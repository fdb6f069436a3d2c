/*
 * Loads one raster chart, calibrates it and answers position and zoom questions about it.
 * Construction runs Load, which fills the header, levels, tile directory, tag and outline and then
 * passes the tag's reference points to Calibrate. The status that Load leaves gates the position
 * tests, which answer false after a failed read. The tile loader holds a lock across each request,
 * so a request here is paired with an unlock.
 */
#include "kvlib/charts/chart.h"

#include <cmath>

#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/geodetic_registry.h"

namespace kvlib {

CQNCChart::CalibrationHolder::CalibrationHolder() {
  void* raw = nullptr;
  GeodeticCalibrationCreate(raw);
  FCal = static_cast<IGeodeticCalibration*>(raw);
}

CQNCChart::CalibrationHolder::~CalibrationHolder() { ReleaseAndNull(FCal); }

CQNCChart::CQNCChart(const CStr& fileName) : FFileName(fileName) { Load(FStatus, true); }

CQNCChart::~CQNCChart() {
  // The body runs before the members are destroyed, so the chart is still whole while the loader
  // drops it. A null loader means there is nothing to withdraw from.
  if (CQNCTileLoader* loader = CQNCTileLoader::Existing()) loader->RemoveChart(this);
}

void CQNCChart::Load(CQNC2Errors& status, bool calibrate) {
  status.Clear();
  QNC2ReadFile(FFileName, FVersion, FFormat, FHeader, FLevels, FTiles, FTag, FUpdateTag, FBounds, status);
  if (status.GetStatus() != 0) {
    // A failed chart keeps no directory: nothing may draw from it.
    FTiles.clear();
    FLevels.clear();
    FTileCount = 0;
    return;
  }
  FTileCount = static_cast<int32_t>(FTiles.size());
  FHasUpdates = (FHeader.ReplacementCount & 0xFFFFFFFF) > 0;
  // A chart without an outline gets its full image: 1000 x 800 pixels give corners from (-0.5,
  // -0.5) to (999.5, 799.5).
  if (FBounds.GetCount() == 0) {
    const double w = FHeader.Width, h = FHeader.Height;
    FBounds.AddPoint({-0.5, -0.5});
    FBounds.AddPoint({w - 0.5, -0.5});
    FBounds.AddPoint({w - 0.5, h - 0.5});
    FBounds.AddPoint({-0.5, h - 0.5});
  }
  if (calibrate) {
    const SQNC2Calibration& c = FTag.Calibration();
    Calibrate(c.Count, c.Pixel[0], c.Pixel[1], c.Pixel[2], c.Proj[0], c.Proj[1], c.Proj[2], FTag.GetReference());
  }
}

void CQNCChart::Calibrate(int32_t count, const SCoord2DDbl& p1, const SCoord2DDbl& p2, const SCoord2DDbl& p3,
                          const SCoord2DDbl& q1, const SCoord2DDbl& q2, const SCoord2DDbl& q3,
                          const SGeodeticRef& ref) {
  IGeodeticCalibration* cal = FCalibration.Get();
  if (count == 2)
    cal->Calibrate2(p1, p2, q1, q2, FHeader.Width, FHeader.Height, ref);
  else if (count == 3)
    cal->Calibrate3(p1, p2, p3, q1, q2, q3, FHeader.Width, FHeader.Height, ref);
  else
    throw EQNC2ChartError("TQNCChart.Calibrate: Unsupported calibration point count (" + std::to_string(count) +
                          ")");
  CalibrationStatusToStr(CStr("CQNCChart.Calibrate"), cal);
}

int32_t CQNCChart::ChooseLevel(double scale) const noexcept {
  const int32_t last = static_cast<int32_t>(FLevels.size()) - 1;
  if (last <= 0) return 0;
  // Each level halves the resolution. The factor keeps exact halvings clear of rounding: scale
  // 0.25 gives a = 0.2375, 1/a = 4.21, log2 = 2.07, hence level 2.
  double a = 0.95 * scale;
  if (a >= 1) return 0;
  // Written as a negation so that NaN, like zero and negative scales, ends at the coarsest level.
  if (!(a > 0)) return last;
  double level = std::floor(std::log(1 / a) / std::log(2.0));
  return level >= last ? last : static_cast<int32_t>(level);
}

void CQNCChart::SetColour(bool colour) {
  if (GetColour() == colour) return;
  FColour.store(colour ? 1 : 0);
  if (colour)
    if (CQNCTileLoader* loader = CQNCTileLoader::Existing()) loader->Invalidate(this);
}

bool CQNCChart::IsInsideBounds(const SCoord2DDbl& pixel) {
  return FStatus.GetStatus() == 0 && FBounds.ContainsPoint(pixel);
}

bool CQNCChart::ContainsGeo(const SGeoCoord2D& wgs84) {
  if (FStatus.GetStatus() != 0) return false;
  SCoord2DDbl p;
  FCalibration.Get()->GeoWGS84ToPixel(p, wgs84);
  if (FClipToBounds && FBounds.GetCount() > 0) return FBounds.ContainsPoint(p);
  // Half-open test: x = -0.5 is inside, x = Width - 0.5 is outside.
  return p.x >= -0.5 && p.x < FHeader.Width - 0.5 && p.y >= -0.5 && p.y < FHeader.Height - 0.5;
}

void CQNCChart::ReleaseLayer(uint32_t layerMask, TWindowId window) {
  // Does nothing unless every bit of the mask has been requested before.
  if ((FRequestedLayers & layerMask) != layerMask) return;
  CQNCTileLoader& loader = CQNCTileLoader::Get();
  loader.Request(this, layerMask, nullptr, 0, window);
  loader.Unlock();
  FRequestedLayers &= ~layerMask;
}

}  // namespace kvlib
