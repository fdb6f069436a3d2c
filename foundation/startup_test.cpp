/*
 * Drives ProgInit and its parts through normal, failing and crashing starts, and checks the error
 * report and the processor texts. The fixture points the settings, cache and runtime folders at a
 * new folder tree and puts in service probes that read its fields, so a test sets a field, calls
 * Start and looks at the recorded messages, dialogs and exit code. Questions that need a second
 * process, such as the instance lock and a real crash, are answered by a forked child through its
 * exit status or signal.
 */
#include "foundation/startup.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/crash_trace.h"
#include "foundation/registry_settings.h"
#include "foundation/startup_services.h"
#include "foundation/text_conversions.h"
#include "kvlib/core/dates.h"
#include "kvlib/units/units.h"
#include "platform/core/folders.h"
#include "platform/core/testing/test_folders.h"

// Routines the reports must name; each line constant names the line two
// below it.
volatile int gStartupSink = 0;

// The throw must stay exactly two lines below this constant, so put nothing in between. noinline
// gives the routine a stack frame of its own, which the report test finds by name and line.
constexpr int kReportThrowLine = __LINE__ + 2;
__attribute__((noinline)) void FailWhileLoadingSituation(int value) {
  if (value > 0) throw EConvertError("'%d' is not a valid situation", value);
  gStartupSink = value;
}

// Here the faulting write is the line that must stay two below. volatile keeps the compiler from
// dropping the store.
constexpr int kReportFaultLine = __LINE__ + 2;
__attribute__((noinline)) void WriteIntoProtectedPage(volatile int* target) {
  *target = 7;
  gStartupSink = 1;
}

namespace {

constexpr TGUID kProductGUID = {0x1A2B3C4D, 0x5E6F, 0x7081, {0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x09}};
// Swedish and Danish are not in the set; LanguageChoice uses them as stored languages that are not
// offered.
const TLanguages kSimulatorLanguages = LanguageBit(lngEnglish) | LanguageBit(lngDutch) | LanguageBit(lngGerman) |
                                       LanguageBit(lngFrench) | LanguageBit(lngItalian);

struct TShownMessage {
  std::string Text;
  TMsgDlgButtons Buttons;
};

// Every test gets its own settings, runtime and cache folders and
// services whose probes pass unless a test makes one fail.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Round makes a new folder when SetUp runs again within one test, as LanguageChoice does for
    // each case; the settings of the case before are then out of sight.
    Root = GetTempFolder() + "startup_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
           std::to_string(Round++) + "/";
    for (const char* sub : {"machine", "config", "cache", "run"}) ASSERT_TRUE(ForceDirectories(Root + sub));
    chmod((Root + "run").c_str(), 0700);
    setenv("KV_MACHINE_CONFIG", (Root + "machine").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Root + "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (Root + "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (Root + "run").c_str(), 1);
    SetProgramVersionInfo("1.2.3.4", "Test Sim");
    Messages.clear();
    DialogOffered.clear();
    DialogPreselected.clear();
    ResetStartupServices();
    TStartupServices& s = StartupServices();
    s.Arguments = [this] { return Arguments; };
    s.ProgramFileName = [] { return std::string("/opt/testsim/testsim"); };
    s.HighResTimerAvailable = [this] { return TimerOK; };
    s.GraphicsAvailable = [this] { return GraphicsOK; };
    s.ScreenColorDepth = [this] { return ColorDepth; };
    s.MessageBox = [this](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
      EXPECT_EQ(type, mtError);
      Messages.push_back({text, buttons});
      return mrOk;
    };
    s.ChooseLanguage = [this](TLanguages offered, TLanguage& language) {
      DialogOffered.push_back(offered);
      DialogPreselected.push_back(language);
      if (!DialogAnswer) return false;
      language = DialogAnswer;
      return true;
    };
    SetLanguages(LanguageBit(lngEnglish));
    SetLanguage(lngEnglish);
  }
  void TearDown() override {
    // Ends the program while the probes are still in place; the reset then drops the lambdas that
    // point to this fixture before it is destroyed.
    ProgDone();
    ResetStartupServices();
  }

  bool Start(TProgInitChecks checks = pcSingleInstance | pcDirectX8 | pcColorDepth,
             TLanguages languages = kSimulatorLanguages, TLanguage defaultLanguage = lngNone) {
    return ProgInit(languages, defaultLanguage, kProductGUID, "Test Sim", "1", true, true, checks, 4, 11, 2004,
                    &TObject::StaticClassInfo());
  }
  void StoreLanguage(const char* name) {
    // ProgInit has not run yet, so the keys are set here, with the same product name and version
    // key that Start passes.
    SetMainRegistryKeys("Test Sim", "1");
    RegWriteString(rsUserProgram, "International", "Language", name);
  }
  std::string StoredLanguage() {
    std::string name;
    RegReadStringDef(rsUserProgram, "International", "Language", "(none)", name);
    return name;
  }

  std::string Root;
  int Round = 0;
  std::vector<std::string> Arguments;
  bool TimerOK = true;
  bool GraphicsOK = true;
  int ColorDepth = 24;
  std::vector<TShownMessage> Messages;
  std::vector<TLanguages> DialogOffered;
  std::vector<TLanguage> DialogPreselected;
  TLanguage DialogAnswer = lngEnglish;
};

TEST_F(StartupTest, EachMachineCheckFailingInTurnEndsTheStartUpWithItsMessage) {
  struct Case {
    const char* Name;
    bool Timer, Graphics;
    int Depth;
    TProgInitChecks Checks;
    bool Result;
    const char* MessageStart;  // nullptr: no message
    TMsgDlgButtons Buttons;
  };
  const TProgInitChecks all = pcSingleInstance | pcDirectX8 | pcColorDepth;
  // In "no timer, checked first" all three machine checks would fail, yet one message is expected:
  // the timer's. The two "not asked" cases leave a flag out, so the failing probe must have no
  // effect.
  const Case cases[] = {
      {"all pass", true, true, 24, all, true, nullptr, {}},
      {"no timer", false, true, 24, all, false, "High resolution timer not available.", TMsgDlgButtons{mbOK}},
      {"no timer, checked first", false, false, 8, all, false, "High resolution timer not available.",
       TMsgDlgButtons{mbOK}},
      {"no graphics", true, false, 24, all, false, "This application needs DirectX 8.0 or a higher version to run.",
       TMsgDlgButtons{mbOK}},
      {"no graphics, not asked", true, false, 24, pcSingleInstance | pcColorDepth, true, nullptr, {}},
      {"8 bits", true, true, 8, all, false, "To run this application, the desktop must have a color resolution",
       mbYesNo},
      {"16 bits", true, true, 16, all, true, nullptr, {}},
      {"8 bits, not asked", true, true, 8, pcSingleInstance | pcDirectX8, true, nullptr, {}},
  };
  // A stored language that is offered keeps the dialog away and fixes the message texts to
  // English.
  StoreLanguage("English");
  for (const Case& c : cases) {
    TimerOK = c.Timer;
    GraphicsOK = c.Graphics;
    ColorDepth = c.Depth;
    Messages.clear();
    EXPECT_EQ(Start(c.Checks), c.Result) << c.Name;
    EXPECT_EQ(StartupExitCode(), c.Result ? 0 : 1) << c.Name;
    if (!c.MessageStart) {
      EXPECT_TRUE(Messages.empty()) << c.Name;
    } else {
      ASSERT_EQ(Messages.size(), 1u) << c.Name;
      EXPECT_EQ(Messages[0].Text.rfind(c.MessageStart, 0), 0u) << c.Name << ": " << Messages[0].Text;
      EXPECT_EQ(Messages[0].Buttons, c.Buttons) << c.Name;
    }
    ProgDone();
  }
}

TEST_F(StartupTest, GraphicsMessageEndsWithTheDownloadAddress) {
  GraphicsOK = false;
  StoreLanguage("English");
  EXPECT_FALSE(Start());
  ASSERT_EQ(Messages.size(), 1u);
  const std::string& text = Messages[0].Text;
  EXPECT_EQ(text.substr(text.size() - std::string(GraphicsDownloadAddress).size()), GraphicsDownloadAddress);
}

TEST_F(StartupTest, SuccessfulStartFillsTheProgramInformation) {
  StoreLanguage("German");
  ASSERT_TRUE(Start());
  TProgInfo* info = ProgInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ProductName, "Test Sim");
  EXPECT_EQ(info->Version, 0x01020304u);
  EXPECT_TRUE(info->ProductGUID == kProductGUID);
  EXPECT_EQ(info->ReleaseDate, kvlib::EncodeDate(2004, 11, 4));
  EXPECT_EQ(info->ProgramFolder, GetProgramFolder());
  EXPECT_EQ(info->ErrorLogFile, Root + "cache/boatsim/Test Sim errorlog.txt");
  EXPECT_FALSE(info->TempFolder.empty());
  EXPECT_EQ(info->TempFolder.back(), '/');
  EXPECT_FALSE(info->CPUInfo.empty());
  EXPECT_EQ(GetLanguage(), lngGerman);
  EXPECT_EQ(GetLanguages(), kSimulatorLanguages);
  EXPECT_TRUE(DialogOffered.empty());
}

TEST_F(StartupTest, ACrashOfTheLastRunGoesIntoTheErrorLog) {
  const std::string log = Root + "cache/boatsim/Test Sim errorlog.txt";
  ASSERT_TRUE(ForceDirectories(Root + "cache/boatsim"));
  // A record as a crashed run leaves it, written by hand. Signal 11 is SIGSEGV; the fault and
  // access values come back in the message filled up to 16 hex digits, 10 as 0000000000000010.
  WriteFileBytes(log + ".signal",
                 "KV fatal signal record 1\ntime 1700000000 0\nsignal 11 1 1\nfault 401A2B\naccess 10\nrtli -\n"
                 "frames 0 1\nmaps\n");
  // No language is stored here, so the dialog probe is asked and gives its default answer,
  // English.
  ASSERT_TRUE(Start());
  EXPECT_FALSE(FileExists(log + ".signal"));
  const std::string text = ReadFileBytes(log);
  EXPECT_NE(text.find("Exception   : EAccessViolation\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Message     : \"Access violation at address 0000000000401A2B. Write of address "
                      "0000000000000010\"\r\n"),
            std::string::npos)
      << text;
  // 1700000000 is 14 November 2023, 22:13:20 UTC. The day is cut after its first digit, so a time
  // zone in which it is already the 15th passes too.
  EXPECT_NE(text.find("Date        : 2023-11-1"), std::string::npos) << "dated when it happened: " << text;
  EXPECT_NE(text.find("(NO RTLI AVAILABLE!)"), std::string::npos) << text;
}

// This program never names the units glue, so nothing but the start-up can
// have built the table that the conversion needs.
TEST_F(StartupTest, StartUpBuildsTheUnitsTable) {
  Arguments = {"-v"};  // even a start-up that ends at the version switch
  EXPECT_FALSE(Start());
  // A knot is 1.852 km/h, so 10 give 18.52.
  EXPECT_DOUBLE_EQ(kvlib::UnitConvert(10, kvlib::ucKnot, kvlib::ucKilometrePerHour), 18.52);
}

TEST_F(StartupTest, SystemGUIDIsMadeOnceAndKept) {
  StoreLanguage("English");
  // Checks 0 leaves out the lock, the graphics and the colour depth; the timer is still probed.
  ASSERT_TRUE(Start(0));
  TGUID first = ProgInfo()->SystemGUID;
  EXPECT_FALSE(first == GUID_NULL);
  // The top four bits of D3 hold the GUID's version, and 4 means made from random numbers.
  EXPECT_EQ((first.D3 >> 12), 4) << "a random GUID";
  TGUID stored{};
  RegReadGUID(rsUserProgram, "Multiplayer", "SystemGUID", GUID_NULL, stored);
  EXPECT_TRUE(stored == first);
  ProgDone();
  ASSERT_TRUE(Start(0));
  EXPECT_TRUE(ProgInfo()->SystemGUID == first);
}

TEST_F(StartupTest, VersionSwitchPrintsTheVersionAndEndsTheStartUp) {
  struct Case {
    std::vector<std::string> Args;
    bool Continue;
  };
  // Only the first argument counts and it must match whole, ignoring case: "-V" stops, while "-d"
  // in second place and "-dv" go on.
  const Case cases[] = {
      {{"-d"}, false}, {{"-v"}, false}, {{"-V"}, false}, {{"-D", "extra"}, false},
      {{}, true},      {{"x", "-d"}, true}, {{"-dv"}, true}, {{"--v"}, true},
  };
  for (const Case& c : cases) {
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(CheckVersionSwitch(c.Args, 0x01020304, out), c.Continue) << (c.Args.empty() ? "" : c.Args[0]);
    std::rewind(out);
    char buffer[64] = {};
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    // 0x01020304 is 1*16777216 + 2*65536 + 3*256 + 4 = 16909060.
    EXPECT_EQ(std::string(buffer, n), c.Continue ? "" : "1.2.3.4 16909060\n");
  }
}

TEST_F(StartupTest, VersionSwitchStopsProgInitBeforeAnythingElse) {
  Arguments = {"-v"};
  // Were the machine checks reached, this would give a message and exit code 1; neither may
  // appear.
  TimerOK = false;
  EXPECT_FALSE(Start());
  EXPECT_EQ(StartupExitCode(), 0);
  EXPECT_EQ(ProgInfo(), nullptr);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(StartupTest, VersionInformationProblemsRaise) {
  struct Case {
    const char* Version;
    const char* Product;
    const char* Message;
  };
  // The last case has a part above 255, which does not fit into its byte. The texts are compared
  // as prefixes, since the one for a blank product name goes on with advice.
  const Case cases[] = {
      {"", "Test Sim", "File version info is not included in application, problably language not correct."},
      {"1.2.3.4", "", "Product name info is not included in application, problably language not correct."},
      {"1.2.3.4", "   ", "Product name is not valid."},
      {"1.2.x", "Test Sim", "SetVersionStr: Invalid version number."},
      {"1.2.3.256", "Test Sim", "SetVersionStr: Invalid version number."},
  };
  for (const Case& c : cases) {
    SetProgramVersionInfo(c.Version, c.Product);
    uint32_t version = 0;
    std::string name;
    try {
      GetProgramVersionInfo(version, name);
      ADD_FAILURE() << c.Version << "/" << c.Product << " raised nothing";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind(c.Message, 0), 0u) << e.Message();
    }
  }
  ClearProgramVersionInfo();
  EXPECT_THROW(Start(), EProgInitError);
  uint32_t version = 0;
  std::string name;
  try {
    GetProgramVersionInfo(version, name);
  } catch (const EProgInitError& e) {
    EXPECT_EQ(e.Message(), "File version info is not included in application.");
  }
}

TEST_F(StartupTest, ProgramFolderFromTheSettings) {
  SetMainRegistryKeys("Test Sim", "1");
  TProgInfo info("Test Sim", kProductGUID, 0x01020304, false, 0);
  try {
    // false makes it read RootDir from the machine's settings. The three steps are: no value, a
    // folder that does not exist, and one that does.
    info.GetProgramFolder(false);
    ADD_FAILURE() << "no RootDir raised nothing";
  } catch (const EProgInitError& e) {
    EXPECT_EQ(e.Message(),
              "Could not retrieve the program folder from the registry. You need to reinstall Test Sim.");
  }
  RegWriteString(rsMachineProgram, "", "RootDir", Root + "missing");
  try {
    info.GetProgramFolder(false);
    ADD_FAILURE() << "a missing folder raised nothing";
  } catch (const EProgInitError& e) {
    EXPECT_EQ(e.Message(),
              "Could not find the program folder. One or more entries in the registry are incorrect. You need to "
              "reinstall Test Sim.");
  }
  RegWriteString(rsMachineProgram, "", "RootDir", Root + "machine");
  info.GetProgramFolder(false);
  EXPECT_EQ(info.ProgramFolder, Root + "machine/");
}

TEST_F(StartupTest, LanguageChoice) {
  struct Case {
    const char* Name;
    TLanguages Offered;
    TLanguage Default;
    const char* Stored;  // nullptr: nothing stored
    TLanguage Answer;    // 0: Cancel
    bool Result;
    bool Dialog;
    TLanguage Preselected;
    TLanguage Current;
    const char* Saved;
  };
  const TLanguages englishOnly = LanguageBit(lngEnglish);
  // A stored language that is offered is taken without asking, and one that is not is still
  // preselected in the dialog. With nothing stored, an offered default also spares the dialog.
  // When English is the only one offered, the stored "German" is neither used nor overwritten.
  const Case cases[] = {
      {"only English offered", englishOnly, lngNone, "German", lngDutch, true, false, 0, lngEnglish, "German"},
      {"stored and offered", kSimulatorLanguages, lngNone, "dutch", lngGerman, true, false, 0, lngDutch, "Dutch"},
      {"stored, no longer offered", kSimulatorLanguages, lngNone, "Swedish", lngFrench, true, true, lngSwedish,
       lngFrench, "French"},
      {"first start", kSimulatorLanguages, lngNone, nullptr, lngItalian, true, true, lngNone, lngItalian, "Italian"},
      {"first start, offered default", kSimulatorLanguages, lngGerman, nullptr, lngItalian, true, false, 0,
       lngGerman, "German"},
      {"cancelled", kSimulatorLanguages, lngNone, "Danish", lngNone, false, true, lngDanish, lngEnglish, "Danish"},
  };
  for (const Case& c : cases) {
    // Called by hand for a fresh folder, empty records and English as the current language; the
    // framework called it once before the first case.
    SetUp();
    if (c.Stored) StoreLanguage(c.Stored);
    DialogAnswer = c.Answer;
    EXPECT_EQ(Start(0, c.Offered, c.Default), c.Result) << c.Name;
    ASSERT_EQ(DialogOffered.size(), c.Dialog ? 1u : 0u) << c.Name;
    if (c.Dialog) {
      EXPECT_EQ(DialogOffered[0], c.Offered) << c.Name;
      EXPECT_EQ(DialogPreselected[0], c.Preselected) << c.Name;
    }
    if (c.Result) {
      EXPECT_EQ(GetLanguage(), c.Current) << c.Name;
    }
    // Compared after a cancel as well: "Danish" must still be there. A setting stored as "dutch"
    // is expected back as "Dutch".
    EXPECT_EQ(StoredLanguage(), c.Saved) << c.Name;
    ProgDone();
  }
}

// Waits for the first instance's listener to hand over a raise request.
struct RaiseRecorder {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::string> Classes;
  void Add(const std::string& name) {
    std::lock_guard<std::mutex> g(Lock);
    Classes.push_back(name);
    Changed.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> g(Lock);
    // The condition is tested before waiting, so a request that came earlier counts; after 5
    // seconds without enough of them the answer is false.
    return Changed.wait_for(g, std::chrono::seconds(5), [&] { return Classes.size() >= count; });
  }
};

// 0: refused, 1: allowed, 2: raised an error.
int CheckInChild(const TGUID& guid, uint32_t version) {
  // Writes out buffered text first, or the child would start with a copy of it.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int code = 2;
    try {
      code = CheckSingleInstance("TFormLauncher", guid, version) ? 1 : 0;
    } catch (...) {
    }
    // _exit skips the destructors and exit handlers inherited from the test process. The kernel
    // closes the descriptors, which frees a lock the child has won.
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(StartupTest, SecondInstanceIsRefusedWhileTheFirstRunsAndRaisesItsWindow) {
  // A socket path has room for 107 bytes: a short runtime folder.
  const std::string runtime = GetTempFolder() + "r";
  ASSERT_TRUE(ForceDirectories(runtime));
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  RaiseRecorder raised;
  // raised is captured by reference; ReleaseSingleInstance below joins the listener thread before
  // raised goes out of scope.
  StartupServices().RaiseWindow = [&raised](const std::string& name) { raised.Add(name); };
  // The name is 38 + 7 = 45 characters, 50 with ".sock", which leaves 57 of the 107 bytes for the
  // folder.
  EXPECT_EQ(SingleInstanceName(kProductGUID, 0x01020304), "{1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809}1.2.3.4");
  ASSERT_TRUE(CheckSingleInstance("TFormLauncher", kProductGUID, 0x01020304));
  // The child inherits the lock object but has another process id, so OwnedHere is false there and
  // it tries for the file lock itself.
  EXPECT_EQ(CheckInChild(kProductGUID, 0x01020304), 0);
  ASSERT_TRUE(raised.WaitFor(1));
  EXPECT_EQ(raised.Classes[0], "TFormLauncher");
  // Another version may run beside it.
  EXPECT_EQ(CheckInChild(kProductGUID, 0x01020305), 1);
  ReleaseSingleInstance();
  EXPECT_EQ(CheckInChild(kProductGUID, 0x01020304), 1);
}

TEST_F(StartupTest, LockFileThatCannotBeMadeRaises) {
  // O_CREAT makes a file but not the folder it belongs in, so the open fails.
  setenv("XDG_RUNTIME_DIR", (Root + "run/not-there").c_str(), 1);
  try {
    CheckSingleInstance("TFormLauncher", kProductGUID, 0x01020304);
    ADD_FAILURE() << "nothing raised";
  } catch (const EProgInitError& e) {
    EXPECT_EQ(e.Message(), "Error creating mutex.");
  }
}

TEST_F(StartupTest, ThrownExceptionIsReportedLoggedShownAndEndsTheProgram) {
  StoreLanguage("English");
  std::vector<std::string> order;
  TErrorWindowData shown;
  StartupServices().StopIdleProcessing = [&] { order.push_back("stop idle"); };
  StartupServices().ShowError = [&](const TErrorWindowData& d) {
    order.push_back("window");
    shown = d;
  };
  StartupServices().Terminate = [&] { order.push_back("terminate"); };
  ASSERT_TRUE(Start());
  TProgInfo* info = ProgInfo();
  ASSERT_TRUE(ForceDirectories(ExtractFilePath(info->ErrorLogFile)));
  // This old content shows at the end of the test that the new report is put in front of it.
  WriteFileBytes(info->ErrorLogFile, "older report\r\n");
  // Really thrown, so that the report has a stack trace leading to the routine and line.
  try {
    FailWhileLoadingSituation(5);
  } catch (const Exception& e) {
    info->ApplicationException(nullptr, e);
  }
  // The simulation's idle handler has to stop before the modal window opens, and termination is
  // asked for after the window has closed.
  EXPECT_EQ(order, (std::vector<std::string>{"stop idle", "window", "terminate"}));
  EXPECT_EQ(shown.Title, "Test Sim v1.2.3.4");
  EXPECT_EQ(shown.FileName, "/opt/testsim/testsim");
  EXPECT_EQ(shown.ExceptionClass, "EConvertError");
  EXPECT_EQ(shown.Message, "'5' is not a valid situation");
  EXPECT_EQ(shown.ErrorLogFile, info->ErrorLogFile);

  const std::string& report = shown.ReportText;
  EXPECT_EQ(report.rfind(std::string(80, '*') + "\r\nDate        : ", 0), 0u) << report;
  EXPECT_NE(report.find("\r\nFile        : /opt/testsim/testsim\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nApplication : Test Sim v1.2.3.4\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nException   : EConvertError\r\nMessage     : \"'5' is not a valid situation\"\r\n\r\n"),
            std::string::npos);
  // The line number is right-aligned in six places, so 42 would be four spaces and 42.
  EXPECT_NE(report.find(" startup_test.cpp " + Format("%6d", kReportThrowLine) +
                        " startup_test.FailWhileLoadingSituation\r\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(ReadFileBytes(info->ErrorLogFile), report + "older report\r\n");
}

TEST_F(StartupTest, SegmentationFaultInAChildIsWrittenToTheErrorLogAtTheNextStart) {
  StoreLanguage("English");
  // Mapped before the fork, so the child has the page too. It can be read but not written, so the
  // store raises SIGSEGV.
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  const std::string log = Root + "cache/boatsim/Test Sim errorlog.txt";
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 4 means that the start failed and 5 that the write did not crash; both would show in the
    // message of the WIFSIGNALED check.
    if (!Start()) _exit(4);
    WriteIntoProtectedPage(static_cast<volatile int*>(page));
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  munmap(page, 4096);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // The crashed process only recorded the signal; the next start reports it.
  EXPECT_FALSE(FileExists(log));
  EXPECT_TRUE(FileExists(log + ".signal"));
  // The child's lock ended with its process, so this start is the first instance again and turns
  // the record into a report.
  ASSERT_TRUE(Start());
  std::string report = ReadFileBytes(log);
  EXPECT_NE(report.find("\r\nException   : EAccessViolation\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nMessage     : \"Access violation at address "), std::string::npos) << report;
  EXPECT_NE(report.find(" startup_test.cpp " + Format("%6d", kReportFaultLine) +
                        " startup_test.WriteIntoProtectedPage\r\n"),
            std::string::npos)
      << report;
}

TEST(ProgInfoTextTest, ProcessorTexts) {
  struct Case {
    const char* Name;
    const char* Vendor;
    uint16_t Family;
    uint8_t Model, Stepping;
    uint32_t Signature, Flags;
    uint8_t Features;
    const char* ExpectedName;
    const char* ExpectedInfo;
  };
  // An empty name falls back to the vendor. Family, model and stepping are decimal, so the C in
  // 0x52C shows as 12; signature and flags are 8 hex digits. "(+)" follows MMX or 3DNow! when the
  // matching Ext bit is set.
  const Case cases[] = {
      {"Intel(R) Pentium(R) 4", "GenuineIntel", 15, 2, 9, 0xF29, 0xBFEBFBFF,
       (1 << cfMMX) | (1 << cfSSE) | (1 << cfSSE2), "Intel(R) Pentium(R) 4",
       "15.2.9, $00000F29, $BFEBFBFF, MMX, SSE, SSE2"},
      {"", "AuthenticAMD", 6, 8, 1, 0x681, 0x0383FBFF,
       (1 << cfMMX) | (1 << cfMMXExt) | (1 << cfSSE) | (1 << cf3DNow) | (1 << cf3DNowExt), "AuthenticAMD",
       "6.8.1, $00000681, $0383FBFF, MMX(+), SSE, 3DNow!(+)"},
      {"Old", "GenuineIntel", 5, 2, 12, 0x52C, 0x1BF, 1 << cf3DNow, "Old", "5.2.12, $0000052C, $000001BF, 3DNow!"},
      {"Bare", "", 4, 0, 0, 0x400, 0, 0, "Bare", "4.0.0, $00000400, $00000000"},
  };
  for (const Case& c : cases) {
    TCPUInfo cpu{};
    // cpu starts zeroed and the copy stops one byte short of the array, so the text keeps its
    // ending zero.
    std::strncpy(cpu.VendorID, c.Vendor, sizeof cpu.VendorID - 1);
    cpu.Name = c.Name;
    cpu.Family = c.Family;
    cpu.Model = c.Model;
    cpu.Stepping = c.Stepping;
    cpu.Signature = c.Signature;
    cpu.FeatureFlags = c.Flags;
    cpu.Features = c.Features;
    EXPECT_EQ(CPUNameText(cpu), c.ExpectedName);
    EXPECT_EQ(CPUInfoText(cpu), c.ExpectedInfo);
  }
}

TEST(ProgInfoTextTest, ErrorLogBesideTheUserFilesOrInTheProgramFolder) {
  // The spaces around the product name are dropped. With no user folder, as in the second call,
  // the log goes into the program folder.
  EXPECT_EQ(DefaultErrorLogFile("/home/u/.cache/boatsim/", "/opt/sim/", "  Test Sim "),
            "/home/u/.cache/boatsim/Test Sim errorlog.txt");
  EXPECT_EQ(DefaultErrorLogFile("", "/opt/sim/", "Test Sim"), "/opt/sim/Test Sim errorlog.txt");
}

}  // namespace
