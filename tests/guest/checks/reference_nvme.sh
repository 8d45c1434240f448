# nvme-cli reads the NVMe drive's Identify Controller data through the admin
# ioctl, and it agrees with sysfs.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

run_tool nvme id-ctrl /dev/nvme0
serial=$(field sn <<<"$tool_output")
model=$(field mn <<<"$tool_output")
firmware=$(field fr <<<"$tool_output")
expect_eq "serial" "$NVME_SERIAL" "$serial"
expect_eq "model" "$NVME_MODEL" "$model"
expect_eq "serial agrees with sysfs" "$(sysfs_attr /sys/class/nvme/nvme0/serial)" "$serial"
expect_eq "model agrees with sysfs" "$(sysfs_attr /sys/class/nvme/nvme0/model)" "$model"
expect_eq "firmware agrees with sysfs" "$(sysfs_attr /sys/class/nvme/nvme0/firmware_rev)" "$firmware"
finish
