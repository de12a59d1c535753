#!/usr/bin/env bash
# The editor's cost while audio plays, as a host sees it: the process CPU of kestrun_host playing
# noise in real time through the built VST3 with the editor open on a virtual display, minus the
# same with it closed (kestrun_host play). Rows: a new instance at its defaults (800 x 600), and
# tools/all_modules_on.xml at 1920 x 1080 with each module's tab clicked. Shares of one core.
#   bash tools/editor_cpu.sh [seconds per run, default 8]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-8}
dir=$(KESTRUN_JOBS=${KESTRUN_JOBS:-4} bash tools/build.sh release kestrun_host Kestrun_VST3)
host=$dir/tools/host/kestrun_host_artefacts/Release/kestrun_host
bundle=$dir/Kestrun_artefacts/Release/VST3/Kestrun.vst3
state=tools/all_modules_on.xml

share() { "$@" --seconds "$seconds" | sed -n 's/.*share of a core //p'; }
play() { xvfb-run -a -s "-noreset -screen 0 2560x1440x24" "$host" play "$bundle" "$@"; }

printf '%-28s %8s %8s %8s\n' view closed open open-closed
row() {
    local name=$1 closed=$2
    shift 2
    local open
    open=$(share play "$@")
    printf '%-28s %8.4f %8.4f %8.4f\n' "$name" "$closed" "$open" "$(echo "$open - $closed" | bc -l)"
}
closed=$(share "$host" play "$bundle" --closed)
row "defaults 800x600" "$closed"
closed=$(share "$host" play "$bundle" --closed --state "$state")
tabs=(phase freq corr dyna shaper lfo1 lfo2)
for i in "${!tabs[@]}"; do
    at=$(echo "($i + 0.5) / 7" | bc -l)
    row "${tabs[$i]} 1920x1080" "$closed" --state "$state" --size 1920x1080 \
        --click "cv_selector@$(printf '%.4f' "$at"),0.3"
done
