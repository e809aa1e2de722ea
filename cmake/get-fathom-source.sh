#!/bin/sh
# Unpacks Debian's source package of the Syzygy prober (fathom) into the
# folder given, for builds that cannot use the installed library (Windows).
# Adds a deb-src entry for the system's own Debian archive where none is
# set up (as root), then runs "apt-get source". Prints the source folder.
set -eu
into=${1:?usage: get-fathom-source.sh <folder>}
mkdir -p "$into"
found=$(find "$into" -maxdepth 3 -name tbprobe.c -print -quit)
if [ -n "$found" ]; then
  dirname "$found"
  exit 0
fi
if ! apt-cache showsrc fathom >/dev/null 2>&1 || [ -z "$(apt-cache showsrc fathom 2>/dev/null)" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "no deb-src entry for Debian's archive: add one (as root) or run this as root" >&2
    exit 1
  fi
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  cat >/etc/apt/sources.list.d/zorv-deb-src.sources <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt-get update -qq
fi
command -v dpkg-source >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq dpkg-dev >/dev/null
(cd "$into" && apt-get source -qq fathom >/dev/null 2>&1)
found=$(find "$into" -maxdepth 3 -name tbprobe.c -print -quit)
[ -n "$found" ] || { echo "apt-get source fathom gave no tbprobe.c" >&2; exit 1; }
dirname "$found"
