#!/usr/bin/env bash
# A file four times the memory limit: the editor's core opens it on disk
# within a memory cgroup of 64 MB, edits, sorts, shuffles, searches and saves
# it, and every saved byte is what the same commands give on the list held
# in memory. Needs root and the cgroup v1 memory controller; skipped without.
#   files_disk_limit_test.sh DRIVER
set -euo pipefail
driver=$1
root=/sys/fs/cgroup/memory
if [ "$(id -u)" != 0 ] || [ ! -w "$root/cgroup.procs" ]; then
    echo "SKIP: no writable cgroup v1 memory hierarchy at $root (needs root)"
    exit 0
fi
if [ "$("$driver" sanitized)" = 1 ]; then
    echo "SKIP: AddressSanitizer's own memory does not fit in the limit (files_disk_test covers the list on disk there)"
    exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/rowsmith-disk-limit.XXXXXX")
group=$root/rowsmith-disk-limit-$$
cleanup() {
    rmdir "$group" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
mkdir "$group" || { echo "SKIP: cannot make a memory cgroup under $root"; exit 0; }
limit=$((64 << 20))
echo "$limit" >"$group/memory.limit_in_bytes"
# The spill folder on the same disk as the test's files.
export XDG_CACHE_HOME=$work/cache

"$driver" gen "$work/big.txt" 256
echo "file: $(stat -c %s "$work/big.txt") bytes, $(wc -l <"$work/big.txt") lines"
# Within the limit: the list lies on disk.
status=0
(echo "$BASHPID" >"$group/cgroup.procs" && exec "$driver" run "$work/big.txt" "$work/disk") \
    >"$work/disk.log" 2>&1 || status=$?
cat "$work/disk.log"
[ "$status" = 0 ] || fail "the run within $((limit >> 20)) MB ended with status $status (killed: $([ "$status" = 137 ] && echo yes || echo no)); failcnt $(cat "$group/memory.failcnt")"
grep -qx 'ondisk 1' "$work/disk.log" || fail "within the limit the list was not on disk"
echo "peak within the limit: $(($(cat "$group/memory.max_usage_in_bytes") >> 20)) MB of $((limit >> 20)) MB"
# Without it: the list in memory.
"$driver" run "$work/big.txt" "$work/memory" >"$work/memory.log" 2>&1 || fail "the run in memory failed: $(cat "$work/memory.log")"
grep -qx 'ondisk 0' "$work/memory.log" || fail "without the limit the list was on disk"
for i in 1 2 3 4; do
    cmp "$work/disk.$i" "$work/memory.$i" || fail "save $i differs between the list on disk and in memory"
done
[ "$(grep found "$work/disk.log")" = "$(grep found "$work/memory.log")" ] || fail "the searches found different lines"
# Nothing is left in the spill folder: its files have no name.
[ -z "$(ls -A "$work/cache/rowsmith" 2>/dev/null)" ] || fail "files left in the spill folder: $(ls -A "$work/cache/rowsmith")"
echo "PASS: 4 saves identical, $(grep found "$work/disk.log")"
