# SCSI commands to the NVMe drive, translated by the device layer into NVMe
# commands through the real kernel driver, answer what nvme-cli reads from the
# same drive: INQUIRY, the serial number and identification pages, READ
# CAPACITY (16), the temperature and health log pages, and a READ (10) of a
# block nvme-cli wrote.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_sntl_probe
[ -x "$probe" ] || { fail "no probe program at $probe"; finish; }
lba=100

# The block to read back: 512 bytes of a known pattern, written by nvme-cli.
block_file=$GUEST_SCRATCH/sntl_block.bin
for ((i = 0; i < 32; i++)); do printf 'TESSALY-BLOCK-%02d' "$i"; done >"$block_file"
run_tool nvme write /dev/nvme0n1 --start-block=$lba --block-count=0 --data-size=512 --data="$block_file"

run_tool nvme id-ctrl /dev/nvme0
vid=${tool_fields[vid]}
mn=${tool_fields[mn]}
sn=${tool_fields[sn]}
fr=${tool_fields[fr]}
run_tool nvme id-ns /dev/nvme0n1
nsze=${tool_fields[nsze]}
eui64=${tool_fields[eui64]}
nguid=${tool_fields[nguid]}
lbads=$(grep '(in use)' <<<"$tool_output" | sed -n 's/.*lbads:\([0-9]*\).*/\1/p')
run_tool nvme smart-log /dev/nvme0n1 --output-format=json
kelvin=$(grep -o '"temperature" *: *[0-9]*' <<<"$tool_output" | grep -o '[0-9]*$')
used=$(grep -o '"percent_used" *: *[0-9]*' <<<"$tool_output" | grep -o '[0-9]*$')
hours=$(grep -o '"power_on_hours" *: *[0-9]*' <<<"$tool_output" | grep -o '[0-9]*$')
attr nsid /sys/block/nvme0n1/nsid

run_tool "$probe" /dev/nvme0n1 $lba
expect_eq "open status" 0 "${tool_fields[open status]}"

# INQUIRY: vendor "NVMe", the first 16 bytes of the model, the revision from
# the firmware revision (four characters; characters 5-8 of a longer one).
expect_eq "vendor" "NVMe" "${tool_fields[vendor]}"
trim product "${mn:0:16}"
expect_eq "product" "$product" "${tool_fields[product]}"
if [ ${#fr} -lt 5 ]; then revision=${fr:0:4}; else revision=${fr:4:4}; fi
trim revision "$revision"
expect_eq "revision" "$revision" "${tool_fields[revision]}"

# Unit serial number: NGUID, else EUI64, in groups of four digits, else the
# serial number and the namespace ID.
group() { sed 's/..../&_/g; s/_$//' <<<"${1^^}"; }
if [ -n "${nguid//0/}" ]; then
  serial="$(group "$nguid")."
elif [ -n "${eui64//0/}" ]; then
  serial="$(group "$eui64")."
else
  printf -v serial '%-20s_%08X.' "$sn" "$nsid"
fi
expect_eq "unit serial number" "$serial" "${tool_fields[unit serial number]}"
if [ -n "${eui64//0/}" ]; then
  expect_eq "EUI-64 designator" "$eui64" "${tool_fields[eui64 designator]}"
fi
if [ -n "${nguid//0/}" ]; then
  expect_eq "NGUID designator" "$nguid" "${tool_fields[nguid designator]}"
fi
t10=${tool_fields[t10 designator]}
printf -v model16 '%-16s' "${mn:0:16}"
expect_eq "T10 vendor ID designator" "NVMe    $model16" "${t10:0:24}"
if [ -z "${eui64//0/}" ] && [ -z "${nguid//0/}" ]; then
  # Without identifiers the name is made of VID, model, namespace and serial.
  printf -v name '%04X%-40s' "$vid" "$mn"
  for shift in 24 16 8 0; do
    printf -v digit '%b' "\\x$(printf '%02x' $((48 + ((nsid >> shift) & 255))))"
    name+=$digit
  done
  printf -v serial20 '%-20s' "$sn"
  trim name "$name$serial20"
  expect_eq "SCSI name string designator" "$name" "${tool_fields[scsi name]}"
fi

expect_eq "last LBA" "$((nsze - 1))" "${tool_fields[last lba]}"
expect_eq "block length" "$((1 << lbads))" "${tool_fields[block length]}"
expect_eq "temperature" "$((kelvin - 273))" "${tool_fields[temperature]}"
expect_eq "most recent temperature" "$((kelvin - 273))" "${tool_fields[most recent temperature]}"
expect_eq "percentage used" "$used" "${tool_fields[percentage used]}"
expect_eq "power-on minutes" "$((hours * 60))" "${tool_fields[power on minutes]}"
expect_eq "block read back" "$(od -An -v -tx1 "$block_file" | tr -d ' \n')" "${tool_fields[block]}"
expect_eq "close status" 0 "${tool_fields[close status]}"
finish
