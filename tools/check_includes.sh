#!/bin/sh
# Only platform/ speaks to the operating system: the engine's other folders
# include the C++ library's headers, the Syzygy prober's and their own.
set -eu
cd "$(dirname "$0")/.."
library='algorithm|array|atomic|bit|cassert|cctype|cerrno|chrono|cinttypes|climits|cmath|compare|concepts|cstdarg|cstddef|cstdint|cstdio|cstdlib|cstring|ctime|filesystem|fstream|functional|initializer_list|iterator|limits|memory|mutex|new|numeric|optional|span|sstream|string|string_view|system_error|thread|tuple|type_traits|utility|vector'
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' board eval search smp shell tablebases |
  grep -vE "<($library|tbprobe\.h)>" || true)
if [ -n "$found" ]; then
  echo "$found"
  echo "system headers outside platform/: the platform layer is the one place for them" >&2
  exit 1
fi
echo "no system header outside platform/"
