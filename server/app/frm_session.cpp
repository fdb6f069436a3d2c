/*
 * Builds the session page and keeps three things in step: the widgets, the edited session and the
 * chart with its projection. An edit of the name, scenery, countdown or check box reaches
 * UpdateSession, which loads a newly picked scenery first and then raises OnChange; the mouse and
 * key handlers change buoys on the session directly and report through the same method. FFilling
 * is set while code fills widgets, so that their events do not count as edits. Buoys are kept in
 * scene coordinates, and their pixel positions depend on both FSceneRef and the viewer's
 * calibration, so these two have to change together. The selection holds indices into the
 * session's buoy list, which is why the handlers prune it before using it.
 */
#include "server/app/frm_session.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "environment/ext_scene.h"
#include "environment/floating_objects.h"
#include "environment/geodetics.h"
#include "environment/scenery.h"
#include "foundation/bitmap_files.h"
#include "foundation/installed_content.h"
#include "foundation/program_files.h"
#include "foundation/registry_settings.h"
#include "foundation/vcl/image_viewers.h"
#include "kvlib/geodesy/geodetic_calibration.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/geodetic_projections.h"
#include "kvlib/geodesy/geodetic_registry.h"
#include "platform/core/folders.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/cursors.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/tool_bar.h"
#include "server/app/frm_connection.h"
#include "server/app/number_edit.h"
#include "server/app/server_dialogs.h"
#include "server/multiplayer_session.h"
#include "server/server_texts.h"
#include "server/targa.h"

KV_IMPLEMENT_CLASS(TFrameSession, TPanel)

namespace {

// The controls below the chart are placed from these values: the info label at 182 + 200 + 4 = 386
// and the check box at 422, which ends at 442 of the page's 450 pixels. A taller chart pushes both
// down and needs a taller page.
constexpr int kChartTop = 182, kChartWidth = 434, kChartHeight = 200;

// A buoy picture as a 32-bit image with its alpha; a null image when it
// does not read (the chart works without it).
QImage BuoyImage(const std::string& File) {
  TTarga targa;
  try {
    targa.LoadFromFile(File);
    // Thrown inside the try, so that an unsuitable format takes the same path as an unreadable
    // file: a line on stderr and a null image.
    if (targa.PixelFormat() != pfmtA8R8G8B8 && targa.PixelFormat() != pfmtR8G8B8)
      throw ETargaError("not a picture of 24 or 32 bits a pixel");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The buoy picture %s could not be read: %s\n", File.c_str(), e.what());
    return {};
  }
  QImage image(targa.Width(), targa.Height(), QImage::Format_ARGB32);
  const bool alpha = targa.PixelFormat() == pfmtA8R8G8B8;
  for (int y = 0; y < targa.Height(); ++y) {
    const uint8_t* row = targa.Scanline(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < targa.Width(); ++x) {
      // A pixel takes 4 bytes with alpha and 3 without, stored blue, green, red, so p[2] is the
      // red that qRgba wants first. A picture without alpha becomes fully opaque.
      const uint8_t* p = row + x * (alpha ? 4 : 3);
      out[x] = qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
    }
  }
  return image;
}

// Small glyphs of the chart tools, drawn rather than shipped.
QImage ToolGlyph(char Kind) {
  QImage image(16, 16, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn on it. A
  // Kind without a case leaves the glyph fully transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 1));
  switch (Kind) {
    case 's':  // An arrow pointer.
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(3, 13), QPoint(6, 10), QPoint(9, 15), QPoint(11, 14),
                              QPoint(8, 9), QPoint(12, 9)}));
      break;
    case 'p':  // Four arrows: the chart moves.
      p.drawLine(8, 1, 8, 15);
      p.drawLine(1, 8, 15, 8);
      p.drawPolyline(QPolygon({QPoint(5, 4), QPoint(8, 1), QPoint(11, 4)}));
      p.drawPolyline(QPolygon({QPoint(5, 12), QPoint(8, 15), QPoint(11, 12)}));
      p.drawPolyline(QPolygon({QPoint(4, 5), QPoint(1, 8), QPoint(4, 11)}));
      p.drawPolyline(QPolygon({QPoint(12, 5), QPoint(15, 8), QPoint(12, 11)}));
      break;
    case 'z':  // A magnifier.
      p.setRenderHint(QPainter::Antialiasing);
      p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
      break;
    case 'd':  // A red cross.
      p.setPen(QPen(QColor(192, 0, 0), 2));
      p.drawLine(3, 3, 13, 13);
      p.drawLine(13, 3, 3, 13);
      break;
  }
  return image;
}

// Rounds halves away from zero. Callers cast the result to int, so the value has to fit one;
// BuoyScreenPoint checks that before it calls.
long Rounded(double v) { return std::lround(v); }

}  // namespace

// Creates the widgets, then attaches their handlers, then loads pictures and texts. No chart is
// loaded here: FSceneryEntry stays -2 until ShowSession or SetSceneryGUID shows one.
TFrameSession::TFrameSession(TComponent* AOwner, const std::string& SceneriesFolder)
    : TPanel(AOwner), FSceneries(std::make_unique<TInstalledSceneries>(SceneriesFolder)) {
  SetBounds(0, 0, 450, 450);
  LabelHeader = new TLabel(this);
  LabelHeader->SetName("LabelHeader");
  LabelHeader->SetParent(this);
  LabelHeader->SetBounds(8, 8, 300, 20);
  LabelSessionName = new TLabel(this);
  LabelSessionName->SetParent(this);
  LabelSessionName->SetBounds(16, 44, 160, 17);
  EditSessionName = new TEdit(this);
  EditSessionName->SetName("EditSessionName");
  EditSessionName->SetParent(this);
  EditSessionName->SetBounds(190, 40, 240, 25);
  EditSessionName->SetMaxLength(31);
  LabelScenery = new TLabel(this);
  LabelScenery->SetParent(this);
  LabelScenery->SetBounds(16, 74, 160, 17);
  ComboBoxScenery = new TComboBox(this);
  ComboBoxScenery->SetName("ComboBoxScenery");
  ComboBoxScenery->SetParent(this);
  ComboBoxScenery->SetBounds(190, 70, 240, 24);
  ComboBoxScenery->SetDropDownList(true);
  LabelCountDownTime = new TLabel(this);
  LabelCountDownTime->SetParent(this);
  LabelCountDownTime->SetBounds(16, 104, 170, 17);
  EditCountdown = new TNumberEdit(this);
  EditCountdown->SetName("EditCountdown");
  EditCountdown->SetParent(this);
  EditCountdown->SetBounds(190, 100, 70, 25);
  EditCountdown->SetEditType(etIntDecimal);
  // The same 10..3600 range is applied again in GetCountdownTime; change both together.
  EditCountdown->SetMin(10);
  EditCountdown->SetMax(3600);
  EditCountdown->SetAlignment(taRightJustify);
  EditCountdown->SetValue(120);
  LabelCountDownTimeValue = new TLabel(this);
  LabelCountDownTimeValue->SetParent(this);
  LabelCountDownTimeValue->SetBounds(268, 104, 60, 17);
  BuildChart();
  LabelStartRace = new TLabel(this);
  LabelStartRace->SetParent(this);
  LabelStartRace->SetBounds(16, kChartTop + kChartHeight + 4, 420, 32);
  LabelStartRace->SetWordWrap(true);
  CheckBoxUserCanStart = new TCheckBox(this);
  CheckBoxUserCanStart->SetName("CheckBoxUserCanStart");
  CheckBoxUserCanStart->SetParent(this);
  CheckBoxUserCanStart->SetBounds(16, kChartTop + kChartHeight + 40, 300, 20);
  CheckBoxUserCanStart->SetChecked(true);
  // Attached only after the default values are set, so that filling in 120 seconds or ticking the
  // box above does not run UpdateSession on a half-built page.
  EditSessionName->OnChange = MakeDelegate<&TFrameSession::UpdateSession>(this);
  ComboBoxScenery->OnChange = MakeDelegate<&TFrameSession::UpdateSession>(this);
  // The countdown is reported on leaving the field, not on each keystroke, so the 1 and 12 typed
  // on the way to 120 are not taken as settings.
  EditCountdown->OnExit = MakeDelegate<&TFrameSession::UpdateSession>(this);
  CheckBoxUserCanStart->OnClick = MakeDelegate<&TFrameSession::UpdateSession>(this);
  LoadBuoyImages();
  UpdateTexts();
  UpdateControls();
}

// Builds the tool bar and the viewer. Each button is paired with an action in FButtonActions, and
// the actions hold the behaviour. The constructor has to call this before UpdateTexts and
// UpdateControls, which use the buttons and the delete action made here.
void TFrameSession::BuildChart() {
  LabelMatchCourse = new TLabel(this);
  LabelMatchCourse->SetName("LabelMatchCourse");
  LabelMatchCourse->SetParent(this);
  LabelMatchCourse->SetBounds(8, 132, 300, 17);
  ToolBarChart = new TToolBar(this);
  ToolBarChart->SetName("ToolBarChart");
  ToolBarChart->SetParent(this);
  ToolBarChart->SetAlign(alNone);
  ToolBarChart->SetBounds(4, 150, 442, 30);
  auto action = [&](const char* Name) {
    auto* a = new TAction(this);
    a->SetName(Name);
    return a;
  };
  ActionBuoySelect = action("ActionBuoySelect");
  ActionBuoySelect->OnExecute = MakeDelegate<&TFrameSession::ActionBuoySelectExecute>(this);
  ActionChartPan = action("ActionChartPan");
  ActionChartPan->OnExecute = MakeDelegate<&TFrameSession::ActionChartPanExecute>(this);
  ActionChartZoom = action("ActionChartZoom");
  ActionChartZoom->OnExecute = MakeDelegate<&TFrameSession::ActionChartZoomExecute>(this);
  ActionBuoyGreen = action("ActionBuoyGreen");
  ActionBuoyGreen->OnExecute = MakeDelegate<&TFrameSession::ActionBuoyGreenExecute>(this);
  ActionBuoyRed = action("ActionBuoyRed");
  ActionBuoyRed->OnExecute = MakeDelegate<&TFrameSession::ActionBuoyRedExecute>(this);
  ActionBuoyBlue = action("ActionBuoyBlue");
  ActionBuoyBlue->OnExecute = MakeDelegate<&TFrameSession::ActionBuoyBlueExecute>(this);
  ActionBuoyYellow = action("ActionBuoyYellow");
  ActionBuoyYellow->OnExecute = MakeDelegate<&TFrameSession::ActionBuoyYellowExecute>(this);
  ActionBuoyDelete = action("ActionBuoyDelete");
  ActionBuoyDelete->OnExecute = MakeDelegate<&TFrameSession::ActionBuoyDeleteExecute>(this);

  auto button = [&](const char* Name, TAction* Action, bool Grouped) {
    auto* b = new TToolButton(this, ToolBarChart);
    b->SetName(Name);
    // Grouped buttons act as one set in which the pressed one shows the current tool. Delete is a
    // single command and stays out of the set, so that using it does not release the current tool.
    b->SetGrouped(Grouped);
    b->OnClick = MakeDelegate<&TFrameSession::ToolButtonClick>(this);
    FButtonActions.emplace_back(b, Action);
    return b;
  };
  ToolButtonSelect = button("ToolButtonSelect", ActionBuoySelect, true);
  ToolButtonSelect->SetGlyph(ToolGlyph('s'));
  ToolButtonPan = button("ToolButtonPan", ActionChartPan, true);
  ToolButtonPan->SetGlyph(ToolGlyph('p'));
  ToolButtonZoom = button("ToolButtonZoom", ActionChartZoom, true);
  ToolButtonZoom->SetGlyph(ToolGlyph('z'));
  ToolBarChart->AddSeparator();
  ToolButtonStart = button("ToolButtonStart", ActionBuoyGreen, true);
  ToolButtonStart->SetCaption("Start");
  ToolButtonFinish = button("ToolButtonFinish", ActionBuoyRed, true);
  ToolButtonFinish->SetCaption("Finish");
  ToolButtonYellow = button("ToolButtonYellow", ActionBuoyYellow, true);
  ToolButtonYellow->SetCaption("Yellow");
  ToolButtonBlue = button("ToolButtonBlue", ActionBuoyBlue, true);
  ToolButtonBlue->SetCaption("Blue");
  ToolBarChart->AddSeparator();
  ToolButtonDelete = button("ToolButtonDelete", ActionBuoyDelete, false);
  ToolButtonDelete->SetGlyph(ToolGlyph('d'));
  // Agrees with FTool's initial value 1 and with the point mode given to the viewer below; the
  // three have to start out as the same tool.
  ToolButtonSelect->SetDown(true);

  ChartViewer = new TCalibratedImageViewer(this);
  ChartViewer->SetName("ChartViewer");
  ChartViewer->SetParent(this);
  ChartViewer->SetBounds(8, kChartTop, kChartWidth, kChartHeight);
  ChartViewer->SetOperationMode(omPoint);
  ChartViewer->SetZoomMin(0.0625f);
  ChartViewer->SetZoomMax(32.0f);
  ChartViewer->OnPaint = MakeDelegate<&TFrameSession::ChartViewerPaint>(this);
  ChartViewer->OnMouseDown = MakeDelegate<&TFrameSession::ChartViewerMouseDown>(this);
  ChartViewer->OnMouseMove = MakeDelegate<&TFrameSession::ChartViewerMouseMove>(this);
  ChartViewer->OnMouseUp = MakeDelegate<&TFrameSession::ChartViewerMouseUp>(this);
  ChartViewer->OnKeyDown = MakeDelegate<&TFrameSession::ChartViewerKeyDown>(this);
}

// FChart is freed after this body, while the viewer is a child component that goes later, with the
// base class. Without the call it would hold a dangling pointer in between.
TFrameSession::~TFrameSession() {
  // The viewer lets go of the chart before the chart goes.
  ChartViewer->SetBitmap(nullptr);
}

// Loads one picture for each kind 0..3, so that a buoy's Kind indexes FBuoyImages directly. The
// hit box takes the largest width and the largest height separately, possibly from two pictures. A
// null image has size 0 and leaves the box as it is.
void TFrameSession::LoadBuoyImages() {
  for (int kind = 0; kind < 4; ++kind) {
    FBuoyImages[size_t(kind)] =
        BuoyImage(ProgramFile(std::string("resource\\buoys\\") + BuoyKindName(kind) + ".tga"));
    FHitWidth = std::max(FHitWidth, FBuoyImages[size_t(kind)].width());
    FHitHeight = std::max(FHitHeight, FBuoyImages[size_t(kind)].height());
  }
}

// ---- The session and its scenery

void TFrameSession::SetSession(TMultiplayerSession* Session) {
  FSession = Session;
  // The old indices refer to the former session's list and would point at unrelated buoys in the
  // new one.
  ClearBuoySelection();
  // An active placement tool carries its kind over to the new session, so the next click places
  // what the pressed button shows. With any other tool the kind goes back to start.
  if (FSession) FSession->NextBuoyKind = FTool == 2 ? FPlaceKind : uint8_t(BuoyKindStart);
  ChartViewer->Invalidate();
}

// Common end of every edit on the page. Only the scenery list needs work before OnChange, because
// the callback reads the getters and they must already describe the newly loaded scenery. Other
// senders, including the page itself after a buoy edit, go straight to the callback.
void TFrameSession::UpdateSession(TObject* Sender) {
  if (FFilling) return;
  if (Sender == ComboBoxScenery) {
    const int item = ComboBoxScenery->ItemIndex();
    const int entry = EntryOfItem(item);
    const TGUID guid = entry < 0 ? TGUID{} : FSceneries->GetItem(entry)->GUID;
    if (!TrySetSceneryGUID(guid)) {
      // The page keeps what it showed, and so does the session.
      FFilling = true;
      // FShownItem still names the old item, since SetSceneryGUID updates it only after a
      // successful load. FFilling is known to be false here from the test at the top, so it can
      // simply be cleared again.
      ComboBoxScenery->SetItemIndex(FShownItem);
      FFilling = false;
      return;
    }
    // The operator's own choice replaces the scenery that was kept for the session, and the
    // getters read the list again.
    FKept.reset();
  }
  if (!OnChange) return;
  // Taken before the callback, which is what writes the page's scenery into the session. Comparing
  // afterwards shows whether the sailing area really changed; a new name or countdown leaves the
  // buoy selection alone.
  const TGUID guid = FSession ? FSession->SceneryGUID() : TGUID{};
  const uint32_t version = FSession ? FSession->SceneryVersion() : 0;
  OnChange(this);
  // Another sailing area clears the session's course.
  if (FSession && (FSession->SceneryGUID() != guid || FSession->SceneryVersion() != version)) ClearBuoySelection();
}

void TFrameSession::ShowSession(TMultiplayerSession& Session) {
  // The former value is put back at the end instead of false, so that a fill inside another fill
  // does not end the outer one early.
  const bool filling = FFilling;
  FFilling = true;
  SetSession(&Session);
  EditSessionName->SetText(Session.Name);
  SetUserCanStart(Session.UserCanStart);
  SetCountdownTime(Session.CountDownTime);
  // Dropped before the lookup, so that a scenery kept for an earlier session cannot show through
  // the getters.
  FKept.reset();
  int32_t entry = -1;
  const TGUID guid = Session.SceneryGUID();
  if (guid != TGUID{} && !FSceneries->IndexOfGUID(guid, entry)) {
    // Not installed here: the session keeps its own sailing area and course.
    FKept = TKeptScenery{Session.SceneryName, guid, Session.SceneryVersion()};
    ServerError("TFrameSession.SetSceneryGUID: " + LangText(StrServer::UnknownScenery));
    // If no chart has been shown yet, the empty one gives the viewer a bitmap and a calibration to
    // place buoys with. Otherwise the chart already on the page stays.
    if (FSceneryEntry == -2) TrySetSceneryGUID(TGUID{});
  } else if (!TrySetSceneryGUID(guid)) {
    // The scenery is installed but did not load. The session's own values are kept, just as for
    // one that is not installed.
    FKept = TKeptScenery{Session.SceneryName, guid, Session.SceneryVersion()};
  }
  FFilling = filling;
}

bool TFrameSession::TrySetSceneryGUID(const TGUID& GUID) {
  try {
    SetSceneryGUID(GUID);
    return true;
  } catch (const std::exception& e) {
    ServerError(e.what());
    return false;
  }
}

void TFrameSession::SetSceneryGUID(const TGUID& GUID) {
  if (GUID == TGUID{}) {
    ShowEmptyChart();
  } else if (!(FScenery && FScenery->GUID() == GUID)) {
    // A scenery that is already loaded skips this branch and is not read again; only the list is
    // brought into line below. The search starts at item 1, as item 0 is the entry for no scenery.
    int item = -1;
    for (int i = 1; i < ComboBoxScenery->Items().Count() && item < 0; ++i)
      if (const int entry = EntryOfItem(i); entry >= 0 && FSceneries->GetItem(entry)->GUID == GUID) item = i;
    if (item < 0) throw Exception("TFrameSession.SetSceneryGUID: " + LangText(StrServer::UnknownScenery));
    ShowScenery(EntryOfItem(item));
  }
  // The list shows what the page holds.
  int item = 0;
  // Items from 1 on map to entries of 0 and above, so the empty chart's -1 matches none of them
  // and item stays 0.
  for (int i = 1; i < ComboBoxScenery->Items().Count(); ++i)
    if (EntryOfItem(i) == FSceneryEntry) item = i;
  FShownItem = item;
  const bool filling = FFilling;
  FFilling = true;
  ComboBoxScenery->SetItemIndex(item);
  FFilling = filling;
  UpdateControls();
}

// Makes a chart with its own calibration for a session without scenery. The file is checked and
// read before any member changes, so a failure leaves the page as it was. Returns at once when the
// empty chart is already shown.
void TFrameSession::ShowEmptyChart() {
  if (FSceneryEntry == -1) return;
  const std::string file = ProgramFile("resource\\interface\\EmptyChart.bmp");
  if (!FileExists(file))
    throw Exception("TFrameSession.SetSceneryGUID: EmptyChart.bmp does not exist, cannot select <no sailing area>");
  auto chart = std::make_unique<TBitmap32>();
  LoadBitmapFile32(file, *chart);
  // An equidistant cylindrical chart on WGS84 around (0°, 0°), 0.09° a side.
  if (!GeodeticsInitialised()) GeodeticsInit();
  const kvlib::SGeodeticDatum* wgs84 = nullptr;
  kvlib::GeodeticDatumCreate("WGE", wgs84);
  kvlib::SGeodeticRef projection{};
  kvlib::GeodeticRefInitEquidistantCylindrical(projection, 0, 0, wgs84);
  // In radians: 0.045°, half of the 0.09° side, which is about 10 km at the equator. Latitude
  // comes first, so {d, -d} is the north-west corner.
  const double d = 0.000785398;
  kvlib::SCoord2DDbl northWest{}, southEast{};
  kvlib::GeoToEquidistantCylindrical(northWest, {d, -d}, projection);
  kvlib::GeoToEquidistantCylindrical(southEast, {-d, d}, projection);
  void* p = nullptr;
  kvlib::GeodeticCalibrationCreate(p);
  auto* calibration = static_cast<kvlib::IGeodeticCalibration*>(p);
  const int w = chart->Width(), h = chart->Height();
  // Ties pixel (0, 0) to the north-west corner and pixel (w, h) to the south-east one, so a bitmap
  // of another size still covers the same area.
  calibration->Calibrate2({0, 0}, {double(w), double(h)}, northWest, southEast, w, h, projection);
  ChartViewer->SetCalibration(calibration);
  kvlib::ReleaseAndNull(calibration);
  // Puts the scene's origin at 0°, 0°, the centre of the chart.
  kvlib::GeodeticRefInitScene(FSceneRef, {0, 0, 0});
  FScenery.reset();
  FSceneryEntry = -1;
  ClearBuoySelection();
  ShowChart(std::move(chart));
}

void TFrameSession::ShowScenery(int Entry) {
  const std::string file = FSceneries->GetItem(Entry)->FileName;
  // Scenery and chart are both read into locals. If either throws, the members still belong
  // together and the page goes on showing the old pair.
  std::unique_ptr<TScenery> scenery;
  auto chart = std::make_unique<TBitmap32>();
  try {
    // The scenery's chart calibration needs the datums.
    if (!GeodeticsInitialised()) GeodeticsInit();
    scenery = std::make_unique<TScenery>(nullptr, file);
    LoadBitmapFile32(scenery->ChartFile(), *chart);
  } catch (const std::exception& e) {
    throw Exception("The scenery " + file + " could not be read: " + e.what());
  }
  FScenery = std::move(scenery);
  FSceneryEntry = Entry;
  // Buoy positions count from the scenery's own reference. Without this line they would be
  // converted with the former scenery's origin and drawn in the wrong place.
  FSceneRef = FScenery->DEMRef();
  ChartViewer->SetCalibration(FScenery->ChartCalibration());
  ClearBuoySelection();
  ShowChart(std::move(chart));
}

void TFrameSession::ShowChart(std::unique_ptr<TBitmap32> Chart) {
  // The viewer has to take the new bitmap before the assignment below frees the old one, or it
  // would be left pointing at freed memory.
  ChartViewer->SetBitmap(Chart.get());
  FChart = std::move(Chart);
  const int w = FChart->Width(), h = FChart->Height();
  // Halves the zoom until one direction fits. A 1600 x 1600 chart in the 434 x 200 viewer has the
  // ratios 0.271 and 0.125: 1 and 0.5 exceed both, 0.25 no longer exceeds the first, so the zoom
  // is 0.25 and the 400 pixel width fits while the height has to be panned. The max with 1 avoids
  // a division by zero for an empty bitmap.
  double c = 1;
  // 2^-16 is the viewer's least zoom.
  while (c < 65536 && 1 / c > double(ChartViewer->Width()) / std::max(w, 1) &&
         1 / c > double(ChartViewer->Height()) / std::max(h, 1))
    c *= 2;
  ChartViewer->SetZoomFactor(float(1 / c));
  ChartViewer->Invalidate();
}

// Runs from UpdateTexts, because the first item is a translated text. Clearing the list loses its
// selection, which is then restored from FShownItem.
void TFrameSession::FillSceneries() {
  const bool filling = FFilling;
  FFilling = true;
  ComboBoxScenery->Items().Clear();
  ComboBoxScenery->Items().AddObject(LangText(StrServer::NoScenery), nullptr);
  // The reversed order is undone by EntryOfItem; the two have to change together.
  for (int i = FSceneries->GetCount() - 1; i >= 0; --i)
    ComboBoxScenery->Items().AddObject(FSceneries->GetItem(i)->Description, FSceneries->GetItem(i));
  ComboBoxScenery->SetItemIndex(FShownItem);
  FFilling = filling;
}

// Turns a list position into a catalogue entry. With three sceneries, items 1, 2 and 3 are entries
// 2, 1 and 0. Item 0 and the -1 of a list without selection both give -1.
int TFrameSession::EntryOfItem(int Item) const {
  if (Item <= 0 || Item >= ComboBoxScenery->Items().Count()) return -1;
  // Listed last first.
  return FSceneries->GetCount() - Item;
}

uint8_t TFrameSession::GetSceneryTimeZone() const {
  const int32_t zone = FScenery ? FScenery->TimeZone() : tzGMT;
  // The range is tested before the cast; otherwise a negative or large zone would wrap into a
  // different, seemingly valid one.
  return uint8_t(zone >= 0 && zone < kTimeZoneCount ? zone : tzGMT);
}

float TFrameSession::GetSceneryAirPressure() const {
  const float p = FScenery ? FScenery->AirPressure() : 101325.0f;
  // The finite test is needed besides p > 0, because infinity would pass that. Zero, negative and
  // non-finite pressures give the standard atmosphere; GetSceneryDepth treats its value in the
  // same way.
  return std::isfinite(p) && p > 0 ? p : 101325.0f;
}

float TFrameSession::GetSceneryDepth() const {
  const float d = FScenery ? FScenery->GetMeanDepth() : 25.0f;
  return std::isfinite(d) && d > 0 ? d : 25.0f;
}

std::string TFrameSession::GetSceneryName() const {
  // Name, GUID and version all follow this rule: the kept scenery first, then the list item. They
  // have to agree, since together they identify the sailing area given to the session.
  if (FKept) return FKept->Name;
  const int entry = EntryOfItem(ComboBoxScenery->ItemIndex());
  return entry < 0 ? LangText(StrServer::NoScenery) : FSceneries->GetItem(entry)->Description;
}

TGUID TFrameSession::GetSceneryGUID() const {
  if (FKept) return FKept->GUID;
  const int entry = EntryOfItem(ComboBoxScenery->ItemIndex());
  return entry < 0 ? TGUID{} : FSceneries->GetItem(entry)->GUID;
}

uint32_t TFrameSession::GetSceneryVersion() const {
  if (FKept) return FKept->Version;
  const int entry = EntryOfItem(ComboBoxScenery->ItemIndex());
  return entry < 0 ? 0 : FSceneries->GetItem(entry)->Version;
}

// ---- The other settings

void TFrameSession::SetSessionName(const std::string& Name) {
  const bool filling = FFilling;
  FFilling = true;
  EditSessionName->SetText(Name);
  FFilling = filling;
}

bool TFrameSession::GetUserCanStart() const { return CheckBoxUserCanStart->Checked(); }

// Clamps as a 64-bit signed number and narrows afterwards, so a value of -5 gives 10 instead of
// wrapping to a huge unsigned one.
uint32_t TFrameSession::GetCountdownTime() const {
  return static_cast<uint32_t>(std::clamp<int64_t>(std::llround(EditCountdown->Value()), 10, 3600));
}

void TFrameSession::SetUserCanStart(bool Value) {
  const bool filling = FFilling;
  FFilling = true;
  CheckBoxUserCanStart->SetChecked(Value);
  FFilling = filling;
}

// Needs no FFilling guard as the setters above do: the field reports through OnExit, which comes
// from leaving it and not from a value set by code.
void TFrameSession::SetCountdownTime(uint32_t Seconds) { EditCountdown->SetValue(Seconds); }

void TFrameSession::StoreSessionName() {
  RegWriteString(rsUserProgram, kServerSettingsKey, "SessionName", GetSessionName());
}

std::string TFrameSession::GetSessionName() const { return EditSessionName->Text(); }

// Prunes first, so that delete is not enabled for indices that no longer exist.
void TFrameSession::UpdateControls() {
  PruneSelection();
  SetDeleteEnabled(!FSelection.empty());
}

// Sets the translated texts in one place, so that another call after a language change refreshes
// the page, including the scenery list.
void TFrameSession::UpdateTexts() {
  LabelHeader->SetCaption(LangText(StrServer::SessionSettings));
  LabelSessionName->SetCaption(LangText(StrServer::SessionName) + ":");
  LabelScenery->SetCaption(LangText(StrServer::Scenery) + ":");
  LabelCountDownTime->SetCaption(LangText(StrServer::CountdownTime) + ":");
  LabelCountDownTimeValue->SetCaption(LangText(StrServer::Seconds));
  LabelMatchCourse->SetCaption(LangText(StrServer::DefineMatchCourse) + ":");
  LabelStartRace->SetCaption(LangText(StrServer::UsersCanStartMatchInfo));
  CheckBoxUserCanStart->SetCaption(LangText(StrServer::UsersCanStartMatch));
  ToolButtonSelect->SetHint(LangText(StrServer::SelectBuoys));
  ToolButtonPan->SetHint(LangText(StrServer::PanChart));
  ToolButtonZoom->SetHint(LangText(StrServer::ZoomChart));
  ToolButtonStart->SetHint(LangText(StrServer::AddStartBuoys));
  ToolButtonFinish->SetHint(LangText(StrServer::AddFinishBuoys));
  // Blue buoys mark the port side of a gate and yellow ones the starboard side. The course lines
  // in ChartViewerPaint run from blue to yellow and rely on this.
  ToolButtonBlue->SetHint(LangText(StrServer::AddPortBuoys));
  ToolButtonYellow->SetHint(LangText(StrServer::AddStarboardBuoys));
  ToolButtonDelete->SetHint(LangText(StrServer::DeleteSelectedBuoys));
  FillSceneries();
}

// ---- Tools

void TFrameSession::ToolButtonClick(TObject* Sender) {
  // Finds the action by comparing button pointers; a button made without an entry in
  // FButtonActions would do nothing.
  for (const auto& [button, action] : FButtonActions)
    if (button == Sender) action->Execute();
}

void TFrameSession::ActionBuoySelectExecute(TObject*) {
  ChartViewer->SetOperationMode(omPoint);
  FTool = 1;
  // Pressed here as well as by the click, so that the button is right when the action is executed
  // by other means.
  ToolButtonSelect->SetDown(true);
}

void TFrameSession::ActionChartPanExecute(TObject*) {
  ChartViewer->SetOperationMode(omPan);
  // With 0 a mouse press skips the buoy hit test, so that a drag pans the chart and does not move
  // a buoy. Zooming uses the same value.
  FTool = 0;
  ToolButtonPan->SetDown(true);
}

void TFrameSession::ActionChartZoomExecute(TObject*) {
  ChartViewer->SetOperationMode(omZoom);
  FTool = 0;
  ToolButtonZoom->SetDown(true);
}

// Shared by the four placement actions. The kind goes to the session, which uses it for the next
// buoy, and is also remembered in FPlaceKind so that SetSession can hand it to a session that
// arrives later.
void TFrameSession::PlaceTool(uint8_t Kind, TToolButton* Button) {
  ChartViewer->SetOperationMode(omPoint);
  FTool = 2;
  FPlaceKind = Kind;
  if (FSession) FSession->NextBuoyKind = Kind;
  Button->SetDown(true);
}

void TFrameSession::ActionBuoyGreenExecute(TObject*) { PlaceTool(BuoyKindStart, ToolButtonStart); }
void TFrameSession::ActionBuoyRedExecute(TObject*) { PlaceTool(BuoyKindFinish, ToolButtonFinish); }
void TFrameSession::ActionBuoyBlueExecute(TObject*) { PlaceTool(BuoyKindBlue, ToolButtonBlue); }
void TFrameSession::ActionBuoyYellowExecute(TObject*) { PlaceTool(BuoyKindYellow, ToolButtonYellow); }

// Button and action are linked only through FButtonActions, so each has to be switched separately.
void TFrameSession::SetDeleteEnabled(bool Value) {
  ActionBuoyDelete->SetEnabled(Value);
  ToolButtonDelete->SetEnabled(Value);
}

void TFrameSession::ActionBuoyDeleteExecute(TObject*) {
  // The list may have shrunk since the selection was made; a stale index must not reach
  // DeleteBuoy.
  PruneSelection();
  if (!FSelection.empty() && FSession &&
      ServerMessage(LangText(StrServer::DeleteBuoysQuestion), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes) {
    // Highest first, so that the lower indices stay valid.
    for (auto i = FSelection.rbegin(); i != FSelection.rend(); ++i) FSession->DeleteBuoy(*i, false);
    // Deleting shifts the indices of the buoys that follow, so the selection, the band and the
    // dragged index are all void.
    ClearBuoySelection();
    ChartViewer->Invalidate();
    UpdateSession(this);
  }
  SetDeleteEnabled(!FSelection.empty());
}

// ---- Selection

void TFrameSession::ClearBuoySelection() {
  FSelection.clear();
  FBandSelection.clear();
  FBandSelecting = false;
  // Also ends a drag in progress; otherwise the next mouse move would shift whichever buoy now has
  // that index.
  FDragged = -1;
  FDragMoved = false;
  SetDeleteEnabled(false);
}

void TFrameSession::PruneSelection() {
  // Without a session the count is 0, so every index is dropped.
  const int n = FSession ? FSession->BuoyCount() : 0;
  auto beyond = [n](int i) { return i < 0 || i >= n; };
  std::erase_if(FSelection, beyond);
  std::erase_if(FBandSelection, beyond);
  if (beyond(FDragged)) FDragged = -1;
}

bool TFrameSession::Selected(int Index) const {
  // Relies on FSelection being sorted, which Select ensures.
  return std::binary_search(FSelection.begin(), FSelection.end(), Index);
}

// Inserts at the sorted place and ignores an index already present. A duplicate would move a buoy
// twice in a drag and delete a second buoy in ActionBuoyDeleteExecute.
void TFrameSession::Select(int Index) {
  const auto at = std::lower_bound(FSelection.begin(), FSelection.end(), Index);
  if (at == FSelection.end() || *at != Index) FSelection.insert(at, Index);
}

// ---- Chart coordinates

bool TFrameSession::BuoyScreenPoint(double X, double Y, TPoint& Point) const {
  // Goes from scene to WGS84, to chart pixel, to buffer position. ClientToScene takes the reverse
  // way, and both have to use the same reference and calibration for a dragged buoy to stay under
  // the pointer.
  kvlib::IGeodeticCalibration* c = ChartViewer->Calibration();
  if (!c) return false;
  kvlib::SGeoCoord3D geo{};
  kvlib::SceneToGeoWGS84(geo, {X, Y, 0}, FSceneRef);
  kvlib::SCoord2DDbl pixel{};
  c->GeoWGS84ToPixel(pixel, {geo.Lat, geo.Long});
  const TCoord2DDbl p = ChartViewer->ImageToScreenF(pixel.x, pixel.y);
  // Converting a double beyond int's range is undefined, and far-off points or a large zoom can
  // give one. The bound of 1e9 stays below the 32-bit limit of about 2.1e9.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e9 || std::fabs(p.y) > 1e9) return false;
  Point = {int(Rounded(p.x)), int(Rounded(p.y))};
  return true;
}

bool TFrameSession::ClientToScene(int X, int Y, double& SceneX, double& SceneY) const {
  kvlib::IGeodeticCalibration* c = ChartViewer->Calibration();
  if (!c) return false;
  const TCoord2DDbl image = ChartViewer->ScreenToImage(X, Y);
  kvlib::SGeoCoord2D geo{};
  c->PixelToGeoWGS84(geo, {image.x, image.y});
  kvlib::SCoord3DDbl scene{};
  kvlib::GeoWGS84ToScene(scene, geo, FSceneRef);
  // The outputs are written only on success, so a caller's values survive a failed conversion.
  if (!std::isfinite(scene.x) || !std::isfinite(scene.y)) return false;
  SceneX = scene.x;
  SceneY = scene.y;
  return true;
}

int TFrameSession::BuoyAt(int X, int Y) const {
  if (!FSession) return -1;
  const TPoint offset = ChartViewer->ImageOffset();
  for (int i = 0; i < FSession->BuoyCount(); ++i) {
    TPoint s;
    if (!BuoyScreenPoint(FSession->Buoy(i).X, FSession->Buoy(i).Y, s)) continue;
    // The buffer position lacks the image offset, which is added to compare it with a client
    // point. The test is strict: a box 32 pixels wide is hit up to 15 pixels either side of the
    // centre.
    if (std::abs(s.X + offset.X - X) < FHitWidth / 2 && std::abs(s.Y + offset.Y - Y) < FHitHeight / 2) return i;
  }
  return -1;
}

// ---- Mouse and keys

void TFrameSession::ChartViewerMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button != mbLeft || !FSession) return;
  PruneSelection();
  const bool ctrl = Shift.Contains(ssCtrl);
  int hit = -1;
  if (FTool == 1 || FTool == 2) {
    hit = BuoyAt(X, Y);
    FDragged = hit;
    FDragMoved = false;
    // A press on an unselected buoy selects it alone, or adds it when Ctrl is held.
    if (hit >= 0 && !Selected(hit)) {
      // A buoy already selected keeps the selection: the group is dragged.
      if (!ctrl) FSelection.clear();
      Select(hit);
    } else if (hit < 0 && !ctrl) {
      // A plain press beside the buoys drops the selection. With Ctrl it stays, so that a band can
      // add to it.
      FSelection.clear();
    }
  }
  // Held in image coordinates, so that the band stays anchored to the same spot of the chart when
  // it is painted.
  FBandStart = ChartViewer->ScreenToImage(X, Y);
  const bool onChart = ClientToScene(X, Y, FMouseDownX, FMouseDownY);
  // With the placement tool, a press on an existing buoy starts dragging it instead of adding
  // another on top.
  if (FTool == 2 && hit < 0 && onChart) {
    // The session takes two start and two finish buoys at most.
    FSession->AddBuoy(FMouseDownX, FMouseDownY);
    UpdateSession(this);
  }
  SetDeleteEnabled(!FSelection.empty());
  ChartViewer->Invalidate();
}

void TFrameSession::ChartViewerMouseMove(TObject*, TShiftState Shift, int X, int Y) {
  if (!FSession) return;
  PruneSelection();
  const bool left = Shift.Contains(ssLeft);
  if (FDragged >= 0 && left) {
    double x = 0, y = 0;
    if (!ClientToScene(X, Y, x, y)) return;
    // The offset is taken from the dragged buoy's present position and fixed before the loop,
    // which moves that buoy too. With it at (100, 50) and the pointer at (110, 45), each selected
    // buoy moves by (10, -5) and the group keeps its shape.
    const double dx = x - FSession->Buoy(FDragged).X, dy = y - FSession->Buoy(FDragged).Y;
    for (int i : FSelection) {
      FSession->Buoy(i).X += dx;
      FSession->Buoy(i).Y += dy;
    }
    FSession->Modified = true;
    // Only noted here; the mouse release reports the whole drag as one change instead of one for
    // each move.
    FDragMoved = true;
    ChartViewer->Invalidate();
    return;
  }
  // In pan and zoom mode the drag and the cursor are left to the viewer.
  if (ChartViewer->OperationMode() != omPoint) return;
  if (left && FTool == 1) {
    FBandSelecting = true;
    // Rebuilt on each move, so that a buoy is released again when the band shrinks away from it.
    FBandSelection.clear();
    double x = 0, y = 0;
    if (ClientToScene(X, Y, x, y)) {
      // Taking the smaller and larger value of each axis lets the band be drawn in any direction.
      const double left = std::min(x, FMouseDownX), right = std::max(x, FMouseDownX);
      const double bottom = std::min(y, FMouseDownY), top = std::max(y, FMouseDownY);
      for (int i = 0; i < FSession->BuoyCount(); ++i) {
        const TServerBuoy& b = FSession->Buoy(i);
        if (b.X >= left && b.X <= right && b.Y >= bottom && b.Y <= top && !Selected(i)) FBandSelection.push_back(i);
      }
    }
    // Buoys in the band count already, since releasing the button adds them to the selection.
    SetDeleteEnabled(!FSelection.empty() || !FBandSelection.empty());
    ChartViewer->Invalidate();
    return;
  }
  if (!left) ChartViewer->SetCursor(BuoyAt(X, Y) >= 0 ? crOverlayHandPoint : ChartViewer->CursorPoint);
}

void TFrameSession::ChartViewerMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  // Saved before the flags are reset, because the report comes last: by then the band is merged
  // and the drag is over, and the callback may lead to the selection being cleared.
  const bool moved = FDragMoved;
  FDragged = -1;
  FDragMoved = false;
  PruneSelection();
  for (int i : FBandSelection) Select(i);
  FBandSelection.clear();
  FBandSelecting = false;
  SetDeleteEnabled(!FSelection.empty());
  ChartViewer->Invalidate();
  if (moved) UpdateSession(this);
}

// Takes the same path as the delete button, with its question to the operator and its test for an
// empty selection.
void TFrameSession::ChartViewerKeyDown(TObject*, uint16_t& Key, TShiftState) {
  if (Key == VK_DELETE) ActionBuoyDeleteExecute(this);
}

// ---- Painting

namespace {

// A course line from A to B with the arrow of passage at its middle: the
// first buoy is on the left.
void DrawCourseLine(QPainter& P, TPoint A, TPoint B, const std::string& Label) {
  P.setPen(QPen(QColor(0, 0, 0), 1));
  P.drawLine(A.X, A.Y, B.X, B.Y);
  // The screen's y axis points down, so (sin, -cos) of this angle is a perpendicular to the line.
  // With A at (100, 100) and B at (200, 100) the angle is 0 and the arrow runs from the middle
  // (150, 100) up to (150, 85), leaving A on its left.
  const double theta = std::atan2(double(B.Y - A.Y), double(B.X - A.X));
  const int mx = (A.X + B.X) / 2, my = (A.Y + B.Y) / 2;
  const int tx = mx + int(Rounded(15 * std::sin(theta))), ty = my + int(Rounded(-15 * std::cos(theta)));
  P.drawLine(mx, my, tx, ty);
  // The arrow head is two strokes of 7 pixels, 25° to either side of the shaft. In the example
  // above they run from (150, 85) back to (153, 91) and (147, 91).
  const double head = 25 * std::numbers::pi / 180;
  for (const double a : {theta - head, theta + head})
    P.drawLine(tx, ty, tx + int(Rounded(-7 * std::sin(a))), ty + int(Rounded(7 * std::cos(a))));
  // Moves the label to the side of the line away from the arrow; in the same example the text box
  // starts at (147, 100).
  const int lx = mx + int(Rounded(-6 * std::sin(theta))) - 3, ly = my - int(Rounded(-6 * std::cos(theta))) - 6;
  P.drawText(QRect(lx, ly, 64, 32), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(Label.c_str()));
}

}  // namespace

void TFrameSession::ChartViewerPaint(TObject*, TBitmap32& Buffer) {
  if (!FSession || Buffer.Empty()) return;
  PruneSelection();
  // The buffer's pixels are opaque colours: blend over them as a window
  // would.
  QImage image(reinterpret_cast<uchar*>(Buffer.Bits()), Buffer.Width(), Buffer.Height(), Buffer.Width() * 4,
               QImage::Format_RGB32);
  // The image wraps the buffer's memory without copying it, so the painter draws straight into
  // what the viewer shows. The positions from BuoyScreenPoint therefore fit without the image
  // offset.
  QPainter p(&image);
  auto line = [&](const TServerBuoy* a, const TServerBuoy* b, const std::string& label) {
    TPoint pa, pb;
    if (BuoyScreenPoint(a->X, a->Y, pa) && BuoyScreenPoint(b->X, b->Y, pb)) DrawCourseLine(p, pa, pb, label);
  };
  // The order in the list decides the direction: the buoy listed first is on the left when
  // passing. A single start or finish buoy gets no line.
  if (FSession->StartBuoys().size() == 2) line(FSession->StartBuoys()[0], FSession->StartBuoys()[1], "S");
  if (FSession->FinishBuoys().size() == 2) line(FSession->FinishBuoys()[0], FSession->FinishBuoys()[1], "F");
  // The first blue buoy pairs with the first yellow one, and so on. Three blue and two yellow give
  // gates 1 and 2, and the third blue buoy has no line.
  const size_t gates = std::min(FSession->BlueBuoys().size(), FSession->YellowBuoys().size());
  for (size_t i = 0; i < gates; ++i) line(FSession->BlueBuoys()[i], FSession->YellowBuoys()[i], std::to_string(i + 1));

  // The box is common to all kinds and is the one BuoyAt tests, so the corner marks show the area
  // that reacts to the mouse.
  const int w = FHitWidth, h = FHitHeight;
  for (int i = 0; i < FSession->BuoyCount(); ++i) {
    const TServerBuoy& b = FSession->Buoy(i);
    TPoint s;
    if (!BuoyScreenPoint(b.X, b.Y, s)) continue;
    const int left = s.X - w / 2, top = s.Y - h / 2;
    // Kind is checked before it indexes the four pictures. A buoy whose picture is missing can
    // still show its corner marks.
    if (b.Kind < 4 && !FBuoyImages[b.Kind].isNull()) p.drawImage(left, top, FBuoyImages[b.Kind]);
    const bool marked = Selected(i) || std::find(FBandSelection.begin(), FBandSelection.end(), i) != FBandSelection.end();
    if (!marked) continue;
    // Each corner mark runs from one pixel outside to two inside the box.
    for (const int x : {left - 1, left + w - 2})
      for (const int y : {top - 1, top + h - 2}) p.fillRect(x, y, 3, 3, QColor(0, 0, 0));
  }

  if (FBandSelecting) {
    // The anchor is converted from image coordinates at each paint, so it follows the chart's
    // present zoom and position.
    const TPoint a = ChartViewer->ImageToScreen(FBandStart.x, FBandStart.y);
    const TPoint z = ChartViewer->ImageToScreen(ChartViewer->MouseImage().x, ChartViewer->MouseImage().y);
    // Dragging up or left gives a rectangle of negative size; normalized swaps its corners.
    const QRect band = QRect(QPoint(a.X, a.Y), QPoint(z.X, z.Y)).normalized();
    p.fillRect(band, QColor(0, 0, 0x80, 0x40));
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(Qt::NoBrush);
    // Qt draws an outline with a one pixel pen one pixel wider and higher than its rectangle, so
    // it is shrunk to end on the edge of the fill.
    p.drawRect(band.adjusted(0, 0, -1, -1));
  }
}
