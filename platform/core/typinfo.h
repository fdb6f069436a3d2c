// Published properties: per-class descriptors that the component reader
// and writer use to stream an object by property name.
//
// A class lists its own properties in its .cpp file and hands the list to
// KV_IMPLEMENT_CLASS_PROPS; the inherited ones come from the parent
// classes, parents first:
//
//   static const TPropList* BuoyProps() {
//     static const TPropList list{
//         Prop::Float("Mass", &TBuoy::GetMass, &TBuoy::SetMass),       // 0 not written
//         Prop::Integer("Count", &TBuoy::FCount, &TBuoy::FCount, 1),   // field access
//         Prop::Enum("Kind", &TBuoy::GetKind, &TBuoy::SetKind, bkCardinal),
//         Prop::String("Caption", &TBuoy::GetCaption, &TBuoy::SetCaption)
//             .StoredIf(&TBuoy::HasCaption),
//         Prop::Component("Light", &TBuoy::GetLight, &TBuoy::SetLight),
//     };
//     return &list;
//   }
//   KV_IMPLEMENT_CLASS_PROPS(TBuoy, TD3DFrame, &BuoyProps)
//
// Getters are const or non-const member functions without arguments, or
// data members; setters are member functions of one argument, data members
// or nullptr (read only; such properties are not streamed, except class
// and collection properties, whose objects are read in place).
//
// Defaults follow the runtime's rules: a property equal to its default is
// not written; integer, ordinal, Boolean, enumeration and set properties
// have no default unless one is given (they are always written); floats
// default to 0 and strings to "" unless the default is std::nullopt;
// class, component and collection properties are written when they hold
// an object.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/classes.h"
#include "platform/core/numbers.h"

// Names of an enumeration type's values, in value order from 0.
struct TEnumInfo {
  std::string_view TypeName;
  std::vector<std::string_view> Names;

  int Count() const noexcept { return static_cast<int>(Names.size()); }
  // The value of a name (ignoring case), -1 when unknown.
  int IndexOf(std::string_view Name) const noexcept;
  // Empty for a value without a name.
  std::string_view NameOf(int64_t Value) const noexcept;
};

// Declares, next to the enumeration, the function that answers its names;
// KV_IMPLEMENT_ENUM_INFO defines it once in a .cpp file.
#define KV_DECLARE_ENUM_INFO(E) const TEnumInfo& EnumTypeInfo(E);
#define KV_IMPLEMENT_ENUM_INFO(E, ...)               \
  const TEnumInfo& EnumTypeInfo(E) {                 \
    static const TEnumInfo info{#E, {__VA_ARGS__}};  \
    return info;                                     \
  }

enum class TPropKind : uint8_t {
  pkInteger,      // signed integers up to 32 bits
  pkOrdinal,      // unsigned integers and characters up to 32 bits
  pkInt64,
  pkBoolean,      // streamed as True / False
  pkEnumeration,  // streamed as the value's name
  pkSet,          // set of an enumeration, streamed as names in [ ]
  pkSingle,
  pkDouble,
  pkExtended,
  pkString,
  pkClass,        // an owned TPersistent whose properties are streamed inline
  pkComponent,    // a reference to a component, streamed by name
  pkCollection,   // an owned TCollection, streamed as < item ... end >
};
using enum TPropKind;

enum class TStoredRule : uint8_t { srAlways, srNever, srPredicate };

// What a published number measures. Readers of outside files bound each
// value by what it is, so every number a file may carry says so where it
// is declared.
enum class TQuantity : uint8_t {
  quUnstated,          // not declared
  quNumber,            // any finite number: a power, a speed, a time, a colour, an index
  quFactor,            // a dimensionless factor, 0 or more
  quForceCoefficient,  // a lift, drag or pressure coefficient
  quLength,            // a size, m, 0 or more
  quPosition,          // a position or offset along an axis, m
  quRadius,            // the radius or semi-axis of a spar, a rope or a fitting, m
  quAngle,             // an angle or a limit of travel, rad
  quRestAngle,         // the angle a body rests at, rad
  quMass,              // kg
  quInertia,           // kg·m²
  quDensity,           // kg/m³
  quVolume,            // m³
  quArea,              // m²
  quCount,             // a number of things: faces, blades, cylinders
};
using enum TQuantity;

struct TPropInfo {
  const char* Name = "";
  TPropKind Kind = pkInteger;
  // Value names of enumeration and set properties.
  const TEnumInfo* Enum = nullptr;
  // Declared class of class, component and collection properties.
  const TClassInfo* PropClass = nullptr;
  bool HasDefault = false;
  int64_t DefaultOrd = 0;
  Extended DefaultFloat = 0;
  TStoredRule Stored = TStoredRule::srAlways;
  TQuantity Quantity = quUnstated;

  bool IsOrdinal() const noexcept { return Kind <= pkSet; }
  bool IsFloat() const noexcept { return Kind >= pkSingle && Kind <= pkExtended; }
  bool IsObject() const noexcept { return Kind >= pkClass; }
  bool CanWrite() const noexcept { return FSetOrd || FSetFloat || FSetStr || FSetObj; }

  int64_t GetOrd(TObject& Instance) const { return FGetOrd(FGetter, Instance); }
  void SetOrd(TObject& Instance, int64_t Value) const { FSetOrd(FSetter, Instance, Value); }
  Extended GetFloat(TObject& Instance) const { return FGetFloat(FGetter, Instance); }
  void SetFloat(TObject& Instance, Extended Value) const { FSetFloat(FSetter, Instance, Value); }
  std::string GetStr(TObject& Instance) const { return FGetStr(FGetter, Instance); }
  void SetStr(TObject& Instance, const std::string& Value) const { FSetStr(FSetter, Instance, Value); }
  TObject* GetObject(TObject& Instance) const { return FGetObj(FGetter, Instance); }
  // Value must be null or of PropClass (checked by the caller).
  void SetObject(TObject& Instance, TObject* Value) const { FSetObj(FSetter, Instance, Value); }

  bool IsStored(TObject& Instance) const;
  // True when the value equals the default, so that it is not written.
  bool IsDefault(TObject& Instance) const;

  // Declares what the number measures.
  TPropInfo& Measures(TQuantity Value) noexcept {
    Quantity = Value;
    return *this;
  }
  // Never written (still read).
  TPropInfo& NotStored() noexcept {
    Stored = TStoredRule::srNever;
    return *this;
  }
  // Written only when the member predicate answers true.
  template <class P>
  TPropInfo& StoredIf(P Predicate) noexcept {
    static_assert(std::is_member_function_pointer_v<P> && sizeof(P) <= kStore, "a member predicate");
    std::memcpy(FStoredFn, &Predicate, sizeof Predicate);
    FStored = &CallStored<P>;
    Stored = TStoredRule::srPredicate;
    return *this;
  }

  // Member pointers are kept as bytes with a thunk that knows their type,
  // so that descriptors need no heap and no virtual calls.
  static constexpr size_t kStore = 16;
  alignas(8) unsigned char FGetter[kStore] = {};
  alignas(8) unsigned char FSetter[kStore] = {};
  alignas(8) unsigned char FStoredFn[kStore] = {};
  int64_t (*FGetOrd)(const unsigned char*, TObject&) = nullptr;
  void (*FSetOrd)(const unsigned char*, TObject&, int64_t) = nullptr;
  Extended (*FGetFloat)(const unsigned char*, TObject&) = nullptr;
  void (*FSetFloat)(const unsigned char*, TObject&, Extended) = nullptr;
  std::string (*FGetStr)(const unsigned char*, TObject&) = nullptr;
  void (*FSetStr)(const unsigned char*, TObject&, const std::string&) = nullptr;
  TObject* (*FGetObj)(const unsigned char*, TObject&) = nullptr;
  void (*FSetObj)(const unsigned char*, TObject&, TObject*) = nullptr;
  bool (*FStored)(const unsigned char*, TObject&) = nullptr;

 private:
  template <class P>
  static bool CallStored(const unsigned char* store, TObject& obj);
};

struct TPropList {
  std::vector<TPropInfo> Items;
  TPropList(std::initializer_list<TPropInfo> Props) : Items(Props) {}
};

// All published properties of a class, its parents' first; a property
// redeclared by a subclass takes the place of the parent's.
struct TPropTable {
  std::vector<const TPropInfo*> Ordered;
  // Sorted by name ignoring case, for lookups.
  std::vector<const TPropInfo*> Sorted;
  const TPropInfo* Find(std::string_view Name) const noexcept;
};
// Built on first use and kept for the life of the process.
const TPropTable& GetPropTable(const TClassInfo& AClass);
inline const TPropInfo* GetPropInfo(const TObject& Instance, std::string_view Name) {
  return GetPropTable(*Instance.ClassType()).Find(Name);
}

// Names and values of the Boolean type.
const TEnumInfo& BooleanEnumInfo();

// The published properties of TComponent: Name (not stored; the stream
// carries it in the object's header) and Tag (default 0).
const TPropList* TComponentProperties();

namespace kv_prop {

template <class M>
struct MemberTraits;
template <class C, class R>
struct MemberTraits<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct MemberTraits<R (C::*)()> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct MemberTraits<R (C::*)() const noexcept> : MemberTraits<R (C::*)() const> {};
template <class C, class R>
struct MemberTraits<R (C::*)() noexcept> : MemberTraits<R (C::*)()> {};
template <class C, class R, class A>
struct MemberTraits<R (C::*)(A)> {
  using Class = C;
  using Value = std::remove_cvref_t<A>;
};
template <class C, class R, class A>
struct MemberTraits<R (C::*)(A) noexcept> : MemberTraits<R (C::*)(A)> {};
template <class M>
  requires std::is_member_object_pointer_v<M>
struct MemberTraits<M> {
  template <class C, class T>
  static C ClassOf(T C::*);
  template <class C, class T>
  static T ValueOf(T C::*);
  using Class = decltype(ClassOf(std::declval<M>()));
  using Value = decltype(ValueOf(std::declval<M>()));
};

template <class M>
M Load(const unsigned char* store) noexcept {
  M m;
  std::memcpy(&m, store, sizeof m);
  return m;
}

template <class G>
decltype(auto) Get(const unsigned char* store, TObject& obj) {
  using C = typename MemberTraits<G>::Class;
  G g = Load<G>(store);
  C& c = static_cast<C&>(obj);
  if constexpr (std::is_member_function_pointer_v<G>)
    return (c.*g)();
  else
    return static_cast<const typename MemberTraits<G>::Value&>(c.*g);
}

template <class S, class V>
void Set(const unsigned char* store, TObject& obj, V&& value) {
  using C = typename MemberTraits<S>::Class;
  S s = Load<S>(store);
  C& c = static_cast<C&>(obj);
  if constexpr (std::is_member_function_pointer_v<S>)
    (c.*s)(std::forward<V>(value));
  else
    c.*s = std::forward<V>(value);
}

template <class T>
struct IsEnumSet : std::false_type {};
template <class E>
struct IsEnumSet<TEnumSet<E>> : std::true_type {
  using Element = E;
};

template <class T>
int64_t ToOrd(const T& v) {
  if constexpr (IsEnumSet<T>::value)
    return static_cast<int64_t>(v.Bits());
  else if constexpr (std::is_enum_v<T>)
    return static_cast<int64_t>(static_cast<std::underlying_type_t<T>>(v));
  else
    return static_cast<int64_t>(v);
}
template <class T>
T FromOrd(int64_t v) {
  if constexpr (IsEnumSet<T>::value)
    return T::FromBits(static_cast<uint64_t>(v));
  else if constexpr (std::is_same_v<T, bool>)
    return v != 0;
  else if constexpr (std::is_enum_v<T>)
    return static_cast<T>(static_cast<std::underlying_type_t<T>>(v));
  else
    return static_cast<T>(v);
}

template <class G>
int64_t GetOrdThunk(const unsigned char* s, TObject& o) {
  return ToOrd(Get<G>(s, o));
}
template <class S>
void SetOrdThunk(const unsigned char* s, TObject& o, int64_t v) {
  Set<S>(s, o, FromOrd<typename MemberTraits<S>::Value>(v));
}
template <class G>
Extended GetFloatThunk(const unsigned char* s, TObject& o) {
  return static_cast<Extended>(Get<G>(s, o));
}
template <class S>
void SetFloatThunk(const unsigned char* s, TObject& o, Extended v) {
  Set<S>(s, o, static_cast<typename MemberTraits<S>::Value>(v));
}
template <class G>
std::string GetStrThunk(const unsigned char* s, TObject& o) {
  return std::string(Get<G>(s, o));
}
template <class S>
void SetStrThunk(const unsigned char* s, TObject& o, const std::string& v) {
  Set<S>(s, o, v);
}
template <class G>
TObject* GetObjThunk(const unsigned char* s, TObject& o) {
  return Get<G>(s, o);
}
template <class S>
void SetObjThunk(const unsigned char* s, TObject& o, TObject* v) {
  using P = typename MemberTraits<S>::Value;  // pointer to the property class
  Set<S>(s, o, static_cast<P>(v));
}

// Fills the accessor slots of one category. Category: 0 ordinal, 1 float,
// 2 string, 3 object.
template <int Category, class G, class S>
TPropInfo Make(const char* name, TPropKind kind, G getter, S setter) {
  static_assert(sizeof(G) <= TPropInfo::kStore && sizeof(S) <= TPropInfo::kStore);
  TPropInfo p;
  p.Name = name;
  p.Kind = kind;
  std::memcpy(p.FGetter, &getter, sizeof getter);
  constexpr bool hasSetter = !std::is_null_pointer_v<S>;
  if constexpr (hasSetter) std::memcpy(p.FSetter, &setter, sizeof setter);
  if constexpr (Category == 0) {
    p.FGetOrd = &GetOrdThunk<G>;
    if constexpr (hasSetter) p.FSetOrd = &SetOrdThunk<S>;
  } else if constexpr (Category == 1) {
    p.FGetFloat = &GetFloatThunk<G>;
    if constexpr (hasSetter) p.FSetFloat = &SetFloatThunk<S>;
  } else if constexpr (Category == 2) {
    p.FGetStr = &GetStrThunk<G>;
    if constexpr (hasSetter) p.FSetStr = &SetStrThunk<S>;
  } else {
    p.FGetObj = &GetObjThunk<G>;
    if constexpr (hasSetter) p.FSetObj = &SetObjThunk<S>;
  }
  return p;
}

template <class G>
using ValueOf = typename MemberTraits<G>::Value;

}  // namespace kv_prop

template <class P>
bool TPropInfo::CallStored(const unsigned char* store, TObject& obj) {
  using C = typename kv_prop::MemberTraits<P>::Class;
  P p = kv_prop::Load<P>(store);
  return (static_cast<C&>(obj).*p)();
}

// Builders of property descriptors.
namespace Prop {

template <class G, class S>
TPropInfo Integer(const char* Name, G Getter, S Setter, std::optional<int64_t> Default = std::nullopt) {
  static_assert(std::is_integral_v<kv_prop::ValueOf<G>>, "an integer property");
  TPropInfo p = kv_prop::Make<0>(Name, sizeof(kv_prop::ValueOf<G>) > 4 ? pkInt64 : pkInteger, Getter, Setter);
  if constexpr (std::is_unsigned_v<kv_prop::ValueOf<G>>)
    if (sizeof(kv_prop::ValueOf<G>) <= 4) p.Kind = pkOrdinal;
  p.HasDefault = Default.has_value();
  p.DefaultOrd = Default.value_or(0);
  return p;
}
// Unsigned integers and characters.
template <class G, class S>
TPropInfo Ordinal(const char* Name, G Getter, S Setter, std::optional<int64_t> Default = std::nullopt) {
  TPropInfo p = Integer(Name, Getter, Setter, Default);
  if (p.Kind == pkInteger) p.Kind = pkOrdinal;
  return p;
}
template <class G, class S>
TPropInfo Int64(const char* Name, G Getter, S Setter, std::optional<int64_t> Default = std::nullopt) {
  TPropInfo p = Integer(Name, Getter, Setter, Default);
  p.Kind = pkInt64;
  return p;
}
template <class G, class S>
TPropInfo Bool(const char* Name, G Getter, S Setter, std::optional<bool> Default = std::nullopt) {
  TPropInfo p = kv_prop::Make<0>(Name, pkBoolean, Getter, Setter);
  p.Enum = &BooleanEnumInfo();
  p.HasDefault = Default.has_value();
  p.DefaultOrd = Default.value_or(false) ? 1 : 0;
  return p;
}
template <class G, class S, class E = kv_prop::ValueOf<G>>
TPropInfo Enum(const char* Name, G Getter, S Setter, std::type_identity_t<std::optional<E>> Default = std::nullopt) {
  static_assert(std::is_enum_v<E>, "an enumeration property");
  TPropInfo p = kv_prop::Make<0>(Name, pkEnumeration, Getter, Setter);
  p.Enum = &EnumTypeInfo(E{});
  p.HasDefault = Default.has_value();
  p.DefaultOrd = Default ? kv_prop::ToOrd(*Default) : 0;
  return p;
}
template <class G, class S, class T = kv_prop::ValueOf<G>>
TPropInfo Set(const char* Name, G Getter, S Setter, std::type_identity_t<std::optional<T>> Default = std::nullopt) {
  static_assert(kv_prop::IsEnumSet<T>::value, "a set property holds a TEnumSet");
  TPropInfo p = kv_prop::Make<0>(Name, pkSet, Getter, Setter);
  p.Enum = &EnumTypeInfo(typename kv_prop::IsEnumSet<T>::Element{});
  p.HasDefault = Default.has_value();
  p.DefaultOrd = Default ? kv_prop::ToOrd(*Default) : 0;
  return p;
}
// Single, Double or Extended after the member's type.
template <class G, class S>
TPropInfo Float(const char* Name, G Getter, S Setter, std::optional<Extended> Default = 0.0L) {
  using V = kv_prop::ValueOf<G>;
  static_assert(std::is_floating_point_v<V>, "a floating-point property");
  TPropKind kind = std::is_same_v<V, float> ? pkSingle : std::is_same_v<V, double> ? pkDouble : pkExtended;
  TPropInfo p = kv_prop::Make<1>(Name, kind, Getter, Setter);
  p.HasDefault = Default.has_value();
  p.DefaultFloat = Default.value_or(0.0L);
  return p;
}
template <class G, class S>
TPropInfo String(const char* Name, G Getter, S Setter, bool EmptyIsDefault = true) {
  TPropInfo p = kv_prop::Make<2>(Name, pkString, Getter, Setter);
  p.HasDefault = EmptyIsDefault;
  return p;
}
// An owned persistent object whose properties are streamed with the
// property's name as prefix ("Font.Height = 12").
template <class G>
TPropInfo Class(const char* Name, G Getter) {
  using P = std::remove_pointer_t<kv_prop::ValueOf<G>>;
  static_assert(std::is_base_of_v<TPersistent, P>, "a class property holds a TPersistent");
  TPropInfo p = kv_prop::Make<3>(Name, pkClass, Getter, nullptr);
  p.PropClass = &P::StaticClassInfo();
  return p;
}
template <class G, class S>
TPropInfo Component(const char* Name, G Getter, S Setter) {
  using P = std::remove_pointer_t<kv_prop::ValueOf<G>>;
  static_assert(std::is_base_of_v<TComponent, P>, "a component property holds a TComponent");
  TPropInfo p = kv_prop::Make<3>(Name, pkComponent, Getter, Setter);
  p.PropClass = &P::StaticClassInfo();
  return p;
}
template <class G>
TPropInfo Collection(const char* Name, G Getter) {
  using P = std::remove_pointer_t<kv_prop::ValueOf<G>>;
  static_assert(std::is_base_of_v<TCollection, P>, "a collection property holds a TCollection");
  TPropInfo p = kv_prop::Make<3>(Name, pkCollection, Getter, nullptr);
  p.PropClass = &P::StaticClassInfo();
  return p;
}

}  // namespace Prop
