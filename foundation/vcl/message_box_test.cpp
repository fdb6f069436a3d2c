/*
 * Checks the message box in two ways. Some tests build a form with CreateMessageForm and read its
 * controls, sizes and captions without showing it; others run it modally and compare the modal
 * result. A modal call does not return until the box closes, so the action that presses a key or
 * button is handed to WhenModal beforehand. Language and help handler belong to the whole process,
 * and the fixture resets both after each test.
 */
#include "foundation/vcl/message_box.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "foundation/texts_kv.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// Looks up by component name, which stays the same in every language, unlike the caption.
TButton* ButtonOf(TForm* form, const char* name) { return DynamicCast<TButton>(form->FindComponent(name)); }

// ASSERT_NE leaves only this helper when the button is missing, so the null is not dereferenced
// but the calling test goes on.
void ClickButton(TForm* form, const char* name) {
  TButton* b = ButtonOf(form, name);
  ASSERT_NE(b, nullptr) << name;
  // Clicking the Qt widget sends the press through the button's own signal, as a user's click
  // would. The cast relies on a TButton's handle being a QPushButton.
  static_cast<QPushButton*>(b->Handle())->click();
}

class MessageBoxTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too. The help test leaves OnHelp bound to a recorder on its own
  // stack, which is gone by now, so the handler has to be cleared.
  void TearDown() override {
    SetLanguage(lngEnglish);
    Application()->OnHelp = nullptr;
  }
};

TEST_F(MessageBoxTest, YesNoCancelStandInOrderWithYesDefaultAndCancelOnEscape) {
  auto form = CreateMessageForm("", "Save the changes?", "", mbYesNoCancel, mtConfirmation);
  TButton* yes = ButtonOf(form.get(), "Yes");
  TButton* no = ButtonOf(form.get(), "No");
  TButton* cancel = ButtonOf(form.get(), "Cancel");
  ASSERT_TRUE(yes && no && cancel);
  // The strict comparison demands a gap of at least one pixel between neighbours.
  EXPECT_LT(yes->Left() + yes->Width(), no->Left());
  EXPECT_LT(no->Left() + no->Width(), cancel->Left());
  EXPECT_EQ(yes->Top(), cancel->Top());
  EXPECT_EQ(yes->Width(), cancel->Width());
  EXPECT_EQ(form->DefaultButton(), yes);
  EXPECT_EQ(form->CancelButton(), cancel);
  EXPECT_EQ(form->ActiveControl(), yes);
  EXPECT_EQ(form->Caption(), "Confirm");

  // Has to be registered before ShowModal, which blocks until Escape closes the form.
  WhenModal([](TForm* f) { Press(f, Qt::Key_Escape); });
  EXPECT_EQ(form->ShowModal(), mrCancel);
}

TEST_F(MessageBoxTest, YesNoHasNoAnsweringEscapeAndYesAnsweringEnter) {
  // With no Cancel in the set, Escape falls to No.
  WhenModal([](TForm* f) { Press(f, Qt::Key_Escape); });
  EXPECT_EQ(MsgBox("Overwrite?", mtWarning, mbYesNo), mrNo);
  WhenModal([](TForm* f) { Press(f, Qt::Key_Return); });
  EXPECT_EQ(MsgBox("Overwrite?", mtWarning, mbYesNo), mrYes);
}

TEST_F(MessageBoxTest, EveryButtonAnswersItsModalResult) {
  // The results are literal numbers, so a changed value of a modal result constant fails here as
  // well.
  struct Case {
    TMsgDlgBtn Button;
    const char* Name;
    TModalResult Result;
  } cases[] = {
      {mbYes, "Yes", 6},    {mbNo, "No", 7},         {mbOK, "OK", 1},
      {mbCancel, "Cancel", 2}, {mbAbort, "Abort", 3}, {mbRetry, "Retry", 4},
      {mbIgnore, "Ignore", 5}, {mbAll, "All", 8},    {mbNoToAll, "NoToAll", 9},
      {mbYesToAll, "YesToAll", 10},
  };
  // Sets bits 0 to 10, which makes eleven buttons. Help is not in the table because it does not
  // close the box.
  TMsgDlgButtons all = TMsgDlgButtons::FromBits(0x7FF);
  for (const Case& c : cases) {
    WhenModal([&](TForm* f) { ClickButton(f, c.Name); });
    EXPECT_EQ(MsgBox("Pick one.", mtInformation, all), c.Result) << c.Name;
  }
}

TEST_F(MessageBoxTest, HelpShowsHelpAndKeepsTheBoxOpen) {
  THelpRecorder helper;
  Application()->OnHelp = MakeDelegate<&THelpRecorder::Help>(&helper);
  WhenModal([&](TForm* f) {
    // Help must leave the form modal. The OK click that follows is what lets MessageDlgPosHelp
    // return.
    ClickButton(f, "Help");
    EXPECT_TRUE(f->Modal());
    ClickButton(f, "OK");
  });
  EXPECT_EQ(MessageDlgPosHelp("", "See the manual.", "", mtInformation, TMsgDlgButtons{mbOK, mbHelp}, 1234, -1, -1,
                              "manual.html"),
            mrOk);
  EXPECT_EQ(helper.Calls, 1);
  EXPECT_EQ(helper.Context, 1234);
  EXPECT_EQ(helper.File, "manual.html");
}

TEST_F(MessageBoxTest, CustomKindWithoutCaptionHasNoIconAndNoCaption) {
  auto form = CreateMessageForm("", "Plain text.", "", TMsgDlgButtons{mbOK}, mtCustom);
  EXPECT_EQ(form->FindComponent("Image"), nullptr);
  EXPECT_EQ(form->Caption(), "");
  TControl* message = DynamicCast<TControl>(form->FindComponent("Message"));
  ASSERT_NE(message, nullptr);
  // Without icon the text starts at the margin: 8 dialog units.
  TSize ave = GetAveCharSize(form->Canvas());
  // A horizontal unit is a quarter of the average width, so the margin is two average characters:
  // 12 pixels for a width of 6.
  EXPECT_EQ(message->Left(), DialogUnitsToPixels(8, ave.cx, 4));
}

TEST_F(MessageBoxTest, KindsShowTheirIconsAndANamedIconOverridesTheKind) {
  struct Case {
    TMsgDlgType Kind;
    const char* IconName;
    bool HasImage;
  } cases[] = {
      {mtWarning, "", true},        {mtError, "", true},          {mtInformation, "", true},
      {mtConfirmation, "", true},   {mtCustom, "question", true}, {mtCustom, "no-such-icon.png", false},
  };
  // The last two cases separate a custom box whose icon name is found from one whose name is not:
  // the latter gets no Image control at all, not an empty one.
  for (const Case& c : cases) {
    auto form = CreateMessageForm("Title", "Text.", c.IconName, TMsgDlgButtons{mbOK}, c.Kind);
    auto* image = DynamicCast<TImage>(form->FindComponent("Image"));
    EXPECT_EQ(image != nullptr, c.HasImage) << static_cast<int>(c.Kind) << " " << c.IconName;
    if (!image) continue;
    EXPECT_FALSE(image->Picture().Empty());
    EXPECT_EQ(image->Width(), 32);
    EXPECT_EQ(image->Height(), 32);
    TControl* message = DynamicCast<TControl>(form->FindComponent("Message"));
    EXPECT_GT(message->Left(), image->Left() + image->Width());
    EXPECT_EQ(form->Caption(), "Title");
  }
}

TEST_F(MessageBoxTest, AVeryLongMessageWrapsAtHalfTheScreenWidth) {
  std::string msg;
  // Sixty times 27 characters gives 1620, far too long for a single line.
  for (int i = 0; i < 60; ++i) msg += "The quick brown fox jumps. ";
  auto form = CreateMessageForm("", msg, "", TMsgDlgButtons{mbOK}, mtError);
  TControl* message = DynamicCast<TControl>(form->FindComponent("Message"));
  ASSERT_NE(message, nullptr);
  EXPECT_LE(message->Width(), Screen()->Width() / 2);
  // The lower bound shows that the text uses the width it is allowed and is not squeezed into a
  // narrow column.
  EXPECT_GT(message->Width(), Screen()->Width() / 4);
  EXPECT_GE(message->Height(), 5 * form->Canvas().TextHeight("Ag"));
  // The button row sits below the text, inside the form.
  TButton* ok = ButtonOf(form.get(), "OK");
  EXPECT_GT(ok->Top(), message->Top() + message->Height());
  EXPECT_LE(ok->Top() + ok->Height(), form->ClientHeight());
  EXPECT_LE(form->ClientWidth(), Screen()->Width());
}

TEST_F(MessageBoxTest, ButtonsAreCentredAndTheFormIsCentredOnTheScreen) {
  auto form = CreateMessageForm("", "Short.", "", mbAbortRetryIgnore, mtWarning);
  TButton* first = ButtonOf(form.get(), "Abort");
  TButton* last = ButtonOf(form.get(), "Ignore");
  int leftGap = first->Left();
  int rightGap = form->ClientWidth() - (last->Left() + last->Width());
  // Halving an odd remainder leaves the two gaps one pixel apart: a 200 pixel row in 301 leaves 50
  // and 51.
  EXPECT_LE(std::abs(leftGap - rightGap), 1);
  EXPECT_LE(std::abs(form->Left() - (Screen()->Width() - form->Width()) / 2), 1);
  EXPECT_LE(std::abs(form->Top() - (Screen()->Height() - form->Height()) / 2), 1);
  // Retry is the default when neither OK nor Yes is there; no button answers Escape.
  EXPECT_EQ(form->DefaultButton(), ButtonOf(form.get(), "Retry"));
  EXPECT_EQ(form->CancelButton(), nullptr);
}

TEST_F(MessageBoxTest, PlacedAtTheGivenPosition) {
  WhenModal([](TForm* f) {
    EXPECT_EQ(f->Left(), 10);
    EXPECT_EQ(f->Top(), 20);
    ClickButton(f, "OK");
  });
  EXPECT_EQ(MessageDlgPosHelp("At", "Here.", "", mtInformation, TMsgDlgButtons{mbOK}, 0, 10, 20, ""), mrOk);
  // The axes are independent: 15 is taken as given, while -1 centres the box vertically only.
  WhenModal([](TForm* f) {
    EXPECT_EQ(f->Left(), 15);
    EXPECT_LE(std::abs(f->Top() - (Screen()->Height() - f->Height()) / 2), 1);
    ClickButton(f, "OK");
  });
  MessageDlgPosHelp("At", "Here.", "", mtInformation, TMsgDlgButtons{mbOK}, 0, 15, -1, "");
}

TEST_F(MessageBoxTest, CaptionsFollowTheCurrentLanguage) {
  struct Case {
    TLanguage Language;
    const char* Caption;
    const char* Yes;
    const char* No;
    const char* Cancel;
  } cases[] = {
      {lngEnglish, "Warning", "&Yes", "&No", "Cancel"},
      {lngGerman, "Warnung", "&Ja", "&Nein", "Abbrechen"},
      {lngFrench, "Avertissement", "&Oui", "&Non", "Annuler"},
      {lngSwedish, "Varning", "&Ja", "&Nej", "Avbryt"},
  };
  for (const Case& c : cases) {
    // The language is set before the form is built, since that is when the captions are chosen.
    SetLanguage(c.Language);
    auto form = CreateMessageForm("", "Text.", "", mbYesNoCancel, mtWarning);
    EXPECT_EQ(form->Caption(), c.Caption);
    EXPECT_EQ(form->Handle()->windowTitle(), ToQString(c.Caption));
    for (auto [name, text] : {std::pair{"Yes", c.Yes}, {"No", c.No}, {"Cancel", c.Cancel}})
      EXPECT_EQ(static_cast<QPushButton*>(ButtonOf(form.get(), name)->Handle())->text(), ToQString(text));
  }
}

TEST_F(MessageBoxTest, ButtonsWidenForLongCaptions) {
  // "Ja op &alles" (Dutch "Yes to all") is wider than "&Yes".
  SetLanguage(lngDutch);
  auto dutch = CreateMessageForm("", "x", "", TMsgDlgButtons{mbYesToAll}, mtCustom);
  // The Dutch form already has its button width, so switching back here affects only the form
  // built next.
  SetLanguage(lngEnglish);
  auto english = CreateMessageForm("", "x", "", TMsgDlgButtons{mbYes}, mtCustom);
  TSize ave = GetAveCharSize(english->Canvas());
  // The minimum width is 50 units: 75 pixels for an average width of 6.
  EXPECT_GE(ButtonOf(english.get(), "Yes")->Width(), DialogUnitsToPixels(50, ave.cx, 4));
  TCanvas& c = dutch->Canvas();
  // The language is named explicitly because English is current again. tfAccelChar keeps the
  // ampersand from counting as a visible character.
  EXPECT_GE(ButtonOf(dutch.get(), "YesToAll")->Width(),
            c.MeasureText(LangTextIn(KvStrings::ButtonYesToAll, lngDutch), 0, tfSingleLine | tfAccelChar).Width());
}

}  // namespace
