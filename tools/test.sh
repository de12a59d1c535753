#!/usr/bin/env bash
# Installs what is missing, checks the format, then builds and runs every test (our own sources
# build with warnings as errors): a Release build, then a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer, then under ThreadSanitizer the engine and core suites (where the
# audio thread, the spectral worker and the settings builder meet, and where the MIDI slot switch
# meets the host's saves and restores), the editor's threaded test (the audio thread against an
# open, working editor) and the short soak through the built VST3 (a host's audio thread,
# automation, MIDI slot switches, saves and restores at once).
# Tests labelled "display" show windows or menus (the short editor soak among them): they run on a
# virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

echo "== format"
bash tools/format.sh --check

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for flavour in release asan; do
    echo "== $flavour build"
    dir=$(bash tools/build.sh "$flavour")
    echo "== $flavour tests"
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600 -LE display
    echo "== $flavour tests on a virtual display"
    xvfb-run -a -s "-noreset -screen 0 1280x1024x24" \
        ctest --test-dir "$dir" --output-on-failure --timeout 600 -L display
done

echo "== tsan build (engine and core suites, editor threads, the VST3 with the host tests)"
dir=$(bash tools/build.sh tsan kestrun_engine_tests kestrun_core_tests kestrun_editor_tests \
    kestrun_host_tests)
echo "== tsan tests"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600 -L "engine|core"
ctest --test-dir "$dir" --output-on-failure --timeout 600 -R '^EditorThreads\.'
echo "== tsan soak through the VST3"
# A host that never shows the editor: JUCE's VST3 wrapper then meets the host's calls on its own
# thread, which tests/host/juce_vst3_threads.supp names; everything else it reports fails.
TSAN_OPTIONS=${TSAN_OPTIONS}:suppressions=$PWD/tests/host/juce_vst3_threads.supp \
    ctest --test-dir "$dir" --output-on-failure --timeout 600 -L soak
