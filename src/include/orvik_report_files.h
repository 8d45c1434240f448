// Report files the per-device run writes itself: the binary pending-LBA list
// of --plba and the repair log of --korvaneClean. Both are created exclusively
// through the secure-file layer in the output folder (naming mode 0), and are
// whole or gone: a file whose write, flush or close failed is removed and no
// "Output" line names it. A name taken already (two drives of one serial
// number in the same second) is never overwritten: the file takes the first
// free of "_2", "_3" ... before its extension, and only when every one of
// those is taken does its open fail.
#pragma once

#include "defect_repair.h"
#include "device_record.h"
#include "op_status.h"
#include "orvik_exit_codes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr size_t DEFECT_LIST_HEADER_LENGTH = 32;
inline constexpr size_t DEFECT_LIST_ENTRY_LENGTH = 16;

// The bytes of the pending-LBA list file: the "QDM_DEFECT_LIST" header, one
// entry per run of consecutive LBAs, the end record.
std::vector<uint8_t> build_Pending_LBA_List_File(const pendingDefect* list, uint32_t count);

// Writes the list file: 0, 7 (memory), 12 (the file could not be created),
// 24 (a write or the close failed), 35 (insecure path). "Output : <path>"
// only when the file was written and closed whole.
opStatus create_Pending_LBA_List_Output_file(tDevice* device, const pendingDefect* list, uint32_t count,
                                             const std::optional<std::string>& outputPath);

// The repair log: "Error Address,Repair Status" and one line per entry up to
// the first unused one (UINT64_MAX). Exit-status style result: 0, 5 (cannot
// open), 10 (a write, the flush or the close failed), 12 (insecure path). The
// log of a clean that failed is written all the same, without the line that
// says it completed.
eUtilityExitCode write_Korvane_Repair_Log(tDevice* device, const errorLBA* list, uint64_t room,
                                          const std::optional<std::string>& outputPath, bool verbose,
                                          bool cleanCompleted = true);
