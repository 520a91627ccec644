#!/usr/bin/env bash
# How files in many character sets fare, before and after a change: each file
# is read as the editor reads it (under a locale's set and language) and
# saved again, and counted as shown right, shown as other text, or shown with
# bytes as hex, and as kept or broken by the save (the saved file no longer
# reads as the same text in the file's real set).
#
#   scripts/measure-charsets.sh CORPUS_DIR [BASE_COMMIT] [LOCALE...]
#
# CORPUS_DIR holds LANGUAGE/CHARSET.EXT files, as the character set
# detector's own test folder does (its source package: apt-get source
# uchardet); a file's set is its name (utf-16.be is UTF-16BE). Short Japanese
# files in CP932, EUC-JP and ISO-2022-JP are added here. BASE_COMMIT defaults
# to d2d5df6, the LOCALEs (whose language picks the sets for short files; the
# set is UTF-8) to ja_JP.UTF-8 and C.UTF-8. Not part of the tests: the corpus
# is fetched from the network.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=$(cd "$1" && pwd)
base=${2:-d2d5df6}
shift $(($# >= 2 ? 2 : 1))
locales=("$@")
[ ${#locales[@]} -gt 0 ] || locales=(ja_JP.UTF-8 C.UTF-8)
work=$(mktemp -d /tmp/rowsmith-measure.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The core of the base commit and of this tree, each with the reader.
build_reader() {
    local tree=$1 name=$2
    cmake -S "$tree" -B "$work/$name-build" -DROWSMITH_CORE_ONLY=ON -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$work/$name-build" --target rowsmith_core -j2 >/dev/null
    g++ -std=c++20 -O2 -I"$tree" scripts/measure-charsets.cpp "$work/$name-build/librowsmith_core.a" \
        -luchardet -lpthread -o "$work/$name-reader"
}
mkdir -p "$work/base"
git archive "$base" | tar -x -C "$work/base"
build_reader "$work/base" base
build_reader "$PWD" this

# Short Japanese files, five to ten words each.
short_texts=(
    '犬 猫 鳥 山田 田中'
    '東京 大阪 名古屋 福岡 札幌 仙台'
    '会議 資料 印刷 予定 変更'
    'りんご みかん ぶどう もも なし すいか'
    '佐藤様 鈴木様 高橋様 田中様 渡辺様 伊藤様 山本様'
    'メモ 買い物 牛乳 パン 卵'
    '見積書 請求書 納品書 領収書 注文書'
    '月曜 火曜 水曜 木曜 金曜 土曜 日曜'
)
mkdir -p "$work/short"
n=0
for text in "${short_texts[@]}"; do
    n=$((n + 1))
    for charset in CP932 EUC-JP ISO-2022-JP; do
        printf '%s\n' "$text" | tr ' ' '\n' | iconv -f UTF-8 -t "$charset" >"$work/short/$charset-$n.txt"
    done
done

# FILE CHARSET pairs.
pairs=()
while IFS= read -r f; do
    base_name=$(basename "$f")
    stem=${base_name%.*} ext=${base_name##*.}
    case $ext in txt | smi) charset=$stem ;; *) charset=$stem$ext ;; esac
    pairs+=("$f" "${charset^^}")
done < <(find "$corpus" -mindepth 2 -type f ! -name '*.c' ! -name 'CMake*' | sort)
short_pairs=()
for f in "$work"/short/*.txt; do
    base_name=$(basename "$f")
    short_pairs+=("$f" "${base_name%-*}")
done

summary() {
    awk -F'\t' '{ n++; v[$4]++; if ($5 == "broken") b++ }
        END { printf "%d files: %d right, %d wrong text, %d hex, %d broken by open+save\n",
              n, v["right"], v["wrong"], v["hex"], b }' "$1"
}

for loc in "${locales[@]}"; do
    for side in base this; do
        LC_ALL=$loc "$work/$side-reader" UTF-8 "$work/out.txt" "${pairs[@]}" >"$work/$side-$loc-corpus.tsv"
        LC_ALL=$loc "$work/$side-reader" UTF-8 "$work/out.txt" "${short_pairs[@]}" >"$work/$side-$loc-short.tsv"
    done
    for part in corpus short; do
        echo "== $loc, $part"
        echo "before ($base): $(summary "$work/base-$loc-$part.tsv")"
        echo "after:  $(summary "$work/this-$loc-$part.tsv")"
        paste "$work/base-$loc-$part.tsv" "$work/this-$loc-$part.tsv" |
            awk -F'\t' -v root="$corpus/" '$4 != $9 || $5 != $10 || $3 != $8 {
                sub(root, "", $1); sub(/.*\/short\//, "short/", $1);
                printf "  %-28s %s/%s/%s -> %s/%s/%s\n", $1, $3, $4, $5, $8, $9, $10 }'
        echo "  still not right:"
        awk -F'\t' -v root="$corpus/" '$4 != "right" {
                sub(root, "", $1); sub(/.*\/short\//, "short/", $1);
                printf "    %s (%s)", $1, $4 } END { print "" }' "$work/this-$loc-$part.tsv" | fold -s -w 110
    done
done
