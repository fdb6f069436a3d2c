// Bitmap fonts: measuring and drawing 8-bit text (Windows-1252 bytes, each
// indexing the glyph table) from one font's metrics and glyph image.
//
// Draw flags (one byte):
//   1  slanted: glyph tops shift right by Slant x scale; widths grow by Slant
//   2  filtered: linear magnification and minification
//   4  accelerators: a single '&' is not drawn and colours the next
//      character; "&&" draws one '&' in the accelerator colour
//   8  right-aligned: the text ends at X
//   16 centred on (X, Y) in both directions
//   32 continuation (measuring only): a first negative A is not added
// "Italic" sets 1 and 2.
//
// Fonts are counted (shared_ptr) and do not own their metrics: the manager
// does. A font still held when its manager goes is detached: it then
// measures as empty and draws nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine3d/device/d2d_font_metrics.h"
#include "engine3d/device/d2d_services.h"
#include "platform/graphics/d3d_types.h"

class TD2DFontManager;
class TD3DTexture;

enum TD2DDrawFlag : uint8_t {
  dfSlanted = 1,
  dfFiltered = 2,
  dfAccel = 4,
  dfRight = 8,
  dfCentered = 16,
  dfContinuation = 32,
};
inline constexpr uint8_t dfItalic = dfSlanted | dfFiltered;

// The text's rotated bounding rectangle relative to its anchor.
struct TD2DTextBounds {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class ID2DFont {
 public:
  virtual ~ID2DFont() = default;
  virtual void MeasureText(std::string_view Text, bool Italic, int32_t& W, int32_t& H) const = 0;
  virtual void MeasureRotatedText(std::string_view Text, bool Italic, float Angle, TD2DTextBounds& R) const = 0;
  virtual void MeasureRotatedTextRight(std::string_view Text, bool Italic, float Angle, TD2DTextBounds& R) const = 0;
  virtual void MeasureRotatedTextCentered(std::string_view Text, bool Italic, float Angle,
                                          TD2DTextBounds& R) const = 0;
  virtual void MeasureTextScaled(std::string_view Text, uint8_t Flags, float ScaleX, float ScaleY, float& W,
                                 float& H) const = 0;
  virtual void MeasureTextAccel(std::string_view Text, bool Italic, int32_t& W, int32_t& H) const = 0;
  virtual void MeasureWrappedText(int32_t MaxWidth, std::string_view Text, int32_t& H, int32_t& W,
                                  bool Italic) const = 0;
  virtual void DrawText(uint32_t Color, std::string_view Text, float X, float Y, bool Italic) = 0;
  virtual void DrawTextCentered(uint32_t Color, std::string_view Text, float X, float Y, bool Italic) = 0;
  virtual void DrawTextEx(uint32_t Color, uint32_t AccelColor, float X, float Y, float ScaleX, float ScaleY,
                          const char* Buffer, int32_t Length, uint8_t Flags) = 0;
  virtual void DrawTextAccel(uint32_t Color, uint32_t AccelColor, float X, float Y, std::string_view Text,
                             bool Italic) = 0;
  virtual void DrawTextAccelRight(uint32_t Color, uint32_t AccelColor, float X, float Y, std::string_view Text,
                                  bool Italic) = 0;
  virtual void DrawTextRotated(uint32_t Color, std::string_view Text, float Angle, float X, float Y,
                               bool Italic) = 0;
  virtual void DrawTextRight(uint32_t Color, std::string_view Text, float X, float Y, bool Italic) = 0;
  virtual void DrawTextRotatedCentered(uint32_t Color, std::string_view Text, float Angle, float X, float Y,
                                       bool Italic) = 0;
  virtual void DrawTextRotatedRight(uint32_t Color, std::string_view Text, float Angle, float X, float Y,
                                    bool Italic) = 0;
  virtual void DrawWrappedText(int32_t MaxWidth, uint32_t Color, float X, float Y, std::string_view Text,
                               bool Italic) = 0;
  virtual int32_t GetLineHeight() const = 0;
  virtual int32_t GetLineGap() const = 0;
  virtual int32_t GetRowGap() const = 0;
};

using ID2DFontRef = std::shared_ptr<ID2DFont>;

// One text draw, as the font lays it out: what the device is handed.
struct TD2DTextRun {
  uint32_t Color = 0, AccelColor = 0;
  float X = 0, Y = 0, ScaleX = 1, ScaleY = 1, Angle = 0;
  uint8_t Flags = 0;
};

// Characters per chunk: the shared vertex array holds four vertices each.
inline constexpr int32_t FontChunkChars = 1024;

class TD2DFont final : public ID2DFont, public std::enable_shared_from_this<TD2DFont> {
 public:
  // Metrics not owned; Texture may be null (nothing then reaches a device).
  TD2DFont(TD2DFontManager* Manager, const TD2DFontMetrics* Metrics, std::unique_ptr<TD3DTexture> Texture);
  ~TD2DFont() override;
  TD2DFont(const TD2DFont&) = delete;
  TD2DFont& operator=(const TD2DFont&) = delete;

  const std::string& Name() const noexcept { return FName; }
  const TD2DFontMetrics* Metrics() const noexcept { return FMetrics; }
  TD2DFontManager* Manager() const noexcept { return FManager; }
  TD3DTexture* Texture() const noexcept { return FTexture.get(); }
  // The manager is going: forget it, the metrics and the texture handle.
  void Detach();

  // The measuring core: W and H of the text under the given flags.
  void Measure(std::string_view Text, uint8_t Flags, int32_t& W, int32_t& H) const;
  // The lines a wrapped text breaks into (views into Text, CRs dropped).
  std::vector<std::string_view> WrapLines(int32_t MaxWidth, std::string_view Text, bool Italic) const;

  // Lays the text out into chunks of at most FontChunkChars characters and
  // hands each chunk's vertices (four per drawn glyph, in the order BL, TL,
  // BR, TR) to Sink. Alignment and rotation are applied.
  void BuildText(const TD2DTextRun& Run, std::string_view Text, Vertex2D* Scratch,
                 const std::function<void(const Vertex2D*, int32_t)>& Sink) const;

  void MeasureText(std::string_view Text, bool Italic, int32_t& W, int32_t& H) const override;
  void MeasureRotatedText(std::string_view Text, bool Italic, float Angle, TD2DTextBounds& R) const override;
  void MeasureRotatedTextRight(std::string_view Text, bool Italic, float Angle, TD2DTextBounds& R) const override;
  void MeasureRotatedTextCentered(std::string_view Text, bool Italic, float Angle,
                                  TD2DTextBounds& R) const override;
  void MeasureTextScaled(std::string_view Text, uint8_t Flags, float ScaleX, float ScaleY, float& W,
                         float& H) const override;
  void MeasureTextAccel(std::string_view Text, bool Italic, int32_t& W, int32_t& H) const override;
  void MeasureWrappedText(int32_t MaxWidth, std::string_view Text, int32_t& H, int32_t& W,
                          bool Italic) const override;
  void DrawText(uint32_t Color, std::string_view Text, float X, float Y, bool Italic) override;
  void DrawTextCentered(uint32_t Color, std::string_view Text, float X, float Y, bool Italic) override;
  void DrawTextEx(uint32_t Color, uint32_t AccelColor, float X, float Y, float ScaleX, float ScaleY,
                  const char* Buffer, int32_t Length, uint8_t Flags) override;
  void DrawTextAccel(uint32_t Color, uint32_t AccelColor, float X, float Y, std::string_view Text,
                     bool Italic) override;
  void DrawTextAccelRight(uint32_t Color, uint32_t AccelColor, float X, float Y, std::string_view Text,
                          bool Italic) override;
  void DrawTextRotated(uint32_t Color, std::string_view Text, float Angle, float X, float Y, bool Italic) override;
  void DrawTextRight(uint32_t Color, std::string_view Text, float X, float Y, bool Italic) override;
  void DrawTextRotatedCentered(uint32_t Color, std::string_view Text, float Angle, float X, float Y,
                               bool Italic) override;
  void DrawTextRotatedRight(uint32_t Color, std::string_view Text, float Angle, float X, float Y,
                            bool Italic) override;
  void DrawWrappedText(int32_t MaxWidth, uint32_t Color, float X, float Y, std::string_view Text,
                       bool Italic) override;
  int32_t GetLineHeight() const override { return FMetrics ? FMetrics->LineHeight() : 0; }
  int32_t GetLineGap() const override { return FMetrics ? FMetrics->LineGap : 0; }
  int32_t GetRowGap() const override { return FMetrics ? FMetrics->RowGap : 0; }

 private:
  void MeasureRotated(std::string_view Text, bool Italic, float Angle, uint8_t Align, TD2DTextBounds& R) const;
  // Through the device's text state block, one indexed draw per chunk.
  void Draw(const TD2DTextRun& Run, std::string_view Text);

  TD2DFontManager* FManager;
  const TD2DFontMetrics* FMetrics;
  std::unique_ptr<TD3DTexture> FTexture;
  std::string FName;
};

// Module settings: the folder of the font files (a trailing backslash is
// added unless empty) and the default font's name.
void SetFontFolder(const std::string& Folder, const std::string& DefaultName);
const std::string& FontFolder();
const std::string& DefaultFontName();
