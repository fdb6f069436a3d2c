#include "platform/vcl/std_controls.h"

#include <QPainter>
#include <QPushButton>

#include "platform/vcl/forms.h"

KV_IMPLEMENT_CLASS(TLabel, TControl)
KV_IMPLEMENT_CLASS(TButton, TControl)
KV_IMPLEMENT_CLASS(TImage, TControl)

namespace {
class TLabelWidget : public QWidget {
 public:
  explicit TLabelWidget(TLabel* owner) : FOwner(owner) {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.drawText(rect(), QtTextFlags(FOwner->TextFormat()), ToQString(FOwner->Caption()));
  }

 private:
  TLabel* FOwner;
};

class TImageWidget : public QWidget {
 public:
  explicit TImageWidget(TImage* owner) : FOwner(owner) {}
  void paintEvent(QPaintEvent*) override {
    if (FOwner->Picture().Empty()) return;
    QPainter p(this);
    FOwner->Picture().Handle().paint(&p, rect(), Qt::AlignCenter);
  }

 private:
  TImage* FOwner;
};
}  // namespace

// ---- TLabel

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, nullptr) {
  FWidget = new TLabelWidget(this);
  FontChanged();
}

TTextFormat TLabel::TextFormat() const noexcept {
  return FWordWrap ? (tfWordBreak | tfExpandTabs) : (tfSingleLine | tfExpandTabs);
}

void TLabel::SetWordWrap(bool Value) {
  FWordWrap = Value;
  AdjustSize();
}

void TLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustSize();
}

void TLabel::CaptionChanged() {
  AdjustSize();
  if (FWidget) FWidget->update();
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  AdjustSize();
}

void TLabel::AdjustSize() {
  if (!FAutoSize) return;
  TCanvas c;
  c.Font.Assign(Font());
  TRect r = c.MeasureText(Caption(), FWordWrap ? Width() : 0, TextFormat());
  SetBounds(Left(), Top(), FWordWrap ? std::max(Width(), r.Width()) : r.Width(), r.Height());
}

// ---- TButton

TButton::TButton(TComponent* AOwner) : TControl(AOwner, nullptr) {
  auto* b = new QPushButton();
  FWidget = b;
  FontChanged();
  SetBounds(0, 0, 75, 25);
  QObject::connect(b, &QPushButton::clicked, b, [this] { Guarded(this, [this] { Click(); }); });
}

void TButton::SetDefault(bool Value) {
  FDefault = Value;
  if (auto* b = qobject_cast<QPushButton*>(FWidget.data())) b->setDefault(Value);
}

void TButton::CaptionChanged() {
  if (auto* b = qobject_cast<QPushButton*>(FWidget.data())) b->setText(ToQString(Caption()));
}

void TButton::Click() {
  TControl::Click();
  if (FModalResult == mrNone) return;
  for (TWinControl* p = Parent(); p; p = p->Parent())
    if (auto* form = DynamicCast<TForm>(p)) {
      form->SetModalResult(FModalResult);
      return;
    }
}

// ---- TImage

TImage::TImage(TComponent* AOwner) : TControl(AOwner, nullptr) {
  FWidget = new TImageWidget(this);
  FontChanged();
}

void TImage::SetPicture(const TIcon& Value) {
  FPicture = Value;
  if (FWidget) FWidget->update();
}
