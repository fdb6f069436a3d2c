// The component model: persistent objects, components with owners and
// names, collections and the class registry.
//
// Ownership and streaming follow the runtime this system was written for:
// a component is freed by its owner (owned components last to first), its
// name is an identifier unique within its owner, and components are made
// by class name through the registry when a stream is read.
//
// The virtual protocol that subclasses (notably the frame tree) override:
//   Loaded()                 after a stream was read and references fixed up
//   Notification(c, op)      a component was inserted into / removed from an
//                            owner this one belongs to (only components that
//                            asked, through FreeNotification, are told), or
//                            one it asked to be told about is going away
//   GetChildren(proc, root)  the components written as nested objects
//   GetChildOwner/Parent     owner and parent of nested objects being read
//   SetChildOrder(c, order)  a nested object asked for its position
//   HasParent/GetParentComponent/SetParentComponent  a second, independent
//                            tree (the frame tree) that streaming follows
//   ReadState/WriteState     reading and writing of the component itself
//   DefineProperties(filer)  values that are not published properties
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/delegates.h"
#include "platform/core/exceptions.h"
#include "platform/core/object.h"

// A set of enumeration values (at most 64 of them, numbered from 0), the
// counterpart of the runtime's "set of TEnum".
template <class E>
class TEnumSet {
  static_assert(std::is_enum_v<E>, "TEnumSet holds enumeration values");

 public:
  constexpr TEnumSet() noexcept = default;
  constexpr TEnumSet(std::initializer_list<E> values) noexcept {
    for (E v : values) FBits |= Bit(v);
  }
  static constexpr TEnumSet FromBits(uint64_t bits) noexcept {
    TEnumSet s;
    s.FBits = bits;
    return s;
  }
  constexpr uint64_t Bits() const noexcept { return FBits; }

  constexpr bool Contains(E v) const noexcept { return (FBits & Bit(v)) != 0; }
  constexpr bool Empty() const noexcept { return FBits == 0; }
  constexpr TEnumSet& Include(E v) noexcept {
    FBits |= Bit(v);
    return *this;
  }
  constexpr TEnumSet& Exclude(E v) noexcept {
    FBits &= ~Bit(v);
    return *this;
  }

  friend constexpr TEnumSet operator+(TEnumSet a, TEnumSet b) noexcept { return FromBits(a.FBits | b.FBits); }
  friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) noexcept { return FromBits(a.FBits & ~b.FBits); }
  friend constexpr TEnumSet operator*(TEnumSet a, TEnumSet b) noexcept { return FromBits(a.FBits & b.FBits); }
  friend constexpr bool operator==(TEnumSet a, TEnumSet b) noexcept { return a.FBits == b.FBits; }

 private:
  static constexpr uint64_t Bit(E v) noexcept {
    auto i = static_cast<uint64_t>(static_cast<std::underlying_type_t<E>>(v));
    return i < 64 ? (uint64_t{1} << i) : 0;
  }
  uint64_t FBits = 0;
};

class TFiler;
class TReader;
class TWriter;
class TComponent;
class TCollection;

// Case-insensitive comparison of identifiers (ASCII letters).
bool SameIdent(std::string_view a, std::string_view b) noexcept;
// A letter or '_' followed by letters, digits and '_'.
bool IsValidIdent(std::string_view s) noexcept;

// ---- TPersistent

class TPersistent : public TObject {
  KV_CLASS(TPersistent, TObject)
 public:
  // Copies Source into this object. The base class asks Source to assign
  // itself (AssignTo) and raises EConvertError "Cannot assign a <source> to
  // a <this>." when neither side knows the other; Source may be null
  // ("nil").
  virtual void Assign(TPersistent* Source);
  // Dotted path used in error messages ("Boat1.Periods[2]").
  virtual std::string GetNamePath();

 protected:
  virtual void AssignTo(TPersistent* Dest);
  // Declares values streamed besides the published properties, through
  // TFiler::DefineProperty / DefineBinaryProperty.
  virtual void DefineProperties(TFiler& Filer);
  virtual TPersistent* GetOwner();
  [[noreturn]] void AssignError(TPersistent* Source);

  friend class TFiler;
  friend class TReader;
  friend class TWriter;
};

// ---- TComponent

enum class TComponentStateFlag : uint8_t {
  csLoading,     // from creation by a reader until Loaded()
  csReading,     // while its own properties and children are read
  csWriting,     // while it is written
  csDestroying,  // from the start of its destruction
  csDesigning,   // edited by a designer: never set at run time, but components may test it
  csAncestor,
  csUpdating,
  csFixups,      // has references waiting for the end of a load
  csFreeNotification,
  csInline,
};
using enum TComponentStateFlag;
using TComponentState = TEnumSet<TComponentStateFlag>;

enum class TOperation : uint8_t { opInsert, opRemove };
using enum TOperation;

using TGetChildProc = TDelegate<void(TComponent* Child)>;

class TComponent : public TPersistent {
  KV_CLASS(TComponent, TPersistent)
 public:
  explicit TComponent(TComponent* AOwner);
  // Marks the component destroying, tells every free-notification
  // subscriber (opRemove), frees the owned components last to first and
  // leaves the owner (whose components are told opRemove). A subclass that
  // must know it is being destroyed before its own destructor body runs
  // calls Destroying() first.
  ~TComponent() override;

  TComponent* Owner() const noexcept { return FOwner; }
  int ComponentCount() const noexcept {
    if (FHoles) Compact();
    return static_cast<int>(FComponents.size());
  }
  // Raises EListError for an index outside 0..ComponentCount-1.
  TComponent* Components(int Index) const;
  // Index in the owner's list, -1 without owner.
  int ComponentIndex() const noexcept;

  const std::string& Name() const noexcept { return FName; }
  // Raises EComponentError for a name that is not an identifier or that
  // another component of the same owner carries (ignoring case).
  virtual void SetName(const std::string& NewName);
  intptr_t Tag() const noexcept { return FTag; }
  void SetTag(intptr_t Value) noexcept { FTag = Value; }

  TComponentState ComponentState() const noexcept { return FComponentState; }
  void Destroying() noexcept;
  void SetDesigning(bool Value, bool SetChildren = true);

  // The owned component of that name, ignoring case; null when none or
  // when the name is empty. Names are hashed: the cost does not grow with
  // the number of owned components.
  TComponent* FindComponent(std::string_view AName) const noexcept;
  // BaseName when no owned component other than Except carries it, else
  // BaseName followed by the first of 1, 2, 3, ... that none carries
  // (ignoring case). The search resumes where the last one for that base
  // ended, unless a numbered name of it has been freed since, so that
  // naming n components alike costs O(n), not O(n²).
  std::string FirstFreeName(const std::string& BaseName, const TComponent* Except);
  // Takes AComponent from its current owner (if any) and makes this its
  // owner; its name must be free here.
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();

  // AComponent is told (Notification opRemove) when this component is
  // destroyed, and this one when AComponent is. Both are flagged
  // csFreeNotification; an owner passes its insert and remove
  // notifications on to its flagged components only, so that their cost
  // does not grow with the number of components that never asked.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  std::string GetNamePath() override;

  // The frame tree. A component with a parent is written by its parent's
  // GetChildren, not by its owner's.
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* Value) { (void)Value; }

  // Calls Proc for each component written as a nested object of this one.
  // The base class lists, when this component is Root, its owned
  // components that have no parent, first to last. Every component read
  // from a stream is handed the reader's parent (the enclosing object's
  // GetChildParent) through SetParentComponent.
  virtual void GetChildren(TGetChildProc Proc, TComponent* Root);
  // Owner and parent given to nested objects while this one is read; a
  // null owner means the reader's root.
  virtual TComponent* GetChildOwner() { return nullptr; }
  virtual TComponent* GetChildParent() { return this; }
  virtual void SetChildOrder(TComponent* Child, int Order);

  // Called once for every component read, after the whole stream was read
  // and references fixed up; clears csLoading. Overrides call the base.
  virtual void Loaded();
  virtual void ReadState(TReader& Reader);
  virtual void WriteState(TWriter& Writer);
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 protected:
  // Raises EComponentError when NewName is taken by another component of
  // this one (AComponent is the component being renamed or inserted).
  virtual void ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName);
  // Stores the name (no checks) and keeps the owner's name index true.
  void ChangeName(const std::string& NewName);
  void IncludeState(TComponentStateFlag Flag) noexcept { FComponentState.Include(Flag); }
  void ExcludeState(TComponentStateFlag Flag) noexcept { FComponentState.Exclude(Flag); }
  TPersistent* GetOwner() override { return FOwner; }

 private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);
  void RemoveFreeNotifications() noexcept;
  // Closes the holes that removals left in FComponents.
  void Compact() const noexcept;
  // The owner's list of flagged components (see FreeNotification).
  void MarkFreeNotification();
  void AddNotified(TComponent* AComponent);
  void RemoveNotified(TComponent* AComponent) noexcept;
  void IndexName(TComponent* AComponent);
  void UnindexName(TComponent* AComponent) noexcept;

  struct TNameIndex;

  TComponent* FOwner = nullptr;
  std::string FName;
  intptr_t FTag = 0;
  TComponentState FComponentState;
  // Position in the owner's FComponents (holes included), -1 without owner.
  mutable int32_t FOwnerIndex = -1;
  // Holes in FComponents: a removal nulls the slot, so that taking out any
  // one of n components costs O(1); the list is compacted (order kept)
  // before it is read by index and once half of it is holes.
  mutable int32_t FHoles = 0;
  // Owned components in insertion order; null entries are holes.
  mutable std::vector<TComponent*> FComponents;
  // The owned components flagged csFreeNotification, in FComponents order.
  std::vector<TComponent*> FNotified;
  // Owned components by name (ignoring case); created with the first
  // named owned component.
  std::unique_ptr<TNameIndex> FNames;
  // Components that asked to be told of this one's destruction and that
  // this one asked about (kept in both, as the runtime does).
  std::vector<TComponent*> FFreeNotifies;

  friend class TReader;
  friend class TWriter;
};

// ---- Collections

class TCollectionItem : public TPersistent {
  KV_CLASS(TCollectionItem, TPersistent)
 public:
  TCollectionItem() = default;
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;

  TCollection* Collection() const noexcept { return FCollection; }
  // Moves the item to another collection (or out of any, with null).
  void SetCollection(TCollection* Value);
  // Unique within the collection, never reused; -1 outside one.
  int ID() const noexcept { return FID; }
  int Index() const noexcept;
  // Moves the item within its collection (clamped to the valid range).
  void SetIndex(int Value);
  virtual std::string DisplayName() const;
  std::string GetNamePath() override;

 protected:
  // Tells the collection that this item (AllItems false) or every item
  // changed.
  void Changed(bool AllItems);
  TPersistent* GetOwner() override;

 private:
  TCollection* FCollection = nullptr;
  int FID = -1;
  friend class TCollection;
};

class TCollection : public TPersistent {
  KV_CLASS(TCollection, TPersistent)
 public:
  // ItemClass must derive from TCollectionItem and have a virtual
  // constructor. Owner answers GetOwner (for name paths), may be null.
  explicit TCollection(const TClassInfo& ItemClass, TPersistent* Owner = nullptr);
  ~TCollection() override;

  const TClassInfo& ItemClass() const noexcept { return *FItemClass; }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index outside 0..Count-1.
  TCollectionItem* Items(int Index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  TCollectionItem* FindItemID(int ID) const noexcept;

  // Update(nullptr) runs once at EndUpdate after changes made between
  // BeginUpdate and EndUpdate.
  void BeginUpdate() noexcept { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const noexcept { return FUpdateCount; }

  // Items of another collection of the same item class are recreated here
  // and assigned one by one.
  void Assign(TPersistent* Source) override;
  std::string GetNamePath() override;
  // The name of the published property that holds this collection, for
  // name paths; found in the owner's properties when not set.
  void SetPropName(std::string Value) { FPropName = std::move(Value); }

 protected:
  // Item is the item that changed, or null when all may have.
  virtual void Update(TCollectionItem* Item) { (void)Item; }
  void Changed();
  TPersistent* GetOwner() override { return FOwner; }

 private:
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void MoveItem(TCollectionItem* Item, int NewIndex);
  void ItemChanged(TCollectionItem* Item);

  const TClassInfo* FItemClass;
  TPersistent* FOwner;
  std::vector<TCollectionItem*> FItems;
  std::string FPropName;
  int FNextID = 0;
  int FUpdateCount = 0;
  bool FChangedWhileUpdating = false;
  friend class TCollectionItem;
};

// ---- Class registry
//
// Classes are registered by explicit calls at start-up. Names are compared
// ignoring case; registering the same class twice does nothing, another
// class under a registered name raises EFilerError.

void RegisterClass(const TClassInfo& AClass);
void RegisterClasses(std::initializer_list<const TClassInfo*> Classes);
void UnRegisterClass(const TClassInfo& AClass);
// Raises EClassNotFound "Class <name> not found".
const TClassInfo& FindClass(std::string_view ClassName);
// Null when not registered.
const TClassInfo* GetClass(std::string_view ClassName) noexcept;

template <class... T>
void RegisterClasses() {
  (RegisterClass(T::StaticClassInfo()), ...);
}

// Creates an instance of a registered component class with the given
// owner; raises EClassNotFound, or EComponentError when the class is not a
// component class with a virtual constructor.
TComponent* CreateComponent(const TClassInfo& AClass, TComponent* Owner);
