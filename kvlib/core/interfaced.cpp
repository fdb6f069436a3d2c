#include "kvlib/core/interfaced.h"

#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

namespace kvlib {

bool IsEqualGUID(const TGUID& a, const TGUID& b) noexcept {
  return std::memcmp(&a, &b, sizeof(TGUID)) == 0;
}

HRESULT CInterfacedObject::QueryInterface(const TGUID& iid, void** out) {
  *out = nullptr;
  if (!IsEqualGUID(iid, IID_IUnknown)) return E_NOINTERFACE;
  *out = this;
  AddRef();
  return S_OK;
}

int32_t CInterfacedObject::AddRef() {
  if (FRefCount.load(std::memory_order_relaxed) < 0) return 1;
  return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t CInterfacedObject::Release() {
  if (FRefCount.load(std::memory_order_relaxed) < 0) return 1;
  // acq_rel: the thread that drops the last reference must see every write
  // the other holders made before their Release.
  const int32_t count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) Destroy(1);
  return count;
}

void CInterfacedObject::Destroy(unsigned flags) {
  this->~CInterfacedObject();
  if (flags & 1u) ::operator delete(static_cast<void*>(this));
}

int32_t CInterfacedObject::GetRefCount() { return FRefCount.load(std::memory_order_relaxed); }

void CInterfacedObject::SetRefCountToOne() noexcept {
  int32_t expected = -1;
  FRefCount.compare_exchange_strong(expected, 1, std::memory_order_relaxed);
}

void StartCounting(CInterfacedObject* object) noexcept {
  if (object) object->SetRefCountToOne();
}

namespace {

struct TExitProcList {
  std::mutex Lock;
  std::vector<TExitProc>* Procs = nullptr;  // created on the first registration
};

// Set before any code runs and never torn down, so it is there for every
// static object that still registers or runs procedures while the library
// is unloaded; and it holds no memory of its own once the library is gone
// (a list made on the heap is left behind, unreachable, when the library
// is closed).
constinit TExitProcList gExitProcs;
static_assert(std::is_trivially_destructible_v<TExitProcList>);

TExitProcList& ExitProcs() { return gExitProcs; }

// Runs the registered cleanups when the library is unloaded.
struct TExitProcRunner {
  ~TExitProcRunner() { RunExitProcs(); }
};
TExitProcRunner exitProcRunner;

}  // namespace

void AddExitProc(TExitProc proc) {
  TExitProcList& list = ExitProcs();
  std::lock_guard guard(list.Lock);
  if (!list.Procs) list.Procs = new std::vector<TExitProc>();
  list.Procs->push_back(proc);
}

void RunExitProcs() {
  std::vector<TExitProc>* procs;
  {
    TExitProcList& list = ExitProcs();
    std::lock_guard guard(list.Lock);
    procs = list.Procs;
    list.Procs = nullptr;
  }
  if (!procs) return;
  for (auto it = procs->rbegin(); it != procs->rend(); ++it) (*it)();
  delete procs;
}

}  // namespace kvlib
