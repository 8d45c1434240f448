# orvik --korvaneClean through the real kernel on a SAS drive of the NAS line
# whose newest self-test failed reading LBA 2003, which does not read
# (guest_sim_target selftest-2003): alone, beside --checkPowerMode and beside
# --transitionPower active, each on the drive afresh. A run that holds the
# clean reads the drive as the clean needs it, its capacity too, whatever
# shares the run; so each time the clean rewrites the physical sector of LBA
# 2003 - 4096 bytes of 512-byte LBAs: LBAs 2000-2007 - and nothing else (the
# drive's record of writes), says "Korvane Clean completed successfully." and
# exits 0; beside a power option it prints what it prints alone, then the
# power operation's lines. Read back through the kernel's block node: LBAs
# 2000-2007 read again, as the zeros the rewrite put there; the eight LBAs on
# either side keep the pattern written there before.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"
# shellcheck source=../sim_target_lib.sh
. "$TESSALY_SOURCE_DIR/tests/guest/sim_target_lib.sh"

need_orvik
work=${GUEST_SCRATCH:-$PWD}
pattern=$work/pattern
head -c 8192 /dev/urandom >"$pattern"

# clean_output <var> <text>: the clean's text from its title on, less the
# line naming its repair log (a time stamp) and with the drive's node named
# <sg>, so that runs on the drive afresh compare.
clean_output() {
  local _line _text=""
  while IFS= read -r _line; do
    [[ $_line == "Output - "* ]] || _text+=$_line$'\n'
  done <<<"Korvane Clean${2#*$'\n'Korvane Clean}"
  printf -v "$1" '%s' "${_text//"$sim_sg"/<sg>}"
}

# clean <name> <index> <power option...>: the clean on the drive afresh.
clean() {
  local name=$1 index=$2 folder=$work/$1
  shift 2
  echo "--- the clean${*:+ beside $*}"
  sim_target_up "$name" "$index" "naa.5001405c0ffee${index}1" "naa.5001405c0ffee${index}2" \
    "$folder" SASDST01 selftest-2003
  sg_node sim_sg "$sim_dev"
  sim_block_node sd
  dd if="$pattern" of="$sd" bs=512 seek=1992 count=8 oflag=direct conv=notrunc status=none &&
    dd if="$pattern" of="$sd" bs=512 seek=2008 skip=8 count=8 oflag=direct conv=notrunc status=none ||
    fail "writing the pattern around LBAs 2000-2007"
  dd if="$sd" of=/dev/null bs=512 skip=2003 count=1 iflag=direct status=none 2>/dev/null &&
    fail "LBA 2003 reads before the clean" || echo "ok   LBA 2003 does not read before the clean"
  sim_clean "$folder" "$@"
  expect_eq "exit status" 0 "$rc"
  grep -qxF "Korvane Clean completed successfully." <<<"$output" &&
    echo "ok   'Korvane Clean completed successfully.'" || fail "no line 'Korvane Clean completed successfully.'"
  local logs=("$folder"/out/SASDST01_KORVANE_REPAIR_LOG_*.csv)
  [ -f "${logs[0]}" ] && echo "ok   repair log ${logs[0]##*/}" || fail "no repair log"
  expect_eq "the drive's writes during the clean (first LBA, blocks)" "2000 8" "$clean_writes"

  local back=$folder/back
  if dd if="$sd" of="$back" bs=512 skip=1992 count=24 iflag=direct status=none; then
    cmp -n 4096 "$back" "$pattern" && echo "ok   LBAs 1992-1999 unchanged" || fail "LBAs 1992-1999 changed"
    cmp -n 4096 -i 4096:0 "$back" /dev/zero && echo "ok   LBAs 2000-2007 read back as zeros" ||
      fail "LBAs 2000-2007 do not read back as zeros"
    cmp -n 4096 -i 8192:4096 "$back" "$pattern" && echo "ok   LBAs 2008-2015 unchanged" || fail "LBAs 2008-2015 changed"
  else
    fail "LBAs 1992-2015 do not read"
  fi
  sim_target_down
}

clean alone 14
clean_output alone_text "$output"
clean check 15 --checkPowerMode
clean_output text "$output"
if [[ $text == "$alone_text"* ]]; then
  echo "ok   beside --checkPowerMode the clean prints what it prints alone"
  trim rest "${text#"$alone_text"}"
  expect_eq "then" "Device is in active state or an unknown power state." "$rest"
else
  fail "beside --checkPowerMode the clean does not print what it prints alone"
fi
clean active 16 --transitionPower active
clean_output text "$output"
if [[ $text == "$alone_text"* ]]; then
  echo "ok   beside --transitionPower active the clean prints what it prints alone"
  [[ $text == *$'\nPower Mode Transition Successful.\n'* ]] && echo "ok   'Power Mode Transition Successful.'" ||
    fail "no line 'Power Mode Transition Successful.'"
else
  fail "beside --transitionPower active the clean does not print what it prints alone"
fi
finish
