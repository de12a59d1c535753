#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in, and renders audio through the built
# VST3 with the hosting tool, which reports levels in and out, non-finite samples and speed.
# Usage: tools/render.sh                                  the test signal, every module on
#        tools/render.sh in.wav [out.wav] [host options...]   (paths as seen from here)
# Without arguments it makes out/test-signal.wav once and renders it with the state
# tools/all_modules_on.xml into out/kestrun-render.wav.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/tools/setup.sh"
dir=$(bash "$root/tools/build.sh" release Kestrun_VST3 kestrun_host)
# Sets kestrun_host and kestrun_vst3, as the build wrote them.
. "$root/$dir/artefacts.sh"

if [ $# -eq 0 ]; then
    mkdir -p "$root/out"
    in=$root/out/test-signal.wav
    [ -f "$in" ] || python3 "$root/tools/make_test_signal.py" "$in"
    exec "$kestrun_host" render "$kestrun_vst3" "$in" "$root/out/kestrun-render.wav" \
        --state "$root/tools/all_modules_on.xml"
fi
in=$1
shift
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
    out=$1
    shift
else
    mkdir -p "$root/out"
    out=$root/out/kestrun-render.wav
fi
exec "$kestrun_host" render "$kestrun_vst3" "$in" "$out" "$@"
