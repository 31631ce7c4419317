#!/usr/bin/env bash
# Installs the Debian packages the build needs, and those named as arguments, when any is missing.
set -euo pipefail
pkgs=(cmake g++ make pkg-config binutils libssl-dev libxml2-dev libxslt1-dev zlib1g-dev uuid-dev
      libgtest-dev libgmock-dev libbenchmark-dev "$@")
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
