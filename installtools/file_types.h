// File-type registration, the freedesktop way.
//
// A type the system defines becomes a shared-mime-info package
// ("mime/packages/korvaal-<ext>.xml") with its description and glob; a
// program that opens types becomes a desktop entry
// ("applications/korvaal-<program>.desktop") listing them, started through
// TryExec and Exec with the file as %f. A type the machine already defines
// (VRML models) is not defined again: the program only becomes one of its
// handlers. Files are written whole (temporary file and rename), so
// registering twice leaves one set; only files of these names are ever
// replaced or removed, never another program's. The MIME cache is then
// rebuilt with update-mime-database.
//
// Data folder: machine-wide (KV_MACHINE_DATA, else /usr/local/share) when
// running as root, otherwise the user's XDG data folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"

namespace installtools {

KV_EXCEPTION(EFileTypeError, Exception)

struct TFileTypeAction {
  std::string Action;       // verb, such as "open"
  std::string Application;  // program path
  std::string Parameters;   // placed before the file argument
  std::string Caption;      // menu text
};

class TFileType {
 public:
  std::string Key;          // "Korvaal.BUO"
  std::string Extension;    // ".buo"
  std::string Description;
  std::string IconApp;      // icon file, as given
  int32_t IconIndex = 0;
  // The MIME type; with ExistingType the type is the machine's, not ours.
  std::string MimeType;
  bool ExistingType = false;
  std::vector<TFileTypeAction> ActionList;

  void AddAction(std::string action, std::string application, std::string parameters,
                 std::string caption);
  // Raises EFileTypeError "TFileType.<field>: Value not set".
  void Validate() const;
  // Writes this type's MIME package (unless ExistingType) under dataFolder.
  bool Register(const std::string& dataFolder) const;
  // Removes this type's own MIME package; desktop entries stay.
  bool Unregister(const std::string& dataFolder) const;
};

// "korvaal-" and the lower-case file stem of a program path.
std::string DesktopEntryName(const std::string& application);
// The text WriteDesktopEntry writes; raises EFileTypeError as
// DesktopExecLine does, and for control characters in any value.
std::string DesktopEntryText(const std::string& application, const std::string& iconApp,
                             const std::string& caption, const std::vector<std::string>& mimeTypes);

// The Exec value of a program started with one file: the path quoted by
// the Desktop Entry rules, the parameters, then %f. Raises EFileTypeError
// for a path with control characters.
std::string DesktopExecLine(const std::string& application, const std::string& parameters);

// Writes or replaces the desktop entry of application handling mimeTypes.
void WriteDesktopEntry(const std::string& dataFolder, const std::string& application,
                       const std::string& iconApp, const std::string& caption,
                       const std::vector<std::string>& mimeTypes);

// Registers one type and, when verb is given, its program as a handler.
bool RegisterFileType(const std::string& dataFolder, TFileType type);

std::string FileTypeDataFolder();

// The registrations of the object editor and of the scenery tools.
void RegisterObjectEditorTypes(const std::string& mainDir, const std::string& dataFolder);
void RegisterSceneryToolTypes(const std::string& mainDir, const std::string& dataFolder);

// Rebuilds the MIME cache of dataFolder; false when the tool is missing or
// fails.
bool UpdateMimeDatabase(const std::string& dataFolder);

}  // namespace installtools
