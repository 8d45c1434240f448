// Further vendor logs of the maker's drives saved to files named from the
// drive's serial number: defect lists, flash and disc recorders, field and
// trace events, SSD event and statistics pages, cache and IDD logs, the
// health log (vendor log A2h), and the NVMe panic dump read through the
// diagnostic command and response blocks. Every pull writes its whole log
// or leaves no file.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

inline constexpr uint32_t NVME_PANIC_DUMP_LENGTH = 2764800;
inline constexpr uint32_t NVME_PANIC_PIECE = 4096;

[[nodiscard]]
opStatus pull_Grown_Defect_List_Log(tDevice* device, const char* folder, uint32_t transferLength);
[[nodiscard]]
opStatus pull_Primary_Defect_List_Log(tDevice* device, const char* folder, uint32_t transferLength);
[[nodiscard]]
opStatus pull_Flash_Recorder_Log(tDevice* device, const char* folder, uint32_t transferLength);
[[nodiscard]]
opStatus pull_Disc_Recorder_Log(tDevice* device, const char* folder, uint32_t transferLength);
[[nodiscard]]
opStatus pull_DHD_Log(tDevice* device, const char* folder, uint32_t transferLength);
[[nodiscard]]
opStatus pull_Hornplot_Log(tDevice* device, const char* folder, uint32_t transferLength);
// ATA: log B1h (512 bytes per command), else log E2h; SCSI: page 3Dh/05h.
[[nodiscard]]
opStatus pull_Field_Event_Log(tDevice* device, const char* folder);
[[nodiscard]]
opStatus pull_Trace_Event_Log(tDevice* device, const char* folder, uint32_t transferLength);
[[nodiscard]]
opStatus pull_SSD_Event_Log(tDevice* device, const char* folder, uint32_t transferLength);
[[nodiscard]]
opStatus pull_SSD_Stat_Log(tDevice* device, const char* folder, uint32_t transferLength);
[[nodiscard]]
opStatus pull_Cache_Log(tDevice* device, const char* folder, uint32_t transferLength);
[[nodiscard]]
opStatus pull_IDD_Log(tDevice* device, const char* folder, uint32_t transferLength);

// Vendor log A2h whole into "KRVHEALTH" / ".bin", read in chunks of the
// transfer length (0: 8192 bytes), the last chunk no longer than the log.
// SUCCESS and no file when the log has no pages.
[[nodiscard]]
opStatus pull_Health_Log(tDevice* device, const char* folder, uint32_t transferLength);

// The NVMe panic dump (2764800 bytes) into "PANIC" / ".bin".
[[nodiscard]]
opStatus nvmePanicLogExtractAll(tDevice* device, const char* folder);
[[nodiscard]]
opStatus pull_nvme_Panic_log(tDevice* device, const char* folder);
// ATA drives of the Ormid family: panic log `index`; NVMe drives of the
// vendor-list family: the NVMe panic dump; 2 otherwise.
[[nodiscard]]
opStatus pull_Panic_Log(tDevice* device, uint8_t index, const char* folder);
