// Texture creation and loading in the role of the engine's texture helper
// library: power-of-two sizes, mip chains built with a box filter, images
// from files scaled into a whole texture or a rectangle of one level.
//
// Sizes given as D3DX_DEFAULT come from the file and are rounded up to
// powers of two (the devices answer D3DPTEXTURECAPS_POW2); formats given as
// D3DFMT_UNKNOWN or D3DX_DEFAULT come from the file; unsupported formats
// are replaced by the nearest supported one with the same alpha bits.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/graphics/image_file.h"

// Mip levels of a full chain down to 1x1.
uint32_t FullMipLevelCount(uint32_t width, uint32_t height);
uint32_t NextPowerOfTwo(uint32_t v);

// The size, level count and format a texture of these requests gets.
HRESULT CheckTextureRequirements(IGfxDevice& device, uint32_t& width, uint32_t& height, uint32_t& levels,
                                 uint32_t usage, D3DFORMAT& format, D3DPOOL pool);

HRESULT CreateTextureEx(IGfxDevice& device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        D3DFORMAT format, D3DPOOL pool, std::unique_ptr<IGfxTexture>& texture);

// Loads an image file into a new texture. colorKey (ARGB, 0 = none) makes
// matching pixels transparent black. srcInfo, when given, receives the
// file's description. levels 0 or D3DX_DEFAULT: the full chain.
HRESULT CreateTextureFromFileEx(IGfxDevice& device, const std::string& path, uint32_t width, uint32_t height,
                                uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                uint32_t filter, uint32_t mipFilter, D3DCOLOR colorKey,
                                D3DXIMAGE_INFO* srcInfo, std::unique_ptr<IGfxTexture>& texture);

// Loads an image file (or srcRect of it) scaled into destRect of one level
// (null: the whole level). Filter D3DX_FILTER_NONE/POINT samples the
// nearest pixel; the others average.
HRESULT LoadSurfaceFromFile(IGfxTexture& texture, uint32_t level, const TGfxRect* destRect,
                            const std::string& path, const TGfxRect* srcRect, uint32_t filter,
                            D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo);

// The same from an image in memory.
HRESULT LoadSurfaceFromImage(IGfxTexture& texture, uint32_t level, const TGfxRect* destRect,
                             const TGfxImage& image, const TGfxRect* srcRect, uint32_t filter,
                             D3DCOLOR colorKey);

// Rebuilds level dstLevel of dst from level srcLevel of src, scaled.
HRESULT LoadSurfaceFromSurface(IGfxTexture& dst, uint32_t dstLevel, const TGfxRect* destRect, IGfxTexture& src,
                               uint32_t srcLevel, const TGfxRect* srcRect, uint32_t filter, D3DCOLOR colorKey);

// Builds every level below srcLevel from the one above it.
HRESULT FilterTexture(IGfxTexture& texture, uint32_t srcLevel, uint32_t filter);

HRESULT GetImageInfoFromFile(const std::string& path, D3DXIMAGE_INFO& info);
