#!/usr/bin/env bash
# Runs a command on an X server of its own: a virtual one (Xvfb) of the
# test command's screen size, with its own access cookie, ended with the
# command. Tests that grab the display's pictures or need its keyboard
# focus then run side by side instead of taking one shared display in
# turns. Usage: tools/own_display.sh command [argument...]
set -uo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/kv-display.XXXXXX") || exit 1
xvfb=""
cleanup() {
  if [[ -n "$xvfb" ]]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server reads the cookie from its file whatever its display number;
# the clients' file gets an entry for the number the server chose.
cookie=$(mcookie)
xauth -q -f "$dir/server" add :0 . "$cookie" 2>/dev/null || exit 1
# The server picks a free display itself and writes its number when it is
# ready: no race with servers that other tests start at the same moment.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$dir/server" 3>"$dir/number" 2>"$dir/log" &
xvfb=$!
for ((i = 0; i < 600; ++i)); do
  [[ -s "$dir/number" ]] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then break; fi
  sleep 0.05
done
number=$(head -n 1 "$dir/number" 2>/dev/null)
if [[ -z "$number" ]]; then
  echo "own_display.sh: the X server did not start" >&2
  cat "$dir/log" >&2
  exit 1
fi
xauth -q -f "$dir/client" add ":$number" . "$cookie" 2>/dev/null || exit 1

# The command's status is the script's; the exit trap keeps it.
DISPLAY=":$number" XAUTHORITY="$dir/client" "$@"
