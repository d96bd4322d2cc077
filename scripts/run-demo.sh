#!/bin/bash
# Runs the scan server's main job on this machine with the stand-ins: a
# program folder of its own, answer sheets rendered into the folder feeder's
# tray, the assistant service and the exam web API on loopback, Sheetserver,
# and the console played by consoletool (exam context, scan configuration,
# standard answers, start scan). Prints what happened and cleans up after
# itself. Exit code 0 when every page was scanned and stored.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: scripts/run-demo.sh [--build-dir DIR] [--fast] [--no-build] [--keep] [--students N]

  --build-dir DIR  build folder whose bin/ holds the programs (default: build,
                   or $SHEET_BUILD_DIR)
  --fast           fewer students and lighter pages (for the test suite)
  --no-build       fail instead of building when programs are missing
  --keep           leave the temporary folder behind for a look
  --students N     students to scan, two pages each (default 6)
EOF
}

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${SHEET_BUILD_DIR:-$ROOT/build}
STUDENTS=6
DPI=150
BUILD=1
KEEP=0

while (($#)); do
    case $1 in
        --build-dir) [[ $# -ge 2 ]] || { usage >&2; exit 2; }; BUILD_DIR=$2; shift ;;
        --fast) STUDENTS=3; DPI=100 ;;
        --no-build) BUILD=0 ;;
        --keep) KEEP=1 ;;
        --students) [[ $# -ge 2 && $2 =~ ^[1-9][0-9]?$ ]] || { usage >&2; exit 2; }; STUDENTS=$2; shift ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
    shift
done
[[ $BUILD_DIR == /* ]] || BUILD_DIR=$PWD/$BUILD_DIR
BIN=$BUILD_DIR/bin
PROGRAMS=(Sheetserver libTWAIN_32.so libveduzu.so assistant examservice consoletool sheetgen)

# Ids of the sample exam; the scanner is the folder feeder.
EXAM_ID=E2026001
SUBJECT_ID=S11
SCHOOL_ID=H1001
SHEET_ID=C501
SCANNER="Folder Feeder"
PAGES=$((STUDENTS * 2))

missing_programs() {
    local p
    for p in "${PROGRAMS[@]}"; do
        [[ -e $BIN/$p ]] || return 0
    done
    return 1
}

if missing_programs; then
    if ((!BUILD)); then
        echo "run-demo: $BIN lacks the programs (${PROGRAMS[*]}); build first" >&2
        exit 1
    fi
    echo "== building into $BUILD_DIR"
    cmake -S "$ROOT" -B "$BUILD_DIR"
    cmake --build "$BUILD_DIR" -j
    if missing_programs; then
        echo "run-demo: the build did not produce ${PROGRAMS[*]} in $BIN" >&2
        exit 1
    fi
fi
for tool in sqlite3 curl timeout ipcs; do
    command -v "$tool" >/dev/null || { echo "run-demo: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done

WORK=$(mktemp -d)
PROG=$WORK/program
FEEDER=$PROG/tray
IMAGES=$PROG/ScanImage/$SCHOOL_ID/$EXAM_ID/$SUBJECT_ID
RECORDS=$WORK/assistant-records.txt
CONSOLE_OUT=$WORK/console.jsonl
PIDS=()
SERVER_PID=
CONSOLE_PID=

# Everything the programs share (sockets, instance keys, lock files) stays in
# the temporary folder and in a namespace of this run alone.
mkdir -p "$WORK/run" "$WORK/tmp"
chmod 700 "$WORK/run"
export XDG_RUNTIME_DIR=$WORK/run
export TMPDIR=$WORK/tmp
export SHEET_IPC_NAMESPACE=${SHEET_IPC_NAMESPACE:+$SHEET_IPC_NAMESPACE-}demo-$$
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

alive() {
    local state
    state=$(cut -d')' -f2 "/proc/$1/stat" 2>/dev/null) || return 1
    [[ $state != " Z"* ]]
}

stop_process() {
    local pid=$1 i
    kill -TERM "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 50; i++)); do
        alive "$pid" || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# A killed program cannot detach its System V segments; drop those it created.
drop_segments() {
    local pids=" $* "
    ipcs -m -p 2>/dev/null | awk -v pids="$pids" '$1 ~ /^[0-9]+$/ && index(pids, " " $3 " ") { print $1 }' |
        while read -r id; do ipcrm -m "$id" 2>/dev/null || true; done
}

show_file() {
    [[ -s $2 ]] || return 0
    echo "--- $1 ($2)" >&2
    tail -n 20 "$2" >&2
}

cleanup() {
    local rc=$? i
    set +e
    trap - EXIT INT TERM
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        stop_process "${PIDS[i]}"
    done
    ((${#PIDS[@]})) && drop_segments "${PIDS[@]}"
    if ((rc != 0)); then
        echo "run-demo: FAILED (exit $rc)" >&2
        show_file "console messages" "$CONSOLE_OUT"
        show_file "Sheetserver output" "$WORK/server.err"
        find "$PROG/log" -type f -name '*Zaror_*.log' 2>/dev/null | while read -r f; do show_file "server log" "$f"; done
        show_file "exam service" "$WORK/examservice.err"
        show_file "assistant" "$WORK/assistant.err"
    fi
    if ((KEEP)); then
        echo "kept: $WORK"
    else
        rm -rf "$WORK"
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "run-demo: $*" >&2
    exit 1
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_for() {
    local limit=$1 what=$2
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < deadline)) || fail "no $what within ${limit}s"
        sleep 0.1
    done
}

# The console's "received" events of message $1.
received() {
    grep -F '"event":"received"' "$CONSOLE_OUT" 2>/dev/null | grep -F "\"number\":$1," || true
}

# Their texts, one a line.
received_texts() {
    received "$1" | sed -n 's/.*"text":"\(.*\)",".*/\1/p'
}

# --- 1. The program folder -------------------------------------------------
echo "== program folder $PROG"
mkdir -p "$PROG/conf" "$FEEDER"
cp "$BIN/Sheetserver" "$PROG/"
cp "$BIN"/lib*.so* "$PROG/"
printf '%s\n' '{"VersionLeave":1,"threshold":{"top":1,"mid":2,"down":3}}' >"$PROG/velmo.cfg"

# --- 2. Answer sheets in the feeder's tray ---------------------------------
CARD=$ROOT/tests/fixtures/answercard.json
echo "== rendering $STUDENTS students x 2 pages at $DPI dpi from $(basename "$CARD")"
for ((i = 1; i <= STUDENTS; i++)); do
    args=(--card "$CARD" --out "$FEEDER" --name "$(printf 'student%02d' "$i")" --dpi "$DPI" --grey
        --id "$(printf '2026%04d' "$i")")
    # Every student answers a little differently: choices, a right fill-in,
    # the optional question taken and the hand-marked scores.
    for q in 1 2 3 4 5; do args+=(--mark "$q:$(((q + i) % 4))"); done
    for q in 6 7 8; do args+=(--mark "$q:$(((q + i) % 4))" --mark "$q:$(((q + i + 1) % 4))"); done
    for q in 9 10; do args+=(--mark "$q:$(((q + i) % 2))"); done
    args+=(--right $((11 + i % 2)) --choose $((15 + i % 2)))
    args+=(--score "13-0:$((4 + i % 7))" --score "14-0:$((6 + i % 7))" --score "15-0:$((3 + i % 7))")
    args+=(--score "17-1:$((10 + i % 10))" --score "17-2:$((8 + i % 10))")
    timeout 30 "$BIN/sheetgen" "${args[@]}" >/dev/null || fail "sheetgen could not render student $i"
done
rendered=$(find "$FEEDER" -name '*.png' | wc -l)
((rendered == PAGES)) || fail "rendered $rendered pages, expected $PAGES"
printf '[%s]\nFolder=tray\nResolution=%s\n' "$SCANNER" "$DPI" >"$PROG/twain_sources.ini"

# --- 3. The stand-ins and the server ---------------------------------------
: >"$RECORDS"
"$BIN/assistant" "$RECORDS" >"$WORK/assistant.out" 2>"$WORK/assistant.err" &
PIDS+=($!)
wait_for 10 "ready line from the assistant service" grep -q '^ready' "$WORK/assistant.out"

"$BIN/examservice" --data "$ROOT/stand-ins/examservice/data" >"$WORK/examservice.out" 2>"$WORK/examservice.err" &
PIDS+=($!)
wait_for 10 "listening line from the exam service" grep -q '^listening [0-9]' "$WORK/examservice.out"
PORT=$(sed -n 's/^listening \([0-9]*\).*/\1/p' "$WORK/examservice.out")
SERVICE_URI=http://127.0.0.1:$PORT/exam-scan-webapp/api/scan/
printf '{"data":{"ServiceUri":"%s","DPI":"%s","isSupportPngImg":"true"}}\n' "$SERVICE_URI" "$DPI" \
    >"$PROG/conf/conf.json"
echo "== assistant service and exam service ($SERVICE_URI) running"

(cd "$PROG" && exec env LD_LIBRARY_PATH="$PROG" ./Sheetserver) >"$WORK/server.out" 2>"$WORK/server.err" &
SERVER_PID=$!
PIDS+=("$SERVER_PID")

exam_info_ready() {
    alive "$SERVER_PID" || fail "Sheetserver ended at start-up"
    [[ -f $PROG/JVData.db ]] &&
        [[ $(sqlite3 -cmd '.timeout 2000' "$PROG/JVData.db" \
            "select count(*) from sqlite_master where type='table' and name='ExamInfo'" 2>/dev/null) == 1 ]]
}
wait_for 15 "JVData.db with its tables from Sheetserver" exam_info_ready

# --- 4. The exam on file, then the console's part --------------------------
CARD_SQL=${CARD//\'/\'\'}
sqlite3 -cmd '.timeout 5000' "$PROG/JVData.db" \
    "insert or replace into ExamInfo(ExamId, ExamName, SubJectid, SubjectName, AnswerCardPath)
     values('$EXAM_ID', 'Demo exam', '$SUBJECT_ID', 'Demo subject', '$CARD_SQL');" ||
    fail "cannot record the exam in JVData.db"

server_window_ready() {
    alive "$SERVER_PID" || fail "Sheetserver ended"
    timeout 10 "$BIN/consoletool" --send "2:Get Scan Tool List" --until 2:2000 >"$WORK/scanners.jsonl" 2>/dev/null
}
wait_for 15 "window of Sheetserver" server_window_ready
SCANNERS=$(grep -F '"event":"received"' "$WORK/scanners.jsonl" | sed -n 's/.*"text":"\(.*\)",".*/\1/p')
[[ ",$SCANNERS," == *",$SCANNER,"* ]] || fail "the server lists the scanners \"$SCANNERS\", not \"$SCANNER\""

SESSION=(-H "sessionKey: demo" -H "sessionVal: demo-session")
curl -fsS --max-time 5 "${SESSION[@]}" "${SERVICE_URI}getScanConfig" -o "$WORK/scanconfig.json" ||
    fail "getScanConfig failed"
curl -fsS --max-time 5 "${SESSION[@]}" "${SERVICE_URI}getSheetScore" -o "$WORK/sheetscore.json" ||
    fail "getSheetScore failed"

CONTEXT=$(printf '{"ExamId":"%s","SubjectId":"%s","SchoolId":"%s","SheetId":"%s","UserId":"demo","SessionKey":"demo","SessionValue":"demo-session"}' \
    "$EXAM_ID" "$SUBJECT_ID" "$SCHOOL_ID" "$SHEET_ID")
SCAN=$(printf '{"ExamId":"%s","SubjectId":"%s","SchoolId":"%s","SheetId":"%s","UserId":"demo","ScanImagePath":"%s","ZadeVudiName":"%s","PageType":1,"PageNum":2,"Sheets":1,"answerSheetType":1,"isReadRed":false,"Type":1}' \
    "$EXAM_ID" "$SUBJECT_ID" "$SCHOOL_ID" "$SHEET_ID" "$IMAGES" "$SCANNER")

echo "== console: 10 exam context, 16 scan configuration, 20 standard answers, 0 start scan"
"$BIN/consoletool" --send "10:$CONTEXT" --send-file "16:$WORK/scanconfig.json" \
    --send-file "20:$WORK/sheetscore.json" --send "0:$SCAN" --wait -1 >"$CONSOLE_OUT" 2>"$WORK/console.err" &
CONSOLE_PID=$!
PIDS+=("$CONSOLE_PID")

scan_started() {
    alive "$CONSOLE_PID" || fail "consoletool ended early"
    alive "$SERVER_PID" || fail "Sheetserver ended"
    [[ -n $(received 0) ]] && return 0
    [[ -n $(received -1) ]] && fail "the server reported: $(received_texts -1)"
    return 1
}
wait_for 15 "answer to start scan (message 0)" scan_started
SENT_OK=$(grep -c '"event":"sent".*"ok":true' "$CONSOLE_OUT" || true)
((SENT_OK == 4)) || fail "only $SENT_OK of the console's 4 messages were delivered"
STARTED=$(received_texts 0 | head -n 1)
[[ $STARTED == 1 ]] || fail "start scan answered \"$STARTED\" (0 failed, 2 scanner not found)"

all_scanned() {
    alive "$SERVER_PID" || fail "Sheetserver ended while scanning"
    [[ -n $(received -1) ]] && fail "the server reported: $(received_texts -1)"
    received_texts 3 | grep -qx "$STUDENTS" && return 0
    # Recognition ends every job with 13 too; before the last count it means the scan stopped.
    # The count is read again after 13 was seen: both may have arrived since the first read.
    if [[ -n $(received 13) ]]; then
        received_texts 3 | grep -qx "$STUDENTS" && return 0
        fail "scanning stopped early (message 13) after $(received_texts 3 | tail -n 1) sheets"
    fi
    return 1
}
wait_for 30 "count of $STUDENTS scanned sheets (message 3)" all_scanned

scanner_closed() {
    [[ $(tail -n 1 "$PROG/twain_sources.journal" 2>/dev/null) == close ]]
}
wait_for 10 "end of the scan job (scanner closed)" scanner_closed

# --- 5. What happened -------------------------------------------------------
stop_process "$CONSOLE_PID"
STORED=$(find "$IMAGES" -maxdepth 1 -type f -name '*.png' 2>/dev/null | wc -l)
RECORD_COUNT=$(grep -c . "$RECORDS" || true)
COUNTS=$(received_texts 3 | paste -sd, -)
ROWS=$(sqlite3 -cmd '.timeout 5000' "$PROG/JVData.db" "select count(*) from ScanInfo where Examid = '$EXAM_ID'" 2>/dev/null ||
    echo "?")
MESSAGES=$(grep -F '"event":"received"' "$CONSOLE_OUT" | sed -n 's/.*"number":\(-\{0,1\}[0-9]*\),.*/\1/p' | paste -sd' ' -)

echo
echo "Sheetserver's main job, $STUDENTS students x 2 pages through the \"$SCANNER\" source:"
echo "  scanner list (message 2):   $SCANNERS"
echo "  console sent:               10 exam context, 16 scan configuration (getScanConfig),"
echo "                              20 standard answers (getSheetScore), 0 start scan"
echo "  console received:           $MESSAGES"
echo "    start scan (0):           \"$STARTED\" (started)"
echo "    sheets scanned (3):       $COUNTS"
echo "  page images stored:         $STORED of $PAGES in $IMAGES"
echo "  database rows (ScanInfo):   $ROWS"
echo "  assistant records:          $RECORD_COUNT"
head -n 3 "$RECORDS" | cut -c1-120 | sed 's/^/    /'
((KEEP)) || echo "  (the temporary folder is removed now; --keep leaves it)"
((STORED == PAGES)) || fail "$STORED page images stored, expected $PAGES"
echo "OK"
