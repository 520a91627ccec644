#!/usr/bin/env bash
# Sorts and shuffles the same files with GNU sort / shuf and with the line
# list, in one run, and prints the ratios against their targets.
#   bench/compare.sh [BUILD_DIR] [MEGABYTES]   (default: build-bench/, the bench preset)
# Only Sort and Shuffle of the line list are timed; the tools' times include
# their reading and writing, which is what a user waits for with them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-}
megabytes=${2:-100}
if [[ -z $build ]]; then
  . scripts/deps.sh
  build=$(build_rowsmith bench)
fi
tool=$build/bench/lines_compare
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { # run a command, print its wall time in seconds
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'
}
field() { awk -v k="$1" '$1 == k { print $2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

"$tool" mixed "$work/mixed.txt" "$megabytes"
"$tool" equal "$work/equal.txt" 1000000
printf 'mixed: %s bytes, %s lines\n' "$(stat -c %s "$work/mixed.txt")" "$(wc -l < "$work/mixed.txt")"

report() { # name ours theirs target
  printf '%-22s ours %8.4f s   tool %8.4f s   ratio %6.3fx   (target <= %sx)\n' "$1" "$2" "$3" "$(ratio "$2" "$3")" "$4"
}

gnu_sort=$(LC_ALL=C seconds sort "$work/mixed.txt" -o "$work/gnu.txt")
ours=$("$tool" sort "$work/mixed.txt" "$work/ours.txt")
if cmp -s "$work/gnu.txt" "$work/ours.txt"; then same=identical; else same=DIFFERENT; fi
printf 'load (decode + split): %s s; free: %s s; sorted output %s to sort'"'"'s\n' \
  "$(field load <<<"$ours")" "$(field free <<<"$ours")" "$same"
report "sort 100 MB mixed" "$(field sort <<<"$ours")" "$gnu_sort" 0.4

gnu_equal=$(LC_ALL=C seconds sort "$work/equal.txt" -o "$work/gnu-equal.txt")
ours_equal=$("$tool" sort "$work/equal.txt")
report "sort 1M identical" "$(field sort <<<"$ours_equal")" "$gnu_equal" 1.0

shuf_time=$(seconds shuf "$work/mixed.txt" -o "$work/shuf.txt")
ours_shuffle=$("$tool" shuffle "$work/mixed.txt")
report "shuffle 100 MB mixed" "$(field shuffle <<<"$ours_shuffle")" "$shuf_time" 0.02
