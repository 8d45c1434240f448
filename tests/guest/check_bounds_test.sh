#!/usr/bin/env bash
# The guest checks' time bounds, outside the guest: the arithmetic of
# check_bounds.sh at its thresholds, then run_checks.sh over a scratch tree of
# checks (one that passes, one that runs past its bound, one that ends with
# the timeout's own status in time, and a run whose time is up), every file
# it leaves compared whole.
#
#   check_bounds_test.sh <source dir> <scratch folder>
set -u
source_dir=$1
scratch=$2
failures=0

expect() {   # expect <what> <expected> <actual>
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

# shellcheck source=check_bounds.sh
. "$source_dir/tests/guest/check_bounds.sh"

# --- the arithmetic ------------------------------------------------------------

# measured us, spawns, reference us per spawn -> slowdown in tenths
while read -r measured spawns reference want; do
  slowdown_tenths got "$measured" "$spawns" "$reference"
  expect "slowdown of ${measured}us for $spawns x ${reference}us" "$want" "$got"
done <<'EOF'
0 5 100000 10
499999 5 100000 10
500000 5 100000 10
500001 5 100000 11
550000 5 100000 11
550001 5 100000 12
1250000 5 100000 25
5000000 5 100000 100
5000001 5 100000 100
90000000 5 100000 100
300 3 10 100
EOF

# seconds at normal speed, slowdown in tenths, seconds left ("-": no end)
# -> status, bound, why
while IFS='|' read -r base slowdown left want_status want_bound want_why; do
  [ "$left" != - ] || left=""
  bound="" why=""
  check_bound bound why "$base" "$slowdown" "$left"
  status=$?
  expect "status of $base/$slowdown/$left" "$want_status" "$status"
  expect "bound of $base/$slowdown/$left" "$want_bound" "$bound"
  expect "why of $base/$slowdown/$left" "$want_why" "$why"
done <<'EOF'
120|10|-|0|120|120s at normal speed x 1.0 for this guest's speed
120|25|-|0|300|120s at normal speed x 2.5 for this guest's speed
7|11|-|0|8|7s at normal speed x 1.1 for this guest's speed
10|11|-|0|11|10s at normal speed x 1.1 for this guest's speed
120|100|-|0|1200|120s at normal speed x 10.0 for this guest's speed
120|25|301|0|300|120s at normal speed x 2.5 for this guest's speed
120|25|300|0|300|120s at normal speed x 2.5 for this guest's speed
120|25|299|0|299|what was left of the guest's time (GUEST_BOOT_TIMEOUT)
120|25|1|0|1|what was left of the guest's time (GUEST_BOOT_TIMEOUT)
120|25|0|1||
120|25|-5|1||
EOF

# status, seconds it ran, bound -> stopped by its bound (yes/no)
while read -r rc ran bound want; do
  got=no
  timed_out "$rc" "$ran" "$bound" && got=yes
  expect "timed out: status $rc after ${ran}s of ${bound}s" "$want" "$got"
done <<'EOF'
124 5 5 yes
124 6 5 yes
124 4 5 no
137 5 5 yes
137 4 5 no
123 9 5 no
125 9 5 no
0 9 5 no
1 9 5 no
EOF

# --- run_checks.sh over a scratch tree -------------------------------------------

tree=$scratch/tree
results=$scratch/results
rm -rf "$scratch"
mkdir -p "$tree/tests/guest/checks" "$results" "$scratch/tmp"
printf 'echo "passes"\n' >"$tree/tests/guest/checks/a_passes.sh"
printf 'echo "started"\nsleep 60\necho "never"\n' >"$tree/tests/guest/checks/b_hangs.sh"
printf 'echo "its own 124"\nexit 124\n' >"$tree/tests/guest/checks/c_own_status.sh"

# run <deadline>: run_checks.sh over the tree with checks of 10 s at a
# slowdown held at 1 (a bound no loaded host comes near for the checks that
# end on their own); what it printed.
run() {
  rm -rf "$results" && mkdir -p "$results"
  env -i PATH="$PATH" TMPDIR="$scratch/tmp" TESSALY_SOURCE_DIR="$tree" GUEST_RESULTS="$results" \
    GUEST_CHECK_TIMEOUT=10 GUEST_SPAWN_REFERENCE_US=1000000000 ${1:+GUEST_DEADLINE=$1} \
    bash "$source_dir/tests/guest/run_checks.sh" | sed 's/ in [0-9]*s of / in Ns of /'
}

expect "the run's lines" "check a_passes: status 0 in Ns of 10s
check b_hangs: status 124 in Ns of 10s
check c_own_status: status 124 in Ns of 10s" "$(run "")"
expect "a_passes.out" "passes" "$(cat "$results/a_passes.out")"
expect "a_passes.rc" 0 "$(cat "$results/a_passes.rc")"
expect "b_hangs.out" "started
check timed out: stopped after the 10s it had (10s at normal speed x 1.0 for this guest's speed)" \
  "$(cat "$results/b_hangs.out")"
expect "b_hangs.rc" 124 "$(cat "$results/b_hangs.rc")"
expect "c_own_status.out" "its own 124" "$(cat "$results/c_own_status.out")"
expect "c_own_status.rc" 124 "$(cat "$results/c_own_status.rc")"
expect "the run is complete" yes "$([ -f "$results/.complete" ] && echo yes)"
expect "each check's scratch folder" "a_passes b_hangs c_own_status" "$(cd "$scratch/tmp/guest-checks" && echo *)"

# A deadline already passed (the host's uptime is past second 0): no check
# starts, each is named.
expect "the lines of a run whose time is up" "check a_passes: not run, the guest's time was up
check b_hangs: not run, the guest's time was up
check c_own_status: not run, the guest's time was up" "$(run 0)"
for name in a_passes b_hangs c_own_status; do
  expect "$name.out of a run whose time is up" "check not run: the guest's time (GUEST_BOOT_TIMEOUT) was up" \
    "$(cat "$results/$name.out")"
  expect "$name.rc of a run whose time is up" 1 "$(cat "$results/$name.rc")"
done
expect "a run whose time is up is complete" yes "$([ -f "$results/.complete" ] && echo yes)"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "guest check bounds: all as expected"
