// A list of rows in columns with a header, one row selectable at a time:
// the report-style list of the launcher-side windows. Texts are
// Windows-1252.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/controls.h"

class QTreeWidget;

class TReportListView : public TControl {
  KV_CLASS(TReportListView, TControl)
 public:
  explicit TReportListView(TComponent* AOwner);

  // Replaces the columns (and drops the rows): titles and widths in pixels.
  void SetColumns(const std::vector<std::string>& Titles, const std::vector<int>& Widths);
  int ColumnCount() const;
  // Appends a row; cells beyond the columns are dropped.
  void AddRow(const std::vector<std::string>& Cells);
  void Clear();
  int RowCount() const;
  // "" outside the rows or columns.
  std::string Cell(int Row, int Column) const;
  // -1: none.
  int ItemIndex() const;
  // An index outside the rows selects none.
  void SetItemIndex(int Index);

  // OnClick: a row was clicked with the mouse.
  // A row was double-clicked or Enter pressed on it.
  TNotifyEvent OnDblClick;

 private:
  QTreeWidget* Tree() const;
};
