#!/bin/bash
# Builds the window messages, the scanner interface, the scan server and
# their tests with AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-sanitize, or the folder SHEET_SANITIZE_BUILD names) and runs those
# tests. A report from any process of theirs, the servers they start
# included, fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SHEET_SANITIZE_BUILD:-build-sanitize}

tests=(
    tst_winmsg
    tst_twaindsm tst_sanesource
    tst_ctwainhelper tst_jvscan tst_scanserver tst_loadanswercard
    tst_scanparam tst_sheetserver tst_sheetserver_process tst_scannerturns
    tst_recognitionserver tst_rerecognition tst_uploadimage tst_answerposting tst_uploadstuinfo
)
# The CTest names of those programs; a program of several cases runs as one test each.
names='^(tst_winmsg|tst_twaindsm|tst_sanesource|tst_ctwainhelper|tst_jvscan|tst_scanserver|tst_loadanswercard'
names+='|tst_scanparam|tst_sheetserver|tst_sheetserver_process|scannerturns_.*|tst_recognitionserver'
names+='|tst_rerecognition|tst_uploadimage|tst_answerposting|tst_uploadstuinfo)$'

# Warnings are the normal build's to stop: instrumented, GCC sees overflows that are none.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHEET_WERROR=OFF -DSHEET_SANITIZE=ON
cmake --build "$build" -j"$(nproc)" --target "${tests[@]}"

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
# Every process writes its reports to a file of its own; leaks are not
# looked for (Qt and the system's libraries keep memory until the end).
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=0:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"

status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R "$names" || status=$?
if compgen -G "$reports/*" >/dev/null; then
    echo "sanitizer reports:"
    for report in "$reports"/*; do
        echo "== $report"
        cat "$report"
    done
    status=1
fi
exit $status
