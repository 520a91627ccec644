# The process ended from outside, and a file too big for the memory left:
# a signal or a lost display never leaves a file half written, and a file
# that does not fit gives a message instead of the end of the editor.

# A file with a second name (so the save overwrites it in place) and the
# document with one line more; the save is made slow, and once it has begun
# to overwrite the file, STOP ends the editor from outside. It must end,
# with the file whole (its old or its new bytes) and no copy left beside it.
signal_during_save() {
    local stop=$1
    local f=$E2E_TMP/doc.txt
    seq 1 150000 | awk '{ printf "%s%08d a line of the list", (NR > 1 ? "\r\n" : ""), $1 }' >"$f"
    ln "$f" "$E2E_TMP/other.txt"
    cp "$f" "$E2E_TMP/old"
    ROWSMITH_STEP_DELAY_MS=150 start_app_reading "$f"
    key ctrl+Home
    ask ctrl+Insert
    answer_input 'added before the end'
    key ctrl+s
    # The overwrite has begun once the file's bytes differ from the old ones.
    local begun=
    for _ in $(seq 300); do
        if ! cmp -s "$f" "$E2E_TMP/old"; then
            begun=1
            break
        fi
        sleep 0.05
    done
    [ -n "$begun" ] || fail "the save never began to overwrite the file"
    [ -n "$(names_like '.doc.txt.*.orig')" ] || fail "no copy beside the file while it is overwritten"
    $stop
    local ended=
    for _ in $(seq 600); do
        kill -0 "$APP_PID" 2>/dev/null || { ended=1; break; }
        sleep 0.1
    done
    [ -n "$ended" ] || fail "the editor did not end"
    if ! cmp -s "$f" "$E2E_TMP/old"; then
        # The new bytes: the old lines with the one added after the first
        # (grep ends the last line of both alike).
        [ "$(grep -c 'added before the end' "$f")" = 1 ] &&
            cmp -s <(grep -v 'added before the end' "$f") <(grep -v 'added before the end' "$E2E_TMP/old") ||
            fail "the file is neither old nor new"
    fi
    cmp -s "$f" "$E2E_TMP/other.txt" || fail "the two names differ"
    [ "$(stat -c %h "$f")" = 2 ] || fail "the file lost its second name"
    [ -z "$(names_like '*.orig')$(names_like '.*.orig')" ] || fail "a copy was left: $(ls -A "$E2E_TMP")"
}

scenario_signal_during_save() {
    stop_by_term() {
        kill -TERM "$APP_PID" || fail "the editor had ended before the signal: $(cat "$E2E_TMP/app.log")"
    }
    signal_during_save stop_by_term
    local status=0
    wait "$APP_PID" || status=$?
    [ "$status" = 143 ] || fail "the editor ended with status $status, not by SIGTERM"
}

# The display goes away during the save: the toolkit ends the process at
# once, which still waits for the save.
scenario_display_lost_during_save() {
    stop_by_losing_the_display() {
        kill -KILL "${E2E_PIDS[0]}" || fail "the X server had ended" # the X server
    }
    signal_during_save stop_by_losing_the_display
}

# The editor in a memory cgroup of 256 MB opens a file that needs more: a
# message names the file and what it needs, and the document stays.
scenario_memory_limit() {
    local root=/sys/fs/cgroup/memory
    if [ "$(id -u)" != 0 ] || [ ! -w "$root/cgroup.procs" ]; then
        echo "SKIP: no writable cgroup v1 memory hierarchy at $root (needs root)"
        return 0
    fi
    local group=$root/rowsmith-e2e-$$
    if ! mkdir "$group" 2>/dev/null; then
        echo "SKIP: cannot make a memory cgroup under $root"
        return 0
    fi
    # The group goes once the editor has ended (the usual clean-up runs first).
    trap 'e2e_cleanup; rmdir "'"$group"'" 2>/dev/null || true' EXIT
    echo $((256 << 20)) >"$group/memory.limit_in_bytes"
    local small=$E2E_TMP/small.txt big=$E2E_TMP/big.txt
    printf 'small\r\ndocument' >"$small"
    truncate -s 600M "$big"
    (cd "$E2E_TMP" && echo "$BASHPID" >"$group/cgroup.procs" && exec setsid env LC_ALL=C.UTF-8 \
        QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= "$E2E_BIN" "$small") >"$E2E_TMP/app.log" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=($APP_PID)
    MAIN_WID=$(wait_window '^Rowsmith$') || fail "main window did not appear: $(cat "$E2E_TMP/app.log")"
    focus_main
    grep -qx "$APP_PID" "$group/cgroup.procs" || fail "the editor is not in the memory cgroup"
    ask ctrl+o
    wait_dialog >/dev/null || fail "open dialog did not appear"
    type_text "$big"
    key Return
    local d
    d=$(wait_dialog) || fail "no message for a file that does not fit"
    [ "$(window_role "$d")" = msgBox ] || fail "expected a message box, got role '$(window_role "$d")'"
    key ctrl+c
    sleep 0.3
    local text
    text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    case $text in
    *"「$big」を開けませんでした。"*メモリが足りません。*"MB 必要です"*) ;;
    *) fail "message reads: $text" ;;
    esac
    key Return
    wait_main_active
    kill -0 "$APP_PID" 2>/dev/null || fail "the editor ended"
    # The document is still the small file's: saving it writes its lines.
    rm "$small"
    key ctrl+s
    wait_file_bytes "$small" 'small\r\ndocument'
}
