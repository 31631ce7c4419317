#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
#   BUILD_DIR (default build)   where to build
#   SANITIZE=1                  build with AddressSanitizer and UndefinedBehaviorSanitizer
#   SANITIZE=thread             build with ThreadSanitizer
#   TESTS=regex                 run only the tests whose names match
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build="${BUILD_DIR:-build}"
sanitize=OFF
tsan=OFF
[ "${SANITIZE:-0}" = 1 ] && sanitize=ON
[ "${SANITIZE:-0}" = thread ] && tsan=ON
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNORV_WERROR=ON -DVARNORV_SANITIZE=$sanitize \
  -DVARNORV_TSAN=$tsan
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 ${TESTS:+-R "$TESTS"}
