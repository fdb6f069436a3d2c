/*
 * Turns a mail into the command line of an external composer program, runs it and translates its
 * exit status into a result code. BuildMapiMessage gathers the descriptors, ComposerCommandLine
 * checks them and converts the texts from Windows-1252 to UTF-8, and RunComposer starts the
 * program and waits for it. TMAPIMail::SendMail puts these steps together and, for a sender with
 * another account, changes the default account setting around them; Send adds the error events.
 * The composer's name is one process-wide string, while account settings are read and written
 * through TRegistry objects opened on the given store or on the current user's settings.
 */
#include "foundation/mapi_mail.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/core/folders.h"
#include "platform/core/settings_store.h"
#include "platform/core/text.h"

extern char** environ;

KV_IMPLEMENT_CLASS(TMAPIMail, TObject)

namespace {

const char* const kAccountManagerKey = "\\Software\\Microsoft\\Internet Account Manager";
const char* const kAccountsKey = "\\Software\\Microsoft\\Internet Account Manager\\Accounts";
const char* const kDefaultAccountValue = "Default Mail Account";
const char* const kAddressValue = "SMTP Email Address";

// Hands out a new object per call, so opening an account's key does not move the key that the
// caller's outer object has open.
std::unique_ptr<TRegistry> OpenRegistry(TSettingsStore* store) {
  return store ? std::make_unique<TRegistry>(*store) : std::make_unique<TRegistry>(HKEY_CURRENT_USER);
}

// The one string behind both MailComposerProgram and SetMailComposerProgram, created on first use.
// It has no lock, so setting it while another thread sends is not allowed.
std::string& ComposerProgram() {
  static std::string program = "xdg-email";
  return program;
}

// Addresses go to the composer as plain arguments; anything that could be
// read as an option or that changes the mailto link the composer builds
// (query separators, lists, quotes) is refused.
bool IsPlainAddress(const std::string& address) {
  if (address.empty() || address.front() == '-') return false;
  // The unsigned type matters: bytes from 0x80 up, such as accented letters, would be negative as
  // signed char and be refused by the comparison with the blank.
  for (unsigned char c : address)
    if (c <= ' ' || c == 0x7F || std::string_view("?&,;<>\"'\\").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// Line ends are reduced while the text is still single-byte; a CR without an LF stays.
std::string ComposerText(const std::string& cp1252) {
  std::string text = StringReplace(cp1252, "\r\n", "\n", rfReplaceAll);
  return Cp1252ToUtf8(text);
}

// The composer's exit status: 0 started, 2 a file is missing, 3 no mail
// program is configured, others a failure.
int32_t RunComposer(const std::vector<std::string>& args) {
  // argv points into the strings of args, which must stay unchanged until the program has been
  // started. The const_cast only meets the signature; posix_spawnp does not write to the
  // arguments.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // No shell is involved, so blanks and quotes in a subject or body arrive unchanged as part of
  // one argument. posix_spawnp returns the error number instead of setting errno, hence the test
  // against 0.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return MAPI_NO_MAIL_PROGRAM;
  int status = 0;
  // Blocks until the composer exits. A signal that interrupts the wait gives EINTR, and the wait
  // is simply repeated.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return MAPI_E_FAILURE;
  // A composer ended by a signal has no exit status to translate.
  if (!WIFEXITED(status)) return MAPI_E_FAILURE;
  switch (WEXITSTATUS(status)) {
    case 0: return MAPI_SUCCESS;
    case 2: return MAPI_E_ATTACHMENT_NOT_FOUND;
    case 3: return MAPI_NO_MAIL_PROGRAM;
    // posix_spawnp reports a program that cannot be run as the child's 127.
    case 127: return MAPI_NO_MAIL_PROGRAM;
    default: return MAPI_E_FAILURE;
  }
}

}  // namespace

TMapiMessage BuildMapiMessage(const std::string& subject, const std::string& body, const TStrings& attachments,
                              const TStrings& to, const TStrings& cc, const TStrings& bcc) {
  TMapiMessage m;
  m.Subject = subject;
  m.NoteText = body;
  auto add = [&m](const TStrings& list, uint32_t recipClass) {
    for (int i = 0; i < list.Count(); ++i) {
      std::string address = list[i];
      m.Recipients.push_back({recipClass, address, "SMTP:" + address});
    }
  };
  // The order of these three calls is the order of the descriptors.
  add(to, MAPI_TO);
  add(cc, MAPI_CC);
  add(bcc, MAPI_BCC);
  for (int i = 0; i < attachments.Count(); ++i) {
    std::string path = attachments[i];
    m.Files.push_back({0xFFFFFFFFu, path, ExtractFileName(path)});
  }
  return m;
}

const std::string& MailComposerProgram() { return ComposerProgram(); }

void SetMailComposerProgram(const std::string& program) { ComposerProgram() = program; }

// All checks come before the first push_back, so a refused message leaves args empty and an
// accepted one leaves it complete. Recipients are checked before attachments, so a bad address
// decides the code when both are wrong.
int32_t ComposerCommandLine(const TMapiMessage& message, std::vector<std::string>& args) {
  args.clear();
  for (const TMapiRecipient& r : message.Recipients) {
    if (!IsPlainAddress(r.Name)) return MAPI_E_UNKNOWN_RECIPIENT;
    if (r.RecipClass != MAPI_TO && r.RecipClass != MAPI_CC && r.RecipClass != MAPI_BCC) return MAPI_E_BAD_RECIPTYPE;
  }
  for (const TMapiFile& f : message.Files) {
    std::string path = ToNativePath(f.PathName);
    // A folder exists but cannot be attached, so it is reported as not found (11), not as
    // unreadable (12).
    if (path.empty() || !FileExists(path) || DirectoryExists(path)) return MAPI_E_ATTACHMENT_NOT_FOUND;
    if (access(path.c_str(), R_OK) != 0) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
  }
  args.push_back(MailComposerProgram());
  args.push_back("--utf8");
  if (!message.Subject.empty()) {
    args.push_back("--subject");
    args.push_back(ComposerText(message.Subject));
  }
  if (!message.NoteText.empty()) {
    args.push_back("--body");
    args.push_back(ComposerText(message.NoteText));
  }
  // To addresses carry no option and are left for the last loop, which puts them behind all
  // options. One To address a and one CC address b give: program, --utf8, --cc, b, a.
  for (const TMapiRecipient& r : message.Recipients) {
    if (r.RecipClass == MAPI_TO) continue;
    // The first loop let through only the three known classes and To was skipped just above, so
    // anything but CC is BCC here.
    args.push_back(r.RecipClass == MAPI_CC ? "--cc" : "--bcc");
    args.push_back(Cp1252ToUtf8(r.Name));
  }
  for (const TMapiFile& f : message.Files) {
    args.push_back("--attach");
    args.push_back(ToNativePath(f.PathName));
  }
  for (const TMapiRecipient& r : message.Recipients)
    if (r.RecipClass == MAPI_TO) args.push_back(Cp1252ToUtf8(r.Name));
  return MAPI_SUCCESS;
}

TMAPIMail::TMAPIMail(TSettingsStore* store) : FStore(store) { LoadDefaultAccount(); }

TMAPIMail::~TMAPIMail() = default;

// Clears the fields first, so it can be called again to reload. A missing key ends the reading
// early and leaves what follows empty.
void TMAPIMail::LoadDefaultAccount() {
  DefaultAccount.clear();
  DefaultAddress.clear();
  Accounts.Clear();
  try {
    auto reg = OpenRegistry(FStore);
    if (!reg->OpenKeyReadOnly(kAccountManagerKey)) return;
    DefaultAccount = reg->ReadString(kDefaultAccountValue);
    reg->CloseKey();
    if (!reg->OpenKeyReadOnly(kAccountsKey)) return;
    for (const std::string& account : reg->KeyNames()) {
      auto sub = OpenRegistry(FStore);
      // Accounts without a mail address are passed over and do not appear in Accounts.
      if (!sub->OpenKeyReadOnly(std::string(kAccountsKey) + "\\" + account) || !sub->ValueExists(kAddressValue))
        continue;
      std::string address = sub->ReadString(kAddressValue);
      Accounts.Add(address);
      // Compares the account's key name, not its address, which is why DefaultAccount has to be
      // read before this loop. If the default account has no address, DefaultAddress stays empty.
      if (account == DefaultAccount) DefaultAddress = address;
    }
  } catch (const Exception&) {
    // Unreadable account settings leave the fields as far as they got.
  }
}

int32_t TMAPIMail::Send() {
  int32_t result = SendMail(Subject, Body.Text(), Attachments, Recipients, CC, BCC, Sender);
  // The event is only a notification: whether a handler ran does not alter the returned code.
  if (result != MAPI_SUCCESS) DoError(result);
  return result;
}

int32_t TMAPIMail::SendMail(const std::string& subject, const std::string& body, const TStrings& attachments,
                            const TStrings& to, const TStrings& cc, const TStrings& bcc, const std::string& sender) {
  TMapiMessage message = BuildMapiMessage(subject, body, attachments, to, cc, bcc);
  bool switched = false;
  // A sender equal to the default address apart from case needs no switch. switched becomes true
  // only when the setting was really written, so a sender without an account causes no write at
  // all, neither here nor in the restore.
  if (!sender.empty() && !AnsiSameText(sender, DefaultAddress)) switched = SelectSenderAccount(sender);
  std::vector<std::string> args;
  int32_t result = ComposerCommandLine(message, args);
  // The composer runs only for an accepted message. Both outcomes continue to the restore below,
  // because the account was already switched before the message was checked.
  if (result == MAPI_SUCCESS) result = RunComposer(args);
  if (switched) RestoreDefaultAccount();
  return result;
}

bool TMAPIMail::SelectSenderAccount(const std::string& address) {
  try {
    auto reg = OpenRegistry(FStore);
    if (!reg->OpenKeyReadOnly(kAccountsKey)) return false;
    for (const std::string& account : reg->KeyNames()) {
      auto sub = OpenRegistry(FStore);
      if (!sub->OpenKeyReadOnly(std::string(kAccountsKey) + "\\" + account) || !sub->ValueExists(kAddressValue))
        continue;
      if (!AnsiSameText(sub->ReadString(kAddressValue), address)) continue;
      // reg and sub are open read-only, so the write goes through an object of its own. The key
      // written is the manager's, one level above the account list.
      auto writer = OpenRegistry(FStore);
      if (!writer->OpenKey(kAccountManagerKey, true)) return false;
      writer->WriteString(kDefaultAccountValue, account);
      return true;
    }
  } catch (const Exception&) {
  }
  return false;
}

// Writes back DefaultAccount as the field stands now, so changing or reloading it between the
// switch and this call changes what is restored. An exception is swallowed and the send keeps its
// own result.
void TMAPIMail::RestoreDefaultAccount() {
  try {
    auto reg = OpenRegistry(FStore);
    if (reg->OpenKey(kAccountManagerKey, true)) reg->WriteString(kDefaultAccountValue, DefaultAccount);
  } catch (const Exception&) {
  }
}

// Picks the event member by code and calls it with this object as sender. Codes without an event,
// such as MAPI_E_FAILURE and MAPI_NO_MAIL_PROGRAM, give false, as does an event nobody assigned.
bool TMAPIMail::DoError(int32_t code) {
  TNotifyEvent* event = nullptr;
  switch (code) {
    case MAPI_E_ATTACHMENT_NOT_FOUND: event = &OnAttachmentNotFound; break;
    case MAPI_E_ATTACHMENT_OPEN_FAILURE: event = &OnAttachmentOpenFailure; break;
    case MAPI_E_TOO_MANY_FILES: event = &OnTooManyFiles; break;
    case MAPI_E_TOO_MANY_RECIPIENTS: event = &OnTooManyRecipients; break;
    case MAPI_E_TEXT_TOO_LARGE: event = &OnTextTooLarge; break;
    case MAPI_USER_ABORT: event = &OnUserAbort; break;
    default: return false;
  }
  if (!*event) return false;
  (*event)(this);
  return true;
}

// The case numbers are the values of the MAPI_ constants in the header. Success (0) and a composer
// that cannot be started (-1) fall to the default, so a caller that wants to show a text for -1
// must supply it.
std::string MAPIErrorText(int32_t code) {
  switch (code) {
    case 1: return "The user canceled one of the dialog boxes. No message was sent.";
    case 2: return "One or more unspecified errors occurred. No message was sent.";
    case 3:
      return "There was no default logon, and the user failed to log on successfully when the logon dialog box was "
             "displayed. No message was sent.";
    case 5: return "There was insufficient memory to proceed. No message was sent.";
    case 9: return "There were too many file attachments. No message was sent.";
    case 10: return "There were too many recipients. No message was sent.";
    case 11: return "The specified attachment was not found. No message was sent.";
    case 12: return "The specified attachment could not be opened. No message was sent.";
    case 14: return "A recipient did not appear in the address list. No message was sent.";
    case 15: return "The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No message was sent.";
    case 18: return "The text in the message was too large to sent. The message was not sent.";
    case 21:
      return "A recipient matched more than one of the recipient descriptor structures and MAPI_DIALOG was not set. "
             "No message was sent.";
    default: return std::string();
  }
}
