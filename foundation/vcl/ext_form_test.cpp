#include "foundation/vcl/ext_form.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "foundation/vcl/html_help.h"
#include "foundation/vcl/image_button.h"
#include "platform/vcl/paint_canvas.h"
#include "platform/vcl/vcl_testing.h"

namespace {

struct TScaledLog {
  int Calls = 0, New = 0, Old = 0;
  void Scaled(TObject*, int n, int o) {
    ++Calls;
    New = n;
    Old = o;
  }
};

TEST(ExtForm, ScalesToTheScreensResolution) {
  TExtForm form(nullptr);
  TScaledLog log;
  form.OnScaled = MakeDelegate<&TScaledLog::Scaled>(&log);
  form.SetBounds(50, 60, 400, 300);
  auto* button = new TImageButton(&form);
  button->SetParent(&form);
  button->SetBounds(10, 20, 75, 25);
  form.ScaleToScreen(96);
  EXPECT_EQ(log.Calls, 0);
  EXPECT_EQ(button->Width(), 75);
  form.ScaleToScreen(120);
  EXPECT_EQ(log.Calls, 1);
  EXPECT_EQ(log.New, 120);
  EXPECT_EQ(log.Old, 96);
  // 10 x 1.25 = 12.5 rounds up, 75 x 1.25 = 93.75, 25 x 1.25 = 31.25.
  EXPECT_EQ(button->BoundsRect(), (TRect{13, 25, 13 + 94, 25 + 31}));
  EXPECT_EQ(form.Width(), 500);
  EXPECT_EQ(form.Height(), 375);
  // A window keeps its place on the screen.
  EXPECT_EQ(form.Left(), 50);
}

QImage Solid(int w, int h, QRgb c) {
  QImage i(w, h, QImage::Format_ARGB32);
  i.fill(c);
  return i;
}

TEST(ExtForm, TiledBackgroundCoversTheClientArea) {
  TExtForm form(nullptr);
  form.SetBounds(0, 0, 200, 300);
  form.Background.SetImage(Solid(64, 64, qRgb(1, 2, 3)));
  EXPECT_TRUE(form.HasBackground);
  EXPECT_EQ(form.BackgroundOrigins(), (std::vector<TPoint>{{0, 0}}));
  form.TileBackground = true;
  const auto points = form.BackgroundOrigins();
  ASSERT_EQ(points.size(), 20u);
  EXPECT_EQ(points[3], (TPoint{192, 0}));
  EXPECT_EQ(points.back(), (TPoint{192, 256}));
  QImage shown(200, 300, QImage::Format_ARGB32);
  shown.fill(Qt::white);
  {
    QPainter p(&shown);
    TPaintCanvas canvas(p);
    form.PaintWindow(canvas);
  }
  EXPECT_EQ(shown.pixel(199, 299), qRgb(1, 2, 3));
  form.Background.Clear();
  EXPECT_FALSE(form.HasBackground);
  form.SetColor(clRed);
  {
    QPainter p(&shown);
    TPaintCanvas canvas(p);
    form.PaintWindow(canvas);
  }
  EXPECT_EQ(shown.pixel(100, 100), qRgb(255, 0, 0));
}

TEST(ExtForm, ColorKeyCutsTheCornersAndAnEmptyPictureClearsTheShape) {
  TExtForm form(nullptr);
  form.SetBounds(0, 0, 40, 30);
  form.ColorKeyRegion = true;
  QImage picture = Solid(40, 30, qRgb(9, 9, 9));
  for (QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29), QPoint(1, 0)})
    picture.setPixel(p, qRgb(255, 0, 255));
  form.Background.SetImage(picture);
  ASSERT_TRUE(form.HasWindowRegion());
  const QRegion r = form.WindowRegion();
  for (QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29)})
    EXPECT_FALSE(r.contains(p)) << p.x() << "," << p.y();
  EXPECT_TRUE(r.contains(QPoint(2, 0)));
  EXPECT_TRUE(r.contains(QPoint(20, 15)));
  form.Background.Clear();
  EXPECT_FALSE(form.HasWindowRegion());
}

}  // namespace

namespace {

std::string& OpenedHelp() {
  static std::string opened;
  return opened;
}
bool RecordHelp(const std::string& path, const std::string&) {
  OpenedHelp() = path;
  return true;
}

TEST(ExtForm, F1OpensTheHelpAtTheFocusedControlsContext) {
  const std::string folder = testing::TempDir() + "ext_form_help_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "help.html") << "<html></html>";
  std::ofstream(folder + "rudder.html") << "<html></html>";
  std::ofstream(folder + "help.map") << "21=rudder.html\n";
  Application()->SetHelpFile(folder + "help.html");
  const THelpDocumentOpener previous = SetHelpDocumentOpener(&RecordHelp);
  OpenedHelp().clear();
  {
    TExtForm form(nullptr);
    form.SetHelpContext(21);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(form.Handle(), &f1);
  }
  EXPECT_EQ(OpenedHelp(), folder + "rudder.html");
  // The caption's help button: the request pops up the form's text.
  {
    TExtForm form(nullptr);
    form.SetHelpBorderIcon(true);
    form.SetHelpContext(-1);
    form.SetHint("Launcher|Starts the simulator");
    HTMLHelper()->LastPopupText.clear();
    QHelpEvent whatsThis(QEvent::WhatsThis, QPoint(1, 1), QPoint(-10000, -10000));
    QApplication::sendEvent(form.Handle(), &whatsThis);
    EXPECT_EQ(HTMLHelper()->LastPopupText, "Starts the simulator");
  }
  SetHelpDocumentOpener(previous);
  Application()->SetHelpFile("");
  std::filesystem::remove_all(folder);
}

}  // namespace
