# The log pulls on the guest's drives, against the peer tools on the same
# drives: the general-purpose log directory of the SATA drive
# (sg_sat_read_gplog), the supported log pages of the SCSI drive (sg_logs),
# the SMART / health log of the NVMe drive (nvme get-log). Where the peer tool
# reads the log, the pulled file holds the same bytes; where the drive refuses
# it, the pull ends with NOT SUPPORTED (2) and leaves no file. So does a log
# the drive does not have at all (the LCT log).
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_log_pull_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

# Report files need a folder whose every parent is owned by root and
# writable by its owner only: the guest's own /tmp is (the results folder
# belongs to whoever runs the tests).
scratch=/tmp/log_pulls
rm -rf "$scratch"
mkdir -m 755 -p "$scratch"

# pull_into <var> <folder> <handle> <probe arguments...>: runs the probe into
# a fresh folder and keeps the file it names.
pull_into() {
  local _var=$1 _folder=$2
  shift 2
  mkdir -m 755 "$_folder"
  run_tool "$probe" "$1" "$_folder" "${@:2}"
  printf -v "$_var" '%s' "${tool_fields[file]:-}"
}

# against_reference <what> <folder> <reference file> <reference status> <handle> <probe arguments...>
against_reference() {
  local what=$1 folder=$2 reference=$3 referenceStatus=$4 file
  shift 4
  pull_into file "$folder" "$@"
  if [ "$referenceStatus" -eq 0 ]; then
    expect_eq "$what status" "0" "${tool_fields[status]:-}"
    if [ -n "$file" ] && cmp -s "$file" "$reference"; then
      echo "    $what: $(stat -c %s "$file") bytes agree with the peer tool"
    else
      fail "$what: the pulled file differs from the peer tool's bytes"
    fi
  else
    echo "    $what: the drive refuses the log (peer tool status $referenceStatus)"
    # A log the drive does not list or answer is NOT SUPPORTED, whichever of
    # the size and read steps finds it missing.
    expect_eq "$what status" "2" "${tool_fields[status]:-}"
    expect_eq "$what file" "" "$file"
  fi
}

# gpl_reported <sg node>: the drive's IDENTIFY data reports general-purpose
# logging (word 84, or else word 87, valid with bit 5 set). Without it the
# pulls take the log as missing, whatever the drive answers.
gpl_reported() {
  local words word
  if ! sg_sat_identify --raw "$1" >"$scratch/identify.bin" 2>/dev/null || [ "$(stat -c %s "$scratch/identify.bin")" -ne 512 ]; then
    fail "sg_sat_identify could not read the IDENTIFY data"
    return 1
  fi
  read -r -a words <<<"$(od -An -v -tu2 -j 168 -N 8 "$scratch/identify.bin" | tr '\n' ' ')"
  echo "    SATA HDD IDENTIFY words 84 and 87: ${words[0]:-?} ${words[3]:-?}"
  for word in "${words[0]:-0}" "${words[3]:-0}"; do
    if (((word & 0xC000) == 0x4000)); then
      (((word & 0x20) != 0))
      return
    fi
  done
  return 1
}

if scsi_device_with_model hdd "${ATA_HDD_MODEL:0:16}"; then
  sg_node sg "$hdd"
  rc=0
  sg_sat_read_gplog --log=0 --page=0 --count=1 --raw "$sg" >"$scratch/ata.ref" 2>/dev/null || rc=$?
  if [ "$rc" -eq 0 ] && ! gpl_reported "$sg"; then
    echo "    SATA HDD: IDENTIFY reports no general-purpose logging; the pull takes the log as missing"
    rc=2
  fi
  against_reference "SATA HDD log directory" "$scratch/ata" "$scratch/ata.ref" "$rc" "$sg" ata-log 0
  pull_into file "$scratch/lct" "$sg" lct
  expect_eq "SATA HDD LCT status" "2" "${tool_fields[status]:-}"
  expect_eq "SATA HDD LCT file" "" "$file"
else
  fail "no SATA HDD"
fi

if scsi_device_with_model sas "$SAS_PRODUCT"; then
  sg_node sg "$sas"
  rc=0
  sg_logs --page=0 --raw "$sg" >"$scratch/scsi.ref" 2>/dev/null || rc=$?
  against_reference "SCSI supported log pages" "$scratch/scsi" "$scratch/scsi.ref" "$rc" "$sg" scsi-page 0
else
  fail "no SCSI drive"
fi

rc=0
nvme get-log /dev/nvme0 --log-id=2 --log-len=512 --raw-binary >"$scratch/nvme.ref" 2>/dev/null || rc=$?
against_reference "NVMe SMART / health log" "$scratch/nvme" "$scratch/nvme.ref" "$rc" /dev/nvme0n1 nvme-log 2 512
rm -rf "$scratch"
finish
