#!/usr/bin/env bash
# The README's picture: installs what is missing, builds the plug-in and the hosting tool, and
# takes a new instance's editor through the built VST3 on a virtual display.
# Usage: tools/screenshot.sh [out.png [snapshot options...]]   (default docs/editor.png)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
dir=$(bash tools/build.sh release Kestrun_VST3 kestrun_host)
# Sets kestrun_host and kestrun_vst3, as the build wrote them.
. "$dir/artefacts.sh"

out=${1:-docs/editor.png}
shift $(( $# > 0 ? 1 : 0 ))
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-noreset -screen 0 1920x1200x24" "$kestrun_host" snapshot "$kestrun_vst3" "$out" "$@"
