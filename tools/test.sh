#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test, the window and graphics tests under Xvfb on Mesa's
# software renderer. Usage: tools/test.sh [ctest arguments]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"

build="$top/build/test"
# Object files are cached under paths relative to the checkout, so that a
# fresh clone in another folder reuses them.
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
# The cache keys a compile by the headers the compiler's dependency file
# lists, so that a miss costs the compile alone: without it every miss ran
# the preprocessor over the file first.
export CCACHE_DEPEND=1
# A full sanitizer build's objects take about 3 GB in the cache; room for a
# few versions of them.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
# Both build folders are Clang's: one that GCC configured is configured
# again from scratch.
forget_gcc_configuration() {
  if [[ -f "$1/CMakeCache.txt" ]] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' "$1/CMakeCache.txt"; then
    rm -rf "$1/CMakeCache.txt" "$1/CMakeFiles"
  fi
}
# Clang, with the standard library and GoogleTest precompiled, compiles the
# sanitizer build in under half of GCC's time (the test files, mostly
# GoogleTest's templates, gain most), with the same sanitizers; the programs
# that the run command builds stay GCC's.
forget_gcc_configuration "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=ON -DKV_PRECOMPILED_HEADERS=ON >/dev/null
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:suppressions=$top/tools/asan.supp"
export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe
# The software renderer draws on each test's own thread and keeps no shader
# cache on disk, whose writer threads are the only others it starts: the
# tests already run side by side on every core, and LeakSanitizer's scan at
# exit of the renderer's threads crashed now and then ("Tracer caught
# signal 11").
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
# No session bus: Qt's accessibility bridge asks for one as the first
# window shows, and with none to be had libdbus went on to try its X11
# autolaunch in Qt's bus thread; a program that ended meanwhile left that
# thread's objects behind, one window-test run in about thirty failing on
# the leak. Disabled, the request fails at once.
export DBUS_SESSION_BUS_ADDRESS=disabled:
# The tests write their settings and caches into a folder of their own.
export XDG_CONFIG_HOME="$build/home/config" XDG_CACHE_HOME="$build/home/cache" \
       XDG_DATA_HOME="$build/home/data" XDG_RUNTIME_DIR="$build/home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The chart tile loader's threads under ThreadSanitizer: a small build of
# just its tests, kept apart from the main build; run only when the whole
# suite is asked for.
# Clang at -O1 builds and runs it in half of GCC's time at -O2.
if [[ $# -eq 0 ]]; then
  tsan="$top/build/tsan"
  forget_gcc_configuration "$tsan"
  cmake -S "$top" -B "$tsan" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DKV_SANITIZE=OFF \
    -DKV_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
    -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
  cmake --build "$tsan" --target kvlib_tile_loader_test kvlib_chart_test
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$tsan/kvlib/kvlib_tile_loader_test" --gtest_brief=1
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$tsan/kvlib/kvlib_chart_test" --gtest_brief=1
fi

cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" "$@"

# The programs as users run them: GCC's optimised build, as the run command
# builds it, in a folder of its own, and the end-to-end tests that start
# them (the simulator's runs and the session server's) against that build;
# only when the whole suite is asked for. The compiler cache shares the
# objects with the run command's build.
if [[ $# -eq 0 ]]; then
  shipped="$top/build/shipped"
  cmake -S "$top" -B "$shipped" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_BENCH=OFF >/dev/null
  cmake --build "$shipped" --target ondrevik-helm ondrevik-helm-server simulator_app_tests server_app_tests
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
  cd "$shipped"
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" -L '^simulator_app$'
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" -L '^server_app$' \
    -R '^(server_app_version_switch|ServerEndToEnd\.)'
fi

