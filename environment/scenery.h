// TScenery: one sailing area, loaded from its folder.
//
// A square grid of terrain patches (scenery_patch.h) with water around and
// between them, a chart, the magnetic variation and time zone of the area,
// its default air pressure and water level, and its buoys and placed 3D
// objects. The frame answers terrain heights for hulls, waves and wind,
// builds the whole-terrain height and normal maps (cached per user), the
// wave-exposure and wind-shelter maps, and is adopted by the environment
// root scene as its scenery (ISceneryLink).
//
// Folder layout (names from the file go through the content path resolver
// and may not leave the folder): "scenery.scn", the patch files
// "XXXXXXXX.spc", "chart.bmp", "textures/", "objects/", "buoys/".
//
// Axes: x north, y east, z up, metres; the scene origin is the centre of
// the grid. Grid node (r, c) lies at (origin x + r t, origin y + c t) and
// has index r NC + c, with NC = PatchColCount n + 1 nodes per row.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/formats/scenery_properties.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "environment/scenery_link.h"
#include "environment/scenery_patch.h"
#include "environment/scenery_types.h"
#include "environment/terrain_mesh.h"
#include "foundation/lang.h"
#include "foundation/single_list.h"

// Limits on what a scenery file may ask for, so that a hostile file gets
// an error instead of exhausting memory.
inline constexpr int32_t kMaxPatchesPerSide = 4096;
inline constexpr int32_t kMaxTilesPerPatch = 1024;
inline constexpr int64_t kMaxGridNodes = int64_t{1} << 24;

// The height answered below the water outside the terrain, m.
inline constexpr float kOffTerrainHeight = -111.111f;
// TScenery.GetMinHeight without patches.
inline constexpr float kNoPatchMinHeight = 2147483648.0f;

// The 53 time zones by index (tzGMT = 16); offsets from UTC in hours.
inline constexpr int32_t kTimeZoneCount = 53;
float TimeZoneOffset(int32_t Zone) noexcept;

// A buoy of the scenery file: its file (resolved inside "buoys/") and its
// position in the scene.
struct TSceneryBuoyEntry {
  std::string FileName;
  TCoord3DDbl Position;
};

// Receives the scenery's reports that do not stop the run (a patch that
// failed after the scenery was built); the default writes to stderr.
using TSceneryLog = void (*)(const std::string& Line);
void SetSceneryLog(TSceneryLog Log);

class TD3DIndexBufferDynamic;
class TD3DStateBlock;
class TD3DTexture;
class TD3DVertexBufferDynamic;

// The terrain's vertex format: position, normal, diffuse colour, one
// texture coordinate pair (36 bytes, TTerrainVertex).
inline constexpr uint32_t kTerrainFVF = 0x152;

class TScenery : public TD3DFrame, public ISceneryReadTarget, public ISceneryLink, public ISceneryPatchHost {
  KV_CLASS(TScenery, TD3DFrame)
 public:
  explicit TScenery(TComponent* AOwner);
  // Reads FileName (the folder's "scenery.scn"): the header, the body, the
  // terrain and the height maps. Raises the reader's errors, ESceneryError
  // for a terrain the file describes badly or a patch that cannot be read,
  // EContentPathError for a name that leaves the folder.
  TScenery(TComponent* AOwner, const std::string& FileName);
  ~TScenery() override;

  // ---- published properties
  int32_t PatchColCount() const noexcept { return FPatchColCount; }
  void SetPatchColCount(int32_t Value);
  int32_t PatchRowCount() const noexcept { return FPatchRowCount; }
  void SetPatchRowCount(int32_t Value);
  uint8_t Alpha() const noexcept { return FAlpha; }
  void SetAlpha(uint8_t Value);
  float AirPressure() override { return FAirPressure; }
  void SetAirPressure(float Value);
  // The full path of the folder's "chart.bmp" when it exists, else empty;
  // the stored text is kept only for the file.
  std::string ChartFile() const;
  void SetChartFile(const std::string& Value) { FChartFile = Value; }
  bool CliffEnabled() const noexcept { return FCliffEnabled; }
  void SetCliffEnabled(bool Value) noexcept { FCliffEnabled = Value; }
  float CliffThreshold() const noexcept { return FCliffThreshold; }
  void SetCliffThreshold(float Value) noexcept { FCliffThreshold = Value; }
  uint32_t CliffColor() const noexcept { return FCliffColor; }
  void SetCliffColor(uint32_t Value) noexcept { FCliffColor = Value; }
  // Live only while the file is read; none afterwards.
  THeightColorList* HeightColors() const noexcept { return FHeightColors; }
  THeightColorList* HeightColorsChart() const noexcept { return FHeightColorsChart; }
  float MgnVariation() const noexcept override { return FMgnVariation; }
  void SetMgnVariation(float Value);
  int32_t MgnRefYear() const noexcept { return FMgnRefYear; }
  void SetMgnRefYear(int32_t Value);
  float MgnAnnualDrift() const noexcept { return FMgnAnnualDrift; }
  void SetMgnAnnualDrift(float Value);
  const std::string& TextureFile() const noexcept { return FTextureFile; }
  void SetTextureFile(const std::string& Value);
  float TextureSize() const noexcept { return FTextureSize; }
  void SetTextureSize(float Value);
  int32_t TilesPerPatch() const noexcept { return FTilesPerPatch; }
  void SetTilesPerPatch(int32_t Value);
  float TileSize() const noexcept { return FTileSize; }
  void SetTileSize(float Value);
  int32_t TimeZone() override { return FTimeZone; }
  void SetTimeZone(int32_t Value);
  float TimeZoneHours() const noexcept { return FTimeZoneHours; }
  float Viscosity() const noexcept { return FViscosity; }
  void SetViscosity(float Value);
  float WaterLevel() override { return FWaterLevel; }
  void SetWaterLevel(float Value);
  std::string WaterTextureFile() override { return FWaterTextureFile; }
  void SetWaterTextureFile(const std::string& Value);
  float WaterTextureSize() const noexcept { return FWaterTextureSize; }
  void SetWaterTextureSize(float Value);
  uint8_t WaterTextureAlpha() const noexcept { return FWaterTextureAlpha; }
  void SetWaterTextureAlpha(uint8_t Value);
  kvlib::IGeodeticCalibration* ChartCalibration() const noexcept { return FChartCalibration; }
  // The thumbnail as its file bytes (a bitmap file); empty without one.
  const std::vector<uint8_t>& Thumbnail() const noexcept { return FThumbnail; }

  // ---- ISceneryReadTarget
  void SetDefaultBoatPos(double X, double Y) override;
  void SetDefaultBoatRz(float Value) override;
  void SetDEMRef(const kvlib::SGeodeticRef& Ref) override { FDEMRef = Ref; }
  void AddBuoy(const std::string& FileName, const TCoord3DDbl& Position) override;
  void AddObject(const std::string& FileName, const std::string& Description,
                 const TD3DMatrixDbl& Matrix) override;
  void SetPatchMaxList(TSingleList* List) override;
  void SetPatchMinList(TSingleList* List) override;
  kvlib::IGeodeticCalibration* GetChartCalibration() override { return FChartCalibration; }
  void LoadThumbnail(TStream& Stream) override;
  void RebuildTerrain() override;

  // ---- ISceneryLink
  bool FindGridTriangle(double X, double Y, int32_t& Cell, double& U, double& V) override;
  int32_t GridRowLength() override { return FNC; }
  int32_t GridNodeCount() override { return FNC * FNR; }
  float GetHeight(double X, double Y) override;
  float GetMeanDepth() override { return std::fabs(GetMinHeight()) * 0.5f; }
  void CalcAttenuation(std::vector<uint8_t>& Map, float GridScale, float Reach, float Rz) override {
    CalcWaveExposure(Map, Rz, Reach, GridScale);
  }
  void CalcWindShelter(std::vector<float>& Table, float Slope, float Rz) override;
  void SetViewDistance(float Distance) override;
  kvlib::SGeoCoord3D GeoOrigin() override;

  // ---- queries
  // Heights into the samples' surface heights, last to first.
  void GetHeights(int32_t Count, TWaterSample* Samples);
  // The grid height map at a point (heights above the water on a flat
  // earth), −111.111 off the grid.
  float GetGridHeight(double X, double Y);
  float GetMinHeight() const;
  // Wave exposure per node: 0 on land, 255 / 1.25 × the share of the wave
  // that survives. Direction rad, Fetch and Depth m.
  void CalcWaveExposure(std::vector<uint8_t>& Map, float Direction, float Fetch, float Depth);
  // Index 1..8; raises EListError otherwise.
  const std::string& GetDescription(int32_t Index) const;
  const TLangText& Descriptions() const noexcept { return FDescriptions; }
  const TGUID& GUID() const noexcept { return FGUID; }
  uint32_t Version() const noexcept { return FVersion; }
  const std::string& FolderPath() const noexcept { return FFolder; }
  std::string GetTexturesPath() const { return FFolder + "textures/"; }
  void GetResourcePath(TComponent* Asker, int32_t Kind, std::string& Path) override;
  const kvlib::SGeodeticRef& DEMRef() const noexcept { return FDEMRef; }
  double DefaultBoatX() const noexcept { return FDefaultBoatX; }
  double DefaultBoatY() const noexcept { return FDefaultBoatY; }
  float DefaultBoatRz() const noexcept { return FDefaultBoatRz; }
  TBoatPlace DefaultBoatPlace() override { return {FDefaultBoatX, FDefaultBoatY, FDefaultBoatRz}; }
  const std::vector<TSceneryBuoyEntry>& Buoys() const noexcept { return FBuoys; }
  // The buoy frames, children of the scenery, in file order.
  int32_t GetBuoyCount() const noexcept { return static_cast<int32_t>(FBuoyFrames.size()); }
  TD3DFrame* GetBuoy(int32_t Index) const;
  TD3DFrame* GetObject(int32_t Index) const;
  int32_t GetObjectCount() const noexcept { return static_cast<int32_t>(FObjects.size()); }
  float ViewDistance() const noexcept { return FViewDistance; }
  int32_t PatchCount() const noexcept { return static_cast<int32_t>(FPatches.size()); }
  TSceneryPatch& Patch(int32_t Index) const { return *FPatches.at(static_cast<size_t>(Index)); }
  const std::vector<float>& GridHeights() const noexcept { return FGridHeights; }
  const std::vector<uint32_t>& GridNormals() const noexcept { return FGridNormals; }
  // The unpacked grid normal of a node.
  TCoord3D GridNormal(int32_t Node) const;
  double OriginX() const noexcept { return FOriginX; }
  double OriginY() const noexcept { return FOriginY; }
  double PatchSize() const noexcept { return FPatchSize; }
  bool Changed() const noexcept { return FChanged; }
  // Where the height-map cache of this scenery lives, and whether the last
  // build read it.
  std::string HeightMapCacheFile() const;
  bool HeightMapsFromCache() const noexcept { return FHeightMapsFromCache; }
  uint16_t LargestError() const noexcept { return FLargestError; }

  // ---- level of detail
  // The triangle budget (0: the terrain is not refined); discards the mesh.
  void SetSceneryRes(int32_t N);
  int32_t SceneryRes() const noexcept { return FMesh.Budget(); }
  // One frame: patches load and unload by their distance from the camera,
  // then the mesh adapts. A patch that fails to load is reported once and
  // answered from the grid map from then on.
  void UpdateTerrain(const TTerrainView& View, float Step);
  // The terrain mesh to draw, as an indexed triangle list.
  void DrawTerrain(std::vector<TTerrainVertex>& Vertices, std::vector<uint16_t>& Indices) {
    FMesh.Draw(Vertices, Indices);
  }
  const TTerrainMesh& Mesh() const noexcept { return FMesh; }
  // Of the last draw: vertices and indices written to the device buffers.
  int32_t DrawnVertexCount() const noexcept { return FDrawnVertices; }
  int32_t DrawnIndexCount() const noexcept { return FDrawnIndices; }

  // ---- frame overrides: the terrain follows the active camera every
  // frame and draws as one indexed triangle list.
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void LoadTextures() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void ReleaseTextures() override;
  void Simulate(const TSimInfo& SimInfo) override;
  void RenderOpaque() override;

  // The hourglass hook around patch loads; the simulator sets it.
  using TBusyHook = void (*)(bool Busy);
  static void SetBusyHook(TBusyHook Hook) noexcept;

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void RemoveDXComponent(TDXComponent* Child) override;

  // ---- ISceneryPatchHost
  double PatchLoadDistanceSqr() override { return FLoadDistanceSqr; }
  double PatchUnloadDistanceSqr() override { return FUnloadDistanceSqr; }
  void BeginPatchLoad() override;
  void EndPatchLoad() override;
  void PatchBoundsChanged() override;
  void PatchUnloaded(TSceneryPatch&) override { FMesh.MarkChanged(); }

 private:
  void LoadFromFile(const std::string& FileName);
  void CheckReading() const;
  void MarkChanged() noexcept { FChanged = true; }
  void BuildPatches();
  void BuildHeightMaps();
  void SampleGridHeights();
  void BuildGridNormals();
  bool ReadHeightMapCache();
  void WriteHeightMapCache() const;
  float FailedPatchHeight(TSceneryPatch& Patch, double X, double Y);
  void FreeAll();

  // Published values.
  int32_t FPatchColCount = 0, FPatchRowCount = 0;
  uint8_t FAlpha = 200;
  float FAirPressure = 101325.0f;
  std::string FChartFile;
  bool FCliffEnabled = false;
  float FCliffThreshold = 0.7853982f;
  uint32_t FCliffColor = 0xC0C0C0;
  THeightColorList* FHeightColors = nullptr;
  THeightColorList* FHeightColorsChart = nullptr;
  float FMgnVariation = 0;
  int32_t FMgnRefYear = 0;
  float FMgnAnnualDrift = 0;
  std::string FTextureFile;
  float FTextureSize = 0;
  int32_t FTilesPerPatch = 0;
  float FTileSize = 0, FInvTileSize = 0;
  int32_t FTimeZone = 16;
  float FTimeZoneHours = 0;
  float FViscosity = 1000.0f;
  float FWaterLevel = 0;
  std::string FWaterTextureFile;
  float FWaterTextureSize = 100.0f;
  uint8_t FWaterTextureAlpha = 80;
  kvlib::IGeodeticCalibration* FChartCalibration = nullptr;
  std::vector<uint8_t> FThumbnail;

  // Derived and further state.
  uint32_t FVertexAlphaMask = 0;
  int32_t FTextureRepeat = 1;
  float FTextureScale = 0;
  bool FReading = false;
  bool FChanged = false;
  std::string FFolder, FFileName;
  TGUID FGUID{};
  uint32_t FVersion = 0;
  TLangText FDescriptions;
  kvlib::SGeodeticRef FDEMRef{};
  double FDefaultBoatX = 0, FDefaultBoatY = 0;
  float FDefaultBoatRz = 0;
  std::vector<TSceneryBuoyEntry> FBuoys;
  std::vector<TD3DFrame*> FObjects;
  std::vector<TD3DFrame*> FBuoyFrames;
  std::unique_ptr<TSingleList> FPatchMaxList, FPatchMinList;
  std::vector<std::unique_ptr<TSceneryPatch>> FPatches;
  double FPatchSize = 0, FOriginX = 0, FOriginY = 0;
  int32_t FNC = 0, FNR = 0;
  std::vector<float> FGridHeights;
  std::vector<uint32_t> FGridNormals;
  bool FHeightMapsFromCache = false;
  float FViewDistance = 0;
  double FLoadDistanceSqr = 0, FUnloadDistanceSqr = 0;
  uint16_t FLargestError = 1;
  TTerrainMesh FMesh{0};

  // Drawing resources; the state block refers to the others, so it goes
  // first.
  std::unique_ptr<TD3DTexture> FTexture;
  std::unique_ptr<TD3DVertexBufferDynamic> FVertexBuffer;
  std::unique_ptr<TD3DIndexBufferDynamic> FIndexBuffer;
  std::unique_ptr<TD3DStateBlock> FStateBlock;
  std::vector<TTerrainVertex> FDrawVertices;
  std::vector<uint16_t> FDrawIndices;
  int32_t FDrawnVertices = 0, FDrawnIndices = 0;
};

// The thumbnail bitmap file of the scenery in Folder (the scenery
// selection list); the scenery's errors pass unchanged.
std::vector<uint8_t> LoadSceneryThumbnail(const std::string& Folder);

// Registers TScenery with the class registry (for the scenery file's
// object body). Further calls do nothing.
void RegisterSceneryClasses();
