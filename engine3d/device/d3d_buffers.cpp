/*
 * Keeps index and vertex buffers usable while the device behind them comes and goes. Static
 * buffers are written through a system copy, which Unlock and DoInitialize upload to a managed
 * device buffer. Dynamic buffers and vertex streams have no copy and live in the default pool, so
 * they exist only between the manager's Restore and Invalidate. The manager owns the streams but
 * merely lists the other buffers, which belong to whoever asked for them. Its Initialize must come
 * before Restore, and Finalize undoes both.
 */
#include "engine3d/device/d3d_buffers.h"

#include <algorithm>
#include <cstring>

#include "engine3d/device/d3d_stateblocks.h"

namespace {

// Removes the first match and ignores a value that isn't there, which lets Unlist try every list
// without knowing the right one.
template <class T>
void EraseValue(std::vector<T*>& list, const T* value) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it != list.end()) list.erase(it);
}

// Anything but the 32-bit format counts as 2 bytes, so the format must have passed
// CheckIndexFormat.
uint32_t IndexSize(D3DFORMAT format) { return format == D3DFMT_INDEX32 ? 4 : 2; }

// The index buffer constructor calls this within a base class argument, so a bad format throws
// before the buffer is built.
void CheckIndexFormat(D3DFORMAT format, const char* message) {
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) throw EDirect3DError(message);
}

void CheckCount(int32_t count) {
  if (count < 0) throw EDirect3DError("TD3DBuffer.SetCount: Negative element count.");
}

// Copies the system copy (or a range of it) into a device buffer.
template <class B>
void Upload(B& buffer, const std::vector<uint8_t>& copy, uint32_t offset, uint32_t size, const char* lockStep,
            const char* unlockStep) {
  // A Direct3D lock of size 0 means the whole buffer, so an empty upload must stop here.
  if (size == 0) return;
  uint8_t* data = nullptr;
  CheckDirect3D(buffer.Lock(offset, size, data, 0), lockStep);
  std::memcpy(data, copy.data() + offset, size);
  CheckDirect3D(buffer.Unlock(), unlockStep);
}

// Locks elements first.. of a dynamic device buffer (count 0: the whole
// buffer); null without a device buffer.
template <class B>
void* LockDeviceBuffer(B* buffer, int32_t first, int32_t count, uint32_t elementSize, uint32_t flags,
                       const char* step) {
  if (!buffer) return nullptr;
  // Size 0 locks everything, so the offset has to be 0 too: first 5 with count 0 gives a pointer
  // to element 0, not 5.
  if (count == 0) first = 0;
  uint8_t* data = nullptr;
  CheckDirect3D(buffer->Lock(uint32_t(first) * elementSize, uint32_t(count) * elementSize, data, flags), step);
  return data;
}

}  // namespace

// ---------------------------------------------------------------- TD3DBuffer

TD3DBuffer::TD3DBuffer(TD3DBufferManager& manager, int32_t count, uint32_t elementSize, bool dynamic)
    : FCount(count), FDynamic(dynamic), FElementSize(elementSize), FManager(&manager) {
  CheckCount(count);
  // Only static buffers get a copy, zero-filled. A dynamic buffer's size is first checked when its
  // device buffer is created.
  if (!dynamic) FSystemCopy.assign(ByteSize(), 0);
}

// The leaf classes call Invalidate in their own destructors, since a virtual DoInvalidate can't
// reach them from here. The blocks are walked in a copy of the list, so one may remove itself
// during the loop.
TD3DBuffer::~TD3DBuffer() {
  // Blocks that still bind this buffer forget it.
  for (TD3DStateBlock* block : std::vector<TD3DStateBlock*>(FStateBlocks)) block->BufferDestroyed(this);
  // FManager is null when the manager went first, and then there is no list to leave.
  if (FManager) FManager->Unlist(this);
}

uint32_t TD3DBuffer::ByteSize() const {
  // Multiplied in 64 bits so that overflow is seen: 1073741824 elements of 4 bytes are 4294967296
  // bytes, which throws instead of wrapping to 0.
  const uint64_t bytes = uint64_t(FCount < 0 ? 0 : FCount) * FElementSize;
  if (bytes > UINT32_MAX) throw EDirect3DError("TD3DBuffer.SetCount: Buffer larger than 4 GB.");
  return static_cast<uint32_t>(bytes);
}

// Null before the manager's Initialize, after its Finalize and once the manager is gone;
// DoInitialize then creates nothing.
IGfxDevice* TD3DBuffer::Device() const { return FManager ? FManager->Device() : nullptr; }

uint32_t TD3DBuffer::UsageFlags(uint32_t usage) const {
  // Direct3D wants this flag on buffers used with software vertex processing.
  if (FManager && !FManager->HardwareVertexProcessing()) usage |= D3DUSAGE_SOFTWAREPROCESSING;
  return usage;
}

void TD3DBuffer::CheckRange(int32_t first, int32_t count, const char* operation) const {
  // The sum is taken in 64 bits so it can't wrap. With 10 elements, first 8 and count 4 throw,
  // while first 10 and count 0 pass.
  if (first < 0 || count < 0 || int64_t(first) + count > FCount)
    throw EDirect3DError(Format("%s: Range %d..%d outside the buffer of %d elements.", operation, first,
                                first + count, FCount));
}

// Remembers the byte range for the Unlock that follows: 4 indices of 2 bytes from element 10 give
// offset 20 and size 8. There is room for one range, so locks must not nest. The pointer is good
// until SetCount or SetFormat replaces the copy.
void* TD3DBuffer::LockSystemCopy(int32_t first, int32_t count, const char* operation) {
  CheckRange(first, count, operation);
  // Only 0, 0 means the whole buffer here. Another first with count 0 locks an empty range, and
  // nothing is uploaded for it.
  if (first == 0 && count == 0) count = FCount;
  FLockOffset = uint32_t(first) * FElementSize;
  FLockSize = uint32_t(count) * FElementSize;
  FLocked = true;
  return FSystemCopy.data() + FLockOffset;
}

bool TD3DBuffer::UnlockSystemCopy(uint32_t& offset, uint32_t& size) {
  // An Unlock without a Lock reports false, so the caller uploads nothing.
  if (!FLocked) return false;
  FLocked = false;
  offset = FLockOffset;
  size = FLockSize;
  FLockOffset = FLockSize = 0;
  return true;
}

// The contents don't survive a change of count: a static copy is zeroed and a dynamic device
// buffer is made anew, so the caller must fill it again.
void TD3DBuffer::SetCount(int32_t count) {
  if (count == FCount) return;
  CheckCount(count);
  const int32_t old = FCount;
  // ByteSize reads FCount, so the new count goes in first and is taken back if the size or the
  // allocation fails.
  FCount = count;
  try {
    if (!FDynamic) FSystemCopy.assign(ByteSize(), 0);
  } catch (...) {
    FCount = old;
    throw;
  }
  Recreate();
}

void TD3DBuffer::Recreate() {
  // Without initialization there is nothing to replace; a later Initialize uses the new size by
  // itself.
  if (!FInitialized) return;
  Invalidate();
  Initialize();
  // State blocks may have bound the device buffer that was just released, so they are told once
  // the new one exists.
  for (TD3DStateBlock* block : std::vector<TD3DStateBlock*>(FStateBlocks)) block->ResourceChanged();
}

void TD3DBuffer::Initialize() {
  if (FInitialized) return;
  DoInitialize();
  // Set only after DoInitialize returns, so a failed creation can be tried again. It is also set
  // when the count was 0 and no device buffer was made, which lets a later SetCount create one
  // through Recreate.
  FInitialized = true;
}

void TD3DBuffer::Invalidate() {
  // Repeated calls do nothing, so the manager and the destructor can both invalidate the same
  // buffer.
  if (!FInitialized) return;
  DoInvalidate();
  FInitialized = false;
}

void TD3DBuffer::AddStateBlock(TD3DStateBlock* block) {
  // A block is listed once however often it binds the buffer, so a single RemoveStateBlock is
  // enough to forget it.
  if (std::find(FStateBlocks.begin(), FStateBlocks.end(), block) == FStateBlocks.end())
    FStateBlocks.push_back(block);
}

void TD3DBuffer::RemoveStateBlock(TD3DStateBlock* block) { EraseValue(FStateBlocks, block); }

// ---------------------------------------------------------------- index buffers

TD3DIndexBuffer::TD3DIndexBuffer(TD3DBufferManager& manager, D3DFORMAT format, int32_t count, bool dynamic)
    : TD3DBuffer(manager, (CheckIndexFormat(format, "TD3DIndexBuffer.Create: Invalid index buffer format."), count),
                 IndexSize(format), dynamic),
      FFormat(format) {}

void TD3DIndexBuffer::SetFormat(D3DFORMAT format) {
  if (format == FFormat) return;
  CheckIndexFormat(format, "TD3DIndexBuffer.SetFormat: Invalid index buffer format.");
  FFormat = format;
  FElementSize = IndexSize(format);
  // The element size has changed, so the old indices can't be kept; the copy starts again as
  // zeros.
  if (!FDynamic) FSystemCopy.assign(ByteSize(), 0);
  Recreate();
}

// Releases the device buffer only. A static buffer still has its system copy to upload from later.
void TD3DIndexBuffer::DoInvalidate() { FBuffer.reset(); }

TD3DIndexBufferDynamic::TD3DIndexBufferDynamic(TD3DBufferManager& manager, D3DFORMAT format, int32_t count)
    : TD3DIndexBuffer(manager, format, count, true) {}

TD3DIndexBufferDynamic::~TD3DIndexBufferDynamic() { Invalidate(); }

void TD3DIndexBufferDynamic::DoInitialize() {
  IGfxDevice* device = Device();
  // An empty buffer has no device buffer, and Lock then returns null.
  if (FCount == 0 || !device) return;
  CheckDirect3D(device->CreateIndexBuffer(ByteSize(), UsageFlags(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY), FFormat,
                                          D3DPOOL_DEFAULT, FBuffer),
                "TD3DIndexBufferDynamic.Initialize(CreateIndexBuffer)");
}

// The range is checked even without a device buffer, so a bad one throws in any state. Callers
// must be ready for null while the device is lost.
void* TD3DIndexBufferDynamic::Lock(int32_t first, int32_t count, uint32_t flags) {
  CheckRange(first, count, "TD3DIndexBufferDynamic.Lock");
  return LockDeviceBuffer(FBuffer.get(), first, count, FElementSize, flags, "TD3DIndexBufferDynamic.Lock(Lock)");
}

void TD3DIndexBufferDynamic::Unlock() {
  // Lock gave null if there is no device buffer, so there is nothing to release.
  if (FBuffer) CheckDirect3D(FBuffer->Unlock(), "TD3DIndexBufferDynamic.Unlock(Unlock)");
}

TD3DIndexBufferStatic::TD3DIndexBufferStatic(TD3DBufferManager& manager, D3DFORMAT format, int32_t count)
    : TD3DIndexBuffer(manager, format, count, false) {}

TD3DIndexBufferStatic::~TD3DIndexBufferStatic() { Invalidate(); }

void TD3DIndexBufferStatic::DoInitialize() {
  IGfxDevice* device = Device();
  if (FCount == 0 || !device) return;
  // Direct3D restores managed resources after a reset itself, so this buffer stays through the
  // manager's Invalidate and Restore.
  CheckDirect3D(device->CreateIndexBuffer(ByteSize(), UsageFlags(D3DUSAGE_WRITEONLY), FFormat, D3DPOOL_MANAGED,
                                          FBuffer),
                "TD3DIndexBufferStatic.DoInitialize(CreateIndexBuffer)");
  // Sends the whole copy, including whatever was written while no device existed.
  Upload(*FBuffer, FSystemCopy, 0, ByteSize(), "TD3DIndexBufferStatic.DoInitialize(Lock)",
         "TD3DIndexBufferStatic.DoInitialize(Unlock)");
}

// Works without a device, since the pointer leads into the system copy.
void* TD3DIndexBufferStatic::Lock(int32_t first, int32_t count) {
  return LockSystemCopy(first, count, "TD3DIndexBufferStatic.Lock");
}

void TD3DIndexBufferStatic::Unlock() {
  uint32_t offset = 0, size = 0;
  // Only the locked range is sent. Without a device buffer the data waits in the copy for the next
  // DoInitialize.
  if (UnlockSystemCopy(offset, size) && FBuffer)
    Upload(*FBuffer, FSystemCopy, offset, size, "TD3DIndexBufferStatic.Unlock(Lock)",
           "TD3DIndexBufferStatic.Unlock(Unlock)");
}

// ---------------------------------------------------------------- vertex buffers

TD3DVertexBuffer::TD3DVertexBuffer(TD3DBufferManager& manager, uint32_t fvf, int32_t count, uint32_t vertexSize,
                                   bool dynamic)
    : TD3DBuffer(manager, count, vertexSize, dynamic), FFVF(fvf) {}

void TD3DVertexBuffer::DoInvalidate() { FBuffer.reset(); }

TD3DVertexBufferDynamic::TD3DVertexBufferDynamic(TD3DBufferManager& manager, uint32_t fvf, int32_t count,
                                                 uint32_t vertexSize)
    : TD3DVertexBuffer(manager, fvf, count, vertexSize, true) {}

TD3DVertexBufferDynamic::~TD3DVertexBufferDynamic() { Invalidate(); }

void TD3DVertexBufferDynamic::DoInitialize() {
  IGfxDevice* device = Device();
  if (FCount == 0 || !device) return;
  // The default pool doesn't survive a device reset, so the contents are lost then and must be
  // written again after Restore.
  CheckDirect3D(device->CreateVertexBuffer(ByteSize(), UsageFlags(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY), FFVF,
                                           D3DPOOL_DEFAULT, FBuffer),
                "TD3DVertexBufferDynamic.Initialize(CreateVertexBuffer)");
}

void* TD3DVertexBufferDynamic::Lock(int32_t first, int32_t count, uint32_t flags) {
  CheckRange(first, count, "TD3DVertexBufferDynamic.Lock");
  // The flags go to the device unchanged; the caller decides between discarding the buffer and
  // promising not to overwrite vertices in use.
  return LockDeviceBuffer(FBuffer.get(), first, count, FElementSize, flags, "TD3DVertexBufferDynamic.Lock(Lock)");
}

void TD3DVertexBufferDynamic::Unlock() {
  if (FBuffer) CheckDirect3D(FBuffer->Unlock(), "TD3DVertexBufferDynamic.Unlock(Unlock)");
}

TD3DVertexBufferStatic::TD3DVertexBufferStatic(TD3DBufferManager& manager, uint32_t fvf, int32_t count,
                                               uint32_t vertexSize)
    : TD3DVertexBuffer(manager, fvf, count, vertexSize, false) {}

TD3DVertexBufferStatic::~TD3DVertexBufferStatic() { Invalidate(); }

void TD3DVertexBufferStatic::DoInitialize() {
  IGfxDevice* device = Device();
  if (FCount == 0 || !device) return;
  CheckDirect3D(device->CreateVertexBuffer(ByteSize(), UsageFlags(0), FFVF, D3DPOOL_MANAGED, FBuffer),
                "TD3DVertexBufferStatic.Initialize(CreateVertexBuffer)");
  // As with static indices, a new device buffer gets its contents from the system copy, so owners
  // needn't refill it.
  Upload(*FBuffer, FSystemCopy, 0, ByteSize(), "TD3DVertexBufferStatic.DoInitialize(Lock)",
         "TD3DVertexBufferStatic.DoInitialize(Unlock)");
}

void* TD3DVertexBufferStatic::Lock(int32_t first, int32_t count) {
  return LockSystemCopy(first, count, "TD3DVertexBufferStatic.Lock");
}

void TD3DVertexBufferStatic::Unlock() {
  uint32_t offset = 0, size = 0;
  // UnlockSystemCopy comes first so that the lock is closed even when there is no device buffer to
  // send to.
  if (UnlockSystemCopy(offset, size) && FBuffer)
    Upload(*FBuffer, FSystemCopy, offset, size, "TD3DVertexBufferStatic.Unlock(Lock)",
           "TD3DVertexBufferStatic.Unlock(Unlock)");
}

// ---------------------------------------------------------------- vertex streams

TD3DVertexStream::TD3DVertexStream(TD3DBufferManager& manager, uint32_t fvf, int32_t count, bool fixedCount,
                                   uint32_t vertexSize)
    : TD3DVertexBuffer(manager, fvf, count, vertexSize, true), FFixedCount(fixedCount) {}

TD3DVertexStream::~TD3DVertexStream() { Invalidate(); }

void TD3DVertexStream::DoInitialize() {
  IGfxDevice* device = Device();
  if (FCount == 0 || !device) return;
  CheckDirect3D(device->CreateVertexBuffer(ByteSize(), UsageFlags(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY), FFVF,
                                           D3DPOOL_DEFAULT, FBuffer),
                "TD3DVertexStream.Initialize(CreateVertexBuffer)");
}

// A stream only grows, and a smaller request is ignored because other users may rely on the larger
// size. A fixed stream therefore throws only when more is asked for. FWritePos stays inside the
// buffer, as the count never falls.
void TD3DVertexStream::SetCount(int32_t count) {
  if (count <= FCount) return;
  if (FFixedCount) throw EDirect3DError("Cannot adjust the count of a fixed-count vertex stream.");
  TD3DVertexBuffer::SetCount(count);
}

// Appends the vertices and returns the index of the first one, for the draw call that follows. The
// data must hold count vertices of FElementSize bytes. Without a device buffer nothing is written
// and the result is 0.
uint32_t TD3DVertexStream::Write(int32_t count, const void* data) {
  if (!FBuffer) return 0;
  if (count < 0 || count > FCount)
    throw EDirect3DError(Format("TD3DVertexStream.Write: %d vertices do not fit a stream of %d.", count, FCount));
  if (count == 0) return FWritePos;
  const uint32_t n = uint32_t(count);
  uint8_t* dst = nullptr;
  // With 4096 vertices and FWritePos 4000, 96 more fit exactly and return 4000, while 200 start
  // over at 0 and leave FWritePos at 200.
  if (uint64_t(FWritePos) + n > uint32_t(FCount)) {
    FWritePos = 0;
    // Discarding hands out fresh memory, so draws still reading the old vertices aren't disturbed.
    CheckDirect3D(FBuffer->Lock(0, n * FElementSize, dst, D3DLOCK_DISCARD), "TD3DVertexStream.Write(Lock, discard)");
  } else {
    // The flag promises that vertices already written stay untouched, which holds because writing
    // starts at FWritePos; the driver needn't wait.
    CheckDirect3D(FBuffer->Lock(FWritePos * FElementSize, n * FElementSize, dst, D3DLOCK_NOOVERWRITE),
                  "TD3DVertexStream.Write(Lock, no overwrite)");
  }
  std::memcpy(dst, data, size_t(n) * FElementSize);
  CheckDirect3D(FBuffer->Unlock(), "TD3DVertexStream.Write(Unlock)");
  const uint32_t result = FWritePos;
  FWritePos += n;
  return result;
}

// ---------------------------------------------------------------- TD3DBufferManager

TD3DBufferManager::TD3DBufferManager() = default;

TD3DBufferManager::~TD3DBufferManager() {
  // Buffers that outlive the manager become inert instead of reaching back.
  for (auto* list : {&FDynamicIndexBuffers, &FStaticIndexBuffers, &FDynamicVertexBuffers, &FStaticVertexBuffers})
    for (TD3DBuffer* b : *list) {
      b->Invalidate();
      b->FManager = nullptr;
    }
  // Streams are destroyed here, while the four lists are still alive, because each stream's
  // destructor calls Unlist on this manager.
  while (!FVertexStreams.empty()) {
    std::unique_ptr<TD3DVertexStream> stream = std::move(FVertexStreams.back());
    FVertexStreams.pop_back();
  }
}

// Called from the base class destructor, where the buffer's kind is no longer known, so all four
// lists are searched. A stream is in none of them.
void TD3DBufferManager::Unlist(TD3DBuffer* buffer) {
  for (auto* list : {&FDynamicIndexBuffers, &FStaticIndexBuffers, &FDynamicVertexBuffers, &FStaticVertexBuffers})
    EraseValue(*list, buffer);
}

namespace {
void CheckVertexCount(int32_t count, const char* message) {
  // 65535 vertices pass and 65536 throw; negative counts are left to CheckCount.
  if (count > 0xFFFF) throw EDirect3DError(message);
}
}  // namespace

// The caller owns the result and the manager keeps a plain pointer to it. If Initialize throws,
// the buffer's destructor takes it off the list again.
std::unique_ptr<TD3DIndexBufferDynamic> TD3DBufferManager::CreateIndexBufferDynamic(D3DFORMAT format, int32_t count) {
  auto buffer = std::make_unique<TD3DIndexBufferDynamic>(*this, format, count);
  FDynamicIndexBuffers.push_back(buffer.get());
  // Default pool buffers may be made only between Restore and Invalidate; before that, Restore
  // creates them.
  if (FRestored) buffer->Initialize();
  return buffer;
}

std::unique_ptr<TD3DIndexBufferStatic> TD3DBufferManager::CreateIndexBufferStatic(D3DFORMAT format, int32_t count) {
  auto buffer = std::make_unique<TD3DIndexBufferStatic>(*this, format, count);
  FStaticIndexBuffers.push_back(buffer.get());
  // A managed buffer needs only the device, so this doesn't wait for Restore.
  if (FDeviceReady) buffer->Initialize();
  return buffer;
}

std::unique_ptr<TD3DIndexBufferStatic> TD3DBufferManager::CreateIndexBufferStaticFromData(D3DFORMAT format,
                                                                                          int32_t count,
                                                                                          const void* data) {
  auto buffer = CreateIndexBufferStatic(format, count);
  if (count > 0 && data) {
    // Locking 0, 0 opens the whole copy, and Unlock sends it on if a device buffer exists. The
    // data is copied, so the caller may free it afterwards.
    std::memcpy(buffer->Lock(0, 0), data, size_t(count) * buffer->ElementSize());
    buffer->Unlock();
  }
  return buffer;
}

std::unique_ptr<TD3DVertexBufferDynamic> TD3DBufferManager::CreateVertexBufferDynamic(uint32_t fvf, int32_t count,
                                                                                      uint32_t vertexSize) {
  CheckVertexCount(count, "TD3DBufferManager.CreateVertexBufferDynamic: Too many vertices (max = $FFFF)");
  auto buffer = std::make_unique<TD3DVertexBufferDynamic>(*this, fvf, count, vertexSize);
  FDynamicVertexBuffers.push_back(buffer.get());
  if (FRestored) buffer->Initialize();
  return buffer;
}

std::unique_ptr<TD3DVertexBufferStatic> TD3DBufferManager::CreateVertexBufferStatic(uint32_t fvf, int32_t count,
                                                                                    uint32_t vertexSize) {
  CheckVertexCount(count, "TD3DBufferManager.CreateVertexBufferStatic: Too many vertices (max = $FFFF)");
  auto buffer = std::make_unique<TD3DVertexBufferStatic>(*this, fvf, count, vertexSize);
  FStaticVertexBuffers.push_back(buffer.get());
  if (FDeviceReady) buffer->Initialize();
  return buffer;
}

std::unique_ptr<TD3DVertexBufferStatic> TD3DBufferManager::CreateVertexBufferStaticFromData(uint32_t fvf,
                                                                                            int32_t count,
                                                                                            uint32_t vertexSize,
                                                                                            const void* data) {
  auto buffer = CreateVertexBufferStatic(fvf, count, vertexSize);
  if (count > 0 && data) {
    std::memcpy(buffer->Lock(0, 0), data, size_t(count) * vertexSize);
    buffer->Unlock();
  }
  return buffer;
}

// Streams are shared by vertex format, the newest match first. Only fvf is compared; fixedCount
// and vertexSize count just when a new stream is made. The pointer remains the manager's and stays
// valid until the manager goes.
TD3DVertexStream* TD3DBufferManager::GetVertexStream(uint32_t fvf, int32_t count, bool fixedCount,
                                                     uint32_t vertexSize) {
  for (auto it = FVertexStreams.rbegin(); it != FVertexStreams.rend(); ++it)
    if ((*it)->FVF() == fvf) {
      // Growing makes a new device buffer, so vertices written earlier are lost. A fixed stream
      // that is too small throws here.
      if ((*it)->Count() < count) (*it)->SetCount(count);
      return it->get();
    }
  auto stream = std::make_unique<TD3DVertexStream>(*this, fvf, count, fixedCount, vertexSize);
  TD3DVertexStream* result = stream.get();
  FVertexStreams.push_back(std::move(stream));
  if (FRestored) result->Initialize();
  return result;
}

void TD3DBufferManager::Initialize(IGfxDevice& device) {
  D3DCAPS8 caps{};
  CheckDirect3D(device.GetDeviceCaps(caps), "TD3DBufferManager.Initialize(GetDeviceCaps)");
  // The device and the processing mode must be set before the loops, since DoInitialize reads both
  // through Device and UsageFlags.
  FDevice = &device;
  FHardwareVertexProcessing = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  for (TD3DBuffer* b : std::vector<TD3DBuffer*>(FStaticIndexBuffers)) b->Initialize();
  for (TD3DBuffer* b : std::vector<TD3DBuffer*>(FStaticVertexBuffers)) b->Initialize();
  FDeviceReady = true;
}

void TD3DBufferManager::Finalize() {
  // Default pool buffers go first if the owner hasn't already invalidated them, then the managed
  // ones, and only then is the device forgotten.
  if (FRestored) Invalidate();
  for (TD3DBuffer* b : std::vector<TD3DBuffer*>(FStaticIndexBuffers)) b->Invalidate();
  for (TD3DBuffer* b : std::vector<TD3DBuffer*>(FStaticVertexBuffers)) b->Invalidate();
  FDevice = nullptr;
  FDeviceReady = false;
}

// Must run before a device reset, which Direct3D refuses while default pool resources exist.
// Static buffers are left alone.
void TD3DBufferManager::Invalidate() {
  FRestored = false;
  for (auto it = FDynamicIndexBuffers.rbegin(); it != FDynamicIndexBuffers.rend(); ++it) (*it)->Invalidate();
  for (auto it = FDynamicVertexBuffers.rbegin(); it != FDynamicVertexBuffers.rend(); ++it) (*it)->Invalidate();
  for (auto it = FVertexStreams.rbegin(); it != FVertexStreams.rend(); ++it) (*it)->Invalidate();
}

// Needs the manager's Initialize first: without a device the buffers would be marked initialized
// with nothing created, and a later Restore would pass them over.
void TD3DBufferManager::Restore() {
  FRestored = true;
  for (auto it = FDynamicIndexBuffers.rbegin(); it != FDynamicIndexBuffers.rend(); ++it) (*it)->Initialize();
  for (auto it = FDynamicVertexBuffers.rbegin(); it != FDynamicVertexBuffers.rend(); ++it) (*it)->Initialize();
  for (auto it = FVertexStreams.rbegin(); it != FVertexStreams.rend(); ++it) (*it)->Initialize();
}
