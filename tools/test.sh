#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a Release build, then a Debug build
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for flavour in release asan; do
    echo "== $flavour build"
    dir=$(bash tools/build.sh "$flavour")
    echo "== $flavour tests"
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
done
