# A simulated drive of tests/support behind the guest kernel's user-space
# SCSI target (source it after check_lib.sh): a TCMU backstore served by
# guest_sim_target, reached through a tcm_loop LUN, all set up through
# configfs, and taken down again when the check exits.
#
#   sim_target_up <backstore> <user index> <wwn> <nexus wwn> <folder> <serial> [drive]
#
# starts guest_sim_target on the backstore's uio device (it writes what the
# drive holds into <folder>; drive: the kind guest_sim_target serves, its
# default when not given), links the LUN and waits until the kernel shows a
# SCSI device with that unit serial number: its sysfs folder in sim_dev.
# Failures end the check. sim_target_down takes it down again, so that a
# check may bring up another drive (or the same drive afresh) after it.
#
#   sim_block_node <var>
#
# waits until the kernel's disk driver shows sim_dev's block node and stores
# it (/dev/sdX) in the variable; fails the check when it does not come.

sim_target=$TESSALY_BINARY_DIR/tests/guest/guest_sim_target
sim_config=/sys/kernel/config
sim_backstore=""
sim_wwn=""
sim_tpg=""
sim_lun=""
sim_target_pid=""
sim_dev=""

# The kernel's SCSI device first, while the target still answers (its
# removal flushes the drive's cache), so that no command of the kernel waits
# on a drive nobody serves, not even at the guest's power-off; then the LUN,
# so the kernel sends the target nothing more; then the target and its
# backstore.
sim_target_down() {
  if [ -n "$sim_dev" ] && [ -e "$sim_dev/delete" ]; then
    echo 1 >"$sim_dev/delete" 2>/dev/null
  fi
  sim_dev=""
  if [ -n "$sim_lun" ]; then
    [ -L "$sim_lun/${sim_backstore##*/}" ] && rm -f "$sim_lun/${sim_backstore##*/}"
    [ -d "$sim_lun" ] && rmdir "$sim_lun"
    [ -d "$sim_tpg" ] && rmdir "$sim_tpg"
    [ -d "$sim_config/target/loopback/$sim_wwn" ] && rmdir "$sim_config/target/loopback/$sim_wwn"
  fi
  if [ -n "$sim_target_pid" ]; then
    kill "$sim_target_pid" 2>/dev/null
    wait "$sim_target_pid" 2>/dev/null
  fi
  if [ -n "$sim_backstore" ]; then
    [ -d "$sim_backstore" ] && rmdir "$sim_backstore"
    [ -d "${sim_backstore%/*}" ] && rmdir "${sim_backstore%/*}"
  fi
  sim_lun="" sim_target_pid="" sim_backstore=""
  return 0
}
trap sim_target_down EXIT
trap 'exit 1' TERM INT

# wait_for <tries> <command...>: until the command succeeds, a fifth of a
# second between tries.
wait_for() {
  local tries=$1
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.2
  done
}

# sim_device_with_serial <serial>: sim_dev = the SCSI device of that unit serial.
sim_device_with_serial() {
  local _dev _value
  for _dev in /sys/class/scsi_generic/*/device; do
    vpd_serial _value "$_dev"
    [ "$_value" = "$1" ] || continue
    sim_dev=$(readlink -f "$_dev")
    return 0
  done
  return 1
}

sim_target_up() {
  local name=$1 index=$2 folder=$5 serial=$6 kind=${7:-}
  sim_wwn=$3
  sim_backstore=$sim_config/target/core/user_$index/$name
  sim_tpg=$sim_config/target/loopback/$sim_wwn/tpgt_1
  [ -x "$sim_target" ] || { fail "$sim_target is not built"; finish; }
  mkdir -p "$folder"
  grep -q " $sim_config configfs " /proc/mounts || mount -t configfs configfs "$sim_config" ||
    { fail "cannot mount configfs"; finish; }
  echo "\$ configfs: user backstore $sim_backstore, loopback $sim_wwn"
  mkdir -p "$sim_backstore" || { fail "no user backstore (target_core_user)"; finish; }
  echo -n "dev_config=$name/sim" >"$sim_backstore/control"
  echo -n "dev_size=$((7814037168 * 512))" >"$sim_backstore/control"
  echo 1 >"$sim_backstore/enable" || { fail "cannot enable the user backstore"; finish; }

  local uio="" dev uio_name
  for dev in /sys/class/uio/uio*; do
    attr uio_name "$dev/name"
    # The name holds the backstore's: tcm-user/<index>/<name>/<config>.
    [[ $uio_name == tcm-user*/"$name"/* ]] && uio=/dev/${dev##*/}
  done
  [ -n "$uio" ] || { fail "the user backstore has no uio device"; finish; }
  "$sim_target" "$uio" "$folder" $kind >"$folder/target.log" 2>&1 &
  sim_target_pid=$!
  wait_for 50 test -e "$folder/ready" || { cat "$folder/target.log"; fail "$sim_target did not start"; finish; }
  echo "    $(cat "$folder/target.log")"

  # The nexus before the LUN: the kernel scans the LUN as soon as it is linked.
  sim_lun=$sim_tpg/lun/lun_0
  mkdir -p "$sim_tpg" && echo -n "$4" >"$sim_tpg/nexus" && mkdir "$sim_lun" &&
    ln -s "$sim_backstore" "$sim_lun/$name" || { fail "cannot set up the tcm_loop LUN"; finish; }
  wait_for 50 sim_device_with_serial "$serial" || { fail "no SCSI device with serial $serial"; finish; }
}

# sim_has_block: sim_dev has a block folder whose node is in /dev (its name
# left in sim_block).
sim_has_block() {
  local _nodes=("$sim_dev"/block/*)
  sim_block=${_nodes[0]##*/}
  [ -e "${_nodes[0]}" ] && [ -b "/dev/$sim_block" ]
}

sim_block_node() {
  wait_for 50 sim_has_block || { fail "no block node of $sim_dev"; finish; }
  printf -v "$1" '/dev/%s' "$sim_block"
}

# sim_clean <folder> [option...]: orvik --korvaneClean (need_orvik first) on
# the simulated drive's sim_sg with the options, its report files into
# <folder>/out; shows its output, keeps it in output, its exit status in rc
# and the drive's writes during the run ("first LBA blocks" each) in
# clean_writes.
sim_clean() {
  local _folder=$1 _before=() _after=()
  shift
  mapfile -t _before <"$_folder/writes"
  mkdir -p "$_folder/out"
  echo "\$ $orvik -d $sim_sg --korvaneClean --confirm ... $* --outputPath $_folder/out -v 1"
  rc=0
  output=$("$orvik" -d "$sim_sg" --korvaneClean --confirm "$phrase" "$@" --outputPath "$_folder/out" -v 1 2>&1) ||
    rc=$?
  printf '    %s\n' "${output//$'\n'/$'\n'    }"
  mapfile -t _after <"$_folder/writes"
  clean_writes="${_after[*]:${#_before[@]}}"
}
