#!/usr/bin/env bash
# Installs what the simulator needs, builds it (an optimised build of its
# own in build/run), writes the machine settings an installer would write
# and starts the simulator. Usage: tools/run.sh [program arguments]
#
# Machine settings (beside the program, in <program folder>/etc/settings.txt,
# rewritten on every run): RootDir, the program folder, is this checkout's
# content/ folder, which the program only reads; and each scenery found in
# content/sceneries/ is registered under the shared key. Boats and
# situations need no registration: they are found by scanning. What the
# program writes (situations, the error log) goes to the user's data folder.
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
mkdir -p "$etc"

# Bytes that the settings file writes as %HH in names and strings.
encode() {
  local s=$1 out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case "$c" in
      '%') out+="%25" ;;
      '"') out+="%22" ;;
      *) out+="$c" ;;
    esac
  done
  printf '%s' "$out"
}

settings="$etc/settings.txt"
{
  echo "; Settings store. Keys in [brackets], one \"name\"=type:data line per value;"
  echo "; %HH stands for the byte HH in names and strings."
  echo
  echo '[Software\Korvaal\Ondrevik Helm\1]'
  echo "\"RootDir\"=string:\"$(encode "$top/content/")\""
  echo
  for scn in "$top"/content/sceneries/*/scenery.scn; do
    [[ -f "$scn" ]] || continue
    guid=$(grep -a -m1 -o "GUIDStr = '{[0-9A-Fa-f-]*}'" "$scn" | grep -o '{[^}]*}' || true)
    [[ -n "$guid" ]] || { echo "run.sh: no GUID in $scn; not registered" >&2; continue; }
    echo "[Software\\Korvaal\\Korvaal Shared\\Sceneries\\$guid]"
    echo "\"Folder\"=string:\"$(encode "$(dirname "$scn")/")\""
    echo
  done
} >"$settings.tmp"
mv -f "$settings.tmp" "$settings"

exec "$program" "$@"
