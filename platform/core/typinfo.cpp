/*
 * Answers what the property streamer asks about a class: which properties it has, which one bears
 * a given name, and whether a value needs writing. GetPropTable builds a class's table on first
 * request, starting from a copy of its parent's, then serves it from a locked map with a
 * per-thread shortcut in front. The tables hold pointers into the property lists, so those lists
 * must outlive them.
 */
#include "platform/core/typinfo.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {
inline char LowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Case-insensitive ordering of names.
bool NameLess(std::string_view a, std::string_view b) noexcept {
  // Must rank names as SameIdent matches them, or the binary search in Find would miss entries. A
  // prefix sorts first: "Tag" precedes "TagEx".
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}
}  // namespace

int TEnumInfo::IndexOf(std::string_view Name) const noexcept {
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameIdent(Names[i], Name)) return static_cast<int>(i);
  return -1;
}

std::string_view TEnumInfo::NameOf(int64_t Value) const noexcept {
  // The range test runs on the full 64 bits before the narrowing cast; with two names, 2 and -1
  // both give an empty view.
  if (Value < 0 || Value >= static_cast<int64_t>(Names.size())) return {};
  return Names[static_cast<size_t>(Value)];
}

const TEnumInfo& BooleanEnumInfo() {
  static const TEnumInfo info{"Boolean", {"False", "True"}};
  return info;
}

bool TPropInfo::IsStored(TObject& Instance) const {
  switch (Stored) {
    case TStoredRule::srAlways: return true;
    case TStoredRule::srNever: return false;
    case TStoredRule::srPredicate: return FStored(FStoredFn, Instance);
  }
  return true;
}

bool TPropInfo::IsDefault(TObject& Instance) const {
  // Sets arrive here as their bit mask, so one integer comparison covers them too. Without a
  // default the getter isn't called.
  if (IsOrdinal()) return HasDefault && GetOrd(Instance) == DefaultOrd;
  if (IsFloat()) {
    if (!HasDefault) return false;
    Extended v = GetFloat(Instance);
    // Compared at the property's own precision, so that a Single default
    // such as 0.1 matches the stored 0.1f.
    if (Kind == pkSingle) return static_cast<float>(v) == static_cast<float>(DefaultFloat);
    if (Kind == pkDouble) return static_cast<double>(v) == static_cast<double>(DefaultFloat);
    return v == DefaultFloat;
  }
  // For strings HasDefault means that empty counts as the default; DefaultOrd and DefaultFloat
  // play no part.
  if (Kind == pkString) return HasDefault && GetStr(Instance).empty();
  return GetObject(Instance) == nullptr;
}

const TPropInfo* TPropTable::Find(std::string_view Name) const noexcept {
  auto it = std::lower_bound(Sorted.begin(), Sorted.end(), Name,
                             [](const TPropInfo* p, std::string_view n) { return NameLess(p->Name, n); });
  // lower_bound gives the first name not less than the wanted one, which may be a different name,
  // so equality is still checked.
  if (it != Sorted.end() && SameIdent((*it)->Name, Name)) return *it;
  return nullptr;
}

namespace {
std::unique_ptr<TPropTable> BuildTable(const TClassInfo& c) {
  auto table = std::make_unique<TPropTable>();
  if (c.Parent) table->Ordered = GetPropTable(*c.Parent).Ordered;
  if (c.Properties) {
    if (const TPropList* own = c.Properties()) {
      for (const TPropInfo& p : own->Items) {
        // An override takes over the parent's slot, keeping the streaming order: parent A, B with
        // a child declaring A and C gives the child's A, then B, then C.
        auto same = std::find_if(table->Ordered.begin(), table->Ordered.end(),
                                 [&](const TPropInfo* q) { return SameIdent(q->Name, p.Name); });
        if (same != table->Ordered.end())
          *same = &p;
        else
          table->Ordered.push_back(&p);
      }
    }
  }
  // Copied only after the overrides are in place, so that lookups find the subclass's descriptor.
  table->Sorted = table->Ordered;
  std::sort(table->Sorted.begin(), table->Sorted.end(),
            [](const TPropInfo* a, const TPropInfo* b) { return NameLess(a->Name, b->Name); });
  return table;
}
}  // namespace

const TPropTable& GetPropTable(const TClassInfo& AClass) {
  // Tables live as long as the process, so the last answer can be kept per
  // thread: a reader asks for the same class once per property.
  thread_local const TClassInfo* lastClass = nullptr;
  thread_local const TPropTable* lastTable = nullptr;
  if (lastClass == &AClass) return *lastTable;
  // Tables are built under a recursive lock because a class's table starts
  // from its parent's.
  static std::recursive_mutex lock;
  static std::unordered_map<const TClassInfo*, std::unique_ptr<TPropTable>> tables;
  std::lock_guard guard(lock);
  auto it = tables.find(&AClass);
  // BuildTable finishes, parents inserted, before this entry is added. The map may rehash
  // meanwhile, but each table sits in its own heap block and keeps its address.
  if (it == tables.end()) it = tables.emplace(&AClass, BuildTable(AClass)).first;
  // Set after the build, because the recursive call for the parent leaves the parent in these two
  // variables.
  lastClass = &AClass;
  lastTable = it->second.get();
  return *lastTable;
}

const TPropList* TComponentProperties() {
  static const TPropList list{
      Prop::String("Name", &TComponent::Name, &TComponent::SetName).NotStored(),
      Prop::Integer("Tag", &TComponent::Tag, &TComponent::SetTag, 0).Measures(quNumber),
  };
  return &list;
}
