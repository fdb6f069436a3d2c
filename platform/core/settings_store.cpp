/*
 * Stores a tree of named keys with typed values in one text file and offers it through a
 * registry-like interface. A read takes the store's mutex, parses the file again if its identity
 * has changed, and looks the path up in the tree in memory. A change goes through Modify, which
 * also locks out other processes, edits the tree and rewrites the whole file. TRegistry keeps just
 * a store pointer, a current path and two flags, and passes a full path with each call, so a key
 * removed elsewhere is noticed at the next access.
 */
#include "platform/core/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/core/file_contents.h"
#include "platform/core/folders.h"
#include "platform/core/hex_digits.h"
#include "platform/core/stringlist.h"
#include "platform/core/text.h"

KV_IMPLEMENT_CLASS(TRegistry, TObject)

struct TSettingsStore::TKey {
  // Data holds raw bytes whatever the type: four bytes in machine order for an integer, the
  // characters without a terminator for a string.
  struct TValue {
    std::string Name;
    TRegDataType Type;
    std::string Data;
  };
  std::string Name;
  std::vector<TValue> Values;
  // Held by pointer so that a TKey keeps its address when the vector grows; ParseStore and
  // CreateKey hold on to such addresses while adding keys.
  std::vector<std::unique_ptr<TKey>> Keys;

  // Compares names ignoring case, so a key keeps the spelling it was first created with.
  TKey* FindKey(std::string_view name) const {
    for (const auto& k : Keys)
      if (AnsiSameText(k->Name, name)) return k.get();
    return nullptr;
  }
  // The result points into the Values vector and is invalid once a value is added or erased.
  TValue* FindValue(std::string_view name) {
    for (auto& v : Values)
      if (AnsiSameText(v.Name, name)) return &v;
    return nullptr;
  }
  // Does not look for an existing key of that name; callers try FindKey first, which keeps names
  // unique.
  TKey* AddKey(std::string_view name) {
    Keys.push_back(std::make_unique<TKey>());
    Keys.back()->Name = std::string(name);
    return Keys.back().get();
  }
};

using TKey = TSettingsStore::TKey;

namespace {

// Empty names are dropped, so "\a\\b\" gives a and b, and an empty path gives no parts. The parts
// are views into the argument, which must outlive them.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = path.find('\\', i);
    if (end == std::string_view::npos) end = path.size();
    if (end > i) parts.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

// An empty path has no parts and yields the root itself, so the result is null just for a name
// that is missing on the way.
TKey* FindPath(TKey* root, std::string_view path) {
  TKey* k = root;
  for (std::string_view part : SplitPath(path)) {
    k = k->FindKey(part);
    if (!k) return nullptr;
  }
  return k;
}

// ---------------------------------------------------------------------------
// File format

bool NeedsEscape(unsigned char b) {
  return b < 0x20 || b == 0x7F || b == '%' || b == '"' || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 ||
         b == 0x9D;
}

// Plain bytes are collected in runs and converted to UTF-8, the others become %HH. For example 50%
// is written as 50%25 and a tab as %09.
std::string EncodeText(std::string_view s) {
  std::string out;
  std::string run;
  for (char c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (NeedsEscape(b)) {
      // The pending run has to go out before the escape, or the characters would change order.
      out += Cp1252ToUtf8(run);
      run.clear();
      out += '%';
      out += kHexDigits[b >> 4];
      out += kHexDigits[b & 15];
    } else {
      run += c;
    }
  }
  return out + Cp1252ToUtf8(run);
}

// Undoes EncodeText; false on a bad escape.
bool DecodeText(std::string_view s, std::string& out) {
  out.clear();
  size_t runStart = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // Both digits must exist: in "a%4" the sign is at 1 and the size is 3, so 1 + 2 is past the
    // end and the text is refused.
    if (i + 2 >= s.size()) return false;
    const int hi = HexDigitValue(s[i + 1]);
    const int lo = HexDigitValue(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += Utf8ToCp1252(s.substr(runStart, i - runStart));
    // The byte is appended as it is, without the UTF-8 conversion, which is how a byte such as
    // 0x81 survives.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
    // After the skip i is on the second digit, so the next run starts one further, where the loop
    // also continues.
    runStart = i + 1;
  }
  out += Utf8ToCp1252(s.substr(runStart));
  return true;
}

// Writes a key, then its subkeys depth first, each under its full path. A key without values still
// gets its bracket line, otherwise it would be gone after the next load. The root appears, as
// "[]", just when it has values of its own.
void AppendKey(std::string& out, const TKey& key, const std::string& path) {
  if (!path.empty() || !key.Values.empty()) {
    out += '[' + EncodeText(path) + "]\n";
    for (const auto& v : key.Values) {
      out += '"' + EncodeText(v.Name) + "\"=";
      switch (v.Type) {
        case rdInteger: {
          int32_t n = 0;
          // Reads four bytes unchecked. WriteValue refuses integers of another size and ParseStore
          // stores exactly four.
          std::memcpy(&n, v.Data.data(), sizeof n);
          out += "integer:" + std::to_string(n);
          break;
        }
        case rdString:
        case rdExpandString:
          out += (v.Type == rdString ? "string:\"" : "expand:\"") + EncodeText(v.Data) + '"';
          break;
        default: {
          out += "binary:";
          for (char c : v.Data) {
            // The cast matters: a negative char shifted right would give a negative index.
            out += kHexDigits[static_cast<unsigned char>(c) >> 4];
            out += kHexDigits[static_cast<unsigned char>(c) & 15];
          }
          break;
        }
      }
      out += '\n';
    }
    out += '\n';
  }
  for (const auto& k : key.Keys) AppendKey(out, *k, path.empty() ? k->Name : path + '\\' + k->Name);
}

// The heading starts with ";", which ParseStore skips. Comments are not kept in the tree, so
// others added to the file by hand disappear at the next save.
std::string SerializeStore(const TKey& root) {
  std::string out =
      "; Settings store. Keys in [brackets], one \"name\"=type:data line per value;\n"
      "; %HH stands for the byte HH in names and strings.\n\n";
  AppendKey(out, root, std::string());
  return out;
}

// The reason is passed as an argument and not as part of the format, since some reasons contain a
// "%".
[[noreturn]] void RaiseDamaged(const std::string& fileName, int line, const char* reason) {
  throw ERegistryException("Settings file \"%s\" is damaged at line %d: %s.", fileName, line, reason);
}

bool ParseInteger(std::string_view s, int32_t& value) {
  // Written signed; unsigned 32-bit forms are read as their bit pattern.
  int64_t n = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole text must be used up, so "12x" and an empty string fail, as does a value that needs
  // more than 32 bits.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || n < INT32_MIN || n > UINT32_MAX) return false;
  // 4294967295 becomes the pattern FFFFFFFF and so -1, while -5 goes through 4294967291 and comes
  // back as -5.
  value = static_cast<int32_t>(static_cast<uint32_t>(n));
  return true;
}

// Builds a separate tree, so an error leaves the caller's present one untouched. A key that
// appears twice is merged.
std::unique_ptr<TKey> ParseStore(std::string_view text, const std::string& fileName) {
  auto root = std::make_unique<TKey>();
  TKey* current = nullptr;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
    // The trimming above removes a CR too, so files with CR LF lines read the same.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;

    std::string decoded;
    if (line[0] == '[') {
      // Also catches a line that is a lone "[", so the size minus 2 below cannot wrap around.
      if (line.back() != ']') RaiseDamaged(fileName, lineNo, "a key line must end with ']'");
      if (!DecodeText(line.substr(1, line.size() - 2), decoded)) RaiseDamaged(fileName, lineNo, "bad % escape");
      current = root.get();
      // Missing parents are created on the way: "[a\b]" alone makes both a and b. With "[]" there
      // are no parts and current stays at the root.
      for (std::string_view part : SplitPath(decoded)) {
        TKey* next = current->FindKey(part);
        current = next ? next : current->AddKey(part);
      }
      continue;
    }
    if (line[0] != '"') RaiseDamaged(fileName, lineNo, "a value line must start with a quoted name");
    if (!current) RaiseDamaged(fileName, lineNo, "a value before the first key");
    // The next quote is surely the end of the name, because EncodeText writes a quote inside a
    // name as %22.
    const size_t nameEnd = line.find('"', 1);
    if (nameEnd == std::string_view::npos) RaiseDamaged(fileName, lineNo, "unterminated value name");
    std::string name;
    if (!DecodeText(line.substr(1, nameEnd - 1), name)) RaiseDamaged(fileName, lineNo, "bad % escape");
    std::string_view rest = line.substr(nameEnd + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') RaiseDamaged(fileName, lineNo, "'=' expected after the name");
    rest.remove_prefix(1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // The first colon ends the type; later ones belong to the data.
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) RaiseDamaged(fileName, lineNo, "type: expected");
    const std::string_view type = rest.substr(0, colon);
    const std::string_view data = rest.substr(colon + 1);

    TKey::TValue value{name, rdUnknown, std::string()};
    if (type == "integer") {
      int32_t n;
      if (!ParseInteger(data, n)) RaiseDamaged(fileName, lineNo, "bad integer");
      value.Type = rdInteger;
      value.Data.assign(reinterpret_cast<const char*>(&n), sizeof n);
    } else if (type == "string" || type == "expand") {
      // The size check is needed because a lone quote would count as both first and last
      // character.
      if (data.size() < 2 || data.front() != '"' || data.back() != '"')
        RaiseDamaged(fileName, lineNo, "a string must be quoted");
      if (!DecodeText(data.substr(1, data.size() - 2), value.Data)) RaiseDamaged(fileName, lineNo, "bad % escape");
      value.Type = type == "string" ? rdString : rdExpandString;
    } else if (type == "binary") {
      // An even length makes data[i + 1] valid in the loop. No digits at all is a valid, empty
      // value.
      if (data.size() % 2 != 0) RaiseDamaged(fileName, lineNo, "odd number of hexadecimal digits");
      for (size_t i = 0; i < data.size(); i += 2) {
        const int hi = HexDigitValue(data[i]), lo = HexDigitValue(data[i + 1]);
        if (hi < 0 || lo < 0) RaiseDamaged(fileName, lineNo, "bad hexadecimal digit");
        value.Data += static_cast<char>(hi * 16 + lo);
      }
      value.Type = rdBinary;
    } else {
      RaiseDamaged(fileName, lineNo, "unknown value type");
    }
    // A repeated name replaces the earlier value, so the last line in the file wins.
    if (TKey::TValue* existing = current->FindValue(name))
      *existing = std::move(value);
    else
      current->Values.push_back(std::move(value));
  }
  return root;
}

// Holds an exclusive flock on the store's lock file.
class TFileLock {
 public:
  // Waits until the lock is free. The lock is on a separate file because flock belongs to an open
  // file and not to its name: a lock on the settings file would lose its meaning if a save put
  // another file in its place. The lock file must stay on disk for the same reason.
  TFileLock(const std::string& fileName, mode_t mode) {
    const std::string lockName = fileName + ".lock";
    // O_CLOEXEC keeps a started program from inheriting the descriptor and with it the lock.
    FHandle = ::open(lockName.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, mode);
    if (FHandle < 0)
      throw ERegistryException("Cannot lock settings file \"%s\". %s", fileName, std::string(std::strerror(errno)));
    while (::flock(FHandle, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno. The handle is closed by hand since the
      // destructor does not run when a constructor throws.
      const int err = errno;
      ::close(FHandle);
      throw ERegistryException("Cannot lock settings file \"%s\". %s", fileName, std::string(std::strerror(err)));
    }
  }
  // Closing the descriptor releases the lock.
  ~TFileLock() { ::close(FHandle); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  int FHandle = -1;
};

}  // namespace

// ---------------------------------------------------------------------------
// TSettingsStore

TSettingsStore::TSettingsStore(std::string fileName, bool sharedWithAllUsers)
    : FFileName(std::move(fileName)),
      FNewFileMode(sharedWithAllUsers ? 0644 : 0600),
      FRoot(std::make_unique<TKey>()) {}

// Defined here, where TKey is a complete type, as the unique_ptr needs that to delete the tree.
TSettingsStore::~TSettingsStore() = default;

// Callers with the same file name share one store, and with it one mutex and one tree. The name is
// compared as spelled, so two spellings of a path give two stores. sharedWithAllUsers counts just
// in the call that creates the store. Entries are not removed while the program runs, so the
// reference can be kept.
TSettingsStore& TSettingsStore::ForFile(const std::string& fileName, bool sharedWithAllUsers) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<TSettingsStore>> stores;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = stores[fileName];
  if (!slot) slot = std::make_unique<TSettingsStore>(fileName, sharedWithAllUsers);
  return *slot;
}

std::string TSettingsStore::MachineFolder() {
  // A variable that is set but empty counts as unset.
  const char* env = std::getenv("KV_MACHINE_CONFIG");
  if (env && *env) return IncludeTrailingPathDelimiter(env);
  return GetProgramFolder() + "etc/";
}

std::string TSettingsStore::UserFolder() { return GetConfigFolder() + "boatsim/"; }

// The folder is worked out at each call, so a change of the environment variable leads to a
// different store from then on.
TSettingsStore& TSettingsStore::Machine() { return ForFile(MachineFolder() + kFileName, true); }
TSettingsStore& TSettingsStore::User() { return ForFile(UserFolder() + kFileName); }

// Valid is set even when stat fails, so that "no file" is a state of its own that Refresh can
// compare, instead of one that is looked at afresh each time.
TSettingsStore::TFileIdentity TSettingsStore::CurrentIdentity() const {
  TFileIdentity id;
  id.Valid = true;
  struct stat st;
  if (::stat(FFileName.c_str(), &st) != 0) return id;
  id.Present = true;
  id.Device = st.st_dev;
  id.Inode = st.st_ino;
  id.Size = static_cast<uint64_t>(st.st_size);
  id.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

// The caller must hold FLock. The identity is taken before the contents are read: if the file
// changes in between, the older identity is remembered and the next call reads again.
void TSettingsStore::Refresh() {
  TFileIdentity id = CurrentIdentity();
  if (FIdentity.Valid && id == FIdentity) return;
  std::string text;
  // The file may vanish after the stat. ENOENT from the read is then treated like a missing file
  // and gives an empty tree, not an error.
  const int error = id.Present ? ReadFileContents(FFileName, text) : ENOENT;
  if (error != 0 && error != ENOENT)
    throw ERegistryException("Cannot read settings file \"%s\". %s", FFileName, std::string(std::strerror(error)));
  if (error == 0) {
    FRoot = ParseStore(text, FFileName);
  } else {
    FRoot = std::make_unique<TKey>();
  }
  // Set last, so that after a read or parse error the old identity stays and the next call tries
  // again.
  FIdentity = id;
}

// Runs change on the fresh tree and saves if it returns true. change must leave the tree alone
// when it returns false, because nothing is written then and FIdentity would still claim that tree
// and file agree. The result tells whether something changed, not whether a key was found.
template <class F>
bool TSettingsStore::Modify(F change) {
  std::lock_guard<std::mutex> guard(FLock);
  const std::string folder = ExtractFilePath(FFileName);
  // Has to come before the lock, whose file is created in this folder.
  if (!folder.empty() && !ForceDirectories(folder))
    throw ERegistryException("Cannot create settings folder \"%s\". %s", folder, std::string(std::strerror(errno)));
  TFileLock fileLock(FFileName, FNewFileMode);
  // Needs the file lock already held: refreshing earlier could miss another process's save, and
  // writing the whole file would then undo it.
  Refresh();
  if (!change(*FRoot)) return false;
  try {
    Save();
  } catch (...) {
    // The tree no longer matches the file: re-read it next time.
    FIdentity.Valid = false;
    throw;
  }
  return true;
}

// Called with both locks held. The identity of the file just written is recorded, so the next
// Refresh does not parse our own output again.
void TSettingsStore::Save() {
  struct stat st;
  if (const int error = ReplaceFileContents(FFileName, SerializeStore(*FRoot), FNewFileMode, &st))
    throw ERegistryException("Cannot write settings file \"%s\". %s", FFileName, std::string(std::strerror(error)));
  FIdentity.Valid = true;
  FIdentity.Present = true;
  FIdentity.Device = st.st_dev;
  FIdentity.Inode = st.st_ino;
  FIdentity.Size = static_cast<uint64_t>(st.st_size);
  FIdentity.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool TSettingsStore::KeyExists(std::string_view path) {
  std::lock_guard<std::mutex> guard(FLock);
  Refresh();
  return FindPath(FRoot.get(), path) != nullptr;
}

bool TSettingsStore::CreateKey(std::string_view path) {
  {
    // An existing key is found without touching the folder or the lock file, so this works where
    // the user may not write. The block ends before Modify because that locks FLock again, and a
    // std::mutex locked twice by one thread would deadlock.
    std::lock_guard<std::mutex> guard(FLock);
    Refresh();
    if (FindPath(FRoot.get(), path)) return true;
  }
  Modify([&](TKey& root) {
    TKey* k = &root;
    bool changed = false;
    // Searches again from the root, since another thread or process may have created some of the
    // keys in the meantime. If nothing is missing, changed stays false and the file is not
    // rewritten.
    for (std::string_view part : SplitPath(path)) {
      TKey* next = k->FindKey(part);
      if (!next) {
        next = k->AddKey(part);
        changed = true;
      }
      k = next;
    }
    return changed;
  });
  return true;
}

bool TSettingsStore::DeleteKey(std::string_view path) {
  const std::vector<std::string_view> parts = SplitPath(path);
  if (parts.empty()) return false;  // the root stays
  return Modify([&](TKey& root) {
    TKey* parent = &root;
    // Stops one short of the end: for a\b\c it walks a and b, then c is looked up among the keys
    // of b.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      parent = parent->FindKey(parts[i]);
      if (!parent) return false;
    }
    auto& keys = parent->Keys;
    for (auto it = keys.begin(); it != keys.end(); ++it)
      if (AnsiSameText((*it)->Name, parts.back())) {
        // Erasing frees the key with its whole subtree. The iterator is invalid afterwards, hence
        // the immediate return.
        keys.erase(it);
        return true;
      }
    return false;
  });
}

// Gives the direct subkeys in stored order. names is emptied even when the key is missing and the
// result is false.
bool TSettingsStore::KeyNames(std::string_view path, std::vector<std::string>& names) {
  std::lock_guard<std::mutex> guard(FLock);
  Refresh();
  names.clear();
  const TKey* k = FindPath(FRoot.get(), path);
  if (!k) return false;
  for (const auto& sub : k->Keys) names.push_back(sub->Name);
  return true;
}

bool TSettingsStore::ValueNames(std::string_view path, std::vector<std::string>& names) {
  std::lock_guard<std::mutex> guard(FLock);
  Refresh();
  names.clear();
  const TKey* k = FindPath(FRoot.get(), path);
  if (!k) return false;
  for (const auto& v : k->Values) names.push_back(v.Name);
  return true;
}

// Copies the value while the mutex is held, as a pointer into the tree could die at the next
// Refresh. type and data are left alone on false.
bool TSettingsStore::ReadValue(std::string_view path, std::string_view name, TRegDataType& type, std::string& data) {
  std::lock_guard<std::mutex> guard(FLock);
  Refresh();
  TKey* k = FindPath(FRoot.get(), path);
  const TKey::TValue* v = k ? k->FindValue(name) : nullptr;
  if (!v) return false;
  type = v->Type;
  data = v->Data;
  return true;
}

// False means that the key does not exist; it is not created here. A failed save raises instead.
bool TSettingsStore::WriteValue(std::string_view path, std::string_view name, TRegDataType type,
                                std::string_view data) {
  if (type == rdInteger && data.size() != sizeof(int32_t))
    throw ERegistryException(RegConsts::SRegSetDataFailed, std::string(name));
  // Kept apart from Modify's result, which is also false when the key exists and the value is
  // already the same.
  bool keyFound = false;
  Modify([&](TKey& root) {
    TKey* k = FindPath(&root, path);
    keyFound = k != nullptr;
    if (!k) return false;
    if (TKey::TValue* v = k->FindValue(name)) {
      // Writing an equal value again leaves the file untouched.
      if (v->Type == type && v->Data == data) return false;
      v->Type = type;
      v->Data = std::string(data);
    } else {
      k->Values.push_back({std::string(name), type, std::string(data)});
    }
    return true;
  });
  return keyFound;
}

// False covers both a missing key and a missing value.
bool TSettingsStore::DeleteValue(std::string_view path, std::string_view name) {
  return Modify([&](TKey& root) {
    TKey* k = FindPath(&root, path);
    if (!k) return false;
    for (auto it = k->Values.begin(); it != k->Values.end(); ++it)
      if (AnsiSameText(it->Name, name)) {
        k->Values.erase(it);
        return true;
      }
    return false;
  });
}

// ---------------------------------------------------------------------------
// TRegistry

TRegistry::TRegistry() : TRegistry(HKEY_CURRENT_USER) {}

TRegistry::TRegistry(HKEY root) : FStore(nullptr) { SetRootKey(root); }

// With a fixed store SetRootKey still closes the key and records the root, but does not switch
// stores.
TRegistry::TRegistry(TSettingsStore& store) : FStore(&store), FFixedStore(true) {}

// The current path belongs to the old root, so it is dropped first. Roots other than
// HKEY_CURRENT_USER share the machine store.
void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  FRootKey = root;
  if (!FFixedStore) FStore = root == HKEY_CURRENT_USER ? &TSettingsStore::User() : &TSettingsStore::Machine();
}

// With "Soft\App" open, "Win" gives "Soft\App\Win", "\Win" gives "Win" and an empty key gives
// "Soft\App". With no key open, names count from the root.
std::string TRegistry::Absolute(std::string_view key) const {
  if (!key.empty() && key.front() == '\\') return std::string(key.substr(1));
  if (!FKeyOpen || FCurrentPath.empty()) return std::string(key);
  if (key.empty()) return FCurrentPath;
  return FCurrentPath + '\\' + std::string(key);
}

namespace {
// The path without empty names and trailing separators.
std::string NormalPath(std::string_view path) {
  std::string out;
  for (std::string_view part : SplitPath(path)) {
    if (!out.empty()) out += '\\';
    out += part;
  }
  return out;
}
}  // namespace

// A failure leaves the key opened before as the current one. With canCreate the store either
// succeeds or raises, so false comes from a missing key that was not to be created.
bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  const std::string path = NormalPath(Absolute(key));
  const bool exists = canCreate ? FStore->CreateKey(path) : FStore->KeyExists(path);
  if (!exists) return false;
  FKeyOpen = true;
  FReadOnly = false;
  FCurrentPath = path;
  return true;
}

// Sets the flag that Write and DeleteValue check.
bool TRegistry::OpenKeyReadOnly(std::string_view key) {
  const std::string path = NormalPath(Absolute(key));
  if (!FStore->KeyExists(path)) return false;
  FKeyOpen = true;
  FReadOnly = true;
  FCurrentPath = path;
  return true;
}

// With the path empty, value calls made after this address the root key.
void TRegistry::CloseKey() {
  FKeyOpen = false;
  FReadOnly = false;
  FCurrentPath.clear();
}

// Does not open the new key. An empty result means the root, which cannot be created.
bool TRegistry::CreateKey(std::string_view key) {
  const std::string path = NormalPath(Absolute(key));
  if (path.empty()) return false;
  return FStore->CreateKey(path);
}

// An empty name stands for the current key. Deleting that leaves FCurrentPath as it is, so later
// reads find nothing and writes raise.
bool TRegistry::DeleteKey(std::string_view key) { return FStore->DeleteKey(NormalPath(Absolute(key))); }

bool TRegistry::KeyExists(std::string_view key) { return FStore->KeyExists(NormalPath(Absolute(key))); }

bool TRegistry::HasSubKeys() {
  std::vector<std::string> names;
  return FStore->KeyNames(FCurrentPath, names) && !names.empty();
}

bool TRegistry::Read(std::string_view name, TRegDataType& type, std::string& data) {
  return FStore->ReadValue(FCurrentPath, name, type, data);
}

// The read-only check comes first, so the store is not touched in that case. A missing current key
// raises the same error.
void TRegistry::Write(std::string_view name, TRegDataType type, std::string_view data) {
  if (FReadOnly || !FStore->WriteValue(FCurrentPath, name, type, data))
    throw ERegistryException(RegConsts::SRegSetDataFailed, std::string(name));
}

bool TRegistry::ValueExists(std::string_view name) {
  TRegDataType type;
  std::string data;
  return Read(name, type, data);
}

bool TRegistry::DeleteValue(std::string_view name) {
  if (FReadOnly) return false;
  return FStore->DeleteValue(FCurrentPath, name);
}

bool TRegistry::GetDataInfo(std::string_view name, TRegDataInfo& info) {
  TRegDataType type;
  std::string data;
  if (!Read(name, type, data)) {
    info = TRegDataInfo{};
    return false;
  }
  info.RegData = type;
  // Strings count one more byte for a terminator that is not stored: "abc" reports 4 and an empty
  // string 1.
  info.DataSize = static_cast<int>(data.size()) + (type == rdString || type == rdExpandString ? 1 : 0);
  return true;
}

TRegDataType TRegistry::GetDataType(std::string_view name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

// -1 marks a missing value, since 0 is the size of empty binary data.
int TRegistry::GetDataSize(std::string_view name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

std::vector<std::string> TRegistry::KeyNames() {
  std::vector<std::string> names;
  FStore->KeyNames(FCurrentPath, names);
  return names;
}

std::vector<std::string> TRegistry::ValueNames() {
  std::vector<std::string> names;
  FStore->ValueNames(FCurrentPath, names);
  return names;
}

void TRegistry::GetKeyNames(TStrings& names) {
  names.BeginUpdate();
  names.Clear();
  for (const auto& n : KeyNames()) names.Add(n);
  names.EndUpdate();
}

void TRegistry::GetValueNames(TStrings& names) {
  names.BeginUpdate();
  names.Clear();
  for (const auto& n : ValueNames()) names.Add(n);
  names.EndUpdate();
}

// A missing value and one of the wrong type raise different messages. The bytes are copied out
// because a char buffer may not be read directly as an int32_t.
int32_t TRegistry::ReadInteger(std::string_view name) {
  TRegDataType type;
  std::string data;
  if (!Read(name, type, data)) throw ERegistryException(RegConsts::SRegGetDataFailed, std::string(name));
  if (type != rdInteger || data.size() != sizeof(int32_t))
    throw ERegistryException(RegConsts::SInvalidRegType, std::string(name));
  int32_t v;
  std::memcpy(&v, data.data(), sizeof v);
  return v;
}

bool TRegistry::ReadBool(std::string_view name) { return ReadInteger(name) != 0; }

// Unlike ReadInteger, a missing value gives an empty string and no error. An expand string comes
// back as stored, without replacing variables.
std::string TRegistry::ReadString(std::string_view name) {
  TRegDataType type;
  std::string data;
  if (!Read(name, type, data)) return std::string();
  if (type != rdString && type != rdExpandString) throw ERegistryException(RegConsts::SInvalidRegType, std::string(name));
  return data;
}

// A double is stored as plain binary, so just the size of 8 bytes identifies it, and other binary
// data of that length is accepted too.
double TRegistry::ReadFloat(std::string_view name) {
  TRegDataType type;
  std::string data;
  if (!Read(name, type, data)) throw ERegistryException(RegConsts::SRegGetDataFailed, std::string(name));
  if (type != rdBinary || data.size() != sizeof(double))
    throw ERegistryException(RegConsts::SInvalidRegType, std::string(name));
  double v;
  std::memcpy(&v, data.data(), sizeof v);
  return v;
}

// Returns the number of bytes copied, or 0 for a missing value. Data larger than the buffer raises
// and nothing is copied. The comparison is made in signed 64 bits, so a negative bufSize is
// refused instead of turning into a huge limit.
int TRegistry::ReadBinaryData(std::string_view name, void* buffer, int bufSize) {
  TRegDataType type;
  std::string data;
  if (!Read(name, type, data)) return 0;
  if ((type != rdBinary && type != rdUnknown) || static_cast<int64_t>(data.size()) > bufSize)
    throw ERegistryException(RegConsts::SInvalidRegType, std::string(name));
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  return static_cast<int>(data.size());
}

// In contrast to ReadBinaryData, a missing value raises here.
std::string TRegistry::ReadBinary(std::string_view name) {
  TRegDataType type;
  std::string data;
  if (!Read(name, type, data)) throw ERegistryException(RegConsts::SRegGetDataFailed, std::string(name));
  if (type != rdBinary) throw ERegistryException(RegConsts::SInvalidRegType, std::string(name));
  return data;
}

void TRegistry::WriteInteger(std::string_view name, int32_t value) {
  Write(name, rdInteger, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

void TRegistry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteString(std::string_view name, std::string_view value) { Write(name, rdString, value); }

void TRegistry::WriteExpandString(std::string_view name, std::string_view value) {
  Write(name, rdExpandString, value);
}

// The bytes are in machine order and go to the file as hexadecimal: 1.0 is 000000000000F03F on a
// little-endian machine.
void TRegistry::WriteFloat(std::string_view name, double value) {
  Write(name, rdBinary, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

void TRegistry::WriteBinaryData(std::string_view name, const void* buffer, int bufSize) {
  // A negative size must be stopped before the cast to size_t, where it would become enormous. A
  // null buffer is accepted with size 0 and writes an empty value.
  if (bufSize < 0 || (bufSize > 0 && !buffer)) throw ERegistryException(RegConsts::SRegSetDataFailed, std::string(name));
  Write(name, rdBinary, std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(bufSize)));
}
