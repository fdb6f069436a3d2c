#!/usr/bin/env bash
# Compiles a precompiled header (the compiler and its arguments follow) and
# writes beside it the checksum that the compiler cache reads in its place
# (CCACHE_PCH_EXTSUM): the compiler's version and the header as the
# preprocessor expands it. Both are the same in every clone of the
# checkout, where the header itself records the clone's folder, so that a
# fresh clone in another folder still finds the objects compiled against
# it in the cache. Other compiles pass straight through.
set -euo pipefail
out=""
emit=0
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
  case "${args[i]}" in
    -o) out="${args[i + 1]}" ;;
    -emit-pch) emit=1 ;;
  esac
done
if [[ $emit -eq 0 || -z "$out" ]]; then
  exec "$@"
fi
rm -f "$out.sum"
"$@"
# The same command, preprocessing only, to standard output and without
# line markers (they name the clone's paths).
pre=()
for ((i = 1; i < ${#args[@]}; ++i)); do
  a="${args[i]}"
  case "$a" in
    -o) ((++i)); continue ;;
    -c) continue ;;
    -Xclang)
      if [[ "${args[i + 1]}" == "-emit-pch" ]]; then ((++i)); continue; fi ;;
  esac
  pre+=("$a")
done
{
  "${args[0]}" --version
  "${args[0]}" "${pre[@]}" -E -P -o -
} | sha256sum > "$out.sum.new"
mv "$out.sum.new" "$out.sum"
