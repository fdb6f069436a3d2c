// Export marker of the shared library KvLib.
//
// The library is compiled with hidden visibility (-fvisibility=hidden
// -fvisibility-inlines-hidden) and linked with --exclude-libs,ALL, so that
// libkvlib.so exports exactly what carries KVLIB_API: the free functions the
// programs bind by name, the classes whose objects cross the boundary and the
// exception classes (whose type information must be shared for a catch in a
// program to match a throw in the library).
//
// Everything the library declares lives in namespace kvlib: its class and
// helper names (EStreamError, EListError, IntToStr, FloatToStr, FileExists)
// are also the runtime's in platform/core, and both sets meet in the programs.
#pragma once

#define KVLIB_API __attribute__((visibility("default")))
