// The program's version information: the stand-in for the version resource
// of the program file.
//
// Executables carry no version resource on this platform, so the file
// version and the product name are compile-time constants. A program's
// CMake sets them with compile definitions on its own target, e.g.
//
//   target_compile_definitions(ohx1 PRIVATE KV_FILE_VERSION="1.2.3.4"
//                                           KV_PRODUCT_NAME="...")
//
// and its program block passes them on before start-up:
//
//   SetProgramVersionInfo(KvFileVersion, KvProductName);
//
// The installer library includes this header with the same definitions, so
// it knows the version it installs without starting the program.
#pragma once

#ifndef KV_FILE_VERSION
#define KV_FILE_VERSION "1.0.0.0"
#endif
#ifndef KV_PRODUCT_NAME
#define KV_PRODUCT_NAME "Boat Simulator"
#endif

// Namespace-scope constexpr variables have internal linkage: each
// translation unit sees the values of its own definitions, with no clash
// between targets that define them differently. Both are Windows-1252
// text; the version is a.b.c.d with each part 0 to 255.
constexpr const char* KvFileVersion = KV_FILE_VERSION;
constexpr const char* KvProductName = KV_PRODUCT_NAME;
