// The library's object model: reference-counted objects that cross the
// library boundary, GUIDs, the exit-procedure list and the critical section.
//
// A program sees a library object as an interface whose first slots are the
// COM IUnknown layout followed by two more, then the class's own operations:
//
//   slot 0 QueryInterface, 1 AddRef, 2 Release, 3 Destroy (the deleting
//   destructor), 4 GetRefCount, 5.. the class's own operations.
//
// Programs call slots by number, so this order is binary interface. The
// classes therefore have no virtual destructor (g++ would give it two slots
// of its own); the deleting destructor is the explicit virtual Destroy, and
// each concrete class overrides it with KV_INTERFACED(ClassName).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kvlib/core/kvlib_api.h"

namespace kvlib {

// A 16-byte GUID in its Windows layout (the first three fields are stored
// little-endian in files and compared byte-wise).
struct TGUID {
  uint32_t D1;
  uint16_t D2;
  uint16_t D3;
  uint8_t D4[8];
};
static_assert(sizeof(TGUID) == 16);

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// {00000000-0000-0000-C000-000000000046}
inline constexpr TGUID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                       {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Byte-wise equality of two GUIDs.
bool IsEqualGUID(const TGUID& a, const TGUID& b) noexcept;

// Base of every object an export hands out. A fresh object has count -1,
// "not counted": AddRef and Release leave it alone and whoever holds it
// (an enclosing object, a stack frame) destroys it. StartCounting turns -1
// into 1 when an export hands the object over; from then on the last
// Release destroys it. Counts change atomically, so any thread may release.
class KVLIB_API CInterfacedObject {
 public:
  CInterfacedObject() noexcept : FRefCount(-1) {}
  // A copy is a new object: not counted, whatever the source's count.
  CInterfacedObject(const CInterfacedObject&) noexcept : FRefCount(-1) {}
  CInterfacedObject& operator=(const CInterfacedObject&) noexcept { return *this; }

  // Answers only IID_IUnknown (out = this, one more reference, S_OK); any
  // other iid stores null and gives E_NOINTERFACE.
  virtual HRESULT QueryInterface(const TGUID& iid, void** out);
  // Both return 1 without change on an object that is not counted; else the
  // new count. Release destroys the object (Destroy(1)) when it reaches 0.
  virtual int32_t AddRef();
  virtual int32_t Release();
  // Deleting destructor: runs the destructor chain; bit 0 of flags also
  // frees the memory (the object must then come from new).
  virtual void Destroy(unsigned flags);
  virtual int32_t GetRefCount();

  // Used by StartCounting only.
  void SetRefCountToOne() noexcept;

 protected:
  ~CInterfacedObject() = default;

 private:
  std::atomic<int32_t> FRefCount;
};
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));

// Count -1 becomes 1; any other count is left as it is.
void StartCounting(CInterfacedObject* object) noexcept;

// Declares the deleting destructor of a concrete counted class; put it in the
// class body of every class derived from CInterfacedObject that is ever
// created with new (access is public after it).
#define KV_INTERFACED(ClassName)                                  \
 public:                                                          \
  void Destroy(unsigned flags) override {                         \
    this->~ClassName();                                           \
    if (flags & 1u) ::operator delete(static_cast<void*>(this));  \
  }

// Creates a counted object for an export: allocate, construct (count -1),
// StartCounting. A constructor that throws frees the memory and passes the
// exception on.
template <class T, class... Args>
T* CreateCounted(Args&&... args) {
  T* object = new T(static_cast<Args&&>(args)...);
  StartCounting(object);
  return object;
}

// Releases a counted object held through a plain pointer and clears it.
template <class T>
void ReleaseAndNull(T*& object) noexcept {
  if (object) {
    T* o = object;
    object = nullptr;
    o->Release();
  }
}

// Process-wide list of cleanup procedures, run last-registered first when
// the library is unloaded (or when RunExitProcs is called).
using TExitProc = void (*)();
void AddExitProc(TExitProc proc);
void RunExitProcs();

// A recursive lock owned by one object and destroyed with it; never copied,
// so Enter and Leave always work on that very section.
class CCriticalSection {
 public:
  CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  // Satisfies BasicLockable, so std::lock_guard<CCriticalSection> works.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex FMutex;
};

}  // namespace kvlib
