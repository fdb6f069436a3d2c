// TLinkList, the list of file and link entries that a chart file carries:
// files that lie beside the chart in its folder (type 0) and other links
// (type 1).
//
// Stream form: signed 32-bit count, then per entry the type byte (0 or 1),
// the name and the target, each as StreamWriteStr writes it.
#pragma once

#include <cstdint>
#include <vector>

#include "kvlib/core/cstr.h"
#include "kvlib/core/streams.h"

namespace kvlib {

struct TLinkEntry {
  enum : int32_t { ltFile = 0, ltLink = 1 };
  int32_t Type = ltFile;  // ltFile: a file in the base folder; ltLink: not a file
  CStr Name;
  CStr Target;
};

class TLinkList {
 public:
  // Called before a type-0 entry's file is deleted.
  using TDeleteCallback = void (*)(const CStr& baseFolder, const TLinkEntry& entry);

  TLinkList() = default;
  // Copies the entries, the modified flag, the base folder and the callback.
  TLinkList(const TLinkList& other);
  TLinkList& operator=(const TLinkList&) = delete;
  // Frees the entries; no file is deleted.
  ~TLinkList();

  TLinkEntry* Add(int32_t type, const CStr& name, const CStr& target);
  // Appends a copy of each entry of other whose name is not yet here.
  void AddMissing(const TLinkList& other);
  bool Contains(const CStr& name) const;
  int IndexOf(const TLinkEntry* entry) const;

  // Removes an entry. With deleteFile, a type-0 entry's file is deleted
  // from disk when it exists, after the callback has been told; only a plain
  // file name inside the base folder is deleted: a name holding a separator,
  // "." or ".." deletes nothing. An index outside the list does nothing.
  void Delete(int index, bool deleteFile);
  void Remove(TLinkEntry* entry, bool deleteFile);
  void Clear(bool deleteFiles);

  void SetType(TLinkEntry& entry, int32_t type);
  void SetName(TLinkEntry& entry, const CStr& name);
  void SetTarget(TLinkEntry& entry, const CStr& target);
  static bool IsEqual(const TLinkEntry& a, const TLinkEntry& b);

  // Bytes held by the texts and entries, plus the list object withHeader.
  int GetMemorySize(bool withHeader) const;

  // Reads the stream form, replacing the entries (no file is deleted). On an
  // error the list keeps its entries: ELinkListError "TLinkList.LoadFromStream:
  // <n> is not a valid linktype." for a type byte other than 0 and 1; stream
  // errors pass through.
  void LoadFromStream(CStream& stream);
  void SaveToStream(CStream& stream);

  int Count() const noexcept { return static_cast<int>(FEntries.size()); }
  TLinkEntry& operator[](int index) noexcept { return *FEntries[static_cast<size_t>(index)]; }
  const TLinkEntry& operator[](int index) const noexcept { return *FEntries[static_cast<size_t>(index)]; }
  bool Modified() const noexcept { return FModified; }
  void SetModified(bool modified) noexcept { FModified = modified; }
  const CStr& BaseFolder() const noexcept { return FBaseFolder; }
  void SetBaseFolder(const CStr& folder) { FBaseFolder = folder; }
  void SetDeleteCallback(TDeleteCallback callback) noexcept { FOnDelete = callback; }

 private:
  void RemoveEntry(size_t index, bool deleteFile);

  bool FModified = false;
  std::vector<TLinkEntry*> FEntries;  // owned
  CStr FBaseFolder;
  TDeleteCallback FOnDelete = nullptr;
};

}  // namespace kvlib
