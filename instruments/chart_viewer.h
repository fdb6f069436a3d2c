// TDXChartViewer: the chart plotter. A sizeable instrument (at least
// 192 x 128) showing the sailing area's raster chart in an image viewer,
// with the own boat's track, the user's route, the boats, wind arrows
// and a scale bar drawn over it. Six tools (pan, zoom, place boat, route,
// cameras, buoys) work on the chart; its frame (tool buttons, scroll bars,
// close button, face and border) shows only while the pointer is over the
// chart and fades two seconds after it leaves.
//
// Every position goes scene -> WGS 84 (the environment's reference) ->
// chart image pixel (the chart's calibration) -> view point (the image
// viewer), and clicks back the same way.
//
// Sound behaviour where a literal reading would mislead:
// - a calibration whose first two points do not differ in image x and in
//   scene east keeps the viewer's largest zoom of 32, and a zero
//   PixelsPerMetre is never divided by;
// - binding an empty or unreadable chart clears the image (an unreadable
//   one is reported through OnError);
// - LoadSettings replaces track and route rather than appending to them,
//   reads at most the newest 5000 track and 99 route points, stops at the
//   first missing key and skips a point of fewer than six numbers;
// - moving a middle point of a closed route keeps it closed;
// - the scale bar stops growing at 1000 km, a non-finite scale draws none;
// - a buoy has one owner, the environment scene: the chart forgets a buoy
//   that is freed, and its dragged and hovered indices are reset whenever
//   the buoy list changes;
// - a course line's arrow runs along the line from its first buoy to its
//   second, in the view's own axes (y down).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/interfaces.h"
#include "foundation/math_types.h"
#include "instruments/chart_point.h"
#include "instruments/d2d_instrument.h"

namespace kvlib {
class IGeodeticCalibration;
}
class TBoatList;
class TBuoy;
class TCamera;
class TComponent;
class TChartBuoyWatch;
class TD3DTexture;
class TD2DImageViewer;
class TD2DMenu;
class TDirectInputAction;
class TD2DStateButton;
class TExtScene;
class TGPS;
class TScenery;

// Tool modes (Mode).
enum TChartMode : uint8_t { cmZoom = 0, cmPan, cmPlaceBoat, cmRoute, cmBuoys, cmCameras };

inline constexpr int32_t ChartMinWidth = 192, ChartMinHeight = 128;
inline constexpr int32_t ChartTrackMax = 5000, ChartRouteMax = 99;
// Cameras the chart draws and places at most; a camera's radius is never
// dragged below ChartMinCameraRadius metres.
inline constexpr int32_t ChartMaxCameras = 12;
inline constexpr float ChartMinCameraRadius = 10;
// The viewer's largest zoom when the calibration gives no scale.
inline constexpr float ChartDefaultMaxZoom = 32;
// Seconds the pointer may stay away before the frame hides.
inline constexpr float ChartFrameHideDelay = 2.0f;

// The largest zoom for a chart of R image pixels per metre: the smallest
// power of two (from 1) at which a metre covers at least 4 screen pixels;
// ChartDefaultMaxZoom when R is not a positive finite number.
float ChartMaxZoom(double R);

// The scale bar for a scale of PixelsPerMetre screen pixels per metre on a
// viewer ViewerWidth wide: Length in metres (10 m up to 1000 km in the
// steps 10, 100, 500, 5000, 50000) and its Pixels; Pixels -1 for a scale
// that is not finite or not positive.
struct TChartScaleBar {
  double Length = 10;
  int32_t Pixels = -1;
};
TChartScaleBar ChartScaleBar(double PixelsPerMetre, int32_t ViewerWidth);
// "7500m", "15km".
std::string ChartScaleLabel(double Length);
// The bar in the user's distance unit: under nautical or statute miles
// its length (still in metres) is a round number of thousandths of the
// unit, labelled in the unit ("0.05nm", "2nm", "1.5mi"); under any other
// unit as above.
TChartScaleBar ChartScaleBar(double PixelsPerMetre, int32_t ViewerWidth, TUnitCode DistanceUnit);
std::string ChartScaleLabel(double Length, TUnitCode DistanceUnit);

// The half side of a buoy icon at a zoom: round(4 x zoom) within 2..4
// pixels.
int32_t ChartBuoyIconHalf(double Zoom);

// One buoy on the chart: the buoy itself (the environment scene owns it),
// its kind (0 start, 1 finish, 2 blue, 3 yellow; another kind draws an
// icon but takes part in no course line) and its chart image position.
struct TChartBuoy {
  TBuoy* Buoy = nullptr;
  uint8_t Kind = 0;
  TCoord2DDbl Image{};
};

// A course line's label ("S", "F", or the gate's number) at its view point.
struct TChartCourseLabel {
  std::string Text;
  TD2DPoint At;
};

class TDXChartViewer : public TD2DInstrument {
  KV_CLASS(TDXChartViewer, TD2DInstrument)
 public:
  TDXChartViewer(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                 const TD2DInstrumentStyle& Style);
  ~TDXChartViewer() override;

  void Paint(int32_t X, int32_t Y) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void Resized() override;
  // Lays the menu bar out along the top, shown with the frame; it pops
  // nothing up, and neither closing a menu nor releasing Alt hides it.
  void ShowMenu() override;
  void CloseMenu() override {}
  void KeyUp(uint16_t&, uint8_t) override {}
  void ConstrainBounds(int32_t& ALeft, int32_t& ATop, int32_t& AWidth, int32_t& AHeight) override;
  // The chart may be dragged partly off the screen.
  void ClampPosition(int32_t&, int32_t&) override {}
  void Reset() override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;

  // The chart image and its calibration (copied) of Scenery (set first);
  // deletes buoys, track and route. The cameras placed in a scenery go
  // when the chart of another scenery (or none) follows it; the first
  // binding of a scenery's chart, and the same scenery's bound again, keep
  // the scene's cameras, so that those a situation placed before its
  // scenery came (a session's) stay. An empty name clears the image and
  // stops boat and track updates.
  void SetChart(const std::string& File, kvlib::IGeodeticCalibration* ACalibration);
  void SetGPS(TGPS* Value);
  void SetMode(uint8_t Value);
  void SetFrameVisible(bool Value);
  // The own boat's scene position, every frame; only while a chart is set.
  void SetBoatPosition(const TCoord3DDbl& Position);
  // Recentres on the boat when it leaves the middle 40 % of the view.
  void KeepBoatInView();

  // Conversions; a chart without a usable calibration gives (0, 0).
  TCoord2DDbl SceneToImage(double X, double Y) const;
  TCoord2DDbl ImageToScene(double X, double Y) const;
  // Latitude and longitude on the chart's datum, radians.
  TCoord2DDbl ImageToGeo(double X, double Y) const;
  // The view point (from one pixel inside the viewer's top left) of an
  // image pixel, and of a scene position.
  TD2DPoint ImageToView(const TCoord2DDbl& Image) const;
  TD2DPoint SceneToView(double X, double Y) const;
  // The pointer at a point of the viewer (its own coordinates).
  void UpdateMousePosition(int32_t VX, int32_t VY);

  // Track and route (the GPS follows the route).
  void AddTrackPoint(const TCoord2DDbl& AGeo, const TCoord2DDbl& AScene, const TCoord2DDbl& AImage);
  void DeleteTrack();
  void AddRoutePoint(const TCoord2DDbl& AGeo, const TCoord2DDbl& AScene, const TCoord2DDbl& AImage);
  void MoveRoutePoint(TChartPoint* Point, const TCoord2DDbl& AGeo, const TCoord2DDbl& AScene,
                      const TCoord2DDbl& AImage);
  void DeleteRoutePoint(TChartPoint* Point);
  void DeleteRoute();
  // The first route point within 5 screen pixels or Proximity metres of
  // the pointer, or none.
  TChartPoint* FindRoutePoint() const;
  TChartPoint* RoutePoint(int32_t Index) const;

  // Buoys. The folder holds "<kind name>.buo" and "<kind name>.tga".
  void SetBuoyFolder(const std::string& Folder);
  const std::string& BuoyFolder() const { return FBuoyFolder; }
  void AddBuoy(uint8_t Kind, TBuoy* Buoy);
  int32_t BuoyCount() const { return int32_t(FBuoys.size()); }
  // Null outside 0..BuoyCount - 1.
  TBuoy* GetBuoy(int32_t Index) const;
  const TChartBuoy* ChartBuoy(int32_t Index) const;
  // Frees the buoy.
  void DeleteBuoy(int32_t Index);
  void DeleteBuoys();
  // Scene X, Y in metres; the buoy floats again from there.
  void MoveBuoy(int32_t Index, double X, double Y);
  // The highest index within 5 screen pixels of the pointer, or -1.
  int32_t FindBuoyAt() const;
  int32_t DraggedBuoy() const { return FDraggedBuoy; }
  int32_t HoverBuoy() const { return FHoverBuoy; }
  // The course drawn last (multiplayer only): its lines (each a line and
  // an arrow, 8 vertices) and labels.
  int32_t CourseLineCount() const { return int32_t(FCourseVertices.size() / 8); }
  const std::vector<TD2DVertex>& CourseVertices() const { return FCourseVertices; }
  const std::vector<TChartCourseLabel>& CourseLabels() const { return FCourseLabels; }
  const std::vector<TD2DVertex>& BuoyVertices() const { return FBuoyVertices; }
  TD3DTexture* BuoyTexture() const { return FBuoyTexture.get(); }
  // Told when a buoy could not be made (its file's reader's message).
  std::function<void(const std::string& Message)> OnBuoyError;

  // The scene's cameras. DeleteCameras frees all but the active one.
  void DeleteCameras();
  // From the last camera, the first shown one whose point lies within 5
  // screen pixels of the pointer or whose automatic-camera circle holds
  // it; -1 when none. Radius: its radius, m.
  int32_t FindCameraAt(float& Radius);
  int32_t DraggedCamera();
  int32_t HoverCamera();
  // The dragged camera's place and radius (scene X, Y; m).
  TCoord2DDbl CameraDrag{};
  float DragRadius = 0;
  // Drawn last: two field-of-view lines a camera (line list), and the
  // circles of the shown ones.
  const std::vector<TD2DVertex>& CameraLineVertices() const { return FCameraLines; }
  int32_t CameraCircleCount() const { return int32_t(FCameraCircleSizes.size()); }
  // The window's camera handlers: a new camera at a scene point, whether a
  // camera is shown (and may be moved), a camera moved to a scene point.
  std::function<void(TD2DControl* Sender, double X, double Y)> OnAddCamera;
  std::function<void(TD2DControl* Sender, TCamera* Camera, bool& Visible)> OnQueryCamera;
  std::function<void(TD2DControl* Sender, TCamera* Camera, double X, double Y)> OnMoveCamera;

  // The menu bar: "&View", "&Options" and "&Select buoy" (one item a buoy
  // kind once the buoy folder is set). Its items' actions exist only with
  // an input device.
  TD2DMenu* MenuBar() const { return FMenuBar; }
  // The item of a menu by their captions, or null.
  TD2DMenu* MenuItem(const std::string& Menu, const std::string& Item) const;
  // The check marks again from the flags and the selected buoy kind.
  void UpdateMenuChecks();

  TD2DImageViewer* Viewer() const { return FViewer; }
  TD2DStateButton* ToolButton(int32_t Mode) const {
    return Mode >= 0 && Mode < 6 ? FToolButtons[size_t(Mode)] : nullptr;
  }
  kvlib::IGeodeticCalibration* Calibration() const { return FCalibration; }
  const std::string& ChartFile() const { return FChartFile; }
  uint8_t Mode() const { return FMode; }
  bool FrameVisible() const { return FFrameVisible; }
  TGPS* GPS() const { return FGPS; }
  TChartPoint* TrackFirst() const { return FTrackFirst; }
  TChartPoint* TrackLast() const { return FTrackLast; }
  int32_t TrackCount() const { return FTrackCount; }
  TChartPoint* RouteFirst() const { return FRouteFirst; }
  TChartPoint* RouteLast() const { return FRouteLast; }
  int32_t RouteCount() const { return FRouteCount; }
  bool RouteClosed() const { return FRouteClosed; }
  TChartPoint* DraggedRoutePoint() const { return FDraggedRoutePoint; }
  // The vertices drawn last: the track's line strips (its parts in view),
  // route line strip, wind arrows (line list), boat icons (triangle list).
  int32_t TrackVertexCount() const { return int32_t(FTrackVertices.size()); }
  int32_t RouteVertexCount() const { return int32_t(FRouteVertices.size()); }
  int32_t WindArrowCount() const { return FWindArrows; }
  const std::vector<TD2DVertex>& BoatVertices() const { return FBoatVertices; }
  const TChartScaleBar& ScaleBar() const { return FScaleBar; }

  // Not owned; set by the panel and the window.
  TExtScene* Environment = nullptr;
  TScenery* Scenery = nullptr;
  TBoatList* BoatList = nullptr;
  bool Multiplayer = false;
  bool PlaceBoatLocked = false;
  bool CenterBoat = true;
  bool ShowBuoy = true, ShowCameras = true, ShowRoute = true, ShowScale = true, ShowTrack = true, ShowWind = true;
  uint8_t BuoyType = 0;
  // Metres; a route point closes the route within it, and GPS-free.
  float Proximity = 50;
  float TrackSpacing = 5;
  float FrameHideTimer = 0;
  // Screen pixels per metre at the present zoom; 0 without a scale.
  double PixelsPerMetre = 0;
  TCoord3DDbl BoatScene{};
  TCoord2DDbl BoatPixel{}, BoatGeo{};
  TD2DPoint BoatZoomedPixel{};
  TCoord2DDbl MouseGeo{}, MouseImage{}, MouseScene{};
  // Place-boat tool: the scene point (X north, Y east), m.
  std::function<void(TD2DControl* Sender, double X, double Y)> OnPlaceBoat;
  // An unreadable chart image: the viewer's message.
  std::function<void(const std::string& Message)> OnError;
  // The pointer in the desktop's coordinates, false when unknown; the
  // window maps the system cursor into its view. Without it the frame
  // keeps its state.
  std::function<bool(int32_t& X, int32_t& Y)> CursorPosition;

 protected:
  void RemoveChild(TD2DComponent* Child) override;

 private:
  friend class TChartBuoyWatch;
  // A component being freed: forgotten when it is one of the buoys.
  void ForgetBuoy(const TComponent* Component);
  void BuoyTextureChanged(TObject* Sender);
  void BuoysChanged();
  void FillBuoyTexture();
  void RebuildBuoys();
  void AddCourseLine(const TD2DPoint& A, const TD2DPoint& B, std::string Label);
  void DropBuoy(double X, double Y);
  void BuoyToolDown(uint8_t Button);
  void BuoyToolMove(uint8_t Shift);
  void BuoyToolUp(uint8_t Button, bool Inside);
  bool CameraShown(TCamera* Camera);
  // A kept index that no longer names the same camera becomes -1.
  int32_t CheckedCamera(int32_t& Index, TCamera*& Camera);
  void CameraToolDown(uint8_t Button, int32_t Y);
  void CameraToolMove(uint8_t Shift, int32_t Y);
  void CameraToolUp(uint8_t Button, bool Inside);
  void RebuildCameras();
  void BuildMenuBar(const TD2DInstrumentStyle& Style);
  TD2DMenu* AddMenuItem(TD2DMenu* Menu, const std::string& Caption, int32_t Command);
  void MenuCommand(TObject* Sender);
  void ApplyChart();
  void UpdateScale();
  void LayOut();
  void FrameFading(float DT);
  void RecordTrack();
  // The track's view vertices again when the track or the viewer's
  // mapping (or its place on the screen, X, Y) changed since the last.
  void RebuildTrack(int32_t X, int32_t Y);
  void RebuildRoute();
  void RebuildBoats();
  void RebuildWind();
  void PaintOverlays(TD2DControl* Sender, int32_t X, int32_t Y);
  void ViewerMouseDown(uint8_t Button, int32_t X, int32_t Y);
  void ViewerMouseMove(uint8_t Shift, int32_t X, int32_t Y);
  void ViewerMouseUp(uint8_t Button, int32_t X, int32_t Y);
  bool InsideView(int32_t X, int32_t Y) const;
  void GiveRouteToGPS();
  TChartPoint* NewPoint(const TCoord2DDbl& AGeo, const TCoord2DDbl& AScene, const TCoord2DDbl& AImage);
  static void FreePoint(TChartPoint* Point);

  TD2DImageViewer* FViewer = nullptr;
  std::array<TD2DStateButton*, 6> FToolButtons{};
  kvlib::IGeodeticCalibration* FCalibration = nullptr;
  std::string FChartFile;
  // The scenery of the last SetChart, by its GUID; false: none.
  bool FBoundToScenery = false;
  TGUID FBoundScenery{};
  TGPS* FGPS = nullptr;
  uint8_t FMode = cmPan;
  bool FFrameVisible = true;
  std::array<uint32_t, 4> FStyleFaceColors{};
  // Track and route lists, owned.
  TChartPoint *FTrackFirst = nullptr, *FTrackLast = nullptr;
  int32_t FTrackCount = 0;
  TChartPoint *FRouteFirst = nullptr, *FRouteLast = nullptr;
  int32_t FRouteCount = 0;
  bool FRouteClosed = false;
  TChartPoint* FDestinationPoint = nullptr;
  TChartPoint* FDraggedRoutePoint = nullptr;
  bool FTrackChanged = true, FRouteChanged = true, FScaleChanged = true;
  // What the track's vertices were built for: the track shown or not, the
  // viewer's screen place and its image-to-view mapping.
  struct TTrackView {
    bool Shown = false;
    int32_t X = 0, Y = 0;
    int32_t ScrollX = 0, ScrollY = 0;
    int32_t OffsetX = 0, OffsetY = 0;
    float Zoom = 0;
    int32_t Width = 0, Height = 0;
    bool operator==(const TTrackView&) const = default;
  };
  TTrackView FTrackView;
  // The track's strips in view, each of FTrackRuns' vertex counts, in
  // screen coordinates.
  std::vector<int32_t> FTrackRuns;
  // Vertex stores, kept between frames so that a warm paint allocates
  // nothing.
  std::vector<TD2DVertex> FTrackVertices, FRouteVertices, FCircleVertices, FWindVertices, FBoatVertices,
      FScaleVertices, FFaceVertices;
  std::vector<int32_t> FCircleSizes;
  std::vector<uint32_t> FCircleColors;
  int32_t FWindArrows = 0;
  TChartScaleBar FScaleBar;
  std::string FScaleLabel;
  // The distance unit the bar was made in.
  TUnitCode FScaleUnit = 0;
  // Boat names and their view points, rebuilt with the icons.
  struct TBoatLabel {
    std::string Name;
    TD2DPoint At;
  };
  std::vector<TBoatLabel> FBoatLabels;
  // Buoys, in the order added; the scene owns them, the watch hears of
  // their freeing.
  std::vector<TChartBuoy> FBuoys;
  std::unique_ptr<TChartBuoyWatch> FBuoyWatch;
  std::string FBuoyFolder;
  std::unique_ptr<TD3DTexture> FBuoyTexture;
  int32_t FDraggedBuoy = -1, FHoverBuoy = -1;
  bool FBuoysChanged = true;
  std::vector<TD2DVertex> FBuoyVertices, FCourseVertices;
  std::vector<TChartCourseLabel> FCourseLabels;
  // The view points of the buoys of each kind, rebuilt with the icons.
  std::array<std::vector<TD2DPoint>, 4> FKindPoints;
  // Cameras by index in the scene's list, with the camera each index
  // named when it was taken.
  int32_t FDraggedCamera = -1, FHoverCamera = -1;
  TCamera *FDraggedCameraRef = nullptr, *FHoverCameraRef = nullptr;
  float FDragRadiusStart = 0;
  int32_t FPressY = 0;
  bool FRightDrag = false;
  std::vector<TD2DVertex> FCameraLines, FCameraCircles;
  std::vector<int32_t> FCameraCircleSizes;
  TD2DMenu* FMenuBar = nullptr;
  TD2DMenu* FBuoyMenu = nullptr;
  // The menu's actions, owned here (the input device lists them).
  std::vector<TDirectInputAction*> FMenuActions;
};
