// Vertex and index buffers that renderers can create at any time, before
// or after the device exists, and keep across resets.
//
// Static buffers keep a system-memory copy and live in the managed pool:
// they are uploaded when the device is created and survive resets.
// Dynamic buffers and vertex streams live in the default pool and are
// released before every reset and made again after it (their contents are
// then undefined: their users rewrite them every frame). Vertex streams
// are ring buffers shared per vertex format for geometry rebuilt every
// frame (overlay, effects, ropes, sails).
//
// Buffers are owned by whoever created them; the manager only lists them,
// except the streams, which it owns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/device/d3d_errors.h"
#include "platform/graphics/graphics.h"

class TD3DBufferManager;
class TD3DStateBlock;

class TD3DBuffer {
 public:
  TD3DBuffer(const TD3DBuffer&) = delete;
  TD3DBuffer& operator=(const TD3DBuffer&) = delete;
  virtual ~TD3DBuffer();

  // Elements (indices or vertices).
  int32_t Count() const { return FCount; }
  // Bytes per element: 2 or 4 for indices, the vertex size for vertices.
  uint32_t ElementSize() const { return FElementSize; }
  bool Dynamic() const { return FDynamic; }
  // The device object has been made (it exists when Count > 0).
  bool Initialized() const { return FInitialized; }
  TD3DBufferManager* Manager() const { return FManager; }

  // A changed count re-creates the device object (a static buffer's
  // content is not kept) and re-records the state blocks that bind it.
  virtual void SetCount(int32_t count);

  void Initialize();
  void Invalidate();

  // State blocks that bind this buffer (kept up to date by the blocks).
  void AddStateBlock(TD3DStateBlock* block);
  void RemoveStateBlock(TD3DStateBlock* block);

 protected:
  TD3DBuffer(TD3DBufferManager& manager, int32_t count, uint32_t elementSize, bool dynamic);

  virtual void DoInvalidate() = 0;
  virtual void DoInitialize() = 0;
  // Re-creates the device object after a change of size and re-records
  // the blocks that bind it.
  void Recreate();
  // Bytes of the whole buffer; raises for sizes beyond 32 bits.
  uint32_t ByteSize() const;
  IGfxDevice* Device() const;
  uint32_t UsageFlags(uint32_t usage) const;
  // Checks a range of elements; both 0 is the whole buffer.
  void CheckRange(int32_t first, int32_t count, const char* operation) const;
  // Static buffers: opens a lock on a range of the system copy (both 0:
  // the whole buffer) and answers its address.
  void* LockSystemCopy(int32_t first, int32_t count, const char* operation);
  // Static buffers: closes the lock; false when none was open, else the
  // byte range to upload.
  bool UnlockSystemCopy(uint32_t& offset, uint32_t& size);

  int32_t FCount;
  // Static buffers only: Count x ElementSize bytes, and the byte range of
  // it that the open lock will upload.
  std::vector<uint8_t> FSystemCopy;
  uint32_t FLockOffset = 0, FLockSize = 0;
  bool FLocked = false;
  bool FDynamic;
  bool FInitialized = false;
  uint32_t FElementSize;
  TD3DBufferManager* FManager;
  std::vector<TD3DStateBlock*> FStateBlocks;

  friend class TD3DBufferManager;
};

class TD3DIndexBuffer : public TD3DBuffer {
 public:
  D3DFORMAT Format() const { return FFormat; }
  // INDEX16 (101) or INDEX32 (102); re-creates like SetCount.
  void SetFormat(D3DFORMAT format);
  // The device buffer, or null when none exists.
  IGfxIndexBuffer* DeviceBuffer() const { return FBuffer.get(); }

 protected:
  TD3DIndexBuffer(TD3DBufferManager& manager, D3DFORMAT format, int32_t count, bool dynamic);
  void DoInvalidate() override;

  D3DFORMAT FFormat;
  std::unique_ptr<IGfxIndexBuffer> FBuffer;
};

class TD3DVertexBuffer : public TD3DBuffer {
 public:
  uint32_t FVF() const { return FFVF; }
  IGfxVertexBuffer* DeviceBuffer() const { return FBuffer.get(); }

 protected:
  TD3DVertexBuffer(TD3DBufferManager& manager, uint32_t fvf, int32_t count, uint32_t vertexSize, bool dynamic);
  void DoInvalidate() override;

  uint32_t FFVF;
  std::unique_ptr<IGfxVertexBuffer> FBuffer;
};

// Default pool, dynamic and write-only; contents lost on reset.
class TD3DIndexBufferDynamic : public TD3DIndexBuffer {
 public:
  TD3DIndexBufferDynamic(TD3DBufferManager& manager, D3DFORMAT format, int32_t count);
  ~TD3DIndexBufferDynamic() override;
  // The address of the locked range of the device buffer, or null when no
  // device buffer exists. count 0 locks the whole buffer.
  void* Lock(int32_t first, int32_t count, uint32_t flags);
  void Unlock();

 protected:
  void DoInitialize() override;
};

// Managed pool with a system copy that survives the device.
class TD3DIndexBufferStatic : public TD3DIndexBuffer {
 public:
  TD3DIndexBufferStatic(TD3DBufferManager& manager, D3DFORMAT format, int32_t count);
  ~TD3DIndexBufferStatic() override;
  // The address of element first in the system copy; the range (both 0:
  // the whole buffer) is uploaded by Unlock.
  void* Lock(int32_t first, int32_t count);
  void Unlock();

 protected:
  void DoInitialize() override;
};

class TD3DVertexBufferDynamic : public TD3DVertexBuffer {
 public:
  TD3DVertexBufferDynamic(TD3DBufferManager& manager, uint32_t fvf, int32_t count, uint32_t vertexSize);
  ~TD3DVertexBufferDynamic() override;
  void* Lock(int32_t first, int32_t count, uint32_t flags);
  void Unlock();

 protected:
  void DoInitialize() override;
};

class TD3DVertexBufferStatic : public TD3DVertexBuffer {
 public:
  TD3DVertexBufferStatic(TD3DBufferManager& manager, uint32_t fvf, int32_t count, uint32_t vertexSize);
  ~TD3DVertexBufferStatic() override;
  void* Lock(int32_t first, int32_t count);
  void Unlock();

 protected:
  void DoInitialize() override;
};

// A ring buffer of one vertex format in the default pool. Writes append
// without overwriting what earlier draws of the frame use and start again
// at 0, discarding the buffer, when the rest does not hold them.
class TD3DVertexStream : public TD3DVertexBuffer {
 public:
  TD3DVertexStream(TD3DBufferManager& manager, uint32_t fvf, int32_t count, bool fixedCount, uint32_t vertexSize);
  ~TD3DVertexStream() override;

  // Copies count vertices and answers the index of the first (the base
  // vertex of the draw); 0 and nothing written without a device buffer.
  // More vertices than the stream holds raise.
  uint32_t Write(int32_t count, const void* data);
  // Only grows; a larger count on a fixed-count stream raises.
  void SetCount(int32_t count) override;

  uint32_t WritePos() const { return FWritePos; }
  bool FixedCount() const { return FFixedCount; }

 protected:
  void DoInitialize() override;

 private:
  uint32_t FWritePos = 0;
  bool FFixedCount;
};

class TD3DBufferManager {
 public:
  TD3DBufferManager();
  ~TD3DBufferManager();
  TD3DBufferManager(const TD3DBufferManager&) = delete;
  TD3DBufferManager& operator=(const TD3DBufferManager&) = delete;

  std::unique_ptr<TD3DIndexBufferDynamic> CreateIndexBufferDynamic(D3DFORMAT format, int32_t count);
  std::unique_ptr<TD3DIndexBufferStatic> CreateIndexBufferStatic(D3DFORMAT format, int32_t count);
  // data holds count x element size bytes.
  std::unique_ptr<TD3DIndexBufferStatic> CreateIndexBufferStaticFromData(D3DFORMAT format, int32_t count,
                                                                         const void* data);
  // At most 65535 vertices, so that every vertex is reached by 16-bit
  // indices.
  std::unique_ptr<TD3DVertexBufferDynamic> CreateVertexBufferDynamic(uint32_t fvf, int32_t count,
                                                                     uint32_t vertexSize);
  std::unique_ptr<TD3DVertexBufferStatic> CreateVertexBufferStatic(uint32_t fvf, int32_t count, uint32_t vertexSize);
  std::unique_ptr<TD3DVertexBufferStatic> CreateVertexBufferStaticFromData(uint32_t fvf, int32_t count,
                                                                           uint32_t vertexSize, const void* data);
  // The shared stream of a vertex format; made on first request, grown by
  // a later request for more vertices. Owned by the manager.
  TD3DVertexStream* GetVertexStream(uint32_t fvf, int32_t count, bool fixedCount, uint32_t vertexSize);

  // Device owner only: the device exists (static buffers made) / is gone.
  void Initialize(IGfxDevice& device);
  void Finalize();
  // Device owner only: default-pool buffers released / made again.
  void Invalidate();
  void Restore();

  IGfxDevice* Device() const { return FDevice; }
  bool DeviceReady() const { return FDeviceReady; }
  bool Restored() const { return FRestored; }
  bool HardwareVertexProcessing() const { return FHardwareVertexProcessing; }

  // The device buffers of a buffer (null for none); the device owner and
  // the state blocks bind buffers through them.
  static IGfxIndexBuffer* GetIndexBuffer(const TD3DIndexBuffer* buffer) {
    return buffer ? buffer->DeviceBuffer() : nullptr;
  }
  static IGfxVertexBuffer* GetVertexBuffer(const TD3DVertexBuffer* buffer) {
    return buffer ? buffer->DeviceBuffer() : nullptr;
  }

 private:
  friend class TD3DBuffer;
  void Unlist(TD3DBuffer* buffer);

  IGfxDevice* FDevice = nullptr;
  std::vector<TD3DBuffer*> FDynamicIndexBuffers, FStaticIndexBuffers;
  bool FHardwareVertexProcessing = false;
  std::vector<TD3DBuffer*> FDynamicVertexBuffers, FStaticVertexBuffers;
  std::vector<std::unique_ptr<TD3DVertexStream>> FVertexStreams;
  bool FDeviceReady = false;
  bool FRestored = false;
};
