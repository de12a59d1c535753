#!/usr/bin/env bash
# The README's picture: installs what is missing, builds the plug-in and the hosting tool, and
# takes the editor through the built VST3 on a virtual display.
# Usage: tools/screenshot.sh                       docs/editor.png: every module on, the test
#                                                  signal played through first (the scope shows it)
#        tools/screenshot.sh out.png [options...]  a new instance, or what the snapshot options say
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
dir=$(bash tools/build.sh release Kestrun_VST3 kestrun_host)
# Sets kestrun_host and kestrun_vst3, as the build wrote them.
. "$dir/artefacts.sh"

if [ $# -eq 0 ]; then
    out=docs/editor.png
    mkdir -p out
    [ -f out/test-signal.wav ] || python3 tools/make_test_signal.py out/test-signal.wav
    set -- --state tools/all_modules_on.xml --input out/test-signal.wav --size 1600x900 --frames 30
else
    out=$1
    shift
fi
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-noreset -screen 0 1920x1200x24" "$kestrun_host" snapshot "$kestrun_vst3" "$out" "$@"
