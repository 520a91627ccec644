# Helpers for the end-to-end tests: a private X server, a window manager, the
# real rowsmith binary, and xdotool to drive it. Every wait is bounded and
# every process started here is ended by its id when the test exits.
set -euo pipefail

E2E_BIN=${E2E_BIN:?path of the rowsmith binary}
E2E_SHOTS=${E2E_SHOTS:-}
E2E_TMP=$(mktemp -d /tmp/rowsmith-e2e.XXXXXX)
E2E_PIDS=()
MAIN_WID=
APP_PID=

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
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        import -window root "/tmp/rowsmith-e2e-fail-$$.png" 2>/dev/null &&
            echo "screen saved to /tmp/rowsmith-e2e-fail-$$.png" >&2 || true
    fi
    exit 1
}

# Start Xvfb on a free display and a window manager so focus works as on a desktop.
start_x() {
    local fifo=$E2E_TMP/displayfd
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    local num
    read -r -t 20 num <"$fifo" || fail "Xvfb did not start"
    export DISPLAY=:$num
    matchbox-window-manager -use_titlebar yes >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    sleep 0.5
}

# Start the editor with the given arguments and wait for its main window.
start_app() {
    (cd "${E2E_CWD:-$E2E_TMP}" && exec setsid env LC_ALL=${E2E_LOCALE:-C.UTF-8} QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= \
        "$E2E_BIN" "$@") >"$E2E_TMP/app.log" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=($APP_PID)
    MAIN_WID=$(wait_window '^Rowsmith$') || fail "main window did not appear"
    focus_main
}

# Print the id of the first visible window whose name matches, waiting up to 10 s.
wait_window() {
    local wid
    wid=$(timeout 10 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$wid" ] || return 1
    echo "$wid"
}

# The active window, once it differs from the main window (a dialog), within 10 s.
wait_dialog() {
    local w
    for _ in $(seq 100); do
        w=$(xdotool getactivewindow 2>/dev/null || true)
        if [ -n "$w" ] && [ "$w" != "$MAIN_WID" ]; then
            echo "$w"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Wait until the main window is active again (the dialog closed), within 10 s.
# The window manager says so before the application has taken the focus back;
# a shortcut that arrives in between is dropped, so give it a moment.
wait_main_active() {
    for _ in $(seq 100); do
        if [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$MAIN_WID" ]; then
            sleep 0.4
            return 0
        fi
        sleep 0.1
    done
    fail "main window did not become active again"
}

# Wait until the editor shows no window but its main window, and the main
# window is active again, within 15 s; else fail, naming what stayed open.
# What is described is what opened the window looked for.
wait_no_dialog() {
    local w shown=
    for _ in $(seq 150); do
        shown=
        for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
            [ "$w" = "$MAIN_WID" ] || shown+=" $(window_role "$w")[$(window_name "$w" 2>/dev/null || true)]"
        done
        if [ -z "$shown" ] && [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$MAIN_WID" ]; then
            sleep 0.4
            return 0
        fi
        sleep 0.1
    done
    fail "$1 did not close within 15 s; still on screen:${shown:- nothing, but the main window is not active}"
}

# Press keys that open a dialog; press them again if no dialog came within 3 s
# (a key can be dropped while the application takes the focus back).
ask() {
    local w
    for _ in 1 2 3; do
        xdotool key --clearmodifiers "$@"
        for _ in $(seq 30); do
            w=$(xdotool getactivewindow 2>/dev/null || true)
            [ -n "$w" ] && [ "$w" != "$MAIN_WID" ] && return 0
            sleep 0.1
        done
    done
    fail "no dialog after $*"
}

focus_main() {
    xdotool windowactivate --sync "$MAIN_WID" >/dev/null 2>&1 || xdotool windowfocus --sync "$MAIN_WID"
    wait_main_active
}

window_name() { xdotool getwindowname "$1"; }
window_role() { xprop -id "$1" WM_WINDOW_ROLE 2>/dev/null | sed -n 's/.*= "\(.*\)"/\1/p'; }
# True for a window that still exists and is not a progress window: a
# progress window that has just closed must not pass for the main window.
is_main_window() {
    local role
    role=$(xprop -id "$1" WM_WINDOW_ROLE 2>/dev/null) || return 1
    [[ $role != *'"ProgressWindow"'* ]]
}

key() { xdotool key --clearmodifiers "$@"; }

# Type text into the focused window. ASCII goes at xdotool's usual pace; each
# other character needs a keycode remapped for it, which the application must
# see before the key, so those go one at a time with a pause.
type_text() {
    local text=$1 ch
    if LC_ALL=C grep -q '^[ -~]*$' <<<"$text"; then
        xdotool type --delay 30 -- "$text"
        return
    fi
    while IFS= read -r -n1 ch; do
        [ -n "$ch" ] || continue
        xdotool type --delay 150 -- "$ch"
        sleep 0.15
    done <<<"$text"
}

# Answer the input box: type TEXT (replacing what it shows) and press Enter.
# Typing non-ASCII text remaps spare keycodes on the fly, and on a loaded
# machine a character can get lost; the text box's contents are read back
# through the clipboard and typed again when they differ.
answer_input() {
    local d got=
    d=$(wait_dialog) || fail "input box did not appear"
    [ "$(window_role "$d")" = FormInputBoxEx ] || fail "expected the input box, got role '$(window_role "$d")'"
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
    [ -z "$1" ] || [ "$got" = "$1" ] || fail "could not type '$1' into the input box"
    key Return
    wait_main_active
}

cancel_input() {
    local d
    d=$(wait_dialog) || fail "input box did not appear"
    [ "$(window_role "$d")" = FormInputBoxEx ] || fail "expected the input box"
    key Escape
    wait_main_active
}

# Expect a message box; print its text from the application's log of shown messages.
expect_message() {
    local d
    d=$(wait_dialog) || fail "message box did not appear"
    [ "$(window_role "$d")" = msgBox ] || fail "expected a message box, got role '$(window_role "$d")'"
    [ "$(window_name "$d")" = Rowsmith ] || fail "message box caption is '$(window_name "$d")'"
    [ -n "${E2E_SHOTS:-}" ] && [ -n "${1:-}" ] && shot "$1"
    key Return
    wait_main_active
}

# Save the screen (or the active window) as PNG into the shots folder.
shot() {
    [ -n "$E2E_SHOTS" ] || return 0
    mkdir -p "$E2E_SHOTS"
    import -window root "$E2E_SHOTS/$1.png"
}

# The selected row's number, read through the file after Save is not
# possible for selections; tests check files instead. Compare a file's bytes
# with a printf-style expectation.
expect_bytes() {
    local file=$1 expected=$2
    local actual
    actual=$(od -An -c "$file" | tr -s ' \n' ' ')
    local want
    want=$(printf "$expected" | od -An -c | tr -s ' \n' ' ')
    [ "$actual" = "$want" ] || fail "$file holds [$actual], expected [$want]"
}

# Wait until a file exists and its contents settle (after a save), within 10 s.
wait_file_bytes() {
    local file=$1 expected=$2
    for _ in $(seq 100); do
        if [ -f "$file" ] && [ "$(od -An -c "$file" | tr -s ' \n' ' ')" = \
            "$(printf "$expected" | od -An -c | tr -s ' \n' ' ')" ]; then
            return 0
        fi
        sleep 0.1
    done
    expect_bytes "$file" "$expected"
}

# Find the rows by looking: the selected row is painted in the highlight
# colour, so its band in a screenshot of the window gives the top of the
# selected row and the row height. Call with the selected row on screen.
ROW_TOP=
ROW_H=
calibrate_rows() {
    local selected_row=$1
    import -window "$MAIN_WID" "$E2E_TMP/cal.png"
    # Column x=300 of the window (right of short lines' text), one line per pixel: "0,Y: (R,G,B..."
    local ys
    ys=$(convert "$E2E_TMP/cal.png" -crop 1x+300+0 +repage txt:- |
        awk -F'[ ,:()]+' 'NR > 1 && $3 == 48 && $4 == 140 && $5 == 198 { print $2 }')
    [ -n "$ys" ] || fail "no highlighted row found"
    local first last
    first=$(echo "$ys" | head -1)
    last=$(echo "$ys" | tail -1)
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
