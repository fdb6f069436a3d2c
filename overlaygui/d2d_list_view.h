// TD2DListView: a table of strings in the overlay: columns of fixed pixel
// widths, an optional header row, optional grid lines, an optional check
// box in front of every row and a vertical scroll bar shown when the rows
// do not fit. One row can be selected with the mouse or the arrow keys.
// Bands and lines are untextured triangles and lines, the text is the
// control's bitmap font; all are rebuilt every frame, and only the rows in
// view are drawn.
//
// The list keeps a reference to its check box style (ApplyStyle), read
// whenever the row count changes; the style must outlive the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/int_list.h"
#include "overlaygui/d2d_check_box.h"
#include "overlaygui/d2d_panel.h"
#include "overlaygui/d2d_scroll_bar.h"
#include "platform/core/classes.h"

// A resizable two-dimensional array of strings; cell (c, r) is element
// c + r x ColCount. Out-of-range cells read empty and ignore writes.
class TStringMatrix : public TPersistent {
  KV_CLASS(TStringMatrix, TPersistent)
 public:
  TStringMatrix() = default;
  ~TStringMatrix() override { Resize(0, 0); }

  const std::string& GetCell(int32_t Col, int32_t Row) const;
  void SetCell(int32_t Col, int32_t Row, const std::string& Value);
  void SetColCount(int32_t N) { Resize(N, FRowCount); }
  void SetRowCount(int32_t N) { Resize(FColCount, N); }
  // Cells inside both shapes keep their column, row and text; the others
  // go, and new ones are empty. Negative sizes count as 0.
  void Resize(int32_t Cols, int32_t Rows);
  // Empties every cell; the shape stays.
  void Clear();
  // From another matrix: its shape and cells. Anything else raises the
  // assignment error.
  void Assign(TPersistent* Source) override;
  int32_t ColCount() const { return FColCount; }
  int32_t RowCount() const { return FRowCount; }

 private:
  std::vector<std::string> FCells;
  int32_t FColCount = 0;
  int32_t FRowCount = 0;
};

// ListViewOptions bits.
enum TD2DListViewOption : uint8_t {
  lvCheckBoxes = 1,  // a check box per row
  lvHeader = 2,      // a header row with the column titles
  lvRowLines = 4,    // a line under every row; the selection band one pixel inset
  lvColLines = 8,    // a line after every column
};

struct TListViewStyle {
  TPanelStyle Panel;
  // Style of the row check boxes; referred to, not copied.
  const TCheckBoxStyle* CheckBoxStyle = nullptr;
  uint32_t TextColor = 0;
  uint32_t DisabledTextColor = 0;
  uint32_t GridColor = 0;
  uint32_t HeaderColor = 0;
  uint32_t SelectionColor = 0;
  int16_t Cursor = 0;
  std::string FontName;
  uint8_t ListViewOptions = 0;
  // Pixels per row; 0 or less keeps the font's row height.
  int32_t RowHeight = 0;
  const TScrollBarStyle* ScrollBarStyle = nullptr;
};

using TD2DRowCheckEvent = std::function<void(TD2DControl* Sender, int32_t Row)>;

class TD2DListView : public TD2DPanel {
  KV_CLASS(TD2DListView, TD2DPanel)
 public:
  TD2DListView(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DListView() override;

  void Paint(int32_t X, int32_t Y) override;
  void Resized() override { UpdateLayout(); }
  void FontChanged() override;
  void KeyDown(uint16_t& Key, uint8_t Shift) override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  // The wheel scrolls the rows through the scroll bar.
  void MouseWheel(uint8_t Shift, int16_t WheelDelta, int32_t X, int32_t Y) override;

  void ApplyStyle(const TListViewStyle& Style);
  void SetColumnCount(int32_t N);
  void SetColumnTitle(int32_t Col, const std::string& Text);
  void SetColumnWidth(int32_t Col, int32_t Width);
  // Keeps the cells of the remaining rows, recreates every row check box
  // unchecked and keeps the scroll position and the selection inside the
  // new rows.
  void SetRowCount(int32_t N);
  const std::string& GetCell(int32_t Col, int32_t Row) const { return Cells.GetCell(Col, Row); }
  void SetCell(int32_t Col, int32_t Row, const std::string& Text) { Cells.SetCell(Col, Row, Text); }
  // Empties the cells; the row count stays.
  void Clear() { Cells.Clear(); }
  // The row's check box (false without one); setting fires no event.
  bool GetRowChecked(int32_t Row) const;
  void SetRowChecked(int32_t Row, bool Value);
  void SetOptions(uint8_t Value);
  // Ignored when equal to SelectedRow, negative or past the last row;
  // scrolls the row into view and fires OnChange.
  void SetSelectedRow(int32_t Row);
  // Sets SelectedRow to Row (-1 for none; a row past the end counts as
  // none) and scrolls it into view, without OnChange.
  void SetSelection(int32_t Row);
  // Pixels per row; 0 or less falls back to the font's row height.
  void SetRowHeight(int32_t Value);

  uint8_t ListViewOptions() const { return FListViewOptions; }
  int32_t SelectedRow() const { return FSelectedRow; }
  int32_t TopRow() const { return FTopRow; }
  int32_t RowCount() const { return FRowCount; }
  int32_t ColumnCount() const { return FColumnCount; }
  int32_t HeaderRows() const { return FHeaderRows; }
  int32_t RowHeight() const { return FRowHeight; }
  int32_t TotalWidth() const { return FTotalWidth; }
  // Rows that fit below the header.
  int32_t PageSize() const;
  TD2DScrollBar* ScrollBar() const { return FScrollBar; }
  const std::vector<TD2DCheckBox*>& CheckBoxes() const { return FCheckBoxes; }

  // Builds the band and line vertices at the screen origin (X, Y).
  void BuildVertices(int32_t X, int32_t Y);
  const std::vector<TD2DVertex>& BandVertices() const { return FBandVertices; }
  const std::vector<TD2DVertex>& LineVertices() const { return FLineVertices; }
  // The titles and cells in view, at the screen origin (X, Y).
  void PaintText(int32_t X, int32_t Y);

  TD2DNotifyEvent OnChange;
  TD2DRowCheckEvent OnRowCheck;
  uint32_t TextColor = 0xFF000000u;
  uint32_t DisabledTextColor = 0;
  uint32_t HeaderColor = 0xFFB0B0B0u;
  uint32_t SelectionColor = 0xFF0000FFu;
  uint32_t GridColor = 0xFF000000u;
  // Not owned; null until a style names one.
  const TCheckBoxStyle* CheckBoxStyle = nullptr;
  TStringMatrix Cells;

 protected:
  void RemoveChild(TD2DComponent* Child) override;

 private:
  void UpdateLayout();
  void RebuildCheckBoxes();
  void PlaceCheckBoxes();
  void RowCheckClick(TD2DControl* Sender);
  void ScrollChanged();
  // Rows from TopRow that reach into the client area, the header's included.
  int32_t RowsInView() const;
  int32_t RowH() const { return FRowHeight > 0 ? FRowHeight : 1; }

  uint8_t FListViewOptions = 0;
  std::vector<TD2DCheckBox*> FCheckBoxes;
  TIntList FColumnWidths;
  int32_t FTotalWidth = 0;
  int32_t FRowHeight = 16;
  int32_t FColumnCount = 0;
  int32_t FRowCount = 0;
  int32_t FHeaderRows = 0;
  std::vector<std::string> FColumnTitles;
  int32_t FSelectedRow = -1;
  TD2DScrollBar* FScrollBar = nullptr;
  int32_t FTopRow = 0;
  std::vector<TD2DVertex> FBandVertices;
  std::vector<TD2DVertex> FLineVertices;
};

// Applies the style, then sets the bounds (in that order, unlike the
// other widgets), then the parent.
void CreateD2DListView(TD2DListView*& ListView, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                       int32_t Height, const TListViewStyle& Style);
