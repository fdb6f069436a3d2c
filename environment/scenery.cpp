/*
 * Loads a scenery and answers for its terrain. LoadFromFile reads the properties, builds the patch
 * grid and then a height map of the whole terrain, from the cache or by sampling the patches.
 * GetHeight asks the detailed patches and falls back on that map when one fails, while the grid
 * queries, wave exposure and wind shelter work on the map alone. Per frame, Simulate updates
 * patches and mesh for the camera, and RenderOpaque copies the mesh into the device buffers and
 * draws it. Rows run along x and columns along y throughout.
 */
#include "environment/scenery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <numbers>

#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_camera.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/formats/object_files.h"
#include "engine3d/scenegraph/scenes.h"
#include "engine3d/formats/object_text_parser.h"
#include "engine3d/scenegraph/animation_frames.h"
#include "environment/floating_objects.h"
#include "environment/terrain_codec.h"
#include "foundation/text_conversions.h"
#include "foundation/vectors.h"
#include "kvlib/geodesy/geodesy.h"
#include "platform/core/content_paths.h"
#include "platform/core/folders.h"
#include "platform/core/streams.h"
#include "platform/core/text.h"
#include "platform/core/typinfo.h"

namespace {

// Indexed by the TimeZone property. Several zones share an offset, such as 17 and 18 with 1 hour,
// so the index cannot be worked back from the hours. Inserting an entry in the middle would
// renumber the zones that scenery files name by index.
constexpr float kTimeZoneHours[kTimeZoneCount] = {
    -12, -11, -10, -9, -8, -7, -6, -6, -5, -5, -4, -4, -3.3f, -3, -2, -1, 0, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3,
    3,   3.5f, 4,  4,  4.5f, 5, 5, 5.5f, 6, 6, 7, 8, 8, 8, 8, 9, 9, 9, 9.5f, 10, 10, 10, 10, 11, 12, 12};

void DefaultLog(const std::string& Line) { std::cerr << Line << '\n'; }
// Shared by all sceneries. It is not null, since SetSceneryLog puts DefaultLog in place of a null
// log, so callers need no check; gBusyHook may be null and is tested before each call.
TSceneryLog gLog = &DefaultLog;
TScenery::TBusyHook gBusyHook = nullptr;

// The first bytes of a cache file, without the terminating zero. A change to the layout or meaning
// of the cached data needs a new text here, or caches written before would still be accepted; the
// length must then stay in step with the constant below.
constexpr char kCacheSignature[] = "SceneryHeightMap 1.1";
constexpr size_t kCacheSignatureLength = 20;
static_assert(sizeof(kCacheSignature) - 1 == kCacheSignatureLength);

constexpr double kTerrainEarthRadius = 6367400.0;

[[noreturn]] void ReadOnly() { throw Exception("TScenery: cannot set a read only property"); }

// Upwind steps and weights of a sweep against direction θ (rad).
struct TSweep {
  // Cosine and sine of the direction: its parts along x (rows) and y (columns).
  double k, s;
  // +1: the sweep runs with growing index and the upwind neighbour lies
  // at index − 1.
  int32_t dr, dc;
  // Weights of the upwind neighbours along x, on the diagonal and along y; they add up to 1.
  double a, b, c;
};

// Reduces the direction to [−π, π) and picks the steps by quadrant, so that dr and dc carry the
// signs of cosine and sine. A direction of 30° gives dr = dc = 1, and a node then draws on row − 1
// and column − 1.
TSweep MakeSweep(double Direction) {
  double t = std::remainder(Direction, 2 * std::numbers::pi);
  if (t >= std::numbers::pi) t -= 2 * std::numbers::pi;
  TSweep w;
  w.k = std::cos(t), w.s = std::sin(t);
  const double half = std::numbers::pi / 2;
  if (t < -half) w.dr = -1, w.dc = -1;
  else if (t < 0) w.dr = 1, w.dc = -1;
  else if (t < half) w.dr = 1, w.dc = 1;
  else w.dr = -1, w.dc = 1;
  const double ak = std::fabs(w.k), as = std::fabs(w.s);
  // Along an axis one neighbour takes all the weight: at 0° a = 1 and b = c = 0. At 45° the raw
  // values 0.207, 0.5 and 0.207 add up to 0.914 and become 0.227, 0.547 and 0.227. The sum stays
  // well above zero for every direction, so the division holds.
  w.a = (1 - as) * ak, w.b = as * ak, w.c = (1 - ak) * as;
  const double sum = w.a + w.b + w.c;
  w.a /= sum, w.b /= sum, w.c /= sum;
  return w;
}

// Visits every node so that its upwind neighbours come first; F(node,
// upwind along x, diagonal, upwind along y) with −1 for outside.
template <class F>
void Sweep(int32_t NR, int32_t NC, const TSweep& W, F Visit) {
  // ri and ci count the visits, r and c are the node visited. With dr = −1 the rows run from NR −
  // 1 down to 0 and the upwind row is r + 1, which was visited before. Visitors rely on this order
  // when they read results of upwind nodes in the same pass.
  for (int32_t ri = 0; ri < NR; ++ri) {
    const int32_t r = W.dr > 0 ? ri : NR - 1 - ri;
    const int32_t ru = r - W.dr;
    for (int32_t ci = 0; ci < NC; ++ci) {
      const int32_t c = W.dc > 0 ? ci : NC - 1 - ci;
      const int32_t cu = c - W.dc;
      // At the upwind border a neighbour is missing and gets −1; the visitor decides what lies
      // outside. The last argument marks the starting corner, which has no upwind neighbour at
      // all.
      const bool rIn = ru >= 0 && ru < NR, cIn = cu >= 0 && cu < NC;
      Visit(r * NC + c, rIn ? ru * NC + c : -1, rIn && cIn ? ru * NC + cu : -1, cIn ? r * NC + cu : -1,
            ri == 0 && ci == 0);
    }
  }
}

// Nanoseconds rather than seconds, so that two saves within one second can still be told apart by
// the cache key.
int64_t FileTimeNs(const struct stat& St) {
  return static_cast<int64_t>(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
}

// Goes on after a short read until Size bytes are in. The end of the file counts as failure just
// as an error does, and Data may then be partly filled.
bool ReadAll(int Fd, void* Data, size_t Size) {
  auto* p = static_cast<uint8_t*>(Data);
  while (Size > 0) {
    const ssize_t n = ::read(Fd, p, Size);
    if (n <= 0) return false;
    p += n, Size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int Fd, const void* Data, size_t Size) {
  auto* p = static_cast<const uint8_t*>(Data);
  while (Size > 0) {
    const ssize_t n = ::write(Fd, p, Size);
    if (n <= 0) return false;
    p += n, Size -= static_cast<size_t>(n);
  }
  return true;
}

// Written to the cache file as raw bytes. Reserved fills the gap in front of the 8-byte fields, so
// no padding with undefined content gets into the file, and the size check below catches a change
// of layout.
struct TCacheKey {
  uint32_t Nodes;
  uint32_t Reserved;
  uint64_t FileSize;
  int64_t FileTime;
};
static_assert(sizeof(TCacheKey) == 24);

}  // namespace

// An index outside the table answers 0 hours instead of failing; SetTimeZone is the place that
// rejects such an index.
float TimeZoneOffset(int32_t Zone) noexcept {
  return Zone >= 0 && Zone < kTimeZoneCount ? kTimeZoneHours[Zone] : 0.0f;
}

void SetSceneryLog(TSceneryLog Log) { gLog = Log ? Log : &DefaultLog; }
void TScenery::SetBusyHook(TBusyHook Hook) noexcept { gBusyHook = Hook; }

// ---------------------------------------------------------------- published

static const TPropList* SceneryProps() {
  // Built on the first call and kept, so the class information can hold on to the pointer and
  // nothing depends on the order in which static objects are initialised.
  static const TPropList list{
      Prop::Integer("PatchColCount", &TScenery::PatchColCount, &TScenery::SetPatchColCount),
      Prop::Integer("PatchRowCount", &TScenery::PatchRowCount, &TScenery::SetPatchRowCount),
      Prop::Integer("Alpha", &TScenery::Alpha, &TScenery::SetAlpha, 200),
      Prop::Float("AirPressure", &TScenery::AirPressure, &TScenery::SetAirPressure, 101325.0L),
      Prop::String("ChartFile", &TScenery::ChartFile, &TScenery::SetChartFile),
      Prop::Bool("CliffEnabled", &TScenery::CliffEnabled, &TScenery::SetCliffEnabled, false),
      Prop::Float("CliffThreshold", &TScenery::CliffThreshold, &TScenery::SetCliffThreshold),
      Prop::Ordinal("CliffColor", &TScenery::CliffColor, &TScenery::SetCliffColor),
      Prop::Class("HeightColors", &TScenery::HeightColors),
      Prop::Class("HeightColorsChart", &TScenery::HeightColorsChart),
      Prop::Float("MgnVariation", &TScenery::MgnVariation, &TScenery::SetMgnVariation),
      Prop::Integer("MgnRefYear", &TScenery::MgnRefYear, &TScenery::SetMgnRefYear),
      Prop::Float("MgnAnnualDrift", &TScenery::MgnAnnualDrift, &TScenery::SetMgnAnnualDrift),
      Prop::String("TextureFile", &TScenery::TextureFile, &TScenery::SetTextureFile),
      Prop::Float("TextureSize", &TScenery::TextureSize, &TScenery::SetTextureSize),
      Prop::Integer("TilesPerPatch", &TScenery::TilesPerPatch, &TScenery::SetTilesPerPatch),
      Prop::Float("TileSize", &TScenery::TileSize, &TScenery::SetTileSize),
      Prop::Integer("TimeZone", &TScenery::TimeZone, &TScenery::SetTimeZone),
      Prop::Float("Viscosity", &TScenery::Viscosity, &TScenery::SetViscosity, 1000.0L),
      Prop::Float("WaterLevel", &TScenery::WaterLevel, &TScenery::SetWaterLevel),
      Prop::String("WaterTextureFile", &TScenery::WaterTextureFile, &TScenery::SetWaterTextureFile),
      Prop::Float("WaterTextureSize", &TScenery::WaterTextureSize, &TScenery::SetWaterTextureSize, 100.0L),
      Prop::Integer("WaterTextureAlpha", &TScenery::WaterTextureAlpha, &TScenery::SetWaterTextureAlpha, 80),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TScenery, TD3DFrame, &SceneryProps)

void RegisterSceneryClasses() {
  // The static's initialiser runs once, so each load may call this without registering the class
  // again.
  static const bool done = [] {
    RegisterClass(TScenery::StaticClassInfo());
    return true;
  }();
  (void)done;
}

// ---------------------------------------------------------------- life

TScenery::TScenery(TComponent* AOwner) : TD3DFrame(AOwner) {
  // The calibration is handed out through an untyped pointer and belongs to the scenery, which
  // gives it up with Release in the destructor.
  void* calibration = nullptr;
  kvlib::GeodeticCalibrationCreate(calibration);
  FChartCalibration = static_cast<kvlib::IGeodeticCalibration*>(calibration);
  FHeightColors = new THeightColorList;
  FHeightColorsChart = new THeightColorList;
  FHeightColors->SetSorted(true);
  FHeightColorsChart->SetSorted(true);
  SetViewDistance(100000);
  FViewDistance = 1000000;
  // The terrain is always drawn; the mesh does its own culling.
  SetRenderFlags(rfOpaque);
  SetSceneryRes(2000);
  FVertexAlphaMask = static_cast<uint32_t>(255 - FAlpha) << 24;
  FTimeZoneHours = TimeZoneOffset(FTimeZone);
}

TScenery::TScenery(TComponent* AOwner, const std::string& FileName) : TScenery(AOwner) {
  try {
    LoadFromFile(FileName);
  } catch (...) {
    // The delegated constructor has finished by now, so the language runs the destructor as well
    // when this exception leaves. FreeAll therefore runs twice and has to leave null pointers and
    // empty lists behind.
    FreeAll();
    throw;
  }
}

TScenery::~TScenery() {
  DestroyTree();
  // The state block was made with plain pointers to the texture and the buffers, so it goes before
  // them.
  FStateBlock.reset();
  FIndexBuffer.reset();
  FVertexBuffer.reset();
  FTexture.reset();
  FreeAll();
  if (FChartCalibration) FChartCalibration->Release();
}

void TScenery::FreeAll() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity of what
  // can be a very large grid.
  std::vector<float>().swap(FGridHeights);
  std::vector<uint32_t>().swap(FGridNormals);
  FThumbnail.clear();
  if (FHeightColors) FHeightColors->Free(), FHeightColors = nullptr;
  if (FHeightColorsChart) FHeightColorsChart->Free(), FHeightColorsChart = nullptr;
  FBuoys.clear();
  // Each frame leaves the list before it is deleted. Its removal can come back through
  // Notification or RemoveDXComponent, which erase from this same list, so a loop with iterators
  // over FBuoyFrames could be left with invalid ones. The objects below are handled alike.
  while (!FBuoyFrames.empty()) {
    TD3DFrame* buoy = FBuoyFrames.back();
    FBuoyFrames.pop_back();
    delete buoy;
  }
  while (!FObjects.empty()) {
    TD3DFrame* object = FObjects.back();
    FObjects.pop_back();
    delete object;
  }
  FPatchMaxList.reset();
  FPatchMinList.reset();
  FMesh.SetBudget(0, 0);
  FPatches.clear();
}

void TScenery::LoadFromFile(const std::string& FileName) {
  // Either kind of slash separates folder and name: \"a/b\\c.scn\" gives the folder \"a/b/\" and
  // the name \"c.scn\". A bare name gets \"./\", so FFolder ends in a slash and file names can be
  // appended to it directly.
  const size_t slash = FileName.find_last_of("/\\");
  FFolder = slash == std::string::npos ? std::string("./") : FileName.substr(0, slash + 1);
  if (FFolder.back() == '\\') FFolder.back() = '/';
  FFileName = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  std::string text;
  RTTIReadSceneryFile(FileName, text);
  // The header reader moves the cursor on and the object reader continues from there. The cursor
  // points into text, which therefore has to stay unchanged until both are done.
  const char* cursor = text.c_str();
  RTTIReadSceneryHeader(cursor, FGUID, FVersion, FDescriptions);
  RegisterSceneryClasses();
  // Opens the setters that CheckReading guards and makes SetTextureSize and SetWaterLevel take
  // values as they stand in the file. It has to be cleared on failure too, or those setters would
  // stay open.
  FReading = true;
  try {
    RTTIReadObject(cursor, this, this, GetTexturesPath());
  } catch (...) {
    FReading = false;
    throw;
  }
  FReading = false;
  // Builds the terrain unless reading the object has already produced patches. The product is
  // taken in 64 bits, as the counts are not range-checked until BuildPatches.
  if (FPatches.empty() && FPatchColCount * int64_t{FPatchRowCount} > 0) RebuildTerrain();
  BuildHeightMaps();
  // Filling in the values went through setters that mark a change; a scenery just loaded has no
  // edits.
  FChanged = false;
}

void TScenery::Notification(TComponent* AComponent, TOperation Operation) {
  TD3DFrame::Notification(AComponent, Operation);
  // A buoy or object removed elsewhere is dropped from the lists here, so that FreeAll does not
  // delete it a second time and GetBuoy and GetObject do not answer a dead pointer.
  if (Operation == opRemove) {
    std::erase_if(FObjects, [&](TD3DFrame* Object) { return static_cast<TComponent*>(Object) == AComponent; });
    std::erase_if(FBuoyFrames, [&](TD3DFrame* Buoy) { return static_cast<TComponent*>(Buoy) == AComponent; });
  }
}

void TScenery::RemoveDXComponent(TDXComponent* Child) {
  std::erase_if(FObjects, [&](TD3DFrame* Object) { return static_cast<TDXComponent*>(Object) == Child; });
  std::erase_if(FBuoyFrames, [&](TD3DFrame* Buoy) { return static_cast<TDXComponent*>(Buoy) == Child; });
  TD3DFrame::RemoveDXComponent(Child);
}

// ---------------------------------------------------------------- setters

void TScenery::CheckReading() const {
  // Guards the values that fix the grid's layout. Patches, origin and height map are sized from
  // them, so changing one afterwards would leave indices that no longer fit the arrays.
  if (!FReading) ReadOnly();
}
void TScenery::SetPatchColCount(int32_t Value) {
  CheckReading();
  FPatchColCount = Value;
}
void TScenery::SetPatchRowCount(int32_t Value) {
  CheckReading();
  FPatchRowCount = Value;
}
void TScenery::SetTilesPerPatch(int32_t Value) {
  CheckReading();
  FTilesPerPatch = Value;
}
void TScenery::SetTileSize(float Value) {
  CheckReading();
  FTileSize = Value;
  FInvTileSize = Value != 0 ? 1.0f / Value : 0.0f;
}
void TScenery::SetAlpha(uint8_t Value) {
  if (Value == FAlpha) return;
  FAlpha = Value;
  // The top byte of a vertex colour is its alpha, and it holds the complement: Alpha 200 gives 55,
  // a mask of 0x37000000. RenderOpaque blends by it, so a higher Alpha shows less of the texture.
  FVertexAlphaMask = static_cast<uint32_t>(255 - Value) << 24;
  FMesh.SetAppearance(FVertexAlphaMask, FTextureScale);
  FMesh.MarkChanged();
  MarkChanged();
}
// For values with no derived state to bring up to date: store and mark. An equal value returns
// early and leaves the scenery unmarked. A value with something computed from it, like FAlpha with
// its mask, needs a setter of its own.
#define KV_SCENERY_SETTER(Name, Type, Field) \
  void TScenery::Set##Name(Type Value) {     \
    if (Value == Field) return;              \
    Field = Value;                           \
    MarkChanged();                           \
  }
KV_SCENERY_SETTER(AirPressure, float, FAirPressure)
KV_SCENERY_SETTER(MgnVariation, float, FMgnVariation)
KV_SCENERY_SETTER(MgnRefYear, int32_t, FMgnRefYear)
KV_SCENERY_SETTER(MgnAnnualDrift, float, FMgnAnnualDrift)
KV_SCENERY_SETTER(Viscosity, float, FViscosity)
KV_SCENERY_SETTER(WaterTextureSize, float, FWaterTextureSize)
KV_SCENERY_SETTER(WaterTextureAlpha, uint8_t, FWaterTextureAlpha)
#undef KV_SCENERY_SETTER

void TScenery::SetTextureFile(const std::string& Value) {
  if (Value.empty() || SameText(Value, FTextureFile)) return;
  FTextureFile = Value;
  MarkChanged();
}

void TScenery::SetTextureSize(float Value) {
  // While reading, the patch size may not be known yet, so the size is just stored; RebuildTerrain
  // works out the scale later.
  if (FReading) {
    FTextureSize = Value;
    return;
  }
  if (Value == FTextureSize) return;
  FTextureSize = Value;
  const double patchSize = FTilesPerPatch * static_cast<double>(FTileSize);
  // The texture repeats a whole number of times per patch, so that it meets itself at patch
  // borders. Patches of 64 tiles of 25 m are 1600 m wide; a size of 300 m gives 5.33, rounded to
  // 5, and a scale of 5 / 1600 = 0.003125 per metre. The texture then really covers 320 m, while
  // FTextureSize keeps the 300 asked for.
  const double repeat = Value > 0 && patchSize > 0 ? std::round(patchSize / Value) : 1;
  FTextureRepeat = static_cast<int32_t>(std::clamp(repeat, 1.0, 65536.0));
  FTextureScale = patchSize > 0 ? static_cast<float>(FTextureRepeat / patchSize) : 0.0f;
  FMesh.SetAppearance(FVertexAlphaMask, FTextureScale);
  FMesh.MarkChanged();
  MarkChanged();
}

void TScenery::SetTimeZone(int32_t Value) {
  // Checked before the table is indexed below, and before the comparison, so a bad index from a
  // file ends the load.
  if (Value < 0 || Value >= kTimeZoneCount) throw ESceneryError("TScenery: unknown time zone " + IntToStr(Value) + ".");
  if (Value == FTimeZone) return;
  FTimeZone = Value;
  FTimeZoneHours = kTimeZoneHours[Value];
  MarkChanged();
}

void TScenery::SetWaterLevel(float Value) {
  if (Value == FWaterLevel) return;
  // The chart's colour steps move with the water, so each keeps its height relative to the
  // surface: raising the level from 0 to 2 m turns a step at −5 m into −3 m. Not while reading,
  // when the file's steps already belong to the file's level. After RebuildTerrain the list is
  // gone, hence the null test.
  if (!FReading && FHeightColorsChart) {
    const float delta = Value - FWaterLevel;
    for (int32_t i = 0; i < FHeightColorsChart->Count(); ++i)
      static_cast<THeightColor*>(FHeightColorsChart->Item(i))->Height += delta;
  }
  FWaterLevel = Value;
}

void TScenery::SetWaterTextureFile(const std::string& Value) {
  if (SameText(Value, FWaterTextureFile)) return;
  const size_t slash = Value.find_last_of("/\\");
  const std::string bare = slash == std::string::npos ? Value : Value.substr(slash + 1);
  // Only the bare name counts, so the texture stays in the textures folder.
  FWaterTextureFile = bare.empty() || bare == "." || bare == ".." ? std::string() : GetTexturesPath() + bare;
  MarkChanged();
}

std::string TScenery::ChartFile() const {
  // Looked up in the scenery's folder on each call; the answer is empty if no folder is set or the
  // file is not found.
  if (FFolder.empty()) return {};
  return TryResolveContentPath(ExcludeTrailingPathDelimiter(FFolder), "chart.bmp").value_or(std::string());
}

// ---------------------------------------------------------------- file-only values

void TScenery::SetDefaultBoatPos(double X, double Y) {
  if (X == FDefaultBoatX && Y == FDefaultBoatY) return;
  FDefaultBoatX = X, FDefaultBoatY = Y;
  MarkChanged();
}

void TScenery::SetDefaultBoatRz(float Value) {
  if (Value == FDefaultBoatRz) return;
  FDefaultBoatRz = Value;
  MarkChanged();
}

kvlib::SGeoCoord3D TScenery::GeoOrigin() {
  return {FDEMRef.Lat1, FDEMRef.Long0, FDEMRef.OriginHeight};
}

void TScenery::AddBuoy(const std::string& FileName, const TCoord3DDbl& Position) {
  // The file is looked for in the scenery's buoys folder. The unique_ptr owns the buoy while it is
  // being set up, so an exception from one of these calls frees it; afterwards FBuoyFrames keeps
  // the plain pointer that FreeAll deletes. FBuoys records the path and position as given.
  const std::string path = ResolveContentPath(FFolder + "buoys", FileName);
  auto buoy = std::make_unique<TBuoy>(this, path);
  buoy->SetPosition(Position);
  buoy->SetParent(this);
  FBuoys.push_back({path, Position});
  FBuoyFrames.push_back(buoy.release());
}

TD3DFrame* TScenery::GetBuoy(int32_t Index) const {
  // An index outside the list answers null rather than throwing, so callers must test the result.
  // The frame still belongs to the scenery.
  return Index >= 0 && Index < GetBuoyCount() ? FBuoyFrames[static_cast<size_t>(Index)] : nullptr;
}

void TScenery::AddObject(const std::string& FileName, const std::string& Description, const TD3DMatrixDbl& Matrix) {
  // Set up under a unique_ptr like a buoy and handed to FObjects at the end, when nothing but the
  // list has to delete it.
  auto object = std::make_unique<TD3DObject>(this);
  object->SetDescription(Description);
  object->SetFileName(FileName);
  object->SetLocalMatrix(Matrix);
  object->SetParent(this);
  FObjects.push_back(object.release());
}

TD3DFrame* TScenery::GetObject(int32_t Index) const {
  return Index >= 0 && Index < GetObjectCount() ? FObjects[static_cast<size_t>(Index)] : nullptr;
}

// The scenery takes ownership of the list and frees the one it held. BuildPatches uses the two
// lists together or not at all, then drops them.
void TScenery::SetPatchMaxList(TSingleList* List) { FPatchMaxList.reset(List); }
void TScenery::SetPatchMinList(TSingleList* List) { FPatchMinList.reset(List); }

void TScenery::LoadThumbnail(TStream& Stream) {
  // Takes the rest of the stream from its present position, up to 64 MiB. The limit is checked
  // before memory is set aside, and a position beyond the end, which makes the size negative, is
  // refused too.
  const int64_t size = Stream.Size() - Stream.Position();
  if (size < 0 || size > (int64_t{64} << 20)) throw ESceneryError("TScenery: the thumbnail is too large.");
  FThumbnail.resize(static_cast<size_t>(size));
  if (size > 0) Stream.ReadBuffer(FThumbnail.data(), size);
}

void TScenery::GetResourcePath(TComponent* Asker, int32_t Kind, std::string& Path) {
  (void)Kind;
  // Objects find their files in the objects folder below the scenery; other askers get the
  // scenery's own folder.
  Path = DynamicCast<TD3DObject>(Asker) ? FFolder + "objects/" : FFolder;
}

const std::string& TScenery::GetDescription(int32_t Index) const {
  // Descriptions count from 1 to 8, the array from 0, so index 1 reads Texts[0].
  if (Index < 1 || Index > 8) throw EListError("TScenery.SetDescription: Index out of bounds.");
  return FDescriptions.Texts[static_cast<size_t>(Index - 1)];
}

// ---------------------------------------------------------------- terrain

void TScenery::RebuildTerrain() {
  // Frees both colour lists for good, so code that uses them afterwards has to expect null.
  if (FHeightColors) FHeightColors->Free(), FHeightColors = nullptr;
  if (FHeightColorsChart) FHeightColorsChart->Free(), FHeightColorsChart = nullptr;
  BuildPatches();
  const bool reading = FReading;
  FReading = false;
  const float size = FTextureSize;
  // SetTextureSize ignores an equal value and, while reading, just stores it. FReading is
  // therefore switched off and a different size set first, so that the second call recomputes
  // repeat and scale for the patch size BuildPatches has just fixed. FReading is then put back, as
  // this may run in the middle of a load.
  SetTextureSize(size - 1);
  SetTextureSize(size);
  FReading = reading;
  FChanged = false;
}

void TScenery::BuildPatches() {
  FMesh.MarkChanged();
  FPatches.clear();
  const int32_t cols = FPatchColCount, rows = FPatchRowCount;
  auto outOfRange = [](const char* Name, const std::string& Value, const char* Range) {
    throw ESceneryError(std::string("TScenery: ") + Name + " " + Value + " is out of range " + Range + ".");
  };
  // The side counts are limited before they enter any product. At the largest sizes, 4096 patches
  // of 1024 tiles, one side has 4194305 nodes, and the product of two sides needs the 64-bit
  // arithmetic used below.
  if (cols < 0 || cols > kMaxPatchesPerSide) outOfRange("PatchColCount", IntToStr(cols), "0..4096");
  if (rows < 0 || rows > kMaxPatchesPerSide) outOfRange("PatchRowCount", IntToStr(rows), "0..4096");
  const int32_t n = FTilesPerPatch;
  const int64_t count = int64_t{cols} * rows;
  if (count > 0) {
    // A power of two has a single bit set, so n & (n − 1) is 0: 64 passes, while 48 & 47 = 32 is
    // refused.
    if (n < 2 || n > kMaxTilesPerPatch || (n & (n - 1)) != 0)
      throw ESceneryError("TScenery: TilesPerPatch " + IntToStr(n) + " is not a power of two from 2 to 1024.");
    // Written as a negated comparison so that NaN is refused as well.
    if (!(FTileSize > 0) || !std::isfinite(FTileSize) || FTileSize > 1e5f)
      throw ESceneryError("TScenery: TileSize must be a positive length.");
    if ((int64_t{cols} * n + 1) * (int64_t{rows} * n + 1) > kMaxGridNodes)
      throw ESceneryError("TScenery: the terrain grid is too large.");
  }
  // The lists and the patch files are checked before anything is built: a
  // scenery file of a few bytes can name millions of patches, and the work
  // stays bounded by what the folder holds. The first missing file ends
  // the load with the message its load would give.
  if (FPatchMinList && FPatchMaxList)
    for (const auto* list : {FPatchMinList.get(), FPatchMaxList.get()})
      if (list->Count() != count)
        throw ESceneryError("TScenery: " + std::string(list == FPatchMinList.get() ? "PatchMinList" : "PatchMaxList") +
                            " holds " + IntToStr(list->Count()) + " heights for " + IntToStr(count) + " patches.");
  for (int64_t i = 0; i < count; ++i) {
    const std::string file = FFolder + PatchFileName(static_cast<int32_t>(i));
    if (!FileExists(file)) throw ESceneryError("TSceneryPatch.Load: cannot open " + file + ".");
  }
  // Centres the terrain on the origin. With 2 rows and 3 columns of 1600 m patches the corner is
  // at x = −1600, y = −2400. Neighbouring patches share their edge nodes, so 64 tiles per patch
  // give 2 × 64 + 1 = 129 by 3 × 64 + 1 = 193 nodes.
  FPatchSize = count > 0 ? n * static_cast<double>(FTileSize) : 0;
  FOriginX = -0.5 * rows * FPatchSize;
  FOriginY = -0.5 * cols * FPatchSize;
  FNC = count > 0 ? cols * n + 1 : 0;
  FNR = count > 0 ? rows * n + 1 : 0;
  FPatches.resize(static_cast<size_t>(count));
  FMesh.SetBudget(FMesh.Budget(), static_cast<int32_t>(count));
  // Patches are numbered row by row: with 3 columns patch 4 is in row 1, column 1. GetHeight,
  // SampleGridHeights and the mesh rely on this numbering.
  for (int64_t i = count - 1; i >= 0; --i) {
    const int32_t row = static_cast<int32_t>(i / cols), col = static_cast<int32_t>(i % cols);
    const TCoord3DDbl corner{FOriginX + row * FPatchSize, FOriginY + col * FPatchSize, 0};
    FPatches[static_cast<size_t>(i)] = std::make_unique<TSceneryPatch>(
        this, FFolder + PatchFileName(static_cast<int32_t>(i)), n, corner, FTileSize);
  }
  // A second pass, since the pointers need the patches on both sides to exist. The order is +x,
  // −x, −y, +y, with null at the border: in 2 rows of 3 columns patch 4 gets null, 1, 3 and 5.
  for (int64_t i = 0; i < count; ++i) {
    const int32_t row = static_cast<int32_t>(i / cols), col = static_cast<int32_t>(i % cols);
    TSceneryPatch& p = *FPatches[static_cast<size_t>(i)];
    p.Neighbour[0] = row + 1 < rows ? FPatches[static_cast<size_t>(i + cols)].get() : nullptr;
    p.Neighbour[1] = row > 0 ? FPatches[static_cast<size_t>(i - cols)].get() : nullptr;
    p.Neighbour[2] = col > 0 ? FPatches[static_cast<size_t>(i - 1)].get() : nullptr;
    p.Neighbour[3] = col + 1 < cols ? FPatches[static_cast<size_t>(i + 1)].get() : nullptr;
  }
  // With both lists present each patch knows its lowest and highest point from the start. The
  // lists are used up here, so a later rebuild does not apply them to another grid; their lengths
  // were checked above.
  if (FPatchMinList && FPatchMaxList) {
    for (int64_t i = 0; i < count; ++i)
      FPatches[static_cast<size_t>(i)]->SetHeightRange(
          *static_cast<const float*>(FPatchMinList->Item(static_cast<int32_t>(i))),
          *static_cast<const float*>(FPatchMaxList->Item(static_cast<int32_t>(i))));
    FPatchMinList.reset();
    FPatchMaxList.reset();
  }
}

std::string TScenery::HeightMapCacheFile() const {
  // The name alone tells sceneries and versions apart; whether the file still fits the scenery is
  // decided by the key inside it.
  return IncludeTrailingPathDelimiter(GetCacheFolder()) + "HeightMap" + GUIDToStr(FGUID) + IntToStr(FVersion) + ".tmp";
}

void TScenery::BuildHeightMaps() {
  const size_t nodes = static_cast<size_t>(FNR) * FNC;
  // Sized before the cache is tried, because ReadHeightMapCache takes the node count it expects
  // from FGridHeights.
  FGridHeights.assign(nodes, 0.0f);
  FGridNormals.assign(nodes, 0);
  FHeightMapsFromCache = false;
  if (nodes == 0) return;
  if (ReadHeightMapCache()) {
    FHeightMapsFromCache = true;
    return;
  }
  SampleGridHeights();
  const double radius = kTerrainEarthRadius + FWaterLevel;
  for (int32_t r = 0; r < FNR; ++r)
    for (int32_t c = 0; c < FNC; ++c) {
      const double x = FOriginX + r * static_cast<double>(FTileSize), y = FOriginY + c * static_cast<double>(FTileSize);
      float& h = FGridHeights[static_cast<size_t>(r) * FNC + c];
      // Turns a height into one above the water with the earth's curvature taken out, so that 0 is
      // the shoreline wherever the node lies. CalcWaveExposure tells land from water by this sign,
      // and the normals must be built after this step to describe the same surface.
      h = static_cast<float>((h - FWaterLevel) - EarthCurvatureHeight(x, y, radius, radius * radius));
    }
  BuildGridNormals();
  WriteHeightMapCache();
}

void TScenery::SampleGridHeights() {
  const int32_t n = FTilesPerPatch;
  // Runs from the last patch to the first, so where two patches write the same edge nodes the one
  // with the lower number has the last word. A patch starts at its row × n, column × n in the
  // grid. One that was not loaded before is unloaded again, so the whole terrain is not held in
  // memory at once.
  for (int64_t i = static_cast<int64_t>(FPatches.size()) - 1; i >= 0; --i) {
    TSceneryPatch& patch = *FPatches[static_cast<size_t>(i)];
    const int32_t row = static_cast<int32_t>(i / FPatchColCount), col = static_cast<int32_t>(i % FPatchColCount);
    const bool wasLoaded = patch.Loaded();
    patch.Load();
    patch.WriteHeights(&FGridHeights[static_cast<size_t>(row) * n * FNC + static_cast<size_t>(col) * n], FNC);
    if (!wasLoaded) patch.Unload();
  }
}

void TScenery::BuildGridNormals() {
  // The six nodes joined to this one by triangle edges, in order around it. Cells are split from
  // (r + 1, c) to (r, c + 1), the same diagonal GetGridHeight uses, hence (1, −1) and (−1, 1) but
  // not (1, 1).
  static constexpr int32_t kSteps[6][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}};
  const double t = FTileSize;
  for (int32_t r = 0; r < FNR; ++r)
    for (int32_t c = 0; c < FNC; ++c) {
      const float h = FGridHeights[static_cast<size_t>(r) * FNC + c];
      TCoord3D points[7];
      int32_t count = 0;
      for (const auto& s : kSteps) {
        const int32_t rr = r + s[0], cc = c + s[1];
        if (rr < 0 || rr >= FNR || cc < 0 || cc >= FNC) continue;
        points[count++] = {static_cast<float>(s[0] * t), static_cast<float>(s[1] * t),
                           FGridHeights[static_cast<size_t>(rr) * FNC + cc] - h};
      }
      // Inside the grid the first neighbour is repeated to close the fan, which is why points has
      // room for seven.
      if (count == 6) points[count++] = points[0];
      TCoord3D normal{0, 0, 0};
      PolygonNormal(normal, TCoord3D{0, 0, 0}, std::span<const TCoord3D>(points, static_cast<size_t>(count)));
      double length = std::sqrt(double{normal.x} * normal.x + double{normal.y} * normal.y + double{normal.z} * normal.z);
      double nx = 0, ny = 0;
      if (length > 0) {
        // The terrain's normal points up whichever way round the fan runs.
        const double sign = normal.z < 0 ? -1.0 : 1.0;
        nx = sign * normal.x / length, ny = sign * normal.y / length;
      }
      const auto pack = [](double v) {
        // Maps −1..1 to 0..65534, so that x and y fit into 16 bits each and 0 becomes exactly
        // 32767. A node whose fan has no area keeps 0, 0 and reads back as pointing straight up.
        return static_cast<uint32_t>(std::lround(std::clamp(v + 1.0, 0.0, 2.0) * 32767.0));
      };
      FGridNormals[static_cast<size_t>(r) * FNC + c] = (pack(nx) << 16) | pack(ny);
    }
}

TCoord3D TScenery::GridNormal(int32_t Node) const {
  // Undoes the packing of BuildGridNormals. z is not stored, as it follows from the unit length
  // and is not negative for terrain. Rounding can push x² + y² of a very steep normal just past 1;
  // the root would then fail, so a level normal of unit length is answered.
  const uint32_t w = FGridNormals[static_cast<size_t>(Node)];
  const double x = (w >> 16) / 32767.0 - 1, y = (w & 0xFFFF) / 32767.0 - 1;
  const double z2 = 1 - x * x - y * y;
  if (z2 >= 0) return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(std::sqrt(z2))};
  const double l = std::sqrt(x * x + y * y);
  return {static_cast<float>(x / l), static_cast<float>(y / l), 0.0f};
}

// The cache is keyed by the scenery's GUID and version (its name) and by
// the scenery file's size and time (inside), so that an edited scenery is
// rebuilt. It is opened without following links and replaced by renaming
// a complete temporary file, so a planted link or a crash mid-write never
// yields a wrong map; anything short or odd is rebuilt.
bool TScenery::ReadHeightMapCache() {
  struct stat scenery;
  if (::stat((FFolder + FFileName).c_str(), &scenery) != 0) return false;
  const int fd = ::open(HeightMapCacheFile().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t nodes = FGridHeights.size();
  bool ok = false;
  struct stat st;
  char signature[kCacheSignatureLength];
  TCacheKey key{};
  // The checks run from cheap to dear and stop at the first that fails. The exact length is 20
  // bytes of signature, 24 of key and 8 per node, so a 1025 × 1025 grid needs 8405044 bytes. A
  // failure after the heights have been read leaves the arrays overwritten, and the caller then
  // has to compute them anew.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) == kCacheSignatureLength + sizeof key + nodes * 8 &&
      ReadAll(fd, signature, sizeof signature) && std::memcmp(signature, kCacheSignature, sizeof signature) == 0 &&
      ReadAll(fd, &key, sizeof key) && key.Nodes == nodes && key.FileSize == static_cast<uint64_t>(scenery.st_size) &&
      key.FileTime == FileTimeNs(scenery) && ReadAll(fd, FGridHeights.data(), nodes * 4) &&
      ReadAll(fd, FGridNormals.data(), nodes * 4))
    ok = std::all_of(FGridHeights.begin(), FGridHeights.end(), [](float h) { return std::isfinite(h); });
  ::close(fd);
  return ok;
}

void TScenery::WriteHeightMapCache() const {
  struct stat scenery;
  if (::stat((FFolder + FFileName).c_str(), &scenery) != 0) return;
  // The result of creating the folder is not looked at: it usually exists, and if it is missing
  // after all, mkstemp fails and the map simply stays uncached.
  const std::string folder = IncludeTrailingPathDelimiter(GetCacheFolder());
  ::mkdir(ExcludeTrailingPathDelimiter(folder).c_str(), 0700);
  const std::string target = HeightMapCacheFile();
  // The temporary file is in the same folder as the target, since rename replaces a file in one
  // step only within a file system. mkstemp makes up a new name, so two programs writing at once
  // do not share a file.
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return;
  const size_t nodes = FGridHeights.size();
  const TCacheKey key{static_cast<uint32_t>(nodes), 0, static_cast<uint64_t>(scenery.st_size), FileTimeNs(scenery)};
  const bool ok = WriteAll(fd, kCacheSignature, kCacheSignatureLength) && WriteAll(fd, &key, sizeof key) &&
                  WriteAll(fd, FGridHeights.data(), nodes * 4) && WriteAll(fd, FGridNormals.data(), nodes * 4);
  // close comes first, so it runs in every case and can still report a failed write. The rename is
  // reached only with complete data; otherwise the temporary file is removed and the cache there
  // before stays.
  if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), target.c_str()) != 0) ::unlink(temp.c_str());
}

// ---------------------------------------------------------------- queries

float TScenery::GetHeight(double X, double Y) {
  if (FPatchSize > 0) {
    double gx = (X - FOriginX) / FPatchSize, gy = (Y - FOriginY) / FPatchSize;
    // A point exactly on the far edge belongs to the last patch: with 2 rows, gx = 2 becomes 1.
    // Without this the terrain's outer edge would count as lying outside.
    if (gx == FPatchRowCount) gx -= 1;
    if (gy == FPatchColCount) gy -= 1;
    if (gx >= 0 && gx < FPatchRowCount && gy >= 0 && gy < FPatchColCount) {
      TSceneryPatch& patch =
          *FPatches[static_cast<size_t>(static_cast<int64_t>(gx) * FPatchColCount + static_cast<int64_t>(gy))];
      if (patch.Failed()) return FailedPatchHeight(patch, X, Y);
      try {
        return patch.GetHeight(X, Y);
      } catch (const Exception& e) {
        // Logged once per patch: from now on the Failed test above answers from the height map
        // without trying the patch again.
        patch.MarkFailed();
        gLog(std::string(e.what()) + " Its heights now come from the scenery's height map.");
        return FailedPatchHeight(patch, X, Y);
      }
    }
  }
  // Points outside the patches, and NaN, which fails the comparisons above, get a fixed height
  // bent with the earth's curvature.
  return static_cast<float>(EarthCurvatureHeight(X, Y, kTerrainEarthRadius, kTerrainEarthRadius * kTerrainEarthRadius) + kOffTerrainHeight);
}

float TScenery::FailedPatchHeight(TSceneryPatch& Patch, double X, double Y) {
  (void)Patch;
  // The grid cell under the point, the far edges belonging to the last
  // cell (the point lies on the patch, so on the grid up to rounding).
  const double u = std::clamp((X - FOriginX) / FTileSize, 0.0, static_cast<double>(FNR - 1));
  const double v = std::clamp((Y - FOriginY) / FTileSize, 0.0, static_cast<double>(FNC - 1));
  const int32_t i = std::min(static_cast<int32_t>(u), FNR - 2), j = std::min(static_cast<int32_t>(v), FNC - 2);
  const double fu = u - i, fv = v - j;
  const float* h = &FGridHeights[static_cast<size_t>(i) * FNC + j];
  const double h00 = h[0], h10 = h[FNC], h01 = h[1], h11 = h[FNC + 1];
  const double grid = fu + fv <= 1 ? h00 + fu * (h10 - h00) + fv * (h01 - h00)
                                   : h11 + (1 - fu) * (h01 - h11) + (1 - fv) * (h10 - h11);
  // The grid map holds heights above the water on a flat earth: undo both.
  const double radius = kTerrainEarthRadius + FWaterLevel;
  return static_cast<float>(grid + FWaterLevel + EarthCurvatureHeight(X, Y, radius, radius * radius));
}

void TScenery::GetHeights(int32_t Count, TWaterSample* Samples) {
  for (int32_t i = Count - 1; i >= 0; --i) Samples[i].Height = GetHeight(Samples[i].x, Samples[i].y);
}

bool TScenery::FindGridTriangle(double X, double Y, int32_t& Cell, double& U, double& V) {
  // Finds the cell and the place within it; the caller picks the triangle by U + V. Unlike
  // GetHeight, it treats points on the far edges as outside.
  if (FNC == 0 || !(FTileSize > 0)) return false;
  const double u = (X - FOriginX) / FTileSize, v = (Y - FOriginY) / FTileSize;
  // The negated comparisons also turn NaN away. The upper limit is tested on doubles, before the
  // conversion, since a far-off position may not fit into 32 bits.
  if (!(u >= 0) || !(v >= 0)) return false;
  const double i = std::trunc(u), j = std::trunc(v);
  if (i >= FNR - 1 || j >= FNC - 1) return false;
  Cell = static_cast<int32_t>(i) * FNC + static_cast<int32_t>(j);
  U = u - i, V = v - j;
  return true;
}

float TScenery::GetGridHeight(double X, double Y) {
  int32_t cell;
  double fu, fv;
  if (!FindGridTriangle(X, Y, cell, fu, fv)) return kOffTerrainHeight;
  const float* h = FGridHeights.data();
  const double h00 = h[cell], h10 = h[cell + FNC], h01 = h[cell + 1], h11 = h[cell + FNC + 1];
  // The diagonal from h10 to h01 splits the cell, and each half is a plane through its three
  // corners. With h00 = 0, h10 = 1, h01 = 2 and h11 = 5 the point (0.75, 0.75) gives 5 + 0.25 × (2
  // − 5) + 0.25 × (1 − 5) = 3.25. On the diagonal both formulas agree, as (0.5, 0.5) gives 1.5
  // either way.
  if (fu + fv <= 1) return static_cast<float>(h00 + fu * (h10 - h00) + fv * (h01 - h00));
  return static_cast<float>(h11 + (1 - fu) * (h01 - h11) + (1 - fv) * (h10 - h11));
}

float TScenery::GetMinHeight() const {
  // Without patches there is nothing to compare, and FPatches[0] below would be out of bounds.
  if (FPatches.empty()) return kNoPatchMinHeight;
  float m = FPatches[0]->MinHeight();
  for (const auto& p : FPatches) m = std::min(m, p->MinHeight());
  return m;
}

void TScenery::CalcWaveExposure(std::vector<uint8_t>& Map, float Direction, float Fetch, float Depth) {
  const size_t nodes = FGridHeights.size();
  Map.assign(nodes, 0);
  if (nodes == 0) return;
  const TSweep w = MakeSweep(Direction);
  // What the exposure regains per node: TileSize / Fetch along an axis, 1.19 times that at 45°.
  // With 25 m tiles and a fetch of 5000 m it is 0.005, so 200 nodes take it from 0 to 1.
  const double d = std::sqrt(1 / std::max(std::fabs(w.k), std::fabs(w.s))) * FTileSize / Fetch;
  // Kept in doubles until the end, since gains smaller than one step of the 8-bit map would be
  // lost from node to node.
  std::vector<double> value(nodes, 0.0);
  Sweep(FNR, FNC, w, [&](int32_t node, int32_t ux, int32_t ud, int32_t uy, bool first) {
    const double height = FGridHeights[static_cast<size_t>(node)];
    if (height >= 0) return;  // land keeps 0
    const double depth = -height;
    double local = 1;
    if (depth < Depth) {
      const TCoord3D n = GridNormal(node);
      const double nz = std::max<double>(n.z, 1e-6);
      // The slope of the bottom along the direction: −n.x / n.z and −n.y / n.z are its slopes
      // along x and y. The lower limit on nz avoids dividing by zero at a level normal.
      const double rise = (-n.x / nz) * w.k + (-n.y / nz) * w.s;
      // Where the bottom rises ahead, shallow water limits the exposure to the share of Depth;
      // where it falls or is level, the limit grows to as much as 1.25. With Depth 10 m and 4 m of
      // water that is 0.4 or 1.15.
      if (rise > 0) local = depth > 0 ? depth / Depth : 0;
      else local = depth > 0 ? 1.25 - 0.25 * depth / Depth : 1.25;
    }
    // Outside the grid lies open water with full exposure. A land node keeps 0 in value, so the
    // water behind it starts low and recovers by d per node.
    const auto at = [&](int32_t i) { return i < 0 ? 1.0 : value[static_cast<size_t>(i)]; };
    value[static_cast<size_t>(node)] =
        first ? std::min(local, 1.0) : std::min(local, w.a * at(ux) + w.b * at(ud) + w.c * at(uy) + d);
  });
  for (size_t i = 0; i < nodes; ++i)
    Map[i] = static_cast<uint8_t>(std::clamp(std::lround(255 * value[i] / 1.25), 0L, 255L));
}

void TScenery::CalcWindShelter(std::vector<float>& Table, float Slope, float Rz) {
  const size_t nodes = FGridHeights.size();
  Table.assign(nodes, 0.0f);
  if (nodes == 0) return;
  const TSweep w = MakeSweep(Rz);
  // How far the sheltered height sinks per node. Slope 0.1 and 25 m tiles give 2.5 m along an
  // axis, so behind a lone 20 m hill the table reads 17.5, 15 and so on, and reaches 0 after 8
  // nodes.
  const double d = std::sqrt(1 / std::max(std::fabs(w.k), std::fabs(w.s))) * FTileSize * Slope;
  Sweep(FNR, FNC, w, [&](int32_t node, int32_t ux, int32_t ud, int32_t uy, bool) {
    const auto at = [&](int32_t i) { return i < 0 ? 0.0 : static_cast<double>(Table[static_cast<size_t>(i)]); };
    // Either the ground itself or what is left of the shelter from upwind, whichever is higher,
    // and not below 0, so open water without shelter reads 0. Table serves as input and output at
    // once, which works because upwind nodes are finished first.
    const double s = std::max<double>(FGridHeights[static_cast<size_t>(node)],
                                      w.a * at(ux) + w.b * at(ud) + w.c * at(uy) - d);
    Table[static_cast<size_t>(node)] = static_cast<float>(std::max(s, 0.0));
  });
}

void TScenery::SetViewDistance(float Distance) {
  if (Distance == FViewDistance) return;
  FViewDistance = Distance;
  // Half a patch's diagonal is added because a corner can be that much nearer than the centre.
  // Unloading waits for another 500 m, so a camera moving to and fro at the limit does not load
  // and unload a patch again and again. Squares are kept so that distances can be compared without
  // a root.
  const double load = 0.70710678 * FPatchSize + Distance;
  const double unload = load + 500;
  FLoadDistanceSqr = load * load;
  FUnloadDistanceSqr = unload * unload;
  FMesh.MarkChanged();
}

namespace {

// Buffer sizes of a budget: 2 n vertices (16-bit indices reach 65535 of
// them) and 6 n indices; at least one entry so that a budget of 0 still
// makes valid buffers.
int32_t TerrainVertexCapacity(int32_t Budget) {
  // A budget of 2000 gives 4000 vertices, one of 40000 would give 80000 and is held at 65535. The
  // product is taken in 64 bits so that a large budget does not overflow before the clamp.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{2} * Budget, 1, 0xFFFF));
}
int32_t TerrainIndexCapacity(int32_t Budget) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{6} * Budget, 3, int64_t{1} << 24));
}

}  // namespace

void TScenery::SetSceneryRes(int32_t N) {
  N = std::max(N, 0);
  FMesh.SetBudget(N, static_cast<int32_t>(FPatches.size()));
  FMesh.SetAppearance(FVertexAlphaMask, FTextureScale);
  // Buffers that exist are resized along with the mesh; those made later by CreateBuffers take
  // their size from the mesh's budget.
  if (FVertexBuffer) FVertexBuffer->SetCount(TerrainVertexCapacity(N));
  if (FIndexBuffer) FIndexBuffer->SetCount(TerrainIndexCapacity(N));
}

void TScenery::CreateBuffers() {
  TD3DFrame::CreateBuffers();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  const int32_t n = FMesh.Budget();
  // Dynamic, because RenderOpaque fills them anew each time it draws.
  FVertexBuffer = d3d->BufferManager().CreateVertexBufferDynamic(kTerrainFVF, TerrainVertexCapacity(n),
                                                                 sizeof(TTerrainVertex));
  FIndexBuffer = d3d->BufferManager().CreateIndexBufferDynamic(D3DFMT_INDEX16, TerrainIndexCapacity(n));
}

void TScenery::CreateStateBlocks() {
  TD3DFrame::CreateStateBlocks();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  TD3DStateBlockDesc desc;
  desc.Name = "Scenery";
  // Lit by the scene's lights with the vertex colour as ambient and
  // diffuse colour; the texture blends with the lit colour by the vertex
  // alpha (the scenery's alpha).
  desc.HasMaterial = true;
  desc.Material.Diffuse = {1, 1, 1, 1};
  desc.Material.Ambient = {1, 1, 1, 1};
  desc.SetColorVertex = true;
  desc.ColorVertex = true;
  desc.AmbientSource = D3DMCS_COLOR1;
  desc.DiffuseSource = D3DMCS_COLOR1;
  // With a texture the result is texture × alpha + lit colour × (1 − alpha); an Alpha of 200
  // leaves the texture about 22 %. Without one the lit colour is taken alone. The block also takes
  // the plain pointers to texture and buffers, so these must be loaded before it is made.
  desc.ColorOp = FTexture ? D3DTOP_BLENDDIFFUSEALPHA : D3DTOP_SELECTARG2;
  desc.ColorArg1 = D3DTA_TEXTURE;
  desc.ColorArg2 = D3DTA_DIFFUSE;
  desc.AlphaOp = D3DTOP_SELECTARG2;
  desc.AlphaArg2 = D3DTA_DIFFUSE;
  desc.Texture = FTexture.get();
  desc.FVF = kTerrainFVF;
  desc.VertexBuffer = FVertexBuffer.get();
  desc.IndexBuffer = FIndexBuffer.get();
  FStateBlock = d3d->StateBlockManager().CreateStateBlock(desc);
}

void TScenery::LoadTextures() {
  TD3DFrame::LoadTextures();
  TDirect3D* d3d = Direct3D();
  if (!d3d || FTextureFile.empty()) return;
  const std::string path = GetTexturesPath() + FTextureFile;
  // A missing file is no error: FTexture stays null and the terrain is drawn in its vertex
  // colours.
  if (FileExists(path)) FTexture = d3d->TextureManager().CreateTexture(path, D3DFMT_UNKNOWN, true, {});
}

void TScenery::ReleaseBuffers() {
  FIndexBuffer.reset();
  FVertexBuffer.reset();
  TD3DFrame::ReleaseBuffers();
}
void TScenery::ReleaseStateBlocks() {
  FStateBlock.reset();
  TD3DFrame::ReleaseStateBlocks();
}
void TScenery::ReleaseTextures() {
  FTexture.reset();
  TD3DFrame::ReleaseTextures();
}

void TScenery::Simulate(const TSimInfo& SimInfo) {
  TD3DFrame::Simulate(SimInfo);
  TDirect3D* d3d = Direct3D();
  TScene* scene = Scene();
  TCamera* camera = scene ? scene->ActiveCamera() : nullptr;
  // Without a device or an active camera there is no view to choose patches and triangles for, so
  // the terrain stays as it was.
  if (!d3d || !camera) return;
  TTerrainView view{};
  view.Camera = camera->WorldPosition();
  const TD3DMatrixDbl& m = d3d->Camera().ViewProjection();
  std::memcpy(view.ViewProjection, &m, sizeof view.ViewProjection);
  view.DepthRange = d3d->Camera().DepthRange();
  UpdateTerrain(view, SimInfo.DT);
}

void TScenery::RenderOpaque() {
  TD3DFrame::RenderOpaque();
  // Cleared first, so that the early returns below report nothing drawn.
  FDrawnVertices = FDrawnIndices = 0;
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FStateBlock || !FVertexBuffer || !FIndexBuffer) return;
  FMesh.Draw(FDrawVertices, FDrawIndices);
  // The mesh keeps within 2 n vertices and 6 n indices; the device buffers
  // are capped at what 16-bit indices reach, so a triangle beyond them is
  // left out rather than written past the end.
  const size_t vertexCap = static_cast<size_t>(FVertexBuffer->Count());
  const size_t vertexCount = std::min(FDrawVertices.size(), vertexCap);
  if (FDrawVertices.size() > vertexCap) {
    size_t kept = 0;
    for (size_t i = 0; i + 2 < FDrawIndices.size(); i += 3)
      if (FDrawIndices[i] < vertexCap && FDrawIndices[i + 1] < vertexCap && FDrawIndices[i + 2] < vertexCap) {
        std::copy_n(&FDrawIndices[i], 3, &FDrawIndices[kept]);
        kept += 3;
      }
    FDrawIndices.resize(kept);
  }
  // Cut to what the buffer holds and then to whole triangles: 10 indices become 9.
  const size_t indexCount =
      std::min(FDrawIndices.size(), static_cast<size_t>(FIndexBuffer->Count())) / 3 * 3;
  if (indexCount == 0 || vertexCount == 0) return;
  FStateBlock->Apply();
  // Discarding tells the driver that the old contents are not needed, so it need not wait for a
  // draw still reading them.
  void* vertices = FVertexBuffer->Lock(0, static_cast<int32_t>(vertexCount), D3DLOCK_DISCARD);
  if (!vertices) return;
  std::memcpy(vertices, FDrawVertices.data(), vertexCount * sizeof(TTerrainVertex));
  FVertexBuffer->Unlock();
  void* indices = FIndexBuffer->Lock(0, static_cast<int32_t>(indexCount), D3DLOCK_DISCARD);
  if (!indices) return;
  std::memcpy(indices, FDrawIndices.data(), indexCount * sizeof(uint16_t));
  FIndexBuffer->Unlock();
  d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(vertexCount), 0,
                            static_cast<uint32_t>(indexCount / 3));
  FDrawnVertices = static_cast<int32_t>(vertexCount);
  FDrawnIndices = static_cast<int32_t>(indexCount);
}

void TScenery::UpdateTerrain(const TTerrainView& View, float Step) {
  bool changed = false;
  for (size_t i = FPatches.size(); i-- > 0;) {
    TSceneryPatch& patch = *FPatches[i];
    try {
      // Update has to run for each patch, which |= ensures; a || would skip the rest once one had
      // changed. An exception is dealt with per patch, so one bad file does not stop the others or
      // the frame.
      changed |= patch.Update(View.Camera, Step);
    } catch (const Exception& e) {
      patch.MarkFailed();
      gLog(std::string(e.what()) + " Its heights now come from the scenery's height map.");
      changed = true;
    }
  }
  FMesh.Update(FPatches, FPatchColCount, View, changed);
}

void TScenery::BeginPatchLoad() {
  if (gBusyHook) gBusyHook(true);
}
void TScenery::EndPatchLoad() {
  if (gBusyHook) gBusyHook(false);
}

void TScenery::PatchBoundsChanged() {
  // Starts at 1, so FLargestError is at least 1 even with no patch loaded.
  uint16_t largest = 1;
  for (const auto& p : FPatches)
    if (p->Loaded()) largest = std::max(largest, p->LargestError());
  FLargestError = largest;
}

std::vector<uint8_t> LoadSceneryThumbnail(const std::string& Folder) {
  // Loads the complete scenery, height maps included, so this can take long on a first run, and a
  // scenery that fails to load throws here. The result is returned by value and outlives the local
  // scenery.
  TScenery scenery(nullptr, IncludeTrailingPathDelimiter(Folder) + "scenery.scn");
  return scenery.Thumbnail();
}
