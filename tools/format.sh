#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format.
# Usage: tools/format.sh            rewrite every file that differs, in place
#        tools/format.sh --check    change nothing; list the files that differ and fail if any do
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
    "") ;;
    --check) check=1 ;;
    *) echo "format: unknown argument '$1' (give nothing, or --check)" >&2; exit 2 ;;
esac

command -v clang-format >/dev/null || { echo "format: clang-format is missing: run bash tools/setup.sh" >&2; exit 1; }

folders=(basics core engine kit editor tests bench tools)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Tracked and new files alike, never what a build generated.
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
        "${folders[@]/%//*.cpp}" "${folders[@]/%//*.h}")
else
    mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
# A file deleted in the work tree but still in the index is not there to format.
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
[ ${#existing[@]} -gt 0 ] || { echo "format: no C++ files found under ${folders[*]}" >&2; exit 1; }

if [ $check -eq 0 ]; then
    clang-format -i "${existing[@]}"
    exit 0
fi

# One run over every file; each difference is reported as "<file>:<line>:<col>: error: ...".
report=$(clang-format --dry-run --Werror "${existing[@]}" 2>&1) || true
mapfile -t differing < <(grep -o '^[^:]*:[0-9]*:[0-9]*: error: code should be clang-formatted' \
    <<<"$report" | cut -d: -f1 | sort -u)
if [ ${#differing[@]} -eq 0 ] && [ -n "$report" ]; then
    echo "$report" >&2
    exit 1
fi
if [ ${#differing[@]} -gt 0 ]; then
    echo "format: ${#differing[@]} of ${#existing[@]} files differ from .clang-format:" >&2
    printf '  %s\n' "${differing[@]}" >&2
    echo "format: run bash tools/format.sh to fix them" >&2
    exit 1
fi
echo "format: ${#existing[@]} files match .clang-format"
