// Combo boxes on a desktop: opening by click, keys in the open list,
// Escape and reopening, the drop button's close-and-stay-closed press,
// choosing a row again after SetItemIndex(-1), and freeing the window
// while the list is open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "overlaygui/d2d_combo_box.h"
#include "overlaygui/d2d_widget_desk.h"

namespace {

// A combo box at (100, 100) of 120 x 20 with a drop button 16 wide and a
// list of 10-pixel rows, ten items "item0" to "item9".
struct ComboDesk : TWidgetDesk {
  // The combo style keeps only a pointer to this, so it lives in the desk beside the combo box
  // instead of in the constructor.
  TListViewStyle listStyle;
  TComboBoxStyle style;
  TD2DComboBox* combo = nullptr;
  std::vector<int32_t> changes;
  int clicks = 0;
  // The change handler reads the index back from the combo box, which works because SetItemIndex
  // stores the new index before it fires OnChange. The items go in after creation, since the list
  // rows are built from Items at each opening.
  explicit ComboDesk(int32_t Items = 10) {
    listStyle.RowHeight = 10;
    listStyle.Panel.Margins = {1, 1, 1, 1};
    // Set on purpose although a drop list shows neither: ApplyStyle must reset the list's options
    // to 0 after applying this style, and the first test checks that.
    listStyle.ListViewOptions = lvHeader | lvRowLines;
    style.DropButtonWidth = 16;
    style.DropButtonHeight = 20;
    style.ListStyle = &listStyle;
    style.ReadOnly = true;
    CreateD2DComboBox(combo, form, 100, 100, 120, 20, [this](TD2DControl*) { changes.push_back(combo->ItemIndex()); },
                      style);
    combo->OnClick = [this](TD2DControl*, uint8_t) { ++clicks; };
    for (int32_t i = 0; i < Items; ++i) combo->Items.push_back("item" + std::to_string(i));
    Frame();
  }
  // In the box's own coordinates this is (50, 10), inside the edit box's columns 0 to 103.
  void ClickEdit() {
    Click(150, 110);
    Frame();
  }
  // Local x is 110, past the edit box and inside the button, which spans 103 to 119.
  void ClickButton() {
    Click(210, 110);
    Frame();
  }
  // Client y of a list row when open (the form sits 20 below the box, the
  // list's margin is 1).
  static int32_t RowY(int32_t Row) { return 100 + 20 + 1 + Row * 10 + 5; }
};

TEST(D2DComboBox, OpensOnAClickAndChoosesWithKeys) {
  ComboDesk d;
  // With zero margins the edit box gets 120 - 16 = 104 columns. The button starts at 104 - 1 =
  // 103, sharing one column with it, and so ends at 119.
  EXPECT_EQ(d.combo->EditBox->GetBoundsRect(), (TD2DRect{0, 0, 104, 20}));
  EXPECT_EQ(d.combo->DropButton->GetBoundsRect(), (TD2DRect{103, 0, 119, 20}));
  EXPECT_EQ(d.combo->DropList()->ListViewOptions(), 0) << "no header, grid or check boxes";
  d.ClickEdit();
  ASSERT_TRUE(d.combo->IsOpen());
  // Ten items are capped at DropDownCount, 7 rows of 10 pixels, plus a margin of 1 above and
  // below: 72 high. The width is the box's 120 plus 1.
  EXPECT_EQ(d.combo->DropForm()->GetBoundsRect(), (TD2DRect{0, 20, 121, 20 + 7 * 10 + 2}));
  EXPECT_TRUE(d.combo->DropList()->Focused());
  EXPECT_EQ(d.combo->DropList()->SelectedRow(), -1);
  // From index -1, down gives 0, down again 1, and up returns to 0.
  d.Type({40, 40, 38});
  EXPECT_EQ(d.changes, (std::vector<int32_t>{0, 1, 0}));
  // The click that opened the list is not counted: it went to the edit box's own OnClick. The
  // three come from SetItemIndex, which calls Click on the combo box for each change.
  EXPECT_EQ(d.clicks, 3) << "each change also clicks";
  EXPECT_EQ(d.combo->Text(), "item0");
  EXPECT_EQ(d.combo->EditBox->Text(), "item0");
  d.Key(13);
  EXPECT_FALSE(d.combo->IsOpen()) << "Enter gives the focus back, which closes";
  EXPECT_TRUE(d.combo->Focused());
  d.ClickEdit();
  ASSERT_TRUE(d.combo->IsOpen());
  EXPECT_EQ(d.combo->DropList()->SelectedRow(), 0) << "opens on the chosen item";
  // Row 5 has its middle at y = 100 + 20 + 1 + 50 + 5 = 176.
  d.Click(150, ComboDesk::RowY(5));
  d.Frame();
  EXPECT_EQ(d.combo->ItemIndex(), 5);
  EXPECT_FALSE(d.combo->IsOpen()) << "a click on a row chooses and closes";
}

// The second and third rows depend on the press handler: it saves whether the list was open, so
// the click that follows closes instead of reopening. That click also clears the saved flag, which
// lets the third one open the list.
TEST(D2DComboBox, OpeningAndClosing) {
  using Step = std::function<void(ComboDesk&)>;
  struct Row {
    const char* name;
    std::vector<Step> steps;
    bool open;
  } rows[] = {
      {"the drop button opens", {[](ComboDesk& d) { d.ClickButton(); }}, true},
      {"the drop button closes it again and it stays closed",
       {[](ComboDesk& d) { d.ClickButton(); }, [](ComboDesk& d) { d.ClickButton(); }}, false},
      {"the next click opens it again",
       {[](ComboDesk& d) { d.ClickButton(); }, [](ComboDesk& d) { d.ClickButton(); },
        [](ComboDesk& d) { d.ClickButton(); }},
       true},
      {"Escape hides it", {[](ComboDesk& d) { d.ClickEdit(); }, [](ComboDesk& d) { d.Key(27); }}, false},
      {"one click after Escape reopens it",
       {[](ComboDesk& d) { d.ClickEdit(); }, [](ComboDesk& d) { d.Key(27); }, [](ComboDesk& d) { d.Frame(); },
        [](ComboDesk& d) { d.ClickEdit(); }},
       true},
      {"a click elsewhere closes it", {[](ComboDesk& d) { d.ClickEdit(); }, [](ComboDesk& d) { d.Click(400, 400); }},
       false},
      {"a disabled box does not open",
       {[](ComboDesk& d) { d.combo->SetEnabled(false); }, [](ComboDesk& d) { d.ClickEdit(); }}, false},
  };
  for (const Row& r : rows) {
    // A new desk for each row, so that no open form or saved press state carries over to the next.
    ComboDesk d;
    for (const Step& s : r.steps) s(d);
    // Some rows end without a frame. IsOpen must still be false there, because hiding the form is
    // enough for it; leaving the tree can wait for the next simulate pass.
    EXPECT_EQ(d.combo->IsOpen(), r.open) << r.name;
    if (r.open) {
      EXPECT_TRUE(d.combo->DropList()->Focused()) << r.name;
    }
  }
}

TEST(D2DComboBox, TheOldRowCanBeChosenAgainAfterAnEmptyIndex) {
  ComboDesk d;
  d.combo->SetItemIndex(3);
  d.combo->SetItemIndex(3);  // the same index fires nothing
  EXPECT_EQ(d.changes, (std::vector<int32_t>{3}));
  // Changes only what the edit box shows. The combo box's own text stays "item3", which the next
  // call writes back even though the index is unchanged.
  d.combo->EditBox->SetText("typed");
  d.combo->SetItemIndex(3);
  EXPECT_EQ(d.combo->EditBox->Text(), "item3") << "the edit box is rewritten in every case";
  d.combo->SetItemIndex(-1);
  EXPECT_EQ(d.combo->Text(), "");
  d.combo->SetItemIndex(42);  // not an item: ignored
  EXPECT_EQ(d.combo->ItemIndex(), -1);
  d.ClickEdit();
  ASSERT_TRUE(d.combo->IsOpen());
  EXPECT_EQ(d.combo->DropList()->SelectedRow(), -1) << "no row stays highlighted";
  // This counts as a change only because opening set the list's selection to -1. Had row 3 stayed
  // selected, clicking it would report nothing.
  d.Click(150, ComboDesk::RowY(3));
  EXPECT_EQ(d.combo->ItemIndex(), 3);
  EXPECT_EQ(d.changes, (std::vector<int32_t>{3, -1, 3}));
}

TEST(D2DComboBox, EmptyListsAndTextsNotAmongTheItems) {
  ComboDesk d(0);
  d.ClickEdit();
  ASSERT_TRUE(d.combo->IsOpen());
  // No rows, so the height is 0 * 10 + 1 + 1.
  EXPECT_EQ(d.combo->DropForm()->Height(), 2) << "only the list's margins";
  // Down is limited to count - 1, here -1, which equals the current index, so nothing changes.
  d.Key(40);
  EXPECT_EQ(d.combo->ItemIndex(), -1);
  d.Key(27);
  d.combo->Items = {"a", "b"};
  d.combo->SetItemIndex(1);
  // Index 1 is still in range and the text is still "b". Opening looks the text up among the items
  // instead of trusting the index, so it selects nothing.
  d.combo->Items = {"x", "y"};  // the owner refilled the items
  d.Frame();
  d.ClickEdit();
  EXPECT_EQ(d.combo->DropList()->SelectedRow(), -1) << "the text is no item";
}

// The focus is in the drop list when its owner goes. The input sent afterwards must not reach the
// freed controls; the click at y = 130 lands where row 0 was.
TEST(D2DComboBox, FreeingTheWindowOrTheBoxWhileTheListIsOpen) {
  {
    ComboDesk d;
    d.ClickEdit();
    ASSERT_TRUE(d.combo->IsOpen());
    delete d.form;  // the window goes with the list open
    d.form = nullptr;
    d.Click(150, 130);
    d.Type({40, 13, 27});
    d.Frame();
  }
  {
    ComboDesk d;
    d.ClickEdit();
    // Here the window stays, and the box has to leave its parent by itself while its drop form is
    // still attached to it.
    delete d.combo;
    d.Type({40, 13});
    d.Click(150, 130);
    d.Frame();
  }
}

}  // namespace
