// The overlay message box and the timed note on an 800 × 600 desktop with
// the shipped Arial font on the recording device: layout, buttons and
// their results, Escape, wrapping, placement near the edges and the
// count-down of a note.
#include "overlaygui/d2d_msg_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/loop/window_messages.h"
#include "foundation/message_dlg.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_label.h"

namespace {

class D2DMsgBox : public testing::Test {
 protected:
  void SetUp() override {
    Rig.Create();
    Desk.SetBounds(0, 0, 800, 600);
    Desk.CreateDeviceObjectsTree();
    Frame.RealDT = 0.5f;
    Desk.StartSimulationTree(Frame);
    Style.Window.Margins = {6, 20, 6, 34};
    Style.Window.FontName = "Arial10";
    Style.Window.Color1 = 0x11111111u, Style.Window.Color2 = 0x22222222u;
    Style.Window.Color3 = 0x33333333u, Style.Window.Color4 = 0x44444444u;
    Style.Label.FontName = "Arial10";
  }
  void TearDown() override { SetFontFolder("", "Trebuchet MS10"); }

  TD2DMsgBox* Box() const {
    for (int32_t i = Desk.ChildCount() - 1; i >= 0; --i)
      if (auto* b = dynamic_cast<TD2DMsgBox*>(Desk.GetChild(i))) return b;
    return nullptr;
  }
  std::vector<TD2DImageButton*> Buttons(TD2DMsgBox* B) const {
    std::vector<TD2DImageButton*> out;
    for (int32_t i = 0; i < B->ChildCount(); ++i)
      if (auto* b = dynamic_cast<TD2DImageButton*>(B->GetChild(i))) out.push_back(b);
    return out;
  }
  void Step() { Desk.SimulateTree(Frame); }
  void Click(int32_t X, int32_t Y) {
    for (uint32_t m : {uint32_t(WM_MOUSEMOVE), uint32_t(WM_LBUTTONDOWN), uint32_t(WM_LBUTTONUP)}) {
      TMessage msg{m, m == WM_LBUTTONDOWN ? uintptr_t(MK_LBUTTON) : 0, PointLParam(X, Y), 0};
      Desk.MouseMessage(msg);
    }
  }
  void ClickOn(TD2DControl* C) {
    const TD2DPoint p = C->ClientToScreen({C->Width() / 2, C->Height() / 2});
    Click(p.X, p.Y);
  }
  void Escape() {
    TMessage down{WM_KEYDOWN, 27, KeyLParam(1, 0, false, false, false, false), 0};
    Desk.KeyMessage(down);
  }
  // Asks with Buttons; the results every close delivers land in Results.
  TD2DMsgBox* Ask(uint16_t Buttons, const std::string& Text = "Are you sure to stop the simulation?",
                  uint8_t Type = 3, const std::string& Caption = "") {
    D2DMessageDlg(&Desk, Caption, Text, Type, Buttons,
                  [this](TD2DControl* Sender) {
                    Results.push_back(static_cast<TD2DMsgBox*>(Sender)->ModalResult());
                  },
                  Style);
    return Box();
  }
  int32_t TextWidth(const std::string& T) {
    int32_t w = 0, h = 0;
    Box()->TextLabel()->Font()->MeasureText(T, false, w, h);
    return w;
  }

  // The shipped fonts, from before the desktop takes its default font.
  struct TFonts {
    TFonts() { SetFontFolder(std::string(KV_SOURCE_DIR) + "/content/resource/fonts", "Arial10"); }
  } Fonts;
  TDeviceRig Rig;
  TD2DDesktop Desk{&Rig.D3D, nullptr, nullptr};
  TSimInfo Frame{};
  TD2DGUIStyle Style;
  std::vector<int32_t> Results;
};

TEST_F(D2DMsgBox, AQuestionIsAModalCentredBoxWithItsButtonsInARowEndingAtTheRightMargin) {
  TD2DMsgBox* box = Ask(mbtYes | mbtNo | mbtHelp);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Desk.ModalFormCount(), 1);
  EXPECT_EQ(box->Caption, "Confirm");
  EXPECT_EQ(box->Width(), 320) << "a short text still gets the smallest box";
  EXPECT_EQ(box->Height(), 100);
  EXPECT_EQ(box->Left(), (800 - 320) / 2);
  EXPECT_EQ(box->Top(), (600 - 100) / 2);
  const std::vector<TD2DImageButton*> b = Buttons(box);
  ASSERT_EQ(b.size(), 3u);
  const char* captions[] = {"&Yes", "&No", "&Help"};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(b[k]->Caption, captions[k]);
    EXPECT_EQ(b[k]->Left(), 320 - 6 - int32_t(3 - k) * 76) << k;
    EXPECT_EQ(b[k]->Top(), 100 - 34);
    EXPECT_EQ(b[k]->Width(), 76);
    EXPECT_EQ(b[k]->Height(), 24);
  }
  EXPECT_EQ(box->TextLabel()->Caption, "Are you sure to stop the simulation?");
  EXPECT_EQ(box->TextLabel()->Left(), 10);
  EXPECT_EQ(box->TextLabel()->Top(), 20 + 10);
}

TEST_F(D2DMsgBox, EachWayOfClosingGivesItsResultOnceAndFreesTheBox) {
  struct TCase {
    const char* Name;
    uint16_t Buttons;
    int32_t Pressed;  // index of the button clicked; -1 Escape
    int32_t Result;
  };
  const TCase cases[] = {
      {"Yes", mbtYes | mbtNo, 0, 6},          {"No", mbtYes | mbtNo, 1, 7},
      {"Escape", mbtYes | mbtNo, -1, 2},      {"Help", mbtOK | mbtHelp, 1, 0},
      {"OK", mbtOK, 0, 1},                    {"Yes to all", mbtNoToAll | mbtYesToAll, 1, 10},
      {"Retry", mbtAbort | mbtRetry | mbtIgnore, 1, 4}, {"no buttons, Escape", 0, -1, 2},
  };
  for (const TCase& c : cases) {
    Results.clear();
    TD2DMsgBox* box = Ask(c.Buttons);
    ASSERT_NE(box, nullptr) << c.Name;
    if (c.Pressed < 0)
      Escape();
    else
      ClickOn(Buttons(box)[size_t(c.Pressed)]);
    EXPECT_EQ(Results, std::vector<int32_t>{c.Result}) << c.Name;
    Step();
    EXPECT_EQ(Box(), nullptr) << c.Name << ": freed by the desktop";
    EXPECT_EQ(Desk.ModalFormCount(), 0) << c.Name;
  }
  // Without a handler the box still closes.
  D2DMessageDlg(&Desk, "", "x", 0, mbtOK, nullptr, Style);
  ClickOn(Buttons(Box())[0]);
  Step();
  EXPECT_EQ(Box(), nullptr);
}

TEST_F(D2DMsgBox, CaptionsFollowTheKindAndACustomBoxShowsItsOwnEvenEmpty) {
  const std::pair<uint8_t, const char*> kinds[] = {{0, "Warning"}, {1, "Error"}, {2, "Information"}, {3, "Confirm"}};
  for (auto [type, caption] : kinds) {
    EXPECT_EQ(Ask(mbtOK, "x", type, "ignored")->Caption, caption);
    Escape();
    Step();
  }
  EXPECT_EQ(Ask(mbtOK, "x", kD2DMsgCustom, "Mine")->Caption, "Mine");
  Escape();
  Step();
  EXPECT_EQ(Ask(mbtOK, "x", kD2DMsgCustom, "")->Caption, "");
}

TEST_F(D2DMsgBox, ALongTextWrapsAtThreeQuartersOfTheDesktopAndIsShownVerbatim) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "%s %n word ";
  TD2DMsgBox* box = Ask(mbtOK, text);
  const int32_t wrap = 800 * 3 / 4 - 2 * 10;
  ASSERT_GT(TextWidth(text), wrap);
  TD2DLabel* label = box->TextLabel();
  EXPECT_EQ(label->Caption, text) << "no format is applied";
  EXPECT_TRUE(label->WordWrap);
  EXPECT_LE(label->Width(), wrap);
  EXPECT_GT(label->Width(), wrap - TextWidth("%s %n word "));
  EXPECT_GT(label->Height(), 3 * 10) << "several lines";
  EXPECT_EQ(box->Width(), label->Width() + 20);
  EXPECT_EQ(box->Height(), label->Height() + 20 + 34 + 10 + 10);
  EXPECT_EQ(box->Left(), (800 - box->Width()) / 2);
}

TEST_F(D2DMsgBox, ATimedNoteStandsNearItsPointCountsDownOnFramesAndClosesOnAClick) {
  D2DShowTimedMessage(&Desk, "Mooring speed exceeded", 100, 2.0f, 580, Style);
  TD2DMsgBox* note = Box();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(Desk.ModalFormCount(), 0) << "a note is not modal";
  EXPECT_TRUE(Buttons(note).empty());
  EXPECT_EQ(note->Left(), 100);
  EXPECT_EQ(note->Top(), 580) << "near the bottom edge it is not moved";
  EXPECT_EQ(note->Width(), TextWidth("Mooring speed exceeded") + 10) << "as small as its text";
  EXPECT_EQ(note->Color1(), 0x11111111u);
  EXPECT_EQ(note->Color4(), 0x44444444u);
  EXPECT_FALSE(note->FormOptions() & foSizeable);
  // 2 s at 0.5 s a frame: still there after four frames, gone after five.
  for (int i = 0; i < 4; ++i) Step();
  ASSERT_EQ(Box(), note);
  Step();
  Step();
  EXPECT_EQ(Box(), nullptr);

  // Near the right edge it is moved left to end at the edge.
  D2DShowTimedMessage(&Desk, "Mooring speed exceeded", 790, 2.0f, 10, Style);
  note = Box();
  EXPECT_EQ(note->Left() + note->Width(), 800);
  // A click on its text closes it at once.
  ClickOn(note->TextLabel());
  Step();
  EXPECT_EQ(Box(), nullptr);
}

}  // namespace
