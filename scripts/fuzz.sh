#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, replays
# every kept regression input, then runs each target for a bounded time from its seeds (made by
# the build) and its regression inputs. Any finding (crash, sanitizer report, failed oracle,
# output on standard error, an input over the time or memory bound) fails the run; its input is
# left in <build>/fuzz/findings/<target>/ to be fixed and kept in fuzz/regressions/<target>/.
#   BUILD_DIR     (default build-fuzz)  where to build
#   FUZZ_SECONDS  (default 60)          time per target
#   FUZZ_TARGETS  (default all)         space-separated target names; empty: only build
#   FUZZ_TIMEOUT  (default 1)           seconds one input may take
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang libclang-rt-dev
build="${BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
timeout="${FUZZ_TIMEOUT:-1}"
targets="${FUZZ_TARGETS-recognition header_v1 envelope_v2 content template setters service}"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNORV_WERROR=ON \
  -DVARNORV_FUZZ=ON -DVARNORV_SANITIZE=ON -DVARNORV_TESTS=OFF -DVARNORV_BENCH=OFF
cmake --build "$build" -j"$(nproc)"

source scripts/fuzz_dictionary.sh

# A single allocation over 256 MiB is a finding; the process limit leaves room for the
# sanitizers' own bookkeeping.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64:malloc_context_size=16}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
limits=(-timeout="$timeout" -malloc_limit_mb=256 -rss_limit_mb=2048)
failed=()
for target in $targets; do
  fuzzer="$build/fuzz/${target}_fuzzer"
  seeds="$build/fuzz/seeds/$target"
  regressions="fuzz/regressions/$target"
  findings="$build/fuzz/findings/$target"
  work="$build/fuzz/corpus/$target"
  mkdir -p "$findings" "$work"
  corpora=("$work" "$seeds")
  echo "== $target"
  if compgen -G "$regressions/*" > /dev/null; then
    corpora+=("$regressions")
    if ! "$fuzzer" "${limits[@]}" -runs=0 "$regressions" > "$findings/replay.log" 2>&1; then
      tail -n 40 "$findings/replay.log"
      failed+=("$target (regression input)")
      continue
    fi
  fi
  # New inputs go into the work corpus; the seeds and regressions are only read.
  if ! "$fuzzer" "${limits[@]}" -max_total_time="$seconds" -dict="fuzz/dict/$(dictionary "$target").dict" \
      -artifact_prefix="$findings/" -print_final_stats=1 "${corpora[@]}" \
      > "$findings/run.log" 2>&1; then
    tail -n 40 "$findings/run.log"
    failed+=("$target")
    continue
  fi
  grep -E "^stat::number_of_executed_units|DONE" "$findings/run.log" | tail -n 2
done
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/fuzz/findings/)" >&2
  exit 1
fi
