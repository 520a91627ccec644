#!/usr/bin/env bash
# What following and being able to cancel long work costs: the open, sort and
# save rows of bench/run.sh timed with this tree's bigfile (which counts its
# work on a progress that another thread reads, as under the window) and with
# the bigfile of a reference tree without that machinery, built the same way
# and run in turns on the same file in the same run. Prints the fastest and
# the median run of each, and the overhead of each row (target: under 2 %).
# Other work on the machine only ever adds time, so the fastest of many runs
# is the steadier figure and the verdict is taken on it; the medians are
# shown beside it.
#
#   bench/progress_overhead.sh [REF] [MEGABYTES] [REPS] [ROWS]
#
#   REF        the reference commit (default: the last commit before the
#              progress machinery came in)
#   MEGABYTES  size of the generated mixed-text file (default 300)
#   REPS       runs of each row and each build (default 15); the two builds
#              take turns, so that a busy machine slows both alike
#   ROWS       which rows (default "open sort sortdesc save")
#
# The reference tree is exported with git archive and built in
# build-bench-ref/ (Release, the bench preset's settings).
set -euo pipefail
cd "$(dirname "$0")/.."
ref=${1:-ef2ab7d1be10c29630e85df502c136eb43fe8b15}
megabytes=${2:-300}
reps=${3:-15}
rows=${4:-open sort sortdesc save}

# shellcheck source=../scripts/deps.sh
source scripts/deps.sh
ensure_packages "${RS_BUILD_PKGS[@]}" libbenchmark-dev
ours=build-bench
[[ -f $ours/build.ninja ]] || cmake --preset bench >/dev/null
cmake --build "$ours" -j2 --target bigfile >/dev/null

refsrc=build-bench-ref/src
refbuild=build-bench-ref/build
if [[ ! -f build-bench-ref/commit || $(cat build-bench-ref/commit) != "$(git rev-parse "$ref")" ]]; then
  rm -rf build-bench-ref
  mkdir -p "$refsrc"
  git archive "$ref" | tar -x -C "$refsrc"
  git rev-parse "$ref" >build-bench-ref/commit
fi
[[ -f $refbuild/build.ninja ]] ||
  cmake -S "$refsrc" -B "$refbuild" -G Ninja -DCMAKE_BUILD_TYPE=Release -DROWSMITH_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$refbuild" -j2 --target bigfile >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/rowsmith-overhead.XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/mixed.txt
"$ours/bench/bigfile" gen "$file" "$megabytes"
cat "$file" >/dev/null
printf '%s MB mixed text: %s bytes, %s lines; %s runs of each\n' "$megabytes" "$(stat -c %s "$file")" \
  "$(wc -l <"$file")" "$reps"

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", v[int((NR + 1) / 2)] }'; }
fastest() { tr ' ' '\n' | grep -v '^$' | sort -g | head -1; }
field() { awk -v k="$1" '$1 == k { print $2; exit }'; }

# row NAME FIELD ARGS...: REPS turns of the reference and ours.
row() {
  local name=$1 key=$2 i r o refs=() ourss=()
  shift 2
  for ((i = 0; i < reps; i++)); do
    # Each goes first every other turn: a run can leave work behind for the
    # next (a replaced file to free, pages to write back).
    if ((i % 2 == 0)); then
      r=$("$refbuild/bench/bigfile" "$@" | field "$key")
      o=$("$ours/bench/bigfile" "$@" | field "$key")
    else
      o=$("$ours/bench/bigfile" "$@" | field "$key")
      r=$("$refbuild/bench/bigfile" "$@" | field "$key")
    fi
    refs+=("$r")
    ourss+=("$o")
  done
  local rmin omin rmed omed
  rmin=$(echo "${refs[*]}" | fastest)
  omin=$(echo "${ourss[*]}" | fastest)
  rmed=$(echo "${refs[*]}" | median)
  omed=$(echo "${ourss[*]}" | median)
  awk -v n="$name" -v r="$rmin" -v o="$omin" -v rm="$rmed" -v om="$omed" 'BEGIN {
    d = (o - r) / r * 100
    dm = (om - rm) / rm * 100
    printf "%-24s fastest: reference %7.4f s, with progress %7.4f s, overhead %+6.2f %% %s   median: %7.4f s, %7.4f s, %+6.2f %%\n",
      n, r, o, d, (d < 2 ? "PASS" : "FAIL"), rm, om, dm
  }'
}

for r in $rows; do
  case $r in
  open) row "open" open open "$file" ;;
  sort) row "sort ascending, mode 0" sort sort "$file" ;;
  sortdesc) row "sort descending, mode 0" sort sort "$file" desc ;;
  save) row "save (with fsync)" save save "$file" "$work/out.txt" ;;
  *) echo "unknown row $r" >&2 ;;
  esac
done
