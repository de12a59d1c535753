#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in, and renders a test signal through
# the built VST3 with the hosting tool.  Usage: tools/render.sh [in.wav [out.wav [host options...]]]
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
dir=$(bash tools/build.sh release)
host="$dir/tools/host/kestrun_host_artefacts/Release/kestrun_host"
bundle="$dir/Kestrun_artefacts/Release/VST3/Kestrun.vst3"

mkdir -p out
in=${1:-out/test-signal.wav}
out=${2:-out/kestrun-render.wav}
shift $(( $# > 2 ? 2 : $# ))
if [ ! -f "$in" ]; then
    python3 tools/make_test_signal.py "$in"
fi
"$host" render "$bundle" "$in" "$out" "$@"
