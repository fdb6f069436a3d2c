/*
 * Keeps texture handles bound to device textures that exist only while a device does.
 * UpdateDeviceTexture asks the manager for the texture that fits the handle's options, which is
 * either found by its sharing key or newly created, then swaps the counted references, copies its
 * properties and has dependent state blocks recorded again. Handles and manager point at each
 * other without owning, so a handle registers on construction and unregisters on destruction, and
 * the manager detaches those that outlive it. Initialize and Finalize run this same update over
 * the registered handles after switching FDeviceReady, which decides whether a handle gets a
 * texture or loses it.
 */
#include "engine3d/device/d3d_textures.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "engine3d/device/d3d_enum.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "foundation/error_log.h"
#include "foundation/prog_info.h"
#include "kvlib/core/dates.h"
#include "platform/core/content_paths.h"
#include "platform/core/numbers.h"
#include "platform/graphics/texture_loader.h"

KV_IMPLEMENT_CLASS(TD3DBaseTexture, TObject)
KV_IMPLEMENT_CLASS(TD3DTexture, TD3DBaseTexture)

std::string ResolveTexturePath(const std::string& fileName) {
  std::string path = fileName;
  std::replace(path.begin(), path.end(), '\\', '/');
  // Names from model and settings files may differ in letter case from
  // the names on disk: the components are matched as the content resolver
  // does, from the root for a full path.
  const std::optional<std::string> found = !path.empty() && path[0] == '/'
                                               ? TryResolveContentPath("/", std::string_view(path).substr(1))
                                               : TryResolveContentPath(".", path);
  // An unresolved name comes back with its backslashes already turned into slashes. It still
  // serves as a key, and the loader reports the failure later.
  if (!found) return path;
  // The real path: links and dot folders resolved, so that one file has
  // one key.
  std::error_code ec;
  // canonical needs an existing path. With the error code argument it reports a failure instead of
  // throwing, and the path found above is used.
  const std::filesystem::path real = std::filesystem::canonical(*found, ec);
  return ec ? *found : real.string();
}

// ---------------------------------------------------------------- handles

TD3DBaseTexture::TD3DBaseTexture(TD3DTextureManager& manager, bool fromFile, const std::string& fileName,
                                 D3DFORMAT format, bool mipMaps, bool shared, TNotifyEvent onChange)
    : OnChange(onChange),
      FFileName(fileName),
      FRequestedFormat(format),
      FFromFile(fromFile),
      FManager(&manager),
      FMipMaps(mipMaps),
      FShared(shared) {
  // Only registers the handle. Binding here would not reach the overrides of TD3DTexture, since
  // virtual calls in a base constructor stay in the base class; the manager's create methods
  // therefore bind after construction.
  manager.FHandles.push_back(this);
}

TD3DBaseTexture::~TD3DBaseTexture() {
  // Walks a copy of the list, so that a block may remove itself from FStateBlocks during the call.
  for (TD3DStateBlock* block : std::vector<TD3DStateBlock*>(FStateBlocks)) block->TextureDestroyed(this);
  // FManager is null once the manager is gone. Its device textures went with it, so there is
  // nothing left to release or unregister.
  if (FManager) {
    if (FDeviceTexture) FManager->ReleaseDeviceTexture(FDeviceTexture);
    auto& handles = FManager->FHandles;
    handles.erase(std::remove(handles.begin(), handles.end(), this), handles.end());
  }
}

void TD3DBaseTexture::SetFileName(const std::string& fileName) {
  if (fileName == FFileName) return;
  FFileName = fileName;
  UpdateDeviceTexture();
}

TD3DDeviceTexture* TD3DBaseTexture::GetDeviceTexture() {
  if (!FManager || !FManager->DeviceReady()) return nullptr;
  // A file handle needs a name and a blank one needs both sizes. Returning null here makes
  // UpdateDeviceTexture unbind the handle, so setting a size to 0 drops the texture.
  if (FFromFile ? FFileName.empty() : (RequestWidth() == 0 || RequestHeight() == 0)) return nullptr;
  return FManager->GetDeviceTexture(FFromFile, FFileName, FRequestedFormat, RequestWidth(), RequestHeight(), FMipMaps,
                                    FShared);
}

// Expects FDeviceTexture to be swapped already, since it reads the new values from there.
void TD3DBaseTexture::DeviceTextureChanged() {
  FFormat = FDeviceTexture ? FDeviceTexture->Format : D3DFMT_UNKNOWN;
  FHasAlpha = FDeviceTexture ? FDeviceTexture->HasAlpha : false;
}

void TD3DBaseTexture::UpdateDeviceTexture() {
  // 1. The device texture that fits the options now (loading may raise:
  // the handle then keeps what it had).
  TD3DDeviceTexture* next = GetDeviceTexture();
  // 2. Nothing changes when it is the current one.
  if (next == FDeviceTexture) return;
  // 3. Swap the references.
  TD3DDeviceTexture* old = FDeviceTexture;
  // A newly created texture arrives with a count of 0 and gets its first reference here; a shared
  // one in use goes from 1 to 2, for example. The early return above keeps a handle from counting
  // the same texture twice. A private handle gets a new texture on each call while the device is
  // ready, so its old pixels are lost.
  FDeviceTexture = next;
  if (next) ++next->RefCount;
  if (old && FManager) FManager->ReleaseDeviceTexture(old);
  DeviceTextureChanged();
  // 4. Blocks that bind this handle bind the new device texture.
  if (FManager && FManager->DeviceReady())
    for (TD3DStateBlock* block : std::vector<TD3DStateBlock*>(FStateBlocks)) block->ResourceChanged();
  // 5.
  if (next && OnChange) OnChange(this);
}

void TD3DBaseTexture::AddStateBlock(TD3DStateBlock* block) {
  // A block is listed once however often it is added, so a single RemoveStateBlock is enough.
  if (std::find(FStateBlocks.begin(), FStateBlocks.end(), block) == FStateBlocks.end())
    FStateBlocks.push_back(block);
}

void TD3DBaseTexture::RemoveStateBlock(TD3DStateBlock* block) {
  FStateBlocks.erase(std::remove(FStateBlocks.begin(), FStateBlocks.end(), block), FStateBlocks.end());
}

TD3DTexture::TD3DTexture(TD3DTextureManager& manager, bool fromFile, const std::string& fileName, D3DFORMAT format,
                         bool mipMaps, bool shared, TNotifyEvent onChange, uint32_t requestedWidth,
                         uint32_t requestedHeight)
    : TD3DBaseTexture(manager, fromFile, fileName, format, mipMaps, shared, onChange),
      FRequestedHeight(requestedHeight),
      FRequestedWidth(requestedWidth) {}

void TD3DTexture::DeviceTextureChanged() {
  TD3DBaseTexture::DeviceTextureChanged();
  // An unbound handle has scales of 0, so PixelsToTexCoords then yields zeros.
  FWidth = FDeviceTexture ? FDeviceTexture->Width : 0;
  FHeight = FDeviceTexture ? FDeviceTexture->Height : 0;
  FScaleU = FDeviceTexture ? FDeviceTexture->ScaleU : 0;
  FScaleV = FDeviceTexture ? FDeviceTexture->ScaleV : 0;
}

void TD3DTexture::SetBlankParams(uint32_t width, uint32_t height) {
  if (width == FRequestedWidth && height == FRequestedHeight) return;
  FRequestedWidth = width;
  FRequestedHeight = height;
  UpdateDeviceTexture();
}

void TD3DTexture::LoadFromFile(const std::string& fileName, const TGfxRect* destRect) {
  // The picture goes into the device texture itself, so handles that share the texture show it
  // too. It is not remembered: binding again starts from the handle's own options.
  IGfxTexture* texture = DeviceInterface();
  if (!texture) return;
  HRESULT hr = LoadSurfaceFromFile(*texture, 0, destRect, ResolveTexturePath(fileName), nullptr,
                                   D3DX_FILTER_TRIANGLE, 0, nullptr);
  if (Failed(hr))
    RaiseDirect3DError("TD3DTexture.LoadFromFile(D3DXLoadSurfaceFromFile) with file \"" + fileName + "\"", hr);
  // Each level is filtered from the one above it, so the order matters: level 1 from level 0, then
  // level 2 from level 1. A texture without mipmaps has one level and skips the loop.
  for (uint32_t level = 1; level < texture->GetLevelCount(); ++level)
    CheckDirect3D(LoadSurfaceFromSurface(*texture, level, nullptr, *texture, level - 1, nullptr,
                                         D3DX_FILTER_TRIANGLE, 0),
                  "TD3DTexture.LoadFromFile(D3DXLoadSurfaceFromFile)");
}

// The scales refer to the source image and not to the device texture. For a source 200 pixels wide
// ScaleU is 0.005, so a right edge of 50 becomes 0.25 even if the device texture was created
// wider.
void TD3DTexture::PixelsToTexCoords(const TGfxRect& rect, float coords[4]) const {
  coords[0] = float(rect.left) * FScaleU;
  coords[1] = float(rect.top) * FScaleV;
  coords[2] = float(rect.right) * FScaleU;
  coords[3] = float(rect.bottom) * FScaleV;
}

// ---------------------------------------------------------------- manager

TD3DTextureManager::TD3DTextureManager() = default;

TD3DTextureManager::~TD3DTextureManager() {
  // Handles that outlive the manager become unbound and inert.
  for (TD3DBaseTexture* handle : FHandles) {
    handle->FDeviceTexture = nullptr;
    handle->FManager = nullptr;
    handle->DeviceTextureChanged();
  }
}

std::string TD3DTextureManager::SharingKey(const std::string& fileName, D3DFORMAT format, uint32_t width,
                                           uint32_t height, bool mipMaps) {
  // The options have a fixed number of digits, a width of 16 giving 00000010, and the path of
  // variable length comes last, so neighbouring fields cannot run into each other. Each option
  // that changes the created texture must be part of the key, or handles with different options
  // would share one.
  return "01" + IntToHex(format, 8) + IntToHex(width, 8) + IntToHex(height, 8) + "00000000" + (mipMaps ? "1" : "0") +
         ResolveTexturePath(fileName);
}

std::unique_ptr<TD3DTexture> TD3DTextureManager::CreateTexture(const std::string& fileName, D3DFORMAT format,
                                                               bool mipMaps, TNotifyEvent onChange) {
  auto handle = std::make_unique<TD3DTexture>(*this, true, fileName, format, mipMaps, true, onChange, D3DX_DEFAULT,
                                              D3DX_DEFAULT);
  // If loading raises, the handle is destroyed on the way out and unregisters itself. OnChange may
  // fire inside this call, before the caller has received the handle.
  if (FDeviceReady) handle->UpdateDeviceTexture();
  return handle;
}

std::unique_ptr<TD3DTexture> TD3DTextureManager::CreateBlankTexture(const std::string& name, uint32_t width,
                                                                    uint32_t height, D3DFORMAT format, bool mipMaps,
                                                                    TNotifyEvent onChange) {
  // Blank handles are not shared, so two with the same name and size still have separate pixels.
  auto handle = std::make_unique<TD3DTexture>(*this, false, name, format, mipMaps, false, onChange, width, height);
  if (FDeviceReady && width != 0 && height != 0) handle->UpdateDeviceTexture();
  return handle;
}

std::unique_ptr<TD3DDeviceTexture> TD3DTextureManager::CreateDeviceTexture(bool fromFile, const std::string& fileName,
                                                                           D3DFORMAT format, uint32_t width,
                                                                           uint32_t height, bool mipMaps) {
  auto texture = std::make_unique<TD3DDeviceTexture>();
  texture->Manager = this;
  // A level count of 0 asks D3DX for the full mipmap chain.
  const uint32_t levels = mipMaps ? 0 : 1;
  if (!fromFile) {
    CheckDirect3D(CreateTextureEx(*FDevice, width, height, levels, 0, format, D3DPOOL_MANAGED, texture->Texture),
                  "TD3DDeviceTexture.Create(D3DXCreateTexture)");
    texture->ScaleU = 1.0f / float(width);
    texture->ScaleV = 1.0f / float(height);
    texture->HasAlpha = FormatAlphaBits(format) > 0;
  } else {
    D3DXIMAGE_INFO info{};
    HRESULT hr = CreateTextureFromFileEx(*FDevice, ResolveTexturePath(fileName), D3DX_DEFAULT, D3DX_DEFAULT, levels, 0,
                                         format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info,
                                         texture->Texture);
    // Success without a texture also counts as a failure. It has no error code of its own, so
    // D3DERR_INVALIDCALL is reported.
    if (Failed(hr) || !texture->Texture)
      RaiseDirect3DError(
          "TD3DDeviceTexture.Create(D3DXCreateTextureFromFileEx) with filename \"" + fileName + "\"",
          Failed(hr) ? hr : D3DERR_INVALIDCALL);
    // info holds the size of the image in the file, which can differ from the created texture. A
    // size of 0 gives a scale of 0 instead of a division by zero.
    texture->ScaleU = info.Width ? 1.0f / float(info.Width) : 0.0f;
    texture->ScaleV = info.Height ? 1.0f / float(info.Height) : 0.0f;
    texture->HasAlpha = FormatAlphaBits(info.Format) > 0;
  }
  D3DSURFACE_DESC desc{};
  CheckDirect3D(texture->Texture->GetLevelDesc(0, desc), "TD3DDeviceTexture.Create(GetLevelDesc)");
  texture->Width = desc.Width;
  texture->Height = desc.Height;
  texture->Format = desc.Format;
  // Alpha counts only if both the source and the created format have alpha bits. A source with
  // alpha in a texture without it reports false, and so does an opaque image loaded into
  // D3DFMT_A8R8G8B8.
  texture->HasAlpha = texture->HasAlpha && FormatAlphaBits(desc.Format) > 0;
  return texture;
}

TD3DDeviceTexture* TD3DTextureManager::GetDeviceTexture(bool fromFile, const std::string& fileName, D3DFORMAT format,
                                                        uint32_t width, uint32_t height, bool mipMaps, bool shared) {
  if (!FDeviceReady || !FDevice) return nullptr;
  if (shared) {
    const std::string key = fromFile ? SharingKey(fileName, format, width, height, mipMaps)
                                     : "00" + IntToHex(format, 8) + IntToHex(width, 8) + IntToHex(height, 8) +
                                           "00000000" + (mipMaps ? "1" : "0") + fileName;
    // A new entry is added only when this search finds nothing, so a key occurs at most once in
    // the list.
    for (auto it = FSharedTextures.rbegin(); it != FSharedTextures.rend(); ++it)
      if ((*it)->Key == key) return it->get();
    // The texture is created before the list is touched, so a failed load leaves no entry behind.
    // The returned pointer stays valid as the list grows, because the list holds owning pointers
    // and not the textures themselves.
    auto texture = CreateDeviceTexture(fromFile, fileName, format, width, height, mipMaps);
    texture->Key = key;
    texture->Shared = true;
    FSharedTextures.push_back(std::move(texture));
    return FSharedTextures.back().get();
  }
  FPrivateTextures.push_back(CreateDeviceTexture(fromFile, fileName, format, width, height, mipMaps));
  return FPrivateTextures.back().get();
}

void TD3DTextureManager::ReleaseDeviceTexture(TD3DDeviceTexture* texture) {
  // Only the last reference goes on to the lists. Erasing the entry destroys the device texture,
  // so the caller must not use the pointer afterwards.
  if (!texture || --texture->RefCount > 0) return;
  for (auto* list : {&FSharedTextures, &FPrivateTextures}) {
    auto it = std::find_if(list->begin(), list->end(), [&](const auto& t) { return t.get() == texture; });
    if (it != list->end()) {
      list->erase(it);
      return;
    }
  }
}

namespace {

// The error log entry of a texture that could not be loaded.
void LogTextureError(const Exception& e) {
  TProgInfo* prog = ProgInfo();
  if (!prog || prog->ErrorLogFile.empty()) {
    std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
    return;
  }
  TErrorReportInfo info;
  info.Date = kvlib::Now();
  info.ProductName = prog->ProductName;
  info.Version = prog->Version;
  info.CPUName = prog->CPUName;
  info.CPUInfo = prog->CPUInfo;
  info.WindowsVersion = prog->WindowsVersion;
  info.ExceptionClass = e.ClassName();
  info.ExceptionMessage = e.Message();
  // This runs inside the catch handler of Initialize. An Exception leaving here would end its loop
  // and keep the remaining handles unbound, so a failed log write goes to standard error together
  // with the original message.
  try {
    AddToErrorLog(prog->ErrorLogFile, BuildErrorReport(info));
  } catch (const Exception& failed) {
    std::fprintf(stderr, "%s: %s\n%s: %s\n", e.ClassName(), e.Message().c_str(), failed.ClassName(),
                 failed.Message().c_str());
  }
}

}  // namespace

void TD3DTextureManager::Initialize(IGfxDevice& device) {
  FDevice = &device;
  // Must be set before the loop, since GetDeviceTexture returns null without it. Handles created
  // by an OnChange handler during the loop bind themselves for the same reason.
  FDeviceReady = true;
  // A texture file that cannot be read must not keep the device from
  // running: its handle stays empty (drawn untextured), the error is
  // logged, and every other handle is bound.
  for (size_t i = FHandles.size(); i-- > 0;) {
    // OnChange or OnLoadError may destroy handles and shorten the list, so the index is checked
    // again on each pass. Going backwards, a removal cannot make the loop skip a handle.
    if (i >= FHandles.size()) continue;
    try {
      FHandles[i]->UpdateDeviceTexture();
    } catch (const Exception& e) {
      if (OnLoadError)
        OnLoadError(e);
      else
        LogTextureError(e);
    }
  }
}

void TD3DTextureManager::Finalize() {
  // Clearing the flag first makes each update find no texture, so the handles release theirs
  // without recording state blocks again or firing OnChange. FDevice is cleared after the last
  // release.
  FDeviceReady = false;
  for (size_t i = FHandles.size(); i-- > 0;)
    if (i < FHandles.size()) FHandles[i]->UpdateDeviceTexture();
  FDevice = nullptr;
}
