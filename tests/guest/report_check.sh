#!/usr/bin/env bash
# Reports one guest check after the boot: shows what it printed in the guest
# and exits with its status.   report_check.sh <results dir> <check name>
results=$1
name=$2
if [ -f "$results/.skipped" ]; then
  cat "$results/.skipped"
  exit 77
fi
if [ ! -f "$results/$name.rc" ]; then
  echo "check $name did not run in the guest (see the guest.boot test)"
  exit 1
fi
cat "$results/$name.out"
exit "$(cat "$results/$name.rc")"
