#!/usr/bin/env bash
# The long seeded soak through the built VST3 (tests/host/soak_run.h): random automation, block
# sizes, sample rates, MIDI slot switches and state saves and restores while blocks run, every
# module in focus in turn. Builds the Release host tests, runs for [minutes] of wall time
# (default 10) with [seed] (default: a new one), prints the figures, and exits non-zero when the
# soak found a fault. Run tools/setup.sh once first on a new machine.
#   bash tools/soak.sh [minutes] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
seed=${2:-$(( $(date +%s) % 1000000 ))}
if ! [[ $minutes =~ ^[0-9]+([.][0-9]+)?$ ]] || ! [[ $seed =~ ^[0-9]+$ ]]; then
    echo "usage: bash tools/soak.sh [minutes] [seed]   (minutes: a number, seed: a whole number)" >&2
    exit 2
fi

dir=$(bash tools/build.sh release kestrun_host_tests)
echo "== soak: $minutes min of wall time, seed $seed (again: bash tools/soak.sh $minutes $seed)"
KESTRUN_SOAK_MINUTES=$minutes KESTRUN_SOAK_SEED=$seed \
    "$dir/tests/host/kestrun_host_tests_artefacts/Release/kestrun_host_tests" \
    --gtest_filter='HostedSoak.*'
