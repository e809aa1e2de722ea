#!/bin/sh
# The UCI session tests of the Linux test build, run against zorv.exe under
# Wine, less those in session_exclusions.txt (each says why).
# usage: session_tests.sh <linux build-test folder> <zorv.exe>
# ZORV_SESSION_JOBS sessions at once (4 by default): they mostly wait.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tests=${1:?usage: session_tests.sh <build-test> <zorv.exe>}
ZORV_WINDOWS_ENGINE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
ZORV_TEST_ENGINE=$here/wine-zorv
# The Windows engine joins the folders of a path with ';'.
ZORV_TEST_PATH_SEPARATOR=';'
export ZORV_WINDOWS_ENGINE ZORV_TEST_ENGINE ZORV_TEST_PATH_SEPARATOR
# One Wine server for all the sessions, kept a while after each ends:
# starting it again for every test costs seconds.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
excluded=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$here/session_exclusions.txt" | sed 's/\./\\./' | paste -sd'|' -)
ctest --test-dir "$tests" -R '^(Uci|EvalCommand|PerftCommand)' -E "^($excluded)\$" -j"${ZORV_SESSION_JOBS:-4}" --timeout 300 --output-on-failure
