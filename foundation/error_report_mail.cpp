/*
 * Holds the wording of the error window in several languages, fills in the mail that reports an
 * error and picks the text to show after sending. The texts are looked up through LangText when
 * the mail is prepared, so subject and form follow the language set at that moment. Whether the
 * window data names an error log decides between the form with an attachment and the bare report.
 */
#include "foundation/error_report_mail.h"

#include "foundation/mapi_mail.h"
#include "foundation/prog_info.h"

namespace ErrorWindowTexts {
// The order is English, Dutch, German; a language without a translation, such as French, gets the
// English text. The & marks the access key of the button.
const TLangText ReportError("&Report error", "&Fout rapporteren", "&Fehler melden", "", "", "", "", "");
const TLangText Program("Program", "Programma", "Programm", "", "", "", "", "");
const TLangText Message("Message", "Melding", "Meldung", "", "", "", "", "");
const TLangText In("In", "In", "In", "", "", "", "", "");
const TLangText Exception("Exception", "Uitzondering", "Ausnahme", "", "", "", "", "");
const TLangText ErrorReport("Error report", "Foutrapport", "Fehlerbericht", "", "", "", "", "");
const TLangText ReportRequest(
    "Reporting the error may help us solving the problem for you. There will be sent system specific information "
    "(cpu, Windows version and memory size).\r\n\r\nWe would like you to fill in the included form in order to help "
    "you as efficient as possible.\r\n\r\n\r\nDo you want to report the error to Korvaal Software?",
    "Het rapporteren van de fout kan ons helpen het probleem voor u op te lossen. Er wordt systeemspecifieke "
    "informatie verzonden (cpu, Windows-versie en geheugengrootte).\r\n\r\nWij vragen u het bijgevoegde formulier "
    "in te vullen, zodat wij u zo effici\u00EBnt mogelijk kunnen helpen.\r\n\r\n\r\nWilt u de fout aan Korvaal "
    "Software rapporteren?"_cp,
    "Das Melden des Fehlers kann uns helfen, das Problem f\u00FCr Sie zu l\u00F6sen. Es werden systemspezifische "
    "Informationen gesendet (CPU, Windows-Version und Speichergr\u00F6\u00DFe).\r\n\r\nBitte f\u00FCllen Sie das "
    "beigef\u00FCgte Formular aus, damit wir Ihnen so effizient wie m\u00F6glich helfen k\u00F6nnen.\r\n\r\n\r\n"
    "M\u00F6chten Sie den Fehler an Korvaal Software melden?"_cp,
    "", "", "", "", "");
// Becomes the mail body line by line. There is no line break at the end, so the details line is
// the last one.
const TLangText MailForm(
    "Form\r\n\r\nPersonal information:\r\n  - Name:\r\n  - Country:\r\n  - Telephone number:\r\n\r\n\r\nError "
    "information:\r\n  - When does the error occures?\r\n\r\n  - Is the error reproducable? If so, how?\r\n\r\n  - "
    "Details / remarks:",
    "Formulier\r\n\r\nPersoonlijke gegevens:\r\n  - Naam:\r\n  - Land:\r\n  - Telefoonnummer:\r\n\r\n\r\n"
    "Foutinformatie:\r\n  - Wanneer treedt de fout op?\r\n\r\n  - Is de fout reproduceerbaar? Zo ja, hoe?\r\n\r\n"
    "  - Details / opmerkingen:",
    "Formular\r\n\r\nPers\u00F6nliche Angaben:\r\n  - Name:\r\n  - Land:\r\n  - Telefonnummer:\r\n\r\n\r\n"
    "Fehlerinformationen:\r\n  - Wann tritt der Fehler auf?\r\n\r\n  - Ist der Fehler reproduzierbar? Wenn ja, "
    "wie?\r\n\r\n  - Details / Bemerkungen:"_cp,
    "", "", "", "", "");
}  // namespace ErrorWindowTexts

// Recipients and attachments are cleared before anything is added, so a mail object that was used
// before carries nothing over; the other fields set here are simply overwritten.
void PrepareErrorReportMail(TMAPIMail& mail, const TErrorWindowData& data, const std::string& reportText) {
  mail.Recipients.Clear();
  mail.Recipients.Add(data.ReportAddress);
  mail.ShowDialog = true;
  mail.Subject = LangText(ErrorWindowTexts::ErrorReport) + ": " + data.Title + " - " + data.ExceptionClass;
  mail.Attachments.Clear();
  // With a log, reportText goes unused.
  if (!data.ErrorLogFile.empty()) {
    mail.Body.SetText(LangText(ErrorWindowTexts::MailForm));
    mail.Attachments.Add(data.ErrorLogFile);
  } else {
    mail.Body.SetText(reportText);
  }
}

std::string ErrorReportMailResultText(int32_t result) {
  // As unsigned, -1 becomes 4294967295 and so counts as an error; a signed comparison would treat
  // it as silent, like 0 and 1.
  if (static_cast<uint32_t>(result) < 2) return std::string();
  std::string text = MAPIErrorText(result);
  if (text.empty()) text = "No mail program could be started. No message was sent.";
  return text;
}
