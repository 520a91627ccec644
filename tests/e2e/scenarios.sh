# End-to-end scenarios; each is a function run by run.sh in its own X server.

# Open the Edit menu by its access key and choose an item by its letter.
# Alt+E is pressed again when no menu came (a key can be dropped while the
# editor takes the focus back).
edit_menu() {
    for _ in 1 2 3; do
        key alt+e
        local until=$((SECONDS + 5))
        while ((SECONDS < until)); do
            if menu_shown; then
                key "$1"
                return 0
            fi
            sleep 0.1
        done
    done
    fail "the Edit menu did not show within 5 s after Alt+E, three times; the editor's windows:$(window_types)"
}

# The same for an item that opens a dialog: again if no dialog came.
edit_menu_ask() {
    local w
    for _ in 1 2 3; do
        edit_menu "$1"
        for _ in $(seq 30); do
            w=$(active_window)
            [ -n "$w" ] && [ "$w" != "$MAIN_WID" ] && return 0
            sleep 0.1
        done
        key Escape
    done
    fail "no dialog within 3 s after Edit menu item $1, three times"
}

# Save, and wait for the file to hold the bytes; saving again is harmless,
# so a dropped key is pressed again.
save_and_expect() {
    local want
    want=$(printf "$2" | od -An -c | tr -s ' \n' ' ')
    for _ in 1 2 3; do
        key ctrl+s
        for _ in $(seq 30); do
            [ "$(od -An -c "$1" | tr -s ' \n' ' ')" = "$want" ] && return 0
            sleep 0.1
        done
    done
    expect_bytes "$1" "$2"
}

# Start with a file, run every line command from the keyboard, save after each step.
scenario_line_commands() {
    local f=$E2E_TMP/lines.txt
    printf 'a\r\nb\r\nc' >"$f"
    start_app "$f"
    edit_menu_ask e; answer_input A1              # Edit line 0
    key Down                                  # select line 1
    ask ctrl+Insert; answer_input after       # add after
    ask shift+Insert; answer_input before     # add before
    save_and_expect "$f" 'A1\r\nb\r\nbefore\r\nafter\r\nc'
    edit_menu_ask t; answer_input first           # add first
    edit_menu_ask p; answer_input last            # add last
    save_and_expect "$f" 'first\r\nA1\r\nb\r\nbefore\r\nafter\r\nc\r\nlast'
    key Delete                                # delete the last line: nothing selected
    key Up                                    # the last line again (c)
    edit_menu u                               # move up
    save_and_expect "$f" 'first\r\nA1\r\nb\r\nbefore\r\nc\r\nafter'
    edit_menu f                               # move to top
    edit_menu n                               # move down
    save_and_expect "$f" 'first\r\nc\r\nA1\r\nb\r\nbefore\r\nafter'
    edit_menu l                               # move to bottom
    save_and_expect "$f" 'first\r\nA1\r\nb\r\nbefore\r\nafter\r\nc'
    edit_menu s                               # sort
    save_and_expect "$f" 'A1\r\nafter\r\nb\r\nbefore\r\nc\r\nfirst'
    edit_menu r                               # reverse sort
    save_and_expect "$f" 'first\r\nc\r\nbefore\r\nb\r\nafter\r\nA1'
    edit_menu j                               # shuffle: the same lines in some order
    key ctrl+s
    sleep 1
    [ "$(tr -d '\r' <"$f" | LC_ALL=C sort)" = "$(printf 'A1\nafter\nb\nbefore\nc\nfirst')" ] || fail "shuffle lost lines"
}

# The toolbar, row clicks, a drag and the context menu, with the pointer.
scenario_pointer() {
    local f=$E2E_TMP/pointer.txt
    printf 'l0\nl1\nl2\nl3\nl4\nl5' >"$f"
    start_app "$f"
    calibrate_rows 0
    shot main-window
    # The toolbar lies just above the rows: 495 twips high, buttons 255 twips
    # square at 120 twips from its top; at 96 dpi 33, 17 and 8 pixels.
    local bar_top=$((ROW_TOP - 33)) by
    by=$((bar_top + 16))
    click_row 2                                  # select l2
    xdotool mousemove --window "$MAIN_WID" 64 "$by" click 1   # cmdUp
    save_and_expect "$f" 'l0\r\nl2\r\nl1\r\nl3\r\nl4\r\nl5'
    xdotool mousemove --window "$MAIN_WID" 80 "$by" click 1   # cmdDown
    xdotool mousemove --window "$MAIN_WID" 48 "$by" click 1   # cmdDelete (l2)
    save_and_expect "$f" 'l0\r\nl1\r\nl3\r\nl4\r\nl5'
    xdotool mousemove --window "$MAIN_WID" 32 "$by" click 1   # cmdAdd
    answer_input added
    xdotool mousemove --window "$MAIN_WID" 16 "$by" click 1   # cmdEdit
    answer_input edited
    save_and_expect "$f" 'l0\r\nl1\r\nl3\r\nedited\r\nl4\r\nl5'
    # Drag from row 0 to row 4, then double-click row 1 to edit it.
    xdotool mousemove --window "$MAIN_WID" 40 "$(row_y 0)" mousedown 1
    xdotool mousemove --window "$MAIN_WID" 40 "$(row_y 2)"
    xdotool mousemove --window "$MAIN_WID" 40 "$(row_y 4)" mouseup 1
    key Delete
    save_and_expect "$f" 'l0\r\nl1\r\nl3\r\nedited\r\nl5'
    xdotool mousemove --window "$MAIN_WID" 40 "$(row_y 1)" click --repeat 2 --delay 80 1
    answer_input dbl
    save_and_expect "$f" 'l0\r\ndbl\r\nl3\r\nedited\r\nl5'
    # The context menu on the right button acts on the selected line (dbl),
    # not on the row under the pointer.
    click_row 3 3
    wait_menu "a right-click"
    key d                                        # 削除(&D)
    save_and_expect "$f" 'l0\r\nl3\r\nedited\r\nl5'
    # The Menu key and Shift+F10 open the same menu at the selected line (l3, then edited).
    key Menu
    wait_menu "the Menu key"
    key d
    save_and_expect "$f" 'l0\r\nedited\r\nl5'
    key shift+F10
    wait_menu "Shift+F10"
    key d
    save_and_expect "$f" 'l0\r\nl5'
}

# Search down and up, the not-found message, and Cancel in every prompt.
scenario_search_and_cancel() {
    local f=$E2E_TMP/search.txt
    printf 'apple\nbanana\ncherry\nbanana split\ndate' >"$f"
    start_app "$f"
    ask ctrl+f; answer_input banana         # line 1
    key F3                                  # line 3
    key Delete
    save_and_expect "$f" 'apple\r\nbanana\r\ncherry\r\ndate'
    ask F3                                  # from line 3 (date): nothing below
    expect_message not-found
    key shift+F3                            # up: line 1
    key Delete
    save_and_expect "$f" 'apple\r\ncherry\r\ndate'
    key Up; key Up                          # line 0
    ask shift+F3
    expect_message
    # Cancel: Edit keeps the line, Find keeps FindText, Add adds the default shown.
    edit_menu_ask e; cancel_input
    ask ctrl+f; cancel_input
    ask ctrl+Insert; cancel_input           # the search prompt left an empty default
    save_and_expect "$f" 'apple\r\n\r\ncherry\r\ndate'
    key ctrl+n                              # New, then Save asks for a name
    ask ctrl+s
    local d
    d=$(wait_dialog) || fail "Save As did not appear"
    [ "$(window_name "$d")" = "ファイルを保存" ] || fail "save dialog title is '$(window_name "$d")'"
    key Escape
    wait_main_active
}

# Open... and Save As... through the dialogs, including the overwrite question.
scenario_file_dialogs() {
    mkdir -p "$E2E_TMP/one" "$E2E_TMP/two"
    printf 'x\ny' >"$E2E_TMP/one/in.txt"
    printf 'old' >"$E2E_TMP/two/exists.txt"
    E2E_CWD=$E2E_TMP start_app
    ask ctrl+o
    local d
    d=$(wait_dialog) || fail "open dialog did not appear"
    [ "$(window_name "$d")" = "ファイルを開く" ] || fail "open dialog title is '$(window_name "$d")'"
    type_text "$E2E_TMP/one/in.txt"
    key Return
    wait_main_active
    ask ctrl+a                                  # Save As... a new file in folder two
    d=$(wait_dialog) || fail "save dialog did not appear"
    type_text "$E2E_TMP/two/new.txt"
    key Return
    wait_main_active
    wait_file_bytes "$E2E_TMP/two/new.txt" 'x\r\ny'
    ask ctrl+a                                  # Save As... onto an existing file: asked first
    d=$(wait_dialog) || fail "save dialog did not appear"
    type_text "$E2E_TMP/two/exists.txt"
    key Return
    local q=
    for _ in $(seq 100); do
        q=$(active_window)
        [ -n "$q" ] && [ "$q" != "$d" ] && [ "$q" != "$MAIN_WID" ] && break
        q=
        sleep 0.1
    done
    [ -n "$q" ] || fail "no overwrite question"
    sleep 0.3
    key alt+y
    wait_main_active
    wait_file_bytes "$E2E_TMP/two/exists.txt" 'x\r\ny'
    # Save writes the file that was opened, wherever the current folder moved.
    # Opening kept the selection of the empty start (-1): Down selects line 0.
    key Down; key Delete; key ctrl+s
    wait_file_bytes "$E2E_TMP/one/in.txt" 'y'
    [ ! -e "$E2E_TMP/two/in.txt" ] || fail "Save wrote a file the user never chose"
}

# Line ends and undecodable bytes survive; Japanese typed text is saved as UTF-8.
scenario_encodings() {
    local f=$E2E_TMP/enc.txt
    printf 'crlf\r\nlf\nbad\xff\xfe\xc3(\nlone\rcr\nend' >"$f"
    start_app "$f"
    save_and_expect "$f" 'crlf\r\nlf\r\nbad\xff\xfe\xc3(\r\nlonecr\r\nend'
    ask ctrl+Insert
    answer_input '日本語テスト'
    save_and_expect "$f" 'crlf\r\n日本語テスト\r\nlf\r\nbad\xff\xfe\xc3(\r\nlonecr\r\nend'
    shot input-box-before
}

# A save that cannot succeed shows a message and leaves the file as it was.
scenario_failed_save() {
    local f=$E2E_TMP/ascii.txt
    printf 'plain\r\ntext' >"$f"
    E2E_LOCALE=C start_app "$f"
    ask ctrl+Insert
    answer_input 'かな'                   # not in the ASCII character set
    ask ctrl+s
    expect_message save-failed
    expect_bytes "$f" 'plain\r\ntext'
    [ -z "$(names_like '.ascii*')" ] || fail "left beside the file: $(names_like '.ascii*')"
}

# The main window, its context menu and the input box, for the README.
scenario_screenshots() {
    local f=$E2E_TMP/shots.txt
    for i in $(seq 0 99); do printf 'Line %d 行のテキスト\n' "$i"; done >"$f"
    start_app "$f"
    key Down; key Down; key Down
    calibrate_rows 3
    [ "$ROW_H" -gt 5 ] || fail "implausible row height $ROW_H"
    shot main-window
    click_row 5 3
    wait_menu "a right-click"
    sleep 0.3
    shot context-menu
    key Escape
    sleep 0.3
    ask ctrl+Insert
    wait_dialog >/dev/null || fail "no input box"
    type_text 'テキスト'
    sleep 0.5
    shot input-box
    key Escape
    wait_main_active
}
