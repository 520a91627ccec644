# End-to-end scenarios for files in other character sets than the locale's
# (the locale here is C.UTF-8).

# Ends the running editor and waits until it has gone.
stop_app() {
    kill "$APP_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$APP_PID" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$APP_PID" 2>/dev/null || true
}

# The first N rows of the list area in a screenshot of the main window, left
# of the vertical scroll bar, into FILE. Call calibrate_rows first.
grab_rows() {
    local n=$1 file=$2 width
    grab "$MAIN_WID" "$E2E_TMP/window.png"
    width=$(identify -format '%w' "$E2E_TMP/window.png")
    convert "$E2E_TMP/window.png" -crop "$((width - 40))x$((n * ROW_H))+0+$ROW_TOP" +repage "$file"
}

# Lines in CP932, with what sets it apart from Shift_JIS: ～ and －, NEC
# special characters, IBM kanji (髙, 﨑) and half-width katakana.
CP932_LINES=(
    '見積書 No.12 ～ 期限は３月末、差額は－５００円'
    '①②③ Ⅰ Ⅱ Ⅲ ㈱山田商会 ㍉ ㌔ №'
    '髙橋様 山﨑様 ﾃｽﾄ ｶﾀｶﾅ ﾃﾞｰﾀ'
    '今日は朝から雨が降っていたので、駅まで傘をさして歩いた。'
    '会議の資料は昨日のうちに印刷しておいたが、一枚だけ足りなかった。'
)

# Joins its arguments with CR LF, nothing after the last, into CP932 or EUC-JP.
joined_as() {
    local charset=$1
    shift
    local first=1 line
    for line in "$@"; do
        [ $first = 1 ] || printf '\r\n'
        printf '%s' "$line"
        first=0
    done | iconv -f UTF-8 -t "$charset"
}

# Waits until FILE holds the bytes of WANT (a file), pressing Ctrl+S again if
# a key was lost.
save_and_expect_file() {
    local file=$1 want=$2
    for _ in 1 2 3; do
        key ctrl+s
        for _ in $(seq 30); do
            cmp -s "$file" "$want" && return 0
            sleep 0.1
        done
    done
    fail "after three saves $file begins with $(od -An -tx1 -N 100 "$file" 2>/dev/null || echo '<missing>'), expected $(od -An -tx1 -N 100 "$want")"
}

# A CP932 file opened under C.UTF-8 shows the very glyphs the same text shows
# from a UTF-8 file; a line added to it is saved in CP932.
scenario_charsets_cp932() {
    local legacy=$E2E_TMP/mitsumori.txt utf8=$E2E_TMP/utf8.txt
    joined_as CP932 "${CP932_LINES[@]}" >"$legacy"
    iconv -f CP932 -t UTF-8 "$legacy" >"$utf8"
    cmp -s "$legacy" "$utf8" && fail "the CP932 file is valid UTF-8"

    start_app "$utf8"
    calibrate_rows 0
    grab_rows 5 "$E2E_TMP/from-utf8.png"
    stop_app

    start_app "$legacy"
    calibrate_rows 0
    grab_rows 5 "$E2E_TMP/from-cp932.png"
    local differ
    differ=$(compare -metric AE "$E2E_TMP/from-utf8.png" "$E2E_TMP/from-cp932.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "the CP932 file is drawn unlike its text ($differ pixels differ)"
    # Something was drawn: the rows hold many more colours than their bands.
    local colours
    colours=$(convert "$E2E_TMP/from-cp932.png" -format '%k' info:)
    [ "$colours" -gt 20 ] || fail "the rows look empty ($colours colours)"
    shot legacy-charset

    ask ctrl+Insert
    answer_input '追加した行'
    joined_as CP932 "${CP932_LINES[0]}" '追加した行' "${CP932_LINES[@]:1}" >"$E2E_TMP/want.txt"
    save_and_expect_file "$legacy" "$E2E_TMP/want.txt"
}

# An EUC-JP file, sorted and saved, stays EUC-JP.
scenario_charsets_eucjp_sort() {
    local f=$E2E_TMP/meibo.txt
    joined_as EUC-JP '東京都 新宿区' '大阪府 大阪市' 'あいうえお' 'カタカナの行' '名古屋市' 'abc' >"$f"
    start_app "$f"
    edit_menu s
    # Code unit order: ASCII, hiragana, katakana, then the kanji by value.
    joined_as EUC-JP 'abc' 'あいうえお' 'カタカナの行' '名古屋市' '大阪府 大阪市' '東京都 新宿区' >"$E2E_TMP/want.txt"
    save_and_expect_file "$f" "$E2E_TMP/want.txt"
}

# Bytes that do not decode, shown as hex, for the README.
scenario_charsets_bytes() {
    local f=$E2E_TMP/bytes.txt
    {
        printf 'Bytes that decode in no character set are shown as what they are:\n'
        printf 'log entry \xff\xfe end\n'
        printf 'caf\xe9 (one byte of Latin-1 in a UTF-8 file)\n'
        printf 'UTF-8 text: 日本語のテキスト\n'
    } >"$f"
    start_app "$f"
    calibrate_rows 0
    shot undecodable-bytes
    key Down
    key Delete
    printf 'Bytes that decode in no character set are shown as what they are:\r\ncaf\xe9 (one byte of Latin-1 in a UTF-8 file)\r\nUTF-8 text: 日本語のテキスト\r\n' >"$E2E_TMP/want.txt"
    save_and_expect_file "$f" "$E2E_TMP/want.txt"
}

# UTF-16LE files with a mark that are not exact: one with surrogates that do
# not pair, one cut short (its last unit half there). Each opens as UTF-16,
# and with line 0 deleted its other units come back as they were, the
# stray last byte last.
scenario_charsets_utf16_unpaired() {
    local f=$E2E_TMP/unpaired.txt
    # 0xD800 alone, then x; a line with 0xDE00 alone; a last line.
    printf '\xff\xfe\x00\xd8x\x00\r\x00\n\x00a\x00\x00\xdeb\x00\r\x00\n\x00e\x00n\x00d\x00' >"$f"
    start_app "$f"
    key Delete
    printf '\xff\xfea\x00\x00\xdeb\x00\r\x00\n\x00e\x00n\x00d\x00' >"$E2E_TMP/want.txt"
    save_and_expect_file "$f" "$E2E_TMP/want.txt"
    stop_app

    # 上 (0A 4E) cut after its first byte: the file ends in a byte 0x0A.
    f=$E2E_TMP/cut.txt
    printf '\xff\xfef\x00i\x00r\x00s\x00t\x00\r\x00\n\x00\x0bN\n' >"$f"
    start_app "$f"
    key Delete
    printf '\xff\xfe\x0bN\n' >"$E2E_TMP/want.txt"
    save_and_expect_file "$f" "$E2E_TMP/want.txt"
}

# Opens FILE through Open... (ファイルを開く).
open_by_dialog() {
    ask ctrl+o
    wait_dialog >/dev/null || fail "open dialog did not appear"
    type_text "$1"
    key Return
    wait_main_active
}

# A byte that did not decode in a UTF-8 file, copied in the Edit prompt and
# pasted into a UTF-16LE and a UTF-32BE file, cannot be written in their
# units: Save shows a message and writes nothing; after OK the line it
# names is selected, and once it is deleted the save goes through.
scenario_charsets_paste_byte() {
    local bytes=$E2E_TMP/latin.txt utf16=$E2E_TMP/utf16.txt utf32=$E2E_TMP/utf32.txt
    printf 'caf\xe9' >"$bytes"
    printf '\xff\xfeo\x00n\x00e\x00\r\x00\n\x00t\x00w\x00o\x00' >"$utf16"
    printf '\x00\x00\xfe\xff\x00\x00\x00o\x00\x00\x00n\x00\x00\x00e' >"$utf32"
    start_app "$bytes"
    edit_menu_ask e
    wait_dialog >/dev/null || fail "no Edit prompt"
    key ctrl+a ctrl+c
    sleep 0.3
    cancel_input
    local f
    for f in "$utf16" "$utf32"; do
        cp "$f" "$E2E_TMP/original.txt"
        open_by_dialog "$f"
        key Home
        # Typed, not through answer_input, which reads the box back through
        # the clipboard.
        ask ctrl+Insert
        wait_dialog >/dev/null || fail "no add prompt"
        key ctrl+a BackSpace
        type_text 'kept'
        sleep 0.2
        key Return
        wait_main_active
        ask ctrl+Insert
        wait_dialog >/dev/null || fail "no add prompt"
        key ctrl+v
        sleep 0.3
        key Return
        wait_main_active
        key Home
        ask ctrl+s
        expect_message
        cmp -s "$f" "$E2E_TMP/original.txt" || fail "$f was written: $(od -An -tx1 "$f" | tr -d '\n')"
        # The pasted line (2) is selected now, not line 0.
        key Delete
        if [ "$f" = "$utf16" ]; then
            printf '\xff\xfeo\x00n\x00e\x00\r\x00\n\x00k\x00e\x00p\x00t\x00\r\x00\n\x00t\x00w\x00o\x00' >"$E2E_TMP/want.txt"
        else
            printf '\x00\x00\xfe\xff\x00\x00\x00o\x00\x00\x00n\x00\x00\x00e\x00\x00\x00\r\x00\x00\x00\n\x00\x00\x00k\x00\x00\x00e\x00\x00\x00p\x00\x00\x00t' >"$E2E_TMP/want.txt"
        fi
        save_and_expect_file "$f" "$E2E_TMP/want.txt"
    done
}
