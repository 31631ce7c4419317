#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
#   BUILD_DIR (default build)   where to build
#   SANITIZE=1                  build with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build="${BUILD_DIR:-build}"
sanitize=OFF
[ "${SANITIZE:-0}" = 1 ] && sanitize=ON
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNORV_WERROR=ON -DVARNORV_SANITIZE=$sanitize
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
