#include "platform/vcl/tool_bar.h"

#include <QFrame>
#include <QHBoxLayout>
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

TToolButton::TToolButton(TComponent* AOwner, TToolBar* Bar) : TControl(AOwner, new QToolButton) {
  auto* b = static_cast<QToolButton*>(Handle());
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  SetParent(Bar);
  auto* layout = static_cast<QHBoxLayout*>(Bar->Handle()->layout());
  layout->insertWidget(layout->count() - 1, b);
  QObject::connect(b, &QToolButton::clicked, b, [this] {
    if (Enabled()) Guarded(this, [&] { Click(); });
  });
}

void TToolButton::CaptionChanged() { static_cast<QToolButton*>(Handle())->setText(ToQString(Caption())); }
