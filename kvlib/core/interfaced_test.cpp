/*
 * Exercises the object model: how an object passes from uncounted to counted and dies on its last
 * release, which interface it answers to, whether its operations sit in the slots that programs
 * call by number, and how exit procedures, the critical section and the exception classes behave.
 * A small probe class raises a counter in its destructor, so a test can tell a live object from a
 * dead one without touching freed memory. The counter belongs to the test and must outlive the
 * probe.
 */
#include "kvlib/core/interfaced.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kvlib/core/cstr.h"
#include "kvlib/core/errors.h"

namespace kvlib {
namespace {

// Counts destructor runs so that a test sees when an object really dies.
class CProbe : public CInterfacedObject {
  // The macro overrides Destroy so that the last Release runs ~CProbe and not just the base
  // destructor, which is not virtual. It also leaves access public, which the constructor below
  // relies on.
  KV_INTERFACED(CProbe)
  explicit CProbe(int* destroyed) : FDestroyed(destroyed) {}
  ~CProbe() { ++*FDestroyed; }

 private:
  // Not owned; written during destruction.
  int* FDestroyed;
};

class CThrowsInConstructor : public CInterfacedObject {
  KV_INTERFACED(CThrowsInConstructor)
  CThrowsInConstructor() { throw EException("CThrowsInConstructor: refused."); }
};

TEST(InterfacedObject, DirectlyConstructedObjectIsNotCounted) {
  int destroyed = 0;
  {
    // At count -1 the scope owns the probe: two Releases against one AddRef change nothing, and
    // the closing brace runs the destructor once.
    CProbe probe(&destroyed);
    EXPECT_EQ(probe.GetRefCount(), -1);
    EXPECT_EQ(probe.AddRef(), 1);
    EXPECT_EQ(probe.Release(), 1);
    EXPECT_EQ(probe.Release(), 1);
    EXPECT_EQ(probe.GetRefCount(), -1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(InterfacedObject, CreatedObjectDiesOnItsLastRelease) {
  int destroyed = 0;
  CProbe* probe = CreateCounted<CProbe>(&destroyed);
  EXPECT_EQ(probe->GetRefCount(), 1);
  EXPECT_EQ(probe->AddRef(), 2);
  EXPECT_EQ(probe->Release(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(probe->Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(InterfacedObject, StartCountingChangesOnlyAnUncountedObject) {
  int destroyed = 0;
  CProbe* probe = new CProbe(&destroyed);
  StartCounting(probe);
  EXPECT_EQ(probe->GetRefCount(), 1);
  // The second StartCounting must find 2 and leave it. A reset to 1 would let the first of the two
  // Releases below destroy the probe.
  probe->AddRef();
  StartCounting(probe);
  EXPECT_EQ(probe->GetRefCount(), 2);
  probe->Release();
  probe->Release();
  EXPECT_EQ(destroyed, 1);
}

TEST(InterfacedObject, QueryInterfaceAnswersOnlyIUnknown) {
  int destroyed = 0;
  CProbe* probe = CreateCounted<CProbe>(&destroyed);
  // A start value other than null shows that out really is written, here with the object and below
  // with null for the refused GUIDs.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(probe->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<CInterfacedObject*>(probe));
  EXPECT_EQ(probe->GetRefCount(), 2);

  // IID_IUnknown with the last byte changed, and a GUID that differs only in
  // the first field: both are other interfaces.
  TGUID nearly = IID_IUnknown;
  nearly.D4[7] = 0x47;
  const TGUID other = {0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  for (const TGUID& iid : {nearly, other}) {
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(probe->QueryInterface(iid, &out), static_cast<HRESULT>(0x80004002u));
    EXPECT_EQ(out, nullptr);
  }
  // Still 2, the creator's reference and the one from the successful query: a refusal adds none,
  // so exactly two Releases are due.
  EXPECT_EQ(probe->GetRefCount(), 2);
  probe->Release();
  probe->Release();
  EXPECT_EQ(destroyed, 1);
}

TEST(InterfacedObject, IsEqualGUIDComparesAllSixteenBytes) {
  TGUID a = IID_IUnknown;
  EXPECT_TRUE(IsEqualGUID(a, IID_IUnknown));
  for (int byte = 0; byte < 16; ++byte) {
    TGUID b = a;
    // Flipping one bit in one byte at a time proves that no byte is left out of the comparison,
    // whichever field it belongs to.
    reinterpret_cast<uint8_t*>(&b)[byte] ^= 0x01;
    EXPECT_FALSE(IsEqualGUID(a, b)) << "byte " << byte;
  }
}

// The exception leaves the new expression before StartCounting runs, so there is no object to
// Release; the new expression itself gives the memory back.
TEST(InterfacedObject, ConstructorThatThrowsLeavesNothingBehind) {
  // Under the address sanitizer a leak here would fail the run.
  EXPECT_THROW(CreateCounted<CThrowsInConstructor>(), EException);
}

TEST(InterfacedObject, CountsStayExactUnderConcurrentUse) {
  int destroyed = 0;
  CProbe* probe = CreateCounted<CProbe>(&destroyed);
  constexpr int kThreads = 8, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([probe] {
      for (int i = 0; i < kRounds; ++i) {
        probe->AddRef();
        probe->Release();
      }
      // Each thread keeps this one reference, so 1 from creation plus 8 gives 9; an update lost in
      // the paired calls would change the total. Eight Releases then bring the count to 1, and the
      // ninth destroys the probe.
      probe->AddRef();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(probe->GetRefCount(), kThreads + 1);
  for (int t = 0; t < kThreads; ++t) probe->Release();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(probe->Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

// The programs reach the operations by slot number. Call through the raw
// table as a program's interface declaration does (the Itanium ABI passes
// the object as the first argument).
template <class R, class... Args>
R CallSlot(void* object, int slot, Args... args) {
  // The object's first word points to its function table. R and Args must match the real
  // signature, since the cast checks nothing; a reference parameter such as the iid is passed as a
  // pointer.
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<R (*)(void*, Args...)>(table[slot])(object, args...);
}

TEST(InterfacedObject, SlotsRunInTheInterfaceOrder) {
  CStr* s = nullptr;
  // The string arrives with count 1 and the query makes it 2. AddRef and Release go to 3 and back,
  // and the two Releases at the end take it to 0.
  StrCreate("abc", 3, s);
  void* out = nullptr;
  EXPECT_EQ((CallSlot<HRESULT, const TGUID*, void**>(s, 0, &IID_IUnknown, &out)), S_OK);
  EXPECT_EQ(out, static_cast<void*>(s));
  EXPECT_EQ(CallSlot<int32_t>(s, 4), 2);         // GetRefCount
  EXPECT_EQ(CallSlot<int32_t>(s, 1), 3);         // AddRef
  EXPECT_EQ(CallSlot<int32_t>(s, 2), 2);         // Release
  EXPECT_STREQ(CallSlot<const char*>(s, 5), "abc");  // GetText
  EXPECT_EQ(CallSlot<int32_t>(s, 6), 3);         // GetLength
  CallSlot<int32_t>(s, 2);
  EXPECT_EQ(CallSlot<int32_t>(s, 2), 0);  // the last Release destroys it
}

TEST(InterfacedObject, DeletingDestructorSlotRunsTheDestructorChain) {
  int destroyed = 0;
  // Flags 0: destructors only, the memory stays the caller's.
  alignas(CProbe) unsigned char storage[sizeof(CProbe)];
  CProbe* inPlace = new (storage) CProbe(&destroyed);
  // With bit 0 clear operator delete is skipped; it must not be called on this stack buffer.
  CallSlot<void, unsigned>(inPlace, 3, 0u);
  EXPECT_EQ(destroyed, 1);
  // Flags 1: destructors and the memory.
  CProbe* onHeap = new CProbe(&destroyed);
  CallSlot<void, unsigned>(onHeap, 3, 1u);
  EXPECT_EQ(destroyed, 2);
}

// An exit procedure takes no arguments and carries no state, so the order can only be recorded in
// a global.
std::vector<char> gExitOrder;
void ExitA() { gExitOrder.push_back('A'); }
void ExitB() { gExitOrder.push_back('B'); }
void ExitC() { gExitOrder.push_back('C'); }

TEST(ExitProcs, RunLastRegisteredFirstAndOnlyOnce) {
  gExitOrder.clear();
  AddExitProc(ExitA);
  AddExitProc(ExitB);
  AddExitProc(ExitC);
  RunExitProcs();
  EXPECT_EQ(gExitOrder, (std::vector<char>{'C', 'B', 'A'}));
  // The first run detached the list before calling the procedures, so this one finds nothing and
  // the size stays 3.
  RunExitProcs();
  EXPECT_EQ(gExitOrder.size(), 3u);
}

TEST(CriticalSection, IsRecursiveAndExclusive) {
  CCriticalSection section;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        section.Enter();
        // Without a recursive lock this second Enter would block its own thread. Other threads get
        // in only after both Leaves, so the plain counter loses no step: 4 threads times 10000
        // rounds give 40000.
        section.Enter();
        ++counter;
        section.Leave();
        section.Leave();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(Exceptions, LibraryErrorsAreRuntimeExceptionsWithTheirClassNames) {
  try {
    throw EUnitConvertError("GetQuantityFactor: Quantities do not match.");
  } catch (const ::Exception& e) {
    // The catch is by base class, yet the name is that of the class thrown.
    EXPECT_STREQ(e.ClassName(), "EUnitConvertError");
    EXPECT_STREQ(e.what(), "GetQuantityFactor: Quantities do not match.");
  }
  const EGeodeticsError g(EGeodeticsError::ecDatumNotFound, "GeodeticDatumCreate: Datum not found.");
  EXPECT_EQ(g.Code(), 3);
  EXPECT_STREQ(g.ClassName(), "EGeodeticsError");
  const EException& base = g;
  EXPECT_EQ(base.Message(), "GeodeticDatumCreate: Datum not found.");
}

}  // namespace
}  // namespace kvlib
