#!/usr/bin/env bash
# Builds orvik in the normal configuration and runs it with the given
# arguments, from the caller's working directory:
#
#   tools/run.sh -h
#   tools/run.sh -d /dev/sg2 --qov
#
# Build messages go to standard error; the exit status is orvik's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/deps.sh" >&2
cmake -S "$top" -B "$top/build/normal" -G Ninja -DTESSALY_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build/normal" --target orvik >&2
exec "$top/build/normal/src/orvik" "$@"
