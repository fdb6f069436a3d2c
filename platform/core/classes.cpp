#include "platform/core/classes.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/core/filer.h"
#include "platform/core/typinfo.h"

KV_IMPLEMENT_CLASS(TPersistent, TObject)
KV_IMPLEMENT_CLASS_PROPS(TComponent, TPersistent, &TComponentProperties)
KV_IMPLEMENT_CLASS(TCollectionItem, TPersistent)
KV_IMPLEMENT_CLASS(TCollection, TPersistent)

namespace {
inline char LowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline bool IsAlpha(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
}  // namespace

bool SameIdent(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool IsValidIdent(std::string_view s) noexcept {
  if (s.empty() || !IsAlpha(s[0])) return false;
  for (char c : s)
    if (!IsAlpha(c) && !IsDigit(c)) return false;
  return true;
}

// ---- TPersistent

void TPersistent::Assign(TPersistent* Source) {
  if (Source)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  std::string source = Source ? Source->ClassName() : std::string("nil");
  throw EConvertError(RtlConsts::SAssignError, source, ClassName());
}

void TPersistent::DefineProperties(TFiler&) {}

TPersistent* TPersistent::GetOwner() { return nullptr; }

std::string TPersistent::GetNamePath() {
  std::string result = ClassName();
  if (TPersistent* owner = GetOwner()) {
    std::string ownerPath = owner->GetNamePath();
    if (!ownerPath.empty()) result = ownerPath + "." + result;
  }
  return result;
}

// ---- TComponent

namespace {
// FNV-1a over the lower-cased letters: equal for names that SameIdent
// takes for equal.
uint64_t IdentHash(std::string_view s) noexcept {
  uint64_t h = 14695981039346656037ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
  return h;
}

std::string LowerIdent(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerAscii(c);
  return r;
}

// Name is Base (number 0) or Base followed by decimal digits (their
// value), ignoring case.
bool NumberOf(std::string_view Name, std::string_view Base, int64_t& Number) noexcept {
  if (Name.size() < Base.size() || !SameIdent(Name.substr(0, Base.size()), Base)) return false;
  Number = 0;
  for (char c : Name.substr(Base.size())) {
    if (c < '0' || c > '9' || Number > (int64_t{1} << 56)) return false;
    Number = Number * 10 + (c - '0');
  }
  return true;
}
}  // namespace

// The owned components by name: open addressing with linear probing over
// a power-of-two table of (hash, component) slots. A lookup reads one or
// two adjacent slots and a name only when the full 64-bit hashes agree,
// and adding a name allocates nothing but the occasional larger table
// (a node-based map cost a cache miss or two per lookup and an allocation
// per name). A name leaves the index before it changes and before its
// component leaves the owner.
struct TComponent::TNameIndex {
  // Empty: {0, null}; removed: {1, null}; in use: the component's.
  struct TSlot {
    uint64_t Hash = 0;
    TComponent* Component = nullptr;
  };
  std::vector<TSlot> Slots;
  size_t Live = 0;
  // Slots in use or removed; below three quarters of the table, so that a
  // probe always meets an empty slot.
  size_t Used = 0;
  // Two owned components came to share a name (the checks of SetName and
  // InsertComponent make that impossible through this class, but a
  // subclass may bypass them): lookups then scan the list in order, as
  // the first of equal names is the answer.
  bool Clash = false;
  // Per base name of FirstFreeName (lower-cased), the number below which
  // all numbered names of that base were taken at the last search; lowered
  // when a name of the base leaves.
  std::unordered_map<std::string, int64_t> NextNumber;

  // Name leaves the index: each base it may be numbered from (Name less
  // some of its trailing digits) may have a free number below its resume
  // point now.
  void NameLeft(std::string_view Name) {
    std::string base = LowerIdent(Name);
    for (size_t digits = 0;; ++digits) {
      if (auto it = NextNumber.find(base); it != NextNumber.end()) {
        int64_t n;
        if (NumberOf(Name, base, n) && n < it->second) it->second = n;
      }
      if (base.empty() || base.back() < '0' || base.back() > '9' || digits > 18) return;
      base.pop_back();
    }
  }

  TComponent* Find(std::string_view Name, uint64_t Hash) const noexcept {
    if (Slots.empty()) return nullptr;
    const size_t mask = Slots.size() - 1;
    for (size_t i = Hash & mask;; i = (i + 1) & mask) {
      const TSlot& slot = Slots[i];
      if (!slot.Component) {
        if (slot.Hash == 0) return nullptr;
        continue;
      }
      if (slot.Hash == Hash && SameIdent(slot.Component->FName, Name)) return slot.Component;
    }
  }

  // False when another component holds the name already.
  bool Add(TComponent* Component, uint64_t Hash) {
    if ((Used + 1) * 4 > Slots.size() * 3) Rehash(Live + 1);
    const size_t mask = Slots.size() - 1;
    size_t target = Slots.size();
    bool fresh = false;
    for (size_t i = Hash & mask;; i = (i + 1) & mask) {
      const TSlot& slot = Slots[i];
      if (!slot.Component) {
        if (slot.Hash != 0) {
          if (target == Slots.size()) target = i;
          continue;
        }
        if (target == Slots.size()) {
          target = i;
          fresh = true;
        }
        break;
      }
      if (slot.Hash == Hash && SameIdent(slot.Component->FName, Component->FName)) return slot.Component == Component;
    }
    Slots[target] = {Hash, Component};
    ++Live;
    if (fresh) ++Used;
    return true;
  }

  void Remove(const TComponent* Component, uint64_t Hash) noexcept {
    if (Slots.empty()) return;
    const size_t mask = Slots.size() - 1;
    for (size_t i = Hash & mask;; i = (i + 1) & mask) {
      TSlot& slot = Slots[i];
      if (!slot.Component) {
        if (slot.Hash == 0) return;
        continue;
      }
      if (slot.Component == Component) {
        slot = {1, nullptr};
        --Live;
        return;
      }
    }
  }

  // A table of at least twice Need slots holding the live entries only.
  void Rehash(size_t Need) {
    size_t size = 16;
    while (size < 2 * Need) size *= 2;
    std::vector<TSlot> old(size);
    old.swap(Slots);
    const size_t mask = size - 1;
    for (const TSlot& slot : old) {
      if (!slot.Component) continue;
      size_t i = slot.Hash & mask;
      while (Slots[i].Component) i = (i + 1) & mask;
      Slots[i] = slot;
    }
    Used = Live;
  }
};

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Compact() const noexcept {
  if (!FHoles) return;
  size_t n = 0;
  for (TComponent* c : FComponents)
    if (c) {
      c->FOwnerIndex = static_cast<int32_t>(n);
      FComponents[n++] = c;
    }
  FComponents.resize(n);
  FHoles = 0;
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) throw EListError(RtlConsts::SListIndexError, Index);
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const noexcept {
  if (!FOwner) return -1;
  FOwner->Compact();
  return FOwnerIndex;
}

void TComponent::Destroying() noexcept { FComponentState.Include(csDestroying); }

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  if (SetChildren)
    for (size_t i = 0; i < FComponents.size(); ++i)
      if (TComponent* c = FComponents[i]) c->SetDesigning(Value, true);
}

TComponent* TComponent::FindComponent(std::string_view AName) const noexcept {
  if (AName.empty() || !FNames) return nullptr;
  if (FNames->Clash) {
    Compact();
    for (TComponent* c : FComponents)
      if (SameIdent(c->FName, AName)) return c;
    return nullptr;
  }
  return FNames->Find(AName, IdentHash(AName));
}

void TComponent::IndexName(TComponent* AComponent) {
  if (AComponent->FName.empty()) return;
  if (!FNames) FNames = std::make_unique<TNameIndex>();
  if (FNames->Clash) return;
  if (!FNames->Add(AComponent, IdentHash(AComponent->FName))) {
    FNames->Clash = true;
    FNames->Slots.clear();
    FNames->Live = FNames->Used = 0;
  }
}

void TComponent::UnindexName(TComponent* AComponent) noexcept {
  if (AComponent->FName.empty() || !FNames) return;
  if (!FNames->NextNumber.empty()) {
    try {
      FNames->NameLeft(AComponent->FName);
    } catch (...) {
      // Out of memory for a lower-cased copy: forget every resume point,
      // which only costs the next searches their head start.
      FNames->NextNumber.clear();
    }
  }
  if (FNames->Clash) return;
  FNames->Remove(AComponent, IdentHash(AComponent->FName));
}

std::string TComponent::FirstFreeName(const std::string& BaseName, const TComponent* Except) {
  if (BaseName.empty()) return BaseName;
  if (!FNames) FNames = std::make_unique<TNameIndex>();
  int64_t* resume = &FNames->NextNumber.try_emplace(LowerIdent(BaseName), 0).first->second;
  // The numbers below the resume point are all taken, perhaps one of them
  // by Except: then that one is the first free.
  int64_t own;
  if (Except && Except->FOwner == this && NumberOf(Except->FName, BaseName, own) && own < *resume)
    return own == 0 ? BaseName : BaseName + std::to_string(own);
  for (int64_t n = *resume;; ++n) {
    std::string name = n == 0 ? BaseName : BaseName + std::to_string(n);
    TComponent* found = FindComponent(name);
    if (!found || found == Except) {
      // Every number below n is taken; n itself may be taken by the caller.
      *resume = n;
      return name;
    }
  }
}

void TComponent::ChangeName(const std::string& NewName) {
  if (FOwner) FOwner->UnindexName(this);
  FName = NewName;
  if (FOwner) FOwner->IndexName(this);
}

void TComponent::Insert(TComponent* AComponent) {
  IndexName(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwnerIndex = static_cast<int32_t>(FComponents.size() - 1);
  AComponent->FOwner = this;
  if (AComponent->FComponentState.Contains(csFreeNotification)) AddNotified(AComponent);
}

void TComponent::Remove(TComponent* AComponent) {
  if (AComponent->FOwner != this) return;
  UnindexName(AComponent);
  RemoveNotified(AComponent);
  const auto i = static_cast<size_t>(AComponent->FOwnerIndex);
  if (i < FComponents.size() && FComponents[i] == AComponent) {
    if (i + 1 == FComponents.size()) {
      FComponents.pop_back();
      // Trailing holes go with it, so that freeing last to first never
      // compacts.
      while (!FComponents.empty() && !FComponents.back()) {
        FComponents.pop_back();
        --FHoles;
      }
    } else {
      FComponents[i] = nullptr;
      if (++FHoles > static_cast<int32_t>(FComponents.size() / 2)) Compact();
    }
  }
  AComponent->FOwner = nullptr;
  AComponent->FOwnerIndex = -1;
}

void TComponent::AddNotified(TComponent* AComponent) {
  // Kept in the owner's order: announcements reach the flagged components
  // in the order they were inserted.
  auto at = std::lower_bound(FNotified.begin(), FNotified.end(), AComponent,
                             [](const TComponent* a, const TComponent* b) { return a->FOwnerIndex < b->FOwnerIndex; });
  if (at != FNotified.end() && *at == AComponent) return;
  FNotified.insert(at, AComponent);
}

void TComponent::RemoveNotified(TComponent* AComponent) noexcept {
  if (!AComponent->FComponentState.Contains(csFreeNotification)) return;
  auto at = std::lower_bound(FNotified.begin(), FNotified.end(), AComponent,
                             [](const TComponent* a, const TComponent* b) { return a->FOwnerIndex < b->FOwnerIndex; });
  if (at != FNotified.end() && *at == AComponent) FNotified.erase(at);
}

void TComponent::MarkFreeNotification() {
  if (FComponentState.Contains(csFreeNotification)) return;
  FComponentState.Include(csFreeNotification);
  if (FOwner) FOwner->AddNotified(this);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  ValidateRename(AComponent, std::string(), AComponent->FName);
  // A component has one owner: leaving the old one first keeps both lists
  // true and the component from being freed twice.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* instance = FComponents.back();
    if (!instance) {
      FComponents.pop_back();
      --FHoles;
      continue;
    }
    // Components that others watch leave with a notification; the rest
    // leave quietly, since the whole family is going.
    if (instance->FComponentState.Contains(csFreeNotification))
      RemoveComponent(instance);
    else
      Remove(instance);
    delete instance;
  }
  FHoles = 0;
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (!FOwner || AComponent->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
      FFreeNotifies.push_back(AComponent);
    if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
        AComponent->FFreeNotifies.end())
      AComponent->FFreeNotifies.push_back(this);
  }
  // Components of one owner are told through the owner; the flag makes the
  // owner's destruction announce them.
  AComponent->MarkFreeNotification();
  MarkFreeNotification();
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveFreeNotifications() noexcept {
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // Unlinked here rather than by the receiver's Notification, so that an
    // override that does not call the base cannot leave a dangling entry.
    other->RemoveNotification(this);
    try {
      other->Notification(this, opRemove);
    } catch (...) {
      // A destructor cannot report; the subscriber is unlinked either way.
    }
  }
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // Indexed rather than iterated: a receiver may add or free components.
  for (size_t i = 0; i < FNotified.size(); ++i) FNotified[i]->Notification(AComponent, Operation);
}

std::string TComponent::GetNamePath() { return FName; }

void TComponent::SetName(const std::string& NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName)) throw EComponentError(RtlConsts::SInvalidName, NewName);
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  ChangeName(NewName);
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName) {
  if (AComponent && !NewName.empty() && !SameIdent(CurName, NewName)) {
    TComponent* other = FindComponent(NewName);
    if (other && other != AComponent) throw EComponentError(RtlConsts::SDuplicateName, NewName);
  }
}

void TComponent::GetChildren(TGetChildProc Proc, TComponent* Root) {
  if (Root != this) return;
  Compact();
  for (size_t i = 0; i < FComponents.size(); ++i)
    if (TComponent* c = FComponents[i]; c && !c->HasParent()) Proc(c);
}

void TComponent::SetChildOrder(TComponent*, int) {}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::ReadState(TReader& Reader) { Reader.ReadData(this); }

void TComponent::WriteState(TWriter& Writer) { Writer.WriteData(this); }

// ---- TCollectionItem

TCollectionItem::TCollectionItem(TCollection* ACollection) { SetCollection(ACollection); }

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == FCollection) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

int TCollectionItem::Index() const noexcept {
  if (!FCollection) return -1;
  const auto& items = FCollection->FItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  if (FCollection) FCollection->MoveItem(this, Value);
}

std::string TCollectionItem::DisplayName() const { return ClassName(); }

std::string TCollectionItem::GetNamePath() {
  if (!FCollection) return ClassName();
  return FCollection->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection) FCollection->ItemChanged(AllItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() { return FCollection; }

// ---- TCollection

TCollection::TCollection(const TClassInfo& ItemClass, TPersistent* Owner) : FItemClass(&ItemClass), FOwner(Owner) {
  if (!ItemClass.InheritsFrom(&TCollectionItem::StaticClassInfo()))
    throw EInvalidArgument("TCollection: %s is not a collection item class", std::string(ItemClass.Name));
}

TCollection::~TCollection() {
  FUpdateCount = 1;  // no Update calls into a half-destroyed owner
  while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(RtlConsts::SListIndexError, Index);
  return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::Add() {
  if (!FItemClass->Create) throw EInvalidOperation("TCollection.Add: %s cannot be created", std::string(FItemClass->Name));
  TObject* obj = FItemClass->Create(nullptr);
  auto* item = DynamicCast<TCollectionItem>(obj);
  if (!item) {
    delete obj;
    throw EInvalidOperation("TCollection.Add: %s cannot be created", std::string(FItemClass->Name));
  }
  item->SetCollection(this);
  return item;
}

TCollectionItem* TCollection::Insert(int Index) {
  TCollectionItem* item = Add();
  MoveItem(item, Index);
  return item;
}

void TCollection::Delete(int Index) { delete Items(Index); }

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  while (!FItems.empty()) delete FItems.back();
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int ID) const noexcept {
  for (TCollectionItem* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

void TCollection::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedWhileUpdating) {
    FChangedWhileUpdating = false;
    Update(nullptr);
  }
}

void TCollection::Changed() { ItemChanged(nullptr); }

void TCollection::ItemChanged(TCollectionItem* Item) {
  if (FUpdateCount > 0)
    FChangedWhileUpdating = true;
  else
    Update(Item);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  Item->FCollection = nullptr;
  Item->FID = -1;
  Changed();
}

void TCollection::MoveItem(TCollectionItem* Item, int NewIndex) {
  int cur = Item->Index();
  if (cur < 0) return;
  NewIndex = std::clamp(NewIndex, 0, Count() - 1);
  if (cur == NewIndex) return;
  FItems.erase(FItems.begin() + cur);
  FItems.insert(FItems.begin() + NewIndex, Item);
  Changed();
}

void TCollection::Assign(TPersistent* Source) {
  auto* source = DynamicCast<TCollection>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : source->FItems) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TCollection::GetNamePath() {
  if (!FOwner) return ClassName();
  std::string ownerPath = FOwner->GetNamePath();
  if (ownerPath.empty()) return ClassName();
  std::string prop = FPropName;
  if (prop.empty()) {
    for (const TPropInfo* p : GetPropTable(*FOwner->ClassType()).Ordered)
      if (p->Kind == TPropKind::pkCollection && p->GetObject(*FOwner) == this) {
        prop = p->Name;
        break;
      }
  }
  return prop.empty() ? ownerPath : ownerPath + "." + prop;
}

// ---- Class registry

namespace {
struct TClassRegistry {
  std::mutex Lock;
  std::vector<const TClassInfo*> Classes;
};
TClassRegistry& Registry() {
  static TClassRegistry registry;
  return registry;
}
const TClassInfo* FindLocked(TClassRegistry& r, std::string_view name) noexcept {
  for (const TClassInfo* c : r.Classes)
    if (SameIdent(c->Name, name)) return c;
  return nullptr;
}
}  // namespace

void RegisterClass(const TClassInfo& AClass) {
  TClassRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  const TClassInfo* existing = FindLocked(r, AClass.Name);
  if (existing == &AClass) return;
  if (existing) throw EFilerError("A class named %s already exists", std::string(AClass.Name));
  r.Classes.push_back(&AClass);
}

void RegisterClasses(std::initializer_list<const TClassInfo*> Classes) {
  for (const TClassInfo* c : Classes)
    if (c) RegisterClass(*c);
}

void UnRegisterClass(const TClassInfo& AClass) {
  TClassRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  auto it = std::find(r.Classes.begin(), r.Classes.end(), &AClass);
  if (it != r.Classes.end()) r.Classes.erase(it);
}

const TClassInfo* GetClass(std::string_view ClassName) noexcept {
  TClassRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  return FindLocked(r, ClassName);
}

const TClassInfo& FindClass(std::string_view ClassName) {
  const TClassInfo* c = GetClass(ClassName);
  if (!c) throw EClassNotFound(RtlConsts::SClassNotFound, std::string(ClassName));
  return *c;
}

TComponent* CreateComponent(const TClassInfo& AClass, TComponent* Owner) {
  if (!AClass.InheritsFrom(&TComponent::StaticClassInfo()) || !AClass.Create)
    throw EComponentError("Cannot create an instance of %s", std::string(AClass.Name));
  // The owner is handed to the constructor, which inserts the new
  // component into it.
  return static_cast<TComponent*>(AClass.Create(Owner));
}
