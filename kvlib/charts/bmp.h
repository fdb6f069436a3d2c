// Device-independent bitmaps: the pixel buffers that chart tiles are decoded
// into and that charts are drawn onto.
//
// A bitmap is a heap buffer of top-down rows in the device-independent
// layout (16-bit 5-5-5 rows padded to 4 bytes; 32-bit rows of blue, green,
// red, alpha). There is no device side on this platform: Draw copies into a
// caller's 32-bit buffer, and the text calls raise like LoadBmp.
//
// Rectangles of the drawing operations are in pixel-corner form: pixel
// centres lie on integers, so a W x H bitmap spans (-0.5, -0.5) to
// (W - 0.5, H - 0.5). Every operation clips to its bitmaps.
#pragma once

#include <cstdint>
#include <vector>

#include "kvlib/core/cstr.h"
#include "kvlib/core/geometry.h"
#include "kvlib/core/interfaced.h"
#include "kvlib/core/kvlib_api.h"

namespace kvlib {

// A caller's 32-bit pixel buffer (blue, green, red, alpha bytes), the target
// of Draw. Pitch is in bytes.
struct SPixelBuffer {
  uint8_t* Bits;
  int32_t Width;
  int32_t Height;
  int32_t Pitch;
};

// The 40-byte description header of a device-independent bitmap and its
// three colour masks.
struct SBitmapDescription {
  uint32_t Size;
  int32_t Width;
  int32_t Height;  // negative: rows top-down
  uint16_t Planes;
  uint16_t BitCount;
  uint32_t Compression;
  uint32_t SizeImage;
  int32_t XPelsPerMeter;
  int32_t YPelsPerMeter;
  uint32_t ClrUsed;
  uint32_t ClrImportant;
  uint32_t Masks[3];
};
static_assert(sizeof(SBitmapDescription) == 52);

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_BITFIELDS = 3;

// Copy modes of DrawTo and DrawToQuad.
enum : int32_t { bmCopy = 0, bmBlend = 1, bmKeyed = 2 };

class KVLIB_API CBmp : public CInterfacedObject {
 public:
  // Slot 5: same-size rectangles copy, others scale by nearest neighbour.
  // Rectangles are whole pixels (left, top inclusive; right, bottom
  // exclusive), clipped to both images.
  virtual void Draw(SPixelBuffer& target, const SRectInt& dest, const SRectInt& source);
  // Slots 6 and 7: no text renderer on this platform; an empty text does
  // nothing, any other raises EException.
  virtual void DrawText(const CStr& text, SRectInt& rect, const void* font, uint32_t colour,
                        int32_t alignment, int32_t kind);
  virtual void TextOut(const CStr& text, int32_t x, int32_t y, const void* font, uint32_t colour,
                       int32_t alignment);
  // Slot 8: there is no device context; always null.
  virtual void* GetDC();
  virtual int32_t GetHeight();
  virtual void GetRect(SRectInt& out);
  virtual void GetBounds(SRectDbl& out);
  virtual int32_t GetWidth();
  // Slot 13: raises "CBmp::LoadBmp: not yet implemented! (only for WindowCE)".
  virtual void LoadBmp(const CStr& name);
  // Slot 14: new pixel memory (zeroed); w or h below 1 leaves no pixels.
  virtual void SetSize(int32_t width, int32_t height);

  const SBitmapDescription& Description() const noexcept { return FDescription; }
  int32_t ImageSize() const noexcept { return FImageSize; }
  int32_t RowPitch() const noexcept { return FPitch; }
  uint8_t* Pixels() noexcept { return FPixels.empty() ? nullptr : FPixels.data(); }
  const uint8_t* Pixels() const noexcept { return FPixels.empty() ? nullptr : FPixels.data(); }

 protected:
  CBmp(uint16_t bitCount, uint32_t compression, bool ownContext);
  ~CBmp() = default;
  virtual uint32_t PixelAsArgb(int32_t x, int32_t y) const = 0;

  int32_t FImageSize = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FPitch = 0;
  SBitmapDescription FDescription{};
  std::vector<uint8_t> FPixels;
  bool FOwnContext;
};

// 5-5-5 bitmap; pixels are uint16 with red in bits 10-14.
class KVLIB_API CBmp16 final : public CBmp {
  KV_INTERFACED(CBmp16)
  explicit CBmp16(bool ownContext = false);
  CBmp16(int32_t width, int32_t height, bool ownContext = false);
  ~CBmp16() = default;

  void SetSize(int32_t width, int32_t height) override;
  // Same-size rectangles only (whole pixels), clipped to both bitmaps;
  // keyed skips source pixels whose top bit is set.
  virtual void CopyTo(CBmp16& target, const SRectInt& source, const SRectInt& dest, bool keyed);
  virtual void Reserved16();
  virtual bool Reserved17();
  // The ceilings of the rectangle's sides, clipped.
  virtual void FillRect(const SRectDbl& rect, uint16_t colour);
  virtual void Fill(uint16_t colour);
  virtual uint8_t* GetBits();
  // Null outside 0..height-1.
  virtual uint16_t* GetScanLine(int32_t y);

 protected:
  uint32_t PixelAsArgb(int32_t x, int32_t y) const override;
};

class KVLIB_API CBmp32 final : public CBmp {
  KV_INTERFACED(CBmp32)
  explicit CBmp32(bool ownContext = false);
  CBmp32(int32_t width, int32_t height, bool ownContext = false);
  ~CBmp32() = default;

  void SetSize(int32_t width, int32_t height) override;
  // Copies source (of this bitmap) into dest (of target) in the mode.
  virtual void DrawTo(CBmp32& target, const SRectDbl& dest, const SRectDbl& source, int32_t mode);
  // Maps the source rectangle onto the quadrilateral corners[0..3] (corner 0
  // takes the source's top left, then clockwise). Modes 0 and 2.
  virtual void DrawToQuad(CBmp32& target, const SRectDbl& source, const SCoord2DDbl* corners,
                          int32_t mode);
  virtual void DrawCircle(double cx, double cy, double radius, uint32_t colour);
  virtual void DrawLine(const SCoord2DDbl& from, const SCoord2DDbl& to, uint32_t colour,
                        bool includeEnd);
  virtual void DrawFrame(const SRectDbl& rect, uint32_t colour, double lineWidth);
  virtual void Fill(uint32_t colour);
  virtual uint8_t* GetBits();
  // Null outside 0..height-1.
  virtual uint32_t* GetScanLine(int32_t y);

  uint32_t Pixel(int32_t x, int32_t y) const noexcept {
    return reinterpret_cast<const uint32_t*>(FPixels.data() + static_cast<size_t>(y) * FPitch)[x];
  }

 protected:
  uint32_t PixelAsArgb(int32_t x, int32_t y) const override { return Pixel(x, y); }

 private:
  void Plot(int32_t x, int32_t y, uint32_t colour) noexcept;
};

// The pixel routines (one plain set).
// Each channel (s * a + t * (255 - a)) / 255; the target's alpha stays.
uint32_t BlendPixel(uint32_t source, uint32_t target) noexcept;
// alpha' = gamma[trunc(alpha * coverage)], gamma[i] = round(255 (i/255)^0.7).
uint32_t CoverageColour(uint32_t colour, double coverage) noexcept;

// The square-to-quadrilateral matrix of the corners, row-vector form
// (x, y, 1) * M; a zero D gives the zero matrix.
void SquareToQuad(const SCoord2DDbl* corners, double m[3][3]) noexcept;

}  // namespace kvlib
