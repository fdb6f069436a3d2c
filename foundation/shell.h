// Shell helpers: special folders, display names, file operations over
// lists of paths, and the memory status.
//
// The special folders map onto the freedesktop counterparts (XDG base and
// user folders); deleting with undo moves items into the user's
// freedesktop trash, where a file manager can restore them.
#pragma once

#include <cstdint>
#include <string>

class TStrings;

// Folder identifiers that the system asks for (the numbers it stores).
inline constexpr int sfPersonalDocuments = 5;   // the user's documents
inline constexpr int sfFavorites = 6;           // no counterpart here
inline constexpr int sfDesktopDirectory = 16;   // the user's desktop
inline constexpr int sfAppData = 26;            // per-user program data
inline constexpr int sfCommonAppData = 35;      // program data of all users
inline constexpr int sfProgramFiles = 38;       // the folder that holds installed programs
inline constexpr int sfCommonDocuments = 46;    // documents shared by all users

// The folder's path without a trailing '/', not created. False and an
// empty path for identifiers without a counterpart.
bool GetSpecialFolder(int folderID, std::string& path);

// The name a file manager shows for path: its last component, as the file
// system's bytes (names have no short forms here); "" for the root.
std::string GetShellDisplayName(const std::string& path);
// folderPath (ending with a separator) rebuilt component by component from
// display names, each followed by '/'; a leading drive letter and colon or
// a leading '/' is kept.
std::string GetDisplayPath(const std::string& folderPath);

// Every string followed by a zero byte, and one more zero at the end.
std::string StringsToDoubleZeroList(const TStrings& strings);

enum TShellOperation : int { foCopy = 0, foDelete = 1, foMove = 2, foRename = 3 };

// The options of one operation, as ShellFileOperation derives them.
enum TShellOperationFlag : uint32_t {
  ofMultipleDestinations = 0x001,  // destinations pair with the sources one by one
  ofNoProgress = 0x004,
  ofRenameOnCollision = 0x008,
  ofNoConfirmation = 0x010,
  ofAllowUndo = 0x040,
  ofFilesOnly = 0x080,             // wildcard sources match files only
  ofNoConfirmFolderCreation = 0x200,
};
uint32_t ShellOperationFlags(const TStrings* destinations, bool allowUndo, bool confirm, bool showProgress,
                             bool renameOnCollision, bool includeFolders);

// Copies, deletes, moves or renames the sources (full paths; the last
// component may hold '*' and '?' wildcards). With one destination it is
// the target folder (or, for a single source whose target does not exist
// as a folder, the target's new name); with several they pair with the
// sources one by one. Missing target folders are created. A delete with
// allowUndo moves into the trash, otherwise removes folders with their
// contents. Nothing here can ask the user, so confirm and showProgress
// only shape the flags. True when every item succeeded.
bool ShellFileOperation(int operation, const TStrings& sources, const TStrings* destinations, bool allowUndo,
                        bool confirm, bool showProgress, bool renameOnCollision, bool includeFolders);

// Moves one file or folder into the user's trash (files/ and an info/
// record with its original path and the deletion time). False when that
// fails; the item is then left where it was.
bool MoveToTrash(const std::string& path);
// The trash folder used: <XDG data>/Trash/, ending with '/'.
std::string TrashFolder();

// The memory status: sizes in bytes, MemoryLoad in percent.
struct TMemoryStatusEx {
  uint32_t Length;
  uint32_t MemoryLoad;
  uint64_t TotalPhys;
  uint64_t AvailPhys;
  uint64_t TotalPageFile;
  uint64_t AvailPageFile;
  uint64_t TotalVirtual;
  uint64_t AvailVirtual;
  uint64_t AvailExtendedVirtual;
};
static_assert(sizeof(TMemoryStatusEx) == 64);

// From /proc/meminfo and the process's address space; Length is left as
// the caller set it. The page file is physical memory plus swap.
bool GetMemoryStatusEx(TMemoryStatusEx& status);
