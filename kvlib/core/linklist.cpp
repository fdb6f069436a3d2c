/*
 * Keeps an owned list of heap-allocated entries, writes it to and reads it from a stream, and can
 * delete the files its entries name. Delete, Remove and Clear share one routine that deals with
 * the file first and drops the entry afterwards, so a failed deletion leaves the entry in place.
 * Edits raise a modified flag, which a completed save or load clears. Because entries are held by
 * pointer, a caller's pointer to one survives growth of the list, until that entry is removed or a
 * load replaces them all.
 */
#include "kvlib/core/linklist.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "kvlib/core/errors.h"

namespace kvlib {

namespace {

// A name as a chart file stores it must stay inside the base folder.
bool IsPlainFileName(const CStr& name) {
  // A NUL is refused because unlink stops at it: the name a.png, NUL, x would delete a.png.
  const std::string_view n = name.View();
  return !n.empty() && n != "." && n != ".." && n.find_first_of("/\\") == std::string_view::npos &&
         n.find('\0') == std::string_view::npos;
}

CStr JoinPath(const CStr& folder, const CStr& name) {
  std::string path = folder.ToString();
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty() && path.back() != '/') path += '/';
  return CStr(path + name.ToString());
}

}  // namespace

TLinkList::TLinkList(const TLinkList& other)
    : FModified(other.FModified), FBaseFolder(other.FBaseFolder), FOnDelete(other.FOnDelete) {
  // With the room reserved, push_back cannot throw and lose the entry just allocated. The
  // destructor does not run for a constructor that throws, so the handler frees the copies made so
  // far.
  FEntries.reserve(other.FEntries.size());
  try {
    for (const TLinkEntry* e : other.FEntries) FEntries.push_back(new TLinkEntry(*e));
  } catch (...) {
    for (TLinkEntry* e : FEntries) delete e;
    throw;
  }
}

TLinkList::~TLinkList() {
  for (TLinkEntry* e : FEntries) delete e;
}

TLinkEntry* TLinkList::Add(int32_t type, const CStr& name, const CStr& target) {
  auto* entry = new TLinkEntry{type, name, target};
  try {
    FEntries.push_back(entry);
  } catch (...) {
    delete entry;
    throw;
  }
  FModified = true;
  return entry;
}

void TLinkList::AddMissing(const TLinkList& other) {
  // Contains looks at the growing list, so a name that occurs twice in other is added once, with
  // its first type and target.
  for (const TLinkEntry* e : other.FEntries)
    if (!Contains(e->Name)) Add(e->Type, e->Name, e->Target);
  FModified = true;
}

bool TLinkList::Contains(const CStr& name) const {
  return std::any_of(FEntries.begin(), FEntries.end(), [&](const TLinkEntry* e) { return e->Name == name; });
}

int TLinkList::IndexOf(const TLinkEntry* entry) const {
  // Compares addresses, not contents: an equal entry of another list gives -1, which Delete
  // ignores.
  const auto it = std::find(FEntries.begin(), FEntries.end(), entry);
  return it == FEntries.end() ? -1 : static_cast<int>(it - FEntries.begin());
}

// The index must be in range. The modified flag is left to the callers.
void TLinkList::RemoveEntry(size_t index, bool deleteFile) {
  TLinkEntry* entry = FEntries[index];
  if (deleteFile && entry->Type == TLinkEntry::ltFile && IsPlainFileName(entry->Name)) {
    const CStr path = JoinPath(FBaseFolder, entry->Name);
    if (FileExists(path)) {
      if (FOnDelete) FOnDelete(FBaseFolder, *entry);
      // The entry stays while its file does: the list must not forget a
      // file it still owns.
      if (::unlink(path.Text()) != 0 && errno != ENOENT) {
        // Saved at once, because building the message may change errno. ENOENT is no error above:
        // the file may have gone since the check, and gone is what was wanted.
        const int error = errno;
        throw ELinkListError("TLinkList.Delete: Cannot delete file \"" + path.ToString() + "\". " +
                             std::strerror(error));
      }
    }
  }
  FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(index));
  delete entry;
}

void TLinkList::Delete(int index, bool deleteFile) {
  if (index < 0 || index >= Count()) return;
  RemoveEntry(static_cast<size_t>(index), deleteFile);
  // Reached only when the removal succeeded; a throw leaves the flag as it was.
  FModified = true;
}

void TLinkList::Remove(TLinkEntry* entry, bool deleteFile) { Delete(IndexOf(entry), deleteFile); }

// Works from the back, so no erase has to shift entries. If a file cannot be deleted, its entry
// and those before it stay, while the later ones are already gone.
void TLinkList::Clear(bool deleteFiles) {
  while (!FEntries.empty()) RemoveEntry(FEntries.size() - 1, deleteFiles);
  FModified = true;
}

void TLinkList::SetType(TLinkEntry& entry, int32_t type) {
  // As in the other two setters, storing an equal value does not mark the list modified.
  if (entry.Type == type) return;
  entry.Type = type;
  FModified = true;
}

void TLinkList::SetName(TLinkEntry& entry, const CStr& name) {
  if (entry.Name == name) return;
  entry.Name = name;
  FModified = true;
}

void TLinkList::SetTarget(TLinkEntry& entry, const CStr& target) {
  if (entry.Target == target) return;
  entry.Target = target;
  FModified = true;
}

bool TLinkList::IsEqual(const TLinkEntry& a, const TLinkEntry& b) {
  return a.Type == b.Type && a.Name == b.Name && a.Target == b.Target;
}

int TLinkList::GetMemorySize(bool withHeader) const {
  int size = FBaseFolder.GetMemorySize(false);
  for (const TLinkEntry* e : FEntries)
    size += e->Name.GetMemorySize(false) + e->Target.GetMemorySize(false) + static_cast<int>(sizeof(TLinkEntry));
  if (withHeader) size += static_cast<int>(sizeof(TLinkList));
  return size;
}

void TLinkList::LoadFromStream(CStream& stream) {
  // Read into a fresh list so that an error leaves this one as it was.
  TLinkList loaded;
  // The count is not used to reserve memory; a count too large for the data ends in a stream
  // error.
  const int32_t count = StreamReadLong(stream);
  if (count < 0)
    throw ELinkListError("TLinkList.LoadFromStream: " + std::to_string(count) + " is not a valid count.");
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t type = StreamReadByte(stream);
    if (type > 1)
      throw ELinkListError("TLinkList.LoadFromStream: " + std::to_string(type) + " is not a valid linktype.");
    CStr name = StreamReadStr(stream);
    CStr target = StreamReadStr(stream);
    loaded.Add(type, name, target);
  }
  // Only the entries change hands: base folder and callback stay. Pointers to the old entries are
  // invalid afterwards.
  FEntries.swap(loaded.FEntries);  // the old entries die with `loaded`
  FModified = false;
}

void TLinkList::SaveToStream(CStream& stream) {
  StreamWriteLong(stream, Count());
  for (const TLinkEntry* e : FEntries) {
    StreamWriteByte(stream, static_cast<uint8_t>(e->Type));
    StreamWriteStr(stream, e->Name);
    StreamWriteStr(stream, e->Target);
  }
  // Cleared last, so a write that throws leaves the list marked as modified.
  FModified = false;
}

}  // namespace kvlib
