#!/usr/bin/env bash
# Checks the tree against the committed .clang-format (every tracked C++ file) and runs the checks
# of .clang-tidy, warnings as errors, on the library and its platform. Installs clang-format and
# clang-tidy when they are missing.
#   BUILD_DIR (default build-lint)   where the compile commands are configured
#   JOBS (default: the cores)         how many clang-tidy processes run at once
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v clang-format >/dev/null || missing+=(clang-format)
{ command -v clang-tidy >/dev/null && command -v run-clang-tidy >/dev/null; } || missing+=(clang-tidy)
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

# Configuring is enough: clang-tidy reads the compile commands and nothing the build generates.
build="${BUILD_DIR:-build-lint}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DVARNORV_TESTS=OFF -DVARNORV_BENCH=OFF -DVARNORV_EXAMPLES=OFF >/dev/null
mapfile -t units < <(git ls-files -- 'src/*.cpp' 'platform/*.cpp')
echo "clang-tidy: ${#units[@]} units"
run-clang-tidy -quiet -p "$build" -j "${JOBS:-$(nproc)}" "${units[@]/#/$PWD/}" >"$build/clang-tidy.log" 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E 'warning:|error:' | sort -u >&2
  echo "clang-tidy found the above; the whole output is in $build/clang-tidy.log" >&2
  exit 1
}
echo "lint: clean"
