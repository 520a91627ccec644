# The helpers themselves: a test never ends without saying why.

# Runs BODY in a test of its own (its own X server, lib.sh as run.sh gives
# it) and expects it to fail with a message that holds EXPECTED.
expect_failure_says() {
    local what=$1 body=$2 expected=$3 out status=0
    out=$(E2E_SHOTS= bash -c '. "$1/lib.sh"; start_x; eval "$2"' helper "$HERE" "$body" 2>&1) || status=$?
    [ "$status" != 0 ] || fail "$what: the test did not fail; it printed: $out"
    [[ $out == *"$expected"* ]] || fail "$what: expected a message with [$expected], got: [$out]"
    echo "ok: $what: $(grep -m1 '^FAIL' <<<"$out" || true)"
}

# A step that fails where nothing checks it (a command, a pipe whose reader
# ends first), an X server that has gone, an editor that ends without
# showing its window, and a wait that gives up all say what happened.
scenario_helpers_say_why() {
    expect_failure_says "an unchecked step" 'ls "$E2E_TMP/none"' \
        "the step \`ls \"\$E2E_TMP/none\"\` failed with status 2"
    expect_failure_says "a pipe whose reader ends first" 'first=$(yes | head -n 1)' "status 141"
    expect_failure_says "the X server gone" 'kill -KILL "$XVFB_PID"; sleep 0.5; key a' "the X server has ended"
    expect_failure_says "an editor without a window" 'E2E_BIN=/bin/false start_app' \
        "has ended, status 1"
    expect_failure_says "a file that never comes" 'wait_file_bytes "$E2E_TMP/none" "x"' \
        "holds [<missing>], expected [ x ]"
}
