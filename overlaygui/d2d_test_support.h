// Test doubles shared by the overlay widget tests: a font that records
// what it is asked to measure and draw, and a way to give a control that
// font without a device.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d2d_font_metrics.h"
#include "engine3d/device/d2d_fonts.h"
#include "platform/graphics/image_file.h"
#include "overlaygui/d2d_control.h"

// Every text is 8 pixels per character wide and 10 high; rotated bounds
// are the fixed Bounds. Draws are noted as "Op colour x y text".
class TSpyFont : public ID2DFont {
 public:
  TD2DTextBounds Bounds{-3, -4, 5, 6};
  std::vector<std::string> Calls;

  void MeasureText(std::string_view T, bool, int32_t& W, int32_t& H) const override {
    W = 8 * int32_t(T.size()), H = 10;
  }
  void MeasureRotatedText(std::string_view, bool, float, TD2DTextBounds& R) const override { R = Bounds; }
  void MeasureRotatedTextRight(std::string_view, bool, float, TD2DTextBounds& R) const override { R = Bounds; }
  void MeasureRotatedTextCentered(std::string_view, bool, float, TD2DTextBounds& R) const override { R = Bounds; }
  void MeasureTextScaled(std::string_view T, uint8_t, float, float, float& W, float& H) const override {
    W = 8.0f * float(T.size()), H = 10;
  }
  void MeasureTextAccel(std::string_view T, bool, int32_t& W, int32_t& H) const override {
    int32_t n = 0;
    for (size_t i = 0; i < T.size(); ++i) {
      if (T[i] == '&' && i + 1 < T.size() && T[i + 1] != '&') continue;
      if (T[i] == '&') ++i;
      ++n;
    }
    W = 8 * n, H = 10;
  }
  void MeasureWrappedText(int32_t, std::string_view, int32_t& H, int32_t& W, bool) const override { H = 10, W = 0; }
  void DrawText(uint32_t C, std::string_view T, float X, float Y, bool) override { Note("Text", C, X, Y, T); }
  void DrawTextCentered(uint32_t C, std::string_view T, float X, float Y, bool) override {
    Note("Centered", C, X, Y, T);
  }
  void DrawTextEx(uint32_t C, uint32_t, float X, float Y, float, float, const char* B, int32_t L, uint8_t) override {
    Note("Ex", C, X, Y, std::string_view(B, size_t(L)));
  }
  void DrawTextAccel(uint32_t C, uint32_t, float X, float Y, std::string_view T, bool) override {
    Note("Accel", C, X, Y, T);
  }
  void DrawTextAccelRight(uint32_t C, uint32_t, float X, float Y, std::string_view T, bool) override {
    Note("AccelRight", C, X, Y, T);
  }
  void DrawTextRotated(uint32_t C, std::string_view T, float, float X, float Y, bool) override {
    Note("Rotated", C, X, Y, T);
  }
  void DrawTextRight(uint32_t C, std::string_view T, float X, float Y, bool) override { Note("Right", C, X, Y, T); }
  void DrawTextRotatedCentered(uint32_t C, std::string_view T, float, float X, float Y, bool) override {
    Note("RotatedCentered", C, X, Y, T);
  }
  void DrawTextRotatedRight(uint32_t C, std::string_view T, float, float X, float Y, bool) override {
    Note("RotatedRight", C, X, Y, T);
  }
  void DrawWrappedText(int32_t M, uint32_t C, float X, float Y, std::string_view T, bool) override {
    Note("Wrapped" + std::to_string(M), C, X, Y, T);
  }
  int32_t GetLineHeight() const override { return 10; }
  int32_t GetLineGap() const override { return 0; }
  int32_t GetRowGap() const override { return 0; }

 private:
  void Note(const std::string& Op, uint32_t C, float X, float Y, std::string_view T) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %08X %g %g ", C, double(X), double(Y));
    Calls.push_back(Op + buf + std::string(T));
  }
};

// A control class T whose font is a spy.
template <class T>
class TWithSpyFont : public T {
 public:
  TWithSpyFont() : T(nullptr, nullptr, nullptr) {
    Spy = std::make_shared<TSpyFont>();
    this->FFont = Spy;
  }
  ~TWithSpyFont() override { this->DestroyTree(); }
  void ClearInvalid() { this->FControlState &= uint8_t(~csInvalid); }
  std::shared_ptr<TSpyFont> Spy;
};

// Writes a bitmap font "Fixture10" into Dir and makes it the default font:
// line height 10 (8 + 2), every printable code 5 pixels of ink and one of
// space after it, on an opaque white 256 x 256 image, so each character
// draws a solid 5 x 10 box.
inline void WriteFixtureFont(const std::filesystem::path& Dir) {
  std::vector<uint8_t> d(FontMetricsFileSize, 0);
  auto put = [&d](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  const int32_t header[7] = {0, 0, 8, 2, 1, 0, 256};
  for (int i = 0; i < 7; ++i) put(size_t(4 * i), uint32_t(header[i]), 4);
  for (int c = 32; c < 256; ++c) {
    put(FontMetricsGlyphOffset + size_t(6 * c) + 2, 5, 2);
    put(FontMetricsGlyphOffset + size_t(6 * c) + 4, 1, 2);
  }
  std::ofstream(Dir / "Fixture10.ktf", std::ios::binary)
      .write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
  TGfxImage image;
  image.Width = image.Height = 256;
  image.Pixels.assign(256 * 256, 0xFFFFFFFFu);
  const std::vector<uint8_t> tga = EncodeTga(image);
  std::ofstream(Dir / "Fixture10.tga", std::ios::binary)
      .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
  SetFontFolder(Dir.string(), "Fixture10");
}
