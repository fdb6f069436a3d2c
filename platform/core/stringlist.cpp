/*
 * Implements list operations on top of a few virtual primitives, then a vector-backed list that
 * overrides them. The base code handles name and value lookup, line splitting, quoted delimited
 * text and stream transfer by calling Get, Add, Delete and the like, so it works for any derived
 * storage. In TStringList, edits run between Changing and Changed, which stay silent while an
 * update is open. Its sorted mode depends on the lines staying in CompareStrings order, because
 * Find searches by halving.
 */
#include "platform/core/stringlist.h"

#include <algorithm>

#include "platform/core/streams.h"
#include "platform/core/text.h"

KV_IMPLEMENT_CLASS(TStrings, TObject)
KV_IMPLEMENT_CLASS(TStringList, TStrings)

// ---------------------------------------------------------------------------
// TStrings

void TStrings::RaiseIndexError(int index) { throw EStringListError(RtlConsts::SListIndexError, index); }

// The base stores no objects: a valid index yields null, and PutObject likewise checks the index
// and drops the pointer.
TObject* TStrings::GetObject(int index) const {
  if (index < 0 || index >= GetCount()) RaiseIndexError(index);
  return nullptr;
}

void TStrings::Put(int index, const std::string& s) {
  // Fetched before Delete so that the line keeps its object; for a bad index it raises before
  // anything changes.
  TObject* obj = GetObject(index);
  BeginUpdate();
  try {
    Delete(index);
    InsertObject(index, s, obj);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::PutObject(int index, TObject*) {
  if (index < 0 || index >= GetCount()) RaiseIndexError(index);
}

int TStrings::AddObject(const std::string& s, TObject* obj) {
  const int index = GetCount();
  InsertObject(index, s, obj);
  return index;
}

void TStrings::InsertObject(int index, const std::string& s, TObject* obj) {
  // On a TStringList outside an update, Insert and PutObject each fire their own pair of change
  // events, and a sorted list refuses the Insert.
  Insert(index, s);
  PutObject(index, obj);
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  // The count is fixed before the loop, so adding an unsorted list of 3 lines to itself stops at
  // 6.
  const int n = other.GetCount();
  for (int i = 0; i < n; ++i) AddObject(other.Get(i), other.GetObject(i));
  EndUpdate();
}

void TStrings::Assign(const TStrings& other) {
  // Without this test, assigning a list to itself would clear the lines before they are copied.
  if (&other == this) return;
  BeginUpdate();
  Clear();
  NameValueSeparator = other.NameValueSeparator;
  Delimiter = other.Delimiter;
  QuoteChar = other.QuoteChar;
  StrictDelimiter = other.StrictDelimiter;
  // Lines go in through AddObject, so a sorted TStringList target keeps its own order and
  // duplicate rule.
  AddStrings(other);
  EndUpdate();
}

void TStrings::Exchange(int a, int b) {
  BeginUpdate();
  // Both lines and both objects are read first, because the first Put overwrites line a.
  std::string sa = Get(a), sb = Get(b);
  TObject* oa = GetObject(a);
  TObject* ob = GetObject(b);
  Put(a, sb);
  PutObject(a, ob);
  Put(b, sa);
  PutObject(b, oa);
  EndUpdate();
}

void TStrings::Move(int from, int to) {
  if (from == to) return;
  std::string s = Get(from);
  TObject* obj = GetObject(from);
  // Checked before Delete so that a bad target loses nothing. The target is the final index:
  // moving 0 to 2 in A B C D gives B C A D.
  if (to < 0 || to >= GetCount()) RaiseIndexError(to);
  BeginUpdate();
  Delete(from);
  InsertObject(to, s, obj);
  EndUpdate();
}

bool TStrings::Equals(const TStrings& other) const {
  const int n = GetCount();
  if (n != other.GetCount()) return false;
  for (int i = 0; i < n; ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const { return AnsiCompareText(a, b); }

int TStrings::IndexOf(std::string_view s) const {
  const int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* obj) const {
  const int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (GetObject(i) == obj) return i;
  return -1;
}

int TStrings::IndexOfName(std::string_view name) const {
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    const std::string line = Get(i);
    // The first separator splits the line, so "a=b=c" has the name "a" and the value "b=c". A line
    // without one matches no name, not even an empty one.
    const size_t sep = line.find(NameValueSeparator);
    if (sep != std::string::npos && CompareStrings(std::string_view(line).substr(0, sep), name) == 0) return i;
  }
  return -1;
}

std::string TStrings::Names(int index) const {
  const std::string line = Get(index);
  const size_t sep = line.find(NameValueSeparator);
  return sep == std::string::npos ? std::string() : line.substr(0, sep);
}

std::string TStrings::ValueFromIndex(int index) const {
  const std::string line = Get(index);
  const size_t sep = line.find(NameValueSeparator);
  return sep == std::string::npos ? std::string() : line.substr(sep + 1);
}

std::string TStrings::Values(std::string_view name) const {
  const int i = IndexOfName(name);
  // A missing name and an empty value both come back as an empty string; IndexOfName tells them
  // apart.
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(std::string_view name, const std::string& value) {
  int i = IndexOfName(name);
  if (!value.empty()) {
    // An existing name keeps its line index through Put; a new one goes through Add.
    std::string line = std::string(name) + NameValueSeparator + value;
    if (i < 0)
      Add(line);
    else
      Put(i, line);
  } else if (i >= 0) {
    Delete(i);
  }
}

std::string TStrings::Text() const {
  std::string out;
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    out += Get(i);
    // The last line gets a break too, so setting "a" and reading Text back gives "a" with CR LF
    // after it.
    out += "\r\n";
  }
  return out;
}

void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    size_t i = 0;
    while (i < text.size()) {
      size_t end = i;
      while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
      Add(std::string(text.substr(i, end - i)));
      i = end;
      // CR and then LF are each optional, so CR LF counts as one break while two LFs enclose an
      // empty line. A break at the very end adds no line.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

namespace {

std::string JoinDelimited(const TStrings& list, char delimiter, char quoteChar, bool strict) {
  const int n = list.GetCount();
  // A list of one empty line is written as two quote characters, to differ from an empty list,
  // which gives an empty string.
  if (n == 1 && list.Get(0).empty()) return std::string(2, quoteChar);
  std::string out;
  for (int i = 0; i < n; ++i) {
    const std::string s = list.Get(i);
    bool quote = s.empty();
    // The unsigned cast below keeps bytes above 127 from counting as blanks where char is signed.
    for (char c : s)
      if (c == quoteChar || c == delimiter || (!strict && static_cast<unsigned char>(c) <= ' ')) {
        quote = true;
        break;
      }
    if (i > 0) out += delimiter;
    out += quote ? QuotedStr(s, quoteChar) : s;
  }
  return out;
}

// Each pass of the main loop reads one item, quoted or plain, then skips blanks and at most one
// delimiter. When not strict, blanks alone also separate, so "a b,c" gives three lines. The text
// a,"b ""c""", gives a, then b "c", then an empty line for the final delimiter.
void SplitDelimited(TStrings& list, std::string_view text, char delimiter, char quoteChar, bool strict) {
  auto isBlank = [strict](char c) { return !strict && static_cast<unsigned char>(c) <= ' '; };
  list.BeginUpdate();
  try {
    list.Clear();
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    while (i < text.size()) {
      std::string item;
      if (text[i] == quoteChar) {
        // Doubled quote characters stand for one; an unclosed quote runs to
        // the end.
        ++i;
        while (i < text.size()) {
          if (text[i] == quoteChar) {
            if (i + 1 < text.size() && text[i + 1] == quoteChar) {
              item += quoteChar;
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          item += text[i++];
        }
      } else {
        const size_t start = i;
        while (i < text.size() && text[i] != delimiter && !isBlank(text[i])) ++i;
        item.assign(text.substr(start, i - start));
      }
      list.Add(item);
      while (i < text.size() && isBlank(text[i])) ++i;
      if (i < text.size() && text[i] == delimiter) {
        // The loop ends after a delimiter that closes the text, so the empty item behind it has to
        // be added here.
        if (i + 1 == text.size()) list.Add(std::string());
        ++i;
        while (i < text.size() && isBlank(text[i])) ++i;
      }
    }
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

}  // namespace

std::string TStrings::DelimitedText() const { return JoinDelimited(*this, Delimiter, QuoteChar, StrictDelimiter); }

void TStrings::SetDelimitedText(std::string_view text) {
  SplitDelimited(*this, text, Delimiter, QuoteChar, StrictDelimiter);
}

std::string TStrings::CommaText() const { return JoinDelimited(*this, ',', '"', false); }

void TStrings::SetCommaText(std::string_view text) { SplitDelimited(*this, text, ',', '"', false); }

void TStrings::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  // A position beyond the end gives a negative size, taken as 0; the list then ends up empty.
  std::string bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  SetText(bytes);
}

void TStrings::SaveToStream(TStream& stream) const {
  const std::string text = Text();
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TStrings::SaveToFile(const std::string& fileName) const {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

void TStrings::BeginUpdate() {
  // The state call comes before the increment, and in EndUpdate after the decrement, so that
  // Changing and Changed see a count of 0 and fire. Nested calls in between change only the count.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate does nothing, and the count never drops below 0.
  if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// ---------------------------------------------------------------------------
// TStringList

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  // Sorting, Find and name lookup all go through this, so the case setting governs them together.
  return FCaseSensitive ? CompareStr(a, b) : AnsiCompareText(a, b);
}

// Does no index or sorted check: Insert validates the index first, and AddObject passes the place
// that Find returned.
void TStringList::InsertItem(int index, const std::string& s, TObject* obj) {
  Changing();
  FItems.insert(FItems.begin() + index, TItem{s, obj});
  Changed();
}

void TStringList::Put(int index, const std::string& s) {
  if (FSorted) throw EStringListError(RtlConsts::SSortedListError);
  // Called only for its bounds check, before any event fires.
  Item(index);
  Changing();
  FItems[static_cast<size_t>(index)].Text = s;
  Changed();
}

void TStringList::PutObject(int index, TObject* obj) {
  Item(index);
  Changing();
  FItems[static_cast<size_t>(index)].Object = obj;
  Changed();
}

void TStringList::Insert(int index, const std::string& s) {
  if (FSorted) throw EStringListError(RtlConsts::SSortedListError);
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > GetCount()) RaiseIndexError(index);
  InsertItem(index, s, nullptr);
}

void TStringList::Delete(int index) {
  Item(index);
  Changing();
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Exchange(int a, int b) {
  Item(a);
  Item(b);
  Changing();
  // Swapping whole items moves text and object together and fires one pair of events, unlike the
  // base version.
  std::swap(FItems[static_cast<size_t>(a)], FItems[static_cast<size_t>(b)]);
  Changed();
}

int TStringList::AddObject(const std::string& s, TObject* obj) {
  int index = GetCount();
  // The index starts as the end of the list, and Find replaces it with the sorted place. With
  // dupIgnore the passed object is dropped and the existing line keeps its own; with dupAccept the
  // new line goes before its equals.
  if (FSorted && Find(s, index)) {
    if (Duplicates == dupIgnore) return index;
    if (Duplicates == dupError) throw EStringListError(RtlConsts::SDuplicateString);
  }
  InsertItem(index, s, obj);
  return index;
}

int TStringList::IndexOf(std::string_view s) const {
  if (!FSorted) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

// Needs the lines in CompareStrings order. Searching a c c e for "c" narrows hi from 4 to 2 to 1,
// then lo rises to 1, the first match. Searching for "d" ends at 3, where it would be inserted,
// and returns false.
bool TStringList::Find(std::string_view s, int& index) const {
  int lo = 0, hi = GetCount();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (CompareStrings(FItems[static_cast<size_t>(mid)].Text, s) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return lo < GetCount() && CompareStrings(FItems[static_cast<size_t>(lo)].Text, s) == 0;
}

void TStringList::Sort() {
  Changing();
  // The sort is stable, so lines that compare equal keep their relative order, which matters when
  // they differ in case or object.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [this](const TItem& a, const TItem& b) { return CompareStrings(a.Text, b.Text) < 0; });
  Changed();
}

void TStringList::CustomSort(TStringListSortCompare compare) {
  // A sorted list is left alone, since another order would break the search in Find.
  if (FSorted || !compare || FItems.size() < 2) return;
  // Sorts an index permutation so that the comparison sees the lines in
  // their original places, as it expects.
  std::vector<int> order(FItems.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<TItem> sorted;
  sorted.reserve(FItems.size());
  for (int i : order) sorted.push_back(std::move(FItems[static_cast<size_t>(i)]));
  Changing();
  FItems = std::move(sorted);
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (value == FSorted) return;
  // The lines must be in order before the flag lets Find rely on it. Turning the flag off leaves
  // the order as it is.
  if (value) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  // The case rule changes the ordering, so a sorted list is sorted again under the new rule, or
  // Find could miss lines.
  if (FSorted) Sort();
}

void TStringList::SetText(std::string_view text) {
  // Splitting once into a local vector keeps a large text linear for an
  // unsorted list.
  if (FSorted) {
    // The base version adds line by line, so AddObject applies the order and the duplicate rule.
    TStrings::SetText(text);
    return;
  }
  Changing();
  FItems.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    // Lines are split by the same rules as in the base version, so the two loops must stay in
    // step. Objects start as null, and the whole replacement fires a single pair of events.
    FItems.push_back(TItem{std::string(text.substr(i, end - i)), nullptr});
    i = end;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  Changed();
}
