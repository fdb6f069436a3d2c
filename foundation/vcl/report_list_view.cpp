#include "foundation/vcl/report_list_view.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "platform/core/text.h"

KV_IMPLEMENT_CLASS(TReportListView, TControl)

TReportListView::TReportListView(TComponent* AOwner) : TControl(AOwner, new QTreeWidget()) {
  QTreeWidget* tree = Tree();
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  tree->setUniformRowHeights(true);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setAllColumnsShowFocus(true);
  tree->header()->setStretchLastSection(true);
  tree->header()->setSectionsMovable(false);
  auto fire = [this] {
    Guarded(this, [this] {
      if (OnDblClick) OnDblClick(this);
    });
  };
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [fire](QTreeWidgetItem*, int) { fire(); });
  QObject::connect(tree, &QTreeWidget::itemActivated, tree, [fire](QTreeWidgetItem*, int) { fire(); });
  QObject::connect(tree, &QTreeWidget::itemClicked, tree, [this](QTreeWidgetItem*, int) {
    Guarded(this, [this] {
      if (OnClick) OnClick(this);
    });
  });
  SetTabStop(true);
}

QTreeWidget* TReportListView::Tree() const { return static_cast<QTreeWidget*>(Handle()); }

void TReportListView::SetColumns(const std::vector<std::string>& Titles, const std::vector<int>& Widths) {
  QTreeWidget* tree = Tree();
  if (!tree) return;
  tree->clear();
  QStringList labels;
  for (const std::string& t : Titles) labels << ToQString(t);
  tree->setColumnCount(static_cast<int>(Titles.size()));
  tree->setHeaderLabels(labels);
  for (size_t i = 0; i < Widths.size() && i < Titles.size(); ++i) tree->setColumnWidth(static_cast<int>(i), Widths[i]);
}

int TReportListView::ColumnCount() const { return Tree() ? Tree()->columnCount() : 0; }

void TReportListView::AddRow(const std::vector<std::string>& Cells) {
  QTreeWidget* tree = Tree();
  if (!tree) return;
  auto* item = new QTreeWidgetItem();
  const int n = std::min(static_cast<int>(Cells.size()), tree->columnCount());
  for (int i = 0; i < n; ++i) item->setText(i, ToQString(Cells[static_cast<size_t>(i)]));
  tree->addTopLevelItem(item);
}

void TReportListView::Clear() {
  if (Tree()) Tree()->clear();
}

int TReportListView::RowCount() const { return Tree() ? Tree()->topLevelItemCount() : 0; }

std::string TReportListView::Cell(int Row, int Column) const {
  QTreeWidget* tree = Tree();
  if (!tree || Row < 0 || Row >= tree->topLevelItemCount() || Column < 0 || Column >= tree->columnCount()) return {};
  return Utf8ToCp1252(tree->topLevelItem(Row)->text(Column).toStdString());
}

int TReportListView::ItemIndex() const {
  QTreeWidget* tree = Tree();
  if (!tree) return -1;
  const QList<QTreeWidgetItem*> selected = tree->selectedItems();
  return selected.isEmpty() ? -1 : tree->indexOfTopLevelItem(selected.first());
}

void TReportListView::SetItemIndex(int Index) {
  QTreeWidget* tree = Tree();
  if (!tree) return;
  if (Index < 0 || Index >= tree->topLevelItemCount()) {
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
    return;
  }
  QTreeWidgetItem* item = tree->topLevelItem(Index);
  tree->setCurrentItem(item);
  item->setSelected(true);
}
