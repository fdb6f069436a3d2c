#include "platform/core/classes.h"

#include <algorithm>
#include <mutex>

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

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) throw EListError(RtlConsts::SListIndexError, Index);
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const noexcept {
  if (!FOwner) return -1;
  const auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::Destroying() noexcept { FComponentState.Include(csDestroying); }

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  if (SetChildren)
    for (TComponent* c : FComponents) c->SetDesigning(Value, true);
}

TComponent* TComponent::FindComponent(std::string_view AName) const noexcept {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameIdent(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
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
    // Components that others watch leave with a notification; the rest
    // leave quietly, since the whole family is going.
    if (instance->FComponentState.Contains(csFreeNotification))
      RemoveComponent(instance);
    else
      Remove(instance);
    delete instance;
  }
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
  AComponent->FComponentState.Include(csFreeNotification);
  FComponentState.Include(csFreeNotification);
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
  for (size_t i = 0; i < FComponents.size(); ++i) FComponents[i]->Notification(AComponent, Operation);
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
  for (size_t i = 0; i < FComponents.size(); ++i)
    if (!FComponents[i]->HasParent()) Proc(FComponents[i]);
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
