/*
 * Tests the reading of scenery properties by running whole object texts through RTTIReadObject,
 * and one file through RTTILoadSceneryFile. The TScenery defined here publishes the plain
 * properties and records the calls of ISceneryReadTarget in public fields, which the tests compare
 * with the text. The fixture sets up geodesy and class registration once and gives each test a new
 * scenery. Two tests feed faulty or cut texts to sceneries of their own and expect exceptions. The
 * Rebuilds counter shows whether reading got to the end of the object.
 */
#include "engine3d/formats/scenery_properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "engine3d/formats/object_files.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "foundation/dynamic_list.h"
#include "foundation/file_helpers.h"
#include "foundation/single_list.h"
#include "kvlib/geodesy/geodesy.h"
#include "platform/core/typinfo.h"

// Stand-ins for the environment's scenery and its height colour list: the
// published properties that scenery files set and the operations of
// ISceneryReadTarget, recorded.
class THeightColorTestList : public TDynamicList {
  KV_CLASS(THeightColorTestList, TDynamicList)
 public:
  // The item size must be that of THeightColorItem, because ReadHeightColors refuses a list with
  // any other.
  THeightColorTestList() : TDynamicList(sizeof(THeightColorItem), false) {}
  // The list hands out untyped pointers; the cast is right because the constructor fixed the item
  // size.
  const THeightColorItem& At(int32_t i) const { return *static_cast<const THeightColorItem*>(Item(i)); }
};
KV_IMPLEMENT_CLASS(THeightColorTestList, TDynamicList)

class TScenery : public TD3DFrame, public ISceneryReadTarget {
  KV_CLASS(TScenery, TD3DFrame)
 public:
  explicit TScenery(TComponent* AOwner) : TD3DFrame(AOwner) {
    // The create function delivers the object through a void pointer, so it is cast back to the
    // interface before use.
    void* calibration = nullptr;
    kvlib::GeodeticCalibrationCreate(calibration);
    Calibration = static_cast<kvlib::IGeodeticCalibration*>(calibration);
  }
  // The calibration is given back with Release and the two lists with Free; the patch lists need
  // nothing here because their unique_ptr members free them.
  ~TScenery() override {
    Calibration->Release();
    HeightColors->Free();
    HeightColorsChart->Free();
  }

  int32_t PatchColCount = 0, PatchRowCount = 0, MgnRefYear = 0, TilesPerPatch = 0;
  uint8_t Alpha = 0, WaterTextureAlpha = 0;
  // Unsigned, so that a colour with its top bit set, such as $FF00FF00, compares as written and
  // not as a negative number.
  uint32_t CliffColor = 0;
  float AirPressure = 0, CliffThreshold = 0, MgnVariation = 0, MgnAnnualDrift = 0, TextureSize = 0, TileSize = 0,
        Viscosity = 0, WaterLevel = 0, WaterTextureSize = 0;
  bool CliffEnabled = false;
  std::string ChartFile, TextureFile, WaterTextureFile;
  // Holds the number that ReadTimeZone returns for an identifier, not an offset in hours.
  int32_t TimeZone = 0;
  // Both lists exist from construction on, since the reader adds to a list it finds and creates
  // none.
  THeightColorTestList* HeightColors = new THeightColorTestList;
  THeightColorTestList* HeightColorsChart = new THeightColorTestList;
  // The two lists are published through getters alone. This makes them read-only properties, the
  // case for which the reader looks them up without asking for a setter.
  THeightColorTestList* GetHeightColors() const { return HeightColors; }
  THeightColorTestList* GetHeightColorsChart() const { return HeightColorsChart; }

  double BoatX = 0, BoatY = 0;
  float BoatRz = 0;
  kvlib::SGeodeticRef DEMRef{};
  // Tells a reference that was set from the zeroed DEMRef a new scenery starts with.
  bool HasDEMRef = false;
  // The arguments of one AddBuoy call, kept in the order of the calls.
  struct TBuoyCall {
    std::string FileName;
    TCoord3DDbl Position;
  };
  std::vector<TBuoyCall> Buoys;
  struct TObjectCall {
    std::string FileName, Description;
    TD3DMatrixDbl Matrix;
  };
  std::vector<TObjectCall> Objects;
  std::unique_ptr<TSingleList> PatchMax, PatchMin;
  kvlib::IGeodeticCalibration* Calibration = nullptr;
  std::string Thumbnail;
  // A count and not a flag, so that a test would also notice a second rebuild.
  int Rebuilds = 0;

  void SetDefaultBoatPos(double X, double Y) override { BoatX = X, BoatY = Y; }
  void SetDefaultBoatRz(float Value) override { BoatRz = Value; }
  void SetDEMRef(const kvlib::SGeodeticRef& Ref) override { DEMRef = Ref, HasDEMRef = true; }
  void AddBuoy(const std::string& FileName, const TCoord3DDbl& Position) override {
    Buoys.push_back({FileName, Position});
  }
  void AddObject(const std::string& FileName, const std::string& Description, const TD3DMatrixDbl& Matrix) override {
    Objects.push_back({FileName, Description, Matrix});
  }
  // Takes ownership, as the interface demands; the reader releases its own pointer after this
  // call. A second list would free the first.
  void SetPatchMaxList(TSingleList* List) override { PatchMax.reset(List); }
  void SetPatchMinList(TSingleList* List) override { PatchMin.reset(List); }
  kvlib::IGeodeticCalibration* GetChartCalibration() override { return Calibration; }
  // Takes whatever lies between the stream's position and its end, so the recorded bytes show
  // whether the length prefix was skipped.
  void LoadThumbnail(TStream& Stream) override {
    Thumbnail.resize(static_cast<size_t>(Stream.Size() - Stream.Position()));
    Stream.ReadBuffer(Thumbnail.data(), static_cast<int64_t>(Thumbnail.size()));
  }
  void RebuildTerrain() override { ++Rebuilds; }
};

static const TPropList* SceneryProps() {
  // Built once, on the first call. The names must agree with those the reader looks up. A plain
  // property names its field twice, for reading and for writing; the two class entries have a
  // getter only.
  static const TPropList list{
      Prop::Integer("PatchColCount", &TScenery::PatchColCount, &TScenery::PatchColCount),
      Prop::Integer("PatchRowCount", &TScenery::PatchRowCount, &TScenery::PatchRowCount),
      Prop::Integer("Alpha", &TScenery::Alpha, &TScenery::Alpha),
      Prop::Float("AirPressure", &TScenery::AirPressure, &TScenery::AirPressure),
      Prop::String("ChartFile", &TScenery::ChartFile, &TScenery::ChartFile),
      Prop::Bool("CliffEnabled", &TScenery::CliffEnabled, &TScenery::CliffEnabled),
      Prop::Float("CliffThreshold", &TScenery::CliffThreshold, &TScenery::CliffThreshold),
      Prop::Integer("CliffColor", &TScenery::CliffColor, &TScenery::CliffColor),
      Prop::Class("HeightColors", &TScenery::GetHeightColors),
      Prop::Class("HeightColorsChart", &TScenery::GetHeightColorsChart),
      Prop::Float("MgnVariation", &TScenery::MgnVariation, &TScenery::MgnVariation),
      Prop::Integer("MgnRefYear", &TScenery::MgnRefYear, &TScenery::MgnRefYear),
      Prop::Float("MgnAnnualDrift", &TScenery::MgnAnnualDrift, &TScenery::MgnAnnualDrift),
      Prop::String("TextureFile", &TScenery::TextureFile, &TScenery::TextureFile),
      Prop::Float("TextureSize", &TScenery::TextureSize, &TScenery::TextureSize),
      Prop::Integer("TilesPerPatch", &TScenery::TilesPerPatch, &TScenery::TilesPerPatch),
      Prop::Float("TileSize", &TScenery::TileSize, &TScenery::TileSize),
      Prop::Integer("TimeZone", &TScenery::TimeZone, &TScenery::TimeZone),
      Prop::Float("Viscosity", &TScenery::Viscosity, &TScenery::Viscosity),
      Prop::Float("WaterLevel", &TScenery::WaterLevel, &TScenery::WaterLevel),
      Prop::String("WaterTextureFile", &TScenery::WaterTextureFile, &TScenery::WaterTextureFile),
      Prop::Float("WaterTextureSize", &TScenery::WaterTextureSize, &TScenery::WaterTextureSize),
      Prop::Integer("WaterTextureAlpha", &TScenery::WaterTextureAlpha, &TScenery::WaterTextureAlpha),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TScenery, TD3DFrame, &SceneryProps)

namespace {

class SceneryPropertiesTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, as geodesy and the class registry are shared by
  // the whole process.
  static void SetUpTestSuite() {
    kvlib::GeodeticsInitialize();
    RegisterClass(TScenery::StaticClassInfo());
  }
  // Puts the property lines between the object line and "end", so a test gives only the body. The
  // text must live until the read is done, because the cursor points into it.
  void Read(const std::string& body) {
    std::string text = "object Scenery1: TScenery\r\n" + body + "\r\nend\r\n";
    const char* cursor = text.c_str();
    RTTIReadObject(cursor, &Scenery, nullptr, GetTempDirectory());
  }
  // GoogleTest makes a new fixture object for each test, so nothing read in one test is seen by
  // another.
  TScenery Scenery{nullptr};
};

// Sets every entry of the plain property table once, and adds the values that need no datum and no
// collection.
TEST_F(SceneryPropertiesTest, PlainPublishedProperties) {
  Read("PatchColCount = 12\r\nPatchRowCount = $10\r\nAlpha = 200\r\nAirPressure = 1013.25\r\n"
       "ChartFile = 'Charts\\Harbour.bmp'\r\nCliffEnabled = True\r\nCliffThreshold = 0.5\r\n"
       "CliffColor = $FF00FF00\r\nMgnVariation = -0.02\r\nMgnRefYear = 2004\r\nMgnAnnualDrift = 0.001\r\n"
       "TextureFile = 'terrain.jpg'\r\nTextureSize = 64\r\nTilesPerPatch = 8\r\nTileSize = 12.5\r\n"
       "TimeZone = tzCEST\r\nViscosity = 1.1e-6\r\nWaterLevel = -0.25\r\nWaterTextureFile = 'water.bmp'\r\n"
       "WaterTextureSize = 4\r\nWaterTextureAlpha = 128\r\n"
       "DefaultBoatPos = (100.5s -20s)\r\nDefaultBoatRz = 1.5s\r\n"
       "DEMRef.CoordSystem = cpGeographic\r\nChartCalibration.Ref.CoordSystem = cpUTM\r\n"
       "Thumbnail.Data = {\r\n  05000000 424D0102 03}");
  EXPECT_EQ(Scenery.Name(), "Scenery1");
  EXPECT_EQ(Scenery.PatchColCount, 12);
  // $10 is hexadecimal.
  EXPECT_EQ(Scenery.PatchRowCount, 16);
  EXPECT_EQ(Scenery.Alpha, 200);
  EXPECT_EQ(Scenery.AirPressure, 1013.25f);
  EXPECT_EQ(Scenery.ChartFile, "Charts\\Harbour.bmp");
  EXPECT_TRUE(Scenery.CliffEnabled);
  EXPECT_EQ(Scenery.CliffColor, 0xFF00FF00u);
  // Compared with a float constant, because the reader rounds to single before it sets the
  // property; the double -0.02 would not be equal.
  EXPECT_EQ(Scenery.MgnVariation, -0.02f);
  EXPECT_EQ(Scenery.MgnRefYear, 2004);
  EXPECT_EQ(Scenery.TileSize, 12.5f);
  EXPECT_EQ(Scenery.TimeZone, 17);
  EXPECT_EQ(Scenery.Viscosity, 1.1e-6f);
  EXPECT_EQ(Scenery.WaterTextureAlpha, 128);
  EXPECT_EQ(Scenery.BoatX, 100.5);
  EXPECT_EQ(Scenery.BoatY, -20.0);
  EXPECT_EQ(Scenery.BoatRz, 1.5f);
  // The leading 05000000 is the length prefix and must be gone; the five bytes left are 42 4D 01
  // 02 03. Blanks between the digits do not count.
  EXPECT_EQ(Scenery.Thumbnail, std::string("BM\x01\x02\x03"));
  // One object read to its "end" gives exactly one rebuild.
  EXPECT_EQ(Scenery.Rebuilds, 1);
}

TEST_F(SceneryPropertiesTest, HeightColoursAddToTheListsAlreadyThere) {
  // Put in before the read: it must still be at index 0 afterwards, with the two items of the text
  // behind it, which makes three.
  THeightColorItem first{-5, false, {0, 0, 1, 1}};
  Scenery.HeightColors->Add(&first);
  Read("HeightColors.Items = (\r\n  (0s True 0.1s 0.2s 0.3s 1s)\r\n  (10s False 1s 1s 1s 0.5s))\r\n"
       "HeightColorsChart.Items = ((2s True 0s 0s 0s 0s))");
  ASSERT_EQ(Scenery.HeightColors->Count(), 3);
  EXPECT_EQ(Scenery.HeightColors->At(0).Height, -5.0f);
  EXPECT_EQ(Scenery.HeightColors->At(1).Height, 0.0f);
  EXPECT_TRUE(Scenery.HeightColors->At(1).Flag);
  EXPECT_EQ(Scenery.HeightColors->At(1).Color[2], 0.3f);
  EXPECT_EQ(Scenery.HeightColors->At(2).Color[3], 0.5f);
  ASSERT_EQ(Scenery.HeightColorsChart->Count(), 1);
}

TEST_F(SceneryPropertiesTest, BuoysObjectsAndPatchLists) {
  Read("Buoys = <\r\n"
       "  item\r\n    FileName = 'north.buo'\r\n    Description = 'N'\r\n"
       "    Periods = <\r\n      item\r\n        Red = 255\r\n        Green = 0\r\n        Blue = 0\r\n"
       "        Emissive = True\r\n        Period = 0.5s\r\n      end>\r\n"
       "    Position = (10s 20s 0.5s)\r\n  end\r\n"
       "  item\r\n    FileName = 'south.buo'\r\n  end>\r\n"
       "Objects = <\r\n"
       "  item\r\n    FileName = 'shed.k3d'\r\n    Description = 'Shed'\r\n    Collision = True\r\n"
       "    Rz = 1.5707964s\r\n    Position = (5s 6s 7s)\r\n  end\r\n"
       "  item\r\n    Position = (1s 2s 3s)\r\n    Rz = 0s\r\n  end\r\n"
       "  item\r\n    Position = (1s 2s 3s)\r\n"
       "    Matrix = (2s 0s 0s 0s 0s 2s 0s 0s 0s 0s 2s 0s 9s 8s 7s 1s)\r\n  end\r\n"
       "  item\r\n  end>\r\n"
       "PatchMaxList = (3 (1s 2s 3s))\r\nPatchMinList = (3 (-1s -2s -3s))");
  // The second buoy gives only a file name, so it shows that nothing of the first one, at (10, 20,
  // 0.5), is carried over.
  ASSERT_EQ(Scenery.Buoys.size(), 2u);
  EXPECT_EQ(Scenery.Buoys[0].FileName, "north.buo");
  EXPECT_EQ(Scenery.Buoys[0].Position.y, 20.0);
  EXPECT_EQ(Scenery.Buoys[0].Position.z, 0.5);
  EXPECT_EQ(Scenery.Buoys[1].FileName, "south.buo");
  EXPECT_EQ(Scenery.Buoys[1].Position.x, 0.0);  // no Position: the scenery's origin

  ASSERT_EQ(Scenery.Objects.size(), 4u);
  // Rz then Position: the rotation with that translation.
  const TD3DMatrixDbl& a = Scenery.Objects[0].Matrix;
  EXPECT_EQ(Scenery.Objects[0].Description, "Shed");
  // 1.5707964 is pi/2 only to single precision, so its cosine is about -4e-8 and not zero; hence
  // the tolerance.
  EXPECT_NEAR(a._11, 0.0, 1e-7);
  EXPECT_NEAR(a._12, 1.0, 1e-7);
  EXPECT_NEAR(a._21, -1.0, 1e-7);
  EXPECT_NEAR(a._22, 0.0, 1e-7);
  // Translations are copied and not computed, so they can be compared exactly.
  EXPECT_EQ(a._41, 5.0);
  EXPECT_EQ(a._43, 7.0);
  EXPECT_EQ(a._44, 1.0);
  // Position then Rz: the rotation keeps the last position read.
  EXPECT_EQ(Scenery.Objects[1].Matrix._11, 1.0);
  // Rz built the matrix anew after Position was read, and yet the y of 2 is still there.
  EXPECT_EQ(Scenery.Objects[1].Matrix._42, 2.0);
  // Position then Matrix: the matrix's own translation.
  EXPECT_EQ(Scenery.Objects[2].Matrix._11, 2.0);
  // The 9 comes from the matrix; the 1 of the Position read before it is overwritten.
  EXPECT_EQ(Scenery.Objects[2].Matrix._41, 9.0);
  // Nothing given: identity.
  const TD3DMatrixDbl& d = Scenery.Objects[3].Matrix;
  // This item follows one with a scale of 2 and a translation of (9, 8, 7), so it also proves the
  // reset between items.
  EXPECT_EQ(d._11 + d._22 + d._33 + d._44, 4.0);
  EXPECT_EQ(d._41 + d._12, 0.0);

  // Checked with ASSERT, because the next lines go through both pointers.
  ASSERT_TRUE(Scenery.PatchMax && Scenery.PatchMin);
  EXPECT_EQ(Scenery.PatchMax->Count(), 3);
  // The 3 before the inner parentheses is the number of values and not a value itself, so index 2
  // holds the last one.
  EXPECT_EQ(Scenery.PatchMin->GetItem(2), -3.0f);
}

TEST_F(SceneryPropertiesTest, DEMRefPlacesTheSceneOnWGS84) {
  // The same numbers stand in the text below; change them together.
  const double lat = 0.9, lon = 0.08;
  Read("DEMRef.DatumName = 'ED50, EUR-A'\r\nDEMRef.SceneCenterGeo = (0.9 0.08 10s)");
  ASSERT_TRUE(Scenery.HasDEMRef);
  // The scene origin, taken back to ED50 through WGS 84, is the point given.
  kvlib::SGeoCoord3D wgs, ed50;
  // The origin of the scene is the centre given in the file, by now in WGS 84 coordinates.
  kvlib::SceneToGeoWGS84(wgs, kvlib::SCoord3DDbl{0, 0, 0}, Scenery.DEMRef);
  const kvlib::SGeodeticDatum* eur = nullptr;
  ASSERT_TRUE(kvlib::GeodeticDatumCreate("EUR-A", eur));
  const kvlib::SGeodeticDatum* wge = nullptr;
  ASSERT_TRUE(kvlib::GeodeticDatumCreate("WGE", wge));
  // The reverse of the reader's transform: the result and its datum first, then the source.
  kvlib::GeodeticDatumTransform(ed50, eur, wgs, wge);
  EXPECT_NEAR(ed50.Lat, lat, 1e-9);
  EXPECT_NEAR(ed50.Long, lon, 1e-9);
  EXPECT_NEAR(ed50.Height, 10.0, 1e-3);
  // ED50 and WGS 84 differ here by some 100 m: the shift was applied.
  EXPECT_GT(std::fabs(wgs.Lat - lat) + std::fabs(wgs.Long - lon), 1e-6);
}

TEST_F(SceneryPropertiesTest, ChartCalibrationMapsItsCornersBack) {
  // The two pixel points are opposite corners of the chart, and the size 1000 by 800 is given
  // again after the four unused zeros. Latitude falls from 0.91 to 0.90 as the pixel row grows.
  Read("ChartCalibration.Ref.DatumName = 'WGS 1984'\r\n"
       "ChartCalibration.InitParams = (0 0 1000 800 0 0 0 0 1000 800 0.91 0.08 0.90 0.10)");
  kvlib::IGeodeticCalibration* c = Scenery.Calibration;
  // The same two results that the reader accepts.
  ASSERT_TRUE(c->GetStatus() == kvlib::crValid || c->GetStatus() == kvlib::crValidSmall);
  EXPECT_EQ(c->GetWidth(), 1000);
  kvlib::SGeoCoord2D nw, se;
  // Goes from pixels back to latitude and longitude, which the reader never does, so a swapped
  // axis or corner would show up here.
  c->PixelToGeo(nw, kvlib::SCoord2DDbl{0, 0});
  c->PixelToGeo(se, kvlib::SCoord2DDbl{1000, 800});
  EXPECT_NEAR(nw.Lat, 0.91, 1e-9);
  EXPECT_NEAR(nw.Long, 0.08, 1e-9);
  EXPECT_NEAR(se.Lat, 0.90, 1e-9);
  EXPECT_NEAR(se.Long, 0.10, 1e-9);
}

TEST_F(SceneryPropertiesTest, MalformedSceneryTextsRaiseCleanly) {
  // Each body holds one fault, and Message is the complete text of the error. The message depends
  // on where reading stops: with the outer ')' of HeightColors.Items missing, the next word is
  // "end", so a '(' for another item is expected. Position is known inside a buoy or an object but
  // not as a property of the scenery.
  struct Case {
    const char* Body;
    const char* Message;
  } cases[] = {
      {"DEMRef.DatumName = 'Atlantis 1900'", "Unknown datum \"Atlantis 1900\""},
      {"DEMRef.SceneCenterGeo = (0.9 0.08 10s)", "DEMRef.SceneCenterGeo: No datum name given before it."},
      {"ChartCalibration.Ref.DatumName = 'WGS 1984'\r\n"
       "ChartCalibration.InitParams = (5 5 5 5 0 0 0 0 100 100 0.9 0.1 0.8 0.2)",
       "ChartCalibration.InitParams: Calibration failed (status 13)."},
      {"ChartCalibration.InitParams = (1 2 3)", "Integer expected"},
      {"DEMRef.CoordSystem = cpMercator", "Unknown identifier"},
      {"TimeZone = tzMars", "Unknown identifier"},
      {"Position = (1s 2s 3s)", "Unknown property \"Position\""},
      {"HeightColors.Items = ((0s Maybe 0s 0s 0s 0s))", "\"False\" or \"True\" expected."},
      {"HeightColors.Items = ((0s True 0s 0s 0s 0s)", "\"(\" expected"},
      {"Buoys = < item Colour = 1 end >", "Unknown property \"Colour\""},
      {"Buoys = < item Periods = < item Hue = 1 end > end >", "Unknown property \"Hue\""},
      {"Objects = < item Rz = 1 end >", "\"s\" expected"},
      {"Objects = < item FileName = 'a' end", "\"item\" expected"},
      {"PatchMaxList = (2 (1s))", "Single expected"},
      {"Thumbnail.Data = {0G}", "Binary data exected."},
      {"CliffEnabled = 1", "Identifier expected"},
  };
  for (const Case& c : cases) {
    // A new scenery for each case, so that nothing applied before one error can affect the next
    // case.
    TScenery scenery(nullptr);
    std::string text = std::string("object TScenery\r\n") + c.Body + "\r\nend\r\n";
    const char* cursor = text.c_str();
    try {
      RTTIReadObject(cursor, &scenery, nullptr, "");
      // Reached only if the faulty text was read without an exception. An exception of a type
      // other than ERTTIError is not caught below and fails the test as well.
      ADD_FAILURE() << c.Body;
    } catch (const ERTTIError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Body;
    }
  }
}

TEST_F(SceneryPropertiesTest, EveryTruncationOfASceneryRaisesCleanly) {
  // Ends directly after "end" with no line break, because a cut that lost only the line break
  // would still leave a complete object.
  const std::string whole =
      "object Scenery1: TScenery\r\n"
      "  DEMRef.DatumName = 'ED50, EUR-A'\r\n  DEMRef.SceneCenterGeo = (0.9 0.08 10s)\r\n"
      "  ChartCalibration.Ref.DatumName = 'WGS 1984'\r\n"
      "  ChartCalibration.InitParams = (0 0 1000 800 0 0 0 0 1000 800 0.91 0.08 0.90 0.10)\r\n"
      "  HeightColors.Items = ((0s True 0.1s 0.2s 0.3s 1s))\r\n"
      "  Buoys = <item FileName = 'n.buo' Periods = <item Red = 1 Period = 2s end> Position = (1s 2s 3s) end>\r\n"
      "  Objects = <item FileName = 'a.k3d' Rz = 1s Position = (1s 2s 3s) end>\r\n"
      "  PatchMaxList = (2 (1s 2s))\r\n  Thumbnail.Data = {0400000042}\r\n"
      "  TimeZone = tzGMT\r\nend";
  {
    // The whole text must be readable first; otherwise the exceptions below could come from the
    // text itself and not from the cut.
    TScenery scenery(nullptr);
    const char* cursor = whole.c_str();
    RTTIReadObject(cursor, &scenery, nullptr, GetTempDirectory());
    EXPECT_EQ(scenery.Rebuilds, 1);
  }
  // From the empty text up to the one that lacks just the last "d".
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::string cut = whole.substr(0, n);
    // Its destructor also runs on a scenery that was only partly filled, with whatever lists and
    // buoys came before the cut.
    TScenery scenery(nullptr);
    const char* cursor = cut.c_str();
    EXPECT_THROW(RTTIReadObject(cursor, &scenery, nullptr, GetTempDirectory()), Exception) << "cut at " << n;
    // The terrain must not be built from an incomplete object, even when the cut is inside the
    // final "end".
    EXPECT_EQ(scenery.Rebuilds, 0) << "cut at " << n;
  }
}

TEST_F(SceneryPropertiesTest, SceneryFileFromDisk) {
  std::string path = GetTempDirectory() + "scenery.scn";
  // The stream is a temporary, destroyed at the end of this statement, so the file is written and
  // closed before it is loaded. Binary mode keeps the \r\n as given.
  std::ofstream(path, std::ios::binary)
      << "KORVAAL RTTIFile001A\r\nobject TRTTIFileHeader\r\n  Header = 'Korvaal Scenery 1.00'\r\n"
         "  GUIDStr = '{6F1D2A91-3C47-4B8E-A5D2-91C7E04B3F16}'\r\n  Version = 16908288\r\n"
         "  DescDutch = 'Haven'\r\nend\r\n"
         "object Harbour: TScenery\r\n  PatchColCount = 4\r\nend\r\n";
  TGUID g;
  uint32_t version;
  TLangText desc;
  RTTILoadSceneryFile(Scenery, path, g, version, desc);
  // 16908288 in the header is 16777216 + 131072, that is 0x01000000 + 0x00020000.
  EXPECT_EQ(version, 0x01020000u);
  // DescDutch goes to index 1 of the texts.
  EXPECT_EQ(desc.Texts[1], "Haven");
  EXPECT_EQ(Scenery.Name(), "Harbour");
  EXPECT_EQ(Scenery.PatchColCount, 4);
}

}  // namespace
