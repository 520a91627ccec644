# Input given while a command works, through the real window: keys typed
# ahead are handled in order once the command has ended, button releases go
# through at once, and a close during a save lets the save end first.

# Start the editor on a file that may take a while to read, and wait for its
# main window with the file (with or without a progress window first), for
# START_WAIT_S seconds (60 unless set). With START_GROUP set, the editor runs
# in that memory cgroup (a folder of the v1 hierarchy).
start_app_on() {
    (cd "$E2E_TMP" && { [ -z "${START_GROUP:-}" ] || echo "$BASHPID" >"$START_GROUP/cgroup.procs"; } && exec setsid env LC_ALL=C.UTF-8 QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= \
        "$E2E_BIN" "$@") >"$E2E_TMP/app.log" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=($APP_PID)
    local w wait_s=${START_WAIT_S:-60}
    local until=$((SECONDS + wait_s))
    while ((SECONDS < until)); do
        sleep 0.2
        progress_window_shown && continue
        for w in $(timeout 5 xdotool search --onlyvisible --pid "$APP_PID" --name '^Rowsmith$' 2>/dev/null || true); do
            if is_main_window "$w"; then
                MAIN_WID=$w
                sleep 0.3
                progress_window_shown && continue 2
                focus_main
                return 0
            fi
        done
    done
    fail "no main window of the editor without a progress window within $wait_s s"
}

# Ctrl+S Down Down Delete typed in one go on a b c d: the Down presses come
# while the save runs, and the Delete deletes c, as if the save had been
# instant. With ROWSMITH_STEP_DELAY_MS set the save takes a while.
typeahead_save() {
    local f=$E2E_TMP/four.txt
    # a b c d and Filler more lines: at full speed a save of 10 MB still
    # takes longer than xdotool between two keys.
    four_lines() {
        awk -v skip="$1" -v eol="$2" -v n="$3" 'BEGIN { split("a b c d", first, " ")
            for (i = 1; i <= 4 + n; i++) if (i != skip) printf "%s%s", (k++ ? eol : ""),
                (i <= 4 ? first[i] : "filler line " i " with some more words in it") }'
    }
    four_lines 0 '\n' "$1" >"$f"
    four_lines 0 '\r\n' "$1" >"$E2E_TMP/saved"
    four_lines 3 '\r\n' "$1" >"$E2E_TMP/want"
    start_app_on "$f"
    key ctrl+s Down Down Delete
    if [ -n "${ROWSMITH_STEP_DELAY_MS:-}" ]; then
        # The keys were kept before the progress window showed; they wait
        # until it has gone and the main window has the focus again.
        wait_progress_window >/dev/null || fail "no progress window for the save"
    fi
    # The save itself wrote a b c d; the Delete came after it.
    for _ in $(seq 100); do
        cmp -s "$f" "$E2E_TMP/saved" && break
        sleep 0.1
    done
    cmp -s "$f" "$E2E_TMP/saved" || fail "the first save did not write the document as it was"
    sleep 0.5
    save_and_cmp "$f" "$E2E_TMP/want"
}

scenario_typeahead_save() {
    typeahead_save 250000
}

scenario_typeahead_save_slow() {
    # Long enough for the progress window to show while the keys wait.
    export ROWSMITH_STEP_DELAY_MS=100
    typeahead_save 250000
}

# Ctrl+F finds the first "needle", then F3 Down Delete typed in one go finds
# the second and deletes the line under it. Rows: the file's lines (from 1 MB
# the searches run beside the window; at full speed a search of 30 MB still
# takes longer than xdotool between two keys).
typeahead_search() {
    local f=$E2E_TMP/rows.txt rows=$1
    rows_file() {
        awk -v skip="$1" -v n="$rows" 'BEGIN { for (i = 0; i < n; i++) if (i != skip) printf "%srow %07d %s",
            (k++ ? "\r\n" : ""), i, (i == 10000 || i == n - 10000 ? "needle" : "with some filler words") }'
    }
    rows_file -1 >"$f"
    rows_file $((rows - 10000 + 1)) >"$E2E_TMP/want"
    start_app_on "$f"
    ask ctrl+f
    answer_input needle
    xdotool key --clearmodifiers --delay 1 F3 Down Delete # as fast as keys come
    sleep 1
    save_and_cmp "$f" "$E2E_TMP/want"
}

scenario_typeahead_search() {
    typeahead_search 1000000
}

scenario_typeahead_search_slow() {
    export ROWSMITH_STEP_DELAY_MS=100
    typeahead_search 40000
}

# The list area, for screenshots: below the toolbar, left of the window's edge.
list_crop() {
    grab "$MAIN_WID" "$1" -crop 300x200+0+$((ROW_TOP)) +repage
}

# A scroll-bar arrow held when a save starts and released during it stops
# at once: the rows stand still after the save.
scenario_typeahead_release_scrollbar() {
    local f=$E2E_TMP/long.txt
    seq -f 'l%g' 0 999 >"$f"
    export ROWSMITH_STEP_DELAY_MS=300
    start_app "$f"
    calibrate_rows 0
    # The vertical bar runs down the window's right edge, 17 pixels wide (255
    # twips at 96 dpi), above the horizontal bar; its down arrow is at its foot.
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$MAIN_WID")"
    local before
    before=$(stat -c %Y.%y "$f")
    xdotool mousemove --window "$MAIN_WID" $((WIDTH - 9)) $((HEIGHT - 17 - 9)) mousedown 1
    sleep 0.3
    xdotool key ctrl+s # (--clearmodifiers would let the button go first)
    sleep 0.3
    xdotool mouseup 1
    for _ in $(seq 100); do
        [ "$(stat -c %Y.%y "$f")" != "$before" ] && ! progress_window_shown && break
        sleep 0.1
    done
    wait_main_active
    sleep 0.5
    list_crop "$E2E_TMP/rows1.png"
    sleep 1
    list_crop "$E2E_TMP/rows2.png"
    cmp -s "$E2E_TMP/rows1.png" "$E2E_TMP/rows2.png" || fail "the list still scrolls after the release"
}

# A toolbar button pressed before a save and released during it comes up,
# and its command runs after the save: the save wrote a b c d, then cmdDelete
# deleted a.
scenario_typeahead_release_toolbar() {
    local f=$E2E_TMP/four.txt
    printf 'a\nb\nc\nd' >"$f"
    export ROWSMITH_STEP_DELAY_MS=300
    start_app "$f"
    calibrate_rows 0
    local by=$((ROW_TOP - 33 + 16))
    xdotool mousemove --window "$MAIN_WID" 48 "$by" mousedown 1 # cmdDelete
    sleep 0.2
    xdotool key ctrl+s # (--clearmodifiers would let the button go first)
    sleep 0.2
    xdotool mouseup 1
    wait_file_bytes "$f" 'a\r\nb\r\nc\r\nd'
    sleep 1
    save_and_expect "$f" 'b\r\nc\r\nd'
}

# Closing the window (the window manager's close, Alt+F4) during a save lets
# the save end, with its progress window, and then the editor exits: the file
# holds the new content.
scenario_typeahead_close_during_save() {
    local f=$E2E_TMP/big.txt
    log_lines() { seq "$1" -1 1 | awk '{ printf "%s%08d log line with some words in it", (NR > 1 ? "\r\n" : ""), $1 }'; }
    log_lines 200000 >"$f"
    log_lines 199999 >"$E2E_TMP/want" # without the first line
    export ROWSMITH_STEP_DELAY_MS=100
    start_app_reading "$f"
    key Delete
    sleep 0.5
    key ctrl+s alt+F4
    wait_progress_window >/dev/null || fail "no progress window for the save"
    for _ in $(seq 300); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "the editor did not exit after the save"
    cmp -s "$f" "$E2E_TMP/want" || fail "the file does not hold the saved document"
}

# Ctrl+S Ctrl+F c Return Delete typed in one go on a b c d while the save is
# slowed: the save writes a b c d, the Find prompt that the kept Ctrl+F opens
# takes c and Return and finds c, and Delete deletes it: a b d.
scenario_typeahead_prompt() {
    local f=$E2E_TMP/four.txt
    printf 'a\nb\nc\nd' >"$f"
    export ROWSMITH_STEP_DELAY_MS=300
    start_app "$f"
    key ctrl+s ctrl+f c Return Delete
    wait_file_bytes "$f" 'a\r\nb\r\nc\r\nd'
    wait_no_dialog "the Find prompt opened by the kept Ctrl+F"
    save_and_expect "$f" 'a\r\nb\r\nd'
}

# A double-click on the row of c during a slowed save opens the Edit prompt
# on c once the save has ended, and the x Return typed after it go to the
# prompt: c becomes x.
scenario_typeahead_double_click() {
    local f=$E2E_TMP/four.txt
    printf 'a\nb\nc\nd' >"$f"
    export ROWSMITH_STEP_DELAY_MS=300
    start_app "$f"
    calibrate_rows 0
    # In one go, well within the half second before the progress window shows.
    xdotool key ctrl+s mousemove --window "$MAIN_WID" 40 "$(row_y 2)" click --repeat 2 --delay 60 1 key x Return
    wait_file_bytes "$f" 'a\r\nb\r\nc\r\nd'
    wait_no_dialog "the Edit prompt opened by the double-click"
    save_and_expect "$f" 'a\r\nb\r\nx\r\nd'
}
