// Image files in memory: BMP (1, 4, 8, 24, 32 bits, uncompressed and RLE),
// JPEG (libjpeg), PNG (libpng), TGA (8, 16, 24, 32 bits, uncompressed and
// RLE) and DDS (DXT1..DXT5 and uncompressed 16/24/32-bit RGB). Decoded to
// 32-bit ARGB pixels, rows from the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/d3d_types.h"

inline constexpr uint32_t D3DXIFF_BMP = 0;
inline constexpr uint32_t D3DXIFF_JPG = 1;
inline constexpr uint32_t D3DXIFF_TGA = 2;
inline constexpr uint32_t D3DXIFF_PNG = 3;
inline constexpr uint32_t D3DXIFF_DDS = 4;

// What a file holds, without its pixels.
struct D3DXIMAGE_INFO {
  uint32_t Width, Height;
  uint32_t Depth;
  uint32_t MipLevels;
  // The format that holds the file's pixels without loss (X8R8G8B8 for a
  // colour image without alpha, A8R8G8B8 with, R8G8B8 for 24-bit BMP/TGA,
  // DXTn for compressed DDS, L8 for grey images without alpha).
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  uint32_t ImageFileFormat;
};

struct TGfxImage {
  uint32_t Width = 0, Height = 0;
  std::vector<D3DCOLOR> Pixels;
  D3DXIMAGE_INFO Info{};
  // A DXTn file's own blocks, so that a texture of the same format takes
  // them as they are: BlockLevels levels from the largest, each
  // FormatImageSize bytes. Empty for every other file.
  std::vector<uint8_t> Blocks;
  uint32_t BlockLevels = 0;
};

// Decodes a file's bytes; D3DXERR_INVALIDDATA for an unknown or damaged
// file (never reads outside the bytes given). infoOnly skips the pixels.
HRESULT DecodeImage(const uint8_t* data, size_t size, TGfxImage& image, bool infoOnly = false);
// Reads and decodes a file (path with '/' or '\\'); D3DERR_NOTFOUND when
// it cannot be read.
HRESULT LoadImageFile(const std::string& path, TGfxImage& image, bool infoOnly = false);

// Encoders used by tests and tools: 24-bit BMP (32-bit when withAlpha),
// 32-bit uncompressed TGA, PNG (RGBA), JPEG (quality 0..100).
std::vector<uint8_t> EncodeBmp(const TGfxImage& image, bool withAlpha = false);
std::vector<uint8_t> EncodeTga(const TGfxImage& image);
std::vector<uint8_t> EncodePng(const TGfxImage& image);
std::vector<uint8_t> EncodeJpeg(const TGfxImage& image, int quality = 95);

// Pixel conversion between ARGB and the texture formats of the layer
// (A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, X4R4G4B4, A8,
// L8, A8L8 and the DXTn block formats). Unknown formats answer false.
bool IsSupportedTextureFormat(D3DFORMAT format);
// Bytes of one row of `width` pixels (of one row of blocks for DXTn).
uint32_t FormatPitch(D3DFORMAT format, uint32_t width);
// Bytes of a width x height image (rows of blocks for DXTn).
uint32_t FormatImageSize(D3DFORMAT format, uint32_t width, uint32_t height);
void ConvertFromARGB(const D3DCOLOR* src, uint32_t width, uint32_t height, D3DFORMAT format, uint8_t* dst,
                     uint32_t dstPitch);
void ConvertToARGB(const uint8_t* src, uint32_t srcPitch, D3DFORMAT format, uint32_t width, uint32_t height,
                   D3DCOLOR* dst);
