// The GUI style record: its references into itself, and widgets styled
// from a record that is then copied or changed.
#include <gtest/gtest.h>

#include <memory>

#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_widget_desk.h"

namespace {

TEST(D2DGUIStyle, ReferencesPointIntoTheFilledRecord) {
  auto style = std::make_unique<TD2DGUIStyle>();
  style->ComboBox.ListStyle = &style->ListView;
  style->ListView.CheckBoxStyle = &style->CheckBox;
  style->ListView.ScrollBarStyle = &style->ScrollBar;
  style->ImageViewer.ScrollBarStyle = &style->ScrollBar;
  style->CheckBox.BoxWidth = style->CheckBox.BoxHeight = 11;
  style->ListView.ListViewOptions = lvCheckBoxes;
  style->ListView.RowHeight = 17;
  const TD2DGUIStyle copy = *style;
  EXPECT_EQ(copy.ComboBox.ListStyle, &style->ListView) << "a copy keeps pointing into the filled record";

  TD2DControl parent(nullptr, nullptr, nullptr);
  TD2DListView* list = nullptr;
  CreateD2DListView(list, &parent, 0, 0, 200, 100, style->ListView);
  list->SetRowCount(3);
  ASSERT_EQ(list->CheckBoxes().size(), 3u);
  EXPECT_EQ(list->CheckBoxes()[0]->Width(), 11);
  // The list reads its check box style again when its rows change.
  style->CheckBox.BoxWidth = 14;
  list->SetRowCount(4);
  EXPECT_EQ(list->CheckBoxes()[0]->Width(), 14);

  TD2DComboBox* combo = nullptr;
  CreateD2DComboBox(combo, &parent, 0, 0, 100, 20, nullptr, style->ComboBox);
  EXPECT_EQ(combo->DropList()->RowHeight(), 17);
  EXPECT_EQ(combo->DropList()->ListViewOptions(), 0);
  TD2DTrackBar* track = nullptr;
  style->TrackBarVertical.ThumbWidth = 9;
  CreateD2DTrackBar(track, &parent, 0, 0, 20, 100, tbVertical, style->TrackBarVertical);
  EXPECT_EQ(track->Thumb->Width(), 9);
  // Applying a sub-record twice gives what the first time gave.
  TD2DEditBox* edit = nullptr;
  style->EditBox.SelectionColor = 0xFF112233u;
  style->EditBox.Cursor = -4;
  CreateD2DEditBox(edit, &parent, 0, 0, 100, 20, style->EditBox);
  edit->ApplyStyle(style->EditBox);
  EXPECT_EQ(edit->SelectionColor, 0xFF112233u);
  EXPECT_EQ(edit->Cursor(), -4);
  EXPECT_EQ(edit->FontName(), "") << "an empty name: the font manager's default font";
  // The widgets copied everything else: the record may go once the list
  // views are gone.
  delete list;
  delete combo;
  style.reset();
  EXPECT_EQ(track->Thumb->Width(), 9);
}

}  // namespace
