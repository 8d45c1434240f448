# shellcheck shell=bash
# The time each guest check may take (source it; run_checks.sh does). Under
# TCG the guest runs as fast as the host lets it: on a busy host every step
# takes longer, so a check's bound is its time at the guest's normal speed,
# GUEST_CHECK_TIMEOUT seconds (120 unless set), times how much slower this
# guest is, measured before each check. The run as a whole ends by
# GUEST_DEADLINE (seconds of /proc/uptime, set by guest_init.sh from
# GUEST_BOOT_TIMEOUT) so that the guest powers off inside the host's bound:
# a check never gets more than what is left of it.
#
# Everything works in the shell itself: a process costs about a tenth of a
# second under TCG.

# A guest of normal speed starts a process in this many microseconds (the
# tenth of a second the guest helpers count with); a test outside the guest
# sets a reference no host reaches, to hold the slowdown at 1.
SPAWN_REFERENCE_US=${GUEST_SPAWN_REFERENCE_US:-100000}
# Processes started to measure the speed, the program they run, and the most
# a bound is scaled.
SPEED_SPAWNS=5
SPEED_PROGRAM=$(type -P true)
MAX_SLOWDOWN_TENTHS=100

# now_us <var>: the wall clock in microseconds (no process started).
now_us() {
  local _now=${EPOCHREALTIME/[.,]/}
  printf -v "$1" '%s' "$((10#$_now))"
}

# uptime_s <var>: whole seconds since the guest's kernel started.
uptime_s() {
  local _up _rest
  read -r _up _rest </proc/uptime
  printf -v "$1" '%s' "${_up%%.*}"
}

# slowdown_tenths <var> <microseconds> <spawns> <reference us per spawn>:
# how much slower than the reference the spawns ran, in tenths, rounded up;
# never below 10 (a fast guest keeps the normal bound), never above
# MAX_SLOWDOWN_TENTHS.
slowdown_tenths() {
  local _reference=$(($3 * $4))
  local _tenths=$((($2 * 10 + _reference - 1) / _reference))
  ((_tenths >= 10)) || _tenths=10
  ((_tenths <= MAX_SLOWDOWN_TENTHS)) || _tenths=$MAX_SLOWDOWN_TENTHS
  printf -v "$1" '%s' "$_tenths"
}

# measure_slowdown <var>: this guest's slowdown in tenths, from the time
# SPEED_SPAWNS processes take to start and end.
measure_slowdown() {
  local _start _end _i
  now_us _start
  for ((_i = 0; _i < SPEED_SPAWNS; ++_i)); do
    "$SPEED_PROGRAM"
  done
  now_us _end
  slowdown_tenths "$1" "$((_end - _start))" "$SPEED_SPAWNS" "$SPAWN_REFERENCE_US"
}

# scaled_bound <var> <seconds at normal speed> <slowdown in tenths>: the
# seconds a check may take at this speed, rounded up.
scaled_bound() {
  printf -v "$1" '%s' "$((($2 * $3 + 9) / 10))"
}

# check_bound <var> <why var> <seconds at normal speed> <slowdown in tenths>
# <seconds left of the run, empty for no end>: the seconds the next check
# has, and what they are, for the line of a check that ran past them; fails
# when nothing is left of the run.
check_bound() {
  local _bound _why
  scaled_bound _bound "$3" "$4"
  _why="${3}s at normal speed x $(($4 / 10)).$(($4 % 10)) for this guest's speed"
  if [ -n "$5" ]; then
    (($5 > 0)) || return 1
    if (($5 < _bound)); then
      _bound=$5
      _why="what was left of the guest's time (GUEST_BOOT_TIMEOUT)"
    fi
  fi
  printf -v "$1" '%s' "$_bound"
  printf -v "$2" '%s' "$_why"
}

# timed_out <status> <seconds it ran> <bound>: whether a check run under
# "timeout" was stopped by it (124, or 137 when it had to be killed) rather
# than ending with that status of its own before its time was up.
timed_out() {
  { [ "$1" -eq 124 ] || [ "$1" -eq 137 ]; } && [ "$2" -ge "$3" ]
}
