// Ready-made pulls of one standard log of a drive into a binary file named
// after the drive (folder, serial, log name, the run's time stamp,
// extension), or printed as a hex dump: named logs, the self-test results of
// any drive type, the SCSI grown defect list, and any log, error-history
// buffer or NVMe log page by number.
//
// A pull either writes its whole log or leaves no file: a read, write, flush
// or close that fails part-way removes what was written and is the pull's
// status. 0; 1 a command failed; 2 the drive type or the log is not served;
// 6 bad arguments; 7 memory; 12 the file cannot be created; 24 it could not
// be written.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

enum eLogPullMode
{
    PULL_LOG_PRINT = 0,   // a hex dump on standard output
    PULL_LOG_FILE = 1,    // a binary file
};

// ATA logs 03h, 0Ch, 30h, 11h, 04h, 08h; SCSI log pages 15h/01h, 19h, 2Fh
// and VPD page 8Ah, by the drive's type.
[[nodiscard]]
opStatus pull_SMART_Ext_Comp_Error_Log(tDevice* device, const char* folder);
[[nodiscard]]
opStatus pull_Pending_Defects_Log(tDevice* device, const char* folder);
[[nodiscard]]
opStatus pull_Identify_Device_Data_Log(tDevice* device, const char* folder);
[[nodiscard]]
opStatus pull_SATA_Phy_Event_Counters_Log(tDevice* device, const char* folder);
[[nodiscard]]
opStatus pull_Device_Statistics_Log(tDevice* device, const char* folder);
[[nodiscard]]
opStatus pull_Informational_Exceptions_Log(tDevice* device, const char* folder);
[[nodiscard]]
opStatus pull_EPC_Log(tDevice* device, const char* folder);
// ATA log 07h (extended) through general-purpose logging, or 06h through
// SMART READ LOG.
[[nodiscard]]
opStatus pull_ATA_Self_Test_Log(tDevice* device, bool extended, const char* folder);
// ATA 07h (06h without general-purpose logging), SCSI log page 10h, NVMe log
// page 06h ("LOG_PAGE_6").
[[nodiscard]]
opStatus pull_Self_Test_Results_Log(tDevice* device, const char* folder);
// The grown defect list, in 4096-byte blocks of READ DEFECT DATA (12) of 511
// descriptors each, file "GLIST".
[[nodiscard]]
opStatus pull_SCSI_G_List(tDevice* device, const char* folder);
// Any ATA log, SCSI log page (and subpage) or NVMe log page, printed or into
// "GENERIC_LOG-<log>[-<subpage>]".
[[nodiscard]]
opStatus pull_Generic_Log(tDevice* device, uint8_t logNumber, uint8_t subpage, int mode, const char* folder,
                          uint32_t transferSizeBytes, uint32_t nvmeLogSize);
// A SCSI error-history buffer, printed or into "GENERIC_ERROR_HISTORY-<id>".
[[nodiscard]]
opStatus pull_Generic_Error_History(tDevice* device, uint8_t bufferID, int mode, const char* folder,
                                    uint32_t transferSizeBytes);
// An NVMe log page of logSize bytes (0: its known size), printed or into
// "LOG_PAGE_<id>" in the working folder.
[[nodiscard]]
opStatus pull_Supported_NVMe_Logs(tDevice* device, uint8_t logPageId, int mode, uint32_t logSize);
// The same into the given folder.
[[nodiscard]]
opStatus pull_NVMe_Log_Page_To_Folder(tDevice* device, uint8_t logPageId, int mode, uint32_t logSize,
                                      const char* folder);
