// The maker's quick format of its ATA hard drives (the vendor off-line
// subcommand D3h): an erase of the whole drive.
#pragma once

#include "device_record.h"
#include "op_status.h"

// The maker's quick format, a whole-drive erase: SMART EXECUTE OFF-LINE
// IMMEDIATE D3h, in blocking mode, without a time limit. Only the maker's
// ATA hard drives (else 2), once every file system of the drive is
// unmounted (one that stays mounted stops it with the unmount's status).
[[nodiscard]] opStatus start_Korvane_Offline_D3(tDevice* device);
