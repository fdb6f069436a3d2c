// The settings store that stands in for the registry.
//
// A store is one text file holding a tree of keys; each key holds typed
// values (32-bit integers, strings, binary data) and subkeys, both kept in
// the order they were first written, because callers enumerate them in
// that order. Key and value names are Windows-1252 text compared ignoring
// case and stored with the case first written; key paths use '\'.
//
// There are two roots: the per-machine store in the folder named by the
// environment variable KV_MACHINE_CONFIG, else in "etc/" inside the
// program's folder; and the per-user store in "boatsim/" inside the XDG
// config folder. The simulator, the server and the installer library share
// them, so the file is only ever replaced whole (temporary file, fsync,
// rename) while an flock on "<file>.lock" is held, and every change re-reads
// the file under that lock first: two processes writing at once lose
// nothing. Reads re-load the file whenever it changed on disk.
//
// The file is UTF-8 text, one section per key and one line per value:
//
//   [Software\Maker\Program\1\Devices]
//   "Joystick"=binary:00112233445566778899AABBCCDDEEFF
//   "SoundActive"=integer:1
//   "D3DAdapter"=string:"Mesa %22software%22"
//
// In names and strings the bytes below ' ', DEL, '%', '"' and the five
// bytes that Windows-1252 leaves undefined are written %HH, every other
// byte as its character, so any byte string survives. A file that cannot
// be read raises ERegistryException naming the file and line, and is not
// overwritten until it is mended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/object.h"

class TStrings;

KV_EXCEPTION(ERegistryException, Exception)

namespace RegConsts {
inline constexpr const char* SRegCreateFailed = "Failed to create key %s";
inline constexpr const char* SRegGetDataFailed = "Failed to get data for '%s'";
inline constexpr const char* SRegSetDataFailed = "Failed to set data for '%s'";
inline constexpr const char* SInvalidRegType = "Invalid data type for '%s'";
}  // namespace RegConsts

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };
using enum TRegDataType;

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  // Bytes: 4 for integers, the length plus a terminating zero for strings.
  int DataSize = 0;
};

class TSettingsStore {
 public:
  // The one store object of a file in this process, made on first use.
  // A new file is readable by its owner alone unless sharedWithAllUsers
  // (the per-machine store), which the first call for a file decides.
  static TSettingsStore& ForFile(const std::string& fileName, bool sharedWithAllUsers = false);
  // Folders of the two roots, ending with '/'.
  static std::string MachineFolder();
  static std::string UserFolder();
  static TSettingsStore& Machine();
  static TSettingsStore& User();
  static constexpr const char* kFileName = "settings.txt";

  explicit TSettingsStore(std::string fileName, bool sharedWithAllUsers = false);
  ~TSettingsStore();
  TSettingsStore(const TSettingsStore&) = delete;
  TSettingsStore& operator=(const TSettingsStore&) = delete;

  const std::string& FileName() const noexcept { return FFileName; }

  // Paths are key names separated by '\'; empty names are skipped, the
  // empty path is the root.
  bool KeyExists(std::string_view path);
  // Makes the key and its missing parents; true when it exists afterwards.
  bool CreateKey(std::string_view path);
  // Removes the key with everything below it; false when it did not exist.
  bool DeleteKey(std::string_view path);
  // False when the key does not exist.
  bool KeyNames(std::string_view path, std::vector<std::string>& names);
  bool ValueNames(std::string_view path, std::vector<std::string>& names);

  // Data are the value's bytes: an integer as 4 bytes little-endian.
  bool ReadValue(std::string_view path, std::string_view name, TRegDataType& type, std::string& data);
  // False when the key does not exist; ERegistryException (SRegSetDataFailed)
  // for an integer whose data are not 4 bytes.
  bool WriteValue(std::string_view path, std::string_view name, TRegDataType type, std::string_view data);
  bool DeleteValue(std::string_view path, std::string_view name);

  struct TKey;

 private:
  struct TFileIdentity {
    bool Valid = false;
    bool Present = false;
    uint64_t Device = 0, Inode = 0, Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const TFileIdentity&) const = default;
  };
  TFileIdentity CurrentIdentity() const;
  // Re-reads the file when it changed. FLock held.
  void Refresh();
  // Takes the file lock, refreshes, applies change and writes the file when
  // change answers true.
  template <class F>
  bool Modify(F change);
  void Save();

  std::string FFileName;
  // Mode of a newly created file and its lock file.
  mode_t FNewFileMode;
  std::mutex FLock;
  std::unique_ptr<TKey> FRoot;
  TFileIdentity FIdentity;
};

// Which store a TRegistry works on.
enum class HKEY { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
using enum HKEY;

// The runtime's registry object over the settings store. With no key open
// it works on the root. Key arguments that start with '\' are taken from
// the root, others from the open key.
class TRegistry : public TObject {
  KV_CLASS(TRegistry, TObject)
 public:
  TRegistry();  // HKEY_CURRENT_USER
  explicit TRegistry(HKEY root);
  // A registry over one given store (tests, tools).
  explicit TRegistry(TSettingsStore& store);

  HKEY RootKey() const noexcept { return FRootKey; }
  // Closes the open key.
  void SetRootKey(HKEY root);
  TSettingsStore& Store() const noexcept { return *FStore; }
  // The open key's path without a leading '\'; "" when none is open.
  const std::string& CurrentPath() const noexcept { return FCurrentPath; }

  bool OpenKey(std::string_view key, bool canCreate);
  bool OpenKeyReadOnly(std::string_view key);
  void CloseKey();
  bool CreateKey(std::string_view key);
  bool DeleteKey(std::string_view key);
  bool KeyExists(std::string_view key);
  bool HasSubKeys();

  bool ValueExists(std::string_view name);
  bool DeleteValue(std::string_view name);
  TRegDataType GetDataType(std::string_view name);
  // -1 when the value does not exist.
  int GetDataSize(std::string_view name);
  bool GetDataInfo(std::string_view name, TRegDataInfo& info);
  // In write order.
  void GetKeyNames(TStrings& names);
  void GetValueNames(TStrings& names);
  std::vector<std::string> KeyNames();
  std::vector<std::string> ValueNames();

  // Missing: SRegGetDataFailed; another type: SInvalidRegType.
  int32_t ReadInteger(std::string_view name);
  bool ReadBool(std::string_view name);
  // Missing: "". Another type: SInvalidRegType.
  std::string ReadString(std::string_view name);
  // An 8-byte binary value. Missing: SRegGetDataFailed; another type or
  // size: SInvalidRegType.
  double ReadFloat(std::string_view name);
  // Copies a binary value into buffer and answers its size; 0 when it is
  // missing. SInvalidRegType when it is no binary value or larger than
  // bufSize.
  int ReadBinaryData(std::string_view name, void* buffer, int bufSize);
  // A binary value's bytes. Missing: SRegGetDataFailed.
  std::string ReadBinary(std::string_view name);

  // On a key opened read-only, or one deleted meanwhile: SRegSetDataFailed.
  void WriteInteger(std::string_view name, int32_t value);
  void WriteBool(std::string_view name, bool value);
  void WriteString(std::string_view name, std::string_view value);
  void WriteExpandString(std::string_view name, std::string_view value);
  void WriteFloat(std::string_view name, double value);
  void WriteBinaryData(std::string_view name, const void* buffer, int bufSize);

 private:
  std::string Absolute(std::string_view key) const;
  void Write(std::string_view name, TRegDataType type, std::string_view data);
  bool Read(std::string_view name, TRegDataType& type, std::string& data);

  HKEY FRootKey = HKEY_CURRENT_USER;
  TSettingsStore* FStore;
  bool FFixedStore = false;
  bool FKeyOpen = false;
  bool FReadOnly = false;
  std::string FCurrentPath;
};
