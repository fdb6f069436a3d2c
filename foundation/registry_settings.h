// The system's settings: single typed values in four fixed places of the
// settings store, the user's preferred units, and the catalogue of
// content installed in folders and registered under the shared key.
//
// Every access opens its own registry object on the key and closes it
// before returning; nothing is cached but the two program key names.
// Readers that take a default never fail; the others raise
// ERegistryException naming the full key.
//
// Scopes:
//   0  HKEY_LOCAL_MACHINE  \Software\Korvaal\<Key1>\<Key2>  program key
//   1  HKEY_CURRENT_USER   the same path                    per-user program key
//   2  HKEY_LOCAL_MACHINE  \Software\Korvaal\Korvaal Shared  shared key
//   3  HKEY_LOCAL_MACHINE  \Software\Korvaal\Charts         charts key
//
// Value types: integers and booleans are 32-bit integer values (booleans 0
// or 1, read as "not 0"); floats 8-byte binary values holding a double;
// GUIDs 16-byte binary values in the GUID's memory layout.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/fast_list.h"
#include "foundation/file_helpers.h"
#include "foundation/interfaces.h"
#include "platform/core/object.h"
#include "platform/core/settings_store.h"

class TStrings;

using TRegScope = uint8_t;
inline constexpr TRegScope rsMachineProgram = 0;
inline constexpr TRegScope rsUserProgram = 1;
inline constexpr TRegScope rsShared = 2;
inline constexpr TRegScope rsCharts = 3;

// Sets the program key's two names (product name and version key).
void SetMainRegistryKeys(const std::string& key1, const std::string& key2);
// The scope's path (from the root, starting with '\'), then '\' + subKey
// when it is not empty, without a trailing '\'. Scopes other than 2 and 3
// raise ERegistryException "The program's main registry keys are
// undefined." while a program key name is empty.
std::string GetRegistryKeyPath(TRegScope scope, const std::string& subKey);

int32_t RegReadInteger(TRegScope scope, const std::string& subKey, const std::string& name, int32_t def);
bool RegReadBool(TRegScope scope, const std::string& subKey, const std::string& name, bool def);
double RegReadFloatDef(TRegScope scope, const std::string& subKey, const std::string& name, double def);
void RegReadStringDef(TRegScope scope, const std::string& subKey, const std::string& name, const std::string& def,
                      std::string& value);
// The default also when the data is not exactly 16 bytes.
void RegReadGUID(TRegScope scope, const std::string& subKey, const std::string& name, const TGUID& def,
                 TGUID& value);

// "Error opening registry key." or "Registry value does not exist.", two
// carriage returns and the quoted root and path; another type raises the
// registry's own "Invalid data type" error.
double RegReadFloat(TRegScope scope, const std::string& subKey, const std::string& name);
void RegReadString(TRegScope scope, const std::string& subKey, const std::string& name, std::string& value);
// Copies at most size bytes; answers the number copied.
int RegReadBinary(TRegScope scope, const std::string& subKey, const std::string& name, void* buffer, int size);
// The subkey names in the order they were made; false when the key does
// not open.
bool RegGetKeyNames(TRegScope scope, const std::string& subKey, TStrings& strings);
void RegGetValueNames(TRegScope scope, const std::string& subKey, TStrings& strings);

// Create the key when missing.
void RegWriteInteger(TRegScope scope, const std::string& subKey, const std::string& name, int32_t value);
void RegWriteBool(TRegScope scope, const std::string& subKey, const std::string& name, bool value);
void RegWriteFloat(TRegScope scope, const std::string& subKey, const std::string& name, double value);
void RegWriteString(TRegScope scope, const std::string& subKey, const std::string& name, const std::string& value);
void RegWriteGUID(TRegScope scope, const std::string& subKey, const std::string& name, const TGUID& value);
void RegWriteBinary(TRegScope scope, const std::string& subKey, const std::string& name, const void* buffer,
                    int size);
// The key with all its subkeys; nothing when it does not exist.
void DeleteRegistryKey(TRegScope scope, const std::string& subKey);

// The preferred units of measure (unit codes of the units table), per
// user under "Units".
void ReadUnitPreferences(uint32_t& distance, uint32_t& depth, uint32_t& velocity, uint32_t& temperature,
                         uint32_t& mass, uint32_t& volume);
void WriteUnitPreferences(uint32_t distance, uint32_t depth, uint32_t velocity, uint32_t temperature,
                          uint32_t mass, uint32_t volume);

class TObjectReg;

// Flag bits of a registered content item.
inline constexpr uint8_t rfListed = 0x01;         // listed in the registry
inline constexpr uint8_t rfFolderMissing = 0x02;  // its folder does not exist

// One registered content item.
class TRegObject : public TObject {
  KV_CLASS(TRegObject, TObject)
 public:
  TObjectReg* Owner = nullptr;
  // Bit n set by AddObject with source n (0 to 7).
  uint8_t Flags = 0;
  TGUID GUID{};
  // In the current language, from the object file.
  std::string Description;
  std::string Folder;
  // From the object file's header.
  uint32_t Version = 0;
  // The object file's modification time.
  TDateTime Date = 0;
};

// A catalogue of content kept in folders: the registrations are subkeys
// of the shared key's GetRegistryKey(), named by the content's braced GUID
// and holding its "Folder". A subclass names the key and the object file
// and reads that file; its constructor calls Initialize() once it can
// answer those calls.
class TObjectReg : public TObject {
  KV_CLASS(TObjectReg, TObject)
 public:
  TObjectReg() = default;
  ~TObjectReg() override;
  TObjectReg(const TObjectReg&) = delete;
  TObjectReg& operator=(const TObjectReg&) = delete;

  // Load, then CheckFolders.
  void Initialize();
  // Adds the registrations whose folder's object file carries their GUID;
  // a registration whose file names another GUID is deleted, one whose
  // file cannot be read (a folder on a drive that is not there) stays
  // registered but is not listed.
  void Load();
  // When the object with that GUID found last holds Folder (ignoring
  // case), only sets its flag bit source; otherwise appends a new object.
  void AddObject(const TGUID& guid, uint32_t version, TDateTime date, const std::string& description,
                 const std::string& folder, uint8_t source);
  // rfFolderMissing for every listed object whose folder does not exist.
  void CheckFolders();
  bool IndexOfGUID(const TGUID& guid, int& index) const;
  int Count() const noexcept { return FObjects ? FObjects->Count() : 0; }
  // Index in 0 to Count() - 1, else EListError.
  TRegObject* Objects(int index) const;

  // Copies every file below obj's folder into destFolder, keeping the
  // tree; ERegistryException "Copying of object failed." on failure.
  virtual void CopyObject(TRegObject* obj, const std::string& destFolder);
  // Moves obj's folder into the trash. Refused with ERegistryException
  // "Copying of object failed." unless the folder holds the object file
  // with obj's GUID and is none of the root, home, system and user
  // folders. The registration itself stays.
  virtual void DeleteObject(TRegObject* obj);
  // The object file's name inside a folder ("scenery.scn").
  virtual std::string GetFileName() = 0;
  // The subkey of the shared key ("Sceneries").
  virtual std::string GetRegistryKey() = 0;
  // Reads the object file of folder; false when it cannot be read.
  virtual bool ReadObjectFile(const std::string& folder, TGUID& guid, uint32_t& version, TDateTime& date,
                              std::string& description) = 0;

 private:
  TFastList* FObjects = nullptr;
};
