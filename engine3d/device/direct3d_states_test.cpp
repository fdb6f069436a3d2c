// Render states of the device owner: the default state after creation and
// reset, fog and z-buffer choices by capability, the cache, the filter
// helpers and the internal state blocks of the 2D pass.
#include "engine3d/device/direct3d.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine3d/device/device_test_support.h"

namespace {

// Drives TDirect3D through creation, setters, filter helpers and the 2D pass, then reads the
// states back from the device to compare them. RS and TSS start from a marker value, so a read
// that writes nothing does not pass as a plausible state. AdapterWith builds the hardware for the
// fog and z-buffer suites, where each row pairs a setup with the states it must lead to. Tests
// that count calls use the rig's log and clear it after the setup when only later calls matter.
uint32_t RS(TDirect3D& d3d, D3DRENDERSTATETYPE s) {
  uint32_t v = 0xDEADBEEF;
  d3d.DeviceInterface()->GetRenderState(s, v);
  return v;
}

uint32_t TSS(TDirect3D& d3d, uint32_t stage, D3DTEXTURESTAGESTATETYPE t) {
  uint32_t v = 0xDEADBEEF;
  d3d.DeviceInterface()->GetTextureStageState(stage, t, v);
  return v;
}

// The raster capabilities replace the default ones instead of being added to them, so a bit the
// caller leaves out is off. The list is taken by value and moved into the adapter.
TFakeAdapter AdapterWith(uint32_t rasterCaps, std::vector<D3DFORMAT> depths) {
  TFakeAdapter a;
  a.Caps = DefaultGfxCaps();
  a.Caps.RasterCaps = rasterCaps;
  a.Modes = {{800, 600, 60, D3DFMT_X8R8G8B8}};
  a.DepthFormats = std::move(depths);
  return a;
}

TEST(Direct3DStates, DefaultsAfterCreation) {
  TDeviceRig rig;
  // Set before any device exists, so it reaches the device only if creation writes out the cached
  // value.
  rig.D3D.SetAmbient(0xFF202020u);
  rig.Create();
  const struct {
    D3DRENDERSTATETYPE state;
    uint32_t value;
  } table[] = {
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_ALPHAREF, 0},
      {D3DRS_ALPHATESTENABLE, 0},
      {D3DRS_AMBIENT, 0xFF202020u},
      {D3DRS_BLENDOP, D3DBLENDOP_ADD},
      {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
      {D3DRS_DITHERENABLE, 0},  // a 32-bit back buffer
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_FOGENABLE, 0},
      {D3DRS_FOGDENSITY, FloatToStateValue(1.0f)},
      {D3DRS_FOGEND, FloatToStateValue(1.0f)},
      {D3DRS_RANGEFOGENABLE, 1},
      {D3DRS_LIGHTING, 1},
      {D3DRS_SPECULARENABLE, 1},
      {D3DRS_ZENABLE, D3DZB_TRUE},
      {D3DRS_ZWRITEENABLE, 1},
  };
  for (const auto& row : table) EXPECT_EQ(RS(rig.D3D, row.state), row.value) << "render state " << row.state;
  for (uint32_t stage = 0; stage < 8; ++stage) {
    EXPECT_EQ(TSS(rig.D3D, stage, D3DTSS_MAGFILTER), D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(TSS(rig.D3D, stage, D3DTSS_MINFILTER), D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(TSS(rig.D3D, stage, D3DTSS_MIPFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(TSS(rig.D3D, stage, D3DTSS_MAXANISOTROPY), 16u);
    EXPECT_EQ(TSS(rig.D3D, stage, D3DTSS_ADDRESSU), D3DTADDRESS_WRAP);
    EXPECT_EQ(TSS(rig.D3D, stage, D3DTSS_TEXCOORDINDEX), stage);
  }
}

// The last two members are the expected fog modes; in each row used below one of them is
// D3DFOG_NONE.
struct TFogCase {
  bool tableFog;
  uint8_t mode;
  uint32_t table, vertex;
};

class Direct3DFog : public ::testing::TestWithParam<TFogCase> {};

TEST_P(Direct3DFog, LinearFogIsAlwaysVertexFog) {
  const TFogCase& c = GetParam();
  // The fog range bit is left out on purpose, which is why the test expects range fog to stay 0.
  const uint32_t caps = D3DPRASTERCAPS_FOGVERTEX | (c.tableFog ? D3DPRASTERCAPS_FOGTABLE : 0);
  TDeviceRig rig({AdapterWith(caps, {D3DFMT_D24S8})});
  rig.Create();
  // SetFogMode ignores an unchanged value, so a different mode goes first: 2 before mode 1, and 1
  // before modes 0 and 2. The second call then has to write both fog states.
  rig.D3D.SetFogMode(c.mode == 1 ? 2 : 1);
  rig.D3D.SetFogMode(c.mode);
  EXPECT_EQ(RS(rig.D3D, D3DRS_FOGTABLEMODE), c.table);
  EXPECT_EQ(RS(rig.D3D, D3DRS_FOGVERTEXMODE), c.vertex);
  EXPECT_EQ(RS(rig.D3D, D3DRS_RANGEFOGENABLE), 0u);
}

// The first row is the special one: table fog is available, yet linear mode still goes to the
// vertex stage.
INSTANTIATE_TEST_SUITE_P(Modes, Direct3DFog,
                         ::testing::Values(TFogCase{true, 0, D3DFOG_NONE, D3DFOG_LINEAR},
                                           TFogCase{true, 1, D3DFOG_EXP, D3DFOG_NONE},
                                           TFogCase{true, 2, D3DFOG_EXP2, D3DFOG_NONE},
                                           TFogCase{false, 0, D3DFOG_NONE, D3DFOG_LINEAR},
                                           TFogCase{false, 1, D3DFOG_NONE, D3DFOG_EXP},
                                           TFogCase{false, 2, D3DFOG_NONE, D3DFOG_EXP2}));

// The first three members are the setup. The expected type is compared both with the owner's own
// record and with the state on the device.
struct TZCase {
  TDirect3DOptions options;
  bool wbufferCaps;
  D3DFORMAT depth;
  D3DZBUFFERTYPE expected;
};

class Direct3DZBuffer : public ::testing::TestWithParam<TZCase> {};

TEST_P(Direct3DZBuffer, WBufferingFollowsOptionsCapsAndDepthBits) {
  const TZCase& c = GetParam();
  TDeviceRig rig({AdapterWith(c.wbufferCaps ? D3DPRASTERCAPS_WBUFFER : 0, {c.depth})});
  // The options come before the creation, so the first choice of buffer type already takes them
  // into account.
  rig.D3D.SetOptions(c.options);
  rig.Create();
  EXPECT_EQ(rig.D3D.ZBufferType(), c.expected);
  EXPECT_EQ(RS(rig.D3D, D3DRS_ZENABLE), c.expected);
  // Switching off writes D3DZB_FALSE whichever type was chosen.
  rig.D3D.SetZEnable(false);
  EXPECT_EQ(RS(rig.D3D, D3DRS_ZENABLE), D3DZB_FALSE);
}

// The first and third rows differ only in doNoW16, which decides whether a 16-bit depth buffer may
// be a w-buffer. The last two rows each take away one requirement, the capability and then the
// option.
INSTANTIATE_TEST_SUITE_P(
    Table, Direct3DZBuffer,
    ::testing::Values(TZCase{{doWBuffer, doNoW16}, true, D3DFMT_D16, D3DZB_TRUE},
                      TZCase{{doWBuffer, doNoW16}, true, D3DFMT_D24X8, D3DZB_USEW},
                      TZCase{{doWBuffer}, true, D3DFMT_D16, D3DZB_USEW},
                      TZCase{{doWBuffer, doNoW16}, false, D3DFMT_D24X8, D3DZB_TRUE},
                      TZCase{{}, true, D3DFMT_D24X8, D3DZB_TRUE}));

TEST(Direct3DStates, CachedStatesAreSentOnceAndWithoutADeviceAtTheNextRestore) {
  TDeviceRig rig;
  rig.D3D.SetZWriteEnable(false);
  rig.D3D.SetFogColor(0xFF112233u);
  // Both setters ran without a device, so only their members changed.
  EXPECT_EQ(rig.Log().Count("SetRenderState"), 0u);
  rig.Create();
  EXPECT_EQ(RS(rig.D3D, D3DRS_ZWRITEENABLE), 0u);
  EXPECT_EQ(RS(rig.D3D, D3DRS_FOGCOLOR), 0xFF112233u);
  rig.Log().Clear();
  rig.D3D.SetFillMode(D3DFILL_WIREFRAME);
  rig.D3D.SetFillMode(D3DFILL_WIREFRAME);
  // The numbers are D3DRS_FILLMODE, 8, and D3DFILL_WIREFRAME, 2. Two equal calls leave one entry
  // because the second matches the cache.
  EXPECT_EQ(rig.Log().Texts("SetRenderState"), (std::vector<std::string>{"SetRenderState(8, 2)"}));
  rig.D3D.ToggleWireframe();
  EXPECT_EQ(rig.D3D.FillMode(), D3DFILL_SOLID);
  rig.D3D.ToggleWireframe();
  EXPECT_EQ(rig.D3D.FillMode(), D3DFILL_WIREFRAME);
  rig.D3D.ToggleShading();
  EXPECT_EQ(rig.D3D.ShadeMode(), D3DSHADE_FLAT);
  rig.D3D.ToggleShading();
  EXPECT_EQ(rig.D3D.ShadeMode(), D3DSHADE_GOURAUD);
  // Creation starts solid and Gouraud whatever was set before.
  rig.D3D.Finalize();
  // The mode was left at wireframe by the toggles above, so reading solid afterwards shows that
  // creation set it anew.
  rig.D3D.Initialize();
  EXPECT_EQ(RS(rig.D3D, D3DRS_FILLMODE), D3DFILL_SOLID);
}

TEST(Direct3DStates, TemporaryFiltersTouchOnlyStageZeroAndGoBackToPoint) {
  TDeviceRig rig;
  rig.Create();
  // The mip index of 0 asks for no change, so that filter must still be linear both here and after
  // the restore.
  rig.D3D.SetTextureFilters(1, 1, 0);
  EXPECT_TRUE(rig.D3D.FiltersChanged());
  EXPECT_EQ(TSS(rig.D3D, 0, D3DTSS_MAGFILTER), D3DTEXF_LINEAR);
  EXPECT_EQ(TSS(rig.D3D, 0, D3DTSS_MINFILTER), D3DTEXF_LINEAR);
  EXPECT_EQ(TSS(rig.D3D, 0, D3DTSS_MIPFILTER), D3DTEXF_LINEAR);
  EXPECT_EQ(TSS(rig.D3D, 1, D3DTSS_MAGFILTER), D3DTEXF_ANISOTROPIC);
  rig.D3D.RestoreTextureFilters();
  EXPECT_FALSE(rig.D3D.FiltersChanged());
  EXPECT_EQ(TSS(rig.D3D, 0, D3DTSS_MAGFILTER), D3DTEXF_POINT);
  EXPECT_EQ(TSS(rig.D3D, 0, D3DTSS_MINFILTER), D3DTEXF_POINT);
  EXPECT_EQ(TSS(rig.D3D, 0, D3DTSS_MIPFILTER), D3DTEXF_LINEAR);
  // Index 1 is point in the mip table, although the same index is linear for the other two
  // filters. Unlike the temporary helpers, this setter reaches all stages.
  rig.D3D.SetMipFilter(1);
  for (uint32_t stage = 0; stage < 8; ++stage) EXPECT_EQ(TSS(rig.D3D, stage, D3DTSS_MIPFILTER), D3DTEXF_POINT);
}

TEST(Direct3DStates, ElevenInternalBlocksLiveFromRestoreToInvalidate) {
  TDeviceRig rig;
  rig.Create();
  std::vector<uint32_t> handles;
  for (int i = 0; i < InternalBlockCount; ++i) {
    handles.push_back(rig.D3D.InternalBlock(TD3DInternalBlock(i)));
    EXPECT_NE(handles.back(), 0u);
  }
  // std::unique drops only neighbouring duplicates, so the handles are sorted first. It returns
  // the end when all of them differ.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end());
  rig.Log().Clear();
  rig.D3D.Finalize();
  EXPECT_EQ(rig.Log().Count("DeleteStateBlock"), 11u);
  // Finalize must also forget the handles, not only delete the blocks on the device.
  EXPECT_EQ(rig.D3D.InternalBlock(TD3DInternalBlock::MeshOpaqueBlock), 0u);
}

TEST(Direct3DStates, TheTwoDPassSetsItsStatesAndTheFrameEndPutsThemBack) {
  TDeviceRig rig;
  rig.Create();
  ASSERT_TRUE(rig.D3D.BeginScene3D());
  // Fog is switched on so that the 0 read during the 2D pass can only come from the overlay, and
  // the 1 after the frame only from putting the state back.
  rig.D3D.SetFogEnable(true);
  rig.D3D.Begin2D();
  EXPECT_EQ(RS(rig.D3D, D3DRS_ZENABLE), D3DZB_FALSE);
  EXPECT_EQ(RS(rig.D3D, D3DRS_FOGENABLE), 0u);
  EXPECT_EQ(RS(rig.D3D, D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(TSS(rig.D3D, 0, D3DTSS_MAGFILTER), D3DTEXF_POINT);
  uint32_t fvf = 0;
  rig.D3D.DeviceInterface()->GetVertexShader(fvf);
  // 0x144 is D3DFVF_XYZRHW (0x004), D3DFVF_DIFFUSE (0x040) and D3DFVF_TEX1 (0x100).
  EXPECT_EQ(fvf, 0x144u);
  EXPECT_EQ(rig.D3D.FrameStage(), 1);
  rig.D3D.EndFrame();
  EXPECT_EQ(RS(rig.D3D, D3DRS_ZENABLE), D3DZB_TRUE);
  EXPECT_EQ(RS(rig.D3D, D3DRS_FOGENABLE), 1u);
  EXPECT_EQ(TSS(rig.D3D, 0, D3DTSS_MAGFILTER), D3DTEXF_ANISOTROPIC);
  EXPECT_EQ(rig.D3D.FrameStage(), 0);
}

TEST(Direct3DStates, MeshBlocksDifferOnlyInBlendingAndTheAlphaOperation) {
  TDeviceRig rig;
  rig.Create();
  IGfxDevice& d = *rig.D3D.DeviceInterface();
  // Gives the alpha operation a known value that the transparent block must leave alone. That
  // block is applied first, because the opaque one overwrites the operation.
  d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  rig.D3D.ApplyInternalBlock(TD3DInternalBlock::MeshTransparentBlock);
  EXPECT_EQ(RS(rig.D3D, D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(TSS(rig.D3D, 0, D3DTSS_ALPHAOP), D3DTOP_MODULATE);
  rig.D3D.ApplyInternalBlock(TD3DInternalBlock::MeshOpaqueBlock);
  EXPECT_EQ(RS(rig.D3D, D3DRS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(RS(rig.D3D, D3DRS_COLORVERTEX), 0u);
  EXPECT_EQ(TSS(rig.D3D, 0, D3DTSS_ALPHAOP), D3DTOP_SELECTARG2);
  uint32_t fvf = 0;
  d.GetVertexShader(fvf);
  // 0x112 is D3DFVF_XYZ (0x002), D3DFVF_NORMAL (0x010) and D3DFVF_TEX1 (0x100).
  EXPECT_EQ(fvf, 0x112u);
}

}  // namespace
