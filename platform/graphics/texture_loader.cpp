/*
 * Fills textures from image files, images in memory or other texture levels, using 32-bit ARGB
 * pixels as the common form between formats. A file load decodes the image, settles size, level
 * count and format against the device's caps, then creates the texture. Level 0 is filled either
 * by copying the file's compressed blocks unchanged or by WritePixels, which scales, applies the
 * colour key and converts to the texture's format. FilterTexture then derives the remaining
 * levels, each from the level above, so the upper level must be complete first. A failed load
 * hands back no texture.
 */
#include "platform/graphics/texture_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

uint32_t NextPowerOfTwo(uint32_t v) {
  if (v <= 1) return 1;
  // No 32-bit power of two lies above 0x80000000: without this cap p would shift out to 0 and the
  // loop would never end.
  if (v > 0x80000000u) return 0x80000000u;
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

uint32_t FullMipLevelCount(uint32_t width, uint32_t height) {
  uint32_t n = 1;
  // Halving rounds down and a side that reaches 1 stays there: 4 x 8, 2 x 4, 1 x 2, 1 x 1 makes 4
  // levels. A side of 0 counts like 1.
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++n;
  }
  return n;
}

namespace {

// Callers may say "not given" either way, for sizes, level counts and filters alike.
bool IsDefault(uint32_t v) { return v == 0 || v == D3DX_DEFAULT; }

D3DFORMAT SupportedFormat(D3DFORMAT f) {
  if (f == D3DFMT_UNKNOWN || f == D3DX_DEFAULT) return D3DFMT_A8R8G8B8;
  // Comes before the replacements below, so a format the textures can hold is kept exactly as
  // asked for.
  if (IsSupportedTextureFormat(f)) return f;
  if (f == D3DFMT_R8G8B8 || f == D3DFMT_R3G3B2 || f == D3DFMT_P8) return D3DFMT_X8R8G8B8;
  return GetFormatAlphaBits(f) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

// The file's format as a texture format.
D3DFORMAT TextureFormatOfFile(D3DFORMAT f) { return f == D3DFMT_R8G8B8 ? D3DFMT_X8R8G8B8 : SupportedFormat(f); }

// The signs are checked first, so the casts to unsigned see no negative value. Right and bottom
// are exclusive, and an empty rectangle is refused, which keeps Scale from dividing by a zero
// width or height.
bool ValidRect(const TGfxRect& r, uint32_t w, uint32_t h) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && uint32_t(r.right) <= w &&
         uint32_t(r.bottom) <= h;
}

// Scales the rectangle src (of an image sw wide) into a dw x dh block.
// Point filters take the nearest pixel; the others average the covered
// area when shrinking and interpolate bilinearly when growing.
std::vector<D3DCOLOR> Scale(const D3DCOLOR* px, uint32_t sw, const TGfxRect& src, uint32_t dw, uint32_t dh,
                            uint32_t filter) {
  std::vector<D3DCOLOR> out(size_t(dw) * dh);
  const uint32_t rw = uint32_t(src.right - src.left), rh = uint32_t(src.bottom - src.top);
  // Just the low byte names the filter; D3DX keeps option flags in the higher bits. Box, triangle
  // and the rest share one averaging path.
  const bool point = (filter & 0xFF) == D3DX_FILTER_NONE || (filter & 0xFF) == D3DX_FILTER_POINT;
  const double fx = double(rw) / dw, fy = double(rh) / dh;
  auto at = [&](uint32_t x, uint32_t y) { return px[size_t(src.top + y) * sw + size_t(src.left + x)]; };
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      D3DCOLOR c;
      if (point || (rw == dw && rh == dh)) {
        // Samples at the pixel's centre: 3 pixels stretched to 4 have fx = 0.75 and take the
        // sources 0, 1, 1, 2. At equal size this is an exact copy whatever the filter.
        c = at(std::min(uint32_t((x + 0.5) * fx), rw - 1), std::min(uint32_t((y + 0.5) * fy), rh - 1));
      } else if (fx >= 1.0 && fy >= 1.0) {
        // Takes every source pixel the target touches, with full weight even if partly covered: 5
        // pixels shrunk to 2 average 0 to 2 and 2 to 4. At least one pixel is always taken, so n
        // below can't be 0.
        const uint32_t x0 = uint32_t(x * fx), x1 = std::max(x0 + 1, std::min(rw, uint32_t(std::ceil((x + 1) * fx))));
        const uint32_t y0 = uint32_t(y * fy), y1 = std::max(y0 + 1, std::min(rh, uint32_t(std::ceil((y + 1) * fy))));
        uint64_t sum[4] = {0, 0, 0, 0};
        for (uint32_t yy = y0; yy < y1; ++yy)
          for (uint32_t xx = x0; xx < x1; ++xx) {
            D3DCOLOR s = at(xx, yy);
            for (int k = 0; k < 4; ++k) sum[k] += (s >> (8 * k)) & 0xFF;
          }
        const uint64_t n = uint64_t(x1 - x0) * (y1 - y0);
        c = 0;
        // Adding n / 2 rounds to the nearest value: a sum of 255 over 4 pixels gives 257 / 4 = 64.
        for (int k = 0; k < 4; ++k) c |= uint32_t((sum[k] + n / 2) / n) << (8 * k);
      } else {
        // Reached when at least one axis grows. The half pixel shifts align the centres, and the
        // clamp holds the border pixels at the edges: from 3 to 4 pixels sx runs 0, 0.625, 1.375,
        // 2, so both corners stay exact.
        const double sx = std::clamp((x + 0.5) * fx - 0.5, 0.0, double(rw - 1));
        const double sy = std::clamp((y + 0.5) * fy - 0.5, 0.0, double(rh - 1));
        const uint32_t x0 = uint32_t(sx), y0 = uint32_t(sy);
        const uint32_t x1 = std::min(x0 + 1, rw - 1), y1 = std::min(y0 + 1, rh - 1);
        const double tx = sx - x0, ty = sy - y0;
        c = 0;
        for (int k = 0; k < 4; ++k) {
          auto ch = [&](uint32_t xx, uint32_t yy) { return double((at(xx, yy) >> (8 * k)) & 0xFF); };
          const double v = (ch(x0, y0) * (1 - tx) + ch(x1, y0) * tx) * (1 - ty) + (ch(x0, y1) * (1 - tx) + ch(x1, y1) * tx) * ty;
          c |= uint32_t(std::lround(v)) << (8 * k);
        }
      }
      out[size_t(y) * dw + x] = c;
    }
  return out;
}

// Writes srcRect of px into destRect of one level; a null rectangle means the whole. Rectangles
// that leave the level or the image are refused, not clipped. There are three ways through:
// unscaled rows, whole compressed blocks, and scaled pixels.
HRESULT WritePixels(IGfxTexture& texture, uint32_t level, const TGfxRect* destRect, const D3DCOLOR* px, uint32_t sw,
                    uint32_t sh, const TGfxRect* srcRect, uint32_t filter, D3DCOLOR colorKey) {
  D3DSURFACE_DESC desc;
  if (Failed(texture.GetLevelDesc(level, desc))) return D3DERR_INVALIDCALL;
  TGfxRect dst = destRect ? *destRect : TGfxRect{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
  TGfxRect src = srcRect ? *srcRect : TGfxRect{0, 0, int32_t(sw), int32_t(sh)};
  if (!ValidRect(dst, desc.Width, desc.Height) || !ValidRect(src, sw, sh)) return D3DERR_INVALIDCALL;
  const uint32_t dw = uint32_t(dst.right - dst.left), dh = uint32_t(dst.bottom - dst.top);
  const D3DFORMAT f = texture.GetFormat();
  if (uint32_t(src.right - src.left) == dw && uint32_t(src.bottom - src.top) == dh && !IsCompressedFormat(f)) {
    // Nothing to scale: the rows go straight into the texture (a large
    // chart would otherwise pass through a scaled copy of itself).
    D3DLOCKED_RECT lr;
    if (Failed(texture.LockRect(level, lr, &dst, 0))) return D3DERR_INVALIDCALL;
    // The source is const, so a keyed row is built in this one-row buffer. The key is compared
    // with all 32 bits, alpha included.
    std::vector<D3DCOLOR> keyed(colorKey ? dw : 0);
    for (uint32_t y = 0; y < dh; ++y) {
      const D3DCOLOR* row = px + size_t(src.top + y) * sw + uint32_t(src.left);
      if (colorKey) {
        std::replace_copy(row, row + dw, keyed.begin(), colorKey, D3DCOLOR(0));
        row = keyed.data();
      }
      // Converted one row at a time because the source rows lie sw pixels apart, not dw.
      ConvertFromARGB(row, dw, 1, f, static_cast<uint8_t*>(lr.pBits) + size_t(y) * uint32_t(lr.Pitch),
                      uint32_t(lr.Pitch));
    }
    return texture.UnlockRect(level);
  }
  std::vector<D3DCOLOR> scaled = Scale(px, sw, src, dw, dh, filter);
  if (colorKey)
    for (D3DCOLOR& c : scaled)
      if (c == colorKey) c = 0;
  if (IsCompressedFormat(f)) {
    // Blocks are rewritten whole: the rectangle grows to block edges and
    // keeps the pixels around it.
    TGfxRect b{dst.left & ~3, dst.top & ~3, std::min<int32_t>((dst.right + 3) & ~3, int32_t(desc.Width)),
               std::min<int32_t>((dst.bottom + 3) & ~3, int32_t(desc.Height))};
    // For example, {2, 3, 6, 5} in an 8 x 8 level grows to {0, 0, 8, 8}; in a 2 x 2 level the
    // clamp keeps the rectangle at 2 x 2.
    const uint32_t bw = uint32_t(b.right - b.left), bh = uint32_t(b.bottom - b.top);
    D3DLOCKED_RECT lr;
    if (Failed(texture.LockRect(level, lr, &b, 0))) return D3DERR_INVALIDCALL;
    std::vector<D3DCOLOR> block(size_t(bw) * bh);
    // The old blocks must be decoded before the new pixels are laid over them, or the surroundings
    // inside the edge blocks would be lost when all are encoded again.
    ConvertToARGB(static_cast<uint8_t*>(lr.pBits), uint32_t(lr.Pitch), f, bw, bh, block.data());
    for (uint32_t y = 0; y < dh; ++y)
      for (uint32_t x = 0; x < dw; ++x)
        block[size_t(y + dst.top - b.top) * bw + (x + dst.left - b.left)] = scaled[size_t(y) * dw + x];
    ConvertFromARGB(block.data(), bw, bh, f, static_cast<uint8_t*>(lr.pBits), uint32_t(lr.Pitch));
    return texture.UnlockRect(level);
  }
  D3DLOCKED_RECT lr;
  if (Failed(texture.LockRect(level, lr, &dst, 0))) return D3DERR_INVALIDCALL;
  ConvertFromARGB(scaled.data(), dw, dh, f, static_cast<uint8_t*>(lr.pBits), uint32_t(lr.Pitch));
  return texture.UnlockRect(level);
}

// Copies a DXTn file's blocks into the levels of a texture of the same
// format and size as they are (re-encoding decoded blocks loses colour).
// Answers the number of levels filled, 0 when the texture cannot take
// them.
uint32_t CopyFileBlocks(IGfxTexture& texture, uint32_t level, const TGfxImage& image, D3DCOLOR colorKey) {
  const D3DFORMAT f = texture.GetFormat();
  // A colour key needs single pixels to be changed, which whole blocks don't allow, so such loads
  // go through the decoded pixels.
  if (image.Blocks.empty() || colorKey || f != image.Info.Format) return 0;
  D3DSURFACE_DESC desc;
  if (Failed(texture.GetLevelDesc(level, desc)) || desc.Width != image.Width || desc.Height != image.Height) return 0;
  size_t at = 0;
  uint32_t filled = 0;
  // Level k of the file goes to level + k of the texture, until either chain or the data ends.
  // Levels not reached are left to the caller, which learns of them by the count.
  for (uint32_t k = 0; k < image.BlockLevels && level + k < texture.GetLevelCount(); ++k) {
    if (Failed(texture.GetLevelDesc(level + k, desc))) break;
    // A row here is a row of 4 x 4 blocks, and heights below 4 still take one. An 8 x 8 DXT1 level
    // has a pitch of 16 and 2 rows, 32 bytes. The texture's own pitch may differ, hence the copy
    // by rows.
    const uint32_t pitch = FormatPitch(f, desc.Width), rows = (desc.Height + 3) / 4;
    const size_t bytes = size_t(pitch) * rows;
    if (at + bytes > image.Blocks.size()) break;
    D3DLOCKED_RECT lr;
    if (Failed(texture.LockRect(level + k, lr, nullptr, 0))) break;
    for (uint32_t y = 0; y < rows; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * uint32_t(lr.Pitch), image.Blocks.data() + at + size_t(y) * pitch,
                  pitch);
    texture.UnlockRect(level + k);
    at += bytes;
    ++filled;
  }
  return filled;
}

// Decodes a whole level into tightly packed ARGB. w and h are set only once the lock has
// succeeded, so callers must check the result before using them.
HRESULT ReadLevel(IGfxTexture& texture, uint32_t level, std::vector<D3DCOLOR>& px, uint32_t& w, uint32_t& h) {
  D3DSURFACE_DESC desc;
  if (Failed(texture.GetLevelDesc(level, desc))) return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT lr;
  if (Failed(texture.LockRect(level, lr, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
  w = desc.Width;
  h = desc.Height;
  px.assign(size_t(w) * h, 0);
  ConvertToARGB(static_cast<uint8_t*>(lr.pBits), uint32_t(lr.Pitch), desc.Format, w, h, px.data());
  return texture.UnlockRect(level);
}

}  // namespace

// Adjusts the requests in place; usage and pool have no influence. The order matters: defaults,
// rounding up, the device's limits, the format, and last the level count, which depends on the
// final size. A request of 300 x 0 becomes 512 x 256 on a power-of-two device with large enough
// limits.
HRESULT CheckTextureRequirements(IGfxDevice& device, uint32_t& width, uint32_t& height, uint32_t& levels, uint32_t,
                                 D3DFORMAT& format, D3DPOOL) {
  D3DCAPS8 caps;
  if (Failed(device.GetDeviceCaps(caps))) return D3DERR_INVALIDCALL;
  if (IsDefault(width)) width = 256;
  if (IsDefault(height)) height = 256;
  if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
    width = NextPowerOfTwo(width);
    height = NextPowerOfTwo(height);
  }
  width = std::min(width, std::max(1u, caps.MaxTextureWidth));
  height = std::min(height, std::max(1u, caps.MaxTextureHeight));
  format = SupportedFormat(format);
  if (IsCompressedFormat(format)) {
    // Block formats need sizes of whole blocks.
    width = std::max(width, 4u);
    height = std::max(height, 4u);
  }
  const uint32_t full = FullMipLevelCount(width, height);
  // A request for more levels than the chain holds is cut: 9 levels of a 4 x 8 texture become 4.
  if (IsDefault(levels) || levels > full) levels = full;
  return D3D_OK;
}

HRESULT CreateTextureEx(IGfxDevice& device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        D3DFORMAT format, D3DPOOL pool, std::unique_ptr<IGfxTexture>& texture) {
  // Released before anything can fail, so the caller never keeps an earlier texture after an
  // error.
  texture.reset();
  HRESULT hr = CheckTextureRequirements(device, width, height, levels, usage, format, pool);
  if (Failed(hr)) return hr;
  return device.CreateTexture(width, height, levels, usage, format, pool, texture);
}

HRESULT CreateTextureFromFileEx(IGfxDevice& device, const std::string& path, uint32_t width, uint32_t height,
                                uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool, uint32_t filter,
                                uint32_t mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                std::unique_ptr<IGfxTexture>& texture) {
  texture.reset();
  TGfxImage image;
  HRESULT hr = LoadImageFile(path, image);
  if (Failed(hr)) return hr;
  if (srcInfo) *srcInfo = image.Info;
  // Resolved from the file here, because CheckTextureRequirements would otherwise put 256 for a
  // missing size and A8R8G8B8 for a missing format.
  if (IsDefault(width)) width = image.Width;
  if (IsDefault(height)) height = image.Height;
  if (format == D3DFMT_UNKNOWN || format == D3DX_DEFAULT) format = TextureFormatOfFile(image.Info.Format);
  hr = CreateTextureEx(device, width, height, levels, usage, format, pool, texture);
  if (Failed(hr)) return hr;
  // The blocks are usable only if the texture came out in the file's own size and format, so this
  // can be tried only after creation.
  const uint32_t copied = CopyFileBlocks(*texture, 0, image, colorKey);
  if (copied == 0)
    hr = WritePixels(*texture, 0, nullptr, image.Pixels.data(), image.Width, image.Height, nullptr,
                     IsDefault(filter) ? D3DX_FILTER_TRIANGLE : filter, colorKey);
  // Continues from the last level that has content. With 2 levels copied it starts at level 1 and
  // builds level 2 onwards; with none copied it starts at level 0, which WritePixels has just
  // filled.
  if (Succeeded(hr))
    hr = FilterTexture(*texture, std::max(copied, 1u) - 1, IsDefault(mipFilter) ? D3DX_FILTER_BOX : mipFilter);
  if (Failed(hr)) texture.reset();
  return hr;
}

HRESULT LoadSurfaceFromImage(IGfxTexture& texture, uint32_t level, const TGfxRect* destRect, const TGfxImage& image,
                             const TGfxRect* srcRect, uint32_t filter, D3DCOLOR colorKey) {
  // WritePixels checks rectangles against Width and Height alone, so the pixel buffer must really
  // hold that many pixels.
  if (image.Pixels.size() != size_t(image.Width) * image.Height || image.Pixels.empty()) return D3DERR_INVALIDCALL;
  if (!destRect && !srcRect && CopyFileBlocks(texture, level, image, colorKey) > 0) return D3D_OK;
  return WritePixels(texture, level, destRect, image.Pixels.data(), image.Width, image.Height, srcRect,
                     IsDefault(filter) ? D3DX_FILTER_TRIANGLE : filter, colorKey);
}

HRESULT LoadSurfaceFromFile(IGfxTexture& texture, uint32_t level, const TGfxRect* destRect, const std::string& path,
                            const TGfxRect* srcRect, uint32_t filter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo) {
  TGfxImage image;
  HRESULT hr = LoadImageFile(path, image);
  if (Failed(hr)) return hr;
  if (srcInfo) *srcInfo = image.Info;
  return LoadSurfaceFromImage(texture, level, destRect, image, srcRect, filter, colorKey);
}

HRESULT LoadSurfaceFromSurface(IGfxTexture& dst, uint32_t dstLevel, const TGfxRect* destRect, IGfxTexture& src,
                               uint32_t srcLevel, const TGfxRect* srcRect, uint32_t filter, D3DCOLOR colorKey) {
  std::vector<D3DCOLOR> px;
  uint32_t w, h;
  // ReadLevel copies the pixels and unlocks before WritePixels locks, so src and dst may be the
  // same texture, as they are in FilterTexture.
  HRESULT hr = ReadLevel(src, srcLevel, px, w, h);
  if (Failed(hr)) return hr;
  return WritePixels(dst, dstLevel, destRect, px.data(), w, h, srcRect, IsDefault(filter) ? D3DX_FILTER_BOX : filter,
                     colorKey);
}

// Runs from large to small, since each pass reads what the previous one wrote. If srcLevel is the
// last level, nothing is done and the answer is D3D_OK. No colour key is passed: keyed pixels are
// already 0 in the source level. After a failure the levels built so far remain.
HRESULT FilterTexture(IGfxTexture& texture, uint32_t srcLevel, uint32_t filter) {
  for (uint32_t level = srcLevel + 1; level < texture.GetLevelCount(); ++level) {
    HRESULT hr = LoadSurfaceFromSurface(texture, level, nullptr, texture, level - 1, nullptr,
                                        IsDefault(filter) ? D3DX_FILTER_BOX : filter, 0);
    if (Failed(hr)) return hr;
  }
  return D3D_OK;
}

HRESULT GetImageInfoFromFile(const std::string& path, D3DXIMAGE_INFO& info) {
  TGfxImage image;
  HRESULT hr = LoadImageFile(path, image, true);
  // info is written only on success; a failed load leaves the caller's structure as it was.
  if (Failed(hr)) return hr;
  info = image.Info;
  return D3D_OK;
}
