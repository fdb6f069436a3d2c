// Appearances: the surface of a group of mesh faces, a named material and
// an optional texture image.
//
// Every mesh owns one ordered appearance list and every face names one
// entry by index. An appearance is transparent when its diffuse alpha is
// below 1 or its image carries alpha; the list is transparent when any item
// is, which puts the mesh into the transparent render pass.
//
// A list may hold a device's texture manager: its items then hold device
// textures of their images. A mesh's own list has none (it is device
// independent); the per-device copy of a device-dependent mesh has one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine3d/device/d3d_textures.h"
#include "foundation/fast_list.h"
#include "platform/core/delegates.h"
#include "platform/core/exceptions.h"
#include "platform/core/object.h"
#include "platform/graphics/d3d_types.h"

KV_EXCEPTION(ED3DAppearanceError, Exception)

class TD3DAppearanceList;

// Bitwise comparison of all 17 words.
bool MaterialsEqual(const D3DMATERIAL8& A, const D3DMATERIAL8& B);
// True for the pixel formats that carry alpha bits.
bool FormatHasAlpha(D3DFORMAT Format);

class TD3DAppearance : public TObject {
  KV_CLASS(TD3DAppearance, TObject)
 public:
  // White diffuse and ambient (1, 1, 1, 1), everything else zero.
  TD3DAppearance();
  // Frees the texture and leaves the list.
  ~TD3DAppearance() override;

  // Name, material and texture path of Source, in this order.
  void Assign(const TD3DAppearance& Source);
  // Raises "TD3DAppearance.SetName: Duplicate appearance name" when another
  // item of the list has the name (letter case ignored); empty names never
  // conflict.
  void SetName(const std::string& Value);
  // Nothing for a bitwise-equal record; otherwise stores it, updates the
  // transparency and tells the list.
  void SetMaterial(const D3DMATERIAL8& Value);
  // The extension must be .bmp, .dds, .dib, .jpg, .png or .tga (any case);
  // a missing file is accepted (no texture, no alpha).
  void SetTexturePath(const std::string& Value);
  void UpdateTransparency();
  // Frees the texture; loads it again when the list has a texture manager
  // and the file exists.
  void LoadTexture();

  bool Transparent() const { return FTransparent; }
  TD3DAppearanceList* List() const { return FList; }
  const D3DMATERIAL8& Material() const { return FMaterial; }
  const std::string& Name() const { return FName; }
  TD3DTexture* Texture() const { return FTexture.get(); }
  const std::string& TexturePath() const { return FTexturePath; }
  bool TextureHasAlpha() const { return FTextureHasAlpha; }

 private:
  friend class TD3DAppearanceList;
  void TextureReloaded(TObject* Sender);

  bool FTransparent = false;
  TD3DAppearanceList* FList = nullptr;
  D3DMATERIAL8 FMaterial;
  std::string FName;
  std::unique_ptr<TD3DTexture> FTexture;
  std::string FTexturePath;
  bool FTextureHasAlpha = false;
};

using TTransparencyChangeEvent = TDelegate<void(TObject* Sender, bool Transparent)>;

class TD3DAppearanceList : public TObject {
  KV_CLASS(TD3DAppearanceList, TObject)
 public:
  TD3DAppearanceList() = default;
  // Clears both events first, so freeing the items calls nothing.
  ~TD3DAppearanceList() override;

  // Takes the appearance out of its former list and appends it; the list
  // owns it from then on.
  void Add(TD3DAppearance* Appearance);
  // Takes the item out without freeing it.
  void Delete(int32_t Index);
  void Remove(TD3DAppearance* Appearance);
  // Frees all items, last first.
  void Clear();
  void Assign(const TD3DAppearanceList& Other);
  // Appends copies of Other's items in their order.
  void AddCopies(const TD3DAppearanceList& Other);

  int32_t GetCount() const { return FItems ? FItems->Count() : 0; }
  TD3DAppearance* GetItem(int32_t Index) const;
  int32_t IndexOf(const TD3DAppearance* Appearance) const { return FItems ? FItems->IndexOf(Appearance) : -1; }
  // Searches from the last item; letter case ignored.
  bool FindByName(const std::string& Name, int32_t& Index) const;
  // Bitwise-equal material and texture path equal without regard to case,
  // searched from the last item.
  bool FindByMaterial(const D3DMATERIAL8& Material, const std::string& TexturePath, int32_t& Index) const;

  TD3DTextureManager* TextureManager() const { return FTextureManager; }
  // A changed manager reloads every item's texture, last first.
  void SetTextureManager(TD3DTextureManager* Manager);
  bool Transparent() const { return FTransparent; }
  void UpdateTransparency();
  void Changed();

  TNotifyEvent OnChange;
  TTransparencyChangeEvent OnTransparencyChange;

 private:
  TFastList* FItems = nullptr;
  bool FTransparent = false;
  TD3DTextureManager* FTextureManager = nullptr;
};
