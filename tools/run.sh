#!/usr/bin/env bash
# Builds orvik and bellacrin_qovr in the normal configuration and runs orvik
# (or, with TESSALY_RUN=bellacrin_qovr, the older utility) with the given
# arguments, from the caller's working directory:
#
#   tools/run.sh -h
#   tools/run.sh -d /dev/sg2 --qov
#   TESSALY_RUN=bellacrin_qovr tools/run.sh -d /dev/sg2 -i
#
# Build messages go to standard error; the exit status is the program's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/deps.sh" >&2
cmake -S "$top" -B "$top/build/normal" -G Ninja -DTESSALY_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build/normal" --target orvik bellacrin_qovr >&2
case ${TESSALY_RUN:-orvik} in
  orvik)          exec "$top/build/normal/src/orvik" "$@" ;;
  bellacrin_qovr) exec "$top/build/normal/older_utility/qovr/bellacrin_qovr" "$@" ;;
  *) echo "TESSALY_RUN names no program of the toolkit: $TESSALY_RUN" >&2; exit 2 ;;
esac
