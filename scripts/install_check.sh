#!/usr/bin/env bash
# Installs the library into a temporary prefix, removes the build tree, and builds and runs the
# README's minimal host against the installed tree twice: through find_package and through
# pkg-config. Then takes the source tree in with add_subdirectory, which must build the library
# and nothing of its own tests, benchmarks or examples.
#   KEEP=1   keep the temporary folder (its name is printed)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
bash scripts/deps.sh
work="$(mktemp -d "${TMPDIR:-/tmp}/varnorv-install-XXXXXX")"
if [ "${KEEP:-0}" = 1 ]; then echo "working in $work"; else trap 'rm -rf "$work"' EXIT; fi
jobs="$(nproc)"
host_src="$source_dir/examples/minimal_host.cpp"
fail() { echo "install check: $*" >&2; exit 1; }

build="$work/build"
prefix="$work/prefix"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNORV_TESTS=OFF -DVARNORV_BENCH=OFF \
      -DVARNORV_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$jobs"
cmake --install "$build" --prefix "$prefix" >/dev/null
rm -rf "$build"

libdir="$(find "$prefix" -name 'libVarnOrvLib.so.2' -printf '%h\n' -quit)"
[ -n "$libdir" ] || fail "no libVarnOrvLib.so.2 installed"
for lib in VarnOrvLib VarnOrvRestClient VarnOrvCrypt; do
  [ -L "$libdir/lib$lib.so" ] || fail "no link lib$lib.so"
  dyn="$(readelf -d "$libdir/lib$lib.so.2")"
  grep -q "Library soname: \[lib$lib.so.2\]" <<<"$dyn" || fail "lib$lib: SONAME is not lib$lib.so.2"
  grep -q 'Library runpath: \[\$ORIGIN\]' <<<"$dyn" || fail "lib$lib: RUNPATH is not \$ORIGIN"
done
if readelf -d "$libdir/libVarnOrvRestClient.so.2" | grep -q 'libVarnOrvCrypt'; then
  fail "the service client links the crypto library it does not use"
fi

# Only the public tree is installed, and each header stands on its own.
for private in crypt.h os.h; do
  [ ! -e "$prefix/include/varnorv/$private" ] || fail "private header $private installed"
done
for header in "$prefix"/include/varnorv/*.h; do
  name="$(basename "$header")"
  echo "#include \"varnorv/$name\"" |
    g++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$prefix/include" -x c++ - ||
    fail "$name does not compile alone"
done

# Route one: the CMake package.
mkdir -p "$work/cmake-host"
cp "$host_src" "$work/cmake-host/"
cat > "$work/cmake-host/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(MinimalHost CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(VarnOrvLib ${WANTED_VERSION} REQUIRED)
add_executable(minimal_host minimal_host.cpp)
target_link_libraries(minimal_host PRIVATE VarnOrvLib::VarnOrvLib)
CMAKE
cmake -S "$work/cmake-host" -B "$work/cmake-host/build" -DWANTED_VERSION=2 \
      -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-host/build"
"$work/cmake-host/build/minimal_host"
# Another major version is another ABI: the package must refuse it.
if cmake -S "$work/cmake-host" -B "$work/cmake-host/build3" -DWANTED_VERSION=3 \
         -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package(VarnOrvLib 3) accepted version 2"
fi

# Route two: pkg-config and a plain compiler line.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion varnorv)" = 2.0.0 ] || fail "varnorv.pc does not say 2.0.0"
g++ -std=c++17 -Wall -Wextra -Werror $(pkg-config --cflags varnorv) "$host_src" -o "$work/pc-host" \
    $(pkg-config --libs varnorv) -Wl,-rpath,"$(pkg-config --variable=libdir varnorv)"
"$work/pc-host"

# Route three: the source tree inside another project.
mkdir -p "$work/sub-host"
cp "$host_src" "$work/sub-host/"
cat > "$work/sub-host/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(MinimalHost CXX)
add_subdirectory("$source_dir" varnorv)
add_executable(minimal_host minimal_host.cpp)
target_link_libraries(minimal_host PRIVATE VarnOrvLib::VarnOrvLib)
CMAKE
cmake -S "$work/sub-host" -B "$work/sub-host/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets="$(cmake --build "$work/sub-host/build" --target help)"
for own in crypto_tests example_host throughput_bench; do
  if grep -qw "$own" <<<"$targets"; then fail "add_subdirectory builds $own unasked"; fi
done
cmake --build "$work/sub-host/build" -j"$jobs" --target minimal_host
"$work/sub-host/build/minimal_host"
echo "install check: the installed tree serves a host through find_package and pkg-config"
