/*
 * Keeps named materials with optional textures in owning lists and works out which of them are
 * transparent. A setter on an appearance stores the value, recomputes its transparency where that
 * can change, and then tells its list, which raises OnChange. When an item's transparency flips,
 * the list recomputes its own and raises OnTransparencyChange only if the result differs. Textures
 * exist only while the item is in a list that has a texture manager, so joining or leaving a list
 * runs LoadTexture.
 */
#include "engine3d/meshes/d3d_appearances.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/core/text.h"
#include "platform/graphics/texture_loader.h"

KV_IMPLEMENT_CLASS(TD3DAppearance, TObject)
KV_IMPLEMENT_CLASS(TD3DAppearanceList, TObject)

bool MaterialsEqual(const D3DMATERIAL8& A, const D3DMATERIAL8& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

// Looks at the format alone and not at the pixels. DXT1 counts although its alpha is optional, so
// an image reported as DXT1 makes its appearance transparent even when no texel is.
bool FormatHasAlpha(D3DFORMAT Format) {
  switch (Format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return true;
    default:
      return false;
  }
}

namespace {

// Backslashes are turned into slashes on a copy, so paths written with either separator are found.
// Directories do not count as files.
bool FileExists(const std::string& Path) {
  std::string p = Path;
  std::replace(p.begin(), p.end(), '\\', '/');
  struct stat st{};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SupportedTextureExtension(const std::string& Path) {
  const size_t dot = Path.find_last_of('.');
  const size_t slash = Path.find_last_of("/\\");
  // A dot before the last separator belongs to a directory: in "dir.png/file" the dot is at 3 and
  // the slash at 7, so there is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string ext = LowerCase(Path.substr(dot));
  return ext == ".bmp" || ext == ".dds" || ext == ".dib" || ext == ".jpg" || ext == ".png" || ext == ".tga";
}

}  // namespace

// ---------------------------------------------------------------- appearance

TD3DAppearance::TD3DAppearance() {
  // Materials are compared byte by byte, so every byte must start with a known value.
  std::memset(&FMaterial, 0, sizeof FMaterial);
  FMaterial.Diffuse = {1, 1, 1, 1};
  FMaterial.Ambient = {1, 1, 1, 1};
}

// Runs while the members still exist, which Remove needs: it leads to Delete, which calls
// LoadTexture on this object.
TD3DAppearance::~TD3DAppearance() {
  FTexture.reset();
  if (FList) FList->Remove(this);
}

// Each setter may notify the list. If the path is refused, the exception leaves the new name and
// material already in place.
void TD3DAppearance::Assign(const TD3DAppearance& Source) {
  SetName(Source.FName);
  SetMaterial(Source.FMaterial);
  SetTexturePath(Source.FTexturePath);
}

void TD3DAppearance::SetName(const std::string& Value) {
  if (Value == FName) return;
  if (!Value.empty() && FList) {
    int32_t index;
    // The search ignores case and may find this item itself, which is allowed so that "Deck" can
    // become "DECK".
    if (FList->FindByName(Value, index) && FList->GetItem(index) != this)
      throw ED3DAppearanceError("TD3DAppearance.SetName: Duplicate appearance name");
  }
  FName = Value;
  if (FList) FList->Changed();
}

void TD3DAppearance::SetMaterial(const D3DMATERIAL8& Value) {
  if (MaterialsEqual(Value, FMaterial)) return;
  FMaterial = Value;
  UpdateTransparency();
  if (FList) FList->Changed();
}

void TD3DAppearance::SetTexturePath(const std::string& Value) {
  if (Value == FTexturePath) return;
  // Checked before anything is stored, so an unsupported extension leaves the old path and
  // texture.
  if (!Value.empty() && !SupportedTextureExtension(Value))
    throw ED3DAppearanceError(
        "TD3DAppearance.SetTexturePath: Unsupported texture file-type. Valid file-types are .bmp, .dds, .dib, "
        ".jpg, .png and .tga.");
  FTexturePath = Value;
  // Cleared first because an empty path or a missing file skips the check below and would
  // otherwise keep the alpha of the previous image.
  FTextureHasAlpha = false;
  if (!Value.empty() && FileExists(Value)) {
    D3DXIMAGE_INFO info{};
    if (Failed(GetImageInfoFromFile(Value, info)))
      throw ED3DAppearanceError("TD3DAppearance.SetTexturePath: Cannot get image information.");
    FTextureHasAlpha = FormatHasAlpha(info.Format);
  }
  LoadTexture();
  UpdateTransparency();
  if (FList) FList->Changed();
}

void TD3DAppearance::UpdateTransparency() {
  const bool value = FMaterial.Diffuse.a < 1.0f || FTextureHasAlpha;
  // Without a flip the list's result cannot change, so its scan over the items is skipped.
  if (value == FTransparent) return;
  FTransparent = value;
  if (FList) FList->UpdateTransparency();
}

void TD3DAppearance::LoadTexture() {
  // The old texture goes in every case, so an item that has lost its list or its manager ends up
  // with none.
  FTexture.reset();
  if (FList && FList->TextureManager() && !FTexturePath.empty() && FileExists(FTexturePath))
    FTexture = FList->TextureManager()->CreateTexture(FTexturePath, D3DFMT_UNKNOWN, true,
                                                      MakeDelegate<&TD3DAppearance::TextureReloaded>(this));
}

void TD3DAppearance::TextureReloaded(TObject*) { UpdateTransparency(); }

// ---------------------------------------------------------------- list

TD3DAppearanceList::~TD3DAppearanceList() {
  // With the events cleared, the removals that Clear causes reach no handler of an owner that may
  // itself be in destruction.
  OnChange = nullptr;
  OnTransparencyChange = nullptr;
  Clear();
}

TD3DAppearance* TD3DAppearanceList::GetItem(int32_t Index) const {
  // An empty list has no FItems and a count of 0, so every index raises here before the pointer is
  // used.
  if (Index < 0 || Index >= GetCount()) throw EListError(RtlConsts::SListIndexError, Index);
  return FItems->Get<TD3DAppearance>(Index);
}

void TD3DAppearanceList::Add(TD3DAppearance* Appearance) {
  // This also holds for an item already in this list: it is taken out and appended at the end.
  if (Appearance->FList) Appearance->FList->Remove(Appearance);
  ListAdd(FItems, Appearance);
  Appearance->FList = this;
  // Needs FList to be set, since the texture manager is reached through it.
  Appearance->LoadTexture();
  UpdateTransparency();
  Changed();
}

// The caller becomes the owner of the item. FList is cleared before LoadTexture so that the
// texture is released and not loaded again.
void TD3DAppearanceList::Delete(int32_t Index) {
  TD3DAppearance* item = GetItem(Index);
  ListDelete(FItems, Index);
  item->FList = nullptr;
  item->LoadTexture();
  UpdateTransparency();
  Changed();
}

// An appearance that is not in the list is ignored.
void TD3DAppearanceList::Remove(TD3DAppearance* Appearance) {
  const int32_t index = IndexOf(Appearance);
  if (index >= 0) Delete(index);
}

// The destructor of each item calls Remove on this list. The loop relies on ListDelete setting
// FItems to null once the last item is gone.
void TD3DAppearanceList::Clear() {
  if (!FItems) return;
  // Each freed item takes itself out, with its notifications.
  while (FItems) delete FItems->Get<TD3DAppearance>(FItems->Count() - 1);
  Changed();
}

void TD3DAppearanceList::Assign(const TD3DAppearanceList& Other) {
  if (&Other == this) return;
  Clear();
  AddCopies(Other);
}

void TD3DAppearanceList::AddCopies(const TD3DAppearanceList& Other) {
  const int32_t count = Other.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    auto copy = std::make_unique<TD3DAppearance>();
    // The copy has no list yet, so its name is not compared with those already here and only Add
    // raises notices.
    copy->Assign(*Other.GetItem(i));
    Add(copy.release());
  }
}

// Index is written only on success; after false it keeps what the caller had in it.
bool TD3DAppearanceList::FindByName(const std::string& Name, int32_t& Index) const {
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    if (AnsiSameText(FItems->Get<TD3DAppearance>(i)->Name(), Name)) {
      Index = i;
      return true;
    }
  return false;
}

bool TD3DAppearanceList::FindByMaterial(const D3DMATERIAL8& Material, const std::string& TexturePath,
                                        int32_t& Index) const {
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    const TD3DAppearance* item = FItems->Get<TD3DAppearance>(i);
    if (MaterialsEqual(item->Material(), Material) && AnsiSameText(item->TexturePath(), TexturePath)) {
      Index = i;
      return true;
    }
  }
  return false;
}

void TD3DAppearanceList::SetTextureManager(TD3DTextureManager* Manager) {
  if (Manager == FTextureManager) return;
  // Stored before the loop, because each item reads the manager from the list.
  FTextureManager = Manager;
  for (int32_t i = GetCount() - 1; i >= 0; --i) FItems->Get<TD3DAppearance>(i)->LoadTexture();
}

void TD3DAppearanceList::UpdateTransparency() {
  bool value = false;
  // Stops at the first transparent item, as one is enough.
  for (int32_t i = 0; i < GetCount() && !value; ++i) value = FItems->Get<TD3DAppearance>(i)->Transparent();
  if (value == FTransparent) return;
  FTransparent = value;
  if (OnTransparencyChange) OnTransparencyChange(this, value);
}

void TD3DAppearanceList::Changed() {
  if (OnChange) OnChange(this);
}
