// The drawing half of a device context, on a QPainter: brush, pen and font,
// rectangles, lines, text and pictures in pixel coordinates.
//
// Lines follow the device-context rule that LineTo stops one pixel short of
// its end point, and FillRect covers Left..Right-1 x Top..Bottom-1, so that
// drawing code written against those rules lands on the same pixels.
#pragma once

#include <QImage>
#include <QPainter>
#include <string>

#include "platform/vcl/colors.h"
#include "platform/vcl/graphics.h"

enum class TBrushStyle : uint8_t { bsSolid, bsClear };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};
struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

// DrawText flags.
enum : unsigned {
  DT_LEFT = 0,
  DT_CENTER = 1,
  DT_RIGHT = 2,
  DT_VCENTER = 4,
  DT_BOTTOM = 8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,
  DT_PATH_ELLIPSIS = 0x4000,
  DT_END_ELLIPSIS = 0x8000,
};

// DrawEdge kinds and sides.
enum : unsigned {
  BDR_RAISEDOUTER = 1,
  BDR_SUNKENOUTER = 2,
  BDR_RAISEDINNER = 4,
  BDR_SUNKENINNER = 8,
  BF_LEFT = 1,
  BF_TOP = 2,
  BF_RIGHT = 4,
  BF_BOTTOM = 8,
  BF_RECT = 15,
  BF_ADJUST = 0x2000,
};

class TPaintCanvas {
 public:
  explicit TPaintCanvas(QPainter& Painter);
  TBrush Brush;
  TPen Pen;
  TFont Font;

  QPainter& Painter() noexcept { return FPainter; }

  void FillRect(const TRect& R);
  // One pixel frame in the brush colour.
  void FrameRect(const TRect& R);
  void MoveTo(int X, int Y) noexcept { FPenPos = {X, Y}; }
  void LineTo(int X, int Y);
  TPoint PenPos() const noexcept { return FPenPos; }
  // Text with its top-left at (X, Y): on the brush colour with bsSolid,
  // transparent with bsClear.
  void TextOut(int X, int Y, const std::string& Text);
  TSize TextExtent(const std::string& Text) const;
  // Text laid out in R with DT_ flags in the font colour (transparent
  // background). With DT_CALCRECT nothing is drawn and R receives the
  // rectangle the text needs.
  void DrawText(const std::string& Text, TRect& R, unsigned Flags);
  void DrawText(const std::string& Text, const TRect& R, unsigned Flags) {
    TRect r = R;
    DrawText(Text, r, Flags);
  }
  void Draw(int X, int Y, const QImage& Image);
  void StretchDraw(const TRect& Dest, const QImage& Image);
  // The part Source of Image into Dest, scaled when the sizes differ.
  void CopyRect(const TRect& Dest, const QImage& Image, const TRect& Source);
  // A dotted frame in the pen colour.
  void DrawFocusRect(const TRect& R);
  // Three-dimensional edges with the button colours; BF_ADJUST moves R
  // inside the drawn edge.
  void DrawEdge(TRect& R, unsigned Edge, unsigned Flags);

 private:
  QPainter& FPainter;
  TPoint FPenPos;
};

// Qt's text flags for DT_ flags.
int QtDrawTextFlags(unsigned Flags);
