/*
 * Tests the language dialog, the error window and the start-up services on real widgets, with
 * selections and clicks made by code. The modal test registers its click beforehand, because
 * ShowLanguageDialog returns only after the dialog has closed. Language, exception handler and
 * services are global state: the error window test ends by setting English again, and the services
 * test ends by resetting the services.
 */
#include "foundation/vcl/startup_dialogs.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QListWidget>

#include "foundation/startup_services.h"
#include "foundation/texts_kv.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// The offer has gaps on purpose of the checks: Italian sits in row 3 but has the number 6, so
// confusing rows with languages would show.
const TLanguages kOffered =
    LanguageBit(lngEnglish) | LanguageBit(lngDutch) | LanguageBit(lngGerman) | LanguageBit(lngItalian);

TEST(LanguageDialogTest, ItemsInLanguageOrderWithNativeNamesAndTheFixedLayout) {
  TFormLanguage form(nullptr);
  form.SetLanguages(kOffered);
  EXPECT_EQ(form.ClientWidth(), 402);
  EXPECT_EQ(form.ClientHeight(), 280);
  EXPECT_EQ(form.ListView->Width(), 389);
  EXPECT_EQ(form.ListView->Height(), 219);
  EXPECT_EQ(form.ButtonOK->Width(), 75);
  EXPECT_EQ(form.ButtonOK->Height(), 25);
  ASSERT_EQ(form.ListView->Count(), 4);
  const struct {
    const char* Text;
    int Language;
  } expected[] = {{"English", 1}, {"Nederlands", 2}, {"Deutsch", 3}, {"Italiano", 6}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(form.ListView->ItemText(i), expected[i].Text);
    EXPECT_EQ(form.ListView->ItemData(i), expected[i].Language);
  }
}

TEST(LanguageDialogTest, SelectionSetsTheLanguageTheButtonCaptionsAndEnablesOK) {
  SetLanguage(lngEnglish);
  TFormLanguage form(nullptr);
  form.SetLanguages(kOffered);
  struct Case {
    TLanguage Select;
    TLanguage Chosen;
    const char* Cancel;
    bool OKEnabled;
  };
  // One form serves the cases in turn, so their order matters. Swedish follows Dutch and must
  // clear that selection; Italian then has to enable OK again.
  const Case cases[] = {{lngGerman, lngGerman, "Abbrechen", true},
                        {lngDutch, lngDutch, "Annuleren", true},
                        {lngSwedish, lngNone, "Cancel", false},  // not offered: nothing selected
                        {lngItalian, lngItalian, "Annulla", true}};
  for (const Case& c : cases) {
    form.SelectLanguage(c.Select);
    EXPECT_EQ(form.Language(), c.Chosen) << int(c.Select);
    EXPECT_EQ(form.ButtonCancel->Caption(), c.Cancel) << int(c.Select);
    EXPECT_EQ(form.ButtonOK->Enabled(), c.OKEnabled) << int(c.Select);
  }
  EXPECT_EQ(GetLanguage(), lngEnglish) << "the dialog only chooses";
}

TEST(LanguageDialogTest, ClickingTheCurrentRowSelectsItsLanguage) {
  // A fresh list has its first row current but nothing selected; a click on
  // that row changes only the selection.
  TFormLanguage form(nullptr);
  form.SetLanguages(kOffered);
  auto* list = static_cast<QListWidget*>(form.ListView->Handle());
  // NoUpdate makes row 0 current without selecting it, which sets up the starting state described
  // above.
  list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  // Stops the test if a language is already chosen, as the later checks would then prove nothing.
  ASSERT_FALSE(form.ButtonOK->Enabled());
  // Goes through the selection model and past SetItemIndex, so only the list's own signal can
  // update the form.
  list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(form.Language(), lngEnglish);
  EXPECT_TRUE(form.ButtonOK->Enabled());
}

TEST(LanguageDialogTest, OKAnswersTheSelectedLanguage) {
  // An offered language is preselected, which enables OK; otherwise the click below could not
  // choose anything.
  TLanguage language = lngGerman;
  // Has to be set before the dialog opens, since the next call blocks until the click ends it.
  WhenModal([](TForm* f) {
    if (auto* form = DynamicCast<TFormLanguage>(f)) form->ButtonOK->Click();
  });
  ASSERT_TRUE(ShowLanguageDialog(kOffered, language));
  EXPECT_EQ(language, lngGerman);
}

TEST(ErrorWindowTest, ReportButtonOnlyWithAnAddressAndCloseMovesAside) {
  SetLanguage(lngEnglish);
  TFormRTLIError form(nullptr);
  EXPECT_EQ(form.ClientWidth(), 600);
  EXPECT_EQ(form.ClientHeight(), 366);
  EXPECT_EQ(form.Memo->Height(), 200);
  // ReportAddress stays empty here, which is what hides the report button in the first half.
  TErrorWindowData data;
  data.FileName = "/opt/testsim/testsim";
  data.Title = "Test Sim v1.2.3.4";
  data.ExceptionClass = "EConvertError";
  data.Message = "'x' is not a valid integer value";
  data.ReportText = "****\r\nDate        : 2004-11-04 13:05:09\r\n";
  form.Fill(data);
  EXPECT_FALSE(form.ButtonReport->Visible());
  EXPECT_EQ(form.ButtonClose->Left(), 250);
  EXPECT_EQ(form.Caption(), "Error");
  EXPECT_EQ(form.LabelException->Caption(), "Exception:");
  EXPECT_EQ(form.LabelIn->Caption(), "In:");
  EXPECT_EQ(form.ValueIn->Caption(), "/opt/testsim/testsim");
  EXPECT_EQ(form.ValueProgram->Caption(), "Test Sim v1.2.3.4");
  EXPECT_EQ(form.ButtonClose->Caption(), "&Close");
  // The line ends went in as "\r\n" and come back as "\n".
  EXPECT_EQ(form.Memo->Text(), "****\nDate        : 2004-11-04 13:05:09\n");

  // Fills the same form again, to show that button positions and captions follow the new data and
  // language and don't stick from the first filling.
  data.ReportAddress = "reports@example.com";
  SetLanguage(lngGerman);
  form.Fill(data);
  EXPECT_TRUE(form.ButtonReport->Visible());
  EXPECT_EQ(form.ButtonClose->Left(), 310);
  EXPECT_EQ(form.ButtonReport->Caption(), "&Fehler melden");
  EXPECT_EQ(form.LabelMessage->Caption(), "Meldung:");
  // The language is shared by the whole program, so it is put back for the tests that follow.
  SetLanguage(lngEnglish);
}

int ErrorWindowCount() {
  int n = 0;
  // Counts the forms registered with the screen, so a second error window made by mistake would be
  // found too.
  for (int i = 0; i < Screen()->FormCount(); ++i) n += Screen()->Forms(i)->Is<TFormRTLIError>() ? 1 : 0;
  return n;
}

TEST(StartupServicesTest, ProgramInformationHasTheErrorWindowReadyAndPutsTheHandlerBack) {
  // Taken before the services are set up, to compare with at the end.
  const TExceptionEvent previous = Application()->OnException;
  UseVclStartupServices();
  {
    // The services must be in place by now, because creating the object installs the handler and
    // leaving the block removes it.
    TProgInfo info("Test Sim", TGUID{}, 0x01020304, false, 0);
    // Made with the handler, before any error, and only once.
    EXPECT_EQ(ErrorWindowCount(), 1);
    EXPECT_TRUE(Application()->OnException == MakeDelegate<&TProgInfo::ApplicationException>(&info));
  }
  EXPECT_TRUE(Application()->OnException == previous);
  // The window outlives the program information and is still the only one.
  EXPECT_EQ(ErrorWindowCount(), 1);
  ResetStartupServices();
}

}  // namespace
