#!/usr/bin/env bash
# Pictures of the editor with a menu open, in docs/menus/: each menu is opened by a real click
# through the display on the built VST3's editor (kestrun_host snapshot --click), so they show
# the menus as a user meets them inside a host. Usage: tools/menu_snapshots.sh [out folder]
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
dir=$(bash tools/build.sh release Kestrun_VST3 kestrun_host)
. "$dir/artefacts.sh"
out=${1:-docs/menus}
mkdir -p "$out"

shoot() {
    local name=$1
    shift
    xvfb-run -a -s "-noreset -screen 0 1920x1200x24" "$kestrun_host" snapshot "$kestrun_vst3" \
        "$out/$name.png" "$@" >/dev/null
}
# The toolbar's Setup box, the Dynamics tab's menu icon, and a middle click in the curve editor.
shoot setup --click toolbar@0.2,0.5
shoot dynamics-options --click cv_selector@0.44,0.3
shoot curve --click cv_editor@0.5,0.5 --button middle
ls "$out"
