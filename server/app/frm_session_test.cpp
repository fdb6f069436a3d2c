// The session page's chart on Qt's offscreen platform, driven through mouse
// and key events on the chart viewer: placing start, finish and gate buoys
// on the empty chart and on Gull Island's, the lines drawn between them,
// selecting (click, Ctrl+click, a band with a buoy on its corner), dragging
// a group, deleting, the hover cursor, the chart's opening zoom, and what
// the page keeps when a scenery is unknown, unreadable or replaced.
#include "server/app/frm_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <filesystem>
#include <fstream>

#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/object_files.h"
#include "environment/scenery_reg.h"
#include "foundation/prog_info.h"
#include "foundation/registry_settings.h"
#include "foundation/vcl/image_viewers.h"
#include "platform/core/testing/test_folders.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/tool_bar.h"
#include "platform/vcl/vcl_testing.h"
#include "server/app/frm_server.h"
#include "server/app/server_dialogs.h"
#include "server/multiplayer_session.h"
#include "server/testing/server_window_fixture.h"

namespace fs = std::filesystem;

namespace {

struct SessionPage : TServerWindowFixture {
  SessionPage() : TServerWindowFixture("session_page", "Session Page") {}
  std::unique_ptr<TFormOHX1Server> w;
  TFrameSession* page = nullptr;

  void TearDown() override {
    w.reset();
    TServerWindowFixture::TearDown();
  }
  void InstallGullIsland() {
    RegisterObjectFileFormats();
    RegisterEngineFileFormats();
    InstallSceneryRegistrations();
    fs::copy(std::string(KV_SOURCE_DIR) + "/content/sceneries/GullIsland", Folder + "sceneries/GullIsland",
             fs::copy_options::recursive);
  }
  void Open() {
    w = std::make_unique<TFormOHX1Server>(nullptr, Folder + "sceneries");
    page = w->FrameSession;
    // The layout the first paint makes, so that positions are those shown.
    Viewer()->UpdateNow();
  }
  TMultiplayerSession& Session() { return w->Session(); }
  TCalibratedImageViewer* Viewer() { return page->ChartViewer; }
  void ChooseScenery(const std::string& Name) {
    const int i = page->ComboBoxScenery->Items().IndexOf(Name);
    ASSERT_GE(i, 0) << Name;
    page->ComboBoxScenery->SetItemIndex(i);
    Viewer()->UpdateNow();
  }

  void Send(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons,
            Qt::KeyboardModifiers Keys = Qt::NoModifier) {
    QWidget* widget = Viewer()->Handle();
    QMouseEvent e(Type, QPointF(P), widget->mapToGlobal(QPointF(P)), Button, Buttons, Keys);
    QApplication::sendEvent(widget, &e);
  }
  void Click(QPoint P, Qt::KeyboardModifiers Keys = Qt::NoModifier) {
    Send(QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton, Keys);
    Send(QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton, Keys);
  }
  void Drag(QPoint From, QPoint To) {
    Send(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, (From + To) / 2, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
  }
  void Hover(QPoint P) { Send(QEvent::MouseMove, P, Qt::NoButton, Qt::NoButton); }
  void PressDelete() {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(Viewer()->Handle(), &e);
  }
  void Tool(TToolButton* Button) { Button->Click(); }

  // Where a session buoy shows in the viewer's client area.
  QPoint Shown(int Index) {
    TPoint s;
    EXPECT_TRUE(page->BuoyScreenPoint(Session().Buoy(Index).X, Session().Buoy(Index).Y, s));
    const TPoint o = Viewer()->ImageOffset();
    return {s.X + o.X, s.Y + o.Y};
  }
  // The painted viewer.
  QImage Painted() { return Viewer()->PaintToImage().convertToFormat(QImage::Format_RGB32); }
  static bool Black(const QImage& Image, QPoint P) { return (Image.pixel(P) & 0xFFFFFF) == 0; }
};

// Points of the empty chart's client area, far enough apart that buoy
// pictures (32 pixels) do not cover the lines between them.
const QPoint kA{110, 40}, kB{290, 40}, kC{200, 100}, kD{110, 160}, kE{290, 160}, kF{200, 160};

TEST_F(SessionPage, ANewSessionShowsTheEmptyChartAndPlacesBuoysOnIt) {
  Open();
  EXPECT_EQ(page->GetSceneryName(), "No Scenery");
  EXPECT_EQ(page->GetSceneryGUID(), TGUID{});
  EXPECT_EQ(page->GetSceneryVersion(), 0u);
  EXPECT_EQ(Viewer()->ImageWidth(), 512);
  ASSERT_NE(Viewer()->Calibration(), nullptr);
  EXPECT_EQ(page->HitWidth(), 32);
  EXPECT_EQ(page->HitHeight(), 32);
  EXPECT_TRUE(Boxes.empty());

  Session().Modified = false;
  Tool(page->ToolButtonStart);
  EXPECT_EQ(page->Tool(), 2);
  EXPECT_TRUE(page->ToolButtonStart->Down());
  EXPECT_FALSE(page->ToolButtonSelect->Down());
  Click(kA);
  ASSERT_EQ(Session().BuoyCount(), 1);
  EXPECT_TRUE(Session().Modified);
  // A placed buoy lies under the click, within a pixel's rounding.
  EXPECT_LE((Shown(0) - kA).manhattanLength(), 1);
  // The empty chart spans 0.09° around (0°, 0°): 512 pixels are ~10 km.
  EXPECT_LT(std::abs(Session().Buoy(0).X), 5100);
  EXPECT_LT(std::abs(Session().Buoy(0).Y), 5100);
  QImage before = Painted();
  const QPoint quarter = (kA * 3 + kB) / 4;
  EXPECT_FALSE(Black(before, quarter)) << "no start line with one start buoy";
  Click(kB);
  ASSERT_EQ(Session().StartBuoys().size(), 2u);
  EXPECT_TRUE(Black(Painted(), quarter)) << "the start line shows with the second start buoy";
  // A third start buoy is refused; the session still counts a change.
  Session().Modified = false;
  Click(kC);
  EXPECT_EQ(Session().StartBuoys().size(), 2u);
  EXPECT_EQ(Session().BuoyCount(), 2);
  EXPECT_TRUE(Session().Modified);
  EXPECT_EQ(page->Tool(), 2) << "the placement tool stays";
}

TEST_F(SessionPage, GatesJoinPortAndStarboardBuoysInPlacementOrderAndAreRenumberedAfterADelete) {
  Open();
  Tool(page->ToolButtonBlue);
  Click(kD);  // blue 0
  Click(kA);  // blue 1
  Tool(page->ToolButtonYellow);
  Click(kE);  // yellow 0
  Tool(page->ToolButtonBlue);
  Click(kC);  // blue 2
  ASSERT_EQ(Session().BlueBuoys().size(), 3u);
  ASSERT_EQ(Session().YellowBuoys().size(), 1u);
  // Three port buoys and one starboard buoy: one gate, from the first port
  // buoy; none from the second.
  QImage image = Painted();
  EXPECT_TRUE(Black(image, (kD * 3 + kE) / 4));
  EXPECT_FALSE(Black(image, (kA * 3 + kE) / 4));

  // Delete the first port buoy: its starboard partner stays, and the gate
  // now runs from the second.
  Tool(page->ToolButtonSelect);
  Click(kD);
  ASSERT_EQ(page->Selection(), std::vector<int>{0});
  EXPECT_TRUE(page->ActionBuoyDelete->Enabled());
  Answer = mrNo;
  PressDelete();
  EXPECT_EQ(Boxes.back(), "Are you sure you want to delete the selected buoy(s)?");
  EXPECT_EQ(Session().BuoyCount(), 4) << "No deletes nothing";
  Answer = mrYes;
  Session().Modified = false;
  PressDelete();
  ASSERT_EQ(Session().BuoyCount(), 3);
  EXPECT_TRUE(Session().Modified);
  EXPECT_EQ(Session().YellowBuoys().size(), 1u);
  EXPECT_TRUE(page->Selection().empty());
  EXPECT_FALSE(page->ActionBuoyDelete->Enabled());
  // The two remaining port buoys stand at kA and kC.
  EXPECT_LE((Shown(0) - kA).manhattanLength(), 1);
  image = Painted();
  EXPECT_FALSE(Black(image, (kD * 3 + kE) / 4));
  EXPECT_TRUE(Black(image, (kA * 3 + kE) / 4));
}

TEST_F(SessionPage, ClicksSelectCtrlAddsAndASelectedGroupIsDraggedTogether) {
  Open();
  Tool(page->ToolButtonBlue);
  for (QPoint p : {kA, kB, kC}) Click(p);
  // A click on a buoy with a placement tool selects it instead of placing.
  Click(kB);
  EXPECT_EQ(Session().BuoyCount(), 3);
  EXPECT_EQ(page->Selection(), std::vector<int>{1});

  Tool(page->ToolButtonSelect);
  Click(kA);
  EXPECT_EQ(page->Selection(), std::vector<int>{0});
  Click(kC, Qt::ControlModifier);
  EXPECT_EQ(page->Selection(), (std::vector<int>{0, 2}));
  // Ctrl on a selected buoy keeps it; a click on open water clears.
  Click(kC, Qt::ControlModifier);
  EXPECT_EQ(page->Selection(), (std::vector<int>{0, 2}));

  // The corners of a selected buoy's box are marked, an unselected one's
  // are not.
  const QImage image = Painted();
  auto corner = [&](int i) { return Shown(i) - QPoint(page->HitWidth() / 2 + 1, page->HitHeight() / 2 + 1); };
  EXPECT_TRUE(Black(image, corner(0)));
  EXPECT_TRUE(Black(image, corner(2)));
  EXPECT_FALSE(Black(image, corner(1)));

  // Dragging a selected buoy moves the whole selection by the same offset.
  const double ax = Session().Buoy(0).X, ay = Session().Buoy(0).Y;
  const double bx = Session().Buoy(1).X, by = Session().Buoy(1).Y;
  const double cx = Session().Buoy(2).X, cy = Session().Buoy(2).Y;
  Session().Modified = false;
  Drag(kA, kA + QPoint(20, 30));
  EXPECT_EQ(page->Selection(), (std::vector<int>{0, 2}));
  EXPECT_TRUE(Session().Modified);
  EXPECT_LE((Shown(0) - (kA + QPoint(20, 30))).manhattanLength(), 1);
  const double dx = Session().Buoy(0).X - ax, dy = Session().Buoy(0).Y - ay;
  EXPECT_GT(std::abs(dx) + std::abs(dy), 100);
  EXPECT_NEAR(Session().Buoy(2).X - cx, dx, 1e-6);
  EXPECT_NEAR(Session().Buoy(2).Y - cy, dy, 1e-6);
  EXPECT_EQ(Session().Buoy(1).X, bx);
  EXPECT_EQ(Session().Buoy(1).Y, by);

  Click(kF);
  EXPECT_TRUE(page->Selection().empty());
  EXPECT_FALSE(page->ActionBuoyDelete->Enabled());
}

TEST_F(SessionPage, ABandSelectsTheBuoysInsideItEdgesIncludedAndTheHoverShowsTheHand) {
  Open();
  Tool(page->ToolButtonBlue);
  Click(kC);
  Click(kC + QPoint(40, 0));
  Click(kA);
  Tool(page->ToolButtonSelect);
  // A band from open water whose corner is exactly the first buoy's point.
  const QPoint from = kC - QPoint(60, 50);
  Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseMove, kC, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(page->BandSelecting());
  EXPECT_EQ(page->BandSelection(), std::vector<int>{0});
  EXPECT_TRUE(page->ActionBuoyDelete->Enabled());
  // One pixel short of the buoy catches nothing.
  Send(QEvent::MouseMove, kC - QPoint(1, 1), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(page->BandSelection().empty());
  Send(QEvent::MouseMove, kC + QPoint(50, 10), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(page->BandSelection(), (std::vector<int>{0, 1}));
  Send(QEvent::MouseButtonRelease, kC + QPoint(50, 10), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(page->BandSelecting());
  EXPECT_TRUE(page->BandSelection().empty());
  EXPECT_EQ(page->Selection(), (std::vector<int>{0, 1}));

  Hover(kA + QPoint(10, -10));
  EXPECT_EQ(Viewer()->Cursor(), crOverlayHandPoint);
  Hover(kF);
  EXPECT_EQ(Viewer()->Cursor(), Viewer()->CursorPoint);
  // Pan and zoom leave the mouse to the viewer: no band, no buoy.
  Tool(page->ToolButtonPan);
  EXPECT_EQ(Viewer()->OperationMode(), omPan);
  EXPECT_EQ(page->Tool(), 0);
  Drag(kF, kF + QPoint(5, 5));
  EXPECT_FALSE(page->BandSelecting());
  EXPECT_EQ(Session().BuoyCount(), 3);
  Tool(page->ToolButtonZoom);
  EXPECT_EQ(Viewer()->OperationMode(), omZoom);
}

TEST_F(SessionPage, AnotherSceneryClearsTheCourseAndTheSelectionSoDeleteDeletesNothing) {
  InstallGullIsland();
  Open();
  ChooseScenery("Gull Island");
  const TGUID gull = Session().SceneryGUID();
  ASSERT_NE(gull, TGUID{});
  EXPECT_EQ(page->GetSceneryName(), "Gull Island");
  const int chartWidth = Viewer()->ImageWidth();
  ASSERT_GT(chartWidth, 0);
  Tool(page->ToolButtonStart);
  Click(kA);
  Click(kB);
  Tool(page->ToolButtonYellow);
  Click(kE);
  ASSERT_EQ(Session().BuoyCount(), 3);
  EXPECT_LE((Shown(2) - kE).manhattanLength(), 1);
  Tool(page->ToolButtonSelect);
  Click(kA);
  Click(kB, Qt::ControlModifier);
  Click(kE, Qt::ControlModifier);
  ASSERT_EQ(page->Selection().size(), 3u);

  ChooseScenery("No Scenery");
  EXPECT_EQ(Session().SceneryGUID(), TGUID{});
  EXPECT_EQ(Session().BuoyCount(), 0);
  EXPECT_TRUE(page->Selection().empty());
  EXPECT_FALSE(page->ActionBuoyDelete->Enabled());
  Boxes.clear();
  PressDelete();
  page->ActionBuoyDelete->Execute();
  EXPECT_TRUE(Boxes.empty()) << "nothing to delete, nothing asked";
  EXPECT_EQ(Session().BuoyCount(), 0);
  // Painting and the mouse over the cleared course touch nothing gone.
  (void)Painted();
  Drag(kA, kB);
  Hover(kE);
}

TEST_F(SessionPage, AMissingEmptyChartKeepsTheSceneryAndItsCourse) {
  InstallGullIsland();
  Open();
  ChooseScenery("Gull Island");
  const TGUID gull = Session().SceneryGUID();
  Tool(page->ToolButtonBlue);
  Click(kA);
  fs::remove(Folder + "resource/interface/EmptyChart.bmp");
  Boxes.clear();
  ChooseScenery("No Scenery");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], "TFrameSession.SetSceneryGUID: EmptyChart.bmp does not exist, cannot select <no sailing area>");
  EXPECT_EQ(page->ComboBoxScenery->Text(), "Gull Island");
  EXPECT_EQ(Session().SceneryGUID(), gull);
  EXPECT_EQ(Session().BuoyCount(), 1);
  EXPECT_NE(Viewer()->Bitmap(), nullptr);
  EXPECT_THROW(page->SetSceneryGUID(TGUID{}), Exception);
}

TEST_F(SessionPage, ASessionOfAnUnknownSceneryKeepsItsSceneryAndCourseUntilAnotherIsPicked) {
  InstallGullIsland();
  Open();
  const TGUID elsewhere{0x1234, 5, 6, {7, 8, 9, 10, 11, 12, 13, 14}};
  TMultiplayerSession& s = Session();
  s.SetSceneryGUID(elsewhere);
  s.SetSceneryVersion(0x01020304);
  s.SceneryName = "Far Away";
  s.NextBuoyKind = BuoyKindBlue;
  s.AddBuoy(10, 20);
  s.AddBuoy(30, 40);
  Boxes.clear();
  page->ShowSession(s);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], "TFrameSession.SetSceneryGUID: Unknown scenery.");
  EXPECT_EQ(page->GetSceneryGUID(), elsewhere);
  EXPECT_EQ(page->GetSceneryName(), "Far Away");
  EXPECT_EQ(page->GetSceneryVersion(), 0x01020304u);
  EXPECT_NE(Viewer()->Bitmap(), nullptr) << "the page keeps its chart";
  // Another field's change keeps the session's sailing area and buoys.
  page->CheckBoxUserCanStart->SetChecked(!page->GetUserCanStart());
  EXPECT_EQ(s.SceneryGUID(), elsewhere);
  EXPECT_EQ(s.SceneryName, "Far Away");
  EXPECT_EQ(s.BuoyCount(), 2);
  EXPECT_THROW(page->SetSceneryGUID(elsewhere), Exception);
  // Picking a scenery ends it.
  ChooseScenery("Gull Island");
  EXPECT_NE(s.SceneryGUID(), elsewhere);
  EXPECT_EQ(s.BuoyCount(), 0);
}

TEST_F(SessionPage, NewAndOpenClearTheSelection) {
  Open();
  Tool(page->ToolButtonBlue);
  Click(kA);
  Click(kB);
  Tool(page->ToolButtonSelect);
  Click(kA);
  Click(kB, Qt::ControlModifier);
  ASSERT_EQ(page->Selection().size(), 2u);
  Answer = mrNo;  // not saved
  w->ActionFileNew->Execute();
  EXPECT_EQ(page->Session(), &Session());
  EXPECT_EQ(Session().BuoyCount(), 0);
  EXPECT_TRUE(page->Selection().empty());
  EXPECT_FALSE(page->ActionBuoyDelete->Enabled());
  EXPECT_FALSE(Session().Modified) << "showing a new session changes nothing";
  Boxes.clear();
  PressDelete();
  EXPECT_TRUE(Boxes.empty());
}

// A page of its own, without the window: the chart's opening zoom and a
// buoy picture that does not read.
struct SessionChart : SessionPage {
  std::unique_ptr<TFrameSession> frame;
  TMultiplayerSession session{ServerApplicationGUID};
  void WriteEmptyChart(int Width, int Height) {
    QImage chart(Width, Height, QImage::Format_RGB888);
    chart.fill(QColor(200, 220, 255));
    ASSERT_TRUE(chart.save(QString::fromStdString(Folder + "resource/interface/EmptyChart.bmp"), "BMP"));
  }
  void TearDown() override {
    frame.reset();
    SessionPage::TearDown();
  }
  void Make() {
    frame = std::make_unique<TFrameSession>(nullptr, Folder + "sceneries");
    frame->SetSession(&session);
  }
};

TEST_F(SessionChart, TheChartOpensAtFullSizeOrTheLargestPowerOfTwoReductionThatFitsOneSide) {
  struct Case {
    int ChartW, ChartH, ViewerW, ViewerH;
    float Zoom;
  };
  for (const Case c : {Case{4000, 3000, 600, 500, 0.125f}, Case{512, 512, 434, 200, 0.5f},
                       Case{300, 150, 434, 200, 1.0f}, Case{1000, 100, 434, 200, 1.0f},
                       Case{1000, 420, 434, 200, 0.25f},
                       Case{1000, 400, 434, 200, 0.5f}}) {
    WriteEmptyChart(c.ChartW, c.ChartH);
    Make();
    frame->ChartViewer->SetBounds(0, 0, c.ViewerW, c.ViewerH);
    frame->SetSceneryGUID(TGUID{});
    EXPECT_EQ(frame->ChartViewer->ImageWidth(), c.ChartW);
    EXPECT_FLOAT_EQ(frame->ChartViewer->ZoomFactor(), c.Zoom) << c.ChartW << " x " << c.ChartH;
    frame.reset();
  }
}

TEST_F(SessionChart, ABuoyPictureThatDoesNotReadShowsNothingAndThePageWorks) {
  std::ofstream(Folder + "resource/buoys/Blue buoy.tga", std::ios::trunc) << "not a picture";
  fs::remove(Folder + "resource/buoys/Yellow buoy.tga");
  Make();
  frame->SetSceneryGUID(TGUID{});
  EXPECT_EQ(frame->HitWidth(), 32) << "the pictures that read give the hit box";
  session.NextBuoyKind = BuoyKindBlue;
  session.AddBuoy(0, 0);
  session.NextBuoyKind = BuoyKindYellow;
  session.AddBuoy(100, 0);
  frame->ChartViewer->UpdateNow();
  EXPECT_FALSE(frame->ChartViewer->PaintToImage().isNull());
  EXPECT_EQ(frame->BuoyAt(-100, -100), -1);
}

}  // namespace
