#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "foundation/registry_settings.h"
#include "foundation/vcl/browse.h"
#include "foundation/vcl/html_help.h"
#include "foundation/vcl/image_button.h"
#include "foundation/vcl/recent_lists.h"
#include "platform/core/settings_store.h"
#include "platform/core/testing/test_folders.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/page_control.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// ---- Recent lists

class RecentListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = FreshTestFolder("recent_lists_");
    ::setenv("XDG_CONFIG_HOME", (Folder + "config").c_str(), 1);
    ::setenv("KV_MACHINE_CONFIG", (Folder + "machine").c_str(), 1);
    SetMainRegistryKeys("Recent Test", "1");
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }
  static std::vector<std::string> Items(TComboBox& c) {
    std::vector<std::string> v;
    for (int i = 0; i < c.Items().Count(); ++i) v.push_back(c.Items()[i]);
    return v;
  }
  static std::vector<std::string> Stored(const std::string& key) {
    TRegistry reg(HKEY_CURRENT_USER);
    std::vector<std::string> v;
    if (!reg.OpenKeyReadOnly(GetRegistryKeyPath(rsUserProgram, key))) return v;
    const auto names = reg.ValueNames();
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_TRUE(reg.ValueExists(std::to_string(i))) << "value names are 0 to n-1";
      v.push_back(reg.ReadString(std::to_string(i)));
    }
    return v;
  }
  std::string Folder;
};

TEST_F(RecentListsTest, AddingMovesAnEntryToTheTopAndRewritesTheKey) {
  TComboBox combo(nullptr);
  for (const char* s : {"a", "b", "c"}) combo.Items().Add(s);
  AddRecentComboItem(combo, "b", "Recent\\Hosts");
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(combo.ItemIndex(), 0);
  EXPECT_EQ(combo.Text(), "b");
  EXPECT_EQ(Stored("Recent\\Hosts"), (std::vector<std::string>{"b", "a", "c"}));

  TComboBox again(nullptr);
  again.Items().Add("stale");
  LoadRecentComboItems(again, "Recent\\Hosts");
  EXPECT_EQ(Items(again), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(RecentListsTest, TheOldestEntryGoesBeyondTen) {
  TComboBox combo(nullptr);
  for (int i = 1; i <= 11; ++i) AddRecentComboItem(combo, "host" + std::to_string(i), "Recent\\Hosts");
  ASSERT_EQ(combo.Items().Count(), 10);
  EXPECT_EQ(combo.Items()[0], "host11");
  EXPECT_EQ(combo.Items()[9], "host2");
  const auto stored = Stored("Recent\\Hosts");
  ASSERT_EQ(stored.size(), 10u);
  EXPECT_EQ(stored.front(), "host11");
  EXPECT_EQ(stored.back(), "host2");
}

TEST_F(RecentListsTest, LoadingSurvivesMissingKeysAndStrangeValues) {
  TComboBox combo(nullptr);
  combo.Items().Add("x");
  LoadRecentComboItems(combo, "Recent\\Nothing");
  EXPECT_EQ(combo.Items().Count(), 0);
  // A value of another type ends the list where it stands.
  RegWriteString(rsUserProgram, "Recent\\Odd", "0", "first");
  RegWriteInteger(rsUserProgram, "Recent\\Odd", "1", 7);
  RegWriteString(rsUserProgram, "Recent\\Odd", "2", "third");
  LoadRecentComboItems(combo, "Recent\\Odd");
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"first"}));
}

// ---- Browser

std::vector<std::string>& Opened() {
  static std::vector<std::string> opened;
  return opened;
}
bool FakeOpener(const std::string& url) {
  Opened().push_back(url);
  return url.find("fail") == std::string::npos;
}

TEST(OpenURL, OnlyWebAddressesReachTheOpenerAsOneArgument) {
  const TUrlOpener previous = SetUrlOpener(&FakeOpener);
  struct TCase {
    const char* Url;
    bool Opens;
  };
  const TCase cases[] = {
      {"http://www.example.com", true},
      {"https://example.com/downloads/index.html?lang=en#top", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"http://192.168.0.1:8080/", true},
      {"", false},
      {"www.example.com", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/", false},
      {"http://", false},
      {"http:///path", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"-e http://example.com", false},
      {"http://exa mple.com", false},
      {"http://example.com/\n--help", false},
      {"mailto:someone@example.com", false},
  };
  for (const auto& c : cases) {
    Opened().clear();
    EXPECT_EQ(OpenURL(c.Url), c.Opens) << c.Url;
    if (c.Opens)
      EXPECT_EQ(Opened(), std::vector<std::string>{c.Url});
    else
      EXPECT_TRUE(Opened().empty()) << c.Url;
  }
  // The opener's failure is the result.
  EXPECT_FALSE(OpenURL("http://example.com/fail"));
  SetUrlOpener(previous);
}

TEST(ProgramCursors, AreRegistered) {
  RegisterProgramCursors();
  for (int id = 3001; id <= 3006; ++id) EXPECT_TRUE(CursorRegistered(static_cast<TCursor>(id))) << id;
}

// ---- Help

struct THelpLog {
  static std::vector<std::string>& Pages() {
    static std::vector<std::string> p;
    return p;
  }
  static bool Open(const std::string& path, const std::string& anchor) {
    Pages().push_back(path.substr(path.find_last_of('/') + 1) + (anchor.empty() ? "" : "#" + anchor));
    return true;
  }
};

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = FreshTestFolder("html_help_");
    WriteFileBytes(Folder + "help.html", "<html></html>");
    WriteFileBytes(Folder + "page12.html", "<html></html>");
    WriteFileBytes(Folder + "help.map",
                   "; contexts\n12=page12.html#rudder\n13=missing.html\n14=../../etc/passwd\n"
                   "popup.7=Seven seas\n");
    Application()->SetHelpFile(Folder + "help.html");
    Previous = SetHelpDocumentOpener(&THelpLog::Open);
    THelpLog::Pages().clear();
    Form = new TForm(nullptr);
    Panel = new TTabSheet(Form);
    Panel->SetParent(Form);
    Button = new TImageButton(Form);
    Button->SetParent(Panel);
  }
  void TearDown() override {
    delete Form;
    SetHelpDocumentOpener(Previous);
    Application()->SetHelpFile("");
    std::filesystem::remove_all(Folder);
  }
  std::string Folder;
  THelpDocumentOpener Previous = nullptr;
  TForm* Form = nullptr;
  TTabSheet* Panel = nullptr;
  TImageButton* Button = nullptr;
};

TEST_F(HelpTest, RequestsUseTheFirstContextUpTheParents) {
  Panel->SetHelpContext(12);
  HTMLHelper()->HandleHelp(Form, {Button});
  EXPECT_EQ(THelpLog::Pages(), std::vector<std::string>{"page12.html#rudder"});
  // A context without an existing page, or one pointing outside the
  // help's folder, shows the contents.
  THelpLog::Pages().clear();
  Button->SetHelpContext(13);
  HTMLHelper()->HandleHelp(Form, {Button});
  Button->SetHelpContext(14);
  HTMLHelper()->HandleHelp(Form, {Button});
  EXPECT_EQ(THelpLog::Pages(), (std::vector<std::string>{"help.html", "help.html"}));
  // No context anywhere: nothing.
  THelpLog::Pages().clear();
  Button->SetHelpContext(0);
  Panel->SetHelpContext(0);
  HTMLHelper()->HandleHelp(Form, {Button});
  EXPECT_TRUE(THelpLog::Pages().empty());
}

TEST_F(HelpTest, HelpButtonShowsPopUps) {
  Form->SetHelpBorderIcon(true);
  Button->SetHint("Start|Starts the session");
  Button->SetHelpContext(-1);
  HTMLHelper()->LastPopupText.clear();
  HTMLHelper()->HandleHelp(Form, {Button});
  EXPECT_EQ(HTMLHelper()->LastPopupText, "Starts the session");
  Button->SetHelpContext(7);
  HTMLHelper()->HandleHelp(Form, {Button});
  EXPECT_EQ(HTMLHelper()->LastPopupText, "Seven seas");
  EXPECT_TRUE(THelpLog::Pages().empty());
}

}  // namespace
