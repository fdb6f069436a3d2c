// One e-mail handed to the user's mail program.
//
// The mail is described as the mail interface of the system's callers
// expects it (recipient, copy and blind-copy descriptors in that order,
// attachments by full path, subject and note) and handed to the desktop's
// mail composer, "xdg-email", which opens the user's mail program with the
// mail filled in; the user sends it from there. Results are the mail
// interface's codes: 0 when the composer started, the failure codes below
// otherwise.
//
// Sender accounts: the account list lives in the per-user settings under
// "Software\Microsoft\Internet Account Manager" as the callers know it; a
// sender that is not the default account's address makes its account the
// default for the duration of the send. The desktop composer itself has no
// notion of accounts and always uses the mail program's own default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/delegates.h"
#include "platform/core/object.h"
#include "platform/core/stringlist.h"

class TSettingsStore;

// Result codes.
inline constexpr int32_t MAPI_SUCCESS = 0;
inline constexpr int32_t MAPI_USER_ABORT = 1;
inline constexpr int32_t MAPI_E_FAILURE = 2;
inline constexpr int32_t MAPI_E_LOGIN_FAILURE = 3;
inline constexpr int32_t MAPI_E_INSUFFICIENT_MEMORY = 5;
inline constexpr int32_t MAPI_E_TOO_MANY_FILES = 9;
inline constexpr int32_t MAPI_E_TOO_MANY_RECIPIENTS = 10;
inline constexpr int32_t MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr int32_t MAPI_E_ATTACHMENT_OPEN_FAILURE = 12;
inline constexpr int32_t MAPI_E_UNKNOWN_RECIPIENT = 14;
inline constexpr int32_t MAPI_E_BAD_RECIPTYPE = 15;
inline constexpr int32_t MAPI_E_TEXT_TOO_LARGE = 18;
inline constexpr int32_t MAPI_E_AMBIGUOUS_RECIPIENT = 21;
// The mail composer cannot be started (no mail library).
inline constexpr int32_t MAPI_NO_MAIL_PROGRAM = -1;

// Recipient classes.
inline constexpr uint32_t MAPI_TO = 1;
inline constexpr uint32_t MAPI_CC = 2;
inline constexpr uint32_t MAPI_BCC = 3;

struct TMapiRecipient {
  uint32_t RecipClass = MAPI_TO;
  // The address itself.
  std::string Name;
  // "SMTP:" + the address.
  std::string Address;
};

struct TMapiFile {
  // Position in the text; all bits set: not in the text.
  uint32_t Position = 0xFFFFFFFFu;
  std::string PathName;
  // The path's file-name part.
  std::string FileName;
};

// The message as it is handed over. Subject and NoteText are absent when
// empty.
struct TMapiMessage {
  std::string Subject;
  std::string NoteText;
  std::vector<TMapiRecipient> Recipients;
  std::vector<TMapiFile> Files;
};

// The descriptors of a mail, in the order the mail interface takes them:
// every To line, then CC, then BCC; attachments in list order.
TMapiMessage BuildMapiMessage(const std::string& subject, const std::string& body, const TStrings& attachments,
                              const TStrings& to, const TStrings& cc, const TStrings& bcc);

// The composer program, "xdg-email" (found on PATH) unless set otherwise
// (a full path; tests use a stand-in).
const std::string& MailComposerProgram();
void SetMailComposerProgram(const std::string& program);

// The composer's command line (program first) for a message: texts are
// handed over in UTF-8, recipients as plain addresses. Answers
// MAPI_SUCCESS, or the code that refuses the message: an attachment that is
// missing (11) or unreadable (12), or an address that is empty, starts with
// '-' or holds blanks, controls or one of the characters ?&,;<>"'\ that
// would change what the composer does (14).
int32_t ComposerCommandLine(const TMapiMessage& message, std::vector<std::string>& args);

class TMAPIMail : public TObject {
  KV_CLASS(TMAPIMail, TObject)
 public:
  // Reads the accounts from the per-user settings, or from store when one
  // is given (tests).
  explicit TMAPIMail(TSettingsStore* store = nullptr);
  ~TMAPIMail() override;

  // The default account's name and its "SMTP Email Address".
  std::string DefaultAccount;
  std::string DefaultAddress;
  // The address to send from; empty: the default account.
  std::string Sender;
  TStringList Body;
  // Addresses, one a line.
  TStringList Recipients;
  TStringList CC;
  TStringList BCC;
  std::string Subject;
  // Full paths.
  TStringList Attachments;
  // The SMTP addresses of all accounts.
  TStringList Accounts;
  // The composer is always shown here; kept for the callers.
  bool ShowDialog = false;
  TNotifyEvent OnAttachmentNotFound;
  TNotifyEvent OnAttachmentOpenFailure;
  TNotifyEvent OnTooManyFiles;
  TNotifyEvent OnTooManyRecipients;
  TNotifyEvent OnTextTooLarge;
  TNotifyEvent OnUserAbort;

  void LoadDefaultAccount();
  // SendMail with the fields; DoError when the result is not 0. The result
  // unchanged.
  int32_t Send();
  int32_t SendMail(const std::string& subject, const std::string& body, const TStrings& attachments,
                   const TStrings& to, const TStrings& cc, const TStrings& bcc, const std::string& sender);
  // Makes the first account whose address equals address (ignoring case)
  // the default; false when none does.
  bool SelectSenderAccount(const std::string& address);
  void RestoreDefaultAccount();
  // Calls the event of the code when it is assigned: true then.
  bool DoError(int32_t code);

 private:
  TSettingsStore* FStore;
};

// English only; "" for codes not listed.
std::string MAPIErrorText(int32_t code);
