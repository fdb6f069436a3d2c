/*
 * Holds the global program object and carries errors from the exception to the log and the window.
 * The constructor collects product, processor and system data; Initialize then finds the folders,
 * sets the log path and settles the language. An exception passes through ApplicationException and
 * HandleException into ReportError, which builds the report from fields stored on the object, logs
 * it and shows it. A crash recorded by an earlier run goes through the same report builder, but
 * only into the log. Until the log path is set, reports are not logged.
 */
#include "foundation/prog_info.h"

#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/crash_trace.h"
#include "foundation/error_log.h"
#include "foundation/registry_settings.h"
#include "foundation/shell.h"
#include "foundation/startup.h"
#include "foundation/startup_services.h"
#include "foundation/text_conversions.h"
#include "kvlib/core/dates.h"
#include "platform/core/folders.h"
#include "platform/core/format.h"
#include "platform/core/text.h"

KV_IMPLEMENT_CLASS(TProgInfo, TObject)

namespace {

// Owned here: ProgDone deletes the object that SetProgInfo stored.
TProgInfo* gProgInfo = nullptr;

// A random (version 4) GUID, as the system's generator makes them.
TGUID NewGUID() {
  uint8_t bytes[16] = {};
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop continues behind those already
  // received.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) throw EProgInitError("Error creating the system GUID.");
    got += static_cast<size_t>(n);
  }
  TGUID g;
  std::memcpy(&g, bytes, sizeof g);
  // Puts the version 4 in the top four bits: 0xABCD becomes 0x4BCD.
  g.D3 = static_cast<uint16_t>((g.D3 & 0x0FFF) | 0x4000);
  // Sets the top two bits to binary 10, the variant of standard GUIDs: 0xFF becomes 0xBF.
  g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);
  return g;
}

std::string WithDelimiter(const std::string& folder) {
  // An empty name means that the folder is unknown and must stay empty, not turn into a path.
  return folder.empty() ? folder : IncludeTrailingPathDelimiter(folder);
}

std::string SpecialFolder(int id) {
  std::string path;
  // Drops whatever a failed lookup may have left in path.
  if (!GetSpecialFolder(id, path)) path.clear();
  return WithDelimiter(path);
}

// The language the user last chose, by its English name.
TLanguage StoredLanguage(TLanguage defaultLanguage) {
  std::string name;
  // The setting is stored as a name, so the default goes in as a name too and one conversion
  // serves both.
  RegReadStringDef(rsUserProgram, "International", "Language", LanguageName(defaultLanguage), name);
  return LanguageFromName(name);
}

// A failure of the log itself goes to standard error so that it does not
// pass unnoticed.
void WriteToStandardError(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may accept only part of the text. An error ends the loop silently, since there is no
    // further place to report it.
    ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

TProgInfo* ProgInfo() noexcept { return gProgInfo; }

void SetProgInfo(TProgInfo* info) noexcept { gProgInfo = info; }

// The object is deleted before the single-instance lock is released, so the lock is still held
// while the destructor puts back the exception handler. Clearing the pointer makes ProgInfo return
// null from then on.
void ProgDone() {
  SetFatalSignalRecordFile("");
  delete gProgInfo;
  gProgInfo = nullptr;
  ReleaseSingleInstance();
}

std::string CPUNameText(const TCPUInfo& info) {
  if (!info.Name.empty()) return info.Name;
  // strnlen stops at the end of the array, so a vendor text that fills it needs no terminating
  // zero.
  return std::string(info.VendorID, strnlen(info.VendorID, sizeof info.VendorID));
}

std::string CPUInfoText(const TCPUInfo& info) {
  std::string s = Format("%u.%u.%u, $%08X, $%08X", static_cast<unsigned>(info.Family),
                         static_cast<unsigned>(info.Model), static_cast<unsigned>(info.Stepping), info.Signature,
                         info.FeatureFlags);
  std::string features;
  // Puts the separator before every name but the first. With no features at all the text ends
  // after the flags, without a trailing comma.
  auto add = [&features](const char* name) {
    if (!features.empty()) features += ", ";
    features += name;
  };
  // The extended form is looked at only when the basic one is present, and replaces its name
  // instead of adding a second one.
  if (info.Has(cfMMX)) add(info.Has(cfMMXExt) ? "MMX(+)" : "MMX");
  if (info.Has(cfSSE)) add("SSE");
  if (info.Has(cfSSE2)) add("SSE2");
  if (info.Has(cfSSE3)) add("SSE3");
  if (info.Has(cf3DNow)) add(info.Has(cf3DNowExt) ? "3DNow!(+)" : "3DNow!");
  if (!features.empty()) s += ", " + features;
  return s;
}

std::string DefaultErrorLogFile(const std::string& logFolder, const std::string& programFolder,
                                const std::string& productName) {
  // The folder is joined without a separator and must already end with '/': "/c/boatsim/" and "
  // Helm " give "/c/boatsim/Helm errorlog.txt".
  const std::string& folder = logFolder.empty() ? programFolder : logFolder;
  return folder + Trim(productName) + " errorlog.txt";
}

std::string ErrorLogFolder() { return GetCacheFolder() + "boatsim/"; }

TProgInfo::TProgInfo(const std::string& productName, const TGUID& productGUID, uint32_t version,
                     bool useSystemGUID, double releaseDate) {
  if (auto& install = StartupServices().InstallExceptionHandler) install(this);
  ProductName = productName;
  ProductGUID = productGUID;
  Version = version;
  TCPUInfo cpu{};
  // When the processor cannot be read, both texts stay empty.
  if (GetCPUInfo(cpu)) {
    CPUName = CPUNameText(cpu);
    CPUInfo = CPUInfoText(cpu);
  }
  GetWindowsVersion(WindowsVersion);
  if (useSystemGUID) {
    RegReadGUID(rsUserProgram, "Multiplayer", "SystemGUID", GUID_NULL, SystemGUID);
    // The null GUID stands for "none stored yet". The new one is written back at once so that
    // later starts read the same value. Without useSystemGUID the registry is not touched and the
    // field stays null.
    if (SystemGUID == GUID_NULL) {
      SystemGUID = NewGUID();
      RegWriteGUID(rsUserProgram, "Multiplayer", "SystemGUID", SystemGUID);
    }
  }
  ReleaseDate = releaseDate;
}

TProgInfo::~TProgInfo() {
  if (auto& remove = StartupServices().RemoveExceptionHandler) remove(this);
}

void TProgInfo::GetProgramFolder(bool exeFolder) {
  std::string folder;
  if (exeFolder) {
    // The :: is needed because the member of the same name hides the global function.
    folder = ::GetProgramFolder();
  } else {
    // A registry failure is turned into EProgInitError, so callers see the same exception type as
    // for a missing folder.
    try {
      RegReadString(rsMachineProgram, "", "RootDir", folder);
    } catch (const Exception&) {
      throw EProgInitError("Could not retrieve the program folder from the registry. You need to reinstall " +
                           ProductName + ".");
    }
    if (folder.empty() || !DirectoryExists(folder))
      throw EProgInitError(
          "Could not find the program folder. One or more entries in the registry are incorrect. You need to "
          "reinstall " +
          ProductName + ".");
  }
  // Reached only with a usable folder; when an exception is raised, the earlier value stays.
  ProgramFolder = IncludeTrailingPathDelimiter(folder);
}

// A folder that cannot be found is left empty and is not an error, unlike the program folder.
void TProgInfo::GetSystemFolders() {
  ProgramFilesFolder = SpecialFolder(sfProgramFiles);
  AppDataFolder = SpecialFolder(sfAppData);
  CommonAppDataFolder = SpecialFolder(sfCommonAppData);
  CommonDocumentsFolder = SpecialFolder(sfCommonDocuments);
  DesktopFolder = SpecialFolder(sfDesktopDirectory);
  PersonalFolder = SpecialFolder(sfPersonalDocuments);
  FavoritesFolder = SpecialFolder(sfFavorites);
  // The process's private temporary folder; its names are already long.
  std::string temp;
  try {
    temp = GetTempFolder();
  } catch (const Exception&) {
    temp.clear();
  }
  // A temporary path longer than 260 characters is treated like a missing one. The length is taken
  // before the delimiter is added.
  TempFolder = temp.size() >= 1 && temp.size() <= 260 ? WithDelimiter(temp) : std::string();
}

bool TProgInfo::Initialize(TLanguage defaultLanguage, bool exeFolder) {
  // Comes first because it may raise, and because the log path below falls back to ProgramFolder.
  GetProgramFolder(exeFolder);
  GetSystemFolders();
  // The private temporary folder goes away with the process, so the log
  // lives in the user's cache folder instead.
  ErrorLogFile = DefaultErrorLogFile(ErrorLogFolder(), ProgramFolder, ProductName);
  RegReadStringDef(rsMachineProgram, "", "ErrorReportAddress", "", ReportAddress);

  const TLanguages offered = GetLanguages();
  int offeredCount = 0;
  for (TLanguage l = 1; l <= LanguageCount; ++l) offeredCount += LanguageIn(l, offered) ? 1 : 0;
  // With at most one language there is nothing to choose: the default is set without a dialog and
  // without saving it. A number above LanguageCount becomes English.
  if (offeredCount <= 1) {
    SetLanguage(defaultLanguage <= LanguageCount ? defaultLanguage : lngEnglish);
    return true;
  }
  TLanguage language = StoredLanguage(defaultLanguage);
  // A stored choice counts only while that language is still offered. With languages 1 and 3
  // offered and 2 stored, the dialog is shown.
  if (LanguageIn(language, offered)) {
    SetLanguage(language);
    SaveLanguageSetting();
    return true;
  }
  // On cancel no language is set or saved, though the folders and the log path are already filled
  // in.
  if (!ChooseLanguage(offered, language)) return false;
  SetLanguage(language);
  SaveLanguageSetting();
  return true;
}

void TProgInfo::ApplicationException(TObject* Sender, const Exception& E) {
  (void)Sender;
  // Taken here, before the deeper calls, so that the reporting functions do not appear in the
  // trace.
  std::string trace = RTLIAvailable() ? GetStackTraceText() : std::string();
  HandleException(E, trace);
}

void TProgInfo::HandleException(const Exception& E, const std::string& stackTrace) {
  // ReportError takes no arguments and reads the error from these fields, so they must be set
  // before it runs.
  ExceptionClass = E.ClassName();
  ExceptionMessage = E.Message();
  StackTrace = stackTrace;
  ReportError();
  // Comes after the report so that the log and the window are done before the end is requested.
  // Without this service the call returns to its caller.
  if (auto& terminate = StartupServices().Terminate) terminate();
}

std::string TProgInfo::BuildErrorReport() const { return BuildErrorReport(kvlib::Now()); }

std::string TProgInfo::BuildErrorReport(double date) const {
  TErrorReportInfo info;
  info.Date = date;
  if (auto& fileName = StartupServices().ProgramFileName) info.FileName = fileName();
  info.ProductName = ProductName;
  info.Version = Version;
  info.CPUName = CPUName;
  info.CPUInfo = CPUInfo;
  TMemoryStatusEx memory{};
  memory.Length = sizeof memory;
  // When the query fails, TotalMemory keeps its initial value.
  if (GetMemoryStatusEx(memory)) info.TotalMemory = memory.TotalPhys;
  info.WindowsVersion = WindowsVersion;
  info.ExceptionClass = ExceptionClass;
  info.ExceptionMessage = ExceptionMessage;
  info.StackTrace = StackTrace;
  // The :: selects the free function; the plain name would find the members.
  return ::BuildErrorReport(info);
}

void TProgInfo::LogReport(const std::string& report) {
  if (ErrorLogFile.empty()) return;
  try {
    AddToErrorLog(ErrorLogFile, report);
  } catch (const Exception& e) {
    // The window still shows the report; the log failure is told on
    // standard error so that it does not pass unnoticed.
    WriteToStandardError(std::string(e.ClassName()) + ": " + e.Message() + "\n");
  }
}

std::string TProgInfo::FatalSignalRecordFile() const {
  // The suffix follows the full log name, as in "Helm errorlog.txt.signal".
  return ErrorLogFile.empty() ? std::string() : ErrorLogFile + ".signal";
}

void TProgInfo::ReportFatalSignalRecord() {
  const std::string recordFile = FatalSignalRecordFile();
  if (recordFile.empty()) return;
  try {
    TFatalSignalRecord record;
    if (!TakeFatalSignalRecord(recordFile, record)) return;
    // Overwrites the stored error with that of the earlier run, because the report builder reads
    // only these fields.
    ExceptionClass = record.E->ClassName();
    ExceptionMessage = record.E->Message();
    StackTrace = record.StackTrace;
    // Uses the recorded date instead of the present time. No window is opened and the program is
    // not ended.
    LogReport(BuildErrorReport(record.Date));
  } catch (const Exception& e) {
    WriteToStandardError(std::string(e.ClassName()) + ": " + e.Message() + "\n");
  }
}

void TProgInfo::ReportError() {
  // Built once, so the log and the window show the same text and date.
  const std::string report = BuildErrorReport();
  // Logged before any callback or window code runs, so the report is on record even if one of
  // those fails.
  LogReport(report);
  TStartupServices& services = StartupServices();
  // Idle processing stops before OnError and the window, so it does not run beneath them.
  if (services.StopIdleProcessing) services.StopIdleProcessing();
  if (OnError) OnError(this);
  if (services.ShowError) {
    TErrorWindowData data;
    if (services.ProgramFileName) data.FileName = services.ProgramFileName();
    data.Title = ProductName + " v" + VersionToStr(Version, 4);
    data.ExceptionClass = ExceptionClass;
    data.Message = ExceptionMessage;
    data.ReportText = report;
    data.ErrorLogFile = ErrorLogFile;
    data.ReportAddress = ReportAddress;
    services.ShowError(data);
  }
}
