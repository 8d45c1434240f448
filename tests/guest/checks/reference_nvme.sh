# nvme-cli reads the NVMe drive's Identify Controller data through the admin
# ioctl, and it agrees with sysfs.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

nvme=/sys/class/nvme/nvme0
run_tool nvme id-ctrl /dev/nvme0
expect_eq "serial" "$NVME_SERIAL" "${tool_fields[sn]}"
expect_eq "model" "$NVME_MODEL" "${tool_fields[mn]}"
attr value "$nvme/serial"
expect_eq "serial agrees with sysfs" "$value" "${tool_fields[sn]}"
attr value "$nvme/model"
expect_eq "model agrees with sysfs" "$value" "${tool_fields[mn]}"
attr value "$nvme/firmware_rev"
expect_eq "firmware agrees with sysfs" "$value" "${tool_fields[fr]}"
finish
