# Another program changes the file after it was read: Save asks first.

# The question's text, read through the message box's Ctrl+C.
question_text() {
    local d
    d=$(wait_dialog) || fail "no question before the save"
    [ "$(window_role "$d")" = msgBox ] || fail "expected the message box, got role '$(window_role "$d")'"
    [ "$(window_name "$d")" = Rowsmith ] || fail "question caption is '$(window_name "$d")'"
    key ctrl+c
    sleep 0.3
    timeout 5 xclip -o -selection clipboard 2>/dev/null || true
}

scenario_changed_file_question() {
    local f=$E2E_TMP/doc.txt
    printf 'a\r\nb' >"$f"
    start_app "$f"
    key Delete # the first line, selected at the start: the document is now "b"
    sleep 0.3
    printf 'a\r\nb\r\nfrom another program' >"$f"
    ask ctrl+s
    local text
    text=$(question_text)
    [ "$text" = "「$f」は、読み込んだ後にほかのプログラムで変更されています。上書きしますか?" ] ||
        fail "the question reads: $text"
    key Escape # いいえ
    wait_main_active
    expect_bytes "$f" 'a\r\nb\r\nfrom another program'
    ask ctrl+s
    question_text >/dev/null
    key Return # the default: いいえ
    wait_main_active
    expect_bytes "$f" 'a\r\nb\r\nfrom another program'
    # The access keys: N alone answers いいえ(&N), Alt+Y はい(&Y). (The
    # window manager of the tests takes Alt+N for itself.)
    ask ctrl+s
    question_text >/dev/null
    key n
    wait_main_active
    expect_bytes "$f" 'a\r\nb\r\nfrom another program'
    ask ctrl+s
    question_text >/dev/null
    key alt+y
    wait_main_active
    wait_file_bytes "$f" 'b'
    printf 'changed again' >"$f"
    ask ctrl+s
    question_text >/dev/null
    key shift+Tab space # はい
    wait_main_active
    wait_file_bytes "$f" 'b'
    # Its own save is no change: the next Save asks nothing.
    key ctrl+s
    sleep 1
    [ "$(active_window)" = "$MAIN_WID" ] || fail "a question after the editor's own save"
    expect_bytes "$f" 'b'
}
