#!/usr/bin/env bash
# Configures and builds one flavour: release (default), asan or tsan, optionally only the named
# targets. Prints the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift $(( $# > 0 ? 1 : 0 ))
targets=()
for t in "$@"; do targets+=(--target "$t"); done
case "$flavour" in
    release) dir=build/release; args=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan)    dir=build/asan;    args=(-DCMAKE_BUILD_TYPE=Debug -DKESTRUN_SANITIZE=ON) ;;
    tsan)    dir=build/tsan;    args=(-DCMAKE_BUILD_TYPE=Debug -DKESTRUN_TSAN=ON) ;;
    *) echo "build: unknown flavour '$flavour' (release, asan, tsan)" >&2; exit 2 ;;
esac

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "${KESTRUN_JOBS:-$(nproc)}" "${targets[@]}" >&2
echo "$dir"
