// Texture handles that exist independently of the device.
//
// A handle (TD3DTexture) names an image file or a blank size and keeps its
// options; the texture manager binds every handle to a device texture
// while a device exists. Handles that load the same file with the same
// options share one device texture, counted. Device textures live in the
// managed pool: they survive resets, are released when the device is
// destroyed and loaded again when it is created.
//
// Sharing keys name the file by its resolved real path, so two different
// files never share a picture (names that differ only in letter case are
// different files here).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d3d_errors.h"
#include "platform/core/delegates.h"
#include "platform/core/object.h"
#include "platform/graphics/graphics.h"

class TD3DTextureManager;
class TD3DStateBlock;

// A device texture and what its users need to know of it.
class TD3DDeviceBaseTexture {
 public:
  virtual ~TD3DDeviceBaseTexture() = default;
  // Format of the created texture.
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  bool HasAlpha = false;
  TD3DTextureManager* Manager = nullptr;
  // Sharing key; empty for a private texture.
  std::string Key;
  int32_t RefCount = 0;
  bool Shared = false;
  std::unique_ptr<IGfxTexture> Texture;
};

class TD3DDeviceTexture : public TD3DDeviceBaseTexture {
 public:
  // Pixels of level 0.
  uint32_t Height = 0;
  // 1 / width and 1 / height of the source image (or of the requested
  // blank size): pixel rectangles of the source map through them.
  float ScaleU = 0, ScaleV = 0;
  uint32_t Width = 0;
};

class TD3DBaseTexture : public TObject {
  KV_CLASS(TD3DBaseTexture, TObject)
 public:
  ~TD3DBaseTexture() override;

  const std::string& FileName() const { return FFileName; }
  // A changed name binds the handle again.
  void SetFileName(const std::string& fileName);
  D3DFORMAT Format() const { return FFormat; }
  D3DFORMAT RequestedFormat() const { return FRequestedFormat; }
  bool HasAlpha() const { return FHasAlpha; }
  bool FromFile() const { return FFromFile; }
  bool MipMaps() const { return FMipMaps; }
  bool Shared() const { return FShared; }
  TD3DTextureManager* Manager() const { return FManager; }
  TD3DDeviceTexture* DeviceTexture() const { return FDeviceTexture; }
  // The device texture to bind to a stage, or null when unbound.
  IGfxTexture* DeviceInterface() const { return FDeviceTexture ? FDeviceTexture->Texture.get() : nullptr; }

  // Fires with the handle as sender each time it becomes bound to another
  // device texture.
  TNotifyEvent OnChange;

  // Binds the handle to the device texture that fits its options (or to
  // none), re-records its state blocks and fires OnChange.
  void UpdateDeviceTexture();

  void AddStateBlock(TD3DStateBlock* block);
  void RemoveStateBlock(TD3DStateBlock* block);

 protected:
  TD3DBaseTexture(TD3DTextureManager& manager, bool fromFile, const std::string& fileName, D3DFORMAT format,
                  bool mipMaps, bool shared, TNotifyEvent onChange);
  virtual TD3DDeviceTexture* GetDeviceTexture();
  // Copies the properties of the device texture (zeros without one).
  virtual void DeviceTextureChanged();
  virtual uint32_t RequestWidth() const { return D3DX_DEFAULT; }
  virtual uint32_t RequestHeight() const { return D3DX_DEFAULT; }

  std::string FFileName;
  D3DFORMAT FFormat = D3DFMT_UNKNOWN;
  D3DFORMAT FRequestedFormat;
  bool FHasAlpha = false;
  bool FFromFile;
  TD3DTextureManager* FManager;
  bool FMipMaps;
  bool FShared;
  std::vector<TD3DStateBlock*> FStateBlocks;
  TD3DDeviceTexture* FDeviceTexture = nullptr;

  friend class TD3DTextureManager;
};

class TD3DTexture : public TD3DBaseTexture {
  KV_CLASS(TD3DTexture, TD3DBaseTexture)
 public:
  TD3DTexture(TD3DTextureManager& manager, bool fromFile, const std::string& fileName, D3DFORMAT format,
              bool mipMaps, bool shared, TNotifyEvent onChange, uint32_t requestedWidth, uint32_t requestedHeight);

  uint32_t Width() const { return FWidth; }
  uint32_t Height() const { return FHeight; }
  float ScaleU() const { return FScaleU; }
  float ScaleV() const { return FScaleV; }
  uint32_t RequestedWidth() const { return FRequestedWidth; }
  uint32_t RequestedHeight() const { return FRequestedHeight; }

  // Changed values bind the handle again.
  void SetBlankParams(uint32_t width, uint32_t height);
  // Loads an image into level 0 (or a rectangle of it; null: the whole
  // level) and rebuilds the lower levels from it. Nothing happens while
  // the handle is unbound.
  void LoadFromFile(const std::string& fileName, const TGfxRect* destRect);
  // Left, top, right, bottom in pixels of the source image to texture
  // coordinates.
  void PixelsToTexCoords(const TGfxRect& rect, float coords[4]) const;

 protected:
  void DeviceTextureChanged() override;
  uint32_t RequestWidth() const override { return FRequestedWidth; }
  uint32_t RequestHeight() const override { return FRequestedHeight; }

 private:
  uint32_t FHeight = 0;
  uint32_t FRequestedHeight;
  float FScaleU = 0, FScaleV = 0;
  uint32_t FWidth = 0;
  uint32_t FRequestedWidth;
};

class TD3DTextureManager {
 public:
  TD3DTextureManager();
  ~TD3DTextureManager();
  TD3DTextureManager(const TD3DTextureManager&) = delete;
  TD3DTextureManager& operator=(const TD3DTextureManager&) = delete;

  // A shared handle of an image file (size from the file); bound at once
  // when a device exists. format: D3DFMT_UNKNOWN (the file's), D3DFMT_A8,
  // or D3DX_DEFAULT.
  std::unique_ptr<TD3DTexture> CreateTexture(const std::string& fileName, D3DFORMAT format, bool mipMaps,
                                             TNotifyEvent onChange);
  // A private handle not loaded from a file; bound when a device exists and
  // both sizes are non-zero.
  std::unique_ptr<TD3DTexture> CreateBlankTexture(const std::string& name, uint32_t width, uint32_t height,
                                                  D3DFORMAT format, bool mipMaps, TNotifyEvent onChange);

  // The device texture of these options: a shared one found by its key,
  // or a new one. Loading failures raise EDirect3DError.
  TD3DDeviceTexture* GetDeviceTexture(bool fromFile, const std::string& fileName, D3DFORMAT format, uint32_t width,
                                      uint32_t height, bool mipMaps, bool shared);
  // Drops one reference; the texture is freed at zero.
  void ReleaseDeviceTexture(TD3DDeviceTexture* texture);

  // Device owner only. A file texture that cannot be loaded does not stop
  // the device: its handle stays empty and the error goes to OnLoadError.
  void Initialize(IGfxDevice& device);
  void Finalize();

  // Told of each texture Initialize could not load; when empty, the error
  // goes into the program's error log (standard error without one).
  std::function<void(const Exception&)> OnLoadError;

  IGfxDevice* Device() const { return FDevice; }
  bool DeviceReady() const { return FDeviceReady; }
  int HandleCount() const { return static_cast<int>(FHandles.size()); }
  int SharedTextureCount() const { return static_cast<int>(FSharedTextures.size()); }
  int PrivateTextureCount() const { return static_cast<int>(FPrivateTextures.size()); }

  // The key under which a file texture of these options is shared.
  static std::string SharingKey(const std::string& fileName, D3DFORMAT format, uint32_t width, uint32_t height,
                                bool mipMaps);

 private:
  friend class TD3DBaseTexture;
  std::unique_ptr<TD3DDeviceTexture> CreateDeviceTexture(bool fromFile, const std::string& fileName,
                                                         D3DFORMAT format, uint32_t width, uint32_t height,
                                                         bool mipMaps);

  IGfxDevice* FDevice = nullptr;
  bool FDeviceReady = false;
  std::vector<TD3DBaseTexture*> FHandles;
  std::vector<std::unique_ptr<TD3DDeviceTexture>> FPrivateTextures, FSharedTextures;
};

// The real path of a file named in a model or setting (either separator);
// the name itself when it cannot be resolved.
std::string ResolveTexturePath(const std::string& fileName);
