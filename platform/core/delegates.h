// Method pointers: an object and one of its member functions.
//
// Event handlers are added, found and removed by identity, so a delegate
// compares equal to another exactly when both name the same member function
// of the same object. std::function cannot be compared and is not used for
// events.
//
//   FOnChange = MakeDelegate<&TForm1::ListChanged>(this);
//   if (FOnChange) FOnChange(this);
#pragma once

#include <cstddef>
#include <utility>

template <class Sig>
class TDelegate;

template <class R, class... A>
class TDelegate<R(A...)> {
 public:
  using Thunk = R (*)(void*, A...);

  constexpr TDelegate() noexcept = default;
  constexpr TDelegate(std::nullptr_t) noexcept {}

  // A member function of obj.
  template <auto Method, class C>
  static TDelegate Bind(C* obj) noexcept {
    TDelegate d;
    d.FObject = const_cast<void*>(static_cast<const void*>(obj));
    d.FThunk = &CallMember<Method, C>;
    return d;
  }

  // A free function; its object is null.
  template <R (*Function)(A...)>
  static TDelegate Bind() noexcept {
    TDelegate d;
    d.FThunk = &CallFree<Function>;
    return d;
  }

  bool Assigned() const noexcept { return FThunk != nullptr; }
  explicit operator bool() const noexcept { return Assigned(); }
  void* Object() const noexcept { return FObject; }

  R operator()(A... args) const { return FThunk(FObject, std::forward<A>(args)...); }

  friend bool operator==(const TDelegate& a, const TDelegate& b) noexcept {
    return a.FObject == b.FObject && a.FThunk == b.FThunk;
  }

 private:
  template <auto Method, class C>
  static R CallMember(void* obj, A... args) {
    return (static_cast<C*>(obj)->*Method)(std::forward<A>(args)...);
  }
  template <R (*Function)(A...)>
  static R CallFree(void*, A... args) {
    return Function(std::forward<A>(args)...);
  }

  void* FObject = nullptr;
  Thunk FThunk = nullptr;
};

namespace kv_detail {
template <class M>
struct MemberSig;
template <class C, class R, class... A>
struct MemberSig<R (C::*)(A...)> { using Type = R(A...); };
template <class C, class R, class... A>
struct MemberSig<R (C::*)(A...) const> { using Type = R(A...); };
}  // namespace kv_detail

template <auto Method, class C>
auto MakeDelegate(C* obj) noexcept {
  using Sig = typename kv_detail::MemberSig<decltype(Method)>::Type;
  return TDelegate<Sig>::template Bind<Method>(obj);
}

class TObject;
using TNotifyEvent = TDelegate<void(TObject* Sender)>;
