// A list of rows in columns with a header, one row selectable at a time:
// the report-style list of the launcher-side windows. Texts are
// Windows-1252.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/colors.h"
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

  // The row's background; rows start white. clNone outside the rows.
  void SetRowColor(int Row, TColor Color);
  TColor RowColor(int Row) const;
  // Every row, present and later, this many pixels tall; 0: the style's.
  void SetRowHeight(int Pixels);
  int RowHeight() const noexcept { return FRowHeight; }
  // False: a read-only table whose rows are never selected or focused.
  void SetRowsSelectable(bool Value);
  // False: neither scroll bar is ever shown (a table sized to its rows).
  void SetScrollBars(bool Value);
  // Whether a scroll bar shows now.
  bool ScrollBarShown() const;
  // The pixels that the rows may fill: the height less the header and
  // the frame.
  int RowAreaHeight() const;
  // Whether the row lies wholly within the rows' area as laid out now.
  bool RowShown(int Row) const;

  // OnClick: a row was clicked with the mouse.
  // A row was double-clicked or Enter pressed on it.
  TNotifyEvent OnDblClick;
  // The selected row changed (by the user or by SetItemIndex).
  TNotifyEvent OnChange;
  // A key went down while the list had the focus: Delete, Enter and
  // Escape as their key codes (46, 13, 27), letters and digits as their
  // upper-case characters. Key set to 0 swallows it.
  TDelegate<void(TObject* Sender, uint16_t& Key)> OnKeyDown;
  // Runs OnKeyDown as a key press on the list would.
  void KeyDown(uint16_t& Key);

 private:
  QTreeWidget* Tree() const;
  int FRowHeight = 0;
};
