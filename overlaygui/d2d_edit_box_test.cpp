// Edit boxes: keys, characters and the mouse as tables of input and the
// resulting text, caret and selection, with a font of 8 pixels per
// character in a box whose inner width holds 11 of them; overflow
// scrolling, the numeric view under a pinned locale, and the focus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_test_support.h"
#include "overlaygui/d2d_widget_desk.h"

namespace {

constexpr uint16_t Back = 8, Space = 32, End = 35, Home = 36, Left = 37, Right = 39, Del = 46, F5 = 116;

// An edit box at (100, 100) of 100 x 20 on an active form, focused.
struct EditDesk : TWidgetDesk {
  TWithSpyFont<TD2DEditBox>* box = new TWithSpyFont<TD2DEditBox>();
  explicit EditDesk(const std::string& Text = "") {
    box->SetBounds(100, 100, 100, 20);
    box->SetParent(form);
    box->SetText(Text);
    desk.FocusControl(box);
  }
  void Down(uint16_t K, uint8_t Shift = 0) { box->KeyDown(K, Shift); }
  void Chars(const std::string& S) {
    for (char c : S) Char(c);
  }
  std::string State() const {
    return box->Text() + "|" + std::to_string(box->CaretPos()) + "|" + std::to_string(box->SelStart()) + "-" +
           std::to_string(box->SelEnd());
  }
};

using Step = std::function<void(EditDesk&)>;
Step Keys(std::vector<uint16_t> Ks, uint8_t Shift = 0) {
  return [=](EditDesk& d) {
    for (uint16_t k : Ks) d.Down(k, Shift);
  };
}
Step Typed(std::string S) {
  return [=](EditDesk& d) { d.Chars(S); };
}
Step At(int32_t Caret) {
  return [=](EditDesk& d) {
    d.Down(Home);
    for (int32_t i = 0; i < Caret; ++i) d.Down(Right);
  };
}

TEST(D2DEditBox, KeysAndCharacters) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<Step> steps;
    std::string state;  // text|caret|selection
  } rows[] = {
      {"typing", "", {Typed("ab c")}, "ab c|4|4-4"},
      {"Ctrl+Left from the end, twice", "hello world", {Keys({Left}, ssCtrl)}, "hello world|6|6-6"},
      {"Ctrl+Left from a word's start", "hello world", {At(6), Keys({Left}, ssCtrl)}, "hello world|0|0-0"},
      {"Ctrl+Left from the middle of a word", "hello world", {At(8), Keys({Left}, ssCtrl)}, "hello world|6|6-6"},
      {"Ctrl+Right twice", "hello  world", {At(0), Keys({Right, Right}, ssCtrl)}, "hello  world|12|12-12"},
      {"Ctrl+Right to the next word", "hello  world", {At(2), Keys({Right}, ssCtrl)}, "hello  world|7|7-7"},
      {"Shift+End after Shift+Home selects everything", "hello",
       {Keys({Home}), Keys({Home}, ssShift), Keys({End}, ssShift)}, "hello|5|0-5"},
      {"Shift+Left twice", "hello", {Keys({Left, Left}, ssShift)}, "hello|3|3-5"},
      {"a key without Shift collapses", "hello", {Keys({Left, Left}, ssShift), Keys({Left})}, "hello|2|2-2"},
      {"typing over a selection replaces it", "hello",
       {Keys({Left, Left}, ssShift), Keys({'X'}), Typed("x")}, "helx|4|4-4"},
      {"Space over a selection", "hello", {Keys({Home}), Keys({Right}, ssShift), Keys({Space}), Typed(" ")},
       " ello|1|1-1"},
      {"an F-key deletes a selection", "hello", {Keys({Home}), Keys({End}, ssShift), Keys({F5})}, "|0|0-0"},
      {"Delete over a selection", "hello", {Keys({Left, Left}, ssShift), Keys({Del})}, "hel|3|3-3"},
      {"Backspace at 0 and Delete at the end", "hello", {Keys({Del}), Keys({Home, Back})}, "hello|0|0-0"},
      {"Backspace and Delete in the middle", "hello", {At(2), Keys({Back, Del})}, "hlo|1|1-1"},
      {"undefined Windows-1252 bytes are refused", "a", {Typed("\x81\x8D\x8F\x90\x9D\x01")}, "a|1|1-1"},
      {"the upper half types", "", {Typed("\x80\xE9\xFF")}, "\x80\xE9\xFF|3|3-3"},
      {"read-only takes no key", "ab", {[](EditDesk& d) { d.box->SetReadOnly(true); }, Keys({Back, Left}), Typed("x")},
       "ab|2|2-2"},
  };
  for (const Row& r : rows) {
    EditDesk d(r.text);
    for (const Step& s : r.steps) s(d);
    EXPECT_EQ(d.State(), r.state) << r.name;
  }
}

TEST(D2DEditBox, MouseSelectsCharactersAndWords) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::string state;
  } rows[] = {
      // Character i spans 101 + 8i ... : the caret goes before the first
      // character whose middle lies right of the pointer.
      {"click before the middle of a character", {[](EditDesk& d) { d.Click(100 + 1 + 8 * 2 + 3, 110); }},
       "ab cd  ef|2|2-2"},
      {"click after its middle", {[](EditDesk& d) { d.Click(100 + 1 + 8 * 2 + 5, 110); }}, "ab cd  ef|3|3-3"},
      {"click right of the last character", {[](EditDesk& d) { d.Click(195, 110); }}, "ab cd  ef|9|9-9"},
      {"drag to the left", {[](EditDesk& d) { d.Drag(100 + 1 + 8 * 5, 110, 100 + 2, 110); }}, "ab cd  ef|0|0-5"},
      {"drag to the right", {[](EditDesk& d) { d.Drag(100 + 1 + 8 * 1, 110, 100 + 1 + 8 * 4, 110); }},
       "ab cd  ef|4|1-4"},
      {"double click in a word", {[](EditDesk& d) { d.Click(100 + 1 + 8 * 4, 110); }, [](EditDesk& d) {
         d.box->DblClick();
       }},
       "ab cd  ef|9|3-5"},
      {"double click on the spaces selects the word before", {[](EditDesk& d) {
         d.Click(100 + 1 + 8 * 6, 110);
       },
                                                             [](EditDesk& d) { d.box->DblClick(); }},
       "ab cd  ef|9|3-5"},
      {"a read-only box still moves the caret",
       {[](EditDesk& d) { d.box->SetReadOnly(true); }, [](EditDesk& d) { d.Click(100 + 1 + 8, 110); }},
       "ab cd  ef|1|1-1"},
  };
  for (const Row& r : rows) {
    EditDesk d("ab cd  ef");
    for (const Step& s : r.steps) s(d);
    EXPECT_EQ(d.State(), r.state) << r.name;
  }
}

TEST(D2DEditBox, OverflowScrollsByWholeCharacters) {
  EditDesk d;
  d.Chars("abcdefghijklmnopqrstuvwxyz0123");  // 30 characters, 11 fit
  EXPECT_EQ(d.box->FirstVisible(), 19);
  d.Down(Home);
  EXPECT_EQ(d.box->FirstVisible(), 0);
  d.Down(End);
  EXPECT_EQ(d.box->FirstVisible(), 19) << "a jump of 4, then single steps";
  d.Down(Home);
  for (int i = 0; i < 12; ++i) d.Down(Right);
  EXPECT_EQ(d.box->FirstVisible(), 4) << "one step past the edge jumps 4";
  d.Down(Left, ssCtrl);
  EXPECT_EQ(d.box->FirstVisible(), 0) << "back at or before the first shown character";
  // The text drawn is the part from the first shown character that
  // reaches into the box.
  d.Down(End);
  d.box->Spy->Calls.clear();
  d.box->Paint(0, 0);
  EXPECT_EQ(d.box->Spy->Calls, (std::vector<std::string>{"Text FF000000 2 4 tuvwxyz0123"}));
  d.box->UpdateVertices(0, 0);
  EXPECT_FLOAT_EQ(d.box->CaretVertices()[0].x + 0.5f, 1 + 8 * 11) << "the caret after the last shown character";
}

TEST(D2DEditBox, ShorterTextAfterASelectionThenTyping) {
  EditDesk d("the quick brown fox jumps over");
  d.Down(Home);
  for (int i = 0; i < 20; ++i) d.Down(Right, ssShift);
  d.Down(End);
  d.Down(Left, ssShift);
  ASSERT_GT(d.box->FirstVisible(), 2);
  d.box->SetText("ab");
  EXPECT_EQ(d.State(), "ab|2|2-2");
  EXPECT_EQ(d.box->FirstVisible(), 2) << "no longer past the text's end";
  d.Down('C');
  d.Char('c');
  d.Down(Left, ssShift);
  d.Down(Del);
  EXPECT_EQ(d.State(), "ab|2|2-2");
  d.Down(Home);
  EXPECT_EQ(d.box->FirstVisible(), 0);
}

TEST(D2DEditBox, TooNarrowBoxesStillEndTheirLoops) {
  EditDesk d;
  d.box->SetBounds(100, 100, 4, 20);  // inner width -2
  d.Chars("abcdef");
  EXPECT_EQ(d.box->FirstVisible(), 6) << "stops at the caret";
  d.Down(Home);
  d.Down(End);
  EXPECT_EQ(d.box->FirstVisible(), 6);
}

TEST(D2DEditBox, NumbersUseTheLocaleAndBadTextFallsBack) {
  // The locale record is built at its first use in this program.
  setenv("LC_ALL", "C", 1);
  TD2DEditBox b(nullptr, nullptr, nullptr);
  b.SetValue(3.14159f);
  EXPECT_EQ(b.Text(), "3.14");
  EXPECT_FLOAT_EQ(b.GetValue(), 3.14f);
  b.Decimals = 0;
  b.SetValue(1234567.0f);
  EXPECT_EQ(b.Text(), "1234567");
  b.Decimals = 2;
  b.DefaultValue = 1.5f;
  b.SetText("abc");
  EXPECT_FLOAT_EQ(b.GetValue(), 1.5f);
  EXPECT_EQ(b.Text(), "1.50") << "rewritten from the default";
  b.SetText("");
  EXPECT_FLOAT_EQ(b.GetValue(), 1.5f);
}

TEST(D2DEditBox, FlagsFocusAndExit) {
  EditDesk d("x");
  EXPECT_TRUE(d.box->ControlOptions() & coTextInput);
  EXPECT_TRUE(d.box->ControlOptions() & coDblClicks);
  EXPECT_TRUE(d.box->TabStop());
  EXPECT_EQ(d.box->Margins(), (TD2DRect{1, 1, 1, 1}));
  int exits = 0;
  d.box->OnExit = [&](TD2DControl*) { ++exits; };
  auto* other = new TD2DEditBox(nullptr, nullptr, nullptr);
  other->SetBounds(100, 200, 100, 20);
  other->SetParent(d.form);
  EXPECT_TRUE(d.box->Focused());
  d.Click(150, 210);
  EXPECT_EQ(exits, 1);
  d.Click(150, 212);
  EXPECT_EQ(exits, 1) << "only a change of focus";
  d.Key(9);  // Tab back
  EXPECT_TRUE(d.box->Focused());
  d.Key(9);
  EXPECT_EQ(exits, 2);
}

}  // namespace
