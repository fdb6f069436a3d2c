#include "platform/vcl/status_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

KV_IMPLEMENT_CLASS(TStatusBar, TWinControl)

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner, new QFrame) {
  auto* layout = new QHBoxLayout(Handle());
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(2);
  layout->addStretch(1);
  SetAlign(alBottom);
  SetHeight(19);
}

void TStatusBar::AddPanel(int Width) {
  auto* label = new QLabel(Handle());
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setMinimumWidth(Width);
  label->setMaximumWidth(Width);
  auto* layout = static_cast<QHBoxLayout*>(Handle()->layout());
  layout->insertWidget(layout->count() - 1, label);
  FPanels.push_back(label);
}

void TStatusBar::ClearPanels() {
  for (QLabel* l : FPanels) delete l;
  FPanels.clear();
}

std::string TStatusBar::PanelText(int Index) const {
  if (Index < 0 || Index >= PanelCount()) return {};
  return FromQString(FPanels[static_cast<size_t>(Index)]->text());
}

void TStatusBar::SetPanelText(int Index, const std::string& Text) {
  if (Index < 0 || Index >= PanelCount()) return;
  FPanels[static_cast<size_t>(Index)]->setText(ToQString(Text));
}
