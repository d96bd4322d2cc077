#!/bin/bash
# Runs the scan server's main job on this machine with the stand-ins: a
# program folder of its own, the class's students and answer sheets rendered
# into the folder feeder's tray, the assistant service, the exam web API and
# the object store on loopback, Sheetserver, and the console played by
# consoletool (exam context, scan configuration, standard answers, start
# scan; once every sheet's images are in the store, the answer upload).
# Prints what happened and cleans up after itself. Exit code 0 when every
# sheet was stored, its images uploaded once and its answers uploaded.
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
PROGRAMS=(Sheetserver libTWAIN_32.so libveduzu.so assistant examservice objectstore consoletool sheetgen)

# Ids of the sample exam (the exam service's ids are numbers); the scanner is
# the folder feeder.
EXAM_ID=12
SUBJECT_ID=3
SCHOOL_ID=7
SHEET_ID=21
BUCKET=velmo-online
SCANNER="Folder Feeder"
PAGES=$((STUDENTS * 2))

. "$ROOT/scripts/lib/standins.sh"
build_programs run-demo
for tool in sqlite3 curl timeout ipcs od; do
    command -v "$tool" >/dev/null || { echo "run-demo: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done

WORK=$(mktemp -d)
PROG=$WORK/program
FEEDER=$PROG/tray
IMAGES=$PROG/ScanImage/$SCHOOL_ID/$EXAM_ID/$SUBJECT_ID
RECORDS=$WORK/assistant-records.txt
CONSOLE_OUT=$WORK/console.jsonl
UPLOAD_OUT=$WORK/upload.jsonl
STORE=$WORK/objectstore
PIDS=()
SERVER_PID=
CONSOLE_PID=

own_runtime demo
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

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
        show_file "console messages of the upload" "$UPLOAD_OUT"
        show_file "Sheetserver output" "$WORK/server.err"
        find "$PROG/log" -type f -name '*Zaror_*.log' 2>/dev/null | while read -r f; do show_file "server log" "$f"; done
        show_file "exam service" "$WORK/examservice.err"
        show_file "assistant" "$WORK/assistant.err"
        show_file "object store" "$WORK/objectstore.err"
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

# The console's "received" events of message $1 (in the file $2, default the
# scan's).
received() {
    grep -F '"event":"received"' "${2:-$CONSOLE_OUT}" 2>/dev/null | grep -F "\"number\":$1," || true
}

# Their texts, one a line.
received_texts() {
    received "$@" | sed -n 's/.*"text":"\(.*\)",".*/\1/p'
}

db() {
    sqlite3 -cmd '.timeout 5000' "$PROG/JVData.db" "$1"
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
    # The back's choice and scores differ for every student up to 199, so
    # no two page images are alike.
    args+=(--score "13-0:$((4 + i % 7))" --score "14-0:$((i / 2 % 10))" --score "15-0:$((3 + i % 7))")
    args+=(--score "17-1:$((10 + i % 10))" --score "17-2:$((i / 20))")
    timeout 30 "$BIN/sheetgen" "${args[@]}" >/dev/null || fail "sheetgen could not render student $i"
done
rendered=$(find "$FEEDER" -name '*.png' | wc -l)
((rendered == PAGES)) || fail "rendered $rendered pages, expected $PAGES"
printf 'SaneDiscovery=false\n[%s]\nFolder=tray\nResolution=%s\n' "$SCANNER" "$DPI" >"$PROG/twain_sources.ini"

# --- 3. The stand-ins and the server ---------------------------------------
start_standins "$ROOT/stand-ins/examservice/data" "$PROG" "$DPI" "$BUCKET"
echo "== assistant service, exam service ($SERVICE_URI) and object store ($STORE_URI) running"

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

# --- 4. The exam and its students on file, then the console's part --------
# What the console writes once the exam is chosen: the exam with its card,
# the students and one placeholder row each.
CARD_SQL=${CARD//\'/\'\'}
ROWS_SQL="insert or replace into ExamInfo(ExamId, ExamName, SubJectid, SubjectName, AnswerCardPath)
     values('$EXAM_ID', 'Demo exam', '$SUBJECT_ID', 'Demo subject', '$CARD_SQL');"
for ((i = 1; i <= STUDENTS; i++)); do
    STU_ID=$((5000 + i))
    ROWS_SQL+="insert or replace into StuInfo values('$STU_ID', 'Student $i', '71', 'Class 1', '$SCHOOL_ID',
         '$(printf '7%03d' "$i")', 'Demo school');
     insert or ignore into ScanInfo(Stuid, Stusysid, Examid, SubJectid, Schoolid, State, errorCode, Page, FirstCheck,
         isAbsent) values('$STU_ID', '$(printf '2026%04d' "$i")', '$EXAM_ID', '$SUBJECT_ID', '$SCHOOL_ID', -1, -1, 0, -1, 0);"
done
db "begin; $ROWS_SQL commit;" || fail "cannot record the exam and its students in JVData.db"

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

# --- 5. The images in the store, then the answer upload ---------------------
THIS_EXAM="Examid = '$EXAM_ID' and SubJectid = '$SUBJECT_ID' and Schoolid = '$SCHOOL_ID'"
rows_at() {
    db "select count(*) from ScanInfo where $THIS_EXAM and State $1" 2>/dev/null || echo 0
}
all_uploaded() {
    alive "$SERVER_PID" || fail "Sheetserver ended while uploading images"
    (($(rows_at ">= 3") == STUDENTS))
}
if ! (wait_for 30 "images of every sheet in the object store (State 3)" all_uploaded); then
    echo "run-demo: rows below State 3 (1: images not in the store):" >&2
    db "select Stusysid || ' State ' || State from ScanInfo where $THIS_EXAM and State < 3" >&2 || true
    exit 1
fi
stop_process "$CONSOLE_PID"

UPLOAD=$(printf '{"SessionKey":"demo","SessionValue":"demo-session","ExamId":"%s","SchoolId":"%s","SheetId":"%s","SubjectId":"%s","isReadRed":false,"answerSheetType":1,"Sheets":1,"PageType":1,"PageNum":2}' \
    "$EXAM_ID" "$SCHOOL_ID" "$SHEET_ID" "$SUBJECT_ID")
echo "== console: 1 upload the answers"
timeout 90 "$BIN/consoletool" --send "1:$UPLOAD" --until 5:60000 >"$UPLOAD_OUT" 2>"$WORK/upload.err" ||
    fail "the answer upload did not end (message 5)"
[[ -z $(received -1 "$UPLOAD_OUT") ]] || fail "the server reported: $(received_texts -1 "$UPLOAD_OUT")"

# --- 6. What happened -------------------------------------------------------
STORED=$(find "$IMAGES" -maxdepth 1 -type f -name '*.png' 2>/dev/null | wc -l)
RECORD_COUNT=$(grep -c . "$RECORDS" || true)
COUNTS=$(received_texts 3 | paste -sd, -)
PROGRESS=$(received_texts 6 "$UPLOAD_OUT" | paste -sd, -)
SHEETS_STORED=$(rows_at "> 0")
ANSWERS_UPLOADED=$(rows_at "= 5")
STATES=$(db "select State || ': ' || count(*) from ScanInfo where $THIS_EXAM group by State" | paste -sd' ' -)
OCR_IMAGES=$(db "select group_concat(OcrImagepath, '') from ScanInfo where $THIS_EXAM" | tr -cd , | wc -c)
OBJECTS=$(find "$STORE/$BUCKET" -type f 2>/dev/null | wc -l)
PUT_KEYS=$(curl -fsS --max-time 5 "$STORE_URI/__control/requests" | grep -o '"key":"[^"]*"' || true)
PUTS=$(grep -c . <<<"$PUT_KEYS" || true)
REPEATED=$(sort <<<"$PUT_KEYS" | uniq -d | grep -c . || true)
MESSAGES=$(grep -hF '"event":"received"' "$CONSOLE_OUT" "$UPLOAD_OUT" | sed -n 's/.*"number":\(-\{0,1\}[0-9]*\),.*/\1/p' | paste -sd' ' -)

echo
echo "Sheetserver's main job, $STUDENTS students x 2 pages through the \"$SCANNER\" source:"
echo "  scanner list (message 2):   $SCANNERS"
echo "  console sent:               10 exam context, 16 scan configuration (getScanConfig),"
echo "                              20 standard answers (getSheetScore), 0 start scan, 1 upload"
echo "  console received:           $MESSAGES"
echo "    start scan (0):           \"$STARTED\" (started)"
echo "    sheets scanned (3):       $COUNTS"
echo "    upload progress (6):      $PROGRESS"
echo "  page images stored:         $STORED of $PAGES in $IMAGES"
echo "  rows by State (ScanInfo):   $STATES"
echo "  assistant records:          $RECORD_COUNT"
head -n 3 "$RECORDS" | cut -c1-120 | sed 's/^/    /'
((KEEP)) || echo "  (the temporary folder is removed now; --keep leaves it)"
echo
echo "sheets stored: $SHEETS_STORED of $STUDENTS"
if ((REPEATED == 0 && PUTS == OBJECTS)); then
    echo "images stored: $OBJECTS objects, each once"
else
    echo "images stored: $OBJECTS objects, $PUTS uploads ($REPEATED objects more than once)"
fi
echo "answers uploaded (State 5): $ANSWERS_UPLOADED of $STUDENTS"
((STORED == PAGES)) || fail "$STORED page images stored, expected $PAGES"
((SHEETS_STORED == STUDENTS)) || fail "$SHEETS_STORED of $STUDENTS sheets stored"
((REPEATED == 0 && PUTS == OBJECTS && OBJECTS == OCR_IMAGES)) ||
    fail "$OBJECTS objects in the store for $OCR_IMAGES images, $PUTS uploads"
((ANSWERS_UPLOADED == STUDENTS)) || fail "$ANSWERS_UPLOADED of $STUDENTS students' answers uploaded"
echo "OK"
