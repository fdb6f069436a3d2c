#include "server/targa.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/core/streams.h"

namespace {

constexpr char kSignature[] = "TRUEVISION-XFILE";
constexpr int kHeaderSize = 18;
constexpr int kFooterSize = 26;
constexpr const char* kInvalid = "TTarga.LoadFromStream: Image is not a valid targa image";

struct THeader {
  uint8_t IdLength, MapType, ImageType;
  uint16_t MapFirst, MapLength;
  uint8_t MapEntryBits;
  uint16_t Width, Height;
  uint8_t Depth, Descriptor;
};

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

THeader ParseHeader(const uint8_t* b) {
  return {b[0], b[1], b[2], Word(b + 3), Word(b + 5), b[7], Word(b + 12), Word(b + 14), b[16], b[17]};
}

int MapEntryBytes(uint8_t bits) { return bits == 15 || bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 0; }
int DepthBytes(uint8_t depth) {
  switch (depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

TBitmapPixelFmt DepthFormat(uint8_t depth) {
  switch (depth) {
    case 15: return pfmtX1R5G5B5;
    case 16: return pfmtA1R5G5B5;
    case 24: return pfmtR8G8B8;
    case 32: return pfmtA8R8G8B8;
    default: return pfmt8Bit;
  }
}

[[noreturn]] void Fail(const char* message) { throw ETargaError(message); }

// Reads exactly count bytes or fails as a damaged picture (the stream's
// own read error would not say which file format ended early).
void ReadExact(TStream& s, void* buffer, int64_t count) {
  if (s.Read(buffer, count) != count) Fail("TTarga.LoadFromStream: Image data ends early");
}

// Pixels compare as unsigned numbers of their bytes, first byte most
// significant.
uint32_t BytesToInt(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

int RunLength(const uint8_t* row, int at, int width, int bpp) {
  int n = 1;
  const uint32_t first = BytesToInt(row + at * bpp, bpp);
  while (at + n < width && n < 128 && BytesToInt(row + (at + n) * bpp, bpp) == first) ++n;
  return n;
}

int RawLength(const uint8_t* row, int at, int width, int bpp) {
  if (width - at == 1) return 1;
  int n = 0;
  while (at + n + 1 < width && n < 128 &&
         BytesToInt(row + (at + n) * bpp, bpp) != BytesToInt(row + (at + n + 1) * bpp, bpp))
    ++n;
  // The last pixel has no neighbour to pair with: it joins the raw packet.
  if (at + n + 1 == width && n < 128) ++n;
  return n;
}

// Decodes one row from data[at..end) into row; answers the bytes used.
// Pixels of a packet beyond the row's width are discarded.
size_t DecodeRow(const uint8_t* data, size_t at, size_t end, uint8_t* row, int width, int bpp) {
  int done = 0;
  const size_t start = at;
  while (done < width) {
    if (at >= end) Fail("TTarga.LoadFromStream: Image data ends early");
    const uint8_t h = data[at++];
    const int n = (h & 0x7F) + 1;
    const int take = std::min(n, width - done);
    if (h & 0x80) {
      if (end - at < static_cast<size_t>(bpp)) Fail("TTarga.LoadFromStream: Image data ends early");
      for (int i = 0; i < take; ++i) std::memcpy(row + (done + i) * bpp, data + at, bpp);
      at += bpp;
    } else {
      const size_t bytes = static_cast<size_t>(n) * bpp;
      if (end - at < bytes) Fail("TTarga.LoadFromStream: Image data ends early");
      std::memcpy(row + done * bpp, data + at, static_cast<size_t>(take) * bpp);
      at += bytes;
    }
    done += take;
  }
  return at - start;
}

}  // namespace

void TTarga::SetSize(int Width, int Height, TBitmapPixelFmt Format) {
  if (Width < 0 || Height < 0 || Width > kMaxSide || Height > kMaxSide)
    throw ETargaError("TTarga.SetSize: Image is too large");
  FWidth = Width;
  FHeight = Height;
  FFormat = Format;
  FPixels.assign(static_cast<size_t>(RowBytes()) * Height, 0);
}

void TTarga::LoadFromFile(const std::string& FileName) {
  TFileStream s(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(s);
}

void TTarga::SaveToFile(const std::string& FileName) const {
  TFileStream s(FileName, fmCreate);
  SaveToStream(s);
}

void TTarga::LoadFromStream(TStream& Stream) {
  const int64_t start = Stream.Position();
  int64_t available = Stream.Size() - start;
  if (available <= kHeaderSize) Fail(kInvalid);
  // A footer, when the stream ends in one, holds no pixel data.
  if (available >= kHeaderSize + kFooterSize) {
    char footer[kFooterSize];
    Stream.Seek(start + available - kFooterSize, soBeginning);
    if (Stream.Read(footer, kFooterSize) == kFooterSize && std::memcmp(footer + 8, kSignature, 16) == 0)
      available -= kFooterSize;
    Stream.Seek(start, soBeginning);
  }
  uint8_t raw[kHeaderSize];
  ReadExact(Stream, raw, kHeaderSize);
  const THeader h = ParseHeader(raw);

  // Header checks. The footer's signature alone does not make a header
  // readable, so the checks apply with or without it.
  const bool typeKnown = h.ImageType <= 3 || (h.ImageType >= 9 && h.ImageType <= 11);
  const int mapEntry = MapEntryBytes(h.MapEntryBits);
  const bool mapOk = h.MapType == 0 || (h.MapType == 1 && (mapEntry > 0 || h.MapLength == 0));
  const int bpp = DepthBytes(h.Depth);
  if (!typeKnown || h.MapType > 1 || !mapOk || (h.ImageType != 0 && bpp == 0)) Fail(kInvalid);
  const bool mapped = h.ImageType == 1 || h.ImageType == 9;
  const bool grey = h.ImageType == 3 || h.ImageType == 11;
  if (mapped && (h.MapType != 1 || h.MapLength == 0))
    Fail("TTarga.LoadFromStream: Colour-mapped image without a colour map");
  if (h.Width > kMaxSide || h.Height > kMaxSide) Fail("TTarga.LoadFromStream: Image is too large");

  // Lengths against the stream before anything is allocated.
  const int64_t mapBytes = h.MapType == 1 ? int64_t(h.MapLength) * mapEntry : 0;
  const int64_t pixels = int64_t(h.Width) * h.Height;
  const bool rle = h.ImageType >= 9;
  int64_t needed = kHeaderSize + h.IdLength + mapBytes;
  if (h.ImageType != 0)
    needed += rle ? int64_t(h.Height) * ((h.Width + 127) / 128) * (1 + bpp) : pixels * bpp;
  if (needed > available) Fail("TTarga.LoadFromStream: Image data ends early");

  Stream.Seek(h.IdLength, soCurrent);

  TTarga image;
  if (grey) {
    for (uint32_t i = 0; i < 256; ++i) image.Palette[i] = i | i << 8 | i << 16;
    Stream.Seek(mapBytes, soCurrent);
  } else if (h.MapType == 1 && mapBytes > 0) {
    std::vector<uint8_t> map(static_cast<size_t>(mapBytes));
    ReadExact(Stream, map.data(), mapBytes);
    const int used = std::min<int>(h.MapLength, 256);
    for (int i = 0; i < used; ++i) {
      const uint8_t* e = map.data() + static_cast<size_t>(i) * mapEntry;
      if (mapEntry == 2) {
        const uint16_t w = Word(e);
        const uint32_t r = (w >> 10 & 31) * 8, g = (w >> 5 & 31) * 8, b = (w & 31) * 8;
        image.Palette[i] = b | g << 8 | r << 16;
      } else {
        image.Palette[i] = e[0] | e[1] << 8 | uint32_t(e[2]) << 16;
      }
    }
  }

  // Type 0 carries no image whatever its header's width and height say:
  // an empty picture, so that no bytes of the file stand for its pixels.
  if (h.ImageType == 0)
    image.SetSize(0, 0, DepthFormat(h.Depth));
  else
    image.SetSize(h.Width, h.Height, DepthFormat(h.Depth));
  image.Compressed = rle;
  const bool topDown = (h.Descriptor & 0x20) != 0;
  const int rowBytes = h.Width * bpp;
  auto target = [&](int k) { return image.Scanline(topDown ? k : h.Height - 1 - k); };

  if (h.ImageType >= 1 && h.ImageType <= 3) {
    // The length was checked against the data before the footer above.
    for (int k = 0; k < h.Height; ++k) ReadExact(Stream, target(k), rowBytes);
  } else if (rle && pixels > 0) {
    // Packets may run past their row (the rest is discarded), so only the
    // stream bounds the data: read what is left before the footer, then
    // hand back what the packets did not use.
    const int64_t take = start + available - Stream.Position();
    std::vector<uint8_t> data(static_cast<size_t>(take));
    ReadExact(Stream, data.data(), take);
    size_t at = 0;
    for (int k = 0; k < h.Height; ++k) at += DecodeRow(data.data(), at, data.size(), target(k), h.Width, bpp);
    Stream.Seek(static_cast<int64_t>(at) - take, soCurrent);
  }
  *this = std::move(image);
}

std::vector<uint8_t> TargaEncodeRow(const uint8_t* Row, int Width, int BytesPerPixel) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(Width) * BytesPerPixel * 2);
  for (int at = 0; at < Width;) {
    const int raw = std::min(RawLength(Row, at, Width, BytesPerPixel), 128);
    if (raw > 0) {
      out.push_back(static_cast<uint8_t>(raw - 1));
      out.insert(out.end(), Row + at * BytesPerPixel, Row + (at + raw) * BytesPerPixel);
      at += raw;
    } else {
      const int run = RunLength(Row, at, Width, BytesPerPixel);
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), Row + at * BytesPerPixel, Row + (at + 1) * BytesPerPixel);
      at += run;
    }
  }
  return out;
}

void TTarga::SaveToStream(TStream& Stream) const {
  if (!Empty()) {
    // Rows as written: widened or narrowed to a format the file holds.
    TBitmapPixelFmt fmt = FFormat;
    if (fmt == pfmt1Bit || fmt == pfmt4Bit) fmt = pfmt8Bit;
    if (fmt == pfmtR5G6B5) fmt = pfmtX1R5G5B5;
    const int bpp = PixelFmtBytes(fmt, 1);
    const bool indexed = bpp == 1;
    uint8_t h[kHeaderSize] = {};
    h[1] = indexed ? 1 : 0;
    h[2] = static_cast<uint8_t>((indexed ? 1 : 2) + (Compressed ? 8 : 0));
    if (indexed) {
      h[5] = 0;  // 256 entries
      h[6] = 1;
      h[7] = 24;
    }
    h[12] = static_cast<uint8_t>(FWidth);
    h[13] = static_cast<uint8_t>(FWidth >> 8);
    h[14] = static_cast<uint8_t>(FHeight);
    h[15] = static_cast<uint8_t>(FHeight >> 8);
    h[16] = static_cast<uint8_t>(8 * bpp);
    h[17] = 0x20;
    Stream.WriteBuffer(h, kHeaderSize);
    if (indexed) {
      uint8_t map[256 * 3];
      for (int i = 0; i < 256; ++i) {
        map[i * 3] = static_cast<uint8_t>(Palette[i]);
        map[i * 3 + 1] = static_cast<uint8_t>(Palette[i] >> 8);
        map[i * 3 + 2] = static_cast<uint8_t>(Palette[i] >> 16);
      }
      Stream.WriteBuffer(map, sizeof map);
    }
    std::vector<uint8_t> row(static_cast<size_t>(FWidth) * bpp);
    for (int y = 0; y < FHeight; ++y) {
      ConvertScanline(Scanline(y), row.data(), FWidth, &Palette, FFormat, fmt);
      if (Compressed) {
        const std::vector<uint8_t> packed = TargaEncodeRow(row.data(), FWidth, bpp);
        Stream.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
      } else {
        Stream.WriteBuffer(row.data(), static_cast<int64_t>(row.size()));
      }
    }
  }
  uint8_t footer[kFooterSize] = {};
  std::memcpy(footer + 8, kSignature, 16);
  footer[24] = '.';
  Stream.WriteBuffer(footer, kFooterSize);
}
