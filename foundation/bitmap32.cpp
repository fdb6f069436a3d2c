/*
 * Holds a picture as one vector of pixels whose length is kept equal to width times height.
 * SetSize, Clear and Assign end in Changed, which notifies the listener; SetPixel does not, so its
 * callers call Changed themselves after a batch of writes.
 */
#include "foundation/bitmap32.h"

#include <algorithm>

#include "platform/core/exceptions.h"

KV_IMPLEMENT_CLASS(TBitmap32, TObject)

TBitmap32::~TBitmap32() {
  // Runs before the members are destroyed, so the handler can still read the size and pixels.
  if (OnFree) OnFree(this);
}

void TBitmap32::SetSize(int AWidth, int AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  // Multiplied in 64 bits, because 65536 * 65536 would already overflow an int.
  const int64_t pixels = int64_t{AWidth} * AHeight;
  if (pixels > (int64_t{1} << 28)) throw EInvalidArgument("Bitmap too large");
  if (AWidth != FWidth || AHeight != FHeight) {
    FBits.assign(static_cast<size_t>(pixels), 0);
    FWidth = AWidth;
    FHeight = AHeight;
  } else {
    std::fill(FBits.begin(), FBits.end(), 0);
  }
  Changed();
}

TColor32 TBitmap32::Pixel(int X, int Y) const noexcept {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  return FBits[static_cast<size_t>(Y) * FWidth + X];
}

void TBitmap32::SetPixel(int X, int Y, TColor32 Value) noexcept {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  FBits[static_cast<size_t>(Y) * FWidth + X] = Value;
}

void TBitmap32::Clear(TColor32 Value) {
  std::fill(FBits.begin(), FBits.end(), Value);
  Changed();
}

void TBitmap32::Assign(const TBitmap32& Source) {
  FWidth = Source.FWidth;
  FHeight = Source.FHeight;
  FBits = Source.FBits;
  Changed();
}

void TBitmap32::Changed() {
  if (OnChange) OnChange(this);
}
