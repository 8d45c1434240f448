# SCSI commands to the two SATA drives, answered by the toolkit's own
# SCSI-to-ATA translation (its ATA commands reach each drive in ATA
# PASS-THROUGH through the real kernel driver), side by side with the kernel's
# own translation of the same commands read by sg3_utils: INQUIRY, the VPD
# pages 00h, 80h, 83h, 87h, 89h, B0h, B1h and B2h, READ CAPACITY (16) and
# MODE SENSE (6) and (10) of the caching (08h) and control (0Ah) pages and of
# all pages (3Fh).
#
# Every byte is compared except the differences listed with each comparison:
# fields where the toolkit's translation answers otherwise on purpose. A
# difference that is not listed fails the check. sg_inq and sg_vpd also
# decode the toolkit's answers (--inhex), and hdparm confirms the write-cache
# bit of the caching page.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/transport/sat_probe
[ -x "$probe" ] || { fail "no probe program at $probe"; finish; }
scratch=${GUEST_SCRATCH:-/tmp}

probe_status=0

# answer <array> <sg> <length> <cdb bytes...>: the data-in bytes (hex) of one
# CDB through the toolkit's translation, its exit status in probe_status.
answer() {
  local -n _bytes=$1
  local _out _line _data=0
  _out=$("$probe" "${@:2}" 2>&1)
  probe_status=$?
  echo "\$ sat_probe ${*:2}"
  sed -n '1,2p' <<<"$_out" | sed 's/^/    /'
  _bytes=()
  while IFS= read -r _line; do
    if [ $_data -eq 1 ]; then
      # shellcheck disable=SC2206
      _bytes+=($_line)
    fi
    [ "$_line" != "Data:" ] || _data=1
  done <<<"$_out"
}

# translated <array> <sg> <length> <cdb bytes...>: answer, and a status other
# than success fails.
translated() {
  answer "$@"
  [ "$probe_status" -eq 0 ] || fail "sat_probe ${*:2} exited with status $probe_status"
}

kernel_status=0
# kernel <array> <command...>: the binary response of a tool's raw output
# (hex), the tool's exit status in kernel_status.
kernel() {
  local -n _bytes=$1
  local _raw=$scratch/kernel.bin
  echo "\$ ${*:2}"
  "${@:2}" >"$_raw" 2>/dev/null
  kernel_status=$?
  # shellcheck disable=SC2207
  _bytes=($(od -An -v -tx1 "$_raw" | tr 'a-f' 'A-F'))
}

# from_kernel <array> <command...>: kernel, and no data fails.
from_kernel() {
  kernel "$@"
  local -n _got=$1
  if [ "$kernel_status" -ne 0 ] || [ ${#_got[@]} -eq 0 ]; then
    fail "${*:2} gave no data (status $kernel_status)"
  fi
}

# text <var> <array> <first> <count>: the bytes as text, zeros and blanks trimmed.
text() {
  local -n _from=$2
  local _text="" _i
  for ((_i = $3; _i < $3 + $4 && _i < ${#_from[@]}; _i++)); do
    [ "${_from[_i]}" != "00" ] || continue
    printf -v _text '%s\x'"${_from[_i]}" "$_text"
  done
  trim "$1" "$_text"
}

# number <var> <array> <first> <count>: the big-endian number at those bytes.
number() {
  local -n _from=$2
  local _value=0 _i
  for ((_i = $3; _i < $3 + $4; _i++)); do
    _value=$((_value * 256 + 16#${_from[_i]:-00}))
  done
  printf -v "$1" '%d' "$_value"
}

# agree <what> <ours> <theirs> <length> [<first>:<count>:<why>]...: the first
# <length> bytes of the two answers are equal except the listed ranges, the
# differences the toolkit's translation keeps on purpose, which are shown.
agree() {
  local _what=$1 _length=$4 _spec _first _count _why _i
  local -n _ours=$2 _theirs=$3
  local -a _left=() _right=()
  for ((_i = 0; _i < _length; _i++)); do
    _left+=("${_ours[_i]:-..}")
    _right+=("${_theirs[_i]:-..}")
  done
  for _spec in "${@:5}"; do
    IFS=: read -r _first _count _why <<<"$_spec"
    echo "     listed: $_what bytes $_first-$((_first + _count - 1)), $_why:" \
      "ours '${_left[*]:_first:_count}', kernel '${_right[*]:_first:_count}'"
    for ((_i = _first; _i < _first + _count && _i < _length; _i++)); do
      _left[_i]=--
      _right[_i]=--
    done
  done
  if [ "${_left[*]}" = "${_right[*]}" ]; then
    echo "ok   $_what: $_length bytes equal outside the listed differences"
  else
    fail "$_what: outside the listed differences, kernel '${_right[*]}', ours '${_left[*]}'"
  fi
}

# write_binary <file> <array>: the bytes into a file.
write_binary() {
  local -n _from=$2
  local _escaped="" _byte
  for _byte in "${_from[@]}"; do
    _escaped+="\\x$_byte"
  done
  printf '%b' "$_escaped" >"$1"
}

# decoded <var> <key> <text>: the trimmed value of the first "key: value" line.
decoded() {
  local _line _value=""
  while IFS= read -r _line; do
    if [[ $_line == *"$2:"* ]]; then
      _value=${_line#*"$2:"}
      break
    fi
  done <<<"$3"
  trim "$1" "$_value"
}

# designators <var> <page 83h array>: "type:bytes" of each designator, one a line.
designators() {
  local -n _page=$2
  local _end _at=4 _length _list=""
  number _end _page 2 2
  _end=$((_end + 4))
  while [ $_at -lt "$_end" ]; do
    _length=$((16#${_page[_at + 3]}))
    _list+="$((16#${_page[_at + 1]} & 0x0F)):${_page[*]:_at:_length + 4}"$'\n'
    _at=$((_at + 4 + _length))
  done
  printf -v "$1" '%s' "$_list"
}

# mode_pages <assoc var> <var: order> <reply array> <header length>: the pages
# of a MODE SENSE reply by "code/subpage", and their order.
mode_pages() {
  local -n _pages=$1 _order=$2 _reply=$3
  local _header=$4 _total _descriptors _at _code _sub _length
  _pages=()
  _order=""
  if [ "$_header" -eq 4 ]; then
    _total=$((16#${_reply[0]} + 1))
    _descriptors=$((16#${_reply[3]}))
  else
    number _total _reply 0 2
    _total=$((_total + 2))
    number _descriptors _reply 6 2
  fi
  _at=$((_header + _descriptors))
  while [ $_at -lt $_total ]; do
    _code=$((16#${_reply[_at]}))
    if [ $((_code & 0x40)) -ne 0 ]; then
      _sub=${_reply[_at + 1]}
      number _length _reply $((_at + 2)) 2
      _length=$((_length + 4))
    else
      _sub=00
      _length=$((16#${_reply[_at + 1]} + 2))
    fi
    printf -v _code '%02X/%s' $((_code & 0x3F)) "$_sub"
    _pages[$_code]="${_reply[*]:_at:_length}"
    _order+="$_code "
    _at=$((_at + _length))
  done
  trim "$2" "$_order"
}

# Differences of the control page: the toolkit's QAM/QERR byte and the drive's
# own extended self-test time (seconds, zero for a drive without self-tests)
# against the kernel's GLTSD, zero and fixed 30 seconds.
control_differences=(
  "2:1:D_SENSE only (the kernel sets GLTSD)"
  "3:1:queue algorithm modifier 1 and QERR 01b (the kernel 00h)"
  "10:2:the drive's extended self-test time (the kernel a fixed 30 s)"
)

# compare_mode <what> <sg> <pc> <6|10> <page> <ours only pages>: MODE SENSE
# of one page (or 3Fh) through both translations.
compare_mode() {
  local what=$1 sg=$2 pc=$3 form=$4 page=$5 oursOnly=$6
  local -a mine theirs
  local -A minePages=() theirPages=()
  local mineOrder theirOrder header key cdbPage
  printf -v cdbPage '%02X' $(((pc << 6) | 16#$page))
  # The mode data length differs only where the page lists do.
  local -a lengthDifference=()
  if [ "$form" = 6 ]; then
    header=4
    [ -z "$oursOnly" ] || lengthDifference=("0:1:mode data length (follows the pages)")
    translated mine "$sg" 255 1A 00 "$cdbPage" 00 FF 00
    from_kernel theirs sg_modes -r -6 -c "$pc" -p "0x$page" "$sg"
    agree "$what header" mine theirs 4 "2:1:DPOFUA set (the kernel 00h)" "${lengthDifference[@]}"
  else
    header=8
    [ -z "$oursOnly" ] || lengthDifference=("0:2:mode data length (follows the pages)")
    translated mine "$sg" 256 5A 00 "$cdbPage" 00 00 00 00 01 00 00
    from_kernel theirs sg_modes -r -c "$pc" -p "0x$page" "$sg"
    agree "$what header" mine theirs 8 "3:1:DPOFUA set (the kernel 00h)" "${lengthDifference[@]}"
  fi
  # The short block descriptor: the toolkit's block count, the kernel's zero
  # (not specified); density and block length agree.
  local -a mineDescriptor=("${mine[@]:header:8}") theirDescriptor=("${theirs[@]:header:8}")
  agree "$what block descriptor" mineDescriptor theirDescriptor 8 "0:4:number of blocks (the kernel 0)"
  local blocks
  number blocks mineDescriptor 0 4
  expect_eq "$what block descriptor counts the blocks" "$capacity_blocks" "$blocks"

  mode_pages minePages mineOrder mine $header
  mode_pages theirPages theirOrder theirs $header
  local expectedOrder="" kernelOrder=""
  for key in $mineOrder; do
    if [[ " $oursOnly " == *" $key "* ]]; then
      echo "     listed: $what page $key answered by the toolkit alone"
    else
      expectedOrder+="$key "
    fi
  done
  trim expectedOrder "$expectedOrder"
  trim kernelOrder "$theirOrder"
  expect_eq "$what pages answered by both" "$expectedOrder" "$kernelOrder"
  for key in $theirOrder; do
    local -a minePage=(${minePages[$key]:-}) theirPage=(${theirPages[$key]})
    if [ "$key" = 0A/00 ] && [ "$pc" -ne 1 ]; then
      agree "$what page $key" minePage theirPage ${#theirPage[@]} "${control_differences[@]}"
    else
      agree "$what page $key" minePage theirPage ${#theirPage[@]}
    fi
  done
}

check_drive() {
  local what=$1 model=$2 dev sg blk
  if ! scsi_device_with_model dev "${model:0:16}"; then
    fail "$what: no SCSI device with model '${model:0:16}'"
    return
  fi
  sg_node sg "$dev"
  block_node blk "$dev"
  local -a mine theirs
  local a b mineText theirText

  # --- INQUIRY -----------------------------------------------------------
  translated mine "$sg" 96 12 00 00 00 60 00
  from_kernel theirs sg_inq -r -l 96 "$sg"
  agree "$what INQUIRY" mine theirs 96 \
    "2:2:SPC-5 and HISUP (the kernel SPC-3, 02h)" \
    "7:1:no CMDQUE bit" \
    "36:20:the serial number in the vendor-specific bytes (the kernel zeros)" \
    "58:16:version descriptors"
  write_binary "$scratch/inquiry.bin" mine
  run_tool sg_inq --inhex="$scratch/inquiry.bin" --raw
  mineText=$tool_output
  run_tool sg_inq -l 96 "$sg"
  theirText=$tool_output
  local key
  for key in "Vendor identification" "Product identification" "Product revision level"; do
    decoded a "$key" "$mineText"
    decoded b "$key" "$theirText"
    expect_eq "$what INQUIRY $key (sg_inq)" "$b" "$a"
  done
  [[ $mineText =~ length=([0-9]+) ]] && a=${BASH_REMATCH[1]}
  expect_eq "$what INQUIRY length (sg_inq)" "96" "$a"
  text a mine 16 16
  expect_eq "$what INQUIRY model" "${model:0:16}" "$a"
  local serial
  text serial mine 36 20

  # --- VPD 00h: the pages each translation answers --------------------------
  translated mine "$sg" 64 12 01 00 00 40 00
  from_kernel theirs sg_vpd -r -p 0x00 "$sg"
  local -a mineList theirList
  number a mine 2 2
  mineList=("${mine[@]:4:a}")
  number b theirs 2 2
  theirList=("${theirs[@]:4:b}")
  local oursOnly="" kernelOnly="" code
  for code in "${mineList[@]}"; do
    [[ " ${theirList[*]} " == *" $code "* ]] || oursOnly+="$code "
  done
  for code in "${theirList[@]}"; do
    [[ " ${mineList[*]} " == *" $code "* ]] || kernelOnly+="$code "
  done
  # The toolkit adds the extended inquiry (86h) and mode page policy (87h)
  # pages, the kernel concurrent positioning ranges (B9h).
  expect_eq "$what VPD 00h pages the toolkit alone lists" "86 87" "${oursOnly% }"
  expect_eq "$what VPD 00h pages the kernel alone lists" "B9" "${kernelOnly% }"

  # --- VPD 80h -----------------------------------------------------------
  translated mine "$sg" 252 12 01 80 00 FC 00
  from_kernel theirs sg_vpd -r -p 0x80 "$sg"
  agree "$what VPD 80h" mine theirs 24
  text b theirs 4 20
  expect_eq "$what INQUIRY serial number" "$b" "$serial"

  # --- VPD 83h: the T10 vendor ID designator alike ---------------------------
  translated mine "$sg" 252 12 01 83 00 FC 00
  from_kernel theirs sg_vpd -r -p 0x83 "$sg"
  local mineDesignators theirDesignators
  designators mineDesignators mine
  designators theirDesignators theirs
  local mineT10 theirT10 mineTypes="" theirTypes="" line
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    mineTypes+="${line%%:*} "
    [ "${line%%:*}" != 1 ] || mineT10=${line#*:}
  done <<<"$mineDesignators"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    theirTypes+="${line%%:*} "
    [ "${line%%:*}" != 1 ] || theirT10=${line#*:}
  done <<<"$theirDesignators"
  expect_eq "$what VPD 83h T10 vendor ID designator" "$theirT10" "$mineT10"
  # Without a world wide name the toolkit builds the T10 vendor ID alone; the
  # kernel puts a vendor-specific designator (the serial number) first.
  expect_eq "$what VPD 83h designator types (toolkit)" "1" "${mineTypes% }"
  expect_eq "$what VPD 83h designator types (kernel)" "0 1" "${theirTypes% }"

  # --- VPD 87h: every listed mode page is answered by MODE SENSE --------------
  translated mine "$sg" 252 12 01 87 00 FC 00
  kernel theirs sg_vpd -r -p 0x87 "$sg"
  if [ "$kernel_status" -ne 0 ]; then
    echo "     listed: $what VPD 87h, which the kernel's translation does not answer"
  else
    fail "$what VPD 87h: the kernel's translation answered it"
  fi
  write_binary "$scratch/policy.bin" mine
  run_tool sg_vpd --inhex="$scratch/policy.bin" --raw -p 0x87
  number a mine 2 2
  local listed="" at pageCode subpage
  local -a sensed
  for ((at = 4; at < 4 + a; at += 4)); do
    pageCode=${mine[at]}
    subpage=${mine[at + 1]}
    listed+="$pageCode/$subpage "
    answer sensed "$sg" 255 5A 00 "$pageCode" "$subpage" 00 00 00 00 FF 00
    expect_eq "$what MODE SENSE answers page $pageCode/$subpage of VPD 87h" 0 "$probe_status"
  done
  # No APM on these drives; SMART is there.
  expect_eq "$what VPD 87h mode pages" "01/00 08/00 1A/00 1C/00 0A/00" "${listed% }"

  # --- VPD 89h -----------------------------------------------------------
  translated mine "$sg" 572 12 01 89 02 3C 00
  from_kernel theirs sg_vpd -r -p 0x89 "$sg"
  agree "$what VPD 89h" mine theirs 572 \
    "8:28:the translator's vendor, product and revision" \
    "37:19:device signature"

  # --- VPD B0h, B1h, B2h ----------------------------------------------------
  translated mine "$sg" 64 12 01 B0 00 40 00
  from_kernel theirs sg_vpd -r -p 0xB0 "$sg"
  agree "$what VPD B0h" mine theirs 64 \
    "8:8:maximum and optimal transfer lengths (the kernel does not report them)" \
    "20:8:unmap counts of a drive with TRIM (the kernel 0)" \
    "28:4:optimal unmap granularity (the kernel 1)" \
    "36:8:maximum write same length: the maximum LBA (the kernel 3FFFC0h)"

  translated mine "$sg" 64 12 01 B1 00 40 00
  from_kernel theirs sg_vpd -r -p 0xB1 "$sg"
  agree "$what VPD B1h" mine theirs 64 "8:1:FUAB and VBULS"

  # Both drives have TRIM.
  translated mine "$sg" 64 12 01 B2 00 40 00
  from_kernel theirs sg_vpd -r -p 0xB2 "$sg"
  agree "$what VPD B2h" mine theirs 8 "5:1:UNMAP (LBPU) and LBPRZ from IDENTIFY (the kernel: LBPWS)"

  # --- READ CAPACITY (16) -----------------------------------------------------
  translated mine "$sg" 32 9E 10 00 00 00 00 00 00 00 00 00 00 00 20 00 00
  from_kernel theirs sg_readcap -l -r "$sg"
  agree "$what READ CAPACITY (16)" mine theirs 32
  number capacity_blocks mine 0 8
  capacity_blocks=$((capacity_blocks + 1))

  # --- MODE SENSE ---------------------------------------------------------------
  local form
  for form in 6 10; do
    compare_mode "$what MODE SENSE ($form) 08h" "$sg" 0 $form 08 ""
    compare_mode "$what MODE SENSE ($form) 0Ah" "$sg" 0 $form 0A ""
    # The toolkit adds the power condition (1Ah) and informational exceptions
    # (1Ch) pages.
    compare_mode "$what MODE SENSE ($form) 3Fh" "$sg" 0 $form 3F "1A/00 1C/00"
  done
  compare_mode "$what MODE SENSE (10) 08h changeable" "$sg" 1 10 08 ""
  compare_mode "$what MODE SENSE (10) 0Ah changeable" "$sg" 1 10 0A ""
  # Saved values: the toolkit answers the current ones, the kernel refuses.
  kernel theirs sg_modes -r -c 3 -p 0x08 "$sg"
  translated mine "$sg" 255 5A 00 C8 00 00 00 00 00 FF 00
  if [ "$kernel_status" -ne 0 ]; then
    echo "     listed: $what MODE SENSE saved values, which the kernel refuses"
  else
    fail "$what MODE SENSE saved values: the kernel's translation answered them"
  fi

  # The write-cache bit against hdparm.
  translated mine "$sg" 64 5A 08 08 00 00 00 00 00 40 00
  local wce=$(((16#${mine[10]} >> 2) & 1))
  run_tool hdparm -W "$blk"
  # " write-caching =  1 (on)"
  local cache=""
  [[ $tool_output =~ write-caching\ =\ *([01]) ]] && cache=${BASH_REMATCH[1]}
  expect_eq "$what caching page WCE (hdparm -W)" "$cache" "$wce"
}

capacity_blocks=0
check_drive "SATA HDD" "$ATA_HDD_MODEL"
check_drive "SATA SSD" "$ATA_SSD_MODEL"
finish
