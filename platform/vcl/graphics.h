// Fonts, text measuring and icons of the window layer.
//
// Texts are Windows-1252 std::string everywhere in the system; they become
// UTF-16 only here, at the Qt boundary. Sizes are pixels of the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QFont>
#include <QIcon>

#include "platform/vcl/colors.h"

struct TPoint {
  int X = 0, Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TSize {
  int cx = 0, cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const noexcept { return Right - Left; }
  int Height() const noexcept { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

enum class TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

class TFont {
 public:
  TFont();
  explicit TFont(const QFont& font);

  // Family name, Windows-1252.
  std::string Name() const;
  void SetName(const std::string& Name);
  // Points; 0 or less is refused (the font keeps its size).
  int Size() const;
  void SetSize(int Points);
  TFontStyles Style() const;
  void SetStyle(TFontStyles Style);
  // Pixels: negative values give the character height, as stored forms
  // write it; positive ones the cell height, taken the same way here. 0 is
  // refused.
  int Height() const;
  void SetHeight(int Pixels);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value) noexcept { FColor = Value; }
  void Assign(const TFont& Source) {
    FFont = Source.FFont;
    FColor = Source.FColor;
  }

  const QFont& Handle() const noexcept { return FFont; }
  void SetHandle(const QFont& font) { FFont = font; }

 private:
  QFont FFont;
  TColor FColor = clWindowText;
};

// Text layout flags for TCanvas::TextRect.
enum TTextFormatFlag : unsigned {
  tfSingleLine = 1,
  tfWordBreak = 2,
  tfExpandTabs = 4,
  // '&' marks the next character as the accelerator and is not drawn; "&&"
  // draws one '&'. Without it '&' is an ordinary character.
  tfAccelChar = 8,
};
using TTextFormat = unsigned;

// Measures text in a font (the measuring half of a device context).
class TCanvas {
 public:
  TFont Font;

  int TextWidth(const std::string& Text) const;
  int TextHeight(const std::string& Text) const;
  TSize TextExtent(const std::string& Text) const;
  // The rectangle the text needs when laid out from (0, 0) in MaxWidth
  // pixels with Format; word-wrapped text is as wide as its widest line,
  // which may exceed MaxWidth where a single word is longer.
  TRect MeasureText(const std::string& Text, int MaxWidth, TTextFormat Format) const;
};

// Qt's text flags for a format, shared by measuring and painting so that a
// label always fits the rectangle measured for it.
int QtTextFlags(TTextFormat Format);

enum class TStandardIcon : uint8_t { siNone, siExclamation, siHand, siAsterisk, siQuestion, siApplication };

class TIcon {
 public:
  TIcon() = default;
  explicit TIcon(const QIcon& icon) : FIcon(icon) {}
  bool Empty() const { return FIcon.isNull(); }
  const QIcon& Handle() const noexcept { return FIcon; }

 private:
  QIcon FIcon;
};

// The window system's icon of that kind; empty for siNone.
TIcon LoadStandardIcon(TStandardIcon Icon);
// Icon by name: "exclamation", "hand", "asterisk", "question" or
// "application" (ignoring case) for a standard icon, else the image file of
// that path; empty when neither exists.
TIcon LoadIconByName(const std::string& Name);

// Windows-1252 to and from Qt's strings.
QString ToQString(const std::string& s);
std::string FromQString(const QString& s);
