/*
 * Measures, wraps and draws 8-bit text in one bitmap font. Measure and BuildText walk the
 * characters in the same way, stepping by Advance and shifting a line whose first glyph has a
 * negative A, because alignment and wrapping depend on measured widths agreeing with drawn ones.
 * The public draw methods pack their arguments into a run for Draw, which lets BuildText fill the
 * manager's shared vertex array and sends the result to the device, from the text cache's atlas
 * where it can and from the font's own texture otherwise.
 */
#include "engine3d/device/d2d_fonts.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/d2d_text_cache.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"

namespace {

std::string g_fontFolder;
std::string g_defaultFontName = "Trebuchet MS10";

constexpr char CR = 13;

inline uint8_t ItalicFlags(bool italic) { return italic ? dfItalic : 0; }

// Away from zero, to whole pixels.
int32_t RoundOut(float v) { return int32_t(v < 0 ? std::floor(v) : std::ceil(v)); }

}  // namespace

void SetFontFolder(const std::string& Folder, const std::string& DefaultName) {
  g_fontFolder = Folder;
  // A folder that already ends in either kind of slash is left as it is.
  if (!g_fontFolder.empty() && g_fontFolder.back() != '\\' && g_fontFolder.back() != '/') g_fontFolder += '\\';
  g_defaultFontName = DefaultName;
}
const std::string& FontFolder() { return g_fontFolder; }
const std::string& DefaultFontName() { return g_defaultFontName; }

// The name is copied out of the metrics, so Name still answers after Detach has dropped them. The
// manager is told only when all members are set.
TD2DFont::TD2DFont(TD2DFontManager* Manager, const TD2DFontMetrics* Metrics, std::unique_ptr<TD3DTexture> Texture)
    : FManager(Manager), FMetrics(Metrics), FTexture(std::move(Texture)), FName(Metrics ? Metrics->Name() : "") {
  if (FManager) FManager->FontCreated(this);
}

TD2DFont::~TD2DFont() {
  if (FManager) FManager->FontDestroyed(this);
}

// With FManager null the destructor no longer calls the manager, and with FMetrics null the
// measuring and drawing methods return early.
void TD2DFont::Detach() {
  FManager = nullptr;
  FMetrics = nullptr;
  FTexture.reset();
}

// ---------------------------------------------------------------- measuring

void TD2DFont::Measure(std::string_view Text, uint8_t Flags, int32_t& W, int32_t& H) const {
  W = 0;
  H = 0;
  if (!FMetrics) return;
  const TD2DFontMetrics& m = *FMetrics;
  // Even an empty text is one line high. Each CR adds a line and a gap: two lines of 16 with a gap
  // of 2 are 34 high.
  H = m.LineHeight();
  int64_t width = 0, line = 0;
  bool lineStart = true, skipped = false;
  for (char ch : Text) {
    if (ch == CR) {
      width = std::max(width, line);
      H += m.LineHeight() + m.LineGap;
      line = 0;
      lineStart = true;
      continue;
    }
    // The flag lets the second '&' of a pair fall through and be measured as a glyph, while a
    // single one adds no width.
    if ((Flags & dfAccel) && ch == '&' && !skipped) {
      skipped = true;
      continue;
    }
    skipped = false;
    const TD2DGlyph& g = m.Glyph(uint8_t(ch));
    line += g.Advance;
    // Subtracting the negative A makes room for a glyph that reaches left of the line's start, as
    // BuildText does when it moves the pen. With A = -2, B = 8 and C = 1 the advance is 7 and the
    // line becomes 9 wide.
    if (lineStart && g.A < 0 && !(Flags & dfContinuation)) line -= g.A;
    lineStart = false;
  }
  width = std::max(width, line);
  // Slant is added once to the widest line, since only the last glyph's top leans out beyond it.
  // Continuation pieces leave it out, so that WrapLines can sum pieces without counting it again
  // for each.
  if (width >= 1 && (Flags & dfSlanted) && !(Flags & dfContinuation)) width += m.Slant;
  W = int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

void TD2DFont::MeasureText(std::string_view Text, bool Italic, int32_t& W, int32_t& H) const {
  Measure(Text, ItalicFlags(Italic), W, H);
}

void TD2DFont::MeasureTextAccel(std::string_view Text, bool Italic, int32_t& W, int32_t& H) const {
  Measure(Text, uint8_t(dfAccel | ItalicFlags(Italic)), W, H);
}

void TD2DFont::MeasureTextScaled(std::string_view Text, uint8_t Flags, float ScaleX, float ScaleY, float& W,
                                 float& H) const {
  int32_t w, h;
  Measure(Text, Flags, w, h);
  W = float(w) * ScaleX;
  H = float(h) * ScaleY;
}

void TD2DFont::MeasureRotated(std::string_view Text, bool Italic, float Angle, uint8_t Align,
                              TD2DTextBounds& R) const {
  int32_t w, h;
  Measure(Text, uint8_t(dfFiltered | ItalicFlags(Italic)), w, h);
  // The box as the matching draw places it against its anchor.
  float x0 = 0, y0 = 0;
  if (Align & dfRight) x0 = -float(w);
  if (Align & dfCentered) {
    // Halved as integers, just as BuildText does, so box and drawing agree for odd sizes: a width
    // of 15 moves by 7.
    x0 = -float(w / 2);
    y0 = -float(h / 2);
  }
  const float c = std::cos(Angle), s = std::sin(Angle);
  const float xs[4] = {x0, x0 + w, x0, x0 + w}, ys[4] = {y0, y0, y0 + h, y0 + h};
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    // The corners turn about the anchor, which is the origin here. A box of 40 x 10 starting at
    // the anchor and turned by a quarter circle spans about -10 to 0 in x and 0 to 40 in y.
    const float rx = xs[i] * c - ys[i] * s, ry = xs[i] * s + ys[i] * c;
    // The first corner sets all four limits, so a box that lies away from the anchor is not
    // stretched to include it.
    if (i == 0 || rx < minX) minX = rx;
    if (i == 0 || rx > maxX) maxX = rx;
    if (i == 0 || ry < minY) minY = ry;
    if (i == 0 || ry > maxY) maxY = ry;
  }
  R = {RoundOut(minX), RoundOut(minY), RoundOut(maxX), RoundOut(maxY)};
}

void TD2DFont::MeasureRotatedText(std::string_view Text, bool Italic, float Angle, TD2DTextBounds& R) const {
  MeasureRotated(Text, Italic, Angle, 0, R);
}
void TD2DFont::MeasureRotatedTextRight(std::string_view Text, bool Italic, float Angle, TD2DTextBounds& R) const {
  MeasureRotated(Text, Italic, Angle, dfRight, R);
}
void TD2DFont::MeasureRotatedTextCentered(std::string_view Text, bool Italic, float Angle,
                                          TD2DTextBounds& R) const {
  MeasureRotated(Text, Italic, Angle, dfCentered, R);
}

// ---------------------------------------------------------------- wrapping

std::vector<std::string_view> TD2DFont::WrapLines(int32_t MaxWidth, std::string_view Text, bool Italic) const {
  // Fills lines greedily with pieces, a piece being one space, one tab or a run of other
  // characters. If every character is 10 wide, "ab cd ef" in 50 pixels gives "ab cd" and " ef":
  // the second space would make 60, so it opens the next line, where DrawWrappedText drops it.
  std::vector<std::string_view> lines;
  const uint8_t flags = ItalicFlags(Italic);
  size_t lineBegin = 0, lineEnd = 0;  // the current line is Text[lineBegin, lineEnd)
  int64_t lineWidth = 0;
  bool lineEmpty = true;
  size_t i = 0;
  // The text ends at its first zero byte; when there is none, find returns npos and the minimum is
  // the full size.
  const size_t n = std::min(Text.size(), Text.find('\0'));
  while (i < n) {
    const char ch = Text[i];
    if (ch == CR) {
      // Pushed even when empty, so two CRs in a row keep the blank line between them.
      lines.push_back(Text.substr(lineBegin, lineEnd - lineBegin));
      ++i;
      lineBegin = lineEnd = i;
      lineWidth = 0;
      lineEmpty = true;
      continue;
    }
    size_t end = i + 1;
    if (ch != ' ' && ch != '\t')
      while (end < n && Text[end] != ' ' && Text[end] != '\t' && Text[end] != CR) ++end;
    int32_t w, h;
    // A piece inside a line is measured as a continuation, without the line-start shift and the
    // slant, which the line's first piece has already brought in.
    Measure(Text.substr(i, end - i), uint8_t(flags | (lineEmpty ? 0 : dfContinuation)), w, h);
    // The check for an empty line keeps a piece wider than MaxWidth from pushing a blank line
    // first. Such a piece is not split and runs over the width.
    if (!lineEmpty && lineWidth + w > MaxWidth) {
      lines.push_back(Text.substr(lineBegin, lineEnd - lineBegin));
      lineBegin = i;
      // The piece now starts a line, so it is measured again with the line-start shift and the
      // slant.
      Measure(Text.substr(i, end - i), flags, w, h);
      lineWidth = 0;
    }
    lineWidth += w;
    lineEmpty = false;
    lineEnd = end;
    i = end;
  }
  // Empty text still yields one empty line, which the line count in MeasureWrappedText relies on.
  // A CR at the very end adds no further line.
  if (!lineEmpty || lines.empty()) lines.push_back(Text.substr(lineBegin, lineEnd - lineBegin));
  return lines;
}

// The height is the first output here, unlike in the other measuring methods.
void TD2DFont::MeasureWrappedText(int32_t MaxWidth, std::string_view Text, int32_t& H, int32_t& W,
                                  bool Italic) const {
  H = W = 0;
  if (!FMetrics) return;
  const auto lines = WrapLines(MaxWidth, Text, Italic);
  for (std::string_view line : lines) {
    int32_t w, h;
    Measure(line, ItalicFlags(Italic), w, h);
    W = std::max(W, w);
  }
  // The gap lies only between lines: three lines of 16 with a gap of 2 give 16 + 2 * 18 = 52.
  H = FMetrics->LineHeight() + int32_t(lines.size() - 1) * (FMetrics->LineHeight() + FMetrics->LineGap);
}

void TD2DFont::DrawWrappedText(int32_t MaxWidth, uint32_t Color, float X, float Y, std::string_view Text,
                               bool Italic) {
  if (!FMetrics) return;
  const float pitch = float(FMetrics->LineHeight() + FMetrics->LineGap);
  for (std::string_view line : WrapLines(MaxWidth, Text, Italic)) {
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    TD2DTextRun run;
    run.Color = run.AccelColor = Color;
    run.X = X;
    run.Y = Y;
    run.Flags = ItalicFlags(Italic);
    Draw(run, line);
    // Y advances for empty lines too, although Draw returns at once for them, so blank lines keep
    // their space.
    Y += pitch;
  }
}

// ---------------------------------------------------------------- drawing

void TD2DFont::BuildText(const TD2DTextRun& Run, std::string_view Text, Vertex2D* Scratch,
                         const std::function<void(const Vertex2D*, int32_t)>& Sink) const {
  if (!FMetrics || Text.empty()) return;
  const TD2DFontMetrics& m = *FMetrics;
  float X = Run.X, Y = Run.Y;
  // The text is measured as a whole, so X moves by the width of its widest line and every line
  // then starts at the same x0; lines are not aligned one by one.
  if (Run.Flags & (dfRight | dfCentered)) {
    int32_t w, h;
    Measure(Text, uint8_t(Run.Flags & (dfSlanted | dfAccel)), w, h);
    if (Run.Flags & dfRight) X -= float(w);
    if (Run.Flags & dfCentered) {
      X -= float(w / 2);
      Y -= float(h / 2);
    }
  }
  const float x0 = X;
  const float sx = Run.ScaleX, sy = Run.ScaleY;
  const float h = float(m.LineHeight()) * sy;
  const float slant = (Run.Flags & dfSlanted) ? float(m.Slant) * sx : 0.0f;
  const bool rotate = Run.Angle != 0;
  const float c = std::cos(Run.Angle), s = std::sin(Run.Angle);
  // These live outside the chunk loop, so a line, or an '&' and the character it colours, may be
  // split between two chunks.
  bool lineStart = true, accelPending = false;
  uint32_t color = Run.Color;
  size_t at = 0;
  while (at < Text.size()) {
    // Chunks count characters read, not glyphs produced, so a chunk never needs more than 4 *
    // FontChunkChars vertices in Scratch. A text of 2500 characters is split into 1024, 1024 and
    // 452.
    const size_t chunkEnd = std::min(Text.size(), at + size_t(FontChunkChars));
    int32_t count = 0;
    for (; at < chunkEnd; ++at) {
      const char ch = Text[at];
      if (ch == CR) {
        // Only Y moves here. X goes back to x0 when the next glyph arrives, because the shift for
        // a negative A depends on that glyph.
        Y += float(m.LineHeight() + m.LineGap) * sy;
        lineStart = true;
        accelPending = false;
        color = Run.Color;
        continue;
      }
      if ((Run.Flags & dfAccel) && ch == '&' && !accelPending) {
        accelPending = true;
        // The accelerator colour lasts for one glyph; the end of the loop body sets the normal
        // colour again.
        color = Run.AccelColor;
        continue;
      }
      accelPending = false;
      const TD2DGlyph& g = m.Glyph(uint8_t(ch));
      if (lineStart) {
        X = x0;
        if (g.A < 0) X -= float(g.A) * sx;
        lineStart = false;
      }
      // The quad is CellWidth wide but the pen moves by Advance, so CellExtra enlarges the image
      // cell without spreading the letters.
      const float qx0 = X + float(g.A) * sx, qx1 = qx0 + float(g.CellWidth) * sx;
      Vertex2D* v = Scratch + 4 * count;
      // The half pixel lines texels up with pixels, as Direct3D 9 puts pixel centres at whole
      // coordinates. Slant is added to the two top vertices only, which leans the glyph to the
      // right.
      v[0] = {qx0 - 0.5f, Y + h - 0.5f, 0.9f, 1.0f, color, g.U1, g.V2};
      v[1] = {qx0 + slant - 0.5f, Y - 0.5f, 0.9f, 1.0f, color, g.U1, g.V1};
      v[2] = {qx1 - 0.5f, Y + h - 0.5f, 0.9f, 1.0f, color, g.U2, g.V2};
      v[3] = {qx1 + slant - 0.5f, Y - 0.5f, 0.9f, 1.0f, color, g.U2, g.V1};
      ++count;
      X += float(g.Advance) * sx;
      color = Run.Color;
    }
    if (rotate)
      for (int32_t i = 0; i < 4 * count; ++i) {
        // The centre of rotation is the run's own X and Y, not the start after alignment, so
        // centred text turns about its middle and right-aligned text about its end.
        const float dx = Scratch[i].x - Run.X, dy = Scratch[i].y - Run.Y;
        Scratch[i].x = Run.X + dx * c - dy * s;
        Scratch[i].y = Run.Y + dx * s + dy * c;
      }
    // A chunk without glyphs, such as one of CRs only, is not passed on. Sink must finish with the
    // vertices before it returns, since the next chunk overwrites them.
    if (count > 0) Sink(Scratch, 4 * count);
  }
}

void TD2DFont::Draw(const TD2DTextRun& Run, std::string_view Text) {
  if (!FManager || !FMetrics || Text.empty()) return;
  TDirect3D* d3d = FManager->Direct3D();
  if (!d3d || !FManager->IndexBufferReady() || FMetrics->TextureSize <= 0) return;
  // The routines capture one reference each, so that their function
  // wrappers keep them in place: a text drawn allocates nothing.
  struct TDrawing {
    const TD2DFont& Font;
    const TD2DTextRun& Run;
    std::string_view Text;
    Vertex2D* Scratch;
    TDirect3D* D3D;
  } drawing{*this, Run, Text, FManager->Vertices(), d3d};
  TD2DTextCache& cache = FManager->TextCache();
  // The limit of one chunk means that Sink runs at most once, so the whole text stays in Scratch
  // while its colour runs are looked up and drawn.
  if (cache.Enabled() && Text.size() <= size_t(FontChunkChars)) {
    // One chunk, laid out once; each run of glyphs of one colour is drawn
    // from the atlas when its strip is ready, else glyph by glyph.
    int32_t vertices = 0;
    BuildText(Run, Text, drawing.Scratch, [&vertices](const Vertex2D*, int32_t n) { vertices = n; });
    const Vertex2D* glyphs = drawing.Scratch;
    const int32_t count = vertices / 4;
    // Splits the glyphs where the colour changes. "&File" with accelerators on and two different
    // colours gives a run for "F" and one for "ile"; with equal colours it is a single run.
    for (int32_t first = 0; first < count;) {
      int32_t last = first + 1;
      while (last < count && glyphs[4 * last].color == glyphs[4 * first].color) ++last;
      const Vertex2D* quads = nullptr;
      // A positive result means that quads points to atlas vertices. Otherwise the run's own glyph
      // vertices are drawn with the font's texture, so vertices and texture must be switched
      // together.
      const int32_t quadVertices = cache.Lookup(*this, Run, Text, first, glyphs + 4 * first, last - first, quads);
      const bool cached = quadVertices > 0;
      const Vertex2D* v = cached ? quads : glyphs + 4 * first;
      // Four vertices form a quad of two triangles, hence n / 2 primitives below: three glyphs
      // give 12 vertices and 6 triangles.
      const uint32_t n = uint32_t(cached ? quadVertices : 4 * (last - first));
      d3d->DrawWithStateBlock(
          cached ? cache.Atlas() : FTexture.get(),
          [d3d, v, n](uint8_t, int32_t) { d3d->DrawIndexedPrimitiveCtrl(D3DPT_TRIANGLELIST, n / 2, n, v); },
          Run.Flags, int32_t(Text.size()));
      first = last;
    }
    return;
  }
  // The layout runs inside the callback, so each chunk is drawn from Scratch before BuildText
  // reuses the array for the next one.
  d3d->DrawWithStateBlock(
      FTexture.get(),
      [&drawing](uint8_t, int32_t) {
        drawing.Font.BuildText(drawing.Run, drawing.Text, drawing.Scratch, [&drawing](const Vertex2D* v, int32_t n) {
          drawing.D3D->DrawIndexedPrimitiveCtrl(D3DPT_TRIANGLELIST, uint32_t(n / 2), uint32_t(n), v);
        });
      },
      Run.Flags, int32_t(std::min<size_t>(Text.size(), INT32_MAX)));
}

namespace {
TD2DTextRun MakeRun(uint32_t color, uint32_t accel, float x, float y, uint8_t flags, float angle = 0) {
  TD2DTextRun r;
  r.Color = color;
  r.AccelColor = accel;
  r.X = x;
  r.Y = y;
  r.Flags = flags;
  r.Angle = angle;
  return r;
}
}  // namespace

void TD2DFont::DrawText(uint32_t Color, std::string_view Text, float X, float Y, bool Italic) {
  // Without dfAccel an '&' is an ordinary glyph and the second colour is not used.
  Draw(MakeRun(Color, Color, X, Y, ItalicFlags(Italic)), Text);
}
void TD2DFont::DrawTextCentered(uint32_t Color, std::string_view Text, float X, float Y, bool Italic) {
  Draw(MakeRun(Color, Color, X, Y, uint8_t(dfCentered | ItalicFlags(Italic))), Text);
}
void TD2DFont::DrawTextEx(uint32_t Color, uint32_t AccelColor, float X, float Y, float ScaleX, float ScaleY,
                          const char* Buffer, int32_t Length, uint8_t Flags) {
  // The length alone ends the text, so Buffer needs no terminating zero.
  if (!Buffer || Length <= 0) return;
  TD2DTextRun run = MakeRun(Color, AccelColor, X, Y, Flags);
  run.ScaleX = ScaleX;
  run.ScaleY = ScaleY;
  Draw(run, std::string_view(Buffer, size_t(Length)));
}
void TD2DFont::DrawTextAccel(uint32_t Color, uint32_t AccelColor, float X, float Y, std::string_view Text,
                             bool Italic) {
  Draw(MakeRun(Color, AccelColor, X, Y, uint8_t(dfAccel | ItalicFlags(Italic))), Text);
}
void TD2DFont::DrawTextAccelRight(uint32_t Color, uint32_t AccelColor, float X, float Y, std::string_view Text,
                                  bool Italic) {
  Draw(MakeRun(Color, AccelColor, X, Y, uint8_t(dfAccel | dfRight | ItalicFlags(Italic))), Text);
}
void TD2DFont::DrawTextRotated(uint32_t Color, std::string_view Text, float Angle, float X, float Y, bool Italic) {
  // The angle is in radians, as it goes straight to std::cos and std::sin. Filtering is added
  // because turned glyphs no longer fall on whole texels.
  Draw(MakeRun(Color, Color, X, Y, uint8_t(dfFiltered | ItalicFlags(Italic)), Angle), Text);
}
void TD2DFont::DrawTextRight(uint32_t Color, std::string_view Text, float X, float Y, bool Italic) {
  Draw(MakeRun(Color, Color, X, Y, uint8_t(dfRight | ItalicFlags(Italic))), Text);
}
void TD2DFont::DrawTextRotatedCentered(uint32_t Color, std::string_view Text, float Angle, float X, float Y,
                                       bool Italic) {
  Draw(MakeRun(Color, Color, X, Y, uint8_t(dfCentered | dfFiltered | ItalicFlags(Italic)), Angle), Text);
}
void TD2DFont::DrawTextRotatedRight(uint32_t Color, std::string_view Text, float Angle, float X, float Y,
                                    bool Italic) {
  // The flags match those of MeasureRotatedTextRight, so its bounds, taken relative to (X, Y),
  // describe this drawing.
  Draw(MakeRun(Color, Color, X, Y, uint8_t(dfRight | dfFiltered | ItalicFlags(Italic)), Angle), Text);
}
