// A 32-bit picture in memory: rows top first, one TColor32 a pixel
// ($AARRGGBB, blue in the lowest byte), no padding.
//
// It stays free of any window library, because the chart instrument and the
// 3D environment load pictures without windows; the window controls draw
// it through their own canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/delegates.h"
#include "platform/core/object.h"

using TColor32 = uint32_t;

class TBitmap32 : public TObject {
  KV_CLASS(TBitmap32, TObject)
 public:
  TBitmap32() = default;
  TBitmap32(int AWidth, int AHeight) { SetSize(AWidth, AHeight); }
  // Fires OnFree.
  ~TBitmap32() override;

  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  bool Empty() const noexcept { return FWidth == 0 || FHeight == 0; }
  // Reallocates the pixels, cleared to 0, and fires OnChange. Negative
  // sizes become 0; EInvalidArgument "Bitmap too large" above 2^28 pixels.
  void SetSize(int AWidth, int AHeight);
  void SetWidth(int Value) { SetSize(Value, FHeight); }
  void SetHeight(int Value) { SetSize(FWidth, Value); }

  TColor32* Bits() noexcept { return FBits.data(); }
  const TColor32* Bits() const noexcept { return FBits.data(); }
  TColor32* ScanLine(int Y) noexcept { return FBits.data() + static_cast<size_t>(Y) * FWidth; }
  const TColor32* ScanLine(int Y) const noexcept { return FBits.data() + static_cast<size_t>(Y) * FWidth; }
  // 0 outside the picture.
  TColor32 Pixel(int X, int Y) const noexcept;
  void SetPixel(int X, int Y, TColor32 Value) noexcept;
  void Clear(TColor32 Value);
  void Assign(const TBitmap32& Source);

  // Tells OnChange that the pixels changed.
  void Changed();
  // Fired after every change of size or content made through Changed.
  TNotifyEvent OnChange;
  // Fired when the bitmap is destroyed, so that whoever shows it lets go.
  TNotifyEvent OnFree;

 private:
  int FWidth = 0, FHeight = 0;
  std::vector<TColor32> FBits;
};
