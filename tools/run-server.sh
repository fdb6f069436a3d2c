#!/usr/bin/env bash
# Installs what the programs need, builds them (the optimised build in
# build/run that tools/run.sh uses), writes the same machine settings and
# starts the session server. Usage: tools/run-server.sh [program arguments]
#
# The server lies beside the simulator and reads the same etc/settings.txt;
# the simulator's launcher starts it from Multiplayer -> "Start session".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"

build="$top/build/run"
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target ondrevik-helm ondrevik-helm-server -- -j"${KV_BUILD_JOBS:-3}"

program="$build/simulator/app/ondrevik-helm-server"
etc="$(dirname "$program")/etc"
"$top/tools/machine_settings.sh" "$etc"

exec "$program" "$@"
