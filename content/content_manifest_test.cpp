// The default content: every file the simulator reads before its first
// frame exists and reads with the reader that will read it. A missing
// sound fails only on a machine with audio, a broken picture only when its
// texture is made, so they are all checked here, where no device is needed.
//
// Files that other parts of the project deliver (the default motor boat,
// the bitmap fonts) are listed too; until they are in the tree their
// entries are skipped with the reason, and the checks that need them (a
// situation's boat) likewise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "boat/boats.h"
#include "engine3d/device/d2d_font_metrics.h"
#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/object_files.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/scenegraph/animation_frames.h"
#include "engine3d/scenegraph/visuals.h"
#include "engine3d/sound/wave_files.h"
#include "environment/ext_scene.h"
#include "environment/floating_objects.h"
#include "environment/geodetics.h"
#include "environment/scenery.h"
#include "environment/situation_settings.h"
#include "foundation/bitmap_files.h"
#include "foundation/ini_file.h"
#include "foundation/installed_content.h"
#include "foundation/text_conversions.h"
#include "foundation/visual_styles.h"
#include "kvlib/geodesy/geodetic_calibration.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "platform/core/file_contents.h"
#include "platform/core/objtext.h"
#include "platform/graphics/image_file.h"
#include "platform/sound/sound_system.h"

namespace fs = std::filesystem;

namespace {

const std::string kContent = std::string(KV_SOURCE_DIR) + "/content/";

constexpr const char* kProgramGUID = "{3C9A71D2-0B4E-4F6A-9D21-7E58C40A1F93}";
constexpr const char* kSkiffGUID = "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}";
constexpr const char* kKittiwakeGUID = "{5B2E9C47-1A3D-4F86-B7C0-8D4E6A19F3B2}";
constexpr const char* kTernGUID = "{C4E1A7B3-5D92-4F08-8B6E-1A3F7C29D5E4}";
constexpr const char* kPetrelGUID = "{096E596A-B68E-42D1-B5E6-9C4CCC2D3EF3}";
constexpr const char* kGannetGUID = "{AAB6F180-9BF6-45CC-A2D7-463D103631E0}";
constexpr const char* kShearwaterGUID = "{2D7E4B91-6C38-4A5F-9E12-B7A05C83D6F1}";
constexpr const char* kPuffinGUID = "{91B6D3E4-2F7A-4C58-A3D9-5E08C1F47B26}";
constexpr const char* kDefaultSceneryGUID = "{A7C3E915-4B2D-4E8F-B061-3D9F52C8E7A4}";
// The harbour scenery, which the simulator animates: no other scenery may
// pass for it.
constexpr const char* kHarbourGUID = "{6E41D8A2-7C35-4B19-A0F6-92D3B8E15C47}";


enum class TKind {
  Sound,      // a one-shot sound
  Loop,       // a sound played looping: its end must run into its start
  Skin,       // a TGA texture cut by a fixed layout (needs alpha)
  Texture,    // another picture read through the graphics layer
  Bitmap,     // a BMP read through the bitmap loader and the graphics layer
  Buoy,       // a buoy file with its mesh, and its icon beside it
  Scenery,    // the default scenery's scenery.scn
  Harbour,    // the harbour scenery's scenery.scn
  Boat,       // a boat file
  Situation,  // a situation or demonstration
  Font,       // a bitmap font's metrics, with its picture beside it
  Style,      // a boat's visual-style file, its textures beside it
};

struct TEntry {
  const char* Path;  // below content/
  TKind Kind;
  // The least picture size that the layout cut from it needs.
  int MinWidth = 1, MinHeight = 1;
};

// The skins' layouts reach these edges: the interface skin's strips run to
// x 256 and y 256, the instrument skin's plates to y 190 and its glyphs to
// x 175, the status bar's icons to x 213 and its buttons to y 118, the
// steering wheel's half wheel and marker strip to x 512 and y 512. A
// dashboard face is the dashboard's size with the parts row 46 pixels high
// below it, 381 pixels wide.
const TEntry kManifest[] = {
    {"resource/interface/beep.wav", TKind::Sound},
    {"resource/interface/start.wav", TKind::Sound},
    {"resource/interface/alarm.wav", TKind::Sound},
    {"resource/interface/clickend.wav", TKind::Sound},
    {"resource/interface/Engine alarm.wav", TKind::Sound},
    {"resource/environment/wind.wav", TKind::Loop},
    {"resource/environment/seagul1.wav", TKind::Sound},
    {"resource/environment/seagul2.wav", TKind::Sound},
    {"boats/Skiff/Sounds/BuoyCollision.wav", TKind::Sound},
    {"boats/Skiff/Sounds/Horn.wav", TKind::Loop},
    {"boats/Skiff/Sounds/Wind.wav", TKind::Loop},
    {"boats/Skiff/Sounds/Spray.wav", TKind::Loop},
    {"boats/Skiff/Sounds/Engine.wav", TKind::Loop},
    {"boats/Skiff/Sounds/Coolwater.wav", TKind::Sound},
    {"resource/interface/init.jpg", TKind::Texture, 320, 240},
    {"resource/interface/interface.tga", TKind::Skin, 256, 256},
    {"resource/interface/instruments.tga", TKind::Skin, 175, 190},
    {"resource/interface/statusbar.tga", TKind::Skin, 213, 118},
    {"resource/interface/wheel.tga", TKind::Skin, 512, 512},
    {"resource/interface/instrument 01.tga", TKind::Skin, 381, 196},
    {"resource/interface/instrument 02.tga", TKind::Skin, 381, 196},
    {"resource/interface/instrument 03.tga", TKind::Skin, 381, 196},
    {"resource/interface/instrument 04.tga", TKind::Skin, 381, 196},
    {"resource/interface/instrument 05.tga", TKind::Skin, 425, 246},
    {"resource/interface/instrument 06.tga", TKind::Skin, 475, 246},
    {"resource/interface/instrument 07.tga", TKind::Skin, 425, 246},
    {"resource/interface/EmptyChart.bmp", TKind::Bitmap, 64, 64},
    {"resource/interface/boat.tga", TKind::Skin, 253, 164},
    {"resource/interface/launcher/find_session.png", TKind::Texture, 600, 400},
    {"resource/interface/launcher/updates.png", TKind::Texture, 450, 400},
    {"resource/interface/launcher/configure.png", TKind::Texture, 450, 400},
    {"resource/interface/launcher/join_session.png", TKind::Texture, 600, 400},
    {"resource/interface/launcher/zoom_in.png", TKind::Texture, 24, 24},
    {"resource/interface/launcher/zoom_in_over.png", TKind::Texture, 24, 24},
    {"resource/interface/launcher/zoom_out.png", TKind::Texture, 24, 24},
    {"resource/interface/launcher/zoom_out_over.png", TKind::Texture, 24, 24},
    {"resource/interface/server/MULTIPLAYER_START.png", TKind::Texture, 32, 32},
    {"resource/interface/server/MULTIPLAYER_STOP.png", TKind::Texture, 32, 32},
    {"resource/interface/server/ImagePopup.png", TKind::Texture, 20, 150},
    {"resource/interface/server/page_summary.png", TKind::Texture, 100, 64},
    {"resource/interface/server/page_environment.png", TKind::Texture, 100, 64},
    {"resource/interface/server/page_session.png", TKind::Texture, 100, 64},
    {"resource/interface/server/page_connection.png", TKind::Texture, 100, 64},
    {"resource/interface/server/page_stop.png", TKind::Texture, 100, 64},
    {"resource/interface/server/page_players.png", TKind::Texture, 100, 64},
    {"resource/interface/server/page_chat.png", TKind::Texture, 100, 64},
    {"resource/environment/sun.tga", TKind::Texture},
    {"resource/environment/windlayer.tga", TKind::Texture},
    {"resource/environment/wave.tga", TKind::Texture},
    {"resource/environment/particle.tga", TKind::Texture},
    {"resource/environment/cloud000.tga", TKind::Texture},
    {"resource/environment/cloud001.tga", TKind::Texture},
    {"resource/environment/cloud002.tga", TKind::Texture},
    {"resource/environment/cloud003.tga", TKind::Texture},
    {"resource/environment/cloud004.tga", TKind::Texture},
    {"resource/environment/cloud005.tga", TKind::Texture},
    {"resource/environment/back.bmp", TKind::Bitmap},
    {"resource/environment/bottom.bmp", TKind::Bitmap},
    {"resource/environment/front.bmp", TKind::Bitmap},
    {"resource/environment/left.bmp", TKind::Bitmap},
    {"resource/environment/right.bmp", TKind::Bitmap},
    {"resource/environment/top.bmp", TKind::Bitmap},
    {"resource/buoys/Start buoy.buo", TKind::Buoy},
    {"resource/buoys/Finish Buoy.buo", TKind::Buoy},
    {"resource/buoys/Blue buoy.buo", TKind::Buoy},
    {"resource/buoys/Yellow buoy.buo", TKind::Buoy},
    {"sceneries/GullIsland/scenery.scn", TKind::Scenery},
    {"sceneries/GullIsland/chart.bmp", TKind::Bitmap, 64, 64},
    {"sceneries/GullIsland/textures/terrain.bmp", TKind::Bitmap},
    {"sceneries/GullIsland/textures/water.bmp", TKind::Bitmap},
    {"sceneries/GullIsland/buoys/bank.buo", TKind::Buoy},
    {"sceneries/GullIsland/buoys/island.buo", TKind::Buoy},
    {"sceneries/Harbour/scenery.scn", TKind::Harbour},
    {"sceneries/Harbour/chart.bmp", TKind::Bitmap, 64, 64},
    {"sceneries/Harbour/textures/terrain.bmp", TKind::Bitmap},
    {"sceneries/Harbour/textures/water.bmp", TKind::Bitmap},
    {"boats/Skiff/Skiff.shp", TKind::Boat},
    {"boats/Kittiwake/Kittiwake.shp", TKind::Boat},
    {"boats/Skiff/3DObjects/SkiffFlag.tga", TKind::Texture},
    {"boats/Skiff/3DObjects/SkiffTopsides.tga", TKind::Texture},
    {"boats/Skiff/3DObjects/default.vst", TKind::Style},
    {"boats/Skiff/styles/Red/SkiffFlag.tga", TKind::Texture},
    {"boats/Skiff/styles/Red/SkiffTopsides.tga", TKind::Texture},
    {"boats/Skiff/styles/Red/Red.vst", TKind::Style},
    {"boats/Skiff/Skiff.bmp", TKind::Bitmap, 64, 64},
    {"boats/Kittiwake/3DObjects/KittiwakeFlag.tga", TKind::Texture},
    {"boats/Kittiwake/3DObjects/crew.dds", TKind::Texture, 64, 64},
    {"boats/Kittiwake/3DObjects/KittiwakeTopsides.tga", TKind::Texture},
    {"boats/Kittiwake/3DObjects/default.vst", TKind::Style},
    {"boats/Kittiwake/Sounds/Horn.wav", TKind::Loop},
    {"boats/Kittiwake/Sounds/Wind.wav", TKind::Loop},
    {"boats/Kittiwake/Sounds/klapperen.wav", TKind::Loop},
    {"boats/Kittiwake/Sounds/block.wav", TKind::Sound},
    {"boats/Kittiwake/styles/Blue/KittiwakeTopsides.tga", TKind::Texture},
    {"boats/Kittiwake/styles/Blue/Blue.vst", TKind::Style},
    {"boats/Kittiwake/Kittiwake.bmp", TKind::Bitmap, 64, 64},
    {"boats/Tern/Tern.shp", TKind::Boat},
    {"boats/Tern/3DObjects/TernTopsides.tga", TKind::Texture},
    {"boats/Tern/3DObjects/default.vst", TKind::Style},
    {"boats/Tern/styles/Grey/TernTopsides.tga", TKind::Texture},
    {"boats/Tern/styles/Grey/Grey.vst", TKind::Style},
    {"boats/Tern/Tern.bmp", TKind::Bitmap, 64, 64},
    {"boats/Tern/TernBuckets.shp", TKind::Boat},
    {"boats/Tern/TernBuckets.bmp", TKind::Bitmap, 64, 64},
    {"boats/Tern/Sounds/Engine.wav", TKind::Loop},
    {"boats/Tern/Sounds/Spray.wav", TKind::Loop},
    {"boats/Petrel/Petrel.shp", TKind::Boat},
    {"boats/Petrel/3DObjects/PetrelTopsides.tga", TKind::Texture},
    {"boats/Petrel/3DObjects/default.vst", TKind::Style},
    {"boats/Petrel/styles/White/PetrelTopsides.tga", TKind::Texture},
    {"boats/Petrel/styles/White/White.vst", TKind::Style},
    {"boats/Petrel/Petrel.bmp", TKind::Bitmap, 64, 64},
    {"boats/Petrel/Sounds/Wind.wav", TKind::Loop},
    {"boats/Petrel/Sounds/Spray.wav", TKind::Loop},
    {"boats/Petrel/Sounds/Horn.wav", TKind::Loop},
    {"boats/Petrel/Sounds/klapperen.wav", TKind::Loop},
    {"boats/Petrel/Sounds/block.wav", TKind::Sound},
    {"boats/Gannet/Gannet.shp", TKind::Boat},
    {"boats/Gannet/3DObjects/GannetTopsides.tga", TKind::Texture},
    {"boats/Gannet/3DObjects/default.vst", TKind::Style},
    {"boats/Gannet/styles/White/GannetTopsides.tga", TKind::Texture},
    {"boats/Gannet/styles/White/White.vst", TKind::Style},
    {"boats/Gannet/Gannet.bmp", TKind::Bitmap, 64, 64},
    {"boats/Gannet/Sounds/Engine.wav", TKind::Loop},
    {"boats/Shearwater/Shearwater.shp", TKind::Boat},
    {"boats/Shearwater/3DObjects/ShearwaterTopsides.tga", TKind::Texture},
    {"boats/Shearwater/3DObjects/ShearwaterFlag.tga", TKind::Texture},
    {"boats/Shearwater/3DObjects/crew.dds", TKind::Texture, 64, 64},
    {"boats/Shearwater/3DObjects/default.vst", TKind::Style},
    {"boats/Shearwater/styles/Navy/ShearwaterTopsides.tga", TKind::Texture},
    {"boats/Shearwater/styles/Navy/Navy.vst", TKind::Style},
    {"boats/Shearwater/Shearwater.bmp", TKind::Bitmap, 64, 64},
    {"boats/Shearwater/Sounds/Engine.wav", TKind::Loop},
    {"boats/Shearwater/Sounds/klapperen.wav", TKind::Loop},
    {"boats/Shearwater/Sounds/block.wav", TKind::Sound},
    {"boats/Puffin/Puffin.shp", TKind::Boat},
    {"boats/Puffin/3DObjects/PuffinTopsides.tga", TKind::Texture},
    {"boats/Puffin/3DObjects/PuffinFlag.tga", TKind::Texture},
    {"boats/Puffin/3DObjects/crew.dds", TKind::Texture, 64, 64},
    {"boats/Puffin/3DObjects/default.vst", TKind::Style},
    {"boats/Puffin/styles/Green/PuffinTopsides.tga", TKind::Texture},
    {"boats/Puffin/styles/Green/Green.vst", TKind::Style},
    {"boats/Puffin/Puffin.bmp", TKind::Bitmap, 64, 64},
    {"boats/Puffin/Sounds/Engine.wav", TKind::Loop},
    {"boats/Puffin/Sounds/klapperen.wav", TKind::Loop},
    {"data/situations/predefined/Gull Island.ini", TKind::Situation},
    {"data/situations/predefined/Gull Island under sail.ini", TKind::Situation},
    {"data/situations/predefined/Harbour.ini", TKind::Situation},
    {"data/situations/predefined/Harbour rescue call.ini", TKind::Situation},
    {"data/situations/predefined/Gull Island dinghy in a breeze.ini", TKind::Situation},
    {"data/situations/predefined/Gull Island dinghy under genaker.ini", TKind::Situation},
    {"data/situations/predefined/Harbour at night.ini", TKind::Situation},
    {"data/situations/predefined/Gull Island trailer-sailer with water ballast.ini", TKind::Situation},
    {"data/situations/predefined/Gull Island catboat.ini", TKind::Situation},
    {"data/situations/predefined/Gull Island under spinnaker.ini", TKind::Situation},
    {"resource/demos/Gull Island tour.ini", TKind::Situation},
    {"resource/fonts/Trebuchet MS10.ktf", TKind::Font},
    {"resource/fonts/Trebuchet MS16.ktf", TKind::Font},
    {"resource/fonts/Digital20Bold.ktf", TKind::Font},
    {"resource/fonts/Digital12Bold.ktf", TKind::Font},
    {"resource/fonts/Arial10.ktf", TKind::Font},
    {"resource/fonts/Arial8.ktf", TKind::Font},
    {"resource/fonts/Arial7.ktf", TKind::Font},
};

void PrintTo(const TEntry& Entry, std::ostream* Out) { *Out << Entry.Path; }

// The four match-buoy kinds, in kind order; their files and icons are
// named after them.
const char* const kBuoyKinds[] = {"Start buoy", "Finish Buoy", "Blue buoy", "Yellow buoy"};

void RegisterReaders() {
  static bool done = false;
  if (done) return;
  done = true;
  GeodeticsInit();
  RegisterObjectFileFormats();
  RegisterEngineFileFormats();
  RegisterSceneryClasses();
  RegisterFloatingObjectClasses();
  RegisterBoatClasses();
}

// A private cache folder for the scenery's height maps, so that every run
// builds them from the patch files.
class PrivateCache {
 public:
  PrivateCache() : FRoot(fs::temp_directory_path() / ("content_manifest_" + std::to_string(::getpid()))) {
    fs::create_directories(FRoot);
    const char* old = std::getenv("XDG_CACHE_HOME");
    if (old) FOld = old, FHadOld = true;
    ::setenv("XDG_CACHE_HOME", FRoot.c_str(), 1);
  }
  ~PrivateCache() {
    if (FHadOld) ::setenv("XDG_CACHE_HOME", FOld.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
    std::error_code ec;
    fs::remove_all(FRoot, ec);
  }

 private:
  fs::path FRoot;
  std::string FOld;
  bool FHadOld = false;
};

std::unique_ptr<TScenery> LoadScenery(const std::string& File) {
  RegisterReaders();
  PrivateCache cache;
  return std::make_unique<TScenery>(nullptr, File);
}

// ---- sounds

void CheckSound(const std::string& File, bool Looping) {
  TWave wave(File);
  TWaveFormat format{};
  ASSERT_TRUE(Succeeded(CheckPlayableFormat(wave.Format(), wave.FormatSize(), format)));
  EXPECT_EQ(format.Channels, 1);
  EXPECT_EQ(format.BitsPerSample, 16);
  ASSERT_GT(wave.DataSize(), 0u);
  ASSERT_EQ(wave.DataSize() % 2, 0u);
  const double seconds = wave.DataSize() / 2.0 / format.SamplesPerSec;
  EXPECT_GE(seconds, 0.02);
  EXPECT_LE(seconds, 5.0);
  const size_t n = wave.DataSize() / 2;
  std::vector<int16_t> s(n);
  std::memcpy(s.data(), wave.Data(), n * 2);
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 1000) << "nearly silent";
  if (Looping) {
    // The step from the last sample to the first is no larger than the
    // largest step inside the sound: no click at the seam.
    int largest = 0;
    for (size_t i = 1; i < n; ++i) largest = std::max(largest, std::abs(s[i] - s[i - 1]));
    EXPECT_LE(std::abs(s[0] - s[n - 1]), largest);
  }
}

// ---- pictures

void CheckPicture(const std::string& File, const TEntry& Entry) {
  TGfxImage image;
  ASSERT_EQ(LoadImageFile(File, image), D3D_OK);
  EXPECT_GE(static_cast<int>(image.Width), Entry.MinWidth);
  EXPECT_GE(static_cast<int>(image.Height), Entry.MinHeight);
  ASSERT_EQ(image.Pixels.size(), size_t(image.Width) * image.Height);
  if (Entry.Kind == TKind::Skin) {
    EXPECT_EQ(image.Info.Format, D3DFMT_A8R8G8B8);
    // Skins leave the cells between their pieces clear.
    EXPECT_TRUE(std::any_of(image.Pixels.begin(), image.Pixels.end(), [](D3DCOLOR c) { return c >> 24 == 0; }));
  }
  if (Entry.Kind == TKind::Bitmap) {
    TBitmap32 bitmap;
    LoadBitmapFile32(File, bitmap);
    EXPECT_EQ(bitmap.Width(), static_cast<int>(image.Width));
    EXPECT_EQ(bitmap.Height(), static_cast<int>(image.Height));
  }
}

// ---- buoys

// The enclosed volume of a mesh by the divergence theorem, and whether it
// is closed: every edge used once in each direction.
struct TMeshShape {
  double Volume = 0;
  bool Closed = false;
};

TMeshShape ShapeOf(const TD3DMeshLOD& Lod) {
  TMeshShape shape;
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (const TD3DMeshFace& f : Lod.Faces) {
    const TCoord3D& a = Lod.Vertices[f.V[0]].Position;
    const TCoord3D& b = Lod.Vertices[f.V[1]].Position;
    const TCoord3D& c = Lod.Vertices[f.V[2]].Position;
    shape.Volume += (a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) + a.z * (b.x * c.y - b.y * c.x)) / 6;
    for (int k = 0; k < 3; ++k) ++edges[{f.V[k], f.V[(k + 1) % 3]}];
  }
  // Vertices repeat along seams, so edges are compared by position.
  std::map<std::tuple<long, long, long, long, long, long>, int> byPosition;
  auto key = [&](uint32_t i) {
    const TCoord3D& p = Lod.Vertices[i].Position;
    return std::make_tuple(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
  };
  for (const auto& [edge, count] : edges) {
    auto [ax, ay, az] = key(edge.first);
    auto [bx, by, bz] = key(edge.second);
    if (std::tie(ax, ay, az) == std::tie(bx, by, bz)) continue;
    byPosition[{ax, ay, az, bx, by, bz}] += count;
  }
  shape.Closed = true;
  for (const auto& [e, count] : byPosition) {
    auto [ax, ay, az, bx, by, bz] = e;
    auto back = byPosition.find({bx, by, bz, ax, ay, az});
    if (back == byPosition.end() || back->second != count) shape.Closed = false;
  }
  return shape;
}

void CheckBuoy(const std::string& File, bool MatchBuoy) {
  RegisterReaders();
  TBuoy buoy(nullptr, File);
  EXPECT_GT(buoy.Mass(), 0.0f);
  ASSERT_EQ(buoy.GetVisualCount(), 1);
  auto* visual = dynamic_cast<TD3DVisual*>(buoy.GetVisual(0));
  ASSERT_NE(visual, nullptr);
  ID3DMesh* mesh = visual->Mesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_GE(mesh->GetLODCount(), 1);
  const TMeshShape shape = ShapeOf(*mesh->GetLOD(0));
  EXPECT_TRUE(shape.Closed);
  // Faces wound outwards enclose a positive volume, and it is enough to
  // float the buoy in sea water (1011 kg/m3) with room to spare.
  EXPECT_GT(shape.Volume, 2 * buoy.Mass() / 1011.0);
  // Its draft: the float part below the origin holds the buoy's mass.
  const TBox3DDbl box = mesh->GetBox();
  EXPECT_LT(box.Min.z, 0.0);
  EXPECT_GT(box.Max.z, 0.5);
  // Placed on still water with its origin at the surface, the water's
  // pressure carries its weight: it floats where it is placed.
  {
    TExtScene scene(nullptr);
    TWaveRecord calm;
    calm.WaveMode = wmNone;
    scene.WaveEngine().SetWaveParams(calm);
    auto* floating = new TBuoy(nullptr, File);
    floating->SetParent(&scene);
    floating->UpdateFloatMode({10, 0, 10}, true);
    ASSERT_EQ(floating->FloatMode(), fmBody);
    TD3DMatrixDbl world, inverse;
    floating->GetWorldMatrix(world);
    floating->GetInverseWorldMatrix(inverse);
    floating->Engine()->PrepareVertices(world);
    THydroForces f;
    floating->Engine()->CalcForces(inverse, hmWater, 50, f);
    const double weight = 9.81 * floating->GetTotalMass();
    EXPECT_GT(f.PressureForce.z, 0.85 * weight);
    EXPECT_LT(f.PressureForce.z, 1.15 * weight);
    // Upright and round: no heeling moment.
    EXPECT_NEAR(f.PressureMoment.x, 0, 1e-3 * weight);
    EXPECT_NEAR(f.PressureMoment.y, 0, 1e-3 * weight);
  }
  if (MatchBuoy) {
    const std::string icon = File.substr(0, File.size() - 4) + ".tga";
    TGfxImage image;
    EXPECT_EQ(LoadImageFile(icon, image), D3D_OK) << icon;
    EXPECT_GE(image.Width, 7u);
  }
}

// ---- the default scenery

// The terrain as its generator describes it (x north, y east, metres).
double DescribedHeight(double x, double y) {
  const double shore = -600.0 + 60.0 * std::sin(x / 180.0);
  const double sea = -14.0 + std::max(0.0, shore - y) * 0.09;
  const double island = 20.0 - 20.0 * std::pow(std::hypot(x - 330.0, y - 280.0) / 160.0, 2);
  const double bank = -1.2 - 12.8 * std::pow(std::hypot(x + 480.0, y - 350.0) / 200.0, 2);
  return std::max({sea, island, bank});
}

void CheckScenery(const std::string& File) {
  std::unique_ptr<TScenery> s = LoadScenery(File);
  EXPECT_EQ(GUIDToStr(s->GUID()), kDefaultSceneryGUID);
  EXPECT_FALSE(s->GetDescription(1).empty());
  EXPECT_EQ(s->GetBuoyCount(), 2);
  EXPECT_EQ(s->GetObjectCount(), 1);
  EXPECT_FALSE(s->ChartFile().empty());
  // The preview is a picture of its own.
  ASSERT_GT(s->Thumbnail().size(), 54u);
  TGfxImage thumb;
  EXPECT_EQ(DecodeImage(s->Thumbnail().data(), s->Thumbnail().size(), thumb), D3D_OK);
  EXPECT_GE(thumb.Width, 32u);

  // Heights at every grid node (25 m apart from -800 m) as described,
  // within the patch files' step of 1/512 m; outside the grid, the open sea.
  double worst = 0;
  int wrong = 0;
  for (int r = 0; r <= 64; ++r)
    for (int c = 0; c <= 64; ++c) {
      const double x = -800 + 25.0 * r, y = -800 + 25.0 * c;
      const double error = std::abs(s->GetHeight(x, y) - DescribedHeight(x, y));
      worst = std::max(worst, error);
      if (error > 1.0 / 512 + 1e-4) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "nodes off their described height, the worst by " << worst << " m";
  EXPECT_NEAR(s->GetHeight(1500, 0), -111.111, 0.5);
  // A boat starts at the scenery's default position in deep water.
  EXPECT_LT(s->GetHeight(s->DefaultBoatX(), s->DefaultBoatY()), -5.0);
  EXPECT_GT(s->GetHeight(325, 275), 15.0);

  // The lighthouse stands upright: 16 m high on a base 5 m wide.
  TBox3DDbl box{};
  s->GetObject(0)->GetBox(box);
  EXPECT_NEAR(box.Max.z - box.Min.z, 16.0, 0.01);
  EXPECT_NEAR(box.Max.x - box.Min.x, 5.0, 0.01);
  EXPECT_NEAR(box.Max.y - box.Min.y, 5.0, 0.01);

  // The chart covers the grid, north up: a scene point lands on the chart
  // pixel that shows it (1.5625 m a pixel, (0, 0) the north-west corner).
  kvlib::IGeodeticCalibration* chart = s->ChartCalibration();
  ASSERT_NE(chart, nullptr);
  struct Point {
    double x, y;
  } points[] = {{0, 0}, {330, 280}, {-150, -200}, {-700, 700}, {700, -700}};
  for (const Point& p : points) {
    kvlib::SGeoCoord3D geo{};
    kvlib::SceneToGeo(geo, {p.x, p.y, 0}, s->DEMRef());
    kvlib::SCoord2DDbl pixel{};
    chart->GeoToPixel(pixel, {geo.Lat, geo.Long});
    EXPECT_NEAR(pixel.x, (p.y + 800) / 1.5625, 0.1) << p.x << ", " << p.y;
    EXPECT_NEAR(pixel.y, (800 - p.x) / 1.5625, 0.1) << p.x << ", " << p.y;
  }
}

// ---- the harbour scenery

void CheckHarbour(const std::string& File) {
  std::unique_ptr<TScenery> s = LoadScenery(File);
  EXPECT_EQ(GUIDToStr(s->GUID()), kHarbourGUID);
  EXPECT_EQ(s->GetDescription(1), "Harbour");
  EXPECT_FALSE(s->ChartFile().empty());
  // The four ships the simulator sails, each once, floating upright with
  // their keels below the water.
  std::map<std::string, int> ships;
  for (int32_t i = 0; i < s->GetObjectCount(); ++i) {
    auto* object = dynamic_cast<TD3DObject*>(s->GetObject(i));
    ASSERT_NE(object, nullptr);
    ++ships[object->Description()];
    TBox3DDbl box{};
    object->GetBox(box);
    EXPECT_LT(box.Min.z, -1.0) << object->Description();
    EXPECT_GT(box.Max.z, 3.0) << object->Description();
    EXPECT_LT(s->GetHeight(object->Position().x, object->Position().y), -3.0) << object->Description() << " aground";
  }
  for (const char* name : {"container_ship_01", "container_ship_02", "patrol_01", "patrol_02"})
    EXPECT_EQ(ships[name], 1) << name;
  // Deep water at the patrol boats' fixed starting points and the boat's
  // default start; the quay and the coast stand above the water.
  EXPECT_LT(s->GetHeight(-200, 3324), -3.0);
  EXPECT_LT(s->GetHeight(-980, 3454), -3.0);
  EXPECT_LT(s->GetHeight(s->DefaultBoatX(), s->DefaultBoatY()), -3.0);
  EXPECT_GT(s->GetHeight(675, 3300), 1.0);
  EXPECT_GT(s->GetHeight(1500, 0), 1.0);
}

// ---- situations

// The number of days of the system's date-time, as calendar and clock.
double LocalHourOf(double DateTimeUTC, double ZoneHours) {
  const double local = DateTimeUTC + ZoneHours / 24;
  return (local - std::floor(local)) * 24;
}

// The keys of a situation file and the type each is read as. A misspelt
// key or a value that does not convert is not an error for the reader (it
// takes the default), so a delivered file is held to the list here.
enum class TValue { Text, Integer, Float, Bool, GUID, Coordinate };

struct TSectionKeys {
  const char* Section;  // a trailing '#' stands for the index 0, 1, ...
  std::vector<std::pair<std::string, TValue>> Keys;  // likewise for keys
};

const std::vector<TSectionKeys>& SituationKeys() {
  using V = TValue;
  static const std::vector<TSectionKeys> keys = {
      {"Header", {{"Header", V::GUID}}},
      {"Description",
       {{"English", V::Text}, {"Dutch", V::Text}, {"German", V::Text}, {"French", V::Text}, {"Spanish", V::Text},
        {"Italian", V::Text}, {"Danish", V::Text}, {"Swedish", V::Text}}},
      {"Application",
       {{"AutoCam", V::Bool}, {"StatusBar", V::Bool}, {"SteeringWheelMode", V::Integer}, {"Mooring", V::Bool}}},
      {"Scenery", {{"GUID", V::GUID}}},
      {"Buoys", {{"BuoyCount", V::Integer}, {"type#", V::Integer}, {"x#", V::Float}, {"y#", V::Float}}},
      {"Boat",
       {{"GUID", V::GUID}, {"PosX", V::Float}, {"PosY", V::Float}, {"Rz", V::Float}, {"VisualStyle", V::Text},
        {"MainsailName", V::Text}, {"MainsailReef", V::Float}, {"MainsailCurve", V::Float}, {"JibName", V::Text},
        {"JibReef", V::Float}, {"GenakerName", V::Text}, {"GenakerRaised", V::Bool},
        {"SpinnakerRaised", V::Bool}, {"RudderFoilRy1", V::Float}, {"RudderFoilRy2", V::Float},
        {"BoardRy1", V::Float}, {"BoardRy2", V::Float}, {"BoardPosZ1", V::Float}, {"BoardPosZ2", V::Float},
        {"BoardPosX1", V::Float}, {"BoardPosX2", V::Float}, {"LightGroups", V::Integer}}},
      {"Camera#",
       {{"AutoCamRadius", V::Float}, {"FieldOfView", V::Float}, {"Selected", V::Bool}, {"Mode", V::Integer},
        {"TrackDistance", V::Float}, {"TrackLat", V::Float}, {"TrackLong", V::Float}, {"DstPoint", V::Coordinate}}},
      {"Time", {{"TimeMode", V::Integer}, {"DateTimeUTC", V::Float}}},
      {"CloudLayer#", {{"Height", V::Float}, {"CloudType", V::Integer}, {"Visible", V::Bool}}},
      {"Water",
       {{"Rz", V::Float}, {"Speed", V::Float}, {"Temperature", V::Float}, {"Breaking", V::Float},
        {"WaveMode", V::Integer}, {"WaveAutoAngle", V::Float}, {"WaveAutoDev1", V::Float},
        {"WaveAutoDev2", V::Float}, {"WaveAutoSlope1", V::Float}, {"WaveAutoSlope2", V::Float}}},
      {"Wave#", {{"Height", V::Float}, {"Length", V::Float}, {"Rz", V::Float}, {"Active", V::Bool}}},
      {"Weather",
       {{"AirPressureDelta", V::Float}, {"AirTemperature", V::Float}, {"AirVisibility", V::Float},
        {"WindSpeed", V::Float}, {"WindSpeedTimeScale", V::Float}, {"WindSpeedVar", V::Float}, {"WindRz", V::Float},
        {"WindRzTimeScale", V::Float}, {"WindRzVar", V::Float}}},
  };
  // The instruments a situation places: shown or hidden, and where.
  static const std::vector<TSectionKeys> all = [] {
    std::vector<TSectionKeys> k = keys;
    for (const char* name : {"Autopilot", "ChartViewer", "Clock", "Compass", "EchoSounder", "EngineInstr", "GPS",
                             "Log", "Meteo", "Vector", "WaterBallast"})
      k.push_back({name,
                   {{"Visible", V::Bool}, {"Left", V::Integer}, {"Top", V::Integer}, {"Width", V::Integer},
                    {"Height", V::Integer}}});
    // The dashboard also holds its engines' state.
    for (auto& s : k)
      if (std::string(s.Section) == "EngineInstr")
        for (const char* n : {"1", "2"})
          s.Keys.insert(s.Keys.end(), {{std::string("Clutched") + n, V::Bool}, {std::string("Contact") + n, V::Bool},
                                       {std::string("Throttle") + n, V::Float}, {std::string("Engine") + n + "On", V::Bool}});
    return k;
  }();
  return all;
}

// Name matches Pattern, where a trailing '#' stands for a decimal index
// without leading zeros.
bool MatchesName(const std::string& Name, const std::string& Pattern) {
  if (Pattern.empty() || Pattern.back() != '#') return Name == Pattern;
  const std::string stem = Pattern.substr(0, Pattern.size() - 1);
  if (Name.size() <= stem.size() || Name.compare(0, stem.size(), stem) != 0) return false;
  const std::string index = Name.substr(stem.size());
  return std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         (index == "0" || index[0] != '0');
}

// A number converts when reading it with two different defaults gives the
// same value.
bool Converts(TKorvaalIniFile& Ini, const std::string& Section, const std::string& Key, TValue Type) {
  switch (Type) {
    case TValue::Text: return true;
    case TValue::Integer:
    case TValue::Bool: return Ini.ReadInteger(Section, Key, 1) == Ini.ReadInteger(Section, Key, 2);
    case TValue::Float: return Ini.ReadFloat(Section, Key, 1) == Ini.ReadFloat(Section, Key, 2);
    case TValue::GUID:
      try {
        TGUID g{};
        Ini.ReadGUID(Section, Key, TGUID{}, g);
        return true;
      } catch (const Exception&) {
        return false;
      }
    case TValue::Coordinate:
      try {
        TCoord3D c{};
        Ini.Read3DCoordinate(Section, Key, TCoord3D{}, c);
        return true;
      } catch (const Exception&) {
        return false;
      }
  }
  return false;
}

void CheckSituationKeys(TKorvaalIniFile& Ini) {
  for (int i = 0; i < Ini.Sections().Count(); ++i) {
    const std::string section = Ini.Sections()[i];
    const auto schema = std::find_if(SituationKeys().begin(), SituationKeys().end(),
                                     [&](const TSectionKeys& k) { return MatchesName(section, k.Section); });
    if (schema == SituationKeys().end()) {
      ADD_FAILURE() << "unknown section [" << section << "]";
      continue;
    }
    TIniSection* values = nullptr;
    ASSERT_TRUE(Ini.FindSection(section, values));
    for (int v = 0; v < values->Count(); ++v) {
      const std::string key = values->Values(v)->Name;
      const auto known = std::find_if(schema->Keys.begin(), schema->Keys.end(),
                                      [&](const auto& k) { return MatchesName(key, k.first); });
      if (known == schema->Keys.end()) {
        ADD_FAILURE() << "unknown key " << key << " in [" << section << "]";
        continue;
      }
      EXPECT_TRUE(Converts(Ini, section, key, known->second))
          << "[" << section << "] " << key << "=" << values->Values(v)->Value << " does not convert";
    }
  }
}

void CheckSituation(const std::string& File) {
  RegisterReaders();
  TKorvaalIniFile ini(File, true);
  CheckSituationKeys(ini);
  EXPECT_EQ(ini.ReadString("Header", "Header", ""), kProgramGUID);
  std::string description;
  ini.ReadDescription(lngEnglish, true, description);
  EXPECT_FALSE(description.empty());

  TGUID scenery{}, boat{};
  ini.ReadGUID("Scenery", "GUID", TGUID{}, scenery);
  ini.ReadGUID("Boat", "GUID", TGUID{}, boat);
  TInstalledSceneries sceneries(kContent + "sceneries/");
  int32_t index = -1;
  ASSERT_TRUE(sceneries.IndexOfGUID(scenery, index)) << GUIDToStr(scenery) << " is not an installed scenery";
  std::unique_ptr<TScenery> s = LoadScenery(sceneries.GetItem(index)->FileName);

  // The boat and the match buoys stand in water deep enough for them.
  const double x = ini.ReadFloat("Boat", "PosX", 0), y = ini.ReadFloat("Boat", "PosY", 0);
  EXPECT_LT(s->GetHeight(x, y), -3.0) << "the boat starts aground";
  const int32_t buoys = ini.ReadInteger("Buoys", "BuoyCount", 0);
  EXPECT_GE(buoys, 0);
  EXPECT_LE(buoys, 16);
  for (int32_t i = 0; i < buoys; ++i) {
    const std::string n = std::to_string(i);
    const int32_t kind = ini.ReadInteger("Buoys", "type" + n, -1);
    ASSERT_GE(kind, 0);
    ASSERT_LT(kind, 4);
    EXPECT_TRUE(fs::exists(kContent + "resource/buoys/" + kBuoyKinds[kind] + ".buo"));
    EXPECT_LT(s->GetHeight(ini.ReadFloat("Buoys", "x" + n, 0), ini.ReadFloat("Buoys", "y" + n, 0)), -2.0);
  }

  // One selected camera with a known tracker.
  ASSERT_TRUE(ini.SectionExists("Camera0"));
  const int32_t mode = ini.ReadInteger("Camera0", "Mode", -1);
  EXPECT_GE(mode, 0);
  EXPECT_LE(mode, 5);
  EXPECT_TRUE(ini.ReadBool("Camera0", "Selected", false));
  const double fov = ini.ReadFloat("Camera0", "FieldOfView", 0);
  EXPECT_GT(fov, 0.1);
  EXPECT_LT(fov, 2.0);

  // A pleasant day: daylight in the scenery's time zone, a light wind and
  // the small automatic waves it raises; the night situation starts late
  // in the evening, for the boat's lights.
  const TTimeSettings time = ReadTimeSettings(ini, s->TimeZoneHours());
  EXPECT_NE(ini.ReadFloat("Time", "DateTimeUTC", 0), 0.0);
  const double hour = LocalHourOf(time.DateTimeUTC, s->TimeZoneHours());
  const bool night = File.find("at night") != std::string::npos;
  if (night) {
    EXPECT_TRUE(hour >= 21.0 || hour <= 4.0) << hour;
  } else {
    EXPECT_GE(hour, 8.0);
    EXPECT_LE(hour, 18.0);
  }
  const double wind = ini.ReadFloat("Weather", "WindSpeed", -1);
  EXPECT_GT(wind, 1.0);
  // The dinghy's breeze is one in which her crew must hike (6.5 m/s).
  EXPECT_LE(wind, File.find("in a breeze") != std::string::npos ? 8.0 : 6.0);
  const TWaveRecord waves = ReadWaveRecord(ini);
  EXPECT_EQ(waves.WaveMode, wmAutomatic);
  for (int i = 0; i < 4; ++i) {
    const std::string layer = "CloudLayer" + std::to_string(i);
    const int32_t type = ini.ReadInteger(layer, "CloudType", 0);
    EXPECT_GE(type, 0);
    EXPECT_LE(type, 5) << "cloud textures exist for types 0 to 5";
  }

  TInstalledBoats boats(kContent + "boats/");
  if (!boats.IndexOfGUID(boat, index)) {
    FAIL() << GUIDToStr(boat) << " is not an installed boat";
  }
  // The situation under sail has the keelboat with both sails set; the
  // one under spinnaker her main set, her jib down and her spinnaker
  // hoisted by the situation's keys.
  if (File.find("under sail") != std::string::npos) {
    EXPECT_EQ(GUIDToStr(boat), kKittiwakeGUID);
    EXPECT_EQ(ini.ReadFloat("Boat", "MainsailReef", 0), 1.0);
    EXPECT_EQ(ini.ReadFloat("Boat", "JibReef", 0), 1.0);
    EXPECT_FALSE(ini.ReadBool("Boat", "SpinnakerRaised", false));
  } else if (File.find("under spinnaker") != std::string::npos) {
    EXPECT_EQ(GUIDToStr(boat), kKittiwakeGUID);
    EXPECT_EQ(ini.ReadFloat("Boat", "MainsailReef", 0), 1.0);
    EXPECT_EQ(ini.ReadFloat("Boat", "JibReef", 1), 0.0);
    EXPECT_TRUE(ini.ReadBool("Boat", "SpinnakerRaised", false));
  } else if (File.find("Island dinghy") != std::string::npos) {
    // The dinghy's situations have her main and jib set, the genaker's its
    // genaker hoisted by the situation's keys.
    EXPECT_EQ(GUIDToStr(boat), kPetrelGUID);
    EXPECT_EQ(ini.ReadFloat("Boat", "MainsailReef", 0), 1.0);
    EXPECT_EQ(ini.ReadFloat("Boat", "JibReef", 0), 1.0);
    EXPECT_EQ(ini.ReadBool("Boat", "GenakerRaised", false), File.find("genaker") != std::string::npos);
  } else if (File.find("rescue call") != std::string::npos) {
    // The harbour's rescue call has the jet rescue boat.
    EXPECT_EQ(GUIDToStr(boat), kTernGUID);
  } else if (night) {
    // The harbour at night has the motor cruiser with her lights.
    EXPECT_EQ(GUIDToStr(boat), kGannetGUID);
  } else if (File.find("water ballast") != std::string::npos) {
    // The trailer-sailer, with her ballast instrument open.
    EXPECT_EQ(GUIDToStr(boat), kShearwaterGUID);
    EXPECT_TRUE(ini.ReadBool("WaterBallast", "Visible", false));
  } else if (File.find("catboat") != std::string::npos) {
    EXPECT_EQ(GUIDToStr(boat), kPuffinGUID);
    EXPECT_EQ(ini.ReadFloat("Boat", "MainsailReef", 0), 1.0);
  } else {
    EXPECT_EQ(GUIDToStr(boat), kSkiffGUID);
  }
}

void CheckFont(const std::string& File) {
  TD2DFontMetrics metrics(File);
  EXPECT_GT(metrics.TextureSize, 0);
  EXPECT_GT(metrics.LineHeight(), 0);
  EXPECT_GT(metrics.Glyph('A').Advance, 0);
  TGfxImage image;
  const std::string picture = File.substr(0, File.size() - 4) + ".tga";
  ASSERT_EQ(LoadImageFile(picture, image), D3D_OK) << picture;
  EXPECT_EQ(static_cast<int32_t>(image.Width), metrics.TextureSize);
}

// A style names the materials it dresses; a textured one's picture lies
// beside the file.
void CheckStyle(const std::string& File) {
  RegisterVisualStyleClasses();
  std::string text;
  ReadFileContents(File, text);
  TStoredVisualStyle style(nullptr);
  ReadComponentFromText(text, &style);
  ASSERT_GT(style.VisualStyle()->Count(), 0);
  for (int i = 0; i < style.VisualStyle()->Count(); ++i) {
    const TVisualStyleMaterial* m = style.VisualStyle()->Items(i);
    EXPECT_FALSE(m->Name.empty());
    if (!m->TextureSupported) continue;
    const std::string picture = fs::path(File).parent_path() / m->Texture;
    TGfxImage image;
    EXPECT_EQ(LoadImageFile(picture, image), D3D_OK) << picture;
  }
}

// ---- the table

class ContentManifest : public ::testing::TestWithParam<TEntry> {};

TEST_P(ContentManifest, ExistsAndReads) {
  const TEntry& e = GetParam();
  const std::string file = kContent + e.Path;
  if (!fs::is_regular_file(file)) {
    FAIL() << e.Path << " is missing";
  }
  switch (e.Kind) {
    case TKind::Sound: CheckSound(file, false); break;
    case TKind::Loop: CheckSound(file, true); break;
    case TKind::Skin:
    case TKind::Texture:
    case TKind::Bitmap: CheckPicture(file, e); break;
    case TKind::Buoy: CheckBuoy(file, std::string(e.Path).starts_with("resource/buoys/")); break;
    case TKind::Scenery: CheckScenery(file); break;
    case TKind::Harbour: CheckHarbour(file); break;
    case TKind::Boat: {
      RegisterReaders();
      std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(nullptr, file));
      EXPECT_FALSE(boat->GetDescription(1).empty());
      break;
    }
    case TKind::Situation: CheckSituation(file); break;
    case TKind::Font: CheckFont(file); break;
    case TKind::Style: CheckStyle(file); break;
  }
}

std::string EntryName(const ::testing::TestParamInfo<TEntry>& Info) {
  std::string name;
  for (char c : std::string(Info.param.Path)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(DefaultContent, ContentManifest, ::testing::ValuesIn(kManifest), EntryName);

// ---- across files

TEST(DefaultContent, SkyBoxFacesAreSquaresOfOneSize) {
  uint32_t size = 0;
  for (const char* face : {"back", "bottom", "front", "left", "right", "top"}) {
    TGfxImage image;
    ASSERT_EQ(LoadImageFile(kContent + "resource/environment/" + face + ".bmp", image), D3D_OK) << face;
    EXPECT_EQ(image.Width, image.Height) << face;
    if (size == 0) size = image.Width;
    EXPECT_EQ(image.Width, size) << face;
  }
}

TEST(DefaultContent, TheSceneriesHaveGUIDsOfTheirOwn) {
  RegisterReaders();
  TInstalledSceneries sceneries(kContent + "sceneries/");
  EXPECT_TRUE(sceneries.Skipped().empty());
  std::set<std::string> seen;
  for (int32_t i = 0; i < sceneries.GetCount(); ++i) {
    const std::string guid = GUIDToStr(sceneries.GetItem(i)->GUID);
    EXPECT_TRUE(seen.insert(guid).second) << guid << " twice";
    if (guid == kHarbourGUID)
      EXPECT_EQ(fs::path(sceneries.GetItem(i)->FileName).parent_path().filename(), "Harbour");
  }
  EXPECT_TRUE(seen.count(kDefaultSceneryGUID));
  EXPECT_TRUE(seen.count(kHarbourGUID));
}

TEST(DefaultContent, EveryPatchOfTheDefaultSceneryIsDelivered) {
  // 4 x 4 patches, named by their index in eight hexadecimal digits.
  for (int i = 0; i < 16; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.spc", i);
    EXPECT_TRUE(fs::is_regular_file(kContent + "sceneries/GullIsland/" + name)) << name;
  }
}

TEST(DefaultContent, MatchBuoysAreDistinct) {
  RegisterReaders();
  std::set<std::string> guids;
  for (const char* kind : kBuoyKinds) {
    TGUID guid{};
    uint32_t version = 0;
    TLangText desc;
    TFileStream file(kContent + "resource/buoys/" + kind + ".buo", fmOpenRead | fmShareDenyWrite);
    GetObjectHeaderReader()(file, guid, version, desc);
    EXPECT_TRUE(guids.insert(GUIDToStr(guid)).second) << kind;
    EXPECT_FALSE(desc.Texts[0].empty()) << kind;
  }
}

// The boat select window shows each installed boat's picture beside her
// boat file and offers her styles: every boat a user can choose has a
// picture, a default style and at least one style more.
TEST(DefaultContent, EveryBoatAUserCanChooseHasAPictureAndStylesOfHerOwn) {
  RegisterReaders();
  TInstalledBoats boats(kContent + "boats/");
  ASSERT_GE(boats.GetCount(), 7);
  for (int32_t i = 0; i < boats.GetCount(); ++i) {
    const fs::path file = boats.GetItem(i)->FileName;
    const fs::path folder = file.parent_path();
    bool picture = false;
    for (const char* ext : {".bmp", ".tga", ".jpg"}) picture |= fs::is_regular_file(fs::path(file).replace_extension(ext));
    EXPECT_TRUE(picture) << file << " has no picture";
    EXPECT_TRUE(fs::is_regular_file(folder / "3DObjects" / "default.vst")) << file << " has no default style";
    size_t styles = 0;
    if (fs::is_directory(folder / "styles"))
      for (const auto& d : fs::directory_iterator(folder / "styles"))
        styles += d.is_directory() && fs::is_regular_file(d.path() / (d.path().filename().string() + ".vst"));
    EXPECT_GE(styles, 1u) << file << " has no style to choose";
  }
}

// Each of the Skiff's styles gives her hull the topsides of its own
// folder: white in her default style, red in "Red".
TEST(DefaultContent, TheSkiffsStylesDressHerHullInTheirOwnColours) {
  RegisterReaders();
  const std::string skiff = kContent + "boats/Skiff/";
  struct TCase {
    const char* Style;  // "" for the boat's own folder
    const char* Folder;
    int Red, Green;     // the topsides' colour at mid-height
  } const cases[] = {
      {"", "3DObjects", 245, 245},
      {"3DObjects/default.vst", "3DObjects", 245, 245},
      {"styles/Red/Red.vst", "styles/Red", 200, 30},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Folder);
    const std::string style = *c.Style ? skiff + c.Style : std::string();
    std::unique_ptr<TBoat> boat(TBoat::CreateFromFile(nullptr, skiff + "Skiff.shp", style));
    auto* look = DynamicCast<TD3DObject>(boat->FindComponent("SkiffHullShape"));
    ASSERT_NE(look, nullptr);
    ASSERT_NE(look->Visual(), nullptr);
    TD3DAppearanceList* appearances = look->Visual()->Mesh()->GetAppearances();
    int32_t index = -1;
    ASSERT_TRUE(appearances->FindByName("Topsides", index));
    const fs::path texture = appearances->GetItem(index)->TexturePath();
    EXPECT_EQ(fs::canonical(texture.parent_path()), fs::canonical(skiff + c.Folder));
    TGfxImage image;
    ASSERT_EQ(LoadImageFile(texture.string(), image), D3D_OK) << texture;
    const D3DCOLOR mid = image.Pixels.at(size_t(image.Height / 2) * image.Width + image.Width / 2);
    EXPECT_EQ(int(mid >> 16 & 0xFF), c.Red);
    EXPECT_EQ(int(mid >> 8 & 0xFF), c.Green);
  }
}

}  // namespace
