#!/usr/bin/env bash
# Builds every unit and widget test with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer in build-asan/ (Debug) and runs them; the end-to-end and
# package tests, which drive the installed program in an X server, are left out.
# Any report fails the run: the sanitizers halt on the first error.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
root=$PWD
# Warnings are the normal build's business (-Werror there); Debug brings other
# warnings than RelWithDebInfo, and they must not stop the sanitizer run.
build_rowsmith sanitize >/dev/null

# Only documented third-party noise is suppressed (see the reasons in lsan.supp).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --preset sanitize -j"$(nproc)"
