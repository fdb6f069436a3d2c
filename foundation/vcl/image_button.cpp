#include "foundation/vcl/image_button.h"

#include <QWidget>

#include "platform/vcl/forms.h"

KV_IMPLEMENT_CLASS(TImageButton, TCustomControl)

using enum TImageButtonState;

TImageButton::TImageButton(TComponent* AOwner) : TCustomControl(AOwner) {
  FImageNormal.OnChange = MakeDelegate<&TImageButton::NormalChanged>(this);
  FImageOver.OnChange = MakeDelegate<&TImageButton::PictureChanged>(this);
  FImageDown.OnChange = MakeDelegate<&TImageButton::PictureChanged>(this);
  FImageDisabled.OnChange = MakeDelegate<&TImageButton::PictureChanged>(this);
  SetColor(clWindow);
  SetTabStop(false);
  SetBounds(0, 0, 75, 25);
}

void TImageButton::SetImageNormal(TPicture* Value) {
  if (Value) FImageNormal.Assign(Value);
}
void TImageButton::SetImageOver(TPicture* Value) {
  if (Value) FImageOver.Assign(Value);
}
void TImageButton::SetImageDown(TPicture* Value) {
  if (Value) FImageDown.Assign(Value);
}
void TImageButton::SetImageDisabled(TPicture* Value) {
  if (Value) FImageDisabled.Assign(Value);
}

void TImageButton::NormalChanged(TObject*) {
  UpdateRegion();
  if (FAutoSize && FImageNormal.Width() > 0 && FImageNormal.Height() > 0) {
    const bool keepWidth = Align() == alTop || Align() == alBottom || Align() == alClient || Align() == alCustom;
    const bool keepHeight = Align() == alLeft || Align() == alRight || Align() == alClient || Align() == alCustom;
    SetBounds(Left(), Top(), keepWidth ? Width() : FImageNormal.Width(), keepHeight ? Height() : FImageNormal.Height());
  }
  Invalidate();
}

void TImageButton::SetAutoSize(bool Value) {
  FAutoSize = Value;
  if (Value) NormalChanged(nullptr);
}

void TImageButton::SetStretch(bool Value) {
  FStretch = Value;
  Invalidate();
}
void TImageButton::SetTransparent(bool Value) {
  FTransparent = Value;
  UpdateRegion();
  Invalidate();
}
void TImageButton::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  UpdateRegion();
  Invalidate();
}
void TImageButton::SetShadowCaption(bool Value) {
  FShadowCaption = Value;
  Invalidate();
}
void TImageButton::SetShadowColor(TColor Value) {
  FShadowColor = Value;
  Invalidate();
}
void TImageButton::SetShadowOffset(int Value) {
  FShadowOffset = Value;
  Invalidate();
}
void TImageButton::SetFocusColor(TColor Value) {
  FFocusColor = Value;
  Invalidate();
}

// ---- Groups

void TImageButton::SetGroupIndex(int Value) {
  FGroupIndex = Value;
  NotifyGroup();
}

void TImageButton::SetAllowAllUp(bool Value) {
  FAllowAllUp = Value;
  NotifyGroup();
}

void TImageButton::SetDown(bool Value) {
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  if (Value) {
    FState = bsLatched;
    Invalidate();
    NotifyGroup();
  } else {
    FState = bsUp;
    Invalidate();
  }
}

void TImageButton::NotifyGroup() {
  TWinControl* parent = Parent();
  if (FGroupIndex == 0 || !parent) return;
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* b = DynamicCast<TImageButton>(parent->Controls(i))) b->ButtonPressed(FGroupIndex, this);
}

void TImageButton::ButtonPressed(int Group, TImageButton* Sender) {
  if (Sender == this || Group != FGroupIndex) return;
  if (Sender->FDown && FDown) {
    FDown = false;
    FState = bsUp;
    Invalidate();
  }
  FAllowAllUp = Sender->FAllowAllUp;
}

void TImageButton::Click() {
  for (TWinControl* p = Parent(); p; p = p->Parent())
    if (auto* form = DynamicCast<TForm>(p)) {
      form->SetModalResult(ModalResult);
      break;
    }
  TCustomControl::Click();
}

// ---- Input

void TImageButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft && Enabled()) {
    if (!FDown) {
      FState = bsPressed;
      Invalidate();
    }
    FTracking = true;
  }
}

void TImageButton::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!FTracking) return;
  const TImageButtonState s = FDown ? bsLatched : Inside(X, Y) ? bsPressed : bsUp;
  if (s != FState) {
    FState = s;
    Invalidate();
  }
}

void TImageButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (!FTracking) return;
  FTracking = false;
  const bool inside = Inside(X, Y);
  if (FGroupIndex == 0) {
    FState = bsUp;
    if (inside) Invalidate();
  } else if (inside) {
    SetDown(!FDown);
    if (FDown) Repaint();
  } else if (FDown) {
    FState = bsLatched;
    Repaint();
  }
  if (inside) Click();
}

void TImageButton::MouseEnter() {
  TCustomControl::MouseEnter();
  if (!FDown && !ComponentState().Contains(csDesigning)) {
    FState = bsHot;
    Invalidate();
  }
  if (OnMouseEnter) OnMouseEnter(this);
}

void TImageButton::MouseLeave() {
  TCustomControl::MouseLeave();
  if (!FDown && !ComponentState().Contains(csDesigning)) {
    FState = bsUp;
    Invalidate();
  }
  if (OnMouseLeave) OnMouseLeave(this);
}

void TImageButton::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (Key == VK_SPACE && Focused()) {
    Click();
    Key = 0;
    return;
  }
  TCustomControl::KeyDown(Key, Shift);
}

void TImageButton::Resize() {
  Invalidate();
  TCustomControl::Resize();
}

void TImageButton::ApplyBounds() {
  TCustomControl::ApplyBounds();
  // The shape covers the button's whole rectangle less the transparent
  // pixels, so it follows the size.
  UpdateRegion();
}

void TImageButton::EnabledChanged() {
  if (!Enabled()) FTracking = false;
  Invalidate();
}

// ---- Shape

QRegion TImageButton::BuildRegion() const {
  if (!FTransparent || FImageNormal.Width() <= 0 || FImageNormal.Height() <= 0) return QRegion();
  const QImage& image = FImageNormal.Image();
  const QRgb key = ToQColor(FTransparentColor).rgb() & 0xFFFFFF;
  QRegion region(0, 0, Width(), Height());
  QRegion cut;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int x = 0;
    while (x < image.width()) {
      if ((row[x] & 0xFFFFFF) != key) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && (row[x] & 0xFFFFFF) == key) ++x;
      cut += QRect(start, y, x - start, 1);
    }
  }
  return region.subtracted(cut);
}

void TImageButton::UpdateRegion() {
  const QRegion region = BuildRegion();
  if (region.isEmpty())
    ClearWindowRegion();
  else
    SetWindowRegion(region);
}

// ---- Painting

const TPicture& TImageButton::CurrentPicture() const {
  const TPicture* p;
  if (!Enabled())
    p = &FImageDisabled;
  else if (FState == bsPressed || FState == bsLatched)
    p = &FImageDown;
  else if (FState == bsHot)
    p = &FImageOver;
  else
    p = &FImageNormal;
  if (p->Width() == 0 && p->Height() == 0) p = &FImageNormal;
  return *p;
}

void TImageButton::Paint(TPaintCanvas& Canvas) {
  const TPicture& picture = CurrentPicture();
  int w = Width(), h = Height();
  Canvas.Brush.Color = Color();
  if (picture.Width() > 0 && picture.Height() > 0) {
    QImage buffer(picture.Width(), picture.Height(), QImage::Format_ARGB32);
    buffer.fill(ToQColor(Color()));
    {
      QPainter p(&buffer);
      p.drawImage(0, 0, picture.Image());
    }
    if (FStretch) {
      Canvas.CopyRect({0, 0, Width(), Height()}, buffer, {0, 0, buffer.width(), buffer.height()});
    } else {
      if (picture.Width() < Width()) Canvas.FillRect({picture.Width(), 0, Width(), picture.Height()});
      if (picture.Height() < Height()) Canvas.FillRect({0, picture.Height(), Width(), Height()});
      Canvas.CopyRect({0, 0, buffer.width(), buffer.height()}, buffer, {0, 0, buffer.width(), buffer.height()});
      w = picture.Width();
      h = picture.Height();
    }
  } else {
    Canvas.FillRect({0, 0, Width(), Height()});
  }
  if (!Caption().empty()) {
    Canvas.Font.Assign(Font());
    TSize size = Canvas.TextExtent(Caption());
    size.cx = std::min(size.cx, w);
    TRect r{w / 2 - size.cx / 2 - 1, h / 2 - size.cy / 2 - 1, w / 2 + size.cx / 2, h / 2 + size.cy / 2};
    if (FState == bsPressed)
      r = {r.Left + CaptionDownOffset, r.Top + CaptionDownOffset, r.Right + CaptionDownOffset,
           r.Bottom + CaptionDownOffset};
    const unsigned flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    Canvas.Painter().save();
    Canvas.Painter().setClipRect(0, 0, w, h);
    if (FShadowCaption) {
      const TColor fontColor = Canvas.Font.Color();
      Canvas.Font.SetColor(FShadowColor);
      Canvas.DrawText(
          Caption(),
          TRect{r.Left + FShadowOffset, r.Top + FShadowOffset, r.Right + FShadowOffset, r.Bottom + FShadowOffset},
          flags);
      Canvas.Font.SetColor(fontColor);
    }
    Canvas.DrawText(Caption(), r, flags);
    Canvas.Painter().restore();
  }
  if (TabStop() && (Focused() || ComponentState().Contains(csDesigning))) {
    Canvas.Pen.Color = FFocusColor;
    Canvas.DrawFocusRect({FocusLeft, FocusTop, Width() - FocusRight, Height() - FocusBottom});
  }
}
