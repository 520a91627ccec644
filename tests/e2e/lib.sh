# Helpers for the end-to-end tests: a private X server, a window manager, the
# real rowsmith binary, and xdotool to drive it. Every wait is bounded and
# every process started here is ended by its id when the test exits. A test
# never ends without saying why: every wait that gives up says what it waited
# for and what it saw, and a step that fails unchecked says which it was.
set -Eeuo pipefail

E2E_BIN=${E2E_BIN:?path of the rowsmith binary}
E2E_SHOTS=${E2E_SHOTS:-}
E2E_TMP=$(mktemp -d /tmp/rowsmith-e2e.XXXXXX)
# The helpers' own files, apart from the files of the scenario.
E2E_OWN=$(mktemp -d /tmp/rowsmith-e2e-own.XXXXXX)
E2E_PIDS=()
MAIN_WID=
APP_PID=
XVFB_PID=

e2e_cleanup() {
    local pid
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[i]}
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$E2E_TMP" "$E2E_OWN"
}
trap e2e_cleanup EXIT

# What the test sees at a failure: the X server, the editor's windows and the
# active one, or how the editor ended and the end of what it printed.
describe_state() {
    if [ -n "$XVFB_PID" ] && ! kill -0 "$XVFB_PID" 2>/dev/null; then
        echo "  the X server has ended"
    elif [ -n "${DISPLAY:-}" ]; then
        local w
        echo "  active window: $(describe_window "$(active_window)")"
        if [ -n "$APP_PID" ]; then
            for w in $(timeout 5 xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
                echo "  the editor shows: $(describe_window "$w")"
            done
        fi
    fi
    if [ -n "$APP_PID" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
        local status=unknown
        # Only the shell that started the editor can ask how it ended.
        if [ "$BASHPID" = "$$" ]; then
            status=0
            wait "$APP_PID" 2>/dev/null || status=$?
        fi
        echo "  the editor (pid $APP_PID) has ended, status $status"
    fi
    if [ -s "$E2E_TMP/app.log" ]; then
        echo "  the editor's output, last lines:"
        tail -n 15 "$E2E_TMP/app.log" | sed 's/^/    /'
    fi
}

# A window as the test knows it: its id, role and name, and whether it is the main window.
describe_window() {
    local w=${1:-}
    [ -n "$w" ] || { echo "none"; return 0; }
    local what="$w role '$(window_role "$w")' name '$(window_name "$w")'"
    [ "$w" = "$MAIN_WID" ] && what+=" (the main window)"
    echo "$what"
}

fail() {
    echo "FAIL: $*" >&2
    touch "$E2E_OWN/failed" 2>/dev/null || true
    describe_state >&2 || true
    if [ -n "${DISPLAY:-}" ]; then
        timeout 10 import -window root "/tmp/rowsmith-e2e-fail-$$.png" 2>/dev/null &&
            echo "screen saved to /tmp/rowsmith-e2e-fail-$$.png" >&2 || true
    fi
    exit 1
}

# A command that fails where nothing checks it ends the test (set -e); it
# says which command it was, where, and what the test saw. Once a failure has
# been told (in a command substitution, say), the ones it causes stay quiet.
e2e_error() {
    local status=$1 command=$2 line=$3
    [ -e "$E2E_OWN/failed" ] && exit "$status"
    local source=${BASH_SOURCE[1]:-$0} functions=${FUNCNAME[*]:1}
    fail "the step \`$command\` failed with status $status, in ${functions:-the scenario} (${source##*/}:$line)"
}
trap 'e2e_error $? "$BASH_COMMAND" "$LINENO"' ERR

# Every wait below is bounded by the clock (bash's SECONDS), not by a count
# of tries: on a busy machine one try can take much longer than its pause.

# Start Xvfb on a free display and a window manager so focus works as on a desktop.
start_x() {
    local fifo=$E2E_TMP/displayfd
    mkfifo "$fifo"
    # -noreset: by default the server resets when its last client leaves,
    # and a client that connects during the reset is refused; the window
    # manager, started while the check below comes and goes, was at times.
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >"$E2E_OWN/xvfb.log" 2>&1 &
    XVFB_PID=$!
    E2E_PIDS+=($XVFB_PID)
    local num=
    read -r -t 30 num <"$fifo" || true
    [ -n "$num" ] || fail "Xvfb gave no display number within 30 s: $(tail -n 5 "$E2E_OWN/xvfb.log")"
    export DISPLAY=:$num
    matchbox-window-manager -use_titlebar yes >"$E2E_OWN/wm.log" 2>&1 &
    local wm=$!
    E2E_PIDS+=($wm)
    # The window manager is ready once it has put its check window on the root.
    local check=
    local until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        check=$(timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null || true)
        [[ $check == *'window id'* ]] && return 0
        kill -0 "$wm" 2>/dev/null || fail "the window manager ended at its start: $(tail -n 5 "$E2E_OWN/wm.log")"
        sleep 0.1
    done
    fail "the window manager did not start within 20 s (the root's _NET_SUPPORTING_WM_CHECK: '$check'): $(tail -n 5 "$E2E_OWN/wm.log")"
}

# Start the editor with the given arguments and wait for its main window.
start_app() {
    (cd "${E2E_CWD:-$E2E_TMP}" && exec setsid env LC_ALL=${E2E_LOCALE:-C.UTF-8} QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= \
        "$E2E_BIN" "$@") >"$E2E_TMP/app.log" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=($APP_PID)
    MAIN_WID=$(wait_window '^Rowsmith$') || fail "no main window of the editor (pid $APP_PID): it ended, or none showed within 20 s"
    focus_main
}

# Print the id of the first visible window of the editor (APP_PID) whose name
# matches and which is not a progress window, waiting up to 20 s. A window of
# an editor that has just ended does not count.
wait_window() {
    local w until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        kill -0 "$APP_PID" 2>/dev/null || return 1
        for w in $(timeout 5 xdotool search --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null || true); do
            if is_main_window "$w"; then
                echo "$w"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

# The id of the active window, empty when there is none.
active_window() { timeout 5 xdotool getactivewindow 2>/dev/null || true; }

# The active window, once it differs from the main window (a dialog), within 20 s.
wait_dialog() {
    local w until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        w=$(active_window)
        if [ -n "$w" ] && [ "$w" != "$MAIN_WID" ]; then
            echo "$w"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Wait until the main window is active again (the dialog closed), within 20 s.
# The window manager says so before the application has taken the focus back;
# a shortcut that arrives in between is dropped, so give it a moment.
wait_main_active() {
    local until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        if [ "$(active_window)" = "$MAIN_WID" ]; then
            sleep 0.4
            return 0
        fi
        sleep 0.1
    done
    fail "the main window did not become active again within 20 s"
}

# Wait until the editor shows no window but its main window, and the main
# window is active again, within 20 s; else fail, naming what stayed open.
# What is described is what opened the window looked for.
wait_no_dialog() {
    local w shown= until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        shown=
        for w in $(timeout 5 xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
            [ "$w" = "$MAIN_WID" ] || shown+=" $(window_role "$w")[$(window_name "$w")]"
        done
        if [ -z "$shown" ] && [ "$(active_window)" = "$MAIN_WID" ]; then
            sleep 0.4
            return 0
        fi
        sleep 0.1
    done
    fail "$1 did not close within 20 s; still on screen:${shown:- nothing, but the main window is not active}"
}

# Press keys that open a dialog; press them again if no dialog came within 3 s
# (a key can be dropped while the application takes the focus back).
ask() {
    local w
    for _ in 1 2 3; do
        xdotool key --clearmodifiers "$@"
        local until=$((SECONDS + 3))
        while ((SECONDS < until)); do
            w=$(active_window)
            [ -n "$w" ] && [ "$w" != "$MAIN_WID" ] && return 0
            sleep 0.1
        done
    done
    fail "no dialog within 3 s after $*, three times"
}

# The windows of the editor on screen, on one line, each with its window
# type and "pop-up" for one that the window manager does not manage (a menu,
# a tooltip).
window_types() {
    local w info
    for w in $(timeout 5 xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
        info=$(timeout 5 xwininfo -id "$w" 2>/dev/null || true)
        printf ' %s[%s%s]' "$w" "$(timeout 5 xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | sed 's/.*= //')" \
            "$([[ $info == *'Override Redirect State: yes'* ]] && echo ', pop-up')"
    done
}

# Whether a menu of the editor is on screen. The toolkit marks a menu's
# window as a menu only the first time it shows it; each time after, it
# makes a new window marked normal. What every one of them is: a window that
# the window manager does not manage.
menu_shown() { [[ $(window_types) == *', pop-up]'* ]]; }

# Wait until a menu of the editor shows, within 10 s; else fail, saying
# after what (the argument) and which windows the editor showed.
wait_menu() {
    local until=$((SECONDS + 10))
    while ((SECONDS < until)); do
        menu_shown && return 0
        sleep 0.1
    done
    fail "no menu within 10 s after $1; the editor's windows:$(window_types)"
}

# Make the main window the active one, within 20 s. Each try is bounded:
# xdotool's --sync waits for ever for a window that never becomes active.
focus_main() {
    local until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        timeout 2 xdotool windowactivate --sync "$MAIN_WID" >/dev/null 2>&1 ||
            timeout 2 xdotool windowfocus --sync "$MAIN_WID" >/dev/null 2>&1 || true
        if [ "$(active_window)" = "$MAIN_WID" ]; then
            sleep 0.4
            return 0
        fi
        sleep 0.1
    done
    fail "the main window $MAIN_WID did not become active within 20 s"
}

window_name() { timeout 5 xdotool getwindowname "$1" 2>/dev/null || true; }
window_role() {
    local role
    role=$(timeout 5 xprop -id "$1" WM_WINDOW_ROLE 2>/dev/null || true)
    [[ $role =~ \"(.*)\" ]] && echo "${BASH_REMATCH[1]}" || true
}
# True for a window that still exists and is not a progress window: a
# progress window that has just closed must not pass for the main window.
is_main_window() {
    local role
    role=$(timeout 5 xprop -id "$1" WM_WINDOW_ROLE 2>/dev/null) || return 1
    [[ $role != *'"ProgressWindow"'* ]]
}

key() { xdotool key --clearmodifiers "$@"; }

# Type text into the focused window. ASCII goes at xdotool's usual pace.
# For another character xdotool would map a spare keycode to it just before
# its key and take the mapping back just after; an editor busy with other
# work reads the key once the mapping has gone, and the character is lost.
# So each such character gets a spare keycode of its own first, the editor is
# given time to read the new mapping, the keys are typed, and the mapping is
# taken back at the end.
type_text() {
    local text=$1
    if LC_ALL=C grep -q '^[ -~]*$' <<<"$text"; then
        xdotool type --delay 30 -- "$text"
        return
    fi
    local spare=() ch keysyms=() mapping=() restore=() i=0
    mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 && $3 == "=" { print $2 }')
    declare -A given=()
    while IFS= read -r -n1 ch; do
        [ -n "$ch" ] || continue
        local sym
        if [[ $ch == [\ -~] ]]; then
            keysyms+=("$ch")
            continue
        fi
        sym=$(printf 'U%04X' "'$ch")
        if [ -z "${given[$sym]:-}" ]; then
            [ "$i" -lt "${#spare[@]}" ] || fail "no spare keycode left for '$ch' (text '$text')"
            given[$sym]=${spare[i]}
            mapping+=(-e "keycode ${spare[i]} = $sym")
            restore+=(-e "keycode ${spare[i]} =")
            i=$((i + 1))
        fi
        keysyms+=("$sym")
    done <<<"$text"
    [ ${#mapping[@]} -eq 0 ] || xmodmap "${mapping[@]}"
    sleep 0.5
    for sym in "${keysyms[@]}"; do
        case $sym in
        U????*) xdotool key --delay 60 "$sym" ;;
        *) xdotool type --delay 60 -- "$sym" ;;
        esac
    done
    sleep 0.3
    [ ${#restore[@]} -eq 0 ] || xmodmap "${restore[@]}"
}

# Answer the input box: type TEXT (replacing what it shows) and press Enter.
# The text box's contents are read back through the clipboard and typed
# again when they differ (a key can still be lost on a loaded machine).
answer_input() {
    local d got=
    d=$(wait_dialog) || fail "the input box did not appear within 20 s"
    [ "$(window_role "$d")" = FormInputBoxEx ] || fail "expected the input box, got $(describe_window "$d")"
    for _ in 1 2 3 4; do
        key ctrl+a BackSpace
        [ -z "$1" ] && break
        type_text "$1"
        sleep 0.2
        key ctrl+a ctrl+c
        got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
        [ "$got" = "$1" ] && break
        echo "retyping: the input box held '$got'" >&2
    done
    [ -z "$1" ] || [ "$got" = "$1" ] || fail "could not type '$1' into the input box: it held '$got' after four tries"
    key Return
    wait_main_active
}

cancel_input() {
    local d
    d=$(wait_dialog) || fail "the input box did not appear within 20 s"
    [ "$(window_role "$d")" = FormInputBoxEx ] || fail "expected the input box, got $(describe_window "$d")"
    key Escape
    wait_main_active
}

# Expect a message box and close it with Return; with a name, take a
# screenshot of it first.
expect_message() {
    local d
    d=$(wait_dialog) || fail "no message box within 20 s"
    [ "$(window_role "$d")" = msgBox ] || fail "expected a message box, got $(describe_window "$d")"
    [ "$(window_name "$d")" = Rowsmith ] || fail "message box caption is '$(window_name "$d")'"
    [ -n "${E2E_SHOTS:-}" ] && [ -n "${1:-}" ] && shot "$1"
    key Return
    wait_main_active
}

# Save the screen as PNG into the shots folder.
shot() {
    [ -n "$E2E_SHOTS" ] || return 0
    mkdir -p "$E2E_SHOTS"
    grab root "$E2E_SHOTS/$1.png"
}

# Save a window (or the root) as an image, with import's other arguments;
# a window that is being mapped or reparented cannot be read for a moment,
# so try again for up to 10 s.
grab() {
    local window=$1 file=$2
    shift 2
    local until=$((SECONDS + 10))
    while ((SECONDS < until)); do
        timeout 10 import -window "$window" "$@" "$file" 2>"$E2E_OWN/import.log" && return 0
        sleep 0.5
    done
    fail "could not take an image of window $window within 10 s: $(tail -n 2 "$E2E_OWN/import.log")"
}

# The names in the test folder that match the glob PATTERN (dot files too
# when it starts with a dot), one a line.
names_like() {
    local f
    for f in "$E2E_TMP"/$1; do
        [ -e "$f" ] && echo "${f##*/}"
    done
    return 0
}

# A file's bytes as od -c shows them, on one line, or "<missing>".
bytes_of() {
    if [ -f "$1" ]; then
        od -An -c "$1" | tr -s ' \n' ' '
    else
        echo "<missing>"
    fi
}

# Compare a file's bytes with a printf-style expectation.
expect_bytes() {
    local file=$1 expected=$2
    local actual want
    actual=$(bytes_of "$file")
    want=$(printf "$expected" | od -An -c | tr -s ' \n' ' ')
    [ "$actual" = "$want" ] || fail "$file holds [$actual], expected [$want]"
}

# Wait until a file exists and holds the expected bytes (after a save), within 20 s.
wait_file_bytes() {
    local file=$1 expected=$2 want
    want=$(printf "$expected" | od -An -c | tr -s ' \n' ' ')
    local until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        [ "$(bytes_of "$file")" = "$want" ] && return 0
        sleep 0.1
    done
    fail "after 20 s $file holds [$(bytes_of "$file")], expected [$want]"
}

# Find the rows by looking: the selected row is painted in the highlight
# colour, so its band in a screenshot of the window gives the top of the
# selected row and the row height. Call with the selected row on screen.
ROW_TOP=
ROW_H=
calibrate_rows() {
    local selected_row=$1
    grab "$MAIN_WID" "$E2E_TMP/cal.png"
    # Column x=300 of the window (right of short lines' text), one line per pixel: "0,Y: (R,G,B..."
    local ys
    ys=$(convert "$E2E_TMP/cal.png" -crop 1x+300+0 +repage txt:- |
        awk -F'[ ,:()]+' 'NR > 1 && $3 == 48 && $4 == 140 && $5 == 198 { print $2 }')
    [ -n "$ys" ] || fail "no highlighted row in column 300 of the main window"
    # The first and the last line, without a pipe that could end early.
    local first=${ys%%$'\n'*} last=${ys##*$'\n'}
    ROW_H=$((last - first + 1))
    ROW_TOP=$((first - selected_row * ROW_H))
}

# Press (and release) a pointer button on screen row i.
click_row() {
    local i=$1 button=${2:-1}
    [ -n "$ROW_TOP" ] || fail "calibrate_rows first"
    xdotool mousemove --window "$MAIN_WID" 40 $((ROW_TOP + i * ROW_H + ROW_H / 2)) click "$button"
}

row_y() { echo $((ROW_TOP + $1 * ROW_H + ROW_H / 2)); }
