#include "foundation/vcl/ext_form.h"

#include <QWidget>

#include "foundation/vcl/html_help.h"
#include "platform/vcl/paint_canvas.h"

KV_IMPLEMENT_CLASS(TExtForm, TForm)

TExtForm::TExtForm(TComponent* AOwner) : TForm(AOwner) {
  Background.OnChange = MakeDelegate<&TExtForm::BackgroundChanged>(this);
  CaptionFont.Assign(Font());
  ScaleToScreen();
}

void TExtForm::SetEraseBackground(bool Value) {
  FEraseBackground = Value;
  if (Handle()) Handle()->setAttribute(Qt::WA_OpaquePaintEvent, !Value);
}

void TExtForm::ScaleToScreen() { ScaleToScreen(Screen()->PixelsPerInch()); }

void TExtForm::ScaleToScreen(int PixelsPerInch) {
  if (PixelsPerInch == 96 || PixelsPerInch <= 0) return;
  ScaleBy(PixelsPerInch, 96);
  DoScaled(PixelsPerInch, 96);
}

void TExtForm::DoScaled(int NewPixelsPerInch, int OldPixelsPerInch) {
  if (OnScaled) OnScaled(this, NewPixelsPerInch, OldPixelsPerInch);
}

void TExtForm::BackgroundChanged(TObject*) {
  HasBackground = Background.Width() > 0 && Background.Height() > 0;
  UpdateWindowRegion();
}

QRegion TExtForm::ColorKeyShape() const {
  if (!HasBackground || !ColorKeyRegion) return QRegion();
  const QImage& image = Background.Image();
  const QRgb key = ToQColor(TransparentColor).rgb() & 0xFFFFFF;
  QRegion cut;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width();) {
      if ((row[x] & 0xFFFFFF) != key) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && (row[x] & 0xFFFFFF) == key) ++x;
      cut += QRect(start, y, x - start, 1);
    }
  }
  return QRegion(0, 0, Width(), Height()).subtracted(cut);
}

void TExtForm::UpdateWindowRegion() {
  if (HasBackground && ColorKeyRegion) {
    const QRegion shape = ColorKeyShape();
    if (shape.isEmpty())
      ClearWindowRegion();
    else
      SetWindowRegion(shape);
  } else if (!HasBackground) {
    // A form without its picture has nothing to be shaped by.
    ClearWindowRegion();
  }
  Invalidate();
}

std::vector<TPoint> TExtForm::BackgroundOrigins() const {
  std::vector<TPoint> points;
  if (!HasBackground) return points;
  if (!TileBackground) return {{0, 0}};
  for (int y = 0; y < ClientHeight(); y += Background.Height())
    for (int x = 0; x < ClientWidth(); x += Background.Width()) points.push_back({x, y});
  return points;
}

void TExtForm::PaintWindow(TPaintCanvas& Canvas) {
  if (!HasBackground) {
    Canvas.Brush.Color = Color();
    Canvas.FillRect({0, 0, ClientWidth(), ClientHeight()});
  } else {
    for (const TPoint& p : BackgroundOrigins()) Canvas.Draw(p.X, p.Y, Background.Image());
  }
  if (ShowCaptionText) {
    const TFont saved = Canvas.Font;
    const TBrushStyle style = Canvas.Brush.Style;
    Canvas.Font.Assign(CaptionFont);
    Canvas.Brush.Style = TBrushStyle::bsClear;
    Canvas.TextOut(CaptionLeft, CaptionTop, Caption());
    Canvas.Font.Assign(saved);
    Canvas.Brush.Style = style;
  }
}

void TExtForm::HelpRequested(TControl* Control) {
  if (HTMLHelp)
    HTMLHelper()->HandleHelp(this, {Control ? Control : this});
  else
    TForm::HelpRequested(Control);
}
