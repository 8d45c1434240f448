#!/usr/bin/env bash
# Builds and runs every test: the normal build (gcc, with the QEMU guest checks),
# the sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer) and the
# fuzz build (clang, libFuzzer targets for a bounded time).
#
#   tools/test.sh                 everything
#   tools/test.sh -R json         extra arguments go to every ctest run
#   TESSALY_CONFIGS="normal" tools/test.sh   a subset of normal, sanitize, fuzz
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tools/deps.sh

jobs=$(nproc)
configs=${TESSALY_CONFIGS:-"normal sanitize fuzz"}
status=0

configure() {
  local dir=$1; shift
  cmake -S . -B "build/$dir" -G Ninja -DTESSALY_WERROR=ON "$@" >/dev/null
}

for config in $configs; do
  case $config in
    normal)   configure normal -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    sanitize) configure sanitize -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=ON ;;
    fuzz)     configure fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_FUZZ=ON \
                -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
  esac
  echo "== build $config"
  target=()
  [ "$config" = fuzz ] && target=(--target fuzzers)
  cmake --build "build/$config" -j "$jobs" "${target[@]}"
done

for config in $configs; do
  echo "== test $config"
  # Guest checks boot one QEMU machine; they run in the normal build only.
  extra=()
  [ "$config" = normal ] || extra=(-LE guest)
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
       ctest --test-dir "build/$config" -j "$jobs" --output-on-failure --no-tests=ignore "${extra[@]}" "$@"; then
    status=1
  fi
done
exit $status
