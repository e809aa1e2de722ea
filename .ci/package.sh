#!/usr/bin/env bash
# CI: the Debian package as a user gets it. CPack builds it, it is unpacked
# into a scratch root, and the engine installed there is checked: the bench
# count README.md states, its manual page, --help, --version and a UCI
# session. A staged install (DESTDIR) must give the same files.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for package in cmake g++ dpkg-dev groff-base gzip libfathom-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

build=build-package
rm -f "$build"/zorv_*.deb
cmake -S . -B "$build" -DZORV_TESTS=OFF >/dev/null
cmake --build "$build" -j4 >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/zorv_*_*.deb)
deb=${debs[0]}
version=$(sed -n 's/^#define ZORV_PACKAGE_VERSION "\(.*\)"$/\1/p' shell/version.h)
echo "package: $deb"
[ "$(basename "$deb")" = "zorv_${version}_$(dpkg --print-architecture).deb" ] || {
  echo "the package is not named zorv_${version}_<arch>.deb" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *libc6*) ;; *) echo "no dependencies computed from the binary" >&2; exit 1 ;; esac
case "$depends" in *libfathom*) ;; *) echo "the Syzygy prober's library is not among the dependencies" >&2; exit 1 ;; esac

root=$(mktemp -d)
staged=$(mktemp -d)
trap 'rm -rf "$root" "$staged"' EXIT
dpkg -x "$deb" "$root"
engine="$root/usr/games/zorv"
page="$root/usr/share/man/man6/zorv.6.gz"
for file in "$engine" "$page" "$root/usr/share/doc/zorv/README.md" "$root/usr/share/doc/zorv/copyright"; do
  [ -f "$file" ] || { echo "the package lacks ${file#"$root"}" >&2; exit 1; }
done

DESTDIR="$staged" cmake --install "$build" --prefix /usr >/dev/null
if ! diff <(cd "$root" && find . -type f | sort) <(cd "$staged" && find . -type f | sort); then
  echo "the staged install and the package hold different files" >&2
  exit 1
fi

expected=$(grep -m1 -E '^Bench: [0-9]+$' README.md | cut -d' ' -f2)
actual=$("$engine" bench </dev/null | sed -n 's/^Nodes searched: //p')
echo "installed bench: $actual nodes (README: $expected)"
[ "$actual" = "$expected" ] || { echo "the installed engine's bench count differs" >&2; exit 1; }

warnings=$(zcat "$page" | groff -ww -man -z 2>&1)
[ -z "$warnings" ] || { echo "manual page warnings: $warnings" >&2; exit 1; }

"$engine" --help | grep -q '^Usage: zorv ' || { echo "--help does not print the usage" >&2; exit 1; }
banner=$(printf 'quit\n' | "$engine" | head -n1)
[ "$("$engine" --version | head -n1)" = "$banner" ] || { echo "--version does not give the banner" >&2; exit 1; }
"$engine" --version | grep -q "^version: $version$" || { echo "--version does not give $version" >&2; exit 1; }
status=0
"$engine" --no-such-argument >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "an unknown argument exits $status, not 2" >&2; exit 1; }

# Started by name, as an interface finds it on the path; the end of input
# lets the bounded search answer first.
session=$(printf 'uci\nisready\nposition startpos\ngo depth 5\n' | PATH="$root/usr/games:$PATH" zorv)
for line in uciok readyok bestmove; do
  grep -q "^$line" <<<"$session" || { echo "the installed engine's session lacks $line" >&2; exit 1; }
done
echo "package: fine"
