# Browsing a list through the real window: the wheel (buttons 4 and 5) over
# the rows and over the vertical bar, and the page keys. The selection is read
# from the Edit prompt (its text box shows the selected line, and Cancel keeps
# it), the first visible line from where the selected row is highlighted.

# The text of the selected line. A copy keystroke can get lost on a busy
# machine, leaving the clipboard as it was: the prompt is read again (up to
# three times) until it shows EXPECTED. Edit and Cancel change nothing.
selected_text() {
    local expected=$1 got
    for _ in 1 2 3; do
        edit_menu_ask e
        [ "$(window_role "$(active_window)")" = FormInputBoxEx ] ||
            fail "the Edit prompt did not open; active: $(describe_window "$(active_window)")"
        sleep 0.3
        printf 'nothing copied' | xclip -selection clipboard -i
        key ctrl+a ctrl+c
        sleep 0.3
        got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
        key Escape
        wait_main_active
        [ "$got" = "$expected" ] && break
    done
    echo "$got"
}

# The screen row of the highlighted (selected) line, or -1 when it is not in view.
highlight_row() {
    local ys
    sleep 0.3
    grab "$MAIN_WID" "$E2E_TMP/hl.png"
    ys=$(convert "$E2E_TMP/hl.png" -crop 1x+300+0 +repage txt:- |
        awk -F'[ ,:()]+' 'NR > 1 && $3 == 48 && $4 == 140 && $5 == 198 { print $2 }')
    if [ -z "$ys" ]; then
        echo -1
    else
        echo $(((${ys%%$'\n'*} - ROW_TOP) / ROW_H))
    fi
}

line_name() { printf 'L%06d' "$1"; }

# expect_at WHAT LINE ROW: line LINE is selected and shows on screen row ROW
# (-1: out of view).
expect_at() {
    local what=$1 line=$2 row=$3 got_text got_row
    got_row=$(highlight_row)
    got_text=$(selected_text "$(line_name "$line")")
    [ "$got_text" = "$(line_name "$line")" ] || fail "$what: selected '$got_text', expected $(line_name "$line")"
    [ "$got_row" = "$row" ] || fail "$what: selected line on row $got_row, expected $row"
    echo "ok: $what: $got_text on row $got_row"
}

# expect_top WHAT LINE: the first visible line is LINE (found by clicking
# row 0, which selects it).
expect_top() {
    local got
    click_row 0
    sleep 0.3
    got=$(selected_text "$(line_name "$2")")
    [ "$got" = "$(line_name "$2")" ] || fail "$1: first visible line '$got', expected $(line_name "$2")"
    echo "ok: $1: $got on top"
}

# Turn the wheel NOTCHES times (negative: down) at X, Y of the main window.
wheel_at() {
    local x=$1 y=$2 notches=$3 button=4
    if ((notches < 0)); then
        button=5
        notches=$((-notches))
    fi
    xdotool mousemove --window "$MAIN_WID" "$x" "$y"
    sleep 0.1
    xdotool click --repeat "$notches" --delay 60 "$button"
    sleep 0.3
}

browse_lines() {
    local count=$1 last=$(($1 - 1)) f=$E2E_TMP/browse.txt width bar_x page top
    seq -f 'L%06g' 0 "$last" >"$f"
    truncate -s -1 "$f" # no line feed after the last line: COUNT lines
    start_app "$f"
    calibrate_rows 0
    eval "$(xdotool getwindowgeometry --shell "$MAIN_WID")"
    width=$WIDTH
    bar_x=$((width - 6))
    min() { echo $(($1 < $2 ? $1 : $2)); }

    expect_at "start" 0 0
    # Three lines a notch, whatever the length of the list; the selection stays.
    wheel_at 200 "$(row_y 3)" -1
    expect_at "one notch down over the rows" 0 -1
    expect_top "one notch down over the rows" "$(min 3 "$last")"
    wheel_at "$bar_x" "$(row_y 3)" -2 # over the vertical bar
    top=$(min 9 "$last")
    expect_at "two notches down over the bar" "$(min 3 "$last")" -1
    expect_top "two notches down over the bar" "$top"
    wheel_at 200 "$(row_y 3)" 1
    expect_at "one notch up over the rows" "$top" 3
    wheel_at "$bar_x" "$(row_y 3)" 1
    expect_at "one notch up over the bar" "$top" 6

    # The page keys.
    key Home
    expect_at "Home" 0 0
    key Page_Down
    page=$(highlight_row)
    if ((count > 100)); then
        ((page >= 10)) || fail "PageDown went to row $page"
        expect_at "PageDown" "$page" "$page"
        key Page_Down
        expect_at "PageDown again" $((2 * page)) "$page"
        key Page_Up
        expect_at "PageUp" "$page" 0
        key End
        expect_at "End" "$last" "$page"
        key Page_Up
        expect_at "PageUp from the end" $((last - page)) 0
    else
        expect_at "PageDown" "$last" "$last"
        key Page_Down
        expect_at "PageDown at the end" "$last" "$last"
        key Page_Up
        expect_at "PageUp" 0 0
        key End
        expect_at "End" "$last" "$last"
    fi
    key ctrl+Home
    expect_at "Ctrl+Home" 0 0
    key ctrl+End
    expect_at "Ctrl+End" "$last" "$(min "$page" "$last")"
    key Page_Down
    expect_at "PageDown at the end" "$last" "$(min "$page" "$last")"
}

scenario_browse_10() { browse_lines 10; }
scenario_browse_100000() { browse_lines 100000; }
