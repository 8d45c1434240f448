#!/usr/bin/env bash
# Runs in the guest, chrooted into the host's root: runs every check of
# tests/guest/checks/ in name order, each bounded in time (check_bounds.sh:
# GUEST_CHECK_TIMEOUT seconds at the guest's normal speed, scaled by its
# measured one, inside what is left before GUEST_DEADLINE), and leaves
# <name>.out (what it printed) and <name>.rc (its exit status) in
# GUEST_RESULTS, then .complete once all have run. A check stopped by its
# bound, or not started because the run's time was up, says so at the end of
# its .out with the seconds it had.
set -u
checks_dir=$TESSALY_SOURCE_DIR/tests/guest/checks
scratch_root=${TMPDIR:-/tmp}/guest-checks
base_timeout=${GUEST_CHECK_TIMEOUT:-120}
deadline=${GUEST_DEADLINE:-}
# shellcheck source=check_bounds.sh
. "$(dirname "${BASH_SOURCE[0]}")/check_bounds.sh"

case $base_timeout in
  '' | *[!0-9]* | 0)
    echo "GUEST_CHECK_TIMEOUT=$base_timeout is no number of seconds; 120 it is"
    base_timeout=120
    ;;
esac

# Set by the helpers of check_bounds.sh, each into the variable it is given.
now=0 up=0 bound=0 why="" start=0 end=0
slowdown=10
# Read once over 9p before it is timed.
"$SPEED_PROGRAM"
for check in "$checks_dir"/*.sh; do
  [ -e "$check" ] || continue
  name=$(basename "$check" .sh)
  out=$GUEST_RESULTS/$name.out
  # A guest that has grown slower keeps the longer bound for the checks
  # after; one that has grown faster keeps it too, a bound only stops a hang.
  measure_slowdown now
  ((now <= slowdown)) || slowdown=$now
  left=""
  if [ -n "$deadline" ]; then
    uptime_s up
    left=$((deadline - up))
  fi
  if ! check_bound bound why "$base_timeout" "$slowdown" "$left"; then
    echo "check not run: the guest's time (GUEST_BOOT_TIMEOUT) was up" >"$out"
    echo 1 >"$GUEST_RESULTS/$name.rc"
    echo "check $name: not run, the guest's time was up"
    continue
  fi
  scratch=$scratch_root/$name
  mkdir -p "$scratch"
  now_us start
  (cd "$scratch" && GUEST_SCRATCH=$scratch timeout -k 5 "$bound" bash "$check") >"$out" 2>&1 </dev/null
  rc=$?
  now_us end
  ran=$(((end - start) / 1000000))
  if timed_out "$rc" "$ran" "$bound"; then
    echo "check timed out: stopped after the ${bound}s it had ($why)" >>"$out"
  fi
  echo $rc >"$GUEST_RESULTS/$name.rc"
  echo "check $name: status $rc in ${ran}s of ${bound}s"
done
touch "$GUEST_RESULTS/.complete"
