#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one
# for a bounded time (default 60 s), one after the other, starting from the
# seed corpus in fuzz/corpus/<target>/. New inputs go to build-fuzz/corpus/,
# crashes to build-fuzz/artifacts/. Exits non-zero when any target failed.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(codec split lines sort scroll)
. scripts/deps.sh
dir=$(build_rowsmith fuzz)
dir=$dir/fuzz

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for t in "${targets[@]}"; do
    mkdir -p "$dir/corpus/$t" "$dir/artifacts"
    echo "== fuzz_$t for ${seconds}s"
    extra=()
    # Operation sequences need length at once; libFuzzer would grow it too slowly.
    [ "$t" = lines ] && extra=(-max_len=512 -len_control=0)
    if ! nice -n 10 "$dir/fuzz_$t" "${extra[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 \
            -print_final_stats=1 -artifact_prefix="$root/$dir/artifacts/$t-" \
            "$dir/corpus/$t" "fuzz/corpus/$t" > "$dir/fuzz_$t.log" 2>&1; then
        failed+=("$t")
        tail -n 60 "$dir/fuzz_$t.log"
    fi
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|DONE' "$dir/fuzz_$t.log" | tr '\n' ' '
    echo
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz targets failed: ${failed[*]} (inputs in $dir/artifacts/)"
fi
echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
