#!/usr/bin/env bash
# Installs what is missing, builds the example host and runs it on a sample document.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# A build directory of its own, so that the test build's settings (tests on) stay as they are.
build="${BUILD_DIR:-build-example}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNORV_TESTS=OFF -DVARNORV_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target example_host
"$build/examples/example_host" "${1:-examples/sample.txt}"
