// The recording fake: call log, injected failures, state cache, state
// blocks, resource checks and the reset rules shared with the GL device.
#include "platform/graphics/recording_device.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// System is declared before Device, so the device is destroyed first. Each test gets a fresh pair
// that shares one log.
class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 320;
    p.BackBufferHeight = 200;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = -1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(System.CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, p, Device),
              D3D_OK);
    // Drops the CreateDevice entry, so a test can compare the log with its own calls alone. Queued
    // failures would survive this, as Clear empties just the calls.
    System.Log().Clear();
  }
  TRecordingSystem System;
  std::unique_ptr<IGfxDevice> Device;
};

// The expected texts hold the numeric values of the constants: D3DFMT_A8 is 28, D3DPOOL_MANAGED is
// 1 and D3DRS_LIGHTING is 137. The level count is logged as the 0 that was passed, not as the 7
// levels it leads to (64x32, 32x16, 16x8, 8x4, 4x2, 2x1, 1x1).
TEST_F(RecordingDeviceTest, RecordsEveryCallInOrderWithItsArguments) {
  std::unique_ptr<IGfxTexture> tex;
  ASSERT_EQ(Device->CreateTexture(64, 32, 0, 0, D3DFMT_A8, D3DPOOL_MANAGED, tex), D3D_OK);
  Device->SetRenderState(D3DRS_LIGHTING, 0);
  Device->SetTexture(0, tex.get());
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  Device->SetTexture(0, nullptr);
  const std::vector<std::string> expected = {
      "CreateTexture(64, 32, 0, 0, 28, 1)", "SetRenderState(137, 0)", "SetTexture(0, tex#1)",
      "SetTextureStageState(0, 1, 3)", "SetTexture(0, nil)"};
  EXPECT_EQ(System.Log().Texts(), expected);
  EXPECT_EQ(tex->GetLevelCount(), 7u) << "a full chain from 64x32 down to 1x1";
}

TEST_F(RecordingDeviceTest, InjectedFailuresAnswerOnceAndChangeNothing) {
  System.Log().FailNext("SetRenderState", D3DERR_DRIVERINTERNALERROR);
  EXPECT_EQ(Device->SetRenderState(D3DRS_FOGENABLE, 1), D3DERR_DRIVERINTERNALERROR);
  // Starts at 9, a value the state never has here, so reading 0 proves both that the getter wrote
  // and that the failed call stored nothing.
  uint32_t v = 9;
  Device->GetRenderState(D3DRS_FOGENABLE, v);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(Device->SetRenderState(D3DRS_FOGENABLE, 1), D3D_OK);
  Device->GetRenderState(D3DRS_FOGENABLE, v);
  EXPECT_EQ(v, 1u);
}

// Plays through a caller that asks for two back buffers, is refused and tries again with one. The
// refused attempt must leave the pointer empty and still count in the log, hence two entries.
TEST_F(RecordingDeviceTest, CreateDeviceFailureCanBeInjectedForARetry) {
  System.Log().FailNext("CreateDevice", D3DERR_OUTOFVIDEOMEMORY);
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = 800;
  p.BackBufferHeight = 600;
  p.BackBufferCount = 2;
  std::unique_ptr<IGfxDevice> d;
  EXPECT_EQ(System.CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x42, p, d), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(d);
  p.BackBufferCount = 1;
  EXPECT_EQ(System.CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x42, p, d), D3D_OK);
  ASSERT_TRUE(d);
  EXPECT_EQ(System.Log().Texts("CreateDevice").size(), 2u);
}

// Render states are held as 32-bit values, so the float default of D3DRS_FOGEND is compared
// through FloatToStateValue, not as the integer 1.
TEST_F(RecordingDeviceTest, DefaultStatesAreThoseOfAFreshDevice) {
  const struct {
    uint32_t State, Value;
  } cases[] = {{D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_CULLMODE, D3DCULL_CCW},   {D3DRS_LIGHTING, 1},
               {D3DRS_SRCBLEND, D3DBLEND_ONE},     {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_COLORVERTEX, 1},
               {D3DRS_FOGEND, FloatToStateValue(1.0f)}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
               {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2}};
  for (auto& c : cases) {
    uint32_t v;
    ASSERT_EQ(Device->GetRenderState(c.State, v), D3D_OK);
    EXPECT_EQ(v, c.Value) << "state " << c.State;
  }
  uint32_t op0, op1, tci1;
  Device->GetTextureStageState(0, D3DTSS_COLOROP, op0);
  Device->GetTextureStageState(1, D3DTSS_COLOROP, op1);
  Device->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, tci1);
  EXPECT_EQ(op0, D3DTOP_MODULATE);
  EXPECT_EQ(op1, D3DTOP_DISABLE);
  // The default coordinate set of a stage is the stage's own number, so stage 1 reads 1 and not 0.
  EXPECT_EQ(tci1, 1u);
}

// Follows one block through its life: record, apply, capture, apply again, delete. Between
// BeginStateBlock and EndStateBlock the setters go into the block and leave the device's own state
// as it was.
TEST_F(RecordingDeviceTest, StateBlocksRecordWithoutApplyingAndApplyOnlyTheirStates) {
  ASSERT_EQ(Device->BeginStateBlock(), D3D_OK);
  EXPECT_EQ(Device->BeginStateBlock(), D3DERR_INVALIDCALL) << "no nesting";
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  uint32_t handle = 0;
  ASSERT_EQ(Device->EndStateBlock(handle), D3D_OK);
  EXPECT_NE(handle, 0u);
  uint32_t v;
  Device->GetRenderState(D3DRS_ALPHABLENDENABLE, v);
  EXPECT_EQ(v, 0u) << "recording does not apply";
  // Changed after recording ended, so the block knows nothing of it; applying the block must not
  // put fog back to 0.
  Device->SetRenderState(D3DRS_FOGENABLE, 1);
  ASSERT_EQ(Device->ApplyStateBlock(handle), D3D_OK);
  Device->GetRenderState(D3DRS_ALPHABLENDENABLE, v);
  EXPECT_EQ(v, 1u);
  Device->GetRenderState(D3DRS_FOGENABLE, v);
  EXPECT_EQ(v, 1u) << "a state the block did not record stays";
  // Capture re-reads the recorded states; applying undoes later changes.
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  // Replaces the recorded 1 with the current 0. The state is then set to 1, and the next apply
  // brings back 0, which shows that the captured value is used and not the recorded one.
  ASSERT_EQ(Device->CaptureStateBlock(handle), D3D_OK);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  Device->ApplyStateBlock(handle);
  Device->GetRenderState(D3DRS_ALPHABLENDENABLE, v);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(Device->DeleteStateBlock(handle), D3D_OK);
  // A deleted handle is dead for applying and for a second delete alike.
  EXPECT_EQ(Device->ApplyStateBlock(handle), D3DERR_INVALIDCALL);
  EXPECT_EQ(Device->DeleteStateBlock(handle), D3DERR_INVALIDCALL);
}

// The texture is held in two places when it dies: stage 0 inside the state block and stage 1 on
// the device. Both references must be cleared, or a later apply would bind a dangling pointer.
TEST_F(RecordingDeviceTest, DestroyingATextureUnbindsItFromDeviceAndBlocks) {
  std::unique_ptr<IGfxTexture> tex;
  ASSERT_EQ(Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex), D3D_OK);
  Device->BeginStateBlock();
  Device->SetTexture(0, tex.get());
  uint32_t h;
  Device->EndStateBlock(h);
  Device->SetTexture(1, tex.get());
  tex.reset();
  // A non-null marker that is not dereferenced: finding nullptr afterwards proves that GetTexture
  // wrote the answer.
  IGfxTexture* bound = reinterpret_cast<IGfxTexture*>(1);
  Device->GetTexture(1, bound);
  EXPECT_EQ(bound, nullptr);
  // The block stays usable after losing its texture; applying it leaves stage 0 empty.
  EXPECT_EQ(Device->ApplyStateBlock(h), D3D_OK);
  Device->GetTexture(0, bound);
  EXPECT_EQ(bound, nullptr);
}

TEST_F(RecordingDeviceTest, ArgumentsAreChecked) {
  std::unique_ptr<IGfxTexture> tex;
  EXPECT_EQ(Device->CreateTexture(100, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex), D3DERR_INVALIDCALL)
      << "power-of-two sizes only";
  EXPECT_EQ(Device->CreateTexture(64, 64, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, tex), D3DERR_INVALIDCALL);
  // D3DRS_COUNT is itself refused as a state. In the same way stage 8 and light 2048 below are the
  // first numbers past their ranges.
  EXPECT_EQ(Device->SetRenderState(D3DRS_COUNT, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(Device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
  D3DLIGHT8 point{};
  point.Type = D3DLIGHT_POINT;
  EXPECT_EQ(Device->SetLight(2048, point), D3DERR_INVALIDCALL);
  std::unique_ptr<IGfxIndexBuffer> ib;
  EXPECT_EQ(Device->CreateIndexBuffer(12, 0, D3DFMT_A8, D3DPOOL_MANAGED, ib), D3DERR_INVALIDCALL);
  // Drawing without a vertex format or stream is refused.
  EXPECT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  // Nine floats make three XYZ vertices of 12 bytes, exactly one triangle. The same draw is
  // refused before a vertex format is set and accepted after it.
  float v[9] = {};
  EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 12), D3DERR_INVALIDCALL) << "no vertex format";
  Device->SetVertexShader(D3DFVF_XYZ);
  EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 12), D3D_OK);
  EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 8), D3DERR_INVALIDCALL) << "stride below the format";
  // Primitive types end at 6, D3DPT_TRIANGLEFAN, so 7 is the first unknown one.
  EXPECT_EQ(Device->DrawPrimitiveUP(7, 1, v, 12), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, AtMostMaxActiveLightsAreEnabled) {
  D3DCAPS8 caps;
  Device->GetDeviceCaps(caps);
  // Steps of 100 give indices 0 to 700 for the default eight lights, so it is the number of
  // enabled lights that is limited, not how high their index is.
  for (uint32_t i = 0; i < caps.MaxActiveLights; ++i) EXPECT_EQ(Device->LightEnable(i * 100, true), D3D_OK);
  EXPECT_EQ(Device->LightEnable(2047, true), D3DERR_INVALIDCALL);
  // Refused although it only disables: 2048 is outside the index range, while 2047 above was
  // refused because eight lights were already on.
  EXPECT_EQ(Device->LightEnable(2048, false), D3DERR_INVALIDCALL);
  // Frees one of the eight places, so the same call for light 2047 now succeeds.
  Device->LightEnable(0, false);
  EXPECT_EQ(Device->LightEnable(2047, true), D3D_OK);
  D3DLIGHT8 l;
  ASSERT_EQ(Device->GetLight(2047, l), D3D_OK);
  EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL) << "a slot never set gets the default light";
  EXPECT_EQ(l.Direction.z, 1.0f);
}

TEST_F(RecordingDeviceTest, LocksStayInsideTheBuffer) {
  std::unique_ptr<IGfxVertexBuffer> vb;
  ASSERT_EQ(Device->CreateVertexBuffer(96, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, vb), D3D_OK);
  uint8_t* p = nullptr;
  // 90 + 12 = 102 passes the end of the 96 bytes, while 84 + 12 = 96 below ends exactly on it and
  // is allowed.
  EXPECT_EQ(vb->Lock(90, 12, p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(vb->Lock(84, 12, p, 0), D3D_OK);
  EXPECT_EQ(vb->Lock(0, 0, p, 0), D3DERR_INVALIDCALL) << "one lock at a time";
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  // Vertex 8 is the last one: a draw reaching vertex 9 is refused.
  Device->SetVertexShader(D3DFVF_XYZ);
  Device->SetStreamSource(0, vb.get(), 12);
  // Counted from 0, the buffer holds vertices 0 to 7. Starting at 5 the triangle uses 5, 6 and 7;
  // starting at 6 it would need vertex 8, whose bytes begin at 96.
  EXPECT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLELIST, 5, 1), D3D_OK);
  EXPECT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 1), D3DERR_INVALIDCALL);
}

// The refused Reset is repeated with the same parameters once the default-pool index buffer is
// gone, so that buffer alone is what stood in the way. The successful one also puts the fill mode
// back to solid.
TEST_F(RecordingDeviceTest, ResetFailsWhileDefaultPoolObjectsLiveAndRestoresDefaults) {
  std::unique_ptr<IGfxIndexBuffer> ib;
  ASSERT_EQ(Device->CreateIndexBuffer(64, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_DEFAULT, ib), D3D_OK);
  Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = 640;
  p.BackBufferHeight = 480;
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  EXPECT_EQ(Device->Reset(p), D3DERR_INVALIDCALL);
  ib.reset();
  ASSERT_EQ(Device->Reset(p), D3D_OK);
  D3DSURFACE_DESC d;
  Device->GetBackBufferDesc(d);
  EXPECT_EQ(d.Width, 640u);
  // The format was left at zero in p, so this value can only have been written by Reset.
  EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8) << "the resolved parameters are handed back";
  uint32_t v;
  Device->GetRenderState(D3DRS_FILLMODE, v);
  EXPECT_EQ(v, D3DFILL_SOLID);
}

TEST_F(RecordingDeviceTest, FrameStatisticsCountDrawsAndChangedStates) {
  float v[9] = {};
  Device->SetVertexShader(D3DFVF_XYZ);
  Device->SetRenderState(D3DRS_LIGHTING, 0);
  Device->SetRenderState(D3DRS_LIGHTING, 0);  // unchanged: not counted
  Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 12);
  Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 12);
  // Present closes the frame: its counts become the last frame's, and the current ones start again
  // from 0.
  Device->Present();
  const TGfxFrameStats s = Device->GetLastFrameStats();
  EXPECT_EQ(s.DrawCalls, 2u);
  EXPECT_EQ(s.Primitives, 2u);
  EXPECT_EQ(s.StateChanges, 2u) << "vertex format and lighting";
  EXPECT_EQ(Device->GetCurrentFrameStats().DrawCalls, 0u);
}

// An indexed draw from buffers names the vertices its indices use; that
// range must lie inside the vertex buffer (after the base vertex) and must
// not be empty. Indices in the caller's memory are each checked instead.
TEST_F(RecordingDeviceTest, IndexedDrawsCheckTheNamedVertexRange) {
  std::unique_ptr<IGfxVertexBuffer> vb;
  std::unique_ptr<IGfxIndexBuffer> ib;
  const uint32_t fvf = D3DFVF_XYZ;
  ASSERT_EQ(Device->CreateVertexBuffer(4 * 12, 0, fvf, D3DPOOL_MANAGED, vb), D3D_OK);
  ASSERT_EQ(Device->CreateIndexBuffer(3 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib), D3D_OK);
  uint8_t* p;
  ASSERT_EQ(ib->Lock(0, 0, p, 0), D3D_OK);
  const uint16_t idx[3] = {1, 2, 3};
  std::memcpy(p, idx, sizeof idx);
  ASSERT_EQ(ib->Unlock(), D3D_OK);
  Device->SetVertexShader(fvf);
  Device->SetStreamSource(0, vb.get(), 12);
  // With four vertices a row passes when Base + MinIndex + NumVertices is at most 4: 1 + 0 + 3
  // fits, 1 + 1 + 3 = 5 does not. The row with 0xFFFFFFFF guards against a sum in 32 bits, which
  // would wrap to 1 and seem to fit.
  const struct {
    uint32_t Base, MinIndex, NumVertices;
    HRESULT Want;
  } cases[] = {
      {0, 1, 3, D3D_OK},             {0, 0, 4, D3D_OK},  {1, 0, 3, D3D_OK},
      {0, 2, 3, D3DERR_INVALIDCALL}, {1, 1, 3, D3DERR_INVALIDCALL},
      {0, 1, 0, D3DERR_INVALIDCALL}, {0, 0xFFFFFFFFu, 2, D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) {
    Device->SetIndices(ib.get(), c.Base);
    EXPECT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.MinIndex, c.NumVertices, 0, 1), c.Want)
        << "base " << c.Base << ", range " << c.MinIndex << " + " << c.NumVertices;
  }
  // From the caller's memory: index 3 is outside 3 vertices, whatever the
  // range says.
  const float vertices[4 * 3] = {};
  // Three vertices allow indices 0 to 2, so the 3 in idx is refused; the same draw with four
  // vertices passes.
  EXPECT_EQ(Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, idx, D3DFMT_INDEX16, vertices, 12),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, idx, D3DFMT_INDEX16, vertices, 12), D3D_OK);
}

TEST(RecordingSystemTest, FakeAdapterTableAnswersEnumeration) {
  TFakeAdapter a;
  a.Description = "Second card";
  a.Caps = DefaultGfxCaps();
  a.Modes = {{320, 240, 60, D3DFMT_R5G6B5}, {1024, 768, 75, D3DFMT_X8R8G8B8}};
  a.DepthFormats = {D3DFMT_D16};
  // The list is not empty, so the system adds no adapter of its own; the plain TFakeAdapter in
  // first place has no modes and zero capabilities. The tests below ask for adapter 1, the second
  // one.
  TRecordingSystem sys({TFakeAdapter{}, a});
  EXPECT_EQ(sys.GetAdapterCount(), 2u);
  D3DADAPTER_IDENTIFIER8 id;
  ASSERT_EQ(sys.GetAdapterIdentifier(1, 0, id), D3D_OK);
  EXPECT_STREQ(id.Description, "Second card");
  D3DDISPLAYMODE m;
  ASSERT_EQ(sys.EnumAdapterModes(1, 1, m), D3D_OK);
  EXPECT_EQ(m.RefreshRate, 75u);
  // D32 is among a TFakeAdapter's default depth formats; it is refused because the list was
  // replaced by D16 alone.
  EXPECT_EQ(sys.CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(sys.CheckDepthStencilMatch(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16), D3D_OK);
  // R5G6B5 appears in this adapter's Modes but not in its DeviceFormats, and the full-screen check
  // reads only the latter.
  EXPECT_EQ(sys.CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, false), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(sys.EnumAdapterModes(2, 0, m), D3DERR_INVALIDCALL);
}

TEST(ResultTextTest, NamesAndDescriptions) {
  EXPECT_EQ(DXGetErrorString(D3DERR_DEVICELOST), "D3DERR_DEVICELOST");
  EXPECT_EQ(DXGetErrorDescription(D3DERR_DEVICELOST),
            "The device is lost and cannot be restored at the current time, so rendering is not possible.");
  // Direct3D codes are the failure bit, facility 0x876 and a number: 380 is 0x17C, which gives
  // 0x8876017C. The cast is there because HRESULT is signed.
  EXPECT_EQ(uint32_t(D3DERR_OUTOFVIDEOMEMORY), 0x8876017Cu);
  EXPECT_EQ(uint32_t(D3DERR_NOTAVAILABLE), 0x8876086Au);
  EXPECT_EQ(uint32_t(D3DERR_DEVICENOTRESET), 0x88760869u);
  EXPECT_EQ(DXGetErrorDescription(0x12345), "Unknown error 0x00012345");
}

// The row with named flags adds up as 12 bytes of position, 4 of diffuse, 4 of specular, 8 for set
// 0 with its usual two floats and 12 for set 1 with three, 40 in all. The last two rows expect 0
// as the answer when no vertex size can be given.
TEST(VertexFormatTest, SizesOfTheFormatsInUse) {
  const struct {
    uint32_t FVF, Size;
  } cases[] = {{0x112, 32}, {0x144, 28}, {0x152, 36}, {0x1018, 32}, {0x102, 20}, {0x142, 24},
               {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), 40},
               {0, 0}, {D3DFVF_XYZ | 0x900, 0}};
  for (auto& c : cases) EXPECT_EQ(GetFVFVertexSize(c.FVF), c.Size) << c.FVF;
}

}  // namespace
