// The chat window on an 800 × 600 desktop with the shipped Arial font on
// the recording device: its lines against the plain backward cut, the
// edge cases of long words and long names, expiry, typing and sending,
// and keeping inside the desktop.
#include "simulator/d2d_frm_chat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/loop/window_messages.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_edit_box.h"

namespace {

// Holds a recording device, an 800 × 600 desktop and the chat window under test. The members are
// built in the order they are declared, and the set-up leans on that order: the font folder first,
// then the device, then the desktop that takes the device's address.
class D2DFormChat : public testing::Test {
 protected:
  void SetUp() override {
    Rig.Create();
    Desk.SetBounds(0, 0, 800, 600);
    Desk.CreateDeviceObjectsTree();
    // The length of a simulation step in seconds. The expiry test changes it before each step to
    // make time pass without waiting.
    Frame.RealDT = 1.0f;
    Desk.StartSimulationTree(Frame);
    Chat = new TD2DFormChat(&Desk);
    Chat->SetParent(&Desk);
  }
  // The font folder is set through a free function, so the choice would otherwise outlast this
  // fixture.
  void TearDown() override { SetFontFolder("", "Trebuchet MS10"); }
  // The width in pixels of T in the window's own font; an empty text counts as 0 without being
  // measured.
  int32_t W(const std::string& T) const {
    int32_t w = 0, h = 0;
    if (!T.empty()) Chat->Font()->MeasureText(T, false, w, h);
    return w;
  }
  // The cut as a reader of the rule would write it: from the whole rest,
  // back blank by blank until the line fits.
  std::vector<std::string> Backward(std::string Rest, int32_t P, int32_t Indent) const {
    std::vector<std::string> lines;
    // Ten pixels of the window's width are kept from the text. Prefix, line and indent together
    // may fill the room exactly, since only a larger sum is cut.
    const int32_t room = Chat->Width() - 10;
    while (!Rest.empty()) {
      size_t n = Rest.size();
      std::string line = Rest;
      // Each pass drops the last word. The first --n steps off the blank the line now ends in, or
      // the inner loop would stop at the same place for ever. "one two three" is tried with 13, 8,
      // 4 and then 0 characters.
      while (n > 0 && P + W(line) + Indent > room) {
        --n;
        while (n >= 1 && Rest[n - 1] != ' ') --n;
        line = Rest.substr(0, n);
      }
      // Not even the first word fits. It is taken whole with its blank, or the whole rest where
      // there is no blank, so n is at least 1 again and the outer loop comes to an end.
      if (n == 0) {
        const size_t blank = Rest.find(' ');
        line = blank == std::string::npos ? Rest : Rest.substr(0, blank + 1);
        n = line.size();
      }
      lines.push_back(line);
      Rest.erase(0, n);
    }
    return lines;
  }
  void Key(uint16_t K) {
    TMessage down{WM_KEYDOWN, K, KeyLParam(1, 0, false, false, false, false), 0};
    Desk.KeyMessage(down);
  }
  // The cast keeps a character above 127 from being sign-extended into a wrong key value.
  void Char(char C) {
    TMessage m{WM_CHAR, uint8_t(C), KeyLParam(1, 0, false, false, false, false), 0};
    Desk.KeyMessage(m);
  }

  // The shipped fonts, from before the desktop takes its default font.
  struct TFonts {
    // A constructor is the only place that runs early enough: SetUp is called when Desk has
    // already been built.
    TFonts() { SetFontFolder(std::string(KV_SOURCE_DIR) + "/content/resource/fonts", "Arial10"); }
  } Fonts;
  TDeviceRig Rig;
  TD2DDesktop Desk{&Rig.D3D, nullptr, nullptr};
  TSimInfo Frame{};
  TD2DFormChat* Chat = nullptr;
};

TEST_F(D2DFormChat, LinesBreakAfterTheLastBlankThatFitsAsTheBackwardCutDoes) {
  // Ends in a blank, so that copies joined below keep "evening" and "the" apart.
  const std::string words = "the wind backs to the south west and freshens to a force five by the evening ";
  std::string long3;
  for (int i = 0; i < 3; ++i) long3 += words;
  const std::string wide(60, 'W');
  struct TCase {
    const char* Name;
    std::string Text, Prefix;
    int32_t Indent;
  };
  const TCase cases[] = {
      {"fits, trailing blanks kept", "hello there   ", "Ann: ", 0},
      {"three lines", long3, "Ann: ", 0},
      {"an indent", long3, "", 40},
      {"a first word wider than the room", wide + " and then some words", "Bob: ", 0},
      {"one wide word without blanks", wide + wide, "", 0},
      {"a name that leaves no room", "one two three", std::string(45, 'N') + ": ", 0},
      {"blanks in a row", "a  b   c    " + long3, "x: ", 0},
      {"formats shown as text", "%s %n %d %% " + words, "%s%n: ", 0},
  };
  for (const TCase& c : cases) {
    const std::vector<std::string> expected = Backward(c.Text, W(c.Prefix), c.Indent);
    EXPECT_EQ(Chat->CutLines(c.Text, W(c.Prefix), c.Indent), expected) << c.Name;
    std::string joined;
    for (const std::string& l : expected) joined += l;
    // Checks the lines of Backward; through the comparison above it holds for CutLines as well.
    EXPECT_EQ(joined, c.Text) << c.Name << ": nothing lost";
  }
  // From here the answers are written out, so a mistake shared by both cuts would still show.
  EXPECT_EQ(Chat->CutLines("hello there   ", W("Ann: "), 0), std::vector<std::string>{"hello there   "});
  const std::vector<std::string> three = Chat->CutLines(long3, W("Ann: "), 0);
  ASSERT_GT(three.size(), 2u);
  for (size_t i = 0; i + 1 < three.size(); ++i) EXPECT_EQ(three[i].back(), ' ') << i;
  EXPECT_EQ(Chat->CutLines(wide + wide, 0, 0), std::vector<std::string>{wide + wide});
  // The long name uses up the room, so each line falls back to a single word.
  EXPECT_EQ(Chat->CutLines("one two three", W(std::string(45, 'N') + ": "), 0),
            (std::vector<std::string>{"one ", "two ", "three"}));
}

TEST_F(D2DFormChat, EntriesStandTheirLifetimeOldestFirstAndTheEmptyWindowHides) {
  EXPECT_FALSE(Chat->Visible());
  Chat->AddMessage("Ann: ", "first", 0xFF000000u, 0);
  EXPECT_TRUE(Chat->Visible());
  // One entry of one line is as high as the font's line, its line gap and the row gap; 35 pixels
  // remain even with no entries.
  const int32_t line = Chat->Font()->GetLineHeight() + Chat->Font()->GetLineGap() + Chat->Font()->GetRowGap();
  EXPECT_EQ(Chat->Height(), line + 35);
  Frame.RealDT = 5.0f;
  Desk.SimulateTree(Frame);
  Chat->AddMessage("", "Bob has logged in", 0xFF0000C0u, 0);
  ASSERT_EQ(Chat->Messages().size(), 2u);
  EXPECT_EQ(Chat->Messages()[0]->Lines[0], "Bob has logged in") << "the newest first";
  EXPECT_EQ(Chat->Height(), 2 * line + 35);
  // 20 s after its arrival the first goes; the second 5 s later.
  for (int i = 0; i < 3; ++i) Desk.SimulateTree(Frame);
  // The first entry is now 5 + 3 × 5 = 20 s old and still stands: it goes only when its age passes
  // 20 s. These step lengths are exact in binary, so the sum is exactly 20.
  ASSERT_EQ(Chat->Messages().size(), 2u);
  Frame.RealDT = 1.5f;
  Desk.SimulateTree(Frame);
  ASSERT_EQ(Chat->Messages().size(), 1u);
  EXPECT_EQ(Chat->Messages()[0]->Prefix, "");
  EXPECT_EQ(Chat->Height(), line + 35);
  EXPECT_TRUE(Chat->Visible());
  // The step that took the first did not age the second: 5 s are left.
  Frame.RealDT = 5.0f;
  Desk.SimulateTree(Frame);
  // The second entry stands at 15 + 5 = 20 s, again exactly on the limit.
  ASSERT_EQ(Chat->Messages().size(), 1u);
  Frame.RealDT = 0.5f;
  Desk.SimulateTree(Frame);
  EXPECT_TRUE(Chat->Messages().empty());
  EXPECT_FALSE(Chat->Visible());
  EXPECT_EQ(Chat->Height(), 35);
}

TEST_F(D2DFormChat, EnterSendsTheTypedLineEvenEmptyAndClosesTheEditLine) {
  std::vector<std::string> sent;
  // The handler holds sent by reference, so nothing may be sent once this test has returned.
  Chat->OnSend = [&](TD2DFormChat* Sender, const std::string& Text) {
    EXPECT_EQ(Sender, Chat);
    sent.push_back(Text);
  };
  Chat->SetTyping(true);
  EXPECT_TRUE(Chat->Visible());
  EXPECT_TRUE(Chat->EditBox()->Visible());
  EXPECT_EQ(Desk.FocusedControl(), Chat->EditBox());
  for (char c : std::string("hi %s")) Char(c);
  Key(13);
  EXPECT_EQ(sent, std::vector<std::string>{"hi %s"});
  EXPECT_FALSE(Chat->Typing());
  EXPECT_FALSE(Chat->EditBox()->Visible());
  EXPECT_EQ(Chat->EditBox()->Text(), "");
  Chat->SetTyping(true);
  Key(13);
  EXPECT_EQ(sent, (std::vector<std::string>{"hi %s", ""}));
  // Nothing to show and not typing: the next step hides it.
  Desk.SimulateTree(Frame);
  EXPECT_FALSE(Chat->Visible());
}

TEST_F(D2DFormChat, AWindowMovedOutOfTheDesktopIsPushedBackInside) {
  Chat->AddMessage("", "x", 0xFF000000u, 0);
  // Both edges stick out: 590 plus a height of more than 35 passes 600, and 700 plus the window's
  // width passes 800.
  Chat->SetBounds(700, 590, Chat->Width(), Chat->Height());
  EXPECT_EQ(Chat->Left(), 800 - Chat->Width());
  EXPECT_EQ(Chat->Top(), 600 - Chat->Height());
  // Wider than the desktop, the window cannot fit at all; its left edge then wins and stands at 0.
  Chat->SetBounds(-20, -5, 900, Chat->Height());
  EXPECT_EQ(Chat->Left(), 0);
  EXPECT_EQ(Chat->Top(), 0);
  // A width of 10 is raised to the smallest one, 64.
  Chat->SetBounds(0, 0, 10, Chat->Height());
  EXPECT_EQ(Chat->Width(), 64);
}

}  // namespace
