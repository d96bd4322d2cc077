#!/bin/bash
# Runs the whole suite on this machine with the stand-ins: the assistant
# service, the exam web API with the sample exam and its class, and the object
# store on loopback; a program folder of its own (conf/conf.json pointing at
# the stand-ins, velmo.cfg, the folder feeder with a tray of the class's answer
# sheets); then Sheetlaunch, which starts Sheetserver and the console
# Sheetdesk. Log in with the sample account it prints, choose the exam, scan,
# settle the exceptions in the review tab and upload.
#
# Without a display (or with --offscreen) nobody can work the console: the
# script runs the whole-suite test instead, which does the same road through
# the console's widgets, and prints its summary.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: scripts/run-suite.sh [--build-dir DIR] [--offscreen] [--until-login] [--no-build] [--keep]

  --build-dir DIR  build folder whose bin/ holds the programs (default: build,
                   or $SHEET_BUILD_DIR)
  --offscreen      run the scenario of the whole-suite test, even with a display
  --until-login    with a display: stop once the console's login window is up
                   (a check of the road up to the operator's first step)
  --no-build       fail instead of building when programs are missing
  --keep           leave the temporary folder behind for a look
EOF
}

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${SHEET_BUILD_DIR:-$ROOT/build}
OFFSCREEN=0
UNTIL_LOGIN=0
BUILD=1
KEEP=0

while (($#)); do
    case $1 in
        --build-dir) [[ $# -ge 2 ]] || { usage >&2; exit 2; }; BUILD_DIR=$2; shift ;;
        --offscreen) OFFSCREEN=1 ;;
        --until-login) UNTIL_LOGIN=1 ;;
        --no-build) BUILD=0 ;;
        --keep) KEEP=1 ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
    shift
done
[[ $BUILD_DIR == /* ]] || BUILD_DIR=$PWD/$BUILD_DIR
BIN=$BUILD_DIR/bin
SCENARIO=$BUILD_DIR/tests/bin/tst_e2e_console
[[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} && ${QT_QPA_PLATFORM:-} != offscreen ]] || OFFSCREEN=1

# The sample account: the exam service's stand-in accepts any password.
ACCOUNT=teacher
PASSWORD=sample
CLASS=$ROOT/stand-ins/examservice/class/getSchoolExamStudentList.json
CARD=$ROOT/tests/fixtures/answercard.json
SCANNER=Feeder
DPI=150
BUCKET=velmo-online
PROGRAMS=(Sheetlaunch Sheetserver Sheetdesk libTWAIN_32.so libveduzu.so assistant examservice objectstore sheetgen
          consoletool)

. "$ROOT/scripts/lib/standins.sh"
# Without a display the scenario's test program runs the programs itself.
((OFFSCREEN)) && PROGRAMS=(../tests/bin/tst_e2e_console)
build_programs run-suite
WORK=$(mktemp -d)
PROG=$WORK/program
PIDS=()

own_runtime suite

cleanup() {
    local rc=$? i
    set +e
    trap - EXIT INT TERM
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        stop_process "${PIDS[i]}"
    done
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
    echo "run-suite: $*" >&2
    exit 1
}

echo "Sample account: $ACCOUNT, password: $PASSWORD (the exam service's stand-in takes any password)"
echo "Sample exam: 期中考试, subject 数学, school 第一中学; scanner \"$SCANNER\"; a class of eight"

# --- Without a display: the scenario of the whole-suite test --------------
if ((OFFSCREEN)); then
    echo "== no display: the whole-suite scenario, the console driven through its widgets"
    set +e
    (cd "$WORK" && QT_QPA_PLATFORM=offscreen "$SCENARIO" sampleExam) >"$WORK/scenario.log" 2>&1
    rc=$?
    set -e
    # The scenario's own summary; on a failure also what went wrong.
    grep -F 'e2e_console:' "$WORK/scenario.log" | sed 's/^QINFO *: [^ ]* //' || true
    if ((rc != 0)); then
        grep -vE '^(QDEBUG|\[)' "$WORK/scenario.log" | tail -n 40 >&2 || true
        fail "the whole-suite scenario failed (exit $rc)"
    fi
    echo "OK"
    exit 0
fi

# --- With a display: the stand-ins, the program folder, Sheetlaunch ----------
echo "== program folder $PROG"
mkdir -p "$PROG/tray"
cp "$BIN"/{Sheetlaunch,Sheetserver,Sheetdesk} "$PROG/"
cp "$BIN"/lib*.so* "$PROG/"
[[ -d $BIN/img ]] && cp -r "$BIN/img" "$PROG/"
printf '%s\n' '{"VersionLeave":1,"threshold":{"top":1,"mid":2,"down":3}}' >"$PROG/velmo.cfg"
# The tray is the scanner: no probing for SANE devices on the way.
printf 'SaneDiscovery=false\n[%s]\nFolder=tray\nResolution=%s\n' "$SCANNER" "$DPI" >"$PROG/twain_sources.ini"

start_standins "$ROOT/stand-ins/examservice/data" "$PROG" "$DPI" "$BUCKET"
curl -fsS --max-time 5 --data-binary "@$CLASS" "$EXAM_SERVICE/__control/reply?method=getSchoolExamStudentList" \
    >/dev/null || fail "the exam service took no class list"

# The tray: every student's sheet but the third's, which carries the first
# student's number and comes last (so the first's images are stored before
# their duplicate arrives); the fourth without its number, the fifth without
# its anchors, the sixth marked absent.
sheet() {
    local n=$1 id=$2
    shift 2
    local args=(--card "$CARD" --out "$PROG/tray" --name "$(printf 'sheet%02d' "$SHEETS")" --dpi "$DPI" --grey)
    [[ -n $id ]] && args+=(--id "$id")
    for q in 1 2 3 4 5; do args+=(--mark "$q:$(((q + n) % 4))"); done
    args+=(--right $((11 + n % 2)) --choose $((15 + n % 2)) --score "13-0:$((n % 7))" --score "17-1:$((n / 2 % 6))")
    timeout 30 "$BIN/sheetgen" "${args[@]}" "$@" >/dev/null || fail "sheetgen could not render sheet $SHEETS"
    SHEETS=$((SHEETS + 1))
}
SHEETS=1
for n in 1 2 3 4 5 6 7 8; do
    case $n in
        3) ;;
        4) sheet 4 "" ;;
        5) sheet 5 20260005 --drop-anchors 15 ;;
        6) sheet 6 20260006 --absent ;;
        *) sheet "$n" "$(printf '2026%04d' "$n")" ;;
    esac
done
sheet 3 20260001
SHEETS=$((SHEETS - 1))

# The tray holds what is announced: both pages of every sheet, each under
# its own name, and nothing else.
missing=()
for ((n = 1; n <= SHEETS; n++)); do
    for page in 1 2; do
        file=$(printf 'sheet%02d_%d.png' "$n" "$page")
        [[ -f $PROG/tray/$file ]] || missing+=("$file")
    done
done
pages=$(find "$PROG/tray" -maxdepth 1 -type f | wc -l)
((${#missing[@]} == 0 && pages == 2 * SHEETS)) ||
    fail "the tray holds $pages pages, not the $((2 * SHEETS)) of $SHEETS sheets (missing: ${missing[*]:-none})"
echo "== $SHEETS sheets ($pages pages) in the feeder's tray $PROG/tray"
echo "   log in, choose the exam, start the scan (the images go to ScanImage in the program folder), settle the exceptions in the review tab, upload"

(cd "$PROG" && exec env LD_LIBRARY_PATH="$PROG" ./Sheetlaunch) >"$WORK/launch.out" 2>"$WORK/launch.err" &
LAUNCHER=$!
PIDS+=("$LAUNCHER")

if ((UNTIL_LOGIN)); then
    # The console answers under its window's title once its login window is made.
    console_up() {
        alive "$LAUNCHER" || fail "Sheetlaunch ended before the login window: $(tail -n 5 "$WORK/launch.err")"
        "$BIN/consoletool" --title run-suite-probe --to "Marlune登录程序" --send 1 >/dev/null 2>&1
    }
    wait_for 60 "login window" console_up
    echo "== the console's login window is up"
    # The launcher ends the programs it started.
    "$BIN/consoletool" --title run-suite-probe --to Sheetlaunch --send 9 >/dev/null 2>&1 || true
    for ((i = 0; i < 100; i++)); do
        alive "$LAUNCHER" || break
        sleep 0.1
    done
    echo "OK"
    exit 0
fi
# The launcher ends with the console (and ends the server with it).
wait "$LAUNCHER" || true
echo "== done; the exam service's ledger of posted answers:"
curl -fsS --max-time 5 "$EXAM_SERVICE/__control/ledger" || true
echo
