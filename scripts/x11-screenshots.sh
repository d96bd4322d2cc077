#!/bin/bash
# Takes the console's screenshots on a real X server: the tests that write
# them run under scripts/with-xvfb.sh (Xvfb, Qt's xcb platform) and write into
# <build>/screenshots/x11/desk/<area>/ instead of the offscreen pictures' folder.
#
#   scripts/x11-screenshots.sh [BUILD_DIR]     (default: build)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=$build/screenshots/x11/desk
tests=(tst_toolbox tst_popup tst_sheetdesk tst_waitform tst_smalldialogs tst_exceptionpanel tst_editmenu
       tst_reviewlists tst_reviewlayout tst_firstcheckdialog tst_firstcheck_view tst_scanrecords
       tst_commands tst_mainwindow tst_imageviewer tst_scanstatistics tst_buttonlook tst_reviewselect
       tst_rerecanswer tst_chooseexam tst_scanstart)

mkdir -p "$out"
failed=0
for name in "${tests[@]}"; do
    # Each test runs in its own folder of the build, as CTest runs it.
    dir=$(dirname "$(grep -l "^add_test($name " "$build"/tests/desk/*/CTestTestfile.cmake | head -n 1)")
    if ! (cd "${dir:-$build}" && SHEET_SCREENSHOT_DIR=$out SHEET_IPC_NAMESPACE="x11-shots-$name-$$" \
              SANE_CONFIG_DIR="$build/tests/sane-none" \
              bash "$here/with-xvfb.sh" "$build/tests/bin/$name" >"$out.$name.log" 2>&1); then
        echo "x11-screenshots: $name failed, see $out.$name.log" >&2
        failed=1
    fi
done
find "$out" -name '*.png' | sort
exit "$failed"
