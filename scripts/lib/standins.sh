# Shared by run-demo.sh and run-suite.sh (sourced): the build, the run's
# own runtime folders, the stand-ins on loopback and the processes a run
# started. The caller sets ROOT, BUILD_DIR, BIN (the build's program folder),
# BUILD (0: do not build), PROGRAMS (what BIN must hold), WORK (the run's
# temporary folder, once made), PIDS (an array) and fail (reports and exits).

missing_programs() {
    local p
    for p in "${PROGRAMS[@]}"; do
        [[ -e $BIN/$p ]] || return 0
    done
    return 1
}

# build_programs SCRIPT: builds when PROGRAMS are missing, unless BUILD is 0.
build_programs() {
    missing_programs || return 0
    if ((!BUILD)); then
        echo "$1: $BIN lacks the programs (${PROGRAMS[*]}); build first" >&2
        exit 1
    fi
    echo "== building into $BUILD_DIR"
    cmake -S "$ROOT" -B "$BUILD_DIR"
    cmake --build "$BUILD_DIR" -j
    if missing_programs; then
        echo "$1: the build did not produce ${PROGRAMS[*]} in $BIN" >&2
        exit 1
    fi
}

# own_runtime NAME: everything the programs share (sockets, instance keys,
# lock files) stays in WORK and in a namespace of this run alone.
own_runtime() {
    mkdir -p "$WORK/run" "$WORK/tmp"
    chmod 700 "$WORK/run"
    export XDG_RUNTIME_DIR=$WORK/run
    export TMPDIR=$WORK/tmp
    export SHEET_IPC_NAMESPACE=${SHEET_IPC_NAMESPACE:+$SHEET_IPC_NAMESPACE-}$1-$$
}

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

listening_port() {
    sed -n 's/^listening \([0-9]*\).*/\1/p' "$1"
}

# start_standins DATA PROG DPI BUCKET: the assistant service (records in
# $WORK/assistant-records.txt), the exam web API serving the folder DATA and
# the object store (objects below $WORK/objectstore) with a key pair made for
# this run only; then PROG/conf/conf.json pointing at them. Sets EXAM_SERVICE
# (the stand-in's address), SERVICE_URI (its web API) and STORE_URI.
start_standins() {
    local data=$1 prog=$2 dpi=$3 bucket=$4 key_id key_secret
    : >"$WORK/assistant-records.txt"
    "$BIN/assistant" "$WORK/assistant-records.txt" >"$WORK/assistant.out" 2>"$WORK/assistant.err" &
    PIDS+=($!)
    wait_for 10 "ready line from the assistant service" grep -q '^ready' "$WORK/assistant.out"

    "$BIN/examservice" --data "$data" >"$WORK/examservice.out" 2>"$WORK/examservice.err" &
    PIDS+=($!)
    wait_for 10 "listening line from the exam service" grep -q '^listening [0-9]' "$WORK/examservice.out"
    EXAM_SERVICE=http://127.0.0.1:$(listening_port "$WORK/examservice.out")
    SERVICE_URI=$EXAM_SERVICE/exam-scan-webapp/api/scan/

    key_id=run-$$
    key_secret=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    mkdir -p "$WORK/objectstore"
    "$BIN/objectstore" --root "$WORK/objectstore" --key-id "$key_id" --key-secret "$key_secret" --bucket "$bucket" \
        >"$WORK/objectstore.out" 2>"$WORK/objectstore.err" &
    PIDS+=($!)
    wait_for 10 "listening line from the object store" grep -q '^listening [0-9]' "$WORK/objectstore.out"
    STORE_URI=http://127.0.0.1:$(listening_port "$WORK/objectstore.out")

    mkdir -p "$prog/conf"
    (
        umask 077
        printf '{"data":{"ServiceUri":"%s","DPI":"%s","isSupportPngImg":"true","ObjectStore":{"Endpoint":"%s","PublicUrlPrefix":"%s/%s/","AccessKeyId":"%s","AccessKeySecret":"%s"}}}\n' \
            "$SERVICE_URI" "$dpi" "$STORE_URI" "$STORE_URI" "$bucket" "$key_id" "$key_secret" >"$prog/conf/conf.json"
    )
}
