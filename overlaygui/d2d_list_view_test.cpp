// List views: the string matrix, selection and scrolling of a 1000-row
// list by keys and clicks, row check boxes while scrolled, a scrolled list
// refilled with fewer rows, and the bands, lines and texts worked out by
// hand with a font of 8 x 10 pixels per character.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_test_support.h"
#include "overlaygui/d2d_widget_desk.h"
#include "platform/core/exceptions.h"

namespace {

using Strings = std::vector<std::string>;

TEST(D2DStringMatrix, ResizeKeepsTheCellsOfBothShapes) {
  TStringMatrix m;
  m.Resize(3, 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) m.SetCell(c, r, std::to_string(c) + "," + std::to_string(r));
  m.Resize(2, 4);
  EXPECT_EQ(m.GetCell(1, 1), "1,1");
  EXPECT_EQ(m.GetCell(0, 0), "0,0");
  EXPECT_EQ(m.GetCell(1, 3), "");
  EXPECT_EQ(m.GetCell(2, 0), "") << "outside the shape reads empty";
  m.SetCell(5, 5, "ignored");
  m.SetColCount(3);
  EXPECT_EQ(m.GetCell(2, 0), "") << "a column that went and came back is empty";
  TStringMatrix copy;
  copy.Assign(&m);
  EXPECT_EQ(copy.ColCount(), 3);
  EXPECT_EQ(copy.RowCount(), 4);
  EXPECT_EQ(copy.GetCell(1, 1), "1,1");
  m.Clear();
  EXPECT_EQ(m.GetCell(1, 1), "");
  EXPECT_EQ(m.RowCount(), 4);
  TPersistent other;
  EXPECT_THROW(copy.Assign(&other), EConvertError);
  EXPECT_EQ(copy.GetCell(1, 1), "1,1");
  m.Resize(-1, 3);
  EXPECT_EQ(m.ColCount(), 0);
}

// A list view at (100, 100) of 200 x 104 (margins 2, rows 10 high: a page
// of 10 rows) on an active form, filled with N rows of two columns.
struct ListDesk : TWidgetDesk {
  TWithSpyFont<TD2DListView>* list = new TWithSpyFont<TD2DListView>();
  TCheckBoxStyle boxStyle;
  std::vector<int32_t> changes, checks;
  int clicks = 0;
  explicit ListDesk(int32_t Rows, uint8_t Options = 0) {
    list->FontChanged();
    boxStyle.BoxWidth = boxStyle.BoxHeight = 12;
    list->CheckBoxStyle = &boxStyle;
    list->SetOptions(Options);
    list->SetBounds(100, 100, 200, 104);
    list->SetParent(form);
    list->SetColumnCount(2);
    list->SetColumnWidth(0, 60);
    list->SetColumnWidth(1, 100);
    list->SetRowCount(Rows);
    for (int32_t r = 0; r < Rows; ++r) list->SetCell(0, r, "r" + std::to_string(r));
    list->OnChange = [this](TD2DControl*) { changes.push_back(list->SelectedRow()); };
    list->OnRowCheck = [this](TD2DControl*, int32_t Row) { checks.push_back(Row); };
    list->OnClick = [this](TD2DControl*, uint8_t) { ++clicks; };
  }
  // Client y of a row in view.
  int32_t RowY(int32_t Row) const { return 100 + 2 + (Row - list->TopRow() + list->HeaderRows()) * 10 + 5; }
};

TEST(D2DListView, SelectionAndScrollingOfAThousandRows) {
  using Step = std::function<void(ListDesk&)>;
  struct Row {
    const char* name;
    std::vector<Step> steps;
    int32_t selected, top;
    std::vector<int32_t> changes;
  } rows[] = {
      {"below the page scrolls it to the bottom", {[](ListDesk& d) { d.list->SetSelectedRow(500); }}, 500, 491, {500}},
      {"above the top scrolls it to the top",
       {[](ListDesk& d) { d.list->SetSelectedRow(500); }, [](ListDesk& d) { d.list->SetSelectedRow(100); }},
       100, 100, {500, 100}},
      {"out of range and the same row are ignored",
       {[](ListDesk& d) { d.list->SetSelectedRow(3); }, [](ListDesk& d) { d.list->SetSelectedRow(3); },
        [](ListDesk& d) { d.list->SetSelectedRow(-1); }, [](ListDesk& d) { d.list->SetSelectedRow(1000); }},
       3, 0, {3}},
      {"Down from none selects row 0, Up stops there",
       {[](ListDesk& d) { d.Click(150, d.RowY(0)); }, [](ListDesk& d) { d.list->SetSelection(-1); },
        [](ListDesk& d) { d.Type({40, 38, 38}); }},
       0, 0, {0, 0}},
      {"Down at the last row stays",
       {[](ListDesk& d) { d.list->SetSelectedRow(999); }, [](ListDesk& d) { d.Click(150, d.RowY(995)); },
        [](ListDesk& d) { d.Type({40, 40, 40, 40, 40}); }},
       999, 990, {999, 995, 996, 997, 998, 999}},
      {"Down past the page scrolls one row",
       {[](ListDesk& d) { d.Click(150, d.RowY(9)); }, [](ListDesk& d) { d.Type({40}); }},
       10, 1, {9, 10}},
      {"a click while scrolled picks the row under the pointer",
       {[](ListDesk& d) { d.list->ScrollBar()->SetPosition(300); }, [](ListDesk& d) { d.Click(150, d.RowY(304)); }},
       304, 300, {304}},
      // Columns are 160 wide: right of them lies outside the rows.
      {"a click right of the columns clears without an event",
       {[](ListDesk& d) { d.list->SetSelectedRow(4); }, [](ListDesk& d) { d.Click(270, d.RowY(4)); }},
       -1, 0, {4}},
  };
  for (const Row& r : rows) {
    ListDesk d(1000);
    for (const Step& s : r.steps) s(d);
    EXPECT_EQ(d.list->SelectedRow(), r.selected) << r.name;
    EXPECT_EQ(d.list->TopRow(), r.top) << r.name;
    EXPECT_EQ(d.list->ScrollBar()->Position(), r.top) << r.name;
    EXPECT_EQ(d.changes, r.changes) << r.name;
  }
}

TEST(D2DListView, EnterClicksAndEmptyListsIgnoreKeys) {
  ListDesk d(3);
  d.Click(150, d.RowY(1));
  const int afterClick = d.clicks;
  d.Key(13);
  EXPECT_EQ(d.clicks, afterClick + 1) << "Enter on a row";
  EXPECT_FALSE(d.list->ScrollBar()->Visible()) << "three rows fit";
  // Below the last row: the selection goes, no event.
  d.Click(150, d.RowY(5));
  EXPECT_EQ(d.list->SelectedRow(), -1);
  EXPECT_EQ(d.changes, (std::vector<int32_t>{1}));
  d.list->SetRowCount(0);
  const int before = d.clicks;
  d.Type({40, 13});
  EXPECT_EQ(d.clicks, before) << "no rows: Enter fires nothing";
  EXPECT_EQ(d.list->SelectedRow(), -1);
}

TEST(D2DListView, RowCheckBoxesFollowTheScrolledRows) {
  ListDesk d(1000, lvCheckBoxes);
  ASSERT_EQ(d.list->CheckBoxes().size(), 1000u);
  auto box = [&](int32_t r) { return d.list->CheckBoxes()[size_t(r)]; };
  // Centred in the row: 5 - 6 rounds away from zero to -1.
  EXPECT_EQ(box(0)->GetBoundsRect(), (TD2DRect{4, 1, 16, 13}));
  EXPECT_TRUE(box(9)->Visible());
  EXPECT_FALSE(box(10)->Visible());
  d.list->SetSelectedRow(500);
  ASSERT_EQ(d.list->TopRow(), 491);
  for (int32_t r : {490, 501}) EXPECT_FALSE(box(r)->Visible()) << r;
  for (int32_t r : {491, 500}) EXPECT_TRUE(box(r)->Visible()) << r;
  EXPECT_EQ(box(491)->Top(), 1);
  EXPECT_EQ(box(495)->Top(), 41);
  EXPECT_FALSE(box(0)->Visible()) << "the first rows' boxes no longer sit over the list";
  // A click on the box of row 495 toggles that row's box only.
  d.Click(108, d.RowY(495));
  EXPECT_EQ(d.checks, (std::vector<int32_t>{495}));
  EXPECT_TRUE(d.list->GetRowChecked(495));
  EXPECT_FALSE(d.list->GetRowChecked(0));
  EXPECT_EQ(d.list->SelectedRow(), 500) << "the box took the click, not the list";
  d.list->SetRowChecked(7, true);
  EXPECT_EQ(d.checks.size(), 1u) << "setting fires nothing";
  // A new row count recreates every box unchecked.
  d.list->SetRowCount(999);
  EXPECT_FALSE(d.list->GetRowChecked(495));
  EXPECT_EQ(d.list->GetCell(0, 495), "r495") << "cells of the remaining rows stay";
}

TEST(D2DListView, AScrolledListRefilledWithFiveRows) {
  ListDesk d(1000, lvCheckBoxes | lvHeader | lvRowLines | lvColLines);
  d.list->SetSelectedRow(985);
  ASSERT_EQ(d.list->TopRow(), 977);
  d.list->SetRowCount(5);
  EXPECT_EQ(d.list->TopRow(), 0);
  EXPECT_EQ(d.list->ScrollBar()->Max(), 0);
  EXPECT_EQ(d.list->SelectedRow(), -1) << "the selected row is gone";
  EXPECT_FALSE(d.list->ScrollBar()->Visible());
  for (TD2DCheckBox* b : d.list->CheckBoxes()) EXPECT_TRUE(b->Visible());
  d.list->BuildVertices(0, 0);
  EXPECT_EQ(d.list->BandVertices().size(), 6u) << "the header band only";
  // Two column lines, a line under the header and under each of 5 rows.
  EXPECT_EQ(d.list->LineVertices().size(), 2u * (2 + 6));
  d.list->Spy->Calls.clear();
  d.list->PaintText(0, 0);
  EXPECT_EQ(d.list->Spy->Calls.size(), 2u * 6) << "titles and 5 rows of 2 columns";
}

TEST(D2DListView, BandsLinesAndTextsAtTheScreenOrigin) {
  ListDesk d(30, lvHeader | lvRowLines | lvColLines);
  d.list->SetColumnTitle(0, "A");
  d.list->SetColumnTitle(1, "B");
  d.list->SetSelectedRow(12);  // page of 9 below the header: top row 4
  ASSERT_EQ(d.list->TopRow(), 4);
  d.list->BuildVertices(10, 20);
  const std::vector<TD2DVertex>& b = d.list->BandVertices();
  ASSERT_EQ(b.size(), 12u);
  auto box = [](const TD2DVertex* v) {
    float l = v[0].x, t = v[0].y, r = v[0].x, bt = v[0].y;
    for (int i = 1; i < 6; ++i) l = std::min(l, v[i].x), r = std::max(r, v[i].x), t = std::min(t, v[i].y),
                                bt = std::max(bt, v[i].y);
    return std::vector<float>{l, t, r, bt};
  };
  // Quads are shifted half a pixel; header at (12, 22) 196 x 10, the
  // selection one pixel inset under the row line.
  EXPECT_EQ(box(&b[0]), (std::vector<float>{11.5f, 21.5f, 207.5f, 31.5f}));
  EXPECT_EQ(b[0].color, d.list->HeaderColor);
  EXPECT_EQ(box(&b[6]), (std::vector<float>{11.5f, 22 + 9 * 10 + 1 - 0.5f, 207.5f, 22 + 10 * 10 - 0.5f}));
  EXPECT_EQ(b[6].color, d.list->SelectionColor);
  const std::vector<TD2DVertex>& l = d.list->LineVertices();
  // Column lines at 12 + 60 and 12 + 160, cut at the bottom edge; then a
  // line under each of the 10 rows that reach into the view.
  ASSERT_EQ(l.size(), 2u * (2 + 11));
  EXPECT_EQ(l[0].x, 72.0f);
  EXPECT_EQ(l[2].x, 172.0f);
  EXPECT_EQ(l[1].y, 20.0f + 104 + 1);
  EXPECT_EQ(l[4].y, 32.0f);
  d.list->Spy->Calls.clear();
  d.list->PaintText(10, 20);
  const Strings& calls = d.list->Spy->Calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "Text FF000000 14 22 A");
  EXPECT_EQ(calls[1], "Text FF000000 14 32 r4");
  EXPECT_EQ(calls.back(), "Text FF000000 74 122 ");
  EXPECT_EQ(calls.size(), 2u * 11) << "title and the rows that reach into the view";
  d.list->SetEnabled(false);
  d.list->Spy->Calls.clear();
  d.list->PaintText(10, 20);
  EXPECT_EQ(d.list->Spy->Calls[0], "Text 00000000 14 22 A");
}

TEST(D2DListView, StyleAndRowHeightFallback) {
  TWithSpyFont<TD2DListView> l;
  EXPECT_EQ(l.SelectedRow(), -1);
  EXPECT_TRUE(l.ControlOptions() & coFocusable);
  EXPECT_FALSE(l.ControlOptions() & coDblClicks);
  EXPECT_EQ(l.Margins(), (TD2DRect{2, 2, 2, 2}));
  EXPECT_EQ(l.Color1(), 0xFFFFFFFFu);
  TCheckBoxStyle box;
  TListViewStyle s;
  s.CheckBoxStyle = &box;
  s.TextColor = 0xD8000000u;
  s.GridColor = 0xFF9D9D9Du;
  s.ListViewOptions = 14;
  s.RowHeight = 17;
  l.ApplyStyle(s);
  EXPECT_EQ(l.RowHeight(), 17);
  EXPECT_EQ(l.HeaderRows(), 1);
  EXPECT_EQ(l.CheckBoxStyle, &box) << "kept by reference";
  s.RowHeight = 0;  // a style without a row height keeps the font's
  l.ApplyStyle(s);
  EXPECT_EQ(l.RowHeight(), 10);
  l.SetRowHeight(-3);
  EXPECT_EQ(l.RowHeight(), 10);
  l.SetBounds(0, 0, 100, 100);
  l.SetRowCount(50);
  EXPECT_EQ(l.PageSize(), 9);
}

}  // namespace
