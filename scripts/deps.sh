#!/usr/bin/env bash
# Installs the Debian packages a build needs, and those named after the mode, when any is missing.
#   bash scripts/deps.sh [all] [package...]   what the whole build and its tests need
#   bash scripts/deps.sh base [package...]    what the libraries and the example host need
set -euo pipefail
base=(cmake g++ make pkg-config binutils libssl-dev libxml2-dev libxslt1-dev zlib1g-dev uuid-dev)
tests=(libgtest-dev libgmock-dev libbenchmark-dev python3)
mode=all
if [ "${1:-}" = base ] || [ "${1:-}" = all ]; then
  mode=$1
  shift
fi
pkgs=("${base[@]}")
[ "$mode" = all ] && pkgs+=("${tests[@]}")
pkgs+=("$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
