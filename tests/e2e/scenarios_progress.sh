# Long work under the real window: the progress window, its Escape, and
# nothing changed by a cancelled command.

# The id of the visible progress window (role ProgressWindow) in the X
# window list, waiting up to 20 s; empty when none came.
wait_progress_window() {
    local w until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        for w in $(timeout 5 xdotool search --onlyvisible --pid "$APP_PID" --name '^Rowsmith$' 2>/dev/null || true); do
            if [ "$(window_role "$w")" = ProgressWindow ]; then
                echo "$w"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

# Whether a progress window is still in the window list.
progress_window_shown() {
    local w
    for w in $(timeout 5 xdotool search --onlyvisible --pid "$APP_PID" --name '^Rowsmith$' 2>/dev/null || true); do
        [ "$(window_role "$w")" = ProgressWindow ] && return 0
    done
    return 1
}

wait_progress_gone() {
    local until=$((SECONDS + 30))
    while ((SECONDS < until)); do
        progress_window_shown || { wait_main_active; return 0; }
        sleep 0.1
    done
    fail "the progress window was still there after 30 s"
}

# Start the editor on a file that takes a while to read: the progress
# window shows first, then the main window with the file.
start_app_reading() {
    (cd "$E2E_TMP" && exec setsid env LC_ALL=C.UTF-8 QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= \
        "$E2E_BIN" "$@") >"$E2E_TMP/app.log" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=($APP_PID)
    wait_progress_window >/dev/null || fail "no progress window within 20 s while the start-up file is read"
    local w until=$((SECONDS + 30))
    while ((SECONDS < until)); do
        for w in $(timeout 5 xdotool search --onlyvisible --pid "$APP_PID" --name '^Rowsmith$' 2>/dev/null || true); do
            if is_main_window "$w" && ! progress_window_shown; then
                MAIN_WID=$w
                focus_main
                return 0
            fi
        done
        sleep 0.1
    done
    fail "no main window of the editor without a progress window within 30 s after the start-up file's"
}

# Escape in the progress window (it has the focus; give it again if not).
escape_progress() {
    local pw=$1
    timeout 2 xdotool windowactivate --sync "$pw" >/dev/null 2>&1 || true
    key Escape
}

# A file of 800 000 short lines (8 MB) in descending order, CR LF between
# its lines and none after the last, so that saving the document as read
# gives its very bytes; each step of the work made 200 ms slower, so that
# open, sort and save take seconds. The sort counts its steps in lines, the
# reading and the writing in bytes: with short lines, the sort's progress
# window stays long enough for Escape on a busy machine. Escape goes at once:
# anything between (a screenshot takes seconds on a busy machine) can let
# the sort end first. The window's caption and screenshot are read from a
# last sort of their own.
scenario_progress_cancel() {
    local f=$E2E_TMP/big.txt dir=$E2E_TMP
    seq 800000 -1 1 | awk '{ printf "%s%08d", (NR > 1 ? "\r\n" : ""), $1 }' >"$f"
    cp "$f" "$E2E_TMP/original"
    export ROWSMITH_STEP_DELAY_MS=200
    start_app_reading "$f"

    # Sort, stopped by Escape: the document stays in its order.
    edit_menu s
    local pw
    pw=$(wait_progress_window) || fail "no progress window within 20 s for Sort"
    escape_progress "$pw"
    wait_progress_gone

    # Save, stopped by Escape: the file keeps its bytes, its inode and its
    # time, and nothing is left beside it.
    local before
    before=$(stat -c '%i %Y.%y' "$f")
    sleep 1.1 # a save now would change the file's time
    key ctrl+s
    pw=$(wait_progress_window) || fail "no progress window within 20 s for Save"
    escape_progress "$pw"
    wait_progress_gone
    [ "$(stat -c '%i %Y.%y' "$f")" = "$before" ] || fail "the cancelled save changed the file"
    cmp -s "$f" "$E2E_TMP/original" || fail "the cancelled save changed the file's bytes"
    [ "$(ls -A "$dir" | sort | tr '\n' ' ')" = "app.log big.txt displayfd original " ] ||
        fail "files left behind: $(ls -A "$dir" | tr '\n' ' ')"

    # A save run to its end writes the document as it was read: the sort
    # changed nothing.
    key ctrl+s
    local until=$((SECONDS + 60))
    while ((SECONDS < until)); do
        [ "$(stat -c '%i %Y.%y' "$f")" != "$before" ] && ! progress_window_shown && break
        sleep 0.1
    done
    [ "$(stat -c '%i %Y.%y' "$f")" != "$before" ] || fail "the save did not complete within 60 s"
    cmp -s "$f" "$E2E_TMP/original" || fail "the document changed: the saved file differs"
    kill -0 "$APP_PID" || fail "the editor is gone"

    # A last sort, whose end no longer matters: the progress window's
    # caption, and its screenshot for the README, read while it shows (the
    # sort runs again when the window was gone after them).
    local shown= caption
    for _ in 1 2 3; do
        wait_main_active
        edit_menu s
        pw=$(wait_progress_window) || fail "no progress window within 20 s for the last Sort"
        caption=$(window_name "$pw")
        shot progress-window
        progress_window_shown && shown=1
        escape_progress "$pw"
        wait_progress_gone
        if [ -n "$shown" ]; then
            [ "$caption" = Rowsmith ] || fail "progress window caption is '$caption'"
            return 0
        fi
    done
    fail "the sort ended before its progress window was read, three times"
}

# Escape while the new content goes into place comes too late to stop the
# save. Every fsync of the editor is slowed by 5 s (strace), so the progress
# window shows while the file is flushed and again while its folder is
# synced after the rename; Escape then, once the file has its new inode,
# changes nothing: no message, the file holds the document, nothing is left
# beside it, and the next Save asks no question about a change by another
# program, but saves.
scenario_progress_escape_during_switch() {
    # Only the fsyncs stop the editor (seccomp-bpf): the tracing costs the
    # machine next to nothing besides.
    local trace=(strace -f --seccomp-bpf -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=5000000)
    if ! "${trace[@]}" true 2>/dev/null; then
        echo "SKIP: strace cannot trace a program here"
        return 0
    fi
    local f=$E2E_TMP/doc.txt
    printf 'a\r\nb' >"$f"
    (cd "$E2E_TMP" && exec setsid "${trace[@]}" \
        env LC_ALL=C.UTF-8 QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= "$E2E_BIN" "$f") >"$E2E_TMP/app.log" 2>&1 &
    local tracer=$!
    E2E_PIDS+=($tracer)
    # The editor is strace's child: its id comes from its window (the X
    # server is the test's own, so the one window of that name is its).
    local editor= found until=$((SECONDS + 20))
    while [ -z "$editor" ] && ((SECONDS < until)); do
        kill -0 "$tracer" 2>/dev/null || fail "strace ended before the editor showed its window: $(tail -n 15 "$E2E_TMP/app.log")"
        for found in $(timeout 5 xdotool search --onlyvisible --name '^Rowsmith$' 2>/dev/null || true); do
            is_main_window "$found" || continue
            editor=$(timeout 5 xdotool getwindowpid "$found" 2>/dev/null || true)
            [ -n "$editor" ] && MAIN_WID=$found && break
        done
        sleep 0.1
    done
    [ -n "$editor" ] || fail "no main window of the traced editor within 20 s"
    # Ended first at the end, before strace.
    APP_PID=$editor
    E2E_PIDS+=($editor)
    focus_main
    key Delete # the first line, selected at the start: the document is now "b"
    sleep 0.3
    local before
    before=$(stat -c %i "$f")
    key ctrl+s
    local pw
    pw=$(wait_progress_window) || fail "no progress window within 20 s while the save flushes the file"
    local switched=
    until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        if [ "$(stat -c %i "$f")" != "$before" ]; then
            switched=1
            break
        fi
        sleep 0.05
    done
    [ -n "$switched" ] || fail "the new file did not take the old one's place within 20 s"
    progress_window_shown || fail "the progress window had gone before the folder was synced"
    escape_progress "$pw"
    wait_progress_gone
    [ "$(active_window)" = "$MAIN_WID" ] || fail "a window after the save: $(describe_window "$(active_window)")"
    expect_bytes "$f" 'b'
    [ "$(ls -A "$E2E_TMP" | sort | tr '\n' ' ')" = "app.log displayfd doc.txt " ] ||
        fail "files left behind: $(ls -A "$E2E_TMP" | tr '\n' ' ')"

    # The next Save: no question (it would come before the save begins), and the file is written anew.
    before=$(stat -c %i "$f")
    key ctrl+s
    pw=$(wait_progress_window) || fail "no progress window within 20 s for the next save"
    wait_progress_gone
    [ "$(stat -c %i "$f")" != "$before" ] || fail "the next save did not write the file"
    expect_bytes "$f" 'b'
}
