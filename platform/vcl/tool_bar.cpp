#include "platform/vcl/tool_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>

KV_IMPLEMENT_CLASS(TToolBar, TWinControl)
KV_IMPLEMENT_CLASS(TToolButton, TControl)

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner, new QFrame) {
  auto* layout = new QHBoxLayout(Handle());
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addStretch(1);
  SetAlign(alTop);
  SetHeight(30);
}

void TToolBar::SetButtonWidth(int Value) {
  for (QToolButton* b : Handle()->findChildren<QToolButton*>()) b->setFixedWidth(Value);
}

void TToolBar::AddSeparator() {
  auto* line = new QFrame(Handle());
  line->setFrameShape(QFrame::VLine);
  auto* layout = static_cast<QHBoxLayout*>(Handle()->layout());
  layout->insertWidget(layout->count() - 1, line);
}

TToolButton::TToolButton(TComponent* AOwner, TToolBar* Bar) : TControl(AOwner, new QToolButton), FBar(Bar) {
  auto* b = static_cast<QToolButton*>(Handle());
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  SetParent(Bar);
  auto* layout = static_cast<QHBoxLayout*>(Bar->Handle()->layout());
  layout->insertWidget(layout->count() - 1, b);
  QObject::connect(b, &QToolButton::clicked, b, [this] {
    if (Enabled()) Guarded(this, [&] { Click(); });
    // Qt toggles a checkable button on its own: show the state kept here.
    if (Handle()) static_cast<QToolButton*>(Handle())->setChecked(FDown);
  });
}

void TToolButton::SetGlyph(const QImage& Image) {
  auto* b = static_cast<QToolButton*>(Handle());
  b->setIcon(Image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(Image)));
  if (!Image.isNull()) b->setIconSize(Image.size());
}

void TToolButton::SetGrouped(bool Value) {
  FGrouped = Value;
  static_cast<QToolButton*>(Handle())->setCheckable(Value);
}

void TToolButton::SetDown(bool Value) {
  FDown = Value;
  static_cast<QToolButton*>(Handle())->setChecked(Value);
  if (!Value || !FGrouped) return;
  for (int i = 0; i < FBar->ControlCount(); ++i)
    if (auto* other = dynamic_cast<TToolButton*>(FBar->Controls(i)); other && other != this && other->FGrouped)
      other->SetDown(false);
}

void TToolButton::Click() {
  if (FGrouped) SetDown(true);
  TControl::Click();
}

void TToolButton::CaptionChanged() { static_cast<QToolButton*>(Handle())->setText(ToQString(Caption())); }
