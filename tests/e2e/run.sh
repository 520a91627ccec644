#!/usr/bin/env bash
# Runs one end-to-end scenario: run.sh BINARY SCENARIO [SHOTS_DIR]
set -euo pipefail
# The harness itself reads text character by character: it needs a UTF-8 locale.
export LC_ALL=C.UTF-8
export E2E_BIN=$1
SCENARIO=$2
export E2E_SHOTS=${3:-}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
for scenarios in "$HERE"/scenarios*.sh; do
    . "$scenarios"
done
start_x
"scenario_$SCENARIO"
echo "PASS: $SCENARIO"
