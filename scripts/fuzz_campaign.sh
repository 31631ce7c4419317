#!/usr/bin/env bash
# A long fuzz campaign. Builds the targets with coverage and UndefinedBehaviorSanitizer only (the
# AddressSanitizer allocator costs most of these targets' time), runs each target in libFuzzer's
# fork mode for the given time from its seeds and regression inputs, going on after a finding,
# then replays every finding on the AddressSanitizer build of scripts/fuzz.sh and prints one line
# per target: executions, coverage, features, corpus and findings.
#   CAMPAIGN_SECONDS (default 86400)            time per target
#   CAMPAIGN_WORKERS (default one per target)   "target=workers ...": the targets and their workers
#   CAMPAIGN_DIR     (default campaign)         corpora, findings and logs, a folder per target
#   BUILD_DIR        (default build-fuzz-campaign)
# Kept corpora are resumed by a later run with the same CAMPAIGN_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang libclang-rt-dev
seconds="${CAMPAIGN_SECONDS:-86400}"
workers="${CAMPAIGN_WORKERS:-recognition=1 header_v1=1 envelope_v2=1 content=1 template=1 setters=1 service=1}"
dir="${CAMPAIGN_DIR:-campaign}"
build="${BUILD_DIR:-build-fuzz-campaign}"
ubsan="-fsanitize=undefined -fno-sanitize-recover=undefined"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNORV_FUZZ=ON \
  -DVARNORV_TESTS=OFF -DVARNORV_BENCH=OFF "-DCMAKE_CXX_FLAGS=$ubsan" "-DCMAKE_C_FLAGS=$ubsan" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=undefined > /dev/null
cmake --build "$build" -j"$(nproc)" > /dev/null

source scripts/fuzz_dictionary.sh

for pair in $workers; do
  target="${pair%%=*}"
  work="$dir/$target"
  mkdir -p "$work/corpus" "$work/findings"
  if [ -z "$(ls -A "$work/corpus")" ]; then
    cp "$build/fuzz/seeds/$target/"* "$work/corpus/"
  fi
  corpora=("$work/corpus")
  if compgen -G "fuzz/regressions/$target/*" > /dev/null; then
    corpora+=("fuzz/regressions/$target")
  fi
  "$build/fuzz/${target}_fuzzer" -fork="${pair#*=}" -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -timeout=1 -malloc_limit_mb=256 -rss_limit_mb=1024 \
    -max_total_time="$seconds" -dict="fuzz/dict/$(dictionary "$target").dict" \
    -artifact_prefix="$work/findings/" "${corpora[@]}" > "$work/log" 2>&1 &
done
wait

# A finding of the campaign build is one only when the AddressSanitizer build shows it too; the
# replay says which do.
BUILD_DIR=build-fuzz FUZZ_TARGETS= bash scripts/fuzz.sh > /dev/null
for pair in $workers; do
  target="${pair%%=*}"
  work="$dir/$target"
  status=$(grep -E '^#[0-9]+' "$work/log" | tail -n 1 || true)
  replayed="none"
  if compgen -G "$work/findings/*" > /dev/null; then
    if build-fuzz/fuzz/"${target}"_fuzzer -timeout=1 -malloc_limit_mb=256 -runs=0 \
        "$work"/findings/* > "$work/replay.log" 2>&1; then
      replayed="all pass on the AddressSanitizer build"
    else
      replayed="some fail on the AddressSanitizer build: $work/replay.log"
    fi
  fi
  echo "$target: ${status:-no status line} | findings: $replayed"
done
