/*
 * Shows checkable rows in a Qt list widget, which itself holds the texts, checks and selection. A
 * selection change leads to OnClick; an item change first selects its row and then leads to
 * OnClickCheck. FFilling is raised while rows are edited from code and silences both handlers.
 * SetItemIndex and ClickCheck leave it down, so they raise events as the user's clicks do.
 */
#include "platform/vcl/check_list_box.h"

#include <QListWidget>

#include "platform/core/text.h"

KV_IMPLEMENT_CLASS(TCheckListBox, TWinControl)

TCheckListBox::TCheckListBox(TComponent* AOwner) : TWinControl(AOwner, new QListWidget) {
  SetTabStop(true);
  SetBounds(0, 0, 120, 97);
  QListWidget* list = List();
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this] {
    if (!FFilling && OnClick) Guarded(this, [&] { OnClick(this); });
  });
  // Qt sends this signal for a new text as well as a new check state, which is why SetItem raises
  // FFilling too.
  QObject::connect(list, &QListWidget::itemChanged, list, [this](QListWidgetItem* item) {
    if (FFilling) return;
    // The row whose box was clicked becomes the selected one first.
    SetItemIndex(List()->row(item));
    if (OnClickCheck) Guarded(this, [&] { OnClickCheck(this); });
  });
}

TCheckListBox::~TCheckListBox() {
  if (List()) List()->disconnect();
}

QListWidget* TCheckListBox::List() const { return static_cast<QListWidget*>(Handle()); }

void TCheckListBox::Add(const std::string& Text) {
  if (!List()) return;
  FFilling = true;
  auto* item = new QListWidgetItem(ToQString(Text));
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  List()->addItem(item);
  FFilling = false;
}

void TCheckListBox::Clear() {
  if (!List()) return;
  // Removing a selected row changes the selection, which would otherwise fire OnClick.
  FFilling = true;
  List()->clear();
  FFilling = false;
}

int TCheckListBox::Count() const { return List() ? List()->count() : 0; }

std::string TCheckListBox::Item(int Index) const {
  // Qt answers null for an index outside the rows, so such an index yields an empty string.
  QListWidgetItem* item = List() ? List()->item(Index) : nullptr;
  return item ? Utf8ToCp1252(item->text().toStdString()) : std::string();
}

void TCheckListBox::SetItem(int Index, const std::string& Text) {
  QListWidgetItem* item = List() ? List()->item(Index) : nullptr;
  if (!item) return;
  FFilling = true;
  item->setText(ToQString(Text));
  FFilling = false;
}

bool TCheckListBox::Checked(int Index) const {
  QListWidgetItem* item = List() ? List()->item(Index) : nullptr;
  return item && item->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int Index, bool Value) {
  QListWidgetItem* item = List() ? List()->item(Index) : nullptr;
  if (!item) return;
  FFilling = true;
  item->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
  FFilling = false;
}

int TCheckListBox::ItemIndex() const {
  if (!List()) return -1;
  // Reads the selection, not the current row, because Qt keeps a current row even after
  // clearSelection.
  const QList<QListWidgetItem*> selected = List()->selectedItems();
  return selected.isEmpty() ? -1 : List()->row(selected.first());
}

void TCheckListBox::SetItemIndex(int Index) {
  QListWidget* list = List();
  if (!list || Index == ItemIndex()) return;
  if (Index < 0 || Index >= list->count()) {
    list->clearSelection();
    return;
  }
  list->setCurrentRow(Index);
  // Selects explicitly, since ItemIndex reads the selection; repeating it on a selected row
  // changes nothing.
  list->item(Index)->setSelected(true);
}

void TCheckListBox::ClickCheck(int Index) {
  QListWidgetItem* item = List() ? List()->item(Index) : nullptr;
  if (item) item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
