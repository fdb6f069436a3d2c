// Named state blocks: what a description records (the skip rules of the
// stage-0 arguments), when blocks are recorded, and that a reset or a
// resource change records them again with the current device objects.
#include "engine3d/device/d3d_stateblocks.h"

#include <gtest/gtest.h>

#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/device_test_support.h"
#include "platform/graphics/recording_device.h"

namespace {

using Texts = std::vector<std::string>;

// The calls recorded between the last BeginStateBlock and EndStateBlock.
Texts RecordedCalls(const TRecordingLog& log) {
  Texts all = log.Texts(), out;
  size_t begin = 0;
  // Each later BeginStateBlock moves begin forward, so after two recordings only the second one is
  // returned. If there is none, begin stays 0 and the result starts at the first logged call.
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == "BeginStateBlock()") begin = i + 1;
  for (size_t i = begin; i < all.size() && all[i] != "EndStateBlock()"; ++i) out.push_back(all[i]);
  return out;
}

// One pair of stage-0 operations and the stage state calls it must record, in order. The alpha
// blend call that precedes them is added by the test.
struct TSkipCase {
  uint32_t colorOp, alphaOp;
  Texts expected;
};

class D3DStateBlockSkip : public ::testing::TestWithParam<TSkipCase> {};

// Uses a bare manager on a recording device. Initialize and Restore run first, because
// CreateStateBlock records at once only on a restored manager; otherwise the log would hold no
// recording to compare.
TEST_P(D3DStateBlockSkip, StageArgumentsAreRecordedOnlyWhereTheOperationReadsThem) {
  auto log = std::make_shared<TRecordingLog>();
  auto device = CreateRecordingDevice(log);
  TD3DStateBlockManager manager;
  manager.Initialize(*device);
  manager.Restore();
  TD3DStateBlockDesc d;
  // The four arguments are the same in each case, so a call missing from the log can only come
  // from the operation chosen. The whole list is compared, so an extra call or a changed order
  // fails as well.
  d.ColorOp = GetParam().colorOp;
  d.ColorArg1 = D3DTA_TEXTURE;
  d.ColorArg2 = D3DTA_DIFFUSE;
  d.AlphaOp = GetParam().alphaOp;
  d.AlphaArg1 = D3DTA_TEXTURE;
  d.AlphaArg2 = D3DTA_DIFFUSE;
  auto block = manager.CreateStateBlock(d);
  Texts expected{"SetRenderState(27, 0)"};  // alpha blending is always recorded
  for (const std::string& s : GetParam().expected) expected.push_back(s);
  EXPECT_EQ(RecordedCalls(*log), expected);
}

// The numbers are stage, state and value: state 1 is the colour operation with arguments 2 and 3,
// state 4 the alpha operation with arguments 5 and 6. A disabled colour operation ends the
// recording after one call, even though alpha asks for MODULATE. SELECTARG2 leaves out the first
// argument and SELECTARG1 the second, while MODULATE records both. An enabled stage 0 is followed
// by disabling the colour operation of stage 1.
INSTANTIATE_TEST_SUITE_P(
    Ops, D3DStateBlockSkip,
    ::testing::Values(
        TSkipCase{D3DTOP_DISABLE, D3DTOP_MODULATE, {"SetTextureStageState(0, 1, 1)"}},
        TSkipCase{D3DTOP_SELECTARG2, D3DTOP_MODULATE,
                  {"SetTextureStageState(0, 1, 3)", "SetTextureStageState(0, 3, 0)", "SetTextureStageState(0, 4, 4)",
                   "SetTextureStageState(0, 5, 2)", "SetTextureStageState(0, 6, 0)",
                   "SetTextureStageState(1, 1, 1)"}},
        TSkipCase{D3DTOP_SELECTARG1, D3DTOP_SELECTARG2,
                  {"SetTextureStageState(0, 1, 2)", "SetTextureStageState(0, 2, 2)", "SetTextureStageState(0, 4, 3)",
                   "SetTextureStageState(0, 6, 0)", "SetTextureStageState(1, 1, 1)"}},
        TSkipCase{D3DTOP_MODULATE, D3DTOP_SELECTARG1,
                  {"SetTextureStageState(0, 1, 4)", "SetTextureStageState(0, 2, 2)", "SetTextureStageState(0, 3, 0)",
                   "SetTextureStageState(0, 4, 2)", "SetTextureStageState(0, 5, 2)",
                   "SetTextureStageState(1, 1, 1)"}}));

// The first three calls and the last two are checked by position, so this test also fixes the
// order of recording: texture factor, blending and colour vertex first, vertex format and stream
// last. The format 0x152 appears in the log as decimal 338. With a null index buffer nothing
// follows the stream call.
TEST(D3DStateBlocks, TheGlowDiscExampleRecordsItsWholeDescription) {
  TDeviceRig rig;
  rig.Create();
  TD3DVertexStream* stream = rig.D3D.BufferManager().GetVertexStream(0x152, 64, false, 32);
  rig.Log().Clear();
  auto block = rig.D3D.StateBlockManager().CreateStateBlock(
      "EmissiveDisc", true, 0xFF102030u, true, true, false, D3DMCS_COLOR1, D3DMCS_COLOR1, D3DMCS_MATERIAL,
      D3DMCS_MATERIAL, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
      nullptr, nullptr, 0x152, stream, nullptr, 0);
  const Texts calls = RecordedCalls(rig.Log());
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], "SetRenderState(60, " + std::to_string(0xFF102030u) + ")");
  EXPECT_EQ(calls[1], "SetRenderState(27, 1)");
  EXPECT_EQ(calls[2], "SetRenderState(141, 0)");  // colour vertex off: no material sources
  EXPECT_EQ(calls[calls.size() - 2], "SetVertexShader(338)");
  // The buffer number after vb# depends on what the rig created before, so only the start of the
  // text is compared.
  EXPECT_EQ(calls.back().rfind("SetStreamSource(0, vb#", 0), 0u);
  EXPECT_EQ(block->Name(), "EmissiveDisc");
}

// The same description is used on both sides of rig.Create. The early block has handle 0 until the
// first restore records it, while the late one is recorded inside CreateStateBlock and gets a
// handle of its own.
TEST(D3DStateBlocks, BlocksAreRecordedAtTheFirstRestoreOrAtOnce) {
  TDeviceRig rig;
  TD3DStateBlockDesc d;
  d.AlphaBlend = true;
  auto early = rig.D3D.StateBlockManager().CreateStateBlock(d);
  EXPECT_EQ(early->Handle(), 0u);
  rig.Create();
  EXPECT_NE(early->Handle(), 0u);
  auto late = rig.D3D.StateBlockManager().CreateStateBlock(d);
  EXPECT_NE(late->Handle(), 0u);
  EXPECT_NE(late->Handle(), early->Handle());
}

TEST(D3DStateBlocks, AfterAResetEveryBlockHasANewHandleWithTheSameStates) {
  TDeviceRig rig;
  rig.Create();
  TD3DStateBlockDesc d;
  d.UseTextureFactor = true;
  d.TextureFactor = 0x80FF8040u;
  d.AlphaBlend = true;
  auto block = rig.D3D.StateBlockManager().CreateStateBlock(d);
  const uint32_t before = block->Handle();
  // A changed view width makes CheckViewerSize reset the device, which deletes the recorded block
  // and records it again.
  rig.View.Width = 640;
  rig.D3D.CheckViewerSize();
  ASSERT_NE(block->Handle(), 0u);
  EXPECT_NE(block->Handle(), before);
  IGfxDevice& dev = *rig.D3D.DeviceInterface();
  // Both states are overwritten with 0 first, so the values read back after Apply can only come
  // from the block recorded after the reset.
  dev.SetRenderState(D3DRS_TEXTUREFACTOR, 0);
  dev.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  block->Apply();
  uint32_t factor = 0, blend = 0;
  dev.GetRenderState(D3DRS_TEXTUREFACTOR, factor);
  dev.GetRenderState(D3DRS_ALPHABLENDENABLE, blend);
  EXPECT_EQ(factor, 0x80FF8040u);
  EXPECT_EQ(blend, 1u);
}

TEST(D3DStateBlocks, AnUnboundTextureBindsNoneAndABindingReRecords) {
  TDeviceRig rig;
  rig.Create();
  // A blank size of 0 by 0 keeps the handle unbound although a device exists. The description has
  // no vertex format or buffers, so the texture call is the last one recorded.
  auto texture = rig.D3D.TextureManager().CreateBlankTexture("Blank", 0, 0, D3DFMT_A8R8G8B8, false, nullptr);
  TD3DStateBlockDesc d;
  d.Texture = texture.get();
  rig.Log().Clear();
  auto block = rig.D3D.StateBlockManager().CreateStateBlock(d);
  EXPECT_EQ(RecordedCalls(rig.Log()).back(), "SetTexture(0, nil)");
  const uint32_t before = block->Handle();
  // The new size binds the handle to a device texture, and UpdateDeviceTexture then tells the
  // listed block to record again. That gives the new handle and a real texture in place of nil.
  texture->SetBlankParams(16, 16);
  EXPECT_NE(block->Handle(), before);
  EXPECT_EQ(RecordedCalls(rig.Log()).back().rfind("SetTexture(0, tex#", 0), 0u);
  // A texture freed before its block is forgotten by the block.
  texture.reset();
  EXPECT_EQ(block->Desc().Texture, nullptr);
}

TEST(D3DStateBlocks, FailuresNameTheStep) {
  TDeviceRig rig;
  rig.Create();
  auto block = rig.D3D.StateBlockManager().CreateStateBlock(TD3DStateBlockDesc{});
  // FailNext makes the named device call fail once. The message must hold both the method and the
  // device call, as in Apply(ApplyStateBlock), followed by the description of the error code.
  rig.Log().FailNext("ApplyStateBlock", D3DERR_INVALIDCALL);
  try {
    block->Apply();
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(), "TD3DStateBlock.Apply(ApplyStateBlock): " + DXGetErrorDescription(D3DERR_INVALIDCALL));
  }
  rig.Log().FailNext("BeginStateBlock", D3DERR_INVALIDCALL);
  try {
    rig.D3D.StateBlockManager().CreateStateBlock(TD3DStateBlockDesc{});
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(),
              "TD3DStateBlock.D3DRestore(BeginStateBlock): " + DXGetErrorDescription(D3DERR_INVALIDCALL));
  }
}

}  // namespace
