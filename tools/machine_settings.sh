#!/usr/bin/env bash
# Writes the machine settings an installer would write, for a program that
# runs on this checkout's content/ folder. Usage:
#   tools/machine_settings.sh <settings folder>
# The file is <settings folder>/settings.txt, replaced whole: RootDir, the
# program folder, is content/, which the program only reads; UpdateURL, the
# update service's address; HelpDeskAddress, the address its messages name;
# and each scenery found in content/sceneries/ is registered under the
# shared key.
# Boats and situations need no registration: they are found by scanning.
# tools/run.sh writes the settings beside the program with it; the
# end-to-end test writes them into a folder of its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
etc=${1:?usage: machine_settings.sh <settings folder>}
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
  # The update service the launcher asks; none runs here, so the check is
  # refused at once and the launcher offers to check again.
  echo '"UpdateURL"=string:"http://localhost/pus/pus.php"'
  # The address the update service's messages give the user to write to.
  echo '"HelpDeskAddress"=string:"helpdesk@korvaal.example"'
  echo
  for scn in "$top"/content/sceneries/*/scenery.scn; do
    [[ -f "$scn" ]] || continue
    guid=$(grep -a -m1 -o "GUIDStr = '{[0-9A-Fa-f-]*}'" "$scn" | grep -o '{[^}]*}' || true)
    [[ -n "$guid" ]] || { echo "machine_settings.sh: no GUID in $scn; not registered" >&2; continue; }
    echo "[Software\\Korvaal\\Korvaal Shared\\Sceneries\\$guid]"
    echo "\"Folder\"=string:\"$(encode "$(dirname "$scn")/")\""
    echo
  done
} >"$settings.tmp"
mv -f "$settings.tmp" "$settings"
