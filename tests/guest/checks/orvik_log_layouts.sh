# orvik -i through the real kernel on a SAS drive of the NAS line whose log
# pages come from their start whatever the parameter pointer, with their
# parameters out of order and a vendor's parameter first where drives put
# one (guest_sim_target log-layouts; sim_target_drives.cpp holds the bytes).
# Each value comes from its own parameter, wherever that stands:
#   02h, 03h  0005h (after 0000h-0004h and 0006h): 2750000000000 bytes
#             written, 6100000000000 read: "Total Bytes Written (TB)" 2.75,
#             "Total Bytes Read (TB)" 6.10;
#   15h       the status 0000h (after a result): 259260 power-on minutes =
#             4321 h = 180 days 1 hour: "Power On Hours" 4321.00; the
#             workload (2.75 + 6.10) TB x 525600 / 259260 min = 17.94 TB/yr;
#   0Dh       0000h (after the vendor's 8000h of 99): 41, not page 2Fh's 38;
#   2Fh       0000h (after the vendor's 0001h of 5Dh 10h): ASC 00h ASCQ 00h,
#             "SMART Status" Good;
#   0Eh       0001h (after the accounting date 0002h): "2019" "33", week 33
#             of 2019.
# sg_logs, reading the same pages through the kernel, names the same values.
# -i beside --checkPowerMode prints the same text as -i alone, then the power
# mode line alone (the drive answers REQUEST SENSE with no power condition).
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"
# shellcheck source=../sim_target_lib.sh
. "$TESSALY_SOURCE_DIR/tests/guest/sim_target_lib.sh"

orvik=$TESSALY_BINARY_DIR/src/orvik
[ -x "$orvik" ] || { fail "$orvik is not built"; finish; }
work=${GUEST_SCRATCH:-$PWD}

# without_clock <var> <text>: the text less the banner's " Today: " line.
without_clock() {
  local _line _text=""
  while IFS= read -r _line; do
    [[ $_line == " Today: "* ]] || _text+=$_line$'\n'
  done <<<"$2"
  printf -v "$1" '%s' "$_text"
}

sim_target_up loglayouts 13 naa.5001405c0ffee041 naa.5001405c0ffee042 "$work/drive" SASLOGS01 log-layouts
sg_node sim_sg "$sim_dev"

run_tool "$orvik" -d "$sim_sg" -i
alone=$tool_output
expect_eq "total bytes written" "2.75" "${tool_fields[Total Bytes Written (TB)]:-}"
expect_eq "total bytes read" "6.10" "${tool_fields[Total Bytes Read (TB)]:-}"
expect_eq "power-on hours" "4321.00" "${tool_fields[Power On Hours]:-}"
expect_eq "power-on time" "180 days 1 hour" "${tool_fields[Power On Time]:-}"
expect_eq "workload rate" "17.94" "${tool_fields[Annualized Workload Rate (TB/yr)]:-}"
expect_eq "current temperature" "41" "${tool_fields[Current Temperature (C)]:-}"
expect_eq "SMART status" "Good" "${tool_fields[SMART Status]:-}"
expect_eq "date of manufacture" "Week 33, 2019" "${tool_fields[Date Of Manufacture]:-}"
for key in "Total Bytes Written (B)" "Total Bytes Read (B)"; do
  [ -z "${tool_fields[$key]+set}" ] && echo "ok   no '$key' line" || fail "'$key: ${tool_fields[$key]}'"
done

# The peer: sg_logs decodes every page the drive lists, by parameter code.
run_tool sg_logs --all "$sim_sg"
declare -A peer=()
section=""
while IFS= read -r line; do
  if [[ $line =~ ^[^[:space:]].*\[(0x[0-9a-f]+)\] ]]; then
    section=${BASH_REMATCH[1]}
  elif [ -n "$section" ]; then
    peer[$section]+=$line$'\n'
  fi
done <<<"$tool_output"
peer_has() {
  [[ ${peer[$2]:-} == *"$3"* ]] && echo "ok   sg_logs, $1: '$3'" || fail "sg_logs, $1: no '$3'"
}
peer_has "write errors page" 0x2 "Total bytes processed = 2750000000000"
peer_has "read errors page" 0x3 "Total bytes processed = 6100000000000"
peer_has "background scan page" 0x15 "Accumulated power on minutes: 259260"
peer_has "temperature page" 0xd "Current temperature = 41 C"
peer_has "informational exceptions page" 0x2f "IE asc = 0x0, ascq = 0x0"
peer_has "start-stop cycle page" 0xe "Date of manufacture, year: 2019, week: 33"

# Beside a power-mode check: the same text, then the power line.
run_tool "$orvik" -d "$sim_sg" -i --checkPowerMode
without_clock alone "$alone"
without_clock beside "$tool_output"
if [[ $beside == "$alone"* ]]; then
  echo "ok   -i beside --checkPowerMode prints what -i alone prints"
  trim rest "${beside#"$alone"}"
  expect_eq "what follows -i's text" "Device is in active state or an unknown power state." "$rest"
else
  fail "-i beside --checkPowerMode does not print what -i alone prints"
fi
finish
