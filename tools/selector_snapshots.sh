#!/usr/bin/env bash
# The module selector's pictures in docs/selector/: the editor and the selector alone at the
# smallest and largest sizes, for a new instance and for a state with modules on at various
# amounts (rendered through the built VST3, then loaded), and every option menu's items side by
# side (painted by the editor tests).  Usage: tools/selector_snapshots.sh [out folder]
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
dir=$(bash tools/build.sh release Kestrun_VST3 kestrun_host kestrun_editor_tests)
host="$dir/tools/host/kestrun_host_artefacts/Release/kestrun_host"
bundle="$dir/Kestrun_artefacts/Release/VST3/Kestrun.vst3"
out=${1:-docs/selector}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 tools/make_test_signal.py "$work/in.wav"
"$host" render "$bundle" "$work/in.wav" "$work/out.wav" \
    --param cv_phase_on=1 cv_phase_dw=0.35 cv_corr_on=1 cv_corr_dw=0.6 cv_dyna_on=1 \
    cv_dyna_dw=0.85 cv_shaper_on=1 cv_shaper_dw=0.5 cv_lfo2_on=1 cv_lfo2_dw=0.2 global_dw=0.8 \
    --save-state "$work/modules.state" >/dev/null

shoot() {
    xvfb-run -a -s "-noreset -screen 0 2560x1440x24" "$host" snapshot "$bundle" "$@" >/dev/null
}
for size in 599x599 1920x1080; do
    shoot "$out/new-$size.png" --size "$size"
    shoot "$out/selector-new-$size.png" --size "$size" --component cv_selector
    shoot "$out/modules-$size.png" --size "$size" --state "$work/modules.state"
    shoot "$out/selector-modules-$size.png" --size "$size" --state "$work/modules.state" \
        --component cv_selector
done
KESTRUN_SNAPSHOT_DIR="$out" "$dir/tests/kestrun_editor_tests" \
    --gtest_filter='OptionMenusTest.EveryMenuPaintsItsItemsInOnePicture' >/dev/null
ls "$out"
