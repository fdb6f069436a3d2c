/*
 * Presents a QTreeWidget as a flat table whose rows are top-level items without children. The
 * widget itself stores the cells, colours and selection; the control keeps only the row height, so
 * that rows added later get it too. Qt's signals and the filtered key presses reach the control's
 * events inside Guarded. Columns come first: setting them drops the rows, and a row takes only as
 * many cells as there are columns. Once the control is built, its methods fetch the tree anew and
 * do nothing or return a neutral value when there is none.
 */
#include "foundation/vcl/report_list_view.h"

#include <algorithm>

#include <QBrush>
#include <QScrollBar>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>

#include "platform/core/text.h"
#include "platform/vcl/custom_control.h"

KV_IMPLEMENT_CLASS(TReportListView, TControl)

namespace {

// Hands the list's key presses to its OnKeyDown first.
class TKeyFilter final : public QObject {
 public:
  // Parent owns the filter, so it lives as long as the tree it watches; FList is only borrowed.
  TKeyFilter(TReportListView* List, QObject* Parent) : QObject(Parent), FList(List) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress) return false;
    const auto* e = static_cast<QKeyEvent*>(Event);
    uint16_t key = 0;
    switch (e->key()) {
      case Qt::Key_Delete: key = VK_DELETE; break;
      case Qt::Key_Return:
      case Qt::Key_Enter: key = VK_RETURN; break;
      case Qt::Key_Escape: key = VK_ESCAPE; break;
      default:
        // Qt numbers these keys like their upper-case ASCII characters, with or without Shift, so
        // the cast is the whole conversion: the A key gives 65.
        if ((e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) || (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9))
          key = static_cast<uint16_t>(e->key());
    }
    // Keys without a code here, such as the arrows, stay with the tree, which moves the selection
    // by them.
    if (key == 0) return false;
    // Set only after KeyDown has returned, so a handler that throws leaves it false. True keeps
    // the key from the tree.
    bool swallowed = false;
    Guarded(FList, [&] {
      FList->KeyDown(key);
      swallowed = key == 0;
    });
    return swallowed;
  }

 private:
  TReportListView* FList;
};

}  // namespace

TReportListView::TReportListView(TComponent* AOwner) : TControl(AOwner, new QTreeWidget()) {
  QTreeWidget* tree = Tree();
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  // The tree measures one row and uses its height for the rest. That holds because AddRow and
  // SetRowHeight give the rows the same height hint.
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
  // The tree is the context object of the connections, so they end with it.
  QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [this] {
    Guarded(this, [this] {
      if (OnChange) OnChange(this);
    });
  });
  tree->installEventFilter(new TKeyFilter(this, tree));
  SetTabStop(true);
}

void TReportListView::KeyDown(uint16_t& Key) {
  if (OnKeyDown) OnKeyDown(this, Key);
}

QTreeWidget* TReportListView::Tree() const { return static_cast<QTreeWidget*>(Handle()); }

void TReportListView::SetColumns(const std::vector<std::string>& Titles, const std::vector<int>& Widths) {
  QTreeWidget* tree = Tree();
  if (!tree) return;
  tree->clear();
  QStringList labels;
  for (const std::string& t : Titles) labels << ToQString(t);
  // Needed besides the labels: setHeaderLabels adds missing columns but doesn't remove surplus
  // ones when the new titles are fewer.
  tree->setColumnCount(static_cast<int>(Titles.size()));
  tree->setHeaderLabels(labels);
  // Surplus widths are ignored, and columns without one keep their present width: two titles with
  // the widths {120} set column 0 alone.
  for (size_t i = 0; i < Widths.size() && i < Titles.size(); ++i) tree->setColumnWidth(static_cast<int>(i), Widths[i]);
}

int TReportListView::ColumnCount() const { return Tree() ? Tree()->columnCount() : 0; }

void TReportListView::AddRow(const std::vector<std::string>& Cells) {
  QTreeWidget* tree = Tree();
  if (!tree) return;
  auto* item = new QTreeWidgetItem();
  // With three columns, five cells give n = 3 and two cells give n = 2, which leaves the last
  // column blank.
  const int n = std::min(static_cast<int>(Cells.size()), tree->columnCount());
  for (int i = 0; i < n; ++i) item->setText(i, ToQString(Cells[static_cast<size_t>(i)]));
  // Runs over the columns, not the cells, so that a short row is also white and tall over its full
  // width.
  for (int i = 0; i < tree->columnCount(); ++i) {
    // RowColor reads this brush back; without it an uncoloured row would report the colour of a
    // default brush, which is not white.
    item->setBackground(i, QBrush(Qt::white));
    if (FRowHeight > 0) item->setSizeHint(i, QSize(0, FRowHeight));
  }
  tree->addTopLevelItem(item);
}

void TReportListView::SetRowColor(int Row, TColor Color) {
  QTreeWidget* tree = Tree();
  if (!tree || Row < 0 || Row >= tree->topLevelItemCount()) return;
  for (int i = 0; i < tree->columnCount(); ++i) tree->topLevelItem(Row)->setBackground(i, QBrush(ToQColor(Color)));
}

TColor TReportListView::RowColor(int Row) const {
  QTreeWidget* tree = Tree();
  if (!tree || Row < 0 || Row >= tree->topLevelItemCount()) return clNone;
  // Column 0 can speak for the row because AddRow and SetRowColor paint the columns alike.
  return FromQColor(tree->topLevelItem(Row)->background(0).color());
}

void TReportListView::SetRowHeight(int Pixels) {
  FRowHeight = Pixels > 0 ? Pixels : 0;
  QTreeWidget* tree = Tree();
  if (!tree) return;
  // An invalid QSize() takes an earlier hint back, so the row returns to the style's height.
  for (int r = 0; r < tree->topLevelItemCount(); ++r)
    for (int i = 0; i < tree->columnCount(); ++i) tree->topLevelItem(r)->setSizeHint(i, FRowHeight ? QSize(0, FRowHeight) : QSize());
  tree->doItemsLayout();
}

void TReportListView::SetRowsSelectable(bool Value) {
  QTreeWidget* tree = Tree();
  if (!tree) return;
  // Selection mode, focus policy and tab stop change together, so that a list without selectable
  // rows doesn't take the focus either.
  tree->setSelectionMode(Value ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
  tree->setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus);
  SetTabStop(Value);
}

void TReportListView::SetScrollBars(bool Value) {
  QTreeWidget* tree = Tree();
  if (!tree) return;
  const Qt::ScrollBarPolicy policy = Value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  tree->setVerticalScrollBarPolicy(policy);
  tree->setHorizontalScrollBarPolicy(policy);
}

bool TReportListView::ScrollBarShown() const {
  QTreeWidget* tree = Tree();
  if (!tree) return false;
  // The policy decides for a widget not laid out on screen yet; once laid
  // out, whether the range needs one.
  auto shown = [](const QScrollBar* bar, Qt::ScrollBarPolicy policy) {
    if (policy == Qt::ScrollBarAlwaysOff) return false;
    if (policy == Qt::ScrollBarAlwaysOn) return true;
    return bar->maximum() > bar->minimum();
  };
  return shown(tree->verticalScrollBar(), tree->verticalScrollBarPolicy()) ||
         shown(tree->horizontalScrollBar(), tree->horizontalScrollBarPolicy());
}

int TReportListView::RowAreaHeight() const {
  QTreeWidget* tree = Tree();
  if (!tree) return 0;
  // The size hint gives the header's height even before the header has been laid out.
  const int header = tree->isHeaderHidden() ? 0 : tree->header()->sizeHint().height();
  // The frame counts twice, above and below: height 300, header 24 and frame 1 leave 274. A list
  // smaller than its header and frame gives 0.
  return std::max(0, tree->height() - header - 2 * tree->frameWidth());
}

bool TReportListView::RowShown(int Row) const {
  QTreeWidget* tree = Tree();
  if (!tree || Row < 0 || Row >= tree->topLevelItemCount()) return false;
  // Row rectangles come from the last layout, so pending changes must be laid out first.
  tree->doItemsLayout();
  const QRect r = tree->visualItemRect(tree->topLevelItem(Row));
  // The rectangle counts from just below the header, and a row scrolled off the top has a negative
  // top. bottom() is the last pixel inside: a row of 20 at 0 ends at 19 and just fits an area of
  // 20.
  return r.isValid() && r.top() >= 0 && r.bottom() < RowAreaHeight();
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
  // Asks for the selection and not the current item, because a row can be current without being
  // selected.
  const QList<QTreeWidgetItem*> selected = tree->selectedItems();
  return selected.isEmpty() ? -1 : tree->indexOfTopLevelItem(selected.first());
}

void TReportListView::SetItemIndex(int Index) {
  QTreeWidget* tree = Tree();
  if (!tree) return;
  if (Index < 0 || Index >= tree->topLevelItemCount()) {
    tree->clearSelection();
    // The current item goes too, so that no row stays marked as current after the selection is
    // gone.
    tree->setCurrentItem(nullptr);
    return;
  }
  QTreeWidgetItem* item = tree->topLevelItem(Index);
  tree->setCurrentItem(item);
  // Selects explicitly, since ItemIndex reads the selection and being current is not enough for
  // it.
  item->setSelected(true);
}
