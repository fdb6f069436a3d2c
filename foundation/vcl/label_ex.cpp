/*
 * Paints a caption with optional shadow and ellipsis, and can fit the control to its text. Setters
 * store a value and then repaint, measure again or both; measuring does nothing while AutoSize is
 * off. AdjustSize and DrawTextFlags build their flags separately, so an option that changes the
 * text's extent has to be handled in both.
 */
#include "foundation/vcl/label_ex.h"

#include <QWidget>

KV_IMPLEMENT_CLASS(TLabelEx, TCustomControl)

TLabelEx::TLabelEx(TComponent* AOwner) : TCustomControl(AOwner) {
  SetClickEvents(true);
  if (Handle()) Handle()->setFocusPolicy(Qt::NoFocus);
  SetBounds(0, 0, 65, 17);
}

void TLabelEx::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}
void TLabelEx::SetLayout(TTextLayout Value) {
  FLayout = Value;
  Invalidate();
}
void TLabelEx::SetWordWrap(bool Value) {
  FWordWrap = Value;
  AdjustSize();
  Invalidate();
}
void TLabelEx::SetShowAccelChar(bool Value) {
  FShowAccelChar = Value;
  AdjustSize();
  Invalidate();
}
void TLabelEx::SetTransparent(bool Value) {
  FTransparent = Value;
  // The attribute promises Qt that Paint covers every pixel, which holds only while the background
  // is filled. A transparent label has to clear it so that what lies behind gets drawn.
  if (Handle()) Handle()->setAttribute(Qt::WA_OpaquePaintEvent, !Value);
  Invalidate();
}
void TLabelEx::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustSize();
}
void TLabelEx::SetEllipsis(TTextEllipsis Value) {
  FEllipsis = Value;
  // A label that grows to its text would leave nothing to shorten. Going back to teNone does not
  // switch AutoSize on again.
  if (Value != teNone) FAutoSize = false;
  Invalidate();
}
void TLabelEx::SetShadowColor(TColor Value) {
  FShadowColor = Value;
  Invalidate();
}
void TLabelEx::SetShadowOffset(int Value) {
  FShadowOffset = Value;
  Invalidate();
}
void TLabelEx::SetStyle(TTextStyle Value) {
  FStyle = Value;
  Invalidate();
}

void TLabelEx::CaptionChanged() {
  AdjustSize();
  Invalidate();
}

void TLabelEx::FontChanged() {
  TCustomControl::FontChanged();
  AdjustSize();
}

unsigned TLabelEx::DrawTextFlags() const {
  unsigned f = DT_EXPANDTABS;
  if (FAlignment == taRightJustify)
    f |= DT_RIGHT;
  else if (FAlignment == taCenter)
    f |= DT_CENTER;
  if (FWordWrap) f |= DT_WORDBREAK;
  if (!FShowAccelChar) f |= DT_NOPREFIX;
  if (FEllipsis == teEnd)
    f |= DT_END_ELLIPSIS;
  else if (FEllipsis == tePath)
    f |= DT_PATH_ELLIPSIS;
  // DrawText centres or bottom-aligns vertically only together with DT_SINGLELINE. Top layout,
  // like left alignment, needs no flag.
  if (FLayout == tlCenter)
    f |= DT_VCENTER | DT_SINGLELINE;
  else if (FLayout == tlBottom)
    f |= DT_BOTTOM | DT_SINGLELINE;
  return f;
}

void TLabelEx::AdjustSize() {
  if (!FAutoSize) return;
  TCanvas c;
  c.Font.Assign(Font());
  TTextFormat format = tfExpandTabs;
  if (FWordWrap)
    format |= tfWordBreak;
  else
    format |= tfSingleLine;
  if (FShowAccelChar) format |= tfAccelChar;
  // Without wrapping, 1 << 20 pixels stands for an unlimited width.
  const TRect r = c.MeasureText(Caption(), FWordWrap ? Width() : 1 << 20, format);
  // A wrapping label keeps the width it wraps in and takes the height of
  // its lines: taking the text's width too would narrow it to its first
  // caption, and every longer one after would wrap into more lines.
  SetBounds(Left(), Top(), FWordWrap ? Width() : r.Width(), r.Height());
}

void TLabelEx::Paint(TPaintCanvas& Canvas) {
  const TRect client{0, 0, Width(), Height()};
  if (!FTransparent) {
    Canvas.Brush.Color = Color();
    Canvas.FillRect(client);
  }
  const unsigned flags = DrawTextFlags();
  Canvas.Font.Assign(Font());
  // The shadow is drawn first so that the text covers it. The font colour is put back afterwards,
  // or the text would take the shadow's colour.
  if (FStyle == tsShadow) {
    const TColor fontColor = Canvas.Font.Color();
    Canvas.Font.SetColor(FShadowColor);
    Canvas.DrawText(Caption(),
                    TRect{client.Left + FShadowOffset, client.Top + FShadowOffset, client.Right + FShadowOffset,
                          client.Bottom + FShadowOffset},
                    flags);
    Canvas.Font.SetColor(fontColor);
  }
  // Set after the shadow, so a disabled label greys its text only.
  if (!Enabled()) Canvas.Font.SetColor(clGrayText);
  Canvas.DrawText(Caption(), client, flags);
}
