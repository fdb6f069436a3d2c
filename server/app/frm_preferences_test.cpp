// The preferences dialog: languages tried out at once and restored after
// Cancel, a language not offered leaving OK disabled, the unit lists with
// their fallbacks and systems; and the main window relabelling every page
// after the dialog.
#include "server/app/frm_preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/prog_info.h"
#include "foundation/registry_settings.h"
#include "foundation/units_glue.h"
#include "foundation/vcl/startup_dialogs.h"
#include "platform/core/testing/test_folders.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/page_control.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/vcl_testing.h"
#include "server/app/frm_connection.h"
#include "server/app/frm_server.h"
#include "server/app/frm_session.h"
#include "server/app/frm_session_start.h"
#include "server/app/server_dialogs.h"
#include "server/testing/server_window_fixture.h"

namespace {

// English, Dutch, German, French and Italian, as the server offers.
constexpr TLanguages kOffered = 0x5E;

// The language is one setting for the whole program and the dialog changes it while open, so it is
// put to English before each test and again afterwards; a test that ends in Dutch would otherwise
// hand Dutch to the next one.
struct Preferences : TServerWindowFixture {
  Preferences() : TServerWindowFixture("server_preferences", "Preferences") { Answer = mrNo; }
  void SetUp() override {
    TServerWindowFixture::SetUp();
    SetLanguages(kOffered);
    SetLanguage(lngEnglish);
    KvUnitsInitialize();
  }
  void TearDown() override {
    SetLanguage(lngEnglish);
    TServerWindowFixture::TearDown();
  }
};

// Finds a row by the language stored with it, so that the tests do not depend on the order of the
// rows; -1, the list's own value for no selection, when the language is not there.
int ItemOf(TImageListView* list, TLanguage language) {
  for (int i = 0; i < list->Count(); ++i)
    if (list->ItemData(i) == language) return i;
  return -1;
}

}  // namespace

TEST_F(Preferences, TheLanguageListRelabelsAtOnceAndNeedsAChoice) {
  TFormPreferences form(nullptr, kOffered, lngEnglish);
  // 0x5E has five bits set (2 + 4 + 8 + 16 + 64), one for each language, hence five rows.
  ASSERT_EQ(form.ListViewLanguage->Count(), 5);
  EXPECT_EQ(form.SelectedLanguage(), lngEnglish);
  EXPECT_TRUE(form.ButtonOK->Enabled());
  EXPECT_EQ(form.UnitLabels[0]->Caption(), "Distance");
  EXPECT_EQ(form.TabSheetUnits->Caption(), "Units");
  // The language changes on selection, without OK, and the entries of the unit lists are
  // relabelled along with the labels.
  form.ListViewLanguage->SetItemIndex(ItemOf(form.ListViewLanguage, lngGerman));
  EXPECT_EQ(GetLanguage(), lngGerman);
  EXPECT_EQ(form.UnitLabels[0]->Caption(), "Entfernung");
  EXPECT_EQ(form.ButtonCancel->Caption(), "Abbrechen");
  EXPECT_EQ(form.ComboBoxVelocity->Items()[3], "kn (Knoten)");

  // Spanish is not offered: nothing selected, OK waits for a choice.
  TFormPreferences other(nullptr, kOffered, lngSpanish);
  EXPECT_EQ(other.ListViewLanguage->ItemIndex(), -1);
  EXPECT_EQ(other.SelectedLanguage(), lngNone);
  EXPECT_FALSE(other.ButtonOK->Enabled());
  other.ListViewLanguage->SetItemIndex(0);
  EXPECT_TRUE(other.ButtonOK->Enabled());
}

TEST_F(Preferences, TheUnitListsReadStoredUnitsAndTheSystemButtonsSetAllSix) {
  // Beaufort and a few units the lists do not hold fall back as the table
  // says.
  WriteUnitPreferences(0x60006, 0x6800B, 0x90003, 0x110001, 0xB0001, 0x80004);
  TFormPreferences form(nullptr, kOffered, lngEnglish);
  // The third stored value, 0x90003, is the velocity. It does not survive: the form shows row 3,
  // knots, and Units() gives 0x90002 in its place.
  EXPECT_EQ(form.ComboBoxVelocity->ItemIndex(), 3);
  EXPECT_EQ(form.ComboBoxDistance->ItemIndex(), 2);
  EXPECT_EQ(form.ComboBoxTemperature->ItemIndex(), 1);
  EXPECT_EQ(form.Units()[2], 0x90002u);
  struct TCase {
    TButton* Button;
    std::array<uint32_t, 6> Units;
  } const cases[] = {
      {form.ButtonMetric, {0x6800E, 0x6800B, 0x9800B, 0x110000, 0xB800E, 0x80003}},
      {form.ButtonNautical, {0x60006, 0x60002, 0x90002, 0x110000, 0xB800E, 0x80003}},
      {form.ButtonNauticalUS, {0x60006, 0x60002, 0x90002, 0x110001, 0xB0001, 0x80004}},
      {form.ButtonUS, {0x60005, 0x60002, 0x90001, 0x110001, 0xB0001, 0x80004}},
  };
  // All rows run on the one form, so each click must replace what the click before it left. The
  // values start with distance, depth, velocity and temperature, as in WriteUnitPreferences.
  for (const TCase& c : cases) {
    c.Button->Click();
    EXPECT_EQ(form.Units(), c.Units) << c.Button->Name();
  }
  // A language change keeps every choice.
  form.ListViewLanguage->SetItemIndex(ItemOf(form.ListViewLanguage, lngDutch));
  // The US button was clicked last, so its row is the one to be kept.
  EXPECT_EQ(form.Units(), cases[3].Units);
}

TEST_F(Preferences, TheWindowTakesTheLanguageOnOkAndRestoresItOnCancel) {
  auto w = std::make_unique<TFormOHX1Server>(nullptr, Folder + "sceneries");
  // The handler is set before Execute, which comes back only when the dialog has closed; it plays
  // the user inside the open dialog.
  WhenModal([](TForm* f) {
    auto* p = DynamicCast<TFormPreferences>(f);
    ASSERT_NE(p, nullptr);
    p->ListViewLanguage->SetItemIndex(ItemOf(p->ListViewLanguage, lngDutch));
    p->ButtonNautical->Click();
    p->ButtonCancel->Click();
  });
  uint32_t d = 0, depth = 0, v = 0, t = 0, m = 0, vol = 0, before = 0;
  ReadUnitPreferences(d, depth, before, t, m, vol);
  w->ActionFilePreferences->Execute();
  EXPECT_EQ(GetLanguage(), lngEnglish);
  EXPECT_EQ(w->FrameSessionStart->LabelHeader->Caption(), "Server and session summary");
  ReadUnitPreferences(d, depth, v, t, m, vol);
  // Nautical was clicked before Cancel, yet the stored velocity is still the one read before the
  // dialog.
  EXPECT_EQ(v, before);

  WhenModal([](TForm* f) {
    auto* p = DynamicCast<TFormPreferences>(f);
    ASSERT_NE(p, nullptr);
    p->ListViewLanguage->SetItemIndex(ItemOf(p->ListViewLanguage, lngDutch));
    p->ButtonUS->Click();
    p->ButtonOK->Click();
  });
  w->ActionFilePreferences->Execute();
  EXPECT_EQ(GetLanguage(), lngDutch);
  std::string stored;
  RegReadStringDef(rsUserProgram, "International", "Language", "", stored);
  EXPECT_EQ(stored, LanguageName(lngDutch));
  // Every page relabelled, and the summary in the new units.
  EXPECT_EQ(w->FrameSessionStart->LabelHeader->Caption(), "Overzicht van server en sessie");
  EXPECT_EQ(w->FrameSession->LabelHeader->Caption(), "Sessie-instellingen");
  EXPECT_EQ(w->ActionFileOpen->Caption(), "Openen...");
  ReadUnitPreferences(d, depth, v, t, m, vol);
  // 0x90001 is the velocity that the US button sets, now stored by OK.
  EXPECT_EQ(v, 0x90001u);
  bool mph = false;
  // One row with a speed in mph is enough; which row it is does not matter.
  for (const auto& r : w->FrameSessionStart->Rows()) mph |= r.Value.find(" mph (") != std::string::npos;
  EXPECT_TRUE(mph);
}
