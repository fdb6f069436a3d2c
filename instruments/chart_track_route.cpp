// The chart's track of the own boat and the user's route: two doubly
// linked lists of TChartPoint owned by the chart. The GPS holds pointers
// into the route, so every change of it is handed to the GPS at once.
#include <cmath>

#include "instruments/chart_viewer.h"
#include "instruments/gps.h"
#include "overlaygui/d2d_image_viewer.h"

namespace {

double Distance2D(const TCoord2DDbl& A, const TCoord2DDbl& B) { return std::hypot(A.x - B.x, A.y - B.y); }

}  // namespace

TChartPoint* TDXChartViewer::NewPoint(const TCoord2DDbl& AGeo, const TCoord2DDbl& AScene, const TCoord2DDbl& AImage) {
  auto* p = new TChartPoint;
  p->Geo = AGeo;
  p->Scene = AScene;
  p->Image = AImage;
  return p;
}

void TDXChartViewer::FreePoint(TChartPoint* Point) {
  delete[] Point->CircleVertices;
  delete Point;
}

// ---------------------------------------------------------------- track

void TDXChartViewer::AddTrackPoint(const TCoord2DDbl& AGeo, const TCoord2DDbl& AScene, const TCoord2DDbl& AImage) {
  TChartPoint* p = NewPoint(AGeo, AScene, AImage);
  p->Previous = FTrackLast;
  (FTrackLast ? FTrackLast->Next : FTrackFirst) = p;
  FTrackLast = p;
  ++FTrackCount;
  // The newest points are kept.
  if (FTrackCount > ChartTrackMax) {
    TChartPoint* old = FTrackFirst;
    FTrackFirst = old->Next;
    FTrackFirst->Previous = nullptr;
    FreePoint(old);
    --FTrackCount;
  }
  FTrackChanged = true;
}

void TDXChartViewer::DeleteTrack() {
  for (TChartPoint* p = FTrackFirst; p;) {
    TChartPoint* next = p->Next;
    FreePoint(p);
    p = next;
  }
  FTrackFirst = FTrackLast = nullptr;
  FTrackCount = 0;
  FTrackChanged = true;
}

void TDXChartViewer::RecordTrack() {
  const TCoord2DDbl scene{BoatScene.x, BoatScene.y};
  if (!FTrackLast || Distance2D(scene, FTrackLast->Scene) > TrackSpacing) AddTrackPoint(BoatGeo, scene, BoatPixel);
}

// ---------------------------------------------------------------- route

void TDXChartViewer::GiveRouteToGPS() {
  if (FGPS) FGPS->SetRoute(FRouteFirst, FRouteLast, FRouteClosed);
}

void TDXChartViewer::SetGPS(TGPS* Value) {
  if (Value == FGPS) return;
  if (FGPS) {
    FGPS->SetRoute(nullptr, nullptr, false);
    FGPS->OnFree = nullptr;
  }
  FGPS = Value;
  // A GPS that goes first leaves the chart without one.
  if (FGPS) FGPS->OnFree = [this] { FGPS = nullptr; };
  GiveRouteToGPS();
  FDestinationPoint = FGPS ? FGPS->Destination() : nullptr;
}

void TDXChartViewer::AddRoutePoint(const TCoord2DDbl& AGeo, const TCoord2DDbl& AScene, const TCoord2DDbl& AImage) {
  if (FRouteCount >= ChartRouteMax || FRouteClosed) return;
  TChartPoint* p = NewPoint(AGeo, AScene, AImage);
  p->Previous = FRouteLast;
  (FRouteLast ? FRouteLast->Next : FRouteFirst) = p;
  FRouteLast = p;
  ++FRouteCount;
  // Dropped on the first point, the route closes into a loop.
  if (FRouteCount >= 4 && Distance2D(p->Scene, FRouteFirst->Scene) < Proximity) {
    p->Geo = FRouteFirst->Geo;
    p->Image = FRouteFirst->Image;
    p->Scene = FRouteFirst->Scene;
    FRouteClosed = true;
  }
  GiveRouteToGPS();
  FRouteChanged = true;
}

void TDXChartViewer::MoveRoutePoint(TChartPoint* Point, const TCoord2DDbl& AGeo, const TCoord2DDbl& AScene,
                                    const TCoord2DDbl& AImage) {
  if (!Point) return;
  Point->Geo = AGeo;
  Point->Scene = AScene;
  Point->Image = AImage;
  FRouteChanged = true;
  if (Point != FRouteFirst && Point != FRouteLast) {
    // A middle point leaves a closed route closed: the drag opened it only
    // for the while; its ends did not move.
    if (FRouteCount >= 4 && FRouteFirst && FRouteLast &&
        Distance2D(FRouteFirst->Scene, FRouteLast->Scene) < 1e-9)
      FRouteClosed = true;
    GiveRouteToGPS();
    return;
  }
  FRouteClosed = false;
  TChartPoint* other = Point == FRouteFirst ? FRouteLast : FRouteFirst;
  if (FRouteCount >= 4 && other && other != Point && Distance2D(Point->Scene, other->Scene) < Proximity) {
    Point->Geo = other->Geo;
    Point->Image = other->Image;
    Point->Scene = other->Scene;
    FRouteClosed = true;
  }
  GiveRouteToGPS();
}

void TDXChartViewer::DeleteRoutePoint(TChartPoint* Point) {
  if (!Point) return;
  if (Point == FRouteFirst || Point == FRouteLast) FRouteClosed = false;
  (Point->Previous ? Point->Previous->Next : FRouteFirst) = Point->Next;
  (Point->Next ? Point->Next->Previous : FRouteLast) = Point->Previous;
  if (FDraggedRoutePoint == Point) FDraggedRoutePoint = nullptr;
  --FRouteCount;
  // The GPS gets the route without the point before it goes, and picks
  // its destination anew when that was the point.
  GiveRouteToGPS();
  FreePoint(Point);
  FDestinationPoint = FGPS ? FGPS->Destination() : nullptr;
  FRouteChanged = true;
}

void TDXChartViewer::DeleteRoute() {
  if (FGPS) FGPS->SetRoute(nullptr, nullptr, false);
  for (TChartPoint* p = FRouteFirst; p;) {
    TChartPoint* next = p->Next;
    FreePoint(p);
    p = next;
  }
  FRouteFirst = FRouteLast = FDraggedRoutePoint = FDestinationPoint = nullptr;
  FRouteCount = 0;
  FRouteClosed = false;
  FRouteChanged = true;
}

TChartPoint* TDXChartViewer::FindRoutePoint() const {
  const double zoom = FViewer && FViewer->Zoom() > 0 ? FViewer->Zoom() : 1;
  for (TChartPoint* p = FRouteFirst; p; p = p->Next)
    if (Distance2D(p->Image, MouseImage) < 5 / zoom || Distance2D(p->Scene, MouseScene) < Proximity) return p;
  return nullptr;
}

TChartPoint* TDXChartViewer::RoutePoint(int32_t Index) const {
  TChartPoint* p = FRouteFirst;
  for (int32_t i = 0; i < Index && p; ++i) p = p->Next;
  return Index >= 0 ? p : nullptr;
}
