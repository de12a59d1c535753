#!/usr/bin/env bash
# The long seeded soak of the editor through the built VST3 (tests/host/editor_soak_run.h): on a
# virtual display the host opens the editor with audio playing and sends random real input
# (clicks with every button and modifier, double clicks, drags, the wheel, keys), automation,
# state saves and loads, resizes, and closes and reopens the editor. Builds the host tests, runs
# for [minutes] of wall time (default 10) with [seed] (default: a new one), prints what was sent
# and the faults (a message thread held, non-finite output, JUCE assertions, a state that does not
# reload to the same bytes), and exits non-zero when the soak found one. KESTRUN_SOAK_BUILD=asan
# runs it in the AddressSanitizer and UndefinedBehaviorSanitizer build instead of Release: a
# sanitizer report ends the run and is printed. Run tools/setup.sh once first.
#   bash tools/editor_soak.sh [minutes] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
seed=${2:-$(( $(date +%s) % 1000000 ))}
flavour=${KESTRUN_SOAK_BUILD:-release}
if ! [[ $minutes =~ ^[0-9]+([.][0-9]+)?$ ]] || ! [[ $seed =~ ^[0-9]+$ ]]; then
    echo "usage: bash tools/editor_soak.sh [minutes] [seed]   (minutes: a number, seed: a whole number)" >&2
    exit 2
fi
case "$flavour" in
    release) config=Release ;;
    asan) config=Debug ;;
    *) echo "editor soak: KESTRUN_SOAK_BUILD is release or asan, not '$flavour'" >&2; exit 2 ;;
esac

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

dir=$(bash tools/build.sh "$flavour" kestrun_host_tests)
again="${KESTRUN_SOAK_BUILD:+KESTRUN_SOAK_BUILD=$flavour }bash tools/editor_soak.sh $minutes $seed"
echo "== editor soak ($flavour): $minutes min of wall time, seed $seed (again: $again)"
# A screen larger than the editor's largest size, so drags can end outside the window anywhere.
status=0
KESTRUN_SOAK_MINUTES=$minutes KESTRUN_SOAK_SEED=$seed \
    xvfb-run -a -s "-noreset -screen 0 1920x1200x24" \
    "$dir/tests/host/kestrun_host_tests_artefacts/$config/kestrun_host_tests" \
    --gtest_filter='EditorSoakDisplay.*' || status=$?
case $status in
    0) ;;
    1) echo "== editor soak: faults found (the figures above name each with its step): $again" >&2 ;;
    *) echo "== editor soak: the run ended abnormally (exit $status): a sanitizer report, a crash or a message thread that never came back, printed above; again: $again" >&2 ;;
esac
exit $status
