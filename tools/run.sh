#!/usr/bin/env bash
# Installs what the simulator needs, builds it (an optimised build of its
# own in build/run), writes the machine settings an installer would write
# and starts the simulator. Usage: tools/run.sh [program arguments]
#
# Machine settings (beside the program, in <program folder>/etc/settings.txt,
# rewritten on every run by tools/machine_settings.sh): RootDir, the program
# folder, is this checkout's content/ folder, which the program only reads;
# and each scenery found in content/sceneries/ is registered under the
# shared key. What the program writes (situations, the error log) goes to
# the user's data folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"

build="$top/build/run"
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
targets=(ondrevik-helm)
# The session server, once it is part of the build.
if ninja -C "$build" -t query ondrevik-helm-server >/dev/null 2>&1; then targets+=(ondrevik-helm-server); fi
cmake --build "$build" --target "${targets[@]}" -- -j"${KV_BUILD_JOBS:-3}"

program="$build/simulator/app/ondrevik-helm"
etc="$(dirname "$program")/etc"
"$top/tools/machine_settings.sh" "$etc"

exec "$program" "$@"
