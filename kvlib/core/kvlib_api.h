// Export marker of the shared library KvLib.
//
// The library is compiled with hidden visibility (-fvisibility=hidden
// -fvisibility-inlines-hidden) and linked with --exclude-libs,ALL, so that
// libkvlib.so exports exactly what carries KVLIB_API: the library's table of
// free functions (units, registry, conversions, references and projections,
// calibration, StrCreate), the date functions that the programs' runtime
// shares with it, the classes whose objects cross the boundary (the counted
// object, its string and the calibration interface) and the exception
// classes (whose type information must be shared for a catch in a program
// to match a throw in the library). Streams, lists, geometry and the text
// helpers stay inside; kvlib/kvlib_exports_abi_test.cpp holds the list.
//
// Everything the library declares lives in namespace kvlib: its class and
// helper names (EStreamError, EListError, IntToStr, FloatToStr, FileExists)
// are also the runtime's in platform/core, and both sets meet in the programs.
#pragma once

#define KVLIB_API __attribute__((visibility("default")))
