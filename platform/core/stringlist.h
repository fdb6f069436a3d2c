// The runtime's string lists: the abstract TStrings and the TStringList that
// holds its lines.
//
// Lines are Windows-1252 byte strings, each with an optional TObject pointer
// that the list does not own. Indexes are 0-based ints; a bad index raises
// EStringListError "List index out of bounds (%d)". Text joins the lines
// with CR LF after each line; setting it splits on CR LF, CR or LF.
// Comparisons that ignore case fold Windows-1252 letters (AnsiCompareText).
//
// Other list classes (a combo box's items, say) derive from TStrings and
// implement the primitives Get, GetCount, GetObject, Put, PutObject, Insert,
// Delete and Clear; everything else is built on them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/delegates.h"
#include "platform/core/exceptions.h"
#include "platform/core/object.h"

class TStream;

class TStrings : public TObject {
  KV_CLASS(TStrings, TObject)
 public:
  // Primitives.
  virtual int GetCount() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual TObject* GetObject(int index) const;
  virtual void Put(int index, const std::string& s);
  virtual void PutObject(int index, TObject* obj);
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  int Count() const { return GetCount(); }
  std::string Strings(int index) const { return Get(index); }
  std::string operator[](int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }

  int Add(const std::string& s) { return AddObject(s, nullptr); }
  virtual int AddObject(const std::string& s, TObject* obj);
  void InsertObject(int index, const std::string& s, TObject* obj);
  void AddStrings(const TStrings& other);
  // Replaces the lines and objects with other's.
  void Assign(const TStrings& other);
  virtual void Exchange(int a, int b);
  void Move(int from, int to);
  bool Equals(const TStrings& other) const;

  // -1 when absent.
  virtual int IndexOf(std::string_view s) const;
  int IndexOfObject(const TObject* obj) const;
  // Line whose name (text before NameValueSeparator) equals name.
  int IndexOfName(std::string_view name) const;

  // name=value lines.
  std::string Names(int index) const;
  std::string Values(std::string_view name) const;
  // An empty value deletes the line.
  void SetValue(std::string_view name, const std::string& value);
  std::string ValueFromIndex(int index) const;
  char NameValueSeparator = '=';

  std::string Text() const;
  virtual void SetText(std::string_view text);

  // Lines joined by Delimiter; a line that is empty or holds the delimiter,
  // the quote character or (unless StrictDelimiter) a character up to ' ' is
  // written in QuoteChar with inner quote characters doubled. Reading
  // splits at the delimiter and, unless StrictDelimiter, at blanks outside
  // quotes; a delimiter at the end adds an empty line.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  // DelimitedText with ',' and '"', not strict.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  char Delimiter = ',';
  char QuoteChar = '"';
  bool StrictDelimiter = false;

  // Bytes unchanged; the stream is read from its position to its end.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  // Nestable; SetUpdateState(true) on the first, (false) on the last.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const noexcept { return FUpdateCount; }

 protected:
  virtual void SetUpdateState(bool updating);
  // 0 when equal; case-insensitive in this base.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;
  [[noreturn]] static void RaiseIndexError(int index);

 private:
  int FUpdateCount = 0;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };
using enum TDuplicates;

class TStringList;
using TStringListSortCompare = int (*)(TStringList& list, int index1, int index2);

class TStringList : public TStrings {
  KV_CLASS(TStringList, TStrings)
 public:
  TStringList() = default;

  using TStrings::Add;

  int GetCount() const override { return static_cast<int>(FItems.size()); }
  std::string Get(int index) const override { return Item(index).Text; }
  // Fast access without a copy.
  const std::string& operator[](int index) const { return Item(index).Text; }
  TObject* GetObject(int index) const override { return Item(index).Object; }
  // Raises EStringListError "Operation not allowed on sorted list" while
  // Sorted.
  void Put(int index, const std::string& s) override;
  void PutObject(int index, TObject* obj) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int a, int b) override;

  // On a sorted list the line goes to its place; a duplicate is ignored
  // (the existing index is returned), accepted, or raises EStringListError
  // "String list does not allow duplicates", as Duplicates says.
  int AddObject(const std::string& s, TObject* obj) override;
  int IndexOf(std::string_view s) const override;
  // Binary search of a sorted list: true when found; index is the first
  // match or the place where s would go.
  bool Find(std::string_view s, int& index) const;
  void Sort();
  void CustomSort(TStringListSortCompare compare);

  bool Sorted() const noexcept { return FSorted; }
  void SetSorted(bool value);
  bool CaseSensitive() const noexcept { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  TDuplicates Duplicates = dupIgnore;

  void SetText(std::string_view text) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  int CompareStrings(std::string_view a, std::string_view b) const override;
  void Changing();
  void Changed();

 private:
  struct TItem {
    std::string Text;
    TObject* Object = nullptr;
  };
  const TItem& Item(int index) const {
    if (index < 0 || index >= static_cast<int>(FItems.size())) RaiseIndexError(index);
    return FItems[static_cast<size_t>(index)];
  }
  void InsertItem(int index, const std::string& s, TObject* obj);

  std::vector<TItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
};
