#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the programs
# need; packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config
  clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libjpeg-dev libpng-dev libdw-dev
  qt6-base-dev libgl-dev libegl-dev libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  libopenal-dev libcurl4-openssl-dev libmeshoptimizer-dev
  libacl1-dev acl shared-mime-info
  xvfb xauth gzip fonts-dejavu-core locales libx11-dev
  libfreetype-dev fonts-dejavu-extra fonts-liberation fonts-dseg
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  # A Debian installed with a root password has no sudo: say what to run.
  if ! command -v sudo >/dev/null; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root (su -c \"apt-get install ${missing[*]}\"), or install sudo, and run this again." >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
