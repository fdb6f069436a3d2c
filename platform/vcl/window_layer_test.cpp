// Colours, the painting canvas, custom controls and their input, alignment,
// scaling, window shapes, pictures, cursors and the combo box.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QMouseEvent>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <filesystem>
#include <fstream>
#include <QWheelEvent>

#include "platform/vcl/combo_box.h"
#include "platform/vcl/custom_control.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/html_view.h"
#include "platform/vcl/keyboard_locks.h"
#include "platform/vcl/paint_canvas.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// The low byte of a TColor is red, the reverse of the usual hex notation: 0x336699 reads as red
// 0x99, green 0x66, blue 0x33, and QColor(1, 2, 3) goes back to 0x030201.
TEST(Colors, ByteOrderAndSystemColours) {
  EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
  EXPECT_EQ(ToQColor(0x336699), QColor(0x99, 0x66, 0x33));
  EXPECT_EQ(FromQColor(QColor(1, 2, 3)), 0x030201);
  // The top byte is no part of the colour and is dropped.
  EXPECT_EQ(ColorToRGB(0x12345678), 0x345678);
  // System colours follow the application's palette.
  EXPECT_EQ(ToQColor(clBtnFace), QApplication::palette().color(QPalette::Active, QPalette::Button));
  EXPECT_EQ(ToQColor(clWindowText), QApplication::palette().color(QPalette::Active, QPalette::Text));
  // Unknown system indexes are black, never an out-of-range read.
  EXPECT_EQ(ColorToRGB(SystemColor(200)), 0);
  // Not a small index either: bits above the low byte are set as well, so cutting the value down
  // to 5 would hide that it is out of range.
  EXPECT_EQ(ColorToRGB(static_cast<TColor>(0x80FF0005)), 0);
}

// A fresh QImage has undefined pixels, so it is filled first; white then marks a pixel that no
// drawing has touched.
QImage Blank(int w, int h) {
  QImage i(w, h, QImage::Format_ARGB32);
  i.fill(Qt::white);
  return i;
}

// A line leaves out its end point and a rectangle its right and bottom edges, so adjoining shapes
// do not paint a shared edge twice.
TEST(PaintCanvas, LinesStopShortAndRectanglesExcludeTheirFarEdges) {
  QImage image = Blank(10, 10);
  {
    // The painter has a scope of its own, so that it has finished with the image before the pixels
    // are read.
    QPainter p(&image);
    TPaintCanvas c(p);
    c.Pen.Color = clBlack;
    c.MoveTo(1, 1);
    c.LineTo(5, 1);
    // Goes on from (5,1), which the line before reached but did not paint. That line covers x 1 to
    // 4, this one y 1 to 3, and (5,4) stays white.
    c.LineTo(5, 4);
    c.Brush.Color = clRed;
    // Left, top, right, bottom: columns 6 and 7 in rows 6 to 8 turn red.
    c.FillRect({6, 6, 8, 9});
  }
  for (int x = 1; x <= 4; ++x) EXPECT_EQ(image.pixel(x, 1), qRgb(0, 0, 0)) << x;
  EXPECT_EQ(image.pixel(5, 1), qRgb(0, 0, 0));  // drawn by the second line
  EXPECT_EQ(image.pixel(5, 3), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(5, 4), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(6, 6), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(7, 8), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(8, 8), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(7, 9), qRgb(255, 255, 255));
}

// BF_ADJUST hands back the space inside the edge: one pixel goes on each side, so {0,0,10,10}
// becomes {1,1,9,9}. A sunken edge is dark at the top left and light at the bottom right.
TEST(PaintCanvas, SunkenEdgeAdjustsTheRectangle) {
  QImage image = Blank(10, 10);
  TRect r{0, 0, 10, 10};
  {
    QPainter p(&image);
    TPaintCanvas c(p);
    c.DrawEdge(r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  }
  EXPECT_EQ(r, (TRect{1, 1, 9, 9}));
  EXPECT_EQ(image.pixel(0, 0), ToQColor(cl3DDkShadow).rgb());
  EXPECT_EQ(image.pixel(9, 9), ToQColor(cl3DLight).rgb());
}

// Writes each handler call as one line of text, so that a test can compare kind, order and
// arguments with a plain list in a single check.
class TRecorder : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  std::vector<std::string> Log;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    Log.push_back("down " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y) +
                  (s.Contains(ssShift) ? " shift" : ""));
  }
  void MouseUp(TMouseButton b, TShiftState, int x, int y) override {
    Log.push_back("up " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void MouseMove(TShiftState, int x, int y) override {
    Log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  bool DoMouseWheel(TShiftState, int d, TPoint p) override {
    Log.push_back("wheel " + std::to_string(d) + " " + std::to_string(p.X) + "," + std::to_string(p.Y));
    return true;
  }
  void KeyDown(uint16_t& key, TShiftState) override { Log.push_back("key " + std::to_string(key)); }
  void Paint(TPaintCanvas& c) override {
    // The base class goes first because it fills the background, which the test below samples from
    // the painted image.
    TCustomControl::Paint(c);
    Log.push_back("paint");
  }
};

// sendEvent runs the handler before it returns, so the log is complete after each call without an
// event loop or a visible window.
TEST(CustomControl, QtEventsReachTheHandlers) {
  TRecorder control(nullptr);
  control.SetBounds(0, 0, 50, 40);
  QWidget* w = control.Handle();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), Qt::LeftButton, Qt::LeftButton,
                    Qt::ShiftModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent move(QEvent::MouseMove, QPointF(7, 8), QPointF(7, 8), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(9, 10), QPointF(9, 10), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  // The pixel delta stays empty; the angle delta of -120 is one notch of a common wheel turned
  // towards the user, and must arrive unchanged.
  QWheelEvent wheel(QPointF(5, 6), QPointF(5, 6), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(w, &key);
  // The left button is logged as 0 and the right one as 1; Qt::Key_Space is 32. The comparison
  // comes before PaintToImage, which adds a "paint" line of its own.
  const std::vector<std::string> expected = {"down 0 3,4 shift", "move 7,8", "up 1 9,10", "wheel -120 5,6", "key 32"};
  EXPECT_EQ(control.Log, expected);
  const QImage image = control.PaintToImage();
  EXPECT_EQ(control.Log.back(), "paint");
  EXPECT_EQ(image.pixel(10, 10), ToQColor(clBtnFace).rgb());
}

// OnClick stays silent until SetClickEvents(true), and then needs the release to fall inside the
// control as well as the press.
TEST(CustomControl, ClicksOnlyWithClickEvents) {
  struct TCount {
    int N = 0;
    void Clicked(TObject*) { ++N; }
  } count;
  TCustomControl control(nullptr);
  control.SetBounds(0, 0, 20, 20);
  control.OnClick = MakeDelegate<&TCount::Clicked>(&count);
  // Presses at (5,5) and releases at the given point. The control is 20 pixels wide, so a release
  // at x = 25 lies outside it.
  auto click = [&](QPointF release) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(control.Handle(), &press);
    QMouseEvent up(QEvent::MouseButtonRelease, release, release, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control.Handle(), &up);
  };
  click({5, 5});
  EXPECT_EQ(count.N, 0);
  control.SetClickEvents(true);
  click({5, 5});
  EXPECT_EQ(count.N, 1);
  click({25, 5});  // released outside
  EXPECT_EQ(count.N, 1);
}

// Aligned controls share out the form in turn: the top one takes the full width, the left one the
// height that remains below it, and the client one whatever is left over.
TEST(Controls, AlignmentScalingAndShapes) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* top = new TCustomControl(&form);
  top->SetParent(&form);
  top->SetHeight(30);
  top->SetAlign(alTop);
  auto* left = new TCustomControl(&form);
  left->SetParent(&form);
  left->SetWidth(40);
  left->SetAlign(alLeft);
  auto* client = new TCustomControl(&form);
  client->SetParent(&form);
  client->SetAlign(alClient);
  EXPECT_EQ(top->BoundsRect(), (TRect{0, 0, 300, 30}));
  EXPECT_EQ(left->BoundsRect(), (TRect{0, 30, 40, 200}));
  EXPECT_EQ(client->BoundsRect(), (TRect{40, 30, 300, 200}));
  // A new form size must lay the children out again without a further call: the client's right and
  // bottom edges move to 400 and 250.
  form.SetBounds(0, 0, 400, 250);
  EXPECT_EQ(client->BoundsRect(), (TRect{40, 30, 400, 250}));

  auto* free = new TCustomControl(&form);
  free->SetParent(&form);
  free->SetBounds(10, 20, 30, 40);
  // Multiplies by 3/2. SetBounds took left, top, width and height, so 10, 20, 30, 40 become 15,
  // 30, 45, 60, which gives a right edge of 60 and a bottom edge of 90. The form itself grows from
  // 400 to 600.
  form.ScaleBy(3, 2);
  EXPECT_EQ(free->BoundsRect(), (TRect{15, 30, 60, 90}));
  EXPECT_EQ(form.Width(), 600);

  // Covers 0 to 4 both ways: (4,4) is its last point and (6,6) lies outside.
  free->SetWindowRegion(QRegion(0, 0, 5, 5));
  EXPECT_TRUE(free->HasWindowRegion());
  EXPECT_TRUE(free->WindowRegion().contains(QPoint(4, 4)));
  EXPECT_FALSE(free->WindowRegion().contains(QPoint(6, 6)));
  free->ClearWindowRegion();
  EXPECT_FALSE(free->HasWindowRegion());

  // The bar parts the short hint, shown as the tool tip, from the long one. A hint without a bar
  // serves whole as the long one.
  free->SetHint("Short|Long text");
  EXPECT_EQ(GetShortHint(free->Hint()), "Short");
  EXPECT_EQ(GetLongHint(free->Hint()), "Long text");
  EXPECT_EQ(free->Handle()->toolTip(), QString("Short"));
  EXPECT_EQ(GetLongHint("plain"), "plain");
}

// A negative height gives the size in pixels, so -13 becomes a QFont pixel size of 13. Zero is no
// size a font can have, and the height still reads -13 after it.
TEST(Fonts, PixelHeights) {
  TFont f;
  f.SetHeight(-13);
  EXPECT_EQ(f.Height(), -13);
  EXPECT_EQ(f.Handle().pixelSize(), 13);
  f.SetHeight(0);
  EXPECT_EQ(f.Height(), -13);
  f.SetColor(clRed);
  TFont g;
  g.Assign(f);
  EXPECT_EQ(g.Color(), clRed);
}

// The handler hangs on a alone, so filling b is not counted. Assigning b and then null makes two
// changes, and a null source empties the picture.
TEST(Pictures, AssignLoadAndChange) {
  int changes = 0;
  struct TCounter {
    int* N;
    void Changed(TObject*) { ++*N; }
  } counter{&changes};
  TPicture a, b;
  a.OnChange = MakeDelegate<&TCounter::Changed>(&counter);
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::green);
  b.SetImage(image);
  a.Assign(&b);
  EXPECT_EQ(a.Width(), 4);
  EXPECT_EQ(a.Image().pixel(0, 0), qRgb(0, 255, 0));
  a.Assign(nullptr);
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(changes, 2);
  EXPECT_THROW(a.LoadFromFile("/nonexistent/picture.png"), EInvalidGraphic);
  // A failed load throws before it reports a change, so the count stays at 2.
  EXPECT_EQ(changes, 2);
}

// An unknown number falls back to the arrow. The check that 4001 is free needs that no other test
// of the program registers this number earlier.
TEST(Cursors, RegistryAndStandardShapes) {
  EXPECT_EQ(CursorFor(crCross).shape(), Qt::CrossCursor);
  EXPECT_EQ(CursorFor(12345).shape(), Qt::ArrowCursor);
  EXPECT_FALSE(CursorRegistered(4001));
  RegisterCursor(4001, QCursor(Qt::SizeAllCursor));
  EXPECT_TRUE(CursorRegistered(4001));
  EXPECT_EQ(CursorFor(4001).shape(), Qt::SizeAllCursor);
}

TEST(ComboBox, ItemsIndexAndText) {
  TComboBox combo(nullptr);
  combo.Items().BeginUpdate();
  combo.Items().Add("alpha");
  combo.Items().Add("beta");
  combo.Items().EndUpdate();
  // A plain QComboBox selects the first item added to an empty list by itself; this control must
  // leave the selection at none.
  EXPECT_EQ(combo.ItemIndex(), -1);
  combo.SetItemIndex(1);
  EXPECT_EQ(combo.Text(), "beta");
  // With two items, 7 is out of range: the call is ignored and item 1 stays selected.
  combo.SetItemIndex(7);
  EXPECT_EQ(combo.ItemIndex(), 1);
  // Text that matches no item clears the index. The single byte 0xE9 must come back as it went in,
  // not as a UTF-8 pair.
  combo.SetText("gamma \xE9");
  EXPECT_EQ(combo.Text(), "gamma \xE9");
  EXPECT_EQ(combo.ItemIndex(), -1);
  // Changing the list must not disturb what was typed.
  combo.Items().Delete(0);
  EXPECT_EQ(combo.Text(), "gamma \xE9");
}

TEST(HTMLView, ShowsTheTextButFetchesNothingADocumentNames) {
  // A real picture on the disk: even a local file is not read.
  const std::filesystem::path picture = std::filesystem::temp_directory_path() / "kv_html_view_picture.png";
  {
    // The file is written as a valid image, so that an empty answer below cannot come from a
    // missing or broken picture.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
  }
  THTMLView view(nullptr);
  const std::string local = "file://" + picture.string();
  view.LoadHTML("<html><head><link rel=\"stylesheet\" href=\"http://127.0.0.1:9/s.css\"></head><body>"
                "<h1>Version 2.0</h1><p>Caf\xE9 <a href=\"http://127.0.0.1:9/\">more</a></p>"
                "<img src=\"http://127.0.0.1:9/a.png\"><img src=\"" + local + "\"></body></html>");
  EXPECT_NE(view.PlainText().find("Version 2.0"), std::string::npos);
  EXPECT_NE(view.PlainText().find("Caf\xE9 more"), std::string::npos);
  auto* browser = qobject_cast<QTextBrowser*>(view.Handle());
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(browser->openLinks());
  EXPECT_FALSE(browser->openExternalLinks());
  EXPECT_TRUE(browser->isReadOnly());
  // What the document gets for its pictures, as its layout asks: nothing,
  // whether the picture is on the network or on the disk.
  for (const std::string& url : {std::string("http://127.0.0.1:9/a.png"), local}) {
    const QVariant got = browser->document()->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(url)));
    EXPECT_TRUE(got.toByteArray().isEmpty()) << url;
    EXPECT_TRUE(got.value<QImage>().isNull()) << url;
  }
  // The loop above makes two lookups; the bound leaves room for more that the layout makes itself.
  EXPECT_GE(view.ResourceRequests(), 2);
  // Its heading and its link are kept, as blocks and a link of its own.
  EXPECT_NE(browser->toHtml().indexOf("href=\"http://127.0.0.1:9/\""), -1);
  // Qt keeps tables and frames as child frames of the root, so an empty list shows that the
  // document is flat.
  EXPECT_TRUE(browser->document()->rootFrame()->childFrames().isEmpty());
  // Plain text keeps its line feeds and its markup as text.
  view.LoadPlainText("a <b>\nb");
  EXPECT_EQ(view.PlainText(), "a <b>\nb");
  std::filesystem::remove(picture);
}

// What the view lays out is flat: every block of its own, links kept,
// tables, spans and nesting gone, the text read and escaped again.
TEST(HTMLView, LaysOutAFlatDocumentOfTheTextAndLinksItWasGiven) {
  // Some results worth knowing: h1 comes out as h3, a list item as a paragraph with a bullet, and
  // the cells of a row as one paragraph with a space between them. A script goes with its content,
  // while bold loses its tags and keeps its text. A paragraph left open is closed.
  struct TCase {
    const char* Name;
    std::string Html, Flat;
  } const cases[] = {
      {"headings, paragraphs and a list",
       "<h1>Version 2.0</h1><p>Gulls &amp; terns</p><ul><li>Harbour<li>Night</ul>",
       "<h3>Version 2.0</h3>\n<p>Gulls &amp; terns</p>\n<p>&bull; Harbour</p>\n<p>&bull; Night</p>\n"},
      {"a link with its address", "<p>See <A HREF='http://example.com/a?b=1&c=\"2\"'>notes</a>.",
       "<p>See <a href=\"http://example.com/a?b=1&amp;c=&quot;2&quot;\">notes</a>.</p>\n"},
      {"a table of spanning cells", "<table><tr><td colspan=100000>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
       "<p>a b</p>\n<p>c</p>\n"},
      {"tables within tables", "<table><tr><td><table><tr><td>deep</td></tr></table></td></tr></table>",
       "<p>deep</p>\n"},
      {"markup in the text", "<p>1 &lt; 2 <script>alert(1)</script><b>bold</b></p>", "<p>1 &lt; 2 bold</p>\n"},
  };
  for (const TCase& c : cases) EXPECT_EQ(THTMLView::FlatHTMLOf(c.Html), c.Flat) << c.Name;
  // Bounded by its text, and by its markup where there is no text.
  EXPECT_LE(THTMLView::FlatHTMLOf(std::string(1 << 20, 'w')).size(), THTMLView::kMaxShownBytes + 16);
  // 100000 opening tags of 10 bytes make a million bytes without a single character of text, so a
  // limit that counted text alone would let them all through.
  std::string links;
  for (int i = 0; i < 100000; ++i) links += "<a href=x>";
  EXPECT_LE(THTMLView::FlatHTMLOf(links).size(), 4 * THTMLView::kMaxShownBytes + 64);
}

// The offscreen platform has no X connection: nothing is switched. On the
// test's X server (when DISPLAY names one) the lock follows the switch and
// is put back as it was.
TEST(KeyboardLocks, NumLockFollowsTheSwitchOnAnXDisplayAndIsLeftAloneWithout) {
  // Both calls report false, as neither has a display to work on.
  EXPECT_FALSE(SetX11NumLock(true));
  EXPECT_FALSE(SetNumLockOnDisplay(nullptr, true));
  void* display = OpenX11Display(std::getenv("DISPLAY"));
  // Leaves the test here, so nothing below runs with a null display.
  if (!display) GTEST_SKIP() << "no X display";
  const bool before = NumLockOnDisplay(display);
  // Whatever the state at the start, this order switches the lock at least twice, once each way.
  for (bool on : {true, false, true}) {
    EXPECT_TRUE(SetNumLockOnDisplay(display, on));
    EXPECT_EQ(NumLockOnDisplay(display), on);
  }
  SetNumLockOnDisplay(display, before);
  CloseX11Display(display);
}

}  // namespace
