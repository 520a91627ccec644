# End-to-end scenarios for the forms files come in (byte-order marks, UTF-16,
# short files under the locale's language) and for the command line.

# Makes LOCALE (e.g. ja_JP.UTF-8) in a private folder and points LOCPATH at
# it, or skips the scenario when it cannot be made here.
private_locale() {
    local name=$1 input=${1%%.*} charmap=${1#*.}
    mkdir -p "$E2E_TMP/locales"
    if ! localedef -i "$input" -f "$charmap" "$E2E_TMP/locales/$name" 2>"$E2E_TMP/localedef.log" &&
        [ ! -e "$E2E_TMP/locales/$name/LC_CTYPE" ]; then
        echo "SKIP: cannot make the locale $name here: $(head -c 300 "$E2E_TMP/localedef.log")"
        exit 0
    fi
    export LOCPATH=$E2E_TMP/locales
}

# A Windows Notepad "Unicode" file (UTF-16LE with a mark) reads as its text,
# drawn as the same text from a UTF-8 file is, and is saved in its own form:
# the mark, then the lines joined by CR LF in 16-bit units. 上 (U+4E0A) holds
# a byte 0x0A, and 瓍 (U+740D) a byte 0x0D.
scenario_text_notepad_utf16() {
    local lines=('上の段と下の段' 'メモ帳で保存した行 瓍' 'plain ASCII line')
    local f=$E2E_TMP/unicode.txt utf8=$E2E_TMP/utf8.txt
    { printf '\xff\xfe'; joined_as UTF-16LE "${lines[@]}"; } >"$f"
    joined_as UTF-8 "${lines[@]}" >"$utf8"

    start_app "$utf8"
    calibrate_rows 0
    grab_rows 3 "$E2E_TMP/from-utf8.png"
    stop_app

    start_app "$f"
    calibrate_rows 0
    grab_rows 3 "$E2E_TMP/from-utf16.png"
    local differ
    differ=$(compare -metric AE "$E2E_TMP/from-utf8.png" "$E2E_TMP/from-utf16.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "the UTF-16 file is drawn unlike its text ($differ pixels differ)"

    ask ctrl+Insert
    answer_input 'added'
    { printf '\xff\xfe'; joined_as UTF-16LE "${lines[0]}" added "${lines[@]:1}"; } >"$E2E_TMP/want.txt"
    save_and_expect_file "$f" "$E2E_TMP/want.txt"
}

# A Notepad UTF-8 file with a mark, sorted and saved: the mark stays at the
# start of the file, not with the line that was first.
scenario_text_notepad_utf8() {
    local f=$E2E_TMP/marked.txt
    printf '\xef\xbb\xbfzebra\r\napple\r\nmango' >"$f"
    start_app "$f"
    edit_menu s
    printf '\xef\xbb\xbfapple\r\nmango\r\nzebra' >"$E2E_TMP/want.txt"
    save_and_expect_file "$f" "$E2E_TMP/want.txt"
}

# Five Shift_JIS words (seven kanji, too few for the detector) under a
# Japanese locale read as their text, and come back byte for byte.
scenario_text_short_sjis() {
    private_locale ja_JP.UTF-8
    local f=$E2E_TMP/words.txt utf8=$E2E_TMP/utf8.txt
    local words=('犬' '猫' '鳥' '山田' '田中')
    joined_as CP932 "${words[@]}" >"$f"
    joined_as UTF-8 "${words[@]}" >"$utf8"
    E2E_LOCALE=ja_JP.UTF-8 start_app "$utf8"
    calibrate_rows 0
    grab_rows 5 "$E2E_TMP/from-utf8.png"
    stop_app
    E2E_LOCALE=ja_JP.UTF-8 start_app "$f"
    calibrate_rows 0
    grab_rows 5 "$E2E_TMP/from-sjis.png"
    local differ
    differ=$(compare -metric AE "$E2E_TMP/from-utf8.png" "$E2E_TMP/from-sjis.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "the Shift_JIS words are drawn unlike their text ($differ pixels differ)"
    key Down
    key Delete
    joined_as CP932 '犬' '鳥' '山田' '田中' >"$E2E_TMP/want.txt"
    save_and_expect_file "$f" "$E2E_TMP/want.txt"
}

# Under zh_TW.BIG5 a Big5 file is the locale's own; the pair A2 CC, which
# Big5 reads as 十 but writes as A4 51, is kept as its bytes.
scenario_text_big5_locale() {
    private_locale zh_TW.BIG5
    local f=$E2E_TMP/big5.txt
    { printf '\xa2\xcc\r\nx\r\n'; joined_as BIG5 '車站' '雨傘'; } >"$f"
    E2E_LOCALE=zh_TW.BIG5 start_app "$f"
    key Down
    key Delete
    { printf '\xa2\xcc\r\n'; joined_as BIG5 '車站' '雨傘'; } >"$E2E_TMP/want.txt"
    save_and_expect_file "$f" "$E2E_TMP/want.txt"
}

# One argument is the name as it stands, double quotes and all; Save writes
# that file, not the one the name without quotes would give.
scenario_text_cmdline_quote() {
    printf 'one' >"$E2E_TMP/my \"quoted\" name.txt"
    printf 'other' >"$E2E_TMP/my quoted name.txt"
    start_app "my \"quoted\" name.txt"
    ask ctrl+Insert
    answer_input 'added'
    key ctrl+s
    wait_file_bytes "$E2E_TMP/my \"quoted\" name.txt" 'one\r\nadded'
    expect_bytes "$E2E_TMP/my quoted name.txt" 'other'
}

# Several arguments are joined by single blanks: an unquoted name with a
# blank still opens. "--" ends the options: a file called --help opens.
scenario_text_cmdline_args() {
    printf 'two' >"$E2E_TMP/two words.txt"
    start_app two words.txt
    ask ctrl+Insert
    answer_input 'added'
    key ctrl+s
    wait_file_bytes "$E2E_TMP/two words.txt" 'two\r\nadded'
    stop_app

    printf 'help' >"$E2E_TMP/--help"
    start_app -- --help
    ask ctrl+Insert
    answer_input 'added'
    key ctrl+s
    wait_file_bytes "$E2E_TMP/--help" 'help\r\nadded'
}

# --help and --version print to standard output and end, without a window.
scenario_text_cmdline_help() {
    local out status
    out=$(cd "$E2E_TMP" && timeout 10 "$E2E_BIN" --help 2>"$E2E_TMP/err.txt") && status=0 || status=$?
    [ "$status" = 0 ] || fail "--help ended with $status: $(cat "$E2E_TMP/err.txt")"
    grep -q '^使い方: rowsmith' <<<"$out" || fail "--help printed: $out"
    grep -q -- '--version' <<<"$out" || fail "--help does not name --version: $out"
    out=$(cd "$E2E_TMP" && timeout 10 "$E2E_BIN" --version) || fail "--version failed"
    grep -Eq '^Rowsmith version [0-9]+\.[0-9]+$' <<<"$out" || fail "--version printed: $out"
    [ ! -e "$E2E_TMP/--help" ] && [ ! -e "$E2E_TMP/--version" ] || fail "a file was written"
    if xdotool search --onlyvisible --name '^Rowsmith$' >/dev/null 2>&1; then
        fail "a window was opened"
    fi
}

# A UTF-8 file with one NUL byte (50 bytes of valid UTF-8) is UTF-8: a line
# added to it is saved in UTF-8, not in 16-bit units.
scenario_text_nul_utf8() {
    local f=$E2E_TMP/nul.txt
    printf 'hello\0world, plain text here\nsecond line of it ok!' >"$f"
    start_app "$f"
    edit_menu_ask p
    answer_input 'x'
    printf 'hello\0world, plain text here\r\nsecond line of it ok!\r\nx' >"$E2E_TMP/want.txt"
    save_and_expect_file "$f" "$E2E_TMP/want.txt"
}
