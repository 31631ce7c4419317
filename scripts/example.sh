#!/usr/bin/env bash
# Installs what the example host needs when it is missing (no test packages), builds it and runs
# it with the given arguments (see README.md), from the directory it is called in, so that
# relative paths mean what they mean there. Without arguments it takes the sample document.
#   BUILD_DIR (default <repository>/build-example)   where to build
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bash "$repo/scripts/deps.sh" base
# A build directory of its own, so that the test build's settings (tests on) stay as they are.
build="${BUILD_DIR:-$repo/build-example}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNORV_TESTS=OFF \
  -DVARNORV_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target example_host
if (($# == 0)); then
  set -- "$repo/examples/sample.txt"
fi
exec "$build/examples/example_host" "$@"
