#!/usr/bin/env bash
# Installs Debian's Chromium when it is missing, so that the browser test of the envelope runs
# instead of being skipped.
set -euo pipefail
command -v chromium >/dev/null && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends chromium
