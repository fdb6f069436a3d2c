/*
 * Turns a scope and subkey into a root and path, and opens a registry object for the length of one
 * call. Readers with a default go through ReadOrDefault, which turns failures into the default;
 * the strict readers of single values use OpenForReading and then RequireValue, and the typed
 * writers share WriteValue. The program scopes depend on SetMainRegistryKeys having run first. On
 * top of these, TObjectReg fills its list from the subkeys of the shared key, comparing each
 * registration with the object file in its folder, and copies or removes such folders after its
 * own checks.
 */
#include "foundation/registry_settings.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/shell.h"
#include "foundation/text_conversions.h"
#include "platform/core/folders.h"
#include "platform/core/stringlist.h"
#include "platform/core/text.h"

namespace {

// A local static is built on first use, so start-up code in another file can set or read it. Later
// assignments take no lock, so set the names before other threads use the program scopes.
std::string& MainKey1() {
  static std::string key;
  return key;
}
std::string& MainKey2() {
  static std::string key;
  return key;
}

const char* const kOpenError = "Error opening registry key.";
const char* const kValueMissing = "Registry value does not exist.";
// DeleteObject raises this text too, for a refusal as well as for a failed removal.
const char* const kCopyFailed = "Copying of object failed.";

// Scope values other than rsUserProgram go to the machine root, just as GetRegistryKeyPath gives
// unknown scopes the program key's path.
HKEY RootOf(TRegScope scope) noexcept { return scope == rsUserProgram ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }
const char* RootName(TRegScope scope) noexcept {
  return scope == rsUserProgram ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// The path already starts with '\', so it follows the root name directly: "HKEY_CURRENT_USER" and
// "\Software" join without a separator.
[[noreturn]] void RaiseRegError(const char* message, TRegScope scope, const std::string& path) {
  throw ERegistryException(std::string(message) + "\r\r\"" + RootName(scope) + path + "\"");
}

// Runs read on the key opened read-only; def on every failure.
template <class T, class Read>
T ReadOrDefault(TRegScope scope, const std::string& subKey, T def, Read read) {
  // The path is built inside the try as well, so undefined main keys also end in the default
  // instead of an exception.
  try {
    TRegistry reg(RootOf(scope));
    if (!reg.OpenKeyReadOnly(GetRegistryKeyPath(scope, subKey))) return def;
    return read(reg);
  } catch (const std::exception&) {
    return def;
  }
}

// The key opened read-only for a reader without default.
void OpenForReading(TRegistry& reg, TRegScope scope, const std::string& path) {
  if (!reg.OpenKeyReadOnly(path)) RaiseRegError(kOpenError, scope, path);
}

// Needs the key already open, so it follows OpenForReading. The value name is appended to the path
// as its last part in the message.
void RequireValue(TRegistry& reg, TRegScope scope, const std::string& path, const std::string& name) {
  if (!reg.ValueExists(name)) RaiseRegError(kValueMissing, scope, path + "\\" + name);
}

template <class Write>
void WriteValue(TRegScope scope, const std::string& subKey, Write write) {
  // Building the path first means that undefined main keys raise before any key is created.
  const std::string path = GetRegistryKeyPath(scope, subKey);
  TRegistry reg(RootOf(scope));
  if (!reg.OpenKey(path, true)) RaiseRegError(kOpenError, scope, path);
  write(reg);
}

std::string Canonical(const std::string& path) {
  // realpath follows links and removes "." and "..", but needs an existing path. The empty result
  // for a failure counts as protected in IsProtectedFolder and matches nothing in
  // IsSameOrAncestor.
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::string();
  return resolved;
}

// a equals b or lies above it (both canonical, without trailing '/').
bool IsSameOrAncestor(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  // The character after the prefix must be a separator: "/usr" lies above "/usr/share" but not
  // above "/usrlocal". The root is a case of its own because it already ends in '/'.
  return b.size() > a.size() && b.compare(0, a.size(), a) == 0 && (a == "/" || b[a.size()] == '/');
}

// Folders whose removal would take more than one content item: the root
// and every top-level folder, the system's trees, the home folder, the
// user's XDG folders and the program's folder, and everything above them.
bool IsProtectedFolder(const std::string& canonical) {
  // Empty means the folder could not be resolved, and refusing is the cautious answer.
  if (canonical.empty() || canonical == "/") return true;
  // The search starts after the leading '/', so "/opt" has no further separator and is refused,
  // while "/opt/x" goes on to the next checks.
  if (canonical.find('/', 1) == std::string::npos) return true;
  // Here the listed folder is the possible ancestor, so everything inside these trees is refused
  // too, such as "/usr/share/x".
  for (const char* system : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc", "/run",
                             "/sbin", "/sys", "/usr"})
    if (IsSameOrAncestor(system, canonical)) return true;
  std::string special;
  for (const std::string& folder :
       {GetHomeFolder(), GetConfigFolder(), GetDataFolder(), GetCacheFolder(), GetProgramFolder()}) {
    std::string c = Canonical(ExcludeTrailingPathDelimiter(folder));
    // The arguments are the other way round from the system check: the user's folder and those
    // above it are refused, but not what lies inside it. With a home of "/home/u", this refuses
    // "/home" and "/home/u" and lets "/home/u/boats" pass, so content kept there can be removed.
    if (!c.empty() && IsSameOrAncestor(canonical, c)) return true;
  }
  for (int id : {sfPersonalDocuments, sfDesktopDirectory, sfCommonDocuments}) {
    if (GetSpecialFolder(id, special)) {
      std::string c = Canonical(special);
      if (!c.empty() && IsSameOrAncestor(canonical, c)) return true;
    }
  }
  return false;
}

}  // namespace

// Both names must be non-empty before a program scope is used; the shared and charts scopes work
// without them.
void SetMainRegistryKeys(const std::string& key1, const std::string& key2) {
  MainKey1() = key1;
  MainKey2() = key2;
}

std::string GetRegistryKeyPath(TRegScope scope, const std::string& subKey) {
  std::string path;
  if (scope == rsShared) {
    path = "\\Software\\Korvaal\\Korvaal Shared";
  } else if (scope == rsCharts) {
    path = "\\Software\\Korvaal\\Charts";
  } else {
    if (MainKey1().empty() || MainKey2().empty())
      throw ERegistryException("The program's main registry keys are undefined.");
    path = "\\Software\\Korvaal\\" + MainKey1() + "\\" + MainKey2();
  }
  if (!subKey.empty()) path += "\\" + subKey;
  // Drops one trailing '\', so "Sceneries\" and "Sceneries" give the same path.
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

int32_t RegReadInteger(TRegScope scope, const std::string& subKey, const std::string& name, int32_t def) {
  return ReadOrDefault(scope, subKey, def, [&](TRegistry& reg) {
    // The type is checked before reading, so a string value "12" gives the default and is not
    // converted.
    return reg.GetDataType(name) == rdInteger ? reg.ReadInteger(name) : def;
  });
}

bool RegReadBool(TRegScope scope, const std::string& subKey, const std::string& name, bool def) {
  return ReadOrDefault(scope, subKey, def, [&](TRegistry& reg) {
    return reg.GetDataType(name) == rdInteger ? reg.ReadInteger(name) != 0 : def;
  });
}

double RegReadFloatDef(TRegScope scope, const std::string& subKey, const std::string& name, double def) {
  return ReadOrDefault(scope, subKey, def, [&](TRegistry& reg) {
    // Both type and length must fit: a binary value of 4 or 12 bytes gives the default.
    if (reg.GetDataType(name) != rdBinary || reg.GetDataSize(name) != 8) return def;
    return reg.ReadFloat(name);
  });
}

void RegReadStringDef(TRegScope scope, const std::string& subKey, const std::string& name, const std::string& def,
                      std::string& value) {
  // The default is passed on by value and the assignment comes last, so value may be the same
  // string as def.
  value = ReadOrDefault(scope, subKey, def, [&](TRegistry& reg) {
    TRegDataType type = reg.GetDataType(name);
    return type == rdString || type == rdExpandString ? reg.ReadString(name) : def;
  });
}

void RegReadGUID(TRegScope scope, const std::string& subKey, const std::string& name, const TGUID& def,
                 TGUID& value) {
  value = ReadOrDefault(scope, subKey, def, [&](TRegistry& reg) {
    if (reg.GetDataType(name) != rdBinary) return def;
    std::string data = reg.ReadBinary(name);
    // An exact length keeps the copy below from reading past the data or leaving part of the GUID
    // unset.
    if (data.size() != sizeof(TGUID)) return def;
    TGUID g;
    std::memcpy(&g, data.data(), sizeof g);
    return g;
  });
}

double RegReadFloat(TRegScope scope, const std::string& subKey, const std::string& name) {
  const std::string path = GetRegistryKeyPath(scope, subKey);
  TRegistry reg(RootOf(scope));
  OpenForReading(reg, scope, path);
  RequireValue(reg, scope, path, name);
  // There is no type check here; ReadFloat itself raises for a value of another type.
  return reg.ReadFloat(name);
}

void RegReadString(TRegScope scope, const std::string& subKey, const std::string& name, std::string& value) {
  const std::string path = GetRegistryKeyPath(scope, subKey);
  TRegistry reg(RootOf(scope));
  OpenForReading(reg, scope, path);
  RequireValue(reg, scope, path, name);
  value = reg.ReadString(name);
}

int RegReadBinary(TRegScope scope, const std::string& subKey, const std::string& name, void* buffer, int size) {
  const std::string path = GetRegistryKeyPath(scope, subKey);
  TRegistry reg(RootOf(scope));
  OpenForReading(reg, scope, path);
  RequireValue(reg, scope, path, name);
  if (reg.GetDataType(name) != rdBinary) throw ERegistryException(RegConsts::SInvalidRegType, name);
  std::string data = reg.ReadBinary(name);
  // With 5 stored bytes, a size of 3 copies 3 and a size of 8 copies 5. A null buffer or a size of
  // 0 or less copies nothing, yet the key, the value and its type have been checked by then.
  int n = size <= 0 || !buffer ? 0 : static_cast<int>(std::min<size_t>(data.size(), static_cast<size_t>(size)));
  if (n > 0) std::memcpy(buffer, data.data(), static_cast<size_t>(n));
  return n;
}

bool RegGetKeyNames(TRegScope scope, const std::string& subKey, TStrings& strings) {
  TRegistry reg(RootOf(scope));
  // A key that does not open leaves strings untouched. Undefined main keys still raise from
  // GetRegistryKeyPath.
  if (!reg.OpenKeyReadOnly(GetRegistryKeyPath(scope, subKey))) return false;
  reg.GetKeyNames(strings);
  return true;
}

void RegGetValueNames(TRegScope scope, const std::string& subKey, TStrings& strings) {
  const std::string path = GetRegistryKeyPath(scope, subKey);
  TRegistry reg(RootOf(scope));
  OpenForReading(reg, scope, path);
  reg.GetValueNames(strings);
}

void RegWriteInteger(TRegScope scope, const std::string& subKey, const std::string& name, int32_t value) {
  WriteValue(scope, subKey, [&](TRegistry& reg) { reg.WriteInteger(name, value); });
}

void RegWriteBool(TRegScope scope, const std::string& subKey, const std::string& name, bool value) {
  // Stored as an integer because RegReadBool accepts no other type.
  WriteValue(scope, subKey, [&](TRegistry& reg) { reg.WriteInteger(name, value ? 1 : 0); });
}

void RegWriteFloat(TRegScope scope, const std::string& subKey, const std::string& name, double value) {
  WriteValue(scope, subKey, [&](TRegistry& reg) { reg.WriteFloat(name, value); });
}

void RegWriteString(TRegScope scope, const std::string& subKey, const std::string& name, const std::string& value) {
  WriteValue(scope, subKey, [&](TRegistry& reg) { reg.WriteString(name, value); });
}

void RegWriteGUID(TRegScope scope, const std::string& subKey, const std::string& name, const TGUID& value) {
  WriteValue(scope, subKey, [&](TRegistry& reg) { reg.WriteBinaryData(name, &value, sizeof value); });
}

void RegWriteBinary(TRegScope scope, const std::string& subKey, const std::string& name, const void* buffer,
                    int size) {
  // Checked before WriteValue, so bad arguments do not leave a newly created key behind. A null
  // buffer is accepted with size 0.
  if (size < 0 || (size > 0 && !buffer)) throw ERegistryException(RegConsts::SRegSetDataFailed, name);
  WriteValue(scope, subKey, [&](TRegistry& reg) { reg.WriteBinaryData(name, buffer, size); });
}

void DeleteRegistryKey(TRegScope scope, const std::string& subKey) {
  const std::string path = GetRegistryKeyPath(scope, subKey);
  TRegistry reg(RootOf(scope));
  // The check makes deleting a missing key a quiet no-op.
  if (reg.KeyExists(path)) reg.DeleteKey(path);
}

void ReadUnitPreferences(uint32_t& distance, uint32_t& depth, uint32_t& velocity, uint32_t& temperature,
                         uint32_t& mass, uint32_t& volume) {
  // The store holds signed 32-bit integers; the casts there and back keep all 32 bits of a code.
  // Each value has its own default, so one missing unit does not reset the others.
  auto read = [](const char* name, uint32_t def) {
    return static_cast<uint32_t>(RegReadInteger(rsUserProgram, "Units", name, static_cast<int32_t>(def)));
  };
  distance = read("Distance1", 0x60006);
  depth = read("Depth1", 0x60002);
  velocity = read("Velocity1", 0x90002);
  temperature = read("Temperature1", 0x110000);
  mass = read("Mass1", 0xB800E);
  volume = read("Volume1", 0x80003);
}

void WriteUnitPreferences(uint32_t distance, uint32_t depth, uint32_t velocity, uint32_t temperature,
                          uint32_t mass, uint32_t volume) {
  auto write = [](const char* name, uint32_t v) {
    RegWriteInteger(rsUserProgram, "Units", name, static_cast<int32_t>(v));
  };
  // The value names must match those in ReadUnitPreferences. Each write stands alone: if one
  // raises, the earlier ones stay stored.
  write("Distance1", distance);
  write("Depth1", depth);
  write("Velocity1", velocity);
  write("Temperature1", temperature);
  write("Mass1", mass);
  write("Volume1", volume);
}

KV_IMPLEMENT_CLASS(TRegObject, TObject)
KV_IMPLEMENT_CLASS(TObjectReg, TObject)

TObjectReg::~TObjectReg() { ListFreeAll<TRegObject>(FObjects); }

// Reaches the subclass's virtual methods through Load, so it cannot run from this base class's
// constructor. CheckFolders comes second because it works on the objects Load has added.
void TObjectReg::Initialize() {
  Load();
  CheckFolders();
}

void TObjectReg::Load() {
  const std::string key = GetRegistryKey();
  TStringList names;
  try {
    // A missing or unreadable key is no error: the list simply gains nothing.
    if (!RegGetKeyNames(rsShared, key, names)) return;
  } catch (const Exception&) {
    return;
  }
  // names is a copy, so deleting a subkey below does not shift the remaining entries. Running
  // backwards lists the objects in the reverse of the order of the key names.
  for (int i = names.Count() - 1; i >= 0; --i) {
    TGUID keyGUID;
    // Subkeys not named by a GUID are skipped and stay in the store.
    if (!TryStrToGUID(names[i], keyGUID)) continue;
    const std::string subKey = key + "\\" + names[i];
    std::string folder;
    RegReadStringDef(rsShared, subKey, "Folder", "", folder);
    TGUID fileGUID{};
    uint32_t version = 0;
    TDateTime date = 0;
    std::string description;
    bool read = false;
    try {
      // A registration without a "Folder" value gives an empty folder, so it counts as unreadable
      // and is kept.
      read = !folder.empty() && ReadObjectFile(folder, fileGUID, version, date, description);
    } catch (const Exception&) {
      read = false;
    }
    // An unreadable file may lie on a drive that is merely absent today:
    // its registration stays for the day it comes back.
    if (!read) continue;
    if (fileGUID == keyGUID) {
      // Source 0 sets bit 0, which is rfListed, so CheckFolders will look at this object.
      AddObject(fileGUID, version, date, description, folder, 0);
    } else {
      try {
        DeleteRegistryKey(rsShared, subKey);
      } catch (const Exception&) {
        // A store this user may not change keeps the stale entry.
      }
    }
  }
}

void TObjectReg::AddObject(const TGUID& guid, uint32_t version, TDateTime date, const std::string& description,
                           const std::string& folder, uint8_t source) {
  // Source 0 gives 0x01 and source 3 gives 0x08; from 8 on there is no bit left and the result is
  // 0.
  const uint8_t bit = source < 8 ? static_cast<uint8_t>(1u << source) : 0;
  int index;
  if (IndexOfGUID(guid, index) && AnsiSameText(Objects(index)->Folder, folder)) {
    // The stored description, version and date stay as they are, even if the new ones differ.
    Objects(index)->Flags |= bit;
    return;
  }
  // The list owns the object from ListAdd on, and the destructor frees it; Owner is only a pointer
  // back.
  auto* obj = new TRegObject;
  obj->Owner = this;
  obj->Flags = bit;
  obj->GUID = guid;
  obj->Description = description;
  obj->Folder = folder;
  obj->Version = version;
  obj->Date = date;
  ListAdd(FObjects, obj);
}

void TObjectReg::CheckFolders() {
  for (int i = 0; i < Count(); ++i) {
    TRegObject* obj = Objects(i);
    if (!(obj->Flags & rfListed)) continue;
    const std::string& f = obj->Folder;
    // A folder such as "E:\boats" on a removable drive counts as present without being looked up,
    // so an empty drive does not mark it missing. The length is tested first so that f[1] exists.
    bool onRemovable = f.size() >= 2 && f[1] == ':' && IsRemovableDrive(f[0]);
    if (onRemovable || DirectoryExists(f))
      obj->Flags &= static_cast<uint8_t>(~rfFolderMissing);
    else
      obj->Flags |= rfFolderMissing;
  }
}

bool TObjectReg::IndexOfGUID(const TGUID& guid, int& index) const {
  // The search runs from the end, so the object added last wins when several share a GUID;
  // AddObject's comparison relies on this.
  for (int i = Count() - 1; i >= 0; --i) {
    if (FObjects->Get<TRegObject>(i)->GUID == guid) {
      index = i;
      return true;
    }
  }
  index = -1;
  return false;
}

TRegObject* TObjectReg::Objects(int index) const {
  // Also covers the list that does not exist yet: Count() is then 0 and every index raises.
  if (index < 0 || index >= Count()) throw EListError(RtlConsts::SListIndexError, index);
  return FObjects->Get<TRegObject>(index);
}

void TObjectReg::CopyObject(TRegObject* obj, const std::string& destFolder) {
  if (!obj || obj->Folder.empty() || destFolder.empty()) throw ERegistryException(kCopyFailed);
  const std::string source = ExcludeTrailingPathDelimiter(ToNativePath(obj->Folder));
  const std::string dest = IncludeTrailingPathDelimiter(ToNativePath(destFolder));
  TStringList files;
  FindFiles(source, "*", true, false, &files);
  TStringList targets;
  // Cuts the source folder and its separator off each path: from "/a/item/sub/data.bin" with
  // source "/a/item", "sub/data.bin" remains. This is why source has no trailing delimiter while
  // dest has one.
  for (int i = 0; i < files.Count(); ++i) targets.Add(dest + files[i].substr(source.size() + 1));
  // Sources and targets are paired by position. A folder in which no file is found counts as a
  // failed copy.
  if (files.Count() == 0 || !ShellFileOperation(foCopy, files, &targets, false, false, false, false, true))
    throw ERegistryException(kCopyFailed);
}

void TObjectReg::DeleteObject(TRegObject* obj) {
  if (!obj) throw ERegistryException(kCopyFailed);
  const std::string given = ExcludeTrailingPathDelimiter(ToNativePath(obj->Folder));
  // A relative folder would depend on the current directory, so it is refused.
  if (given.empty() || given[0] != '/') throw ERegistryException(kCopyFailed);
  // The checks and the removal use the resolved path, so a link or ".." cannot disguise a
  // protected folder.
  const std::string folder = Canonical(given);
  if (IsProtectedFolder(folder) || !DirectoryExists(folder)) throw ERegistryException(kCopyFailed);
  // Only the folder that really holds this object goes: a registration
  // pointing elsewhere (edited, or another content's folder) removes
  // nothing.
  TGUID fileGUID{};
  uint32_t version = 0;
  TDateTime date = 0;
  std::string description;
  bool holdsObject = false;
  try {
    // The file must exist in the resolved folder, be readable and carry this object's GUID; an
    // exception while reading counts as not holding it.
    holdsObject = FileExists(folder + "/" + GetFileName()) &&
                  ReadObjectFile(obj->Folder, fileGUID, version, date, description) && fileGUID == obj->GUID;
  } catch (const Exception&) {
    holdsObject = false;
  }
  if (!holdsObject) throw ERegistryException(kCopyFailed);
  TStringList sources;
  sources.Add(folder);
  // On success obj stays in the list with its old Folder; the next CheckFolders sees that the
  // folder is gone.
  if (!ShellFileOperation(foDelete, sources, nullptr, true, false, false, false, true))
    throw ERegistryException(kCopyFailed);
}
