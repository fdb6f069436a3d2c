/*
 * Shows a scrolling grid of text cells with an optional header row, one selected row and optional
 * check boxes, and keeps the texts in a matrix that survives resizing. Changes of row count, row
 * height or options run UpdateLayout, which sizes the scroll bar and reads the top row back from
 * it; scrolling does the latter through ScrollChanged. Hit testing, check boxes and drawing all
 * work from that top row, the row height and the header count. Paint rebuilds its vertices on
 * every call and draws the text last. Set the counts first: writes outside the current size are
 * dropped.
 */
#include "overlaygui/d2d_list_view.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/direct3d.h"

KV_IMPLEMENT_CLASS(TStringMatrix, TPersistent)
KV_IMPLEMENT_CLASS(TD2DListView, TD2DPanel)

using namespace KvD2DUtils;

// ---------------------------------------------------------------- string matrix

namespace {
// GetCell returns a reference, so a read outside the matrix needs an empty string that outlives
// the call.
const std::string EmptyCell;
}  // namespace

// Cells lie row by row: with 3 columns, column 1 of row 2 is at 1 + 2 * 3 = 7. The reference
// points into the matrix, so a later Resize or Assign can leave it dangling.
const std::string& TStringMatrix::GetCell(int32_t Col, int32_t Row) const {
  if (Col < 0 || Col >= FColCount || Row < 0 || Row >= FRowCount) return EmptyCell;
  return FCells[size_t(Col) + size_t(Row) * size_t(FColCount)];
}

void TStringMatrix::SetCell(int32_t Col, int32_t Row, const std::string& Value) {
  if (Col < 0 || Col >= FColCount || Row < 0 || Row >= FRowCount) return;
  FCells[size_t(Col) + size_t(Row) * size_t(FColCount)] = Value;
}

// Keeps the texts both sizes have in common; new cells are empty and negative counts become 0. The
// cells must be laid out afresh because an index depends on the column count: going from 3 to 4
// columns moves the first cell of row 1 from index 3 to 4.
void TStringMatrix::Resize(int32_t Cols, int32_t Rows) {
  Cols = std::max(0, Cols);
  Rows = std::max(0, Rows);
  if (Cols == FColCount && Rows == FRowCount) return;
  std::vector<std::string> cells(size_t(Cols) * size_t(Rows));
  const int32_t keepCols = std::min(Cols, FColCount), keepRows = std::min(Rows, FRowCount);
  for (int32_t r = 0; r < keepRows; ++r)
    for (int32_t c = 0; c < keepCols; ++c)
      cells[size_t(c) + size_t(r) * size_t(Cols)] = std::move(FCells[size_t(c) + size_t(r) * size_t(FColCount)]);
  FCells = std::move(cells);
  FColCount = Cols;
  FRowCount = Rows;
}

void TStringMatrix::Clear() {
  for (std::string& s : FCells) s.clear();
}

void TStringMatrix::Assign(TPersistent* Source) {
  auto* m = dynamic_cast<TStringMatrix*>(Source);
  if (!m) {
    TPersistent::Assign(Source);
    return;
  }
  if (m == this) return;
  FCells = m->FCells;
  FColCount = m->FColCount;
  FRowCount = m->FRowCount;
}

// ---------------------------------------------------------------- list view

TD2DListView::TD2DListView(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DPanel(Direct3D, DirectInput, DirectSound) {
  FControlOptions = uint8_t((FControlOptions | coFocusable) & ~coDblClicks);
  SetTabStop(true);
  SetMargins({2, 2, 2, 2});
  SetColor(0xFFFFFFFFu);
  FScrollBar = new TD2DScrollBar(Direct3D, DirectInput, DirectSound);
  FScrollBar->SetKind(sbVertical);
  FScrollBar->SetArrows(saDecInc);
  FScrollBar->SetMargins({0, 0, 0, 0});
  FScrollBar->SetBounds(0, 0, 16, 100);
  // SetSelection and MouseWheel move only the bar; this handler is what brings the new position
  // into FTopRow and moves the check boxes.
  FScrollBar->OnChange = [this](TD2DControl*) { ScrollChanged(); };
  FScrollBar->SetParent(this);
  if (Font()) FontChanged();
  UpdateLayout();
}

// The tree is taken down here, while this class's RemoveChild and its check box list still exist
// for the departing children.
TD2DListView::~TD2DListView() { DestroyTree(); }

// Forgets the plain pointers to a child that leaves. FScrollBar can become null this way, hence
// the tests for it elsewhere, and the deleting loop in RebuildCheckBoxes ends only because each
// box is erased here.
void TD2DListView::RemoveChild(TD2DComponent* Child) {
  if (Child == FScrollBar) FScrollBar = nullptr;
  auto it = std::find(FCheckBoxes.begin(), FCheckBoxes.end(), Child);
  if (it != FCheckBoxes.end()) FCheckBoxes.erase(it);
  TD2DPanel::RemoveChild(Child);
}

// Sets the height alone and leaves the layout to the caller. Without a font, or with a sum of 0,
// the former height stays.
void TD2DListView::FontChanged() {
  if (ID2DFont* f = Font()) {
    const int32_t h = f->GetLineHeight() + f->GetLineGap() + f->GetRowGap();
    if (h > 0) FRowHeight = h;
  }
}

void TD2DListView::SetRowHeight(int32_t Value) {
  if (Value > 0) {
    FRowHeight = Value;
  } else {
    // A style without a row height keeps the font's.
    FRowHeight = 16;
    // The 16 set above remains when there is no font to measure.
    FontChanged();
  }
  UpdateLayout();
}

void TD2DListView::ApplyStyle(const TListViewStyle& S) {
  TD2DPanel::ApplyStyle(S.Panel);
  SetCursor(S.Cursor);
  TextColor = S.TextColor;
  DisabledTextColor = S.DisabledTextColor;
  GridColor = S.GridColor;
  HeaderColor = S.HeaderColor;
  SelectionColor = S.SelectionColor;
  SetFontName(S.FontName);
  if (FScrollBar && S.ScrollBarStyle) FScrollBar->ApplyStyle(*S.ScrollBarStyle);
  SetOptions(S.ListViewOptions);
  // Kept as a pointer and read again whenever boxes are built, so the style must outlive the
  // list's use of it. SetRowCount builds the boxes, so style and options belong before it.
  CheckBoxStyle = S.CheckBoxStyle;
  if (S.RowHeight > 0)
    FRowHeight = S.RowHeight;
  else
    FontChanged();
}

void TD2DListView::SetColumnCount(int32_t N) {
  N = std::max(0, N);
  if (N == FColumnCount) return;
  FColumnCount = N;
  FColumnTitles.resize(size_t(N));
  const int32_t old = FColumnWidths.Count();
  FColumnWidths.SetCount(N);
  // New columns start with no width and take up no room until SetColumnWidth is called.
  for (int32_t i = old; i < N; ++i) FColumnWidths.SetItem(i, 0);
  FTotalWidth = 0;
  for (int32_t i = 0; i < N; ++i) FTotalWidth += FColumnWidths[i];
  Cells.SetColCount(N);
}

void TD2DListView::SetColumnTitle(int32_t Col, const std::string& Text) {
  if (Col >= 0 && Col < FColumnCount) FColumnTitles[size_t(Col)] = Text;
}

void TD2DListView::SetColumnWidth(int32_t Col, int32_t Width) {
  if (Col < 0 || Col >= FColumnCount) return;
  // Keeps the total in step by the difference: widths 100 and 50 with the second set to 80 give
  // 150 + 30 = 180. MouseDown uses the total as the right limit of the rows.
  FTotalWidth += Width - FColumnWidths[Col];
  FColumnWidths.SetItem(Col, Width);
}

void TD2DListView::SetRowCount(int32_t N) {
  N = std::max(0, N);
  if (N == FRowCount) return;
  FRowCount = N;
  Cells.SetRowCount(N);
  // A selection past the new end would hand owners a row that is gone.
  if (FSelectedRow >= N) FSelectedRow = -1;
  // All boxes are deleted and made anew, so the rows' checks do not carry over to the new count.
  // UpdateLayout follows to place them by the final top row.
  RebuildCheckBoxes();
  UpdateLayout();
}

bool TD2DListView::GetRowChecked(int32_t Row) const {
  return Row >= 0 && size_t(Row) < FCheckBoxes.size() && FCheckBoxes[size_t(Row)]->Checked();
}

void TD2DListView::SetRowChecked(int32_t Row, bool Value) {
  if (Row >= 0 && size_t(Row) < FCheckBoxes.size()) FCheckBoxes[size_t(Row)]->SetChecked(Value);
}

void TD2DListView::SetOptions(uint8_t Value) {
  if (Value == FListViewOptions) return;
  FListViewOptions = Value;
  FHeaderRows = (Value & lvHeader) ? 1 : 0;
  UpdateLayout();
}

// Whole rows that fit beside the header: height 100 with rows of 16 gives 6, less 1 for a header.
// A control lower than one row with a header yields -1, so PlaceCheckBoxes clamps the result.
int32_t TD2DListView::PageSize() const { return FHeight / RowH() - FHeaderRows; }

void TD2DListView::UpdateLayout() {
  if (!FScrollBar) return;
  const int32_t rh = RowH();
  const int32_t w = FScrollBar->Width();
  if (FHeaderRows)
    FScrollBar->SetBounds(FWidth - FMarginRight - w, FMarginTop + rh + 1, w,
                          FHeight - FMarginTop - FMarginBottom - rh - 1);
  else
    FScrollBar->SetBounds(FWidth - FMarginRight - w, FMarginTop, w, FHeight - FMarginTop - FMarginBottom);
  const int32_t page = PageSize();
  // A list refilled with fewer rows scrolls back so that its rows show,
  // instead of keeping a maximum the scroll bar would refuse to lower.
  const int32_t max = std::max(0, FRowCount - page);
  // With a page of 5, a list of 20 rows scrolled to 15 and refilled with 8 gets a maximum of 3 and
  // moves to 3, showing rows 3 to 7.
  FScrollBar->SetParams(std::min(FScrollBar->Position(), max), 0, max);
  FScrollBar->SetVisible(page < FRowCount);
  FTopRow = FScrollBar->Position();
  PlaceCheckBoxes();
}

void TD2DListView::ScrollChanged() {
  if (!FScrollBar) return;
  FTopRow = FScrollBar->Position();
  PlaceCheckBoxes();
}

// Refuses -1 and the row already selected. The selection is in place before OnChange runs, so a
// handler reads the new row; SetSelection itself raises no event.
void TD2DListView::SetSelectedRow(int32_t Row) {
  if (Row == FSelectedRow || Row < 0 || Row >= FRowCount) return;
  SetSelection(Row);
  if (OnChange) OnChange(this);
}

void TD2DListView::SetSelection(int32_t Row) {
  FSelectedRow = Row >= 0 && Row < FRowCount ? Row : -1;
  if (FSelectedRow < 0 || !FScrollBar) return;
  // Scrolls no further than needed: with a page of 5 and top row 0, row 7 moves the bar to 3,
  // which makes it the last whole row in view.
  const int32_t page = PageSize();
  if (Row < FTopRow)
    FScrollBar->SetPosition(Row);
  else if (Row >= FTopRow + page)
    FScrollBar->SetPosition(Row - page + 1);
}

// ---- row check boxes

void TD2DListView::RebuildCheckBoxes() {
  while (!FCheckBoxes.empty()) delete FCheckBoxes.back();  // each leaves the list as it goes
  if (!(FListViewOptions & lvCheckBoxes) || !CheckBoxStyle) return;
  FCheckBoxes.reserve(size_t(FRowCount));
  for (int32_t r = 0; r < FRowCount; ++r) {
    TD2DCheckBox* c = nullptr;
    CreateD2DCheckBoxEx(c, this, FMarginLeft + 2, 0, CheckBoxStyle->BoxWidth, CheckBoxStyle->BoxHeight,
                        [this](TD2DControl* Sender, uint8_t) { RowCheckClick(Sender); }, *CheckBoxStyle);
    // A box's place in this list is its row number; GetRowChecked, PlaceCheckBoxes and
    // RowCheckClick all depend on that order.
    FCheckBoxes.push_back(c);
  }
  PlaceCheckBoxes();
}

void TD2DListView::PlaceCheckBoxes() {
  if (FCheckBoxes.empty()) return;
  const int32_t rh = RowH();
  // The first box stands for all, as they share one style. Row height 21 and box 16 give 2.5, so
  // 3; a box taller than its row, 16 in 13, gives -1.5, so -2.
  const double centre = rh / 2.0 - double(FCheckBoxes[0]->Height()) / 2.0;
  // Rounded up, away from zero.
  const auto offset = int32_t(centre >= 0 ? std::ceil(centre) : std::floor(centre));
  const int32_t first = FTopRow, last = FTopRow + std::max(0, PageSize());
  // The boxes move with the rows; those out of view hide, since children
  // are not clipped to their parent.
  for (size_t i = 0; i < FCheckBoxes.size(); ++i) {
    const auto r = int32_t(i);
    TD2DCheckBox* c = FCheckBoxes[i];
    c->SetTop(offset + (r - FTopRow) * rh + FMarginTop + FHeaderRows * rh);
    c->SetVisible(r >= first && r < last);
  }
}

void TD2DListView::RowCheckClick(TD2DControl* Sender) {
  auto it = std::find(FCheckBoxes.begin(), FCheckBoxes.end(), Sender);
  const int32_t index = it == FCheckBoxes.end() ? 0 : int32_t(it - FCheckBoxes.begin());
  if (OnRowCheck) OnRowCheck(this, index);
}

// ---- input

void TD2DListView::MouseWheel(uint8_t Shift, int16_t WheelDelta, int32_t X, int32_t Y) {
  TD2DControl::MouseWheel(Shift, WheelDelta, X, Y);
  if (Enabled() && FScrollBar) FScrollBar->WheelScroll(WheelDelta);
}

void TD2DListView::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DPanel::MouseDown(Button, Shift, X, Y);
  if (!FEnabled) return;
  const int32_t rh = RowH();
  const int32_t top = FMarginTop + FHeaderRows * rh;
  const bool inside = X >= FMarginLeft && X < FMarginLeft + FTotalWidth && Y >= top &&
                      Y < FMarginTop + (FRowCount + FHeaderRows) * rh;
  // The header, the margins and the space beside or below the rows clear the selection without
  // raising OnChange. Leaving here also keeps Y - top from being negative, which the division
  // below would round towards row 0.
  if (!inside) {
    FSelectedRow = -1;
    return;
  }
  // Rows counted from the first one in view; past the last is ignored.
  SetSelectedRow((Y - top) / rh + FTopRow);
}

void TD2DListView::KeyDown(uint16_t& Key, uint8_t Shift) {
  TD2DPanel::KeyDown(Key, Shift);
  if (FRowCount <= 0 || !FEnabled) return;
  switch (Key) {
    case 13:
      // Enter reports a click even when nothing is selected, so a handler has to expect a selected
      // row of -1.
      if (OnClick) OnClick(this, Shift);
      break;
    case 38:
      if (FSelectedRow >= 1) SetSelectedRow(FSelectedRow - 1);
      break;
    // With nothing selected, -1 + 1 makes Down choose row 0, while Up does nothing.
    case 40:
      if (FSelectedRow + 1 < FRowCount) SetSelectedRow(FSelectedRow + 1);
      break;
    default: break;
  }
}

// ---- drawing

int32_t TD2DListView::RowsInView() const {
  // The rows (header included) from TopRow whose top lies above the
  // control's bottom edge.
  const int32_t rh = RowH();
  const int32_t all = std::max(0, FRowCount + FHeaderRows - FTopRow);
  // Rounds up so that a row cut by the bottom edge counts: height 100, margin 2 and rows of 16
  // give (98 + 15) / 16 = 7, the seventh only partly visible.
  return std::min(all, std::max(0, (FHeight - FMarginTop + rh - 1) / rh));
}

void TD2DListView::BuildVertices(int32_t X, int32_t Y) {
  const int32_t rh = RowH();
  const float left = float(X + FMarginLeft);
  const float width = float(FWidth - FMarginLeft - FMarginRight);
  // Room for two quads of six vertices, header and selection; the list is cut below to those
  // really written.
  FBandVertices.resize(12);
  TD2DVertex* v = FBandVertices.data();
  if (FHeaderRows) v = BuildQuadTriangles(v, left, float(Y + FMarginTop), width, float(rh), HeaderColor);
  // A selected row scrolled above the top is left out, since its band would land on the header or
  // above it.
  if (FSelectedRow >= 0 && FSelectedRow >= FTopRow) {
    // A row line runs along the first pixel of the row beneath it, so the band starts one pixel
    // lower and is one shorter to leave the line visible.
    const bool inset = (FListViewOptions & lvRowLines) != 0;
    const float top = float(Y + FMarginTop + (FSelectedRow + FHeaderRows - FTopRow) * rh + (inset ? 1 : 0));
    v = BuildQuadTriangles(v, left, top, width, float(inset ? rh - 1 : rh), SelectionColor);
  }
  FBandVertices.resize(size_t(v - FBandVertices.data()));

  // Lines past the control's bottom edge would be clipped away: they are
  // not built, nor are vertical lines drawn further down than that.
  const int32_t rows = RowsInView();
  FLineVertices.clear();
  auto line = [&](float x1, float y1, float x2, float y2) {
    TD2DVertex l[2];
    BuildLineVertices(l, x1, y1, x2, y2, GridColor);
    FLineVertices.push_back(l[0]);
    FLineVertices.push_back(l[1]);
  };
  if (FListViewOptions & lvColLines) {
    const int32_t bottom =
        std::min(Y + FMarginTop + std::max(0, FRowCount + FHeaderRows - FTopRow) * rh, Y + FHeight + 1);
    int32_t x = X + FMarginLeft;
    for (int32_t c = 0; c < FColumnCount; ++c) {
      // Advanced before drawing, so each line stands at its column's right edge and none at the
      // left of the first column.
      x += FColumnWidths[c];
      line(float(x), float(Y + FMarginTop), float(x), float(bottom));
    }
  }
  if (FListViewOptions & lvRowLines)
    for (int32_t i = 1; i <= rows; ++i) {
      const auto y = float(Y + FMarginTop + i * rh);
      line(float(X + FMarginLeft), y, float(X + FWidth - FMarginRight), y);
    }
}

void TD2DListView::PaintText(int32_t X, int32_t Y) {
  ID2DFont* f = Font();
  if (!f) return;
  const int32_t rh = RowH();
  const uint32_t color = FEnabled ? TextColor : DisabledTextColor;
  const int32_t dy = (rh - f->GetLineHeight()) / 2;
  // RowsInView counts the header, which is taken off here: top row 3 with 7 in view and a header
  // draws rows 3 to 8.
  const int32_t lastRow = std::min(FRowCount, FTopRow + RowsInView() - FHeaderRows);
  // Each column's texts are clipped to the column (and the client area),
  // so that a long cell ends at its column's edge instead of running over
  // the next column's text.
  TDirect3D* d3d = Direct3D();
  const int32_t clientRight = X + FWidth - FMarginRight, clientHeight = FHeight - FMarginTop - FMarginBottom;
  int32_t xo = 0;
  for (int32_t c = 0; c < FColumnCount; ++c) {
    const int32_t width = FColumnWidths[c];
    const int32_t left = X + FMarginLeft + xo;
    // Advanced before a column can be skipped, so that the columns after it keep their places.
    xo += width;
    if (d3d) {
      // The last column may run on to the client area's right edge, having no neighbour to
      // protect.
      const int32_t right = c + 1 < FColumnCount ? std::min(left + width, clientRight) : clientRight;
      if (right <= left || !d3d->SetViewportRect(left, Y + FMarginTop, right - left, clientHeight)) continue;
    }
    const int32_t indent = (c == 0 && (FListViewOptions & lvCheckBoxes)) ? 17 : 2;
    const auto x = float(indent + left);
    if (FHeaderRows) f->DrawText(color, FColumnTitles[size_t(c)], x, float(dy + Y + FMarginTop), false);
    for (int32_t r = FTopRow; r < lastRow; ++r)
      f->DrawText(color, Cells.GetCell(c, r), x, float(dy + Y + FMarginTop + (FHeaderRows + r - FTopRow) * rh),
                  false);
  }
  // Widens the clip back to the client area, which would otherwise stay on the last column drawn.
  if (d3d) d3d->SetViewportRect(X + FMarginLeft, Y + FMarginTop, FWidth - FMarginLeft - FMarginRight, clientHeight);
}

void TD2DListView::Paint(int32_t X, int32_t Y) {
  TD2DPanel::Paint(X, Y);
  // Built before the device is looked up, so the vertices are up to date even when nothing can be
  // drawn.
  BuildVertices(X, Y);
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  if (!d3d->SetViewportRect(X + FMarginLeft, Y + FMarginTop, FWidth - FMarginLeft - FMarginRight,
                            FHeight - FMarginTop - FMarginBottom))
    return;
  d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  if (FBandVertices.size() > 1)
    d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, uint32_t(FBandVertices.size() / 3), FBandVertices.data());
  if (FLineVertices.size() > 1)
    d3d->DrawPrimitiveCtrl(D3DPT_LINELIST, uint32_t(FLineVertices.size() / 2), FLineVertices.data());
  PaintText(X, Y);
}

void CreateD2DListView(TD2DListView*& ListView, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                       int32_t Height, const TListViewStyle& Style) {
  ListView = new TD2DListView(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  ListView->ApplyStyle(Style);
  ListView->SetBounds(X, Y, Width, Height);
  ListView->SetParent(Parent);
}
