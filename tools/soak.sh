#!/usr/bin/env bash
# The long seeded soak through the built VST3 (tests/host/soak_run.h): random automation, block
# sizes, sample rates, MIDI slot switches and state saves and restores while blocks run, every
# module in focus in turn. Builds the host tests, runs for [minutes] of wall time (default 10)
# with [seed] (default: a new one), prints the figures, and exits non-zero when the soak found a
# fault. KESTRUN_SOAK_BUILD=asan or tsan runs it in that sanitizer build instead of Release
# (under tsan every data race it meets is reported too). Run tools/setup.sh once first.
#   bash tools/soak.sh [minutes] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
seed=${2:-$(( $(date +%s) % 1000000 ))}
flavour=${KESTRUN_SOAK_BUILD:-release}
if ! [[ $minutes =~ ^[0-9]+([.][0-9]+)?$ ]] || ! [[ $seed =~ ^[0-9]+$ ]]; then
    echo "usage: bash tools/soak.sh [minutes] [seed]   (minutes: a number, seed: a whole number)" >&2
    exit 2
fi
case "$flavour" in
    release) config=Release ;;
    asan|tsan) config=Debug ;;
    *) echo "soak: KESTRUN_SOAK_BUILD is release, asan or tsan, not '$flavour'" >&2; exit 2 ;;
esac

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The soak drives the plug-in as a host that never shows its editor: JUCE's VST3 wrapper then
# meets the host's calls on its own thread (tests/host/juce_vst3_threads.supp says where).
export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1:suppressions=$PWD/tests/host/juce_vst3_threads.supp}

dir=$(bash tools/build.sh "$flavour" kestrun_host_tests)
again="${KESTRUN_SOAK_BUILD:+KESTRUN_SOAK_BUILD=$flavour }bash tools/soak.sh $minutes $seed"
echo "== soak ($flavour): $minutes min of wall time, seed $seed (again: $again)"
KESTRUN_SOAK_MINUTES=$minutes KESTRUN_SOAK_SEED=$seed \
    "$dir/tests/host/kestrun_host_tests_artefacts/$config/kestrun_host_tests" \
    --gtest_filter='HostedSoak.*'
