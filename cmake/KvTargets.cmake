# Helpers that keep every folder's CMakeLists.txt short.
#
# kv_library(<target> STATIC|SHARED [DIRS <dir>...] [LIBS <lib>...] [PUBLIC_LIBS <lib>...])
#   Builds every *.cpp in the current folder (and in DIRS, relative to it)
#   except *_test.cpp. Headers are included by their path from the top of
#   the tree: #include "platform/core/streams.h".
#
# kv_tests([LIBS <lib>...] [DIRS <dir>...] [MATCH <regex>] [EXCLUDE <regex>]
#          [OWN_DISPLAY] [PROPERTIES <prop> <value>...])
#   Without MATCH: one test program for every *_test.cpp of the folder (and
#   DIRS), named <folder path>_tests. With MATCH: one program per matching
#   file, named <folder path>_<file name>, for tests that need a library or an
#   environment of their own. A program per file was the rule once; its links
#   came to a sixth of the build and its programs to most of the build
#   folder. The test files keep their helpers in anonymous namespaces, so
#   files of one program do not clash. Tests are discovered when CTest runs
#   them, each test in a process of its own, so that no test sees another's
#   state; value-parameterised tests keep their index in the name, since
#   printed values may hold addresses. OWN_DISPLAY: each test runs on an X
#   server of its own (tools/own_display.sh), for tests that read the
#   display's pictures or need its keyboard focus; they then run side by
#   side where they took one shared display in turns.
#
# The test files find the checkout through KV_SOURCE_DIR, a call into the
# kv_test_paths library: a path written into every test object would give
# each clone of the checkout objects of its own, which the compiler cache
# could not share.
#
# With KV_PRECOMPILED_HEADERS the build parses the standard library once for
# all libraries and GoogleTest with it once for all test programs: with
# Clang, which also instantiates the header's templates once, that takes a
# third off a test file's compile and a tenth off a library file's (GCC
# gained nothing: reading its larger headers cost what the parse did).
# Builds without it include every header as written, so that a file that
# forgets an include still fails somewhere.

function(kv_library target type)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS;PUBLIC_LIBS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(d IN LISTS ARG_DIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_bench\\.cpp$")
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS} ${ARG_PUBLIC_LIBS})
    return()
  endif()
  add_library(${target} ${type} ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} PUBLIC ${ARG_PUBLIC_LIBS})
  if(KV_PRECOMPILED_HEADERS)
    kv_precompiled_headers(kv_library_headers <cmake/kv_precompiled.h>)
    target_precompile_headers(${target} REUSE_FROM kv_library_headers)
  endif()
endfunction()

function(kv_tests)
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "OWN_DISPLAY" "MATCH;EXCLUDE" "DIRS;LIBS;PROPERTIES" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(d IN LISTS ARG_DIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*_test.cpp)
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${patterns})
  if(ARG_MATCH)
    list(FILTER tests INCLUDE REGEX "${ARG_MATCH}")
  endif()
  if(ARG_EXCLUDE)
    list(FILTER tests EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" folder "${folder}")
  if(NOT tests)
    return()
  endif()
  if(ARG_MATCH)
    foreach(src IN LISTS tests)
      get_filename_component(stem ${src} NAME_WE)
      kv_test_program(${folder}_${stem} "${src}" "${ARG_LIBS}" "${ARG_PROPERTIES}" ${folder} ${ARG_OWN_DISPLAY})
    endforeach()
  else()
    kv_test_program(${folder}_tests "${tests}" "${ARG_LIBS}" "${ARG_PROPERTIES}" ${folder} ${ARG_OWN_DISPLAY})
  endif()
endfunction()

function(kv_test_program name sources libs properties label own_display)
  add_executable(${name} ${sources})
  if(own_display)
    # CTest starts each of the program's tests (and its listing) through
    # this command.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/own_display.sh)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock)
  kv_use_source_dir(${name} PRECOMPILED)
  kv_test_compile_options(${name})
  if(KV_PRECOMPILED_HEADERS)
    kv_precompiled_headers(kv_test_headers <cmake/kv_test_precompiled.h>)
    target_precompile_headers(${name} REUSE_FROM kv_test_headers)
  endif()
  if(KV_SANITIZE)
    # A position-independent test program spent half of its start in the
    # dynamic loader: the sanitizers describe every global and string
    # constant with pointers, a million relocations in a large program, and
    # CTest starts a program for each test. Linked at a fixed address they
    # are resolved once, by the linker. The objects stay position-
    # independent, as Qt asks of the code that uses it, so that its
    # functions keep one address.
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${label} ${properties})
endfunction()

# Test files are compiled without optimisation: their code is mostly
# assertions and set-up, which the optimiser makes three times slower to
# compile and hardly faster to run; the libraries they test keep theirs.
# Line tables and routine names only (-g1): all that the crash traces and
# the sanitizers' reports read. With precompiled headers -fPIC rather than
# the executables' -fPIE: the Qt tests need it, and one precompiled header
# serves only one of them.
function(kv_test_compile_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-O0 -g1>)
  if(KV_PRECOMPILED_HEADERS)
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
endfunction()

# A target that builds only the precompiled header of <header>, for others
# to reuse: every user must compile with the same options, or the compiler
# passes over the header (-Winvalid-pch says so) and reads it as text.
function(kv_precompiled_headers target header)
  if(NOT TARGET ${target})
    add_library(${target} STATIC ${PROJECT_SOURCE_DIR}/cmake/kv_precompiled.cpp)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_precompile_headers(${target} PRIVATE ${header})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # Clang writes the header's time into it, which the compiler cache
      # cannot take: a fresh clone's headers are all new. The header also
      # names the clone's folder; the compiler cache reads the checksum
      # that tools/pch_compile.sh writes beside it instead, the same in
      # every clone.
      target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/tools/pch_compile.sh)
    endif()
    if(target STREQUAL "kv_test_headers")
      kv_test_compile_options(${target})
      target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
    endif()
  endif()
endfunction()

# Gives a test or benchmark program KV_SOURCE_DIR, the checkout's path;
# PRECOMPILED: the program uses the test programs' precompiled header.
function(kv_use_source_dir target)
  if(NOT TARGET kv_test_paths)
    add_library(kv_test_paths STATIC ${PROJECT_SOURCE_DIR}/cmake/kv_test_paths.cpp)
    target_include_directories(kv_test_paths PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(kv_test_paths PRIVATE KV_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endif()
  target_link_libraries(${target} PRIVATE kv_test_paths)
  target_compile_definitions(${target} PRIVATE "KV_SOURCE_DIR=(::KvTestSourceDir())")
  # The test programs' precompiled header declares the call; the compiler
  # reads a precompiled header only before everything else.
  if(NOT (KV_PRECOMPILED_HEADERS AND ARGN STREQUAL "PRECOMPILED"))
    target_compile_options(${target} PRIVATE -include cmake/kv_test_paths.h)
  endif()
endfunction()
