// The throw hook of the crash tracer.
//
// Every C++ throw calls the runtime's __cxa_throw. Defining it here
// interposes it for the whole process: the linker resolves the program's own
// calls to this definition (the foundation is linked statically, and this
// file is pulled in by the first throw it sees) and exports it, so the
// shared libraries' calls land here too. The runtime's function is then
// found with dlsym(RTLD_NEXT). A link option (--wrap=__cxa_throw) would
// have to be set for every program and misses throws inside shared
// libraries; this way needs no build setting.
//
// This file includes no C++ runtime header: they declare __cxa_throw with
// std::type_info*, while the compiler's own declaration, against which the
// definition is checked, takes void*.
#include <dlfcn.h>
#include <stdlib.h>

void KvCaptureOnThrow(const void* thrower);

// Referenced by the tracer's installation, so that this file is linked in
// even when another library (a sanitizer's runtime, say) already defines
// __cxa_throw by the time the linker reaches the foundation.
bool KvThrowHookLinked() { return true; }

extern "C" void __cxa_throw(void* thrown, void* type, void (*destructor)(void*));

namespace {
using TCxaThrow = void (*)(void*, void*, void (*)(void*));

TCxaThrow FindRuntimeThrow() {
  auto next = reinterpret_cast<TCxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (next && next != &__cxa_throw) return next;
  // The hook sits in a shared library loaded after the C++ runtime: ask
  // the runtime's library itself.
  if (void* runtime = dlopen("libstdc++.so.6", RTLD_NOW | RTLD_NOLOAD)) {
    next = reinterpret_cast<TCxaThrow>(dlsym(runtime, "__cxa_throw"));
    dlclose(runtime);
    if (next && next != &__cxa_throw) return next;
  }
  return nullptr;
}
}  // namespace

extern "C" void __cxa_throw(void* thrown, void* type, void (*destructor)(void*)) {
  static const TCxaThrow runtimeThrow = FindRuntimeThrow();
  KvCaptureOnThrow(__builtin_return_address(0));
  if (!runtimeThrow) abort();
  runtimeThrow(thrown, type, destructor);
  __builtin_unreachable();
}
