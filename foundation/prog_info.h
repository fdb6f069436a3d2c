// The program information object: the single global record of the running
// program (folders, product, version, processor, operating system, GUIDs)
// and the error path that every unhandled exception takes: report text,
// error log, error window, end of the program.
//
// Window work (the language dialog, the error window, the application's
// exception handler and idle processing) goes through the start-up
// services (foundation/startup_services.h), which the window layer fills;
// this object itself needs no window code, so tests and the server's
// window-less parts can use it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/cpu_fpu.h"
#include "foundation/interfaces.h"
#include "foundation/lang.h"
#include "foundation/system_info.h"
#include "platform/core/delegates.h"
#include "platform/core/exceptions.h"
#include "platform/core/object.h"

KV_EXCEPTION(EProgInitError, Exception)

class TProgInfo : public TObject {
  KV_CLASS(TProgInfo, TObject)
 public:
  // Installs the error handler (keeping the one it replaces), reads the
  // processor and the operating system and, with useSystemGUID, this
  // installation's GUID (made and stored on the first start).
  TProgInfo(const std::string& productName, const TGUID& productGUID, uint32_t version, bool useSystemGUID,
            double releaseDate);
  // Puts the previous error handler back.
  ~TProgInfo() override;

  // Folders, the error log, the report address and the language. False
  // when the user cancels the language dialog. Raises EProgInitError when
  // the program folder cannot be found.
  bool Initialize(TLanguage defaultLanguage, bool exeFolder);
  void GetProgramFolder(bool exeFolder);
  void GetSystemFolders();

  // The application's exception handler: the calling thread's stack trace
  // (when there is line information), then HandleException.
  void ApplicationException(TObject* Sender, const Exception& E);
  // Stores the error, reports it and asks the application to end. For
  // exceptions that a subsystem caught and cannot recover from.
  void HandleException(const Exception& E, const std::string& stackTrace);
  // Report text, error log, idle processing stopped, OnError, error window.
  void ReportError();
  // The report of the stored error as the log and the window show it,
  // dated now or at the given local date-time.
  std::string BuildErrorReport() const;
  std::string BuildErrorReport(double date) const;
  // Where the fatal-signal handler records a crash: beside the error log
  // ("" without one).
  std::string FatalSignalRecordFile() const;
  // Puts the report of a fatal signal that ended an earlier run into the
  // error log, dated when it happened, and removes the record. A record
  // that cannot be read is told on standard error.
  void ReportFatalSignalRecord();
  // Puts a report in front of the error log; a failure is told on standard
  // error.
  void LogReport(const std::string& report);

  // Each folder ends with '/' when it is not empty.
  std::string ProgramFolder;
  std::string AppDataFolder;
  std::string CommonAppDataFolder;
  std::string CommonDocumentsFolder;
  std::string DesktopFolder;
  std::string PersonalFolder;
  std::string FavoritesFolder;
  std::string ProgramFilesFolder;
  std::string TempFolder;
  TGUID ProductGUID{};
  std::string ProductName;
  // Packed a.b.c.d.
  uint32_t Version = 0;
  // Days since 1899-12-30.
  double ReleaseDate = 0;
  TGUID SystemGUID{};
  std::string CPUName;
  std::string CPUInfo;
  TWindowsVersion WindowsVersion;
  // Empty: no log.
  std::string ErrorLogFile;
  std::string ExceptionClass;
  std::string ExceptionMessage;
  std::string StackTrace;
  // The mailbox for error reports; empty: no Report button.
  std::string ReportAddress;
  TNotifyEvent OnError;
};

// The global program information object made by ProgInit; null before.
TProgInfo* ProgInfo() noexcept;
// Frees it (putting the previous error handler back) and releases the
// single-instance lock. The program block calls it when it ends.
void ProgDone();

// The processor texts of the report, from a processor record: the name
// (the vendor text when the name is empty), and "6.15.11, $000006FB,
// $BFEBFBFF, MMX, SSE, SSE2, SSE3".
std::string CPUNameText(const TCPUInfo& info);
std::string CPUInfoText(const TCPUInfo& info);

// The error log beside the other per-user files: logFolder + the product
// name without surrounding blanks + " errorlog.txt"; in programFolder when
// logFolder is empty.
std::string DefaultErrorLogFile(const std::string& logFolder, const std::string& programFolder,
                                const std::string& productName);

// The folder of the foundation's default error log: "boatsim/" in the
// user's cache folder (never the shared temporary folder).
std::string ErrorLogFolder();

// The window of the report: what TFormRTLIError.ShowError is given.
struct TErrorWindowData {
  std::string FileName;
  // ProductName + " v" + a.b.c.d.
  std::string Title;
  std::string ExceptionClass;
  std::string Message;
  std::string ReportText;
  std::string ErrorLogFile;
  std::string ReportAddress;
};

// Internal to the globals of prog_info.cpp and startup.cpp.
void SetProgInfo(TProgInfo* info) noexcept;
