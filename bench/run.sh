#!/usr/bin/env bash
# Big-file benchmark: open, sort, shuffle, search, save, close, memory,
# repaint and start-up, each against the tools people reach for, measured in
# the same run on the same generated files (mixed text, and Japanese text);
# the largest file that opens within a memory limit, beside vim; and the Edit
# prompt on lines of 1 MB and 10 MB. Prints medians, ratios, targets and
# PASS/FAIL.
#
#   bench/run.sh [BUILD_DIR]     (default: build-bench/, the bench preset)
#
# Environment:
#   RS_BENCH_SIZES   sizes in MB to test (default "100 1000"; empty: none)
#   RS_BENCH_REPS    runs per measurement for sizes below 1000 MB (default 5)
#   RS_BENCH_BIGREPS runs per measurement from 1000 MB on (default 1)
#   RS_BENCH_TMP     folder for the generated files (default: a new folder in
#                    $TMPDIR or /tmp; removed at the end)
#   RS_BENCH_LIMIT_MB  largest file size tried under the memory limit (default
#                    6000; 0 skips that row, which needs root and the cgroup
#                    v1 memory controller)
#   RS_BENCH_DISK_MB size in MB of the files larger than the memory (default
#                    8000, under a limit of 2 GiB; then a file of twice that
#                    size under 4 GiB); 0 skips that section, which needs root,
#                    the cgroup v1 memory controller and about 6 times the
#                    size in free disk
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-}
sizes=${RS_BENCH_SIZES-100 1000}
reps_small=${RS_BENCH_REPS:-5}
reps_big=${RS_BENCH_BIGREPS:-1}
limit_max_mb=${RS_BENCH_LIMIT_MB:-6000}
disk_mb=${RS_BENCH_DISK_MB:-8000}

# shellcheck source=../scripts/deps.sh
source scripts/deps.sh
ensure_packages vim coreutils sed grep
ensure_packages "${RS_BUILD_PKGS[@]}" libbenchmark-dev
if [[ -z $build ]]; then
  build=$(build_rowsmith bench)
else
  [[ -f $build/build.ninja ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  cmake "$build" -DROWSMITH_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target bigfile bigfile_view >/dev/null
fi
tool=$build/bench/bigfile
view=$build/bench/bigfile_view

work=$(mktemp -d "${RS_BENCH_TMP:-${TMPDIR:-/tmp}}/rowsmith-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
needle='zqxj-no-such-text'
fails=0
rows=()

# ---- helpers ---------------------------------------------------------------
now() { date +%s%N; }
# Wall time of a command in seconds (its output discarded).
wall() {
  local a b
  a=$(now)
  "$@" >/dev/null 2>&1 || true
  b=$(now)
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", v[int((NR + 1) / 2)] }'; }
# Median wall time of REPS runs of a command.
wall_median() {
  local i out=()
  for ((i = 0; i < reps; i++)); do out+=("$(wall "$@")"); done
  echo "${out[*]}" | median
}
# Median of field KEY printed by REPS runs of a command.
field_median() {
  local key=$1 i out=()
  shift
  for ((i = 0; i < reps; i++)); do
    out+=("$("$@" | awk -v k="$key" '$1 == k { print $2; exit }')")
  done
  echo "${out[*]}" | median
}
# save_after ORDER FILE OUT: saves of FILE's lines in file order and after
# ORDER (sorted or shuffled), in turns; prints the median save times of both
# and the median time until the progress first moved in the second. A save
# ends with an fsync, whose time varies from one save to the next by more
# than the difference measured here, so this row takes at least 7 turns,
# also at sizes that take one run elsewhere.
save_after() {
  local order=$1 i plain=() after=() first=() o turns=$((reps < 7 ? 7 : reps))
  shift
  for ((i = 0; i < turns; i++)); do
    plain+=("$("$tool" save "$@" | awk '$1 == "save" { print $2 }')")
    o=$("$tool" save "$@" "$order")
    after+=("$(awk '$1 == "save" { print $2 }' <<<"$o")")
    first+=("$(awk '$1 == "first_move" { print $2 }' <<<"$o")")
  done
  echo "$(echo "${plain[*]}" | median) $(echo "${after[*]}" | median) $(echo "${first[*]}" | median)"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "inf" }'; }
# row NAME OURS REF_NAME REF VALUE TARGET: VALUE (a ratio or an absolute
# figure) must not exceed TARGET.
row() {
  local verdict=PASS
  if ! awk -v v="$5" -v t="$6" 'BEGIN { exit !(v <= t) }'; then
    verdict=FAIL
    fails=$((fails + 1))
  fi
  rows+=("$(printf '%-34s %10s  %-22s %10s  %8s  <= %-6s %s' "$1" "$2" "$3" "$4" "$5" "$6" "$verdict")")
  printf '%s\n' "${rows[-1]}"
}
# info NAME OURS REF_NAME REF: a figure shown without a target.
info() {
  rows+=("$(printf '%-34s %10s  %-22s %10s  %8s' "$1" "$2" "$3" "$4" "$(ratio "$2" "$4")")")
  printf '%s\n' "${rows[-1]}"
}
header() {
  rows+=("" "== $1")
  printf '\n== %s\n' "$1"
}

printf '%-34s %10s  %-22s %10s  %8s  %-9s %s\n' "measurement" "ours (s)" "reference" "ref (s)" "ratio" "target" "verdict"

for mb in $sizes; do
  if ((mb >= 1000)); then reps=$reps_big; else reps=$reps_small; fi
  file=$work/mixed-$mb.txt
  out=$work/out-$mb.txt
  "$tool" gen "$file" "$mb"
  # Written to disk before anything is timed, so that the writing back of the
  # new file does not fall into the first measurement (ours).
  sync "$file"
  cat "$file" >/dev/null # warm cache for everybody
  lines=$(wc -l <"$file")
  header "$mb MB mixed text: $(stat -c %s "$file") bytes, $lines lines, $reps run(s) each"

  # open (once untimed first, so that the memory it takes is the memory the
  # system has just had back, as on a second open; the first open is the row
  # after these)
  "$tool" open "$file" >/dev/null
  ours=$(field_median open "$tool" open "$file")
  vim_t=$(wall_median vim -u NONE -N -n -es -c 'q!' "$file")
  memchr_t=$(wall_median "$tool" memchr "$file")
  row "open" "$ours" "vim open+quit" "$vim_t" "$(ratio "$ours" "$vim_t")" 0.5
  row "open" "$ours" "read+memchr" "$memchr_t" "$(ratio "$ours" "$memchr_t")" 0.7
  wc_t=$(wall_median wc -l "$file")
  row "open" "$ours" "wc -l" "$wc_t" "$(ratio "$ours" "$wc_t")" 1.5
  # The first open after another program has read the file (root only: the
  # page cache is dropped first, and the freed memory left alone for a few
  # seconds). Its memory is then new to the system, which may take long to
  # give it (a virtual machine that has handed freed memory back to its
  # host): the row beside it times that alone, the same way.
  if [[ -w /proc/sys/vm/drop_caches ]]; then
    first_open() {
      sync
      echo 3 >/proc/sys/vm/drop_caches
      sleep 6
      cat "$file" >/dev/null
      "$tool" "$@" | awk '{ print $2; exit }'
    }
    first=$(first_open open "$file")
    fresh=$(first_open fresh "$file")
    row "first open after another reader" "$first" "wc -l" "$wc_t" "$(ratio "$first" "$wc_t")" 1.5
    info "  new memory of the file's size" "$fresh" "wc -l" "$wc_t"
  fi

  # memory
  peak=$(field_median peak "$tool" open "$file")
  held=$(field_median held "$tool" open "$file")
  row "memory peak while opening (B/B)" "-" "-" "-" "$peak" 1.3
  row "memory held after opening (B/B)" "-" "-" "-" "$held" 1.3

  # sort
  gnu=$(LC_ALL=C wall_median sort "$file" -o "$out")
  ours=$(field_median sort "$tool" sort "$file")
  row "sort ascending, mode 0" "$ours" "LC_ALL=C sort" "$gnu" "$(ratio "$ours" "$gnu")" 0.35
  gnu=$(LC_ALL=C wall_median sort -r "$file" -o "$out")
  ours=$(field_median sort "$tool" sort "$file" desc)
  row "sort descending, mode 0" "$ours" "LC_ALL=C sort -r" "$gnu" "$(ratio "$ours" "$gnu")" 0.35

  # shuffle
  shuf_t=$(wall_median shuf "$file" -o "$out")
  ours=$(field_median shuffle "$tool" shuffle "$file")
  row "shuffle" "$ours" "shuf" "$shuf_t" "$(ratio "$ours" "$shuf_t")" 0.02

  # search without a match
  grep_t=$(LC_ALL=C wall_median grep -F -c "$needle" "$file")
  ours=$(field_median search "$tool" search "$file" "$needle")
  row "search, no match" "$ours" "grep -F -c" "$grep_t" "$(ratio "$ours" "$grep_t")" 0.4

  # save
  # The fair reference writes and syncs as the save does; the row against a
  # sed that never syncs stays beside it for one release, so the change shows.
  sed_sync_t=$(wall_median sh -c 'sed "s/\$/\r/" "$1" >"$2" && sync "$2"' sh "$file" "$out")
  sed_t=$(wall_median sh -c 'sed "s/\$/\r/" "$1" >"$2"' sh "$file" "$out")
  ours=$(field_median save "$tool" save "$file" "$out")
  row "save (with fsync)" "$ours" "sed 's/\$/\\r/' + sync" "$sed_sync_t" "$(ratio "$ours" "$sed_sync_t")" 0.8
  row "save (with fsync)" "$ours" "sed, no sync (old row)" "$sed_t" "$(ratio "$ours" "$sed_t")" 0.8
  row "save (with fsync)" "$ours" "read+memchr" "$memchr_t" "$(ratio "$ours" "$memchr_t")" 1.3

  # save after a reorder: the lines lie anywhere in memory, and cost no more
  # than a save of the same lines in file order (measured in turns with it);
  # the progress moves within the first second.
  for order in sorted shuffled; do
    read -r plain after first < <(save_after "$order" "$file" "$out")
    name=$([[ $order == sorted ]] && echo "save after Sort" || echo "save after Shuffle")
    row "$name" "$after" "save in file order" "$plain" "$(ratio "$after" "$plain")" 1.3
    row "$name: progress (s)" "$first" "-" "-" "$first" 1.0
  done

  # open + sort + save
  gnu=$(LC_ALL=C wall_median sort "$file" -o "$out")
  ours=$(field_median all "$tool" all "$file" "$out.ours")
  if ((mb >= 1000)); then target=0.6; else target=0.7; fi
  row "open + sort + save" "$ours" "LC_ALL=C sort" "$gnu" "$(ratio "$ours" "$gnu")" "$target"
  # The saved lines are sort's lines: CR LF between them, none after the last,
  # and first the empty line that follows the file's final LF.
  if (tr -d '\r' <"$out.ours"; echo) | tail -n +2 | cmp -s - "$out"; then
    echo "   (saved sorted file identical to sort's output, up to CR LF)"
  else
    echo "   WARNING: saved sorted file differs from sort's output"
    fails=$((fails + 1))
  fi
  rm -f "$out.ours"

  # close / New
  ours=$(field_median close "$tool" close "$file")
  row "close / New (s)" "$ours" "-" "-" "$ours" 0.1

  # an edit in the middle: insert, set, delete, swap, push, move to the top
  ours=$(field_median edit "$tool" edit "$file")
  row "slowest edit in the middle (s)" "$ours" "-" "-" "$ours" 0.1

  # start-up to the first painted window
  if ((mb < 1000)); then
    start_t=$(wall_median "$view" startup "$file")
    row "start-up to first paint" "$start_t" "vim open+quit" "$vim_t" "$(ratio "$start_t" "$vim_t")" 1.5
  fi
  rm -f "$out" "$file"

  # Japanese text: every line two bytes a unit in memory, three bytes a
  # character on disk.
  file=$work/japanese-$mb.txt
  "$tool" genja "$file" "$mb"
  sync "$file"
  cat "$file" >/dev/null
  lines=$(wc -l <"$file")
  header "$mb MB Japanese text: $(stat -c %s "$file") bytes, $lines lines, $reps run(s) each"
  peak=$(field_median peak "$tool" open "$file")
  held=$(field_median held "$tool" open "$file")
  row "memory peak while opening (B/B)" "-" "-" "-" "$peak" 1.0
  row "memory held after opening (B/B)" "-" "-" "-" "$held" 1.0
  ours=$(field_median open "$tool" open "$file")
  info "open" "$ours" "vim open+quit" "$(wall_median vim -u NONE -N -n -es -c 'q!' "$file")"
  info "open" "$ours" "read+memchr" "$(wall_median "$tool" memchr "$file")"
  ours=$(field_median sort "$tool" sort "$file")
  info "sort ascending, mode 0" "$ours" "LC_ALL=C sort" "$(LC_ALL=C wall_median sort "$file" -o "$out")"
  ours=$(field_median search "$tool" search "$file" "$needle")
  grep_t=$(LC_ALL=C wall_median grep -F -c "$needle" "$file")
  row "search, no match" "$ours" "grep -F -c" "$grep_t" "$(ratio "$ours" "$grep_t")" 0.3
  ours=$(field_median save "$tool" save "$file" "$out")
  info "save (with fsync)" "$ours" "sed 's/\$/\\r/' + sync" "$(wall_median sh -c 'sed "s/\$/\r/" "$1" >"$2" && sync "$2"' sh "$file" "$out")"
  rm -f "$out" "$file"
done

# ---- search on long lines and equal lines (fixed sizes) ---------------------
reps=$reps_small
header "fixed inputs"
"$tool" long "$work/long.txt"
ours=$(field_median search "$tool" longsearch "$work/long.txt" "$needle")
ref=$(field_median horspool "$tool" longsearch "$work/long.txt" "$needle")
# Both run in the same process; 5 % is the noise between their medians.
row "search, 10 lines of 10 MB" "$ours" "Horspool (plain)" "$ref" "$(ratio "$ours" "$ref")" 1.05
rm -f "$work/long.txt"

"$tool" equal "$work/equal.txt" 1000000
gnu=$(LC_ALL=C wall_median sort "$work/equal.txt" -o "$work/out.txt")
ours=$(field_median sort "$tool" sort "$work/equal.txt")
row "sort 1 M identical lines" "$ours" "LC_ALL=C sort" "$gnu" "$(ratio "$ours" "$gnu")" 1.0
rm -f "$work/equal.txt" "$work/out.txt"

# ---- the largest file that opens within a memory limit ---------------------
# N MB of the generated mixed text, under a memory cgroup of 4 GiB (cgroup
# v1): the largest N, to within 50 MB, for which the open runs to its end (a
# program that goes past the limit is killed), for us and for vim. Each
# probe is generated whole, so that it ends at the end of a line as the
# generated files do (a character cut in two would make it another kind of file).
cgroup_root=/sys/fs/cgroup/memory
limit_bytes=$((4 << 30))
# fits SIZE_MB CMD...: whether CMD runs to its end on a generated file of
# SIZE_MB MB, within the limit.
fits() {
  local mb=$1 group rc
  shift
  "$tool" gen "$work/limit-probe.txt" "$mb"
  group=$cgroup_root/rowsmith-bench-$$
  mkdir -p "$group"
  echo "$limit_bytes" >"$group/memory.limit_in_bytes"
  rc=0
  (echo "$BASHPID" >"$group/cgroup.procs" && exec "$@" "$work/limit-probe.txt") >/dev/null 2>&1 || rc=$?
  rmdir "$group" 2>/dev/null || true
  return "$rc"
}
# largest CMD...: the largest size in MB that fits, in steps of 50 MB.
largest() {
  local lo=0 hi=$((limit_max_mb + 50)) mid
  while ((hi - lo > 50)); do
    mid=$(((lo + hi) / 2 / 50 * 50))
    ((mid > lo)) || mid=$((lo + 50))
    if fits "$mid" "$@"; then lo=$mid; else hi=$mid; fi
  done
  echo "$lo"
}
if ((limit_max_mb > 0)) && [[ -w $cgroup_root ]]; then
  header "largest file that opens within 4 GiB of memory (MB, to within 50 MB)"
  ours=$(largest "$tool" open)
  vim_mb=$(largest vim -u NONE -N -n -es -c 'q!')
  # Ours must open at least what vim opens: vim's size over ours at most 1.
  row "largest file within 4 GiB (MB)" "$ours" "vim" "$vim_mb" "$(ratio "$vim_mb" "$ours")" 1.0
  rm -f "$work/limit-probe.txt"
fi

# ---- files larger than the memory ------------------------------------------
# Files of $disk_mb MB, mixed and Japanese text, under a memory cgroup of
# 2 GiB: the lines then lie on disk, in the spill folder ($XDG_CACHE_HOME,
# set to the same disk as the files). Every row is timed against its
# reference under the same limit, the page cache written back and dropped
# before each, so that both read from the disk. Then a file of twice the size
# under 4 GiB, beside vim's largest file under 4 GiB.
if ((disk_mb > 0)) && [[ -w $cgroup_root ]]; then
  export XDG_CACHE_HOME=$work/cache
  mkdir -p "$XDG_CACHE_HOME"
  drop() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
  }
  # Every run's peak resident memory in MB (our tool's "vmhwm" line), and one
  # line for each run the limit killed: in files, as runs inside $(...) are
  # in a subshell of their own.
  peaks=$work/peaks
  kills=$work/kills
  : >"$peaks"
  : >"$kills"
  peak_mb() { awk 'BEGIN { m = 0 } $1 > m { m = $1 } END { print m }' "$peaks"; }
  # limited MB CMD...: runs CMD in a memory cgroup of MB megabytes, its output
  # printed; keeps our tool's peak and counts a run the limit killed.
  limited() {
    local mb=$1 group rc=0 used
    shift
    group=$cgroup_root/rowsmith-bench-disk-$$
    mkdir -p "$group"
    echo $((mb << 20)) >"$group/memory.limit_in_bytes"
    (echo "$BASHPID" >"$group/cgroup.procs" && exec "$@") >"$work/limited.out" || rc=$?
    cat "$work/limited.out"
    used=$(awk '$1 == "vmhwm" { print int($2) }' "$work/limited.out")
    [[ -z $used ]] || echo "$used" >>"$peaks"
    ((rc != 137)) || echo "$*" >>"$kills"
    rmdir "$group" 2>/dev/null || true
    return "$rc"
  }
  # Seconds of a command run within the limit, the cache dropped first.
  limited_wall() {
    local mb=$1 a b
    shift
    drop
    a=$(now)
    limited "$mb" "$@" >/dev/null 2>&1 || true
    b=$(now)
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'
  }
  # Field KEY of our tool run within the limit, the cache dropped after the open.
  ours_field() {
    local mb=$1 key=$2
    shift 2
    drop
    RS_BENCH_DROP_CACHES=1 limited "$mb" "$tool" "$@" 2>/dev/null | awk -v k="$key" '$1 == k { print $2; exit }'
  }
  for kind in mixed japanese; do
    file=$work/disk-$kind.txt
    out=$work/disk-out.txt
    if [[ $kind == mixed ]]; then "$tool" gen "$file" "$disk_mb"; else "$tool" genja "$file" "$disk_mb"; fi
    header "$kind text larger than the memory: $(stat -c %s "$file") bytes under a limit of 2 GiB"
    drop
    o=$(limited 2048 "$tool" open "$file" 2>&1) || true
    ours=$(awk '$1 == "open" { print $2 }' <<<"$o")
    [[ $(awk '$1 == "ondisk" { print $2 }' <<<"$o") == 1 ]] || echo "   WARNING: the lines were not on disk"
    ref=$(limited_wall 2048 sh -c 'cat "$1" >"$2"' sh "$file" "$out")
    rm -f "$out"
    row "open" "$ours" "cat FILE > COPY" "$ref" "$(ratio "$ours" "$ref")" 1.5
    ours=$(ours_field 2048 search search "$file" "$needle")
    ref=$(LC_ALL=C limited_wall 2048 grep -F -c "$needle" "$file")
    row "search, no match" "$ours" "grep -F -c" "$ref" "$(ratio "$ours" "$ref")" 1.2
    ours=$(ours_field 2048 sort sort "$file")
    ref=$(LC_ALL=C limited_wall 2048 sort -S 1G -T "$work" "$file" -o "$out")
    rm -f "$out"
    row "sort" "$ours" "LC_ALL=C sort -S 1G" "$ref" "$(ratio "$ours" "$ref")" 1.0
    plain=$(ours_field 2048 save save "$file" "$out")
    ref=$(limited_wall 2048 sh -c 'cp "$1" "$2" && sync "$2"' sh "$file" "$out")
    row "save in file order" "$plain" "cp + sync" "$ref" "$(ratio "$plain" "$ref")" 1.5
    drop
    o=$(RS_BENCH_DROP_CACHES=1 limited 2048 "$tool" save "$file" "$out" sorted 2>/dev/null) || true
    sorted_save=$(awk '$1 == "save" { print $2 }' <<<"$o")
    sort_save=$(awk '$1 == "save" { s += $2 } $1 == "reorder" { s += $2 } END { printf "%.4f", s }' <<<"$o")
    row "save after Sort" "$sorted_save" "save in file order" "$plain" "$(ratio "$sorted_save" "$plain")" 1.3
    drop
    o=$(RS_BENCH_DROP_CACHES=1 limited 2048 "$tool" save "$file" "$out" shuffled 2>/dev/null) || true
    shuffle_save=$(awk '$1 == "save" { s += $2 } $1 == "reorder" { s += $2 } END { printf "%.4f", s }' <<<"$o")
    row "shuffle + save" "$shuffle_save" "sort + save" "$sort_save" "$(ratio "$shuffle_save" "$sort_save")" 1.5
    ours=$(ours_field 2048 edit edit "$file")
    # The same edits on the file held in memory, without the limit, where
    # this machine has the room: on disk they are to be as quick.
    if (($(awk '$1 == "MemAvailable:" { print int($2 / 1024) }' /proc/meminfo) > disk_mb * 3 / 2)); then
      ref=$("$tool" edit "$file" 2>/dev/null | awk '$1 == "edit" { print $2 }')
      row "slowest edit in the middle (s)" "$ours" "the same, in memory" "$ref" "$(ratio "$ours" "$ref")" 1.3
    else
      row "slowest edit in the middle (s)" "$ours" "-" "-" "$ours" 0.1
    fi
    rm -f "$out" "$file"
  done
  row "peak resident memory within 2 GiB (MB)" "$(peak_mb)" "-" "-" "$(peak_mb)" 2048
  big_mb=$((2 * disk_mb))
  "$tool" gen "$work/disk-big.txt" "$big_mb"
  : >"$peaks"
  drop
  if limited 4096 "$tool" open "$work/disk-big.txt" >/dev/null 2>&1; then opened=$big_mb; else opened=0; fi
  rm -f "$work/disk-big.txt"
  row "$big_mb MB file within 4 GiB (MB)" "$opened" "vim's largest" "${vim_mb:--}" \
    "$(ratio "$big_mb" "$((opened > 0 ? opened : 1))")" 1.0
  row "peak resident memory within 4 GiB (MB)" "$(peak_mb)" "-" "-" "$(peak_mb)" 4096
  killed=$(wc -l <"$kills")
  row "runs killed by the limit" "$killed" "-" "-" "$killed" 0
  unset XDG_CACHE_HOME
fi

# ---- repaint ------------------------------------------------------------------
# Every case shows rows that look alike (the 10 MB line fills one row). On ten
# rows the documents of 10 M lines, 1 M identical lines and one 10 MB line must
# cost what 10 lines cost, within noise (1.3x); a full window of 60 rows
# must take under 2 ms in every case.
header "repaint: DrawLines and its paint (median of 300, microseconds)"
paint=$("$view" repaint 2>/dev/null)
get() { awk -v k="$1" '$1 == k { print $2 }' <<<"$paint"; }
base=$(get lines10_10)
for c in lines10M identical1M line10MB; do
  us=$(get "${c}_10")
  row "repaint 10 rows, $c (us)" "$us" "10 rows, 10 lines" "$base" "$(ratio "$us" "$base")" 1.3
done
for c in lines10 lines10M identical1M line10MB; do
  us=$(get "${c}_60")
  row "repaint $(get "rows_${c}_60") rows, $c (us)" "$us" "-" "-" "$us" 2000
done

# Rows of characters that take far less room than their units are drawn
# until full from a bounded part of the line: ten rows of 1 MB lines cost
# what ten rows of 4 KB lines of the same characters cost (1.3x, noise).
header "repaint: rows of stacked marks, zero-width spaces, emoji families (median of 40, microseconds)"
clusters=$("$view" clusters 2>/dev/null)
getc() { awk -v k="$1" '$1 == k { print $2 }' <<<"$clusters"; }
for c in marks zerowidth families; do
  row "repaint 10 rows, $c, 1 MB lines (us)" "$(getc "${c}_1M")" "4 KB lines" "$(getc "${c}_4K")" \
    "$(ratio "$(getc "${c}_1M")" "$(getc "${c}_4K")")" 1.3
done

# ---- the Edit prompt on one long line ------------------------------------------
# Open (up to the text box's first paint), End and one key, accept (up to the
# end of the command), each beside the same on a line of 80 characters. A
# user should not wait a second for any of them.
header "Edit prompt: open, End + a key, accept (median of 5, seconds)"
prompt=$("$view" editbox 2>/dev/null)
pget() { awk -v k="$1" '$1 == k { print $2 }' <<<"$prompt"; }
for c in line1MB line10MB; do
  for what in open key accept; do
    t=$(pget "${what}_$c")
    row "edit prompt $what, $c (s)" "$t" "80-character line" "$(pget "${what}_line80")" "$t" 1.0
  done
done

printf '\n%s\n' "Summary"
printf '%s\n' "${rows[@]}"
if ((fails == 0)); then echo "ALL PASS"; else echo "$fails row(s) FAIL"; fi
