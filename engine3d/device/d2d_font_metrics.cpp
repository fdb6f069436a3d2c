/*
 * Decodes a font's metrics from bytes and derives each glyph's advance and texture rectangle. Both
 * constructors end in Parse, which reads and checks the header, reads the 256 glyph triples and
 * then calls LayoutGlyphs. The layout needs the header fields and all glyph widths first, because
 * a cell's place depends on the cells before it.
 */
#include "engine3d/device/d2d_font_metrics.h"

#include <cstring>
#include <vector>

#include "foundation/buffered_file.h"
#include "platform/core/exceptions.h"

namespace {

// Largest magnitude of a header field: the biggest texture a device takes.
constexpr int32_t MaxFontMetric = 16384;

// Bytes beyond size count as zero, so a value cut off by the end of the data keeps its low bytes.
// The value is assembled unsigned, so shifting into the top bit is well defined.
int32_t ReadI32(const uint8_t* d, size_t size, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    if (at + i < size) v |= uint32_t(d[at + i]) << (8 * i);
  return int32_t(v);
}

int16_t ReadI16(const uint8_t* d, size_t size, size_t at) {
  uint16_t v = 0;
  for (size_t i = 0; i < 2; ++i)
    if (at + i < size) v = uint16_t(v | uint16_t(d[at + i]) << (8 * i));
  return int16_t(v);
}

}  // namespace

std::string FontNameFromFileName(const std::string& FileName) {
  // The folder goes first, so a dot in a folder name is not taken for an extension. Only the last
  // extension is dropped: "skin\Main.v2.ktf" gives "Main.v2".
  const size_t slash = FileName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

TD2DFontMetrics::TD2DFontMetrics(const std::string& FileName)
    : FFileName(FileName), FName(FontNameFromFileName(FileName)) {
  TBufferedFileStream stream(FileName, fmOpenRead | fmShareDenyWrite, 32768);
  std::vector<uint8_t> data(FontMetricsFileSize, 0);
  const int64_t got = stream.Read(data.data(), int64_t(data.size()));
  Parse(data.data(), got > 0 ? size_t(got) : 0);
}

TD2DFontMetrics::TD2DFontMetrics(const std::string& Name, const uint8_t* Data, size_t Size) : FName(Name) {
  Parse(Data, Size);
}

void TD2DFontMetrics::Parse(const uint8_t* d, size_t size) {
  // The order of this array is the order of the fields in the file, field i lying at byte 4 * i.
  int32_t* header[7] = {&RowGap, &LineGap, &HeightA, &HeightB, &CellExtra, &Slant, &TextureSize};
  for (size_t i = 0; i < 7; ++i) *header[i] = ReadI32(d, size, 4 * i);
  // Real fonts use a few dozen pixels; values this far out come from a
  // damaged file and would overflow the layout's sums.
  for (size_t i = 0; i < 7; ++i)
    if (*header[i] < -MaxFontMetric || *header[i] > MaxFontMetric)
      throw EInvalidArgument("Invalid font metrics in " + (FFileName.empty() ? FName : FFileName));
  for (size_t c = 0; c < 256; ++c) {
    const size_t at = FontMetricsGlyphOffset + 6 * c;
    FGlyphs[c].A = ReadI16(d, size, at);
    FGlyphs[c].B = ReadI16(d, size, at + 2);
    FGlyphs[c].C = ReadI16(d, size, at + 4);
  }
  LayoutGlyphs();
}

void TD2DFontMetrics::CellOrigins(const int32_t CellWidths[256], int32_t LineHeight, int32_t TextureSize,
                                  TCellOrigin Out[256]) {
  int64_t x = 0, y = 0;
  for (int c = 0; c < 256; ++c) {
    // The gap after a cell is not part of the test, so a cell may end exactly at the image's edge.
    // With a size of 256, x at 250 and a width of 10, 260 is too far and the cell opens a new row.
    if (x + CellWidths[c] > TextureSize) {
      y += int64_t(LineHeight) + 1;
      x = 0;
    }
    Out[c] = {int32_t(x), int32_t(y)};
    x += int64_t(CellWidths[c]) + 1;
  }
}

// Advances, cell widths and texture rectangles are stored results. After a change to HeightA,
// HeightB, CellExtra or TextureSize this must run again, or they keep their old values.
void TD2DFontMetrics::LayoutGlyphs() {
  int32_t widths[256];
  for (int c = 0; c < 256; ++c) {
    TD2DGlyph& g = FGlyphs[c];
    g.Advance = int32_t(g.A) + g.B + g.C;
    g.CellWidth = int32_t(g.B) + CellExtra;
    widths[c] = g.CellWidth;
  }
  TCellOrigin origins[256];
  CellOrigins(widths, LineHeight(), TextureSize, origins);
  // A size of zero or less gives a zero scale, which avoids the division and collapses every
  // rectangle to a point.
  const float inv = TextureSize > 0 ? 1.0f / float(TextureSize) : 0.0f;
  for (int c = 0; c < 256; ++c) {
    TD2DGlyph& g = FGlyphs[c];
    g.U1 = float(origins[c].X) * inv;
    g.V1 = float(origins[c].Y) * inv;
    g.U2 = float(origins[c].X + g.CellWidth) * inv;
    g.V2 = float(origins[c].Y + LineHeight()) * inv;
  }
}
