// Charts: loading and calibrating every version, the default outline, zoom
// level choice, position tests, drawing (axis-aligned pixel-exactly, rotated
// against a floating-point reference) and coverage.
#include "kvlib/charts/chart.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "kvlib/charts/chart_testing.h"
#include "kvlib/core/errors.h"

namespace kvlib {
namespace {

using namespace kvlib::testing;

// Tiles of every level of a width x height chart: level L shows chart pixel
// (2^L x, 2^L y) at its pixel (x, y).
std::vector<EncodedTile> AllTiles(int32_t w, int32_t h, int32_t levels, bool transparency) {
  // Tiles are appended level by level, then row by row, then column by column, so index 0 is the
  // top left tile of level 0. ClipToBoundsHonoursTransparency replaces that entry by its index.
  std::vector<EncodedTile> out;
  for (const LevelShape& L : Shapes(w, h, levels)) {
    int step = int(std::lround(double(w) / L.W)) > 0 ? 1 : 1;
    (void)step;
    // Finds the reduction of the level by doubling until both rounded-up sizes agree. For a 600 x
    // 300 chart a level of 150 x 75 is reached at factor 4. The loop ends only if the level is
    // such a power-of-two reduction.
    int factor = 1;
    while (CeilDiv(w, factor) != L.W || CeilDiv(h, factor) != L.H) factor *= 2;
    for (int r = 0; r < L.Rows; ++r)
      for (int c = 0; c < L.Cols; ++c) {
        // Each tile is a full 256 x 256 and starts as opaque black. With a level 600 pixels wide
        // the third column spans 512 to 767, and everything from 600 on keeps that black.
        std::vector<uint32_t> px(65536, 0xFF000000u);
        for (int y = 0; y < 256; ++y)
          for (int x = 0; x < 256; ++x) {
            int lx = c * 256 + x, ly = r * 256 + y;
            // Level pixels take every factor-th chart pixel without averaging: at factor 4, level
            // pixel (10, 5) is chart pixel (40, 20). The tests can therefore predict exact colours
            // at coarser levels too.
            if (lx < L.W && ly < L.H) px[y * 256 + x] = ChartPixel(lx * factor, ly * factor);
          }
        // The first option alternates with the column, so every level at least two tiles wide
        // contains tiles of both settings.
        out.push_back(EncodeTile(px, {c % 2 == 1, -1, transparency}));
      }
  }
  return out;
}

// Owns one calibration and releases it on destruction, so a test can leave early through an ASSERT
// without losing it.
class CalibrationPtr {
 public:
  CalibrationPtr() {
    // The factory hands out an untyped pointer, which has to be cast back to the interface before
    // use.
    void* raw = nullptr;
    GeodeticCalibrationCreate(raw);
    Cal = static_cast<IGeodeticCalibration*>(raw);
  }
  ~CalibrationPtr() { Cal->Release(); }
  IGeodeticCalibration* operator->() const { return Cal; }
  IGeodeticCalibration* Cal;
};

class Chart : public ::testing::Test {
 protected:
  // Runs once before the tests of a suite, and so before SetUp asks for a datum. ChartVersions
  // inherits it.
  static void SetUpTestSuite() { GeodeticsInitialize(); }
  void SetUp() override {
    const SGeodeticDatum* wge = nullptr;
    GeodeticDatumCreate("WGE", wge);
    SGeodeticRef ref;
    GeodeticRefInitMercator(ref, 0, wge);
    Tag.SetReference(ref);
    // Two opposite corners: 6000 units over 600 pixels and 3000 over 300, so 10 units a pixel both
    // ways. The projected y falls while the pixel y grows. The third pair is unused with a count
    // of 2.
    Tag.SetCalibration(2, {0, 0}, {600, 300}, {}, {500000, 6003000}, {506000, 6000000}, {});
    Tag.SetText1("chart");
  }
  ChartSpec Spec200(bool transparency = true) {
    ChartSpec s;
    s.Width = 600;
    s.Height = 300;
    s.Levels = 3;
    s.Tiles = AllTiles(600, 300, 3, transparency);
    // The spec keeps a pointer to the fixture's tag. A test that changes Tag must do so before
    // WriteChart, and it may do so after calling Spec200.
    s.Tag = &Tag;
    return s;
  }
  // Writes the bytes to a file and opens that. A test that keeps one chart open while it opens
  // another passes a second name, so that the first file is not overwritten.
  std::unique_ptr<CQNCChart> Open(const Bytes& bytes, const std::string& name = "chart.qnc") {
    return std::make_unique<CQNCChart>(CStr(Files.Write(name, bytes).c_str()));
  }
  // A view of w x h pixels whose pixel (0, 0) shows chart pixel corner
  // origin, at scale view pixels per chart pixel, rotated by angle.
  void View(IGeodeticCalibration* view, IGeodeticCalibration* chart, int32_t w, int32_t h, SCoord2DDbl origin,
            double scale, double angle = 0) {
    // Projected positions of the view's top left, top right and bottom left corners, in this
    // order.
    SCoord2DDbl q[3];
    const SCoord2DDbl v[3] = {{0, 0}, {double(w), 0}, {0, double(h)}};
    for (int i = 0; i < 3; ++i) {
      // Dividing by the scale turns view pixels into chart pixels: a view 300 wide at scale 0.5
      // spans 600. The offset is then rotated about the origin, by an angle in radians, before the
      // chart's own calibration projects it.
      double cx = v[i].x / scale, cy = v[i].y / scale;
      SCoord2DDbl c{origin.x + cx * std::cos(angle) - cy * std::sin(angle),
                    origin.y + cx * std::sin(angle) + cy * std::cos(angle)};
      chart->PixelToProj(q[i], c);
    }
    // Without rotation two opposite corners are enough, and the bottom right one combines the x of
    // the top right with the y of the bottom left. A rotated view needs all three. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    if (angle == 0)
      ASSERT_LE(view->Calibrate2(v[0], {double(w), double(h)}, q[0], {q[1].x, q[2].y}, w, h, *chart->GetReference()),
                crValid);
    else
      ASSERT_LE(view->Calibrate3(v[0], v[1], v[2], q[0], q[1], q[2], w, h, *chart->GetReference()), crValid);
  }

  ChartFiles Files;
  CQNC2Tag Tag;
};

TEST_F(Chart, DefaultOutlineAndLevels) {
  ChartSpec s = Spec200();
  s.Width = 1000;
  s.Height = 600;
  s.Tiles = AllTiles(1000, 600, 3, true);
  Tag.SetCalibration(2, {0, 0}, {1000, 600}, {}, {500000, 6006000}, {510000, 6000000}, {});
  auto chart = Open(WriteChart(s));
  ASSERT_EQ(chart->GetStatus().GetStatus(), 0);
  CQNC2Bounds& b = chart->GetBounds();
  ASSERT_EQ(b.GetCount(), 4);
  // Integer coordinates name pixel centres, so the outline that a chart gets by default reaches
  // half a pixel further: 1000 columns run from -0.5 to 999.5.
  const SCoord2DDbl want[4] = {{-0.5, -0.5}, {999.5, -0.5}, {999.5, 599.5}, {-0.5, 599.5}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(SCoord2DDbl::IsEqual(b.GetPoint(i), want[i])) << i;
  // Level L suits a scale near 1 / 2^L: 0.5 gives level 1 and 0.26 gives 2. Scales slightly above
  // 1 stay at level 0; very small, zero and negative ones end at the coarsest of the three levels.
  const std::pair<double, int> levels[] = {{1.0, 0}, {1.06, 0}, {0.5, 1}, {0.26, 2}, {0.001, 2}, {0, 2}, {-1, 2}};
  for (auto [scale, level] : levels) EXPECT_EQ(chart->ChooseLevel(scale), level) << scale;
}

TEST_F(Chart, ContainsGeoAtTheEdges) {
  auto chart = Open(WriteChart(Spec200()));
  ASSERT_EQ(chart->GetStatus().GetStatus(), 0);
  chart->SetClipToBounds(false);
  // Lets the checks name positions in chart pixels. The outlined chart further down is written
  // with the same tag, so these positions are valid for it too.
  auto geoOf = [&](double x, double y) {
    SGeoCoord2D g;
    chart->GetCalibration()->PixelToGeoWGS84(g, SCoord2DDbl{x, y});
    return g;
  };
  // The edges lie at -0.5 and 599.5. The tests stay 1e-7 pixel to either side, as a position
  // exactly on an edge could fall either way after the conversion to degrees and back.
  EXPECT_TRUE(chart->ContainsGeo(geoOf(-0.5 + 1e-7, 10)));
  EXPECT_FALSE(chart->ContainsGeo(geoOf(599.5 + 1e-7, 10)));
  EXPECT_TRUE(chart->ContainsGeo(geoOf(599.5 - 1e-7, 10)));
  EXPECT_FALSE(chart->ContainsGeo(geoOf(10, -0.6)));
  // With an outline, the outline decides.
  CQNC2Bounds triangle;
  // The slanted side runs from (599, 0) to (0, 299). For (100, 50), 100/599 + 50/299 is about
  // 0.33, below 1 and so inside. For (500, 250) the sum is about 1.67: outside the outline
  // although still on the chart.
  triangle.AddPoint({0, 0});
  triangle.AddPoint({599, 0});
  triangle.AddPoint({0, 299});
  ChartSpec s = Spec200();
  s.Bounds = &triangle;
  auto outlined = Open(WriteChart(s), "outlined.qnc");
  ASSERT_EQ(outlined->GetStatus().GetStatus(), 0);
  EXPECT_TRUE(outlined->ContainsGeo(geoOf(100, 50)));
  EXPECT_FALSE(outlined->ContainsGeo(geoOf(500, 250)));
}

TEST_F(Chart, UnsupportedCalibrationPointCountRaises) {
  // The third point gives the bottom left corner, and the count read back from the file below must
  // be 3.
  Tag.SetCalibration(3, {0, 0}, {600, 300}, {0, 300}, {500000, 6003000}, {506000, 6000000}, {500000, 6000000});
  CMemoryStream m;
  ChartSpec s = Spec200();
  Bytes good = WriteChart(s);
  EXPECT_EQ(Open(good)->GetCalibration()->GetPointCount(), 3);
  // Patch the stored count (after the text items) from 3 to 4 is not
  // possible through the writer; a tag without its block has count 0.
  s.Tag = nullptr;
  // Caught by hand and not with EXPECT_THROW because the message, including the count, is
  // compared. FAIL is reached only when nothing was raised.
  try {
    Open(WriteChart(s), "untagged.qnc");
    FAIL() << "no raise";
  } catch (const EQNC2ChartError& e) {
    EXPECT_STREQ(e.what(), "TQNCChart.Calibrate: Unsupported calibration point count (0)");
  }
  // An invalid calibration raises the geodetic error of the check.
  Tag.SetCalibration(2, {0, 0}, {0, 0}, {}, {500000, 6003000}, {506000, 6000000}, {});
  // The spec lost its tag for the case before and needs it again, or the count of 0 would be
  // raised instead.
  s.Tag = &Tag;
  EXPECT_THROW(Open(WriteChart(s), "bad.qnc"), EGeodeticsError);
}

TEST_F(Chart, FailedChartIsNotCalibratedAndAnswersFalse) {
  // A missing file does not raise. The constructor finishes and leaves status 2 for the caller to
  // check.
  auto chart = std::make_unique<CQNCChart>(CStr(Files.Path("missing.qnc").c_str()));
  EXPECT_EQ(chart->GetStatus().GetStatus(), 2);
  EXPECT_EQ(chart->GetCalibration()->GetStatus(), crNotInitialized);
  EXPECT_FALSE(chart->ContainsGeo(SGeoCoord2D{0.8, 0.1}));
  CalibrationPtr view;
  CBmp32 target(50, 50);
  // Nothing is compared afterwards: the check is that drawing a failed chart into a view that was
  // never calibrated returns without raising.
  chart->DrawTiles(target, view.Cal, 1, 1, 0, true);
  double a, b, c;
  bool gap;
  EXPECT_FALSE(chart->GetCoverage(view.Cal, a, b, c, gap));
  // A damaged file fails the same way.
  Bytes cut = WriteChart(Spec200());
  // 150 bytes leave the chart incomplete, which is reported as status 3 and not as the 2 of a
  // missing file.
  cut.resize(150);
  EXPECT_EQ(Open(cut, "cut.qnc")->GetStatus().GetStatus(), 3);
}

struct VersionCase {
  const char* name;
  uint32_t version;
};

// WithParamInterface adds GetParam to the existing fixture, so the version tests share its tag,
// files and helpers.
class ChartVersions : public Chart, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ChartVersions, DrawsAxisAlignedPixelExactly) {
  const VersionCase& v = GetParam();
  ChartSpec s;
  if (v.version == 0x02000000) {
    s = Spec200();
  } else {
    // Older versions carry their metadata in a region with a layout of its own for each version,
    // built here as bytes instead of coming from Tag. They are also tested with five levels and
    // without transparency.
    Bytes region = v.version == 0x01000000 ? Region1000()
                   : v.version == 0x01000001 ? Region1001(0.5, 0)
                                             : Region1002({600, 300});
    s = OlderSpec(v.version, region);
    s.Tiles = AllTiles(600, 300, 5, false);
  }
  auto chart = Open(WriteChart(s));
  ASSERT_EQ(chart->GetStatus().GetStatus(), 0) << v.name;
  EXPECT_EQ(chart->GetCalibration()->GetStatus() <= crValid, true);
  for (bool synchronous : {true, false}) {
    CalibrationPtr view;
    // Corner (99.5, 49.5) is the outer edge of chart pixel (100, 50). Target pixel (x, y) then
    // shows exactly chart pixel (x + 100, y + 50), with no pixel split between two.
    View(view.Cal, chart->GetCalibration(), 400, 200, {99.5, 49.5}, 1.0);
    CBmp32 target(400, 200);
    // A known fill makes a pixel that was never drawn count as wrong below.
    target.Fill(0x12345678);
    if (synchronous) {
      chart->DrawTiles(target, view.Cal, 1.0, 1, 0, true);
    } else {
      CQNCTileLoader& loader = CQNCTileLoader::Get();
      // The first call only has to get the tiles requested; its picture is not checked. After a
      // wait of at most 2000 x 5 ms, 10 seconds, the second call draws with what the loader
      // brought.
      chart->DrawTiles(target, view.Cal, 1.0, 1, 0, false);
      for (int i = 0; i < 2000 && !loader.IsIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      chart->DrawTiles(target, view.Cal, 1.0, 1, 0, false);
    }
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 400; ++x) wrong += target.Pixel(x, y) != ChartPixel(x + 100, y + 50);
    EXPECT_EQ(wrong, 0) << v.name << (synchronous ? " synchronous" : " through the loader");
    // Releases the layer with the same 1, 0 that DrawTiles was given, so the pass through the
    // loader does not build on the synchronous one.
    chart->ReleaseLayer(1, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(All, ChartVersions,
                         ::testing::Values(VersionCase{"1.0.0.0", 0x01000000}, VersionCase{"1.0.0.1", 0x01000001},
                                           VersionCase{"1.0.0.2", 0x01000002}, VersionCase{"2.0.0.0", 0x02000000}));

TEST_F(Chart, DrawsACoarserLevelAtHalfScale) {
  auto chart = Open(WriteChart(Spec200()));
  CalibrationPtr view;
  View(view.Cal, chart->GetCalibration(), 300, 150, {1, 1}, 0.5);
  CBmp32 target(300, 150);
  chart->DrawTiles(target, view.Cal, 0.5, 1, 0, true);
  // Corner c * 512 - 1 lands on (c * 512 - 1) / 2: tile pixel i at target
  // c * 256 - 1 + i, level-1 pixel t + 1 at target t.
  int wrong = 0;
  // Target (10, 20) must show chart pixel (22, 42). The last two columns and rows are left out:
  // column 299 would need level pixel 300, one past the level's width of 300.
  for (int y = 0; y < 148; ++y)
    for (int x = 0; x < 298; ++x) wrong += target.Pixel(x, y) != ChartPixel(2 * (x + 1), 2 * (y + 1));
  EXPECT_EQ(wrong, 0);
}

TEST_F(Chart, DrawsARotatedViewThroughTheQuadMapping) {
  auto chart = Open(WriteChart(Spec200()));
  CalibrationPtr view;
  const double angle = 0.3;
  // The view's corners fall near chart pixels (250, 20), (441, 79), (206, 163) and (397, 222), so
  // the whole view lies on the chart.
  View(view.Cal, chart->GetCalibration(), 200, 150, {250, 20}, 1.0, angle);
  CBmp32 target(200, 150);
  chart->DrawTiles(target, view.Cal, 1.0, 1, 0, true);
  int wrong = 0, total = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      SCoord2DDbl c;
      // The reference sends the centre of each target pixel through both calibrations and takes
      // the chart pixel it falls in, independently of how DrawTiles steps through a tile.
      PixTransform(c, chart->GetCalibration(), SCoord2DDbl{x + 0.5, y + 0.5}, view.Cal);
      int cx = int(std::floor(c.x)), cy = int(std::floor(c.y));
      // Leaves out the outermost chart pixels, where rounding could decide whether a pixel is on
      // the chart at all.
      if (cx < 1 || cy < 1 || cx >= 599 || cy >= 299) continue;
      ++total;
      wrong += target.Pixel(x, y) != ChartPixel(cx, cy);
    }
  // Guards the percentage below: of the 30000 target pixels over two thirds must have been
  // compared. Some deviation is allowed because a position close to a pixel border may round to
  // the neighbour.
  EXPECT_GT(total, 20000);
  EXPECT_LT(wrong, total / 50) << "more than 2% of the pixels off the reference mapping";
}

TEST_F(Chart, ClipToBoundsHonoursTransparency) {
  ChartSpec s = Spec200();
  std::vector<uint32_t> px = TilePixels(0, 0, 600, 300);
  // Rows are 256 pixels long, an even number, so clearing every second entry makes whole even
  // columns transparent. The colour bits stay, so a plain copy can be told from a skipped pixel.
  for (int i = 0; i < 65536; i += 2) px[i] &= 0x00FFFFFF;  // every other pixel transparent
  s.Tiles[0] = EncodeTile(px);
  auto chart = Open(WriteChart(s));
  CalibrationPtr view;
  // The view covers chart pixels 0 to 99 and so lies entirely within the replaced tile.
  View(view.Cal, chart->GetCalibration(), 100, 100, {-0.5, -0.5}, 1.0);
  CBmp32 clipped(100, 100), copied(100, 100);
  clipped.Fill(0xFF0000FF);
  copied.Fill(0xFF0000FF);
  chart->DrawTiles(clipped, view.Cal, 1.0, 1, 0, true);
  // The setting stays with the chart, so the clipped picture has to be drawn before this call.
  // From here on pixels are copied with their alpha instead of leaving the background in place.
  chart->SetClipToBounds(false);
  chart->DrawTiles(copied, view.Cal, 1.0, 1, 0, true);
  // Target pixel t shows chart pixel t; chart pixel 0 is transparent.
  EXPECT_EQ(clipped.Pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(clipped.Pixel(1, 0), ChartPixel(1, 0));
  EXPECT_EQ(copied.Pixel(0, 0), ChartPixel(0, 0) & 0x00FFFFFFu) << "copied with its alpha of 0";
}

TEST_F(Chart, ViewLeftOfTheChartDrawsNothing) {
  auto chart = Open(WriteChart(Spec200()));
  CalibrationPtr view;
  // The view covers chart x from -500 to -400, so it shares no pixel with the chart. ASSERT below
  // stops at the first changed pixel instead of reporting up to 10000.
  View(view.Cal, chart->GetCalibration(), 100, 100, {-500, 0}, 1.0);
  CBmp32 target(100, 100);
  target.Fill(0xFFABCDEF);
  chart->DrawTiles(target, view.Cal, 1.0, 1, 0, true);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(target.Pixel(x, y), 0xFFABCDEFu);
  double scale, coverage, ratio;
  bool gap;
  EXPECT_FALSE(chart->GetCoverage(view.Cal, scale, coverage, ratio, gap));
}

TEST_F(Chart, AViewFarBeyondAFinelyCalibratedChartDrawsNothingAndReturns) {
  // 1e-6 m a pixel: a view 1000 km away lies 1e12 chart pixels off, a
  // tile index no int32_t holds.
  Tag.SetCalibration(2, {0, 0}, {600, 300}, {}, {500000, 6000000.0003}, {500000.0006, 6000000}, {});
  auto chart = Open(WriteChart(Spec200()));
  ASSERT_EQ(chart->GetStatus().GetStatus(), 0);
  const struct {
    const char* name;
    // Divided by the tile size of 256, 1e12 pixels give a tile index of about 3.9e9, above the
    // int32_t limit of about 2.1e9. Both signs and both axes are covered, since each has its own
    // limit to respect.
    SCoord2DDbl origin;
  } rows[] = {{"east", {1e12, 0}}, {"west", {-1e12, 0}}, {"south", {0, 1e12}}, {"north", {0, -1e12}},
              {"south-east", {1e12, 1e12}}};
  for (const auto& r : rows) {
    CalibrationPtr view;
    View(view.Cal, chart->GetCalibration(), 100, 100, r.origin, 1.0);
    CBmp32 target(100, 100);
    target.Fill(0xFFABCDEF);
    chart->DrawTiles(target, view.Cal, 1.0, 1, 0, true);
    int changed = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) changed += target.Pixel(x, y) != 0xFFABCDEFu;
    EXPECT_EQ(changed, 0) << r.name;
  }
}

// Generated cases: a valid chart damaged byte by byte (mostly in its
// headers and tables) and cut short, opened and drawn synchronously in
// views inside it, beside it and far beyond it. Each either fails to open
// or draws, never reading outside its tables (ASan) and always ending.
TEST_F(Chart, DamagedChartsOpenOrFailAndDrawWithinBounds) {
  // The fine calibration of the test above, so that the third view can lie 1e12 chart pixels away.
  Tag.SetCalibration(2, {0, 0}, {600, 300}, {}, {500000, 6000000.0003}, {500000.0006, 6000000}, {});
  const Bytes good = WriteChart(Spec200());
  auto reference = Open(good, "reference.qnc");
  ASSERT_EQ(reference->GetStatus().GetStatus(), 0);
  // Held by pointer so that growing the vector moves pointers and not the owners, whose destructor
  // releases the calibration.
  std::vector<std::unique_ptr<CalibrationPtr>> views;
  // One view inside, one that crosses the left and bottom edges (x from -30 to 34, y from 250 to
  // 314) and one far away. They are calibrated through the undamaged chart, which therefore keeps
  // a file name of its own.
  for (SCoord2DDbl origin : {SCoord2DDbl{10, 10}, SCoord2DDbl{-30, 250}, SCoord2DDbl{1e12, 5}}) {
    views.push_back(std::make_unique<CalibrationPtr>());
    View(views.back()->Cal, reference->GetCalibration(), 64, 64, origin, 1.0);
  }
  // A fixed seed, so a failing round comes back on the next run.
  std::mt19937 rng(7500);
  int opened = 0, failed = 0;
  for (int round = 0; round < 120; ++round) {
    Bytes bad = good;
    for (int i = 0, n = 1 + int(rng() % 6); i < n; ++i) {
      // Three in four hits go to the first 2048 bytes and the rest anywhere. One to six bytes
      // change in a round, and one value in three is forced to 0xFF, which favours extreme sizes
      // and offsets.
      const size_t at = rng() % 4 ? rng() % std::min<size_t>(bad.size(), 2048) : rng() % bad.size();
      bad[at] = static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng() & 0xFF);
    }
    // About one round in five is also cut, to a length from 0 up to one byte less than before.
    if (rng() % 5 == 0) bad.resize(rng() % bad.size());
    try {
      auto chart = Open(bad, "damaged.qnc");
      if (chart->GetStatus().GetStatus() != 0) {
        ++failed;
        continue;
      }
      // Counted before drawing. A raise during drawing adds to failed as well, so the two counts
      // can add up to more than the 120 rounds.
      ++opened;
      for (const auto& v : views) {
        CBmp32 target(64, 64);
        // Alternates between full scale and a quarter, so the tables of the finest and of a
        // coarser level are both used.
        chart->DrawTiles(target, v->Cal, round % 2 ? 1.0 : 0.25, 1, 0, true);
      }
    } catch (const std::exception&) {
      ++failed;
    }
  }
  // Both outcomes must occur, or the damage was too heavy or too light to test anything.
  EXPECT_GT(opened, 0);
  EXPECT_GT(failed, 0);
}

TEST_F(Chart, Coverage) {
  CQNC2Bounds inner;  // the outline leaves a 20-pixel margin
  for (SCoord2DDbl p : {SCoord2DDbl{20, 20}, {580, 20}, {580, 280}, {20, 280}}) inner.AddPoint(p);
  ChartSpec s = Spec200();
  s.Bounds = &inner;
  auto chart = Open(WriteChart(s));
  // Expected ratio is chart area over view area: 600 x 300 / (100 x 100) = 18. Expected coverage
  // is the share of the view on the chart: a view of 1200 x 600 around it gives 0.25. The gap is
  // expected only where the chart covers the view fully but the outline does not.
  struct Case {
    const char* name;
    int32_t w, h;
    SCoord2DDbl origin;
    double scale, coverage, ratio;
    bool gap;
  } cases[] = {
      {"inside the outline", 100, 100, {100, 100}, 1, 1, 18.0, false},
      {"corner outside the outline", 100, 100, {0, 0}, 1, 1, 18.0, true},
      {"half above the top edge", 600, 300, {0, -150}, 1, 0.5, 1.0, false},
      {"twice the chart", 1200, 600, {-300, -150}, 1, 0.25, 0.25, false},
  };
  for (const Case& c : cases) {
    CalibrationPtr view;
    View(view.Cal, chart->GetCalibration(), c.w, c.h, c.origin, c.scale);
    // Start values that no case expects for the three numbers, so an output left unset shows. The
    // gap starts true for the same reason, which tells in the cases that expect false.
    double scale = -1, coverage = -1, ratio = -1;
    bool gap = true;
    ASSERT_TRUE(chart->GetCoverage(view.Cal, scale, coverage, ratio, gap)) << c.name;
    EXPECT_NEAR(scale, c.scale, 1e-6) << c.name;
    EXPECT_NEAR(coverage, c.coverage, 1e-6) << c.name;
    EXPECT_NEAR(ratio, c.ratio, 1e-6) << c.name;
    EXPECT_EQ(gap, c.gap) << c.name;
  }
}

}  // namespace
}  // namespace kvlib
