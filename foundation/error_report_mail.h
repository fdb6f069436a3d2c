// The texts of the error window and the e-mailed error report.
//
// The window itself is window code (foundation/vcl/startup_dialogs.h); what
// the Report button sends is decided here, so that it can be checked
// without a window.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/lang.h"

class TMAPIMail;
struct TErrorWindowData;

namespace ErrorWindowTexts {
extern const TLangText ReportError;    // "&Report error"
extern const TLangText Program;        // "Program"
extern const TLangText Message;        // "Message"
extern const TLangText In;             // "In"
extern const TLangText Exception;      // "Exception"
extern const TLangText ErrorReport;    // "Error report"
extern const TLangText ReportRequest;  // "Reporting the error may help us ..."
extern const TLangText MailForm;       // "Form ..."
}  // namespace ErrorWindowTexts

// Fills the mail of a report: to the report address, with the mail
// program's dialog, subject "Error report: <title> - <exception class>"
// in the current language, the form as body and the error log attached;
// without an error log the body is the report text instead.
void PrepareErrorReportMail(TMAPIMail& mail, const TErrorWindowData& data, const std::string& reportText);

// The text to show after sending: empty for 0 (sent) and 1 (the user
// cancelled), which show nothing; the mail error text otherwise, taking
// the result as unsigned as the callers do. A code without text of its
// own (no mail program) gets one that says so.
std::string ErrorReportMailResultText(int32_t result);
