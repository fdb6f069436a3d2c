# Helpers that keep every folder's CMakeLists.txt short.
#
# kv_library(<target> STATIC|SHARED [DIRS <dir>...] [LIBS <lib>...] [PUBLIC_LIBS <lib>...])
#   Builds every *.cpp in the current folder (and in DIRS, relative to it)
#   except *_test.cpp. Headers are included by their path from the top of
#   the tree: #include "platform/core/streams.h".
#
# kv_tests([LIBS <lib>...] [DIRS <dir>...] [MATCH <regex>] [EXCLUDE <regex>]
#          [PROPERTIES <prop> <value>...])
#   One test program per *_test.cpp, named <folder path>_<file name>, so that
#   a test that fails to build never blocks another. Linking is a small part
#   of a full run (about a tenth of a minute in twelve on two cores, against
#   compiling), so the programs are not merged per folder, which would let
#   one file's helpers clash with another's. Tests are discovered
#   when CTest runs them; value-parameterised tests keep their index in the
#   name, since printed values may hold addresses.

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
endfunction()

function(kv_tests)
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MATCH;EXCLUDE" "DIRS;LIBS;PROPERTIES" ${ARGN})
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
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    set(name ${folder}_${stem})
    add_executable(${name} ${src})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # Line tables and routine names only (-g1): all that the crash traces
    # and the sanitizers' reports read, at three quarters of the compile
    # time of full debug information, which test programs do not need.
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${folder} ${ARG_PROPERTIES})
  endforeach()
endfunction()
