#include "kvlib/charts/bmp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kvlib/core/errors.h"

namespace kvlib {

namespace {

struct GammaTable {
  uint8_t V[256];
  GammaTable() {
    for (int i = 0; i < 256; ++i) V[i] = static_cast<uint8_t>(std::lround(255.0 * std::pow(i / 255.0, 0.7)));
  }
};
const GammaTable kGamma;

int32_t RoundHalfUp(double v) noexcept {
  double r = std::floor(v + 0.5);
  if (!(r > -2147483648.0)) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// Moves the sides of a that leave the box b and the matching sides of c by
// the same fraction of their sizes. False when nothing remains.
bool ClipPair(SRectDbl& a, SRectDbl& c, const SRectDbl& b) noexcept {
  double aw = a.x2 - a.x1, ah = a.y2 - a.y1;
  if (!(aw > 0) || !(ah > 0)) return false;
  double cw = c.x2 - c.x1, ch = c.y2 - c.y1;
  double l = 0, r = 1, t = 0, bo = 1;  // fractions of a kept
  if (a.x1 < b.x1) l = (b.x1 - a.x1) / aw;
  if (a.x2 > b.x2) r = (b.x2 - a.x1) / aw;
  if (a.y1 < b.y1) t = (b.y1 - a.y1) / ah;
  if (a.y2 > b.y2) bo = (b.y2 - a.y1) / ah;
  if (!(r > l) || !(bo > t)) return false;
  SRectDbl na{a.x1 + l * aw, a.y1 + t * ah, a.x1 + r * aw, a.y1 + bo * ah};
  SRectDbl nc{c.x1 + l * cw, c.y1 + t * ch, c.x1 + r * cw, c.y1 + bo * ch};
  if (a.x1 < b.x1) na.x1 = b.x1;
  if (a.x2 > b.x2) na.x2 = b.x2;
  if (a.y1 < b.y1) na.y1 = b.y1;
  if (a.y2 > b.y2) na.y2 = b.y2;
  a = na;
  c = nc;
  return true;
}

uint32_t Rgb555ToArgb(uint16_t p) noexcept {
  uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
  r = (r << 3) | (r >> 2);
  g = (g << 3) | (g >> 2);
  b = (b << 3) | (b >> 2);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Determinant and adjugate of a 3 x 3 matrix.
double Det3(const double m[3][3]) noexcept {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void Adjugate3(const double m[3][3], double out[3][3]) noexcept {
  out[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  out[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  out[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  out[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  out[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  out[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  out[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  out[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  out[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
}

void Multiply3(const double a[3][3], const double b[3][3], double out[3][3]) noexcept {
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  std::memcpy(out, r, sizeof r);
}

// Overlap of [a0, a1] and [b0, b1].
double Overlap(double a0, double a1, double b0, double b1) noexcept {
  double v = std::min(a1, b1) - std::max(a0, b0);
  return v > 0 ? v : 0;
}

}  // namespace

uint32_t BlendPixel(uint32_t source, uint32_t target) noexcept {
  uint32_t a = source >> 24;
  uint32_t out = target & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t s = (source >> shift) & 0xFF, t = (target >> shift) & 0xFF;
    out |= ((s * a + t * (255 - a)) / 255) << shift;
  }
  return out;
}

uint32_t CoverageColour(uint32_t colour, double coverage) noexcept {
  if (!(coverage > 0)) coverage = 0;
  if (coverage > 1) coverage = 1;
  auto i = static_cast<int>(static_cast<double>(colour >> 24) * coverage);
  return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(kGamma.V[std::clamp(i, 0, 255)]) << 24);
}

void SquareToQuad(const SCoord2DDbl* p, double m[3][3]) noexcept {
  std::memset(m, 0, sizeof(double) * 9);
  double sx = p[0].x - p[1].x + p[2].x - p[3].x;
  double sy = p[0].y - p[1].y + p[2].y - p[3].y;
  double g = 0, h = 0;
  if (sx != 0 || sy != 0) {
    double dx1 = p[1].x - p[2].x, dy1 = p[1].y - p[2].y;
    double dx2 = p[3].x - p[2].x, dy2 = p[3].y - p[2].y;
    double d = dx1 * dy2 - dx2 * dy1;
    if (d == 0) return;
    g = (sx * dy2 - sy * dx2) / d;
    h = (dx1 * sy - dy1 * sx) / d;
  }
  m[0][0] = p[1].x - p[0].x + g * p[1].x;
  m[0][1] = p[1].y - p[0].y + g * p[1].y;
  m[0][2] = g;
  m[1][0] = p[3].x - p[0].x + h * p[3].x;
  m[1][1] = p[3].y - p[0].y + h * p[3].y;
  m[1][2] = h;
  m[2][0] = p[0].x;
  m[2][1] = p[0].y;
  m[2][2] = 1;
}

// ---- CBmp ----

CBmp::CBmp(uint16_t bitCount, uint32_t compression, bool ownContext) : FOwnContext(ownContext) {
  FDescription.Size = 40;
  FDescription.Planes = 1;
  FDescription.BitCount = bitCount;
  FDescription.Compression = compression;
  FDescription.XPelsPerMeter = 3780;
  FDescription.YPelsPerMeter = 3780;
}

void CBmp::Draw(SPixelBuffer& target, const SRectInt& dest, const SRectInt& source) {
  if (!target.Bits || FPixels.empty()) return;
  int64_t dw = int64_t{dest.Right} - dest.Left, dh = int64_t{dest.Bottom} - dest.Top;
  int64_t sw = int64_t{source.Right} - source.Left, sh = int64_t{source.Bottom} - source.Top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  for (int64_t j = 0; j < dh; ++j) {
    int64_t ty = dest.Top + j;
    if (ty < 0 || ty >= target.Height) continue;
    int64_t sy = source.Top + (dw == sw && dh == sh ? j : j * sh / dh);
    if (sy < 0 || sy >= FHeight) continue;
    auto* row = reinterpret_cast<uint32_t*>(target.Bits + ty * target.Pitch);
    for (int64_t i = 0; i < dw; ++i) {
      int64_t tx = dest.Left + i;
      if (tx < 0 || tx >= target.Width) continue;
      int64_t sx = source.Left + (dw == sw ? i : i * sw / dw);
      if (sx < 0 || sx >= FWidth) continue;
      row[tx] = PixelAsArgb(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
    }
  }
}

void CBmp::DrawText(const CStr& text, SRectInt&, const void*, uint32_t, int32_t, int32_t) {
  if (text.IsEmpty()) return;
  throw EException("CBmp::DrawText: text output is not available on this platform.");
}

void CBmp::TextOut(const CStr& text, int32_t, int32_t, const void*, uint32_t, int32_t) {
  if (text.IsEmpty()) return;
  throw EException("CBmp::TextOut: text output is not available on this platform.");
}

void* CBmp::GetDC() { return nullptr; }
int32_t CBmp::GetHeight() { return FHeight; }
int32_t CBmp::GetWidth() { return FWidth; }
void CBmp::GetRect(SRectInt& out) { out = SRectInt{0, 0, FWidth, FHeight}; }
void CBmp::GetBounds(SRectDbl& out) { out = SRectDbl{-0.5, -0.5, FWidth - 0.5, FHeight - 0.5}; }

void CBmp::LoadBmp(const CStr&) {
  throw EException("CBmp::LoadBmp: not yet implemented! (only for WindowCE)");
}

void CBmp::SetSize(int32_t width, int32_t height) {
  FPixels.clear();
  FPixels.shrink_to_fit();
  FImageSize = 0;
  FPitch = 0;
  if (width > 0 && height > 0) {
    int64_t pitch = (int64_t{width} * FDescription.BitCount / 8 + 3) / 4 * 4;
    int64_t size = pitch * height;
    if (size > INT32_MAX) throw EException("Can't allocate the DIB handle");
    FDescription.Width = width;
    FDescription.Height = -height;
    try {
      FPixels.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
      throw EException("Can't allocate the DIB handle");
    }
    FPitch = static_cast<int32_t>(pitch);
    FImageSize = static_cast<int32_t>(int64_t{width} * height * FDescription.BitCount / 8);
    FDescription.SizeImage = static_cast<uint32_t>(FImageSize);
  }
  FWidth = width;
  FHeight = height;
}

// ---- CBmp16 ----

CBmp16::CBmp16(bool ownContext) : CBmp(16, BI_BITFIELDS, ownContext) {
  FDescription.Masks[0] = 0x7C00;
  FDescription.Masks[1] = 0x03E0;
  FDescription.Masks[2] = 0x001F;
}

CBmp16::CBmp16(int32_t width, int32_t height, bool ownContext) : CBmp16(ownContext) {
  SetSize(width, height);
}

void CBmp16::SetSize(int32_t width, int32_t height) { CBmp::SetSize(width, height); }

void CBmp16::CopyTo(CBmp16& target, const SRectInt& source, const SRectInt& dest, bool keyed) {
  int64_t w = int64_t{source.Right} - source.Left, h = int64_t{source.Bottom} - source.Top;
  if (w != int64_t{dest.Right} - dest.Left || h != int64_t{dest.Bottom} - dest.Top) return;
  for (int64_t j = 0; j < h; ++j) {
    int64_t sy = source.Top + j, ty = dest.Top + j;
    if (sy < 0 || sy >= FHeight || ty < 0 || ty >= target.FHeight) continue;
    const uint16_t* src = GetScanLine(static_cast<int32_t>(sy));
    uint16_t* dst = target.GetScanLine(static_cast<int32_t>(ty));
    for (int64_t i = 0; i < w; ++i) {
      int64_t sx = source.Left + i, tx = dest.Left + i;
      if (sx < 0 || sx >= FWidth || tx < 0 || tx >= target.FWidth) continue;
      if (keyed && (src[sx] & 0x8000)) continue;
      dst[tx] = src[sx];
    }
  }
}

void CBmp16::Reserved16() {}
bool CBmp16::Reserved17() { return false; }

void CBmp16::FillRect(const SRectDbl& rect, uint16_t colour) {
  double x1 = std::max(std::ceil(rect.x1), 0.0), y1 = std::max(std::ceil(rect.y1), 0.0);
  double x2 = std::min(std::ceil(rect.x2), double(FWidth)), y2 = std::min(std::ceil(rect.y2), double(FHeight));
  if (!(x2 > x1) || !(y2 > y1)) return;
  for (auto y = static_cast<int32_t>(y1); y < static_cast<int32_t>(y2); ++y) {
    uint16_t* row = GetScanLine(y);
    std::fill(row + static_cast<int32_t>(x1), row + static_cast<int32_t>(x2), colour);
  }
}

void CBmp16::Fill(uint16_t colour) {
  for (int32_t y = 0; y < FHeight && !FPixels.empty(); ++y) std::fill_n(GetScanLine(y), FWidth, colour);
}

uint8_t* CBmp16::GetBits() { return Pixels(); }

uint16_t* CBmp16::GetScanLine(int32_t y) {
  if (y < 0 || y >= FHeight || FPixels.empty()) return nullptr;
  return reinterpret_cast<uint16_t*>(FPixels.data() + static_cast<size_t>(y) * FPitch);
}

uint32_t CBmp16::PixelAsArgb(int32_t x, int32_t y) const {
  return Rgb555ToArgb(reinterpret_cast<const uint16_t*>(FPixels.data() + static_cast<size_t>(y) * FPitch)[x]);
}

// ---- CBmp32 ----

CBmp32::CBmp32(bool ownContext) : CBmp(32, BI_RGB, ownContext) {}

CBmp32::CBmp32(int32_t width, int32_t height, bool ownContext) : CBmp32(ownContext) {
  SetSize(width, height);
}

void CBmp32::SetSize(int32_t width, int32_t height) { CBmp::SetSize(width, height); }

uint8_t* CBmp32::GetBits() { return Pixels(); }

uint32_t* CBmp32::GetScanLine(int32_t y) {
  if (y < 0 || y >= FHeight || FPixels.empty()) return nullptr;
  return reinterpret_cast<uint32_t*>(FPixels.data() + static_cast<size_t>(y) * FPitch);
}

void CBmp32::DrawTo(CBmp32& target, const SRectDbl& destIn, const SRectDbl& sourceIn, int32_t mode) {
  if (FPixels.empty() || target.FPixels.empty()) return;
  SRectDbl src = sourceIn, dst = destIn;
  SRectDbl sb, tb;
  GetBounds(sb);
  target.GetBounds(tb);
  if (!ClipPair(src, dst, sb) || !ClipPair(dst, src, tb)) return;
  int32_t sx0 = std::clamp(RoundHalfUp(src.x1), 0, FWidth), sx1 = std::clamp(RoundHalfUp(src.x2), 0, FWidth);
  int32_t sy0 = std::clamp(RoundHalfUp(src.y1), 0, FHeight), sy1 = std::clamp(RoundHalfUp(src.y2), 0, FHeight);
  int32_t tx0 = std::clamp(RoundHalfUp(dst.x1), 0, target.FWidth), tx1 = std::clamp(RoundHalfUp(dst.x2), 0, target.FWidth);
  int32_t ty0 = std::clamp(RoundHalfUp(dst.y1), 0, target.FHeight), ty1 = std::clamp(RoundHalfUp(dst.y2), 0, target.FHeight);
  int32_t sw = sx1 - sx0, sh = sy1 - sy0, tw = tx1 - tx0, th = ty1 - ty0;
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
  if (sw == tw && sh == th) {
    for (int32_t j = 0; j < th; ++j) {
      const uint32_t* s = GetScanLine(sy0 + j) + sx0;
      uint32_t* t = target.GetScanLine(ty0 + j) + tx0;
      if (mode == bmCopy) {
        std::memmove(t, s, static_cast<size_t>(tw) * 4);
      } else if (mode == bmBlend) {
        for (int32_t i = 0; i < tw; ++i) t[i] = BlendPixel(s[i], t[i]);
      } else if (mode == bmKeyed) {
        for (int32_t i = 0; i < tw; ++i)
          if (s[i] >> 24) t[i] = s[i];
      }
    }
    return;
  }
  if (mode != bmCopy && mode != bmKeyed) return;
  // Nearest neighbour: target column k takes source column sx0 + floor(k sw / tw),
  // stepped with an integer remainder.
  std::vector<int32_t> columns(static_cast<size_t>(tw));
  {
    int32_t q = sx0, r = 0;
    for (int32_t k = 0; k < tw; ++k) {
      columns[static_cast<size_t>(k)] = q;
      r += sw;
      while (r >= tw) {
        r -= tw;
        ++q;
      }
    }
  }
  int32_t sy = sy0, ry = 0;
  for (int32_t j = 0; j < th; ++j) {
    const uint32_t* s = GetScanLine(sy);
    uint32_t* t = target.GetScanLine(ty0 + j) + tx0;
    if (mode == bmCopy) {
      for (int32_t i = 0; i < tw; ++i) t[i] = s[columns[static_cast<size_t>(i)]];
    } else {
      for (int32_t i = 0; i < tw; ++i) {
        uint32_t p = s[columns[static_cast<size_t>(i)]];
        if (p >> 24) t[i] = p;
      }
    }
    ry += sh;
    while (ry >= th) {
      ry -= th;
      ++sy;
    }
  }
}

void CBmp32::DrawToQuad(CBmp32& target, const SRectDbl& source, const SCoord2DDbl* corners, int32_t mode) {
  if (FPixels.empty() || target.FPixels.empty() || !corners) return;
  if (mode != bmCopy && mode != bmKeyed) return;
  double sw = source.x2 - source.x1, sh = source.y2 - source.y1;
  if (!(sw > 0) || !(sh > 0)) return;
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(corners[i].x) || !std::isfinite(corners[i].y)) return;
  // Source rectangle -> unit square -> quadrilateral, then inverted.
  double square[3][3];
  SquareToQuad(corners, square);
  const double toSquare[3][3] = {{1 / sw, 0, 0}, {0, 1 / sh, 0}, {-source.x1 / sw, -source.y1 / sh, 1}};
  double forward[3][3], inverse[3][3];
  Multiply3(toSquare, square, forward);
  double det = Det3(forward);
  if (std::fabs(det) < 0.00001) {
    std::memset(inverse, 0, sizeof inverse);
    inverse[0][0] = inverse[1][1] = inverse[2][2] = 1;
  } else {
    Adjugate3(forward, inverse);
    for (auto& row : inverse)
      for (double& v : row) v /= det;
  }
  double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, corners[i].x);
    maxX = std::max(maxX, corners[i].x);
    minY = std::min(minY, corners[i].y);
    maxY = std::max(maxY, corners[i].y);
  }
  int32_t x0 = static_cast<int32_t>(std::max(std::floor(minX), 0.0));
  int32_t x1 = static_cast<int32_t>(std::min(std::ceil(maxX), double(target.FWidth)));
  int32_t y0 = static_cast<int32_t>(std::max(std::floor(minY), 0.0));
  int32_t y1 = static_cast<int32_t>(std::min(std::ceil(maxY), double(target.FHeight)));
  int32_t srcX0 = std::max(0, static_cast<int32_t>(std::ceil(source.x1 - 1e-9)));
  int32_t srcY0 = std::max(0, static_cast<int32_t>(std::ceil(source.y1 - 1e-9)));
  double limX = std::min(source.x2, double(FWidth)), limY = std::min(source.y2, double(FHeight));
  // Pixel x of the target covers [x, x + 1) in the corners' coordinates and is
  // sampled at its centre. The numerators step along the row; a pixel whose
  // denominator is not positive lies beyond the quadrilateral's horizon.
  for (int32_t y = y0; y < y1; ++y) {
    uint32_t* row = target.GetScanLine(y);
    double py = y + 0.5, px = x0 + 0.5;
    double nu = px * inverse[0][0] + py * inverse[1][0] + inverse[2][0];
    double nv = px * inverse[0][1] + py * inverse[1][1] + inverse[2][1];
    double nw = px * inverse[0][2] + py * inverse[1][2] + inverse[2][2];
    for (int32_t x = x0; x < x1; ++x, nu += inverse[0][0], nv += inverse[0][1], nw += inverse[0][2]) {
      if (!(nw > 0)) continue;
      double u = nu / nw, v = nv / nw;
      if (!(u >= srcX0) || !(u < limX) || !(v >= srcY0) || !(v < limY)) continue;
      uint32_t p = Pixel(static_cast<int32_t>(u), static_cast<int32_t>(v));
      if (mode == bmCopy || (p >> 24)) row[x] = p;
    }
  }
}

void CBmp32::Plot(int32_t x, int32_t y, uint32_t colour) noexcept {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  uint32_t& t = GetScanLine(y)[x];
  t = (colour >> 24) == 255 ? colour : BlendPixel(colour, t);
}

void CBmp32::DrawCircle(double cxIn, double cyIn, double radiusIn, uint32_t colour) {
  if (FPixels.empty() || !std::isfinite(cxIn) || !std::isfinite(cyIn) || !std::isfinite(radiusIn)) return;
  int64_t cx = RoundHalfUp(cxIn), cy = RoundHalfUp(cyIn), r = RoundHalfUp(radiusIn);
  if (r < 0 || r > (int64_t{1} << 28)) return;
  if (cx + r < 0 || cy + r < 0 || cx - r >= FWidth || cy - r >= FHeight) return;
  auto plot8 = [&](int64_t i, int64_t k) {
    const int64_t pts[8][2] = {{cx + i, cy + k}, {cx - i, cy + k}, {cx + i, cy - k}, {cx - i, cy - k},
                               {cx + k, cy + i}, {cx - k, cy + i}, {cx + k, cy - i}, {cx - k, cy - i}};
    for (const auto& p : pts)
      if (p[0] >= 0 && p[1] >= 0 && p[0] < FWidth && p[1] < FHeight)
        Plot(static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1]), colour);
  };
  double d = (5.0 - 4.0 * double(r)) / 4.0;
  int64_t i = 0;
  plot8(i, r);
  while (i < r) {
    ++i;
    if (d < 0) {
      d += 2.0 * double(i) + 1;
    } else {
      --r;
      d += 2.0 * double(i - r) + 1;
    }
    plot8(i, r);
  }
}

void CBmp32::DrawLine(const SCoord2DDbl& from, const SCoord2DDbl& to, uint32_t colour, bool includeEnd) {
  if (FPixels.empty()) return;
  double ax = from.x, ay = from.y, bx = to.x, by = to.y;
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;
  const double lo[2] = {0, 0}, hi[2] = {double(FWidth - 1), double(FHeight - 1)};
  // Each edge moves an outside end onto it.
  for (int axis = 0; axis < 2; ++axis) {
    double* a = axis == 0 ? &ax : &ay;
    double* b = axis == 0 ? &bx : &by;
    double* ao = axis == 0 ? &ay : &ax;
    double* bo = axis == 0 ? &by : &bx;
    for (int side = 0; side < 2; ++side) {
      double edge = side == 0 ? lo[axis] : hi[axis];
      bool aOut = side == 0 ? *a < edge : *a > edge;
      bool bOut = side == 0 ? *b < edge : *b > edge;
      if (aOut && bOut) return;
      if (aOut || bOut) {
        double t = (edge - *a) / (*b - *a);
        double cross = *ao + t * (*bo - *ao);
        if (aOut) {
          *a = edge;
          *ao = cross;
        } else {
          *b = edge;
          *bo = cross;
        }
      }
    }
  }
  int32_t x0 = RoundHalfUp(ax), y0 = RoundHalfUp(ay), x1 = RoundHalfUp(bx), y1 = RoundHalfUp(by);
  Plot(x0, y0, colour);
  int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  if (steps == 0) return;
  double sx = double(x1 - x0) / steps, sy = double(y1 - y0) / steps;
  int32_t last = includeEnd ? steps : steps - 1;
  for (int32_t k = 1; k <= last; ++k) Plot(RoundHalfUp(x0 + k * sx), RoundHalfUp(y0 + k * sy), colour);
}

void CBmp32::DrawFrame(const SRectDbl& rect, uint32_t colour, double lineWidth) {
  if (FPixels.empty() || !(lineWidth > 0)) return;
  double w = rect.x2 - rect.x1, h = rect.y2 - rect.y1;
  if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0) return;
  double half = std::min(lineWidth / 2, std::min(w, h) / 2 + 0.5);
  SRectDbl outer{rect.x1 - half, rect.y1 - half, rect.x2 + half, rect.y2 + half};
  SRectDbl inner{rect.x1 + half, rect.y1 + half, rect.x2 - half, rect.y2 - half};
  bool hasInner = inner.x2 > inner.x1 && inner.y2 > inner.y1;
  int32_t px0 = static_cast<int32_t>(std::max(std::floor(outer.x1 + 0.5), 0.0));
  int32_t px1 = static_cast<int32_t>(std::min(std::ceil(outer.x2 - 0.5), double(FWidth - 1)));
  int32_t py0 = static_cast<int32_t>(std::max(std::floor(outer.y1 + 0.5), 0.0));
  int32_t py1 = static_cast<int32_t>(std::min(std::ceil(outer.y2 - 0.5), double(FHeight - 1)));
  for (int32_t y = py0; y <= py1; ++y) {
    double oy = Overlap(y - 0.5, y + 0.5, outer.y1, outer.y2);
    double iy = hasInner ? Overlap(y - 0.5, y + 0.5, inner.y1, inner.y2) : 0;
    for (int32_t x = px0; x <= px1; ++x) {
      double cover = Overlap(x - 0.5, x + 0.5, outer.x1, outer.x2) * oy;
      if (hasInner) cover -= Overlap(x - 0.5, x + 0.5, inner.x1, inner.x2) * iy;
      if (cover >= 1 - 1e-9)
        Plot(x, y, colour);
      else if (cover > 1e-9)
        Plot(x, y, CoverageColour(colour, cover));
    }
  }
}

void CBmp32::Fill(uint32_t colour) {
  if (FPixels.empty()) return;
  std::fill_n(GetScanLine(0), FWidth, colour);
  const size_t rowBytes = static_cast<size_t>(FPitch);
  int32_t done = 1;
  while (done < FHeight) {
    int32_t n = std::min(done, FHeight - done);
    std::memcpy(FPixels.data() + done * rowBytes, FPixels.data(), n * rowBytes);
    done += n;
  }
}

}  // namespace kvlib
