// The root of the class hierarchy and its metaclass.
//
// Every streamable or named class carries a TClassInfo: its name, its parent
// and, where the class can be made by name, a virtual constructor. Classes
// are registered by explicit calls (RegisterClass), never by static
// initialisers, because the linker drops unreferenced objects of static
// libraries.
#pragma once

#include <string>
#include <type_traits>

class TObject;
class TComponent;
struct TPropList;

struct TClassInfo {
  const char* Name;
  const TClassInfo* Parent;
  // Makes an instance; the owner is passed on to component classes and
  // ignored by the others. Null for abstract classes.
  TObject* (*Create)(TComponent* owner);
  // Published properties of this class alone (not its parents'); filled by
  // the streaming layer, may be null.
  const TPropList* (*Properties)();

  bool InheritsFrom(const TClassInfo* other) const noexcept {
    for (const TClassInfo* c = this; c; c = c->Parent)
      if (c == other) return true;
    return false;
  }
};

// Declares the metaclass members inside a class body; access is public
// after it.
#define KV_CLASS(Name, ParentName)                                  \
 public:                                                            \
  static const TClassInfo& StaticClassInfo() noexcept;              \
  const TClassInfo* ClassType() const noexcept override {           \
    return &StaticClassInfo();                                      \
  }

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const TClassInfo& StaticClassInfo() noexcept;
  virtual const TClassInfo* ClassType() const noexcept { return &StaticClassInfo(); }

  std::string ClassName() const { return ClassType()->Name; }
  bool InheritsFrom(const TClassInfo& c) const noexcept { return ClassType()->InheritsFrom(&c); }
  template <class T>
  bool Is() const noexcept { return InheritsFrom(T::StaticClassInfo()); }
};

namespace kv_detail {
template <class T>
TObject* CreateInstance(TComponent* owner) {
  if constexpr (std::is_abstract_v<T>) {
    (void)owner;
    return nullptr;
  } else if constexpr (std::is_constructible_v<T, TComponent*>) {
    return new T(owner);
  } else if constexpr (std::is_default_constructible_v<T>) {
    (void)owner;
    return new T();
  } else {
    (void)owner;
    return nullptr;
  }
}
template <class T>
constexpr auto Creator() -> TObject* (*)(TComponent*) {
  if constexpr (std::is_abstract_v<T> ||
                !(std::is_constructible_v<T, TComponent*> || std::is_default_constructible_v<T>))
    return nullptr;
  else
    return &CreateInstance<T>;
}
}  // namespace kv_detail

// Defines the metaclass in one .cpp file. PROPS is a function returning the
// class's own property list, or nullptr.
#define KV_IMPLEMENT_CLASS_PROPS(Name, ParentName, PROPS)                     \
  const TClassInfo& Name::StaticClassInfo() noexcept {                         \
    static const TClassInfo info{#Name, &ParentName::StaticClassInfo(),        \
                                 kv_detail::Creator<Name>(), PROPS};           \
    return info;                                                               \
  }
#define KV_IMPLEMENT_CLASS(Name, ParentName) KV_IMPLEMENT_CLASS_PROPS(Name, ParentName, nullptr)

// A checked downcast; null when obj is null or of another class.
template <class T>
T* DynamicCast(TObject* obj) noexcept {
  return obj && obj->Is<T>() ? static_cast<T*>(obj) : nullptr;
}
