# End-to-end scenarios: nothing the user typed, pasted or saved is lost or
# changed behind their back. Each is a function run by run.sh in its own X server.

# Save and wait until FILE holds exactly the bytes of the file WANT; saving
# again is harmless, so a dropped key is pressed again.
save_and_cmp() {
    for _ in 1 2 3; do
        key ctrl+s
        for _ in $(seq 30); do
            cmp -s "$1" "$2" && return 0
            sleep 0.1
        done
    done
    fail "$1 ($(stat -c %s "$1") bytes) differs from $2 ($(stat -c %s "$2") bytes)"
}

# The title properties of a window: the value xprop prints after "= ", or
# "(none)" when the property is missing.
title_property() {
    local line
    line=$(timeout 5 xprop -id "$1" "$2" 2>/dev/null || true)
    line=${line%%$'\n'*}
    case $line in
    *=*) sed 's/^[^=]*= *//' <<<"$line" ;;
    *) echo "(none)" ;;
    esac
}

expect_titles() {
    local w=$1 want=$2 p
    for p in _NET_WM_NAME WM_NAME; do
        [ "$(title_property "$w" "$p")" = "$want" ] ||
            fail "$p of $(window_role "$w") is [$(title_property "$w" "$p")], expected [$want]"
    done
}

# Serve TEXT (printf format) as the clipboard until the next call or the end.
CLIP_PID=
set_clipboard() {
    [ -z "$CLIP_PID" ] || kill "$CLIP_PID" 2>/dev/null || true
    printf "$1" >"$E2E_TMP/clip"
    xclip -quiet -selection clipboard -i "$E2E_TMP/clip" >/dev/null 2>&1 &
    CLIP_PID=$!
    E2E_PIDS+=($CLIP_PID)
    for _ in $(seq 50); do
        [ "$(xclip -o -selection clipboard 2>/dev/null | od -An -c)" = "$(od -An -c <"$E2E_TMP/clip")" ] && return 0
        sleep 0.1
    done
    fail "the clipboard does not serve the text"
}

# Nothing opened: after a moment the main window is still the active one
# and the editor shows no window beside it (no menu, no prompt).
expect_nothing_opened() {
    sleep 0.8
    [ "$(active_window)" = "$MAIN_WID" ] || fail "$1 opened a window: $(describe_window "$(active_window)")"
    local shown
    shown=$(timeout 5 xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l)
    [ "$shown" = 1 ] || fail "$1 left $shown windows of the editor on screen"
}

# A line of 40 000 characters is edited through the prompt and saved whole.
scenario_safety_long_line() {
    local f=$E2E_TMP/long.txt
    awk 'BEGIN { for (i = 0; i < 4000; i++) printf "%s", "abcd日本語テキ"; printf "\nsecond" }' >"$f"
    awk 'BEGIN { for (i = 0; i < 4000; i++) printf "%s", "abcd日本語テキ"; printf "Z\r\nsecond" }' >"$E2E_TMP/want"
    start_app "$f"
    edit_menu_ask e
    wait_dialog >/dev/null || fail "no Edit prompt"
    key End
    xdotool type Z
    sleep 0.3
    shot long-line-edit
    key Return
    wait_main_active
    save_and_cmp "$f" "$E2E_TMP/want"
}

# Presses on the toolbar, with the view scrolled, select nothing and open
# nothing: a left press on its empty part, a double-click, a right press, a
# right press on a button. Delete then removes the line that was selected.
scenario_safety_toolbar() {
    local f=$E2E_TMP/bar.txt
    seq -f 'l%g' 0 99 >"$f"
    start_app "$f"
    calibrate_rows 0
    local bar_y=$((ROW_TOP - 33 + 16)) i
    for i in $(seq 60); do key Down; done # line 60, the view scrolled down
    sleep 0.5
    xdotool mousemove --window "$MAIN_WID" 300 "$bar_y" click 1
    expect_nothing_opened "a left press on the toolbar"
    xdotool mousemove --window "$MAIN_WID" 300 "$bar_y" click --repeat 2 --delay 80 1
    expect_nothing_opened "a double-click on the toolbar"
    xdotool mousemove --window "$MAIN_WID" 300 "$bar_y" click 3
    expect_nothing_opened "a right press on the toolbar"
    xdotool mousemove --window "$MAIN_WID" 48 "$bar_y" click 3 # on cmdDelete
    expect_nothing_opened "a right press on a toolbar button"
    xdotool mousemove --window "$MAIN_WID" 48 "$bar_y" click --repeat 2 --delay 80 3
    expect_nothing_opened "a right double-click on a toolbar button"
    key Delete
    seq -f 'l%g' 0 99 | grep -vx l60 | sed 's/$/\r/' >"$E2E_TMP/want"
    save_and_cmp "$f" "$E2E_TMP/want"
}

# Line breaks pasted through the real clipboard never enter a line: the text
# is kept up to the first one.
scenario_safety_paste() {
    local f=$E2E_TMP/paste.txt
    printf 'abc' >"$f"
    start_app "$f"
    set_clipboard 'first\ndef\r\nghi'
    ask ctrl+Insert
    wait_dialog >/dev/null || fail "no add prompt"
    key ctrl+v
    sleep 0.3
    key Return
    wait_main_active
    set_clipboard 'X\r\nY'
    edit_menu_ask e # on "first", the line just added
    wait_dialog >/dev/null || fail "no Edit prompt"
    key End Left Left
    key shift+Insert
    sleep 0.3
    key Return
    wait_main_active
    printf 'abc\r\nfirXst' >"$E2E_TMP/want"
    save_and_cmp "$f" "$E2E_TMP/want"
}

# The title bars: empty for the Edit and search prompts, "Rowsmith" for the
# add prompt and the message boxes; a long message stays on the screen.
scenario_safety_titles() {
    local f=$E2E_TMP/titles.txt d
    printf 'one\ntwo' >"$f"
    start_app "$f"
    edit_menu_ask e
    d=$(wait_dialog) || fail "no Edit prompt"
    expect_titles "$d" ''
    shot edit-prompt-title
    key Escape
    wait_main_active
    ask ctrl+f
    d=$(wait_dialog) || fail "no search prompt"
    expect_titles "$d" ''
    key Escape
    wait_main_active
    ask ctrl+Insert
    d=$(wait_dialog) || fail "no add prompt"
    expect_titles "$d" '"Rowsmith"'
    key Escape
    wait_main_active
    ask F1
    d=$(wait_dialog) || fail "no Version box"
    expect_titles "$d" '"Rowsmith"'
    shot version-box
    key Return
    wait_main_active
    # A search text of 3000 characters: its not-found message wraps on the screen.
    set_clipboard "$(printf 'q%.0s' $(seq 3000))"
    ask ctrl+f
    wait_dialog >/dev/null || fail "no search prompt"
    key ctrl+v
    sleep 0.3
    key Return
    d=$(wait_dialog) || fail "no message"
    [ "$(window_role "$d")" = msgBox ] || fail "expected the not-found message"
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$d")"
    ((X >= 0 && Y >= 0 && X + WIDTH <= 1024 && Y + HEIGHT <= 768)) ||
        fail "the message box ($WIDTH x $HEIGHT at $X,$Y) leaves the screen"
    shot long-message
    key Return
    wait_main_active
}

# A start-up argument that is no UTF-8 (a Latin-1 name) opens that file and
# Save writes it back under the same bytes.
scenario_safety_startup_bytes() {
    local f
    f=$E2E_TMP/$(printf 'caf\xe9').txt
    printf 'a\nb' >"$f"
    start_app "$f"
    ask ctrl+Insert
    answer_input added
    wait_file_bytes "$f" 'a\nb' # not saved yet
    key ctrl+s
    wait_file_bytes "$f" 'a\r\nadded\r\nb'
    [ "$(ls "$E2E_TMP" | grep -c '\.txt$')" = 1 ] || fail "another file was written: $(ls "$E2E_TMP")"
}

# "link/../notes.txt" is the notes.txt of the folder above the link's
# target, as the kernel sees it, not the one beside the link.
scenario_safety_startup_dotdot() {
    mkdir -p "$E2E_TMP/real/sub"
    ln -s real/sub "$E2E_TMP/link"
    printf 'right' >"$E2E_TMP/real/notes.txt"
    printf 'wrong' >"$E2E_TMP/notes.txt"
    E2E_CWD=$E2E_TMP start_app link/../notes.txt
    ask ctrl+Insert
    answer_input added
    key ctrl+s
    wait_file_bytes "$E2E_TMP/real/notes.txt" 'right\r\nadded'
    expect_bytes "$E2E_TMP/notes.txt" 'wrong'
}

# An unprivileged user saves a file of theirs in a folder they cannot write
# to: the save goes in place, owner and mode stay, nothing is left behind.
scenario_safety_unprivileged_save() {
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: running the editor as another user needs root"
        return 0
    fi
    chmod 0755 "$E2E_TMP"
    local d=$E2E_TMP/ro home=$E2E_TMP/home
    mkdir -m 0755 "$d" "$E2E_TMP/tmp" "$E2E_TMP/bin"
    chmod 1777 "$E2E_TMP/tmp"
    mkdir -m 0700 "$home"
    chown nobody:nogroup "$home"
    # The binary where nobody can reach it: the checkout may be in a folder
    # only root can enter (/root).
    install -m 0755 "$E2E_BIN" "$E2E_TMP/bin/rowsmith"
    printf 'one\ntwo' >"$d/doc.txt"
    chown nobody:nogroup "$d/doc.txt"
    chmod 0640 "$d/doc.txt"
    (cd "$d" && exec setsid setpriv --reuid=nobody --regid=nogroup --init-groups \
        env HOME="$home" XDG_RUNTIME_DIR="$home" TMPDIR="$E2E_TMP/tmp" LC_ALL=C.UTF-8 QT_QPA_PLATFORMTHEME= \
        XDG_CURRENT_DESKTOP= "$E2E_TMP/bin/rowsmith" "$d/doc.txt") >"$E2E_TMP/app.log" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=($APP_PID)
    MAIN_WID=$(wait_window '^Rowsmith$') || fail "main window did not appear"
    focus_main
    ask ctrl+Insert
    answer_input 'by nobody'
    key ctrl+s
    wait_file_bytes "$d/doc.txt" 'one\r\nby nobody\r\ntwo'
    [ "$(stat -c '%U:%G %a' "$d/doc.txt")" = 'nobody:nogroup 640' ] ||
        fail "owner or mode changed: $(stat -c '%U:%G %a' "$d/doc.txt")"
    [ "$(ls -A "$d")" = doc.txt ] || fail "left in the folder: $(ls -A "$d")"
    [ -z "$(ls -A "$E2E_TMP/tmp")" ] || fail "left in the temporary folder: $(ls -A "$E2E_TMP/tmp")"
    # The copy went to the user's state folder, and went again.
    [ -d "$home/.local/state/rowsmith" ] || fail "the copy was not made in the state folder"
    [ -z "$(ls -A "$home/.local/state/rowsmith")" ] ||
        fail "left in the state folder: $(ls -A "$home/.local/state/rowsmith")"
}
