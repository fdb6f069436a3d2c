/*
 * Checks the mail prepared for an error report and the text shown after sending, without sending
 * anything. Each mail is built on a settings store in the temp folder and then inspected field by
 * field. Subject and form depend on the current language, which is shared state, so the fixture
 * sets it around every test.
 */
#include "foundation/error_report_mail.h"

#include <gtest/gtest.h>

#include "foundation/mapi_mail.h"
#include "foundation/prog_info.h"
#include "platform/core/folders.h"
#include "platform/core/settings_store.h"

namespace {

// Only the log path varies, since it decides what the body is; an empty one selects the report
// text.
TErrorWindowData Sample(const std::string& log) {
  TErrorWindowData d;
  d.Title = "Test Sim v1.2.3.4";
  d.ExceptionClass = "EAccessViolation";
  d.ReportAddress = "reports@example.com";
  d.ErrorLogFile = log;
  return d;
}

// English is set before a test, so that its expected texts hold, and again afterwards, because the
// language test ends in French and would otherwise pass that on.
class ErrorReportMailTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLanguage(lngEnglish); }
  void TearDown() override { SetLanguage(lngEnglish); }
  TSettingsStore& Store() { return TSettingsStore::ForFile(GetTempFolder() + "report_mail_settings.txt"); }
};

TEST_F(ErrorReportMailTest, WithALogTheFormIsTheBodyAndTheLogIsAttached) {
  TMAPIMail mail(&Store());
  PrepareErrorReportMail(mail, Sample("/home/u/.cache/boatsim/Test Sim errorlog.txt"), "REPORT");
  ASSERT_EQ(mail.Recipients.Count(), 1);
  EXPECT_EQ(mail.Recipients[0], "reports@example.com");
  EXPECT_TRUE(mail.ShowDialog);
  EXPECT_EQ(mail.Subject, "Error report: Test Sim v1.2.3.4 - EAccessViolation");
  EXPECT_EQ(mail.Body[0], "Form");
  // First and last line together show that the whole form arrived, with no empty line behind it.
  EXPECT_EQ(mail.Body[mail.Body.Count() - 1], "  - Details / remarks:");
  ASSERT_EQ(mail.Attachments.Count(), 1);
  EXPECT_EQ(mail.Attachments[0], "/home/u/.cache/boatsim/Test Sim errorlog.txt");
}

TEST_F(ErrorReportMailTest, WithoutALogTheReportIsTheBody) {
  TMAPIMail mail(&Store());
  PrepareErrorReportMail(mail, Sample(""), "line 1\r\nline 2\r\n");
  EXPECT_EQ(mail.Body.Text(), "line 1\r\nline 2\r\n");
  EXPECT_EQ(mail.Attachments.Count(), 0);
}

TEST_F(ErrorReportMailTest, SubjectAndFormFollowTheLanguageWithEnglishWhereUntranslated) {
  struct Case {
    TLanguage Language;
    const char* Subject;
    const char* FirstLine;
  };
  // French has no translation of these texts and stands for the fallback to English.
  const Case cases[] = {{lngDutch, "Foutrapport: ", "Formulier"},
                        {lngGerman, "Fehlerbericht: ", "Formular"},
                        {lngFrench, "Error report: ", "Form"}};
  for (const Case& c : cases) {
    SetLanguage(c.Language);
    TMAPIMail mail(&Store());
    PrepareErrorReportMail(mail, Sample("/x/log.txt"), "");
    // Only the prefix is translated; title and exception class stay as given.
    EXPECT_EQ(mail.Subject, std::string(c.Subject) + "Test Sim v1.2.3.4 - EAccessViolation");
    EXPECT_EQ(mail.Body[0], c.FirstLine);
  }
}

TEST_F(ErrorReportMailTest, ResultTexts) {
  EXPECT_EQ(ErrorReportMailResultText(0), "");
  EXPECT_EQ(ErrorReportMailResultText(1), "");
  // 2 is the first code that shows a text. Comparing with MAPIErrorText keeps the test independent
  // of the wording.
  EXPECT_EQ(ErrorReportMailResultText(2), MAPIErrorText(2));
  EXPECT_EQ(ErrorReportMailResultText(11), MAPIErrorText(11));
  EXPECT_EQ(ErrorReportMailResultText(-1), "No mail program could be started. No message was sent.");
}

}  // namespace
