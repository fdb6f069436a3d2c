// The "Session settings" page: the session's name, its sailing area ("No
// Scenery" or one of the installed sceneries), the match countdown, whether
// users may start a match, and the match course: a chart of the sailing
// area on which the operator places, selects, drags and deletes the
// session's buoys. Every change calls the window's change callback, which
// pulls the getters into the session; the buoys are edited on the session
// itself and then reported through the same callback.
//
// A scenery (or the empty chart) is read first and swapped in only when it
// read: one that does not read is reported in the window and the page keeps
// what it showed. A session whose scenery is not installed keeps its own
// scenery name, GUID and version (and so its buoys) until the operator
// picks another. The buoy selection is cleared whenever the session's buoys
// are, so that no selected index lies beyond the session's list.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "foundation/bitmap32.h"
#include "foundation/interfaces.h"
#include "foundation/math_types.h"
#include "kvlib/geodesy/geodetic_ref.h"
#include "platform/vcl/custom_control.h"
#include "platform/vcl/panel.h"

class TAction;
class TCalibratedImageViewer;
class TCheckBox;
class TComboBox;
class TEdit;
class TInstalledSceneries;
class TLabel;
class TMultiplayerSession;
class TScenery;
class TNumberEdit;
class TToolBar;
class TToolButton;

class TFrameSession : public TPanel {
  KV_CLASS(TFrameSession, TPanel)
 public:
  // Sceneries: the installed ones, listed after "No Scenery", last first.
  TFrameSession(TComponent* AOwner, const std::string& SceneriesFolder);
  ~TFrameSession() override;

  // The session whose buoys the chart edits (not owned); clears the
  // selection.
  void SetSession(TMultiplayerSession* Session);
  TMultiplayerSession* Session() const noexcept { return FSession; }
  // Takes the session and fills the page from it without calling OnChange;
  // a scenery that cannot be shown is reported in the window.
  void ShowSession(TMultiplayerSession& Session);
  // The null GUID shows the empty chart. Raises Exception
  // "TFrameSession.SetSceneryGUID: EmptyChart.bmp does not exist, cannot
  // select <no sailing area>" or "TFrameSession.SetSceneryGUID: Unknown
  // scenery." (in the current language), and the reader's exception for a
  // scenery or chart that does not read; then the page is as before.
  void SetSceneryGUID(const TGUID& GUID);
  void StoreSessionName();
  // Shows the name without calling OnChange.
  void SetSessionName(const std::string& Name);
  // Enables the delete action when buoys are selected.
  void UpdateControls();
  void UpdateTexts();

  std::string GetSessionName() const;
  // "No Scenery" (in the current language) when none is chosen.
  std::string GetSceneryName() const;
  TGUID GetSceneryGUID() const;
  uint32_t GetSceneryVersion() const;
  // The loaded scenery's time zone (0..52), else GMT (16).
  uint8_t GetSceneryTimeZone() const;
  // The loaded scenery's air pressure, Pa, else 101325.
  float GetSceneryAirPressure() const;
  // The loaded scenery's mean depth, m, else 25.
  float GetSceneryDepth() const;
  bool GetUserCanStart() const;
  // Seconds, 10..3600.
  uint32_t GetCountdownTime() const;
  // Without calling OnChange.
  void SetUserCanStart(bool Value);
  void SetCountdownTime(uint32_t Seconds);

  // 0 chart navigation (the viewer pans or zooms), 1 select, 2 place a buoy
  // of the session's next kind.
  int Tool() const noexcept { return FTool; }
  // Sorted indices into the session's list of all buoys.
  const std::vector<int>& Selection() const noexcept { return FSelection; }
  const std::vector<int>& BandSelection() const noexcept { return FBandSelection; }
  bool BandSelecting() const noexcept { return FBandSelecting; }
  // A buoy's position in the viewer's back buffer (without the image
  // offset); false without a chart calibration.
  bool BuoyScreenPoint(double X, double Y, TPoint& Point) const;
  // The scene position (m) under a point of the viewer's client area;
  // false without a chart calibration.
  bool ClientToScene(int X, int Y, double& SceneX, double& SceneY) const;
  // The buoy hit box, pixels: the largest buoy picture.
  int HitWidth() const noexcept { return FHitWidth; }
  int HitHeight() const noexcept { return FHitHeight; }
  // The first buoy hit at a point of the viewer's client area, else -1.
  int BuoyAt(int X, int Y) const;

  TNotifyEvent OnChange;

  TLabel* LabelHeader;
  TLabel* LabelSessionName;
  TEdit* EditSessionName;
  TLabel* LabelScenery;
  TComboBox* ComboBoxScenery;
  TLabel* LabelCountDownTime;
  TNumberEdit* EditCountdown;
  TLabel* LabelCountDownTimeValue;
  TLabel* LabelMatchCourse;
  TToolBar* ToolBarChart;
  TToolButton* ToolButtonSelect;
  TToolButton* ToolButtonPan;
  TToolButton* ToolButtonZoom;
  TToolButton* ToolButtonStart;
  TToolButton* ToolButtonFinish;
  TToolButton* ToolButtonYellow;
  TToolButton* ToolButtonBlue;
  TToolButton* ToolButtonDelete;
  TCalibratedImageViewer* ChartViewer;
  TLabel* LabelStartRace;
  TCheckBox* CheckBoxUserCanStart;

  TAction* ActionBuoySelect;
  TAction* ActionChartPan;
  TAction* ActionChartZoom;
  TAction* ActionBuoyGreen;
  TAction* ActionBuoyRed;
  TAction* ActionBuoyBlue;
  TAction* ActionBuoyYellow;
  TAction* ActionBuoyDelete;

 private:
  // What the page reports while the session's own scenery is not installed.
  struct TKeptScenery {
    std::string Name;
    TGUID GUID{};
    uint32_t Version = 0;
  };

  void BuildChart();
  void UpdateSession(TObject* Sender);
  void FillSceneries();
  // The catalogue entry of a list item; -1 for "No Scenery".
  int EntryOfItem(int Item) const;
  // SetSceneryGUID with its failure shown in the window.
  bool TrySetSceneryGUID(const TGUID& GUID);
  void ShowEmptyChart();
  void ShowScenery(int Entry);
  // Shows the chart and picks its zoom: 100 % or the largest power-of-two
  // reduction that fits it into the viewer in one direction.
  void ShowChart(std::unique_ptr<TBitmap32> Chart);
  void LoadBuoyImages();
  void ClearBuoySelection();
  // Drops indices beyond the session's list (a defence: every clear of
  // the buoys also clears the selection).
  void PruneSelection();
  bool Selected(int Index) const;
  void Select(int Index);

  void ActionBuoySelectExecute(TObject* Sender);
  void ActionChartPanExecute(TObject* Sender);
  void ActionChartZoomExecute(TObject* Sender);
  void ActionBuoyGreenExecute(TObject* Sender);
  void ActionBuoyRedExecute(TObject* Sender);
  void ActionBuoyBlueExecute(TObject* Sender);
  void ActionBuoyYellowExecute(TObject* Sender);
  void ActionBuoyDeleteExecute(TObject* Sender);
  void PlaceTool(uint8_t Kind, TToolButton* Button);
  void ToolButtonClick(TObject* Sender);
  void ChartViewerMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ChartViewerMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void ChartViewerMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ChartViewerKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void ChartViewerPaint(TObject* Sender, TBitmap32& Buffer);
  void SetDeleteEnabled(bool Value);

  TMultiplayerSession* FSession = nullptr;
  std::unique_ptr<TInstalledSceneries> FSceneries;
  std::unique_ptr<TScenery> FScenery;
  // The catalogue entry FScenery was read from; -1 for the empty chart,
  // -2 before any chart was shown.
  int32_t FSceneryEntry = -2;
  // The list item that shows what the page holds.
  int FShownItem = 0;
  std::optional<TKeptScenery> FKept;
  std::unique_ptr<TBitmap32> FChart;
  kvlib::SGeodeticRef FSceneRef{};
  int FTool = 1;
  std::vector<std::pair<TToolButton*, TAction*>> FButtonActions;
  // The kind the placement tool adds.
  uint8_t FPlaceKind = 0;
  std::array<QImage, 4> FBuoyImages;
  int FHitWidth = 0, FHitHeight = 0;
  std::vector<int> FSelection, FBandSelection;
  bool FBandSelecting = false;
  TCoord2DDbl FBandStart{0, 0};
  double FMouseDownX = 0, FMouseDownY = 0;
  int FDragged = -1;
  bool FDragMoved = false;
  bool FFilling = false;
};
