// CQNCChart: one opened raster chart. It reads its chart file when created,
// keeps the directory and metadata, calibrates itself from the calibration
// points of its tag, picks the zoom level for a display scale, answers
// position tests, and draws its tiles into a calibrated view.
//
// A chart whose file failed to load (status not 0) is not calibrated, draws
// nothing, and answers false to every position and coverage test.
#pragma once

#include <atomic>
#include <cstdint>

#include "kvlib/charts/bmp.h"
#include "kvlib/charts/chart_file.h"
#include "kvlib/charts/chart_metadata.h"
#include "kvlib/charts/tile_loader.h"
#include "kvlib/geodesy/geodetic_calibration.h"

namespace kvlib {

class KVLIB_API CQNCChart final : public CInterfacedObject {
  KV_INTERFACED(CQNCChart)
  // Reads the file; file errors stay in GetStatus. Raises EQNC2ChartError
  // for an unsupported calibration point count and EGeodeticsError for an
  // invalid calibration.
  explicit CQNCChart(const CStr& fileName);
  ~CQNCChart();
  CQNCChart(const CQNCChart&) = delete;
  CQNCChart& operator=(const CQNCChart&) = delete;

  void Load(CQNC2Errors& status, bool calibrate);
  void Calibrate(int32_t count, const SCoord2DDbl& p1, const SCoord2DDbl& p2, const SCoord2DDbl& p3,
                 const SCoord2DDbl& q1, const SCoord2DDbl& q2, const SCoord2DDbl& q3, const SGeodeticRef& ref);
  // scale: display pixels per chart pixel.
  int32_t ChooseLevel(double scale) const noexcept;
  const SQNC2ZoomLevel& GetZoomLevel(int32_t index) const { return FLevels.at(static_cast<size_t>(index)); }
  int32_t GetLevelCount() const noexcept { return static_cast<int32_t>(FLevels.size()); }
  bool GetColour() const noexcept { return FColour.load() != 0; }
  void SetColour(bool colour);
  const CStr& GetFileName() const noexcept { return FFileName; }
  const SQNC2TileEntry& GetTileEntry(int32_t tile) const { return FTiles.at(static_cast<size_t>(tile)); }
  bool IsInsideBounds(const SCoord2DDbl& pixel);
  bool ContainsGeo(const SGeoCoord2D& wgs84);
  void ReleaseLayer(uint32_t layerMask, TWindowId window);

  // Draws into target, which shows what targetCalibration describes.
  // scale: target pixels per chart pixel. Without synchronous, missing tiles
  // are asked of the loader and window hears 0x2700 when they arrive.
  void DrawTiles(CBmp32& target, IGeodeticCalibration* targetCalibration, double scale, uint32_t layerMask,
                 TWindowId window, bool synchronous);
  // How the chart covers the view of targetCalibration; false when it does
  // not touch it (outputs then untouched).
  bool GetCoverage(IGeodeticCalibration* targetCalibration, double& scale, double& coverage, double& areaRatio,
                   bool& outlineGap);

  CQNC2Errors& GetStatus() noexcept { return FStatus; }
  IGeodeticCalibration* GetCalibration() noexcept { return FCalibration.Get(); }
  CQNC2Tag& GetTag() noexcept { return FTag; }
  CQNC2UpdateTag& GetUpdateTag() noexcept { return FUpdateTag; }
  CQNC2Bounds& GetBounds() noexcept { return FBounds; }
  const SQNC2Header& GetHeader() const noexcept { return FHeader; }
  int32_t GetTileCount() const noexcept { return FTileCount; }
  bool GetHasUpdates() const noexcept { return FHasUpdates; }
  uint32_t GetVersion() const noexcept { return FVersion; }
  int32_t GetFormat() const noexcept { return FFormat; }
  bool GetClipToBounds() const noexcept { return FClipToBounds; }
  void SetClipToBounds(bool clip) noexcept { FClipToBounds = clip; }
  uint32_t GetRequestedLayers() const noexcept { return FRequestedLayers; }

  // For the tile loader, under its lock.
  SQNC2TileEntry& TileEntryForLoader(int32_t tile) { return FTiles[static_cast<size_t>(tile)]; }

 private:
  // Owns one counted calibration object.
  class CalibrationHolder {
   public:
    CalibrationHolder();
    ~CalibrationHolder();
    IGeodeticCalibration* Get() const noexcept { return FCal; }

   private:
    IGeodeticCalibration* FCal = nullptr;
  };

  std::atomic<uint8_t> FColour{1};
  CQNC2Bounds FBounds;
  CalibrationHolder FCalibration;
  CQNC2Errors FStatus;
  CStr FFileName;
  int32_t FTileCount = 0;
  TQNC2TileDirectory FTiles;
  SQNC2Header FHeader{};
  bool FClipToBounds = true;
  TQNC2ZoomLevels FLevels;
  int32_t FReserved = 0;
  CQNC2Tag FTag;
  CQNC2UpdateTag FUpdateTag;
  bool FHasUpdates = false;
  uint32_t FVersion = 0;
  int32_t FFormat = 0;
  uint32_t FRequestedLayers = 0;
};

}  // namespace kvlib

namespace kvlib {
// The view's corners (0, 0), (w, 0), (w, h), (0, h) of the target
// calibration's image in chart pixels, and their bounding box.
void GetVisibleQuad(IGeodeticCalibration* chart, IGeodeticCalibration* target, SCoord2DDbl* quad,
                              SRectDbl& box);
}  // namespace kvlib
