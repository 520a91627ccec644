# A file larger than the memory, through the real window: the editor runs in
# a memory cgroup (v1) and opens a UTF-8 file several times its limit, which
# then lies on disk. Every command still works on the whole list, long work
# shows its progress and can be stopped, and keys typed ahead wait for it.
# Needs root and the cgroup v1 memory controller; skipped without.

# The limit: the editor's window with an empty document takes about 40 MB
# (resident, most of it the libraries' pages), so 160 MB leaves it plenty
# of room beside the part of the list that the work holds in memory.
BIG_LIMIT_MB=160

BIG_GROUP=
# Makes a memory cgroup of BIG_LIMIT_MB for the editor in BIG_GROUP; false,
# after a SKIP line, without root or the hierarchy.
make_memory_group() {
    local root=/sys/fs/cgroup/memory
    if [ "$(id -u)" != 0 ] || [ ! -w "$root/cgroup.procs" ]; then
        echo "SKIP: no writable cgroup v1 memory hierarchy at $root (needs root)"
        return 1
    fi
    BIG_GROUP=$root/rowsmith-e2e-big-$$
    if ! mkdir "$BIG_GROUP" 2>/dev/null; then
        echo "SKIP: cannot make a memory cgroup under $root"
        return 1
    fi
    # The group goes once the editor has ended (the usual clean-up runs first).
    trap 'e2e_cleanup; rmdir "'"$BIG_GROUP"'" 2>/dev/null || true' EXIT
    echo $((BIG_LIMIT_MB << 20)) >"$BIG_GROUP/memory.limit_in_bytes"
    # The spill folder, on the disk of the test's files.
    export XDG_CACHE_HOME=$E2E_TMP/cache
    mkdir "$XDG_CACHE_HOME"
}

# What the memory group says, for a failure's message: the peak, and the
# processes the kernel ended there.
group_state() {
    echo "peak $(($(cat "$BIG_GROUP/memory.max_usage_in_bytes") >> 20)) MB of $BIG_LIMIT_MB MB," \
        "$(grep -h '^oom_kill ' "$BIG_GROUP/memory.oom_control" || echo 'oom_kill ?')"
}

# Fails unless the editor still runs.
expect_alive() {
    kill -0 "$APP_PID" 2>/dev/null || fail "the editor has ended ($1): $(group_state); $(cat "$E2E_TMP/app.log")"
}

# Starts the editor in the memory group on FILE and waits for its main window
# once the file is read (a progress window may show first).
start_app_limited() {
    START_GROUP=$BIG_GROUP START_WAIT_S=240 start_app_on "$@"
    expect_alive "once it had read the file"
    grep -qx "$APP_PID" "$BIG_GROUP/cgroup.procs" || fail "the editor is not in the memory group"
}

# The spill files the editor has open: "SIZE" a line. They have no name, so
# the spill folder itself lists nothing.
spill_files() {
    local fd
    for fd in /proc/"$APP_PID"/fd/*; do
        case $(readlink "$fd" 2>/dev/null) in
        "$XDG_CACHE_HOME/rowsmith/"*) stat -L -c %s "$fd" 2>/dev/null || true ;;
        esac
    done
}

expect_list_on_disk() {
    [ -n "$(spill_files)" ] || fail "the list is not on disk: no spill file open ($(group_state))"
    [ -z "$(ls -A "$XDG_CACHE_HOME/rowsmith")" ] ||
        fail "names in the spill folder: $(ls -A "$XDG_CACHE_HOME/rowsmith")"
}

# Waits for a command that may be long: for its progress window, if one
# shows within 3 s (or until a message box has come), then for it to go,
# within 5 minutes.
wait_work_done() {
    local what=$1 w until=$((SECONDS + 3))
    while ((SECONDS < until)); do
        progress_window_shown && break
        w=$(active_window)
        [ -n "$w" ] && [ "$(window_role "$w")" = msgBox ] && break
        sleep 0.1
    done
    until=$((SECONDS + 300))
    while ((SECONDS < until)); do
        progress_window_shown || break
        expect_alive "during $what"
        sleep 0.1
    done
    progress_window_shown && fail "$what did not end within 5 minutes: $(group_state)"
    expect_alive "after $what"
}

# Saves and waits for the file to hold other bytes than before.
save_big() {
    local f=$1 before
    before=$(stat -c '%i %Y.%y' "$f")
    sleep 1.1 # a save now changes the file's time
    key ctrl+s
    wait_work_done "the save"
    wait_main_active
    local until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        [ "$(stat -c '%i %Y.%y' "$f")" != "$before" ] && return 0
        sleep 0.1
    done
    fail "the save did not write $f within 20 s"
}

# The document's lines as the editor reads FILE (every CR removed, a line
# after the last line end), sorted by their bytes, joined by CR LF with none
# after the last: what Sort then Save write. UTF-8 without characters beyond
# U+FFFF sorts by its bytes as by its 16-bit units.
sorted_as_saved() {
    { tr -d '\r' <"$1"; echo; } | LC_ALL=C sort -S 256M -T "$E2E_TMP" | sed 's/$/\r/' | head -c -2
}

# Fails unless FILE holds the bytes of WANT, showing where they part.
expect_same() {
    local got=$1 want=$2 where
    where=$(cmp "$got" "$want" 2>&1) || fail "$got ($(stat -c %s "$got") bytes) differs from $want" \
        "($(stat -c %s "$want") bytes): $where"
}

# Open, Ctrl+End, the search from the end up to a line near the start, Sort
# and Save, on a file four times the limit.
scenario_big_file() {
    make_memory_group || return 0
    local f=$E2E_TMP/big.txt t0=$SECONDS
    {
        printf 'the first line 最初の行\n'
        printf 'ASCII line\r\n'
        printf '目印 the line searched for, once\n'
        # (through a pipe: it opens the path it is given anew)
        "$E2E_GEN" gen /dev/stdout $(((4 * BIG_LIMIT_MB << 20) / 1000000 + 1)) | cat
        printf 'the last line 最後の行\r\n'
    } >"$f"
    sorted_as_saved "$f" >"$E2E_TMP/want" &
    local sorting=$!
    echo "file: $(stat -c %s "$f") bytes, $(($(wc -l <"$f") + 1)) lines ($((SECONDS - t0)) s)"
    start_app_limited "$f"
    echo "opened ($((SECONDS - t0)) s)"
    expect_list_on_disk
    # The line near the start, then the search down from it through the
    # whole list, which finds nothing.
    ask ctrl+f
    answer_input '目印'
    key F3
    wait_work_done "the search down"
    local d text
    d=$(wait_dialog) || fail "no message after the search down"
    [ "$(window_role "$d")" = msgBox ] || fail "expected the not-found message, got role '$(window_role "$d")'"
    key ctrl+c
    sleep 0.3
    text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    [ "$text" = '目印が下方向に見つかりませんでした。' ] || fail "the message reads: $text"
    key Return
    wait_main_active
    echo "searched down ($((SECONDS - t0)) s)"
    # The file ends with a line end: its last line is empty; the one above
    # it is the last text.
    key ctrl+End
    sleep 0.3
    key Up
    local got
    got=$(selected_text 'the last line 最後の行')
    [ "$got" = 'the last line 最後の行' ] || fail "Ctrl+End then Up selected '$got'"
    # From there up through the whole list to the line near the start.
    key shift+F3
    wait_work_done "the search up"
    wait_main_active
    got=$(selected_text '目印 the line searched for, once')
    [ "$got" = '目印 the line searched for, once' ] || fail "Shift+F3 from the end selected '$got'"
    echo "searched up ($((SECONDS - t0)) s)"
    edit_menu s
    wait_work_done "the sort"
    wait_main_active
    echo "sorted ($((SECONDS - t0)) s)"
    save_big "$f"
    echo "saved ($((SECONDS - t0)) s)"
    wait "$sorting" || fail "sort could not sort the file"
    expect_same "$f" "$E2E_TMP/want"
    expect_alive "after the save"
    [ -z "$(ls -A "$XDG_CACHE_HOME/rowsmith")" ] ||
        fail "names in the spill folder: $(ls -A "$XDG_CACHE_HOME/rowsmith")"
    echo "$(group_state) ($((SECONDS - t0)) s)"
}
