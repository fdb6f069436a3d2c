// Reference-counted interfaces inside the programs: GUIDs, the base
// interface and a holder that keeps one reference.
//
// The layout follows COM: every interface starts with query interface, add
// reference and release. These interfaces never cross a library boundary
// (KvLib has its own object model), so only their order of operations is
// kept, not a binary layout.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

// A 16-byte GUID in its Windows field layout.
struct TGUID {
  uint32_t D1;
  uint16_t D2;
  uint16_t D3;
  uint8_t D4[8];

  friend bool operator==(const TGUID& a, const TGUID& b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }
};
static_assert(sizeof(TGUID) == 16);

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// {00000000-0000-0000-C000-000000000046}
inline constexpr TGUID IID_IInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IInterface {
 public:
  // Stores the interface IID of this object in Obj with one more reference
  // and answers S_OK; otherwise stores null and answers E_NOINTERFACE.
  virtual HRESULT QueryInterface(const TGUID& IID, void** Obj) = 0;
  // Both answer the new count; Release destroys the object at 0.
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

 protected:
  // Objects behind an interface are destroyed by Release, never through
  // the interface pointer.
  ~IInterface() = default;
};

// Holds one reference to an interface: added on construction and copy,
// released on destruction and reassignment.
template <class T>
class TInterfacePtr {
 public:
  TInterfacePtr() noexcept = default;
  TInterfacePtr(T* intf) noexcept : FIntf(intf) {
    if (FIntf) FIntf->AddRef();
  }
  TInterfacePtr(const TInterfacePtr& other) noexcept : TInterfacePtr(other.FIntf) {}
  TInterfacePtr(TInterfacePtr&& other) noexcept : FIntf(std::exchange(other.FIntf, nullptr)) {}
  ~TInterfacePtr() { Reset(); }
  TInterfacePtr& operator=(TInterfacePtr other) noexcept {
    std::swap(FIntf, other.FIntf);
    return *this;
  }

  // Releases the held reference, if any.
  void Reset() noexcept {
    if (T* intf = std::exchange(FIntf, nullptr)) intf->Release();
  }
  // A reference obtained from QueryInterface into Obj, taken over without
  // another AddRef.
  static TInterfacePtr Adopt(T* intf) noexcept {
    TInterfacePtr p;
    p.FIntf = intf;
    return p;
  }

  T* Get() const noexcept { return FIntf; }
  T* operator->() const noexcept { return FIntf; }
  T& operator*() const noexcept { return *FIntf; }
  explicit operator bool() const noexcept { return FIntf != nullptr; }

 private:
  T* FIntf = nullptr;
};

// The interface IID of Source as a held reference; empty when Source does
// not implement it.
template <class T>
TInterfacePtr<T> QueryAs(IInterface* Source, const TGUID& IID) {
  void* obj = nullptr;
  if (!Source || Source->QueryInterface(IID, &obj) != S_OK) return {};
  return TInterfacePtr<T>::Adopt(static_cast<T*>(obj));
}
