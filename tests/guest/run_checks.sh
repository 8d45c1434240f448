#!/usr/bin/env bash
# Runs in the guest, chrooted into the host's root: runs every check of
# tests/guest/checks/ in name order, each bounded in time, and leaves
# <name>.out (what it printed) and <name>.rc (its exit status) in
# GUEST_RESULTS, then .complete once all have run.
set -u
checks_dir=$TESSALY_SOURCE_DIR/tests/guest/checks
scratch_root=/tmp/guest-checks
check_timeout=120

for check in "$checks_dir"/*.sh; do
  [ -e "$check" ] || continue
  name=$(basename "$check" .sh)
  scratch=$scratch_root/$name
  mkdir -p "$scratch"
  start=$SECONDS
  (cd "$scratch" && GUEST_SCRATCH=$scratch timeout -k 5 "$check_timeout" bash "$check") \
    >"$GUEST_RESULTS/$name.out" 2>&1 </dev/null
  rc=$?
  [ $rc -ne 124 ] || echo "check timed out after ${check_timeout}s" >>"$GUEST_RESULTS/$name.out"
  echo $rc >"$GUEST_RESULTS/$name.rc"
  echo "check $name: status $rc in $((SECONDS - start))s"
done
touch "$GUEST_RESULTS/.complete"
