/*
 * Turns fixed tables of file types into MIME packages and desktop entries on disk. RegisterAll
 * drives the work: it builds and checks the types, groups them by the program that opens them,
 * writes the packages, then the entries, and last has the MIME cache rebuilt. Each file goes out
 * through WriteFileWhole, which reaches its folder through OpenFolderChain. File names derive from
 * the extension or the program's stem, so a repeated run replaces the same files. Failures are
 * raised as EFileTypeError, except in the cache rebuild, which returns false.
 */
#include "installtools/file_types.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "installtools/run_program.h"

namespace installtools {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass
// unaltered.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Each input character is replaced once into a new string, so the ampersands that the escapes add
// are not escaped again.
std::string XmlEscaped(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&apos;"; break;
      default: r += c;
    }
  }
  return r;
}

bool HasControl(const std::string& s) {
  // The unsigned type matters: where char is signed, UTF-8 bytes from 128 up would be negative and
  // count as below 32.
  for (unsigned char c : s)
    if (c < 32 || c == 127) return true;
  return false;
}

// A string value of a desktop entry: backslash escaped, no line breaks.
std::string DesktopValue(const std::string& s) {
  if (HasControl(s)) throw EFileTypeError("Desktop entry value with control characters: " + s);
  std::string r;
  for (char c : s) {
    if (c == '\\') r += '\\';
    r += c;
  }
  return r;
}

// Closes a descriptor when it goes out of scope.
struct TFd {
  // Owns the descriptor; -1 means none. Copying is disabled because two owners would close the
  // same number twice, the second time perhaps after it was given to another file.
  int Fd = -1;
  explicit TFd(int F) : Fd(F) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
};

// The folder Below the data folder, opened level by level without
// following a link (run as root the registration writes machine-wide, and
// a link planted in the folder chain would lead the writes anywhere);
// missing levels are made. The data folder itself is opened as named.
int OpenFolderChain(const fs::path& dataFolder, const fs::path& below) {
  std::error_code ec;
  // The error is ignored on purpose: the open that follows decides whether the folder can be used.
  fs::create_directories(dataFolder, ec);
  int fd = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw EFileTypeError("Cannot open the folder " + dataFolder.string());
  // Tracks the path for error messages only; the walk itself goes through descriptors.
  fs::path at = dataFolder;
  for (const fs::path& part : below) {
    at /= part;
    // These parts name the level already open; a trailing slash yields an empty one.
    if (part == "." || part.empty()) continue;
    // A parent step would climb out of the data folder.
    if (part == "..") {
      ::close(fd);
      throw EFileTypeError("Refused the folder " + at.string());
    }
    // EEXIST is no failure yet: the name may be a folder, a file or a link, and the openat below
    // accepts only a real folder.
    if (::mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
      ::close(fd);
      throw EFileTypeError("Cannot make the folder " + at.string());
    }
    // Opening relative to the held descriptor ties this level to the folder just checked, even if
    // a path above it is renamed meanwhile. The old descriptor is closed before the result is
    // tested, so neither outcome leaks it. The caller owns the one finally returned.
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    if (next < 0) throw EFileTypeError("Refused the folder " + at.string() + " (a link or not a folder)");
    fd = next;
  }
  return fd;
}

// Writes the whole file beside its final name, then renames it over. The
// temporary file gets a fresh name and is made exclusively, never through
// a link planted there; a link at the final name is replaced, not followed.
void WriteFileWhole(const fs::path& dataFolder, const fs::path& below, const std::string& name,
                    const std::string& text) {
  // Held until the end, so that creating, renaming and removing the temporary file all act on the
  // same folder.
  TFd folder(OpenFolderChain(dataFolder, below));
  const fs::path shown = dataFolder / below / name;
  std::string temp;
  int fd = -1;
  // Only a name that is already taken leads to another try, up to 100; any other error ends the
  // loop at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[32];
    // The longest suffix has 27 characters, so 32 bytes hold it with its terminator.
    std::snprintf(suffix, sizeof suffix, ".%d.%u.new", static_cast<int>(::getpid()),
                  static_cast<unsigned>(std::random_device{}()));
    temp = "." + name + suffix;
    fd = ::openat(folder.Fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw EFileTypeError("Cannot write " + shown.string());
  // The mode given to openat is cut by the umask: under 077 the file would end as 0600 and other
  // users could not read a machine-wide registration.
  bool ok = ::fchmod(fd, 0644) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    // A write may take only part of the text, so the loop goes on from what was done. An
    // interrupted call is repeated, and a result of 0 counts as failure so that the loop cannot
    // spin.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The close stands first so that it runs even after a failed write; its own error counts too,
  // since some write errors only show here.
  ok = ::close(fd) == 0 && ok;
  // The rename is skipped after any failure and the temporary file is removed. Within one folder
  // the rename is atomic, so a reader finds the old file or the complete new one.
  if (!ok || ::renameat(folder.Fd, temp.c_str(), folder.Fd, name.c_str()) != 0) {
    ::unlinkat(folder.Fd, temp.c_str(), 0);
    throw EFileTypeError("Cannot write " + shown.string());
  }
}

// The MIME package's name inside <data>/mime/packages.
std::string MimePackageName(const TFileType& type) {
  // Drops the leading dot, so ".BUO" gives "korvaal-buo.xml". An empty extension starts at 0
  // because substr(1) on an empty string would throw.
  std::string ext = Lower(type.Extension.substr(type.Extension.empty() ? 0 : 1));
  // One file name, never a path: a separator or a dot name would leave the folder.
  for (char& c : ext)
    if (c == '/' || c == '\\') c = '-';
  return "korvaal-" + ext + ".xml";
}


// The program path: folder and name joined; '\' and '/' both separate.
std::string ProgramPath(const std::string& mainDir, const std::string& relative) {
  // "/opt/kit/" with "Heightsmith/DEM.exe" gives "/opt/kit/Heightsmith/DEM.exe": the doubled slash
  // from the join is removed by the second loop, as is any other run of slashes.
  std::string path = mainDir + "/" + relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string r;
  for (char c : path)
    if (!(c == '/' && !r.empty() && r.back() == '/')) r += c;
  return r;
}

struct TRegistration {
  const char* Extension;
  const char* Description;
  const char* Program;  // relative to MAINDIR
  int32_t IconIndex;
  const char* Caption;  // null: no verb
  const char* MimeType;
  bool Existing;
};

// The three rows name the same program, so they share one desktop entry with three MIME types. The
// last row gets no MIME package, because its type is marked as existing.
constexpr TRegistration kObjectEditor[] = {
    {".buo", "Korvaal Buoy", "Shapewright.exe", 1, "Open with Shapewright",
     "application/x-korvaal-buo", false},
    {".k3d", "Korvaal 3D Object", "Shapewright.exe", 2, "Open with Shapewright",
     "application/x-korvaal-k3d", false},
    {".wrl", "VRML 3D Object", "Shapewright.exe", 3, "Open with Shapewright", "model/vrml", true},
};

// .scn and .ksp globs are also claimed by other programs' types on common
// systems, so our type names say what the files are.
constexpr TRegistration kSceneryTools[] = {
    {".ktd", "Korvaal Elevation Data", "Heightsmith/DEM.exe", 1, "Open with Heightsmith",
     "application/x-korvaal-ktd", false},
    {".scn", "Vellomar Craft Scenery", "Scapeloom/Scenery.exe", 1, "Open with Scapeloom",
     "application/x-korvaal-scenery", false},
    {".ksp", "Korvaal Scenery Package", "Scapeloom/Scenery.exe", 2, nullptr,
     "application/x-korvaal-scenery-package", false},
};

// Works in phases: build and validate the types, make the text of every desktop entry, write the
// packages, write the entries, rebuild the cache. The phases must keep this order, since the texts
// are made early so that a bad value raises before the disk is touched.
template <size_t N>
void RegisterAll(const TRegistration (&table)[N], const std::string& mainDir,
                 const std::string& dataFolder) {
  struct THandler {
    std::string IconApp, Caption;
    std::vector<std::string> MimeTypes;
  };
  // Every type and every handler's entry is made and checked before the
  // first file is written: a bad MAINDIR (a line break in it) changes
  // nothing on disk.
  std::vector<TFileType> types;
  std::map<std::string, THandler> handlers;
  // The map sorts by path, so this keeps programs in the order they were first met; entries[i]
  // belongs to order[i].
  std::vector<std::string> order;
  for (const TRegistration& reg : table) {
    TFileType type;
    type.Extension = reg.Extension;
    type.Description = reg.Description;
    type.IconApp = ProgramPath(mainDir, reg.Program);
    type.IconIndex = reg.IconIndex;
    type.Key = "Korvaal" + Upper(reg.Extension);
    type.MimeType = reg.MimeType;
    type.ExistingType = reg.Existing;
    // A row without a caption gets no action and so no handler: ".ksp" gets a MIME package, but
    // the entry for Scenery.exe lists only the ".scn" type.
    if (reg.Caption) type.AddAction("open", type.IconApp, "", reg.Caption);
    type.Validate();
    for (const TFileTypeAction& action : type.ActionList) {
      // The first type that names a program settles the icon and caption of its entry; later ones
      // only add their MIME type.
      auto [it, added] = handlers.try_emplace(action.Application);
      if (added) {
        order.push_back(action.Application);
        it->second.IconApp = type.IconApp;
        it->second.Caption = action.Caption;
      }
      it->second.MimeTypes.push_back(type.MimeType);
    }
    types.push_back(std::move(type));
  }
  std::vector<std::string> entries;
  for (const std::string& app : order)
    entries.push_back(DesktopEntryText(app, handlers[app].IconApp, handlers[app].Caption, handlers[app].MimeTypes));

  // Counts finished types, so on a failure the first `registered` elements of types are the ones
  // on disk.
  size_t registered = 0;
  try {
    for (const TFileType& type : types) {
      RegisterFileType(dataFolder, type);
      ++registered;
    }
  } catch (...) {
    // What was registered before the failure stays, with its handlers.
    for (size_t i = 0; i < order.size(); ++i) {
      // The prepared entries would list types that were not registered, so the lists are made
      // anew. If ".scn" fails, registered is 1: DEM.exe gets its entry and Scenery.exe gets none.
      std::vector<std::string> kept;
      for (size_t t = 0; t < registered; ++t)
        for (const TFileTypeAction& a : types[t].ActionList)
          if (a.Application == order[i]) kept.push_back(types[t].MimeType);
      if (!kept.empty())
        WriteDesktopEntry(dataFolder, order[i], handlers[order[i]].IconApp, handlers[order[i]].Caption, kept);
    }
    UpdateMimeDatabase(dataFolder);
    // The caller still receives the first failure, although part of the work stays in place.
    throw;
  }
  for (size_t i = 0; i < order.size(); ++i)
    WriteFileWhole(dataFolder, "applications", DesktopEntryName(order[i]), entries[i]);
  UpdateMimeDatabase(dataFolder);
}

// An executable of that name on PATH, or empty.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An empty PATH is treated like an unset one.
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // Empty elements, as in "/bin::/usr/bin", are skipped; otherwise the name would be looked up
    // in the root folder.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

void TFileType::AddAction(std::string action, std::string application, std::string parameters,
                          std::string caption) {
  ActionList.push_back({std::move(action), std::move(application), std::move(parameters),
                        std::move(caption)});
}

// Stops at the first unset field and names it, with the index for an action. Parameters and
// Caption may be empty.
void TFileType::Validate() const {
  if (Description.empty()) throw EFileTypeError("TFileType.Description: Value not set");
  if (Extension.empty()) throw EFileTypeError("TFileType.Extension: Value not set");
  if (IconApp.empty()) throw EFileTypeError("TFileType.IconApp: Value not set");
  if (Key.empty()) throw EFileTypeError("TFileType.Key: Value not set");
  for (size_t i = 0; i < ActionList.size(); ++i) {
    std::string at = "TFileType.ActionList[" + std::to_string(i) + "].";
    if (ActionList[i].Action.empty()) throw EFileTypeError(at + "Action: Value not set");
    if (ActionList[i].Application.empty()) throw EFileTypeError(at + "Application: Value not set");
  }
}

// Returns true or raises; it has no false result. An existing type is still validated but writes
// nothing.
bool TFileType::Register(const std::string& dataFolder) const {
  Validate();
  if (ExistingType) return true;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + XmlEscaped(MimeType) + "\">\n"
      "    <comment>" + XmlEscaped(Description) + "</comment>\n"
      "    <glob pattern=\"*" + XmlEscaped(Lower(Extension)) + "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  WriteFileWhole(dataFolder, fs::path("mime") / "packages", MimePackageName(*this), xml);
  return true;
}

// Needs only the extension, from which the file name follows. The result of the removal is
// ignored, so a package that was never there is no error, as on a first registration. Opening the
// folder chain makes missing folders even here.
bool TFileType::Unregister(const std::string& dataFolder) const {
  if (Extension.empty()) throw EFileTypeError("TFileType.Unregister: File extension not set");
  if (ExistingType) return true;
  // Through the same link-free chain as the writes.
  TFd folder(OpenFolderChain(dataFolder, fs::path("mime") / "packages"));
  ::unlinkat(folder.Fd, MimePackageName(*this).c_str(), 0);
  return true;
}

std::string DesktopEntryName(const std::string& application) {
  std::string stem = fs::path(application).stem().string();
  std::string clean;
  // "Scapeloom/Scenery.exe" gives "korvaal-scenery.desktop". Every byte outside a-z and 0-9
  // becomes '-'. Programs with the same stem in different folders share one name, and the later
  // write replaces the earlier.
  for (char c : Lower(stem))
    clean += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '-';
  return "korvaal-" + clean + ".desktop";
}

// Two layers of escaping are needed: the quoting of the command line here, then the escaping of a
// string value in DesktopValue. A '$' in the path therefore ends up behind two backslashes, and a
// single backslash becomes four.
std::string DesktopExecLine(const std::string& application, const std::string& parameters) {
  if (HasControl(application) || HasControl(parameters))
    throw EFileTypeError("Program path with control characters: " + application);
  std::string quoted = "\"";
  for (char c : application) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A lone '%' would start a field code, so it is doubled.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string line = quoted;
  // Parameters are added unquoted, so the caller must pass them in Exec syntax. The %f also stays
  // outside the quotes, where field codes are expanded.
  if (!parameters.empty()) line += " " + parameters;
  line += " %f";
  return DesktopValue(line);
}

std::string DesktopEntryText(const std::string& application, const std::string& iconApp,
                             const std::string& caption, const std::vector<std::string>& mimeTypes) {
  std::string types;
  // Each type ends with ';', the last one too, as lists in desktop entries are written.
  for (const std::string& t : mimeTypes) types += t + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + DesktopValue(fs::path(application).stem().string()) + "\n"
         "Comment=" + DesktopValue(caption) + "\n"
         "TryExec=" + DesktopValue(application) + "\n"
         "Exec=" + DesktopExecLine(application, "") + "\n"
         "Icon=" + DesktopValue(iconApp) + "\n"
         "MimeType=" + DesktopValue(types) + "\n"
         "NoDisplay=true\n";
}

void WriteDesktopEntry(const std::string& dataFolder, const std::string& application,
                       const std::string& iconApp, const std::string& caption,
                       const std::vector<std::string>& mimeTypes) {
  // The text is made first, so a value with control characters raises before any folder or file is
  // created.
  const std::string text = DesktopEntryText(application, iconApp, caption, mimeTypes);
  WriteFileWhole(dataFolder, "applications", DesktopEntryName(application), text);
}

bool RegisterFileType(const std::string& dataFolder, TFileType type) {
  // Re-registering replaces our own package of this extension; a type of
  // another program for the same extension is left alone.
  type.Unregister(dataFolder);
  // For an existing type both calls return without touching the disk.
  return type.Register(dataFolder);
}

std::string FileTypeDataFolder() {
  if (::geteuid() == 0) {
    const char* machine = std::getenv("KV_MACHINE_DATA");
    return machine && *machine ? machine : "/usr/local/share";
  }
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the XDG rules ask, and HOME decides instead.
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) throw EFileTypeError("No home folder for the file types");
  return std::string(home) + "/.local/share";
}

void RegisterObjectEditorTypes(const std::string& mainDir, const std::string& dataFolder) {
  RegisterAll(kObjectEditor, mainDir, dataFolder);
}

void RegisterSceneryToolTypes(const std::string& mainDir, const std::string& dataFolder) {
  RegisterAll(kSceneryTools, mainDir, dataFolder);
}

bool UpdateMimeDatabase(const std::string& dataFolder) {
  std::string tool = FindOnPath("update-mime-database");
  if (tool.empty()) return false;
  std::error_code ec;
  // The tool reads its packages from this folder, so it is made if missing. An error here is left
  // for the tool's own run to show.
  fs::create_directories(fs::path(dataFolder) / "mime" / "packages", ec);
  TRunResult r = RunAndWait(tool, {dataFolder + "/mime"}, "", std::chrono::seconds(60));
  // Only a normal exit with code 0 counts as success. RegisterAll ignores the result, so on a
  // machine without the tool the written files stay and the registration still succeeds.
  return r.Outcome == TRunResult::roExited && r.ExitCode == 0;
}

}  // namespace installtools
