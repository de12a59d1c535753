#!/usr/bin/env bash
# Instructions per audio second of one plug-in instance, counted by valgrind's callgrind while
# the hosting tool renders 48 kHz stereo noise through the built VST3 in 512-sample blocks with
# the transport playing: first a new instance at its defaults, then (when given) an instance
# loaded from a state file and/or set by parameters. Installs valgrind when it is missing.
#
#   bash tools/profile.sh [--state file] [--param id=value ...] [--seconds S] [--top N]
#
# Counted: everything inside the plug-in's processBlock (the audio thread) and everything on
# the plug-in's own threads (the spectral worker, the settings builder, the processor's timer).
# The hosting tool's own loop (reading and writing files, filling blocks, pumping messages) is
# measured as the rest of the process and left out. One-time costs (loading, preparing, the
# first blocks, applying FFT settings) are removed by rendering 1 s and 1 + S s of audio
# (S = 2 by default) and dividing the difference by S. The top functions are the difference
# of the two runs too, as shares of the plug-in's instructions.
# Spin loops of the parallel hop hand-off are counted as executed under valgrind, which
# serialises threads: at stereo settings with FFT sizes of 2048 and above the figure includes
# them and varies a little from run to run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=2
top=15
state=""
params=()
while [ $# -gt 0 ]; do
    case "$1" in
        --state) state=$(realpath "$2"); shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --top) top=$2; shift 2 ;;
        --param)
            shift
            while [ $# -gt 0 ] && [[ $1 == *=* ]]; do params+=("$1"); shift; done ;;
        -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "profile: unknown argument '$1' (--state, --param, --seconds, --top)" >&2; exit 2 ;;
    esac
done
if ! [[ $seconds =~ ^[0-9]+([.][0-9]+)?$ ]] || ! [[ $top =~ ^[0-9]+$ ]]; then
    echo "profile: --seconds takes a number, --top a whole number" >&2
    exit 2
fi

bash tools/setup.sh
if ! command -v valgrind >/dev/null || ! command -v callgrind_annotate >/dev/null; then
    as_root=()
    [ "$(id -u)" != 0 ] && as_root=(sudo)
    echo "profile: installing valgrind"
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends valgrind >/dev/null
fi

dir=$(bash tools/build.sh release Kestrun_VST3 kestrun_host)
host="$PWD/$dir/tools/host/kestrun_host_artefacts/Release/kestrun_host"
bundle="$PWD/$dir/Kestrun_artefacts/Release/VST3/Kestrun.vst3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$seconds" <<'EOF'
import random, struct, sys, wave
work, extra = sys.argv[1], float(sys.argv[2])
rng = random.Random(17)
for name, secs in (("short", 1.0), ("long", 1.0 + extra)):
    frames = bytearray()
    for _ in range(int(round(48000 * secs))):
        frames += struct.pack("<hh", int(9000 * (rng.random() * 2 - 1)), int(9000 * (rng.random() * 2 - 1)))
    with wave.open(f"{work}/{name}.wav", "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000); w.writeframes(bytes(frames))
EOF

# Functions whose whole run belongs to the plug-in; collection is switched on inside them only.
toggles=(
    'juce::JuceVST3Component::process(Steinberg::Vst::ProcessData&)'
    'PARALLEL_PAIR::workerLoop()'
    'STFT_ENGINE::builderLoop()'
    'KestrunAudioProcessor::timerCallback()'
)
callgrind_args=(--tool=callgrind --fair-sched=yes --collect-atstart=no)
for t in "${toggles[@]}"; do callgrind_args+=("--toggle-collect=$t"); done
# A renamed function would silently drop out of the count: name the ones the bundle lacks (a
# build without that thread or timer has nothing to count there).
if command -v nm >/dev/null; then
    symbols=$(nm -C "$bundle/Contents/x86_64-linux/Kestrun.so" 2>/dev/null || true)
    for t in "${toggles[@]}"; do
        grep -qF " $t" <<<"$symbols" || echo "profile: $t is not in the bundle: not counted" >&2
    done
fi

# run <label> <short|long> <whole: yes|no> [host options...]: the plug-in's counts into
# $work/<label>-<length>.out and, with whole=yes, the whole process's (the hosting tool's loop
# included) into $work/<label>-<length>.all. The tool's loop does not depend on the plug-in's
# settings, so it is measured once, at the defaults.
run() {
    local label=$1 length=$2 whole=$3
    shift 3
    valgrind "${callgrind_args[@]}" --callgrind-out-file="$work/$label-$length.cg" \
        "$host" render "$bundle" "$work/$length.wav" "$work/$label-$length.wav" --rate 48000 \
        --block 512 "$@" >"$work/$label-$length.log" 2>&1 ||
        { cat "$work/$label-$length.log" >&2; exit 1; }
    callgrind_annotate --threshold=100 --auto=no --show-percs=no "$work/$label-$length.cg" \
        >"$work/$label-$length.out"
    [ "$whole" = yes ] || return 0
    valgrind --tool=callgrind --fair-sched=yes --callgrind-out-file="$work/$label-$length.cga" \
        "$host" render "$bundle" "$work/$length.wav" "$work/$label-$length.wav" --rate 48000 \
        --block 512 "$@" >/dev/null 2>&1
    callgrind_annotate --threshold=100 --auto=no --show-percs=no "$work/$label-$length.cga" \
        >"$work/$label-$length.all"
}

report() {
    local label=$1 title=$2
    python3 - "$work/$label" "$seconds" "$top" "$title" <<'EOF'
import re, sys
prefix, seconds, top, title = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]

def parse(path):
    total, functions = 0, {}
    for line in open(path):
        m = re.match(r"\s*([\d,]+)\s+\(?.*PROGRAM TOTALS", line)
        if m:
            total = int(m.group(1).replace(",", ""))
            continue
        m = re.match(r"\s*([\d,]+)\s+(\S.*)$", line)
        if m and ":" in m.group(2):
            name = m.group(2).split(":", 1)[1]
            name = re.sub(r" \[(?:.*/)?([^/\]]+)\]$", r" [\1]", name)
            functions[name] = functions.get(name, 0) + int(m.group(1).replace(",", ""))
    return total, functions

short_total, short_fn = parse(prefix + "-short.out")
long_total, long_fn = parse(prefix + "-long.out")
plugin = (long_total - short_total) / seconds
print(f"\n== {title}")
print(f"plug-in:           {plugin / 1e6:10.1f} M instructions per audio second (all its threads)")
try:
    whole = (parse(prefix + "-long.all")[0] - parse(prefix + "-short.all")[0]) / seconds
    print(f"hosting tool loop: {(whole - plugin) / 1e6:10.1f} M per audio second (measured, left out)")
except FileNotFoundError:
    pass
diff = sorted(((long_fn.get(k, 0) - short_fn.get(k, 0), k) for k in long_fn), reverse=True)
print(f"top functions (share of the plug-in's instructions):")
for count, name in diff[:top]:
    if count <= 0:
        break
    print(f"  {100.0 * count / (plugin * seconds):5.1f} %  {count / seconds / 1e6:8.2f} M/s  {name[:100]}")
EOF
}

run defaults short yes
run defaults long yes
report defaults "a new instance at its defaults"

if [ -n "$state" ] || [ ${#params[@]} -gt 0 ]; then
    extra=()
    [ -n "$state" ] && extra+=(--state "$state")
    [ ${#params[@]} -gt 0 ] && extra+=(--param "${params[@]}")
    run given short no "${extra[@]}"
    run given long no "${extra[@]}"
    report given "the given state${state:+ ($(basename "$state"))}${params:+ with ${params[*]}}"
fi
