/*
 * Checks the whole way of a mail up to the composer without opening a mail program. ComposerTest
 * writes a small shell script that records its arguments and exits with a chosen code, and
 * installs it as the composer. AccountTest adds a settings file with three accounts, to show that
 * another sender's account is the default only while the composer runs. The composer name and the
 * environment variables that steer the script belong to the whole process, so the fixture puts
 * them in order around each test.
 */
#include "foundation/mapi_mail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/core/folders.h"
#include "platform/core/settings_store.h"
#include "platform/core/testing/test_folders.h"

namespace {

// Empties the list first, so a list can be filled again, and returns the same list rather than a
// copy.
TStringList& Fill(TStringList& list, std::initializer_list<const char*> lines) {
  list.Clear();
  for (const char* l : lines) list.Add(l);
  return list;
}

TEST(MapiMessageTest, DescriptorsAreToThenCopyThenBlindCopy) {
  TStringList to, cc, bcc, files;
  Fill(to, {"a@example.com", "b@example.com"});
  Fill(cc, {"c@example.com"});
  // Neither path needs to exist, because building the descriptors does not look at the disk. The
  // second one shows that the file name is also split off at a backslash.
  Fill(files, {"/home/u/log one.txt", "C:\\data\\errorlog.txt"});
  TMapiMessage m = BuildMapiMessage("Subject", "Body", files, to, cc, bcc);
  // The blind-copy list is empty and must add nothing: 2 + 1 + 0 = 3. It is an ASSERT because the
  // loop below indexes the entries.
  ASSERT_EQ(m.Recipients.size(), 3u);
  const struct {
    uint32_t Class;
    const char* Name;
    const char* Address;
  } expected[] = {{MAPI_TO, "a@example.com", "SMTP:a@example.com"},
                  {MAPI_TO, "b@example.com", "SMTP:b@example.com"},
                  {MAPI_CC, "c@example.com", "SMTP:c@example.com"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.Recipients[i].RecipClass, expected[i].Class);
    EXPECT_EQ(m.Recipients[i].Name, expected[i].Name);
    EXPECT_EQ(m.Recipients[i].Address, expected[i].Address);
  }
  ASSERT_EQ(m.Files.size(), 2u);
  EXPECT_EQ(m.Files[0].FileName, "log one.txt");
  EXPECT_EQ(m.Files[1].FileName, "errorlog.txt");
  EXPECT_EQ(m.Files[1].Position, 0xFFFFFFFFu);
}

class ComposerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so that the tests do not overwrite each other's recorded
    // arguments.
    Folder = GetTempFolder() + "mapi_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    ASSERT_TRUE(ForceDirectories(Folder));
    Attachment = Folder + "errorlog.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(Attachment) << "log\n";
    Output = Folder + "args.txt";
    Script = Folder + "composer.sh";
    // Writes one argument per line to KV_TEST_OUT and, if KV_TEST_SETTINGS is set, copies that
    // file next to it, which captures the settings as they are during the send. The exit code is
    // KV_TEST_CODE, or 0 when that is unset.
    std::ofstream(Script) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" > \"$KV_TEST_OUT\"\n"
                             "[ -n \"$KV_TEST_SETTINGS\" ] && cp \"$KV_TEST_SETTINGS\" \"$KV_TEST_OUT.settings\"\n"
                             "exit ${KV_TEST_CODE:-0}\n";
    // Without the execute permission the script could not be started as a program.
    chmod(Script.c_str(), 0700);
    // The script sees these variables because RunComposer passes the process's own environment on.
    setenv("KV_TEST_OUT", Output.c_str(), 1);
    unsetenv("KV_TEST_SETTINGS");
    SetMailComposerProgram(Script);
  }
  // A leftover KV_TEST_CODE would make the composer of a later test fail.
  void TearDown() override {
    SetMailComposerProgram("xdg-email");
    unsetenv("KV_TEST_CODE");
    unsetenv("KV_TEST_SETTINGS");
  }
  std::string Folder, Attachment, Output, Script;
};

TEST_F(ComposerTest, CommandLineCarriesSubjectBodyCopiesAttachmentsAndRecipients) {
  TStringList to, cc, bcc, files;
  Fill(to, {"support@example.com", "second@example.com"});
  Fill(cc, {"copy@example.com"});
  Fill(bcc, {"hidden@example.com"});
  Fill(files, {Attachment.c_str()});
  // The body holds both things that get converted: CR LF pairs, which become single LFs, and the
  // Windows-1252 byte 0xFC, which becomes the UTF-8 pair C3 BC.
  TMapiMessage m = BuildMapiMessage("Error report: Sim v1.2.3.4 - EConvertError", "Form\r\n\r\n  - Name: M\xFCller",
                                    files, to, cc, bcc);
  std::vector<std::string> args;
  ASSERT_EQ(ComposerCommandLine(m, args), MAPI_SUCCESS);
  const std::vector<std::string> expected = {
      Script,         "--utf8",   "--subject",          "Error report: Sim v1.2.3.4 - EConvertError",
      "--body",       "Form\n\n  - Name: M\xC3\xBCller",  "--cc",  "copy@example.com",
      "--bcc",        "hidden@example.com", "--attach", Attachment,
      "support@example.com", "second@example.com"};
  EXPECT_EQ(args, expected);
}

TEST_F(ComposerTest, EmptySubjectAndBodyAreLeftOut) {
  TStringList to, none;
  Fill(to, {"a@example.com"});
  std::vector<std::string> args;
  ASSERT_EQ(ComposerCommandLine(BuildMapiMessage("", "", none, to, none, none), args), MAPI_SUCCESS);
  EXPECT_EQ(args, (std::vector<std::string>{Script, "--utf8", "a@example.com"}));
}

// An empty File means no attachment, and "%folder%" is replaced by the test's folder, an existing
// path that is not a file. The first row is the counterpart that passes, showing that the others
// fail for their address or attachment alone.
TEST_F(ComposerTest, RefusedAddressesAndAttachments) {
  struct Case {
    const char* To;
    std::string File;
    int32_t Result;
  };
  const Case cases[] = {
      {"ok@example.com", "", MAPI_SUCCESS},
      {"--attach=/etc/passwd", "", MAPI_E_UNKNOWN_RECIPIENT},
      {"a@example.com?attach=/etc/passwd", "", MAPI_E_UNKNOWN_RECIPIENT},
      {"a@example.com&cc=x@y", "", MAPI_E_UNKNOWN_RECIPIENT},
      {"two words@example.com", "", MAPI_E_UNKNOWN_RECIPIENT},
      {"", "", MAPI_E_UNKNOWN_RECIPIENT},
      {"ok@example.com", "/no/such/file.txt", MAPI_E_ATTACHMENT_NOT_FOUND},
      {"ok@example.com", "%folder%", MAPI_E_ATTACHMENT_NOT_FOUND},
  };
  for (const Case& c : cases) {
    TStringList to, files, none;
    Fill(to, {c.To});
    if (!c.File.empty()) files.Add(c.File == "%folder%" ? Folder : c.File);
    std::vector<std::string> args;
    EXPECT_EQ(ComposerCommandLine(BuildMapiMessage("s", "b", files, to, none, none), args), c.Result) << c.To;
  }
  // Root may read a file whatever its mode, so the unreadable case can only be produced as another
  // user.
  if (geteuid() != 0) {
    std::string locked = Folder + "locked.txt";
    std::ofstream(locked) << "x";
    chmod(locked.c_str(), 0);
    TStringList to, files, none;
    Fill(to, {"ok@example.com"});
    files.Add(locked);
    std::vector<std::string> args;
    EXPECT_EQ(ComposerCommandLine(BuildMapiMessage("s", "b", files, to, none, none), args),
              MAPI_E_ATTACHMENT_OPEN_FAILURE);
  }
}

// Receives the mail events and keeps the last sender, so a test can tell both how often an event
// came and from which object.
struct EventCounter : TObject {
  int Calls = 0;
  TObject* LastSender = nullptr;
  void Count(TObject* sender) {
    ++Calls;
    LastSender = sender;
  }
};

TEST_F(ComposerTest, SendRunsTheComposerAndMapsItsExitStatus) {
  struct Case {
    const char* Code;
    int32_t Result;
    int NotFoundEvents;
  };
  const Case cases[] = {{"0", MAPI_SUCCESS, 0}, {"2", MAPI_E_ATTACHMENT_NOT_FOUND, 1}, {"3", MAPI_NO_MAIL_PROGRAM, 0},
                        {"4", MAPI_E_FAILURE, 0}};
  // A store in the test's own folder keeps the mail object away from the user's real settings.
  TSettingsStore& store = TSettingsStore::ForFile(Folder + "settings.txt");
  // Each round makes a new mail and a new counter, so Calls belongs to one send. Status 4 stands
  // for the codes without a meaning of their own, which end as MAPI_E_FAILURE.
  for (const Case& c : cases) {
    setenv("KV_TEST_CODE", c.Code, 1);
    TMAPIMail mail(&store);
    EventCounter counter;
    mail.OnAttachmentNotFound = MakeDelegate<&EventCounter::Count>(&counter);
    mail.Recipients.Add("support@example.com");
    mail.Subject = "Report";
    mail.Body.Add("line 1");
    mail.Body.Add("line 2");
    EXPECT_EQ(mail.Send(), c.Result) << c.Code;
    EXPECT_EQ(counter.Calls, c.NotFoundEvents);
    if (counter.Calls) {
      EXPECT_EQ(counter.LastSender, &mail);
    }
    EXPECT_EQ(ReadFileBytes(Output), "--utf8\n--subject\nReport\n--body\nline 1\nline 2\n\nsupport@example.com\n");
  }
}

TEST_F(ComposerTest, MissingComposerGivesMinusOneAndNoEvent) {
  // Whether the start fails at once or the child ends with 127, RunComposer answers -1. No event
  // belongs to that code, so both counted events must stay silent.
  SetMailComposerProgram(Folder + "no-such-composer");
  TSettingsStore& store = TSettingsStore::ForFile(Folder + "settings.txt");
  TMAPIMail mail(&store);
  EventCounter counter;
  mail.OnUserAbort = MakeDelegate<&EventCounter::Count>(&counter);
  mail.OnAttachmentNotFound = MakeDelegate<&EventCounter::Count>(&counter);
  mail.Recipients.Add("support@example.com");
  EXPECT_EQ(mail.Send(), MAPI_NO_MAIL_PROGRAM);
  EXPECT_EQ(counter.Calls, 0);
}

class AccountTest : public ComposerTest {
 protected:
  void SetUp() override {
    // Has to come first: it creates Folder, used on the next line, and it unsets KV_TEST_SETTINGS,
    // which is set again at the end of this method.
    ComposerTest::SetUp();
    SettingsFile = Folder + "settings.txt";
    Store = &TSettingsStore::ForFile(SettingsFile);
    TRegistry reg(*Store);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Internet Account Manager", true));
    reg.WriteString("Default Mail Account", "00000001");
    // The third account has a key but no mail address, so it must be skipped although it is
    // listed.
    const struct {
      const char* Key;
      const char* Address;
    } accounts[] = {{"00000001", "Me@Example.com"}, {"00000002", "other@example.com"}, {"00000003", nullptr}};
    for (const auto& a : accounts) {
      TRegistry sub(*Store);
      ASSERT_TRUE(sub.OpenKey(std::string("\\Software\\Microsoft\\Internet Account Manager\\Accounts\\") + a.Key, true));
      if (a.Address) sub.WriteString("SMTP Email Address", a.Address);
      else sub.WriteString("Display Name", "news only");
    }
    setenv("KV_TEST_SETTINGS", SettingsFile.c_str(), 1);
  }
  // A switch followed by a restore would leave the same content, so comparing the text would not
  // show it. The inode does, provided the store saves by putting a new file in place of the old
  // one.
  ino_t SettingsInode() {
    struct stat st{};
    stat(SettingsFile.c_str(), &st);
    return st.st_ino;
  }
  std::string SettingsFile;
  TSettingsStore* Store = nullptr;
};

TEST_F(AccountTest, AccountsAndDefaultAreRead) {
  TMAPIMail mail(Store);
  EXPECT_EQ(mail.DefaultAccount, "00000001");
  EXPECT_EQ(mail.DefaultAddress, "Me@Example.com");
  // Two, not three: the account without an address is left out.
  ASSERT_EQ(mail.Accounts.Count(), 2);
  EXPECT_EQ(mail.Accounts[0], "Me@Example.com");
  EXPECT_EQ(mail.Accounts[1], "other@example.com");
}

TEST_F(AccountTest, SenderOfTheDefaultAccountOrOfNoAccountLeavesTheSettingsAlone) {
  // The first sender is the default address in other letter case and stops at the comparison in
  // SendMail. The second gets as far as SelectSenderAccount, which finds no account for it.
  for (const char* sender : {"me@example.COM", "stranger@example.com"}) {
    TMAPIMail mail(Store);
    mail.Recipients.Add("support@example.com");
    mail.Sender = sender;
    // Taken after the constructor, so only what Send does is measured.
    ino_t before = SettingsInode();
    EXPECT_EQ(mail.Send(), MAPI_SUCCESS);
    EXPECT_EQ(SettingsInode(), before) << sender << ": the settings file was rewritten";
  }
}

TEST_F(AccountTest, SenderOfAnotherAccountIsDefaultWhileSendingOnly) {
  TMAPIMail mail(Store);
  mail.Recipients.Add("support@example.com");
  mail.Sender = "OTHER@example.com";
  EXPECT_EQ(mail.Send(), MAPI_SUCCESS);
  // The script's copy must already name account 00000002, which means the switch has to reach the
  // file before the composer starts. The check through Store afterwards sees 00000001 again,
  // written by the restore.
  std::string during = ReadFileBytes(Output + ".settings");
  EXPECT_NE(during.find("\"Default Mail Account\"=string:\"00000002\""), std::string::npos) << during;
  TRegistry reg(*Store);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Microsoft\\Internet Account Manager"));
  EXPECT_EQ(reg.ReadString("Default Mail Account"), "00000001");
}

TEST(MapiErrorTextTest, Texts) {
  EXPECT_EQ(MAPIErrorText(1), "The user canceled one of the dialog boxes. No message was sent.");
  EXPECT_EQ(MAPIErrorText(11), "The specified attachment was not found. No message was sent.");
  EXPECT_EQ(MAPIErrorText(18), "The text in the message was too large to sent. The message was not sent.");
  // Takes in -1 and 0, gaps between the listed codes, and 22, just past the last one.
  for (int code : {-1, 0, 4, 6, 13, 16, 22}) EXPECT_EQ(MAPIErrorText(code), "") << code;
}

}  // namespace
