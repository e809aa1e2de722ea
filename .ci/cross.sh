#!/usr/bin/env bash
# CI for the cross builds: zorv.exe for 64-bit Windows (MinGW-w64, run under
# Wine) and the ARM64 Linux engine (run under qemu-user). Both must bench
# the README's count; the Windows one also runs its unit tests, the UCI
# session tests of the Linux build, perft and the parallel check.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for package in cmake g++ libgtest-dev googletest g++-mingw-w64-x86-64 wine wine64 g++-aarch64-linux-gnu qemu-user \
  dpkg-dev python3; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
export WINEDEBUG=-all
# Wine makes its prefix on the first start; once, before anything is timed.
# Its server is kept between the many short runs below, for 30 seconds
# after the last one (its output is not ours to wait for).
wineboot -i </dev/null >/dev/null 2>&1 || true
wineserver -p30 </dev/null >/dev/null 2>&1 || true

expected=$(grep -m1 -E '^Bench: [0-9]+$' README.md | cut -d' ' -f2)
check_bench() {  # <what> <command...>
  local what=$1
  shift
  local nodes
  nodes=$("$@" bench </dev/null 2>/dev/null | sed -n 's/^Nodes searched: //p' | tr -d '\r')
  echo "bench $what: $nodes nodes (README: $expected)"
  [ "$nodes" = "$expected" ] || { echo "the $what bench node count differs from the README's" >&2; exit 1; }
}

echo "== Windows: the cross build with its unit tests, warnings as errors"
cmake -S . -B build-cross-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DZORV_WERROR=ON \
  | grep -i syzygy
cmake --build build-cross-windows -j4 >/dev/null
exe=build-cross-windows/zorv.exe
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
echo "zorv.exe imports: $dlls"
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | msvcrt.dll | bcrypt.dll | advapi32.dll | ntdll.dll) ;;
    *) echo "zorv.exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
  esac
done
# Zero-filled tables belong in memory, not in the file a user downloads.
bytes=$(stat -c %s "$exe")
echo "zorv.exe: $bytes bytes"
[ "$bytes" -lt 10000000 ] || { echo "zorv.exe carries more than 10 MB: a table of zeros in its data?" >&2; exit 1; }
ctest --test-dir build-cross-windows --output-on-failure --timeout 900

echo "== Windows: bench and perft under Wine"
check_bench "zorv.exe under Wine" wine "$exe"
perft=$(printf 'position startpos\ngo perft 6\nisready\n' | wine "$exe" 2>/dev/null | sed -n 's/^Nodes searched: //p' | tr -d '\r')
echo "go perft 6: $perft"
[ "$perft" = 119060324 ] || { echo "perft 6 under Wine gave $perft" >&2; exit 1; }

echo "== Windows: parallel search under Wine"
python3 tests/windows/parallel_under_wine.py "$exe" build-cross-windows/tests/windows/named_objects_probe.exe

echo "== Windows: the UCI session tests against zorv.exe under Wine, the ARM64 build beside them"
if [ ! -x build-test/tests/zorv_tests ]; then
  cmake -S . -B build-test >/dev/null && cmake --build build-test -j4 >/dev/null
fi
# The sessions mostly wait for Wine: the ARM64 build runs meanwhile.
arm64_log=$(mktemp)
(cmake -S . -B build-cross-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DZORV_TESTS=OFF \
  -DZORV_WERROR=ON >/dev/null && cmake --build build-cross-arm64 -j4 >/dev/null) >"$arm64_log" 2>&1 &
arm64_build=$!
# Four at a time: eight sessions starting their children at once under
# Wine have seen a child refused.
ZORV_SESSION_JOBS=4 tests/windows/session_tests.sh build-test "$exe"

echo "== Windows: random UCI sessions against zorv.exe under Wine, children killed and frozen"
ZORV_WINDOWS_ENGINE=$(pwd)/$exe python3 tools/session_fuzz.py --engine tests/windows/wine-zorv \
  --oracle build-test/tests/zorv_oracle --wine build-cross-windows/tests/windows/named_objects_probe.exe \
  --sessions 10 --seed 1

echo "== ARM64: bench under qemu-user"
wait "$arm64_build" || { cat "$arm64_log" >&2; exit 1; }
check_bench "ARM64 under qemu-user" qemu-aarch64 build-cross-arm64/zorv
