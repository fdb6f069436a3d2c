// Program start-up: the first call of the simulator's and the server's
// program blocks.
//
// ProgInit reads the program's version, answers the version switch, makes
// sure one instance runs, sets the settings keys and languages, creates the
// global program information object (which may ask the user for the
// language) and checks the machine. When it answers false the program
// block ends at once with StartupExitCode().
//
//   SetProgramVersionInfo(KvFileVersion, KvProductName);  // version_info.h
//   UseVclStartupServices();                              // window programs
//   if (!ProgInit(...)) return StartupExitCode();
//   ...
//   ProgDone();
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/interfaces.h"
#include "foundation/lang.h"
#include "foundation/prog_info.h"

struct TClassInfo;

// The checks ProgInit makes.
using TProgInitChecks = uint8_t;
inline constexpr TProgInitChecks pcSingleInstance = 1;
// Named for the graphics it stands for: an OpenGL context can be made.
inline constexpr TProgInitChecks pcDirectX8 = 2;
// More than 8 bits of colour depth.
inline constexpr TProgInitChecks pcColorDepth = 8;

// The text of the download address appended to the graphics message.
inline constexpr const char* GraphicsDownloadAddress = "https://www.mesa3d.org/";

// The version information the program file would carry: the program block
// sets it from its compile-time constants (foundation/version_info.h).
// Until then GetProgramVersionInfo finds none.
void SetProgramVersionInfo(const char* fileVersion, const char* productName);
void ClearProgramVersionInfo();

// Raises EProgInitError with the texts for missing version information,
// a missing or empty product name; EConvertError for a bad version text.
void GetProgramVersionInfo(uint32_t& version, std::string& productName);

// False when the first parameter is "-d" or "-v" (any case): then the
// version a.b.c.d and the packed number are written on out, one line
// "1.2.3.4 16909060", and the exit code is 0 (an exit status keeps only 8
// bits, so the number cannot be the status here).
bool CheckVersionSwitch(const std::vector<std::string>& arguments, uint32_t version, FILE* out = stdout);

// True when this is the only instance of this product GUID and version.
// Otherwise the running instance is asked to bring its window of the given
// class to the front, and the answer is false. The lock is held until
// ReleaseSingleInstance or the end of the process. Raises EProgInitError
// "Error creating mutex." / "Error waiting for mutex." when the lock file
// cannot be made or locked.
bool CheckSingleInstance(const std::string& windowClassName, const TGUID& productGUID, uint32_t version);
void ReleaseSingleInstance();
// The lock's name: the braced upper-case GUID followed by a.b.c.d.
std::string SingleInstanceName(const TGUID& productGUID, uint32_t version);

bool HighResTimerAvailable();
// Answers whether an OpenGL context can be made (through the services).
bool IsDirect3D8Available();
bool IsColorDepthTooLow();

bool ProgInit(TLanguages languages, TLanguage defaultLanguage, const TGUID& productGUID,
              const std::string& productName, const std::string& versionKey, bool exeFolder, bool useSystemGUID,
              TProgInitChecks checks, uint16_t releaseDay, uint16_t releaseMonth, uint16_t releaseYear,
              const TClassInfo* launcherClass);

// The exit code for the program block when ProgInit answered false.
int StartupExitCode() noexcept;

// Writes the English name of the current language as "International"
// \ "Language" of the per-user program key.
void SaveLanguageSetting();
// The language dialog through the services.
bool ChooseLanguage(TLanguages languages, TLanguage& language);
