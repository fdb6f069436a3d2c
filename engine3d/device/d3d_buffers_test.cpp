// Buffers and vertex streams: pools and usages, the upload of static
// buffers across device lives, the ring-buffer positions and lock modes of
// streams, and the re-recording of the state blocks that bind a buffer.
#include "engine3d/device/d3d_buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "engine3d/device/d3d_stateblocks.h"
#include "platform/core/format.h"
#include "platform/graphics/recording_device.h"

namespace {

// Notes every lock of the vertex and index buffers it hands out, as
// "offset, size, flags"; everything else goes to the inner device.
class TLockSpyDevice : public IGfxDevice {
 public:
  // The log is shared with the inner device, so a test can count the calls passed through by
  // reading its own pointer to the same log.
  explicit TLockSpyDevice(std::shared_ptr<TRecordingLog> log) : FInner(CreateRecordingDevice(std::move(log))) {}
  // Each vertex buffer handed out holds a reference to this vector, so the device has to outlive
  // its buffers. Tests may clear it but must not replace the device under live buffers.
  std::vector<std::string> Locks;

  HRESULT TestCooperativeLevel() override { return FInner->TestCooperativeLevel(); }
  HRESULT Reset(D3DPRESENT_PARAMETERS& p) override { return FInner->Reset(p); }
  HRESULT GetDeviceCaps(D3DCAPS8& c) override { return FInner->GetDeviceCaps(c); }
  HRESULT GetCreationParameters(uint32_t& a, D3DDEVTYPE& t, uint32_t& f) override {
    return FInner->GetCreationParameters(a, t, f);
  }
  HRESULT GetDisplayMode(D3DDISPLAYMODE& m) override { return FInner->GetDisplayMode(m); }
  void SimulateLostState(TGfxLostState s) override { FInner->SimulateLostState(s); }
  HRESULT Clear(uint32_t n, const D3DRECT* r, uint32_t f, D3DCOLOR c, float z, uint32_t s) override {
    return FInner->Clear(n, r, f, c, z, s);
  }
  HRESULT BeginScene() override { return FInner->BeginScene(); }
  HRESULT EndScene() override { return FInner->EndScene(); }
  HRESULT Flush() override { return FInner->Flush(); }
  HRESULT Present() override { return FInner->Present(); }
  HRESULT GetBackBufferDesc(D3DSURFACE_DESC& d) override { return FInner->GetBackBufferDesc(d); }
  HRESULT GetDepthStencilDesc(D3DSURFACE_DESC& d) override { return FInner->GetDepthStencilDesc(d); }
  HRESULT ReadBackBuffer(std::vector<D3DCOLOR>& p, uint32_t& w, uint32_t& h) override {
    return FInner->ReadBackBuffer(p, w, h);
  }
  TGfxFrameStats GetLastFrameStats() const override { return FInner->GetLastFrameStats(); }
  TGfxFrameStats GetCurrentFrameStats() const override { return FInner->GetCurrentFrameStats(); }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX& m) override { return FInner->SetTransform(s, m); }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE s, D3DMATRIX& m) override { return FInner->GetTransform(s, m); }
  HRESULT SetViewport(const D3DVIEWPORT8& v) override { return FInner->SetViewport(v); }
  HRESULT GetViewport(D3DVIEWPORT8& v) override { return FInner->GetViewport(v); }
  HRESULT SetMaterial(const D3DMATERIAL8& m) override { return FInner->SetMaterial(m); }
  HRESULT GetMaterial(D3DMATERIAL8& m) override { return FInner->GetMaterial(m); }
  HRESULT SetLight(uint32_t i, const D3DLIGHT8& l) override { return FInner->SetLight(i, l); }
  HRESULT GetLight(uint32_t i, D3DLIGHT8& l) override { return FInner->GetLight(i, l); }
  HRESULT LightEnable(uint32_t i, bool e) override { return FInner->LightEnable(i, e); }
  HRESULT GetLightEnable(uint32_t i, bool& e) override { return FInner->GetLightEnable(i, e); }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, uint32_t v) override { return FInner->SetRenderState(s, v); }
  HRESULT GetRenderState(D3DRENDERSTATETYPE s, uint32_t& v) override { return FInner->GetRenderState(s, v); }
  HRESULT SetTextureStageState(uint32_t st, D3DTEXTURESTAGESTATETYPE t, uint32_t v) override {
    return FInner->SetTextureStageState(st, t, v);
  }
  HRESULT GetTextureStageState(uint32_t st, D3DTEXTURESTAGESTATETYPE t, uint32_t& v) override {
    return FInner->GetTextureStageState(st, t, v);
  }
  HRESULT SetTexture(uint32_t s, IGfxTexture* t) override { return FInner->SetTexture(s, t); }
  HRESULT GetTexture(uint32_t s, IGfxTexture*& t) override { return FInner->GetTexture(s, t); }
  HRESULT CreateTexture(uint32_t w, uint32_t h, uint32_t l, uint32_t u, D3DFORMAT f, D3DPOOL p,
                        std::unique_ptr<IGfxTexture>& t) override {
    return FInner->CreateTexture(w, h, l, u, f, p, t);
  }
  // Makes the real buffer in the inner device and hands out a wrapper that owns it. On failure the
  // caller's pointer is left as it was and the inner result is returned.
  HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                             std::unique_ptr<IGfxVertexBuffer>& buffer) override {
    std::unique_ptr<IGfxVertexBuffer> inner;
    HRESULT hr = FInner->CreateVertexBuffer(length, usage, fvf, pool, inner);
    // Noted before the result is looked at, so a failed creation is listed too. The vertex format
    // is not part of the text.
    Created.push_back(Format("vb %u, %u, %u", length, usage, pool));
    if (Succeeded(hr)) buffer = std::make_unique<TSpyVB>(std::move(inner), Locks);
    return hr;
  }
  HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                            std::unique_ptr<IGfxIndexBuffer>& buffer) override {
    Created.push_back(Format("ib %u, %u, %u, %u", length, usage, format, pool));
    // The inner buffer is handed out unwrapped, which is why SetIndices can pass its argument on
    // as it is.
    return FInner->CreateIndexBuffer(length, usage, format, pool, buffer);
  }
  HRESULT SetStreamSource(uint32_t s, IGfxVertexBuffer* b, uint32_t stride) override {
    // The inner device must get the buffer it made itself, not the wrapper. The cast gives null
    // for a null pointer or for a buffer of another class, and then b goes through unchanged, so
    // unbinding with null still works.
    auto* spy = dynamic_cast<TSpyVB*>(b);
    return FInner->SetStreamSource(s, spy ? spy->Inner.get() : b, stride);
  }
  HRESULT SetIndices(IGfxIndexBuffer* b, uint32_t base) override { return FInner->SetIndices(b, base); }
  HRESULT SetVertexShader(uint32_t f) override { return FInner->SetVertexShader(f); }
  HRESULT GetVertexShader(uint32_t& f) override { return FInner->GetVertexShader(f); }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE t, uint32_t s, uint32_t n) override { return FInner->DrawPrimitive(t, s, n); }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
    return FInner->DrawIndexedPrimitive(t, a, b, c, d);
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE t, uint32_t n, const void* v, uint32_t s) override {
    return FInner->DrawPrimitiveUP(t, n, v, s);
  }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE t, uint32_t a, uint32_t b, uint32_t n, const void* i, D3DFORMAT f,
                                 const void* v, uint32_t s) override {
    return FInner->DrawIndexedPrimitiveUP(t, a, b, n, i, f, v, s);
  }
  HRESULT BeginStateBlock() override { return FInner->BeginStateBlock(); }
  HRESULT EndStateBlock(uint32_t& h) override { return FInner->EndStateBlock(h); }
  HRESULT ApplyStateBlock(uint32_t h) override { return FInner->ApplyStateBlock(h); }
  HRESULT CaptureStateBlock(uint32_t h) override { return FInner->CaptureStateBlock(h); }
  HRESULT DeleteStateBlock(uint32_t h) override { return FInner->DeleteStateBlock(h); }

  // One text per creation, in call order: "vb length, usage, pool" or "ib length, usage, format,
  // pool", with the lengths in bytes.
  std::vector<std::string> Created;

 private:
  // Owns the inner buffer and forwards to it, adding a note for each Lock. The notes go to the
  // device's list, so the locks of several buffers end up in one sequence.
  struct TSpyVB : IGfxVertexBuffer {
    TSpyVB(std::unique_ptr<IGfxVertexBuffer> inner, std::vector<std::string>& locks)
        : Inner(std::move(inner)), FLocks(locks) {}
    D3DRESOURCETYPE GetType() const override { return Inner->GetType(); }
    D3DPOOL GetPool() const override { return Inner->GetPool(); }
    uint32_t GetUsage() const override { return Inner->GetUsage(); }
    uint32_t GetLength() const override { return Inner->GetLength(); }
    uint32_t GetFVF() const override { return Inner->GetFVF(); }
    HRESULT Lock(uint32_t offset, uint32_t size, uint8_t*& data, uint32_t flags) override {
      // Written before the inner call, so a lock that fails is noted as well. Offset and size are
      // bytes in decimal and the flags are hexadecimal: a no-overwrite lock of 28000 bytes at 0
      // reads "0, 28000, $1000".
      FLocks.push_back(Format("%u, %u, $%X", offset, size, flags));
      return Inner->Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return Inner->Unlock(); }
    std::unique_ptr<IGfxVertexBuffer> Inner;
    std::vector<std::string>& FLocks;
  };
  std::unique_ptr<IGfxDevice> FInner;
};

// Members are destroyed in reverse order, so the manager goes while the device and the log still
// exist. The manager starts without a device; a test that needs device buffers calls Initialize,
// and also Restore when it uses the default pool.
class D3DBuffers : public ::testing::Test {
 protected:
  std::shared_ptr<TRecordingLog> Log = std::make_shared<TRecordingLog>();
  TLockSpyDevice Device{Log};
  TD3DBufferManager Manager;
  using Texts = std::vector<std::string>;
};

// Four writes of 1000 fill 4000 of the 4096 vertices. The remaining 96 cannot hold the fifth, so
// it starts again at 0.
TEST_F(D3DBuffers, AStreamWrittenAThousandAtATimeWrapsWithDiscard) {
  Manager.Initialize(Device);
  Manager.Restore();
  // The pointer is only borrowed, as the manager owns its streams. The stream is requested after
  // Restore, so its device buffer exists for the first Write.
  TD3DVertexStream* stream = Manager.GetVertexStream(0x144, 4096, true, 28);
  std::vector<uint8_t> data(1000 * 28, 7);
  std::vector<uint32_t> positions;
  for (int i = 0; i < 5; ++i) positions.push_back(stream->Write(1000, data.data()));
  EXPECT_EQ(positions, (std::vector<uint32_t>{0, 1000, 2000, 3000, 0}));
  // Offsets are positions times the 28-byte vertex, so position 3000 is byte 84000. $1000 is
  // D3DLOCK_NOOVERWRITE, used even for the first write at 0; $2000 is D3DLOCK_DISCARD and appears
  // only at the wrap.
  EXPECT_EQ(Device.Locks, (Texts{"0, 28000, $1000", "28000, 28000, $1000", "56000, 28000, $1000",
                                 "84000, 28000, $1000", "0, 28000, $2000"}));
  EXPECT_EQ(stream->WritePos(), 1000u);
}

TEST_F(D3DBuffers, AStreamWriteLargerThanTheStreamRaises) {
  Manager.Initialize(Device);
  Manager.Restore();
  TD3DVertexStream* stream = Manager.GetVertexStream(0x144, 100, true, 28);
  std::vector<uint8_t> data(101 * 28);
  EXPECT_THROW(stream->Write(101, data.data()), EDirect3DError);
  // A write of exactly the stream's size is allowed, and the raise before it leaves the stream
  // usable.
  EXPECT_EQ(stream->Write(100, data.data()), 0u);
}

// The manager is never given the device, so the stream exists without a device buffer. The answer
// 0 is also a valid position, so a caller cannot tell from it alone that nothing was written.
TEST_F(D3DBuffers, AStreamWithoutDeviceBufferWritesNothing) {
  TD3DVertexStream* stream = Manager.GetVertexStream(0x144, 100, true, 28);
  uint8_t data[28 * 10] = {};
  EXPECT_EQ(stream->Write(10, data), 0u);
  EXPECT_TRUE(Device.Locks.empty());
}

TEST_F(D3DBuffers, StreamsAreSharedPerFormatAndOnlyGrow) {
  TD3DVertexStream* a = Manager.GetVertexStream(0x152, 100, false, 32);
  // Asking for 50 vertices finds the stream of 100 and leaves its size alone. Growing to 500 keeps
  // the same object too, so pointers handed out earlier stay valid.
  EXPECT_EQ(Manager.GetVertexStream(0x152, 50, false, 32), a);
  EXPECT_EQ(a->Count(), 100);
  EXPECT_EQ(Manager.GetVertexStream(0x152, 500, false, 32), a);
  EXPECT_EQ(a->Count(), 500);
  TD3DVertexStream* fixed = Manager.GetVertexStream(0x144, 100, true, 28);
  try {
    // The stream keeps the fixed count it was made with: passing false in a later request does not
    // release it, so 200 against 100 raises.
    Manager.GetVertexStream(0x144, 200, false, 28);
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(), "Cannot adjust the count of a fixed-count vertex stream.");
  }
  EXPECT_EQ(fixed->Count(), 100);
}

// 65535 is $FFFF and passes, 65536 is the first count refused. No device is involved, so the check
// cannot depend on one.
TEST_F(D3DBuffers, VertexCountLimitIsSixteenBits) {
  EXPECT_NO_THROW(Manager.CreateVertexBufferStatic(0x112, 65535, 32));
  // The error is caught by hand because the message is compared as well; FAIL reports the case
  // where nothing was raised.
  try {
    Manager.CreateVertexBufferStatic(0x112, 65536, 32);
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(), "TD3DBufferManager.CreateVertexBufferStatic: Too many vertices (max = $FFFF)");
  }
  try {
    Manager.CreateVertexBufferDynamic(0x112, 65536, 32);
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(), "TD3DBufferManager.CreateVertexBufferDynamic: Too many vertices (max = $FFFF)");
  }
}

TEST_F(D3DBuffers, PoolsAndUsagesFollowTheKindOfBuffer) {
  Manager.Initialize(Device);
  Manager.Restore();
  auto s = Manager.CreateIndexBufferStatic(D3DFMT_INDEX16, 6);
  auto d = Manager.CreateIndexBufferDynamic(D3DFMT_INDEX32, 6);
  auto vs = Manager.CreateVertexBufferStatic(0x112, 4, 32);
  auto vd = Manager.CreateVertexBufferDynamic(0x112, 4, 32);
  // Lengths are count times element size: 6 x 2 = 12, 6 x 4 = 24 and 4 x 32 = 128. Usage 8 is
  // D3DUSAGE_WRITEONLY, and 520 adds D3DUSAGE_DYNAMIC (512) to it. Pool 1 is managed and 0 is
  // default.
  EXPECT_EQ(Device.Created, (Texts{"ib 12, 8, 101, 1", "ib 24, 520, 102, 0", "vb 128, 0, 1", "vb 128, 520, 0"}));
  // Only the two index formats, 101 and 102, are accepted.
  EXPECT_THROW(Manager.CreateIndexBufferStatic(77, 6), EDirect3DError);
}

// The buffer is filled while no device exists, so the data can only come from its system copy. The
// second pass shows that Finalize drops the device buffer but not that copy.
TEST_F(D3DBuffers, StaticDataFilledBeforeTheDeviceIsUploadedOnEveryCreation) {
  std::vector<uint16_t> indices(12);
  std::iota(indices.begin(), indices.end(), uint16_t(100));
  auto buffer = Manager.CreateIndexBufferStaticFromData(D3DFMT_INDEX16, 12, indices.data());
  EXPECT_EQ(buffer->DeviceBuffer(), nullptr);
  for (int life = 0; life < 2; ++life) {
    // Initialize alone is enough here: static buffers are in the managed pool and do not wait for
    // Restore.
    Manager.Initialize(Device);
    ASSERT_NE(buffer->DeviceBuffer(), nullptr);
    uint8_t* data = nullptr;
    // Locks the device buffer directly, not through the static buffer's own Lock, which would
    // answer the system copy and prove nothing about the upload. Offset and size 0 cover the whole
    // buffer, 12 x 2 = 24 bytes.
    ASSERT_EQ(buffer->DeviceBuffer()->Lock(0, 0, data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, indices.data(), 24), 0);
    buffer->DeviceBuffer()->Unlock();
    Manager.Finalize();
    EXPECT_EQ(buffer->DeviceBuffer(), nullptr);
  }
}

TEST_F(D3DBuffers, AStaticLockReturnsTheElementAndUploadsExactlyItsRange) {
  Manager.Initialize(Device);
  auto buffer = Manager.CreateVertexBufferStatic(0x112, 20, 32);
  // Forgets locks made while the buffer was created, so that only those of the Unlock below are
  // compared.
  Device.Locks.clear();
  auto* p = static_cast<uint8_t*>(buffer->Lock(10, 2));
  auto* whole = static_cast<uint8_t*>(buffer->Lock(0, 0));
  EXPECT_EQ(p, whole + 10 * 32);
  std::memset(p, 0xAB, 64);
  // Third Lock without an Unlock between: each one replaces the pending range. Had the
  // whole-buffer lock still counted, Unlock would upload 640 bytes.
  buffer->Lock(10, 2);
  buffer->Unlock();
  // Element 10 starts at byte 10 x 32 = 320 and two elements take 64 bytes. One entry for three
  // Locks shows that the device buffer is locked by Unlock alone.
  EXPECT_EQ(Device.Locks, (Texts{"320, 64, $0"}));
  // Elements 19 and 20 are asked for, but the last of the 20 is 19.
  EXPECT_THROW(buffer->Lock(19, 2), EDirect3DError);
}

// Between Invalidate and Restore the dynamic buffer and the stream have no device buffer, while
// the static one keeps its own. Restore makes them again from the counts they kept: 40 x 32 and 64
// x 28 bytes.
TEST_F(D3DBuffers, AResetLeavesDynamicBuffersWithTheirCountsAndNewDeviceObjects) {
  Manager.Initialize(Device);
  Manager.Restore();
  auto dynamic = Manager.CreateVertexBufferDynamic(0x112, 40, 32);
  TD3DVertexStream* stream = Manager.GetVertexStream(0x144, 64, true, 28);
  auto fixed = Manager.CreateVertexBufferStatic(0x112, 40, 32);
  Manager.Invalidate();
  EXPECT_EQ(dynamic->DeviceBuffer(), nullptr);
  EXPECT_EQ(stream->DeviceBuffer(), nullptr);
  EXPECT_NE(fixed->DeviceBuffer(), nullptr);
  Manager.Restore();
  EXPECT_NE(dynamic->DeviceBuffer(), nullptr);
  EXPECT_EQ(dynamic->DeviceBuffer()->GetLength(), 40u * 32);
  EXPECT_EQ(stream->DeviceBuffer()->GetLength(), 64u * 28);
}

// The buffers get their device objects before the block is recorded. A change of size or format
// replaces such an object, so the block has to be recorded anew and its handle changes.
TEST_F(D3DBuffers, ACountOrFormatChangeReRecordsTheBlocksThatBindTheBuffer) {
  Manager.Initialize(Device);
  Manager.Restore();
  TD3DStateBlockManager blocks;
  blocks.Initialize(Device);
  blocks.Restore();
  auto vb = Manager.CreateVertexBufferStatic(0x112, 10, 32);
  auto ib = Manager.CreateIndexBufferStatic(D3DFMT_INDEX16, 30);
  TD3DStateBlockDesc desc;
  desc.Name = "Test";
  desc.VertexBuffer = vb.get();
  desc.IndexBuffer = ib.get();
  auto block = blocks.CreateStateBlock(desc);
  const uint32_t first = block->Handle();
  ASSERT_NE(first, 0u);
  // Drops the calls of the first recording, so the counts below belong to SetCount only.
  Log->Clear();
  vb->SetCount(20);
  const uint32_t second = block->Handle();
  EXPECT_NE(second, first);
  // The old block is deleted once and the stream source set once, so one change leads to a single
  // new recording.
  EXPECT_EQ(Log->Count("DeleteStateBlock"), 1u);
  EXPECT_EQ(Log->Texts("SetStreamSource").size(), 1u);
  ib->SetFormat(D3DFMT_INDEX32);
  EXPECT_NE(block->Handle(), second);
  // The element size follows the format, from 2 bytes to 4, so the same 30 indices need 120 bytes
  // instead of 60.
  EXPECT_EQ(ib->ElementSize(), 4u);
  EXPECT_EQ(ib->DeviceBuffer()->GetFormat(), D3DFMT_INDEX32);
  EXPECT_THROW(ib->SetFormat(55), EDirect3DError);
}

// Covers the order opposite to the test above, where the block, declared last, is destroyed before
// its buffers.
TEST_F(D3DBuffers, ABufferDestroyedBeforeItsBlockIsForgottenByTheBlock) {
  Manager.Initialize(Device);
  TD3DStateBlockManager blocks;
  blocks.Initialize(Device);
  blocks.Restore();
  auto vb = Manager.CreateVertexBufferStatic(0x112, 10, 32);
  TD3DStateBlockDesc desc;
  desc.VertexBuffer = vb.get();
  auto block = blocks.CreateStateBlock(desc);
  // The block holds a plain pointer to the buffer and does not own it, so the pointer must be
  // cleared here or it would dangle.
  vb.reset();
  EXPECT_EQ(block->Desc().VertexBuffer, nullptr);
  // Restoring the block afterwards has to work from the cleared description, without reaching the
  // destroyed buffer.
  block->D3DRestore();
}

}  // namespace
