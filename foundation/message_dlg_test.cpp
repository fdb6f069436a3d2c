/*
 * Checks captions, modal results, default and cancel buttons, unit rounding, the layout and the
 * width cache, all without opening a window. The layout tests start from one shared input builder
 * and change single fields, so their expected numbers all derive from the same font and screen.
 * Caption tests switch the current language, which is global state, and their fixture puts it back
 * afterwards.
 */
#include "foundation/message_dlg.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/core/exceptions.h"

namespace {

class MessageDlgTextTest : public ::testing::Test {
 protected:
  // Runs after each test of the fixture, even a failed one, so a German or Italian setting does
  // not leak into later tests.
  void TearDown() override { SetLanguage(lngEnglish); }
};

TEST_F(MessageDlgTextTest, ButtonsCaptionsAndModalResults) {
  // Results are written as plain numbers, which pins the values behind the mr constants as well as
  // the mapping. The hex escape in the German captions ends at the r, which is no hex digit, so it
  // stands for one byte.
  struct Case {
    TMsgDlgBtn Button;
    const char* English;
    const char* German;
    TModalResult Result;
  } cases[] = {
      {mbYes, "&Yes", "&Ja", 6},          {mbNo, "&No", "&Nein", 7},
      {mbOK, "OK", "OK", 1},              {mbCancel, "Cancel", "Abbrechen", 2},
      {mbAbort, "&Abort", "&Abbrechen", 3}, {mbRetry, "&Retry", "&Wiederholen", 4},
      {mbIgnore, "&Ignore", "&Ignorieren", 5}, {mbAll, "&All", "&Alle", 8},
      {mbNoToAll, "N&o to All", "N&ein f\xFCr alle", 9}, {mbYesToAll, "Yes to &All", "Ja f\xFCr &alle", 10},
      {mbHelp, "&Help", "&Hilfe", 0},
  };
  for (const Case& c : cases) {
    SetLanguage(lngEnglish);
    EXPECT_EQ(ButtonCaption(c.Button), c.English);
    EXPECT_EQ(ButtonModalResult(c.Button), c.Result) << c.English;
    SetLanguage(lngGerman);
    EXPECT_EQ(ButtonCaption(c.Button), c.German);
  }
  // 11 is the first value past mbHelp. The enum has a fixed uint8_t base, so casting such a value
  // is well defined.
  EXPECT_EQ(ButtonCaption(static_cast<TMsgDlgBtn>(11)), "");
  EXPECT_EQ(ButtonModalResult(static_cast<TMsgDlgBtn>(200)), mrNone);
}

TEST_F(MessageDlgTextTest, CaptionsByKind) {
  // The last two rows lie outside the enumeration: 5 directly follows mtCustom, and 255 is the
  // largest value the type can hold.
  struct Case {
    TMsgDlgType Kind;
    const char* English;
    const char* Italian;
  } cases[] = {
      {mtWarning, "Warning", "Avviso"},
      {mtError, "Error", "Errore"},
      {mtInformation, "Information", "Informazioni"},
      {mtConfirmation, "Confirm", "Conferma"},
      {mtCustom, "", ""},
      {static_cast<TMsgDlgType>(5), "", ""},
      {static_cast<TMsgDlgType>(255), "", ""},
  };
  for (const Case& c : cases) {
    SetLanguage(lngEnglish);
    EXPECT_EQ(DlgTypeCaption(c.Kind), c.English);
    SetLanguage(lngItalian);
    EXPECT_EQ(DlgTypeCaption(c.Kind), c.Italian);
  }
}

TEST(MessageDlgButtonsTest, DefaultAndCancelButtons) {
  // The row with OK, Yes and No shows that OK takes precedence over Yes as default, while No is
  // still preferred to OK for cancel.
  struct Case {
    TMsgDlgButtons Buttons;
    TMsgDlgBtn Default;
    TMsgDlgBtn Cancel;
  } cases[] = {
      {mbYesNoCancel, mbYes, mbCancel},
      {mbYesNo, mbYes, mbNo},
      {mbOKCancel, mbOK, mbCancel},
      {TMsgDlgButtons{mbOK}, mbOK, mbOK},
      {TMsgDlgButtons{mbOK, mbYes, mbNo}, mbOK, mbNo},
      {mbAbortRetryIgnore, mbRetry, mbOK},  // neither default nor cancel in the set
      {TMsgDlgButtons{}, mbRetry, mbOK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultButtonOf(c.Buttons), c.Default);
    EXPECT_EQ(CancelButtonOf(c.Buttons), c.Cancel);
  }
}

TEST(DialogUnitsTest, RoundToNearestHalfAwayFromZero) {
  // Exact halves are the telling rows: 50 * 7 / 4 = 87.5 becomes 88, and -6 / 4 = -1.5 becomes -2,
  // not -1. For contrast, 10 * 13 / 8 = 16.25 rounds down to 16.
  struct Case {
    int Units, Base, Divisor, Expected;
  } cases[] = {
      {8, 6, 4, 12}, {50, 7, 4, 88}, {1, 6, 4, 2}, {14, 13, 8, 23}, {10, 13, 8, 16},
      {1, 1, 4, 0},  {-1, 6, 4, -2}, {0, 9, 4, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DialogUnitsToPixels(c.Units, c.Base, c.Divisor), c.Expected)
        << c.Units << "*" << c.Base << "/" << c.Divisor;
  EXPECT_THROW(DialogUnitsToPixels(1, 1, 0), EInvalidArgument);
}

// Average character 6 x 13 pixels: margins 12 and 13, spacings 15 and 16,
// buttons 75 x 23 at least, 6 apart; a 800 x 600 screen.
TMessageLayoutInput Input(TMsgDlgButtons buttons, int textW, int textH, bool icon) {
  TMessageLayoutInput in;
  in.AveCharWidth = 6;
  in.CharHeight = 13;
  in.ScreenWidth = 800;
  in.ScreenHeight = 600;
  in.TextWidth = textW;
  in.TextHeight = textH;
  in.HasIcon = icon;
  in.Buttons = buttons;
  // Below the 75 pixel minimum, so captions do not influence the button width unless a test raises
  // an entry.
  in.ButtonWidths.fill(40);
  return in;
}

TEST(MessageLayoutTest, IconTextAndThreeButtons) {
  TMessageLayout L = LayoutMessageForm(Input(mbYesNoCancel, 200, 39, true));
  // Width: text 200 + icon 32 + spacing 15 = 247 beats 3 * 75 + 2 * 6 = 237.
  EXPECT_EQ(L.ClientWidth, 271);
  // Text, button row, spacing and two margins: 104 in all, the figure used for Top below.
  EXPECT_EQ(L.ClientHeight, 39 + 23 + 16 + 2 * 13);
  EXPECT_EQ(L.Left, (800 - 271) / 2);
  EXPECT_EQ(L.Top, (600 - 104) / 2);
  EXPECT_EQ(L.Icon, (TLayoutRect{12, 13, 32, 32}));
  // The text starts after margin, icon and spacing: 12 + 32 + 15 = 59.
  EXPECT_EQ(L.Text, (TLayoutRect{59, 13, 200, 39}));
  ASSERT_EQ(L.Buttons.size(), 3u);
  const TMsgDlgBtn kinds[] = {mbYes, mbNo, mbCancel};
  // The group of 237 is centred in 271, starting at 34 / 2 = 17; each further button is 75 + 6 =
  // 81 to the right.
  const int lefts[] = {17, 98, 179};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(L.Buttons[i].Kind, kinds[i]);
    EXPECT_EQ(L.Buttons[i].Bounds, (TLayoutRect{lefts[i], 68, 75, 23}));
  }
  EXPECT_TRUE(L.Buttons[0].Default);
  EXPECT_FALSE(L.Buttons[0].Cancel);
  // No would be the cancel button if the set had no Cancel.
  EXPECT_FALSE(L.Buttons[1].Default || L.Buttons[1].Cancel);
  EXPECT_TRUE(L.Buttons[2].Cancel);
}

TEST(MessageLayoutTest, ButtonsStandInTheFixedOrderOfKinds) {
  // Bits 0 to 10 set, one for each of the eleven kinds.
  TMsgDlgButtons all = TMsgDlgButtons::FromBits(0x7FF);
  TMessageLayout L = LayoutMessageForm(Input(all, 10, 13, false));
  const TMsgDlgBtn order[] = {mbYes, mbYesToAll, mbNo, mbNoToAll, mbOK, mbAbort,
                              mbRetry, mbIgnore, mbAll, mbCancel, mbHelp};
  ASSERT_EQ(L.Buttons.size(), 11u);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(L.Buttons[i].Kind, order[i]);
    if (i > 0) {
      // Minimum width 75 plus the gap of 6.
      EXPECT_EQ(L.Buttons[i].Bounds.Left, L.Buttons[i - 1].Bounds.Left + 81);
    }
  }
  // The group is wider than the text: it sets the width, margins on both sides.
  EXPECT_EQ(L.ClientWidth, 11 * 75 + 10 * 6 + 24);
  EXPECT_EQ(L.Buttons[0].Bounds.Left, 12);
}

TEST(MessageLayoutTest, WidestCaptionWidensEveryButton) {
  TMessageLayoutInput in = Input(mbOKCancel, 300, 13, false);
  in.ButtonWidths[static_cast<int>(mbCancel)] = 96;
  in.ButtonWidths[static_cast<int>(mbYes)] = 500;  // not in the set: ignored
  TMessageLayout L = LayoutMessageForm(in);
  ASSERT_EQ(L.Buttons.size(), 2u);
  EXPECT_EQ(L.Buttons[0].Bounds.Width, 96);
  EXPECT_EQ(L.Buttons[1].Bounds.Width, 96);
  // The text decides here: 300 plus margins of 24, against a button group of only 198.
  EXPECT_EQ(L.ClientWidth, 324);
  EXPECT_EQ(L.Buttons[0].Bounds.Left, (324 - (2 * 96 + 6)) / 2);
}

TEST(MessageLayoutTest, NoIconAndNoButtons) {
  TMessageLayout L = LayoutMessageForm(Input(TMsgDlgButtons{}, 120, 26, false));
  EXPECT_EQ(L.Icon, TLayoutRect{});
  EXPECT_EQ(L.Text, (TLayoutRect{12, 13, 120, 26}));
  // With no buttons the group width is 0, leaving the text 120 and two margins of 12.
  EXPECT_EQ(L.ClientWidth, 144);
  // A short text still gets the button row's height.
  EXPECT_EQ(L.ClientHeight, 26 + 23 + 16 + 26);
  EXPECT_TRUE(L.Buttons.empty());
}

TEST(MessageLayoutTest, IconIsAtLeastAsTallAsItsRow) {
  // The text is 13 high and the icon 32, so the icon sets the row height and pushes the buttons
  // down to 61.
  TMessageLayout L = LayoutMessageForm(Input(TMsgDlgButtons{mbOK}, 50, 13, true));
  EXPECT_EQ(L.ClientHeight, 32 + 23 + 16 + 26);
  EXPECT_EQ(L.Buttons[0].Bounds.Top, 32 + 13 + 16);
}

TEST(MessageLayoutTest, RightToLeftMirrorsIconAndText) {
  TMessageLayoutInput in = Input(mbYesNoCancel, 200, 39, true);
  in.RightToLeft = true;
  TMessageLayout L = LayoutMessageForm(in);
  // Unmirrored, the icon stands at 12; reflected, its right edge keeps that distance from the
  // right side, which puts it at 227.
  EXPECT_EQ(L.Icon, (TLayoutRect{271 - 12 - 32, 13, 32, 32}));
  EXPECT_EQ(L.Text, (TLayoutRect{12, 13, 200, 39}));
  // The button row is the same as in the left-to-right layout, Yes first at 17.
  EXPECT_EQ(L.Buttons[0].Kind, mbYes);
  EXPECT_EQ(L.Buttons[0].Bounds.Left, 17);
}

TEST(MessageLayoutTest, RefusesAFontWithoutSize) {
  TMessageLayoutInput in = Input(mbOKCancel, 10, 10, false);
  in.AveCharWidth = 0;
  EXPECT_THROW(LayoutMessageForm(in), EInvalidArgument);
  // Made valid again, so that the next throw can only come from the height.
  in.AveCharWidth = 6;
  in.CharHeight = -3;
  EXPECT_THROW(LayoutMessageForm(in), EInvalidArgument);
}

TEST(ButtonWidthCacheTest, MeasuresEachCaptionOncePerLanguage) {
  TButtonWidthCache cache;
  std::map<std::string, int> calls;
  // Counts calls per caption and returns a made-up width of 7 pixels per character, so cached and
  // fresh results can be told apart.
  auto measure = [&](const std::string& caption) {
    ++calls[caption];
    return static_cast<int>(caption.size()) * 7;
  };
  EXPECT_EQ(cache.Width(lngEnglish, mbCancel, measure), 6 * 7 + 8);
  // Served from the cache: the count checked next stays at 1.
  EXPECT_EQ(cache.Width(lngEnglish, mbCancel, measure), 50);
  EXPECT_EQ(calls["Cancel"], 1);
  EXPECT_EQ(cache.Width(lngGerman, mbCancel, measure), 9 * 7 + 8);  // "Abbrechen"
  // Abort and Cancel differ in German only by the ampersand, so they are counted under separate
  // keys.
  EXPECT_EQ(cache.Width(lngGerman, mbAbort, measure), 10 * 7 + 8);  // "&Abbrechen"
  EXPECT_EQ(calls["Abbrechen"], 1);
  // The language given, not the current one, picks the caption.
  EXPECT_EQ(GetLanguage(), lngEnglish);
  // Marks every slot as unmeasured, hence the second call for "Cancel".
  cache.Clear();
  cache.Width(lngEnglish, mbCancel, measure);
  EXPECT_EQ(calls["Cancel"], 2);
  // Languages start at 1, so 0 is refused by the lower bound and 9 by the upper one.
  EXPECT_THROW(cache.Width(0, mbOK, measure), EInvalidArgument);
  EXPECT_THROW(cache.Width(9, mbOK, measure), EInvalidArgument);
  EXPECT_THROW(cache.Width(lngEnglish, static_cast<TMsgDlgBtn>(11), measure), EInvalidArgument);
}

}  // namespace
