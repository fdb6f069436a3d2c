#include "platform/vcl/paint_canvas.h"

#include <QFontMetrics>

TPaintCanvas::TPaintCanvas(QPainter& Painter) : FPainter(Painter) {}

namespace {
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
}  // namespace

int QtDrawTextFlags(unsigned Flags) {
  int f = 0;
  if (Flags & DT_CENTER)
    f |= Qt::AlignHCenter;
  else if (Flags & DT_RIGHT)
    f |= Qt::AlignRight;
  else
    f |= Qt::AlignLeft;
  if ((Flags & DT_SINGLELINE) && (Flags & DT_VCENTER))
    f |= Qt::AlignVCenter;
  else if ((Flags & DT_SINGLELINE) && (Flags & DT_BOTTOM))
    f |= Qt::AlignBottom;
  else
    f |= Qt::AlignTop;
  if (Flags & DT_SINGLELINE)
    f |= Qt::TextSingleLine;
  else if (Flags & DT_WORDBREAK)
    f |= Qt::TextWordWrap;
  if (Flags & DT_EXPANDTABS) f |= Qt::TextExpandTabs;
  if (!(Flags & DT_NOPREFIX)) f |= Qt::TextShowMnemonic;
  return f;
}

void TPaintCanvas::FillRect(const TRect& R) {
  if (Brush.Style == TBrushStyle::bsClear || R.Width() <= 0 || R.Height() <= 0) return;
  FPainter.fillRect(ToQRect(R), ToQColor(Brush.Color));
}

void TPaintCanvas::FrameRect(const TRect& R) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  const QColor c = ToQColor(Brush.Color);
  FPainter.fillRect(QRect(R.Left, R.Top, R.Width(), 1), c);
  FPainter.fillRect(QRect(R.Left, R.Bottom - 1, R.Width(), 1), c);
  FPainter.fillRect(QRect(R.Left, R.Top, 1, R.Height()), c);
  FPainter.fillRect(QRect(R.Right - 1, R.Top, 1, R.Height()), c);
}

void TPaintCanvas::LineTo(int X, int Y) {
  const TPoint from = FPenPos;
  FPenPos = {X, Y};
  if (from == FPenPos) return;
  // The end point itself is not drawn.
  const int dx = X - from.X, dy = Y - from.Y;
  const int steps = std::max(std::abs(dx), std::abs(dy));
  const QColor c = ToQColor(Pen.Color);
  FPainter.save();
  FPainter.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < steps; ++i) {
    const int x = from.X + (dx * i + (dx >= 0 ? steps / 2 : -(steps / 2))) / steps;
    const int y = from.Y + (dy * i + (dy >= 0 ? steps / 2 : -(steps / 2))) / steps;
    FPainter.fillRect(QRect(x, y, Pen.Width, Pen.Width), c);
  }
  FPainter.restore();
}

TSize TPaintCanvas::TextExtent(const std::string& Text) const {
  QFontMetrics fm(Font.Handle());
  return {fm.horizontalAdvance(ToQString(Text)), fm.height()};
}

void TPaintCanvas::TextOut(int X, int Y, const std::string& Text) {
  const TSize size = TextExtent(Text);
  if (Brush.Style == TBrushStyle::bsSolid) FillRect({X, Y, X + size.cx, Y + size.cy});
  FPainter.setFont(Font.Handle());
  FPainter.setPen(ToQColor(Font.Color()));
  FPainter.drawText(QRect(X, Y, size.cx + 1, size.cy), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    ToQString(Text));
}

void TPaintCanvas::DrawText(const std::string& Text, TRect& R, unsigned Flags) {
  QString s = ToQString(Text);
  QFontMetrics fm(Font.Handle());
  if (Flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS))
    s = fm.elidedText(s, (Flags & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight, std::max(R.Width(), 0));
  if (Flags & DT_CALCRECT) {
    const QRect b = fm.boundingRect(QRect(R.Left, R.Top, std::max(R.Width(), 1), 0), QtDrawTextFlags(Flags), s);
    R.Right = R.Left + b.width();
    R.Bottom = R.Top + b.height();
    return;
  }
  FPainter.setFont(Font.Handle());
  FPainter.setPen(ToQColor(Font.Color()));
  FPainter.drawText(ToQRect(R), QtDrawTextFlags(Flags), s);
}

void TPaintCanvas::Draw(int X, int Y, const QImage& Image) {
  if (!Image.isNull()) FPainter.drawImage(X, Y, Image);
}

void TPaintCanvas::StretchDraw(const TRect& Dest, const QImage& Image) {
  if (!Image.isNull()) FPainter.drawImage(ToQRect(Dest), Image);
}

void TPaintCanvas::CopyRect(const TRect& Dest, const QImage& Image, const TRect& Source) {
  if (Image.isNull()) return;
  FPainter.save();
  FPainter.setCompositionMode(QPainter::CompositionMode_Source);
  FPainter.drawImage(ToQRect(Dest), Image, ToQRect(Source));
  FPainter.restore();
}

void TPaintCanvas::DrawFocusRect(const TRect& R) {
  FPainter.save();
  QPen pen(ToQColor(Pen.Color));
  pen.setStyle(Qt::DotLine);
  FPainter.setPen(pen);
  FPainter.setBrush(Qt::NoBrush);
  FPainter.drawRect(R.Left, R.Top, R.Width() - 1, R.Height() - 1);
  FPainter.restore();
}

void TPaintCanvas::DrawEdge(TRect& R, unsigned Edge, unsigned Flags) {
  // Outer ring, then inner ring; raised: light top-left, dark bottom-right.
  auto ring = [&](bool raised, TColor light, TColor dark) {
    const QColor tl = ToQColor(raised ? light : dark), br = ToQColor(raised ? dark : light);
    if (Flags & BF_TOP) FPainter.fillRect(QRect(R.Left, R.Top, R.Width(), 1), tl);
    if (Flags & BF_LEFT) FPainter.fillRect(QRect(R.Left, R.Top, 1, R.Height()), tl);
    if (Flags & BF_BOTTOM) FPainter.fillRect(QRect(R.Left, R.Bottom - 1, R.Width(), 1), br);
    if (Flags & BF_RIGHT) FPainter.fillRect(QRect(R.Right - 1, R.Top, 1, R.Height()), br);
    if (Flags & BF_ADJUST) {
      if (Flags & BF_TOP) ++R.Top;
      if (Flags & BF_LEFT) ++R.Left;
      if (Flags & BF_BOTTOM) --R.Bottom;
      if (Flags & BF_RIGHT) --R.Right;
    }
  };
  TRect saved = R;
  const bool adjust = Flags & BF_ADJUST;
  Flags |= BF_ADJUST;
  if (Edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) ring(Edge & BDR_RAISEDOUTER, cl3DLight, cl3DDkShadow);
  if (Edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) ring(Edge & BDR_RAISEDINNER, clBtnHighlight, clBtnShadow);
  if (!adjust) R = saved;
}
